// pixmere --memory: the budget reaches the session before any image is opened, the
// output does not depend on it, and a small budget keeps the process small.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

class PixmereMemoryTest : public ToolTest::PixmereTest {};

void put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A top-down 24-bit BMP written by hand, as large as wanted without holding it: its rows
// reach the writer through the session's read-ahead buffers. Every pixel depends on its
// position, so a misplaced band shows in the output.
bool writeBmp(const std::string& path, int width, int height)
{
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) & ~3u;
    std::vector<unsigned char> header;
    header.push_back('B');
    header.push_back('M');
    put32(header, std::uint32_t(54 + std::uint64_t(stride) * height));
    put32(header, 0);
    put32(header, 54);
    put32(header, 40);
    put32(header, std::uint32_t(width));
    put32(header, std::uint32_t(-height));  // negative: rows top first
    put16(header, 1);
    put16(header, 24);
    put32(header, 0);
    put32(header, stride * std::uint32_t(height));
    put32(header, 2835);
    put32(header, 2835);
    put32(header, 0);
    put32(header, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<unsigned char> row(stride, 0);
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x + y);
            row[x * 3 + 1] = static_cast<unsigned char>((x >> 8) ^ y);
            row[x * 3 + 2] = static_cast<unsigned char>(x ^ (y >> 8));
        }
        ok = std::fwrite(row.data(), 1, stride, file) == stride;
    }
    return std::fclose(file) == 0 && ok;
}

// FNV-1a of a file's bytes: outputs of a gigabyte are compared without keeping two.
std::uint64_t fileHash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(block[std::size_t(i)])) * 1099511628211ull;
    }
    return hash;
}

TEST_F(PixmereMemoryTest, WrongBudgetsAreUsageErrors)
{
    const std::string sample = PIXMERE_SAMPLE;
    const std::vector<std::vector<std::string>> cases = {
        {"--memory", "0", "info", sample},        {"--memory", "abc", "info", sample},
        {"--memory", "-5", "info", sample},       {"--memory", "16MiB", "info", sample},
        {"--memory", "2097152", "info", sample},  {"--memory", "99999999999", "info", sample},
        {"--memory"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.size() > 1 ? arguments[1] : "(no value)");
        const ImgoTest::ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_EQ(result.err.rfind("pixmere: --memory ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("(usage: pixmere [--memory MiB] COMMAND [ARGUMENTS])"), std::string::npos)
            << result.err;
    }
}

TEST_F(PixmereMemoryTest, TheBudgetIsInEffectForEveryCommand)
{
    const ImgoTest::ProgramResult info = run({"--memory", "24", "info", PIXMERE_SAMPLE});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nmemory: read-ahead budget 24 MiB, peak resident "), std::string::npos) << info.out;

    const ImgoTest::ProgramResult formats = run({"--memory", "24", "formats"});
    EXPECT_EQ(formats.exitCode, 0) << formats.err;
    EXPECT_EQ(formats.out, run({"formats"}).out);

    // A convert that goes through the paging file reports its peak resident memory, which is
    // the one the system measured for the process.
    ASSERT_TRUE(writeBmp(scratch.file("in.bmp"), 3000, 2000));
    const ImgoTest::ProgramResult convert =
        run({"--memory", "24", "convert", scratch.file("in.bmp"), scratch.file("out.bmp"), "--verbose"});
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    const std::string prefix = "\nmemory: read-ahead budget 24 MiB, peak resident ";
    const std::size_t line = convert.out.find(prefix);
    ASSERT_NE(line, std::string::npos) << convert.out;
    const long peakKiB = std::stol(convert.out.substr(line + prefix.size()));
    EXPECT_GT(peakKiB, 0) << convert.out;
    EXPECT_LE(peakKiB, convert.maxResidentKiB) << convert.out;
    // Without --verbose the line is not printed.
    const ImgoTest::ProgramResult quiet =
        run({"--memory", "24", "convert", scratch.file("in.bmp"), scratch.file("out2.bmp")});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("memory:"), std::string::npos) << quiet.out;
}

TEST_F(PixmereMemoryTest, ABudgetBelowOneTileRowIsRefusedNamingTheLeast)
{
    ASSERT_TRUE(writeBmp(scratch.file("wide.bmp"), 60000, 4));
    const ImgoTest::ProgramResult result =
        run({"--memory", "1", "convert", scratch.file("wide.bmp"), scratch.file("out.bmp")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("--memory 1 is below what one tile row of"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("needs: at least "), std::string::npos) << result.err;
    EXPECT_FALSE(std::ifstream(scratch.file("out.bmp")).good());
    const long least = std::stol(result.err.substr(result.err.find("at least ") + 9));
    EXPECT_GT(least, 1);
    // The least value named is enough.
    const ImgoTest::ProgramResult enough =
        run({"--memory", std::to_string(least), "convert", scratch.file("wide.bmp"), scratch.file("out.bmp")});
    EXPECT_EQ(enough.exitCode, 0) << enough.err;
}

TEST_F(PixmereMemoryTest, AHugeImageConvertsTheSameUnderSmallAndLargeBudgets)
{
    // One row of 256 x 256 tiles of a 20000-pixel-wide RGB image (four bytes a pixel)
    // takes 79 x 256 KiB = 19.75 MiB: 20 MiB is the least budget it is allowed.
    constexpr int kSmallBudget = 20;
    // The input and one output take 1.2 GB each, and the paging file some more.
    struct statvfs disk {};
    if (statvfs(scratch.path().c_str(), &disk) == 0 &&
        (unsigned long long)disk.f_bavail * disk.f_frsize < 4ull * 1024 * 1024 * 1024)
        GTEST_SKIP() << "less than 4 GiB free beside " << scratch.path();
    // The fixed cost of the process: the same convert of a tiny image.
    ASSERT_TRUE(writeBmp(scratch.file("tiny.bmp"), 8, 8));
    const ImgoTest::ProgramResult tiny = run({"--memory", std::to_string(kSmallBudget), "convert",
                                              scratch.file("tiny.bmp"), scratch.file("tiny-out.bmp")});
    ASSERT_EQ(tiny.exitCode, 0) << tiny.err;

    const std::string input = scratch.file("huge.bmp");
    ASSERT_TRUE(writeBmp(input, 20000, 20000));
    const std::string output = scratch.file("out.bmp");
    const ImgoTest::ProgramResult refused = run({"--memory", "16", "convert", input, output});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("at least 20 MiB"), std::string::npos) << refused.err;

    const ImgoTest::ProgramResult small =
        run({"--memory", std::to_string(kSmallBudget), "convert", input, output, "--verbose"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const std::uint64_t smallHash = fileHash(output);
    std::remove(output.c_str());
    const ImgoTest::ProgramResult large = run({"--memory", "256", "convert", input, output, "--verbose"});
    ASSERT_EQ(large.exitCode, 0) << large.err;
    std::remove(input.c_str());
    EXPECT_EQ(fileHash(output), smallHash);
    EXPECT_GT(std::ifstream(output, std::ios::binary | std::ios::ate).tellg(), 20000ll * 20000 * 3);
    std::remove(output.c_str());
    // Resident memory stays within the budget, the fixed cost, and the working rows of reader
    // and writer (80 KB each here), which the read-ahead budget does not cover: 2 MiB allows
    // some two dozen of them.
    ASSERT_NE(small.out.find("memory: read-ahead budget 20 MiB, peak resident "), std::string::npos) << small.out;
    constexpr long kWorkingRowsKiB = 2048;
    EXPECT_LT(small.maxResidentKiB, kSmallBudget * 1024 + tiny.maxResidentKiB + kWorkingRowsKiB)
        << "tiny run " << tiny.maxResidentKiB << " KiB; " << small.out;
}

}  // namespace
