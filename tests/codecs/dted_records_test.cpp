// DTED cells written by the tests, read through DTEDDataSet: the label records and their
// fields, elevation words, the sequential reading of records, and refused cells.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "dted_test_support.h"

namespace {

using DtedTest::Cell;

// The tests change fields of a Cell, write it to the scratch directory and build a DTEDDataSet
// directly on the path, without going through the codec. What they check is thus the parsing
// itself.
class DtedRecordsTest : public DtedTest::CellTest {
protected:
    std::unique_ptr<DTEDDataSet> dataSet(const std::string& name, const Cell& cell)
    {
        return std::make_unique<DTEDDataSet>(ImgoTest::pathSpecifier(write(name, cell)));
    }
    // Taking the bytes as they are lets a test cut a cell at a chosen position, which a Cell
    // cannot express.
    std::unique_ptr<DTEDDataSet> dataSet(const std::string& name, const std::string& bytes)
    {
        return std::make_unique<DTEDDataSet>(ImgoTest::pathSpecifier(write(name, bytes)));
    }

    static Cell smallCell()
    {
        Cell cell;
        cell.fill(3, 4, [](int x, int y) { return 10 * x + y; });
        return cell;
    }
};

TEST_F(DtedRecordsTest, OnlyVolumeAndHeaderLabelsMayComeBeforeTheUserHeader)
{
    const struct {
        std::vector<std::string> leading;
        const char* uhl;
        bool valid;
    } kCases[] = {
        {{}, "UHL", true},
        {{"VOL", "HDR"}, "UHL", true},
        {{"vol", "hdr", "HDR"}, "uhl", true},
        {{"HDR"}, "UHL", true},
        {{"EOF"}, "UHL", false},
        {{"VOL", "XYZ"}, "UHL", false},
        {{}, "DSI", false},
        {{}, "UH ", false},
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = smallCell();
        cell.leadingLabels = k.leading;
        cell.uhlTag = k.uhl;
        // The counter goes up while the name is built, so each case has a file of its own and the
        // messages below number the cases from 1.
        const auto set = dataSet("labels" + std::to_string(n++) + ".dt1", cell);
        EXPECT_EQ(set->isValid(), k.valid) << n;
        if (k.valid) {
            // The last post of the last line is read to show that the data area was found behind
            // the extra labels. A start that was off by one 80-byte label would not yield 23 here.
            const DTEDDataRecord* record = set->getDataRecord(2);
            ASSERT_NE(record, nullptr) << n;
            EXPECT_TRUE(record->isValid()) << n;
            EXPECT_EQ(record->elevation(3), 23) << n;
        }
    }
}

TEST_F(DtedRecordsTest, LabelTagsOfAnyCaseAndMissingOrShortRecords)
{
    const struct {
        const char* dsi;
        const char* acc;
        bool valid;
    } kCases[] = {
        {"DSI", "ACC", true},
        {"dsi", "acc", true},
        {"Dsi", "aCc", true},
        {"DSX", "ACC", false},
        {"DSI", "ACX", false},
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = smallCell();
        cell.dsiTag = k.dsi;
        cell.accTag = k.acc;
        // The tags match in any mix of upper and lower case, but one wrong letter in either label
        // is enough to refuse the cell.
        EXPECT_EQ(dataSet("tags" + std::to_string(n++) + ".dt1", cell)->isValid(), k.valid) << k.dsi << k.acc;
    }
    // Each label cut short: 80 + 648 + 2700 bytes are needed before any record.
    const std::string whole = smallCell().labels();
    // The sizes are an empty file and one byte less than the end of each label: 79, 80 + 647 = 727
    // and 80 + 648 + 2699 = 3427 bytes.
    for (const std::size_t size : {std::size_t(0), std::size_t(79), std::size_t(80 + 647), whole.size() - 1})
        EXPECT_FALSE(dataSet("short" + std::to_string(size) + ".dt1", whole.substr(0, size))->isValid()) << size;
    // Validity rests on the labels alone: no data record has to be present.
    EXPECT_TRUE(dataSet("labels-only.dt1", whole)->isValid());
    // A path without a file gives an object that reports itself invalid, and the constructor must
    // not throw.
    EXPECT_FALSE(DTEDDataSet(ImgoTest::pathSpecifier(dir.file("missing.dt1"))).isValid());
}

// The top bit is the sign and the other fifteen bits are the magnitude. 0x8064 is thus -100 and
// 0xFFFF is -32767, where two's complement would give -1. The words 0x00FF and 0x0100 would also
// reveal swapped bytes.
TEST_F(DtedRecordsTest, ElevationWordsAreSignAndMagnitude)
{
    const struct {
        std::uint16_t word;
        int value;
    } kCases[] = {
        {0x0064, 100}, {0x8064, -100}, {0xFFFF, -32767}, {0x0000, 0},     {0x8000, 0},
        {0x7FFF, 32767}, {0x8001, -1}, {0x00FF, 255},    {0x0100, 256},   {0x8100, -256},
    };
    Cell cell;
    // The words go straight into the single line instead of through fill(), so bit patterns such
    // as 0x8000, a negative zero, reach the reader unchanged.
    cell.columns.assign(1, {});
    for (const auto& k : kCases)
        cell.columns[0].push_back(k.word);
    const auto set = dataSet("words.dt1", cell);
    const DTEDDataRecord* record = set->getDataRecord(0);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->isValid());
    // The number of elevations comes from the line count that labels() derives from this column,
    // here ten.
    ASSERT_EQ(record->numElevations(), int(std::size(kCases)));
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(record->elevation(int(i)), kCases[i].value) << std::hex << kCases[i].word;
    // Outside the record: the void value.
    EXPECT_EQ(record->elevation(-1), -32767);
    EXPECT_EQ(record->elevation(int(std::size(kCases))), -32767);
    // The record header's counts are read too.
    EXPECT_EQ(record->longitudeCount, 0);
    EXPECT_EQ(record->latitudeCount, 0);
}

// The result is degrees * 3600 + minutes * 60 + seconds, negated for S and W. 451530.5N gives
// 162000 + 900 + 30.5 = 162930.5, and 1203010.2W gives -433810.2.
TEST_F(DtedRecordsTest, AnglesBecomeSecondsOfArcWithTheHemisphereSign)
{
    const struct {
        const char* latitude;   // DDMMSS.SH
        const char* longitude;  // DDDMMSS.SH
        double lat, lon;
    } kCases[] = {
        {"010000.0S", "0010000.0W", -3600, -3600},
        {"010000.0N", "0010000.0E", 3600, 3600},
        {"451530.5N", "1203010.2W", 45 * 3600 + 15 * 60 + 30.5, -(120 * 3600 + 30 * 60 + 10.2)},
        {"000000.0S", "1800000.0E", 0, 648000},
        {"100000.0X", "0100000.0 ", 36000, 36000},  // no hemisphere letter: positive
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = smallCell();
        cell.originLatitude = k.latitude;
        cell.originLongitude = k.longitude;
        // Corner 0 is the south-west and corner 2 the north-east one. They get opposite
        // hemispheres, so exchanged corners or a lost sign would show in the checks below.
        cell.corners[0][0] = "010000S";
        cell.corners[0][1] = "0010000W";
        cell.corners[2][0] = "010000N";
        cell.corners[2][1] = "0010000E";
        const auto set = dataSet("angles" + std::to_string(n++) + ".dt1", cell);
        ASSERT_TRUE(set->isValid());
        const DTEDHeader& h = set->header();
        EXPECT_DOUBLE_EQ(h.origin.latitude, k.lat) << k.latitude;
        EXPECT_DOUBLE_EQ(h.origin.longitude, k.lon) << k.longitude;
        EXPECT_EQ(h.corners[DTEDHeader::SouthWest].latitude, -3600);
        EXPECT_EQ(h.corners[DTEDHeader::SouthWest].longitude, -3600);
        EXPECT_EQ(h.corners[DTEDHeader::NorthEast].latitude, 3600);
        EXPECT_EQ(h.corners[DTEDHeader::NorthEast].longitude, 3600);
        // Besides the signed seconds the header keeps the angle in parts: the degrees stay
        // positive, and hemisphere is 1 for the W of this corner.
        EXPECT_EQ(h.cornerLongitude[DTEDHeader::SouthWest].degrees, 1);
        EXPECT_EQ(h.cornerLongitude[DTEDHeader::SouthWest].hemisphere, 1);
    }
}

// One cell carries unusual values in many fields at once, so a field read at a wrong offset or
// width would disturb the strings and numbers around it.
TEST_F(DtedRecordsTest, HeaderFieldsKeepTheirWidthAndDatesTheirTwoDigits)
{
    Cell cell = smallCell();
    cell.producer = "AB";  // the rest of the field stays blank
    cell.maintenanceDate = "9807";
    cell.orientation = "0010230.4";  // 1 degree 2 minutes 30.4 seconds
    cell.partialCell = "05";
    cell.outlineFlag = "02";
    const auto set = dataSet("fields.dt1", cell);
    ASSERT_TRUE(set->isValid());
    const DTEDHeader& h = set->header();
    // Only two characters were written over the eight blanks of the field. The reader has to keep
    // the six blanks and end the string after the eighth character.
    EXPECT_STREQ(h.producerCode, "AB      ");
    EXPECT_STREQ(h.dataEdition, "01A");
    EXPECT_STREQ(h.matchMergeVersion, "A");
    EXPECT_STREQ(h.seriesDesignator, "DTED1");
    EXPECT_STREQ(h.verticalDatum, "MSL");
    EXPECT_STREQ(h.horizontalDatum, "WGS84");
    // The field is year and month, two digits each. The year is kept as 98 without a century, and
    // the day, which the field does not have, is reported as -1.
    EXPECT_EQ(h.maintenanceDate.year, 98);
    EXPECT_EQ(h.maintenanceDate.month, 7);
    EXPECT_EQ(h.maintenanceDate.day, -1);
    // This is the default compilation date of Cell, "0211": year 2, month 11.
    EXPECT_EQ(h.compilationDate.year, 2);
    EXPECT_EQ(h.compilationDate.month, 11);
    // 0010230.4 is 3600 + 120 + 30.4 = 3750.4 seconds.
    EXPECT_DOUBLE_EQ(h.orientation, 3600 + 2 * 60 + 30.4);
    // Intervals are stored in tenths of a second, so the default "0300" is 30 seconds.
    EXPECT_DOUBLE_EQ(h.latitudeInterval, 30);
    EXPECT_EQ(h.partialCellIndicator, 5);
    // The partial cell indicator of 05 also clears fullCell, just as the outline flag of 02 below
    // sets multipleOutlines.
    EXPECT_FALSE(h.fullCell);
    EXPECT_EQ(h.accuracyOutlineFlag, 2);
    EXPECT_TRUE(h.multipleOutlines);
    EXPECT_STREQ(h.uhlMultipleAccuracy, "0");
}

// Blanks around a number and a leading sign are accepted, and a fraction is cut off, so "1.5 "
// gives 1. A field with anything else in it, a second point or an inner minus sign counts as no
// number: its flag is false and its value 0.
TEST_F(DtedRecordsTest, AnAccuracyThatIsNotANumberIsAbsent)
{
    const struct {
        const char* field;
        bool present;
        int value;
    } kCases[] = {
        {"0007", true, 7}, {"  12", true, 12}, {"-003", true, -3}, {"+4  ", true, 4}, {"1.5 ", true, 1},
        {"NA  ", false, 0}, {"ABCD", false, 0}, {"    ", false, 0}, {"1-2 ", false, 0}, {"1..2", false, 0},
        {"-   ", false, 0}, {"12A ", false, 0},
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = smallCell();
        // Entry 3 is the relative vertical and entry 0 the absolute horizontal accuracy. Entry 1
        // keeps its default "0015", so the 15 expected below shows that a bad neighbour leaves it
        // alone.
        cell.accuracies[3] = k.field;
        cell.accuracies[0] = k.field;
        const auto set = dataSet("acc" + std::to_string(n++) + ".dt1", cell);
        ASSERT_TRUE(set->isValid()) << k.field;
        const DTEDHeader& h = set->header();
        EXPECT_EQ(h.hasRelativeVerticalAccuracy, k.present) << k.field;
        EXPECT_EQ(h.relativeVerticalAccuracy, k.value) << k.field;
        EXPECT_EQ(h.hasAbsoluteHorizontalAccuracy, k.present) << k.field;
        EXPECT_EQ(h.absoluteVerticalAccuracy, 15) << k.field;
        EXPECT_TRUE(h.hasAbsoluteVerticalAccuracy) << k.field;
    }
}

// Records are read in file order and kept. Asking for record 5 of a fresh set reads records 0 to
// 5, which makes six, and those six can then be fetched without further reading.
TEST_F(DtedRecordsTest, ARecordFarIntoTheCellReadsEveryRecordBeforeItInOrder)
{
    Cell cell;
    cell.fill(9, 5, [](int x, int y) { return x * 100 - y; });
    const auto set = dataSet("sequence.dt1", cell);
    ASSERT_TRUE(set->isValid());
    // Building the set reads the labels but no data record yet.
    EXPECT_EQ(set->numRecordsRead(), 0);
    const DTEDDataRecord* fifth = set->getDataRecord(5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(set->numRecordsRead(), 6);
    EXPECT_EQ(fifth->elevation(4), 496);
    EXPECT_EQ(fifth->longitudeCount, 5);
    for (int i = 0; i <= 5; ++i) {
        const DTEDDataRecord* record = set->getDataRecord(i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->elevation(1), i * 100 - 1) << i;
    }
    // An earlier record does not read more; the same record object is kept.
    EXPECT_EQ(set->numRecordsRead(), 6);
    EXPECT_EQ(set->getDataRecord(5), fifth);
    // Going on from record 5 reads just 6, 7 and 8, which brings the count to nine, the whole
    // cell.
    EXPECT_EQ(set->getDataRecord(8)->elevation(0), 800);
    EXPECT_EQ(set->numRecordsRead(), 9);
    // One below the first, one past the last and a very large index give null and not an invalid
    // record.
    for (const int outside : {-1, 9, 1 << 30})
        EXPECT_EQ(set->getDataRecord(outside), nullptr) << outside;
}

// Null and invalid are two different answers: an index inside the cell gives a record object even
// when its bytes are missing, so a caller has to check isValid() as well as the pointer.
TEST_F(DtedRecordsTest, ATruncatedDataAreaGivesRecordsThatAreNotValid)
{
    Cell cell;
    cell.fill(4, 6, [](int x, int y) { return x + y; });
    const std::string bytes = cell.bytes();
    // A record is 8 bytes of header, two bytes for each of the six posts and 4 bytes of checksum,
    // 24 in all.
    const std::size_t record = 12 + 2 * 6;
    // Cutting 27 bytes removes record 3 and the last 3 bytes of record 2. Those lie within the
    // checksum, so the elevations of record 2 are all in the file and it is still refused: a
    // record counts only when it is complete.
    const auto set = dataSet("cut.dt1", bytes.substr(0, bytes.size() - record - 3));
    ASSERT_TRUE(set->isValid());
    EXPECT_TRUE(set->getDataRecord(0)->isValid());
    EXPECT_TRUE(set->getDataRecord(1)->isValid());
    const DTEDDataRecord* partial = set->getDataRecord(2);
    ASSERT_NE(partial, nullptr);
    EXPECT_FALSE(partial->isValid());
    // An invalid record gives no array, and reading one of its posts gives the void value.
    EXPECT_EQ(partial->elevations(), nullptr);
    EXPECT_EQ(partial->elevation(0), -32767);
    ASSERT_NE(set->getDataRecord(3), nullptr);
    EXPECT_FALSE(set->getDataRecord(3)->isValid());
}

// A cell must have at least one post per record and one record: otherwise a record
// would be read (and allocated) with no or a negative number of elevations.
TEST_F(DtedRecordsTest, LineCountsOutsideTheFormatsRangeMakeTheCellInvalid)
{
    const struct {
        const char* latitudeLines;
        const char* longitudeLines;
        bool valid;
    } kCases[] = {
        {"0004", "0003", true}, {"0000", "0003", false}, {"-005", "0003", false}, {"0004", "0000", false},
        {"0004", "-001", false}, {"    ", "0003", false}, {"ABCD", "0003", false}, {"0004", "    ", false},
        {"9999", "0003", true},  // a short data area, but a valid cell
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = smallCell();
        // labels() writes these texts into both the UHL and the DSI record, so the two labels
        // agree in each case.
        cell.latitudeLines = k.latitudeLines;
        cell.longitudeLines = k.longitudeLines;
        const auto set = dataSet("counts" + std::to_string(n++) + ".dt1", cell);
        EXPECT_EQ(set->isValid(), k.valid) << k.latitudeLines << " " << k.longitudeLines;
        int lat = 0, lon = 0;
        // An invalid cell answers with -1 for both counts, although the variables start at 0, so
        // the -1 must have been written by the call.
        set->getGridSize(lat, lon);
        if (!k.valid) {
            EXPECT_EQ(lat, -1);
            EXPECT_EQ(lon, -1);
            EXPECT_EQ(set->getDataRecord(0), nullptr);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            set->getExtents(x0, y0, x1, y1);
            // The extents of an invalid cell are the largest float, widened to double. The
            // widening is exact, so comparing for equality is correct.
            for (const double v : {x0, y0, x1, y1})
                EXPECT_EQ(v, double(FLT_MAX));
        }
    }
}

// The origin is the centre of the south-west post, and the extents reach half a spacing beyond the
// outer posts. In x they run from -7200 - 30 = -7230 over three lines of 60 seconds to -7050, in y
// from 198000 - 15 = 197985 over five posts of 30 seconds to 198135.
TEST_F(DtedRecordsTest, ExtentsRunToTheOuterEdgesOfThePosts)
{
    Cell cell;
    cell.fill(3, 5, [](int, int) { return 0; });
    cell.latitudeInterval = "0300";   // 30 seconds
    cell.longitudeInterval = "0600";  // 60 seconds: the spacings differ above 50 degrees
    cell.originLatitude = "550000.0N";
    cell.originLongitude = "0020000.0W";
    const auto set = dataSet("extents.dt1", cell);
    int lat = 0, lon = 0;
    set->getGridSize(lat, lon);
    // The first count is the posts in a line and the second the number of lines; five and three
    // differ so that an exchange is noticed.
    EXPECT_EQ(lat, 5);
    EXPECT_EQ(lon, 3);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    set->getExtents(x0, y0, x1, y1);
    EXPECT_DOUBLE_EQ(x0, -7200 - 30);
    EXPECT_DOUBLE_EQ(y0, 55 * 3600 - 15);
    EXPECT_DOUBLE_EQ(x1, -7200 - 30 + 3 * 60);
    EXPECT_DOUBLE_EQ(y1, 55 * 3600 - 15 + 5 * 30);
}

// The name is cut at the last ".dt0", written in lower case, and avg, min and max are tried in
// that order. The list keeps this order however the files were created, as the b case shows.
TEST_F(DtedRecordsTest, LevelZeroCompanionsAreReadableFilesNamedAtTheLastDotDt0)
{
    Cell level0 = smallCell();
    // All cases, f.dt1 too, hold the same level 0 cell, so a difference in the result comes from
    // the file name and not from the content.
    level0.series = "dted0";
    const struct {
        const char* cell;
        std::vector<const char*> present;
        std::vector<const char*> expected;
    } kCases[] = {
        {"a.dt0", {"a.avg", "a.max"}, {"a.avg", "a.max"}},
        {"b.dt0", {"b.max", "b.min", "b.avg"}, {"b.avg", "b.min", "b.max"}},
        {"c.dt0.dt0", {"c.dt0.avg"}, {"c.dt0.avg"}},
        {"d.dt0x", {"d.avg"}, {"d.avg"}},  // what follows ".dt0" is dropped
        {"e.DT0", {"e.avg", "e.DT0.avg"}, {}},
        {"f.dt1", {"f.avg"}, {}},
    };
    for (const auto& k : kCases) {
        const std::string path = write(k.cell, level0);
        // One byte is enough for a companion to be listed.
        for (const char* companion : k.present)
            write(companion, "x");
        const DTEDDataSet set(ImgoTest::pathSpecifier(path));
        std::vector<std::string> names;
        for (const Imgo::FileSpecifier& f : set.companionFiles(ImgoTest::pathSpecifier(path)))
            names.push_back(Imgo::toUtf8(f.string()));
        std::vector<std::string> expected;
        for (const char* e : k.expected)
            expected.push_back(dir.file(e));
        // The whole lists are compared, so the order and an unexpected extra file count as well.
        // For c.dt0.dt0 the stem is c.dt0, which shows that the last match is the one used.
        EXPECT_EQ(names, expected) << k.cell;
    }
    // A folder of that name is not a readable companion.
    const std::string path = write("g.dt0", level0);
    std::filesystem::create_directory(dir.file("g.avg"));
    EXPECT_TRUE(DTEDDataSet(ImgoTest::pathSpecifier(path)).companionFiles(ImgoTest::pathSpecifier(path)).empty());
}

}  // namespace
