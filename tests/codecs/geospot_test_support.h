// Band-interleaved rasters built by the tests: headers, data files in each layout, and
// reading every row of a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/geospot/geospot_codec.h"
#include "codecs/geospot/geospot_header.h"
#include "codec/resource_finder.h"
#include "image/data_buffer.h"
#include "runtime/unicode.h"
#include "support/session_fixture.h"

namespace GeospotTest {

using Bytes = std::vector<unsigned char>;

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The text of a resource id (property names).
inline Imgo::StringBuffer codecText(unsigned int id)
{
    Imgo::StringBuffer text;
    Imgo::loadCodecText(id, text);
    return text;
}

// A raster's shape and the layout of its data file.
struct Shape {
    int columns = 4;
    int rows = 3;
    int bands = 1;
    int sampleBytes = 1;
    std::string layout = "BIL";
    unsigned skip = 0;        // SKIPBYTES
    unsigned recordSkip = 0;  // RECORDSKIPBYTES (bil)
    unsigned bandGap = 0;     // BANDGAPBYTES (bsq)
    unsigned rowPad = 0;      // extra bytes at the end of each band row (bil, bsq) or row (bip)
};

// Sample bytes of band k at (row, column): distinct and easy to tell apart.
inline unsigned char sampleByte(int k, int row, int column, int byte)
{
    return static_cast<unsigned char>(k * 71 + row * 13 + column * 3 + byte * 101 + 1);
}

inline unsigned bandRowBytes(const Shape& s)
{
    return unsigned(s.columns * s.sampleBytes) + s.rowPad + (s.layout == "BIL" ? s.recordSkip : 0);
}

inline unsigned totalRowBytes(const Shape& s)
{
    if (s.layout == "BIP")
        return unsigned(s.columns * s.bands * s.sampleBytes) + s.rowPad;
    return unsigned(s.bands) * bandRowBytes(s);
}

// The header lines that describe the shape (NBITS from the sample size).
inline std::string headerFor(const Shape& s, const std::string& extra = "")
{
    std::string h = "BYTEORDER I\nLAYOUT " + s.layout + "\nNROWS " + std::to_string(s.rows) + "\nNCOLS " +
                    std::to_string(s.columns) + "\nNBANDS " + std::to_string(s.bands) + "\nNBITS " +
                    std::to_string(s.sampleBytes * 8) + "\nBANDROWBYTES " + std::to_string(bandRowBytes(s)) +
                    "\nTOTALROWBYTES " + std::to_string(totalRowBytes(s)) + "\n";
    if (s.skip != 0)
        h += "SKIPBYTES " + std::to_string(s.skip) + "\n";
    if (s.recordSkip != 0)
        h += "RECORDSKIPBYTES " + std::to_string(s.recordSkip) + "\n";
    if (s.bandGap != 0)
        h += "BANDGAPBYTES " + std::to_string(s.bandGap) + "\n";
    return h + extra;
}

// The data file: padding bytes are 0xEE so a reader that takes them shows it.
inline Bytes dataFor(const Shape& s)
{
    Bytes out(s.skip, 0xEE);
    auto put = [&](int k, int r, int c) {
        for (int b = 0; b < s.sampleBytes; ++b)
            out.push_back(sampleByte(k, r, c, b));
    };
    if (s.layout == "BSQ") {
        for (int k = 0; k < s.bands; ++k) {
            if (k > 0)
                out.insert(out.end(), s.bandGap, 0xEE);
            for (int r = 0; r < s.rows; ++r) {
                for (int c = 0; c < s.columns; ++c)
                    put(k, r, c);
                out.insert(out.end(), s.rowPad, 0xEE);
            }
        }
    } else if (s.layout == "BIP") {
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.columns; ++c)
                for (int k = 0; k < s.bands; ++k)
                    put(k, r, c);
            out.insert(out.end(), s.rowPad, 0xEE);
        }
    } else {
        // Each band's row starts with the record skip bytes (band k at K + k x B).
        for (int r = 0; r < s.rows; ++r) {
            for (int k = 0; k < s.bands; ++k) {
                out.insert(out.end(), s.recordSkip, 0xEE);
                for (int c = 0; c < s.columns; ++c)
                    put(k, r, c);
                out.insert(out.end(), s.rowPad, 0xEE);
            }
        }
    }
    return out;
}

// Every row of a frame's iterator, rows one after another (bytesPerRow bytes each).
inline Bytes readRows(Imgo::RowIteratorInterface& rows)
{
    Bytes out;
    const int n = rows.numRows();
    const int size = rows.bytesPerRow();
    Bytes row(std::size_t(size > 0 ? size : 0));
    rows.start();
    for (int y = 0; y < n; ++y) {
        Imgo::StaticBuffer buffer(row.data(), size);
        rows.getRow(buffer);
        out.insert(out.end(), row.begin(), row.end());
        rows.nextRow();
    }
    rows.finish();
    return out;
}

inline Bytes readFrame(Imgo::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame.newRowIterator());
    EXPECT_NE(rows, nullptr);
    return rows ? readRows(*rows) : Bytes{};
}

// The source tree's resource table, found from this header's own path.
inline std::string resourceTable()
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("tests/codecs/")) + "resources/string_table.txt";
}

class Files : public ::testing::Test {
protected:
    // Property names are the resource table's texts.
    Files() { ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(resourceTable()).c_str()); }
    ~Files() override { ImgoResourceFinder::setResourceFilePath(nullptr); }

    std::string path(const std::string& name) const { return session.directory().file(name); }
    Imgo::FileSpecifier specifierOf(const std::string& name) const { return ImgoTest::pathSpecifier(path(name)); }
    void write(const std::string& name, const std::string& text) const { writeFile(path(name), text); }
    void write(const std::string& name, const Bytes& bytes) const { writeFile(path(name), bytes); }

    // name.hdr and name.<extension> for a shape.
    void writeRaster(const std::string& name, const Shape& s, const std::string& extra = "",
                     const std::string& extension = "bil") const
    {
        write(name + ".hdr", headerFor(s, extra));
        write(name + "." + extension, dataFor(s));
    }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& name)
    {
        const Imgo::FileSpecifier file = specifierOf(name);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    int recognise(const std::string& name) { return int(codec.isDecodableFile(specifierOf(name), nullptr)); }

    ImgoTest::ScopedSession session;
    GeospotFormatCodec codec;
};

}  // namespace GeospotTest
