// The kit's JPEG 2000 decoding against GDAL's: files written by GDAL's JPEG 2000
// driver decode to the values GDAL reads back, and a world file beside them gives
// GDAL's geotransform. Skipped without gdal-bin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ecwkit/ncs_file_view.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

namespace {

// Both programs are needed: one writes and decodes the rasters, the other reports the
// geotransform. The paths are the same absolute ones the tests run.
bool haveGdal()
{
    return access("/usr/bin/gdal_translate", X_OK) == 0 && access("/usr/bin/gdalinfo", X_OK) == 0;
}

// A file that cannot be opened gives an empty string, so callers check the size before they index
// into it. The extra parentheses keep the line from being parsed as a function declaration.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A band-interleaved-by-line raster with its ".hdr", which GDAL reads as input.
void writeRaw(const std::string& stem, int width, int height, int bands, int bits, unsigned seed)
{
    std::string data;
    const int bytes = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < bands; ++b)
            for (int x = 0; x < width; ++x) {
                // The terms give neighbouring columns, rows and bands different values, so swapped
                // samples show up. With seed 5 in band 0, x = 9 and y = 1 give 301 ^ 1 = 300, of
                // which an 8-bit raster keeps the low byte, 44.
                unsigned v = (unsigned(x) * 31u + unsigned(y) * 17u + unsigned(b) * 97u + seed) ^ (unsigned(x * y) >> 3);
                // Multiplying by 257 repeats a byte in both halves, and adding x makes the halves
                // differ. For v = 36 and x = 1 the result is 9253 = 0x2425, so reading the wrong
                // byte would be noticed.
                if (bits == 16)
                    v = v * 257u + unsigned(x);
                // The low byte goes first, which is what "BYTEORDER I" in the header declares.
                for (int k = 0; k < bytes; ++k)
                    data.push_back(static_cast<char>(v >> (8 * k)));
            }
    // The stream is a temporary that closes at the end of the statement, so the raster is complete
    // before a GDAL program opens it.
    std::ofstream(stem + ".bil", std::ios::binary) << data;
    std::ofstream(stem + ".hdr") << "BYTEORDER I\nLAYOUT BIL\nNROWS " << height << "\nNCOLS " << width
                                 << "\nNBANDS " << bands << "\nNBITS " << bits << "\nPIXELTYPE UNSIGNEDINT\n";
}

class EcwKitGdalTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests themselves need no check
    // for the programs.
    void SetUp() override
    {
        if (!haveGdal())
            GTEST_SKIP() << "gdal-bin is not installed";
    }
    // GDAL_PAM_ENABLED=NO stops GDAL from writing ".aux.xml" side files, which could otherwise
    // feed metadata into later reads of the same raster.
    ImgoTest::ProgramResult run(const std::vector<std::string>& arguments)
    {
        return ImgoTest::runProgram(arguments, {{"GDAL_PAM_ENABLED", std::string("NO")}}, scratch_.path());
    }
    ImgoTest::ScratchDirectory scratch_;
};

TEST_F(EcwKitGdalTest, FilesWrittenByGdalDecodeToGdalsValues)
{
    // The sizes are mostly not multiples of a power of two. "blocks2048" exceeds its block size
    // both ways, 2300 and 2100 against 2048, and so has 2 x 2 tiles, three of them partial.
    const struct {
        const char* name;
        int width, height, bands, bits;
        std::vector<std::string> options;
    } cases[] = {
        {"gray", 300, 200, 1, 8, {}},
        {"rgb", 257, 130, 3, 8, {}},
        {"rgba", 190, 77, 4, 8, {"-co", "ALPHA=YES"}},
        {"gray16", 150, 90, 1, 16, {}},
        {"blocks2048", 2300, 2100, 1, 8, {"-co", "BLOCKXSIZE=2048", "-co", "BLOCKYSIZE=2048"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = scratch_.file(c.name);
        writeRaw(stem, c.width, c.height, c.bands, c.bits, 5);
        // The reversible transform at quality 100 is lossless, which is why the samples below can
        // be compared for equality and not within a tolerance.
        std::vector<std::string> encode = {"/usr/bin/gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co",
                                           "QUALITY=100", "-co", "REVERSIBLE=YES"};
        encode.insert(encode.end(), c.options.begin(), c.options.end());
        encode.push_back(stem + ".bil");
        encode.push_back(stem + ".jp2");
        ASSERT_EQ(run(encode).exitCode, 0);
        // GDAL's own decoding of the JPEG 2000 file is the reference, not the raster that went in,
        // so the test compares two decoders on the same input.
        const ImgoTest::ProgramResult decode =
            run({"/usr/bin/gdal_translate", "-q", "-of", "EHdr", stem + ".jp2", stem + "-gdal.bil"});
        ASSERT_EQ(decode.exitCode, 0) << decode.err;
        const std::string reference = readFile(stem + "-gdal.bil");
        const int bytes = c.bits / 8;
        // The row pointers below are computed from these dimensions, so a short file has to stop
        // the test here. For "gray16" the size is 150 * 90 * 1 * 2 = 27000 bytes.
        ASSERT_EQ(reference.size(), std::size_t(c.width) * c.height * c.bands * bytes);

        CNCSFile file;
        const std::string path = stem + ".jp2";
        // The path is widened byte by byte, which is right for ASCII names only.
        ASSERT_TRUE(file.Open(std::u16string(path.begin(), path.end()).c_str(), false, false).ok());
        const NCSFileViewFileInfoEx* info = file.GetFileInfo();
        ASSERT_EQ(info->width, unsigned(c.width));
        ASSERT_EQ(info->height, unsigned(c.height));
        ASSERT_EQ(info->bandCount, c.bands);
        EXPECT_EQ(info->bands[0].bits, c.bits);
        std::vector<std::uint32_t> bands;
        for (int b = 0; b < c.bands; ++b)
            bands.push_back(std::uint32_t(b));
        // The view is as large as the image, so no scaling takes place. The corners are inclusive,
        // hence the width - 1 and height - 1.
        ASSERT_TRUE(file.SetView(c.bands, bands.data(), c.width, c.height, 0, 0, c.width - 1, c.height - 1).ok());
        std::vector<std::uint8_t> line(std::size_t(c.width) * c.bands);
        std::vector<std::uint8_t*> lines;
        // Each band gets its own stretch of the one buffer, band b starting at b * width. That is
        // the order of a band-interleaved row, so line can be compared with GDAL's row index by
        // index.
        for (int b = 0; b < c.bands; ++b)
            lines.push_back(line.data() + std::size_t(b) * c.width);
        for (int y = 0; y < c.height; ++y) {
            ASSERT_TRUE(file.ReadLineBIL(lines.data()).ok()) << y;
            // GDAL's rows are band-interleaved too; 16-bit values keep their top byte.
            const unsigned char* row =
                reinterpret_cast<const unsigned char*>(reference.data()) + std::size_t(y) * c.width * c.bands * bytes;
            for (std::size_t i = 0; i < line.size(); ++i) {
                // With the low byte first, 0x2425 is stored as 0x25 0x24, so the top byte of
                // sample i is at 2 * i + 1.
                const unsigned expected = bytes == 2 ? row[2 * i + 1] : row[i];
                ASSERT_EQ(line[i], expected) << "row " << y << " sample " << i;
            }
        }
    }
}

// 16-bit gray written by GDAL as UInt16 and Int16: the 16-bit lines give GDAL's values,
// negative elevations included.
TEST_F(EcwKitGdalTest, SixteenBitLinesGiveGdalsValues)
{
    for (const bool isSigned : {false, true}) {
        SCOPED_TRACE(isSigned ? "Int16" : "UInt16");
        const int width = 70, height = 45;
        const std::string stem = scratch_.file(isSigned ? "int16" : "uint16");
        std::string data;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The signed values run from -30000 to 29999 and the unsigned ones stay below
                // 65536, so both fit 16 bits. For x = 1 and y = 0 the signed value is 911 - 30000
                // = -29089.
                const int v = isSigned ? (x * 911 + y * 357) % 60000 - 30000 : (x * 977 + y * 431) % 65536;
                // Masking a negative value gives its two's complement bytes: -29089 has the
                // pattern 0x8E5F and is stored as 0x5F 0x8E.
                data.push_back(static_cast<char>(v & 0xFF));
                data.push_back(static_cast<char>((v >> 8) & 0xFF));
            }
        std::ofstream(stem + ".bil", std::ios::binary) << data;
        std::ofstream(stem + ".hdr") << "BYTEORDER I\nLAYOUT BIL\nNROWS " << height << "\nNCOLS " << width
                                     << "\nNBANDS 1\nNBITS 16\nPIXELTYPE " << (isSigned ? "SIGNEDINT" : "UNSIGNEDINT")
                                     << "\n";
        ASSERT_EQ(run({"/usr/bin/gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co", "QUALITY=100", "-co",
                       "REVERSIBLE=YES", stem + ".bil", stem + ".jp2"})
                      .exitCode,
                  0);
        ASSERT_EQ(run({"/usr/bin/gdal_translate", "-q", "-of", "EHdr", stem + ".jp2", stem + "-gdal.bil"}).exitCode, 0);
        const std::string reference = readFile(stem + "-gdal.bil");
        ASSERT_EQ(reference.size(), std::size_t(width) * height * 2);

        CNCSFile file;
        const std::string path = stem + ".jp2";
        ASSERT_TRUE(file.Open(std::u16string(path.begin(), path.end()).c_str(), false, false).ok());
        const NCSFileViewFileInfoEx* info = file.GetFileInfo();
        ASSERT_EQ(info->bandCount, 1);
        EXPECT_EQ(info->bands[0].bits, 16);
        EXPECT_EQ(info->bands[0].isSigned, isSigned ? 1 : 0);
        const std::uint32_t band = 0;
        ASSERT_TRUE(file.SetView(1, &band, width, height, 0, 0, width - 1, height - 1).ok());
        std::vector<std::uint16_t> line(static_cast<std::size_t>(width));
        std::uint16_t* lines[1] = {line.data()};
        for (int y = 0; y < height; ++y) {
            // The 16-bit lines are unsigned even for a signed band, so the comparison is of bit
            // patterns: -29089 appears as 36447 on both sides.
            ASSERT_TRUE(file.ReadLineBIL16(lines).ok()) << y;
            const unsigned char* row = reinterpret_cast<const unsigned char*>(reference.data()) + std::size_t(y) * width * 2;
            for (int x = 0; x < width; ++x) {
                // GDAL's EHdr output is in the machine's order, as ours.
                std::uint16_t expected = 0;
                // Copying the two bytes avoids reading a 16-bit value through a pointer into
                // character data.
                std::memcpy(&expected, row + 2 * x, 2);
                ASSERT_EQ(line[std::size_t(x)], expected) << "row " << y << " column " << x;
            }
        }
    }
}

TEST_F(EcwKitGdalTest, WorldFileGivesGdalsGeotransform)
{
    const std::string stem = scratch_.file("geo");
    writeRaw(stem, 64, 48, 1, 8, 1);
    ASSERT_EQ(run({"/usr/bin/gdal_translate", "-q", "-of", "JP2OpenJPEG", stem + ".bil", stem + ".jp2"}).exitCode, 0);
    // The six lines are the x cell size, two rotations, the y cell size and the centre of the
    // upper left cell. The corner lies half a cell away: 350000.125 - 0.125 = 350000 and
    // 5800000.25 + 0.25 = 5800000.5.
    std::ofstream(stem + ".j2w") << "0.25\n0\n0\n-0.5\n350000.125\n5800000.25\n";
    const ImgoTest::ProgramResult info = run({"/usr/bin/gdalinfo", "-json", stem + ".jp2"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const std::size_t at = info.out.find("\"geoTransform\"");
    ASSERT_NE(at, std::string::npos) << info.out;
    std::string numbers = info.out.substr(info.out.find('[', at) + 1);
    numbers = numbers.substr(0, numbers.find(']'));
    // Turning the commas into blanks lets the stream read six numbers in a row without a JSON
    // parser.
    for (char& ch : numbers)
        if (ch == ',' || ch == '\n')
            ch = ' ';
    std::istringstream in(numbers);
    // The classic locale keeps '.' as the decimal point whatever global locale the test process
    // has.
    in.imbue(std::locale::classic());
    double transform[6] = {};
    for (double& v : transform)
        ASSERT_TRUE(in >> v) << numbers;

    CNCSFile file;
    const std::string path = stem + ".jp2";
    ASSERT_TRUE(file.Open(std::u16string(path.begin(), path.end()).c_str(), false, false).ok());
    const NCSFileViewFileInfoEx* record = file.GetFileInfo();
    // GDAL orders the transform as origin x, cell width, rotation, origin y, rotation, cell
    // height, so places 0, 1, 3 and 5 have counterparts in the record.
    EXPECT_DOUBLE_EQ(record->fOriginX, transform[0]);
    EXPECT_DOUBLE_EQ(record->fCellIncrementX, transform[1]);
    EXPECT_DOUBLE_EQ(record->fOriginY, transform[3]);
    EXPECT_DOUBLE_EQ(record->fCellIncrementY, transform[5]);
}

}  // namespace
