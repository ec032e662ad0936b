// Hand-built FAST products read to the pixels GDAL's FAST driver reads. Skipped without
// Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fast_test_support.h"
#include "image/data_buffer.h"

namespace {

// Writes FAST products with FastTest::writeProduct, has gdal_translate export the bands as raw
// bytes, and compares those bytes with the rows FASTFormatCodec delivers. The test is skipped when
// gdal_translate cannot be run. Header, band files and exports of a case share one scratch
// directory, so the product has to be written before either reader opens it. Both readers then
// work from the same header path, and a mismatch names the case, band and row.
bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FastGdalTest, BandsReadToGdalsPixels)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    ImgoTest::ScopedSession session;
    const struct {
        const char* what;
        int pixels, rows;
        const char* bands;
    } cases[] = {{"three reflective bands", 100, 50, "123"}, {"odd width, one band", 37, 11, "4"},
                 {"five bands", 64, 64, "12357"}};
    for (const auto& c : cases) {
        ImgoTest::ScratchDirectory dir;
        FastTest::Product p;
        p.pixels = c.pixels;
        p.lines = p.rows = c.rows;
        p.bands = c.bands;
        p.names.clear();
        // The header lists these names in this order and writeProduct creates the files. They are
        // numbered by position, not by band digit: "12357" gives band0.dat to band4.dat.
        for (std::size_t i = 0; i < p.bands.size(); ++i)
            p.names.push_back("band" + std::to_string(i) + ".dat");
        p.placeCorners(500000, 4000000);
        const std::string header = FastTest::writeProduct(dir, p);

        FASTFormatCodec codec;
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(header);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        ASSERT_NE(read, nullptr) << c.what;
        ASSERT_EQ(read->numFrames(), int(p.bands.size())) << c.what;
        for (int b = 0; b < read->numFrames(); ++b) {
            const std::string raw = dir.file("gdal" + std::to_string(b) + ".raw");
            // gdal_translate counts bands from 1 while openFrame counts from 0, hence b + 1.
            ASSERT_EQ(std::system(("gdal_translate -q -of ENVI -b " + std::to_string(b + 1) + " '" + header + "' '" +
                                   raw + "' > /dev/null 2>&1")
                                      .c_str()),
                      0)
                << c.what;
            const std::string gdal = readAll(raw);
            // An 8-bit band exported raw has pixels x rows bytes, 37 x 11 = 407 for the odd width.
            // The row slices below rely on this size.
            ASSERT_EQ(gdal.size(), std::size_t(c.pixels) * std::size_t(c.rows)) << c.what;
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(b));
            ASSERT_NE(frame, nullptr);
            std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
            Imgo::DataBuffer row(rows->bytesPerRow());
            rows->start();
            for (int r = 0; r < c.rows; ++r) {
                rows->getRow(row);
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(row.data()), std::size_t(c.pixels)),
                          gdal.substr(std::size_t(r) * std::size_t(c.pixels), std::size_t(c.pixels)))
                    << c.what << " band " << b << " row " << r;
                rows->nextRow();
            }
        }
    }
}

}  // namespace
