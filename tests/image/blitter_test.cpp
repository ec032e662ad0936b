// Blitter factories and the fixed cases of each engine kind at every storage size: which
// engine a factory picks, transparency keys, mirrored and column positions, stitching order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "blitter_reference.h"
#include "image/blitter/byte_aligned_engines.h"
#include "image/blitter/one_bit_engines.h"
#include "image/blitter/pixel_blitter.h"
#include "image/blitter/rgba_blenders.h"
#include "image/blitter/row_shearers.h"

using namespace Imgo;
using namespace BlitterRef;
using BPP = DataModelAttributes::BitsPerPixel;
using PT = DataModelAttributes::PixelType;

namespace {

// An engine passes on its exact dynamic class: typeid of a polymorphic object names the most
// derived type, so a subclass of the expected engine would fail too. The null test has to come
// first, because typeid on a dereferenced null pointer throws std::bad_typeid instead of giving a
// plain test failure.
template <class T> bool is(const T* engine, const std::type_info& type)
{
    return engine != nullptr && typeid(*engine) == type;
}

// Builds a key of the given pixel type and overwrites its leading value bytes. An empty list
// leaves the value as the ImagePixel constructor set it, which is enough where a test depends on
// the type alone. The list must not be longer than the value array; the longest one used here has
// 16 bytes.
ImagePixel keyOf(PT type, std::vector<unsigned char> bytes)
{
    ImagePixel key(type);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        key.value[i] = bytes[i];
    return key;
}

// These numbers are used both as BPP values and as indexes into pixelBytes: 0 is one-bit storage,
// and 1 to 5 stand for 1, 2, 4, 8 and 16 bytes per pixel.
const int kAllSizes[] = {0, 1, 2, 3, 4, 5};

}  // namespace

// Checks the class behind each combination of size, transparency and key. The key type changes the
// outcome at 32 bits: a transparent copier for an RGBA key is the Rgba class, while a generic key
// or no key gives the plain 32-bit one. An opaque 32-bit copier ignores the RGBA key.
TEST(BlitterFactoryTest, CopiersPerSizeAndKey)
{
    const ImagePixel rgba = keyOf(DataModelAttributes::PixelRgba8Order1, {});
    const ImagePixel generic32 = keyOf(DataModelAttributes::PixelGeneric32, {});
    struct Case {
        int size;
        bool transparent;
        const ImagePixel* key;
        // Holding a reference is fine here, since the objects that typeid yields live until the
        // program ends.
        const std::type_info& type;
    } cases[] = {
        {0, false, nullptr, typeid(OneBitPixelCopier)},
        {0, true, nullptr, typeid(OneBitTransparentPixelCopier)},
        {1, false, nullptr, typeid(EightBitPixelCopier)},
        {1, true, nullptr, typeid(EightBitTransparentPixelCopier)},
        {2, false, nullptr, typeid(SixteenBitPixelCopier)},
        {2, true, &generic32, typeid(SixteenBitTransparentPixelCopier)},
        {3, false, &rgba, typeid(ThirtyTwoBitPixelCopier)},
        {3, true, &rgba, typeid(RgbaTransparentPixelCopier)},
        {3, true, &generic32, typeid(ThirtyTwoBitTransparentPixelCopier)},
        {3, true, nullptr, typeid(ThirtyTwoBitTransparentPixelCopier)},
        {4, false, nullptr, typeid(SixtyFourBitPixelCopier)},
        {4, true, nullptr, typeid(SixtyFourBitTransparentPixelCopier)},
        {5, false, nullptr, typeid(OneTwentyEightBitPixelCopier)},
        {5, true, nullptr, typeid(OneTwentyEightBitTransparentPixelCopier)},
    };
    for (const Case& c : cases) {
        // The factory hands over ownership, so each result goes straight into a unique_ptr.
        std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(c.size), c.transparent, c.key));
        EXPECT_TRUE(is(copier.get(), c.type)) << "size " << c.size << " transparent " << c.transparent;
    }
    // Sizes just outside 0 to 5, and one far outside, must yield a null pointer and not some
    // default engine, with or without transparency and a key.
    for (int size : {-1, 6, 99}) {
        EXPECT_EQ(PixelCopier::construct(BPP(size), false, nullptr), nullptr);
        EXPECT_EQ(PixelCopier::construct(BPP(size), true, &rgba), nullptr);
    }
    // The blender's class follows the transparent flag: passing an RGBA key to the opaque one does
    // not make it transparent, and the transparent one needs no key.
    std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(100, false, &rgba));
    std::unique_ptr<PixelCopier> clearBlender(PixelCopier::constructBlender(100, true, nullptr));
    EXPECT_TRUE(is(blender.get(), typeid(RgbaBlender)));
    EXPECT_TRUE(is(clearBlender.get(), typeid(RgbaTransparentBlender)));
}

// Modes 2 and 3 select column classes. The other modes tried, 0, 1 and even 7, select row classes,
// so for splitters an unknown mode falls back to a row engine. Mirroring does not show in the
// class: modes 0 and 1 share one, as do 2 and 3.
TEST(BlitterFactoryTest, SplittersPerSizeModeAndTransparency)
{
    const ImagePixel rgba = keyOf(DataModelAttributes::PixelRgba8Order1, {});
    struct Case {
        int size;
        int mode;
        bool transparent;
        const ImagePixel* key;
        const std::type_info& type;
        // Tells whether the engine can also be cast to ColumnSplitter, the interface that takes a
        // second row. In this table that holds for the opaque column engines of 8 bits and up; the
        // one-bit and the transparent column engines lack it, so callers must test the cast.
        bool columnInterface;
    } cases[] = {
        {0, 0, false, nullptr, typeid(OneBitRowSplitter), false},
        {0, 1, true, nullptr, typeid(OneBitTransparentRowSplitter), false},
        {0, 2, false, nullptr, typeid(OneBitColumnRowSplitter), false},
        {0, 3, true, nullptr, typeid(OneBitTransparentColumnRowSplitter), false},
        {1, 0, false, nullptr, typeid(EightBitRowSplitter), false},
        {1, 1, false, nullptr, typeid(EightBitRowSplitter), false},
        {1, 7, false, nullptr, typeid(EightBitRowSplitter), false},
        {1, 0, true, nullptr, typeid(EightBitTransparentRowSplitter), false},
        {1, 2, false, nullptr, typeid(EightBitColumnRowSplitter), true},
        {1, 3, true, nullptr, typeid(EightBitTransparentColumnRowSplitter), false},
        {2, 3, false, nullptr, typeid(SixteenBitColumnRowSplitter), true},
        {2, 0, true, nullptr, typeid(SixteenBitTransparentRowSplitter), false},
        {3, 0, true, nullptr, typeid(ThirtyTwoBitTransparentRowSplitter), false},
        {3, 0, true, &rgba, typeid(RgbaTransparentRowSplitter), false},
        {3, 2, true, &rgba, typeid(RgbaTransparentColumnRowSplitter), false},
        {3, 2, false, &rgba, typeid(ThirtyTwoBitColumnRowSplitter), true},
        {4, 1, false, nullptr, typeid(SixtyFourBitRowSplitter), false},
        {4, 2, true, nullptr, typeid(SixtyFourBitTransparentColumnRowSplitter), false},
        {5, 0, false, nullptr, typeid(OneTwentyEightBitRowSplitter), false},
        {5, 3, false, nullptr, typeid(OneTwentyEightBitColumnRowSplitter), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(c.size), c.mode, c.transparent, c.key));
        EXPECT_TRUE(is(splitter.get(), c.type)) << "size " << c.size << " mode " << c.mode;
        // A dynamic_cast of a null pointer is null, so a factory that returned nothing fails the
        // checks without crashing the test.
        EXPECT_EQ(dynamic_cast<ColumnSplitter*>(splitter.get()) != nullptr, c.columnInterface)
            << "size " << c.size << " mode " << c.mode;
    }
    // An invalid size gives null whatever the mode, unlike an unknown mode, which still gives an
    // engine.
    EXPECT_EQ(RowSplitter::construct(BPP(6), 0, false, nullptr), nullptr);
    EXPECT_EQ(RowSplitter::construct(BPP(-1), 2, true, nullptr), nullptr);

    std::unique_ptr<RowSplitter> blend(RowSplitter::constructBlender(0, 128, false, nullptr));
    std::unique_ptr<RowSplitter> clearBlend(RowSplitter::constructBlender(1, 128, true, nullptr));
    EXPECT_TRUE(is(blend.get(), typeid(RgbaBlendRowSplitter)));
    EXPECT_TRUE(is(clearBlend.get(), typeid(RgbaTransparentBlendRowSplitter)));
    // Blending has no column form.
    EXPECT_EQ(RowSplitter::constructBlender(2, 128, false, nullptr), nullptr);
    EXPECT_EQ(RowSplitter::constructBlender(3, 128, true, nullptr), nullptr);
}

TEST(BlitterFactoryTest, StitchersColumnCopiersShearersScanner)
{
    // Indexed by storage size, then by direction: left to right, right to left, column. Both
    // column modes share the third entry.
    const std::type_info* stitchers[6][3] = {
        {&typeid(OneBitLeftRightRowStitcher), &typeid(OneBitRightLeftRowStitcher), &typeid(OneBitColumnRowStitcher)},
        {&typeid(EightBitLeftRightRowStitcher), &typeid(EightBitRightLeftRowStitcher),
         &typeid(EightBitColumnRowStitcher)},
        {&typeid(SixteenBitLeftRightRowStitcher), &typeid(SixteenBitRightLeftRowStitcher),
         &typeid(SixteenBitColumnRowStitcher)},
        {&typeid(ThirtyTwoBitLeftRightRowStitcher), &typeid(ThirtyTwoBitRightLeftRowStitcher),
         &typeid(ThirtyTwoBitColumnRowStitcher)},
        {&typeid(SixtyFourBitLeftRightRowStitcher), &typeid(SixtyFourBitRightLeftRowStitcher),
         &typeid(SixtyFourBitColumnRowStitcher)},
        {&typeid(OneTwentyEightBitLeftRightRowStitcher), &typeid(OneTwentyEightBitRightLeftRowStitcher),
         &typeid(OneTwentyEightBitColumnRowStitcher)},
    };
    const std::type_info* columnCopiers[6] = {
        &typeid(OneBitColumnPixelCopier),       &typeid(EightBitColumnPixelCopier),
        &typeid(SixteenBitColumnPixelCopier),   &typeid(ThirtyTwoBitColumnPixelCopier),
        &typeid(SixtyFourBitColumnPixelCopier), &typeid(OneTwentyEightBitColumnPixelCopier),
    };
    for (int size : kAllSizes) {
        for (int mode = 0; mode <= 3; ++mode) {
            std::unique_ptr<RowStitcher> s(RowStitcher::construct(BPP(size), mode));
            // Modes 0 and 1 index the table directly and modes 2 and 3 both map to entry 2, so
            // mode 3 at size 4 expects SixtyFourBitColumnRowStitcher.
            EXPECT_TRUE(is(s.get(), *stitchers[size][mode < 2 ? mode : 2])) << size << "/" << mode;
            // Here every column engine offers the two-row interface, the one-bit one included,
            // which is not so for splitters.
            EXPECT_EQ(dynamic_cast<ColumnStitcher*>(s.get()) != nullptr, mode >= 2);
        }
        // Stitchers reject modes outside 0 to 3 with null, whereas a splitter given mode 7 comes
        // back as a row engine. Callers cannot treat the two factories alike.
        for (int mode : {-1, 4, 9})
            EXPECT_EQ(RowStitcher::construct(BPP(size), mode), nullptr);
        std::unique_ptr<PixelColumnCopier> c(PixelColumnCopier::construct(BPP(size), 3));
        EXPECT_TRUE(is(c.get(), *columnCopiers[size]));
    }
    EXPECT_EQ(RowStitcher::construct(BPP(6), 0), nullptr);
    EXPECT_EQ(PixelColumnCopier::construct(BPP(6), 2), nullptr);

    // Shearers exist for 8-bit and 32-bit pixels alone, so the other sizes give null. The boolean
    // must not influence which class is chosen, hence the run with both values.
    for (bool flag : {false, true}) {
        std::unique_ptr<RowShearer> eight(RowShearer::construct(BPP(1), 100, flag));
        std::unique_ptr<RowShearer> wide(RowShearer::construct(BPP(3), 400, flag));
        EXPECT_TRUE(is(eight.get(), typeid(EightBitRowShearer)));
        EXPECT_TRUE(is(wide.get(), typeid(ThirtyTwoBitRowShearer)));
        for (int size : {0, 2, 4, 5, 6})
            EXPECT_EQ(RowShearer::construct(BPP(size), 100, flag), nullptr) << size;
    }
    std::unique_ptr<BitonalScanner> scanner(BitonalScanner::construct(16));
    EXPECT_TRUE(is(scanner.get(), typeid(OneBitScanner)));
}

// Which source pixels a keyed copier passes, per size and key.
TEST(BlitterTransparencyTest, KeysPerSizeAndPixelType)
{
    struct Case {
        const char* name;
        int size;
        ImagePixel key;
        std::vector<std::vector<unsigned char>> source;  // pixel bytes
        // Entry i is true when source pixel i differs from the effective key and so has to reach
        // the destination.
        std::vector<bool> written;
    } cases[] = {
        {"RGBA key skips alpha 0 whatever the colour", 3, keyOf(DataModelAttributes::PixelRgba8Order1, {1, 2, 3, 4}),
         {{9, 9, 9, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, {0, 0, 0, 1}},
         {false, false, true, true}},
        {"generic 32-bit key 0 skips only all-zero pixels", 3, keyOf(DataModelAttributes::PixelGeneric32, {0, 0, 0, 0}),
         {{9, 9, 9, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
         {true, false, true}},
        {"32-bit key value", 3, keyOf(DataModelAttributes::PixelGeneric32, {1, 2, 3, 4}),
         {{1, 2, 3, 4}, {1, 2, 3, 5}},
         {false, true}},
        {"8-bit key of a 16-bit pixel type is 0", 1, keyOf(DataModelAttributes::PixelGeneric16, {5, 0}),
         {{0}, {5}},
         {false, true}},
        {"8-bit gray key", 1, keyOf(DataModelAttributes::PixelGray8, {5}), {{0}, {5}, {6}}, {true, false, true}},
        {"8-bit palette key", 1, keyOf(DataModelAttributes::PixelPalette, {7}), {{7}, {0}}, {false, true}},
        {"8-bit RGBA key is 0", 1, keyOf(DataModelAttributes::PixelRgba8Order1, {7}), {{7}, {0}}, {true, false}},
        {"16-bit key 0", 2, keyOf(DataModelAttributes::PixelGeneric16, {0, 0}),
         {{0, 0}, {0, 1}, {1, 0}},
         {false, true, true}},
        {"64-bit key", 4, keyOf(DataModelAttributes::PixelGeneric64, {1, 2, 3, 4, 5, 6, 7, 8}),
         {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 9}},
         {false, true}},
        {"128-bit key needs all 16 bytes", 5,
         keyOf(DataModelAttributes::PixelGeneric128, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17},
          {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
          {1, 2, 3, 4, 5, 6, 7, 8, 0, 10, 11, 12, 13, 14, 15, 16}},
         {false, true, true, true}},
    };
    for (const Case& c : cases) {
        // The table has no one-bit case, for which this would be 0 and the byte offsets below
        // would all collapse onto the row start.
        const int b = pixelBytes(c.size);
        const long n = long(c.source.size());
        Bytes src(rowBytes(c.size, n)), dst(rowBytes(c.size, n), 0xEE);
        for (long i = 0; i < n; ++i)
            std::copy(c.source[i].begin(), c.source[i].end(), src.begin() + i * b);
        std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(c.size), true, &c.key));
        std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(c.size), 0, true, &c.key));
        // Copied before the copier runs, so that both engines start from the same untouched
        // background.
        Bytes viaSplitter = dst;
        // The arguments run destination, destination index, source, source index, count, with
        // indexes in pixels and not bytes.
        copier->copy(dst.data(), 0, src.data(), 0, int(n));
        splitter->setSource(src.data(), int(n));
        splitter->split(viaSplitter.data(), 0, 0, int(n));
        for (long i = 0; i < n; ++i) {
            const bool written = std::equal(dst.begin() + i * b, dst.begin() + (i + 1) * b, src.begin() + i * b);
            const bool untouched = std::all_of(dst.begin() + i * b, dst.begin() + (i + 1) * b,
                                               [](unsigned char v) { return v == 0xEE; });
            // A pixel that is neither fully written nor fully untouched fails whatever the table
            // says, which catches an engine that skips single bytes instead of whole pixels.
            EXPECT_TRUE(written ? c.written[i] : untouched && !c.written[i]) << c.name << ", pixel " << i;
        }
        // The splitter's key is byte 0 whatever the type (8 bits); elsewhere it agrees.
        if (c.size != 1) {
            EXPECT_EQ(viaSplitter, dst) << c.name;
        }
        // Transparent fills write every pixel.
        Bytes filled(rowBytes(c.size, n), 0xEE);
        // The constant is often the very pixel that copy skips: {9, 9, 9, 0} in the first case has
        // alpha 0, yet the fill must store it everywhere. The key applies to copying, not to
        // filling.
        copier->fill(filled.data(), 0, c.source[0].data(), int(n));
        for (long i = 0; i < n; ++i)
            EXPECT_TRUE(std::equal(filled.begin() + i * b, filled.begin() + (i + 1) * b, c.source[0].begin()))
                << c.name;
    }
}

TEST(BlitterTransparencyTest, MissingKeyMeansZero)
{
    // One-bit storage is left out because it has no key; its zeros are transparent by a rule of
    // their own. From 8 bits up, a null key pointer must act like an all-zero key, so of the
    // source 0, 3, 0 just the 3 replaces a 9.
    for (int size = 1; size <= 5; ++size) {
        const Bytes src = rowOf(size, {0, 3, 0});
        Bytes dst = rowOf(size, {9, 9, 9});
        std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(size), true, nullptr));
        std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(size), 0, true, nullptr));
        Bytes viaSplitter = dst;
        copier->copy(dst.data(), 0, src.data(), 0, 3);
        splitter->setSource(src.data(), 3);
        splitter->split(viaSplitter.data(), 0, 0, 3);
        EXPECT_EQ(valuesOf(dst, size, 3), (std::vector<int>{9, 3, 9})) << "size " << size;
        EXPECT_EQ(viaSplitter, dst) << "size " << size;
    }
}

TEST(BlitterTransparencyTest, EightBitSplitterKeysOnByteZeroOfAnyType)
{
    // The type is 16-bit but the storage is 8-bit. The splitter looks at value byte 0, which is 5,
    // so the middle pixel keeps its 9 and the 0 is written like any other value.
    const ImagePixel key = keyOf(DataModelAttributes::PixelGeneric16, {5, 0});
    std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(1), 0, true, &key));
    const Bytes src = {0, 5, 6};
    Bytes dst = {9, 9, 9};
    splitter->setSource(src.data(), 3);
    splitter->split(dst.data(), 0, 0, 3);
    EXPECT_EQ(dst, (Bytes{0, 9, 6}));
}

// Transparent one-bit copying amounts to an OR: set bits are written and clear bits leave the
// destination alone, so 0xF0 with 0x0F over it becomes 0xFF. An opaque copy would have produced
// 0x0F.
TEST(BlitterTransparencyTest, OneBitZerosAreTransparent)
{
    const Bytes src = {0x0F};
    Bytes dst = {0xF0};
    std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(0), true, nullptr));
    copier->copy(dst.data(), 0, src.data(), 0, 8);
    EXPECT_EQ(dst[0], 0xFF);

    // The splitter ORs too, at unaligned positions.
    std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(0), 0, true, nullptr));
    const Bytes row = {0xA0};  // 1 0 1 0 ...
    Bytes tile = {0x00, 0x00};
    splitter->setSource(row.data(), 8);
    // Four pixels 1 0 1 0 go to tile positions 6 to 9 and so straddle a byte boundary. Positions 6
    // and 7 receive 1 0, the low bits of the first byte, giving 0x02; positions 8 and 9 receive 1
    // 0 at the top of the second byte, giving 0x80.
    splitter->split(tile.data(), 6, 0, 4);
    EXPECT_EQ(tile, (Bytes{0x02, 0x80}));
}

// The positions each kind writes, at every storage size (pixel values are their indexes).
TEST(BlitterPositionTest, MirroredAndColumnRunsAtEverySize)
{
    const std::vector<int> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int size : kAllSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const int bits = size == 0 ? 1 : 8;
        // Reduces an expected value to what the storage can hold. At one bit just the parity
        // survives, so the expected run 6, 5, 4, 3 reads back as 0, 1, 0, 1.
        const auto low = [&](int v) { return v & (bits == 1 ? 1 : 0xFF); };

        // Mirrored row split of W = 10, srcIndex 3, count 4: source pixels 6, 5, 4, 3.
        const Bytes src = rowOf(size, ramp);
        Bytes dst = rowOf(size, std::vector<int>(4, 0));
        std::unique_ptr<RowSplitter> mirrored(RowSplitter::construct(BPP(size), 1, false, nullptr));
        mirrored->setSource(src.data(), 10);
        // A mirrored split counts srcIndex from the right end of the row set by setSource: the
        // first pixel is 10 - 1 - 3 = 6, and the index then falls by one per output pixel. A wrong
        // width in setSource would shift the whole run.
        mirrored->split(dst.data(), 0, 3, 4);
        EXPECT_EQ(valuesOf(dst, size, 4), (std::vector<int>{low(6), low(5), low(4), low(3)}));

        // Column split in mode 3 of W = 4 from row 1 of a tile 3 pixels wide, column 2.
        const int stride = size == 0 ? 8 : 3;  // one-bit tiles: 8 pixels = 1 byte per row
        std::unique_ptr<RowSplitter> column(RowSplitter::construct(BPP(size), 3, false, nullptr));
        Bytes tile = rowOf(size, std::vector<int>(size_t(stride) * 6, 0));
        column->setSource(src.data(), 4);
        // The splitter's stride is in pixels at every size, so one-bit tiles pass 8 here. The
        // column copier below counts one-bit strides in bytes instead.
        column->setLayout(stride, 2);
        // For a column engine the second argument is the tile row to start at. The mirrored row of
        // width 4 goes down rows 1 to 4 of column 2 as 3, 2, 1, 0, while rows 0 and 5 must stay
        // zero to show that the run keeps its bounds.
        column->split(tile.data(), 1, 0, 4);
        std::vector<int> down;
        for (int r = 0; r < 6; ++r)
            down.push_back(getPixel(tile.data(), size, long(r) * stride + 2)[0]);
        EXPECT_EQ(down, (std::vector<int>{0, low(3), low(2), low(1), low(0), 0}));

        // Reversing column copy of count 3 from srcIndex 5: source pixels 7, 6, 5 from row 0.
        std::unique_ptr<PixelColumnCopier> copier(PixelColumnCopier::construct(BPP(size), 3));
        const int strideUnit = size == 0 ? 1 : stride;  // bytes for one-bit, pixels otherwise
        Bytes target = rowOf(size, std::vector<int>(size_t(stride) * 4, 0));
        copier->setLayout(strideUnit, 1);
        // The copier is told no row width, so it reverses within the run itself: it begins at 5 +
        // 3 - 1 = 7 and ends at 5. That differs from the mirrored splitter, where srcIndex is
        // measured from the end of the row. Row 3 lies beyond the count and must remain 0.
        copier->copyColumn(target.data(), 0, src.data(), 5, 3);
        std::vector<int> col;
        for (int r = 0; r < 4; ++r)
            col.push_back(getPixel(target.data(), size, long(r) * stride + 1)[0]);
        EXPECT_EQ(col, (std::vector<int>{low(7), low(6), low(5), 0}));
    }
}

// A right-to-left stitcher keeps its output position between calls. With a destination of 6
// pixels, the first tile's 10, 11, 12 land at positions 5, 4, 3 and the second tile's 20, 21, 22
// at 2, 1, 0. Tiles must therefore be passed in their reading order, as their place in the output
// depends on it.
TEST(BlitterPositionTest, RightLeftStitchOverTwoTiles)
{
    for (int size : kAllSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Two tiles of 2 rows x 3 pixels; row 1 of each holds the values.
        const int tileWidth = size == 0 ? 8 : 3;
        const int tileRowBytes = int(rowBytes(size, tileWidth));
        Bytes first = rowOf(size, {0, 0, 0, 10, 11, 12});
        Bytes second = rowOf(size, {0, 0, 0, 20, 21, 22});
        if (size == 0) {
            // Eleven values fill a buffer of 16 pixels, that is 2 rows of 8; the remaining bits
            // stay zero. The values used start at index 8, the first pixel of row 1.
            first = rowOf(size, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, 2L * tileWidth);
            second = rowOf(size, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 2L * tileWidth);
        }
        std::unique_ptr<RowStitcher> stitcher(RowStitcher::construct(BPP(size), 1));
        // The two pixels past the 6-pixel destination keep this fill, 0x7F, or 1 at one bit, which
        // shows that nothing is written beyond the right end.
        Bytes out = rowOf(size, std::vector<int>(8, 0xFF & 0x7F));
        // Takes the distance between tile rows in bytes and the row to read, here row 1. Row 0
        // holds zeros, so reading the wrong row would show in the result.
        stitcher->setStart(tileRowBytes, 1);
        stitcher->setDestination(out.data(), 0, 6);
        stitcher->stitch(first.data(), 0, 3);
        stitcher->stitch(second.data(), 0, 3);
        const std::vector<int> got = valuesOf(out, size, 8);
        if (size == 0)  // tile bits 1 1 0 then 0 1 1 land at 5 4 3 then 2 1 0
            EXPECT_EQ(got, (std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1}));
        else
            EXPECT_EQ(got, (std::vector<int>{22, 21, 20, 12, 11, 10, 0x7F, 0x7F}));
    }
}

// A column stitcher reads down one tile column into a row and, when given a second row, fills that
// from the neighbouring column in the same pass. Mode 3 reverses both outputs alike, so the two
// rows stay matched pixel for pixel.
TEST(BlitterPositionTest, ColumnStitcherWithSecondRow)
{
    for (int size = 1; size <= 5; ++size) {
        for (int mode : {2, 3}) {
            for (int side : {1, 0}) {
                SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(mode) + "/" + std::to_string(side));
                // A 4 x 4 tile whose pixel (r, c) is 10 r + c.
                std::vector<int> values;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        values.push_back(10 * r + c);
                const Bytes tile = rowOf(size, values);
                std::unique_ptr<RowStitcher> base(RowStitcher::construct(BPP(size), mode));
                auto* stitcher = dynamic_cast<ColumnStitcher*>(base.get());
                // ASSERT leaves the test at once, which is needed because the pointer is
                // dereferenced right after.
                ASSERT_NE(stitcher, nullptr);
                Bytes out = rowOf(size, std::vector<int>(5, 99)), out2 = out;
                // For a column engine the second argument is the tile column, here 2, and the row
                // comes with each stitch call. Starting at row 1 for 3 pixels reads 12, 22, 32
                // into output positions 1 to 3.
                stitcher->setStart(int(rowBytes(size, 4)), 2);
                stitcher->setDestination(out.data(), 1, 3);
                // This must follow setDestination, which drops any second row. Side 1 picks the
                // column to the right, giving 13, 23, 33, and side 0 the one to the left, giving
                // 11, 21, 31.
                stitcher->setSecondary(out2.data(), side);
                stitcher->stitch(tile.data(), 1, 3);
                const int other = side >= 1 ? 3 : 1;
                if (mode == 2) {
                    EXPECT_EQ(valuesOf(out, size, 5), (std::vector<int>{99, 12, 22, 32, 99}));
                    EXPECT_EQ(valuesOf(out2, size, 5), (std::vector<int>{99, 10 + other, 20 + other, 30 + other, 99}));
                } else {
                    EXPECT_EQ(valuesOf(out, size, 5), (std::vector<int>{99, 32, 22, 12, 99}));
                    EXPECT_EQ(valuesOf(out2, size, 5), (std::vector<int>{99, 30 + other, 20 + other, 10 + other, 99}));
                }
                // setDestination clears the second row.
                stitcher->setDestination(out.data(), 0, 1);
                const Bytes before = out2;
                stitcher->stitch(tile.data(), 0, 1);
                EXPECT_EQ(out2, before);
            }
        }
    }
}

// The reverse of the column stitcher: one pass writes two source rows into adjacent tile columns.
// The second row uses the same source index and the same tile rows as the first.
TEST(BlitterPositionTest, ColumnSplitterWithSecondRow)
{
    for (int size = 1; size <= 5; ++size) {
        for (int side : {1, 0}) {
            SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(side));
            const Bytes a = rowOf(size, {1, 2, 3}), b = rowOf(size, {4, 5, 6});
            std::unique_ptr<RowSplitter> base(RowSplitter::construct(BPP(size), 2, false, nullptr));
            auto* splitter = dynamic_cast<ColumnSplitter*>(base.get());
            ASSERT_NE(splitter, nullptr);
            Bytes tile = rowOf(size, std::vector<int>(12, 0));  // 3 x 4
            splitter->setSource(a.data(), 3);
            splitter->setLayout(3, 1);
            // Given after setSource, since setSource discards it. Side 1 sends the second row to
            // column 2, side 0 to column 0.
            splitter->setSecondary(b.data(), side);
            // Starts at tile row 1 and source index 1 for 2 pixels, so 2 and 3 go to column 1 at
            // indexes 3 + 1 = 4 and 6 + 1 = 7, and 5 and 6 land beside them. The rest of the tile
            // must stay zero.
            splitter->split(tile.data(), 1, 1, 2);
            std::vector<int> expected(12, 0);
            const int other = side >= 1 ? 2 : 0;
            expected[3 + 1] = 2, expected[6 + 1] = 3;
            expected[3 + other] = 5, expected[6 + other] = 6;
            EXPECT_EQ(valuesOf(tile, size, 12), expected);
            // setSource drops the second row.
            splitter->setSource(a.data(), 3);
            Bytes again = rowOf(size, std::vector<int>(12, 0));
            splitter->split(again.data(), 0, 0, 1);
            std::vector<int> single(12, 0);
            single[1] = 1;
            EXPECT_EQ(valuesOf(again, size, 12), single);
        }
    }
}

// The source is all ones and the destination all zeros, so one stray pixel is enough to fail.
// Negative counts matter as much as 0: taken as unsigned lengths they would turn into huge runs.
// One destination serves all engines, since none of them may change it.
TEST(BlitterPositionTest, CountsBelowOneDoNothing)
{
    for (int size : kAllSizes) {
        const Bytes src = rowOf(size, std::vector<int>(16, 1));
        const Bytes blank = rowOf(size, std::vector<int>(16, 0));
        Bytes dst = blank;
        const ImagePixel one = keyOf(DataModelAttributes::PixelGeneric8, {1});
        for (int count : {0, -1, -100}) {
            std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(size), false, nullptr));
            // The missing key means zero and the source holds ones, so this copier would write if
            // it ignored the count.
            std::unique_ptr<PixelCopier> keyed(PixelCopier::construct(BPP(size), true, nullptr));
            copier->copy(dst.data(), 2, src.data(), 0, count);
            copier->fill(dst.data(), 2, one.value, count);
            keyed->copy(dst.data(), 2, src.data(), 0, count);
            for (int mode = 0; mode <= 3; ++mode) {
                std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(size), mode, false, nullptr));
                splitter->setSource(src.data(), 16);
                splitter->setLayout(4, 1);
                splitter->split(dst.data(), 1, 0, count);
                std::unique_ptr<RowStitcher> stitcher(RowStitcher::construct(BPP(size), mode));
                stitcher->setStart(int(rowBytes(size, 4)), 1);
                stitcher->setDestination(dst.data(), 4, 4);
                stitcher->stitch(src.data(), 0, count);
                std::unique_ptr<PixelColumnCopier> column(PixelColumnCopier::construct(BPP(size), mode));
                column->setLayout(size == 0 ? 1 : 4, 1);
                column->copyColumn(dst.data(), 0, src.data(), 0, count);
            }
            EXPECT_EQ(dst, blank) << "size " << size << " count " << count;
        }
    }
}

// ---- RGBA blending ----

TEST(BlitterBlendTest, OpacityCases)
{
    struct Case {
        int opacity;
        std::vector<unsigned char> source, destination, expected;
    } cases[] = {
        {128, {200, 200, 200, 7}, {100, 100, 100, 9}, {149, 149, 149, 9}},
        {255, {200, 10, 0, 0}, {100, 100, 100, 9}, {200, 10, 0, 9}},
        {0, {200, 10, 0, 255}, {100, 50, 1, 9}, {100, 50, 1, 9}},
        {300, {200, 10, 0, 3}, {100, 100, 100, 9}, {200, 10, 0, 9}},
        {-5, {200, 10, 0, 3}, {100, 50, 1, 9}, {100, 50, 1, 9}},
        {64, {255, 0, 128, 1}, {0, 255, 128, 2}, {64, 191, 127, 2}},
    };
    for (const Case& c : cases) {
        for (bool transparent : {false, true}) {
            std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(c.opacity, transparent, nullptr));
            Bytes d = c.destination;
            blender->copy(d.data(), 0, c.source.data(), 0, 1);
            // A transparent blender skips alpha-0 source pixels.
            const bool skipped = transparent && c.source[3] == 0;
            EXPECT_EQ(d, skipped ? c.destination : c.expected) << "opacity " << c.opacity << " t " << transparent;

            std::unique_ptr<RowSplitter> splitter(RowSplitter::constructBlender(0, c.opacity, transparent, nullptr));
            Bytes s = c.destination;
            splitter->setSource(c.source.data(), 1);
            splitter->split(s.data(), 0, 0, 1);
            EXPECT_EQ(s, skipped ? c.destination : c.expected) << "opacity " << c.opacity << " t " << transparent;

            // Fill blends the constant into every pixel, alpha 0 or not.
            Bytes f = c.destination;
            f.insert(f.end(), c.destination.begin(), c.destination.end());
            blender->fill(f.data(), 0, c.source.data(), 2);
            Bytes twice = c.expected;
            twice.insert(twice.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(f, twice) << "opacity " << c.opacity;
        }
    }
}

// A skipped pixel still uses up its destination slot: source pixel 2 leaves the first four bytes
// at zero and pixel 1 goes to the second slot. Its alpha of 255 is not copied, because blending
// keeps the destination's own fourth byte.
TEST(BlitterBlendTest, MirroredBlendSplitterReadsTheRowBackwards)
{
    const Bytes src = {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 0};
    Bytes dst(8, 0);
    std::unique_ptr<RowSplitter> splitter(RowSplitter::constructBlender(1, 255, true, nullptr));
    splitter->setSource(src.data(), 3);
    splitter->split(dst.data(), 0, 0, 2);  // source pixels 2 (alpha 0, skipped) and 1
    EXPECT_EQ(dst, (Bytes{0, 0, 0, 0, 20, 20, 20, 0}));
}

// ---- row shearers ----

TEST(BlitterShearTest, ZeroTableCopiesAndRowsFollowTheCarryRule)
{
    unsigned char zero[256] = {};
    unsigned char half[256];
    for (int v = 0; v < 256; ++v)
        half[v] = static_cast<unsigned char>(v / 2);

    const Bytes gray = {10, 200, 33, 255, 0, 7};
    std::unique_ptr<RowShearer> eight(RowShearer::construct(BPP(1), 6, true));
    Bytes out(6, 0xAA);
    eight->shearRow(out.data(), gray.data(), zero);
    EXPECT_EQ(out, gray);
    eight->shearRow(out.data(), gray.data(), half);
    // dst[i] = p - p / 2 + next / 2
    EXPECT_EQ(out, (Bytes{10 - 5 + 100, 200 - 100 + 16, 33 - 16 + 127, 255 - 127 + 0, 0 - 0 + 3, 7 - 3}));

    // In place, shifted right by one pixel inside a wider buffer, and over the row itself.
    Bytes buffer = {10, 200, 33, 255, 0, 7, 0};
    eight->shearRow(buffer.data() + 1, buffer.data(), half);
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end()), out);
    Bytes same = gray;
    eight->shearRow(same.data(), same.data(), half);
    EXPECT_EQ(same, out);

    const Bytes rgba = {10, 200, 33, 255, 0, 7, 100, 1};
    // The length is 8 for two pixels of four bytes, so it counts bytes and not pixels.
    std::unique_ptr<RowShearer> wide(RowShearer::construct(BPP(3), 8, false));
    Bytes wout(8, 0);
    wide->shearRow(wout.data(), rgba.data(), zero);
    EXPECT_EQ(wout, rgba);
    wide->shearRow(wout.data(), rgba.data(), half);
    // Each channel is sheared on its own, and its right neighbour lies four bytes further on.
    // Channel 1 of the first pixel is 200 - 100 + 7 / 2 = 103.
    EXPECT_EQ(wout, (Bytes{10 - 5 + 0, 200 - 100 + 3, 33 - 16 + 50, 255 - 127 + 0, 0, 7 - 3, 100 - 50, 1 - 0}));
}

// Shears down the columns, with the state kept by the caller. For each column the output is the
// pixel minus its table part plus the stored carry, and the table part becomes the new carry. The
// carry array has to be set before the first call and passed unchanged to the next one.
TEST(BlitterShearTest, ShearRowsKeepsOneCarryPerColumn)
{
    // Two columns, two source rows; column 0 reads row 1, column 1 reads row 0.
    const Bytes row0 = {40, 80}, row1 = {100, 60};
    const void* rows[2] = {row0.data(), row1.data()};
    const int index[2] = {1, 0};
    // Each column has a block of 256 entries, with column c starting at 256 * c. Column 0 hands on
    // a quarter of a pixel and column 1 a half, so a mix-up of the tables would show.
    std::vector<unsigned char> tables(512);
    for (int v = 0; v < 256; ++v) {
        tables[v] = static_cast<unsigned char>(v / 4);
        tables[256 + v] = static_cast<unsigned char>(v / 2);
    }
    std::unique_ptr<RowShearer> eight(RowShearer::construct(BPP(1), 2, false));
    unsigned char* carry = static_cast<unsigned char*>(eight->allocate(2));
    // Starting carries other than zero prove that the incoming value is used: column 0 gives 100 -
    // 25 + 3 = 78 and leaves 25, column 1 gives 80 - 40 + 5 = 45 and leaves 40.
    carry[0] = 3, carry[1] = 5;
    Bytes out(2);
    eight->shearRows(out.data(), rows, index, tables.data(), carry);
    EXPECT_EQ(out, (Bytes{100 - 25 + 3, 80 - 40 + 5}));
    EXPECT_EQ(carry[0], 25);
    EXPECT_EQ(carry[1], 40);
    eight->shearRows(out.data(), rows, index, tables.data(), carry);
    // Feeding the same pixels again returns exactly what was held back: 100 - 25 + 25 = 100 and 80
    // - 40 + 40 = 80.
    EXPECT_EQ(out, (Bytes{100, 80}));
    // The carry block came from this shearer's allocate, so it must go back through the same
    // object's release and not through free or delete.
    eight->release(carry);

    std::unique_ptr<RowShearer> wide(RowShearer::construct(BPP(3), 4, false));
    const Bytes p = {100, 200, 4, 8};
    const void* wideRows[1] = {p.data()};
    const int wideIndex[1] = {0};
    // One 32-bit word holds the carries of all four channels of a column. Starting from zero, the
    // first row comes out at three quarters: 100 - 25, 200 - 50, 4 - 1 and 8 - 2.
    std::uint32_t wideCarry = 0;
    Bytes wout(4);
    wide->shearRows(wout.data(), wideRows, wideIndex, tables.data(), &wideCarry);
    EXPECT_EQ(wout, (Bytes{75, 150, 3, 6}));
    wide->shearRows(wout.data(), wideRows, wideIndex, tables.data(), &wideCarry);
    EXPECT_EQ(wout, p);
}

// A shearer owns a single work area and lends it to one caller at a time. Requests made while it
// is out, or too big for it, are served separately, and release has to tell the two kinds of block
// apart by the pointer it gets.
TEST(BlitterShearTest, WorkAreaIsLentOnceAndOnlyWhenItFits)
{
    std::unique_ptr<RowShearer> small(RowShearer::construct(BPP(1), 1024, false));
    void* first = small->allocate(1024);
    void* second = small->allocate(16);   // the work area is out: heap
    void* big = small->allocate(4096);    // never fits the work area
    EXPECT_NE(first, second);
    EXPECT_NE(first, big);
    // Writing each block to its full length lets a memory checker notice one that is shorter than
    // requested.
    std::memset(second, 1, 16);
    std::memset(big, 1, 4096);
    small->release(second);
    small->release(big);
    small->release(first);
    // Once released, the work area is lent again, even for a smaller request, so the same address
    // comes back. This fails if release does not mark it as free.
    void* again = small->allocate(8);
    EXPECT_EQ(again, first);
    small->release(again);

    std::unique_ptr<RowShearer> wideRows(RowShearer::construct(BPP(1), 1025, false));
    // The row length is now one above the 1024 used before. The test asks for a usable block that
    // release accepts, and makes no claim about where it comes from.
    void* heap = wideRows->allocate(100);
    std::memset(heap, 1, 100);
    wideRows->release(heap);
    // A negative size yields null, so callers that compute the size must check the result.
    EXPECT_EQ(wideRows->allocate(-1), nullptr);

    std::unique_ptr<RowShearer> wide(RowShearer::construct(BPP(3), 64, false));
    void* a = wide->allocate(64);
    void* b = wide->allocate(64);
    EXPECT_NE(a, b);
    // The first block goes back while the second is still out, the opposite of the order used
    // above, so release must not rely on last-in, first-out use.
    wide->release(a);
    wide->release(b);
}

// ---- run functions ----

TEST(BlitterRunFunctionTest, CopiesAndFills)
{
    Bytes src(64);
    for (int i = 0; i < 64; ++i)
        src[i] = static_cast<unsigned char>(i + 1);
    struct Case {
        void (*copy)(void*, const void*, int);
        int bytesPerPixel;
    } copies[] = {{copyPixels16, 2}, {copyPixels32, 4}, {copyPixels64, 8}, {copyPixels128, 16}};
    for (const Case& c : copies) {
        Bytes dst(64, 0);
        c.copy(dst.data(), src.data(), 3);
        EXPECT_TRUE(std::equal(src.begin(), src.begin() + 3 * c.bytesPerPixel, dst.begin()));
        EXPECT_TRUE(std::all_of(dst.begin() + 3 * c.bytesPerPixel, dst.end(), [](int v) { return v == 0; }));
        c.copy(dst.data(), src.data(), 0);
        c.copy(dst.data(), src.data(), -3);
    }
    Bytes bytes(8, 0);
    copyBytes(bytes.data(), src.data(), 5);
    copyBytes(bytes.data(), src.data() + 10, 0);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    // Overlapping copies behave as if the source were read first.
    copyBytes(bytes.data() + 1, bytes.data(), 5);
    EXPECT_EQ(bytes, (Bytes{1, 1, 2, 3, 4, 5, 0, 0}));

    Bytes bits = {0xFF, 0x00};
    // The count is in bits: three ones go to the top of the second byte, 1110 0000 or 0xE0, and
    // the other five bits keep their zeros.
    copyPixels1(bits.data() + 1, bits.data(), 3);
    EXPECT_EQ(bits, (Bytes{0xFF, 0xE0}));

    Bytes f(40, 0);
    fillPixels8(f.data(), 0xAB, 3);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0xAB, 0xAB, 0xAB, 0}));
    fillPixels16(f.data(), 0x0102, 2);
    std::uint16_t v16[2];
    // Reading back through memcpy compares whole values in the machine's own byte order, so the
    // check holds on either endianness and does not depend on the buffer's alignment.
    std::memcpy(v16, f.data(), 4);
    EXPECT_EQ(v16[0], 0x0102);
    EXPECT_EQ(v16[1], 0x0102);
    fillPixels32(f.data(), 0xDEADBEEF, 3);
    std::uint32_t v32[3];
    std::memcpy(v32, f.data(), 12);
    EXPECT_EQ(v32[2], 0xDEADBEEFu);
    fillPixels64(f.data() + 1, 0x0102030405060708ull, 2);  // unaligned destination
    std::uint64_t v64;
    // Two 8-byte values starting at offset 1 fill bytes 1 to 16, so the second one begins at 1 + 8
    // = 9.
    std::memcpy(&v64, f.data() + 9, 8);
    EXPECT_EQ(v64, 0x0102030405060708ull);
    const unsigned char value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    fillPixels128(f.data(), value, 2);
    // Looks at the second pixel, bytes 16 to 31, to show that the fill steps on by a full 16
    // bytes.
    EXPECT_TRUE(std::equal(value, value + 16, f.begin() + 16));
    Bytes untouched = f;
    fillPixels128(f.data(), value, 0);
    fillPixels32(f.data(), 7, -1);
    EXPECT_EQ(f, untouched);
}
