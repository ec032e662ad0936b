// Every orientation at every depth (1, 8, 32 and 64 bits, smallest tiles, regions of
// several tiles): images built from rows and regions pasted at an offset put each
// provider pixel where the orientation says, and reading the region back in the same
// orientation returns the provider's rows; once with room for whole bands and once
// with a read-ahead budget so small that every band goes chunk by chunk.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "image/color/gray_models.h"
#include "image/image.h"
#include "image/row_composers.h"
#include "image/tiled_image.h"
#include "row_traffic_support.h"
#include "runtime/session.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using ImgoTest::Raster;

namespace {

struct DepthCase {
    const char* name;
    DMA::BitsPerPixel bits;
    DataModel::TileSize tile;  // the smallest the storage size allows
};

const DepthCase kDepths[] = {
    {"1 bit", DMA::Bits1, DataModel::Tile512},
    {"8 bits", DMA::Bits8, DataModel::Tile128},
    {"32 bits", DMA::Bits32, DataModel::Tile64},
    {"64 bits", DMA::Bits64, DataModel::Tile64},
};

std::unique_ptr<DataModel> modelFor(DMA::BitsPerPixel bits)
{
    // One-bit images are bitonal, so that building from columns takes the keyed path.
    if (bits == DMA::Bits1)
        return std::make_unique<BitonalModel>();
    return std::make_unique<DataModel>(DMA::UnsignedInteger, bits, DataModel::bitsPerPixel(bits));
}

std::uint64_t valueAt(int seed, int i, int j, int bits)
{
    return ImgoTest::mixBits((std::uint64_t(seed) << 40) ^ (std::uint64_t(i) << 20) ^ std::uint64_t(j)) >> 3 &
           ImgoTest::pixelMask(bits);
}

RowProviderInterface* rowsOf(const DataModel& model, Size size, int seed)
{
    const int bits = ImgoTest::bitCount(model.bitsPerPixel());
    return new ImgoTest::GeneratedRows(model, size, [size, seed, bits](int i, unsigned char* bytes, int n) {
        std::memset(bytes, 0, std::size_t(n));
        for (int j = 0; j < size.width; ++j)
            ImgoTest::setPixel(bytes, j, bits, valueAt(seed, i, j, bits));
    });
}

Raster rasterOf(Size size, int seed, int bits)
{
    Raster out(size, bits);
    for (int i = 0; i < size.height; ++i)
        for (int j = 0; j < size.width; ++j)
            out.set(j, i, valueAt(seed, i, j, bits));
    return out;
}

TiledImage* tiled(const Image& image) { return dynamic_cast<TiledImage*>(image.imageRep()); }

class OrientationTable : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override
    {
        session->setReadAheadMemory(64 * 1024);
        if (chunked())
            holder = std::make_unique<ImgoTest::BudgetHolder>();
    }
    void TearDown() override { holder.reset(); }
    bool chunked() const { return std::get<1>(GetParam()); }

    // Reads a region and checks that a band was kept (whole bands; a column pass may use
    // up a tile's columns at once) or never held (spilled).
    Raster readBack(TiledImage* body, const Size& region, const Offset& at, Orientation o, int bits)
    {
        std::unique_ptr<RowProviderInterface> rows(body->read(region, at, o));
        Raster out(rows->size(), bits);
        DataBuffer row(rows->bytesPerRow());
        bool kept = false;
        for (int y = 0; y < out.size().height; ++y) {
            rows->getNextRow(row);
            std::memcpy(out.row(y), row.data(), std::size_t(rows->bytesPerRow()));
            kept = kept || dynamic_cast<TiledComposerBase*>(rows.get())->bandLoaded();
        }
        EXPECT_EQ(kept, !chunked());
        return out;
    }

    ImgoTest::ScopedSession session;
    std::unique_ptr<ImgoTest::BudgetHolder> holder;
};

TEST_P(OrientationTable, ProviderPixelsLandWhereTheOrientationPutsThemAndReadBackAsRows)
{
    const DepthCase& depth = kDepths[std::get<0>(GetParam())];
    const std::unique_ptr<DataModel> model = modelFor(depth.bits);
    const int bits = ImgoTest::bitCount(depth.bits);
    const int edge = 64 << int(depth.tile);
    // Three tiles or more along and across every band, ending inside a tile.
    const Size region(2 * edge + 3, 2 * edge + 5);
    for (int o = 0; o < 8; ++o) {
        SCOPED_TRACE(std::string(depth.name) + ", orientation " + std::to_string(o));
        const auto orientation = Orientation(o);
        const Size rows = ImgoTest::providerSizeFor(orientation, region);
        const Raster provided = rasterOf(rows, o, bits);

        // Built from rows in the orientation.
        Image built(rowsOf(*model, rows, o), orientation, depth.tile);
        TiledImage* body = tiled(built);
        ASSERT_EQ(body->size(), region);
        ASSERT_EQ(body->tileSize().width, edge);
        Raster expected(region, bits);
        for (int i = 0; i < rows.height; ++i)
            for (int j = 0; j < rows.width; ++j) {
                const Offset p = ImgoTest::orientedPixel(orientation, Offset(0, 0), region, i, j);
                expected.set(p.x, p.y, provided.at(j, i));
            }
        EXPECT_EQ(ImgoTest::rasterDifference(expected, ImgoTest::drain(body->read(region, Offset(0, 0)), bits)), "");
        EXPECT_EQ(ImgoTest::rasterDifference(provided, readBack(body, region, Offset(0, 0), orientation, bits)), "");

        // Pasted at an offset inside a tile, over other pixels that must stay.
        const Offset at(edge / 2 + 3, edge / 4 + 1);
        const Size whole(at.x + region.width + edge / 3, at.y + region.height + 7);
        Image target(rowsOf(*model, whole, 100), RowsTopDown, depth.tile);
        Raster after = rasterOf(whole, 100, bits);
        for (int i = 0; i < rows.height; ++i)
            for (int j = 0; j < rows.width; ++j) {
                const Offset p = ImgoTest::orientedPixel(orientation, at, region, i, j);
                after.set(p.x, p.y, provided.at(j, i));
            }
        tiled(target)->pasteOriented(rowsOf(*model, rows, o), at, orientation);
        EXPECT_TRUE(tiled(target)->isModified());
        EXPECT_EQ(ImgoTest::rasterDifference(after, ImgoTest::drain(tiled(target)->read(whole, Offset(0, 0)), bits)),
                  "");
        EXPECT_EQ(ImgoTest::rasterDifference(provided, readBack(tiled(target), region, at, orientation, bits)), "");
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info)
{
    static const char* const names[] = {"OneBit", "EightBits", "ThirtyTwoBits", "SixtyFourBits"};
    return std::string(names[std::get<0>(info.param)]) + (std::get<1>(info.param) ? "ChunkByChunk" : "WholeBands");
}

INSTANTIATE_TEST_SUITE_P(DepthsAndBudgets, OrientationTable,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()), caseName);

}  // namespace
