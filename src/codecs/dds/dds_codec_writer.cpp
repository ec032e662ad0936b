// The writing side of the DDS codec: one uncompressed frame from a row iterator, or
// the stored data of a file being read, behind the header that describes its layout.
#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

#include "codec/checked_sizes.h"
#include "codec/format_stream_io.h"
#include "codecs/dds/dds_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Throws a heap-allocated exception by pointer, so a handler has to catch the pointer type and
// delete the object. The std::bad_alloc& handler in writeFrame does not match it, which lets these
// errors pass through that try block unchanged.
[[noreturn]] void throwCodec(const char* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

// Picks the stored pixel format for rows of a given data model; the results are codes that
// PixelBytes and SetHeader understand. Unlisted models, DMA::Generic among them, fall to 13, one
// byte a pixel. For Generic that code stands only when takeEncoded finds no stored data to use
// instead.
std::uint32_t codeForModel(int model)
{
    switch (model) {
    case DMA::Rgb: return 15;
    case DMA::Gray: return 13;
    case DMA::Rgb5b: return 0;
    case DMA::Rgb16i: return 20;
    case DMA::Rgb16f: return 21;
    case DMA::Rgb32f: return 22;
    case DMA::Gray16i: return 14;
    case DMA::Gray16f: return 18;
    case DMA::Gray32f: return 24;
    default: return 13;
    }
}

// The inverse of the numeric cases in GetPixelFormat: code 22 is written as 116 and 116 is read
// back as 22. The two lists must change together, or a written file would be read as another
// format. A code without a number gives 0.
std::uint32_t numericFourCC(std::uint32_t code)
{
    switch (code) {
    case 18: return 111;
    case 20: return 36;
    case 21: return 113;
    case 22: return 116;
    case 23: return 115;
    case 24: return 114;
    case 105: return 112;
    default: return 0;
    }
}

}  // namespace

namespace DDS {

// Bytes of one pixel, looked up first in kFormatTable and then among the codes that need no masks.
// Zero means there is no per-pixel size, as for block formats. Every code that codeForModel
// returns must have a size here, since writeFrame derives the row length from it.
int DDSWriter::PixelBytes(std::uint32_t code)
{
    if (isBlockCode(code))
        return 0;
    for (const PixelFormat& row : kFormatTable)
        if (row.code == code)
            return int(row.bitCount / 8);
    switch (code) {
    case 18: return 2;
    case 20: case 21: case 23: return 8;
    case 22: return 16;
    case 24: case 105: return 4;
    default: return 0;
    }
}

// Fills both headers from nothing but its arguments, so the values must already describe the bytes
// that will follow. A pitch of 0 means that none is recorded, and useExtended tells the caller
// whether the second header has to be written too.
void DDSWriter::SetHeader(Header& h, ExtendedHeader& extended, bool& useExtended, int imageType, std::uint32_t code,
                          int width, int height, int depth, int mipCount, std::uint32_t dataSize, std::uint32_t pitch)
{
    h = Header{};
    extended = ExtendedHeader{};
    useExtended = false;
    h.size = 124;
    h.flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;
    h.height = std::uint32_t(height);
    h.width = std::uint32_t(width);
    const bool block = isBlockCode(code);
    if (block) {
        // Blocks have no pixel rows to measure, so the pitch field carries the data size and the
        // flag tells which of the two meanings applies.
        h.pitch = dataSize;
        h.flags |= kFlagLinearSize;
    } else if (pitch != 0) {
        h.pitch = pitch;
        h.flags |= kFlagPitch;
    }
    // The reader takes the depth as 1 when this flag is absent, so a single slice needs neither
    // the flag nor the field.
    if (depth != 1) {
        h.flags |= kFlagDepth;
        h.depth = std::uint32_t(depth);
    }
    if (mipCount != 1) {
        h.flags |= kFlagMipmapCount;
        h.mipmapCount = std::uint32_t(mipCount);
    }
    h.pixelFormatSize = 32;
    if (block) {
        h.pixelFlags = kPixelFourCC;
        if (code == kFormatBc1) {
            h.fourCC = fourCC('D', 'X', 'T', '1');
        } else if (code == kFormatBc2 || code == kFormatDxt3) {
            h.fourCC = fourCC('D', 'X', 'T', '3');
        } else if (code == kFormatBc3 || code == kFormatDxt5) {
            h.fourCC = fourCC('D', 'X', 'T', '5');
        } else {
            // The other block kinds are named by their DXGI format, which is the code.
            h.fourCC = fourCC('D', 'X', '1', '0');
            // For example, a cube map of code 80 gets dxgiFormat 80, resourceDimension 3, miscFlag
            // 4 and arraySize 1. The reader looks for these fields only after seeing the DX10
            // fourCC, so fourCC and useExtended must be set together.
            useExtended = true;
            extended.dxgiFormat = code;
            extended.resourceDimension = imageType == 2 ? 4 : 3;
            extended.miscFlag = imageType == 1 ? 4 : 0;
            extended.arraySize = 1;
        }
    } else {
        bool found = false;
        for (int row = 0; row < kFormatTableRows && !found; ++row) {
            const PixelFormat& r = kFormatTable[row];
            if (r.code != code)
                continue;
            found = true;
            // The position of the row decides the flag, and the reader searches only the half of
            // the table that the flag names. Code 15 lands in the RGB half with alpha mask
            // 0xFF000000 and gains the alpha flag; code 13 lands in the luminance half with 0xFF
            // in the red mask.
            h.pixelFlags = row < kRgbTableRows ? kPixelRgb : kPixelLuminance;
            h.rgbBitCount = r.bitCount;
            h.redMask = r.redMask;
            h.greenMask = r.greenMask;
            h.blueMask = r.blueMask;
            h.alphaMask = r.alphaMask;
            if (r.alphaMask != 0)
                h.pixelFlags |= kPixelAlpha;
        }
        // Formats such as the float ones have no masks to describe them and are named by number
        // instead, for example code 21 by 113. The bit count and masks then stay 0.
        if (!found) {
            h.pixelFlags = kPixelFourCC;
            h.fourCC = numericFourCC(code);
        }
    }
    h.caps = 0x1000 | ((h.flags & kFlagMipmapCount) != 0 ? 0x400000 : 0);
    if (imageType == 1) {
        h.caps |= 8;
        // These bits claim all six faces: DDSFilter::Open takes (0xFE00 >> 10) & 0x3F, which is
        // 0x3F, and counts six. The data written must therefore hold six faces, which writeFrame
        // and takeEncoded both check.
        h.caps2 = 0xFE00;
    } else if (imageType == 2) {
        h.caps |= 8;
        h.caps2 = kCaps2Volume;
    }
}

}  // namespace DDS

// ---- DDSWriteFileFrame

void DDSWriteFileFrame::setDataSize(int /*rows*/, int /*columns*/) {}
// The model is the one layout setting this frame keeps. Size, bit depth and palette calls are
// accepted and ignored, because writeFrame takes the dimensions from the row iterator or the
// encoded data and the pixel size from the model.
void DDSWriteFileFrame::setDataModelType(DMA::DataModelType type) { modelType_ = type; }
void DDSWriteFileFrame::setBitsPerPixel(int /*bits*/) {}
void DDSWriteFileFrame::setBitsUsedPerPixel(int /*bits*/) {}
void DDSWriteFileFrame::setNumPaletteEntries(int /*count*/) {}
void DDSWriteFileFrame::setPalette(const unsigned char* /*rgb*/) {}
// Does nothing, so properties appended earlier stay in the set.
void DDSWriteFileFrame::resetProperties() {}
bool DDSWriteFileFrame::requiredPropertiesSet() { return true; }

Imgo::FormatCodecPropertySetIterator* DDSWriteFileFrame::newPropertySetIterator()
{
    return new DDSFormatCodecPropertySetIterator(properties_);
}

FormatCodecPropertyInterface* DDSWriteFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }
FormatCodecPropertyInterface* DDSWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier /*id*/)
{
    return nullptr;
}

// Collects any property without looking at its type. writeFrame later searches the set for the two
// types it uses, and the first match of each wins.
bool DDSWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    properties_.appendProperty(property);
    return true;
}

// ---- DDSWriteFile

DDSWriteFile::DDSWriteFile(const DDSFormatCodec* codec) : codec_(codec) {}

DDSWriteFile::~DDSWriteFile()
{
    // Only a file this writer created, and only when its frame was not written whole.
    if (created_ && !written_)
        ::unlink(Imgo::toFileName(file_.string()).c_str());
}

Imgo::WriteImageFileFrameInterface* DDSWriteFile::newFrame()
{
    try {
        return new DDSWriteFileFrame;
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

const Imgo::ImageFormatCodec* DDSWriteFile::formatCodec() const { return codec_; }

bool DDSWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    // Only a path can be written to. A refused specifier leaves the previous file_ in place.
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& DDSWriteFile::fileSpecifier() const { return file_; }
int DDSWriteFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier DDSWriteFile::getClosureSetFilename(int /*index*/) { return file_; }

namespace {

// The pixel bytes to store, with the layout that describes them.
struct Payload {
    std::uint32_t code = 13;
    int width = 0;
    int height = 0;
    int depth = 1;
    int imageType = 0;
    std::uint32_t pitch = 0;
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// All faces of level 0 as stored in the file the property reads.
bool takeEncoded(DDSWriteFileFrame& frame, Payload& out)
{
    // This walks the same property set that writeFrame has just searched, so start() is needed to
    // go back to its beginning.
    DDSFormatCodecPropertySetIterator& set = frame.properties();
    for (set.start(); !set.endOfList(); set.step()) {
        auto* encoded = dynamic_cast<DDSEncodedDataProperty*>(set.openProperty());
        set.closeProperty();
        if (encoded == nullptr)
            continue;
        out.code = encoded->formatCode();
        out.width = encoded->width();
        out.height = encoded->height();
        out.depth = std::max(1, encoded->depth());
        const std::int64_t levelSize = encoded->GetImageSize(0);
        // The buffer from GetEncodedData belongs to the payload from here on and is released with
        // delete[].
        out.data.reset(static_cast<unsigned char*>(encoded->GetEncodedData(0)));
        out.size = std::size_t(std::max<std::int64_t>(0, levelSize));
        // An encoded property without data is an error and does not fall back to the iterator's
        // rows. The size test also keeps the divisions by levelSize below from dividing by zero.
        if (!out.data || levelSize <= 0)
            throwCodec("NULL data", Imgo::FormatCodecException::CorruptFile);
        // Every face or slice the header will claim must be in the data taken.
        const std::int64_t held = DDS::heldEncodedBytes(*encoded) / levelSize;
        // out.imageType was set by writeFrame before this call. With a level size of 1000 and 3000
        // bytes held, held is 3; a cube map claims 6 and is refused, while a volume of depth 3
        // passes.
        const std::int64_t claimed = out.imageType == 1 ? 6 : out.imageType == 2 ? out.depth : 1;
        if (held < claimed)
            throwCodec("Invalid Frame Attributes", Imgo::FormatCodecException::GeneralFailure);
        out.size = std::size_t(levelSize * claimed);
        // Dividing one face or slice by its rows keeps any row padding that the level size
        // includes: 15200 bytes in 50 rows give a pitch of 304, even if the pixels fill only 303.
        if (!DDS::isBlockCode(out.code))
            out.pitch = std::uint32_t(levelSize / std::max(1, out.height));
        return true;
    }
    return false;
}

}  // namespace

int DDSWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    using namespace Imgo::CheckedSizes;
    if (frame == nullptr || rows == nullptr)
        throwCodec("NULL parameter", Imgo::FormatCodecException::GeneralFailure);
    auto* ddsFrame = dynamic_cast<DDSWriteFileFrame*>(frame);
    if (ddsFrame == nullptr)
        throwCodec("Invalid Frame Attributes", Imgo::FormatCodecException::GeneralFailure);
    if (!ddsFrame->requiredPropertiesSet())
        throwCodec("Required Properties Not Set", Imgo::FormatCodecException::RequiredPropertiesNotSet);
    // The iterator has to report at least one row and column even when stored data is written and
    // its pixels are never fetched.
    if (rows->numColumns() < 1 || rows->numRows() < 1)
        throwCodec("Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    if (written_)
        throwCodec("DDS does not support multiple frames", Imgo::FormatCodecException::SingleFrameOnly);

    try {
        Payload payload;
        DDSFormatCodecPropertySetIterator& set = ddsFrame->properties();
        // The image type must be known before the pixels are gathered, because it decides how many
        // faces the rows are split into and how many takeEncoded demands.
        for (set.start(); !set.endOfList(); set.step()) {
            const auto* type = dynamic_cast<const DDSImageTypeProperty*>(set.openProperty());
            set.closeProperty();
            if (type != nullptr) {
                payload.imageType = type->imageType();
                break;
            }
        }
        const int faces = payload.imageType == 1 ? 6 : 1;
        payload.code = codeForModel(ddsFrame->modelType());
        // The short circuit matters: an encoded property is used only for the Generic model. With
        // any other model the pixels come from the iterator, even if such a property was set.
        const bool encoded = ddsFrame->modelType() == DMA::Generic && takeEncoded(*ddsFrame, payload);
        if (!encoded) {
            // The faces of a cube map come stacked in the iterator's rows, +X first.
            const int totalRows = rows->numRows();
            // For a cube map, 64 columns by 384 rows make six faces of 64 x 64. A count such as
            // 380 cannot be split evenly and is refused.
            if (totalRows % faces != 0)
                throwCodec("Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
            payload.width = rows->numColumns();
            payload.height = totalRows / faces;
            payload.depth = 1;
            const std::int64_t pixelBytes = DDS::DDSWriter::PixelBytes(payload.code);
            std::int64_t rowBytes = 0, total = 0;
            // The total is held to 32 bits because the header function takes the data size as a
            // 32-bit value. The checked products run before any allocation.
            if (!multiply(payload.width, pixelBytes, rowBytes) || rowBytes > kMaxRowBytes ||
                !multiply(rowBytes, totalRows, total) || total > 0xFFFFFFFFLL)
                throwCodec("Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
            payload.pitch = std::uint32_t(rowBytes);
            payload.size = std::size_t(total);
            // The buffer starts zeroed, so if the iterator delivers rows shorter than the layout,
            // the rest of each stored row is 0.
            payload.data.reset(new unsigned char[payload.size]());
            // Rows are stored packed; an iterator's longer rows are cut to the layout's width.
            const int delivered = std::max(rows->bytesPerRow(), 1);
            // The scratch row has the iterator's own length, which may differ from the stored one,
            // and buffer wraps it so that getRow fills it directly.
            std::vector<unsigned char> rowBytesBuffer(static_cast<std::size_t>(delivered));
            Imgo::StaticBuffer buffer(rowBytesBuffer.data(), delivered);
            const std::size_t copy = std::min<std::size_t>(std::size_t(delivered), std::size_t(rowBytes));
            rows->start();
            for (int r = 0; r < totalRows; ++r) {
                // start() stands on the first row, so nextRow() is called only before the later
                // ones. If the rows run out early, the iterator is finished before the error is
                // thrown.
                if (r > 0 && !rows->nextRow()) {
                    rows->finish();
                    throwCodec("RowIterator-Set Parameters mismatch",
                               Imgo::FormatCodecException::RowIteratorParametersMismatch);
                }
                rows->getRow(buffer);
                std::memcpy(payload.data.get() + std::size_t(r) * std::size_t(rowBytes), rowBytesBuffer.data(), copy);
            }
            rows->finish();
        }

        DDS::Header header;
        DDS::ExtendedHeader extended;
        bool useExtended = false;
        // The mip count is fixed at 1, since the payload holds level 0 only.
        DDS::DDSWriter::SetHeader(header, extended, useExtended, payload.imageType, payload.code, payload.width,
                                  payload.height, payload.depth, 1, std::uint32_t(payload.size), payload.pitch);
        unsigned char head[4 + DDS::kHeaderBytes + DDS::kExtendedHeaderBytes] = {'D', 'D', 'S', ' '};
        header.store(head + 4);
        int headBytes = 4 + DDS::kHeaderBytes;
        if (useExtended) {
            const std::uint32_t fields[5] = {extended.dxgiFormat, extended.resourceDimension, extended.miscFlag,
                                             extended.arraySize, extended.miscFlags2};
            // The fields are written lowest byte first whatever the host's byte order, matching
            // what the reader's get32 expects.
            for (int i = 0; i < 5; ++i)
                for (int b = 0; b < 4; ++b)
                    head[headBytes + 4 * i + b] = static_cast<unsigned char>(fields[i] >> (8 * b));
            headBytes += DDS::kExtendedHeaderBytes;
        }

        // The file is opened only now, when all pixels are gathered and the headers built, so an
        // error up to this point leaves the target path untouched.
        FormatStreamIo stream;
        stream.openFile(file_, true);
        // Set after openFile returns, so an exception from it does not make the destructor delete
        // a file. From here until written_ is set, destroying the writer removes the partial file.
        created_ = true;
        bool ok = stream.open(Imgo::DataStreamInterface::Write) && stream.write(headBytes, head);
        for (std::size_t at = 0; ok && at < payload.size;) {
            // The write call takes an int length, so large payloads go out in pieces of at most 1
            // GiB; 2.5 GiB becomes two full pieces and one half.
            const int chunk = int(std::min<std::size_t>(payload.size - at, std::size_t(1) << 30));
            ok = stream.write(chunk, payload.data.get() + at);
            at += std::size_t(chunk);
        }
        // The last buffered bytes reach the file here; their failure is a failed write too.
        ok = ok && stream.rewind();
        stream.close();
        if (!ok)
            throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
    // Reached only after a complete write. It keeps the destructor from deleting the file and
    // makes a second writeFrame call fail.
    written_ = true;
    return 1;
}
