// Helpers of the NITF frame and row tests: files written by the tests' NITF writer and
// opened as read files, whole-frame reads through the row iterators, and the RPF tables
// of VQ images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/row_iterator.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "nitf_test_support.h"
#include "support/session_fixture.h"

namespace NitfFrames {

inline std::string bigEndian(std::uint64_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// Adds an RPF location section after the file's last byte: a VQ lookup subsection
// (location 132) holding the four tables, each 4096 entries of 4 bytes, and, with
// imageLocation, location 140 at the first image's data. The file must hold no text.
inline void addVQTables(NitfTest::File& f, const std::string (&tables)[4], bool imageLocation)
{
    NitfTest::File probe = f;
    probe.udhd = NitfTest::tre("RPFHDR", std::string(44, ' ') + bigEndian(0, 4));
    const std::string sized = probe.bytes();
    const std::uint32_t section = std::uint32_t(sized.size());
    const std::uint32_t imageStart = std::uint32_t(sized.size() - f.images.at(0).data.size());
    f.udhd = NitfTest::tre("RPFHDR", std::string(44, ' ') + bigEndian(section, 4));
    const int count = imageLocation ? 2 : 1;
    const std::uint32_t lookup = section + 14 + 10 * std::uint32_t(count);
    std::string tail = std::string(6, '\0') + bigEndian(std::uint64_t(count), 2) + std::string(6, '\0');
    if (imageLocation)
        tail += bigEndian(140, 2) + bigEndian(6144, 4) + bigEndian(imageStart, 4);
    tail += bigEndian(132, 2) + bigEndian(65600, 4) + bigEndian(lookup, 4);
    std::string sub(16 + 14 * 4, '\0');
    for (int i = 0; i < 4; ++i)
        sub.replace(std::size_t(16 + 14 * i), 4, bigEndian(std::uint32_t(sub.size() + 16384 * std::size_t(i)), 4));
    for (const std::string& table : tables)
        sub += table;
    tail += sub;
    f.damage = [tail](std::string& b) { b += tail; };
}

// Rows of a frame as one byte string (rows x bytesPerRow); each row buffer starts as
// `fill`, so that bytes an iterator leaves alone show.
inline std::string readRows(Imgo::RowIteratorInterface& rows, unsigned char fill = 0xEE)
{
    const int n = rows.numRows();
    const int bytes = rows.bytesPerRow();
    std::string out;
    Imgo::DataBuffer row(bytes);
    rows.start();
    for (int r = 0; r < n; ++r) {
        std::memset(row.data(), fill, std::size_t(bytes));
        rows.getRow(row);
        out.append(reinterpret_cast<const char*>(row.data()), std::size_t(bytes));
        if (r + 1 < n)
            rows.nextRow();
    }
    rows.finish();
    return out;
}

class Files {
public:
    // Writes the file and opens it; the read file has no codec and no side files.
    std::unique_ptr<NITFReadFile> open(const NitfTest::File& f)
    {
        const std::string bytes = f.bytes();
        const std::string path = scratch_.file("n" + std::to_string(count_++) + ".ntf");
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::make_unique<NITFReadFile>(nullptr, file, nullptr, std::make_unique<NITFDataSet>(file));
    }

    std::unique_ptr<NITFReadFile> open(const NitfTest::Image& image, bool v200 = false)
    {
        NitfTest::File f;
        f.v200 = v200;
        f.images.push_back(image);
        return open(f);
    }

private:
    ImgoTest::ScratchDirectory scratch_;
    int count_ = 0;
};

inline NITFReadFileFrame* frameOf(NITFReadFile& file, int index)
{
    return dynamic_cast<NITFReadFileFrame*>(file.openFrame(index));
}

}  // namespace NitfFrames
