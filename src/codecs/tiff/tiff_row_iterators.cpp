// The TIFF row iterators beside the whole-row one: rectangles of uncompressed strip
// frames, and CCITT strips decoded from their raw bytes by the toolkit's own decoder.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "runtime/text_encoding.h"
#include "codecs/tiff/tiff_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

namespace {

// The toolkit's exceptions are thrown as pointers to heap objects, so whoever catches one must
// delete it, as decodeRow does.
[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

[[noreturn]] void throwAllocation()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// The count must be at least 1, because count - 1 would wrap for 0. The sign is tested before the
// cast, or -3 would turn into a huge number and land on the last index. With a count of 10, 12
// gives 9 and -3 gives 0.
std::uint32_t clampTo(int value, std::uint32_t count)
{
    if (value < 0)
        return 0;
    return std::min(static_cast<std::uint32_t>(value), count - 1);
}

}  // namespace

// ---- TiffRowIteratorUC

TiffRowIteratorUC::TiffRowIteratorUC(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap)
    : info_(info), decoder_(tif, info, cap)
{
    setFullRegion();
    row_ = firstRow_;
}

int TiffRowIteratorUC::bytesPerRow()
{
    return static_cast<int>(info_.outputRowBytes);
}

// Converts straight into the caller's buffer when it holds a whole region row, otherwise through
// scratch_, of which the buffer gets as many bytes as it has room for. A null buffer still has its
// row converted, so damage is reported either way.
void TiffRowIteratorUC::getRow(Imgo::DataBuffer& row)
{
    const std::uint32_t count = lastColumn_ - firstColumn_ + 1;
    const std::uint64_t needed = tiffDeliveredRowBytes(info_, count);
    unsigned char* destination = row.data();
    const int size = row.numBytes();
    if (destination != nullptr && std::uint64_t(size) >= needed) {
        if (!decoder_.convertRegion(row_, firstColumn_, count, destination))
            throwCorrupt();
        return;
    }
    try {
        scratch_.resize(needed);
    } catch (const std::bad_alloc&) {
        throwAllocation();
    }
    if (!decoder_.convertRegion(row_, firstColumn_, count, scratch_.data()))
        throwCorrupt();
    if (destination != nullptr && size > 0)
        std::memcpy(destination, scratch_.data(), static_cast<std::size_t>(size));
}

// On the last row the cursor stays where it is, so getRow can still deliver that row after a false
// return.
bool TiffRowIteratorUC::nextRow()
{
    if (row_ >= lastRow_)
        return false;
    ++row_;
    return true;
}

int TiffRowIteratorUC::numRows()
{
    return static_cast<int>(lastRow_ - firstRow_ + 1);
}

int TiffRowIteratorUC::numColumns()
{
    return static_cast<int>(lastColumn_ - firstColumn_ + 1);
}

void TiffRowIteratorUC::start()
{
    row_ = firstRow_;
}

void TiffRowIteratorUC::finish() {}

void TiffRowIteratorUC::setFullRegion()
{
    // Both corners are inclusive, hence the - 1 here and the + 1 in numRows, numColumns and
    // getRow.
    firstRow_ = firstColumn_ = 0;
    lastRow_ = info_.rows - 1;
    lastColumn_ = info_.columns - 1;
}

// A start past the end (or an end before the start) moves the other corner with it, so
// that the region is never empty.
void TiffRowIteratorUC::setRegionStart(int row, int column)
{
    firstRow_ = clampTo(row, info_.rows);
    firstColumn_ = clampTo(column, info_.columns);
    // With rows 0 to 4 selected, a start row of 7 gives the region 7 to 7.
    lastRow_ = std::max(lastRow_, firstRow_);
    lastColumn_ = std::max(lastColumn_, firstColumn_);
    row_ = firstRow_;
}

void TiffRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = static_cast<int>(firstRow_);
    column = static_cast<int>(firstColumn_);
}

void TiffRowIteratorUC::setRegionEnd(int row, int column)
{
    lastRow_ = clampTo(row, info_.rows);
    lastColumn_ = clampTo(column, info_.columns);
    firstRow_ = std::min(lastRow_, firstRow_);
    firstColumn_ = std::min(lastColumn_, firstColumn_);
    // Unlike a new start, a new end does not rewind: the cursor moves only if it fell outside. At
    // row 8, an end of 5 puts it on 5.
    row_ = std::clamp(row_, firstRow_, lastRow_);
}

void TiffRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = static_cast<int>(lastRow_);
    column = static_cast<int>(lastColumn_);
}

// ---- TiffRowIterator1BitCCITT

bool TiffRowIterator1BitCCITT::serves(const TiffFrameInfo& f)
{
    const bool ccitt = f.compression == COMPRESSION_CCITTRLE || f.compression == COMPRESSION_CCITTFAX3 ||
                       f.compression == COMPRESSION_CCITTFAX4 || f.compression == COMPRESSION_CCITTRLEW;
    // Rows are decoded strip by strip into one bit per pixel, so tiled frames and frames with more
    // samples or bits are turned down.
    return ccitt && !f.tiled && f.rowKind == TiffRowKind::Bits1 && f.samplesPerPixel == 1 && f.bitsPerSample == 1;
}

TiffRowIterator1BitCCITT::TiffRowIterator1BitCCITT(TIFF* tif, const TiffFrameInfo& info)
    : tif_(tif), info_(info), decoder_(CCITTDecoder::construct()), rowBytes_((std::uint64_t(info.columns) + 7) / 8)
{
    // Group 4 is the starting value, so COMPRESSION_CCITTFAX4 needs no case of its own and takes
    // the default branch.
    int mode = CCITTDecoder::Group4;
    int options = 0;
    switch (info.compression) {
    case COMPRESSION_CCITTRLE: mode = CCITTDecoder::ModifiedHuffman; options = 0x1110; break;
    // Word-aligned rows: libtiff pads each row of these strips to 16 bits.
    case COMPRESSION_CCITTRLEW: mode = CCITTDecoder::ModifiedHuffman; options = CCITTDecoder::AlignRowToWord; break;
    case COMPRESSION_CCITTFAX3: {
        std::uint32_t group3 = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &group3);
        mode = (group3 & GROUP3OPT_2DENCODING) ? CCITTDecoder::Group3TwoD : CCITTDecoder::Group3OneD;
        break;
    }
    default: break;
    }
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    decoder_->setup(mode, fillOrder != FILLORDER_LSB2MSB ? 1 : 0, options, static_cast<int>(info.columns));
    current_.assign(rowBytes_, 0);
    const TIFFSizeProc size = TIFFGetSizeProc(tif);
    // Without a size callback the file counts as empty, and loadStrip then rejects every strip
    // because no offset lies below 0.
    fileSize_ = size != nullptr ? static_cast<std::uint64_t>(size(TIFFClientdata(tif))) : 0;
}

TiffRowIterator1BitCCITT::~TiffRowIterator1BitCCITT()
{
    stream_.reset();
}

// The strip's raw bytes, never more than the file holds past the strip's offset.
void TiffRowIterator1BitCCITT::loadStrip(std::uint32_t strip)
{
    // The stream was built on the bytes of raw_, so it has to go before that buffer is cleared or
    // resized.
    stream_.reset();
    raw_.clear();
    if (strip >= TIFFNumberOfStrips(tif_))
        throwCorrupt();
    std::uint64_t bytes = TIFFRawStripSize64(tif_, strip);
    const std::uint64_t offset = TIFFGetStrileOffset(tif_, strip);
    // Offset 0 is the entry a short StripOffsets array lacks. A byte count past the end
    // is cut to the file: the decoder tells whether the rows are all there.
    if (bytes == static_cast<std::uint64_t>(-1) || offset == 0 || offset >= fileSize_)
        throwCorrupt();
    // The offset is below fileSize_ here, so the subtraction cannot wrap. In a file of 1000 bytes,
    // a strip at 900 that claims 300 is cut to 100. INT_MAX is the limit because the stream takes
    // its length as an int.
    bytes = std::min<std::uint64_t>({bytes, fileSize_ - offset, static_cast<std::uint64_t>(INT_MAX)});
    try {
        raw_.resize(bytes);
    } catch (const std::bad_alloc&) {
        throwAllocation();
    }
    const tmsize_t got = bytes > 0 ? TIFFReadRawStrip(tif_, strip, raw_.data(), static_cast<tmsize_t>(bytes)) : 0;
    if (got < 0)
        throwCorrupt();
    stream_ = std::make_unique<TiffCCITTStream>(raw_.data(), static_cast<int>(got));
    stream_->open(Imgo::DataStreamInterface::Read);
    decoder_->start(stream_.get());
}

// Decodes exactly one row, the one numbered nextDecoded_, into current_. Rows must come in order,
// since the decoder carries on from where the last row ended. With 100 rows a strip, row 200 loads
// strip 2 first.
void TiffRowIterator1BitCCITT::decodeRow()
{
    if (nextDecoded_ % info_.rowsPerStrip == 0)
        loadStrip(nextDecoded_ / info_.rowsPerStrip);
    // A strip that ends before its rows, or holds bad codes, is a damaged file, not white rows.
    bool decoded = false;
    try {
        decoded = decoder_->decode(current_.data(), static_cast<int>(rowBytes_));
    } catch (Imgo::IMGOException* e) {
        // The decoder's own exception is swallowed here and reported as a corrupt file below, like
        // a plain false.
        delete e;
    }
    if (!decoded)
        throwCorrupt();
    if (!info_.minIsWhite)
        for (unsigned char& b : current_)
            b = static_cast<unsigned char>(~b);
    ++nextDecoded_;
}

int TiffRowIterator1BitCCITT::bytesPerRow()
{
    return static_cast<int>(rowBytes_);
}

// After a decode, current_ holds row nextDecoded_ - 1, so asking for the same row again only
// copies it. With nextDecoded_ at 6, row 5 is copied at once, while row 3 restarts at 0 and
// decodes four rows.
void TiffRowIterator1BitCCITT::getRow(Imgo::DataBuffer& row)
{
    if (nextDecoded_ > row_ + 1)
        nextDecoded_ = 0;  // asked again from an earlier row: decode from the first strip
    while (nextDecoded_ <= row_)
        decodeRow();
    if (row.data() != nullptr && row.numBytes() > 0)
        std::memcpy(row.data(), current_.data(), std::min<std::size_t>(rowBytes_, std::size_t(row.numBytes())));
}

bool TiffRowIterator1BitCCITT::nextRow()
{
    if (row_ + 1 >= info_.rows)
        return false;
    ++row_;
    return true;
}

int TiffRowIterator1BitCCITT::numRows()
{
    return static_cast<int>(info_.rows);
}

int TiffRowIterator1BitCCITT::numColumns()
{
    return static_cast<int>(info_.columns);
}

void TiffRowIterator1BitCCITT::start()
{
    // Only the cursor moves; getRow notices the step back and restarts the decoder itself.
    row_ = 0;
}

void TiffRowIterator1BitCCITT::finish() {}
