// DEM records: framing of the record forms, field conversions, record A checks, the SDTS
// variant, record C, profile blocks, the grid the profiles span, and hostile files.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "codecs/dem/dem_fields.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem_test_support.h"

using namespace DemTest;

namespace {

// Yields an empty vector when the profile can't be loaded, so a comparison with a non-empty
// expected list fails as a normal test failure and no null pointer is followed.
std::vector<float> elevationsOf(DEMDataSet& dataSet, int index)
{
    std::vector<float> out;
    const DEMProfile* profile = dataSet.getProfile(index);
    if (profile == nullptr)
        return out;
    for (int i = 0; i < profile->numElevations(); ++i)
        out.push_back(profile->getElevation(i));
    return out;
}

// Expectations are written as ints, but elevations come back as float. Ints up to 2^24 convert
// exactly, so whole vectors can be compared with EXPECT_EQ and no tolerance.
std::vector<float> floats(const std::vector<int>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

}  // namespace

TEST(DemFields, ConversionsOfFortranFields)
{
    // Fortran writes the exponent with D, which strtod does not accept: 0.12345 x 10^4 is 1234.5.
    // The next two lines cover a lower-case d and the ordinary E.
    EXPECT_DOUBLE_EQ(DemFields::readReal("   0.123450000000000D+04", 24), 1234.5);
    EXPECT_DOUBLE_EQ(DemFields::readReal("  -0.300000d+02", 15), -30.0);
    EXPECT_DOUBLE_EQ(DemFields::readReal("0.300000E+02", 12), 30.0);
    EXPECT_DOUBLE_EQ(DemFields::readReal("  +12.50", 8), 12.5);
    // A blank field reads as zero, so the value alone can't tell an absent number from a written
    // 0; isBlank makes that distinction.
    EXPECT_DOUBLE_EQ(DemFields::readReal("        ", 8), 0.0);
    // The field's width ends the number even when digits follow in the record.
    EXPECT_DOUBLE_EQ(DemFields::readReal("12.5777", 4), 12.5);
    EXPECT_EQ(DemFields::readInt("  -123", 6), -123);
    EXPECT_EQ(DemFields::readInt("    +7", 6), 7);
    // Reading stops at the first character that is not a digit: "12x4" gives 12, neither 124 nor
    // 0.
    EXPECT_EQ(DemFields::readInt("  12x4", 6), 12);
    EXPECT_EQ(DemFields::readInt("      ", 6), 0);
    EXPECT_TRUE(DemFields::isNumeric("  1.5 ", 6));
    // A sign and a point without a digit are no number. The next line shows that isNumeric also
    // refuses trailing letters, where readInt would accept the leading digits.
    EXPECT_FALSE(DemFields::isNumeric("  +.  ", 6));
    EXPECT_FALSE(DemFields::isNumeric(" 1A   ", 6));
    EXPECT_TRUE(DemFields::isBlank(" \t  ", 4));
    // The width of 13 takes in the NUL and the four letters after it, so the text must end at the
    // NUL first and lose its trailing blanks after that.
    EXPECT_EQ(DemFields::readText("NAME    \0junk", 13), "NAME");
}

TEST(DemFields, RealsIgnoreTheLocale)
{
    // A null locale argument only queries. The returned string may be overwritten by the next
    // setlocale call, hence the copy in saved.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A comma locale when the system has one; the reading must not change either way.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // Under a comma locale strtod would stop at the point and return 0 here.
    EXPECT_DOUBLE_EQ(DemFields::readReal("   0.123450000000000D+04", 24), 1234.5);
    // The locale belongs to the whole process, so leaving it changed would leak into tests that
    // run later.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DemFraming, EveryRecordFormReadsTheSame)
{
    // Two profiles of 200 elevations cross a block boundary; a record C ends the file.
    const auto profiles = gridProfiles(2, 200, [](int c, int r) { return 1000 + 7 * r - 3 * c; });
    // Column 1 is the flag for the four datum statistics at columns 7, 13, 19 and 25. The flag at
    // column 31 is 0, so the 9 at column 37 must not switch on the DEM statistics.
    std::string c(1024, ' ');
    put(c, 1, 6, "1");
    put(c, 7, 6, "5");
    put(c, 13, 6, "6");
    put(c, 19, 6, "2");
    put(c, 25, 6, "30");
    put(c, 31, 6, "0");
    put(c, 37, 6, "9");
    // recordA writes 0 at column 811; the 1 here announces that a record C ends the file.
    const std::string a = recordA(2, {{811, 6, "1"}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the line forms trailing blanks are stripped, so records differ in length and only the
    // line breaks mark where one ends. Extra breaks before record A or after the last record must
    // not shift anything.
    const Case cases[] = {
        {"1024-byte records", demFile(a, profiles, Form::Blocks, c)},
        {"CR LF lines", demFile(a, profiles, Form::CrLfLines, c)},
        {"LF lines", demFile(a, profiles, Form::LfLines, c)},
        {"CR LF after each record", demFile(a, profiles, Form::CrLfAfterEach, c)},
        {"line breaks before record A", "\r\n\n\r\n" + demFile(a, profiles, Form::CrLfLines, c)},
        {"trailing line breaks", demFile(a, profiles, Form::Blocks, c) + "\r\n\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto dataSet = openBytes(test.bytes);
        // A failed ASSERT leaves the test function at once. That matters because header() is null
        // for an invalid data set and is dereferenced on the next line.
        ASSERT_TRUE(dataSet->isValid());
        const DEMHeader& h = *dataSet->header();
        EXPECT_EQ(h.fileName, "TEST QUAD DEM");
        EXPECT_EQ(h.columns, 2);
        EXPECT_EQ(h.accuracyCode, 1);
        EXPECT_TRUE(h.hasDatumStatistics);
        EXPECT_EQ(h.datumStatistics[0], 5);
        EXPECT_EQ(h.datumStatistics[3], 30);
        EXPECT_FALSE(h.hasDemStatistics);
        EXPECT_EQ(h.demStatistics[3], 0);
        // Elevation 146 is the first one in a profile's second block; in profile 0 it must read
        // 1000 + 7 * 146 = 2022. A reader that took the blank end of the first block for data
        // would go wrong from there.
        for (int p = 0; p < 2; ++p) {
            std::vector<int> expected;
            for (int r = 0; r < 200; ++r)
                expected.push_back(1000 + 7 * r - 3 * p);
            EXPECT_EQ(elevationsOf(*dataSet, p), floats(expected)) << "profile " << p;
        }
        int cells = 0, count = 0;
        dataSet->getGridSize(cells, count);
        EXPECT_EQ(cells, 200);
        EXPECT_EQ(count, 2);
    }
}

TEST(DemFraming, ProfileBlocksAndWhereTheElevationsStart)
{
    // Each profile is followed by another whose first value must be found where it is.
    struct Case {
        const char* name;
        int count;
        bool nextBlock;
        // Expected number of 1024-character blocks for the first profile.
        std::size_t blocks;
    };
    // The fields take 144 characters and elevations stop at column 1020, so the first block holds
    // (1020 - 144) / 6 = 146 and each later one 1020 / 6 = 170. Hence 146 + 170 = 316 fit in two
    // blocks and the 317th opens a third.
    const Case cases[] = {
        {"146 elevations fill the first block", 146, false, 1},
        {"147 elevations need a second block", 147, false, 2},
        {"316 elevations fill two blocks", 316, false, 2},
        {"317 elevations need three", 317, false, 3},
        {"elevations start in the block after the fields", 20, true, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Profile first;
        std::vector<int> values;
        for (int i = 0; i < test.count; ++i)
            values.push_back(i * 2 - 50);
        first.values = ints(values);
        // Twenty elevations would fit in the first block, and no field says that they were moved.
        // The reader has to notice it from the blank space after the fields.
        first.elevationsInNextBlock = test.nextBlock;
        // Checks the test data itself, so a mistake in the helper is not taken for one in the
        // reader.
        ASSERT_EQ(profileBlocks(first).size(), test.blocks);
        Profile second;
        second.column = 2;
        second.x += 30.0;
        second.values = ints({42, 43});
        for (Form form : {Form::Blocks, Form::CrLfLines}) {
            auto dataSet = openBytes(demFile(recordA(2), {first, second}, form));
            ASSERT_TRUE(dataSet->isValid());
            EXPECT_EQ(elevationsOf(*dataSet, 0), floats(values));
            EXPECT_EQ(elevationsOf(*dataSet, 1), floats({42, 43}));
        }
    }
}

TEST(DemValues, VoidsScaleAndDatum)
{
    Profile p;
    // -32767 and -9999 mark voids. Their neighbours -32766 and -9998 are ordinary values, so a
    // range test in place of an exact match would fail here.
    p.values = ints({-32767, -9999, 0, 10, -10, -9998, -32766});
    p.datum = "   0.123450000000000D+04";
    // Replaces the elevation resolution of 1.0 with 0.5. An elevation is the local datum plus the
    // stored value times this: 1234.5 + 10 * 0.5 = 1239.5.
    auto dataSet = openBytes(demFile(recordA(1, {{841, 12, real(0.5, 12, 6)}}), {p}, Form::Blocks));
    ASSERT_TRUE(dataSet->isValid());
    const DEMProfile* profile = dataSet->getProfile(0);
    ASSERT_NE(profile, nullptr);
    EXPECT_FLOAT_EQ(profile->localDatum(), 1234.5f);
    // Each of these sums is a multiple of 0.5 small enough for float to hold exactly, so the loop
    // can compare without a tolerance.
    const float expected[] = {FLT_MAX, FLT_MAX, 1234.5f, 1239.5f, 1229.5f, 1234.5f - 4999.0f, 1234.5f - 16383.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(profile->getElevation(i), expected[i]) << i;
    EXPECT_TRUE(profile->isVoid(0));
    EXPECT_TRUE(profile->isVoid(1));
    EXPECT_FALSE(profile->isVoid(2));
    // Outside the profile: void, and no position.
    EXPECT_EQ(profile->getElevation(-1), FLT_MAX);
    EXPECT_EQ(profile->getElevation(7), FLT_MAX);
    EXPECT_TRUE(profile->isVoid(7));
    double x = 0.0, y = 0.0;
    // Elevations run north from the profile's start at the record's y resolution: index 3 lies 3 *
    // 30 = 90 above it, with x unchanged.
    profile->getPosition(3, x, y);
    EXPECT_DOUBLE_EQ(x, 500000.0);
    EXPECT_DOUBLE_EQ(y, 4000000.0 + 3 * 30.0);
    profile->getPosition(7, x, y);
    EXPECT_EQ(x, DBL_MAX);
    EXPECT_EQ(y, DBL_MAX);
}

TEST(DemHeaderChecks, FieldsThatInvalidateOrAreReplaced)
{
    struct Case {
        const char* name;
        std::vector<Field> changes;
        bool valid;
        // Compared only when valid is true; the 0 in the refused rows is a filler.
        int elevationUnits;
    };
    // A blank level code passes while a written 0 is refused, although both read as 0, so the
    // parser must test for blank first. Elevation units of 0 or 7 are replaced by the planimetric
    // units, and by 2 (metres) when those are 0 too. 999999 x 999999 is about 10^12 and would
    // overflow a 32-bit product; 4097 x 4097 = 16785409 fits, so there the cap itself does the
    // refusing.
    const Case cases[] = {
        {"a production header", {}, true, 2},
        {"level code 5", {{145, 6, "5"}}, false, 0},
        {"level code 0", {{145, 6, "0"}}, false, 0},
        {"blank level code", {{145, 6, ""}}, true, 2},
        {"pattern 3", {{151, 6, "3"}}, false, 0},
        {"blank pattern", {{151, 6, ""}}, false, 0},
        {"random pattern 2", {{151, 6, "2"}}, true, 2},
        {"planimetric units 4", {{529, 6, "4"}}, false, 0},
        {"planimetric units -1", {{529, 6, "-1"}}, false, 0},
        {"elevation units 0, planimetric 1", {{529, 6, "1"}, {535, 6, "0"}}, true, 1},
        {"elevation units 0, planimetric 0", {{529, 6, "0"}, {535, 6, "0"}}, true, 2},
        {"elevation units 7, planimetric 2", {{535, 6, "7"}}, true, 2},
        {"elevation units 1", {{535, 6, "1"}}, true, 1},
        {"resolution y 0", {{829, 12, real(0.0, 12, 6)}}, false, 0},
        {"resolution x negative", {{817, 12, real(-30.0, 12, 6)}}, false, 0},
        {"resolution x not a number", {{817, 12, "nan"}}, false, 0},
        {"rows 0", {{853, 6, "0"}}, false, 0},
        {"columns negative", {{859, 6, "-4"}}, false, 0},
        {"rows x columns past 2^31", {{853, 6, "999999"}, {859, 6, "999999"}}, false, 0},
        {"rows x columns past the cap", {{853, 6, "4097"}, {859, 6, "4097"}}, false, 0},
    };
    // The first case accepts these same profiles, so a refusal in another case comes from the
    // changed header field alone.
    const std::vector<Profile> profiles = gridProfiles(1, 3, [](int, int r) { return r; });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto dataSet = openBytes(demFile(recordA(1, test.changes), profiles, Form::Blocks));
        EXPECT_EQ(dataSet->isValid(), test.valid);
        // An invalid data set still answers its queries: null pointers, -1 for both grid sizes and
        // DBL_MAX for the extent. The variables start at 0 so that an output left unwritten shows
        // up.
        if (!test.valid) {
            EXPECT_EQ(dataSet->header(), nullptr);
            EXPECT_EQ(dataSet->getProfile(0), nullptr);
            int cells = 0, count = 0;
            dataSet->getGridSize(cells, count);
            EXPECT_EQ(cells, -1);
            EXPECT_EQ(count, -1);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            dataSet->getExtent(x0, y0, x1, y1);
            EXPECT_EQ(x0, DBL_MAX);
            EXPECT_EQ(y1, DBL_MAX);
        } else {
            EXPECT_EQ(dataSet->header()->elevationUnits, test.elevationUnits);
        }
    }
}

TEST(DemHeaderChecks, OptionalFieldsAndTheirFlags)
{
    // recordA leaves these columns blank, which is why the plain header further down reports the
    // optional fields as absent. The smallest contour is left out on purpose, to show that its
    // flag does not follow the largest one.
    const std::string a = recordA(1, {{136, 1, "R"}, {138, 3, "S01"}, {141, 4, "WMC "}, {865, 5, "10"}, {870, 1, "2"},
                                      {877, 4, "1987"}, {881, 4, "1999"}, {885, 1, "I"}, {886, 1, "3"}, {887, 2, "1"},
                                      {893, 4, "2"}, {897, 4, "12"}, {901, 2, "1"}, {903, 2, "1"}, {905, 2, "2"},
                                      {907, 2, "1"}, {909, 7, "-1.25"}, {110, 13, "-105 0 0.0000"},
                                      {123, 13, "  3830 0.0000"}});
    auto dataSet = openBytes(demFile(a, gridProfiles(1, 2, [](int, int) { return 1; }), Form::Blocks));
    ASSERT_TRUE(dataSet->isValid());
    const DEMHeader& h = *dataSet->header();
    EXPECT_TRUE(h.hasProcessCode);
    EXPECT_EQ(h.processCode, 'R');
    EXPECT_EQ(h.sectionalIndicator, "S01");
    EXPECT_EQ(h.originCode, "WMC");
    EXPECT_TRUE(h.hasLargestContour);
    EXPECT_EQ(h.largestContourInterval, 10);
    EXPECT_EQ(h.largestContourUnits, 2);
    EXPECT_FALSE(h.hasSmallestContour);
    EXPECT_EQ(h.sourceDate, 1987);
    EXPECT_EQ(h.revisionDate, 1999);
    EXPECT_EQ(h.inspectionFlag, 'I');
    EXPECT_EQ(h.validationFlag, 3);
    EXPECT_EQ(h.suspectVoidFlag, 1);
    // These two datum codes come from recordA's defaults, not from the changes above.
    EXPECT_EQ(h.verticalDatum, 2);
    EXPECT_EQ(h.horizontalDatum, 4);
    EXPECT_EQ(h.dataEdition, 2);
    EXPECT_EQ(h.percentVoid, 12);
    EXPECT_TRUE(h.hasEdgeMatch);
    // The four edge match codes are two columns wide from 901 on; index 2 is the one at 905, the
    // only one set to 2.
    EXPECT_EQ(h.edgeMatch[2], 2);
    EXPECT_FLOAT_EQ(h.verticalDatumShift, -1.25f);
    // The corner is split by position: four characters of degrees, two of minutes, seven of
    // seconds. In "  3830 0.0000" degrees and minutes touch, so splitting at blanks would read
    // 3830.
    EXPECT_TRUE(h.seCornerNumeric);
    EXPECT_EQ(h.seLongitudeDegrees, -105);
    EXPECT_EQ(h.seLatitudeDegrees, 38);
    EXPECT_EQ(h.seLatitudeMinutes, 30);
    EXPECT_TRUE(h.hasVoidInformation());
    EXPECT_EQ(h.voidCode(), 3);

    // The blank production header: nothing optional present.
    auto plain = openBytes(demFile(recordA(1), gridProfiles(1, 2, [](int, int) { return 1; }), Form::Blocks));
    const DEMHeader& p = *plain->header();
    EXPECT_FALSE(p.hasProcessCode || p.hasSectionalIndicator || p.hasOriginCode || p.hasSourceDate ||
                 p.hasSuspectVoidFlag || p.hasPercentVoid || p.hasEdgeMatch || p.hasVerticalDatumShift);
    EXPECT_FALSE(p.seCornerNumeric);
    EXPECT_FALSE(p.hasVoidInformation());
    EXPECT_EQ(p.voidCode(), 0);
}

TEST(DemHeaderChecks, VoidCodeTable)
{
    struct Case {
        std::vector<Field> changes;
        bool information;
        int code;
    };
    // A void percentage of 0 counts as no information even though the field is filled; 1 gives
    // code 2. A suspect flag of 2 counts as information yet leaves the code at 0, and a flag of 3
    // with a percentage gives 3.
    const Case cases[] = {
        {{{897, 4, "0"}}, false, 0},
        {{{897, 4, "1"}}, true, 2},
        {{{887, 2, "2"}}, true, 0},
        {{{887, 2, "3"}, {897, 4, "5"}}, true, 3},
    };
    for (const Case& test : cases) {
        DEMHeader h;
        // Parses the text directly, without a stream. The temporary record lives until the end of
        // this statement, long enough for the parse.
        ASSERT_TRUE(h.parseRecordA(recordA(1, test.changes).data()));
        EXPECT_EQ(h.hasVoidInformation(), test.information);
        EXPECT_EQ(h.voidCode(), test.code);
    }
}

TEST(DemHeaderChecks, AccuracyCodeReadsTheLastRecordOrIsCleared)
{
    // The reverse of the framing test: the first flag is 0, so the 8 after it must be ignored and
    // datumStatistics stay 0, while the second flag turns on 1, 2, 3 and 44.
    std::string c(1024, ' ');
    put(c, 1, 6, "0");
    put(c, 7, 6, "8");
    put(c, 31, 6, "1");
    put(c, 37, 6, "1");
    put(c, 43, 6, "2");
    put(c, 49, 6, "3");
    put(c, 55, 6, "44");
    const std::string a = recordA(1, {{811, 6, "1"}});
    // As lines, record A takes 894 bytes, the profile 176 and record C 62. That makes 1132, just
    // over the 1024 below which no record C is looked for.
    auto dataSet = openBytes(demFile(a, gridProfiles(1, 5, [](int, int r) { return r; }), Form::CrLfLines, c));
    ASSERT_TRUE(dataSet->isValid());
    const DEMHeader& h = *dataSet->header();
    EXPECT_EQ(h.accuracyCode, 1);
    EXPECT_FALSE(h.hasDatumStatistics);
    EXPECT_EQ(h.datumStatistics[0], 0);
    EXPECT_TRUE(h.hasDemStatistics);
    EXPECT_EQ(h.demStatistics[0], 1);
    EXPECT_EQ(h.demStatistics[3], 44);
    // Reading record C does not move the profiles' stream.
    EXPECT_EQ(elevationsOf(*dataSet, 0), floats({0, 1, 2, 3, 4}));

    // A file under 1024 bytes has no room for record C.
    const std::string shortFile = frame(a, Form::CrLfLines);
    // The last filled column of record A is 892, so with CR LF the file has 894 bytes. The
    // accuracy code of 1 is then cleared to 0, and the header stays valid even without a profile.
    ASSERT_LT(shortFile.size(), 1024u);
    auto small = openBytes(shortFile);
    ASSERT_TRUE(small->isValid());
    EXPECT_EQ(small->header()->accuracyCode, 0);
}

TEST(DemSdts, CornerFromTheHeaderText)
{
    std::string a = recordA(1);
    const std::string text = "DENVER W CO LAT:: 38 30 0.0 N LONG:: 105 0 0 W (SDTS) STD DEM";
    // Both replacements keep the length, so the fields from column 145 on stay where they are.
    a.replace(0, 144, std::string(144, ' '));
    a.replace(0, text.size(), text);
    auto dataSet = openBytes(demFile(a, gridProfiles(1, 2, [](int, int) { return 5; }), Form::Blocks));
    ASSERT_TRUE(dataSet->isValid());
    const DEMHeader& h = *dataSet->header();
    EXPECT_TRUE(h.seCornerNumeric);
    EXPECT_EQ(h.seLatitudeDegrees, 38);
    EXPECT_EQ(h.seLatitudeMinutes, 30);
    EXPECT_NEAR(h.seLatitudeSeconds, 0.0, 1e-6);
    // W makes the degrees negative. The coordinates are also cut out of the text, which leaves the
    // words on either side joined by one blank.
    EXPECT_EQ(h.seLongitudeDegrees, -105);
    EXPECT_EQ(h.seLongitudeMinutes, 0);
    EXPECT_NEAR(h.seLongitudeSeconds, 0.0, 1e-6);
    EXPECT_EQ(h.headerText, "DENVER W CO (SDTS) STD DEM");
    EXPECT_EQ(h.fileName, "DENVER W CO (SDTS) STD DEM");
    EXPECT_FALSE(h.hasProcessCode);
    EXPECT_FALSE(h.hasSectionalIndicator);
    EXPECT_FALSE(h.hasOriginCode);

    // Southern and eastern hemispheres, and a marker without its parenthesis.
    struct Case {
        std::string text;
        bool sdts;
        int latDegrees, latMinutes, lonDegrees, lonMinutes;
    };
    // S negates the degrees only: 12 15 S gives -12 and 15. Without a hemisphere letter the sign
    // is kept and decimals become minutes: -12.5 gives -12 and 30, 7.25 gives 7 and 15. A latitude
    // without a number, or LONG:: before LAT::, gives no corner, but the record still parses.
    const Case cases[] = {
        {"X LAT:: 12 15 0 S LONG:: 33 45 0 E SDTS", true, -12, 15, 33, 45},
        {"X LAT:: -12.5 LONG:: 7.25 (SDTS", true, -12, 30, 7, 15},
        {"X LAT:: N LONG:: 7 (SDTS", false, 0, 0, 0, 0},
        {"X LONG:: 7 LAT:: 8 (SDTS", false, 0, 0, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        std::string record = recordA(1);
        record.replace(0, 144, std::string(144, ' '));
        record.replace(0, test.text.size(), test.text);
        DEMHeader header;
        ASSERT_TRUE(header.parseRecordA(record.data()));
        EXPECT_EQ(header.seCornerNumeric, test.sdts);
        // The coordinates are removed from the text only when they were understood; otherwise
        // LAT:: must still be there.
        EXPECT_EQ(header.headerText.find("LAT::") == std::string::npos, test.sdts);
        if (test.sdts) {
            EXPECT_EQ(header.seLatitudeDegrees, test.latDegrees);
            EXPECT_EQ(header.seLatitudeMinutes, test.latMinutes);
            EXPECT_EQ(header.seLongitudeDegrees, test.lonDegrees);
            EXPECT_EQ(header.seLongitudeMinutes, test.lonMinutes);
        }
    }
}

TEST(DemGrid, ProfilesLineUpByTheirFirstY)
{
    // Profile 1 starts 2 cells north of profile 0, profile 2 one cell south of it.
    std::vector<Profile> profiles(3);
    const double starts[] = {4000000.0, 4000060.0, 3999970.0};
    const int lengths[] = {4, 3, 2};
    for (int c = 0; c < 3; ++c) {
        profiles[c].column = c + 1;
        profiles[c].x = 500000.0 + 30.0 * c;
        profiles[c].y = starts[c];
        std::vector<int> values;
        for (int r = 0; r < lengths[c]; ++r)
            values.push_back(100 * c + r);
        profiles[c].values = ints(values);
    }
    auto dataSet = openBytes(demFile(recordA(3), profiles, Form::CrLfLines));
    ASSERT_TRUE(dataSet->isValid());
    int cells = 0, count = 0;
    dataSet->getGridSize(cells, count);
    // From one cell below profile 0 (profile 2's start) to profile 1's end, 2 + 3 cells above.
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(count, 3);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    dataSet->getExtent(x0, y0, x1, y1);
    EXPECT_DOUBLE_EQ(x0, 500000.0);
    EXPECT_DOUBLE_EQ(y0, 3999970.0);
    // The extent reaches one cell past the last profile: that one stands at x 500060, and the edge
    // is 500090.
    EXPECT_DOUBLE_EQ(x1, 500000.0 + 3 * 30.0);
    EXPECT_DOUBLE_EQ(y1, 3999970.0 + 6 * 30.0);
    // The row is counted from the lowest start: (4000000 - 3999970) / 30 = 1 and (4000060 -
    // 3999970) / 30 = 3. The profiles cover rows 1 to 4, 3 to 5 and 0 to 1, hence six cells.
    EXPECT_EQ(dataSet->firstCellOf(*dataSet->getProfile(0)), 1);
    EXPECT_EQ(dataSet->firstCellOf(*dataSet->getProfile(1)), 3);
    EXPECT_EQ(dataSet->firstCellOf(*dataSet->getProfile(2)), 0);
    // The cursor is where it was before the grid was computed.
    EXPECT_EQ(dataSet->profileCursor(), 0);
    EXPECT_TRUE(dataSet->nextProfile());
    EXPECT_EQ(dataSet->profileCursor(), 1);
    // One past the last index is accepted as a cursor position, but there is no profile to move on
    // to.
    dataSet->setProfileCursor(3);
    EXPECT_FALSE(dataSet->nextProfile());
    EXPECT_EQ(dataSet->getProfile(3), nullptr);
    EXPECT_EQ(dataSet->getProfile(-1), nullptr);
}

TEST(DemHostile, BrokenProfilesGiveNoGridAndNoOverrun)
{
    struct Case {
        const char* name;
        std::vector<Profile> profiles;
        int declared;
        bool firstLoads;
    };
    // Writes three elevations under a declared count of m. With m = 3 the profile is sound, which
    // the check on n at the end relies on.
    const auto broken = [](int m) {
        Profile p;
        p.values = ints({1, 2, 3});
        p.m = m;
        return std::vector<Profile>{p};
    };
    const Case cases[] = {
        {"m 0", broken(0), 1, false},
        {"m negative", broken(-5), 1, false},
        {"fewer profiles than declared", gridProfiles(2, 3, [](int, int r) { return r; }), 3, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto dataSet = openBytes(demFile(recordA(test.declared), test.profiles, Form::Blocks));
        ASSERT_TRUE(dataSet->isValid());
        // The grid needs each declared profile. With two of three present the first still loads on
        // its own, yet the sizes must be -1.
        EXPECT_EQ(dataSet->getProfile(0) != nullptr, test.firstLoads);
        int cells = 0, count = 0;
        dataSet->getGridSize(cells, count);
        EXPECT_EQ(cells, -1);
        EXPECT_EQ(count, -1);
    }

    // n must be 1.
    std::string bytes = demFile(recordA(1), broken(3), Form::Blocks);
    // put counts from 1, so 1024 + 19 is column 19 of the block after record A. This works because
    // the Blocks form puts no line breaks between records.
    put(bytes, 1024 + 19, 6, "2");
    auto dataSet = openBytes(bytes);
    ASSERT_TRUE(dataSet->isValid());
    EXPECT_EQ(dataSet->getProfile(0), nullptr);
}

TEST(DemHostile, TruncatedAndOversizedProfilesReadAsVoid)
{
    // A profile that claims 999999 elevations but holds 3: the rest is void, and what is
    // kept is no larger than the file could fill.
    Profile p;
    p.values = ints({7, 8, 9});
    p.m = 999999;
    auto dataSet = openBytes(demFile(recordA(1), {p}, Form::Blocks));
    ASSERT_TRUE(dataSet->isValid());
    const DEMProfile* profile = dataSet->getProfile(0);
    ASSERT_NE(profile, nullptr);
    // The claimed count is reported as it stands, so callers may ask for any index below it; those
    // past the stored values answer void.
    EXPECT_EQ(profile->numElevations(), 999999);
    EXPECT_EQ(profile->getElevation(2), 9.0f);
    EXPECT_TRUE(profile->isVoid(3));
    EXPECT_TRUE(profile->isVoid(999998));
    EXPECT_TRUE(profile->isCutShort());

    // Cut in the middle of its second block: the elevations up to the cut read, the rest is void.
    const auto long_ = gridProfiles(1, 400, [](int, int r) { return r + 1; });
    for (Form form : {Form::Blocks, Form::CrLfLines, Form::CrLfAfterEach}) {
        std::string bytes = demFile(recordA(1), long_, form);
        // The length of a framed record depends on the form: record A takes 1024, 894 or 1026
        // bytes and the profile's first block 1024, 1022 or 1026. The cut is therefore computed
        // from frame().
        const std::size_t recordBytes = frame(recordA(1), form).size();
        // Keep the first block of the profile and 60 elevations (360 characters) of the next.
        const std::size_t firstBlock = frame(profileBlocks(long_[0])[0], form).size();
        bytes.resize(recordBytes + firstBlock + 360);
        auto cut = openBytes(bytes);
        ASSERT_TRUE(cut->isValid());
        const DEMProfile* q = cut->getProfile(0);
        ASSERT_NE(q, nullptr);
        for (int i = 0; i < 146 + 60; ++i)
            ASSERT_EQ(q->getElevation(i), static_cast<float>(i + 1)) << i;
        // The last 194 of the 400 elevations lie past the cut.
        for (int i = 146 + 60; i < 400; ++i)
            ASSERT_TRUE(q->isVoid(i)) << i;
        EXPECT_TRUE(q->isCutShort());
    }
    // The uncut file is the counter-check: its last block is only partly filled, and that must not
    // count as cut short.
    auto whole = openBytes(demFile(recordA(1), long_, Form::Blocks));
    ASSERT_NE(whole->getProfile(0), nullptr);
    EXPECT_FALSE(whole->getProfile(0)->isCutShort());
}

TEST(DemHostile, LongProfileWithLineBreaksAfterEveryBlock)
{
    // 1024 characters then CR LF for each block of a profile of 40 blocks: 2 extra bytes a
    // block add up past any fixed slack, yet every elevation and the next profile read.
    const auto profiles = gridProfiles(2, 146 + 170 * 39, [](int c, int r) { return (r * 13 + c) % 5000; });
    // 146 + 170 * 39 = 6776 elevations fill exactly 40 blocks, so the line breaks add 80 bytes to
    // each profile. The remainder by 5000 keeps the values between 0 and 4999, away from the void
    // codes.
    auto dataSet = openBytes(demFile(recordA(2), profiles, Form::CrLfAfterEach));
    ASSERT_TRUE(dataSet->isValid());
    for (int c = 0; c < 2; ++c) {
        const DEMProfile* profile = dataSet->getProfile(c);
        ASSERT_NE(profile, nullptr);
        for (int r = 0; r < profile->numElevations(); ++r)
            ASSERT_EQ(profile->getElevation(r), static_cast<float>((r * 13 + c) % 5000)) << c << " " << r;
    }
    int cells = 0, count = 0;
    dataSet->getGridSize(cells, count);
    EXPECT_EQ(cells, 146 + 170 * 39);
    EXPECT_EQ(count, 2);
}

TEST(DemHostile, ProfileStartsFarOffTheGrid)
{
    // A second profile whose y lies 10^12 cells north would need an impossible column.
    auto profiles = gridProfiles(2, 3, [](int, int r) { return r; });
    // The row distance is far above 2^31, so it has to be checked as a floating-point number
    // before it becomes an int. Only the grid fails; the data set stays valid.
    profiles[1].y = 1e15;
    auto dataSet = openBytes(demFile(recordA(2), profiles, Form::Blocks));
    ASSERT_TRUE(dataSet->isValid());
    int cells = 0, count = 0;
    dataSet->getGridSize(cells, count);
    EXPECT_EQ(cells, -1);
    EXPECT_EQ(count, -1);
}

TEST(DemHostile, GarbageAndEmptyInputs)
{
    // The last input breaks off at column 600, before the resolutions and the row and column
    // counts, and has no line break that could end the record early.
    const std::string inputs[] = {"", "\r\n\r\n", std::string(3000, '\n'), std::string(5000, 'A'),
                                  std::string(1024, '\0'), recordA(1).substr(0, 600)};
    for (const std::string& bytes : inputs) {
        auto dataSet = openBytes(bytes);
        EXPECT_FALSE(dataSet->isValid());
        int cells = 0, count = 0;
        dataSet->getGridSize(cells, count);
        EXPECT_EQ(cells, -1);
    }
    // A missing file is an invalid data set, not an exception.
    DEMDataSet missing(Imgo::FileSpecifier{});
    EXPECT_FALSE(missing.isValid());
}
