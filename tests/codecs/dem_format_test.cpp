// Writing DEM records: the Fortran field forms, and records A and B written from a parsed
// file that read back field for field and elevation for elevation.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "codecs/dem/dem_fields.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_format.h"
#include "codecs/dem_test_support.h"
#include "support/session_fixture.h"

using namespace DemTest;

// The rows are formatted while the table is built and compared in one loop afterwards, so a wrong
// row is reported by name and the rest still run. A value that cannot be shown in its width gives
// a field full of asterisks, as Fortran does.
TEST(DemFormat, FieldForms)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The buffer is exactly as wide as the field and starts out as question marks. A formatter
    // that leaves a position untouched, such as the blank padding on the left, therefore shows up
    // in the comparison.
    const auto realField = [](int width, int decimals, char letter, double value) {
        std::string field(static_cast<std::size_t>(width), '?');
        DemFields::formatDemReal(field.data(), width, decimals, letter, value);
        return field;
    };
    const auto intField = [](int width, long long value) {
        std::string field(static_cast<std::size_t>(width), '?');
        DemFields::formatDemInt(field.data(), width, value);
        return field;
    };
    const auto fixedField = [](int width, int decimals, double value) {
        std::string field(static_cast<std::size_t>(width), '?');
        DemFields::formatDemFixed(field.data(), width, decimals, value);
        return field;
    };
    const auto textField = [](int width, const char* value) {
        std::string field(static_cast<std::size_t>(width), '?');
        DemFields::formatDemText(field.data(), width, value);
        return field;
    };
    // A real that is too wide gives up decimals first, two at most. -30 in E12.6 needs 13
    // characters, so it keeps five decimals and becomes -0.30000E+02; width 11 keeps four, and
    // width 10 would have to drop three, so it is starred. 0.99999999 rounds to 1.000000 at six
    // decimals, which must be shifted back to 0.100000 with the exponent raised to 1.
    const Case cases[] = {
        {"D24.15 of 1234.5", realField(24, 15, 'D', 1234.5), "   0.123450000000000D+04"},
        {"E12.6 of 30", realField(12, 6, 'E', 30.0), "0.300000E+02"},
        {"D24.15 of 0", realField(24, 15, 'D', 0.0), "   0.000000000000000D+00"},
        {"D24.15 negative", realField(24, 15, 'D', -378000.0), "  -0.378000000000000D+06"},
        {"D24.15 small", realField(24, 15, 'D', 0.00083), "   0.830000000000000D-03"},
        {"D24.15 of a power of ten", realField(24, 15, 'D', 1000.0), "   0.100000000000000D+04"},
        {"rounding up to the next power", realField(12, 6, 'E', 0.99999999), "0.100000E+01"},
        {"E12.6 negative drops a decimal", realField(12, 6, 'E', -30.0), "-0.30000E+02"},
        {"E12.6 of FLT_MAX", realField(12, 6, 'E', FLT_MAX), "0.340282E+39"},
        {"E11.6 drops two decimals", realField(11, 6, 'E', -30.0), "-0.3000E+02"},
        {"E10.6 would drop three", realField(10, 6, 'E', -30.0), "**********"},
        {"E8.6 cannot fit", realField(8, 6, 'E', 30.0), "********"},
        {"not a number", realField(12, 6, 'E', std::nan("")), "************"},
        {"I6", intField(6, -32767), "-32767"},
        {"I6 of 999999", intField(6, 999999), "999999"},
        {"I6 too wide", intField(6, 1000000), "******"},
        {"I6 negative too wide", intField(6, -100000), "******"},
        {"I2", intField(2, 3), " 3"},
        {"F7.2 rounds half up", fixedField(7, 2, -1.375), "  -1.38"},
        {"F7.4", fixedField(7, 4, 0.0), " 0.0000"},
        {"F7.4 of 12.5", fixedField(7, 4, 12.5), "12.5000"},
        {"F7.4 too wide", fixedField(7, 4, 123.5), "*******"},
        {"A6 left-justified", textField(6, "ab"), "ab    "},
        {"A3 cut", textField(3, "abcdef"), "abc"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.text, test.expected) << test.name;
    // What is written reads back.
    for (double value : {1234.5, -0.000123456789012345, 4000015.0, 1e-300, 6.02e23}) {
        // The mantissa lies between 0.1 and 1 and has 15 decimals, so rounding costs at most 5e-15
        // of the value, inside the 1e-14 allowed. The tolerance has to be relative because the
        // values run from 1e-300, with its three-digit exponent, to 6.02e23.
        const std::string field = realField(24, 15, 'D', value);
        EXPECT_NEAR(DemFields::readReal(field.data(), 24), value, std::fabs(value) * 1e-14) << field;
    }
}

TEST(DemFormat, RecordsWrittenReadBackFieldForField)
{
    // Rows 0, 97, 194, 291 and 388 of each profile hold the void code, so voids occur at the very
    // first elevation and in all three records of a profile.
    auto profiles = gridProfiles(3, 400, [](int c, int r) { return r % 97 == 0 ? -32767 : 1000 + 3 * r - c; });
    // The middle profile starts 60 units, or two 30-unit cells, further north than its neighbours.
    // That makes the whole grid 402 cells high although each profile has 400 elevations, which the
    // last check of the loop relies on.
    profiles[1].y += 60.0;
    profiles[2].datum = real(250.0);
    // Each entry is a start byte, a width and the text put there. Columns are fixed, so
    // neighbouring numbers may touch: "  3830 0.0000" is 38 degrees, 30 minutes and 0 seconds in
    // widths of 4, 2 and 7.
    const std::string a = recordA(3, {{136, 1, "R"}, {138, 3, "S01"}, {141, 4, "WMC "}, {865, 5, "10"}, {870, 1, "2"},
                                      {877, 4, "1987"}, {885, 1, "I"}, {886, 1, "3"}, {887, 2, "1"}, {897, 4, "12"},
                                      {901, 2, "1"}, {903, 2, "1"}, {905, 2, "2"}, {907, 2, "1"}, {909, 7, "-1.25"},
                                      {110, 13, "-105 0 0.0000"}, {123, 13, "  3830 0.0000"},
                                      {841, 12, real(0.5, 12, 6)}, {787, 24, real(0.25)}});
    // Both input forms must give the same output: the size expected below is that of plain
    // 1024-byte blocks, also when the source had CR LF lines.
    for (Form form : {Form::Blocks, Form::CrLfLines}) {
        auto original = openBytes(demFile(a, profiles, form));
        ASSERT_TRUE(original->isValid());
        MemoryStream out;
        out.open(MemoryStream::Write);
        ASSERT_TRUE(original->write(out));
        // 1024-byte records: record A and three profiles of 146 + 170 + 84 elevations.
        EXPECT_EQ(out.bytes().size(), 1024u * (1 + 3 * 3));
        auto copy = openBytes(out.bytes());
        ASSERT_TRUE(copy->isValid());
        const DEMHeader& h = *original->header();
        const DEMHeader& g = *copy->header();
        EXPECT_EQ(g.headerText, h.headerText);
        EXPECT_EQ(g.fileName, h.fileName);
        // Fields set above are mostly compared with literals rather than with the original header.
        // A field that both parses missed would be equal on both sides and pass unnoticed.
        EXPECT_EQ(g.seLatitudeMinutes, 30);
        EXPECT_EQ(g.seLongitudeDegrees, -105);
        EXPECT_EQ(g.processCode, 'R');
        EXPECT_EQ(g.sectionalIndicator, "S01");
        // The record holds "WMC " with its padding; the parsed code comes without the trailing
        // blank.
        EXPECT_EQ(g.originCode, "WMC");
        EXPECT_EQ(g.levelCode, h.levelCode);
        EXPECT_EQ(g.zone, 13);
        EXPECT_EQ(g.planimetricUnits, h.planimetricUnits);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(g.corners[i][0], h.corners[i][0]);
            EXPECT_DOUBLE_EQ(g.corners[i][1], h.corners[i][1]);
        }
        EXPECT_FLOAT_EQ(g.minimumElevation, h.minimumElevation);
        EXPECT_DOUBLE_EQ(g.angle, 0.25);
        EXPECT_DOUBLE_EQ(g.resolutionX, 30.0);
        EXPECT_FLOAT_EQ(g.resolutionZ, 0.5f);
        EXPECT_EQ(g.columns, 3);
        EXPECT_EQ(g.largestContourInterval, 10);
        // Neither the smallest contour interval nor the revision date was put into record A. They
        // must come back as absent, so the writer may not turn a missing number into a written
        // zero.
        EXPECT_FALSE(g.hasSmallestContour);
        EXPECT_EQ(g.sourceDate, 1987);
        EXPECT_FALSE(g.hasRevisionDate);
        EXPECT_EQ(g.inspectionFlag, 'I');
        EXPECT_EQ(g.validationFlag, 3);
        EXPECT_EQ(g.voidCode(), h.voidCode());
        EXPECT_EQ(g.verticalDatum, 2);
        EXPECT_EQ(g.horizontalDatum, 4);
        EXPECT_EQ(g.percentVoid, 12);
        EXPECT_EQ(g.edgeMatch[2], 2);
        EXPECT_FLOAT_EQ(g.verticalDatumShift, -1.25f);
        for (int c = 0; c < 3; ++c) {
            const DEMProfile* p = original->getProfile(c);
            const DEMProfile* q = copy->getProfile(c);
            ASSERT_TRUE(p && q);
            EXPECT_DOUBLE_EQ(q->y(), p->y());
            EXPECT_FLOAT_EQ(q->localDatum(), p->localDatum());
            ASSERT_EQ(q->numElevations(), 400);
            // Whole numbers survive the six-character integer fields, so the comparison is exact
            // and includes the voids. The inner check is an ASSERT so that a shift by one
            // elevation stops at the first mismatch instead of reporting hundreds.
            for (int r = 0; r < 400; ++r)
                ASSERT_EQ(q->getElevation(r), p->getElevation(r)) << c << " " << r;
        }
        int cells = 0, count = 0;
        copy->getGridSize(cells, count);
        EXPECT_EQ(cells, 402);
    }
}

TEST(DemFormat, ProfileBlocksEndWithTheLastElevation)
{
    // 146 elevations fill one record exactly, 147 need a second; 316 fill two.
    for (const auto& [count, records] : std::vector<std::pair<int, std::size_t>>{{146, 1}, {147, 2}, {316, 2}, {317, 3}}) {
        // With a single profile, the file size less record A is that profile's record count.
        // Elevations take six characters each, so a follow-on record holds 170 of them in 1020
        // bytes, and 146 + 170 = 316 is the last count that fits two records.
        auto dataSet = openBytes(demFile(recordA(1), gridProfiles(1, count, [](int, int r) { return r; }), Form::Blocks));
        MemoryStream out;
        out.open(MemoryStream::Write);
        ASSERT_TRUE(dataSet->write(out));
        EXPECT_EQ(out.bytes().size(), 1024u * (1 + records)) << count;
    }
}

TEST(DemFormat, SaveNeverOverwrites)
{
    ImgoTest::ScratchDirectory scratch;
    auto dataSet = openBytes(demFile(recordA(2), gridProfiles(2, 3, [](int, int r) { return r; }), Form::Blocks));
    const std::string path = scratch.file("out.dem");
    ASSERT_TRUE(dataSet->save(ImgoTest::pathSpecifier(path)));
    DEMDataSet reread(ImgoTest::pathSpecifier(path));
    ASSERT_TRUE(reread.isValid());
    EXPECT_EQ(reread.getProfile(1)->getElevation(2), 2.0f);
    // The path exists now: a second save fails and the file stays as it was.
    EXPECT_FALSE(dataSet->save(ImgoTest::pathSpecifier(path)));
    // The file is opened afresh because the first reader may already hold its contents; a second
    // save that had emptied the file before failing would show here.
    DEMDataSet still(ImgoTest::pathSpecifier(path));
    EXPECT_TRUE(still.isValid());
    // A data set opened from no bytes has nothing to write, so save must report failure even
    // though this path is free.
    EXPECT_FALSE(openBytes("")->save(ImgoTest::pathSpecifier(scratch.file("none.dem"))));
}
