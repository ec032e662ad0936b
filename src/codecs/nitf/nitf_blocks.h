// Readers of the blocks and lines of NITF image data: uncompressed and bit-packed
// bands, composite R, G, B frames, and VQ blocks. Every offset and size comes from the
// file: reads stay inside the file and every copy inside the buffer it fills.
#pragma once

#include <cstdint>
#include <vector>

class NITFDataSet;
class NITFFileHeader;
class NITFImageHeader;

// Answers of the block readers.
enum NITFBlockStatus : int { NITFBlockRead = 0, NITFBlockMissing = 1, NITFBlockFailed = 2 };

// The line readers answer NITFBlockRead when every block was read, NITFBlockMissing
// when some block is missing (and none failed), NITFBlockFailed when a read failed; a
// block that is missing or cannot be read leaves its pixels of the output untouched.
// `scratch` (and `planes`) are reused between calls and grow only once.

// Columns firstColumn..lastColumn of one row of a band (NBPP a multiple of 8) into
// output, words in host order.
int readBandLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int band, int row, int firstColumn,
                  int lastColumn, unsigned char* output, std::vector<unsigned char>& scratch);
// The same for a composite frame: 4 bytes a pixel, R, G, B, 255. Without R, G and B
// bands (YCbCr601) nothing is written.
int readFrameLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int row, int firstColumn,
                  int lastColumn, unsigned char* output, std::vector<unsigned char>& planes,
                  std::vector<unsigned char>& scratch);
// Bit-packed rows (NBPP 1 or 12): count x NBPP bits from bit 0 of the output, most
// significant bit first.
int readBitLine(const NITFDataSet& dataSet, const NITFImageHeader& image, int band, int row, int firstColumn,
                int lastColumn, unsigned char* output, std::vector<unsigned char>& scratch);
// count 12-bit values packed big-endian into count 16-bit host-order values.
void unpack12(const unsigned char* packed, std::int64_t count, unsigned char* output);

// A VQ block (6144 bytes of 12-bit codes) expanded into 256 x 256 bytes. Needs
// NPPBH = NPPBV = 256 and the four VQ tables (NITFBlockFailed otherwise).
int readVQBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                unsigned char* output);
// codes: 6144 bytes; output: 65536 bytes; the four tables hold 4096 entries each.
void decodeVQBlock(const unsigned char* codes, const NITFFileHeader& header, unsigned char* output);
// True when VQ blocks of the image can be decoded: 256 x 256 blocks and the tables loaded.
bool canDecodeVQ(const NITFDataSet& dataSet, const NITFImageHeader& image);

// Block readers: NITFBlockRead, NITFBlockMissing (nothing written) or NITFBlockFailed
// (a failed seek or a short read; the output may be partly written).

// A whole block of one band: NPPBH x NPPBV words in host order.
int readBandBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow, int band,
                  unsigned char* output, std::vector<unsigned char>& scratch);
// The band's block, or for band -1 (composite) the R, G and B blocks packed R, G, B, 255.
int readFrameBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                   int band, unsigned char* output, std::vector<unsigned char>& planes,
                   std::vector<unsigned char>& scratch);
// A block of bit-packed pixels: NPPBH x NPPBV x NBPP bits from bit 0 of the output.
int readBitBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow, int band,
                 unsigned char* output, std::vector<unsigned char>& scratch);
