// Nearest-entry searches over a palette, shared by the colour maps, the octree and the
// palette filters so that their hot loops can inline them. Internal: not installed.
#pragma once

#include <cstdint>

#include "image/color/color_model.h"

namespace PaletteSearch {

inline std::uint32_t squaredDistance(const Imgo::RgbColor& a, int r, int g, int b)
{
    const int dr = int(a.red) - r, dg = int(a.green) - g, db = int(a.blue) - b;
    return std::uint32_t(dr * dr + dg * dg + db * db);
}

// The first entry of the n nearest to (r, g, b); an exact match ends the search.
inline unsigned char nearestIndex(const Imgo::RgbColor* palette, int n, int r, int g, int b)
{
    std::uint32_t best = squaredDistance(palette[0], r, g, b);
    if (best == 0 || n < 2)
        return 0;
    int found = 0;
    for (int i = 1; i < n; ++i) {
        const std::uint32_t d = squaredDistance(palette[i], r, g, b);
        if (d == 0)
            return static_cast<unsigned char>(i);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return static_cast<unsigned char>(found);
}

// The entry nearest to entry `index` other than itself: entry 0 (1 when index is 0)
// first, then the later ones; the same colour ends the search. One entry answers 0.
// `palette` holds 256 entries, so any index reads a defined colour.
inline unsigned char closestToEntry(const Imgo::RgbColor* palette, int n, unsigned char index)
{
    if (n < 2)
        return 0;
    const Imgo::RgbColor& self = palette[index];
    const int first = index == 0 ? 1 : 0;
    std::uint32_t best = squaredDistance(palette[first], self.red, self.green, self.blue);
    if (best == 0)
        return static_cast<unsigned char>(first);
    int found = first;
    for (int i = first + 1; i < n; ++i) {
        if (i == index)
            continue;
        const std::uint32_t d = squaredDistance(palette[i], self.red, self.green, self.blue);
        if (d == 0)
            return static_cast<unsigned char>(i);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return static_cast<unsigned char>(found);
}

// Bytes of a filter's buffer for input rows: what the input reports, and never less than
// the filter reads (`width` pixels of `bytesPerPixel`); -1 when that does not fit a buffer.
inline int inputRowBytes(int reported, int width, int bytesPerPixel)
{
    const long long read = (long long)(width > 0 ? width : 0) * bytesPerPixel;
    const long long bytes = reported > read ? reported : read;
    return bytes > 0x7FFFFFF8LL ? -1 : int(bytes);
}

// Palette sizes outside 1..256 would divide by zero or run past the 256-entry arrays.
inline int clampPaletteSize(int n)
{
    return n < 1 ? 1 : (n > 256 ? 256 : n);
}

}  // namespace PaletteSearch

namespace PaletteSearch {

// Calls run(start, end) for each of the provider's spans of the last row, clipped to
// 0..width and to what earlier spans left, so that every pixel is treated at most once
// whatever the spans say; then restarts the spans.
template <class Provider, class Run>
void forEachSpanRun(Provider& provider, int width, Run&& run)
{
    const int spans = provider.numSpans();
    long long done = 0;
    for (int s = 0; s < spans && s <= width; ++s) {
        int x = 0, n = 0;
        if (!provider.getNextSpan(x, n))
            break;
        const long long start = x > done ? x : done;
        const long long end = (long long)x + n < width ? (long long)x + n : width;
        if (start < end) {
            run(int(start), int(end));
            done = end;
        }
    }
    provider.restartSpans();
}

}  // namespace PaletteSearch
