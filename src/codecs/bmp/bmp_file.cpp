// The BMP format layer: headers, palette, the row kernels and the RLE decoder.
#include "codecs/bmp/bmp_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codec/checked_sizes.h"

namespace BmpFormat {

namespace {

namespace CS = Imgo::CheckedSizes;

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the byte order of
// the machine matters.
std::uint16_t u16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char* p)
{
    // Each byte is widened to unsigned before it is shifted; a top byte shifted by 24 as a plain
    // int could run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t i32(const unsigned char* p)
{
    return static_cast<std::int32_t>(u32(p));
}

// Keeps the low 16 bits of v and drops the rest, which put32 relies on when it passes the whole
// value for its first half.
void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Reads exactly bytes at offset; false when fewer came.
bool readAt(Source& source, std::uint64_t offset, unsigned char* buffer, long bytes, long* got = nullptr)
{
    // A read may return fewer bytes than asked, so it is repeated until the count is reached or
    // nothing more comes. got receives the partial count, 0 after a failed seek, so that a caller
    // can still use a short header.
    long total = 0;
    if (source.seek(offset)) {
        while (total < bytes) {
            const long n = source.read(buffer + total, bytes - total);
            if (n <= 0)
                break;
            total += n;
        }
    }
    if (got != nullptr)
        *got = total;
    return total == bytes;
}

bool supportedBitCount(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// Rows are padded to a multiple of 32 bits: five pixels at 24 bits are 120 bits, stored as 128, or
// 16 bytes. Reader and writer share this so that their row offsets agree.
bool storedStride(std::int64_t columns, int bits, std::int64_t& stride)
{
    return CS::rowBytes(columns, bits, 32, stride);
}

// NotBmp means that the signature or basic header fields do not match, NotDecodable that the
// variant or size is not handled, and Truncated that bytes are missing. Fields read before a
// failure stay in header, so only the status tells how far they can be used.
Status readHeader(Source& source, Header& header)
{
    header = Header();
    unsigned char file[kFileHeaderBytes];
    if (!readAt(source, 0, file, kFileHeaderBytes) || u16(file) != kSignature)
        return NotBmp;
    header.dataOffset = u32(file + 10);
    unsigned char info[kInfoHeaderBytes];
    long got = 0;
    // The result is ignored on purpose: a small file with a 12-byte core header may hold fewer
    // than 40 bytes here, so the branches below go by got.
    readAt(source, kFileHeaderBytes, info, kInfoHeaderBytes, &got);
    if (got < 4)
        return NotBmp;
    header.headerSize = u32(info);
    std::uint32_t coloursUsed = 0;
    if (header.headerSize >= kInfoHeaderBytes && got == kInfoHeaderBytes) {
        const std::int32_t width = i32(info + 4);
        const std::int32_t height = i32(info + 8);
        if (width <= 0 || height == 0 || u16(info + 12) != 1)
            return NotBmp;
        header.bitCount = u16(info + 14);
        header.compression = u32(info + 16);
        const std::uint32_t c = header.compression;
        // Each compression has its own depths: run-length data needs exactly 8 or 4 bits, and bit
        // fields need 16 or 32.
        if (header.headerSize > kMaxHeaderBytes || c > BitFields || !supportedBitCount(header.bitCount) ||
            (c == BitFields && header.bitCount != 16 && header.bitCount != 32) ||
            (c == Rle8 && header.bitCount != 8) || (c == Rle4 && header.bitCount != 4))
            return NotDecodable;
        // The smallest 32-bit integer has no positive counterpart, so negating it below would
        // overflow.
        if (height == std::numeric_limits<std::int32_t>::min())
            return NotDecodable;
        header.columns = width;
        // A negative height marks the top row as stored first: -100 gives topDown and 100 rows.
        header.topDown = height < 0;
        header.rows = height < 0 ? -height : height;
        // Run-length data is always stored bottom row first.
        if (header.topDown && header.rle())
            return NotDecodable;
        header.pixelsPerMetreX = i32(info + 24);
        header.pixelsPerMetreY = i32(info + 28);
        coloursUsed = u32(info + 32);
    } else if (got >= kCoreHeaderBytes && header.headerSize == kCoreHeaderBytes) {
        // The core header has unsigned 16-bit dimensions and no compression, density or colour
        // count, so those fields keep their initial values and rows are never top-down.
        header.core = true;
        header.columns = u16(info + 4);
        header.rows = u16(info + 6);
        header.bitCount = u16(info + 10);
        if (header.columns == 0 || header.rows == 0 || u16(info + 8) != 1 ||
            (header.bitCount != 1 && header.bitCount != 4 && header.bitCount != 8 && header.bitCount != 24))
            return NotBmp;
    } else {
        return NotBmp;
    }
    // Products and sums are checked before anything depends on them. dataEnd is first the size of
    // the pixel data and then, with dataOffset added, the position where the data must end.
    if (!CS::validDimension(header.columns) || !CS::validDimension(header.rows) ||
        !storedStride(header.columns, header.bitCount, header.stride) ||
        !CS::multiply(header.stride, header.rows, header.dataEnd) ||
        !CS::add(header.dataEnd, header.dataOffset, header.dataEnd))
        return NotDecodable;

    const std::uint64_t afterHeader = kFileHeaderBytes + std::uint64_t(header.headerSize);
    if (header.bitCount <= 8) {
        // The file may hold fewer entries than the depth can name. At 4 bits with 10 colours used,
        // 10 entries are read; a count of 0, or one above 16, means all 16.
        const int full = 1 << header.bitCount;
        int entries = full;
        if (!header.core && coloursUsed != 0 && coloursUsed < std::uint32_t(full))
            entries = static_cast<int>(coloursUsed);
        const int entryBytes = header.core ? 3 : 4;
        std::vector<unsigned char> stored(static_cast<std::size_t>(entries) * entryBytes);
        if (!readAt(source, afterHeader, stored.data(), static_cast<long>(stored.size())))
            return Truncated;
        // The palette always has its full length with black in the missing entries, so each index
        // a pixel can hold stays inside it.
        header.palette.assign(static_cast<std::size_t>(full) * 3, 0);
        for (int i = 0; i < entries; ++i) {
            const unsigned char* e = &stored[static_cast<std::size_t>(i) * entryBytes];
            header.palette[3 * i] = e[2];
            header.palette[3 * i + 1] = e[1];
            header.palette[3 * i + 2] = e[0];
        }
        header.paletteEntries = full;
        // Tells whether 1-bit pixels can be used directly: white first keeps the bits, black first
        // needs them inverted, and any other pair needs the palette.
        if (header.bitCount == 1) {
            const unsigned char* p = header.palette.data();
            const bool firstWhite = p[0] == 255 && p[1] == 255 && p[2] == 255;
            const bool firstBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool secondWhite = p[3] == 255 && p[4] == 255 && p[5] == 255;
            const bool secondBlack = p[3] == 0 && p[4] == 0 && p[5] == 0;
            header.oneBit = firstWhite && secondBlack   ? Header::BitsAsStored
                            : firstBlack && secondWhite ? Header::BitsInverted
                                                        : Header::BitsAsPalette;
        }
        if (header.bitCount >= 2) {
            // The gray steps are 85, 17 and 1 for 2, 4 and 8 bits. A palette shorter than full
            // never counts as gray, because its last entry was filled with 0 where 255 is
            // expected.
            const int step = 255 / (full - 1);
            bool gray = true;
            for (int i = 0; i < full && gray; ++i)
                gray = header.palette[3 * i] == i * step && header.palette[3 * i + 1] == i * step &&
                       header.palette[3 * i + 2] == i * step;
            header.gray = gray;
        }
    } else if (header.compression == BitFields) {
        // The masks sit at offset 54 both in headers of 52 bytes or more and in the
        // block that follows a 40-byte header.
        const bool inHeader = header.headerSize >= 52;
        // The room between header and pixels shows whether masks were stored. After a 40-byte
        // header, data at 66 leaves 12 bytes and they are read; data at 54 leaves none, and the
        // masks keep their initial values.
        const std::int64_t gap = std::int64_t(header.dataOffset) - std::int64_t(afterHeader);
        if (inHeader || gap < 0 || gap >= 12) {
            unsigned char m[12];
            if (!readAt(source, kFileHeaderBytes + kInfoHeaderBytes, m, 12))
                return Truncated;
            header.masks[0] = u32(m);
            header.masks[1] = u32(m + 4);
            header.masks[2] = u32(m + 8);
        }
        const std::uint32_t* m = header.masks;
        // At 16 bits two layouts are accepted, five bits for each colour or six for green. mask565
        // records which one, since the depth alone does not tell.
        if (header.bitCount == 16) {
            const bool is555 = m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F;
            header.mask565 = m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F;
            if (!is555 && !header.mask565)
                return NotDecodable;
        } else if (!(m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF)) {
            return NotDecodable;
        } else if (header.headerSize >= 56) {
            unsigned char a[4];
            // The alpha mask follows the three colour masks at offset 66. Alpha counts only when
            // its mask is the top byte; otherwise the frame is still decodable, without alpha.
            if (!readAt(source, kFileHeaderBytes + 52, a, 4))
                return Truncated;
            header.alpha = u32(a) == 0xFF000000u;
        }
    }
    const std::int64_t length = source.length();
    if (length >= 0) {
        // Run-length data has no size known in advance, so the file must merely reach the start of
        // its pixels. A negative length skips the check altogether.
        const std::int64_t needed = header.rle() ? std::int64_t(header.dataOffset) : header.dataEnd;
        if (length < needed) {
            // Tells a caller that header and palette were read completely and that just the pixel
            // data is too short.
            header.onlyRowsShort = true;
            return Truncated;
        }
    }
    return Decodable;
}

// ---- Row kernels

void expandNibbles(unsigned char* row, int pixels, const unsigned char table[16])
{
    // Works in place from the last pixel back, because pixel i is written at i but read from i /
    // 2; going forward would overwrite nibbles not yet read. row must have room for one byte per
    // pixel. Even pixels sit in the high nibble.
    for (int i = pixels - 1; i >= 0; --i) {
        const unsigned char b = row[i >> 1];
        row[i] = table[(i & 1) != 0 ? (b & 15) : (b >> 4)];
    }
}

void expandBits(unsigned char* row, int pixels)
{
    // Runs backwards for the same reason as expandNibbles. The leftmost pixel is the highest bit:
    // pixel 10 comes from byte 1, shifted right by 5.
    for (int i = pixels - 1; i >= 0; --i)
        row[i] = static_cast<unsigned char>((row[i >> 3] >> (7 - (i & 7))) & 1);
}

void expandCrumbs(unsigned char* row, int pixels, const unsigned char table[4])
{
    // Four pixels share a byte, the first in the top two bits: pixel 5 comes from byte 1, shifted
    // right by 4.
    for (int i = pixels - 1; i >= 0; --i)
        row[i] = table[(row[i >> 2] >> (6 - 2 * (i & 3))) & 3];
}

void invertBytes(unsigned char* row, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        row[i] = static_cast<unsigned char>(~row[i]);
}

void set555Alpha(unsigned char* row, int pixels)
{
    // The pixels are little-endian, so the unused bit 15 of a 555 pixel is the top bit of its
    // second byte: 0x7FFF becomes 0xFFFF.
    for (int i = 0; i < pixels; ++i)
        row[2 * i + 1] |= 0x80;
}

void pack2Bit(unsigned char* row, int pixels)
{
    // Can run forwards in place because byte k is written after pixels 4k to 4k + 3 have been
    // read. Pixels 1, 2, 3, 0 give 0x6C, and the unused low bits of a last partial byte stay 0.
    for (int k = 0; 4 * k < pixels; ++k) {
        unsigned char out = 0;
        for (int j = 0; j < 4 && 4 * k + j < pixels; ++j)
            out |= static_cast<unsigned char>((row[4 * k + j] & 3) << (6 - 2 * j));
        row[k] = out;
    }
}

void pack4Bit(unsigned char* row, int pixels)
{
    for (int k = 0; 2 * k < pixels; ++k) {
        // The first pixel goes into the high nibble, so 10 and 3 give 0xA3. With an odd count the
        // last low nibble is 0.
        unsigned char out = static_cast<unsigned char>(row[2 * k] << 4);
        if (2 * k + 1 < pixels)
            out |= row[2 * k + 1] & 15;
        row[k] = out;
    }
}

// ---- RLE

namespace {
// Input is read in pieces of at most this many bytes, so the buffer does not grow with the file.
constexpr std::size_t kWindow = 16384;
}

RleDecoder::RleDecoder(Source& source, std::uint32_t dataOffset, bool rle4, int columns, int rows)
    : source_(source), dataOffset_(dataOffset), rle4_(rle4), columns_(columns), rows_(rows)
{
}

// Has to succeed before the first decodeRow, since it sizes the row and input buffers and moves
// the source to the pixel data.
bool RleDecoder::start()
{
    row_.assign(static_cast<std::size_t>(columns_), 0);
    input_.resize(kWindow);
    inputPos_ = inputEnd_ = 0;
    inputEnded_ = finished_ = lastRowFilled_ = false;
    rowsDone_ = skipRows_ = startColumn_ = x_ = pendingCount_ = 0;
    return source_.seek(dataOffset_);
}

bool RleDecoder::fill()
{
    if (inputEnded_)
        return false;
    const long n = source_.read(input_.data(), static_cast<long>(input_.size()));
    if (n <= 0) {
        // A read error is treated like the end of the data, and the source is not asked again.
        inputEnded_ = true;
        return false;
    }
    inputPos_ = 0;
    inputEnd_ = static_cast<std::size_t>(n);
    return true;
}

bool RleDecoder::byte(unsigned char& value)
{
    if (inputPos_ == inputEnd_ && !fill())
        return false;
    value = input_[inputPos_++];
    return true;
}

// Does not check the width itself; callers must make sure that x_ is below columns_.
void RleDecoder::put(unsigned char value)
{
    row_[static_cast<std::size_t>(x_++)] = value;
}

// Produces one stored row per call and returns false when all rows were delivered or the input ran
// out. row_ is not cleared here: pixels that no code writes keep what they held before the call.
bool RleDecoder::decodeRow()
{
    if (rowsDone_ >= rows_)
        return false;
    ++rowsDone_;
    // After an end-of-bitmap code the remaining rows still count as delivered, with row_ left
    // untouched.
    if (finished_)
        return true;
    if (skipRows_ > 0) {
        --skipRows_;
        return true;
    }
    // A delta that moved down ends its row early, and the target row resumes at the column
    // remembered here.
    x_ = startColumn_;
    startColumn_ = 0;
    bool wrote = false;
    unsigned char v = 0;
    // RLE8 codes cut by the previous row's end.
    while (pendingCount_ > 0 && x_ < columns_) {
        if (pendingLiteral_) {
            if (!byte(v))
                return false;
            put(v);
        } else {
            put(pendingValue_);
        }
        --pendingCount_;
        wrote = true;
    }
    // The padding byte of a carried literal comes after its last pixel, so it is skipped once the
    // count is used up. Leaving it in would shift all following code pairs by one byte.
    if (pendingCount_ == 0 && pendingLiteral_ && pendingPad_) {
        if (!byte(v))
            return false;
        pendingLiteral_ = pendingPad_ = false;
    }
    while (x_ < columns_) {
        unsigned char count = 0;
        unsigned char value = 0;
        if (!byte(count) || !byte(value))
            return false;
        // A first byte above 0 is a run of that length; 0 introduces one of the codes handled in
        // the switch.
        if (count > 0) {
            const int fit = std::min<int>(count, columns_ - x_);
            if (rle4_) {
                // A 4-bit run alternates the two nibbles of its value: count 5 with 0x3A gives 3,
                // 10, 3, 10, 3.
                for (int i = 0; i < fit; ++i)
                    put((i & 1) != 0 ? (value & 15) : (value >> 4));
            } else {
                for (int i = 0; i < fit; ++i)
                    put(value);
                // An 8-bit run may cross the row end: at 10 columns a count of 25 fills this row
                // and the next and leaves 5 pixels for the third. A 4-bit run is cut off at the
                // row end instead.
                if (count > fit) {
                    pendingCount_ = count - fit;
                    pendingValue_ = value;
                    pendingLiteral_ = false;
                }
            }
            wrote = true;
            continue;
        }
        switch (value) {
        case 0:  // end of line; right after a row that filled up it belongs to that row
            // A full row returns before its end-of-line code is read. With 4 columns and the bytes
            // 04 07 00 00 04 08, the second call meets 00 00 first; taking it as an empty row
            // would push the rest one row on. Clearing the flag lets just one such code pass.
            if (x_ == 0 && !wrote && lastRowFilled_) {
                lastRowFilled_ = false;
                continue;
            }
            lastRowFilled_ = false;
            return true;
        case 1:  // end of bitmap
            finished_ = true;
            lastRowFilled_ = false;
            return true;
        case 2: {  // delta: right by dx, down (towards later rows) by dy
            unsigned char dx = 0, dy = 0;
            if (!byte(dx) || !byte(dy))
                return false;
            // The column is clamped, so a wide jump ends the row instead of writing past it.
            x_ = std::min(columns_, x_ + dx);
            wrote = true;
            if (dy > 0) {
                // With dy = 3 this call ends the current row, the next two calls pass over
                // untouched rows, and the third resumes at startColumn_.
                skipRows_ = dy - 1;
                startColumn_ = x_;
                lastRowFilled_ = false;
                return true;
            }
            continue;
        }
        default: {  // literal of value pixels
            const int n = value;
            if (rle4_) {
                // Each byte holds two pixels, so five pixels take 3 bytes. All of them are read
                // even when the row is already full, to keep the position in the input right;
                // pixels beyond the row are dropped.
                const int bytes = (n + 1) / 2;
                int done = 0;
                for (int i = 0; i < bytes; ++i) {
                    unsigned char b = 0;
                    if (!byte(b))
                        return false;
                    for (int half = 0; half < 2 && done < n; ++half, ++done)
                        if (x_ < columns_)
                            put(half == 0 ? (b >> 4) : (b & 15));
                }
                // Literal data is padded to an even number of bytes: five pixels have 3 bytes and
                // a padding byte, three pixels have 2 bytes and none.
                if ((bytes & 1) != 0 && !byte(v))
                    return false;
            } else {
                const int fit = std::min(n, columns_ - x_);
                for (int i = 0; i < fit; ++i) {
                    if (!byte(v))
                        return false;
                    put(v);
                }
                if (n > fit) {
                    // The rest of the literal stays unread for the next rows. At 10 columns a
                    // literal of 13 leaves 3 bytes pending, and its padding byte can be skipped
                    // only after those.
                    pendingCount_ = n - fit;
                    pendingLiteral_ = true;
                    pendingPad_ = (n & 1) != 0;
                } else if ((n & 1) != 0 && !byte(v)) {
                    return false;
                }
            }
            wrote = true;
            continue;
        }
        }
    }
    // The row ended by being full and not by a code, so an end-of-line code may still follow in
    // the input.
    lastRowFilled_ = true;
    return true;
}

// A negative rows value is stored as it is and marks a top-down image. No range is checked here;
// the caller passes sizes that fit.
void putHeaders(unsigned char out[54], std::int32_t columns, std::int32_t rows, int bitCount, std::uint32_t imageSize,
                std::uint32_t fileSize, std::uint32_t dataOffset, std::int32_t pixelsPerMetreX,
                std::int32_t pixelsPerMetreY, std::uint32_t coloursUsed)
{
    // Fields not set below stay 0, among them the compression, which marks the pixels as
    // uncompressed.
    std::memset(out, 0, 54);
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, fileSize);
    put32(out + 10, dataOffset);
    put32(out + 14, kInfoHeaderBytes);
    put32(out + 18, static_cast<std::uint32_t>(columns));
    put32(out + 22, static_cast<std::uint32_t>(rows));
    put16(out + 26, 1);
    put16(out + 28, static_cast<std::uint32_t>(bitCount));
    put32(out + 34, imageSize);
    put32(out + 38, static_cast<std::uint32_t>(pixelsPerMetreX));
    put32(out + 42, static_cast<std::uint32_t>(pixelsPerMetreY));
    put32(out + 46, coloursUsed);
}

// Builds on putHeaders and then overwrites the header size and compression, so that call must come
// first.
void putAlphaHeaders(unsigned char out[kAlphaHeadersBytes], std::int32_t columns, std::int32_t rows,
                     std::uint32_t imageSize, std::uint32_t fileSize, std::int32_t pixelsPerMetreX,
                     std::int32_t pixelsPerMetreY)
{
    std::memset(out, 0, kAlphaHeadersBytes);
    putHeaders(out, columns, rows, 32, imageSize, fileSize, kAlphaHeadersBytes, pixelsPerMetreX, pixelsPerMetreY, 0);
    // The size field counts the information header alone, without the 14 bytes of the file header.
    put32(out + 14, kAlphaHeadersBytes - kFileHeaderBytes);
    put32(out + 30, BitFields);
    // The masks for red, green, blue and alpha stand at 54, 58, 62 and 66, where readHeader looks
    // for them; with these values it reports a frame with alpha.
    put32(out + 54, 0x00FF0000u);
    put32(out + 58, 0x0000FF00u);
    put32(out + 62, 0x000000FFu);
    put32(out + 66, 0xFF000000u);
    put32(out + 70, 0x73524742u);  // "sRGB": no end points or gamma follow
}

}  // namespace BmpFormat
