// Sources and helpers of the palette, quantiser and dithering tests: gray and RGBA rows
// from a function of (x, y), whole-image pulls and brute-force nearest entries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "support/test_providers.h"

namespace PaletteTest {

using Rows = std::vector<std::vector<unsigned char>>;

inline Imgo::RgbModel rgbaModel()
{
    // The channel order matches the bytes that rgbaRows writes, which is why this is its default
    // model.
    return Imgo::RgbModel(Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA);
}

inline ImgoTest::GeneratedRows* grayRows(int width, int height, std::function<int(int, int)> level,
                                         const Imgo::RgbGrayModel& model = Imgo::RgbGrayModel())
{
    // The lambda copies width and level, because rows are generated after this function has
    // returned. A level outside 0..255 is reduced modulo 256 by the cast, and bytes after the last
    // pixel are not written here.
    return new ImgoTest::GeneratedRows(model, Imgo::Size(width, height),
                                       [width, level](int y, unsigned char* bytes, int) {
                                           for (int x = 0; x < width; ++x)
                                               bytes[x] = static_cast<unsigned char>(level(x, y));
                                       });
}

inline ImgoTest::GeneratedRows* rgbaRows(int width, int height, std::function<Imgo::RgbColor(int, int)> colour,
                                         const Imgo::DataModel& model = rgbaModel())
{
    return new ImgoTest::GeneratedRows(model, Imgo::Size(width, height),
                                       [width, colour](int y, unsigned char* bytes, int) {
                                           for (int x = 0; x < width; ++x) {
                                               const Imgo::RgbColor c = colour(x, y);
                                               // The layout is four bytes per pixel in this order
                                               // whatever model was passed, so a model given by the
                                               // caller has to describe pixels of that size and
                                               // order.
                                               bytes[4 * x] = c.red;
                                               bytes[4 * x + 1] = c.green;
                                               bytes[4 * x + 2] = c.blue;
                                               bytes[4 * x + 3] = c.alpha;
                                           }
                                       });
}

// Every row the provider has left, each its bytesPerRow() long.
inline Rows pullAll(Imgo::RowProviderInterface& provider)
{
    // A provider with no rows left gives an empty result. The one buffer is reused, so its bytes
    // are copied out before the next pull overwrites them. The loop relies on getNextRow lowering
    // rowsRemaining.
    Rows rows;
    Imgo::DataBuffer buffer(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(buffer);
        rows.emplace_back(buffer.data(), buffer.data() + provider.bytesPerRow());
    }
    return rows;
}

// Bit 7 of a byte is the leftmost pixel: x = 10 reads byte 1 shifted right by 5. The shift binds
// tighter than the &, so the result is 0 or 1.
inline int bit(const std::vector<unsigned char>& row, int x) { return row[size_t(x) / 8] >> (7 - x % 8) & 1; }

// Lowest index at the smallest squared distance over red, green and blue.
inline int bruteNearest(const std::vector<Imgo::RgbColor>& palette, int r, int g, int b)
{
    int best = 0;
    // A negative value means that no entry has been looked at yet, so the first one is accepted at
    // any distance. An empty palette gives 0.
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const long dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier of two entries at equal distance. Alpha does not
        // enter the distance.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// A small deterministic generator, so that failures repeat.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, so a seed gives the same
        // sequence on each platform.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped and 24 remain.
        return state_ >> 8;
    }
    // n must be positive, since the remainder by 0 is undefined.
    int below(int n) { return int(next() % std::uint32_t(n)); }
    Imgo::RgbColor colour()
    {
        // Braces evaluate their elements from left to right, so red, green and blue are drawn in a
        // fixed order and a seed repeats the same colours.
        return Imgo::RgbColor{static_cast<unsigned char>(below(256)), static_cast<unsigned char>(below(256)),
                              static_cast<unsigned char>(below(256)), 255};
    }

private:
    std::uint32_t state_;
};

}  // namespace PaletteTest
