// Byte builders for IG4 and RLC test files: the trailer with its entries, the
// information, reference and strip-table records, raster-edit records and run-list
// rows, laid out by hand as the files store them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/ccitt_encoder.h"
#include "codec/codec_property.h"
#include "codec/resource_finder.h"
#include "runtime/file_specifier.h"
#include "runtime/unicode.h"
#include "support/session_fixture.h"

namespace Ig4Test {

using Bytes = std::vector<unsigned char>;

inline void putLe16(Bytes& b, std::size_t at, int v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putF64(Bytes& b, std::size_t at, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
}

inline void putBe16(Bytes& b, int v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

struct Entry {
    int type = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // end of data for type 1
    int recordCount = 0;
};

// The 344-byte trailer; the kind word sits in the first entry's second field even when
// no entry is declared. count < 0 declares entries.size().
inline Bytes trailer(int kind, const std::vector<Entry>& entries, int count = -1)
{
    Bytes t(344, 0);
    const unsigned char signature[8] = {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};
    std::memcpy(t.data() + 8, signature, 8);
    putLe16(t, 22, count < 0 ? int(entries.size()) : count);
    for (std::size_t n = 0; n < entries.size() && n < 20; ++n) {
        const std::size_t e = 24 + 16 * n;
        putLe16(t, e, entries[n].type);
        putLe16(t, e + 6, entries[n].recordCount);
        putLe32(t, e + 8, entries[n].offset);
        putLe32(t, e + 12, entries[n].length);
    }
    putLe16(t, 26, kind);
    return t;
}

struct Placement {
    double x = 0, y = 0, scale = 1, density = 0, degrees = 0;
    int quarterTurns = 0, foreground = 0;
};

// 208 bytes: rows at 4, columns at 6, the placement from 8 on.
inline Bytes infoRecord(int rows, int columns, const Placement& p)
{
    Bytes r(208, 0);
    putLe16(r, 4, rows);
    putLe16(r, 6, columns);
    putF64(r, 8, p.x);
    putF64(r, 16, p.y);
    putF64(r, 24, p.scale);
    putF64(r, 32, p.density);
    putF64(r, 40, p.degrees);
    putLe16(r, 52, p.quarterTurns);
    putLe16(r, 56, p.foreground);
    return r;
}

// 200 bytes: the placement from 0 on, the name at 56 (144 bytes, cut there).
inline Bytes referenceRecord(const Placement& p, const std::string& name)
{
    Bytes r(200, 0);
    putF64(r, 0, p.x);
    putF64(r, 8, p.y);
    putF64(r, 16, p.scale);
    putF64(r, 24, p.density);
    putF64(r, 32, p.degrees);
    putLe16(r, 44, p.quarterTurns);
    putLe16(r, 48, p.foreground);
    std::memcpy(r.data() + 56, name.data(), std::min<std::size_t>(name.size(), 144));
    return r;
}

inline Bytes stripTable(int count, int rowsPerStrip, const std::vector<std::uint32_t>& offsets)
{
    Bytes r(1032, 0);
    putLe16(r, 0, count);
    putLe16(r, 2, rowsPerStrip);
    for (std::size_t i = 0; i < offsets.size() && i < 256; ++i)
        putLe32(r, 8 + 4 * i, offsets[i]);
    return r;
}

// One 168-byte raster-edit record; values are the f64 from offset 8 on.
inline Bytes editRecord(int shape, int operation, const std::vector<double>& values, int pointCount = 0)
{
    Bytes r(168, 0);
    r[0] = static_cast<unsigned char>(shape);
    r[1] = static_cast<unsigned char>(operation);
    putLe16(r, 2, pointCount);
    for (std::size_t i = 0; i < values.size() && i < 20; ++i)
        putF64(r, 8 + 8 * i, values[i]);
    return r;
}

// A file being laid out: blocks are appended and their offsets remembered.
struct Layout {
    Bytes bytes;
    std::uint32_t add(const Bytes& block)
    {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), block.begin(), block.end());
        return at;
    }
    Bytes finish(int kind, const std::vector<Entry>& entries, int count = -1) const
    {
        Bytes out = bytes;
        const Bytes t = trailer(kind, entries, count);
        out.insert(out.end(), t.begin(), t.end());
        return out;
    }
};

// Group 4 coding of packed 1-bit rows, least significant bit first as IG4 strips are stored.
inline Bytes g4Strip(const Bytes& rows, int columns)
{
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(CCITTEncoder::Group4, 2, 0, columns);
    Bytes out(rows.size() * 2 + 64);
    int written = 0;
    if (!encoder->encodeBlock(rows.data(), int(rows.size()), out.data(), int(out.size()), written))
        return {};
    out.resize(std::size_t(written));
    return out;
}

// Writes files into a folder of this process's own: CTest runs tests side by side.
class Files {
public:
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = scratch_.file(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return scratch_.file(name); }
    const std::string& folder() const { return scratch_.path(); }

private:
    ImgoTest::ScratchDirectory scratch_;
};

// The resource texts of the source tree for the length of a scope, so that property
// names are real texts (without them every name is empty and all names compare equal).
class ResourceTexts {
public:
    ResourceTexts()
    {
        const std::string source = __FILE__;
        const std::string root = source.substr(0, source.rfind("/tests/"));
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(root + "/resources/string_table.txt").c_str());
    }
    ~ResourceTexts() { ImgoResourceFinder::setResourceFilePath(nullptr); }
    ResourceTexts(const ResourceTexts&) = delete;
    ResourceTexts& operator=(const ResourceTexts&) = delete;
};

inline Imgo::FileSpecifier fileAt(const std::string& path) { return ImgoTest::pathSpecifier(path); }

// Every property of a set, cloned, in order.
inline std::vector<std::unique_ptr<Imgo::FormatCodecPropertyInterface>> propertiesOf(
    Imgo::FormatCodecPropertySetIterator* set)
{
    std::vector<std::unique_ptr<Imgo::FormatCodecPropertyInterface>> out;
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> owned(set);
    for (set->start(); !set->endOfList(); set->step()) {
        out.emplace_back(set->openProperty()->clone());
        set->closeProperty();
    }
    return out;
}

}  // namespace Ig4Test
