// Builders of QuickDraw pictures for the PICT tests: version 1 and 2 files, bitmap,
// pixel map and direct pixel map operations with PackBits rows, colour tables.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pict_test {

using Bytes = std::vector<unsigned char>;

struct Box {
    int top, left, bottom, right;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

inline void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

inline void putBox(Bytes& b, const Box& r)
{
    put16(b, unsigned(r.top));
    put16(b, unsigned(r.left));
    put16(b, unsigned(r.bottom));
    put16(b, unsigned(r.right));
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// PackBits of units: runs of three or more equal units as repeats, the rest literal.
inline Bytes packBits(const Bytes& row, int unit = 1)
{
    Bytes out;
    const std::size_t u = std::size_t(unit), n = row.size() / u;
    const auto same = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < u; ++k)
            if (row[a * u + k] != row[b * u + k])
                return false;
        return true;
    };
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run))
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<unsigned char>(257 - run));
            out.insert(out.end(), row.begin() + long(i * u), row.begin() + long((i + 1) * u));
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < n && literal < 128) {
            std::size_t ahead = 1;
            while (i + literal + ahead < n && ahead < 3 && same(i + literal, i + literal + ahead))
                ++ahead;
            if (ahead >= 3)
                break;
            ++literal;
        }
        out.push_back(static_cast<unsigned char>(literal - 1));
        out.insert(out.end(), row.begin() + long(i * u), row.begin() + long((i + literal) * u));
        i += literal;
    }
    return out;
}

// The rows of a pixel data block: unpacked below 8 bytes per line, else packed with a
// byte count up to 250 bytes per line and a word count above.
inline Bytes pixelData(const std::vector<Bytes>& rows, std::size_t bytesPerLine, int unit = 1)
{
    Bytes out;
    for (const Bytes& row : rows) {
        if (bytesPerLine < 8) {
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        const Bytes packed = packBits(row, unit);
        if (bytesPerLine <= 250)
            out.push_back(static_cast<unsigned char>(packed.size()));
        else
            put16(out, unsigned(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

using Color = std::array<unsigned, 3>;

inline Bytes colorTable(const std::vector<Color>& colors, unsigned flags = 0)
{
    Bytes t;
    put32(t, 0);
    put16(t, flags);
    put16(t, unsigned(colors.size()) - 1);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        put16(t, unsigned(i));
        for (unsigned c : colors[i])
            put16(t, c);
    }
    return t;
}

struct PixelMapFields {
    int pixelType = 0;
    int pixelSize = 8;
    int components = 1;
    int componentSize = 8;
    int packType = 0;
};

inline Bytes pixelMap(const Box& bounds, const PixelMapFields& f)
{
    Bytes m;
    putBox(m, bounds);
    put16(m, 0);  // version
    put16(m, unsigned(f.packType));
    put32(m, 0);
    put32(m, 72u << 16);
    put32(m, 72u << 16);
    put16(m, unsigned(f.pixelType));
    put16(m, unsigned(f.pixelSize));
    put16(m, unsigned(f.components));
    put16(m, unsigned(f.componentSize));
    put32(m, 0);
    put32(m, 0);
    put32(m, 0);
    return m;
}

// Rows of one byte per pixel packed at bits per pixel, most significant bits first.
inline std::vector<Bytes> packPixels(const std::vector<Bytes>& pixels, int bits, std::size_t rowBytes)
{
    std::vector<Bytes> rows;
    for (const Bytes& p : pixels) {
        Bytes row(rowBytes, 0);
        for (std::size_t x = 0; x < p.size(); ++x) {
            const std::size_t bit = x * std::size_t(bits);
            row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | p[x] << (8 - bits - int(bit % 8)));
        }
        rows.push_back(row);
    }
    return rows;
}

inline void putOpcode(Bytes& b, unsigned opcode, bool version2)
{
    if (version2)
        put16(b, opcode);
    else
        b.push_back(static_cast<unsigned char>(opcode));
}

// 0x90/0x98/0x91/0x99 with a pixel map: `pixels` one index byte per pixel.
inline Bytes pixmapOp(unsigned opcode, const Box& bounds, int bits, const std::vector<Color>& table, const Box& src,
                      const Box& dst, int mode, const std::vector<Bytes>& pixels, PixelMapFields fields = {},
                      bool version2 = true)
{
    const std::size_t rowBytes = ((std::size_t(bounds.width()) * std::size_t(bits) + 15) / 16) * 2;
    fields.pixelSize = fields.componentSize = bits;
    Bytes op;
    putOpcode(op, opcode, version2);
    put16(op, unsigned(rowBytes) | 0x8000);
    op = cat({op, pixelMap(bounds, fields), colorTable(table)});
    putBox(op, src);
    putBox(op, dst);
    put16(op, unsigned(mode));
    if (opcode == 0x91 || opcode == 0x99)
        op = cat({op, {0, 10, 0, 0, 0, 0, 0, 1, 0, 1}});
    return cat({op, pixelData(packPixels(pixels, bits, rowBytes), rowBytes)});
}

// A 1-bit bitmap operation: `pixels` 0 (white) or 1 (black) per pixel.
inline Bytes bitmapOp(const Box& bounds, const Box& src, const Box& dst, int mode, const std::vector<Bytes>& pixels,
                      bool version2 = true, unsigned opcode = 0x90)
{
    const std::size_t rowBytes = ((std::size_t(bounds.width()) + 15) / 16) * 2;
    Bytes op;
    putOpcode(op, opcode, version2);
    put16(op, unsigned(rowBytes));
    putBox(op, bounds);
    putBox(op, src);
    putBox(op, dst);
    put16(op, unsigned(mode));
    if (opcode == 0x91 || opcode == 0x99)
        op = cat({op, {0, 10, 0, 0, 0, 0, 0, 1, 0, 1}});
    return cat({op, pixelData(packPixels(pixels, 1, rowBytes), rowBytes)});
}

// 0x9A: `rows` of 2 bytes per pixel (16 bits) or component planes (32 bits).
inline Bytes directOp(const Box& bounds, int bits, int components, const Box& src, const Box& dst, int mode,
                      const std::vector<Bytes>& rows)
{
    const std::size_t stride = std::size_t(bounds.width()) * (bits == 16 ? 2 : 4);
    Bytes op;
    put16(op, 0x9A);
    put32(op, 0xFF);
    put16(op, unsigned(stride) | 0x8000);
    PixelMapFields f;
    f.pixelType = 16;
    f.pixelSize = bits;
    f.components = components;
    f.componentSize = bits == 16 ? 5 : 8;
    f.packType = bits == 16 ? 3 : 4;
    op = cat({op, pixelMap(bounds, f)});
    putBox(op, src);
    putBox(op, dst);
    put16(op, unsigned(mode));
    return cat({op, pixelData(rows, stride, bits == 16 ? 2 : 1)});
}

// A version-2 picture of those operations (each padded to an even length), ended by
// 00FF, the file filled to at least minimum bytes.
inline Bytes pictureV2(const Box& frame, const std::vector<Bytes>& ops, std::size_t minimum = 1100)
{
    Bytes file(512, 0);
    put16(file, 0);
    putBox(file, frame);
    file.insert(file.end(), {0x00, 0x11, 0x02, 0xFF});
    for (const Bytes& op : ops) {
        file.insert(file.end(), op.begin(), op.end());
        if (op.size() % 2 != 0)
            file.push_back(0);
    }
    put16(file, 0x00FF);
    if (file.size() < minimum)
        file.resize(minimum, 0);
    const std::size_t size = file.size() - 512;
    file[512] = static_cast<unsigned char>(size >> 8);
    file[513] = static_cast<unsigned char>(size);
    return file;
}

// A version-1 picture: one-byte opcodes, no padding; the size word as given.
inline Bytes pictureV1(const Box& frame, const std::vector<Bytes>& ops, unsigned sizeWord,
                       std::size_t minimum = 1100)
{
    Bytes file(512, 0);
    put16(file, sizeWord);
    putBox(file, frame);
    file.insert(file.end(), {0x11, 0x01});
    for (const Bytes& op : ops)
        file.insert(file.end(), op.begin(), op.end());
    file.push_back(0xFF);
    if (file.size() < minimum)
        file.resize(minimum, 0);
    return file;
}

}  // namespace pict_test
