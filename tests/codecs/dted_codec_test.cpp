// The DTED codec on cells written by the tests: constants and recognition, the frame
// and its rows, the closure set, properties and the correlation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/correlation_cs_info.h"
#include "codec/format_codec_library.h"
#include "codec/grid_codec_skeleton.h"
#include "dted_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using DtedTest::Cell;
using Imgo::FormatCodecPropertyInterface;
using Id = FormatCodecPropertyInterface::PropertyIdentifier;
using DMA = Imgo::DataModelAttributes;

class DtedCodecTest : public DtedTest::CellTest {
protected:
    static Cell cellOf(int lines, int posts)
    {
        Cell cell;
        cell.fill(lines, posts, [](int x, int y) { return (x * 37 + y * 11) % 2000 - 500; });
        return cell;
    }

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frameOf(Imgo::ReadImageFileInterface& file)
    {
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file.openFrame(0));
    }

    template <class T>
    static std::unique_ptr<T> property(Imgo::ReadImageFileFrameInterface& frame, Id id)
    {
        FormatCodecPropertyInterface* p = frame.getProperty(id);
        auto* typed = dynamic_cast<T*>(p);
        if (typed == nullptr)
            delete p;
        return std::unique_ptr<T>(typed);
    }

    // The property of a DTED id in the frame's set (a clone), or null.
    static std::unique_ptr<FormatCodecPropertyInterface> dtedProperty(Imgo::ReadImageFileFrameInterface& frame, int id)
    {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        if (!set)
            return nullptr;
        std::unique_ptr<FormatCodecPropertyInterface> found;
        for (set->start(); !set->endOfList() && !found; set->step()) {
            const FormatCodecPropertyInterface* p = set->openProperty();
            const auto* dted = dynamic_cast<const DtedProperty*>(p);
            if (dted != nullptr && dted->getDtedPropertyId() == id)
                found.reset(p->clone());
            set->closeProperty();
        }
        return found;
    }

    std::unique_ptr<DtedCorrelation> correlationOf(const Cell& cell, const std::string& name)
    {
        auto file = open(write(name, cell));
        auto frame = frameOf(*file);
        if (!frame)
            return nullptr;
        return property<DtedCorrelation>(*frame, Id::Correlation);
    }
};

TEST_F(DtedCodecTest, CodecConstantsAndTheBuiltInRow)
{
    unsigned int v[5] = {9, 9, 9, 9, 9};
    codec.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(std::vector<unsigned int>(v, v + 5), (std::vector<unsigned int>{1, 0, 117, 0, 5}));
    EXPECT_EQ(codec.codecCapability(), DtedFormatCodec::Reads);
    EXPECT_EQ(codec.getFormatDecodabilityType(), 0);
    EXPECT_EQ(codec.getFormatOrganization(), 1);
    EXPECT_EQ(codec.getFormatFrameType(), 0);
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(codec.isFormatFeature(DtedFormatCodec::FormatFeature(f)), f == 2 || f == 3) << f;
    EXPECT_EQ(codec.getNumExtensions(), 3);
    EXPECT_EQ(codec.writeImage(), nullptr);
    EXPECT_TRUE(codec.isValidFileName(ImgoTest::pathSpecifier(dir.file("new.dt1"))));

    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::Dted);
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<Imgo::ImageFormatCodec> made(factory(2));
    EXPECT_NE(dynamic_cast<DtedFormatCodec*>(made.get()), nullptr);
    EXPECT_EQ(int(ImgoFormatCodecLibrary::Dted), 19);
}

TEST_F(DtedCodecTest, ExtensionsMatchLowerCaseDt0To2ButSniffingFindsAnyName)
{
    for (const char* yes : {"dt0", "dt1", "dt2", ".dt0", ".dt2", "dt1x"})
        EXPECT_TRUE(codec.isExtensionMatch(yes)) << yes;
    for (const char* no : {"dt3", ".dt3", "DT0", ".DT1", "Dt2", "dt", "", "..dt1", "dem"})
        EXPECT_FALSE(codec.isExtensionMatch(no)) << no;
    EXPECT_FALSE(codec.isExtensionMatch(nullptr));

    const Cell cell = cellOf(3, 4);
    for (const char* name : {"cell.dt3", "CELL.DT1", "cell", "cell.asc"}) {
        const std::string path = write(name, cell);
        EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), DtedFormatCodec::Decodable) << name;
        auto file = open(path);
        EXPECT_EQ(file->numFrames(), 1) << name;
    }
    // Something else under a DTED name is not taken.
    const std::string other = write("other.dt1", std::string(4000, 'U'));
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(other), nullptr), DtedFormatCodec::NotThisFormat);
}

TEST_F(DtedCodecTest, AFrameHasOneRowPerLongitudeLineDeliveredAsColumnsFromTheSouth)
{
    const std::string path = write("shape.dt1", cellOf(121, 61));
    auto file = open(path);
    ASSERT_EQ(file->numFrames(), 1);
    EXPECT_EQ(file->openFrame(-1), nullptr);
    EXPECT_EQ(file->openFrame(1), nullptr);
    auto frame = frameOf(*file);
    ASSERT_NE(frame, nullptr);
    int rows = 0, columns = 0, planes = 0;
    frame->getDataSize(rows, columns, planes);
    EXPECT_EQ(rows, 121);
    EXPECT_EQ(columns, 61);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(frame->bitsPerPixel(), DMA::Bits16);
    EXPECT_EQ(int(frame->bitsPerPixel()), 2);
    EXPECT_EQ(int(frame->dataType()), 4);
    EXPECT_EQ(int(frame->dataOrientation()), 6);
    EXPECT_EQ(frame->dataModelType(), DMA::Gray16i);
    EXPECT_EQ(frame->bitsUsedPerPixel(), 16);
    EXPECT_EQ(frame->numPaletteEntries(), 0);
    EXPECT_FALSE(frame->isTiled(0, nullptr));
    EXPECT_TRUE(frame->isAccessModeSupported(0));
    for (const int mode : {1, 2, 3, -1})
        EXPECT_FALSE(frame->isAccessModeSupported(mode)) << mode;

    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->numRows(), 121);
    EXPECT_EQ(it->numColumns(), 61);
    EXPECT_EQ(it->bytesPerRow(), 122);
    const std::vector<std::int16_t> all = DtedTest::CellTest::rows(*frame);
    ASSERT_EQ(all.size(), std::size_t(121 * 61));
    for (int x : {0, 1, 60, 120})
        for (int y : {0, 1, 30, 60})
            EXPECT_EQ(all[std::size_t(x * 61 + y)], (x * 37 + y * 11) % 2000 - 500) << x << "," << y;
}

TEST_F(DtedCodecTest, RowsInOrderReadTheFileOnceAndAgainFromMemory)
{
    Cell cell = cellOf(7, 5);
    cell.columns[2][1] = 0x8064;
    cell.columns[3][4] = 0xFFFF;
    const std::string path = write("once.dt1", cell);
    auto file = open(path);
    auto* read = dynamic_cast<DtedReadFile*>(file.get());
    ASSERT_NE(read, nullptr);
    auto frame = frameOf(*file);
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    std::vector<std::int16_t> first(5);
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(first.data()), 10);
    it->start();
    for (int x = 0; x < 7; ++x) {
        it->getRow(buffer);
        // Each row reads just its own record, in file order.
        EXPECT_EQ(read->dataSet()->numRecordsRead(), x + 1) << x;
        if (x == 2) {
            EXPECT_EQ(first[1], -100);
        }
        if (x == 3) {
            EXPECT_EQ(first[4], -32767);
        }
        it->nextRow();
    }
    const std::vector<std::int16_t> before = DtedTest::CellTest::rows(*frame);
    // The file changed under the reader: what was read stays as it was read.
    DtedTest::writeFile(path, cellOf(1, 1).labels());
    std::unique_ptr<Imgo::RowIteratorInterface> again(frame->newRowIterator());
    std::vector<std::int16_t> after(before.size());
    again->start();
    for (int x = 0; x < 7; ++x) {
        Imgo::StaticBuffer row(reinterpret_cast<unsigned char*>(after.data() + 5 * x), 10);
        again->getRow(row);
        again->nextRow();
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(read->dataSet()->numRecordsRead(), 7);
}

TEST_F(DtedCodecTest, ACellWhoseDataEndsEarlyGivesVoidRowsOrFailsWhenNothingIsReadable)
{
    const Cell cell = cellOf(6, 4);
    const std::string bytes = cell.bytes();
    const std::size_t record = 12 + 2 * 4;
    const struct {
        std::size_t cut;
        int rowsRead;
    } kCases[] = {{0, 6}, {1, 5}, {record, 5}, {record + 1, 4}, {3 * record, 3}, {5 * record + 1, 0}, {6 * record, 0}};
    for (const auto& k : kCases) {
        auto file = open(write("early" + std::to_string(k.cut) + ".dt1", bytes.substr(0, bytes.size() - k.cut)));
        auto frame = frameOf(*file);
        ASSERT_NE(frame, nullptr) << k.cut;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        it->start();
        if (k.rowsRead == 0) {
            // Not one record: the read fails rather than handing back the caller's bytes.
            std::vector<std::uint16_t> row(4, 0x5A5A);
            Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), 8);
            try {
                it->getRow(buffer);
                ADD_FAILURE() << k.cut << ": no exception";
            } catch (Imgo::IMGOException* e) {
                auto* codec = dynamic_cast<Imgo::FormatCodecException*>(e);
                EXPECT_NE(codec, nullptr) << k.cut;
                if (codec != nullptr) {
                    EXPECT_EQ(codec->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
                }
                EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), "Corrupt image file");
                delete e;
            }
            continue;
        }
        for (int x = 0; x < 6; ++x) {
            std::vector<std::uint16_t> row(5, 0x5A5A);  // one more than the row: nothing is written past it
            Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), 8);
            it->getRow(buffer);
            EXPECT_EQ(row[4], 0x5A5A) << k.cut << " row " << x;
            if (x < k.rowsRead) {
                EXPECT_EQ(std::int16_t(row[3]), (x * 37 + 33) % 2000 - 500) << k.cut << " row " << x;
            } else {
                // The rows no record supplies are void posts, whatever the buffer held.
                for (int j = 0; j < 4; ++j)
                    EXPECT_EQ(std::int16_t(row[std::size_t(j)]), -32767) << k.cut << " row " << x << " post " << j;
            }
            it->nextRow();
        }
        // Past the last row: untouched.
        std::vector<std::uint16_t> past(4, 0x1234);
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(past.data()), 8);
        it->getRow(buffer);
        EXPECT_EQ(past, std::vector<std::uint16_t>(4, 0x1234));
    }
}

TEST_F(DtedCodecTest, AShortBufferGetsTheStartOfTheRow)
{
    auto file = open(write("short.dt1", cellOf(2, 6)));
    auto frame = frameOf(*file);
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    std::vector<std::int16_t> row(4, 7);
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), 6);
    it->getRow(buffer);
    EXPECT_EQ(row, (std::vector<std::int16_t>{-500, -489, -478, 7}));
}

TEST_F(DtedCodecTest, CellsThatAreNotValidHaveNoFrame)
{
    const struct {
        const char* name;
        const char* latitudeLines;
        const char* longitudeLines;
        const char* dsi;
    } kCases[] = {
        {"zero-posts.dt1", "0000", nullptr, "DSI"},
        {"negative-posts.dt1", "-005", nullptr, "DSI"},
        {"no-lines.dt1", nullptr, "0000", "DSI"},
        {"no-dsi.dt1", nullptr, nullptr, "XYZ"},
    };
    for (const auto& k : kCases) {
        Cell cell = cellOf(3, 3);
        if (k.latitudeLines != nullptr)
            cell.latitudeLines = k.latitudeLines;
        if (k.longitudeLines != nullptr)
            cell.longitudeLines = k.longitudeLines;
        cell.dsiTag = k.dsi;
        const std::string path = write(k.name, cell);
        EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr), DtedFormatCodec::NotThisFormat)
            << k.name;
        auto file = open(path);
        ASSERT_NE(file, nullptr) << k.name;
        EXPECT_EQ(file->numFrames(), 0) << k.name;
        EXPECT_EQ(file->openFrame(0), nullptr) << k.name;
        EXPECT_EQ(file->numClosureSetFiles(), 1) << k.name;
    }
    // A missing file opens to a read file without frames.
    auto missing = open(dir.file("missing.dt1"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->numFrames(), 0);
    // The file replaced after opening: no frame either.
    const std::string path = write("replaced.dt1", cellOf(2, 2));
    auto file = open(path);
    DtedTest::writeFile(path, "gone");
    EXPECT_EQ(file->numFrames(), 1);
    EXPECT_EQ(file->openFrame(0), nullptr);
}

TEST_F(DtedCodecTest, LevelZeroCellsListTheirReadableCompanionsInTheClosureSet)
{
    Cell level0 = cellOf(3, 3);
    level0.series = "DTED0";
    const std::string cell0 = write("n10.dt0", level0);
    write("n10.avg", "a");
    write("n10.max", "m");
    auto file = open(cell0);
    ASSERT_EQ(file->numClosureSetFiles(), 3);
    EXPECT_EQ(Imgo::toUtf8(file->getClosureSetFilename(0).string()), cell0);
    EXPECT_EQ(Imgo::toUtf8(file->getClosureSetFilename(1).string()), dir.file("n10.avg"));
    EXPECT_EQ(Imgo::toUtf8(file->getClosureSetFilename(2).string()), dir.file("n10.max"));
    for (const int outside : {-1, 3, 99})
        EXPECT_TRUE(Imgo::toUtf8(file->getClosureSetFilename(outside).string()).empty()) << outside;

    // Level 1 never lists companions, even with files of those names beside it.
    Cell level1 = cellOf(3, 3);
    const std::string cell1 = write("n11.dt0", level1);
    write("n11.avg", "a");
    write("n11.min", "i");
    EXPECT_EQ(open(cell1)->numClosureSetFiles(), 1);
    const std::string cell1b = write("n12.dt1", level1);
    write("n12.avg", "a");
    EXPECT_EQ(open(cell1b)->numClosureSetFiles(), 1);
}

TEST_F(DtedCodecTest, ThePropertySetHoldsTheDtedPropertiesInTheirOrderThenTheStandardOnes)
{
    auto file = open(write("order.dt1", cellOf(3, 3)));
    auto frame = frameOf(*file);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    std::vector<int> ids;
    std::vector<int> identifiers;
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        const auto* dted = dynamic_cast<const DtedProperty*>(p);
        ids.push_back(dted != nullptr ? int(dted->getDtedPropertyId()) : -1);
        identifiers.push_back(p->getIdentifier());
        EXPECT_EQ(p->getUsage(), FormatCodecPropertyInterface::Read);
        EXPECT_EQ(p->getLevel(), FormatCodecPropertyInterface::ImageLevel);
        EXPECT_FALSE(p->isContextSensitive());
        set->closeProperty();
    }
    const std::vector<int> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 19, 15, 22,
                                       20, 23, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 41, 40, 39};
    EXPECT_EQ(ids, expected);
    ASSERT_EQ(identifiers.size(), expected.size());
    for (std::size_t i = 0; i < 36; ++i)
        EXPECT_EQ(identifiers[i], Id::Custom) << ids[i];
    EXPECT_EQ(identifiers[36], Id::Transparency);
    EXPECT_EQ(identifiers[37], Id::VoidData);
    EXPECT_EQ(identifiers[38], Id::SampleFormat);
    EXPECT_EQ(identifiers[39], Id::Correlation);
}

TEST_F(DtedCodecTest, PropertiesCarryTheirNamesIdsAndValues)
{
    Cell cell = cellOf(3, 3);
    cell.accuracies[3] = "NA  ";
    cell.accuracies[2] = "0042";
    cell.producer = "XY";
    cell.maintenanceDate = "9807";
    auto file = open(write("values.dt1", cell));
    auto frame = frameOf(*file);

    const struct {
        int id;
        unsigned int name;
    } kNames[] = {{16, 20112}, {32, 20181}, {1, 20143}, {8, 20159}, {9, 20157}, {15, 20120}, {22, 20122},
                  {36, 20189}, {38, 20110}, {39, 20106}, {40, 20108}, {41, 20191}};
    for (const auto& k : kNames) {
        const auto p = dtedProperty(*frame, k.id);
        ASSERT_NE(p, nullptr) << k.id;
        EXPECT_EQ(p->nameResourceId(), k.name) << k.id;
        EXPECT_EQ(p->descriptionResourceId(), k.name + 1) << k.id;
    }

    const auto relative = dtedProperty(*frame, 32);
    ASSERT_NE(dynamic_cast<DtedIntProperty*>(relative.get()), nullptr);
    EXPECT_EQ(dynamic_cast<DtedIntProperty&>(*relative).getValue(), 0);  // letters: absent
    EXPECT_EQ(dynamic_cast<DtedIntProperty&>(*dtedProperty(*frame, 31)).getValue(), 42);

    const auto producer = dtedProperty(*frame, 9);
    ASSERT_NE(dynamic_cast<DtedStringProperty*>(producer.get()), nullptr);
    Imgo::StringBuffer text;
    dynamic_cast<DtedStringProperty&>(*producer).getValue(text);
    EXPECT_EQ(Imgo::toUtf8(text), "XY      ");

    const auto date = dtedProperty(*frame, 6);
    auto* maintenance = dynamic_cast<DtedDateProperty*>(date.get());
    ASSERT_NE(maintenance, nullptr);
    // YYMM names a month of 1998: no day.
    EXPECT_EQ(maintenance->year(), 1998);
    EXPECT_EQ(maintenance->month(), 7);
    EXPECT_FALSE(maintenance->hasDay());
    EXPECT_TRUE(maintenance->hasMonth());

    const auto corner = dtedProperty(*frame, 16);
    auto* southWest = dynamic_cast<DtedLatLonProperty*>(corner.get());
    ASSERT_NE(southWest, nullptr);
    int latDegrees = 0, lonDegrees = 0;
    unsigned latMinutes = 9, lonMinutes = 9;
    double latSeconds = 9, lonSeconds = 9;
    ASSERT_TRUE(southWest->getDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes,
                                                    lonSeconds));
    // The hemisphere letter gives the sign: 5 degrees west is -5.
    EXPECT_EQ(latDegrees, 10);
    EXPECT_EQ(lonDegrees, -5);

    const auto resolution = dtedProperty(*frame, 22);
    auto* point = dynamic_cast<DtedPointProperty*>(resolution.get());
    ASSERT_NE(point, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(point->getPoint(x, y));
    // Arc-seconds, as the file holds them and the horizontal units say.
    EXPECT_DOUBLE_EQ(x, 30.0);
    EXPECT_DOUBLE_EQ(y, 30.0);

    const auto units = dtedProperty(*frame, 20);
    auto* horizontal = dynamic_cast<DtedExclusivePropertySet*>(units.get());
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(horizontal->getNumProperties(), 4);
    EXPECT_EQ(horizontal->getSelectedIndex(), 3);
    EXPECT_TRUE(horizontal->isRequired());
    const auto vertical = dtedProperty(*frame, 21);
    ASSERT_NE(dynamic_cast<DtedExclusivePropertySet*>(vertical.get()), nullptr);
    EXPECT_EQ(dynamic_cast<DtedExclusivePropertySet&>(*vertical).getSelectedIndex(), 1);

    auto voidData = property<Imgo::FormatCodecVoidDataProperty>(*frame, Id::VoidData);
    ASSERT_NE(voidData, nullptr);
    short value = 0;
    ASSERT_TRUE(voidData->getValue(value));
    EXPECT_EQ(value, -32767);
    auto transparency = property<Imgo::FormatCodecTransparency>(*frame, Id::Transparency);
    ASSERT_NE(transparency, nullptr);
    ASSERT_EQ(transparency->numKeyColors(), 1);
    unsigned short key = 0;
    ASSERT_TRUE(transparency->getKeyColors(&key));
    EXPECT_EQ(std::int16_t(key), -32767);
    auto sample = property<Imgo::FormatCodecSampleFormatProperty>(*frame, Id::SampleFormat);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getValue(), Imgo::FormatCodecSampleFormatProperty::SignedInteger);
}

TEST_F(DtedCodecTest, SupportedPropertiesAreTheStandardThreeAndTheDtedNames)
{
    const DtedTest::ResourceTexts texts;
    const struct {
        Id id;
        bool supported;
    } kCases[] = {{Id::Transparency, true}, {Id::Correlation, true}, {Id::SampleFormat, true},
                  {Id::VoidData, false},    {Id::Compression, false}, {Id::Density, false}};
    for (const auto& k : kCases)
        EXPECT_EQ(codec.isSupportedProperty(k.id, nullptr), k.supported) << k.id;
    EXPECT_FALSE(codec.isSupportedProperty(Id::Custom, nullptr));

    // By name: the texts of DTED ids 1 to 36, not those of the standard ones.
    Imgo::StringBuffer corner, transparency;
    ASSERT_TRUE(Imgo::loadCodecText(20112, corner));
    ASSERT_TRUE(Imgo::loadCodecText(20110, transparency));
    EXPECT_TRUE(codec.isSupportedProperty(Id::Custom, &corner));
    EXPECT_FALSE(codec.isSupportedProperty(Id::Custom, &transparency));
    Imgo::StringBuffer other = Imgo::makeStringBuffer(u"Not a DTED property");
    EXPECT_FALSE(codec.isSupportedProperty(Id::Custom, &other));
    // The void data is present though not claimed.
    auto file = open(write("void.dt1", cellOf(2, 2)));
    auto frame = frameOf(*file);
    EXPECT_NE(property<Imgo::FormatCodecVoidDataProperty>(*frame, Id::VoidData), nullptr);
}

TEST_F(DtedCodecTest, TheCorrelationPlacesTheOuterSouthWestCornerInDegrees)
{
    Cell cell = cellOf(5, 3);
    cell.originLatitude = "100000.0S";
    cell.originLongitude = "0050000.0W";
    cell.latitudeInterval = "0300";
    cell.longitudeInterval = "0600";
    const auto correlation = correlationOf(cell, "placed.dt1");
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d corner;
    correlation->getInsertionPoint(corner);
    EXPECT_DOUBLE_EQ(corner.x, -5 - 30.0 / 3600);
    EXPECT_DOUBLE_EQ(corner.y, -10 - 15.0 / 3600);
    EXPECT_EQ(corner.z, 0);
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 60.0 / 3600);
    EXPECT_DOUBLE_EQ(resolution.y, 30.0 / 3600);
    Imgo::Size size;
    correlation->getImageSize(size);
    EXPECT_EQ(size.width, 5);
    EXPECT_EQ(size.height, 3);
    Imgo::FormatCodecCorrelation::Units units{};
    correlation->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Degrees);
    correlation->getVerticalUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    Imgo::FormatCodecGeoCorrelation::PixelType pixel{};
    correlation->getPixelType(pixel);
    EXPECT_EQ(pixel, Imgo::FormatCodecGeoCorrelation::PixelIsArea);
    EXPECT_EQ(correlation->getDtedPropertyId(), DtedProperty::CorrelationId);
    EXPECT_TRUE(correlation->isRequired());
    EXPECT_EQ(correlation->nameResourceId(), 20106u);

    const struct {
        const char* orientation;
        double radians;
    } kRotations[] = {{"0000000.0", 0.0}, {"0010000.0", M_PI / 180}, {"0000030.0", 30.0 / 3600 * M_PI / 180}};
    int n = 0;
    for (const auto& k : kRotations) {
        cell.orientation = k.orientation;
        const auto rotated = correlationOf(cell, "rotated" + std::to_string(n++) + ".dt1");
        ASSERT_NE(rotated, nullptr);
        double rotation = -1;
        rotated->getRotation(rotation);
        EXPECT_DOUBLE_EQ(rotation, k.radians) << k.orientation;
    }
}

TEST_F(DtedCodecTest, DatumsGiveTheDescriptionAndEpsgCodes)
{
    const DtedTest::ResourceTexts texts;
    int wgs84 = 0, msl = 0, egm96 = 0;
    ASSERT_TRUE(CorrelationCSInfo::getGeographicEPSG(CorrelationCSInfo::WGS84, wgs84));
    ASSERT_TRUE(CorrelationCSInfo::getVerticalEPSG(CorrelationCSInfo::MeanSeaLevel, msl));
    ASSERT_TRUE(CorrelationCSInfo::getVerticalEPSG(CorrelationCSInfo::EGM96, egm96));
    Imgo::StringBuffer geographic, unknown;
    CorrelationCSInfo::getDescGeo(geographic, CorrelationCSInfo::WGS84);
    CorrelationCSInfo::getDescUnknown(unknown, CorrelationCSInfo::NoDatum);
    const struct {
        const char* horizontal;
        const char* vertical;
        bool wgs84;
        int verticalCode;  // 0: none
    } kCases[] = {
        {"WGS84", "MSL", true, msl},  {"wgs84", "E96", true, egm96}, {"WgS84", "e96", true, egm96},
        {"WGS72", "msl", false, msl}, {"NAD83", "XYZ", false, 0},    {"     ", "   ", false, 0},
    };
    int n = 0;
    for (const auto& k : kCases) {
        Cell cell = cellOf(2, 2);
        cell.horizontalDatum = k.horizontal;
        cell.verticalDatum = k.vertical;
        const auto correlation = correlationOf(cell, "datum" + std::to_string(n++) + ".dt1");
        ASSERT_NE(correlation, nullptr) << k.horizontal;
        ASSERT_TRUE(correlation->hasCoordinateSystemDescription()) << k.horizontal;
        Imgo::StringBuffer description;
        correlation->getCoordinateSystemDescription(description);
        EXPECT_EQ(Imgo::toUtf8(description), Imgo::toUtf8(k.wgs84 ? geographic : unknown)) << k.horizontal;
        EXPECT_EQ(correlation->hasHorizontalEPSGCode(), k.wgs84) << k.horizontal;
        if (k.wgs84) {
            int code = 0;
            correlation->getHorizontalEPSGCode(code);
            EXPECT_EQ(code, wgs84);
        }
        EXPECT_EQ(correlation->hasVerticalEPSGCode(), k.verticalCode != 0) << k.vertical;
        if (k.verticalCode != 0) {
            int code = 0;
            correlation->getVerticalEPSGCode(code);
            EXPECT_EQ(code, k.verticalCode) << k.vertical;
        }
    }
    EXPECT_NE(Imgo::toUtf8(geographic), Imgo::toUtf8(unknown));
    EXPECT_EQ(DtedCorrelation::createCorrelation(nullptr), nullptr);
}

TEST_F(DtedCodecTest, AWorldFileComesBehindTheCellsOwnCorrelation)
{
    const std::string path = write("world.dt1", cellOf(3, 3));
    write("world.d1w", "2\n0\n0\n-2\n1000\n2000\n");
    auto file = open(path);
    auto frame = frameOf(*file);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    std::vector<const char*> kinds;
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        if (p->getIdentifier() == Id::Correlation)
            kinds.push_back(dynamic_cast<const DtedCorrelation*>(p) != nullptr ? "cell" : "side file");
        set->closeProperty();
    }
    EXPECT_EQ(kinds, (std::vector<const char*>{"cell", "side file"}));
    // Asked for, the cell's own correlation wins, and stays in the frame after a clone is deleted.
    for (int round = 0; round < 2; ++round) {
        const auto correlation = property<DtedCorrelation>(*frame, Id::Correlation);
        ASSERT_NE(correlation, nullptr) << round;
        Imgo::Point3d corner;
        correlation->getInsertionPoint(corner);
        EXPECT_DOUBLE_EQ(corner.x, -5 - 15.0 / 3600) << round;
    }
}

TEST_F(DtedCodecTest, AnEmptySetWithoutADataSet)
{
    std::unique_ptr<DtedPropertySetIterator> set(newDtedPropertySet(nullptr));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->numProperties(), 0);
    DtedRowIteratorData16 empty(nullptr, 0, 5);
    EXPECT_EQ(empty.numRows(), 1);
    EXPECT_EQ(empty.numColumns(), 1);
    std::int16_t sample = 99;
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(&sample), 2);
    empty.getRow(buffer);
    EXPECT_EQ(sample, 0);
}

}  // namespace
