/*
 * Opens a JPEG 2000 or ECW image, sets a view on it and hands out the view's lines in several
 * layouts; it also drives the encoder for a file opened for writing. Decoding sits in a
 * ViewSource, which Open obtains and Adopt stores, and SetView and the line reads forward to it
 * after their own checks. Reading needs Open and then a successful SetView; writing needs Open
 * with write set and then Write, with the record given through SetFileInfo beforehand. The RGB and
 * RGBA reads share one planar buffer that SetView allocates.
 */
#include "ecwkit/ncs_file_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "ecwkit/jpeg2000_encoder.h"
#include "ecwkit/jpeg2000_source.h"
#include "ecwkit/ncs_stream.h"
#include "ecwkit/view_source.h"
#include "runtime/unicode.h"

namespace {

// Only a regular file counts, so a directory that happens to be named like a world file is passed
// over.
bool fileExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The ".j2w" beside a file (either case), when the georeference sources ask for it.
std::string worldFileFor(const std::string& path)
{
    bool wanted = false;
    // The sources are packed three bits apiece, lowest first, so each shift drops one code and the
    // loop ends when no set bits remain. A packed value of zero therefore means no world file
    // lookup.
    for (unsigned packed = EcwKit::georefSources(); packed != 0; packed >>= 3)
        wanted = wanted || (packed & 7u) == static_cast<unsigned>(EcwKit::GeorefSource::WorldFile);
    if (!wanted)
        return {};
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot starts an extension only when it comes after the last slash: /a/img.jp2 gives the stem
    // /a/img, while /a.b/img is kept whole and leads to /a.b/img.j2w.
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    for (const char* extension : {".j2w", ".J2W"}) {
        std::string candidate = stem + extension;
        if (fileExists(candidate))
            return candidate;
    }
    return {};
}

// Running out of memory shares its status code with images that are too large; only the text tells
// them apart here.
CNCSError failure(const std::bad_alloc&)
{
    return CNCSError(EcwKit::Status::ImageTooLarge, "Out of memory.");
}

}  // namespace

// Defined here rather than in the header, which only forward-declares ViewSource and the stream;
// the unique_ptr members need the complete types to delete them.
CNCSJP2FileView::CNCSJP2FileView() = default;

CNCSJP2FileView::~CNCSJP2FileView()
{
    Close(true);
}

// Whatever was open is closed first, so a failed Open leaves the view empty instead of on the
// previous file. Opening for writing creates nothing on disk; it only records the name for Write.
CNCSError CNCSJP2FileView::Open(const char16_t* path, bool progressive, bool write)
{
    (void)progressive;
    EcwKit::initialise();
    Close(true);
    if (path == nullptr)
        return CNCSError(EcwKit::Status::InvalidParameter, "No file name.");
    if (write) {
        try {
            writePath_ = Imgo::utf16ToFileName(std::u16string_view(path));
        } catch (const std::bad_alloc& e) {
            return failure(e);
        }
        writeOpen_ = !writePath_.empty();
        return writeOpen_ ? CNCSError() : CNCSError(EcwKit::Status::InvalidParameter, "No file name.");
    }
    try {
        auto stream = std::make_unique<CNCSJPCFileIOStream>();
        CNCSError status = stream->Open(path, false);
        if (!status.ok())
            return status;
        unsigned char signature[12] = {};
        const std::int64_t got = stream->Read(signature, sizeof signature);
        const std::string name = Imgo::utf16ToFileName(std::u16string_view(path));
        // The count is signed and may fall short of 12, so it is tested before the cast to an
        // unsigned size. A file of fewer than 12 bytes can still match the four-byte codestream
        // signature.
        if (got > 0 && EcwKit::sniffFileType(signature, static_cast<std::size_t>(got)) == EcwKit::FileType::Jpeg2000) {
            auto source = EcwKit::openJpeg2000(*stream, worldFileFor(name), status);
            if (!source)
                return status;
            // The source only borrows the stream, so the view takes both and keeps the stream
            // alive for as long as the source.
            Adopt(std::move(source), std::move(stream));
            return CNCSError();
        }
        // The factory is given the name, not this stream, so the stream is released before the
        // factory runs.
        stream.reset();
        if (EcwKit::EcwSourceFactory factory = EcwKit::ecwSourceFactory()) {
            auto source = factory(name, status);
            // A factory that returns no source but leaves the status ok must still end in an
            // error, or the caller would take the view for open.
            if (!source)
                return status.ok() ? CNCSError(EcwKit::Status::UnknownFileType, "Not a file the kit reads.") : status;
            Adopt(std::move(source), nullptr);
            return CNCSError();
        }
        return CNCSError(EcwKit::Status::UnknownFileType, "Not a file the kit reads.");
    } catch (const std::bad_alloc& error) {
        return failure(error);
    }
}

// The raw pointer is wrapped in a unique_ptr only after openJpeg2000 succeeds, which is what
// leaves the stream with the caller on failure. A stream has no path to derive a world file from,
// so an empty name is passed.
CNCSError CNCSJP2FileView::Open(CNCSJPCFileIOStream* stream, bool progressive)
{
    (void)progressive;
    EcwKit::initialise();
    Close(true);
    if (stream == nullptr || !stream->IsOpen())
        return CNCSError(EcwKit::Status::InvalidParameter, "The stream is not open.");
    try {
        CNCSError status;
        auto source = EcwKit::openJpeg2000(*stream, {}, status);
        if (!source)
            return status;
        Adopt(std::move(source), std::unique_ptr<CNCSJPCFileIOStream>(stream));
        return CNCSError();
    } catch (const std::bad_alloc& error) {
        return failure(error);
    }
}

void CNCSJP2FileView::Adopt(std::unique_ptr<EcwKit::ViewSource> source, std::unique_ptr<CNCSJPCFileIOStream> stream)
{
    source_ = std::move(source);
    stream_ = std::move(stream);
}

// Closing an empty view does no harm, so both Open calls and the destructor call it
// unconditionally. writeInfo_ is kept, so a record set before Open still reaches Write.
CNCSError CNCSJP2FileView::Close(bool freeCache)
{
    (void)freeCache;  // nothing is cached beyond the view
    // The source must go before the stream it borrows.
    source_.reset();
    stream_.reset();
    lineBuffer_.reset();
    linePointers_.clear();
    viewBandCount_ = 0;
    viewWidth_ = 0;
    writeOpen_ = false;
    return CNCSError();
}

EcwKit::FileType CNCSJP2FileView::GetFileType() const
{
    return source_ ? source_->fileType() : EcwKit::FileType::Unknown;
}

NCSFileViewFileInfoEx* CNCSJP2FileView::GetFileInfo()
{
    return source_ ? &source_->info() : nullptr;
}

// The old view is dropped before the arguments are checked and viewBandCount_ is set only at the
// end, so after a refused call the line reads report that no view is set until another SetView
// succeeds. The band check lets an index appear twice but allows no more entries than the file has
// bands.
CNCSError CNCSJP2FileView::SetView(std::uint32_t bandCount, const std::uint32_t* bands, std::uint32_t outputWidth,
                                   std::uint32_t outputHeight, std::int32_t firstColumn, std::int32_t firstRow,
                                   std::int32_t lastColumn, std::int32_t lastRow)
{
    if (!source_)
        return CNCSError(EcwKit::Status::NotOpen, "No file is open.");
    const NCSFileViewFileInfoEx& info = source_->info();
    viewBandCount_ = 0;
    lineBuffer_.reset();
    linePointers_.clear();
    if (bandCount == 0 || bands == nullptr || bandCount > info.bandCount)
        return CNCSError(EcwKit::Status::InvalidParameter, "The band list is not valid.");
    for (std::uint32_t b = 0; b < bandCount; ++b)
        if (bands[b] >= info.bandCount)
            return CNCSError(EcwKit::Status::InvalidParameter, "The band list is not valid.");
    if (outputWidth == 0 || outputHeight == 0 || outputWidth > (1u << 24) || outputHeight > (1u << 24))
        return CNCSError(EcwKit::Status::InvalidParameter, "The output size is not valid.");
    // Clamping in 64 bits keeps width - 1 from wrapping at zero. On a 100-column image, columns -5
    // to 200 become 0 to 99, while 100 to 200 becomes 100 to 99, which is empty and refused.
    const std::int64_t left = std::max<std::int64_t>(firstColumn, 0);
    const std::int64_t top = std::max<std::int64_t>(firstRow, 0);
    const std::int64_t right = std::min<std::int64_t>(lastColumn, std::int64_t(info.width) - 1);
    const std::int64_t bottom = std::min<std::int64_t>(lastRow, std::int64_t(info.height) - 1);
    if (left > right || top > bottom)
        return CNCSError(EcwKit::Status::NoRows, "The view holds no cell of the image.");
    EcwKit::ViewRegion region;
    region.firstColumn = static_cast<std::uint32_t>(left);
    region.firstRow = static_cast<std::uint32_t>(top);
    region.lastColumn = static_cast<std::uint32_t>(right);
    region.lastRow = static_cast<std::uint32_t>(bottom);
    region.outputWidth = outputWidth;
    region.outputHeight = outputHeight;
    try {
        // Holds one 8-bit line per band, back to back. The size is computed in size_t because 2^24
        // columns times 256 bands already passes 32 bits.
        lineBuffer_.reset(new std::uint8_t[std::size_t(outputWidth) * bandCount]);
        CNCSError status = source_->setView(bands, bandCount, region);
        if (!status.ok()) {
            lineBuffer_.reset();
            return status;
        }
    } catch (const std::bad_alloc& error) {
        lineBuffer_.reset();
        return failure(error);
    }
    viewBandCount_ = bandCount;
    viewWidth_ = outputWidth;
    return CNCSError();
}

// Both sample depths come through here with a lambda that does the actual read. Exceptions from
// the source stop here: a failed allocation keeps its own status and anything else becomes
// DecodeFailed.
template <typename Sample, typename Read>
CNCSError CNCSJP2FileView::readLines(Sample** bandLines, Read read)
{
    if (!source_)
        return CNCSError(EcwKit::Status::NotOpen, "No file is open.");
    if (viewBandCount_ == 0)
        return CNCSError(EcwKit::Status::InvalidParameter, "No view is set.");
    if (bandLines == nullptr)
        return CNCSError(EcwKit::Status::InvalidParameter, "No line buffers.");
    try {
        return read(bandLines);
    } catch (const std::bad_alloc& error) {
        return failure(error);
    } catch (...) {
        return CNCSError(EcwKit::Status::DecodeFailed, "The line could not be decoded.");
    }
}

CNCSError CNCSJP2FileView::ReadLineBIL(std::uint8_t** bandLines)
{
    return readLines(bandLines, [this](std::uint8_t** lines) { return source_->readLine(lines); });
}

CNCSError CNCSJP2FileView::ReadLineBIL16(std::uint16_t** bandLines)
{
    return readLines(bandLines, [this](std::uint16_t** lines) { return source_->readLine16(lines); });
}

// Decodes the next line into lineBuffer_ for the RGB and RGBA reads, advancing the same line
// sequence as ReadLineBIL. That call is virtual, so an override of it feeds these reads too.
CNCSError CNCSJP2FileView::ReadViewLine()
{
    if (!source_)
        return CNCSError(EcwKit::Status::NotOpen, "No file is open.");
    if (viewBandCount_ == 0 || !lineBuffer_)
        return CNCSError(EcwKit::Status::InvalidParameter, "No view is set.");
    // SetView empties the pointer list, so it is rebuilt on the first line of a view and reused
    // for the rest.
    if (linePointers_.size() != viewBandCount_) {
        linePointers_.resize(viewBandCount_);
        for (std::uint32_t b = 0; b < viewBandCount_; ++b)
            linePointers_[b] = lineBuffer_.get() + std::size_t(b) * viewWidth_;
    }
    return ReadLineBIL(linePointers_.data());
}

CNCSError CNCSJP2FileView::ReadLineRGB(std::uint8_t* line)
{
    if (line == nullptr)
        return CNCSError(EcwKit::Status::InvalidParameter, "No line buffer.");
    CNCSError status = ReadViewLine();
    if (!status.ok())
        return status;
    const std::uint8_t* red = lineBuffer_.get();
    // With one or two bands all three colours point at the first band, which gives gray. With
    // three bands and a width of 100, green starts at offset 100 and blue at 200.
    const std::uint8_t* green = viewBandCount_ >= 3 ? red + viewWidth_ : red;
    const std::uint8_t* blue = viewBandCount_ >= 3 ? red + 2 * std::size_t(viewWidth_) : red;
    for (std::uint32_t x = 0; x < viewWidth_; ++x) {
        line[3 * x] = red[x];
        line[3 * x + 1] = green[x];
        line[3 * x + 2] = blue[x];
    }
    return status;
}

CNCSError CNCSJP2FileView::ReadLineRGBA(std::uint32_t* line)
{
    if (line == nullptr)
        return CNCSError(EcwKit::Status::InvalidParameter, "No line buffer.");
    CNCSError status = ReadViewLine();
    if (!status.ok())
        return status;
    const std::uint8_t* red = lineBuffer_.get();
    const std::uint8_t* green = viewBandCount_ >= 3 ? red + viewWidth_ : red;
    const std::uint8_t* blue = viewBandCount_ >= 3 ? red + 2 * std::size_t(viewWidth_) : red;
    const std::uint8_t* alpha = viewBandCount_ >= 4 ? red + 3 * std::size_t(viewWidth_) : nullptr;
    // Writing through a byte pointer fixes the order in memory whatever the machine's byte order.
    auto* bytes = reinterpret_cast<std::uint8_t*>(line);
    for (std::uint32_t x = 0; x < viewWidth_; ++x) {
        bytes[4 * x] = red[x];
        bytes[4 * x + 1] = green[x];
        bytes[4 * x + 2] = blue[x];
        bytes[4 * x + 3] = alpha != nullptr ? alpha[x] : 255;
    }
    return status;
}

CNCSError CNCSJP2FileView::SetFileInfo(const NCSFileViewFileInfoEx& info)
{
    writeInfo_ = info;
    return CNCSError();
}

// The encoder pulls its lines through the lambda, which calls the virtual WriteReadLine, so a
// derived class supplies the pixels. writeOpen_ stays set afterwards, until Close or the next
// Open.
CNCSError CNCSJP2FileView::Write()
{
    if (!writeOpen_)
        return CNCSError(EcwKit::Status::NotOpen, "No file is open for writing.");
    return EcwKit::encodeJpeg2000(writePath_, writeInfo_, [this](std::uint32_t line, std::uint8_t** bandLines) {
        return WriteReadLine(line, bandLines);
    });
}

// The base version refuses every line, so a class that writes must override it.
CNCSError CNCSJP2FileView::WriteReadLine(std::uint32_t line, std::uint8_t** bandLines)
{
    (void)line;
    (void)bandLines;
    return CNCSError(EcwKit::Status::WriteNotAvailable, "No line supplier.");
}

CNCSFile::CNCSFile() = default;
CNCSFile::~CNCSFile() = default;
