// DTED cells written by gdal_translate from one-degree WGS84 grids read to the elevations
// GDAL itself reads from them (its raw EHdr copy of the cell). Our rows are the cell's
// longitude lines from the south, so the comparison is transposed. Skipped without
// Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dted_test_support.h"

namespace {

// std::system hands back the shell's status, so 0 means that the tool was found and ran. The
// redirection keeps its version line, or the shell's complaint when it is absent, out of the test
// log.
bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

// The redirection is appended to the whole command, so a failing conversion shows up in the test
// only as false, without the tool's own message.
bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The samples of a little-endian 16-bit EHdr raster, north row first.
std::vector<std::int16_t> rawSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The division drops an odd last byte. A file that cannot be opened gives no samples at all,
    // which the size assertion in the test then reports.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // The casts to uint8_t come first because char may be signed, and a sign-extended low byte
    // would set all the high bits. The bytes 01 80 give 0x8001, which is -32767 as a 16-bit value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

class DtedGdalTest : public DtedTest::CellTest {};

TEST_F(DtedGdalTest, CellsWrittenByGdalReadToGdalsElevations)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        const char* extension;
        int posts;          // per degree and one
        double longitude;   // south-west post
        double latitude;
        const char* series;
    } kCases[] = {
        {"level0-north-east", ".dt0", 121, 7, 45, "DTED0"},
        {"level1-south-west", ".dt1", 1201, -12, -34, "DTED1"},
    };
    for (const auto& k : kCases) {
        const int n = k.posts;
        // A degree of n posts has n - 1 gaps: 121 posts stand 1/120 degree, or 30 seconds, apart.
        const double cell = 1.0 / (n - 1);
        std::string text = "ncols " + std::to_string(n) + "\nnrows " + std::to_string(n) + "\n";
        char line[160];
        // The grid's corner is the outer edge of its south-west cell, while a post lies at the
        // centre of a cell. Moving the corner out by half a cell puts that post exactly on the
        // whole degree, and %.17g keeps the full precision of a double.
        std::snprintf(line, sizeof line, "xllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\n",
                      k.longitude - cell / 2, k.latitude - cell / 2, cell);
        text += line;
        // About six characters a value is an estimate that spares repeated growth: level 1 has
        // 1201 * 1201, some 1.4 million, values.
        text.reserve(text.size() + std::size_t(n) * std::size_t(n) * 6);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const int i = r * n + c;
                // Every 53rd cell is a void, the others run from -1000 to 1999. The factors for
                // row and column differ, so a swapped axis or a flipped line changes the values:
                // row 0, column 1 gives -993, row 1, column 0 gives -987 at 121 posts.
                const int value = i % 53 == 0 ? -32767 : (r * 13 + c * 7) % 3000 - 1000;
                text += std::to_string(value);
                text += ' ';
            }
            text += '\n';
        }
        const std::string source = write(std::string("source-") + k.name + ".asc", text);
        const std::string path = dir.file(std::string(k.name) + k.extension);
        const std::string raw = dir.file(std::string(k.name) + ".bil");
        ASSERT_TRUE(run("gdal_translate -q -of DTED -ot Int16 -a_srs EPSG:4326 '" + source + "' '" + path + "'"))
            << k.name;
        // The raster is made from the DTED cell and not from the text grid, so the expected values
        // are what GDAL reads back from the same file that our codec opens.
        ASSERT_TRUE(run("gdal_translate -q -of EHdr '" + path + "' '" + raw + "'")) << k.name;

        auto file = open(path);
        ASSERT_EQ(file->numFrames(), 1) << k.name;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, n) << k.name;
        EXPECT_EQ(columns, n) << k.name;
        // With an unexpected size the vector stays empty, and the assertion on its size ends the
        // test before the loops could index past the end.
        const std::vector<std::int16_t> ours = rows == n && columns == n ? CellTest::rows(*frame)
                                                                         : std::vector<std::int16_t>();
        const std::vector<std::int16_t> gdal = rawSamples(raw);
        ASSERT_EQ(gdal.size(), std::size_t(n) * std::size_t(n)) << k.name;
        ASSERT_EQ(ours.size(), gdal.size()) << k.name;
        int mismatches = 0, voids = 0;
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                const std::int16_t expected = gdal[std::size_t(n - 1 - y) * std::size_t(n) + std::size_t(x)];
                voids += expected == -32767;
                // The counter is raised only for a real mismatch, thanks to the short circuit. The
                // first five are reported by position and the rest are just counted, so one wrong
                // offset cannot flood the log.
                if (ours[std::size_t(x) * std::size_t(n) + std::size_t(y)] != expected && mismatches++ < 5)
                    ADD_FAILURE() << k.name << ": line " << x << " post " << y;
            }
        }
        EXPECT_EQ(mismatches, 0) << k.name;
        // Without a void in GDAL's raster the comparison above would say nothing about how voids
        // are read.
        EXPECT_GT(voids, 0) << k.name;

        // The cast to a reference throws std::bad_cast if the codec returned another kind of file,
        // which fails the test here.
        const DTEDHeader& header = dynamic_cast<DtedReadFile&>(*file).dataSet()->header();
        EXPECT_STREQ(header.seriesDesignator, k.series) << k.name;
        // The header holds the origin in seconds of arc: 7 degrees east is 25200, 12 degrees west
        // is -43200.
        EXPECT_EQ(header.origin.longitude, k.longitude * 3600) << k.name;
        EXPECT_EQ(header.origin.latitude, k.latitude * 3600) << k.name;
    }
}

}  // namespace
