// Files that look like Arc/Info grids but that the grid codecs do not recognise are told
// as such, with the check they fail, rather than as files of no format; recognised ASCII
// grids without pixels say why; grids that are whole open however short they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs/baigrid_test_support.h"
#include "tool_test_support.h"

namespace {

// Adds nothing to its base, which supplies run and scratch; the separate type gives these tests
// their own suite name.
class PixmereGridMessagesTest : public ToolTest::PixmereTest {};

TEST_F(PixmereGridMessagesTest, AsciiGridsThatFailACheckSayWhich)
{
    // The long row pads its header with 1100 spaces: 39 characters of text come first, so the line
    // break falls at offset 1139 and cellsize starts at 1140, past the 1024 bytes its message
    // names.
    const struct {
        // Doubles as the file stem and the label in failure messages, so keep it unique within the
        // table.
        const char* name;
        std::string text;
        const char* says;  // nullptr: the grid opens
    } kCases[] = {
        {"one-cell", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n7\n", nullptr},
        {"crlf-centre", "NCOLS 2\r\nNROWS 1\r\nXLLCENTER 1\r\nYLLCENTER 2\r\nCELLSIZE 1\r\n1 2\r\n\r\n", nullptr},
        {"no-cellsize", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\n1 2\n", "whose header has no cellsize"},
        {"ncols-only", "NCOLS 5\n", "whose header has no nrows or cellsize"},
        {"half-pairs", "ncols 2\nnrows 1\nxllcorner 0\nyllcenter 0\ncellsize 1\n1 2\n",
         "whose header has neither an xllcorner/yllcorner nor an xllcenter/yllcenter pair"},
        {"header-beyond-1024-bytes", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0" + std::string(1100, ' ') +
                                         "\ncellsize 1\n1 2\n",
         "whose header has no cellsize in its first 1024 bytes"},
    };
    for (const auto& k : kCases) {
        const std::string path = scratch.file(std::string(k.name) + ".asc");
        BAIGridTest::writeText(path, k.text);
        const ImgoTest::ProgramResult result = run({"info", path});
        // This branch has to end in continue: the checks below build a std::string from says,
        // which is undefined for a null pointer.
        if (k.says == nullptr) {
            EXPECT_EQ(result.exitCode, 0) << k.name << ": " << result.err;
            EXPECT_NE(result.out.find("format: Arc/Info ASCII Grid"), std::string::npos) << k.name << result.out;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << k.name;
        // A substring match, so the path before the phrase and any words after it are left open. A
        // says text that is the beginning of a longer message would match that one too.
        EXPECT_NE(result.err.find("is an Arc/Info ASCII grid " + std::string(k.says)), std::string::npos)
            << k.name << ": " << result.err;
        // The specific message must replace the general one, not merely accompany it.
        EXPECT_EQ(result.err.find("registered format"), std::string::npos) << k.name << ": " << result.err;
    }
    // Text that is no grid keeps the plain answer.
    const std::string other = scratch.file("notes.asc");
    BAIGridTest::writeText(other, "nothing to see\n");
    EXPECT_NE(run({"info", other}).err.find("is not a file of any registered format"), std::string::npos);
}

TEST_F(PixmereGridMessagesTest, RecognisedAsciiGridsWithoutPixelsSayWhy)
{
    // Follows ncols and nrows in each row, so the headers have a cellsize and a complete corner
    // pair and the refusal comes from the sizes, the doubled pair or the cells.
    const std::string corner = "xllcorner 0\nyllcorner 0\ncellsize 1\n";
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } kCases[] = {
        {"nrows-0", "ncols 2\nnrows 0\n" + corner + "1 2\n", "nrows is 0"},
        {"ncols-negative", "ncols -4\nnrows 2\n" + corner + "1 2\n", "ncols is -4"},
        {"both-pairs", "ncols 2\nnrows 1\n" + corner + "xllcenter 0\nyllcenter 0\n1 2\n",
         "its header has both an xllcorner/yllcorner and an xllcenter/yllcenter pair"},
        {"no-cells", "ncols 2\nnrows 1\n" + corner, "no line of cells follows its header"},
        {"cut-after-row-3", "ncols 3\nnrows 10\n" + corner + "1 2 3\n4 5 6\n7 8 9\n1\n",
         "the data ends after row 3 of 10"},
        {"cut-in-row-1", "ncols 3\nnrows 10\n" + corner + "1 2\n", "the data ends in row 1 of 10"},
        {"all-void", "ncols 2\nnrows 2\n" + corner + "NODATA_value -9999\n-9999 -9999\n-9999 -9999\n",
         "every cell is the no-data value -9999"},
    };
    // With 3 columns, nine values fill three rows and the lone tenth leaves row 4 incomplete,
    // hence "after row 3 of 10". Two values do not complete even the first row, hence "in row 1".
    for (const auto& k : kCases) {
        const std::string path = scratch.file(std::string(k.name) + ".asc");
        BAIGridTest::writeText(path, k.text);
        const ImgoTest::ProgramResult result = run({"convert", path, scratch.file(std::string(k.name) + ".png")});
        EXPECT_EQ(result.exitCode, 1) << k.name;
        // The closing parenthesis pins the end of the reason, so extra words after it fail the
        // test.
        EXPECT_NE(result.err.find("frame 0 is 0 x 0 (" + std::string(k.says) + ")"), std::string::npos)
            << k.name << ": " << result.err;
        // A refused conversion must leave no output file behind.
        EXPECT_FALSE(std::filesystem::exists(scratch.file(std::string(k.name) + ".png"))) << k.name;
    }
}

TEST_F(PixmereGridMessagesTest, CoveragesThatFailACheckNameTheFile)
{
    BAIGridTest::Coverage c;
    c.minimum = c.maximum = 3;
    c.tiles = {BAIGridTest::intTile(0, {3}, {})};
    const struct {
        const char* name;
        const char* file;
        // Read only when remove is false. Five bytes, for instance, cannot hold the seven
        // characters of GRID1.2.
        std::size_t keep;  // bytes left of it
        bool remove;
        const char* says;
    } kCases[] = {
        {"no-statistics", "sta.adf", 0, true, "without a readable sta.adf"},
        {"short-bounds", "dblbnd.adf", 20, false, "whose dblbnd.adf is shorter than its 32 bytes of bounds"},
        {"header-cut", "hdr.adf", 5, false, "whose hdr.adf does not begin with GRID1.2"},
        {"no-index", "w001001x.adf", 0, true, "without a readable w001001x.adf"},
        {"tile-file-cut", "w001001.adf", 4, false, "whose w001001.adf does not begin with the grid file signature"},
    };
    // Each case writes the coverage into its own directory before damaging one file, so no damage
    // carries over to the next case.
    for (const auto& k : kCases) {
        const std::string cov = scratch.file(k.name);
        c.write(cov);
        if (k.remove)
            std::filesystem::remove(cov + "/" + k.file);
        else
            std::filesystem::resize_file(cov + "/" + k.file, k.keep);
        // The complaint must be the same whether the user names the directory, the header or the
        // tile file.
        for (const std::string& path : {cov, cov + "/hdr.adf", cov + "/w001001.adf"}) {
            // A file the case has removed cannot be opened by name, but the directory is tried
            // regardless.
            if (!std::filesystem::exists(path) && path != cov)
                continue;
            const ImgoTest::ProgramResult result = run({"info", path});
            EXPECT_EQ(result.exitCode, 1) << path;
            EXPECT_NE(result.err.find("is an Arc/Info binary grid coverage " + std::string(k.says)), std::string::npos)
                << path << ": " << result.err;
        }
    }
    // A whole coverage opens by each of its files, also when they are named in upper case.
    const std::string cov = scratch.file("UPPER");
    c.write(cov);
    for (const char* name : {"hdr.adf", "dblbnd.adf", "sta.adf", "w001001.adf", "w001001x.adf"}) {
        std::string big(name);
        // Only a to z move down by 32; digits and the dot stay, so w001001x.adf becomes
        // W001001X.ADF.
        for (char& ch : big)
            ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        std::filesystem::rename(cov + "/" + name, cov + "/" + big);
    }
    // The empty name opens the directory itself. All five files are already renamed, so whichever
    // one is given, its companions have upper-case names too.
    for (const char* name : {"", "/HDR.ADF", "/DBLBND.ADF", "/STA.ADF", "/W001001.ADF", "/W001001X.ADF"}) {
        const ImgoTest::ProgramResult result = run({"info", cov + name});
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
        EXPECT_NE(result.out.find("frame 0: 4 x 2"), std::string::npos) << name << ": " << result.out;
    }
}

}  // namespace
