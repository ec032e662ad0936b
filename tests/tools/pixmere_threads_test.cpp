// pixmere --threads: convert's resize and rotation and view render in bands on worker
// threads, and every thread count writes the same bytes as one thread; the read-ahead
// budget still bounds the process at every thread count.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "tool_test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using DMA = Imgo::DataModelAttributes;

class PixmereThreadsTest : public ToolTest::PixmereTest {
protected:
    void SetUp() override
    {
        // Every byte depends on its position, so a band placed or cut wrongly shows.
        const auto fill = [](int y, unsigned char* b, int n) {
            for (int i = 0; i < n; ++i)
                b[i] = static_cast<unsigned char>(128 + 100 * std::sin(i * 0.013 + y * 0.021) + (i ^ y) % 23);
        };
        ToolTest::writePng(scratch.file("rgb.png"), Imgo::RgbModel(24), Imgo::Size(613, 1477), {}, fill);
        ToolTest::writePng(scratch.file("gray.png"), Imgo::RgbGrayModel(), Imgo::Size(701, 1389), {}, fill);
    }

    std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The command's output file at --threads n.
    std::string render(std::vector<std::string> arguments, int threads)
    {
        const std::string out = scratch.file("out-" + std::to_string(threads) + ".png");
        arguments.insert(arguments.begin() + 2, out);
        arguments.insert(arguments.end(), {"--threads", std::to_string(threads), "--quiet", "--force"});
        const ImgoTest::ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return bytes(out);
    }
};

TEST_F(PixmereThreadsTest, EveryThreadCountWritesTheBytesOfOneThread)
{
    const std::string rgb = scratch.file("rgb.png");
    const std::string gray = scratch.file("gray.png");
    // Each output spans several bands (of 256 KiB, or of one row of the source's tiles).
    const std::vector<std::vector<std::string>> cases = {
        {"convert", rgb, "--size", "229x901"},
        {"convert", rgb, "--size", "1400x1100"},
        {"convert", gray, "--size", "1500x900", "--kernel", "mitchell"},
        {"convert", rgb, "--rotate", "17.5", "--fill", "10,200,30"},
        {"convert", gray, "--rotate", "-31"},
        {"convert", rgb, "--size", "700x640", "--rotate", "8"},
        {"view", rgb, "--size", "900x700", "--scale", "0.61", "--origin", "13.3,-7.2"},
        {"view", rgb, "--size", "800x900", "--scale", "1.1", "--origin", "-50,-40", "--rotate", "13"},
        {"view", gray, "--size", "1500x800", "--scale", "1.3", "--origin", "-300,-20"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string name;
        for (const std::string& a : arguments)
            name += (a.find('/') == std::string::npos ? a : a.substr(a.rfind('/') + 1)) + " ";
        SCOPED_TRACE(name);
        const std::string one = render(arguments, 1);
        ASSERT_GT(one.size(), 100u);
        EXPECT_TRUE(render(arguments, 2) == one) << "2 threads";
        EXPECT_TRUE(render(arguments, 8) == one) << "8 threads";
    }
}

TEST_F(PixmereThreadsTest, TheEnvironmentSetsTheDefaultAndBadCountsAreUsageErrors)
{
    const std::string rgb = scratch.file("rgb.png");
    const std::string one = render({"convert", rgb, "--size", "300x200"}, 1);
    // PIXMERE_THREADS gives the count when --threads does not.
    const ImgoTest::ProgramResult fromEnvironment = ImgoTest::runProgram(
        {PIXMERE_TOOL, "convert", rgb, scratch.file("env.png"), "--size", "300x200", "--quiet"},
        {{"TMPDIR", scratch.path()}, {"PIXMERE_REGISTRY", scratch.file("registry.ini")}, {"PIXMERE_THREADS", "5"}},
        scratch.path());
    EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
    EXPECT_TRUE(bytes(scratch.file("env.png")) == one);

    for (const std::string command : {"convert", "view"}) {
        for (const std::string value : {"0", "-2", "x", "3.5", "100000", ""}) {
            SCOPED_TRACE(command + " --threads '" + value + "'");
            std::vector<std::string> arguments = {command, rgb, scratch.file("bad.png"), "--size", "30x20", "--threads"};
            if (!value.empty())
                arguments.push_back(value);
            const ImgoTest::ProgramResult result = run(arguments);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_NE(result.err.find("--threads needs a"), std::string::npos) << result.err;
        }
    }
    const ImgoTest::ProgramResult badEnvironment = ImgoTest::runProgram(
        {PIXMERE_TOOL, "convert", rgb, scratch.file("env2.png"), "--size", "30x20"},
        {{"TMPDIR", scratch.path()}, {"PIXMERE_REGISTRY", scratch.file("registry.ini")}, {"PIXMERE_THREADS", "many"}},
        scratch.path());
    EXPECT_EQ(badEnvironment.exitCode, 2);
    EXPECT_NE(badEnvironment.err.find("PIXMERE_THREADS needs a"), std::string::npos) << badEnvironment.err;
}

TEST_F(PixmereThreadsTest, TheBudgetBoundsTheProcessAtEveryThreadCount)
{
    // 4000 x 3000 RGB: one row of 256-pixel tiles takes 16 x 256 KiB = 4 MiB, so a 12 MiB
    // budget holds two workers' tile rows and their band buffers, not eight.
    constexpr int kBudget = 12;
    const auto fill = [](int y, unsigned char* b, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>((i * 3 + y * 5) ^ (y >> 3));
    };
    ToolTest::writePng(scratch.file("big.png"), Imgo::RgbModel(24), Imgo::Size(4000, 3000), {}, fill);
    ToolTest::writePng(scratch.file("tiny.png"), Imgo::RgbModel(24), Imgo::Size(8, 8), {}, fill);
    const ImgoTest::ProgramResult tiny = run({"--memory", std::to_string(kBudget), "convert", scratch.file("tiny.png"),
                                              scratch.file("tiny-out.png"), "--size", "4x4", "--quiet"});
    ASSERT_EQ(tiny.exitCode, 0) << tiny.err;
    std::string first;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string out = scratch.file("big-" + std::to_string(threads) + ".png");
        const ImgoTest::ProgramResult result =
            run({"--memory", std::to_string(kBudget), "convert", scratch.file("big.png"), out, "--size", "1500x1100",
                 "--threads", std::to_string(threads), "--quiet"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (first.empty())
            first = bytes(out);
        else
            EXPECT_TRUE(bytes(out) == first);
        // The budget, the fixed cost, and the working rows of reader, resampler and writer
        // (some 30 KB each here), which the budget does not cover. Under AddressSanitizer the
        // resident size also holds its shadow memory and the freed blocks it keeps per thread,
        // which grow with the thread count: there only the bytes are compared.
        constexpr long kWorkingRowsKiB = 2048;
        if (!kUnderAddressSanitizer) {
            EXPECT_LT(result.maxResidentKiB, kBudget * 1024 + tiny.maxResidentKiB + kWorkingRowsKiB)
                << "tiny run " << tiny.maxResidentKiB << " KiB";
        }
    }
}

// A damaged input is the reader's failure at every thread count: the workers' bands carry
// it to the writer's thread, where it is still told as the reader's.
TEST_F(PixmereThreadsTest, DamagedInputsBlameTheReaderAtEveryThreadCount)
{
    // A tiled, deflated RGB TIFF with junk over the middle of its tile data: its tiles are
    // decoded only as the bands ask for them.
    const std::string tiled = scratch.file("damaged-tiles.tif");
    {
        TIFF* tif = TIFFOpen(tiled.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        const int width = 613, height = 1477, edge = 128;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, edge);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, edge);
        std::vector<unsigned char> tile(std::size_t(edge) * edge * 3);
        for (int y = 0; y < height; y += edge)
            for (int x = 0; x < width; x += edge) {
                for (std::size_t i = 0; i < tile.size(); ++i)
                    tile[i] = static_cast<unsigned char>(i * 7 + std::size_t(x + y));
                ASSERT_GT(TIFFWriteTile(tif, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0), 0);
            }
        TIFFClose(tif);
        std::FILE* f = std::fopen(tiled.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, size / 2, SEEK_SET);
        const std::vector<unsigned char> junk(4096, 0xA5);
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    // A PNG cut in half: its rows fail while the resize or rotation is built.
    const std::string cut = scratch.file("cut.png");
    {
        const std::string whole = bytes(scratch.file("rgb.png"));
        std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    for (const std::string& input : {tiled, cut}) {
        for (const std::vector<std::string>& transform :
             {std::vector<std::string>{"--size", "229x901"}, std::vector<std::string>{"--rotate", "17.5"}}) {
            for (int threads : {1, 8}) {
                SCOPED_TRACE(input.substr(input.rfind('/') + 1) + " " + transform[0] + " " +
                             std::to_string(threads) + " threads");
                std::vector<std::string> arguments = {"convert", input, scratch.file("damaged-out.png")};
                arguments.insert(arguments.end(), transform.begin(), transform.end());
                arguments.insert(arguments.end(), {"--threads", std::to_string(threads), "--quiet", "--force"});
                const ImgoTest::ProgramResult result = run(arguments);
                EXPECT_EQ(result.exitCode, 1) << result.err;
                EXPECT_NE(result.err.find(input == tiled ? "cannot read the pixels of" : "Corrupt image file"),
                          std::string::npos)
                    << result.err;
                EXPECT_EQ(result.err.find("writer failed"), std::string::npos) << result.err;
            }
        }
    }
}

}  // namespace
