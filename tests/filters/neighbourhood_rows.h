// Test rows for the neighbourhood filters: images held as vectors, providers over them,
// and pulling a filter's whole output.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/data_buffer.h"
#include "image/blitter/simd_level.h"
#include "image/data_model.h"
#include "support/test_providers.h"

namespace NeighbourhoodRows {

struct Image8 {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * size_t(width) + size_t(x)]; }
};

inline Image8 randomImage(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Image8 image{width, height, std::vector<unsigned char>(size_t(width) * size_t(height))};
    for (auto& p : image.pixels)
        p = static_cast<unsigned char>(random() & 0xFF);
    return image;
}

// Rows of an 8-bit image (one byte per pixel) in the given model; padding bytes are 0xA5 so
// that a filter reading them shows.
inline ImgoTest::GeneratedRows* rowsOf(const Image8& image, const Imgo::DataModel& model)
{
    return new ImgoTest::GeneratedRows(model, Imgo::Size(image.width, image.height),
                                       [image](int row, unsigned char* bytes, int n) {
                                           std::memset(bytes, 0xA5, size_t(n));
                                           std::memcpy(bytes, image.pixels.data() + size_t(row) * size_t(image.width),
                                                       size_t(image.width));
                                       });
}

// Every row of a provider, width bytes each.
inline std::vector<unsigned char> pullAll(Imgo::RowProviderInterface& provider, int width, int height)
{
    std::vector<unsigned char> out;
    Imgo::DataBuffer row(provider.bytesPerRow() + 16);
    for (int y = 0; y < height; ++y) {
        provider.getNextRow(row);
        out.insert(out.end(), row.data(), row.data() + width);
    }
    return out;
}

// The kernel levels this CPU runs, for running the same cases through each variant.
inline std::vector<Imgo::Simd::Level> kernelLevels()
{
    std::vector<Imgo::Simd::Level> levels;
    for (auto level : {Imgo::Simd::Level::Baseline, Imgo::Simd::Level::Avx2})
        if (Imgo::Simd::supported(level))
            levels.push_back(level);
    return levels;
}

class ForcedLevel {
public:
    explicit ForcedLevel(Imgo::Simd::Level level) : previous_(Imgo::Simd::active()) { Imgo::Simd::force(level); }
    ~ForcedLevel() { Imgo::Simd::force(previous_); }
    ForcedLevel(const ForcedLevel&) = delete;
    ForcedLevel& operator=(const ForcedLevel&) = delete;

private:
    Imgo::Simd::Level previous_;
};

}  // namespace NeighbourhoodRows
