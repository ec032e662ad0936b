/*
 * Hands out an image's rows one by one, in one of three ways. The JPEG and VQ iterators decode a
 * whole row of blocks into memory and copy lines from it until the row index leaves those blocks.
 * The uncompressed ones read just the wanted line's columns within a region. The JPEG 2000 ones
 * pull lines in order from a view shared with the frame. Callers use start(), then getRow() and
 * nextRow() in turn; getRow() writes nothing for a row out of range or a buffer too small, and
 * throws when a block or line cannot be read.
 */
#include "codecs/nitf/nitf_row_iterators.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "codecs/nitf/nitf_blocks.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_j2k.h"
#include "codecs/nitf/nitf_jpeg.h"
#include "image/blitter/rgb_expansion.h"
#include "image/data_buffer.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

using Imgo::DataModelAttributes;

namespace {

// Thrown as a pointer, so a handler has to catch FormatCodecException*. It does not return, and
// failedRow() and its callers depend on that.
[[noreturn]] void corruptFile()
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// A block row may hold at most this many bytes for each byte of segment data, beyond a
// first megabyte: JPEG's and VQ's best compression stays well below it.
constexpr std::int64_t kDecodedBytesPerDataByte = 1024;
constexpr std::int64_t kBlockRowFloor = std::int64_t(1) << 20;

}  // namespace

// ---- NITFRowIterator

bool NITFRowIterator::blockRowAllowed(const NITFDataSet& dataSet, const NITFImageHeader& image, int bytesPerPixel)
{
    using namespace Imgo::CheckedSizes;
    std::int64_t bytes = 0;
    // The products with block height and pixel size are checked for overflow. 40 blocks of 1024 x
    // 1024 at 3 bytes a pixel make 125,829,120 bytes a block row, which needs a segment of at
    // least 122,880 bytes to pass the last test below.
    if (!multiply(std::int64_t(image.blocksPerRow) * image.pixelsPerBlockH, image.pixelsPerBlockV, bytes) ||
        !multiply(bytes, bytesPerPixel, bytes) || bytes > kMaxRowBytes)
        return false;
    const NITFFileHeader* header = dataSet.header();
    if (header == nullptr || image.segmentIndex < 0 || std::size_t(image.segmentIndex) >= header->segments.size())
        return false;
    std::int64_t allowed = 0;
    if (!multiply(header->segments[std::size_t(image.segmentIndex)].dataLength, kDecodedBytesPerDataByte, allowed))
        return false;
    return bytes <= std::max(allowed, kBlockRowFloor);
}

// The row and the decoded blocks have separate pixel sizes: composite JPEG blocks hold 3 bytes a
// pixel while their rows take 4. The block row is not allocated here; getRow() sizes it at its
// first use.
NITFRowIterator::NITFRowIterator(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                                 DataModelAttributes::DataModelType model, DataModelAttributes::BitsPerPixel bits,
                                 int bytesPerPixel, int blockBytesPerPixel)
    : dataSet_(dataSet),
      image_(image),
      frame_(frame),
      band_(band),
      rows_(image.rows),
      columns_(image.columns),
      bytesPerRow_(image.columns * bytesPerPixel),
      model_(model),
      bits_(bits),
      blockBytesPerPixel_(blockBytesPerPixel),
      blockBytes_(std::int64_t(image.pixelsPerBlockH) * image.pixelsPerBlockV * blockBytesPerPixel)
{
}

NITFRowIterator::~NITFRowIterator() = default;

// Blocks lie one after another, each whole, not line by line across the row: block 2 of 256 x 256
// pixels at 3 bytes starts at byte 393,216. Valid only once getRow() has sized blockRow_.
unsigned char* NITFRowIterator::block(int blockColumn)
{
    return blockRow_.data() + std::size_t(blockColumn) * std::size_t(blockBytes_);
}

// No block row has index -1, so the next getRow() decodes afresh even for row 0.
void NITFRowIterator::start()
{
    current_ = 0;
    blockRowIndex_ = -1;
}

// The answer is always true, so the end has to be known from the row count; getRow() ignores a row
// past the last.
bool NITFRowIterator::nextRow()
{
    ++current_;
    return true;
}

void NITFRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* output = row.data();
    if (output == nullptr || row.numBytes() < bytesPerRow_ || current_ < 0 || current_ >= rows_)
        return;
    const int blockRow = current_ / image_.pixelsPerBlockV;
    if (blockRow != blockRowIndex_) {
        const std::size_t columns = std::size_t(image_.blocksPerRow);
        if (blockRow_.empty()) {
            blockRow_.resize(columns * std::size_t(blockBytes_));
            present_.resize(columns);
        }
        // Set before the loop because decodeBlock() takes the block row from this member.
        blockRowIndex_ = blockRow;
        blockRowFailed_ = false;
        for (int c = 0; c < image_.blocksPerRow; ++c) {
            const int status = decodeBlock(c);
            // A missing or failed block is marked absent, so copyRow() leaves its pixels in the
            // caller's buffer as they were. A failure does not stop the loop: the other blocks are
            // still decoded.
            present_[std::size_t(c)] = status == NITFBlockRead;
            blockRowFailed_ = blockRowFailed_ || status == NITFBlockFailed;
        }
    }
    // The good blocks are copied before the exception, so the caller has them even then.
    // blockRowFailed_ holds for the whole block row, and each of its rows throws, not only the
    // first.
    copyRow(output);
    if (blockRowFailed_)
        corruptFile();
}

NITFRowIterator_JPEG_8_MONO::NITFRowIterator_JPEG_8_MONO(const NITFDataSet& dataSet, const NITFImageHeader& image,
                                                         int frame, int band, DataModelAttributes::DataModelType model)
    : NITFRowIterator(dataSet, image, frame, band, model, DataModelAttributes::Bits8, 1, 1)
{
}

namespace {

// Blocks of a JPEG image: missing when the table has no offset for them.
int readJPEG(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band, int blockColumn,
             int blockRow, unsigned char* output)
{
    if (image.blockOffset(jpegTableBand(image, band), blockRow, blockColumn) == NITFImageHeader::kMissing)
        return NITFBlockMissing;
    const int status = readJPEGBlock(dataSet, frame, blockColumn, blockRow, output);
    return status == 0 ? NITFBlockRead : status == 1 ? NITFBlockMissing : NITFBlockFailed;
}

// Block rows of one byte a pixel: each present block gives its line of the row, clamped
// to the image's columns.
void copyByteRow(const NITFImageHeader& image, int row, const unsigned char* blocks, std::int64_t blockBytes,
                 const std::vector<unsigned char>& present, unsigned char* output)
{
    const int h = image.pixelsPerBlockH;
    const std::size_t line = std::size_t(row % image.pixelsPerBlockV) * std::size_t(h);
    for (int c = 0; c < image.blocksPerRow; ++c) {
        // The last block is cut to the image: with 1000 columns and 256-pixel blocks, block 3
        // gives 1000 - 768 = 232 pixels. A block that begins past the last column ends the loop,
        // as those after it lie outside too.
        const int n = std::min(h, image.columns - c * h);
        if (n <= 0)
            break;
        if (present[std::size_t(c)])
            std::memcpy(output + std::size_t(c) * std::size_t(h), blocks + std::size_t(c) * std::size_t(blockBytes) + line,
                        std::size_t(n));
    }
}

}  // namespace

int NITFRowIterator_JPEG_8_MONO::decodeBlock(int blockColumn)
{
    return readJPEG(dataSet_, image_, frame_, band_, blockColumn, blockRowIndex_, block(blockColumn));
}

void NITFRowIterator_JPEG_8_MONO::copyRow(unsigned char* output)
{
    copyByteRow(image_, current_, blockRow_.data(), blockBytes_, present_, output);
}

NITFRowIterator_JPEG_8_RGB::NITFRowIterator_JPEG_8_RGB(const NITFDataSet& dataSet, const NITFImageHeader& image,
                                                       int frame)
    : NITFRowIterator(dataSet, image, frame, -1, DataModelAttributes::Rgb, DataModelAttributes::Bits32, 4, 3)
{
}

int NITFRowIterator_JPEG_8_RGB::decodeBlock(int blockColumn)
{
    return readJPEG(dataSet_, image_, frame_, -1, blockColumn, blockRowIndex_, block(blockColumn));
}

void NITFRowIterator_JPEG_8_RGB::copyRow(unsigned char* output)
{
    if (!image_.isComposite())
        return;
    const int h = image_.pixelsPerBlockH;
    // The input steps by 3 bytes a pixel and the output by 4: with 256 x 256 blocks, row 300
    // starts at byte 33,792 of each block, and block 2 lands at byte 2,048 of the row.
    const std::size_t line = std::size_t(current_ % image_.pixelsPerBlockV) * std::size_t(h) * 3;
    for (int c = 0; c < image_.blocksPerRow; ++c) {
        const int n = std::min(h, columns_ - c * h);
        if (n <= 0)
            break;
        if (!present(c))
            continue;
        const unsigned char* in = block(c) + line;
        Imgo::Blit::expandRgbToRgba(in, output + std::size_t(c) * std::size_t(h) * 4, std::size_t(n));
    }
}

NITFRowIterator_VQ_8::NITFRowIterator_VQ_8(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                           int band, DataModelAttributes::DataModelType model)
    : NITFRowIterator(dataSet, image, frame, band, model, DataModelAttributes::Bits8, 1, 1)
{
}

int NITFRowIterator_VQ_8::decodeBlock(int blockColumn)
{
    return readVQBlock(dataSet_, image_, blockColumn, blockRowIndex_, block(blockColumn));
}

void NITFRowIterator_VQ_8::copyRow(unsigned char* output)
{
    copyByteRow(image_, current_, blockRow_.data(), blockBytes_, present_, output);
}

// ---- NITFRowIteratorUC

NITFRowIteratorUC::NITFRowIteratorUC(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                                     DataModelAttributes::DataModelType model, DataModelAttributes::BitsPerPixel bits,
                                     int bitsPerOutputPixel)
    : lastRow_(image.rows - 1),
      lastColumn_(image.columns - 1),
      frame_(frame),
      rows_(image.rows),
      columns_(image.columns),
      bitsPerOutputPixel_(bitsPerOutputPixel),
      dataSet_(dataSet),
      image_(image),
      band_(band),
      model_(model),
      bits_(bits)
{
}

NITFRowIteratorUC::~NITFRowIteratorUC() = default;

// Follows the width of the region, not of the image, and rounds up to whole bytes: 1,001 one-bit
// pixels take 126 bytes. The product is formed in 64 bits before it is narrowed.
int NITFRowIteratorUC::bytesPerRow()
{
    return int((std::int64_t(bitsPerOutputPixel_) * numColumns() + 7) / 8);
}

bool NITFRowIteratorUC::nextRow()
{
    ++current_;
    return true;
}

// Changing the region leaves current_ alone. start() should follow, as the JPEG 2000 iterators
// hand the region to their view there.
void NITFRowIteratorUC::setFullRegion()
{
    firstRow_ = firstColumn_ = 0;
    lastRow_ = rows_ - 1;
    lastColumn_ = columns_ - 1;
}

void NITFRowIteratorUC::setRegionStart(int row, int column)
{
    // Positions outside the image are pulled to its edge: with 1000 columns, -5 becomes 0 and 1200
    // becomes 999. std::clamp needs a low bound not above the high one, so the image must have at
    // least one row and one column.
    firstRow_ = std::clamp(row, 0, rows_ - 1);
    firstColumn_ = std::clamp(column, 0, columns_ - 1);
}

void NITFRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = firstRow_;
    column = firstColumn_;
}

// The end is inclusive. It is not compared with the start, so a region may come out reversed;
// rowOutput() and the JPEG 2000 start() test for that.
void NITFRowIteratorUC::setRegionEnd(int row, int column)
{
    lastRow_ = std::clamp(row, 0, rows_ - 1);
    lastColumn_ = std::clamp(column, 0, columns_ - 1);
}

void NITFRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = lastRow_;
    column = lastColumn_;
}

// The common gate of this family's getRow() methods: null means write nothing and raise nothing.
// The buffer must hold a full region row, since the line readers are given no size to check.
unsigned char* NITFRowIteratorUC::rowOutput(Imgo::DataBuffer& row)
{
    if (current_ < firstRow_ || current_ > lastRow_ || firstColumn_ > lastColumn_ || row.data() == nullptr ||
        row.numBytes() < bytesPerRow())
        return nullptr;
    return row.data();
}

NITFRowIteratorUC_1Bit_Uncompressed::NITFRowIteratorUC_1Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                         const NITFImageHeader& image, int frame,
                                                                         int band)
    : NITFRowIteratorUC(dataSet, image, frame, band, DataModelAttributes::Bitonal, DataModelAttributes::Bits1, 1)
{
}

void NITFRowIteratorUC_1Bit_Uncompressed::getRow(Imgo::DataBuffer& row)
{
    if (unsigned char* output = rowOutput(row))
        if (readBitLine(dataSet_, image_, band_, current_, firstColumn_, lastColumn_, output, scratch_) ==
            NITFBlockFailed)
            corruptFile();
}

void NITFRowIteratorUC_Words::getRow(Imgo::DataBuffer& row)
{
    if (unsigned char* output = rowOutput(row))
        if (readBandLine(dataSet_, image_, band_, current_, firstColumn_, lastColumn_, output, scratch_) ==
            NITFBlockFailed)
            corruptFile();
}

NITFRowIteratorUC_8Bit_Uncompressed::NITFRowIteratorUC_8Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                         const NITFImageHeader& image, int frame,
                                                                         int band, DataModelAttributes::DataModelType model)
    : NITFRowIteratorUC_Words(dataSet, image, frame, band, model, DataModelAttributes::Bits8, 8)
{
}

NITFRowIteratorUC_12Bit_Uncompressed::NITFRowIteratorUC_12Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                           const NITFImageHeader& image, int frame,
                                                                           int band,
                                                                           DataModelAttributes::DataModelType model)
    : NITFRowIteratorUC(dataSet, image, frame, band, model, DataModelAttributes::Bits16, 16)
{
}

void NITFRowIteratorUC_12Bit_Uncompressed::getRow(Imgo::DataBuffer& row)
{
    unsigned char* output = rowOutput(row);
    if (output == nullptr)
        return;
    // One block column at a time, so that a missing block leaves its pixels untouched.
    const int h = image_.pixelsPerBlockH;
    const std::size_t packedBytes = std::size_t((std::int64_t(std::min(h, numColumns())) * 12 + 7) / 8);
    if (packed_.size() < packedBytes)
        packed_.resize(packedBytes);
    int status = NITFBlockRead;
    for (int x0 = firstColumn_; x0 <= lastColumn_;) {
        // Each piece ends at its block's last column or at the region's. Columns 100 to 600 with
        // 256-pixel blocks are read as 100-255, 256-511 and 512-600; the second lands at byte 2 x
        // (256 - 100) = 312 of the row.
        const int x1 = std::min(lastColumn_, (x0 / h) * h + h - 1);
        const int block = readBitLine(dataSet_, image_, band_, current_, x0, x1, packed_.data(), scratch_);
        if (block == NITFBlockRead)
            unpack12(packed_.data(), x1 - x0 + 1, output + 2 * std::size_t(x0 - firstColumn_));
        // The loop goes on after a failure, so good pieces still reach the caller. Taking the
        // maximum relies on NITFBlockFailed being the highest of the codes.
        status = std::max(status, block);
        x0 = x1 + 1;
    }
    if (status == NITFBlockFailed)
        corruptFile();
}

NITFRowIteratorUC_16Bit_Uncompressed::NITFRowIteratorUC_16Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                           const NITFImageHeader& image, int frame,
                                                                           int band,
                                                                           DataModelAttributes::DataModelType model)
    : NITFRowIteratorUC_Words(dataSet, image, frame, band, model, DataModelAttributes::Bits16, 16)
{
}

NITFRowIteratorUC_32Bit_Uncompressed::NITFRowIteratorUC_32Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                           const NITFImageHeader& image, int frame,
                                                                           int band,
                                                                           DataModelAttributes::DataModelType model)
    : NITFRowIteratorUC_Words(dataSet, image, frame, band, model, DataModelAttributes::Bits32, 32)
{
}

NITFRowIteratorUC_64Bit_Uncompressed::NITFRowIteratorUC_64Bit_Uncompressed(const NITFDataSet& dataSet,
                                                                           const NITFImageHeader& image, int frame,
                                                                           int band)
    : NITFRowIteratorUC_Words(dataSet, image, frame, band, DataModelAttributes::Generic, DataModelAttributes::Bits64, 64)
{
}

NITFRowIteratorUC_32_RGB_Uncompressed::NITFRowIteratorUC_32_RGB_Uncompressed(const NITFDataSet& dataSet,
                                                                             const NITFImageHeader& image, int frame)
    : NITFRowIteratorUC(dataSet, image, frame, -1, DataModelAttributes::Rgb, DataModelAttributes::Bits32, 32)
{
}

void NITFRowIteratorUC_32_RGB_Uncompressed::getRow(Imgo::DataBuffer& row)
{
    if (unsigned char* output = rowOutput(row))
        if (readFrameLine(dataSet_, image_, current_, firstColumn_, lastColumn_, output, planes_, scratch_) ==
            NITFBlockFailed)
            corruptFile();
}

// ---- JPEG 2000

NITFRowIteratorUC_J2K::NITFRowIteratorUC_J2K(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                             int band, DataModelAttributes::DataModelType model,
                                             DataModelAttributes::BitsPerPixel bits, int bitsPerOutputPixel,
                                             NITFJ2K* view)
    : NITFRowIteratorUC(dataSet, image, frame, band, model, bits, bitsPerOutputPixel), view_(view)
{
    // A negative band asks for the three colour bands, in the order that readJ2KBlock() uses for
    // tiles.
    if (band < 0) {
        bandCount_ = 3;
        const bool rgb = image.irep == 1;
        bandList_[0] = std::uint32_t(rgb ? image.red : image.luma);
        bandList_[1] = std::uint32_t(rgb ? image.green : image.chromaBlue);
        bandList_[2] = std::uint32_t(rgb ? image.blue : image.chromaRed);
    } else {
        bandList_[0] = std::uint32_t(band);
    }
}

void NITFRowIteratorUC_J2K::start()
{
    current_ = firstRow_;
    linesRead_ = 0;
    // The view is set to the region at its own size, so one line read is one image row. The tests
    // before it keep a null view or a reversed region from reaching SetView(); viewSet_ is then
    // false, and getRow() fails the row.
    viewSet_ = view_ != nullptr && firstColumn_ <= lastColumn_ && firstRow_ <= lastRow_ &&
               view_->SetView(bandCount_, bandList_, std::uint32_t(numColumns()), std::uint32_t(numRows()),
                              firstColumn_, firstRow_, lastColumn_, lastRow_)
                   .ok();
    // Taken after SetView(), so the count includes this iterator's own call. A different count
    // later means that a tile read or another iterator has moved the shared view.
    if (view_ != nullptr)
        viewsSetAtStart_ = view_->viewsSet();
}

int NITFRowIteratorUC_J2K::viewLineFor(int row)
{
    const int wanted = row - firstRow_;
    if (wanted < linesRead_ || (view_ != nullptr && view_->viewsSet() != viewsSetAtStart_)) {
        start();
        // start() has put current_ back to the region's first row, so the wanted row is restored.
        current_ = row;
    }
    return wanted;
}

// Unlike the block-based iterators, which keep what was read, this clears the whole row before the
// exception. It does not return, so callers go on without a return of their own.
void NITFRowIteratorUC_J2K::failedRow(unsigned char* output)
{
    if (output != nullptr)
        std::memset(output, 0, std::size_t(bytesPerRow()));
    corruptFile();
}

NITFRowIteratorUC_J2K_8_MONO::NITFRowIteratorUC_J2K_8_MONO(const NITFDataSet& dataSet, const NITFImageHeader& image,
                                                           int frame, int band,
                                                           DataModelAttributes::DataModelType model, NITFJ2K* view)
    : NITFRowIteratorUC_J2K(dataSet, image, frame, band, model, DataModelAttributes::Bits8, 8, view)
{
}

void NITFRowIteratorUC_J2K_8_MONO::getRow(Imgo::DataBuffer& row)
{
    unsigned char* output = rowOutput(row);
    if (output == nullptr)
        return;
    const int wanted = viewLineFor(current_);
    if (!viewSet_)
        failedRow(output);
    std::uint8_t* line = output;
    while (linesRead_ <= wanted) {
        if (!view_->ReadLineBIL(&line).ok())
            failedRow(output);
        ++linesRead_;
    }
}

NITFRowIteratorUC_J2K_32_RGB::NITFRowIteratorUC_J2K_32_RGB(const NITFDataSet& dataSet, const NITFImageHeader& image,
                                                           int frame, NITFJ2K* view)
    : NITFRowIteratorUC_J2K(dataSet, image, frame, -1, DataModelAttributes::Rgb, DataModelAttributes::Bits32, 32, view)
{
}

void NITFRowIteratorUC_J2K_32_RGB::getRow(Imgo::DataBuffer& row)
{
    unsigned char* output = rowOutput(row);
    if (output == nullptr)
        return;
    const int wanted = viewLineFor(current_);
    if (!viewSet_)
        failedRow(output);
    // The buffer holds numColumns() 4-byte pixels; the kit writes them bytewise.
    auto* line = reinterpret_cast<std::uint32_t*>(output);
    while (linesRead_ <= wanted) {
        if (!view_->ReadLineRGBA(line).ok())
            failedRow(output);
        ++linesRead_;
    }
    const int width = numColumns();
    // Alpha is set to opaque once, on the line that stays, whatever the kit wrote there.
    for (int i = 0; i < width; ++i)
        output[4 * i + 3] = 255;
}
