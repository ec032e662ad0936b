// The DEM codec's read side: recognition, the two frames, their rows in column order, the
// gray rendition's bytes, frame properties and the codec's constant answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/dem/dem_codec.h"
#include "codecs/dem_test_support.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace DemTest;
using DMA = Imgo::DataModelAttributes;

namespace {

class Attributes : public DMA {
public:
    Attributes(DataModelType type, BitsPerPixel bits, DataType data) : type_(type), bits_(bits), data_(data) {}
    BitsPerPixel bitsPerPixel() const override { return bits_; }
    int bitsUsedPerPixel() const override { return Imgo::DataModel::bitsPerPixel(bits_); }
    DataModelType dataModelType() const override { return type_; }
    PixelType pixelType() const override { return PixelGeneric32; }
    DataType dataType() const override { return data_; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    DataModelType type_;
    BitsPerPixel bits_;
    DataType data_;
};

class DemCodec : public ::testing::Test {
protected:
    Imgo::FileSpecifier write(const std::string& name, const std::string& bytes)
    {
        const std::string path = scratch_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return ImgoTest::pathSpecifier(path);
    }

    ImgoTest::ScratchDirectory scratch_;
    DemFormatCodec codec_;
};

template <typename T>
std::vector<T> rowOf(Imgo::RowIteratorInterface& rows, T fill)
{
    std::vector<T> cells(static_cast<std::size_t>(rows.numColumns()), fill);
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(cells.data()), rows.bytesPerRow());
    rows.getRow(buffer);
    return cells;
}

// Profile 1 starts 2 cells north of profile 0; profile 2 holds a void.
std::vector<Profile> shiftedProfiles()
{
    auto profiles = gridProfiles(3, 4, [](int c, int r) { return 100 * (c + 1) + r; });
    profiles[1].y += 60.0;
    profiles[2].values[1] = "-32767";
    return profiles;
}

}  // namespace

TEST_F(DemCodec, RecognitionNeedsAGridOfTwoByTwo)
{
    struct Case {
        const char* name;
        std::string bytes;
        Imgo::ImageFormatCodec::FormatDecodability answer;
    };
    const Case cases[] = {
        {"a 3 x 4 grid", demFile(recordA(3), gridProfiles(3, 4, [](int, int r) { return r; }), Form::Blocks),
         DemFormatCodec::Decodable},
        {"one profile", demFile(recordA(1), gridProfiles(1, 4, [](int, int r) { return r; }), Form::Blocks),
         DemFormatCodec::RecognisedNotDecodable},
        {"one elevation per profile", demFile(recordA(3), gridProfiles(3, 1, [](int, int) { return 5; }), Form::CrLfLines),
         DemFormatCodec::RecognisedNotDecodable},
        {"a profile missing", demFile(recordA(4), gridProfiles(3, 4, [](int, int r) { return r; }), Form::Blocks),
         DemFormatCodec::RecognisedNotDecodable},
        {"pattern 3", demFile(recordA(3, {{151, 6, "3"}}), gridProfiles(3, 4, [](int, int r) { return r; }), Form::Blocks),
         DemFormatCodec::NotThisFormat},
        {"text", "ncols 4\nnrows 4\n", DemFormatCodec::NotThisFormat},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(codec_.isDecodableFile(write("x.dem", test.bytes), nullptr), test.answer);
    }
    EXPECT_EQ(codec_.isDecodableFile(Imgo::FileSpecifier{}, nullptr), DemFormatCodec::NotThisFormat);
    EXPECT_EQ(codec_.isDecodableFile(ImgoTest::pathSpecifier(scratch_.file("missing.dem")), nullptr),
              DemFormatCodec::NotThisFormat);
}

TEST_F(DemCodec, ConstantAnswers)
{
    EXPECT_TRUE(codec_.isExtensionMatch("dem"));
    EXPECT_TRUE(codec_.isExtensionMatch(".dem"));
    EXPECT_FALSE(codec_.isExtensionMatch("DEM"));
    EXPECT_FALSE(codec_.isExtensionMatch("dte"));
    unsigned a = 0, b = 0, c = 0, d = 0, e = 0;
    codec_.getLibVersionInfo(a, b, c, d, e);
    EXPECT_EQ((std::vector<unsigned>{a, b, c, d, e}), (std::vector<unsigned>{1, 0, 117, 0, 5}));
    EXPECT_EQ(codec_.codecCapability(), 3);
    EXPECT_EQ(codec_.getNumExtensions(), 1);
    for (int feature : {0, 2, 3, 5})
        EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(feature))) << feature;
    for (int feature : {1, 4, 6, 7})
        EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(feature))) << feature;
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Association, nullptr));
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Transparency, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    Imgo::StringBuffer name;
    EXPECT_TRUE(codec_.getDemPropertyName(1, name));
    EXPECT_TRUE(codec_.getDemPropertyName(31, name));
    EXPECT_FALSE(codec_.getDemPropertyName(0, name));
    EXPECT_FALSE(codec_.getDemPropertyName(32, name));
    EXPECT_EQ(demPropertyNameId(2), 19202u);
    EXPECT_EQ(demPropertyNameId(3), 19204u);
    EXPECT_EQ(demPropertyNameId(24), 19300u);

    const struct {
        DMA::DataModelType type;
        DMA::BitsPerPixel bits;
        DMA::DataType data;
        Imgo::Size size;
        bool answer;
    } cases[] = {
        {DMA::Gray32f, DMA::Bits32, DMA::Float, {3, 2}, true},
        {DMA::Generic, DMA::Bits32, DMA::Float, {3, 2}, true},
        {DMA::Gray, DMA::Bits8, DMA::UnsignedInteger, {3, 2}, false},
        {DMA::Gray32f, DMA::Bits32, DMA::Float, {0, 2}, false},
        {DMA::Gray32f, DMA::Bits32, DMA::Float, {2147483647, 2}, false},
        {DMA::Generic, DMA::Bits32, DMA::UnsignedInteger, {3, 2}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(codec_.isEncodableImage(Attributes(test.type, test.bits, test.data), test.size), test.answer)
            << test.type << " " << test.size.width;
}

TEST_F(DemCodec, FrameZeroDeliversElevationColumnsFromTheSouth)
{
    const Imgo::FileSpecifier file = write("shifted.dem", demFile(recordA(3), shiftedProfiles(), Form::CrLfLines));
    std::unique_ptr<Imgo::ReadImageFileInterface> image(codec_.openImage(&file));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->numFrames(), 2);
    EXPECT_EQ(image->openFrame(2), nullptr);
    EXPECT_EQ(image->openFrame(-1), nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(image->openFrame(0));
    ASSERT_NE(frame, nullptr);
    int rows = 0, columns = 0, planes = 0;
    frame->getDataSize(rows, columns, planes);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 6);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(frame->dataModelType(), DMA::Gray32f);
    EXPECT_EQ(frame->bitsPerPixel(), DMA::Bits32);
    EXPECT_EQ(frame->bitsUsedPerPixel(), 32);
    EXPECT_EQ(frame->dataType(), DMA::Float);
    EXPECT_EQ(frame->dataOrientation(), Imgo::ColumnsLeftRightBottomUp);
    EXPECT_TRUE(frame->isAccessModeSupported(0));
    EXPECT_FALSE(frame->isAccessModeSupported(2));
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(iterator->bytesPerRow(), 6 * 4);
    const float V = FLT_MAX;
    const std::vector<std::vector<float>> expected = {
        {100, 101, 102, 103, V, V},
        {V, V, 200, 201, 202, 203},
        {300, V, 302, 303, V, V},
    };
    iterator->start();
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rowOf<float>(*iterator, -1.0f), expected[static_cast<std::size_t>(r)]) << r;
        EXPECT_TRUE(iterator->nextRow());
    }
    // Past the last row the buffer stays as it was.
    EXPECT_EQ(rowOf<float>(*iterator, -1.0f), std::vector<float>(6, -1.0f));
    // A short buffer gets whole cells only.
    iterator->start();
    float cells[3] = {-1, -1, -1};
    Imgo::StaticBuffer shortBuffer(reinterpret_cast<unsigned char*>(cells), 10);
    iterator->getRow(shortBuffer);
    EXPECT_EQ(cells[0], 100.0f);
    EXPECT_EQ(cells[1], 101.0f);
    EXPECT_EQ(cells[2], -1.0f);
}

TEST_F(DemCodec, FrameOneRendersGrayWithVoidAtZero)
{
    // Header range 1000..1205: a gray step per elevation unit.
    Profile p0, p1;
    p0.values = ints({1000, 1100, 1205, 1300, -9999, 999, 0});
    p1 = p0;
    p1.column = 2;
    p1.x += 30.0;
    const std::string a = recordA(2, {{739, 24, real(1000.0)}, {763, 24, real(1205.0)}});
    const Imgo::FileSpecifier file = write("gray.dem", demFile(a, {p0, p1}, Form::Blocks));
    std::unique_ptr<Imgo::ReadImageFileInterface> image(codec_.openImage(&file));
    ASSERT_NE(image, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(image->openFrame(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameIndex(), 1);
    EXPECT_EQ(frame->dataModelType(), DMA::Gray);
    EXPECT_EQ(frame->bitsPerPixel(), DMA::Bits8);
    EXPECT_EQ(frame->bitsUsedPerPixel(), 8);
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(iterator->bytesPerRow(), 7);
    // Minimum 50, 100 above it 150, maximum 255, above it 255, void 0, below the minimum 1
    // (not the void byte), far below 1.
    EXPECT_EQ(rowOf<unsigned char>(*iterator, 7), (std::vector<unsigned char>{50, 150, 255, 255, 0, 49, 1}));

    // A flat range renders every elevation at 50.
    const std::string flat = recordA(2, {{739, 24, real(1000.0)}, {763, 24, real(1000.0)}});
    const Imgo::FileSpecifier flatFile = write("flat.dem", demFile(flat, {p0, p1}, Form::Blocks));
    std::unique_ptr<Imgo::ReadImageFileInterface> flatImage(codec_.openImage(&flatFile));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> flatFrame(flatImage->openFrame(1));
    ASSERT_NE(flatFrame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> flatRows(flatFrame->newRowIterator());
    EXPECT_EQ(rowOf<unsigned char>(*flatRows, 7), (std::vector<unsigned char>{50, 50, 50, 50, 0, 50, 50}));
}

TEST_F(DemCodec, FramesWithoutAGridAndTheirProperties)
{
    // A frame over a data set whose grid cannot be computed reports 1 x 1.
    const Imgo::FileSpecifier broken =
        write("broken.dem", demFile(recordA(4), gridProfiles(3, 4, [](int, int r) { return r; }), Form::Blocks));
    DEMDataSet dataSet(broken);
    ASSERT_TRUE(dataSet.isValid());
    DemReadFileFrame frame(&dataSet, 0, nullptr);
    int rows = 0, columns = 0;
    frame.getDataSize(rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 1);
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(iterator->numRows(), 1);
    EXPECT_EQ(iterator->numColumns(), 1);
    float cell = -1.0f;
    Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(&cell), 4);
    iterator->getRow(buffer);
    EXPECT_EQ(cell, 0.0f);

    // The read file's frames carry the DEM properties; the lookups clone.
    const Imgo::FileSpecifier file = write("shifted.dem", demFile(recordA(3), shiftedProfiles(), Form::Blocks));
    std::unique_ptr<Imgo::ReadImageFileInterface> image(codec_.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame0(image->openFrame(0));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame1(image->openFrame(1));
    ASSERT_TRUE(frame0 && frame1);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> correlation(
        frame0->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
    ASSERT_NE(dynamic_cast<DemCorrelation*>(correlation.get()), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(
                  frame0->getProperty(Imgo::FormatCodecPropertyInterface::Association)),
              nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> association(
        frame1->getProperty(Imgo::FormatCodecPropertyInterface::Association));
    EXPECT_NE(dynamic_cast<DemAssociation*>(association.get()), nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame1->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    EXPECT_NE(dynamic_cast<DemVizTransparency*>(set->openProperty(Imgo::FormatCodecPropertyInterface::Transparency)),
              nullptr);
}

TEST_F(DemCodec, WorldFileFollowsTheDemProperties)
{
    const std::string bytes = demFile(recordA(3), shiftedProfiles(), Form::Blocks);
    const Imgo::FileSpecifier file = write("placed.dem", bytes);
    std::ofstream(scratch_.file("placed.dmw")) << "30\n0\n0\n-30\n500000\n4000170\n";
    std::unique_ptr<Imgo::ReadImageFileInterface> image(codec_.openImage(&file));
    ASSERT_NE(image, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(image->openFrame(0));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    int correlations = 0;
    bool demFirst = false;
    for (set->start(); !set->endOfList(); set->step()) {
        const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        if (c == nullptr)
            continue;
        if (correlations++ == 0)
            demFirst = dynamic_cast<const DemCorrelation*>(c) != nullptr;
    }
    EXPECT_TRUE(demFirst);
    EXPECT_EQ(correlations, 2);
}

// Profiles cut short (the file cut inside one, or blank fields before its last elevation)
// make the elevation rows and the gray rendition "Corrupt image file"; a cut file either
// fails so or gives its rows exactly.
TEST_F(DemCodec, ProfilesCutShortAreCorrupt)
{
    const auto profiles = gridProfiles(3, 200, [](int c, int r) { return 10 * c + r; });
    const std::string whole = demFile(recordA(3), profiles, Form::Blocks);
    const auto rowsOf = [&](const std::string& name, const std::string& bytes, int frameIndex) {
        std::vector<std::vector<float>> rows;
        const Imgo::FileSpecifier file = write(name, bytes);
        std::unique_ptr<Imgo::ReadImageFileInterface> image(codec_.openImage(&file));
        if (!image || image->numFrames() <= frameIndex)
            return rows;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(image->openFrame(frameIndex));
        if (!frame)
            return rows;
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        iterator->start();
        for (int r = 0; r < iterator->numRows(); ++r) {
            std::vector<float> row(static_cast<std::size_t>(iterator->bytesPerRow() + 3) / 4, -1.0f);
            Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), iterator->bytesPerRow());
            iterator->getRow(buffer);
            rows.push_back(row);
            iterator->nextRow();
        }
        return rows;
    };
    std::vector<std::vector<std::vector<float>>> want;
    for (int f = 0; f < 2; ++f) {
        want.push_back(rowsOf("whole.dem", whole, f));
        ASSERT_EQ(want.back().size(), 3u);
    }
    // The record A, then three profiles of two blocks each.
    std::vector<std::string> damaged;
    for (const std::size_t size : {std::size_t(1024 + 2048 + 100), std::size_t(1024 + 2048 * 2 + 1024 + 600),
                                   std::size_t(1024 + 2048 * 3 - 400)})
        damaged.push_back(whole.substr(0, size));
    // Blanks over the last elevations of the middle profile, the file left whole.
    std::string blanked = whole;
    blanked.replace(1024 + 2048 + 1024 + 200, 6 * 20, std::string(6 * 20, ' '));
    damaged.push_back(blanked);
    for (std::size_t k = 0; k < damaged.size(); ++k)
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(std::to_string(k) + " frame " + std::to_string(f));
            std::vector<std::vector<float>> got;
            const auto caught = ImgoTest::catchImgo([&] { got = rowsOf("damaged.dem", damaged[k], f); });
            // Refused when opened (no rows at all), failed, or its rows exactly.
            if (!caught.thrown) {
                if (!got.empty()) {
                    EXPECT_EQ(got, want[std::size_t(f)]);
                }
                continue;
            }
            EXPECT_EQ(caught.code, 8);
            EXPECT_EQ(caught.message, "Corrupt image file");
        }
}
