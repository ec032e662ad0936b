// The reading side of the IG4 codec: the read file, its frame with the validated strip
// layout, the strip-by-strip row iterator and the trailer's properties.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec/ccitt_decoder.h"
#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/ig4/ig4_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Exceptions travel as heap pointers here, so whoever catches this one has to delete it. Both ways
// a strip can fail in loadStrip, a short read and undecodable data, end in this error.
[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// The frame's destructor calls this, and an exception leaving a destructor would end the program.
// A library error raised by the close is therefore deleted and dropped.
void closeQuietly(FormatStreamIo& stream)
{
    try {
        stream.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

}  // namespace

// ---- properties

Ig4Correlation::Ig4Correlation(const ig4::Placement& placement)
{
    loadTexts(6104, 6105);
    setInsertionPoint(Imgo::Point3d(placement.x, placement.y, 0.0));
    setScale(Imgo::Vector2d(placement.scale, placement.scale));
    // The file stores pixels per inch while the correlation wants inches per pixel, so the value
    // is inverted: a density of 200 gives 0.005.
    setRotation(0.0);
    // A density of 0 would give an infinite pixel size; such a file says nothing of its pixel size.
    const double resolution = placement.density != 0 ? 1.0 / placement.density : 1.0;
    setResolution(Imgo::Vector2d(resolution, resolution));
    setResolutionUnits(Inches);
    setValid(true);
}

Ig4Correlation* Ig4Correlation::clone() const { return new Ig4Correlation(*this); }

Ig4Density::Ig4Density(double density) : FormatCodecDensity(0.0, 0.0, PerInch)
{
    setIdentifier(FormatCodecPropertyInterface::Density);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(6120, 6121);
    FormatCodecDensity::setValues(density, density);
    FormatCodecDensity::setUnits(PerInch);
}

Ig4Density* Ig4Density::clone() const { return new Ig4Density(*this); }
int Ig4Density::valueForm() const { return 2; }

Ig4ForegroundColor::Ig4ForegroundColor(int color)
    : FormatCodecColorProperty(Foreground), Ig4Property(Ig4FormatCodec::ForegroundColorId)
{
    setIdentifier(FormatCodecPropertyInterface::Color);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(6106, 6107);
    // The pixel is zeroed first so that no byte beyond value[0] is left unset. The mask then keeps
    // the low byte of the signed 16-bit field: 7 stays 7, and -1 becomes 255.
    Imgo::ImagePixel pixel(DMA::PixelBitonal);
    pixel.setToZero();
    pixel.value[0] = static_cast<unsigned char>(color & 0xFF);
    setColor(pixel, Foreground);
}

Ig4ForegroundColor* Ig4ForegroundColor::clone() const { return new Ig4ForegroundColor(*this); }

// Builds the set straight from the directory at the end of the file. Without a valid trailer the
// set stays empty, which is no error for the caller.
Ig4PropertySetIterator::Ig4PropertySetIterator(Imgo::SeekableDataStreamInterface& stream)
{
    ig4::Trailer trailer;
    if (!ig4::readTrailer(stream, ig4::Ig4Kind, trailer))
        return;
    for (int n = 0; n < trailer.entryCount; ++n) {
        const ig4::Entry& entry = trailer.entries[std::size_t(n)];
        if (entry.type == ig4::ImageInfo) {
            ig4::ImageInfoRecord record;
            // An unreadable record costs only its own properties; the loop goes on with the
            // remaining entries. The edit records below are treated the same way.
            if (!ig4::readImageInfo(stream, entry.offset, record))
                continue;
            const Ig4Correlation correlation(record.placement);
            const Ig4Density density(record.placement.density);
            const Ig4ForegroundColor color(record.placement.foreground);
            append(&correlation);
            append(&density);
            append(&color);
        } else if (entry.type == ig4::RasterEdits) {
            std::vector<ig4::EditRecord> records;
            // The file size found with the trailer goes along so that the block's offset and
            // length can be checked before memory is taken for it.
            if (!ig4::readEditRecords(stream, entry, trailer.fileSize, records))
                continue;
            append(ig4::makeRasterEdits<Ig4EditFamily>(records).get());
        }
    }
}

// ---- Ig4ReadFile

Ig4ReadFile::Ig4ReadFile(const Ig4FormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
    // A trial open whose result is kept in opens_ for openFrame to test. The stream is local and
    // closed again at once, since each frame opens a stream of its own.
    try {
        FormatStreamIo stream;
        stream.openFile(file_, false);
        opens_ = stream.open(Imgo::DataStreamInterface::Read);
        closeQuietly(stream);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

Ig4ReadFile::~Ig4ReadFile() = default;

const Imgo::ImageFormatCodec* Ig4ReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& Ig4ReadFile::fileSpecifier() const { return file_; }
int Ig4ReadFile::numClosureSetFiles() { return numFrames(); }
Imgo::FileSpecifier Ig4ReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int Ig4ReadFile::numFrames() { return 1; }

Imgo::ReadImageFileFrameInterface* Ig4ReadFile::openFrame(int index)
{
    // The file holds a single frame, so any index but 0 gives null, as does a file that failed the
    // trial open.
    if (!opens_ || index != 0)
        return nullptr;
    try {
        auto frame = std::make_unique<Ig4ReadFileFrame>(file_, correlations_.get());
        // An invalid frame is still owned by the unique_ptr here, so returning null destroys it
        // and closes its stream. A valid one is released to the caller. It keeps a plain pointer
        // to this object's correlations and so must not outlive the read file.
        return frame->valid() ? frame.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Ig4ReadFileFrame

Ig4ReadFileFrame::Ig4ReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* correlations)
    : stream_(std::make_unique<FormatStreamIo>()), correlations_(correlations)
{
    try {
        stream_->openFile(file, false);
        if (!stream_->open(Imgo::DataStreamInterface::Read))
            return;
        valid_ = readLayout();
    } catch (Imgo::IMGOException* e) {
        delete e;
        valid_ = false;
    }
    // Side files are looked at only once the layout has been accepted, because the call takes the
    // image's rows and columns.
    if (valid_ && correlations_ != nullptr)
        readSideFileCorrelations(*correlations_, rows_, columns_);
}

// Every number of the layout is checked before it is used: the strips must cover the
// rows, lie in order between the header and the trailer, and each must be large enough
// to hold its rows (a Group 4 row takes at least one bit), which also bounds the decoded
// strip by the file's size.
bool Ig4ReadFileFrame::readLayout()
{
    unsigned char header[4];
    if (!ig4::readAt(*stream_, 0, 4, header))
        return false;
    // The header is big-endian and unsigned, unlike the little-endian signed fields of the
    // trailer: bytes 0x0A 0x00 give 2560 rows, and sizes up to 65535 are possible.
    rows_ = (header[0] << 8) | header[1];
    columns_ = (header[2] << 8) | header[3];
    if (rows_ < 1 || columns_ < 1)
        return false;
    ig4::Trailer trailer;
    if (!ig4::readTrailer(*stream_, ig4::Ig4Kind, trailer))
        return false;
    bool haveEnd = false;
    bool haveTable = false;
    std::uint32_t endOfData = 0;
    ig4::StripTableRecord table;
    // Entries may come in any order, so both are collected before anything is judged. If a type
    // occurs twice, the later entry replaces the earlier one.
    for (int n = 0; n < trailer.entryCount; ++n) {
        const ig4::Entry& entry = trailer.entries[std::size_t(n)];
        if (entry.type == ig4::EndOfData) {
            // For this entry type the length field holds the file position where the coded data
            // ends, which becomes the end of the last strip.
            endOfData = entry.length;
            haveEnd = true;
        } else if (entry.type == ig4::StripTable) {
            if (!ig4::readStripTable(*stream_, entry.offset, table))
                return false;
            haveTable = true;
        }
    }
    if (!haveEnd || !haveTable)
        return false;
    const int count = table.stripCount;
    rowsPerStrip_ = table.rowsPerStrip;
    if (count < 1 || count > ig4::kMaxStrips || rowsPerStrip_ < 1)
        return false;
    // The product is formed in 64 bits. With 100 rows and 64 rows per strip, 2 strips hold 128 and
    // pass, while 1 strip holds 64 and is refused.
    if (std::int64_t(count) * rowsPerStrip_ < rows_)
        return false;
    // The coded data has to stop where the trailer begins: in a file of 10000 bytes the end may be
    // at most 9656.
    if (std::int64_t(endOfData) > trailer.fileSize - ig4::kTrailerBytes)
        return false;
    stripOffsets_.assign(table.offsets.begin(), table.offsets.begin() + count);
    stripSizes_.assign(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t start = stripOffsets_[std::size_t(i)];
        // The table has no sizes, so a strip ends where the next one starts, and the last ends at
        // endOfData. As no end may precede its start, the bound on endOfData holds for all the
        // strips before it too.
        const std::uint32_t end = i + 1 < count ? stripOffsets_[std::size_t(i) + 1] : endOfData;
        // Offsets below 4 would fall inside the header.
        if (start < 4 || end < start)
            return false;
        stripSizes_[std::size_t(i)] = end - start;
        const std::int64_t firstRow = std::int64_t(i) * rowsPerStrip_;
        // With 100 rows in strips of 64, strip 0 holds 64 rows, strip 1 holds 36, and a surplus
        // strip 2 clamps from -28 to 0. Strip 0 then needs at least 8 bytes to pass the test
        // below, and strip 2 may be empty.
        const std::int64_t rowsHeld = std::clamp<std::int64_t>(rows_ - firstRow, 0, rowsPerStrip_);
        if (rowsHeld > std::int64_t(stripSizes_[std::size_t(i)]) * 8)
            return false;
    }
    return true;
}

Ig4ReadFileFrame::~Ig4ReadFileFrame() { closeQuietly(*stream_); }

bool Ig4ReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int Ig4ReadFileFrame::frameIndex() { return 0; }

void Ig4ReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType Ig4ReadFileFrame::dataModelType() { return DMA::Bitonal; }
DMA::BitsPerPixel Ig4ReadFileFrame::bitsPerPixel() { return DMA::Bits1; }
int Ig4ReadFileFrame::bitsUsedPerPixel() { return 1; }
DMA::DataType Ig4ReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields Ig4ReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation Ig4ReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int Ig4ReadFileFrame::numPaletteEntries() { return 0; }
void Ig4ReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}
bool Ig4ReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::RowIteratorInterface* Ig4ReadFileFrame::newRowIterator()
{
    try {
        // The iterator borrows this frame's stream, so the frame must outlive it. Each read seeks
        // to its own offset first, so reading properties between two rows does not upset the
        // iterator.
        return new Ig4RowIteratorUC_1_1(stream_.get(), rows_, columns_, rowsPerStrip_, stripOffsets_, stripSizes_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::FormatCodecPropertySetIterator* Ig4ReadFileFrame::newPropertySetIterator()
{
    // The trailer is read afresh for each call, and the valid side file correlations are appended
    // after the file's own properties.
    auto set = std::make_unique<Ig4PropertySetIterator>(*stream_);
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        // The correlation list is shared with the read file and walked by its internal cursor, so
        // it is put back to the start after use.
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* Ig4ReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        // The first property with a matching name wins. The set is destroyed on return, so a clone
        // is handed out and not a pointer into the set.
        if (p != nullptr && ig4::sameName(p->getName(), name))
            return p->clone();
    }
    return nullptr;
}

FormatCodecPropertyInterface* Ig4ReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    const FormatCodecPropertyInterface* p = set->openProperty(id);
    return p != nullptr ? p->clone() : nullptr;
}

// ---- Ig4RowIteratorUC_1_1

Ig4RowIteratorUC_1_1::Ig4RowIteratorUC_1_1(Imgo::SeekableDataStreamInterface* stream, int rows, int columns,
                                           int rowsPerStrip, const std::vector<std::uint32_t>& offsets,
                                           const std::vector<std::uint32_t>& sizes)
    : stream_(stream),
      rows_(rows),
      columns_(columns),
      bytesPerRow_((columns + 7) / 8),
      rowsPerStrip_(rowsPerStrip),
      offsets_(offsets),
      sizes_(sizes)
{
    // One buffer sized for the largest strip serves them all, so loadStrip never has to resize it.
    std::uint32_t largest = 0;
    for (const std::uint32_t size : sizes_)
        largest = std::max(largest, size);
    coded_.resize(largest);
    // The smaller of the two counts matters when the table claims more rows per strip than the
    // image has: 32767 rows per strip with 100 rows takes memory for 100.
    decoded_.resize(std::size_t(bytesPerRow_) * std::size_t(std::min(rowsPerStrip_, rows_)));
    decoder_.reset(CCITTDecoder::construct());
    decoder_->setup(CCITTDecoder::Group4, 0, 0, columns_);
}

Ig4RowIteratorUC_1_1::~Ig4RowIteratorUC_1_1() = default;

int Ig4RowIteratorUC_1_1::bytesPerRow() { return bytesPerRow_; }
int Ig4RowIteratorUC_1_1::numRows() { return rows_; }
int Ig4RowIteratorUC_1_1::numColumns() { return columns_; }

void Ig4RowIteratorUC_1_1::start()
{
    currentRow_ = 0;
    // No strip counts as loaded after a restart, so the next getRow decodes again.
    loadedStrip_ = -1;
}

bool Ig4RowIteratorUC_1_1::nextRow()
{
    // No range test is made here; getRow rejects a row past the end, so callers count rows with
    // numRows().
    ++currentRow_;
    return true;
}

void Ig4RowIteratorUC_1_1::finish() {}

void Ig4RowIteratorUC_1_1::loadStrip(int strip)
{
    // Cleared before the buffers are touched: if the read or the decoding fails, half-overwritten
    // rows must not pass for the strip held before.
    loadedStrip_ = -1;
    const std::size_t s = std::size_t(strip);
    const int size = int(sizes_[s]);
    if (!ig4::readAt(*stream_, offsets_[s], size, coded_.data()))
        throwCorrupt();
    // The last strip is usually shorter: 100 rows in strips of 64 leave 36 for strip 1. Asking for
    // 64 would demand rows that the data does not have.
    const int rowsHeld = std::min(rowsPerStrip_, rows_ - strip * rowsPerStrip_);
    // Data that ends before the strip's rows, or codes that are no Group 4 codes.
    bool decoded = false;
    try {
        decoded = decoder_->decodeBlock(coded_.data(), size, decoded_.data(), rowsHeld * bytesPerRow_);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    if (!decoded)
        throwCorrupt();
    loadedStrip_ = strip;
}

void Ig4RowIteratorUC_1_1::getRow(Imgo::DataBuffer& row)
{
    if (currentRow_ < 0 || currentRow_ >= rows_)
        throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Invalid RowIterator dimensions"),
                                             Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    const int strip = currentRow_ / rowsPerStrip_;
    // Rows of one strip share a single decoding, so access in order decodes each strip once.
    // Jumping between strips works too but decodes again at each change.
    if (strip != loadedStrip_)
        loadStrip(strip);
    // A shorter buffer gets the row's leading bytes, and a longer one keeps its tail untouched.
    // For row 70 with 64 rows per strip, the copy starts at row 6 of strip 1.
    const int n = std::min(row.numBytes(), bytesPerRow_);
    if (row.data() != nullptr && n > 0)
        std::memcpy(row.data(), decoded_.data() + std::size_t(currentRow_ % rowsPerStrip_) * std::size_t(bytesPerRow_),
                    std::size_t(n));
}
