// The blitter's vector kernels at each instruction set level (baseline, and SSSE3 and AVX2
// where the CPU has them) on the same inputs: the blend's exact rounding over every weight and byte value,
// mirrored and partial blocks, keyed copies at every pixel width.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blitter_reference.h"
#include "image/blitter/pixel_blitter.h"
#include "image/blitter/rgba_blenders.h"
#include "image/blitter/simd_level.h"

using namespace Imgo;
using namespace BlitterRef;
using BPP = DataModelAttributes::BitsPerPixel;
using Level = Simd::Level;

namespace {

// Engines built while this lives use the level's kernels.
class ForcedLevel {
public:
    explicit ForcedLevel(Level level) : previous_(Simd::active()), ok_(Simd::force(level)) {}
    ~ForcedLevel() { Simd::force(previous_); }
    bool ok() const { return ok_; }

private:
    Level previous_;
    bool ok_;
};

}  // namespace

// The tables are the truncated double products; each entry is floor(v x w / 255) or one less,
// and one less only where v x w is a multiple of 255. The low sets list exactly those.
TEST(BlendTablesTest, EntriesAreQuotientsOrOneLessAtMultiples)
{
    for (int opacity = 0; opacity <= 255; ++opacity) {
        const Blit::RgbaBlendTables t(opacity);
        int lows = 0;
        for (int v = 0; v < 256; ++v) {
            SCOPED_TRACE("weight " + std::to_string(opacity) + ", value " + std::to_string(v));
            ASSERT_EQ(t.source[v], blendWeight(v, opacity));
            const int quotient = v * opacity / 255;
            const int low = quotient - t.source[v];
            ASSERT_TRUE(low == 0 || (low == 1 && v * opacity % 255 == 0));
            ASSERT_EQ((t.sourceLow[v >> 3] >> (v & 7)) & 1, low);
            if (low == 1) {
                ASSERT_EQ(t.sourceLowValues[lows++], v);
            }
            ASSERT_EQ(t.destination[v], blendWeight(v, 255 - opacity));
        }
        ASSERT_EQ(t.sourceLowCount, lows);
        EXPECT_LE(lows, 32);
    }
    // Weight 85 (v = 69 is a multiple case that falls short) and an exact weight.
    EXPECT_EQ(Blit::RgbaBlendTables(85).source[69], 22);
    EXPECT_EQ(Blit::RgbaBlendTables(85).sourceLowCount, 27);
    EXPECT_EQ(Blit::RgbaBlendTables(128).sourceLowCount, 0);
}

class BlitterLevelTest : public ::testing::TestWithParam<Level> {
protected:
    void SetUp() override
    {
        if (!Simd::supported(GetParam()))
            GTEST_SKIP() << "the CPU lacks this instruction set";
    }
};

// All 65,536 (value, weight) pairs on each side of the blend: a source of every value over a
// zero destination gives the source table, and a zero source over every value the destination
// table; in source order and mirrored, at lengths that end in partial blocks.
TEST_P(BlitterLevelTest, BlendKernelsGiveTheTablesForEveryPair)
{
    const Blit::BlendRowKernels kernels = Blit::blendRowKernels(GetParam());
    Bytes ramp(256 * 4), zero(256 * 4, 0);
    for (int v = 0; v < 256; ++v) {
        ramp[4 * v] = ramp[4 * v + 1] = ramp[4 * v + 2] = static_cast<unsigned char>(v);
        ramp[4 * v + 3] = static_cast<unsigned char>(v % 3 ? 255 - v : 0);
    }
    for (int opacity = 0; opacity <= 255; ++opacity) {
        const Blit::RgbaBlendTables t(opacity);
        for (bool mirrored : {false, true}) {
            for (int count : {256, 251}) {
                SCOPED_TRACE("opacity " + std::to_string(opacity) + (mirrored ? ", mirrored" : "") + ", count " +
                             std::to_string(count));
                // Pixel k of the run reads source value k, forward or from the far end.
                Bytes src = ramp;
                if (mirrored)
                    for (int k = 0; k < 256; ++k)
                        std::copy_n(ramp.begin() + 4 * k, 4, src.begin() + 4 * (255 - k));
                const unsigned char* start = mirrored ? src.data() + 4 * 255 : src.data();
                const int step = mirrored ? -4 : 4;

                Bytes out = zero;
                kernels.plain(out.data(), start, step, count, t);
                for (int v = 0; v < 256; ++v) {
                    const int want = v < count ? t.source[v] : 0;
                    ASSERT_EQ(out[4 * v], want) << "source value " << v;
                    ASSERT_EQ(out[4 * v + 2], want) << "source value " << v;
                    ASSERT_EQ(out[4 * v + 3], 0);
                }
                Bytes kept = zero;
                kernels.transparent(kept.data(), start, step, count, t);
                for (int v = 0; v < count; ++v)
                    ASSERT_EQ(kept[4 * v + 1], ramp[4 * v + 3] == 0 ? 0 : t.source[v]) << "transparent " << v;

                Bytes dst = ramp;
                kernels.plain(dst.data(), zero.data() + (mirrored ? 4 * 255 : 0), step, count, t);
                for (int v = 0; v < 256; ++v) {
                    ASSERT_EQ(dst[4 * v + 1], v < count ? t.destination[v] : v) << "destination value " << v;
                    ASSERT_EQ(dst[4 * v + 3], ramp[4 * v + 3]);
                }
            }
        }
    }
}

// Both sides at once on rows whose bytes hit the low sets in different densities: random bytes,
// only multiples of 3 (every byte may be low at weights 85 and 170), multiples of 5, 15 and 17,
// and one repeated colour of low values (every block the same); mirrored and forward, over
// lengths that end in partial blocks of either level.
TEST_P(BlitterLevelTest, BlendKernelsSumBothTablesOnDenseRows)
{
    const Blit::BlendRowKernels kernels = Blit::blendRowKernels(GetParam());
    std::mt19937 gen(5);
    const int width = 77;
    struct Row {
        const char* name;
        int step;  // bytes are multiples of this (1: any)
        bool repeated;
    };
    const Row rows[] = {{"random", 1, false}, {"threes", 3, false}, {"fives", 5, false}, {"fifteens", 15, false},
                        {"seventeens", 17, false}, {"one colour", 0, true}};
    auto byteOf = [&](int step) { return static_cast<unsigned char>(gen() % (255 / step + 1) * step); };
    for (const Row& row : rows) {
        Bytes src(std::size_t(width) * 4), base(src.size());
        // 69 x 85 and 23 x 255 / 85 fall short at weights 85 and 170; 195 at 17, 187 at 75.
        const unsigned char colour[4] = {69, 195, 187, 128}, under[4] = {138, 105, 153, 255};
        for (int k = 0; k < width; ++k)
            for (int c = 0; c < 4; ++c) {
                src[4 * k + c] = row.repeated ? colour[c] : byteOf(row.step);
                base[4 * k + c] = row.repeated ? under[c] : byteOf(row.step);
            }
        for (int k = 0; k < width; k += 9)
            src[4 * k + 3] = 0;
        for (int opacity = 0; opacity <= 255; ++opacity) {
            const Blit::RgbaBlendTables t(opacity);
            for (bool mirrored : {false, true})
                for (int count : {width, width - 2, 5, 3}) {
                    SCOPED_TRACE(std::string(row.name) + ", opacity " + std::to_string(opacity) +
                                 (mirrored ? ", mirrored" : "") + ", count " + std::to_string(count));
                    const unsigned char* start = mirrored ? src.data() + 4 * (width - 1) : src.data();
                    for (bool transparent : {false, true}) {
                        Bytes expected = base;
                        for (int k = 0; k < count; ++k) {
                            const unsigned char* s = start + (mirrored ? -4 : 4) * k;
                            if (transparent && s[3] == 0)
                                continue;
                            for (int c = 0; c < 3; ++c)
                                expected[4 * k + c] = static_cast<unsigned char>(
                                    std::min(255, t.source[s[c]] + t.destination[base[4 * k + c]]));
                        }
                        Bytes out = base;
                        (transparent ? kernels.transparent : kernels.plain)(out.data(), start, mirrored ? -4 : 4,
                                                                             count, t);
                        ASSERT_EQ(out, expected) << "transparent " << transparent;
                    }
                }
        }
    }
}

// The engines (copier, transparent copier, fill, both splitter modes) against the per-pixel
// reference on random rows, at every opacity and the clamped ones outside.
TEST_P(BlitterLevelTest, BlendEnginesMatchTheReference)
{
    const ForcedLevel level(GetParam());
    ASSERT_TRUE(level.ok());
    std::mt19937 gen(31);
    const int width = 203;
    Bytes src(std::size_t(width) * 4), base(std::size_t(width) * 4);
    for (int k = 0; k < width * 4; ++k) {
        src[k] = static_cast<unsigned char>(k % 4 == 3 && gen() % 4 == 0 ? 0 : gen());
        base[k] = static_cast<unsigned char>(gen());
    }
    for (int opacity = -2; opacity <= 257; ++opacity) {
        SCOPED_TRACE("opacity " + std::to_string(opacity));
        for (bool transparent : {false, true}) {
            const int srcIndex = opacity & 7, dstIndex = (opacity >> 3) & 3, count = width - 8 - (opacity % 5);
            std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(opacity, transparent, nullptr));
            for (int mode : {-1, 0, 1}) {
                Bytes expected = base;
                for (int k = 0; k < count; ++k) {
                    const int from = mode == 1 ? width - 1 - srcIndex - k : srcIndex + k;
                    const unsigned char* s = src.data() + 4 * from;
                    if (!(transparent && s[3] == 0))
                        blendPixelRef(expected.data() + 4 * (dstIndex + k), s, opacity);
                }
                Bytes out = base;
                if (mode < 0) {
                    blender->copy(out.data(), dstIndex, src.data(), srcIndex, count);
                } else {
                    std::unique_ptr<RowSplitter> splitter(
                        RowSplitter::constructBlender(mode, opacity, transparent, nullptr));
                    splitter->setSource(src.data(), width);
                    splitter->split(out.data(), dstIndex, srcIndex, count);
                }
                ASSERT_EQ(out, expected) << "transparent " << transparent << ", mode " << mode;
            }
            Bytes expected = base;
            for (int k = 0; k < count; ++k)
                blendPixelRef(expected.data() + 4 * (dstIndex + k), src.data() + 4 * srcIndex, opacity);
            Bytes out = base;
            blender->fill(out.data(), dstIndex, src.data() + 4 * srcIndex, count);
            ASSERT_EQ(out, expected) << "fill";
        }
    }
}

// Keyed copies of every byte-aligned width (and alpha keys for RGBA) skip exactly the pixels
// equal to the key, over runs long enough for the widest vector loop and a partial tail.
TEST_P(BlitterLevelTest, KeyedCopiesSkipExactlyTheKey)
{
    const ForcedLevel level(GetParam());
    ASSERT_TRUE(level.ok());
    std::mt19937 gen(77);
    const struct {
        BPP size;
        DataModelAttributes::PixelType type;
        int bytes;
    } sizes[] = {{BPP::Bits8, DataModelAttributes::PixelGray8, 1},
                 {BPP::Bits16, DataModelAttributes::PixelGray16i, 2},
                 {BPP::Bits32, DataModelAttributes::PixelRgba8Order1, 4},
                 {BPP::Bits32, DataModelAttributes::PixelGray32f, 4},
                 {BPP::Bits64, DataModelAttributes::PixelRgba16iOrder1, 8},
                 {BPP::Bits128, DataModelAttributes::PixelRgba32fOrder1, 16}};
    for (const auto& size : sizes) {
        SCOPED_TRACE("pixel bytes " + std::to_string(size.bytes) + ", type " + std::to_string(int(size.type)));
        const int count = 301;
        ImagePixel key(size.type);
        for (int i = 0; i < size.bytes; ++i)
            key.value[i] = static_cast<unsigned char>(0x5A + i);
        const bool alphaKey = size.type == DataModelAttributes::PixelRgba8Order1;
        Bytes src(std::size_t(count) * size.bytes), base(src.size());
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < size.bytes; ++i) {
                const bool keyed = gen() % 3 == 0;
                src[std::size_t(k) * size.bytes + i] =
                    keyed ? key.value[i] : static_cast<unsigned char>(gen() % 4 == 0 ? key.value[i] ^ 1 : gen());
                base[std::size_t(k) * size.bytes + i] = static_cast<unsigned char>(gen());
            }
        Bytes expected = base;
        for (int k = 0; k < count; ++k) {
            const unsigned char* s = src.data() + std::size_t(k) * size.bytes;
            const bool skip = alphaKey ? s[3] == 0 : std::equal(s, s + size.bytes, key.value);
            if (!skip)
                std::copy_n(s, size.bytes, expected.begin() + std::ptrdiff_t(k) * size.bytes);
        }
        std::unique_ptr<PixelCopier> copier(PixelCopier::construct(size.size, true, &key));
        Bytes out = base;
        copier->copy(out.data(), 0, src.data(), 0, count);
        ASSERT_EQ(out, expected) << "copier";
        std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(size.size, 0, true, &key));
        Bytes split = base;
        splitter->setSource(src.data(), count);
        splitter->split(split.data(), 0, 0, count);
        ASSERT_EQ(split, expected) << "splitter";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BlitterLevelTest, ::testing::Values(Level::Baseline, Level::Ssse3, Level::Avx2),
                         [](const ::testing::TestParamInfo<Level>& info) {
                             switch (info.param) {
                             case Level::Baseline: return std::string("Baseline");
                             case Level::Ssse3: return std::string("Ssse3");
                             case Level::Avx2: break;
                             }
                             return std::string("Avx2");
                         });
