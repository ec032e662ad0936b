// Blitter throughput over 4096-pixel rows (8-, 32- and 1-bit copies, splits, stitches, RGBA
// blends), each reported beside memcpy of the same bytes measured in the same run; keyed
// copies and blends also over 4 MiB rows (beyond the caches), at each instruction set level
// (argument "level": 0 baseline, 1 SSSE3, 2 AVX2), and blends at every opacity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/blitter/pixel_blitter.h"
#include "image/blitter/simd_level.h"
#include "image/data_model.h"

namespace {

using BPP = Imgo::DataModelAttributes::BitsPerPixel;

constexpr int kRowPixels = 4096;
constexpr int kLargeRowBytes = 4 << 20;
constexpr int kTileRows = 4;

// Engines built while this lives use the kernels of the level (0 baseline, 1 SSSE3, 2 AVX2).
class LevelScope {
public:
    explicit LevelScope(benchmark::State& state, int level) : previous_(Imgo::Simd::active())
    {
        if (!Imgo::Simd::force(Imgo::Simd::Level(std::clamp(level, 0, 2))))
            state.SkipWithError("the CPU lacks this instruction set");
    }
    ~LevelScope() { Imgo::Simd::force(previous_); }

private:
    Imgo::Simd::Level previous_;
};

// Splits and stitches cross tiles of the storage size's default edge (256 pixels, 512 for
// one bit), as tiled images lay them out.
int tilePixelsOf(BPP size)
{
    int width = 0, height = 0;
    Imgo::DataModel::tileSize(Imgo::DataModel::defaultTileSizeFor(size), width, height);
    return width;
}

int rowBytesOf(BPP size) { return size == BPP::Bits1 ? kRowPixels / 8 : kRowPixels * (size == BPP::Bits8 ? 1 : 4); }

constexpr std::size_t RowPairSlack = 64;

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(gen());
    return bytes;
}

// Row pixels that are mostly opaque, with some alpha-0 pixels for the transparent forms.
std::vector<unsigned char> rgbaRow(unsigned seed, int pixels = kRowPixels)
{
    std::vector<unsigned char> row = randomBytes(std::size_t(pixels) * 4 + RowPairSlack, seed);
    for (int i = 0; i < pixels; ++i)
        row[std::size_t(i) * 4 + 3] = (i % 7 == 0) ? 0 : 255;
    return row;
}

// Source and destination rows laid out alike for memcpy and for the engines, so that no
// benchmark gains or loses by where its buffers happen to fall relative to each other.
struct RowPair {
    static constexpr std::size_t kSlack = 64;
    RowPair(int bytes, unsigned seed)
        : src(randomBytes(static_cast<std::size_t>(bytes) + kSlack, seed)),
          dst(static_cast<std::size_t>(bytes) + kSlack)
    {
    }
    std::vector<unsigned char> src;
    std::vector<unsigned char> dst;
};

void finish(benchmark::State& state, int rowBytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytes);
    state.counters["row_bytes"] = rowBytes;
}

void BM_Memcpy(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    RowPair rows(bytes, 1);
    for (auto _ : state) {
        std::memcpy(rows.dst.data(), rows.src.data(), std::size_t(bytes));
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// Copy of a whole row; for one bit also with the destination 3 bits off the source.
void BM_Copy(benchmark::State& state)
{
    const BPP size = BPP(state.range(0));
    const int dstOffset = int(state.range(1));
    const int bytes = rowBytesOf(size);
    RowPair rows(bytes, 2);
    std::unique_ptr<Imgo::PixelCopier> copier(Imgo::PixelCopier::construct(size, false, nullptr));
    for (auto _ : state) {
        copier->copy(rows.dst.data(), dstOffset, rows.src.data(), 0, kRowPixels - dstOffset);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// Keyed (8-bit) or alpha (32-bit RGBA) transparent copy of a 4096-pixel or 4 MiB row.
void BM_TransparentCopy(benchmark::State& state)
{
    const BPP size = BPP(state.range(0));
    const bool large = state.range(1) != 0;
    const LevelScope level(state, int(state.range(2)));
    const int pixelBytes = size == BPP::Bits32 ? 4 : 1;
    const int pixels = large ? kLargeRowBytes / pixelBytes : kRowPixels;
    const int bytes = pixels * pixelBytes;
    Imgo::ImagePixel key(size == BPP::Bits32 ? Imgo::DataModelAttributes::PixelRgba8Order1
                                             : Imgo::DataModelAttributes::PixelGray8);
    RowPair rows(bytes, 3);
    if (size == BPP::Bits32)
        std::copy_n(rgbaRow(3, pixels).begin(), bytes, rows.src.begin());
    std::unique_ptr<Imgo::PixelCopier> copier(Imgo::PixelCopier::construct(size, true, &key));
    for (auto _ : state) {
        copier->copy(rows.dst.data(), 0, rows.src.data(), 0, pixels);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// A source row split into the rows of consecutive tiles (mode 0 or mirrored).
void BM_Split(benchmark::State& state)
{
    const BPP size = BPP(state.range(0));
    const int mode = int(state.range(1));
    const int bytes = rowBytesOf(size);
    const int tilePixels = tilePixelsOf(size);
    const int tileBytes = bytes / (kRowPixels / tilePixels);
    RowPair rows(bytes, 4);  // the tile rows lie one after the other in dst
    std::unique_ptr<Imgo::RowSplitter> splitter(Imgo::RowSplitter::construct(size, mode, false, nullptr));
    splitter->setSource(rows.src.data(), kRowPixels);
    for (auto _ : state) {
        for (int t = 0; t < kRowPixels / tilePixels; ++t)
            splitter->split(rows.dst.data() + std::size_t(t) * tileBytes, 0, t * tilePixels, tilePixels);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// An output row gathered from row 2 of consecutive tiles (mode 0 left to right, 1 right to left).
void BM_Stitch(benchmark::State& state)
{
    const BPP size = BPP(state.range(0));
    const int mode = int(state.range(1));
    const int bytes = rowBytesOf(size);
    const int tilePixels = tilePixelsOf(size);
    const int tileRowBytes = bytes / (kRowPixels / tilePixels);
    const int tileCount = kRowPixels / tilePixels;
    std::vector<std::vector<unsigned char>> tiles;
    for (int t = 0; t < tileCount; ++t)
        tiles.push_back(randomBytes(std::size_t(tileRowBytes) * kTileRows, 5 + t));
    std::vector<unsigned char> out(static_cast<std::size_t>(bytes));
    std::unique_ptr<Imgo::RowStitcher> stitcher(Imgo::RowStitcher::construct(size, mode));
    stitcher->setStart(tileRowBytes, 2);
    for (auto _ : state) {
        stitcher->setDestination(out.data(), 0, kRowPixels);
        for (int t = 0; t < tileCount; ++t)
            stitcher->stitch(tiles[t].data(), 0, tilePixels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// One-bit columns of a 512 x 512 tile (mode 2 down the column, 3 mirrored): a source row split
// into column 3 (with "split" set) or column 3 stitched into an output row. Reported beside
// memcpy of the tile's 32 KiB, which the walk down the column touches a byte of per row.
void BM_BitColumn(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const bool split = state.range(1) != 0;
    constexpr int kEdge = 512, kTileRowBytes = kEdge / 8;
    std::vector<unsigned char> tile = randomBytes(std::size_t(kTileRowBytes) * kEdge, 8);
    std::vector<unsigned char> row = randomBytes(kTileRowBytes, 9);
    std::unique_ptr<Imgo::RowSplitter> splitter(Imgo::RowSplitter::construct(BPP::Bits1, mode, false, nullptr));
    std::unique_ptr<Imgo::RowStitcher> stitcher(Imgo::RowStitcher::construct(BPP::Bits1, mode));
    splitter->setSource(row.data(), kEdge);
    splitter->setLayout(kEdge, 3);
    stitcher->setStart(kTileRowBytes, 3);
    for (auto _ : state) {
        if (split) {
            splitter->split(tile.data(), 0, 0, kEdge);
        } else {
            stitcher->setDestination(row.data(), 0, kEdge);
            stitcher->stitch(tile.data(), 0, kEdge);
        }
        benchmark::DoNotOptimize(tile.data());
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    finish(state, kTileRowBytes * kEdge);
}

// Constant-opacity RGBA blend of a 4096-pixel or 4 MiB row: copier (0), row splitter (1),
// transparent copier (2), mirrored row splitter (3).
// With threes set, the colour bytes of the source (and of the destination before the first
// pass) are multiples of 3, each possibly one whose product falls one short.
void blendRow(benchmark::State& state, int form, int opacity, bool large, int simdLevel, bool threes = false)
{
    const LevelScope level(state, simdLevel);
    const int pixels = large ? kLargeRowBytes / 4 : kRowPixels;
    const int bytes = pixels * 4;
    std::vector<unsigned char> src = rgbaRow(6, pixels), dst = rgbaRow(7, pixels);
    if (threes)
        for (std::vector<unsigned char>* row : {&src, &dst})
            for (std::size_t i = 0; i < row->size(); ++i)
                if (i % 4 != 3)
                    (*row)[i] = static_cast<unsigned char>((*row)[i] / 3 * 3);
    std::unique_ptr<Imgo::PixelCopier> blender(Imgo::PixelCopier::constructBlender(opacity, form == 2, nullptr));
    std::unique_ptr<Imgo::RowSplitter> splitter(
        Imgo::RowSplitter::constructBlender(form == 3 ? 1 : 0, opacity, false, nullptr));
    splitter->setSource(src.data(), pixels);
    for (auto _ : state) {
        if (form == 1 || form == 3)
            splitter->split(dst.data(), 0, 0, pixels);
        else
            blender->copy(dst.data(), 0, src.data(), 0, pixels);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

void BM_Blend(benchmark::State& state)
{
    blendRow(state, int(state.range(0)), 128, state.range(1) != 0, int(state.range(2)));
}

// The copier at one opacity: every opacity 0 to 256 should cost the same.
void BM_BlendOpacity(benchmark::State& state)
{
    blendRow(state, 0, int(state.range(0)), state.range(1) != 0, int(state.range(2)));
}

// Rows of multiples of 3 at opacities with low sets of 27, 12, 6 and none.
void BM_BlendThrees(benchmark::State& state)
{
    blendRow(state, 0, int(state.range(0)), state.range(1) != 0, int(state.range(2)), true);
}

void blendOpacities(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"opacity", "large", "level"});
    for (int large : {0, 1})
        for (int level : {0, 1, 2})
            for (int opacity = 0; opacity <= 256; ++opacity)
                b->Args({opacity, large, level});
    b->MinTime(0.02);
}

// memcpy first, so every later run finds its peer of the same byte count.
BENCHMARK(BM_Memcpy)->Arg(512)->Arg(4096)->Arg(16384)->Arg(32768)->Arg(1 << 20)->Arg(kLargeRowBytes);
BENCHMARK(BM_Copy)->ArgNames({"bpp", "dst_offset"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({0, 3});
BENCHMARK(BM_TransparentCopy)
    ->ArgNames({"bpp", "large", "level"})
    ->ArgsProduct({{1, 3}, {0, 1}, {0, 2}});
BENCHMARK(BM_Split)->ArgNames({"bpp", "mode"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({1, 1})->Args({3, 1})->Args({0, 1});
BENCHMARK(BM_Stitch)->ArgNames({"bpp", "mode"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({1, 1})->Args({3, 1})->Args({0, 1});
BENCHMARK(BM_BitColumn)->ArgNames({"mode", "split"})->ArgsProduct({{2, 3}, {0, 1}});
BENCHMARK(BM_Blend)->ArgNames({"form", "large", "level"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1, 2}});
BENCHMARK(BM_BlendOpacity)->Apply(blendOpacities);
BENCHMARK(BM_BlendThrees)
    ->ArgNames({"opacity", "large", "level"})
    ->ArgsProduct({{85, 128, 153, 195}, {0, 1}, {0, 1, 2}});

// Prints, after the runs, each benchmark's throughput as a fraction of memcpy's over the same
// row bytes: the median of its repetitions over memcpy's median, whatever order the runs
// came in (random interleaving included), listed in the order of registration. The opacity sweep is summed up as its spread.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            const auto rowBytes = run.counters.find("row_bytes");
            if (rate == run.counters.end() || rowBytes == run.counters.end())
                continue;
            const std::string name = run.benchmark_name();
            auto& entry = rates_[name];
            if (entry.samples.empty())
                order_.emplace(run.family_index, run.per_family_instance_index, name);
            entry.rowBytes = int(rowBytes->second.value);
            entry.samples.push_back(rate->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::map<int, double> memcpyMedian;
        for (const auto& [name, entry] : rates_)
            if (name.rfind("BM_Memcpy", 0) == 0)
                memcpyMedian[entry.rowBytes] = median(entry.samples);
        std::printf("\nThroughput as a fraction of memcpy of the same bytes (medians, this run):\n");
        std::map<std::string, std::pair<double, double>> sweeps;  // by size and level: lowest, highest
        for (const auto& [family, instance, name] : order_) {
            const Entry& entry = rates_[name];
            const auto peer = memcpyMedian.find(entry.rowBytes);
            const double ratio = peer != memcpyMedian.end() && peer->second > 0 ? median(entry.samples) / peer->second : 0;
            if (name.rfind("BM_BlendOpacity", 0) == 0) {
                const std::string group = name.substr(name.find("/large:"));
                auto [it, fresh] = sweeps.try_emplace(group, ratio, ratio);
                if (!fresh)
                    it->second = {std::min(it->second.first, ratio), std::max(it->second.second, ratio)};
                continue;
            }
            std::printf("  %-48s %6.2f\n", name.c_str(), ratio);
        }
        for (const auto& [group, range] : sweeps)
            std::printf("  BM_BlendOpacity/0..256%-26s %6.2f to %.2f (highest / lowest %.3f)\n", group.c_str(),
                        range.first, range.second, range.first > 0 ? range.second / range.first : 0.0);
    }

private:
    struct Entry {
        int rowBytes = 0;
        std::vector<double> samples;
    };

    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, Entry> rates_;
    std::set<std::tuple<int64_t, int64_t, std::string>> order_;  // as registered, whatever the run order
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
