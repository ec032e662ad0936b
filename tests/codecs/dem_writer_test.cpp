// The DEM writer: its errors, the records it builds from an image and a correlation, the
// datum and void choices, saving, and GDAL reading what it wrote (skipped without gdal-bin).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/dem/dem_codec.h"
#include "codecs/dem/dem_writer.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

namespace {

// Rows of floats from the north, one vector per row.
class FloatRows final : public Imgo::RowIteratorInterface {
public:
    // The rows are expected to have equal lengths, because numColumns looks at the first one only.
    explicit FloatRows(std::vector<std::vector<float>> rows) : rows_(std::move(rows)) {}
    int bytesPerRow() override { return numColumns() * 4; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // Copies no more than the smaller of the buffer and the row; past the last row the buffer
        // is left untouched.
        if (current_ < rows_.size())
            std::memcpy(row.data(), rows_[current_].data(), std::min<std::size_t>(row.numBytes(), rows_[current_].size() * 4));
    }
    bool nextRow() override
    {
        // The answer is true even past the end, so a reader has to count rows with numRows.
        ++current_;
        return true;
    }
    int numRows() override { return static_cast<int>(rows_.size()); }
    int numColumns() override { return rows_.empty() ? 0 : static_cast<int>(rows_[0].size()); }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    std::vector<std::vector<float>> rows_;
    std::size_t current_ = 0;
};

// A geo correlation of another concrete type than DemCorrelation, for the case where the writer
// has a geo correlation but not one of its own kind.
class PlainGeoCorrelation final : public Imgo::FormatCodecGeoCorrelation {
public:
    PlainGeoCorrelation* clone() const override { return new PlainGeoCorrelation(*this); }
};

// NAD 83 UTM 13 metres, 30 m cells, lower-left corner (500000, 4000000).
DemCorrelation utmCorrelation()
{
    // The base that other tests copy and alter in one or two places, so that a failure points at
    // the altered setting.
    DemCorrelation c;
    c.setInsertionPoint(Imgo::Point3d(500000.0, 4000000.0, 0.0));
    c.setResolution(Imgo::Vector2d(30.0, 30.0));
    c.setResolutionUnits(Imgo::FormatCodecCorrelation::Meters);
    c.setVerticalUnits(Imgo::FormatCodecCorrelation::Meters);
    // Read back from the header, this code appears as reference system 1, zone 13 and horizontal
    // datum 4; the vertical code below appears as vertical datum 3.
    c.setHorizontalEPSGCode(26913);
    c.setVerticalEPSGCode(5103);
    c.setGeoDescription(Imgo::AsciiStringBuffer("WRITTEN QUAD"));
    return c;
}

class DemWriter : public ::testing::Test {
protected:
    // Writes the image with the given properties; answers the error code (-1 on success).
    int write(const std::string& name, std::vector<std::vector<float>> image,
              const std::vector<const Imgo::FormatCodecPropertyInterface*>& properties)
    {
        // The writer and its frame live only inside this call, so both are gone before a test
        // opens the file with readBack.
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        file->setFileSpecifier(ImgoTest::pathSpecifier(scratch_.file(name)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        FloatRows rows(std::move(image));
        // The size must agree with the iterator's; a difference ends in the mismatch error that
        // the Errors test provokes.
        frame->setDataSize(rows.numRows(), rows.numColumns());
        for (const auto* p : properties)
            EXPECT_TRUE(frame->setProperty(p));
        try {
            file->writeFrame(frame.get(), &rows);
            return -1;
        } catch (Imgo::IMGOException* e) {
            // The library throws pointers to heap objects, so the handler owns the exception and
            // deletes it. A library exception that is not a codec exception gives -2, which keeps
            // it apart from success (-1) and from the codec's codes, which start at 0.
            auto* codecError = dynamic_cast<Imgo::FormatCodecException*>(e);
            const int code = codecError != nullptr ? static_cast<int>(codecError->getExceptionType()) : -2;
            delete e;
            return code;
        }
    }

    std::unique_ptr<DEMDataSet> readBack(const std::string& name)
    {
        // Opens the file afresh from disk, so the checks see what was really written and not the
        // writer's state.
        return std::make_unique<DEMDataSet>(ImgoTest::pathSpecifier(scratch_.file(name)));
    }

    // Members are built in this order and destroyed in reverse, so the session exists before the
    // codec and outlives both the codec and the scratch directory.
    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    DemFormatCodec codec_;
};

template <typename Call>
std::pair<std::string, int> errorOf(Call call)
{
    // Runs the call and returns the message with the code, using the same -1 and -2 as
    // DemWriter::write. Exceptions of other kinds pass through and fail the test.
    try {
        call();
    } catch (Imgo::IMGOException* e) {
        auto* codecError = dynamic_cast<Imgo::FormatCodecException*>(e);
        // The message text is copied out before the exception that holds it is deleted; a null
        // message becomes an empty string.
        std::pair<std::string, int> out{e->getMessage() != nullptr ? ImgoTest::text(*e->getMessage()) : std::string(),
                                        codecError ? static_cast<int>(codecError->getExceptionType()) : -2};
        delete e;
        return out;
    }
    return {"", -1};
}

}  // namespace

TEST_F(DemWriter, Errors)
{
    const DemCorrelation correlation = utmCorrelation();
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(scratch_.file("e.dem"))));
    EXPECT_FALSE(file->setFileSpecifier(Imgo::FileSpecifier{}));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    FloatRows rows({{1, 2, 3}, {4, 5, 6}});
    FloatRows none({});
    std::unique_ptr<Imgo::WriteImageFileInterface> other(codec_.writeImage());
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> foreign;
    // Implements the frame interface without being this writer's own frame class, so writeFrame
    // has to notice the type and not cast blindly. Its methods are never meant to deliver
    // anything.
    struct ForeignFrame final : Imgo::WriteImageFileFrameInterface {
        void setDataSize(int, int) override {}
        void setDataModelType(Imgo::DataModelAttributes::DataModelType) override {}
        void setBitsPerPixel(int) override {}
        void setBitsUsedPerPixel(int) override {}
        void setNumPaletteEntries(int) override {}
        void setPalette(const unsigned char*) override {}
        Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
        Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer&) override { return nullptr; }
        Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier) override
        {
            return nullptr;
        }
        bool setProperty(const Imgo::FormatCodecPropertyInterface*) override { return false; }
        void resetProperties() override {}
        bool requiredPropertiesSet() override { return false; }
    } foreignFrame;
    // Units, horizontal code and description are filled in, so the frame can take it as a geo
    // correlation; what it lacks is the DemCorrelation type.
    PlainGeoCorrelation plain;
    plain.setResolutionUnits(Imgo::FormatCodecCorrelation::Meters);
    plain.setVerticalUnits(Imgo::FormatCodecCorrelation::Meters);
    plain.setHorizontalEPSGCode(26913);
    plain.setGeoDescription(Imgo::AsciiStringBuffer("PLAIN"));
    DemCorrelation undescribed = utmCorrelation();
    undescribed.setGeoDescription(Imgo::StringBuffer());

    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
        int code;
    };
    // The cases run in order on one writer and one frame, and state carries over: the size set in
    // one case is still in force in the next, and properties stay until a case resets them. Moving
    // a case can therefore change which error comes first.
    const Case cases[] = {
        {"no frame", [&] { file->writeFrame(nullptr, &rows); }, "NULL parameter", 0},
        {"no rows", [&] { file->writeFrame(frame.get(), nullptr); }, "NULL parameter", 0},
        {"another writer's frame", [&] { file->writeFrame(&foreignFrame, &rows); }, "Invalid Frame Attributes", 0},
        {"empty rows", [&] { file->writeFrame(frame.get(), &none); }, "Invalid RowIterator dimensions", 2},
        {"size mismatch",
         [&] {
             // Rows and columns are swapped on purpose: the iterator has 2 rows of 3 columns.
             frame->setDataSize(3, 2);
             file->writeFrame(frame.get(), &rows);
         },
         "RowIterator-Set Parameters mismatch", 3},
        {"no correlation",
         [&] {
             // The size is right again and no property has been set yet, so the missing
             // correlation is the first thing to fail.
             frame->setDataSize(2, 3);
             file->writeFrame(frame.get(), &rows);
         },
         "Could not build DEM", 0},
        {"a correlation without description",
         [&] {
             // Resetting drops earlier properties but the 2 by 3 size is not set again, and the
             // expected error is no longer the size mismatch.
             frame->resetProperties();
             frame->setProperty(&undescribed);
             file->writeFrame(frame.get(), &rows);
         },
         "Could not build DEM", 0},
        {"a geo correlation that is not a DEM correlation",
         [&] {
             // Without the reset, the correlation of the case before could still be on the frame.
             frame->resetProperties();
             frame->setProperty(&plain);
             file->writeFrame(frame.get(), &rows);
         },
         "Required Properties Not Set", 1},
        {"data model", [&] { frame->setDataModelType(Imgo::DataModelAttributes::Gray); }, "Unsupported data model type", 10},
        {"bits", [&] { frame->setBitsPerPixel(8); }, "Invalid Bits Per Pixel", 7},
        {"bits used", [&] { frame->setBitsUsedPerPixel(16); }, "Invalid Bits Per Pixel", 7},
        {"palette entries", [&] { frame->setNumPaletteEntries(2); }, "Unsupported palette", 10},
        {"palette", [&] {
             // The content is irrelevant; a palette pointer that is not null is enough to be
             // refused.
             const unsigned char rgb[3] = {};
             frame->setPalette(rgb);
         },
         "Unsupported palette", 10},
    };
    for (const Case& test : cases) {
        // The call runs here, not when the table is built, so the changes it makes to the frame
        // happen in table order.
        const auto [message, code] = errorOf(test.call);
        EXPECT_EQ(message, test.message) << test.name;
        EXPECT_EQ(code, test.code) << test.name;
    }
    // Nothing failed leaves a file behind.
    EXPECT_NE(::access(scratch_.file("e.dem").c_str(), F_OK), 0);
    // The accepted settings throw nothing.
    EXPECT_EQ(errorOf([&] {
                  // These values agree with what the format holds, 32-bit floats and no palette,
                  // so a caller that sets every attribute as a matter of routine is not refused.
                  frame->setDataModelType(Imgo::DataModelAttributes::Gray32f);
                  frame->setDataModelType(Imgo::DataModelAttributes::Generic);
                  frame->setBitsPerPixel(32);
                  frame->setNumPaletteEntries(0);
                  frame->setPalette(nullptr);
              }).second,
              -1);

    // A second frame after a successful one.
    frame->resetProperties();
    // The writer has by now refused several writes. The successful write below shows that a failed
    // attempt does not count as the one frame a DEM may hold.
    ASSERT_TRUE(frame->setProperty(&correlation));
    EXPECT_TRUE(frame->requiredPropertiesSet());
    EXPECT_EQ(errorOf([&] { file->writeFrame(frame.get(), &rows); }).second, -1);
    const auto [message, code] = errorOf([&] { file->writeFrame(frame.get(), &rows); });
    EXPECT_EQ(message, "DEM does not support multiple frames");
    EXPECT_EQ(code, 5);
}

TEST_F(DemWriter, ImageColumnsBecomeProfilesFromTheSouth)
{
    const DemCorrelation correlation = utmCorrelation();
    // The left image column is 1, 3, 5 from the north, so the first profile must hold 5, 3, 1 from
    // the south.
    ASSERT_EQ(write("a.dem", {{1, 2}, {3, 4}, {5, 6}}, {&correlation}), -1);
    auto dataSet = readBack("a.dem");
    ASSERT_TRUE(dataSet->isValid());
    // The reference points into the data set, so it is valid only while dataSet lives.
    const DEMHeader& h = *dataSet->header();
    EXPECT_EQ(h.columns, 2);
    EXPECT_EQ(h.planimetricUnits, 2);
    EXPECT_EQ(h.elevationUnits, 2);
    EXPECT_EQ(h.referenceSystem, 1);
    EXPECT_EQ(h.zone, 13);
    EXPECT_EQ(h.horizontalDatum, 4);
    EXPECT_EQ(h.verticalDatum, 3);
    EXPECT_EQ(h.fileName, "WRITTEN QUAD");
    // The north-east corner is the insertion point plus the image's extent: 500000 + 2 * 30 and
    // 4000000 + 3 * 30.
    EXPECT_DOUBLE_EQ(h.corners[2][0], 500060.0);
    EXPECT_DOUBLE_EQ(h.corners[2][1], 4000090.0);
    EXPECT_FLOAT_EQ(h.minimumElevation, 1.0f);
    EXPECT_FLOAT_EQ(h.maximumElevation, 6.0f);
    const DEMProfile* first = dataSet->getProfile(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->numElevations(), 3);
    EXPECT_EQ(first->getElevation(0), 5.0f);  // bottom-left pixel
    EXPECT_EQ(first->getElevation(2), 1.0f);  // top-left pixel
    // A profile starts at the centre of its southernmost pixel, half a cell (15 m) in from the
    // corner on both axes.
    EXPECT_DOUBLE_EQ(first->x(), 500015.0);
    EXPECT_DOUBLE_EQ(first->y(), 4000015.0);
    EXPECT_EQ(dataSet->getProfile(1)->getElevation(0), 6.0f);
    // The placement reads back as written.
    std::unique_ptr<DemCorrelation> back(DemCorrelation::createCorrelation(*dataSet));
    // Reading must take that half cell off again; otherwise each round trip would shift the image
    // by 15 m.
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.x, 500000.0);
    EXPECT_DOUBLE_EQ(insertion.y, 4000000.0);
    int code = 0;
    back->getHorizontalEPSGCode(code);
    EXPECT_EQ(code, 26913);
}

TEST_F(DemWriter, UnitsDatumAndVoids)
{
    // Degrees at 1/1200 become arc-seconds at 3.
    DemCorrelation degrees = utmCorrelation();
    degrees.setResolutionUnits(Imgo::FormatCodecCorrelation::Degrees);
    // 1/1200 degree is 3600 / 1200 = 3 arc-seconds.
    degrees.setResolution(Imgo::Vector2d(1.0 / 1200.0, 1.0 / 1200.0));
    degrees.setInsertionPoint(Imgo::Point3d(-105.0, 38.0, 0.0));
    degrees.setHorizontalEPSGCode(4326);
    ASSERT_EQ(write("deg.dem", {{1, 2}, {3, 4}}, {&degrees}), -1);
    auto geographic = readBack("deg.dem");
    ASSERT_TRUE(geographic->isValid());
    EXPECT_EQ(geographic->header()->planimetricUnits, 3);
    EXPECT_NEAR(geographic->header()->resolutionX, 3.0, 1e-9);
    EXPECT_NEAR(geographic->header()->resolutionY, 3.0, 1e-9);
    EXPECT_EQ(geographic->header()->referenceSystem, 0);
    // Corners are converted along with the resolution: -105 * 3600 = -378000.
    EXPECT_NEAR(geographic->header()->corners[0][0], -378000.0, 1e-6);

    // US survey feet vertically give elevation units 1; a geo correlation without
    // vertical units is refused.
    DemCorrelation feet = utmCorrelation();
    feet.setVerticalUnits(Imgo::FormatCodecCorrelation::USSurveyFeet);
    ASSERT_EQ(write("feet.dem", {{1, 2}, {3, 4}}, {&feet}), -1);
    EXPECT_EQ(readBack("feet.dem")->header()->elevationUnits, 1);
    DemCorrelation noVertical = utmCorrelation();
    // The frame refuses such a correlation when it is set, before any write, and still reports its
    // required properties as missing.
    noVertical.setVerticalUnits(Imgo::FormatCodecCorrelation::Unitless);
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    EXPECT_FALSE(frame->setProperty(&noVertical));
    EXPECT_FALSE(frame->requiredPropertiesSet());

    // -12000 .. 500 needs datum -2002: the stored integers run -9998 .. 2502.
    const DemCorrelation correlation = utmCorrelation();
    // One column of three pixels makes one profile, with 500 in the south and -12000 in the north.
    ASSERT_EQ(write("deep.dem", {{-12000}, {0}, {500}}, {&correlation}), -1);
    auto deep = readBack("deep.dem");
    ASSERT_TRUE(deep->isValid());
    // The first profile is the only column: south is the last image row.
    const DEMProfile* profile = deep->getProfile(0);
    ASSERT_NE(profile, nullptr);
    // The datum is added back on reading: -9998 + -2002 = -12000 and 2502 + -2002 = 500.
    EXPECT_FLOAT_EQ(profile->localDatum(), -2002.0f);
    EXPECT_EQ(profile->getElevation(0), 500.0f);
    EXPECT_EQ(profile->getElevation(2), -12000.0f);
    std::ifstream in(scratch_.file("deep.dem"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Record A takes the first 1024 bytes and the profile's own header the next 144; then come the
    // elevations in fields of six characters, south first. The middle one is 0 + 2002 = 2002.
    EXPECT_EQ(bytes.substr(1024 + 144, 18), "  2502  2002 -9998");

    // A pixel equal to the set void value is written void and counts in percent void.
    DemVoidData voidData;
    ASSERT_TRUE(voidData.setValue(-500.0f));
    ASSERT_EQ(write("void.dem", {{7}, {-500}, {9}}, {&correlation, &voidData}), -1);
    auto voids = readBack("void.dem");
    ASSERT_TRUE(voids->isValid());
    // One cell of three is void, which is 33 in whole percent.
    EXPECT_EQ(voids->header()->percentVoid, 33);
    // Index 1 is the middle pixel from either end; index 0 is the bottom pixel, 9.
    EXPECT_TRUE(voids->getProfile(0)->isVoid(1));
    EXPECT_EQ(voids->getProfile(0)->getElevation(0), 9.0f);
}

TEST_F(DemWriter, ExistingFileStays)
{
    const std::string path = scratch_.file("kept.dem");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // writer runs.
    std::ofstream(path) << "keep me";
    const DemCorrelation correlation = utmCorrelation();
    // The write has to fail with code 0 and leave the old content alone, which the lines below
    // read back.
    EXPECT_EQ(write("kept.dem", {{1, 2}, {3, 4}}, {&correlation}), 0);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(DemWriter, GdalReadsWhatWeWrite)
{
    if (::access("/usr/bin/gdal_translate", X_OK) != 0)
        GTEST_SKIP() << "gdal-bin is not installed";
    const DemCorrelation correlation = utmCorrelation();
    std::vector<std::vector<float>> image;
    // All 63 values differ: 11 per row and 3 per column could only coincide 11 columns apart, and
    // there are 7. A shifted or mirrored grid therefore cannot pass.
    for (int y = 0; y < 9; ++y) {
        image.emplace_back();
        for (int x = 0; x < 7; ++x)
            image.back().push_back(static_cast<float>(1500 + 11 * y - 3 * x));
    }
    ASSERT_EQ(write("g.dem", image, {&correlation}), -1);
    const std::string text = scratch_.file("g.asc");
    // The AAIGrid format is plain text, which lets the test compare values without linking GDAL.
    const auto result = ImgoTest::runProgram({"/usr/bin/gdal_translate", "-q", "-of", "AAIGrid", scratch_.file("g.dem"), text},
                                             {}, scratch_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(text);
    std::string word;
    std::vector<double> header;
    // The text starts with six pairs of keyword and value. The ones used below are columns [0],
    // rows [1], south edge [3], cell size [4] and the no-data value [5].
    for (int i = 0; i < 6 && in >> word; ++i) {
        double v = 0;
        in >> v;
        header.push_back(v);
    }
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], 7);
    // GDAL's rows from the north; its grid may carry an extra void row at an edge.
    std::vector<double> values;
    double v = 0;
    while (in >> v)
        values.push_back(v);
    const int rows = static_cast<int>(header[1]);
    ASSERT_GE(rows, 9);
    int matched = 0;
    for (int y = 0; y < rows; ++y) {
        // Rows are matched by their northing, not by index, because an extra row at the north
        // would move every index. With 9 rows, a south edge of 4000000 and cells of 30, row 0 has
        // its centre at 4000255, which is (4000270 - 4000255) / 30 = 0.5, image row 0.
        const double centre = header[3] + (rows - y - 0.5) * header[4];
        // floor matters north of the image: -0.5 must become -1 and count as outside, where a
        // plain cast would give row 0.
        const int imageRow = static_cast<int>(std::floor((4000000.0 + 9 * 30.0 - centre) / 30.0));
        for (int x = 0; x < 7; ++x) {
            const double value = values[static_cast<std::size_t>(y) * 7 + x];
            // Rows that lie outside the image may only hold the no-data value.
            if (imageRow < 0 || imageRow >= 9) {
                EXPECT_EQ(value, header[5]);
                continue;
            }
            EXPECT_EQ(value, image[static_cast<std::size_t>(imageRow)][static_cast<std::size_t>(x)]) << y << " " << x;
            ++matched;
        }
    }
    // 9 * 7 = 63 shows that every pixel was met once; without this count a grid made only of void
    // rows would pass.
    EXPECT_EQ(matched, 63);
}
