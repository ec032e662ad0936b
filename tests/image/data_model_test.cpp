// Generic data models, their size tables and ImagePixel.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image/data_model.h"
#include "runtime/exceptions.h"

using namespace Imgo;
using DMA = DataModelAttributes;

// Checks the arithmetic and lookup tables that turn a pixel size index into bits, row bytes and
// tile sizes, then the model and pixel objects that rest on them. Expected values are literal
// tables indexed by the same enum numbers the code uses, so reordering an enumerator shifts them.
// Indexes outside the enums are passed too, and the functions answer them in different ways: zero,
// a default, or outputs left alone.
TEST(DataModelTest, BytesPerRow)
{
    // Rows are padded to a multiple of 8 bytes: 65 one-bit pixels need 9 bytes and take 16, 3
    // pixels of 16 bits need 6 and take 8. A size index of 9 or a negative width gives 0.
    struct Case {
        int width;
        int size;
        int expected;
    } cases[] = {
        {1, 0, 8}, {65, 0, 16}, {64, 0, 8}, {3, 2, 8}, {5, 4, 40}, {1, 5, 16}, {9, 1, 16},
        {3, 3, 16}, {7, 9, 0}, {-4, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataModel::bytesPerRow(c.width, DMA::BitsPerPixel(c.size)), c.expected)
            << c.width << " px at size " << c.size;
    for (int size = 0; size <= 5; ++size)
        EXPECT_EQ(DataModel::bytesPerRow(0, DMA::BitsPerPixel(size)), 0);
}

TEST(DataModelTest, BitsAndTileEdges)
{
    const int bits[] = {1, 8, 16, 32, 64, 128};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DataModel::bitsPerPixel(DMA::BitsPerPixel(i)), bits[i]);
    // An index past the table falls back to 8 bits here, unlike bytesPerRow, which answers 0 for
    // index 9.
    EXPECT_EQ(DataModel::bitsPerPixel(DMA::BitsPerPixel(6)), 8);

    for (int t = 0; t <= 4; ++t) {
        int w = 0, h = 0;
        DataModel::tileSize(DataModel::TileSize(t), w, h);
        EXPECT_EQ(w, 64 << t);
        EXPECT_EQ(h, 64 << t);
    }
    int w = 11, h = 12;
    // Neither value names a fixed edge, so both calls must leave w and h as the caller set them.
    DataModel::tileSize(DataModel::TileAuto, w, h);
    DataModel::tileSize(DataModel::TileSize(9), w, h);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 12);
}

TEST(DataModelTest, TileSizeRulesPerDepth)
{
    // size index -> default tile size, first and last compatible tile size
    const int rules[6][3] = {{3, 3, 4}, {2, 1, 4}, {2, 1, 3}, {2, 0, 4}, {1, 0, 2}, {0, 0, 1}};
    for (int size = 0; size < 6; ++size) {
        const DataModel model(DMA::UnsignedInteger, DMA::BitsPerPixel(size), DataModel::bitsPerPixel(DMA::BitsPerPixel(size)));
        EXPECT_EQ(model.defaultTileSize(), rules[size][0]) << "size " << size;
        // Runs past both ends of the rules, so -1 and 7 must be refused at every depth.
        for (int tile = -1; tile <= 7; ++tile) {
            const bool expected = tile >= rules[size][1] && tile <= rules[size][2];
            EXPECT_EQ(model.isCompatibleTileSize(DataModel::TileSize(tile)), expected)
                << "size " << size << " tile " << tile;
        }
        EXPECT_TRUE(model.isCompatibleDataSize(DMA::BitsPerPixel(size)));
        EXPECT_FALSE(model.isCompatibleDataSize(DMA::BitsPerPixel((size + 1) % 6)));
        EXPECT_EQ(model.pixelType(), size);
    }
}

TEST(DataModelTest, GenericModelQueriesEqualityAndClone)
{
    const DataModel a(DMA::UnsignedInteger, DMA::Bits16, 12);
    EXPECT_EQ(a.dataModelType(), DMA::Generic);
    EXPECT_EQ(a.bitsUsedPerPixel(), 12);
    EXPECT_EQ(a.bitFields(), DMA::BitFieldsNotApplicable);
    EXPECT_EQ(a.channelOrder(), DMA::OrderNotApplicable);

    EXPECT_TRUE(a == DataModel(DMA::SignedInteger, DMA::Bits16, 12));  // DataType not compared
    EXPECT_TRUE(a != DataModel(DMA::UnsignedInteger, DMA::Bits16, 16));
    EXPECT_TRUE(a != DataModel(DMA::UnsignedInteger, DMA::Bits32, 12));

    std::unique_ptr<DataModel> clone(a.clone());
    EXPECT_TRUE(*clone == a);
    // Equality ignores the data type, so the clone's type needs a check of its own.
    EXPECT_EQ(clone->dataType(), DMA::UnsignedInteger);
    EXPECT_EQ(clone->bitsPerPixel(), DMA::Bits16);
    EXPECT_EQ(clone->defaultTileSize(), DataModel::Tile256);
}

namespace {

// A model class that reaches the protected constructors.
class ProbeModel : public DataModel {
public:
    ProbeModel() : DataModel() {}
    ProbeModel(int) : DataModel(DMA::Gray, DMA::UnsignedInteger, DMA::Bits8) {}
    void assignFrom(const ProbeModel& o) { DataModel::operator=(o); }
};

}  // namespace

TEST(DataModelTest, ProtectedConstructorsThrow)
{
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) {
                ProbeModel m;
            } else {
                // Building with the int constructor succeeds; the throw comes from the assignment.
                ProbeModel m(1), n(1);
                m.assignFrom(n);
            }
            FAIL() << "no exception";
        } catch (IMGOException* e) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->getMessage()->data())), "Unsupported Constructor");
            // Exceptions are thrown as pointers, so the handler that catches one has to delete it.
            delete e;
        }
    }
    ProbeModel gray(1);
    EXPECT_EQ(gray.bitsUsedPerPixel(), 8);
    EXPECT_EQ(gray.dataModelType(), DMA::Gray);
}

TEST(ImagePixelTest, EqualityAndZeroWidth)
{
    ImagePixel a(DMA::PixelRgba8Order1), b(DMA::PixelRgba8Order2);
    EXPECT_EQ(std::memcmp(a.value, b.value, 16), 0);
    // The value bytes match, so the difference comes from the pixel type alone.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == ImagePixel(DMA::PixelRgba8Order1));

    // Bytes that setToZero clears, by pixel type. Type 3 has width 4, so bytes 0 to 3 become 0 and
    // bytes 4 to 15 keep 0xFF; types 25 and 26 lie past the table and clear nothing.
    const int widths[25] = {1, 1, 2, 4, 8, 16, 1, 1, 1, 4, 4, 2, 2, 4, 2, 2, 4, 4, 8, 8, 8, 8, 16, 16, 4};
    for (int type = 0; type <= 26; ++type) {
        ImagePixel p{DMA::PixelType(type)};
        std::memset(p.value, 0xFF, sizeof p.value);
        p.setToZero();
        const int width = type <= 24 ? widths[type] : 0;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(p.value[i], i < width ? 0 : 0xFF) << "type " << type << " byte " << i;
        EXPECT_EQ(p.pixelType, type);
    }
}
