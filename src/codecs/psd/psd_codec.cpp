// PsdFormatCodec and the reading side over PsdDocument: recognition, the read file
// with its one composite frame, the side-file correlations told the document's
// resolution, and the gray and RGB row iterators.
#include "codecs/psd/psd_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {

// Text ids handed to loadCodecText by the four text getters below; each must match the entry that
// the codec's text table holds under that number.
enum PsdTextIds : unsigned int {
    kExtension = 27100,
    kFormatName = 27102,
    kDescription = 27103,
    kCopyright = 27104,
};

// Four planes of a composite may hold at most this many bytes.
constexpr std::uint64_t kMaxPlanesBytes = 4294967295u;

// Throws a pointer to a heap exception, so a handler has to catch by pointer and delete it, as
// isDecodableFile does. A catch by reference would miss it.
[[noreturn]] void throwCodec(const char16_t* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(message), type);
}

// The frame's model from the header's colour mode, channels and depth.
struct FrameModel {
    // Generic is the mark for "no rows": a frame left with this type still reports its size, but
    // newRowIterator returns null for it.
    DMA::DataModelType type = DMA::Generic;
    DMA::BitsPerPixel bits = DMA::Bits8;
    int bitsUsed = 0;
};

// Chooses between gray, RGB and the Generic default. Gray takes one or two channels, though only
// the first is ever delivered; RGB needs at least three. Any other combination, such as colour
// mode 2 or RGB at depth 1, keeps the defaults with 0 bits used.
FrameModel frameModel(const PsdDocument::Header& h)
{
    FrameModel m;
    if (h.colourMode == 1 && h.channels <= 2) {
        m.type = DMA::Gray;
        // Every depth other than 16 and 8 ends up as Bits1, which relies on the header check
        // having let through only 1, 8 and 16.
        m.bits = h.depth == 16 ? DMA::Bits16 : h.depth == 8 ? DMA::Bits8 : DMA::Bits1;
        m.bitsUsed = h.depth;
    } else if (h.colourMode == 3 && h.channels >= 3 && h.depth != 1) {
        m.type = h.depth == 16 ? DMA::Rgb16i : DMA::Rgb;
        // An RGB pixel is delivered as four samples even when the document has three channels, so
        // it takes 4 x 8 = 32 or 4 x 16 = 64 bits. This has to agree with the four samples per
        // pixel that PsdRowIterator24_32 passes to its base.
        m.bits = h.depth == 16 ? DMA::Bits64 : DMA::Bits32;
        m.bitsUsed = h.depth == 16 ? 64 : 32;
    }
    return m;
}

}  // namespace

// ---- PsdFormatCodec

void PsdFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kPsdFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

// It reads only: a host that picks writers by capability must not pick this one.
Imgo::ImageFormatCodec::CodecCapability PsdFormatCodec::codecCapability() { return Reads; }
// Recognition goes by the file's header, which isDecodableFile reads, and not by its name.
Imgo::ImageFormatCodec::FormatType PsdFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization PsdFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType PsdFormatCodec::getFormatFrameType() { return IndependentFrames; }
bool PsdFormatCodec::isFormatFeature(FormatFeature /*feature*/) const { return false; }

bool PsdFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier /*id*/,
                                         StringBuffer* /*name*/) const
{
    return false;
}

int PsdFormatCodec::getNumExtensions() const { return 1; }

// An index other than 0 leaves text as the caller passed it.
void PsdFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    if (index == 0)
        Imgo::loadCodecText(kExtension, text);
}

void PsdFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void PsdFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void PsdFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

// Works in two steps: the header alone is read first, so a foreign file is turned away cheaply,
// and only then is the whole document opened and dropped again. Failures, including thrown ones,
// are reported as NotThisFormat, so a host can probe many codecs in turn without handling
// exceptions.
Imgo::ImageFormatCodec::FormatDecodability PsdFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        PsdDocument::Header header;
        PsdDocument::Status status = PsdDocument::Open;
        const bool header_ok = PsdDocument::readHeader(stream, header, status);
        // Closed before the result is looked at, so the stream is released on both paths and is no
        // longer open when PsdDocument::open opens the file for itself.
        stream.close();
        if (!header_ok)
            return NotThisFormat;
        std::unique_ptr<PsdDocument> document(PsdDocument::open(file));
        return document != nullptr ? Decodable : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // The exception was thrown as a pointer, so the handler owns it and would leak it without
        // this delete.
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool PsdFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Shared by both openImage overloads; finder is null when the host gave none. A file whose
// document does not open still yields a PsdReadFile, one with zero frames, so a caller has to
// check numFrames and not just the returned pointer.
Imgo::ReadImageFileInterface* openWithSideFiles(const PsdFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> correlations(
            newSideFileCorrelations(*codec, *file, finder));
        return new PsdReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Hosts handle the library's own exception type, thrown by pointer, so an allocation
        // failure is turned into one here instead of leaving as std::bad_alloc.
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

}  // namespace

Imgo::ReadImageFileInterface* PsdFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* PsdFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* PsdFormatCodec::writeImage() const { return nullptr; }

bool PsdFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "psd");
}

// ---- PsdReadFile

PsdReadFile::PsdReadFile(const PsdFormatCodec* codec, const FileSpecifier& file,
                         std::unique_ptr<Imgo::FormatCodecPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations)), document_(PsdDocument::open(file))
{
}

// Frames and row iterators borrow the document held here, and frames also borrow the correlation
// set. This object must therefore outlive every frame and iterator obtained through it.
PsdReadFile::~PsdReadFile() = default;

const Imgo::ImageFormatCodec* PsdReadFile::formatCodec() const { return codec_; }
const FileSpecifier& PsdReadFile::fileSpecifier() const { return file_; }
// Only the image file itself is counted; side files found for it are not part of the set. That is
// why getClosureSetFilename can ignore its index.
int PsdReadFile::numClosureSetFiles() { return 1; }
FileSpecifier PsdReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int PsdReadFile::numFrames() { return document_ != nullptr ? 1 : 0; }

// Returns null for an index other than 0, for a file without a document and when memory runs out.
// Each call builds a new frame, whose constructor walks the shared correlation set again.
Imgo::ReadImageFileFrameInterface* PsdReadFile::openFrame(int index)
{
    if (index != 0 || document_ == nullptr)
        return nullptr;
    try {
        return new PsdReadFileFrame(document_.get(), index, correlations_.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- PsdReadFileFrame

PsdReadFileFrame::PsdReadFileFrame(PsdDocument* document, int index,
                                   Imgo::FormatCodecPropertySetIterator* correlations)
    : document_(document), header_(document->header()), index_(index), correlations_(correlations),
      rows_(int(header_.rows)), columns_(int(header_.columns)), horizontal_(document->horizontalResolution()),
      vertical_(document->verticalResolution())
{
    // header_ refers into the document and is declared ahead of rows_ and columns_, which are
    // initialised from it; reordering those members would read an unbound reference.
    const FrameModel model = frameModel(header_);
    modelType_ = model.type;
    bits_ = model.bits;
    bitsUsed_ = model.bitsUsed;
    if (correlations_ == nullptr)
        return;
    // A side file's drawing units per pixel: the document's pixel size in inches
    // when it states a resolution.
    const bool resolved = horizontal_ > 0.0 && vertical_ > 0.0;
    // The reciprocal turns pixels per inch into inches per pixel: 300 gives 1/300, about 0.00333.
    // If either direction is missing or zero, both fall back to 1.0, so the division never sees a
    // zero and the two axes never mix units.
    const Imgo::Vector2d resolution = resolved ? Imgo::Vector2d(1.0 / horizontal_, 1.0 / vertical_)
                                               : Imgo::Vector2d(1.0, 1.0);
    // Picked by the same test as the resolution, so the unit code and the values always change
    // together.
    const auto units = static_cast<Imgo::FormatCodecCorrelation::Units>(resolved ? 4 : 0);
    for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
        // The set may hold other kinds of property, for which the cast gives null. They are
        // skipped, but still closed below, so each openProperty has its closeProperty.
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
        // The setters would mark a correlation without a side file valid: only those
        // with one are told.
        if (external != nullptr && external->isValid()) {
            external->setImageDimensions(rows_, columns_);
            external->setResolution(resolution);
            external->setResolutionUnits(units);
            // Comes last, so that the side file is read with the frame's size, resolution and
            // units already in place.
            external->readCorrelation();
        }
        correlations_->closeProperty();
    }
    // The set belongs to the read file and is shared between its frames, so it is left rewound and
    // not at its end.
    correlations_->start();
}

PsdReadFileFrame::~PsdReadFileFrame() = default;

// Rows are handed out in order only; a caller cannot ask for a row by number.
bool PsdReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int PsdReadFileFrame::frameIndex() { return index_; }

void PsdReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType PsdReadFileFrame::dataModelType() { return modelType_; }
DMA::BitsPerPixel PsdReadFileFrame::bitsPerPixel() { return bits_; }
int PsdReadFileFrame::bitsUsedPerPixel() { return bitsUsed_; }
DMA::DataType PsdReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields PsdReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation PsdReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int PsdReadFileFrame::numPaletteEntries() { return 0; }
void PsdReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}
bool PsdReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

// Makes an iterator without reading any pixels; the composite is read by the iterator's start().
// Null means that the frame has no row form, that the planes are empty or too large, or that
// memory ran out.
Imgo::RowIteratorInterface* PsdReadFileFrame::newRowIterator()
{
    if (modelType_ == DMA::Generic)
        return nullptr;
    std::uint64_t planes = 0;
    const std::uint64_t plane = document_->planeBytes();
    // The limit is tested for four planes even when gray needs one. At 8 bits, 32768 x 32768
    // pixels make a plane of 1073741824 bytes, and four of them are one byte over the limit.
    // Turning away a zero plane also keeps empty images from the iterators, whose region clamps
    // need at least one row and column.
    if (plane == 0 || __builtin_mul_overflow(plane, std::uint64_t(4), &planes) || planes > kMaxPlanesBytes)
        return nullptr;
    try {
        if (modelType_ == DMA::Gray)
            return new PsdRowIterator_GrayScale(document_, rows_, columns_, header_.depth);
        return new PsdRowIterator24_32(document_, rows_, columns_, header_.depth);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::FormatCodecPropertySetIterator* PsdReadFileFrame::newPropertySetIterator() { return nullptr; }

Imgo::FormatCodecPropertyInterface* PsdReadFileFrame::getProperty(const StringBuffer& /*name*/) { return nullptr; }

Imgo::FormatCodecPropertyInterface* PsdReadFileFrame::getProperty(
    Imgo::FormatCodecPropertyInterface::PropertyIdentifier /*id*/)
{
    return nullptr;
}

// ---- row kernels

namespace psd {

// Gathers one sample from each plane per pixel. Nothing is bounds-checked: first + count must stay
// within the plane row, and out must have room for 4 x count bytes.
void interleave8(const unsigned char* const planes[4], unsigned char* out, int first, int count)
{
    const unsigned char* r = planes[0] + first;
    const unsigned char* g = planes[1] + first;
    const unsigned char* b = planes[2] + first;
    const unsigned char* a = planes[3] + first;
    for (int i = 0; i < count; ++i) {
        out[0] = r[i];
        out[1] = g[i];
        out[2] = b[i];
        out[3] = a[i];
        out += 4;
    }
}

// Swaps the bytes of each sample while interleaving: a stored 0x12 0x34 is written as 0x34 0x12.
// It needs 8 x count bytes in out.
void interleave16(const unsigned char* const planes[4], unsigned char* out, int first, int count)
{
    // first counts pixels and a sample has two bytes, hence the factor 2; widening before
    // multiplying keeps the product out of int range trouble.
    const unsigned char* r = planes[0] + 2 * std::size_t(first);
    const unsigned char* g = planes[1] + 2 * std::size_t(first);
    const unsigned char* b = planes[2] + 2 * std::size_t(first);
    const unsigned char* a = planes[3] + 2 * std::size_t(first);
    for (int i = 0; i < count; ++i) {
        const int k = 2 * i;
        out[0] = r[k + 1];
        out[1] = r[k];
        out[2] = g[k + 1];
        out[3] = g[k];
        out[4] = b[k + 1];
        out[5] = b[k];
        out[6] = a[k + 1];
        out[7] = a[k];
        out += 8;
    }
}

}  // namespace psd

// ---- PsdRowIterator

PsdRowIterator::PsdRowIterator(PsdDocument* document, int rows, int columns, int depth, int planeCount,
                               int samplesPerPixel)
    : document_(document), rows_(rows), columns_(columns), depth_(depth), planeCount_(planeCount),
      samplesPerPixel_(samplesPerPixel), planeRowBytes_(document->planeRowBytes()),
      planeBytes_(document->planeBytes()), endRow_(rows - 1), endColumn_(columns - 1)
{
}

// An output size samples the region down; it never enlarges it.
int PsdRowIterator::numRows()
{
    // Both ends of the region are inclusive, hence the + 1, and the setters keep end at or after
    // start, so the result is at least 1. For a region of 100 rows, an output height of 25 gives
    // 25 and one of 200 gives 100.
    const int height = endRow_ - startRow_ + 1;
    return sized_ ? std::min(outputRows_, height) : height;
}

int PsdRowIterator::numColumns()
{
    const int width = endColumn_ - startColumn_ + 1;
    return sized_ ? std::min(outputColumns_, width) : width;
}

// Fills the map only when columns have to be dropped; an empty map tells deliverRow to take the
// region as one unbroken run.
void PsdRowIterator::mapColumns()
{
    columnMap_.clear();
    const int width = endColumn_ - startColumn_ + 1;
    const int count = numColumns();
    if (count < width) {
        columnMap_.resize(std::size_t(count));
        // Steps evenly, rounding down. A region starting at column 5 and 10 wide, sampled to 4,
        // uses offsets 0, 2, 5 and 7, thus columns 5, 7, 10 and 12. The 64-bit product keeps c *
        // width from overflowing.
        for (int c = 0; c < count; ++c)
            columnMap_[std::size_t(c)] = startColumn_ + int(std::int64_t(c) * width / count);
    }
    // Set last, so if the resize throws, the next getRow builds the map again.
    mapped_ = true;
}

int PsdRowIterator::bytesPerRow()
{
    // Rounds up to whole bytes: 10 gray pixels at depth 1 need (10 + 7) / 8 = 2 bytes, and 10 RGB
    // pixels at depth 8 need 40.
    return int((std::int64_t(numColumns()) * depth_ * samplesPerPixel_ + 7) / 8);
}

// Must be called before getRow. The first call reads the whole composite; later calls only rewind
// to row 0, since the planes hold the full image whatever the region is.
void PsdRowIterator::start()
{
    current_ = 0;
    if (!read_) {
        read_ = true;
        // Failure is assumed until the read succeeds, so each early return below leaves the
        // iterator marked as failed. start() itself reports nothing; getRow throws instead, and a
        // later start() does not try again.
        failed_ = true;
        // The planes are only allocated when the rest of the file could fill them.
        const std::uint64_t stored =
            planeBytes_ * std::uint64_t(std::min<int>(planeCount_, document_->header().channels));
        if (document_->compositeCapacity() < stored)
            return;
        try {
            planes_.resize(std::size_t(planeBytes_ * std::uint64_t(planeCount_)));
        } catch (const std::bad_alloc&) {
            return;
        }
        failed_ = !document_->readCompositeImage(planes_.data(), planeCount_);
        // Swapping with an empty vector gives the memory back at once, which clear() would not do.
        if (failed_)
            std::vector<unsigned char>().swap(planes_);
    }
    mapped_ = false;
}

void PsdRowIterator::finish() {}

// Moves on without checking for the end; the caller counts against numRows(), and getRow is what
// rejects a row past the last.
bool PsdRowIterator::nextRow()
{
    ++current_;
    return true;
}

// Checks the position, then the composite, then the buffer, before anything is written. The column
// map is built here on first need, so several region or size changes in a row cost one rebuild.
void PsdRowIterator::getRow(Imgo::DataBuffer& row)
{
    if (current_ < 0 || current_ >= numRows())
        throwCodec(u"Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    if (!read_ || failed_)
        throwCodec(u"Corrupt image file", Imgo::FormatCodecException::CorruptFile);
    if (row.data() == nullptr || row.numBytes() < bytesPerRow())
        throwCodec(u"Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    if (!mapped_) {
        try {
            mapColumns();
        } catch (const std::bad_alloc&) {
            throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
        }
    }
    const int height = endRow_ - startRow_ + 1;
    // Same sampling as for columns: 10 region rows shown as 4 take source rows 0, 2, 5 and 7 from
    // the region's start. Without sampling, height equals numRows() and the offset is simply
    // current_.
    const std::int64_t source = startRow_ + std::int64_t(current_) * height / numRows();
    deliverRow(source, row.data());
}

void PsdRowIterator::setFullRegion()
{
    mapped_ = false;
    startRow_ = 0;
    startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

// Clamps the start into the image and drags the end along if it would fall before it, so the
// region always keeps at least one pixel. With an end row of 4, a start row of 9 moves the end to
// 9. The current row is not reset; start() does that.
void PsdRowIterator::setRegionStart(int row, int column)
{
    mapped_ = false;
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
    endRow_ = std::max(endRow_, startRow_);
    endColumn_ = std::max(endColumn_, startColumn_);
}

void PsdRowIterator::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

// The end is clamped to the present start, so the start has to be set first. To go from a region
// starting at row 50 to rows 10 to 20, setting the end first would turn 20 into 50 and leave rows
// 10 to 50.
void PsdRowIterator::setRegionEnd(int row, int column)
{
    mapped_ = false;
    endRow_ = std::clamp(row, startRow_, rows_ - 1);
    endColumn_ = std::clamp(column, startColumn_, columns_ - 1);
}

void PsdRowIterator::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

// A size without a positive width and height is ignored and the earlier setting stays, which also
// keeps numRows() and numColumns() above zero for the divisions that use them.
void PsdRowIterator::setOutputSize(const Imgo::Size& size)
{
    if (size.width <= 0 || size.height <= 0)
        return;
    outputColumns_ = size.width;
    outputRows_ = size.height;
    sized_ = true;
    mapped_ = false;
}

void PsdRowIterator::clearOutputSize()
{
    sized_ = false;
    mapped_ = false;
}

// ---- PsdRowIterator24_32

PsdRowIterator24_32::PsdRowIterator24_32(PsdDocument* document, int rows, int columns, int depth)
    : PsdRowIterator(document, rows, columns, depth, 4, 4)
{
}

// Relies on getRow having checked the row, the buffer and the planes, and having brought
// columnMap_ up to date.
void PsdRowIterator24_32::deliverRow(std::int64_t row, unsigned char* out)
{
    const unsigned char* base = planes_.data() + std::uint64_t(row) * planeRowBytes_;
    // The planes lie one after another, planeBytes_ apart, so the same offset finds the same pixel
    // in each.
    const unsigned char* const planes[4] = {base, base + planeBytes_, base + 2 * planeBytes_, base + 3 * planeBytes_};
    const int pixel = depth_ == 16 ? 8 : 4;
    if (columnMap_.empty()) {
        if (depth_ == 16)
            psd::interleave16(planes, out, startColumn_, numColumns());
        else
            psd::interleave8(planes, out, startColumn_, numColumns());
        return;
    }
    // Map entries are source columns counted from the row's start, with the region's start already
    // included, so they go in as first, one pixel at a time.
    for (const int c : columnMap_) {
        if (depth_ == 16)
            psd::interleave16(planes, out, c, 1);
        else
            psd::interleave8(planes, out, c, 1);
        out += pixel;
    }
}

// ---- PsdRowIterator_GrayScale

PsdRowIterator_GrayScale::PsdRowIterator_GrayScale(PsdDocument* document, int rows, int columns, int depth)
    : PsdRowIterator(document, rows, columns, depth, 1, 1)
{
}

void PsdRowIterator_GrayScale::deliverRow(std::int64_t row, unsigned char* out)
{
    const unsigned char* in = planes_.data() + std::uint64_t(row) * planeRowBytes_;
    const int count = numColumns();
    if (depth_ == 8) {
        if (columnMap_.empty()) {
            std::memcpy(out, in + startColumn_, std::size_t(count));
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = in[columnMap_[std::size_t(i)]];
        }
    } else if (depth_ == 16) {
        // Samples arrive in the machine's order, as the RGB rows' do.
        for (int i = 0; i < count; ++i) {
            // Widened before it is doubled into a byte offset; a mapped column already includes
            // the region's start, while a plain run has to add it.
            const std::size_t c =
                std::size_t(columnMap_.empty() ? startColumn_ + i : columnMap_[std::size_t(i)]);
            out[2 * i] = in[2 * c + 1];
            out[2 * i + 1] = in[2 * c];
        }
    } else if (columnMap_.empty() && startColumn_ % 8 == 0) {
        // When the region starts on a byte boundary, the packed bits can be copied as they are.
        // The last byte is copied whole, so for 10 pixels its 6 unused bits come from the source.
        std::memcpy(out, in + startColumn_ / 8, std::size_t((count + 7) / 8));
    } else {
        // The loop only turns bits on, so the row must be zeroed first or bits left in the
        // caller's buffer would show through.
        std::memset(out, 0, std::size_t((count + 7) / 8));
        for (int i = 0; i < count; ++i) {
            const int c = columnMap_.empty() ? startColumn_ + i : columnMap_[std::size_t(i)];
            // The leftmost pixel is the highest bit: column 10 is in byte 1 under mask 0x20.
            // Source and output positions are worked out separately, since a shifted or sampled
            // region moves pixels to other bits.
            if (in[c >> 3] & (0x80 >> (c & 7)))
                out[i >> 3] = static_cast<unsigned char>(out[i >> 3] | (0x80 >> (i & 7)));
        }
    }
}
