// Shared pieces of the BMP codec tests: hand-built files, a seekable memory stream,
// rows pulled through a frame's iterator and rows handed to a writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/bmp/bmp_codec.h"
#include "image/data_buffer.h"

namespace BmpTest {

using Bytes = std::vector<unsigned char>;

// Stores the low 16 bits with the low byte first, as BMP fields require, and drops the higher
// bits: 0x0102 becomes 02 01. Both bytes must already exist in b.
inline void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// The low half goes first; put16 cuts off the upper half by itself. 0x00FF0000 becomes 00 00 FF
// 00.
inline void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// The top byte is widened to unsigned before its shift, because a value of 0x80 or more shifted by
// 24 would not fit a signed int.
inline std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// A BMP file put together field by field; rows are given as stored (bottom row first
// unless the height is negative), each already padded to the stride.
struct Layout {
    // Selects the layout in build: 12 gives the short header with 16-bit sizes and 3-byte palette
    // entries, and from 52 on the masks lie inside the header.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB per entry
    // Written as given and not compared with the size of palette, so a test can make the two
    // differ.
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;    // red, green, blue: in the header (52+) or after it
    std::int32_t ppmX = 0, ppmY = 0;
    Bytes pixels;
};

inline Bytes build(const Layout& l)
{
    const std::size_t entryBytes = l.headerSize == 12 ? 3 : 4;
    const bool maskBlock = !l.masks.empty() && l.headerSize < 52;
    // For a 40-byte header this is 14 + 40 = 54 without a palette, 54 + 256 * 4 = 1078 with a full
    // one, and 54 + 12 = 66 when three masks follow the header. Bytes not set below remain zero.
    const std::size_t offset = 14 + l.headerSize + l.palette.size() * entryBytes + (maskBlock ? 12 : 0);
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(offset + l.pixels.size()));
    put32(b, 10, static_cast<std::uint32_t>(offset));
    put32(b, 14, l.headerSize);
    // The short header has no fields for compression, density or colours used, so those members of
    // l have no effect with it.
    if (l.headerSize == 12) {
        put16(b, 18, static_cast<std::uint32_t>(l.width));
        put16(b, 20, static_cast<std::uint32_t>(l.height));
        put16(b, 22, 1);
        put16(b, 24, static_cast<std::uint32_t>(l.bitCount));
    } else {
        put32(b, 18, static_cast<std::uint32_t>(l.width));
        put32(b, 22, static_cast<std::uint32_t>(l.height));
        put16(b, 26, 1);
        put16(b, 28, static_cast<std::uint32_t>(l.bitCount));
        put32(b, 30, l.compression);
        put32(b, 34, static_cast<std::uint32_t>(l.pixels.size()));
        put32(b, 38, static_cast<std::uint32_t>(l.ppmX));
        put32(b, 42, static_cast<std::uint32_t>(l.ppmY));
        put32(b, 46, l.coloursUsed);
    }
    // Offset 54 serves both cases: it is the end of a 40-byte header and also the place of the
    // masks inside a longer one. A header under 52 bytes has room reserved for three masks only.
    for (std::size_t i = 0; i < l.masks.size(); ++i)
        put32(b, 54 + 4 * i, l.masks[i]);
    std::size_t at = 14 + l.headerSize + (maskBlock ? 12 : 0);
    // Entries are stored blue, green, red. With 4-byte entries the last byte keeps its zero.
    for (const std::uint32_t c : l.palette) {
        b[at] = static_cast<unsigned char>(c);
        b[at + 1] = static_cast<unsigned char>(c >> 8);
        b[at + 2] = static_cast<unsigned char>(c >> 16);
        at += entryBytes;
    }
    b.insert(b.end(), l.pixels.begin(), l.pixels.end());
    return b;
}

// The multiplication copies one gray level into all three channels: 4 entries with step 85 give 0,
// 0x555555, 0xAAAAAA and 0xFFFFFF. The largest level, (entries - 1) * step, must not exceed 255 or
// it carries into the next channel.
inline std::vector<std::uint32_t> grayPalette(int entries, int step)
{
    std::vector<std::uint32_t> p;
    for (int i = 0; i < entries; ++i)
        p.push_back(static_cast<std::uint32_t>(i * step) * 0x010101u);
    return p;
}

// Random access over bytes in memory; writes past the end grow it with zeros.
class MemoryStream : public Imgo::SeekableDataStreamInterface {
public:
    MemoryStream() = default;
    explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}

    // Delivers what is left when less than the request remains, and -1 only when nothing is. With
    // 10 bytes and position 8, a request for 4 yields 2 and the next one -1. A request of zero or
    // less leaves bytesRead unchanged.
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        if (bytes <= 0)
            return;
        // A seek may have moved the position past the end; the comparison keeps the unsigned
        // subtraction from wrapping round.
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(bytes));
        if (n == 0) {
            bytesRead = -1;
            return;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = static_cast<int>(n);
    }
    bool write(int bytes, const unsigned char* buffer) override
    {
        if (bytes < 0)
            return false;
        // At position 10 of a 4-byte stream, writing 2 bytes resizes it to 12 and leaves bytes 4
        // to 9 zero.
        if (bytes_.size() < position_ + bytes)
            bytes_.resize(position_ + bytes);
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(bytes));
        position_ += bytes;
        return true;
    }
    // Opening does not move the position; only rewind, seeks, reads and writes do.
    bool open(int) override { return opens; }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override {}
    int seek(int offset, int origin) override { return static_cast<int>(seek64(offset, origin)); }
    // An origin other than FromStart and FromEnd counts from the current position. A target before
    // the start returns -1 and leaves the position alone, while one past the end is accepted and
    // the data grows only with the next write.
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0
                               : origin == FromEnd ? static_cast<long long>(bytes_.size())
                                                   : static_cast<long long>(position_);
        if (base + offset < 0)
            return -1;
        position_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    }

    const Bytes& bytes() const { return bytes_; }
    bool opens = true;

private:
    Bytes bytes_;
    std::size_t position_ = 0;
};

// A stream without positioning.
class SequentialStream : public Imgo::DataStreamInterface {
public:
    void read(int, unsigned char*, int& bytesRead) override { bytesRead = -1; }
    // Bytes can only be appended, so a writer cannot go back to correct a header or place rows out
    // of order.
    bool write(int bytes, const unsigned char* buffer) override
    {
        bytes_.insert(bytes_.end(), buffer, buffer + bytes);
        return true;
    }
    bool open(int) override { return true; }
    bool rewind() override { return true; }
    void close() override {}
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Every delivered row of an iterator, numColumns wide in the delivered pixel size.
inline std::vector<Bytes> pullRows(Imgo::RowIteratorInterface& it, int bytesPerPixelTimes8)
{
    std::vector<Bytes> rows;
    Imgo::DataBuffer buffer(it.bytesPerRow());
    // Padding at the end of a row is left out of the result: 3 columns at 32 bits give 12 bytes,
    // and 5 columns at 1 bit round up to a single byte.
    const std::size_t width = (static_cast<std::size_t>(it.numColumns()) * bytesPerPixelTimes8 + 7) / 8;
    it.start();
    for (int r = 0; r < it.numRows(); ++r) {
        // start already stands on the first row, so nextRow is called only between rows.
        if (r > 0)
            it.nextRow();
        // Bytes that getRow fails to fill show up as 0xEE instead of passing for leftovers of the
        // previous row.
        std::memset(buffer.data(), 0xEE, static_cast<std::size_t>(buffer.numBytes()));
        it.getRow(buffer);
        rows.emplace_back(buffer.data(), buffer.data() + width);
    }
    it.finish();
    return rows;
}

// The order of the members matters: they are destroyed from the last to the first, so frame and
// file are gone before the stream they read from.
struct Opened {
    std::unique_ptr<MemoryStream> stream;
    std::unique_ptr<Imgo::ReadImageFileInterface> file;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
};

inline Opened open(const Bytes& bytes)
{
    // Static, so the codec outlives every file and frame that open hands out.
    static BmpFormatCodec codec;
    Opened o;
    o.stream = std::make_unique<MemoryStream>(bytes);
    o.file.reset(codec.openImage(static_cast<Imgo::DataStreamInterface*>(o.stream.get())));
    // If the bytes are not accepted, file or frame stays null, and callers test frame before they
    // use it.
    if (o.file)
        o.frame.reset(o.file->openFrame(0));
    return o;
}

inline int deliveredBits(Imgo::ReadImageFileFrameInterface& frame)
{
    switch (frame.bitsPerPixel()) {
    case Imgo::DataModelAttributes::Bits1: return 1;
    case Imgo::DataModelAttributes::Bits8: return 8;
    case Imgo::DataModelAttributes::Bits16: return 16;
    default: return 32;
    }
}

// An image that cannot be opened yields no rows. The rows come in the order in which the iterator
// delivers them, which depends on the file's orientation.
inline std::vector<Bytes> readAll(const Bytes& bytes)
{
    Opened o = open(bytes);
    if (!o.frame)
        return {};
    std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
    return pullRows(*it, deliveredBits(*o.frame));
}

// Rows handed to a writer.
class Rows : public Imgo::RowIteratorInterface {
public:
    // Columns and row size are taken as given and not checked against rows, which lets a test hand
    // over dimensions that disagree with its frame.
    Rows(std::vector<Bytes> rows, int columns, int bytesPerRow)
        : rows_(std::move(rows)), columns_(columns), bytesPerRow_(bytesPerRow)
    {
    }
    int bytesPerRow() override { return bytesPerRow_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        const Bytes& r = rows_[static_cast<std::size_t>(current_)];
        // Copies no more than both sides hold; if the stored row is shorter, the rest of the
        // buffer keeps its content.
        std::memcpy(row.data(), r.data(), std::min<std::size_t>(r.size(), static_cast<std::size_t>(row.numBytes())));
    }
    bool nextRow() override
    {
        // With stopAfter 2 the first call moves to the second row and the next call returns false,
        // so two rows are delivered. A negative value never stops, and the caller then has to
        // respect numRows.
        if (stopAfter >= 0 && current_ + 1 >= stopAfter)
            return false;
        ++current_;
        return true;
    }
    int numRows() override { return static_cast<int>(rows_.size()); }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    // Counted, so that a test can see finish called exactly once even when the rows were cut
    // short.
    void finish() override { ++finishes; }

    int stopAfter = -1;
    int finishes = 0;

private:
    std::vector<Bytes> rows_;
    int columns_;
    int bytesPerRow_;
    int current_ = 0;
};

}  // namespace BmpTest
