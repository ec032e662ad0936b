// NITF frames: the pixel format of each depth and representation, palettes, the access
// modes each compression offers, and frames that cannot be opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/codec_property.h"
#include "codec/row_iterator.h"
#include "codecs/nitf/nitf_read_file.h"
#include "nitf_frame_support.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "support/j2k_fixtures.h"

namespace {

using Imgo::DataModelAttributes;
using NitfTest::Image;

// The tests start from gray_, copy it and change only what a case needs, then open the written
// file through files_. Frames, iterators and property sets come back as raw pointers the test
// owns, which is why each goes straight into a unique_ptr.
class NitfFrameTest : public ::testing::Test {
protected:
    // With ABPP at zero the bits used follow NBPP, so a case can change the depth alone: 12 bits
    // give 12 used bits. A fixed ABPP would contradict the other depths.
    NitfFrameTest() { gray_.abpp = "00"; }

    // Works on its own copy, so gray_ stays as it was. The bands are replaced by plain ones
    // without lookup tables; the representation and the data are left for the caller to set.
    static Image withBands(Image image, int count)
    {
        image.bands.assign(std::size_t(count), NitfTest::Band{});
        return image;
    }

    Image gray_;
    NitfFrames::Files files_;
};

TEST_F(NitfFrameTest, PixelFormatOfEachDepthAndRepresentation)
{
    const struct {
        int nbpp;
        const char* pvtype;
        const char* irep;
        int bands;
        DataModelAttributes::DataModelType model;
        DataModelAttributes::BitsPerPixel bits;
        // Differs from the stored size where samples are padded: 12-bit gray is held in 16 bits,
        // and RGB uses 24 of its 32 bits.
        int bitsUsed;
        DataModelAttributes::DataType type;
        // Rows are packed and rounded up to whole bytes: six 1-bit pixels fit in 1 byte, six
        // 12-bit samples take 6 x 2 = 12, and six RGB pixels take 6 x 4 = 24.
        int bytesPerRow;  // of 6 columns
    } cases[] = {
        {1, "B", "MONO", 1, DataModelAttributes::Bitonal, DataModelAttributes::Bits1, 1,
         DataModelAttributes::UnsignedInteger, 1},
        {8, "INT", "MONO", 1, DataModelAttributes::Gray, DataModelAttributes::Bits8, 8,
         DataModelAttributes::UnsignedInteger, 6},
        {8, "INT", "RGB", 3, DataModelAttributes::Rgb, DataModelAttributes::Bits32, 24,
         DataModelAttributes::UnsignedInteger, 24},
        {8, "INT", "RGB/LUT", 1, DataModelAttributes::Gray, DataModelAttributes::Bits8, 8,
         DataModelAttributes::UnsignedInteger, 6},
        {12, "INT", "MONO", 1, DataModelAttributes::Gray16i, DataModelAttributes::Bits16, 12,
         DataModelAttributes::UnsignedInteger, 12},
        {16, "SI", "MONO", 1, DataModelAttributes::Gray16i, DataModelAttributes::Bits16, 16,
         DataModelAttributes::SignedInteger, 12},
        {16, "R", "MONO", 1, DataModelAttributes::Gray16f, DataModelAttributes::Bits16, 16,
         DataModelAttributes::Float, 12},
        {32, "R", "MONO", 1, DataModelAttributes::Gray32f, DataModelAttributes::Bits32, 32,
         DataModelAttributes::Float, 24},
        {32, "INT", "MONO", 1, DataModelAttributes::Gray32i, DataModelAttributes::Bits32, 32,
         DataModelAttributes::UnsignedInteger, 24},
        {64, "R", "MONO", 1, DataModelAttributes::Generic, DataModelAttributes::Bits64, 64,
         DataModelAttributes::Float, 48},
    };
    for (const auto& c : cases) {
        Image image = withBands(gray_, c.bands);
        image.nbpp = c.nbpp;
        image.pvtype = c.pvtype;
        image.irep = c.irep;
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1) << c.nbpp << c.irep;
        std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->dataModelType(), c.model) << c.nbpp << " " << c.irep;
        EXPECT_EQ(frame->bitsPerPixel(), c.bits) << c.nbpp << " " << c.irep;
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.bitsUsed) << c.nbpp << " " << c.irep;
        EXPECT_EQ(frame->dataType(), c.type) << c.nbpp << " " << c.irep;
        // This holds for the RGB/LUT case too: its band carries no tables, so it is plain gray
        // rather than a palette.
        EXPECT_EQ(frame->numPaletteEntries(), 0);
        int rows = 0, columns = 0, planes = 0;
        frame->getDataSize(rows, columns, planes);
        EXPECT_EQ(rows, 4);
        EXPECT_EQ(columns, 6);
        // Colour also counts as one plane, since the three bands are delivered as pixels of one
        // row.
        EXPECT_EQ(planes, 1);
        EXPECT_EQ(frame->dataOrientation(), Imgo::RowsTopDown);
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_NE(it, nullptr) << c.nbpp << " " << c.irep;
        EXPECT_EQ(it->bytesPerRow(), c.bytesPerRow) << c.nbpp << " " << c.irep;
        EXPECT_EQ(it->numRows(), 4);
        EXPECT_EQ(it->numColumns(), 6);
    }
}

TEST_F(NitfFrameTest, LookupTableBandsArePalettes)
{
    Image image = gray_;
    image.irep = "RGB/LUT";
    image.bands[0].luts = 3;
    image.bands[0].lutEntries = 4;
    // Three tables of four entries, one after the other: "abcd" red, "efgh" green, "ijkl" blue.
    // getPalette interleaves them, so entry 0 is "aei" and entry 1 is "bfj".
    image.bands[0].lutData = "abcdefghijkl";
    const auto file = files_.open(image);
    std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->dataModelType(), DataModelAttributes::Palette);
    ASSERT_EQ(frame->numPaletteEntries(), 4);
    std::string rgb(12, '\0');
    frame->getPalette(4, reinterpret_cast<unsigned char*>(rgb.data()));
    EXPECT_EQ(rgb, "aeibfjcgkdhl");
    // A single table serves all three colours.
    image.bands[0].luts = 1;
    image.bands[0].lutData = "wxyz";
    const auto gray = files_.open(image);
    std::unique_ptr<NITFReadFileFrame> single(NitfFrames::frameOf(*gray, 0));
    // Only two of the four entries are asked for, so 6 bytes are written and compared; the rest of
    // the string still holds the first palette.
    single->getPalette(2, reinterpret_cast<unsigned char*>(rgb.data()));
    EXPECT_EQ(rgb.substr(0, 6), "wwwxxx");
}

TEST_F(NitfFrameTest, AccessModesOfEachCompression)
{
    ImgoTest::J2kFixture j2k;
    j2k.width = 16;
    j2k.height = 16;
    j2k.jp2 = false;
    const std::string codestream = ImgoTest::encodeJ2k(j2k);
    ASSERT_FALSE(codestream.empty());
    const struct {
        const char* ic;
        // Edge of the square block, which is also the image's width and height.
        int edge;
        std::string data;
        // Uncompressed and JPEG 2000 images can start at a sub-region; the JPEG ones cannot.
        bool subRegion;
        // Size limits direct tile reads as well as compression: blocks of 512 and 1024 are offered
        // as tiles, blocks of 2048 are not.
        bool tiles;
    } cases[] = {
        {"NC", 512, "", true, true},
        {"NC", 2048, "", true, false},
        {"C3", 512, "\xFF\xD8\xFF\xD9", false, true},
        {"C3", 2048, "\xFF\xD8\xFF\xD9", false, false},
        {"M3", 1024, "\xFF\xD8\xFF\xD9", false, true},
        {"C4", 256, "", false, false},  // no VQ tables: nothing to expand the blocks with
        {"C8", 16, codestream, true, true},
    };
    for (const auto& c : cases) {
        Image image = gray_;
        image.ic = c.ic;
        image.comrat = "00.2";
        image.rows = image.columns = c.edge;
        image.nppbh = image.nppbv = c.edge;
        image.data = c.data;
        // Masked data begins with a 10-byte table head: a 4-byte offset to the image data, here
        // 10, and three 2-byte lengths. With all three zero no mask records follow, so the JPEG
        // data starts directly behind the head.
        if (std::string(c.ic) == "M3")
            image.data = NitfFrames::bigEndian(10, 4) + NitfFrames::bigEndian(0, 6) + c.data;
        const auto file = files_.open(image);
        ASSERT_EQ(file->numFrames(), 1) << c.ic << " " << c.edge;
        std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SequentialRows));
        EXPECT_EQ(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows), c.subRegion)
            << c.ic << " " << c.edge;
        EXPECT_EQ(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads), c.tiles)
            << c.ic << " " << c.edge;
        EXPECT_FALSE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubSampledRows));
        // Being tiled describes the layout alone: it is true for the 2048 blocks and for C4 as
        // well, although neither offers direct tile reads.
        EXPECT_TRUE(frame->isTiled(0, nullptr));
        EXPECT_EQ(frame->tileSize(), c.edge);
    }
    // Blocks that are not square give no tiles.
    const auto file = files_.open(gray_);
    std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, 0));
    EXPECT_FALSE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads));
    EXPECT_FALSE(frame->isTiled(0, nullptr));
    EXPECT_EQ(frame->tileSize(), 0);
    std::vector<unsigned char> tile(64, 7);
    // Where tiles aren't offered a read answers false, with a null buffer just as with a real one.
    EXPECT_FALSE(frame->readTile(0, 0, tile.data()));
    EXPECT_FALSE(frame->readTile(0, 0, nullptr));
}

TEST_F(NitfFrameTest, FramesOfBandsAndFramesThatCannotBeOpened)
{
    Image image = withBands(gray_, 3);
    image.irep = "MULTI";
    // Three bands of 24 bytes each, matching the 6 by 4 image.
    image.data = std::string(72, 'x');
    const auto file = files_.open(image);
    ASSERT_EQ(file->numFrames(), 3);
    EXPECT_EQ(file->numClosureSetFiles(), 1);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<NITFReadFileFrame> frame(NitfFrames::frameOf(*file, i));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->frameIndex(), i);
        EXPECT_EQ(frame->dataModelType(), DataModelAttributes::Gray);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        EXPECT_NE(set, nullptr);
    }
    // Uncompressed colour is read from R, G and B bands: a YCbCr601 image gives one
    // colour frame without rows or tiles rather than rows left empty.
    Image ycc = withBands(gray_, 3);
    ycc.irep = "YCbCr601";
    // Two square blocks of 4 by 4 side by side cover the 6 columns and 4 rows, with 2 x 16 x 3 =
    // 96 bytes of data. Square blocks matter here: the tile read below must fail because of the
    // representation, not the block shape.
    ycc.nppbh = ycc.nppbv = 4;
    ycc.nbpr = 2;
    ycc.data = std::string(96, 'y');
    const auto yccFile = files_.open(ycc);
    ASSERT_EQ(yccFile->numFrames(), 1);
    std::unique_ptr<NITFReadFileFrame> colour(NitfFrames::frameOf(*yccFile, 0));
    EXPECT_EQ(colour->dataModelType(), DataModelAttributes::Rgb);
    EXPECT_EQ(colour->newRowIterator(), nullptr);
    // Room for 4 x 4 pixels of 4 bytes. Starting from 7 shows that the failed read still clears
    // the whole tile, so a caller that ignores the result gets zeros rather than old bytes.
    std::vector<unsigned char> tile(64, 7);
    EXPECT_FALSE(colour->readTile(0, 0, tile.data()));
    EXPECT_EQ(tile, std::vector<unsigned char>(64, 0));

    // The valid indexes are 0 to 2; those just outside give null and don't throw.
    EXPECT_EQ(file->openFrame(-1), nullptr);
    EXPECT_EQ(file->openFrame(3), nullptr);
    try {
        // Constructing the frame directly goes round the index check in openFrame. The constructor
        // has no null to return, so it reports the absent subheader by throwing.
        NITFReadFileFrame frame(*file->dataSet(), 3, nullptr, file->fileSpecifier());
        ADD_FAILURE() << "a frame without a subheader opened";
    } catch (Imgo::IMGOException* e) {
        // The exception is thrown as a pointer, so whoever catches it must delete it. Taking
        // ownership first frees it even when the assertion below leaves the test early.
        std::unique_ptr<Imgo::IMGOException> owned(e);
        ASSERT_NE(e->getMessage(), nullptr);
        EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), "This frame can't be opened.");
    }
}

}  // namespace
