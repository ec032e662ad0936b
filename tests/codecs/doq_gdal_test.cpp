// Hand-built DOQ files read to the pixels GDAL reads from them (its raw EHdr copy).
// Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doq_test_support.h"

namespace {

// Runs the command through the shell with its output thrown away; true only for exit status zero.
// A program that is not installed and one that fails both give false.
bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

class DoqGdalTest : public DoqTest::DoqFileTest {};

TEST_F(DoqGdalTest, GrayAndRgbReadToGdalsPixels)
{
    // A missing tool skips the test here, so a failing conversion further down counts as a real
    // failure.
    if (!run("gdal_translate --version"))
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::vector<std::string> placement = {"HORIZONTAL_COORDINATE_SYSTEM UTM", "COORDINATE_ZONE 18",
                                                "HORIZONTAL_DATUM NAD83", "HORIZONTAL_UNITS METERS",
                                                "HORIZONTAL_RESOLUTION 1.0", "XY_ORIGIN 300000.5 4300000.5"};
    // GDAL takes nothing below 500 x 500.
    const int columns = 503, rows = 501;
    for (const bool rgb : {false, true}) {
        const std::string name = rgb ? "rgb" : "gray";
        const std::string path = write(name + ".doq", DoqTest::imageWithByteCount(columns, rows, rgb, placement));
        const std::string raw = dir.file(name + ".bil");
        ASSERT_TRUE(run("gdal_translate -q -of EHdr '" + path + "' '" + raw + "'")) << name;
        std::ifstream in(raw, std::ios::binary);
        const std::vector<unsigned char> bands((std::istreambuf_iterator<char>(in)), {});
        const int samples = rgb ? 3 : 1;
        // One byte per sample and no row padding: 503 x 501 is 252003 bytes for gray and 756009
        // for rgb. The loops below index bands without further checks, so a short file must stop
        // the test here.
        ASSERT_EQ(bands.size(), std::size_t(columns) * rows * samples) << name;

        auto frame = frameOf(DoqTest::imageWithByteCount(columns, rows, rgb, placement), name + "-copy.doq");
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        ASSERT_NE(iterator, nullptr);
        const std::vector<unsigned char> got = rowsOf(*iterator);
        // An rgb pixel takes four bytes in our rows, and the fourth is not compared. For x 2, y 1,
        // s 1 the loop compares got[(503 + 2) * 4 + 1], byte 2021, with bands[(3 + 1) * 503 + 2],
        // byte 2014.
        const int step = rgb ? 4 : 1;
        // EHdr writes each row band by band.
        for (int y = 0; y < rows; ++y)
            for (int s = 0; s < samples; ++s)
                for (int x = 0; x < columns; ++x)
                    ASSERT_EQ(got[std::size_t((y * columns + x) * step + s)],
                              bands[std::size_t((y * samples + s) * columns + x)])
                        << name << " " << x << "," << y << "," << s;
    }
}

}  // namespace
