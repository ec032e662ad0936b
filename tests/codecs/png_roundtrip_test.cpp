// Round trips of every PNG colour type and bit depth, interlaced and not, with and without
// tRNS: written by our encoder, read back by our reader, and cross-checked with PIL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codecs/png/png_file.h"
#include "png_roundtrip_support.h"
#include "png_test_support.h"

using namespace PngTest;

namespace {

// Flattens the decoded rows, top to bottom, into the order expectedPixels() uses, so that whole
// images compare as two vectors.
std::vector<unsigned> deliveredPixels(const Decoded& d)
{
    std::vector<unsigned> out;
    for (const Bytes& row : d.rows) {
        for (std::uint32_t x = 0; x < d.frame.width; ++x) {
            switch (d.frame.modelType) {
            case Imgo::DataModelAttributes::Bitonal:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                out.push_back((row[x / 8] >> (7 - x % 8)) & 1u);
                break;
            case Imgo::DataModelAttributes::Rgb:
                for (int c = 0; c < 4; ++c)
                    out.push_back(row[4 * x + c]);
                break;
            default:
                // One byte per pixel, so 2-bit and 4-bit samples are expected already unpacked.
                out.push_back(row[x]);
                break;
            }
        }
    }
    return out;
}

}  // namespace

TEST(PngRoundTrip, EveryColourTypeAndDepthReadsBackIdentical)
{
    for (const Case& c : allCases()) {
        const Image image = fixture(c);
        const Decoded d = decode(encode(image));
        // Without a header decode() returns no frame and no rows, so the checks below would have
        // nothing to compare.
        ASSERT_TRUE(d.headerRead) << c.name() << ": " << d.headerError;
        EXPECT_FALSE(d.failed) << c.name() << ": " << d.rowError;
        EXPECT_EQ(d.frame.interlaceMethod, c.interlace) << c.name();
        // The frame reports the depth stored in the file, although the pixels arrive as 8-bit
        // values: a 16-bit image still says 16.
        EXPECT_EQ(d.frame.bitDepth, c.depth) << c.name();
        EXPECT_EQ(d.frame.colorType, c.colorType) << c.name();
        EXPECT_EQ(deliveredPixels(d), expectedPixels(image)) << c.name();
        if (c.colorType == 3) {
            // An inverted 1-bit palette comes with its two entries swapped, so that entry 0
            // is still a clear bit's colour.
            Bytes palette = image.palette;
            // {0, 0, 0, 250, 240, 230} becomes {250, 240, 230, 0, 0, 0}.
            if (c.depth == 1 && c.blackFirst)
                std::swap_ranges(palette.begin(), palette.begin() + 3, palette.begin() + 3);
            EXPECT_EQ(d.frame.palette, palette) << c.name();
        }
    }
}

// Python starts once for all cases. The script prints one line per argument in argument order, so
// line i belongs to cases[i] and ours[i]; the command and ours must grow together.
TEST(PngRoundTrip, PilDecodesTheSamePixels)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";

    TempDir dir;
    const std::string script = dir.file("decode.py");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python runs it.
    std::ofstream(script) << kPilScript;
    std::string command = python + " " + script;
    std::vector<std::vector<unsigned>> ours;
    const std::vector<Case> cases = allCases();
    for (const Case& c : cases) {
        const Image image = fixture(c);
        const Bytes file = encode(image);
        const std::string path = dir.file(c.name() + ".png");
        writeFile(path, file);
        command += " " + path + ":" + std::to_string(c.colorType) + ":" + std::to_string(c.depth);
        ours.push_back(deliveredPixels(decode(file)));
    }
    const std::string output = dir.file("pil.txt");
    ASSERT_EQ(std::system((command + " > " + output).c_str()), 0) << command;

    std::ifstream lines(output);
    std::string line;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << cases[i].name();
        std::vector<unsigned> pil;
        // Two hex digits make one value: "00ff" gives 0 and 255.
        for (std::size_t k = 0; k + 1 < line.size(); k += 2)
            pil.push_back(static_cast<unsigned>(std::stoul(line.substr(k, 2), nullptr, 16)));
        EXPECT_EQ(pil, ours[i]) << cases[i].name();
    }
}
