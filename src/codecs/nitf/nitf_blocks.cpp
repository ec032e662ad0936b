/*
 * Reads pixels of a blocked image into caller buffers, either a piece of one row across several
 * block columns or one whole block. The readers ask the image header for the block's offset, check
 * the byte range against the file size, and read straight into the output or through a scratch
 * vector when samples must be picked out of an interleave. Colour pixels are built from three band
 * reads, and vector quantized blocks go through lookup tables instead. The result tells read,
 * missing and failed apart; pixels of a missing block are left as they were, so a caller wanting a
 * background fills it in first. Nothing is kept between calls except the vectors the caller passes
 * in for reuse.
 */
#include "codecs/nitf/nitf_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"

namespace {

// 64 lines of 64 codes at 12 bits: 64 * 12 / 8 = 96 bytes a line, and 64 * 96 = 6144.
constexpr std::int64_t kVQBlockBytes = 6144;
// Each of the 64 codes along an edge stands for 4 pixels, hence 256.
constexpr int kVQEdge = 256;

// Big-endian words of the file into host order.
void toHostOrder(unsigned char* data, std::int64_t words, std::int64_t wordSize)
{
    if constexpr (std::endian::native == std::endian::big)
        return;
    // One-byte words need no swap and fall to the default, as does any other size.
    switch (wordSize) {
    case 2:
        for (std::int64_t i = 0; i < words; ++i, data += 2)
            std::swap(data[0], data[1]);
        break;
    case 4:
        for (std::int64_t i = 0; i < words; ++i, data += 4) {
            std::uint32_t v;
            // Copied through a local because data may lie at any address, while a 32-bit access
            // through a cast pointer would need alignment.
            std::memcpy(&v, data, 4);
            v = __builtin_bswap32(v);
            std::memcpy(data, &v, 4);
        }
        break;
    case 8:
        for (std::int64_t i = 0; i < words; ++i, data += 8) {
            std::uint64_t v;
            std::memcpy(&v, data, 8);
            v = __builtin_bswap64(v);
            std::memcpy(data, &v, 8);
        }
        break;
    default: break;
    }
}

// Exactly `bytes` at `offset` into `out`; false unless the whole range lies in the file
// and was read.
bool readInFile(const NITFDataSet& dataSet, std::uint64_t offset, std::int64_t bytes, unsigned char* out)
{
    // The offset is compared first, so the subtraction cannot wrap, and no sum of offset and
    // length is formed that could overflow. With a file of 100 bytes and offset 90, up to 10 bytes
    // pass and 11 are refused.
    const NITFFileHeader* header = dataSet.header();
    Imgo::SeekableDataStreamInterface* stream = dataSet.stream();
    if (header == nullptr || stream == nullptr || bytes <= 0 || offset > std::uint64_t(header->fileSize) ||
        std::uint64_t(bytes) > std::uint64_t(header->fileSize) - offset)
        return false;
    return readAtOffset(*stream, std::int64_t(offset), bytes, out);
}

// The same into scratch, which grows only for a range the file holds.
const unsigned char* readToScratch(const NITFDataSet& dataSet, std::uint64_t offset, std::int64_t bytes,
                                   std::vector<unsigned char>& scratch)
{
    // readInFile makes the same test, but here it has to come before the resize, or a bad header
    // could demand a huge allocation.
    const NITFFileHeader* header = dataSet.header();
    if (header == nullptr || bytes <= 0 || offset > std::uint64_t(header->fileSize) ||
        std::uint64_t(bytes) > std::uint64_t(header->fileSize) - offset)
        return nullptr;
    if (scratch.size() < std::size_t(bytes))
        scratch.resize(std::size_t(bytes));
    // The pointer leads into scratch: the next read through the same vector overwrites the data,
    // or leaves the pointer dangling if the vector grows.
    return readInFile(dataSet, offset, bytes, scratch.data()) ? scratch.data() : nullptr;
}

// Bit 0 is the most significant bit of byte 0. Bit 10 lies in byte 1 and is shifted down by 7 - 2
// = 5.
inline int bitAt(const unsigned char* p, std::int64_t bit)
{
    return (p[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// Numbers bits as bitAt does: bit 10 gets the mask 0x20 in byte 1. The other seven bits stay.
inline void setBit(unsigned char* p, std::int64_t bit, int value)
{
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit & 7));
    if (value)
        p[bit >> 3] = static_cast<unsigned char>(p[bit >> 3] | mask);
    else
        p[bit >> 3] = static_cast<unsigned char>(p[bit >> 3] & ~mask);
}

// n bits from bit srcBit of src to bit dstBit of dst, most significant bit first; the
// other bits of the destination's bytes are kept. src holds ceil((srcBit + n) / 8) bytes.
void copyBits(const unsigned char* src, std::int64_t srcBit, unsigned char* dst, std::int64_t dstBit, std::int64_t n)
{
    // Up to the next whole destination byte one bit at a time.
    while (n > 0 && (dstBit & 7) != 0) {
        setBit(dst, dstBit++, bitAt(src, srcBit++));
        --n;
    }
    // Either n is 0 by now or dstBit is a multiple of 8, so whole bytes can be stored without
    // masking.
    const std::int64_t whole = n / 8;
    unsigned char* out = dst + (dstBit >> 3);
    const unsigned char* in = src + (srcBit >> 3);
    const int shift = int(srcBit & 7);
    // An aligned source needs its own case: the formula below also reads in[k + 1], which would be
    // one byte past a source that ends with these bits. As an example of that formula, shift 4
    // turns 0xAB 0xCD into 0xBC.
    if (shift == 0) {
        std::memcpy(out, in, std::size_t(whole));
    } else {
        // Byte k takes the low bits of in[k] and the high bits of in[k + 1], which the
        // source holds while 8 more bits follow.
        for (std::int64_t k = 0; k < whole; ++k)
            out[k] = static_cast<unsigned char>((in[k] << shift) | (in[k + 1] >> (8 - shift)));
    }
    srcBit += whole * 8;
    dstBit += whole * 8;
    // Fewer than 8 bits remain. They go through setBit so that the rest of the last destination
    // byte survives.
    n -= whole * 8;
    while (n-- > 0)
        setBit(dst, dstBit++, bitAt(src, srcBit++));
}

// Both ends are inclusive.
struct Span {
    int first, last;  // block columns
};

// The block columns a column range touches, clamped to the row.
bool blockColumns(const NITFImageHeader& image, int row, int& firstColumn, int& lastColumn, Span& span)
{
    // Refusing block sizes below 1 also protects the divisions further down, here and in the
    // callers.
    if (row < 0 || row >= image.rows || image.pixelsPerBlockH < 1 || image.pixelsPerBlockV < 1)
        return false;
    // The clamped columns go back to the caller through the references, so the output begins at
    // the first column inside the image: a request from -5 puts column 0 at the start of the
    // buffer.
    firstColumn = std::max(firstColumn, 0);
    lastColumn = std::min(lastColumn, image.columns - 1);
    if (firstColumn > lastColumn)
        return false;
    // With blocks 256 wide, columns 200 to 600 give the span 0 to 2. The last block column is also
    // limited by the block grid, which may cover fewer columns than the image claims.
    span.first = firstColumn / image.pixelsPerBlockH;
    span.last = std::min(lastColumn / image.pixelsPerBlockH, image.blocksPerRow - 1);
    return span.first <= span.last;
}

// Keeps the larger code, so the worst outcome wins as long as the codes rise from read through
// missing to failed. Keep that order if the values change.
int combine(int status, int block)
{
    return std::max(status, block);
}

}  // namespace

// Writes the samples of one band tightly packed in host order. A null output, a bit-packed image
// or a range that misses the image gives NITFBlockRead with nothing written.
int readBandLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int band, int row, int firstColumn,
                 int lastColumn, unsigned char* output, std::vector<unsigned char>& scratch)
{
    Span span{};
    if (output == nullptr || image.bitUnits || !blockColumns(image, row, firstColumn, lastColumn, span))
        return NITFBlockRead;
    // 64-bit, so that products of block numbers, line offsets and pixel offsets do not overflow an
    // int.
    const std::int64_t h = image.pixelsPerBlockH, v = image.pixelsPerBlockV;
    const std::int64_t word = image.wordSize, pixelOffset = image.pixelOffset;
    const int blockRow = int(row / v);
    const std::int64_t lineInBlock = row - blockRow * v;
    int status = NITFBlockRead;
    unsigned char* out = output;
    for (int c = span.first; c <= span.last; ++c) {
        // The part of the range inside this block column. For columns 200 to 600 and h = 256 the
        // three turns cover 200 to 255, 256 to 511 and 512 to 600.
        const std::int64_t x0 = std::max<std::int64_t>(firstColumn, c * h);
        const std::int64_t x1 = std::min<std::int64_t>(lastColumn, c * h + h - 1);
        const std::int64_t count = x1 - x0 + 1;
        const std::uint64_t offset = image.blockOffset(band, blockRow, c);
        // kMissing is a marker and not a position, so it must be caught before anything is added
        // to it.
        if (offset == NITFImageHeader::kMissing) {
            status = combine(status, NITFBlockMissing);
        } else {
            const std::uint64_t at = offset + std::uint64_t(lineInBlock * image.lineOffset) +
                                     std::uint64_t((x0 - c * h) * pixelOffset);
            bool ok = false;
            // Samples that lie next to each other can go straight into the output; otherwise the
            // stretch is read whole and picked apart.
            if (pixelOffset == word) {
                ok = readInFile(dataSet, at, count * word, out);
            } else if (const unsigned char* data =
                           readToScratch(dataSet, at, (count - 1) * pixelOffset + word, scratch)) {
                // The stretch ends with the last sample and not with its full pixel: 4 one-byte
                // samples spaced 3 apart take 3 * 3 + 1 = 10 bytes, not 12. Asking for 12 could
                // run past the end of the file.
                for (std::int64_t i = 0; i < count; ++i)
                    std::memcpy(out + i * word, data + i * pixelOffset, std::size_t(word));
                ok = true;
            }
            // A failure does not end the loop, so the remaining block columns still deliver their
            // pixels.
            if (ok)
                toHostOrder(out, count, word);
            else
                status = NITFBlockFailed;
        }
        // Advances for missing and failed blocks too, which keeps later columns in their places.
        out += count * word;
    }
    return status;
}

// Builds 4-byte pixels, red, green, blue and 255, from three calls of readBandLine. Works only for
// one-byte samples with all three colour bands present; otherwise it returns NITFBlockRead and
// writes nothing. planes and scratch must be different vectors, since the band reads may overwrite
// and resize scratch.
int readFrameLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int row, int firstColumn,
                  int lastColumn, unsigned char* output, std::vector<unsigned char>& planes,
                  std::vector<unsigned char>& scratch)
{
    Span span{};
    if (output == nullptr || image.red < 0 || image.green < 0 || image.blue < 0 || image.wordSize != 1 ||
        !blockColumns(image, row, firstColumn, lastColumn, span))
        return NITFBlockRead;
    const int h = image.pixelsPerBlockH;
    // Three planes of one block width each are enough, because each band read below stays within a
    // single block column.
    if (planes.size() < std::size_t(3) * std::size_t(h))
        planes.resize(std::size_t(3) * std::size_t(h));
    const int bands[3] = {image.red, image.green, image.blue};
    int status = NITFBlockRead;
    unsigned char* out = output;
    // One block column at a time, so that a block missing in any band leaves just its
    // own pixels untouched.
    for (int c = span.first; c <= span.last; ++c) {
        const int x0 = std::max(firstColumn, c * h);
        const int x1 = std::min(lastColumn, c * h + h - 1);
        const int count = x1 - x0 + 1;
        int blockStatus = NITFBlockRead;
        for (int k = 0; k < 3; ++k)
            blockStatus = combine(blockStatus, readBandLine(dataSet, image, bands[k], row, x0, x1,
                                                            planes.data() + std::size_t(k) * std::size_t(h), scratch));
        // The pixels are woven only when all three bands arrived, so the output never mixes fresh
        // samples with stale ones from planes.
        if (blockStatus == NITFBlockRead) {
            const unsigned char* r = planes.data();
            const unsigned char* g = r + h;
            const unsigned char* b = g + h;
            for (int i = 0; i < count; ++i) {
                out[4 * i] = r[i];
                out[4 * i + 1] = g[i];
                out[4 * i + 2] = b[i];
                out[4 * i + 3] = 255;
            }
        }
        status = combine(status, blockStatus);
        out += 4 * std::size_t(count);
    }
    return status;
}

// The counterpart of readBandLine for images whose offsets count bits. The pixels are packed
// without gaps from the top bit of output[0], whatever bit they began at in the file.
int readBitLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int band, int row, int firstColumn,
                int lastColumn, unsigned char* output, std::vector<unsigned char>& scratch)
{
    Span span{};
    if (output == nullptr || !image.bitUnits || !blockColumns(image, row, firstColumn, lastColumn, span))
        return NITFBlockRead;
    const std::int64_t h = image.pixelsPerBlockH, v = image.pixelsPerBlockV;
    const std::int64_t nbpp = image.bitsPerPixel, pixelOffset = image.pixelOffset;
    const int blockRow = int(row / v);
    const std::int64_t lineInBlock = row - blockRow * v;
    int status = NITFBlockRead;
    std::int64_t outBit = 0;
    for (int c = span.first; c <= span.last; ++c) {
        const std::int64_t x0 = std::max<std::int64_t>(firstColumn, c * h);
        const std::int64_t x1 = std::min<std::int64_t>(lastColumn, c * h + h - 1);
        const std::int64_t count = x1 - x0 + 1;
        const std::uint64_t offset = image.blockOffset(band, blockRow, c);
        if (offset == NITFImageHeader::kMissing) {
            status = combine(status, NITFBlockMissing);
        } else {
            // Position, line offset and pixel offset are all in bits here; the file is read from
            // byte position / 8, and skip is the number of bits to pass over in it.
            const std::uint64_t position = offset + std::uint64_t(lineInBlock * image.lineOffset) +
                                           std::uint64_t((x0 - c * h) * pixelOffset);
            const std::int64_t skip = std::int64_t(position % 8);
            // Bits from the start of the first byte to the end of the last pixel, rounded up to
            // bytes. Five adjoining 12-bit pixels after a skip of 4 need 4 * 12 + 12 + 4 = 64
            // bits: (48 + 7 + 4 + 12) / 8 = 8 bytes.
            const std::int64_t bytes = ((count - 1) * pixelOffset + 7 + skip + nbpp) / 8;
            if (const unsigned char* data = readToScratch(dataSet, position / 8, bytes, scratch)) {
                if (pixelOffset == nbpp) {
                    copyBits(data, skip, output, outBit, count * nbpp);
                } else {
                    for (std::int64_t i = 0; i < count; ++i)
                        copyBits(data, skip + i * pixelOffset, output, outBit + i * nbpp, nbpp);
                }
            } else {
                status = NITFBlockFailed;
            }
        }
        // Counts in bits, so the next block column may continue in the middle of a byte.
        outBit += count * nbpp;
    }
    return status;
}

// Turns pairs of 12-bit values in 3 bytes into 16-bit words in host order: 0x12 0x34 0x56 becomes
// 0x123 and 0x456. The input must hold count * 12 bits rounded up to bytes. The buffers must not
// overlap, since the output grows faster than the input is consumed.
void unpack12(const unsigned char* packed, std::int64_t count, unsigned char* output)
{
    for (std::int64_t i = 0; i < count; ++i) {
        // Even values start on a byte and odd ones in the middle of one: value 1 is taken from
        // bytes 1 and 2, where the mask drops the 4 bits that belong to value 0.
        const unsigned char* p = packed + (3 * i) / 2;
        const unsigned word = (unsigned(p[0]) << 8) | p[1];
        const std::uint16_t value = static_cast<std::uint16_t>((i & 1) == 0 ? word >> 4 : word & 0xFFF);
        std::memcpy(output + 2 * i, &value, 2);
    }
}

// The check decodeVQBlock depends on. A 12-bit code runs from 0 to 4095, so with 4096 entries in a
// table no code can index past its end.
bool canDecodeVQ(const NITFDataSet& dataSet, const NITFImageHeader& image)
{
    const NITFFileHeader* header = dataSet.header();
    if (header == nullptr || image.pixelsPerBlockH != kVQEdge || image.pixelsPerBlockV != kVQEdge)
        return false;
    for (const std::vector<std::uint32_t>& table : header->vqTables)
        if (table.size() != 4096)
            return false;
    return true;
}

// Each code selects a tile of 4 by 4 one-byte pixels, with table k supplying row k of the tile. It
// checks nothing itself, so canDecodeVQ must have passed, and output must hold 256 * 256 bytes.
void decodeVQBlock(const unsigned char* codes, const NITFFileHeader& header, unsigned char* output)
{
    const unsigned char* tables[4];
    // Entries are used as 4 bytes in memory order, one per pixel, hence the byte offset of 4 *
    // code below.
    for (int k = 0; k < 4; ++k)
        tables[k] = reinterpret_cast<const unsigned char*>(header.vqTables[k].data());
    for (int i = 0; i < 64; ++i) {
        const unsigned char* line = codes + 96 * i;
        unsigned char* rows = output + std::size_t(4 * i) * kVQEdge;
        for (int j = 0; j < 64; j += 2) {
            const unsigned char* b = line + 3 * (j / 2);
            // Two codes share 3 bytes: 0x12 0x34 0x56 gives 0x12 * 16 + 3 = 0x123 and 4 * 256 +
            // 0x56 = 0x456.
            const unsigned pair[2] = {unsigned(b[0]) * 16 + unsigned(b[1]) / 16, (unsigned(b[1]) % 16) * 256 + b[2]};
            for (int n = 0; n < 2; ++n)
                for (int k = 0; k < 4; ++k)
                    std::memcpy(rows + k * kVQEdge + 4 * (j + n), tables[k] + 4 * pair[n], 4);
        }
    }
}

int readVQBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                unsigned char* output)
{
    if (output == nullptr || !canDecodeVQ(dataSet, image))
        return NITFBlockFailed;
    const std::uint64_t offset = image.blockOffset(0, blockRow, blockColumn);
    if (offset == NITFImageHeader::kMissing)
        return NITFBlockMissing;
    // The codes are read completely before decoding starts, so a failed read leaves the output as
    // it was.
    unsigned char codes[kVQBlockBytes];
    if (!readInFile(dataSet, offset, kVQBlockBytes, codes))
        return NITFBlockFailed;
    // The header can be dereferenced because canDecodeVQ has already refused a null one.
    decodeVQBlock(codes, *dataSet.header(), output);
    return NITFBlockRead;
}

// Reads a whole block of one band into h * v packed words in host order. Unlike the line readers,
// it answers NITFBlockFailed for a null output or a bit-packed image.
int readBandBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow, int band,
                  unsigned char* output, std::vector<unsigned char>& scratch)
{
    if (output == nullptr || image.bitUnits)
        return NITFBlockFailed;
    const std::uint64_t offset = image.blockOffset(band, blockRow, blockColumn);
    if (offset == NITFImageHeader::kMissing)
        return NITFBlockMissing;
    const std::int64_t h = image.pixelsPerBlockH, v = image.pixelsPerBlockV, word = image.wordSize;
    const std::int64_t pixelOffset = image.pixelOffset, lineOffset = image.lineOffset;
    // With no gaps between samples or lines, the block is one run of h * v words and needs no
    // scratch.
    if (pixelOffset == word && lineOffset == word * h) {
        if (!readInFile(dataSet, offset, h * v * word, output))
            return NITFBlockFailed;
    } else {
        const unsigned char* data =
            readToScratch(dataSet, offset, (v - 1) * lineOffset + (h - 1) * pixelOffset + word, scratch);
        if (data == nullptr)
            return NITFBlockFailed;
        // Drops the gaps between lines and, for interleaved bands, between samples. The data stays
        // in file order until the swap at the end, which serves both branches.
        unsigned char* out = output;
        for (std::int64_t r = 0; r < v; ++r) {
            const unsigned char* line = data + r * lineOffset;
            if (pixelOffset == word) {
                std::memcpy(out, line, std::size_t(h * word));
                out += h * word;
            } else {
                for (std::int64_t c = 0; c < h; ++c, out += word)
                    std::memcpy(out, line + c * pixelOffset, std::size_t(word));
            }
        }
    }
    toHostOrder(output, h * v, word);
    return NITFBlockRead;
}

// A band of 0 or more is read alone by readBandBlock; a negative one asks for 4-byte colour
// pixels, so the output must then hold four bytes per pixel of the block.
int readFrameBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                   int band, unsigned char* output, std::vector<unsigned char>& planes,
                   std::vector<unsigned char>& scratch)
{
    if (band >= 0)
        return readBandBlock(dataSet, image, blockColumn, blockRow, band, output, scratch);
    // Only R, G and B bands make colour pixels (a YCbCr601 image has none to give).
    if (output == nullptr || image.red < 0 || image.green < 0 || image.blue < 0 || image.wordSize != 1)
        return NITFBlockFailed;
    const std::size_t pixels = std::size_t(image.pixelsPerBlockH) * std::size_t(image.pixelsPerBlockV);
    const int bands[3] = {image.red, image.green, image.blue};
    // Each plane is read only when the file holds its block, so the planes grow only
    // as far as the file's data.
    int status = NITFBlockRead;
    // Stops at the first band that is not read. The output is written only after all three
    // succeeded, so a missing or failed band leaves it untouched.
    for (int k = 0; k < 3 && status == NITFBlockRead; ++k) {
        if (image.blockOffset(bands[k], blockRow, blockColumn) == NITFImageHeader::kMissing)
            return NITFBlockMissing;
        if (planes.size() < pixels * std::size_t(k + 1)) {
            const NITFFileHeader* header = dataSet.header();
            // A one-byte plane larger than the whole file cannot be filled from it, so it is
            // refused before memory is taken.
            if (header == nullptr || std::int64_t(pixels) > header->fileSize)
                return NITFBlockFailed;
            planes.resize(pixels * std::size_t(k + 1));
        }
        status = readBandBlock(dataSet, image, blockColumn, blockRow, bands[k], planes.data() + pixels * std::size_t(k),
                               scratch);
    }
    if (status != NITFBlockRead)
        return status;
    // Taken only after the loop, because a resize for a later band may move the planes.
    const unsigned char* r = planes.data();
    const unsigned char* g = r + pixels;
    const unsigned char* b = g + pixels;
    for (std::size_t i = 0; i < pixels; ++i) {
        output[4 * i] = r[i];
        output[4 * i + 1] = g[i];
        output[4 * i + 2] = b[i];
        output[4 * i + 3] = 255;
    }
    return NITFBlockRead;
}

// The block form of readBitLine. Lines follow each other without padding to a byte: with 5 one-bit
// pixels per line, the second line starts at bit 5 of the output.
int readBitBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow, int band,
                 unsigned char* output, std::vector<unsigned char>& scratch)
{
    if (output == nullptr || !image.bitUnits)
        return NITFBlockFailed;
    const std::uint64_t offset = image.blockOffset(band, blockRow, blockColumn);
    if (offset == NITFImageHeader::kMissing)
        return NITFBlockMissing;
    const std::int64_t h = image.pixelsPerBlockH, v = image.pixelsPerBlockV, nbpp = image.bitsPerPixel;
    const std::int64_t pixelOffset = image.pixelOffset, lineOffset = image.lineOffset;
    const std::int64_t skip = std::int64_t(offset % 8);
    // Bits up to the end of the last pixel of the last line plus the skipped ones, rounded up to
    // bytes; padding after that pixel is not asked for.
    const std::int64_t bytes = ((v - 1) * lineOffset + (h - 1) * pixelOffset + nbpp + 7 + skip) / 8;
    const unsigned char* data = readToScratch(dataSet, offset / 8, bytes, scratch);
    if (data == nullptr)
        return NITFBlockFailed;
    // Gapless pixels and lines can be moved in one call; otherwise each pixel is copied from its
    // own bit position.
    if (pixelOffset == nbpp && lineOffset == nbpp * h) {
        copyBits(data, skip, output, 0, h * v * nbpp);
    } else {
        for (std::int64_t r = 0; r < v; ++r)
            for (std::int64_t c = 0; c < h; ++c)
                copyBits(data, skip + r * lineOffset + c * pixelOffset, output, (r * h + c) * nbpp, nbpp);
    }
    return NITFBlockRead;
}
