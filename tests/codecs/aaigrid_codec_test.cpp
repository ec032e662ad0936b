// The ASCII grid codec on grids written by the tests: recognition and header keys, the
// cell type, rows and the row table, hostile headers, properties and side files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "aaigrid_test_support.h"
#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/format_codec_library.h"
#include "codec/grid_codec_skeleton.h"
#include "runtime/text_encoding.h"

namespace {

using AAIGridTest::gridText;
using AAIGridTest::header;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using Imgo::FormatCodecPropertyInterface;
using Imgo::FormatCodecSampleFormatProperty;
namespace Grid = Imgo::GridCodec;

// The body is empty because the helpers the tests share (codec, dir, write, open and cells) come
// from GridTest. GoogleTest builds a new fixture object for each TEST_F, so a test writes the
// grids it reads and does not build on files left by another.
class AAIGridCodecTest : public AAIGridTest::GridTest {};

// findHeaderKey answers with the position of the first token that is a leading part of the key, or
// -1. Positions count tokens, not bytes: "ncolsx 5 ncols 6" splits into ncolsx, 5, ncols, 6, and
// the answer is 2.
TEST(AAIGridHeaderKeys, TokensMatchWhenTheyBeginTheKeyWithoutRegardToCase)
{
    const struct {
        const char* text;
        const char* key;
        int index;
    } kCases[] = {
        {"NCOLS 5", "ncols", 0},
        {"ncols 5", "ncols", 0},
        {"ncolsx 5 ncols 6", "ncols", 2},         // a longer token never matches
        {"NODATA -1", "NODATA_value", 0},         // a leading part does
        {"nodata_VALUE -1", "NODATA_value", 0},
        {"5 6 nrows 3", "nrows", 2},
        {"ncols 5", "nrows", -1},
        {"\xc3\xa9 n", "ncols", 1},               // bytes above 127 never match
        {"a\tb\r\nnrows\n\n 7", "nrows", 2},
        {"nrows\0 7", "ncols", -1},               // the text ends at its first NUL
    };
    for (const auto& k : kCases) {
        // The length given runs past the terminator on purpose, so the tokenizer has to stop at
        // the NUL and not at the count. For "nrows\0 7" strlen is 5 and 5 + 3 = 8, which takes in
        // the 7 as well.
        const std::vector<std::string_view> tokens = tokenizeString(k.text, std::strlen(k.text) + 3);
        EXPECT_EQ(findHeaderKey(tokens, k.key), k.index) << k.text;
    }
    // The last table row cannot prove this alone, since ncols is absent whether or not the 7
    // becomes a token. Counting the tokens shows that the text after the NUL is dropped.
    EXPECT_EQ(tokenizeString("nrows\0 7", 8).size(), 1u);
}

// Both readers take the longest leading part that fits their type and ignore the rest, so one text
// can give two different values: "1e3" is 1 as an integer and 1000 as a real, and "0x10" is 0 and
// 16. Text without a leading number gives 0, with no error reported.
TEST(AAIGridNumbers, ReadAsTheCLibraryReadsThem)
{
    // The integer column also fixes what happens outside 32 bits: 99999999999 and its negative
    // stop at the int32 limits and do not wrap, while the real column keeps the full value. A real
    // too large for a double becomes infinity.
    const struct {
        const char* text;
        std::int32_t integer;
        double real;
    } kCases[] = {
        {"12", 12, 12.0},
        {"12.7", 12, 12.7},
        {"-9999", -9999, -9999.0},
        {"+3", 3, 3.0},
        {"1e3", 1, 1000.0},
        {"abc", 0, 0.0},
        {"-", 0, 0.0},
        {"99999999999", std::numeric_limits<std::int32_t>::max(), 99999999999.0},
        {"-99999999999", std::numeric_limits<std::int32_t>::min(), -99999999999.0},
        {"1e999", 1, std::numeric_limits<double>::infinity()},
        {"0x10", 0, 16.0},
        {".5", 0, 0.5},
    };
    for (const auto& k : kCases) {
        // The length is passed beside the pointer because header and cell tokens are views into a
        // larger text and need not end in a NUL.
        EXPECT_EQ(gridAtoi(k.text, std::strlen(k.text)), k.integer) << k.text;
        EXPECT_EQ(gridAtof(k.text, std::strlen(k.text)), k.real) << k.text;
    }
}

// Recognition looks for ncols, nrows, cellsize and a complete corner or centre pair, each with a
// value. It is weaker than parsing: a header with both pairs is Decodable here, yet
// InvalidHeadersGiveAFrameWithoutSizeRowsOrProperties shows that its frame holds no grid.
TEST_F(AAIGridCodecTest, RecognitionNeedsAFullHeaderInTheFirst1024BytesOrTheWholeOfAShorterFile)
{
    const std::string cells = "1 2 3\n4 5 6\n";
    // Cases whose names begin with short stay below 1024 bytes and are judged on everything they
    // contain. In header-after-1024-bytes a good header follows 1030 line breaks, so it starts
    // outside the examined bytes. In half-pairs x is a corner and y a centre, and neither pair is
    // complete.
    const struct {
        const char* name;
        std::string text;
        Imgo::ImageFormatCodec::FormatDecodability answer;
    } kCases[] = {
        {"plain", gridText(header(3, 2), cells), AAIGridFormatCodec::Decodable},
        {"short-1000-bytes", gridText(header(3, 2), cells, 1000), AAIGridFormatCodec::Decodable},
        {"short-unpadded", header(3, 2) + cells, AAIGridFormatCodec::Decodable},
        {"short-without-cellsize", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\n1 2 3\n",
         AAIGridFormatCodec::NotThisFormat},
        {"short-key-without-value", "ncols", AAIGridFormatCodec::NotThisFormat},
        {"header-after-1024-bytes", std::string(1030, '\n') + header(3, 2) + cells, AAIGridFormatCodec::NotThisFormat},
        {"upper-case", gridText("NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\n", cells),
         AAIGridFormatCodec::Decodable},
        {"centre-pair", gridText("ncols 3\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n", cells),
         AAIGridFormatCodec::Decodable},
        {"both-pairs",
         gridText("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\nxllcenter 0\nyllcenter 0\ncellsize 1\n", cells),
         AAIGridFormatCodec::Decodable},
        {"half-pairs", gridText("ncols 3\nnrows 2\nxllcorner 0\nyllcenter 0\ncellsize 1\n", cells),
         AAIGridFormatCodec::NotThisFormat},
        {"no-cellsize", gridText("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\n", cells),
         AAIGridFormatCodec::NotThisFormat},
        {"longer-key", gridText("ncolsx 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n", cells),
         AAIGridFormatCodec::NotThisFormat},
        {"key-without-value", gridText(std::string(1050, ' ') + "ncols", ""), AAIGridFormatCodec::NotThisFormat},
        {"binary", std::string(2048, '\xff'), AAIGridFormatCodec::NotThisFormat},
    };
    for (const auto& k : kCases) {
        // The case name becomes the file name, so names must stay unique within a table or one
        // case would overwrite the file of another.
        const std::string path = write(std::string(k.name) + ".asc", k.text);
        EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), k.answer) << k.name;
    }
    const std::string missing = dir.file("missing.asc");
    // A file that cannot be read is answered as another format and raises nothing; only openImage,
    // tried next, reports it by an exception.
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(missing), nullptr), AAIGridFormatCodec::NotThisFormat);
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(missing);
    // ADD_FAILURE does not throw, so the handler runs only for the codec's own exception.
    // Exceptions are thrown as pointers and the catcher must delete them. The delete around
    // openImage frees the image should the call return one after all.
    try {
        delete codec.openImage(&file);
        ADD_FAILURE() << "an unopenable file opened";
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

// A centre pair names the middle of the lower left cell, and the property reports that cell's
// outer corner, half a cell lower on both axes: 100 - 10 / 2 = 95 and 50 - 10 / 2 = 45.
TEST_F(AAIGridCodecTest, CentreValuesGiveTheLowerLeftCorner)
{
    const std::string path =
        write("centre.asc", gridText("NCOLS 2\nNROWS 2\nXLLCENTER 100\nYLLCENTER 50\nCELLSIZE 10\n", "1 2\n3 4\n"));
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // getProperty hands its result to the caller, so it goes straight into a unique_ptr. The
    // pointer cast from it below owns nothing and is valid only as long as this one lives.
    std::unique_ptr<FormatCodecPropertyInterface> property(
        frame->getProperty(FormatCodecPropertyInterface::Correlation));
    auto* correlation = dynamic_cast<AAIGridCorrelationProperty*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d corner;
    correlation->getInsertionPoint(corner);
    EXPECT_EQ(corner.x, 95);
    EXPECT_EQ(corner.y, 45);
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_EQ(resolution.x, 10);
    EXPECT_EQ(resolution.y, 10);
}

// Headers that are recognised but describe no grid the codec can read: the frame opens
// and reports nothing, and nothing is read out of bounds.
TEST_F(AAIGridCodecTest, InvalidHeadersGiveAFrameWithoutSizeRowsOrProperties)
{
    // The counts fail in different ways. 600000000 columns fit an int, but at 4 bytes a cell the
    // row would take 2400000000 bytes, more than the int limit of 2147483647. A grid of void cells
    // alone fails because no value is left to decide the cell type. In
    // short-cells-beyond-the-file, 2 by 2 needs four values and the text has three.
    const struct {
        const char* name;
        std::string text;
    } kCases[] = {
        {"both-pairs", gridText("ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\nxllcenter 0\nyllcenter 0\ncellsize 1\n",
                                "1 2\n")},
        {"all-void", gridText(header(3, 2, 0, 0, 1, "-9999"), "-9999 -9999 -9999\n-9999 -9999 -9999\n")},
        {"all-void-without-nodata", gridText(header(2, 1), "ncols ncols\n")},
        {"nrows-0", gridText(header(3, 0), "1 2 3\n")},
        {"nrows-negative", gridText(header(3, -3), "1 2 3\n")},
        {"nrows-huge", gridText(header(3, 2147483647), "1 2 3\n")},
        {"ncols-0", gridText(header(0, 2), "1 2 3\n")},
        {"ncols-negative", gridText(header(-5, 2), "1 2 3\n")},
        {"ncols-row-bytes-overflow", gridText(header(600000000, 1), "1 2 3\n")},
        {"ncols-huge", gridText(header(2147483647, 1), "1 2 3\n")},
        {"cells-beyond-the-file", gridText(header(100, 100), "1 2 3\n", 5000)},
        {"value-too-long", gridText(header(2, 1), std::string(499, '7') + " 1\n")},
        {"no-data-line", gridText(header(2, 1), "", 1100)},
        // Short files are judged on the bytes they have.
        {"short-no-data-line", header(2, 1)},
        {"short-nrows-0", header(2, 0) + "1 2\n"},
        {"short-cells-beyond-the-file", header(2, 2) + "1 2 3\n"},
        {"short-all-void", header(2, 1, 0, 0, 1, "-1") + "-1 -1"},
        {"short-header-cut-in-a-key", header(2, 1) + "NODATA_va"},
    };
    for (const auto& k : kCases) {
        // Opening the file succeeds for these headers and the file still counts one frame. Callers
        // learn that there is no grid from the frame, not from a failed open.
        auto file = open(write(std::string(k.name) + ".asc", k.text));
        ASSERT_NE(file, nullptr) << k.name;
        EXPECT_EQ(file->numFrames(), 1) << k.name;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        // The starting -1 is a marker: getDataSize must leave both arguments untouched when the
        // frame has no grid, so a caller that starts from 0 would see 0 and not an error.
        int rows = -1, columns = -1;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, -1) << k.name;
        EXPECT_EQ(columns, -1) << k.name;
        // Null is the answer for a frame without a grid, so a caller has to test the iterator
        // before calling start on it.
        EXPECT_EQ(frame->newRowIterator(), nullptr) << k.name;
        EXPECT_EQ(frame->newPropertySetIterator(), nullptr) << k.name;
        EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::Correlation), nullptr) << k.name;
        EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::VoidData), nullptr) << k.name;
    }
}

// The scan compares texts, not numbers, and goes on over row ends until a value differs from the
// void text. That value alone sets the type for the whole grid; later cells are converted to it,
// even where this loses their fraction.
TEST_F(AAIGridCodecTest, TheFirstValueThatIsNotTheVoidTextDecidesTheCellType)
{
    using DMA = Imgo::DataModelAttributes;
    // With void text -9999, the cell -9999.0 is equal as a number but different as text, so it
    // decides the type and its point makes the grid float. In integer-truncates the 5 comes first,
    // so 12.7 is stored as 12 and -3.9 as -3, cut toward zero. In void-in-later-rows the scan
    // passes the whole of row 0 and stops at 3.5.
    const struct {
        const char* name;
        const char* nodata;
        std::string cells;
        DMA::DataModelType model;
        int bitsUsed;
        DMA::DataType type;
        // Cells are compared as raw 32-bit patterns, which lets one vector type serve both kinds
        // of grid. Integers are cast and floats go through bitsOf; a plain cast of 8.5 would give
        // 8 and not its pattern.
        std::vector<std::uint32_t> expected;
    } kCases[] = {
        {"integer", "-9999", "-9999 -9999 12\n7 8 9\n", DMA::Gray32i, 31, DMA::SignedInteger,
         {std::uint32_t(-9999), std::uint32_t(-9999), 12, 7, 8, 9}},
        {"float-by-void-text", "-9999", "-9999 -9999.0 12\n7 8.5 9\n", DMA::Gray32f, 32, DMA::Float,
         {bitsOf(-9999.0f), bitsOf(-9999.0f), bitsOf(12), bitsOf(7), bitsOf(8.5f), bitsOf(9)}},
        {"integer-truncates", "-1", "5 12.7 -3.9\n1 2 3\n", DMA::Gray32i, 31, DMA::SignedInteger,
         {5, 12, std::uint32_t(-3), 1, 2, 3}},
        {"float-first", nullptr, "0.25 1 2\n3 4 -1e2\n", DMA::Gray32f, 32, DMA::Float,
         {bitsOf(0.25f), bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4), bitsOf(-100)}},
        {"void-in-later-rows", "-9999", "-9999 -9999 -9999\n-9999 3.5 -9999\n", DMA::Gray32f, 32, DMA::Float,
         {bitsOf(-9999), bitsOf(-9999), bitsOf(-9999), bitsOf(-9999), bitsOf(3.5f), bitsOf(-9999)}},
    };
    for (const auto& k : kCases) {
        // A null nodata stands for a header without the NODATA_value line, as in float-first.
        auto file = open(write(std::string(k.name) + ".asc", gridText(header(3, 2, 0, 0, 1, k.nodata), k.cells)));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        EXPECT_EQ(frame->dataModelType(), k.model) << k.name;
        EXPECT_EQ(frame->bitsPerPixel(), DMA::Bits32) << k.name;
        EXPECT_EQ(frame->bitsUsedPerPixel(), k.bitsUsed) << k.name;
        EXPECT_EQ(frame->dataType(), k.type) << k.name;
        EXPECT_EQ(frame->numPaletteEntries(), 0) << k.name;
        EXPECT_TRUE(frame->isAccessModeSupported(0)) << k.name;
        EXPECT_FALSE(frame->isAccessModeSupported(2)) << k.name;
        EXPECT_EQ(cells(*frame), k.expected) << k.name;
    }
}

// The void value is converted to the cell type before it is reported, so that the key colour has
// the same 32 bits as a void cell in the rows. If the two differed, void cells would no longer
// match the key and would be drawn as data.
TEST_F(AAIGridCodecTest, VoidValueKeyColourAndVoidDataFollowTheCellType)
{
    // The cell type is decided by the cells, not by the way the void is written: -32.75 over
    // integer cells becomes -32, cut toward zero, while -3.4e38 over 1.0 stays a float.
    const struct {
        const char* name;
        const char* nodata;
        const char* cells;
        // For integer grids this is the two's complement pattern: -9999 becomes 4294967296 - 9999
        // = 4294957297. For float grids it is the bit pattern of the float.
        std::uint32_t key;
        Imgo::FormatCodecVoidDataProperty::DataType voidType;
        FormatCodecSampleFormatProperty::SampleFormat format;
    } kCases[] = {
        // Without NODATA_value the void is -9999.0.
        {"default-integer", nullptr, "1 2\n3 4\n", std::uint32_t(-9999), Imgo::FormatCodecVoidDataProperty::Int,
         FormatCodecSampleFormatProperty::SignedInteger},
        {"default-float", nullptr, "1.5 2\n3 4\n", bitsOf(-9999.0f), Imgo::FormatCodecVoidDataProperty::Float,
         FormatCodecSampleFormatProperty::FloatingPoint},
        {"truncated-integer", "-32.75", "1 2\n3 4\n", std::uint32_t(-32), Imgo::FormatCodecVoidDataProperty::Int,
         FormatCodecSampleFormatProperty::SignedInteger},
        {"float", "-3.4e38", "1.0 2\n3 4\n", bitsOf(-3.4e38f), Imgo::FormatCodecVoidDataProperty::Float,
         FormatCodecSampleFormatProperty::FloatingPoint},
    };
    for (const auto& k : kCases) {
        auto file = open(write(std::string(k.name) + ".asc", gridText(header(2, 2, 0, 0, 1, k.nodata), k.cells)));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        std::unique_ptr<FormatCodecPropertyInterface> t(frame->getProperty(FormatCodecPropertyInterface::Transparency));
        auto* transparency = dynamic_cast<AAIGridTransparencyProperty*>(t.get());
        ASSERT_NE(transparency, nullptr) << k.name;
        EXPECT_EQ(transparency->getTransparencyModel(), Imgo::FormatCodecTransparency::KeyColors) << k.name;
        // This has to be an ASSERT: getKeyColors below is given room for one key, so the count
        // must be known to be 1 before the call.
        ASSERT_EQ(transparency->numKeyColors(), 1) << k.name;
        unsigned int key = 0;
        ASSERT_TRUE(transparency->getKeyColors(&key)) << k.name;
        EXPECT_EQ(key, k.key) << k.name;
        EXPECT_TRUE(transparency->isRequired()) << k.name;

        std::unique_ptr<FormatCodecPropertyInterface> v(frame->getProperty(FormatCodecPropertyInterface::VoidData));
        auto* voidData = dynamic_cast<AAIGridVoidDataProperty*>(v.get());
        ASSERT_NE(voidData, nullptr) << k.name;
        EXPECT_EQ(voidData->dataType(), k.voidType) << k.name;
        // getValue is overloaded on the type of its argument, so the branch picks the variable
        // that matches dataType. Both branches then compare with the same key, which ties the void
        // property to the transparency property.
        if (k.voidType == Imgo::FormatCodecVoidDataProperty::Int) {
            int value = 0;
            EXPECT_TRUE(voidData->getValue(value)) << k.name;
            EXPECT_EQ(std::uint32_t(value), k.key) << k.name;
        } else {
            float value = 0;
            EXPECT_TRUE(voidData->getValue(value)) << k.name;
            EXPECT_EQ(bitsOf(value), k.key) << k.name;
        }

        std::unique_ptr<FormatCodecPropertyInterface> s(frame->getProperty(FormatCodecPropertyInterface::SampleFormat));
        auto* format = dynamic_cast<AAIGridSampleFormatProperty*>(s.get());
        ASSERT_NE(format, nullptr) << k.name;
        EXPECT_EQ(format->getValue(), k.format) << k.name;
        // The default sample format is not a fixed constant; it follows the cells and equals the
        // value of this frame.
        FormatCodecSampleFormatProperty::SampleFormat preset{};
        EXPECT_TRUE(format->getDefaultValue(preset));
        EXPECT_EQ(preset, k.format) << k.name;
    }
}

// A row is the next ncols values of the text, and line breaks are mere white space. In
// rows-over-lines the first row of four is collected from "1 2", "3" and "4".
TEST_F(AAIGridCodecTest, RowsAreTheNextValuesWhateverTheLineBreaks)
{
    const std::vector<std::uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // tabs-and-crlf mixes tab, carriage return, form feed and vertical tab, all of which separate
    // values. It and no-final-line-break end directly after a digit, so the end of the file must
    // also end the last value.
    const struct {
        const char* name;
        std::string cells;
    } kCases[] = {
        {"one-row-a-line", "1 2 3 4\n5 6 7 8\n9 10 11 12\n"},
        {"rows-over-lines", "1 2\n3\n4\n5 6\n7 8\n9\n10 11\n12\n"},
        {"rows-sharing-a-line", "1 2 3 4 5 6 7 8 9 10 11 12\n"},
        {"tabs-and-crlf", "1\t2\t3\t4\r\n5\t6 7 8\r\n  9 10\f11\v12"},
        {"no-final-line-break", "1 2 3 4\n5 6 7 8\n9 10 11 12"},
    };
    for (const auto& k : kCases) {
        // Spaces before the cells instead of padding after them: the last value may end the file.
        const std::string body = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n" +
                                 std::string(1050, ' ') + k.cells;
        // The 1050 spaces alone take the file past 1024 bytes, so these cases follow the path of
        // long files although nothing comes after their cells.
        auto file = open(write(std::string(k.name) + ".asc", body));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        EXPECT_EQ(cells(*frame), expected) << k.name;
        // A second pass after start reads the same.
        EXPECT_EQ(cells(*frame), expected) << k.name;
    }
}

// AAIGridFile remembers where rows begin as it parses, and rowsParsed counts the rows it had to
// walk through. The expected counts below therefore show whether a read used a remembered start or
// went over earlier rows again.
TEST_F(AAIGridCodecTest, AFirstReadOfALaterRowParsesTheRowsBeforeItOnceWithoutStoringThem)
{
    std::string cellText;
    for (int r = 0; r < 8; ++r) {
        // Each cell holds row * 10 + column, so a wrong row or a shift by one column shows in the
        // value: row 5 must begin with 50, and its third cell must be 52.
        for (int c = 0; c < 4; ++c)
            cellText += std::to_string(r * 10 + c) + " ";
        cellText += "\n";
    }
    const std::string path = write("rows.asc", gridText(header(4, 8), cellText));
    AAIGridFile file(ImgoTest::pathSpecifier(path));
    ASSERT_TRUE(file.isValid());
    // A row start of 0 means not known yet. It cannot be a real position here, as the header
    // stands in front of the cells.
    for (int r = 1; r < 8; ++r)
        EXPECT_EQ(file.rowStart(r), 0u) << r;  // the type scan stopped in row 0
    std::int32_t row[4] = {-1, -1, -1, -1};
    // No later start is known, so the read walks rows 0 to 5, which makes 6 rows parsed. The
    // buffer must have room for all four cells of a row.
    ASSERT_TRUE(file.readRow(5, row));
    EXPECT_EQ(row[0], 50);
    EXPECT_EQ(row[2], 52);
    EXPECT_EQ(file.rowsParsed(), 6u);
    // Row 6 is known as well although it was not read: the end of row 5 is where row 6 begins.
    for (int r = 1; r <= 6; ++r)
        EXPECT_NE(file.rowStart(r), 0u) << r;
    ASSERT_TRUE(file.readRow(5, row));
    EXPECT_EQ(file.rowsParsed(), 7u);  // straight to row 5
    // Going back costs one row too, as the start of row 2 was noted on the way to row 5: 7 + 1 =
    // 8.
    ASSERT_TRUE(file.readRow(2, row));
    EXPECT_EQ(row[1], 21);
    EXPECT_EQ(file.rowsParsed(), 8u);
    // The furthest known start is that of row 6, so rows 6 and 7 are parsed and the count goes
    // from 8 to 10.
    ASSERT_TRUE(file.readRow(7, row));  // row 6 on the way
    EXPECT_EQ(row[2], 72);
    EXPECT_EQ(file.rowsParsed(), 10u);
    // Rows outside 0 to nrows - 1 are refused with false and not with an exception; row 8 is the
    // first one past the end of eight.
    EXPECT_FALSE(file.readRow(8, row));
    EXPECT_FALSE(file.readRow(-1, row));

    // Through the iterator: row 5 after five nextRow calls.
    auto read = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    // start puts the iterator on row 0, so five nextRow calls lead to row 5. The four rows between
    // are never fetched, which makes getRow begin with a later row just as readRow(5) did above.
    rows->start();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(rows->nextRow());
    std::int32_t cells5[4] = {};
    // The buffer wraps the array without copying, and its 16 bytes are four cells of 4 bytes.
    // getRow therefore writes directly into cells5.
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(cells5), 16);
    rows->getRow(buffer);
    EXPECT_EQ(cells5[0], 50);
    EXPECT_EQ(cells5[1], 51);
}

// One-column grids keep fewer row starts than rows; any order of reads still finds each row.
TEST_F(AAIGridCodecTest, NarrowGridsReadInAnyOrder)
{
    // Row r holds r * 3 + 1, so each value names its row: row 37 must read 112 and row 299 must
    // read 898.
    std::string cellText;
    for (int r = 0; r < 300; ++r)
        cellText += std::to_string(r * 3 + 1) + "\n";
    AAIGridFile file(ImgoTest::pathSpecifier(write("narrow.asc", gridText(header(1, 300), cellText))));
    ASSERT_TRUE(file.isValid());
    // The order mixes long jumps both ways with neighbours such as 20 and 21 or 150 and then 149,
    // and it includes the first and the last row. A row start that is not kept must be reached
    // from an earlier one, and this is where an error by one row would show.
    for (const int r : {37, 3, 299, 0, 38, 20, 21, 298, 1, 150, 149}) {
        std::int32_t cell = -1;
        ASSERT_TRUE(file.readRow(r, &cell)) << r;
        EXPECT_EQ(cell, r * 3 + 1) << r;
    }
}

TEST_F(AAIGridCodecTest, RowsPastTheLastAreZerosAndAShortRowIsCorrupt)
{
    auto file = open(write("two.asc", gridText(header(3, 2), "1 2 3\n4 5 6\n")));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    // Three columns of 4-byte cells give 12 bytes, with no padding at the end of the row.
    EXPECT_EQ(rows->bytesPerRow(), 12);
    EXPECT_EQ(rows->numRows(), 2);
    EXPECT_EQ(rows->numColumns(), 3);
    rows->start();
    // Two steps from row 0 lead to row 2, one past the last row of this grid. Reading there is
    // allowed and gives zeros, unlike a row that the header promises and the file lacks.
    rows->nextRow();
    rows->nextRow();
    std::vector<unsigned char> bytes(16, 0xAB);  // a buffer larger than the row is cleared whole
    Imgo::StaticBuffer buffer(bytes.data(), int(bytes.size()));
    rows->getRow(buffer);
    EXPECT_EQ(bytes, std::vector<unsigned char>(16, 0));

    // A caller's buffer shorter than the row gets only what fits.
    rows->start();
    // Two cells are 8 bytes of a 12-byte row. The call must stop at the end of the buffer and
    // still deliver the leading cells; start has first brought the iterator back from past the
    // end.
    std::int32_t two[2] = {};
    Imgo::StaticBuffer shortBuffer(reinterpret_cast<unsigned char*>(two), 8);
    rows->getRow(shortBuffer);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);

    // The header promises three rows; the file holds two and a bit.
    auto cut = open(write("cut.asc", gridText(header(3, 3), "1 2 3\n4 5 6\n7\n")));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> cutFrame(cut->openFrame(0));
    // The missing cells do not stop the frame from opening. Rows 0 and 1 stay readable, and the
    // fault appears only when row 2 is fetched.
    ASSERT_NE(cutFrame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> cutRows(cutFrame->newRowIterator());
    std::int32_t row[3] = {};
    Imgo::StaticBuffer rowBuffer(reinterpret_cast<unsigned char*>(row), 12);
    cutRows->start();
    cutRows->getRow(rowBuffer);
    cutRows->nextRow();
    cutRows->getRow(rowBuffer);
    EXPECT_EQ(row[2], 6);
    cutRows->nextRow();
    // Row 2 has one value of three. getRow reports this by an exception and not by a partly filled
    // row, and the handler reads the exception's type before it deletes the object.
    try {
        cutRows->getRow(rowBuffer);
        ADD_FAILURE() << "a cut row was read";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(e->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
        delete e;
    }
}

// Builds the cell text for large grids whose values do not matter, only their number. Each value
// is followed by a space and each row by a line break.
std::string uniformCells(int columns, int rows, const char* value)
{
    std::string text;
    // The factors are widened before they are multiplied, so the product is not formed in int.
    // Four bytes a cell is ample for one-digit values: 720 by 360 reserves 1036800 bytes and uses
    // 518760.
    text.reserve(std::size_t(columns) * std::size_t(rows) * 4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            (text += value) += ' ';
        text += '\n';
    }
    return text;
}

// Reads the units from the frame's own correlation property. It uses EXPECT and a plain return
// because the ASSERT macros of GoogleTest work only in functions that return void. Without the
// property it returns Units(-1) and leaves vertical as the caller set it.
Imgo::FormatCodecCorrelation::Units resolutionUnits(Imgo::ReadImageFileFrameInterface& frame,
                                                    Imgo::FormatCodecCorrelation::Units* vertical = nullptr)
{
    std::unique_ptr<FormatCodecPropertyInterface> p(frame.getProperty(FormatCodecPropertyInterface::Correlation));
    auto* correlation = dynamic_cast<AAIGridCorrelationProperty*>(p.get());
    EXPECT_NE(correlation, nullptr);
    // -1 equals none of the units the tests expect, so a getter that writes nothing makes the
    // caller's comparison fail.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Units(-1);
    if (correlation == nullptr)
        return units;
    correlation->getResolutionUnits(units);
    if (vertical != nullptr)
        correlation->getVerticalUnits(*vertical);
    return units;
}

TEST_F(AAIGridCodecTest, TheUnitsHeuristicMarksGeographicGridsInDegrees)
{
    using Units = Imgo::FormatCodecCorrelation::Units;
    // The extent decides. 720 columns of 0.5 from -180 reach 180, and 360 rows from -90 reach 90,
    // which fits the globe. With cells of 1 the same grid reaches 540, and with 722 columns it
    // reaches 181, and both stay unitless. The projected grid starts far outside any longitude or
    // latitude.
    const struct {
        const char* name;
        bool heuristic;
        int columns, rows;
        double x, y, cellsize;
        Units units, vertical;
    } kCases[] = {
        {"world-half-degree", true, 720, 360, -180, -90, 0.5, Units::Degrees, Units::Meters},
        {"world-one-degree", true, 720, 360, -180, -90, 1, Units::Unitless, Units(1)},
        {"past-the-date-line", true, 722, 360, -180, -90, 0.5, Units::Unitless, Units(1)},
        {"heuristic-off", false, 720, 360, -180, -90, 0.5, Units::Unitless, Units(1)},
        {"projected", true, 4, 4, 500000, 4000000, 0.5, Units::Unitless, Units(1)},
    };
    for (const auto& k : kCases) {
        const std::string path = write(std::string(k.name) + ".asc",
                                       gridText(header(k.columns, k.rows, k.x, k.y, k.cellsize),
                                                uniformCells(k.columns, k.rows, "1")));
        // The flag has to be set before openFrame, because a frame takes it over when it is
        // opened. Setting it in each round also keeps the earlier case from deciding this one.
        codec.enableCorrelationUnitsHeuristic(k.heuristic);
        auto file = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_NE(frame, nullptr) << k.name;
        Units vertical = Units(-1);
        EXPECT_EQ(resolutionUnits(*frame, &vertical), k.units) << k.name;
        EXPECT_EQ(vertical, k.vertical) << k.name;
    }
}

// Both frames come from the same open file, so the flag is read from the codec at openFrame and
// not at openImage. Afterwards a frame keeps its units, and turning the flag off does not change
// them.
TEST_F(AAIGridCodecTest, TheHeuristicFlagReachesOnlyFramesOpenedAfterIt)
{
    // The grid spans 10 to 11 and 20 to 20.5, well within degrees, so only the flag can make the
    // two frames differ.
    const std::string path = write("world.asc", gridText(header(4, 2, 10, 20, 0.25), uniformCells(4, 2, "3")));
    EXPECT_FALSE(codec.isCorrelationUnitsHeuristicEnabled());
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> before(file->openFrame(0));
    // The return value is the setting before the call, which lets a caller restore it: false the
    // first time, then true although nothing changes.
    EXPECT_FALSE(codec.enableCorrelationUnitsHeuristic(true));
    EXPECT_TRUE(codec.enableCorrelationUnitsHeuristic(true));
    EXPECT_TRUE(codec.isCorrelationUnitsHeuristicEnabled());
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> after(file->openFrame(0));
    EXPECT_EQ(resolutionUnits(*before), Imgo::FormatCodecCorrelation::Unitless);
    EXPECT_EQ(resolutionUnits(*after), Imgo::FormatCodecCorrelation::Degrees);
    EXPECT_TRUE(codec.enableCorrelationUnitsHeuristic(false));
    EXPECT_EQ(resolutionUnits(*after), Imgo::FormatCodecCorrelation::Degrees);
}

// The two answers differ by design of this test: isSupportedProperty says no for VoidData, while
// the frame still delivers it. Code that asks the codec first would miss the void value, so the
// frame itself has to be asked.
TEST_F(AAIGridCodecTest, VoidDataIsReportedThoughNotClaimedAsSupported)
{
    EXPECT_TRUE(codec.isSupportedProperty(FormatCodecPropertyInterface::Transparency, nullptr));
    EXPECT_TRUE(codec.isSupportedProperty(FormatCodecPropertyInterface::Correlation, nullptr));
    EXPECT_TRUE(codec.isSupportedProperty(FormatCodecPropertyInterface::SampleFormat, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(FormatCodecPropertyInterface::VoidData, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(FormatCodecPropertyInterface::Custom, nullptr));
    EXPECT_FALSE(codec.isSupportedProperty(FormatCodecPropertyInterface::Density, nullptr));
    auto file = open(write("v.asc", gridText(header(2, 1), "1 2\n")));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<FormatCodecPropertyInterface> voidData(frame->getProperty(FormatCodecPropertyInterface::VoidData));
    EXPECT_NE(dynamic_cast<AAIGridVoidDataProperty*>(voidData.get()), nullptr);
}

// ---- what the codec takes from the shared skeleton

std::vector<int> identifiers(Imgo::FormatCodecPropertySetIterator& set)
{
    std::vector<int> ids;
    // A property is open only between openProperty and closeProperty, so the identifier is copied
    // out before closing, and closing comes before the step to the next one.
    for (set.start(); !set.endOfList(); set.step()) {
        ids.push_back(set.openProperty()->getIdentifier());
        set.closeProperty();
    }
    return ids;
}

TEST_F(AAIGridCodecTest, CodecConstants)
{
    // The 9s differ from every expected number, so an output that is never written cannot pass,
    // not even where 0 is expected.
    unsigned int v[5] = {9, 9, 9, 9, 9};
    codec.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(std::vector<unsigned int>(v, v + 5), (std::vector<unsigned int>{1, 0, 117, 0, 5}));
    unsigned int major = 0, minor = 9;
    codec.getApiVersionInfo(major, minor);
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(codec.codecCapability(), AAIGridFormatCodec::Reads);
    EXPECT_EQ(codec.getFormatDecodabilityType(), AAIGridFormatCodec::RecognisedByContent);
    EXPECT_EQ(codec.getFormatOrganization(), AAIGridFormatCodec::SingleFile);
    EXPECT_EQ(codec.getFormatFrameType(), AAIGridFormatCodec::IndependentFrames);
    // Exactly one of the features 0 to 6 is reported. The loop checks the others too, so that a
    // feature added by mistake is noticed.
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(codec.isFormatFeature(AAIGridFormatCodec::FormatFeature(f)), f == 2) << f;
    EXPECT_EQ(codec.getNumExtensions(), 2);
    EXPECT_EQ(codec.writeImage(), nullptr);
    EXPECT_FALSE(codec.isValidFileName(ImgoTest::pathSpecifier(dir.file("new.asc"))));
    // One leading dot is optional and the name only has to begin with asc in lower case, which is
    // why ascx and ascii match. ASC fails on its case, as is too short, and the second dot of
    // ..asc is not skipped.
    for (const char* yes : {"asc", ".asc", "ascx", "ascii"})
        EXPECT_TRUE(codec.isExtensionMatch(yes)) << yes;
    for (const char* no : {"ASC", ".ASC", "as", "", "..asc", "adf"})
        EXPECT_FALSE(codec.isExtensionMatch(no)) << no;
    EXPECT_FALSE(codec.isExtensionMatch(nullptr));
}

TEST_F(AAIGridCodecTest, TheBuiltInTableMakesTheCodecAsId14)
{
    // The codec is reached through the library's table and not by its class name, as an
    // application would get it. The cast below proves that the entry makes this codec, and the
    // last check that the skeleton's constants carry the same id.
    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::AAIGrid);
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<Imgo::ImageFormatCodec> made(factory(2));
    EXPECT_NE(dynamic_cast<AAIGridFormatCodec*>(made.get()), nullptr);
    EXPECT_EQ(Grid::constants(Grid::AAIGrid).registryId, int(ImgoFormatCodecLibrary::AAIGrid));
}

TEST_F(AAIGridCodecTest, FramesAreCheckedAndTheFrameSetIsNotHandedOut)
{
    const std::string path = write("frames.asc", gridText(header(2, 2, 1, 2, 3), "1 2\n3 4\n"));
    auto file = open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->numFrames(), 1);
    EXPECT_EQ(file->formatCodec(), &codec);
    EXPECT_EQ(file->numClosureSetFiles(), 1);
    // The index is not checked: a grid consists of one file, so index 5 gives the same path that
    // was opened.
    EXPECT_EQ(file->getClosureSetFilename(5).string(), ImgoTest::pathSpecifier(path).string());
    // Frame numbers run from 0 to numFrames - 1. Both neighbours of that range give null and no
    // exception.
    EXPECT_EQ(file->openFrame(-1), nullptr);
    EXPECT_EQ(file->openFrame(file->numFrames()), nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameIndex(), 0);
    EXPECT_EQ(frame->dataOrientation(), Imgo::RowsTopDown);
    EXPECT_FALSE(frame->isTiled(0, nullptr));
    int rows = 0, columns = 0, planes = 0;
    frame->getDataSize(rows, columns, planes);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(planes, 1);

    // Deleting what getProperty returned leaves the frame's own set intact.
    for (int round = 0; round < 2; ++round) {
        // Each round deletes the property at its end. If getProperty handed out the frame's own
        // object, the second round would read freed memory; equal values in both rounds show that
        // each call gives a separate one.
        std::unique_ptr<FormatCodecPropertyInterface> p(frame->getProperty(FormatCodecPropertyInterface::Correlation));
        auto* correlation = dynamic_cast<AAIGridCorrelationProperty*>(p.get());
        ASSERT_NE(correlation, nullptr) << round;
        Imgo::Point3d corner;
        correlation->getInsertionPoint(corner);
        EXPECT_EQ(corner.x, 1) << round;
        EXPECT_EQ(corner.y, 2) << round;
    }
    std::unique_ptr<FormatCodecPropertyInterface> byName(frame->getProperty(FormatCodecPropertyInterface::VoidData));
    ASSERT_NE(byName, nullptr);
    std::unique_ptr<FormatCodecPropertyInterface> again(frame->getProperty(byName->getName()));
    ASSERT_NE(again, nullptr);
    // Names come from the resource texts; without them every name is empty and the first property matches.
    const bool named = !Imgo::toUtf8(byName->getName()).empty();
    EXPECT_EQ(again->getIdentifier(),
              named ? FormatCodecPropertyInterface::VoidData : FormatCodecPropertyInterface::Correlation);

    // The file no longer recognised: no frame.
    AAIGridTest::writeFile(path, "gone");
    // openFrame reads the header again each time, so a file overwritten after openImage yields
    // null although the same call succeeded before.
    EXPECT_EQ(file->openFrame(0), nullptr);
}

TEST_F(AAIGridCodecTest, SideFilesComeBehindTheCodecsOwnProperties)
{
    const std::string path = write("placed.asc", gridText(header(2, 2, 100, 200, 5), "1 2\n3 4\n"));
    {
        // The inner block closes the file and frame before the side file is written, so the two
        // lists come from separate opens and differ only by the .acw file.
        auto file = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(identifiers(*set), (std::vector<int>{Id::Correlation, Id::Transparency, Id::SampleFormat,
                                                       Id::VoidData}));
    }
    // A world file has six lines: x cell size, two rotation terms, y cell size (negative, as rows
    // run downward), then x and y of the upper left cell's centre. Its 1000 and 2000 differ from
    // the header's 100 and 200, so the corner read at the end tells which source answered.
    AAIGridTest::writeFile(dir.file("placed.acw"), "2\n0\n0\n-2\n1000\n2000\n");
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    // Correlation now appears twice. The external one is appended at the end, which keeps the
    // positions of the codec's own four and lets a search from the front meet the codec's
    // correlation first.
    EXPECT_EQ(identifiers(*set), (std::vector<int>{Id::Correlation, Id::Transparency, Id::SampleFormat, Id::VoidData,
                                                   Id::Correlation}));
    set->start();
    // Four steps from the start skip the codec's own properties and stop on the fifth entry, the
    // one from the side file.
    for (int i = 0; i < 4; ++i)
        set->step();
    EXPECT_NE(dynamic_cast<const Imgo::FormatCodecExternalCorrelation*>(set->openProperty()), nullptr);
    // The codec's own correlation is the one asked for.
    std::unique_ptr<FormatCodecPropertyInterface> p(frame->getProperty(FormatCodecPropertyInterface::Correlation));
    auto* own = dynamic_cast<AAIGridCorrelationProperty*>(p.get());
    ASSERT_NE(own, nullptr);
    Imgo::Point3d corner;
    own->getInsertionPoint(corner);
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 200);
}

// Specifiers that are not plain paths, and empty paths, are answered by the guard alone:
// the file reference names a real grid, so reading it would answer 0.
TEST_F(AAIGridCodecTest, EveryGridAndImageryCodecRefusesReferencesAndEmptyPathsUnseen)
{
    const std::string path = write("real.asc", gridText(header(2, 1), "1 2\n"));
    // Only the kind of specifier differs from a plain path; the text inside is the path of a grid
    // the codec can read. A refusal can therefore come only from the check on the kind.
    const Imgo::FileSpecifier reference(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)),
                                        Imgo::FileSpecifier::FileReference);
    const Imgo::FileSpecifier empty(Imgo::makeStringBuffer(u""), Imgo::FileSpecifier::FilePath);
    const Imgo::FileSpecifier unspecified;
    int built = 0;
    // The loop covers every entry of the skeleton's table, so a codec added there is held to the
    // same rule without a change to this test.
    for (int which = 0; which < Grid::kCount; ++which) {
        const Grid::Constants& c = Grid::constants(Grid::Which(which));
        EXPECT_TRUE(Grid::refusedBeforeRecognition(reference)) << c.className;
        const auto factory =
            Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::AvailableFormats(c.registryId));
        if (factory == nullptr)
            continue;  // not built yet
        std::unique_ptr<Imgo::ImageFormatCodec> made(factory(2));
        ASSERT_NE(made, nullptr) << c.className;
        ++built;
        EXPECT_EQ(made->isDecodableFile(reference, nullptr), Imgo::ImageFormatCodec::NotThisFormat) << c.className;
        EXPECT_EQ(made->isDecodableFile(empty, nullptr), Imgo::ImageFormatCodec::NotThisFormat) << c.className;
        EXPECT_EQ(made->isDecodableFile(unspecified, nullptr), Imgo::ImageFormatCodec::NotThisFormat) << c.className;
    }
    // Entries without a factory are skipped, so without this check the loop could pass without
    // having tested a single codec.
    EXPECT_GE(built, 1);
    // The counterpart to the refusals: the same file, named by a plain path, is accepted.
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), AAIGridFormatCodec::Decodable);
}

}  // namespace
