// The DDS reader on hand-built files: recognition, levels, cube maps and volumes
// stacked in a frame, the DX10 header, regions and level choice, and hostile headers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/file_read_descriptor.h"
#include "codec/format_codec_library.h"
#include "image/row_provider.h"
#include "dds_test_support.h"

namespace {

using namespace DdsTest;
using DMA = Imgo::DataModelAttributes;

// One 8-bit channel, described by the first mask alone. The caller adds width * height bytes of
// data. The 0x20000 here belongs to the pixel format; the same number in l.flags announces a
// mipmap count.
Layout gray(std::uint32_t width, std::uint32_t height)
{
    Layout l;
    l.width = width;
    l.height = height;
    l.pixelFlags = 0x20000;
    l.bitCount = 8;
    l.masks[0] = 0xFF;
    return l;
}

using DdsRead = DdsFiles;

// In these cases 0 means decodable. 2 is the answer for a missing or cut file, a wrong magic or
// size field and two pixel-format flags; 1 is for a header that reads properly but describes a
// layout or size the reader does not take.
TEST_F(DdsRead, RecognitionAnswers)
{
    struct Case {
        const char* name;
        Layout layout;
        std::size_t size;  // 0: as built
        int expected;
    };
    // The layout is taken by value, so each case alters its own copy and the shared base stays as
    // it was.
    auto with = [](Layout l, auto change) {
        change(l);
        return l;
    };
    Layout rgba = rgbLayout(1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // One pixel of four bytes makes a file of 132 bytes, complete for its header. A case built on
    // it is refused for its own change and not for missing data.
    rgba.data = {1, 2, 3, 4};
    // Some numbers behind the cases: the pitch of 12 is too small because four pixels of four
    // bytes need 16, and 140 bytes end inside the DX10 header, which runs from 128 to 148.
    const Case cases[] = {
        {"128 bytes: only a header", rgba, 128, 2},
        {"129 bytes pass", with(gray(1, 1), [](Layout& l) { l.data = {9}; }), 0, 0},
        {"header size 123", with(rgba, [](Layout& l) { l.headerSize = 123; }), 0, 2},
        {"pixel-format size 24", with(rgba, [](Layout& l) { l.pixelFormatSize = 24; }), 0, 2},
        {"pixel-format flag 0x80000", with(rgba, [](Layout& l) { l.pixelFlags |= 0x80000; }), 0, 2},
        {"pixel-format flag 0x40000", with(rgba, [](Layout& l) { l.pixelFlags |= 0x40000; }), 0, 2},
        {"unknown FourCC", with(rgba, [](Layout& l) { l.pixelFlags = 4; l.fourCC = fourCC("ABCD"); }), 0, 1},
        {"masks of no table row", with(rgba, [](Layout& l) { l.masks[3] = 0xFF00; }), 0, 1},
        {"no layout flag at all", with(rgba, [](Layout& l) { l.pixelFlags = 0; }), 0, 1},
        {"two 16-bit floats (code 105)", with(rgba, [](Layout& l) { l.pixelFlags = 4; l.fourCC = 112; }), 0, 1},
        {"BC7 through DX10", with(rgba, [](Layout& l) { l.pixelFlags = 4; l.fourCC = fourCC("DX10"); l.dxgi = 98;
                                                        // One whole 16-byte block is supplied, so the format
                                                        // is the reason for the refusal and not a lack of
                                                        // data.
                                                        l.data.resize(16); }), 0, 1},
        {"DX10 format 0", with(rgba, [](Layout& l) { l.pixelFlags = 4; l.fourCC = fourCC("DX10"); l.dxgi = 0; }), 0, 1},
        {"DX10 header cut short", with(rgba, [](Layout& l) { l.pixelFlags = 4; l.fourCC = fourCC("DX10"); }), 140, 2},
        {"width 0", with(rgba, [](Layout& l) { l.width = 0; }), 0, 1},
        {"width above the cap", with(rgba, [](Layout& l) { l.width = 1u << 25; }), 0, 1},
        {"pitch smaller than a row", with(rgbLayout(4, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
                                          [](Layout& l) { l.flags |= 8; l.pitch = 12; l.data.resize(16); }), 0, 1},
        {"cube map without faces", with(rgba, [](Layout& l) { l.caps2 = 0x200; }), 0, 1},
        {"volume deeper than the cap", with(rgba, [](Layout& l) { l.caps2 = 0x200000; l.flags |= 0x800000;
                                                                   l.depth = 1u << 25; }), 0, 1},
        {"BC1 by FourCC", with(fourCCLayout(4, 4, "DXT1"), [](Layout& l) { l.data.resize(8); }), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = build(c.layout);
        // The cut comes after building because build sizes the file from the header and the data;
        // a size of 0 keeps the file whole.
        if (c.size != 0)
            file.resize(c.size);
        EXPECT_EQ(decodability(file), c.expected);
    }
    Bytes wrongMagic = build(rgba);
    // The magic is "DDS" and a space, so this replaces the space and checks that the fourth
    // character counts too.
    wrongMagic[3] = 'X';
    EXPECT_EQ(decodability(wrongMagic), 2);
    // Nothing has been written under this name, so a file that can't be opened must give an answer
    // and not an exception.
    EXPECT_EQ(int(codec_.isDecodableFile(ImgoTest::pathSpecifier(scratch_.file("missing.dds")), nullptr)), 2);
}

TEST_F(DdsRead, CodecAnswers)
{
    EXPECT_TRUE(codec_.isExtensionMatch("dds"));
    // A leading dot is accepted and so is a longer name that begins with the extension, while "dd"
    // is too short and capitals don't match.
    EXPECT_TRUE(codec_.isExtensionMatch(".ddsx"));
    EXPECT_FALSE(codec_.isExtensionMatch("DDS"));
    EXPECT_FALSE(codec_.isExtensionMatch("dd"));
    EXPECT_EQ(int(codec_.getFormatFrameType()), 2);
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature3));
    EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::DataStreams));
    Imgo::StringBuffer first, fourth;
    codec_.getExtensionText(0, first);
    codec_.getExtensionText(3, fourth);
    EXPECT_EQ(first, fourth);
    // Starting from zero makes the checks below fail if the call leaves a number untouched.
    unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
    codec_.getLibVersionInfo(major, minor, b1, b2, b3);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(b1, 117u);
}

// A side of 256 halves eight times before it reaches 1, which makes nine levels. They lie in the
// file from the largest to the smallest with no gap, and frame k is level k.
TEST_F(DdsRead, MipmapChainGivesOneFramePerLevel)
{
    Layout l = gray(256, 256);
    l.flags |= 0x20000;
    l.mipmaps = 9;
    std::vector<Bytes> levels;
    for (int k = 0; k < 9; ++k) {
        const std::size_t side = std::size_t(256) >> k;
        // The level number is the seed, so the levels differ in content as well as in size and a
        // wrong offset shows up in the pixels.
        levels.push_back(pattern(side * side, k));
        l.data.insert(l.data.end(), levels.back().begin(), levels.back().end());
    }
    auto read = open(write(build(l)));
    ASSERT_EQ(read->numFrames(), 9);
    for (int k : {0, 1, 8}) {
        SCOPED_TRACE(k);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(k));
        ASSERT_TRUE(frame);
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, 256 >> k);
        EXPECT_EQ(columns, 256 >> k);
        EXPECT_EQ(frame->frameIndex(), k);
        EXPECT_EQ(frame->dataModelType(), DMA::Gray);
        EXPECT_EQ(pixels(*frame), levels[std::size_t(k)]);
    }
    // Indices on both sides of the range 0 to 8 give null, so callers have to test the frame
    // before they use it.
    EXPECT_EQ(read->openFrame(9), nullptr);
    EXPECT_EQ(read->openFrame(-1), nullptr);
}

// The count is used only with flag 0x20000, and 0 still means one level. A 4 x 4 texture has the
// levels 4, 2 and 1, so a claimed 40 is held at 3.
TEST_F(DdsRead, MipmapCountNeedsItsFlagAndStopsAtOnePixel)
{
    struct Case {
        std::uint32_t flags, count;
        int frames;
    } const cases[] = {{0x1007, 5, 1}, {0x1007 | 0x20000, 0, 1}, {0x1007 | 0x20000, 3, 3}, {0x1007 | 0x20000, 40, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Layout l = gray(4, 4);
        l.flags = c.flags;
        l.mipmaps = c.count;
        // The full chain of 16 + 4 + 1 bytes is present in each case, so the number of frames
        // depends on the header and not on the file length.
        l.data = pattern(21);
        EXPECT_EQ(open(write(build(l)))->numFrames(), c.frames);
    }
}

TEST_F(DdsRead, CubeMapStacksItsFacesInOrder)
{
    Layout l = gray(64, 64);
    // 0x200 marks a cube map and 0xFC00 sets the six face bits, from 0x400 to 0x8000.
    l.caps2 = 0x200 | 0xFC00;
    l.flags |= 0x20000;
    l.mipmaps = 2;
    // Each face holds its whole chain: level 0 then level 1.
    for (int face = 0; face < 6; ++face) {
        // Each face is filled with its own number and its smaller level with 100 more. A reader
        // that took the data as all faces of level 0 followed by all of level 1 would find the
        // wrong values.
        l.data.insert(l.data.end(), 64 * 64, static_cast<unsigned char>(face));
        l.data.insert(l.data.end(), 32 * 32, static_cast<unsigned char>(100 + face));
    }
    auto read = open(write(build(l)));
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(level));
        const int side = 64 >> level;
        int rows = 0, columns = 0, planes = 0;
        // Faces are reported as extra rows and not as planes, even by the call with three values:
        // level 0 has 6 * 64 = 384 rows and one plane. Volumes answer this call differently.
        frame->getDataSize(rows, columns, planes);
        EXPECT_EQ(rows, 6 * side);
        EXPECT_EQ(columns, side);
        EXPECT_EQ(planes, 1);
        const Bytes all = pixels(*frame);
        ASSERT_EQ(all.size(), std::size_t(6 * side * side));
        // Looks at row 1, column 1 of each face. At level 1, face 2 starts at 2 * 1024, so the
        // byte at 2048 + 32 + 1 = 2081 must be 102.
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(all[std::size_t(face * side * side + side + 1)], (level == 0 ? 0 : 100) + face) << face;
    }
}

// With only the first and the last face bit set, the file holds two faces. They are stacked
// directly, giving 8 rows, and the four absent faces leave no gap.
TEST_F(DdsRead, PartialCubeMapDeliversTheFacesPresent)
{
    Layout l = gray(4, 4);
    l.caps2 = 0x200 | 0x400 | 0x8000;  // +X and -Z
    l.data.insert(l.data.end(), 16, 1);
    l.data.insert(l.data.end(), 16, 6);
    auto read = open(write(build(l)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 8);
    Bytes expected(16, 1);
    expected.insert(expected.end(), 16, 6);
    EXPECT_EQ(pixels(*frame), expected);
}

// Depth halves along with width and height, so the level sizes are 4 * 16 = 64, 2 * 4 = 8 and 1
// byte.
TEST_F(DdsRead, VolumeLevelsHalveTheirSlices)
{
    Layout l = gray(4, 4);
    l.caps2 = 0x200000;
    // 0x20000 announces the mipmap count and 0x800000 the depth.
    l.flags |= 0x20000 | 0x800000;
    l.depth = 4;
    l.mipmaps = 3;
    const Bytes level0 = pattern(4 * 16, 1), level1 = pattern(2 * 4, 2), level2 = pattern(1, 3);
    l.data = cat({level0, level1, level2});
    auto read = open(write(build(l)));
    ASSERT_EQ(read->numFrames(), 3);
    const Bytes* expected[] = {&level0, &level1, &level2};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(k));
        const int side = 4 >> k, slices = 4 >> k;
        int rows = 0, columns = 0, planes = 0;
        // The two forms of this call differ for a volume. With two values the slices are stacked
        // into the rows, 2 * 2 = 4 at level 1; with three, rows are those of one slice and the
        // slices are counted as planes.
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, side * slices);
        frame->getDataSize(rows, columns, planes);
        EXPECT_EQ(rows, side);
        EXPECT_EQ(columns, side);
        EXPECT_EQ(planes, slices);
        EXPECT_EQ(pixels(*frame), *expected[k]);
    }
}

TEST_F(DdsRead, VolumeChainRunsDownToOneVoxel)
{
    // Deeper than wide: levels 1 and 2 are both 1 x 1, with 2 slices and then 1.
    Layout l = gray(2, 2);
    l.caps2 = 0x200000;
    l.flags |= 0x20000 | 0x800000;
    l.depth = 4;
    l.mipmaps = 3;
    // Width and height stay at 1 once they reach it while the depth goes on halving, so the levels
    // hold 2 * 2 * 4 = 16, 1 * 1 * 2 = 2 and 1 byte.
    const Bytes level0 = pattern(4 * 4, 1), level1 = pattern(2, 2), level2 = pattern(1, 3);
    l.data = cat({level0, level1, level2});
    auto read = open(write(build(l)));
    ASSERT_EQ(read->numFrames(), 3);
    // rows is the stacked height, side * slices; side is the width and height of one slice.
    const struct {
        int rows, side, slices;
        const Bytes* pixels;
    } levels[] = {{8, 2, 4, &level0}, {2, 1, 2, &level1}, {1, 1, 1, &level2}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(k));
        ASSERT_NE(frame, nullptr);
        int rows = 0, columns = 0, planes = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, levels[k].rows);
        frame->getDataSize(rows, columns, planes);
        EXPECT_EQ(rows, levels[k].side);
        EXPECT_EQ(columns, levels[k].side);
        EXPECT_EQ(planes, levels[k].slices);
        EXPECT_EQ(pixels(*frame), *levels[k].pixels);
    }
    EXPECT_EQ(read->openFrame(3), nullptr);

    // A plain texture of the same size still stops at its 1 x 1 level.
    Layout flat = gray(2, 2);
    flat.flags |= 0x20000;
    flat.mipmaps = 3;
    // Data for a third level is present and the header claims it, so stopping at two frames comes
    // from the size of the texture and not from a short file.
    flat.data = cat({pattern(4, 1), pattern(1, 2), pattern(1, 3)});
    EXPECT_EQ(open(write(build(flat)))->numFrames(), 2);
}

// Six pixels need two blocks each way, so 6 x 6 is stored as 2 x 2 blocks of 8 bytes. The reader
// must drop the two surplus columns and rows of the outer blocks.
TEST_F(DdsRead, Bc1LevelSizeAndRows)
{
    Layout l = fourCCLayout(6, 6, "DXT1");
    // Four blocks, each one colour: red, green, blue, white.
    l.data = cat({colourBlock(0xF800, 0xF800, 0), colourBlock(0x07E0, 0x07E0, 0), colourBlock(0x001F, 0x001F, 0),
                  colourBlock(0xFFFF, 0xFFFF, 0)});
    ASSERT_EQ(l.data.size(), 32u);
    auto read = open(write(build(l)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    // 24 is six pixels of four bytes. Rows cut at the block edge would have 8 * 4 = 32.
    EXPECT_EQ(it->bytesPerRow(), 24);
    const Bytes all = pull(*it);
    ASSERT_EQ(all.size(), 6u * 24u);
    // The four bytes of pixel (x, y). The points below fall in one block each: (5, 3) is in the
    // last row of the upper right block and (3, 5) in the last column of the lower left one.
    auto at = [&](int x, int y) { return Bytes(all.begin() + (y * 6 + x) * 4, all.begin() + (y * 6 + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(at(5, 3), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(at(3, 5), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(at(5, 5), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(frame->dataModelType(), DMA::Rgb);
    // This is the size of a delivered pixel; in the file a block of 16 pixels takes 8 bytes, or 4
    // bits each.
    EXPECT_EQ(frame->bitsUsedPerPixel(), 32);

    // One byte short of the last block: the level cannot be read.
    Bytes cut = build(l);
    cut.pop_back();
    // Opening the file, the frame and the iterator still succeeds. The missing byte is noticed in
    // start(), so callers have to expect the failure there.
    auto shortRead = open(write(cut));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> shortFrame(shortRead->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> shortIt(shortFrame->newRowIterator());
    try {
        shortIt->start();
        FAIL() << "a short level was delivered";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(Imgo::toFileName(*e->getMessage()), "NULL data");
        EXPECT_EQ(e->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
        // The codec throws a pointer, so whoever catches it has to free it.
        delete e;
    }
}

TEST_F(DdsRead, ThirtyTwoBitLayoutsStoredOrExpanded)
{
    const Bytes stored = {10, 20, 30, 40, 50, 60, 70, 80};
    // Red first: delivered as stored.
    Layout rgba = rgbLayout(2, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    rgba.data = stored;
    // level() writes the bytes to a file and reads frame 0 back, so this covers the whole path
    // from the header to the rows.
    EXPECT_EQ(level(build(rgba)), stored);
    // Blue first: expanded to R, G, B, A.
    Layout bgra = rgbLayout(2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    bgra.data = stored;
    // The word is little-endian, so red's mask 0xFF0000 selects the third byte. The first pixel
    // 10, 20, 30, 40 has red 30, green 20, blue 10 and alpha 40.
    EXPECT_EQ(level(build(bgra)), (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));
}

// The DX10 header adds 20 bytes after the usual 128. Data read from 128 would begin with header
// fields, which the comparison at the end would show.
TEST_F(DdsRead, Dx10HeaderMovesTheDataTo148)
{
    Layout l = fourCCLayout(2, 2, "DX10");
    l.dxgi = 28;
    // Four pixels of four bytes; this format is delivered exactly as stored.
    l.data = pattern(16);
    const Bytes file = build(l);
    ASSERT_EQ(file.size(), 148u + 16u);
    EXPECT_EQ(decodability(file), 0);
    auto read = open(write(file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    EXPECT_EQ(frame->dataModelType(), DMA::Rgb);
    EXPECT_EQ(pixels(*frame), Bytes(file.begin() + 148, file.end()));
}

TEST_F(DdsRead, PitchLargerThanARowSkipsThePadding)
{
    Layout l = gray(3, 2);
    // Flag 8 announces the pitch field. Rows then start 5 bytes apart while only 3 are delivered,
    // and a 0xAA in the result would mean the padding was read as pixels.
    l.flags |= 8;
    l.pitch = 5;
    l.data = {1, 2, 3, 0xAA, 0xAA, 4, 5, 6, 0xAA, 0xAA};
    EXPECT_EQ(level(build(l)), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(DdsRead, SubRegionDeliversTheRowsAndColumnsAsked)
{
    Layout l = gray(6, 4);
    l.data = pattern(24);
    auto read = open(write(build(l)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows));
    EXPECT_FALSE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubSampledRows));
    std::unique_ptr<Imgo::RowIteratorInterface> base(frame->newRowIterator());
    // The same iterator seen through a wider interface: base keeps the ownership, so this pointer
    // must not be deleted.
    auto* it = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(base.get());
    ASSERT_NE(it, nullptr);
    // Arguments are row, then column, and the end corner is included. From (1, 2) to (2, 4) is two
    // rows of three pixels, starting at 1 * 6 + 2 = 8 and 2 * 6 + 2 = 14.
    it->setRegionStart(1, 2);
    it->setRegionEnd(2, 4);
    EXPECT_EQ(it->numRows(), 2);
    EXPECT_EQ(it->numColumns(), 3);
    EXPECT_EQ(it->bytesPerRow(), 3);
    const Bytes& all = l.data;
    EXPECT_EQ(pull(*it), (Bytes{all[8], all[9], all[10], all[14], all[15], all[16]}));
    // Corners are clamped to the frame.
    it->setRegionStart(-5, 3);
    // The end becomes the last row and column, (3, 5), and the start row -5 becomes 0. That leaves
    // four rows of columns 3 to 5. The iterator has already run once, so this also shows that a
    // new region can be set afterwards.
    it->setRegionEnd(99, 99);
    int row = 0, column = 0;
    it->getRegionEnd(row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(pull(*it).size(), 4u * 3u);
}

// The width decides. 2 x 7 takes the level of width 2 whatever its height, and 3 lies equally far
// from 4 and 2, where the larger level is taken. Sizes beyond either end of the chain get the
// first or the last level.
TEST_F(DdsRead, OutputSizeChoosesAnExistingLevel)
{
    Layout l = gray(8, 8);
    l.flags |= 0x20000;
    l.mipmaps = 4;
    const Bytes l0 = pattern(64, 0), l1 = pattern(16, 1), l2 = pattern(4, 2), l3 = pattern(1, 3);
    l.data = cat({l0, l1, l2, l3});
    auto read = open(write(build(l)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    struct Case {
        int width, height, rows;
        const Bytes* expected;
    } const cases[] = {
        {4, 4, 4, &l1},        // exact
        {2, 7, 2, &l2},        // width matches
        {3, 3, 4, &l1},        // no match: the nearest width
        {1000, 1000, 8, &l0},  // larger than every level
        {0, 0, 1, &l3},        // smaller than every level: the last one, never past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Each case gets a new iterator, so the level chosen by the case before has no influence.
        // The frame is always frame 0, although the rows may come from another level.
        std::unique_ptr<Imgo::RowIteratorInterface> base(frame->newRowIterator());
        auto* it = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(base.get());
        ASSERT_NE(it, nullptr);
        it->setOutputSize(Imgo::Size{c.width, c.height});
        EXPECT_EQ(it->numRows(), c.rows);
        // The levels are square, so the expected row count serves for the columns too.
        EXPECT_EQ(it->numColumns(), c.rows);
        EXPECT_EQ(pull(*it), *c.expected);
    }
}

TEST_F(DdsRead, PropertiesOfAFrame)
{
    Layout l = fourCCLayout(4, 4, "DXT1");
    l.caps2 = 0x200 | 0xFC00;
    // Six faces with one 8-byte block each.
    l.data.resize(6 * 8);
    auto read = open(write(build(l)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The checks below depend on the order of the set: image type, encoded data, cube map, channel
    // order. A property put in between would shift each step after it.
    ASSERT_EQ(set->numProperties(), 4);
    set->start();
    const auto* type = dynamic_cast<const DDSImageTypeProperty*>(set->openProperty());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->imageType(), 1);
    set->step();
    auto* encoded = dynamic_cast<DDSEncodedDataProperty*>(set->openProperty());
    ASSERT_NE(encoded, nullptr);
    // The file has no DX10 header, yet a numeric format code is reported for its FourCC.
    EXPECT_EQ(encoded->formatCode(), 71u);
    // 8 is the size of one 4 x 4 block, so this counts a single face and not the 48 bytes of the
    // cube.
    EXPECT_EQ(encoded->GetImageSize(0), 8);
    // The caller receives the buffer and frees it, here as an array of unsigned char.
    std::unique_ptr<unsigned char[]> data(static_cast<unsigned char*>(encoded->GetEncodedData(0)));
    EXPECT_TRUE(data);
    set->step();
    EXPECT_NE(dynamic_cast<const DDSCubeMap*>(set->openProperty()), nullptr);
    set->step();
    const auto* order = dynamic_cast<const DDSChannelOrderProperty*>(set->openProperty());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->getValue(), Imgo::FormatCodecChannelOrderProperty::Rgb);
    // Looking a property up by its kind hands the object to the caller. A kind the frame does not
    // have gives null, as the last check shows.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> byId(frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder));
    EXPECT_NE(dynamic_cast<DDSChannelOrderProperty*>(byId.get()), nullptr);
    EXPECT_EQ(frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation), nullptr);
}

TEST_F(DdsRead, HostileHeadersAreRefusedOrFailCleanly)
{
    // A huge texture over a few bytes: recognised, but no level is allocated or delivered.
    Layout huge = rgbLayout(16384, 16384, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // The header claims 16384 * 16384 * 4 bytes, which is 1 GiB, and four are present. Frames are
    // counted from the header alone; the length is compared when the rows are started.
    huge.data = {1, 2, 3, 4};
    auto read = open(write(build(huge)));
    ASSERT_EQ(read->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    try {
        it->start();
        FAIL() << "a level larger than the file was delivered";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(e->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
        delete e;
    }
    // A volume whose stacked slices overflow an int of rows.
    Layout tall = gray(1, 1u << 20);
    tall.caps2 = 0x200000;
    tall.flags |= 0x800000;
    tall.depth = 1u << 12;
    // 2^20 rows times 2^12 slices is 2^32 stacked rows, more than an int can hold, so the file
    // must be refused before a frame reports its size.
    tall.data = {1};
    EXPECT_EQ(decodability(build(tall)), 1);
    // A claimed mip chain on a cube map longer than the file: later levels fail, earlier ones read.
    Layout chain = gray(4, 4);
    chain.flags |= 0x20000;
    chain.mipmaps = 3;
    chain.caps2 = 0x200 | 0x400;
    // One face with three levels needs 16 + 4 + 1 = 21 bytes and has 20. Frame 2 is still counted
    // and opened, and fails only when it is started.
    chain.data = pattern(16 + 4);
    auto chainRead = open(write(build(chain)));
    ASSERT_EQ(chainRead->numFrames(), 3);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> first(chainRead->openFrame(0));
    EXPECT_EQ(pixels(*first), Bytes(chain.data.begin(), chain.data.begin() + 16));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> last(chainRead->openFrame(2));
    std::unique_ptr<Imgo::RowIteratorInterface> lastIt(last->newRowIterator());
    // The macro needs a type to expect. The codec's pointer is freed first and replaced by an int;
    // if start() throws nothing, no int arrives and the check fails.
    EXPECT_THROW(
        try { lastIt->start(); } catch (Imgo::FormatCodecException* e) {
            delete e;
            throw 1;
        },
        int);
}

TEST_F(DdsRead, RegistryAndReadDescriptorServeRegionsOfEachLevel)
{
    // The library creates the codec by its identifier and the caller owns it. The rest of the test
    // uses the fixture's codec.
    std::unique_ptr<Imgo::ImageFormatCodec> builtIn(ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::DDS));
    EXPECT_NE(dynamic_cast<DDSFormatCodec*>(builtIn.get()), nullptr);
    Layout l = fourCCLayout(8, 8, "DXT1");
    l.flags |= 0x20000;
    l.mipmaps = 2;
    // Level 0: four blocks, level 1: one; each pixel of a block differs from its neighbours.
    const int rowsOfIndices[16] = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
    // Where the first endpoint is larger, a block has four opaque colours. The last one, 0x001F
    // before 0xF800, is in the other mode, in which index 3 is transparent, so level 1 covers
    // alpha as well.
    l.data = cat({colourBlock(0xF800, 0x001F, rowsOfIndices), colourBlock(0x07E0, 0x001F, rowsOfIndices),
                  colourBlock(0xFFFF, 0x0000, rowsOfIndices), colourBlock(0xF81F, 0x07E0, rowsOfIndices),
                  colourBlock(0x001F, 0xF800, rowsOfIndices)});
    const std::string path = write(build(l));
    Imgo::FileReadDescriptor descriptor(ImgoTest::pathSpecifier(path), &codec_);
    auto* imp = dynamic_cast<Imgo::FileReadDescriptorImp*>(descriptor.rep());
    ASSERT_NE(imp, nullptr);
    for (int frameIndex : {0, 1}) {
        SCOPED_TRACE(frameIndex);
        // The reference is the same level decoded in full by a separate reader; the region must
        // match a cut-out of it.
        const Bytes whole = level(build(l), frameIndex);
        const int side = 8 >> frameIndex;
        ASSERT_TRUE(descriptor.setFrame(frameIndex));
        // Columns 1 to 3 and rows 2 and 3: inside the first block of level 0, and reaching exactly
        // the last column and row of the 4 x 4 level 1.
        const int x = 1, y = 2, w = 3, h = 2;
        std::unique_ptr<Imgo::RowProviderInterface> region(imp->readRegion(Imgo::Size(w, h), Imgo::Offset(x, y)));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->size(), Imgo::Size(w, h));
        Imgo::DataBuffer row(region->bytesPerRow());
        for (int r = 0; r < h; ++r) {
            ASSERT_GT(region->rowsRemaining(), 0);
            region->getNextRow(row);
            // Start of row r of the region within the full level. For r = 0 that is (2 * 8 + 1) *
            // 4 = 68 at level 0 and (2 * 4 + 1) * 4 = 36 at level 1.
            const auto from = whole.begin() + ((y + r) * side + x) * 4;
            EXPECT_EQ(Bytes(row.data(), row.data() + w * 4), Bytes(from, from + w * 4)) << "row " << r;
        }
    }
}

}  // namespace
