// The RGB to RGBA row kernels at each instruction set level (baseline, and SSSE3 and AVX2
// where the CPU has them): lengths around each kernel's step, unaligned rows, input that
// ends exactly at the end of its allocation, and the in-place form across its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "image/blitter/rgb_expansion.h"
#include "image/blitter/simd_level.h"

using Imgo::Simd::Level;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr Level kLevels[] = {Level::Baseline, Level::Ssse3, Level::Avx2};

Bytes packedPixels(std::size_t pixels)
{
    Bytes in(3 * pixels);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(i * 29 + 3);
    return in;
}

Bytes expanded(const Bytes& in)
{
    Bytes out;
    for (std::size_t i = 0; i < in.size(); i += 3)
        out.insert(out.end(), {in[i], in[i + 1], in[i + 2], 255});
    return out;
}

// Lengths around the 4- and 8-pixel steps and their two-pixel reserves, and a long row.
std::vector<std::size_t> lengths()
{
    std::vector<std::size_t> n;
    for (std::size_t k = 0; k < 40; ++k)
        n.push_back(k);
    n.push_back(1001);
    return n;
}

}  // namespace

// The input sits at an odd offset and ends at the last byte of its own allocation (an
// overrun shows under the address sanitizer); the output is unaligned and bounded by guard
// bytes that must stay untouched.
TEST(RgbExpansion, EveryLevelExpandsUnalignedRowsWithinBounds)
{
    for (const Level level : kLevels) {
        for (const std::size_t pixels : lengths()) {
            for (std::size_t outShift = 0; outShift < 4; ++outShift) {
                SCOPED_TRACE(testing::Message() << "level " << int(level) << ", " << pixels << " pixels, output +"
                                                << outShift);
                const Bytes in = packedPixels(pixels);
                // A heap block of exactly the row's bytes after one leading byte, so the row starts
                // at an odd address and nothing readable follows it.
                std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size() + 1]);
                std::copy(in.begin(), in.end(), exact.get() + 1);
                Bytes out(4 * pixels + outShift + 8, 0x5A);
                Imgo::Blit::expandRgbToRgba(exact.get() + 1, out.data() + outShift, pixels, level);

                Bytes want(out.size(), 0x5A);
                const Bytes body = expanded(in);
                std::copy(body.begin(), body.end(), want.begin() + std::ptrdiff_t(outShift));
                ASSERT_EQ(out, want);
            }
        }
    }
}

// The in-place form goes through blocks from the end of the row: lengths around the block
// size and several blocks, in a buffer with no room past the expanded row.
TEST(RgbExpansion, InPlaceMatchesCopyAcrossBlocks)
{
    std::vector<std::size_t> sizes = lengths();
    sizes.insert(sizes.end(), {255, 256, 257, 511, 512, 513, 769});
    for (const Level level : kLevels) {
        for (const std::size_t pixels : sizes) {
            SCOPED_TRACE(testing::Message() << "level " << int(level) << ", " << pixels << " pixels");
            const Bytes in = packedPixels(pixels);
            std::unique_ptr<unsigned char[]> row(new unsigned char[4 * pixels + 1]);
            std::copy(in.begin(), in.end(), row.get() + 1);
            Imgo::Blit::expandRgbToRgbaInPlace(row.get() + 1, pixels, level);
            ASSERT_EQ(Bytes(row.get() + 1, row.get() + 1 + 4 * pixels), expanded(in));
        }
    }
}
