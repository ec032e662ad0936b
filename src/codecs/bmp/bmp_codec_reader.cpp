// The reading side of the BMP codec: the read file over a path or a caller's stream,
// its one frame (description, palette, properties) and the row iterators.
#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/format_stream_io.h"
#include "codec/property_texts.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// One-bit images are delivered as stored, inverted, or widened to one palette index per byte. This
// picks out the last case, and the description methods use it so that they agree with the Bits1To8
// rows from newRowIterator.
bool oneBitPalette(const BmpFormat::Header& header)
{
    return header.bitCount == 1 && header.oneBit == BmpFormat::Header::BitsAsPalette;
}

// Bits of the delivered pixel: 4-bit pixels arrive as bytes, 24-bit ones as RGBA.
int deliveredBits(const BmpFormat::Header& header)
{
    // Must match what bitsPerPixel reports and what getRow writes, because the row size is
    // computed from it. A 24-bit image of 10 columns counts 32 bits per pixel, so its pixels take
    // 40 bytes, not the 30 stored.
    switch (header.bitCount) {
    case 1: return oneBitPalette(header) ? 8 : 1;
    case 2:
    case 4:
    case 8: return 8;
    case 16: return 16;
    default: return 32;
    }
}

// For gray images the 16 levels are spread over the full byte range: 0 stays 0, 8 becomes 136 and
// 15 becomes 255. For palette images the value is an index and must stay as it is.
void nibbleTable(bool gray, unsigned char table[16])
{
    for (int i = 0; i < 16; ++i)
        table[i] = static_cast<unsigned char>(gray ? i * 17 : i);
}

}  // namespace

// ---- BmpReadFile

BmpReadFile::BmpReadFile(const BmpFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
}

// The stream is borrowed: neither this object nor its frames close or delete it. There is no path
// here, so file_ stays default-constructed and there are no side-file correlations.
BmpReadFile::BmpReadFile(const BmpFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
}

BmpReadFile::~BmpReadFile() = default;

const Imgo::ImageFormatCodec* BmpReadFile::formatCodec() const
{
    return codec_;
}

const Imgo::FileSpecifier& BmpReadFile::fileSpecifier() const
{
    return file_;
}

int BmpReadFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier BmpReadFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

int BmpReadFile::numFrames()
{
    return 1;
}

// Each call reads the headers again and builds a new frame, whatever the index. Frames from a path
// each have their own stream, while frames over a caller's stream share that stream and its
// position.
Imgo::ReadImageFileFrameInterface* BmpReadFile::openFrame(int /*index*/)
{
    // Holds the stream only for a path. Until the frame exists, this pointer frees it on every
    // early return and exception.
    std::unique_ptr<FormatStreamIo> owned;
    Imgo::SeekableDataStreamInterface* stream = stream_;
    try {
        if (stream == nullptr) {
            // The stream's IMGOException for a path that does not open passes to the caller.
            owned = std::make_unique<FormatStreamIo>();
            owned->openFile(file_, false);
            stream = owned.get();
        } else if (!stream->open(Imgo::DataStreamInterface::Read)) {
            // A caller's stream that refuses to open gives null, whereas a path that does not open
            // raises an exception.
            return nullptr;
        }
        BmpStreamSource source(stream);
        BmpFormat::Header header;
        const BmpFormat::Status status = BmpFormat::readHeader(source, header);
        // A file whose headers and palette are complete but whose rows are cut short is still
        // opened. The rows that are present can be read, and getRow throws when it reaches a
        // missing one.
        if (status != BmpFormat::Decodable && !(status == BmpFormat::Truncated && header.onlyRowsShort))
            return nullptr;
        // The frame writes resolutions and side-file values into its set, so it works on a copy
        // and the read file's set stays as it was found.
        std::unique_ptr<CorrelationPropertySetIterator> correlations;
        if (correlations_ != nullptr)
            correlations = std::make_unique<CorrelationPropertySetIterator>(*correlations_);
        auto frame = std::make_unique<BmpReadFileFrame>(stream, owned != nullptr, std::move(header),
                                                        std::move(correlations));
        // Ownership passes only now, once the frame is fully built. Releasing earlier would leak
        // the stream if the constructor threw; keeping it would delete the stream twice.
        owned.release();
        // Zero means that the row size could not be computed. Dropping the frame here also closes
        // and deletes a stream it owns.
        if (frame->deliveredBytesPerRow() <= 0)
            return nullptr;
        return frame.release();
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

// ---- BmpReadFileFrame

BmpReadFileFrame::BmpReadFileFrame(Imgo::SeekableDataStreamInterface* stream, bool owns, BmpFormat::Header header,
                                   std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : stream_(stream), ownsStream_(owns), source_(stream), header_(std::move(header)),
      correlations_(std::move(correlations))
{
    // When the size check fails, deliveredBytes_ keeps its initial 0, and openFrame takes that as
    // the sign to give the frame up.
    std::int64_t bytes = 0;
    if (Imgo::CheckedSizes::rowBytes(header_.columns, deliveredBits(header_), 32, bytes))
        deliveredBytes_ = static_cast<int>(bytes);
    if (correlations_ != nullptr)
        readCorrelations();
}

// Gives every valid correlation the pixel size first, then has the side files read for the image's
// rows and columns. It needs header_ to be in place and correlations_ not to be null.
void BmpReadFileFrame::readCorrelations()
{
    // A side file gives drawing units per pixel; the pixel's size in metres comes from
    // the file's density when it has one.
    Imgo::Vector2d resolution(1.0, 1.0);
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    if (hasDensity()) {
        // Density is pixels per metre, so the pixel size is its reciprocal: 2000 pixels per metre
        // gives 0.0005 metres. A vertical density of zero or less takes the horizontal value,
        // which hasDensity has already found positive, so neither division is by zero.
        const double x = header_.pixelsPerMetreX;
        const double y = header_.pixelsPerMetreY > 0 ? header_.pixelsPerMetreY : x;
        resolution = Imgo::Vector2d(1.0 / x, 1.0 / y);
        units = Imgo::FormatCodecCorrelation::Meters;
    }
    for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
        // The pointer is still used after closeProperty, so this relies on the set, not the open
        // call, keeping the property alive.
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
        correlations_->closeProperty();
        // The setters would mark a correlation without a side file valid: only those
        // with one are told.
        if (external != nullptr && external->isValid()) {
            external->setResolution(resolution);
            external->setResolutionUnits(units);
        }
    }
    readSideFileCorrelations(*correlations_, header_.rows, header_.columns);
}

template <typename Visit>
void BmpReadFileFrame::forEachValidCorrelation(Visit visit) const
{
    // Frames without side files have no set to walk, so visit is never called.
    if (correlations_ == nullptr)
        return;
    for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
        correlations_->closeProperty();
        // Entries that are not valid correlations are passed over without ending the walk; only a
        // false answer from visit ends it.
        if (correlation != nullptr && correlation->isValid() && !visit(*correlation))
            break;
    }
    // The cursor belongs to the shared set, not to this call, so it is rewound even after an early
    // stop. For the same reason, visit must not start another walk over the set.
    correlations_->start();
}

// Row iterators keep the plain stream pointer, so when the frame owns its stream they must not be
// used after it is gone.
BmpReadFileFrame::~BmpReadFileFrame()
{
    if (ownsStream_) {
        try {
            stream_->close();
        } catch (Imgo::IMGOException* e) {
            // An exception leaving a destructor would end the program, so a failed close is
            // swallowed and the stream is still deleted below.
            delete e;
        }
        delete stream_;
    }
}

// Regions need rows that can be reached by position, which run-length data does not offer.
// Top-down files are also limited to sequential access, though they use the same row iterator as
// other uncompressed files.
bool BmpReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == SequentialRows || (mode == SubRegionRows && !header_.rle() && !header_.topDown);
}

int BmpReadFileFrame::frameIndex()
{
    return 1;
}

void BmpReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = header_.rows;
    columns = header_.columns;
}

// This switch, bitsPerPixel, bitsUsedPerPixel and deliveredBits describe the same delivered pixel,
// so a new depth or a changed delivery has to be entered in all four and in newRowIterator.
DMA::DataModelType BmpReadFileFrame::dataModelType()
{
    switch (header_.bitCount) {
    case 1: return oneBitPalette(header_) ? DMA::Palette : DMA::Bitonal;
    case 2:
    case 4:
    case 8: return header_.gray ? DMA::Gray : DMA::Palette;
    case 16: return DMA::Rgb5b;
    default: return DMA::Rgb;
    }
}

DMA::BitsPerPixel BmpReadFileFrame::bitsPerPixel()
{
    switch (header_.bitCount) {
    case 1: return oneBitPalette(header_) ? DMA::Bits8 : DMA::Bits1;
    case 2:
    case 4:
    case 8: return DMA::Bits8;
    case 16: return DMA::Bits16;
    default: return DMA::Bits32;
    }
}

// Counts the meaningful bits, not the space they take: a 4-bit image reports 4 here and 8 in
// bitsPerPixel, and a 24-bit image reports 24 and 32. One-bit pixels widened to palette indexes
// count as 8.
int BmpReadFileFrame::bitsUsedPerPixel()
{
    if (header_.bitCount == 16)
        return header_.mask565 ? 16 : 15;
    return oneBitPalette(header_) ? 8 : header_.bitCount;
}

DMA::DataType BmpReadFileFrame::dataType()
{
    return header_.bitCount == 16 ? DMA::PackedBitFields : DMA::UnsignedInteger;
}

DMA::BitFields BmpReadFileFrame::bitFields()
{
    if (header_.bitCount != 16)
        return DMA::BitFieldsNotApplicable;
    return header_.mask565 ? DMA::BitFields565 : DMA::BitFields555;
}

// The two row iterators run in opposite directions. BmpRowIteratorUC starts at the last stored
// row, which is the bottom one in a top-down file. BmpRLERowIterator keeps the stored order, which
// begins at the bottom. Both of these cases are therefore reported as bottom-up.
Imgo::Orientation BmpReadFileFrame::dataOrientation()
{
    // Rows are delivered from the last stored one: top first for ordinary files.
    return header_.rle() || header_.topDown ? Imgo::RowsBottomUp : Imgo::RowsTopDown;
}

int BmpReadFileFrame::numPaletteEntries()
{
    return header_.paletteEntries;
}

// Copies three bytes per entry, up to the smaller of count and the entries present. With a count
// of 256 and 16 entries, 48 bytes are written and the rest of the caller's buffer is left alone.
void BmpReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (rgb == nullptr || count <= 0)
        return;
    const int n = std::min(count, header_.paletteEntries);
    if (n <= 0)
        return;
    std::memcpy(rgb, header_.palette.data(), static_cast<std::size_t>(n) * 3);
}

// Each call gives a new iterator that the caller owns and that reads through the frame's stream.
// The kind chosen here decides how stored bytes become delivered pixels, so it must fit the
// frame's description methods.
Imgo::RowIteratorInterface* BmpReadFileFrame::newRowIterator()
{
    try {
        if (header_.rle())
            return new BmpRLERowIterator(stream_, header_, deliveredBytes_);
        BmpRowIteratorUC::Kind kind;
        switch (header_.bitCount) {
        case 1:
            kind = header_.oneBit == BmpFormat::Header::BitsAsStored   ? BmpRowIteratorUC::Bits1
                   : header_.oneBit == BmpFormat::Header::BitsInverted ? BmpRowIteratorUC::Bits1Inverted
                                                                       : BmpRowIteratorUC::Bits1To8;
            break;
        case 2: kind = BmpRowIteratorUC::Bits2; break;
        case 4: kind = BmpRowIteratorUC::Bits4; break;
        case 8: kind = BmpRowIteratorUC::Bits8; break;
        case 16: kind = BmpRowIteratorUC::Bits16; break;
        case 24: kind = BmpRowIteratorUC::Bits24; break;
        case 32: kind = BmpRowIteratorUC::Bits32; break;
        // A depth without a row conversion gives null instead of an iterator.
        default: return nullptr;
        }
        return new BmpRowIteratorUC(stream_, header_, deliveredBytes_, kind);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

bool BmpReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return false;
}

BmpDensityProperty* BmpReadFileFrame::newDensity() const
{
    return new BmpDensityProperty(header_.pixelsPerMetreX / 100.0, header_.pixelsPerMetreY / 100.0);
}

// The channel order is always included, so the set is never empty. The density comes before it
// when the file has one, and the valid side-file correlations come after it.
Imgo::FormatCodecPropertySetIterator* BmpReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<BmpPropertySetIterator>();
    if (hasDensity()) {
        std::unique_ptr<BmpDensityProperty> density(newDensity());
        set->append(density.get());
    }
    // 16-bit pixels are delivered in their stored layout with blue lowest, while 24- and 32-bit
    // pixels are converted to RGBA on the way out.
    const BmpChannelOrderProperty order(header_.bitCount == 16 ? BmpChannelOrderProperty::Bgr
                                                               : BmpChannelOrderProperty::Rgb);
    set->append(&order);
    forEachValidCorrelation([&set](const Imgo::FormatCodecCorrelation& correlation) {
        set->append(&correlation);
        return true;
    });
    return set.release();
}

// Only the density can be found by name; other properties have to be asked for by identifier or
// taken from the set.
FormatCodecPropertyInterface* BmpReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    if (!hasDensity())
        return nullptr;
    Imgo::StringBuffer text;
    Imgo::loadPropertyText(BmpTextIds::Density, text);
    return text == name ? newDensity() : nullptr;
}

FormatCodecPropertyInterface* BmpReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    switch (id) {
    case FormatCodecPropertyInterface::Density: return hasDensity() ? newDensity() : nullptr;
    case FormatCodecPropertyInterface::ChannelOrder:
        return new BmpChannelOrderProperty(header_.bitCount == 16 ? BmpChannelOrderProperty::Bgr
                                                                  : BmpChannelOrderProperty::Rgb);
    case FormatCodecPropertyInterface::Correlation: {
        FormatCodecPropertyInterface* copy = nullptr;
        forEachValidCorrelation([&copy](const Imgo::FormatCodecCorrelation& correlation) {
            copy = correlation.clone();
            // Stopping at the first valid correlation matters: a further visit would overwrite
            // copy and leak the earlier clone.
            return false;
        });
        return copy;
    }
    default: return nullptr;
    }
}

// ---- BmpRowIteratorUC

BmpRowIteratorUC::BmpRowIteratorUC(Imgo::SeekableDataStreamInterface* stream, const BmpFormat::Header& header,
                                   int deliveredBytes, Kind kind)
    : stream_(stream), kind_(kind), rows_(header.rows), columns_(header.columns), deliveredBytes_(deliveredBytes),
      lastRowPosition_(header.dataEnd - header.stride), stride_(header.stride),
      set555_(header.bitCount == 16 && !header.mask565), alpha_(header.alpha), endRow_(header.rows - 1), endColumn_(header.columns - 1)
{
    nibbleTable(header.gray, nibbles_);
    // Spreads the four gray levels over a byte as the nibble table does: 1 becomes 85, 2 becomes
    // 170 and 3 becomes 255. Palette indexes stay 0 to 3.
    for (int i = 0; i < 4; ++i)
        crumbs_[i] = static_cast<unsigned char>(header.gray ? i * 85 : i);
}

int BmpRowIteratorUC::bytesPerRow()
{
    return deliveredBytes_;
}

// Turns the region's inclusive columns into a span of whole stored bytes. For 4-bit columns 3 to
// 10, startByte is 1 and bytes is 10 / 2 - 1 + 1 = 5. For 24-bit columns 2 to 5, startByte is 6
// and bytes is 18 - 6 = 12, four pixels of three bytes.
void BmpRowIteratorUC::region(int& startByte, int& bytes) const
{
    switch (kind_) {
    case Bits1:
    case Bits1Inverted:
    case Bits1To8: startByte = startColumn_ / 8; bytes = endColumn_ / 8 - startByte + 1; break;
    case Bits2: startByte = startColumn_ / 4; bytes = endColumn_ / 4 - startByte + 1; break;
    case Bits4: startByte = startColumn_ / 2; bytes = endColumn_ / 2 - startByte + 1; break;
    case Bits8: startByte = startColumn_; bytes = endColumn_ - startByte + 1; break;
    case Bits16: startByte = 2 * startColumn_; bytes = 2 * (endColumn_ + 1) - startByte; break;
    case Bits24: startByte = 3 * startColumn_; bytes = 3 * (endColumn_ + 1) - startByte; break;
    case Bits32: startByte = 4 * startColumn_; bytes = 4 * (endColumn_ + 1) - startByte; break;
    }
}

// Reads the current row without moving on, so a second call reads the same row again. It seeks
// every time and so does not depend on where the stream was left.
void BmpRowIteratorUC::getRow(Imgo::DataBuffer& row)
{
    int startByte = 0, bytes = 0;
    region(startByte, bytes);
    const int pixels = endColumn_ - startColumn_ + 1;
    // A region whose end lies before its start has no pixels.
    if (bytes <= 0 || pixels <= 0)
        return;
    // Room for the larger of the stored and the expanded form, because packed pixels are read into
    // the output and expanded in place. For 4-bit columns 0 to 6, 4 bytes are read but 7 are
    // needed. Packed kinds count from the first pixel of the start byte, not from the start
    // column.
    int needed = bytes;
    if (kind_ == Bits4)
        needed = std::max(bytes, endColumn_ - 2 * startByte + 1);
    else if (kind_ == Bits2)
        needed = std::max(bytes, endColumn_ - 4 * startByte + 1);
    else if (kind_ == Bits1To8)
        needed = std::max(bytes, endColumn_ - 8 * startByte + 1);
    else if (kind_ == Bits24)
        needed = 4 * pixels;
    unsigned char* out = row.data();
    // A large enough caller's buffer is filled directly. Otherwise the row is built in scratch_
    // and only the part that fits is copied, so a short buffer is never overrun.
    const bool direct = row.numBytes() >= needed;
    if (!direct) {
        scratch_.resize(static_cast<std::size_t>(needed));
        out = scratch_.data();
    }
    // Rows are counted backwards from the last stored one. With dataEnd at 1000 and a stride of
    // 100, row 0 lies at 900 and row 2 at 700. The 64-bit stride keeps the product from
    // overflowing int.
    const std::int64_t offset = lastRowPosition_ - stride_ * currentRow_ + startByte;
    BmpStreamSource source(stream_);
    if (kind_ == Bits24) {
        // Stored pixels are narrower than delivered ones: read aside, convert into the row.
        stored_.resize(static_cast<std::size_t>(bytes));
        if (!source.seek(static_cast<std::uint64_t>(offset)) || source.read(stored_.data(), bytes) != bytes)
            throwBmpCorrupt();
        BmpFormat::bgrToRgba(stored_.data(), out, pixels);
        // This copy happens only when the buffer is smaller than needed, so its size never exceeds
        // scratch_. The lower bound of 0 keeps a negative size from becoming a huge unsigned
        // count.
        if (!direct)
            std::memcpy(row.data(), out, static_cast<std::size_t>(std::max(0, row.numBytes())));
        return;
    }
    if (!source.seek(static_cast<std::uint64_t>(offset)) || source.read(out, bytes) != bytes)
        throwBmpCorrupt();
    // Bits1 and Bits8 reach the default, as their stored bytes are already the delivered ones.
    switch (kind_) {
    case Bits1Inverted: BmpFormat::invertBytes(out, bytes); break;
    case Bits1To8: BmpFormat::expandBits(out, endColumn_ - 8 * startByte + 1); break;
    case Bits2: BmpFormat::expandCrumbs(out, endColumn_ - 4 * startByte + 1, crumbs_); break;
    case Bits4: BmpFormat::expandNibbles(out, endColumn_ - 2 * startByte + 1, nibbles_); break;
    case Bits16:
        // 565 pixels use all 16 bits and are passed on as stored.
        if (set555_)
            BmpFormat::set555Alpha(out, pixels);
        break;
    case Bits32:
        if (alpha_)
            BmpFormat::bgraToRgba(out, pixels);
        else
            BmpFormat::bgrxToRgba(out, pixels);
        break;
    default: break;
    }
    if (!direct)
        std::memcpy(row.data(), out, static_cast<std::size_t>(std::max(0, row.numBytes())));
}

// The end row is inclusive. On false the position stays on the last row, so the usual loop is
// start, getRow, then getRow after each true answer.
bool BmpRowIteratorUC::nextRow()
{
    if (currentRow_ >= endRow_)
        return false;
    ++currentRow_;
    return true;
}

int BmpRowIteratorUC::numRows()
{
    return endRow_ - startRow_ + 1;
}

int BmpRowIteratorUC::numColumns()
{
    return endColumn_ - startColumn_ + 1;
}

// The region setters do not move the current row, so start has to follow them before the first
// getRow.
void BmpRowIteratorUC::start()
{
    currentRow_ = startRow_;
}

void BmpRowIteratorUC::finish() {}

void BmpRowIteratorUC::setFullRegion()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

// Positions outside the image are moved to its nearest edge: with 100 rows, -5 becomes 0 and 250
// becomes 99. std::clamp needs its low bound not above its high one, so the image must have at
// least one row and one column.
void BmpRowIteratorUC::setRegionStart(int row, int column)
{
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void BmpRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

// The end is inclusive and clamped on its own, without regard to the start, so a caller can set
// the two in either order.
void BmpRowIteratorUC::setRegionEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void BmpRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

// ---- BmpRLERowIterator

BmpRLERowIterator::BmpRLERowIterator(Imgo::SeekableDataStreamInterface* stream, const BmpFormat::Header& header,
                                     int deliveredBytes)
    : source_(stream),
      decoder_(source_, header.dataOffset, header.compression == BmpFormat::Rle4, header.columns, header.rows),
      rows_(header.rows), columns_(header.columns), deliveredBytes_(deliveredBytes),
      rle4_(header.compression == BmpFormat::Rle4)
{
    // Only 4-bit run-length rows use this table. decoder_ is constructed from source_, so the
    // class must keep source_ declared before it.
    nibbleTable(header.gray, nibbles_);
}

int BmpRLERowIterator::bytesPerRow()
{
    return deliveredBytes_;
}

// Advances the decoder by exactly one row, which decoder_.row() then holds for getRow. Running out
// of memory at this point is reported as a corrupt file too.
void BmpRLERowIterator::decode()
{
    bool ok = false;
    try {
        ok = decoder_.decodeRow();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok)
        throwBmpCorrupt();
}

// Copies the row that start or nextRow has already decoded, so it may be repeated but must not
// come before start.
void BmpRLERowIterator::getRow(Imgo::DataBuffer& row)
{
    // Each pixel takes one byte here, for 4-bit data as well. A shorter buffer gets the first
    // pixels only, and bytes beyond the last column are not written.
    const int n = std::min(columns_, row.numBytes());
    const unsigned char* in = decoder_.row();
    unsigned char* out = row.data();
    if (rle4_) {
        // The mask keeps the index within the table's 16 entries.
        for (int i = 0; i < n; ++i)
            out[i] = nibbles_[in[i] & 15];
    } else {
        std::memcpy(out, in, static_cast<std::size_t>(std::max(0, n)));
    }
}

// Run-length rows have no fixed size and cannot be skipped by seeking, so each step decodes the
// next row even if the caller never asks for it. With three rows this answers true twice, then
// false.
bool BmpRLERowIterator::nextRow()
{
    if (current_ + 1 >= rows_)
        return false;
    ++current_;
    decode();
    return true;
}

int BmpRLERowIterator::numRows()
{
    return rows_;
}

int BmpRLERowIterator::numColumns()
{
    return columns_;
}

// Returns the decoder to the beginning and decodes the first row at once, so getRow can follow
// directly. Calling it again restarts the image.
void BmpRLERowIterator::start()
{
    current_ = 0;
    bool ok = false;
    try {
        ok = decoder_.start();
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
    if (!ok)
        throwBmpCorrupt();
    decode();
}

void BmpRLERowIterator::finish() {}
