// Blitter throughput over 4096-pixel rows (8-, 32- and 1-bit copies, splits, stitches, RGBA
// blends), each reported beside memcpy of the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/blitter/pixel_blitter.h"
#include "image/data_model.h"

namespace {

using BPP = Imgo::DataModelAttributes::BitsPerPixel;

constexpr int kRowPixels = 4096;
constexpr int kTileRows = 4;

// Splits and stitches cross tiles of the storage size's default edge (256 pixels, 512 for
// one bit), as tiled images lay them out.
int tilePixelsOf(BPP size)
{
    int width = 0, height = 0;
    Imgo::DataModel::tileSize(Imgo::DataModel::defaultTileSizeFor(size), width, height);
    return width;
}

int rowBytesOf(BPP size) { return size == BPP::Bits1 ? kRowPixels / 8 : kRowPixels * (size == BPP::Bits8 ? 1 : 4); }

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(gen());
    return bytes;
}

// Row pixels that are mostly opaque, with some alpha-0 pixels for the transparent forms.
std::vector<unsigned char> rgbaRow(unsigned seed)
{
    std::vector<unsigned char> row = randomBytes(std::size_t(kRowPixels) * 4, seed);
    for (int i = 0; i < kRowPixels; ++i)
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

// Keyed (8-bit) or alpha (32-bit RGBA) transparent copy.
void BM_TransparentCopy(benchmark::State& state)
{
    const BPP size = BPP(state.range(0));
    const int bytes = rowBytesOf(size);
    Imgo::ImagePixel key(size == BPP::Bits32 ? Imgo::DataModelAttributes::PixelRgba8Order1
                                             : Imgo::DataModelAttributes::PixelGray8);
    RowPair rows(bytes, 3);
    if (size == BPP::Bits32)
        std::copy_n(rgbaRow(3).begin(), bytes, rows.src.begin());
    std::unique_ptr<Imgo::PixelCopier> copier(Imgo::PixelCopier::construct(size, true, &key));
    for (auto _ : state) {
        copier->copy(rows.dst.data(), 0, rows.src.data(), 0, kRowPixels);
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

// Constant-opacity RGBA blend of a row: copier (0), row splitter (1), transparent copier (2),
// and an opacity whose weights need the table path (3).
void BM_Blend(benchmark::State& state)
{
    const int form = int(state.range(0));
    const int opacity = form == 3 ? 129 : 128;
    const int bytes = kRowPixels * 4;
    std::vector<unsigned char> src = rgbaRow(6), dst = rgbaRow(7);
    std::unique_ptr<Imgo::PixelCopier> blender(Imgo::PixelCopier::constructBlender(opacity, form == 2, nullptr));
    std::unique_ptr<Imgo::RowSplitter> splitter(Imgo::RowSplitter::constructBlender(0, opacity, false, nullptr));
    splitter->setSource(src.data(), kRowPixels);
    for (auto _ : state) {
        if (form == 1)
            splitter->split(dst.data(), 0, 0, kRowPixels);
        else
            blender->copy(dst.data(), 0, src.data(), 0, kRowPixels);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    finish(state, bytes);
}

// memcpy first, so every later run finds its peer of the same byte count.
BENCHMARK(BM_Memcpy)->Arg(512)->Arg(4096)->Arg(16384);
BENCHMARK(BM_Copy)->ArgNames({"bpp", "dst_offset"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({0, 3});
BENCHMARK(BM_TransparentCopy)->ArgName("bpp")->Arg(1)->Arg(3);
BENCHMARK(BM_Split)->ArgNames({"bpp", "mode"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({1, 1})->Args({3, 1})->Args({0, 1});
BENCHMARK(BM_Stitch)->ArgNames({"bpp", "mode"})->Args({1, 0})->Args({3, 0})->Args({0, 0})->Args({1, 1})->Args({3, 1})->Args({0, 1});
BENCHMARK(BM_Blend)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Adds "x_memcpy" (throughput over memcpy's for the same row bytes) to every run and prints
// the ratios again as a summary at the end. With repetitions, medians are compared with
// medians (and means with means); spread statistics get 0.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> annotated = runs;
        for (Run& run : annotated) {
            const auto rate = run.counters.find("bytes_per_second");
            const auto rowBytes = run.counters.find("row_bytes");
            const bool comparable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median" ||
                                    run.aggregate_name == "mean";
            if (!comparable) {
                run.counters["x_memcpy"] = benchmark::Counter(0);
                continue;
            }
            if (run.error_occurred || rate == run.counters.end() || rowBytes == run.counters.end())
                continue;
            const std::pair<int, std::string> peerKey(int(rowBytes->second.value), run.aggregate_name);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_Memcpy", 0) == 0)
                memcpyRate_[peerKey] = rate->second.value;
            const auto peer = memcpyRate_.find(peerKey);
            const double ratio = peer != memcpyRate_.end() && peer->second > 0 ? rate->second.value / peer->second : 0;
            run.counters["x_memcpy"] = benchmark::Counter(ratio);
            if (run.aggregate_name != "mean")
                summary_.emplace_back(name, ratio);
        }
        ConsoleReporter::ReportRuns(annotated);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nThroughput as a fraction of memcpy of the same bytes (this run):\n");
        for (const auto& [name, ratio] : summary_)
            std::printf("  %-44s %6.2f\n", name.c_str(), ratio);
    }

private:
    std::map<std::pair<int, std::string>, double> memcpyRate_;  // by row bytes and statistic
    std::vector<std::pair<std::string, double>> summary_;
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
