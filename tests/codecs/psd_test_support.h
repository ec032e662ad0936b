// Byte builders for Photoshop test documents: the header, image resources, a layer
// and mask section with records, and composites raw, PackBits or deflated, laid out by
// hand as the files store them (big-endian).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PsdTest {

using Bytes = std::vector<unsigned char>;

inline void be16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

inline void be32(Bytes& b, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

inline void text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// One image resource block: "8BIM", id, empty name (length byte and pad), size, data
// padded to even.
inline Bytes resource(unsigned id, const Bytes& data, const std::string& signature = "8BIM")
{
    Bytes b;
    text(b, signature);
    be16(b, id);
    b.push_back(0);
    b.push_back(0);
    be32(b, std::uint32_t(data.size()));
    append(b, data);
    if (data.size() % 2 == 1)
        b.push_back(0);
    return b;
}

// Resource 1005 with the same dots per inch both ways.
inline Bytes resolutionResource(double dpi)
{
    Bytes d;
    const auto fixed = static_cast<std::uint32_t>(dpi * 65536.0);
    be32(d, fixed);
    be16(d, 1);
    be16(d, 2);
    be32(d, fixed);
    be16(d, 1);
    be16(d, 2);
    return resource(1005, d);
}

inline Bytes unicode(const std::u16string& s)
{
    Bytes b;
    be32(b, std::uint32_t(s.size()));
    for (char16_t c : s)
        be16(b, c);
    return b;
}

// A layer record of one channel of `channelBytes` bytes, with a 20-byte mask, the
// name padded to four bytes and "lyid" and "luni" blocks.
inline Bytes layerRecord(const std::string& name, std::uint32_t id, std::uint32_t channelBytes)
{
    Bytes r;
    be32(r, 1);  // top
    be32(r, 2);  // left
    be32(r, 3);  // bottom
    be32(r, 4);  // right
    be16(r, 1);
    be16(r, 0);
    be32(r, channelBytes);
    text(r, "8BIMscrn");
    r.push_back(200);  // opacity
    r.push_back(0);
    r.push_back(0);
    r.push_back(0);
    Bytes extra;
    be32(extra, 20);
    for (int v : {5, 6, 7, 8})
        be32(extra, std::uint32_t(v));
    extra.push_back(255);
    extra.push_back(1);
    extra.push_back(0);
    extra.push_back(0);
    be32(extra, 0);  // blending ranges
    extra.push_back(static_cast<unsigned char>(name.size()));
    text(extra, name);
    extra.insert(extra.end(), (4 - (name.size() + 1) % 4) % 4, 0);
    text(extra, "8BIMlyid");
    be32(extra, 4);
    be32(extra, id);
    const Bytes u = unicode(u"Ünï");
    text(extra, "8BIMluni");
    be32(extra, std::uint32_t(u.size()));
    append(extra, u);
    be32(r, std::uint32_t(extra.size()));
    append(r, extra);
    return r;
}

// PackBits of one row: runs of three or more equal bytes, literals between them.
inline Bytes packBitsRow(const unsigned char* p, std::size_t n)
{
    Bytes out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<unsigned char>(257 - run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < n && literal < 128) {
            if (i + literal + 2 < n && p[i + literal] == p[i + literal + 1] && p[i + literal] == p[i + literal + 2])
                break;
            ++literal;
        }
        out.push_back(static_cast<unsigned char>(literal - 1));
        out.insert(out.end(), p + i, p + i + literal);
        i += literal;
    }
    return out;
}

inline Bytes deflate(const Bytes& in)
{
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    compress2(out.data(), &size, in.data(), uLong(in.size()), 9);
    out.resize(size);
    return out;
}

struct Document {
    unsigned version = 1;
    unsigned channels = 3;
    std::uint32_t rows = 2;
    std::uint32_t columns = 3;
    unsigned depth = 8;
    unsigned mode = 3;
    unsigned compression = 0;
    Bytes colourModeData;
    Bytes resources;      // the resource blocks
    Bytes layerSection;   // the layer and mask section's content (its length is added)
    std::vector<Bytes> planes;  // one per channel, rows x row bytes, as stored
};

inline std::size_t rowBytes(const Document& d) { return (std::size_t(d.columns) * d.depth + 7) / 8; }

// Planes whose samples differ by position and channel: sample (r, c) of channel k.
inline std::vector<Bytes> patternPlanes(const Document& d)
{
    std::vector<Bytes> planes;
    const std::size_t row = rowBytes(d);
    for (unsigned k = 0; k < d.channels; ++k) {
        Bytes p(row * d.rows);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<unsigned char>(i * 37 + k * 71 + (i / row) * 13 + (i % 5 == 0 ? 0 : 1));
        planes.push_back(p);
    }
    return planes;
}

inline Bytes compositeData(const Document& d)
{
    Bytes b;
    be16(b, d.compression);
    const std::size_t row = rowBytes(d);
    if (d.compression == 1) {
        std::vector<Bytes> packed;
        for (const Bytes& plane : d.planes)
            for (std::uint32_t r = 0; r < d.rows; ++r)
                packed.push_back(packBitsRow(plane.data() + r * row, row));
        for (const Bytes& p : packed)
            be16(b, unsigned(p.size()));
        for (const Bytes& p : packed)
            append(b, p);
    } else if (d.compression == 2 || d.compression == 3) {
        Bytes all;
        for (Bytes plane : d.planes) {
            if (d.compression == 3) {
                // Each sample stored as its difference to the one before in the row.
                for (std::uint32_t r = 0; r < d.rows; ++r) {
                    unsigned char* p = plane.data() + r * row;
                    if (d.depth == 8) {
                        for (std::size_t i = row - 1; i > 0; --i)
                            p[i] = static_cast<unsigned char>(p[i] - p[i - 1]);
                    } else {
                        for (std::size_t i = row - 2; i >= 2; i -= 2) {
                            const unsigned v = (unsigned(p[i]) << 8 | p[i + 1]) - (unsigned(p[i - 2]) << 8 | p[i - 1]);
                            p[i] = static_cast<unsigned char>(v >> 8);
                            p[i + 1] = static_cast<unsigned char>(v);
                        }
                    }
                }
            }
            append(all, plane);
        }
        append(b, deflate(all));
    } else {
        for (const Bytes& plane : d.planes)
            append(b, plane);
    }
    return b;
}

inline Bytes header(const Document& d)
{
    Bytes b;
    text(b, "8BPS");
    be16(b, d.version);
    b.insert(b.end(), 6, 0);
    be16(b, d.channels);
    be32(b, d.rows);
    be32(b, d.columns);
    be16(b, d.depth);
    be16(b, d.mode);
    return b;
}

// The file up to the composite's compression word.
inline Bytes sections(const Document& d)
{
    Bytes b = header(d);
    be32(b, std::uint32_t(d.colourModeData.size()));
    append(b, d.colourModeData);
    be32(b, std::uint32_t(d.resources.size()));
    append(b, d.resources);
    be32(b, std::uint32_t(d.layerSection.size()));
    append(b, d.layerSection);
    return b;
}

inline Bytes file(const Document& d)
{
    Bytes b = sections(d);
    append(b, compositeData(d));
    return b;
}

// A layer and mask section of two layers with their channel data, a global mask and
// one additional block.
inline Bytes layerSection(unsigned depth)
{
    Bytes info;
    be16(info, 2);
    append(info, layerRecord("Back", 7, 6));
    append(info, layerRecord("Top layer", 9, 4));
    info.insert(info.end(), 10, 0xAB);  // channel data: 6 + 4 bytes
    Bytes s;
    be32(s, std::uint32_t(info.size()));
    append(s, info);
    be32(s, 4);
    be32(s, 0x01020304);  // global mask
    text(s, "8BIMPatt");
    be32(s, depth == 16 ? 4 : 2);
    s.insert(s.end(), depth == 16 ? 4 : 2, 0x11);
    return s;
}

}  // namespace PsdTest
