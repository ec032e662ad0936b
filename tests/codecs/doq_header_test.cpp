// The keyword header: validity and the data offset, line identification, and the
// values of text, number and list keywords.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>

#include "doq_test_support.h"

namespace {

using DoqTest::line;
using DoqTest::lines;
using H = DoqKeywordHeader;

// Puts header text into a real file, so that the tests go through the same reading of lines from
// disk as the codec's header class. Each test supplies only the lines it is about.
class DoqHeaderTest : public DoqTest::DoqFileTest {
protected:
    // The header of these lines followed by 200 raster bytes.
    std::unique_ptr<DoqTest::HeaderOnFile> headerOf(const std::string& text)
    {
        // The raster bytes keep the last header line clear of the file's end, where no line can be
        // read, and 0x11 is neither a carriage return nor a line feed. Each call uses the same
        // file name, so the loops below let one object go before they make the next.
        return std::make_unique<DoqTest::HeaderOnFile>(write("header.doq", text + std::string(200, '\x11')));
    }
};

TEST_F(DoqHeaderTest, ValidityNeedsTheFourKeywordsBeforeTheEndLine)
{
    const std::string begin = "BEGIN_USGS_DOQ_HEADER", order = "RASTER_ORDER LEFT_RIGHT/TOP_BOTTOM",
                      bits = "BITS_PER_PIXEL 8", size = "SAMPLES_AND_LINES 600 400", end = "END_USGS_HEADER";
    // The four keywords are the begin line, raster order, bits and size. Their order is free, even
    // for the begin line, which stands fifth in the second case; what counts is that each starts
    // its line and comes before the end line.
    const struct {
        const char* name;
        std::vector<std::string> texts;
        bool valid;
    } kCases[] = {
        {"in order", {begin, order, bits, size, end}, true},
        {"any order", {size, bits, "AGENCY USGS", order, begin, end}, true},
        {"no end line", {begin, order, bits, size}, false},
        {"size after the end", {begin, order, bits, end, size}, false},
        {"no begin line", {order, bits, size, end}, false},
        {"no raster order", {begin, bits, size, end}, false},
        {"keyword behind a blank", {begin, order, bits, " SAMPLES_AND_LINES 600 400", end}, false},
    };
    for (const auto& k : kCases) {
        const std::string text = lines(k.texts);
        auto file = headerOf(text);
        EXPECT_EQ(file->header().isValidHeader(), k.valid) << k.name;
        // The offset is checked for valid headers only. Lines are 80 bytes, so the raster starts
        // at 400 in the first case and at 480 in the second, which has six lines.
        if (k.valid) {
            EXPECT_EQ(file->header().dataOffset(), text.size()) << k.name;
        }
    }
}

TEST_F(DoqHeaderTest, DataOffsetFollowsTheEndLinesTerminators)
{
    const std::string body = lines({"BEGIN_USGS_DOQ_HEADER", "RASTER_ORDER X", "BITS_PER_PIXEL 8",
                                    "SAMPLES_AND_LINES 2 2"});
    std::string end = line("END_USGS_HEADER");
    // The body is four lines, 320 bytes. The end line then puts the raster at 400 with a line
    // feed, at 401 with the two-byte terminator in its place, and at 405 with five more terminator
    // bytes, since the whole run of them is skipped.
    const struct {
        const char* name;
        std::string endLine;
    } kCases[] = {
        {"line feed", end},
        {"carriage return and line feed", end.substr(0, 79) + "\r\n"},
        {"extra empty lines", end + "\r\n\n\r\n"},
    };
    for (const auto& k : kCases) {
        auto file = headerOf(body + k.endLine);
        ASSERT_TRUE(file->header().isValidHeader()) << k.name;
        EXPECT_EQ(file->header().dataOffset(), body.size() + k.endLine.size()) << k.name;
    }
}

TEST_F(DoqHeaderTest, ReadLineAndKeywordIds)
{
    // A blank-led line ends at its last '*' before a terminator; other lines need it at 78.
    const std::string shortBlank = " COMMENT*\n";
    // The four lines start at 0, 80, 90 and 170. The last one has its '*' at index 9 and no
    // leading blank, so it does not count as a line.
    const std::string text = line("SAMPLES_AND_LINESX 1 2") + shortBlank + line(" STATE VA") + "MISPLACED*\n";
    auto file = headerOf(text);
    char buffer[H::kLineBytes];
    // Passed by reference: each successful readLine moves it to the start of the next line, so
    // repeated calls walk through the header.
    std::uint64_t position = 0;
    ASSERT_TRUE(file->header().readLine(position, buffer));
    EXPECT_EQ(position, 80u);
    // The text ends with the '*' at index 78; the line feed is consumed but not stored.
    EXPECT_EQ(std::string(buffer).size(), 79u);
    EXPECT_EQ(H::keywordId(buffer), H::kSamplesAndLines) << "a keyword is matched as a prefix";
    ASSERT_TRUE(file->header().readLine(position, buffer));
    EXPECT_STREQ(buffer, " COMMENT*");
    EXPECT_EQ(position, 80u + shortBlank.size());
    EXPECT_EQ(H::keywordId(buffer), H::kBlankLine);
    ASSERT_TRUE(file->header().readLine(position, buffer));
    EXPECT_EQ(H::keywordId(buffer), H::kBlankLine) << "a keyword behind a blank is no keyword";
    // A failed read must leave the position alone and the buffer empty, so that a caller neither
    // skips bytes nor takes the previous line for a new one.
    const std::uint64_t before = position;
    EXPECT_FALSE(file->header().readLine(position, buffer));
    EXPECT_EQ(position, before);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(H::keywordId("NOT_A_KEYWORD 1"), H::kUnknownLine);
    EXPECT_EQ(H::keywordId("quadrangle_name x"), H::kUnknownLine) << "keywords are case-sensitive";
}

TEST_F(DoqHeaderTest, NoLineWhenTheWindowRunsPastTheFile)
{
    // 100 bytes are needed from a line's start: the end line with 19 bytes after it is lost.
    const std::string text = lines({"BEGIN_USGS_DOQ_HEADER", "RASTER_ORDER X", "BITS_PER_PIXEL 8",
                                    "SAMPLES_AND_LINES 2 2", "END_USGS_HEADER"});
    // The end line starts at byte 320 and so needs a file of 420 bytes. A tail of 19 gives 419,
    // which loses that line and with it the whole header; a tail of 20 is just enough. headerOf is
    // no use here, as it adds 200 bytes of its own.
    for (const int tail : {19, 20}) {
        DoqTest::HeaderOnFile file(write("short.doq", text + std::string(std::size_t(tail), 'x')));
        EXPECT_EQ(file.header().isValidHeader(), tail >= 20) << tail;
    }
}

TEST_F(DoqHeaderTest, TextValues)
{
    auto file = headerOf(lines({"BEGIN_USGS_DOQ_HEADER", "QUADRANGLE_NAME   \"FALLS CHURCH\"", "QUADRANT NE SW",
                                "PRODUCER", "STATE VA", "STATE \"MD\"",
                                "STATE DC", "QUADRANGLE_NAME SECOND", "END_USGS_HEADER", "STATE AFTER"}));
    H& h = file->header();
    const struct {
        int id;
        const char* value;  // null: no value
    } kCases[] = {
        {H::kQuadrangleName, "FALLS CHURCH"},   // quoted, blanks kept; the first of two wins
        {H::kQuadrant, "NE"},                   // unquoted ends at its blank
        {H::kProducer, nullptr},                // nothing after the keyword but the closing '*'
        {H::kNation, nullptr},                  // absent
    };
    for (const auto& k : kCases) {
        Imgo::StringBuffer text;
        const bool found = h.getText(k.id, text);
        EXPECT_EQ(found, k.value != nullptr) << k.id;
        if (found && k.value != nullptr) {
            EXPECT_EQ(text.type(), Imgo::StringBuffer::Ascii);
            // The size includes the terminating zero: 13 bytes for the 12 characters of FALLS
            // CHURCH.
            EXPECT_EQ(text.numDataBytes(), int(std::strlen(k.value)) + 1) << k.id;
            EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), k.value) << k.id;
        }
    }
    int count = 0;
    ASSERT_TRUE(h.countKeyword(H::kState, count));
    EXPECT_EQ(count, 3) << "the line after the end line is not counted";
    // The call fills the slots in line order with new objects that the caller must delete. Quotes
    // are removed as in getText, so \"MD\" arrives as MD.
    Imgo::StringBuffer* states[3] = {};
    ASSERT_TRUE(h.getTextList(H::kState, states, 3));
    const char* kStates[] = {"VA", "MD", "DC"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(states[i], nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(states[i]->data()), kStates[i]);
        delete states[i];
    }
    // The slots start as null because deleting null does nothing: the clean-up below is right
    // whether the refused call filled a slot or not.
    Imgo::StringBuffer* two[2] = {};
    EXPECT_FALSE(h.getTextList(H::kState, two, 2)) << "fewer slots than lines";
    delete two[0];
    delete two[1];
    // A null array is accepted only with a count of zero; a negative count is refused.
    EXPECT_TRUE(h.getTextList(H::kState, nullptr, 0));
    EXPECT_FALSE(h.getTextList(H::kState, nullptr, 3));
    EXPECT_FALSE(h.getTextList(H::kState, states, -1));
    // An absent keyword returns false and also resets the count, which still held 3 from the call
    // above.
    EXPECT_FALSE(h.countKeyword(H::kNation, count));
    EXPECT_EQ(count, 0);
}

TEST_F(DoqHeaderTest, NumericValuesInTheCLocaleWhateverTheProcessLocale)
{
    // A decimal comma locale must not change how "0.5" reads.
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the next setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    // If the system lacks this locale, the call returns null and changes nothing, and the checks
    // below run in the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto file = headerOf(lines({"BEGIN_USGS_DOQ_HEADER", "SAMPLES_AND_LINES 600 400", "BITS_PER_PIXEL +8",
                                "COORDINATE_ZONE 18", "HORIZONTAL_RESOLUTION 0.5", "XY_ORIGIN 300000.25 -4.5e3",
                                "NORTH_LATITUDE -38 52 30.25", "PRODUCTION_DATE 1998 7 15",
                                "RMSE_XY meters", "STANDARD_VERSION 1996 12", "SOURCE_IMAGE_DATE 1994 3 2",
                                "SOURCE_IMAGE_DATE 1995 4", "END_USGS_HEADER"}));
    H& h = file->header();
    int rows = 0, columns = 0, bits = 0, zone = 0, y = 0, m = 0, d = 0;
    // The arguments are rows, then columns, while the header line gives samples first: 600 400
    // means 600 columns and 400 rows. Swapping the two would still compile.
    ASSERT_TRUE(h.getSamplesAndLines(rows, columns));
    EXPECT_EQ(columns, 600);
    EXPECT_EQ(rows, 400);
    EXPECT_TRUE(h.getInteger(H::kBitsPerPixel, bits));
    EXPECT_EQ(bits, 8);
    EXPECT_TRUE(h.getInteger(H::kCoordinateZone, zone));
    EXPECT_EQ(zone, 18);
    double r = 0, x = 0, yy = 0, seconds = 0;
    EXPECT_TRUE(h.getReal(H::kHorizontalResolution, r));
    EXPECT_EQ(r, 0.5);
    // Exponents are read too, so -4.5e3 is -4500. The fractions in this test are exact in binary,
    // which is why plain equality works.
    EXPECT_TRUE(h.getRealPair(H::kXYOrigin, x, yy));
    EXPECT_EQ(x, 300000.25);
    EXPECT_EQ(yy, -4500.0);
    int degrees = 0;
    unsigned minutes = 0;
    // Only the degrees carry a sign; minutes and seconds come back as plain magnitudes, and
    // whoever combines them has to apply it.
    EXPECT_TRUE(h.getDegreesMinutesSeconds(H::kNorthLatitude, degrees, minutes, seconds));
    EXPECT_EQ(degrees, -38);
    EXPECT_EQ(minutes, 52u);
    EXPECT_EQ(seconds, 30.25);
    EXPECT_TRUE(h.getDate(H::kProductionDate, y, m, d));
    // Folds the date into one number, so a single comparison covers all three parts: 19980000 +
    // 700 + 15.
    EXPECT_EQ(y * 10000 + m * 100 + d, 19980715);
    EXPECT_FALSE(h.getReal(H::kRmseXY, r)) << "a word is no number";
    EXPECT_TRUE(h.getIntegerPair(H::kStandardVersion, y, m));
    EXPECT_FALSE(h.getDate(H::kStandardVersion, y, m, d)) << "two numbers are no date";
    int dates[6] = {};
    // Three integers are stored per date. Asking for one date when the header has two succeeds,
    // unlike getTextList, which refuses fewer slots than lines.
    EXPECT_TRUE(h.getDateList(H::kSourceImageDate, dates, 1));
    EXPECT_EQ(dates[0] * 10000 + dates[1] * 100 + dates[2], 19940302);
    EXPECT_FALSE(h.getDateList(H::kSourceImageDate, dates, 2)) << "the second date lacks its day";
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(DoqHeaderTest, BandOrganizationAndContent)
{
    // Zero stands for no match, where the call returns false. The whole value must match, in upper
    // case; without quotes SINGLE FILE is cut at its blank and matches nothing. The headers here
    // have no begin line, so values can be read from a header that is not valid.
    const struct {
        const char* value;
        int organization;
    } kOrganizations[] = {
        {"BIP", 1}, {"\"SINGLE FILE\"", 1}, {"SINGLE FILE", 0}, {"BIL", 2}, {"BSQ", 3}, {"BIPX", 0}, {"bip", 0},
    };
    for (const auto& k : kOrganizations) {
        auto file = headerOf(lines({std::string("BAND_ORGANIZATION ") + k.value, "END_USGS_HEADER"}));
        // Starts at -1 to show that the call stores 0 itself when it finds no match.
        int organization = -1;
        EXPECT_EQ(file->header().getBandOrganization(organization), k.organization != 0) << k.value;
        EXPECT_EQ(organization, k.organization) << k.value;
    }
    const struct {
        std::vector<std::string> values;
        int content;
    } kContents[] = {
        {{"BLACK&WHITE"}, 1},
        {{"BLUE", "RED", "GREEN"}, 14},
        {{"RED", "GREEN", "BLUE", "BLACK&WHITE"}, 15},
        {{"INFRARED", "RED"}, 2},
        {{"INFRARED"}, 0},
    };
    for (const auto& k : kContents) {
        std::vector<std::string> texts;
        for (const std::string& v : k.values)
            texts.push_back("BAND_CONTENT " + v);
        texts.push_back("END_USGS_HEADER");
        auto file = headerOf(lines(texts));
        int content = -1;
        EXPECT_EQ(file->header().getBandContent(content), k.content != 0) << k.content;
        EXPECT_EQ(content, k.content);
    }
}

}  // namespace
