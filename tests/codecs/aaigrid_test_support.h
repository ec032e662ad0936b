// Grid texts and the reading helpers of the ASCII grid codec's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/aaigrid/aaigrid_codec.h"
#include "image/data_buffer.h"
#include "support/session_fixture.h"

namespace AAIGridTest {

// A grid file's text: the header lines, then the cells; padded with line feeds to
// `atLeast` bytes (recognition reads 1024).
inline std::string gridText(const std::string& header, const std::string& cells, std::size_t atLeast = 1100)
{
    std::string text = header + cells;
    // Longer texts pass unchanged, and an `atLeast` of 0 turns padding off.
    if (text.size() < atLeast)
        text.append(atLeast - text.size(), '\n');
    return text;
}

// `nodata` is text so that it appears in the file exactly as the caller spells it; null leaves the
// line out.
inline std::string header(int ncols, int nrows, double x = 0, double y = 0, double cellsize = 1,
                          const char* nodata = nullptr)
{
    std::string h = "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) + "\n";
    char line[160];
    // Seventeen significant digits let each double be read back exactly. A number takes at most 24
    // characters, so the three lines fit the buffer.
    std::snprintf(line, sizeof line, "xllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\n", x, y, cellsize);
    h += line;
    if (nodata != nullptr)
        h += std::string("NODATA_value ") + nodata + "\n";
    return h;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends as given, which the CRLF grids need.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class GridTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.file(name);
        writeFile(path, text);
        return path;
    }

    // The caller owns the reader; a null result from the codec comes back as an empty pointer.
    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    // All rows of frame 0 as 32-bit cells (integers or float bit patterns).
    static std::vector<std::uint32_t> cells(Imgo::ReadImageFileFrameInterface& frame)
    {
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame.newRowIterator());
        // ASSERT_NE needs a void function, so a missing iterator is recorded here and an empty
        // vector returned.
        EXPECT_NE(rows, nullptr);
        if (!rows)
            return {};
        const int n = rows->numRows(), width = rows->numColumns();
        std::vector<std::uint32_t> out(std::size_t(n) * std::size_t(width));
        rows->start();
        for (int y = 0; y < n; ++y) {
            // Row y starts at word y * width, so bytesPerRow must be four times the width. With 3
            // columns, row 1 starts at byte 12.
            auto* at = reinterpret_cast<unsigned char*>(out.data() + std::size_t(y) * std::size_t(width));
            Imgo::StaticBuffer buffer(at, rows->bytesPerRow());
            rows->getRow(buffer);
            // Advances only between rows, n - 1 times, so the iterator is never moved past the
            // last one.
            if (y + 1 < n)
                rows->nextRow();
        }
        rows->finish();
        return out;
    }

    // Copies the bytes instead of converting the value, so 0.0 and -0.0 give different results.
    static std::uint32_t bitsOf(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    ImgoTest::ScratchDirectory dir;
    AAIGridFormatCodec codec;
};

}  // namespace AAIGridTest
