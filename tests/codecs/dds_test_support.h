// Shared pieces of the DDS codec tests: texture files put together field by field,
// colour and alpha blocks, rows pulled through a frame and rows handed to a writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/dds/dds_codec.h"
#include "image/data_buffer.h"
#include "support/session_fixture.h"

namespace DdsTest {

using Bytes = std::vector<unsigned char>;

// Low byte first, as DDS stores its numbers. Bits above 16 are dropped, so put32 can pass its
// value whole. The bytes must already exist: the vector is not grown.
inline void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// The top byte is made unsigned before the shift. As a promoted int, 0x80 or more moved by 24
// would reach the sign bit.
inline std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

constexpr std::uint32_t fourCC(const char* s) { return DDS::fourCC(s[0], s[1], s[2], s[3]); }

// A file's header fields; offsets as stored (from the start of the file).
struct Layout {
    // Counts the header without the four magic bytes: 4 + 124 = 128, where the data or the DX10
    // header begins.
    std::uint32_t headerSize = 124;
    // Tests add 8 for a pitch, 0x20000 for a mipmap count and 0x800000 for a depth. Setting those
    // fields does not set their flags, so a test can make the two disagree.
    std::uint32_t flags = 0x1007;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t pitch = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipmaps = 0;
    std::uint32_t pixelFormatSize = 32;
    std::uint32_t pixelFlags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t masks[4] = {};
    // 0x200 with face bits 0x400 to 0x8000 makes a cube map, 0x200000 a volume.
    std::uint32_t caps2 = 0;
    int dxgi = -1;  // >= 0: a DX10 header with this format follows
    // Placed right after the header as it is. Its length is not compared with the size in the
    // header, which lets tests build short files.
    Bytes data;
};

inline Bytes build(const Layout& l)
{
    // Sized once: GCC 12 at -O3 takes the copies of a grown vector for writes past the
    // old buffer (-Warray-bounds).
    const std::size_t header = l.dxgi >= 0 ? 148 : 128;
    // Filled with zeros, so reserved fields and others not written below are 0.
    Bytes b(header + l.data.size(), 0);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, l.headerSize);
    put32(b, 8, l.flags);
    // Height comes before width in the file, the reverse of the order in Layout and in the
    // helpers.
    put32(b, 12, l.height);
    put32(b, 16, l.width);
    put32(b, 20, l.pitch);
    put32(b, 24, l.depth);
    put32(b, 28, l.mipmaps);
    put32(b, 76, l.pixelFormatSize);
    put32(b, 80, l.pixelFlags);
    put32(b, 84, l.fourCC);
    put32(b, 88, l.bitCount);
    for (int i = 0; i < 4; ++i)
        put32(b, 92 + 4 * std::size_t(i), l.masks[i]);
    put32(b, 108, 0x1000);
    put32(b, 112, l.caps2);
    if (l.dxgi >= 0) {
        // The 20 bytes of the DX10 header start at 128; the words at 136 and 144 stay 0. Setting
        // dxgi does not set the FourCC, so the caller has to give "DX10" as well.
        put32(b, 128, std::uint32_t(l.dxgi));
        put32(b, 132, 3);
        put32(b, 140, 1);
    }
    std::copy(l.data.begin(), l.data.end(), b.begin() + std::ptrdiff_t(header));
    return b;
}

// Uncompressed RGB (flag 0x40) with a bit count and masks R, G, B, A.
inline Layout rgbLayout(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t r,
                        std::uint32_t g, std::uint32_t bl, std::uint32_t a)
{
    Layout l;
    l.width = width;
    l.height = height;
    // The alpha flag, 1, follows from the mask: a mask of 0 means a layout without alpha.
    l.pixelFlags = 0x40 | (a != 0 ? 1 : 0);
    l.bitCount = bits;
    l.masks[0] = r;
    l.masks[1] = g;
    l.masks[2] = bl;
    l.masks[3] = a;
    return l;
}

inline Layout fourCCLayout(std::uint32_t width, std::uint32_t height, const char* code)
{
    Layout l;
    l.width = width;
    l.height = height;
    l.pixelFlags = 0x4;
    l.fourCC = fourCC(code);
    return l;
}

// An 8-byte colour block: endpoints c0, c1 and one 2-bit index per pixel (row-major).
inline Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, const int (&indices)[16])
{
    Bytes b(8, 0);
    put16(b, 0, c0);
    put16(b, 2, c1);
    // Four pixels share a byte, the leftmost in the lowest bits. Pixel 6 (column 2, row 1) goes to
    // byte 5, shifted by 4. An index above 3 would spill into its neighbour.
    for (int i = 0; i < 16; ++i)
        b[4 + std::size_t(i / 4)] |= static_cast<unsigned char>(indices[i] << (2 * (i % 4)));
    return b;
}

inline Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, int index)
{
    int all[16];
    std::fill(std::begin(all), std::end(all), index);
    return colourBlock(c0, c1, all);
}

// An 8-byte interpolated alpha block: a0, a1 and one 3-bit index per pixel.
inline Bytes alphaBlock(int a0, int a1, const int (&indices)[16])
{
    Bytes b(8, 0);
    b[0] = static_cast<unsigned char>(a0);
    b[1] = static_cast<unsigned char>(a1);
    // Indices of three bits cross byte borders, so the 48 bits are gathered in one number first.
    // Pixel 5 takes bits 15 to 17, which end up in bytes 3 and 4 of the block.
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= std::uint64_t(indices[i]) << (3 * i);
    for (int i = 0; i < 6; ++i)
        b[2 + std::size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A scratch folder with a session (for the resource texts) and the codec.
class DdsFiles : public ::testing::Test {
protected:
    // Without a name each call gets a new file, t0.dds, t1.dds and so on; a repeated name
    // overwrites. The stream is a temporary, so the file is closed and complete before the path is
    // returned.
    std::string write(const Bytes& bytes, const std::string& name = "")
    {
        const std::string path = scratch_.file(name.empty() ? "t" + std::to_string(count_++) + ".dds" : name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    static Bytes readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    int decodability(const Bytes& bytes) { return int(codec_.isDecodableFile(ImgoTest::pathSpecifier(write(bytes)), nullptr)); }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec_.openImage(&file));
    }

    // The frame's delivered bytes, all rows back to back.
    static Bytes pixels(Imgo::ReadImageFileFrameInterface& frame)
    {
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
        return pull(*it);
    }
    static Bytes pull(Imgo::RowIteratorInterface& it)
    {
        const int bytes = it.bytesPerRow();
        // The 16 extra bytes lie outside the buffer handed to getRow. The first of them is checked
        // after each row, so a write past bytesPerRow is reported.
        Bytes row(static_cast<std::size_t>(bytes) + 16, 0xEE);
        Imgo::StaticBuffer buffer(row.data(), bytes);
        Bytes out;
        // start() already stands on row 0, so nextRow() is called only from the second row on. If
        // start() throws, finish() is not reached.
        it.start();
        for (int r = 0; r < it.numRows(); ++r) {
            if (r > 0)
                it.nextRow();
            it.getRow(buffer);
            out.insert(out.end(), row.begin(), row.begin() + bytes);
            EXPECT_EQ(row[std::size_t(bytes)], 0xEE) << "row " << r << " written past bytesPerRow";
        }
        it.finish();
        return out;
    }
    // Empty when the frame does not exist, so a comparison with expected pixels fails without
    // using a null frame.
    Bytes level(const Bytes& file, int index = 0)
    {
        auto read = open(write(file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(index));
        if (!frame)
            return {};
        return pixels(*frame);
    }

    // Declared first, so the session exists before the folder and the codec and is destroyed after
    // them.
    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    DDSFormatCodec codec_;
    int count_ = 0;
};

// Rows from memory, for the writer.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(int rows, int columns, int bytesPerRow, Bytes data)
        : rows_(rows), columns_(columns), bytes_(bytesPerRow), data_(std::move(data))
    {
    }
    int bytesPerRow() override { return bytes_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // A row that does not lie wholly within the data leaves the buffer untouched, and a buffer
        // shorter than a row gets only what fits.
        const std::size_t at = std::size_t(current_) * std::size_t(bytes_);
        if (at + std::size_t(bytes_) <= data_.size())
            std::copy_n(data_.begin() + long(at), std::min(bytes_, row.numBytes()), row.data());
    }
    // Stops by rowsDelivered and not by numRows, so a source can announce more rows than it gives.
    // With 2, the first call returns true and the second false.
    bool nextRow() override { return ++current_ < rowsDelivered; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

    int rowsDelivered = 1 << 30;

private:
    int rows_, columns_, bytes_, current_ = 0;
    Bytes data_;
};

// Neighbouring bytes differ by 37, or 40 where i >> 5 steps up, so a shift by one byte shows. That
// last term also keeps the bytes from repeating after 256. With seed 7, byte 0 is 77 and byte 32
// is (1184 + 77 + 3) & 0xFF = 240.
inline Bytes pattern(std::size_t n, int seed = 7)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 37 + std::size_t(seed) * 11 + (i >> 5) * 3) & 0xFF);
    return b;
}

}  // namespace DdsTest
