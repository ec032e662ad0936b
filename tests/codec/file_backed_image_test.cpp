// An image built from a real file read descriptor over a fake codec: a large file
// stays on disk until its tiles are touched, and a region read asks the codec only
// for the rows of the tiles under it.
#include <gtest/gtest.h>

#include <memory>

#include "codec/file_read_descriptor.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "descriptor_fakes.h"

using namespace Imgo;
using namespace DescriptorTest;

namespace {

FrameSetup largeGrayFrame()
{
    FrameSetup setup;
    setup.rows = 2000;
    setup.columns = 2000;
    setup.iterators = Iterators::SubRegion;
    return setup;
}

TEST(FileBackedImageTest, TilesStayInTheFileUntilARegionTouchesThem)
{
    FakeCodec codec({largeGrayFrame()});
    SessionWithCodecs session({&codec});
    FileReadDescriptor file(session.file("big.fake"));
    const Image image(file, DataModel::Tile256);
    EXPECT_EQ(codec.counts.getRow, 0) << "construction reads no pixel";

    // A 10 x 10 region at (300, 520) lies in tile row 2, tile column 1: one 256 x 256
    // tile is decoded, and only its 256 rows are asked of the codec.
    std::unique_ptr<RowProviderInterface> region(image.imageRep()->read(Size(10, 10), Offset(300, 520)));
    ASSERT_NE(region, nullptr);
    DataBuffer row(region->bytesPerRow());
    for (int r = 0; region->rowsRemaining() > 0; ++r) {
        region->getNextRow(row);
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(row.data()[c], pixelByte(0, 520 + r, 300 + c, 0)) << "row " << r << " column " << c;
    }
    EXPECT_EQ(codec.counts.getRow, 256);

    // Reading the same region again is served from the tile the delay-load cache keeps.
    region.reset(image.imageRep()->read(Size(10, 10), Offset(300, 520)));
    while (region->rowsRemaining() > 0)
        region->getNextRow(row);
    EXPECT_EQ(codec.counts.getRow, 256);
}

TEST(FileBackedImageTest, PagingModeTwoReadsTheWholeFileAtConstruction)
{
    FakeCodec codec({largeGrayFrame()});
    SessionWithCodecs session({&codec});
    session->setPagingMode(2);
    FileReadDescriptor file(session.file("big.fake"));
    const Image image(file, DataModel::Tile256);
    EXPECT_EQ(codec.counts.getRow, 2000);
}

}  // namespace
