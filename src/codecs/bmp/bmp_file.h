// The BMP format layer: the file and information headers, recognition, the row
// kernels that turn stored rows into delivered ones (and back for the writer) and the
// RLE4/RLE8 decoder. It knows bytes and a small source interface only; the codec
// classes in bmp_codec.h adapt it to the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace BmpFormat {

inline constexpr int kFileHeaderBytes = 14;
inline constexpr int kInfoHeaderBytes = 40;
inline constexpr int kCoreHeaderBytes = 12;
// Headers longer than this are not BMP headers anyone writes (the longest is 124).
inline constexpr std::uint32_t kMaxHeaderBytes = 1024;
inline constexpr std::uint16_t kSignature = 0x4D42;  // "BM"

enum Compression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// Random access to the file's bytes.
class Source {
public:
    virtual ~Source() = default;
    // Bytes read into buffer (fewer at the end of the data); -1 on an error.
    virtual long read(unsigned char* buffer, long bytes) = 0;
    virtual bool seek(std::uint64_t offset) = 0;
    // The length of the data, -1 when unknown.
    virtual std::int64_t length() = 0;
};

// Answers of recognize and readHeader, in the codec's numbering.
enum Status : int { Decodable = 0, NotDecodable = 1, NotBmp = 2, Truncated = 3 };

struct Header {
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    bool core = false;
    std::int32_t columns = 0;
    std::int32_t rows = 0;  // absolute value of the stored height
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = None;
    std::int32_t pixelsPerMetreX = 0;
    std::int32_t pixelsPerMetreY = 0;
    std::uint32_t masks[3] = {0x7C00, 0x3E0, 0x1F};  // red, green, blue
    bool mask565 = false;
    // Bit-field pixels of 32 bits whose header (56 bytes or more) gives the top byte as
    // alpha carry it; every other 32-bit file is opaque.
    bool alpha = false;
    // R, G, B triples padded with black to 2^bitCount entries (1, 4 and 8 bits), so that
    // every stored index names an entry.
    std::vector<unsigned char> palette;
    int paletteEntries = 0;
    bool gray = false;  // entry i is (i, i, i) x 255 / (2^bits - 1): 8, 4 and 2 bits
    // 1 bit: bitonal (a set bit is black) for a white-black palette, bitonal with the
    // bits inverted for black-white, one-byte palette pixels for any other two colours.
    enum OneBit { BitsAsStored, BitsInverted, BitsAsPalette } oneBit = BitsAsStored;
    std::int64_t stride = 0;      // stored bytes per row
    std::int64_t dataEnd = 0;     // data offset + stride x rows
    // Set with a Truncated answer when only the pixel data is short: the header is
    // complete, and the rows that are missing fail when they are read.
    bool onlyRowsShort = false;

    bool rle() const { return compression == Rle8 || compression == Rle4; }
};

// Reads and checks both headers and the palette. Only a Decodable answer fills the
// header completely; every size taken from the file is bounded first.
Status readHeader(Source& source, Header& header);

// Stride of a stored row: ((columns x bits + 31) / 32) x 4; false when out of range.
bool storedStride(std::int64_t columns, int bits, std::int64_t& stride);

// ---- Row kernels (in place; the stored bytes are at the start of row)

// count stored bytes of 4-bit pixels become up to pixels one-byte pixels through table.
void expandNibbles(unsigned char* row, int pixels, const unsigned char table[16]);
// Bits (first pixel in the high bit) -> one byte per pixel, 0 or 1.
void expandBits(unsigned char* row, int pixels);
void invertBytes(unsigned char* row, int bytes);
// 2-bit pixels (first in the high bits) -> one byte per pixel through table.
void expandCrumbs(unsigned char* row, int pixels, const unsigned char table[4]);
// B, G, R from in -> R, G, B, 255 into out (bmp_kernels.cpp, built for the vectorizer).
void bgrToRgba(const unsigned char* in, unsigned char* out, int pixels);
// B, G, R, x -> R, G, B, 255, in place.
void bgrxToRgba(unsigned char* row, int pixels);
// B, G, R, A -> R, G, B, A, in place.
void bgraToRgba(unsigned char* row, int pixels);
// Sets bit 15 of every little-endian 16-bit pixel.
void set555Alpha(unsigned char* row, int pixels);

// Writer kernels: one-byte pixels packed 4 to a byte (first in the low bits) or 2 to
// a byte (first in the high nibble); R, G, B, A -> B, G, R. In place.
void pack2Bit(unsigned char* row, int pixels);
void pack4Bit(unsigned char* row, int pixels);
// R, G, B, A from in -> B, G, R into out; out needs one byte past 3 x pixels.
void rgbaToBgr(const unsigned char* in, unsigned char* out, int pixels);
// R, G, B, A -> B, G, R, A, in place.
void rgbaToBgra(unsigned char* row, int pixels);

// ---- RLE

// Decodes RLE8 and RLE4 pixel data row by row in stored order (bottom row first), one
// byte per pixel. Pixels a row does not write keep the previous row's values (0 at
// first). A delta moves the position right and down. Input that ends before the
// last row without an end-of-bitmap code is an error.
class RleDecoder {
public:
    RleDecoder(Source& source, std::uint32_t dataOffset, bool rle4, int columns, int rows);
    // Seeks to the data; false when it cannot.
    bool start();
    // Decodes the next row into the decoder's row; false when the data is damaged
    // (the input ended early or could not be read).
    bool decodeRow();
    const unsigned char* row() const { return row_.data(); }

private:
    bool fill();
    bool byte(unsigned char& value);
    void put(unsigned char value);

    Source& source_;
    std::uint32_t dataOffset_;
    bool rle4_;
    int columns_;
    int rows_;
    int rowsDone_ = 0;
    std::vector<unsigned char> row_;
    std::vector<unsigned char> input_;
    std::size_t inputPos_ = 0;
    std::size_t inputEnd_ = 0;
    bool inputEnded_ = false;
    bool finished_ = false;      // end of bitmap met
    int skipRows_ = 0;           // rows a delta jumps over
    int startColumn_ = 0;        // where a delta left the position in the next row
    bool lastRowFilled_ = false; // the previous row ended by filling up
    int x_ = 0;
    // RLE8 codes that did not fit the previous row go on in this one.
    int pendingCount_ = 0;
    unsigned char pendingValue_ = 0;
    bool pendingLiteral_ = false;
    bool pendingPad_ = false;
};

// The 54-byte headers the writer puts before its palette.
void putHeaders(unsigned char out[54], std::int32_t columns, std::int32_t rows, int bitCount, std::uint32_t imageSize,
                std::uint32_t fileSize, std::uint32_t dataOffset, std::int32_t pixelsPerMetreX,
                std::int32_t pixelsPerMetreY, std::uint32_t coloursUsed);

// The file header and a 108-byte information header of 32-bit bit-field pixels with an
// alpha mask (B, G, R, A in each pixel's bytes), for frames that carry alpha.
inline constexpr int kAlphaHeadersBytes = kFileHeaderBytes + 108;
void putAlphaHeaders(unsigned char out[kAlphaHeadersBytes], std::int32_t columns, std::int32_t rows,
                     std::uint32_t imageSize, std::uint32_t fileSize, std::int32_t pixelsPerMetreX,
                     std::int32_t pixelsPerMetreY);

}  // namespace BmpFormat
