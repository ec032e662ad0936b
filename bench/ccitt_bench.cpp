// Group 4 decoding of a generated 2480 x 3508 (300 dpi A4) text-like page, 100
// pages per run: our CCITT decoder on the raw strip against libtiff decoding the
// same strip in the same run; the closing line gives the time ratio.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/ccitt_decoder.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
// 2480 pixels fill exactly 310 bytes, so no unused bits end a row and the decoded rows can be
// compared byte for byte with the page.
constexpr int kStride = (kWidth + 7) / 8;
constexpr int kPages = 100;

// Lines of text: bands of glyph-sized boxes with strokes inside, margins, and
// now and then a rule across the page.
const std::vector<unsigned char>& textPage()
{
    static const std::vector<unsigned char> page = [] {
        std::vector<unsigned char> p(static_cast<size_t>(kStride) * kHeight, 0);
        // The fixed seed gives the same page on each run, so strip size and times stay comparable.
        // It must not be zero: the shifts and xors below would then return zero for ever.
        uint32_t state = 88172645u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        // The leftmost pixel is the highest bit: x = 10 falls in byte 1 with mask 0x80 >> 2 =
        // 0x20. There is no range check, so the loops below must keep x and y inside the page.
        auto set = [&p](int x, int y) { p[static_cast<size_t>(y) * kStride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); };
        for (int top = 200; top + 40 < kHeight - 200; top += 50) {
            // About one line in 23 becomes a rule three rows thick instead of text.
            if (next() % 23 == 0) {
                for (int x = 150; x < kWidth - 150; ++x)
                    for (int y = top + 20; y < top + 23; ++y)
                        set(x, y);
                continue;
            }
            int x = 150;
            while (x < kWidth - 200) {
                // The advance is 14 to 31 pixels, and the box drawn is three narrower, which
                // leaves the gap between letters. The last glyph starts at x = 2279 at most, so
                // its box ends by 2306, inside the 2480-pixel row.
                const int glyph = 14 + static_cast<int>(next() % 18);
                if (next() % 6 == 0) {  // a space between words
                    x += glyph;
                    continue;
                }
                // Heights run from 22 to 35 and all boxes end at row top + 35, so the glyphs of a
                // line share a baseline and stay clear of the next line, 50 rows below.
                const int height = 22 + static_cast<int>(next() % 14);
                const uint32_t shape = next();
                for (int y = top + 36 - height; y < top + 36; ++y) {
                    const int row = y - (top + 36 - height);
                    for (int dx = 0; dx < glyph - 3; ++dx) {
                        // The low bits of shape pick the strokes: 1 left stem, 2 right stem, 4 top
                        // bar, 8 bottom bar, 16 middle bar, 32 diagonal. If all six are clear the
                        // box stays blank.
                        const bool stem = (dx < 3 && (shape & 1)) || (dx >= glyph - 6 && (shape & 2));
                        const bool bar = (row < 3 && (shape & 4)) || (row >= height - 3 && (shape & 8)) ||
                                         (row >= height / 2 - 1 && row < height / 2 + 2 && (shape & 16));
                        // Three rows around the line from top left to bottom right: with glyph 20
                        // and height 30, column dx = 10 gives 15, so rows 14 to 16 are set.
                        const bool diagonal = (shape & 32) && dx * height / glyph - row >= -1 && dx * height / glyph - row <= 1;
                        if (stem || bar || diagonal)
                            set(x + dx, y);
                    }
                }
                x += glyph;
            }
        }
        return p;
    }();
    return page;
}

std::string& stripPath()
{
    static std::string path = PixmereBench::scratchPath("pixmere-ccitt-bench-") + ".tif";
    return path;
}

// The page written once by libtiff's Group 4 encoder; its raw strip.
const std::vector<unsigned char>& g4Strip()
{
    static const std::vector<unsigned char> strip = [] {
        const std::vector<unsigned char>& page = textPage();
        TIFF* tiff = TIFFOpen(stripPath().c_str(), "w");
        if (!tiff)
            std::abort();
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kHeight));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip covers the whole page, so strip 0 alone holds the complete Group 4 data that
        // both decoders work on.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kHeight));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFWriteEncodedStrip(tiff, 0, const_cast<unsigned char*>(page.data()), static_cast<tmsize_t>(page.size()));
        TIFFClose(tiff);
        // The file has to be closed before it is opened for reading, since closing writes out the
        // directory. The raw read then returns the compressed bytes without decoding them.
        tiff = TIFFOpen(stripPath().c_str(), "r");
        std::vector<unsigned char> raw(static_cast<size_t>(TIFFRawStripSize(tiff, 0)));
        TIFFReadRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
        TIFFClose(tiff);
        return raw;
    }();
    return strip;
}

void BM_DecodeOurs(benchmark::State& state)
{
    const std::vector<unsigned char>& strip = g4Strip();
    std::vector<unsigned char> rows(static_cast<size_t>(kStride) * kHeight);
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    // Set up once, outside the timing; the same decoder then handles all 300 page decodes.
    decoder->setup(CCITTDecoder::Group4, 1, 0, kWidth);
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            if (!decoder->decodeBlock(strip.data(), static_cast<int>(strip.size()), rows.data(), static_cast<int>(rows.size())))
                state.SkipWithError("incomplete");
            benchmark::DoNotOptimize(rows.data());
        }
    }
    // Checks the last decoded page against the source, outside the timed loop. This also ties the
    // decoder to the page's polarity, where a set bit is black.
    if (rows != textPage())
        state.SkipWithError("decoded pixels differ from the page");
    state.counters["strip_bytes"] = static_cast<double>(strip.size());
}

void BM_DecodeLibtiff(benchmark::State& state)
{
    // Called for its side effect: the TIFF must exist before it is opened below, even when a
    // filter leaves BM_DecodeOurs out.
    g4Strip();
    std::vector<unsigned char> rows(static_cast<size_t>(kStride) * kHeight);
    TIFF* tiff = TIFFOpen(stripPath().c_str(), "r");
    if (!tiff) {
        state.SkipWithError("libtiff open failed");
        return;
    }
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            // libtiff returns the number of bytes decoded, or -1 on failure. The file stays open
            // across iterations, so opening it is not timed.
            if (TIFFReadEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0)
                state.SkipWithError("libtiff decode failed");
            benchmark::DoNotOptimize(rows.data());
        }
    }
    TIFFClose(tiff);
}

}  // namespace

// One iteration is kPages decodes, so the time shown is for 100 pages. The count also enters the
// names that main passes to ratio.
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeLibtiff)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Keeps libtiff's own messages out of the report; failures are seen through return values
    // instead.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / libtiff (real time, 100 G4 pages of %d x %d, same strip, same run)\n", kWidth, kHeight);
    reporter.ratio("G4 decode: CCITTDecoder / libtiff", "BM_DecodeOurs/iterations:3", "BM_DecodeLibtiff/iterations:3",
                   36);
    benchmark::Shutdown();
    std::filesystem::remove(stripPath());
    return 0;
}
