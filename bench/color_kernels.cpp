// Throughput of the hot colour-conversion row kernels over 4096-pixel rows, reported as
// megapixels per second (counter "MP/s").
#include <benchmark/benchmark.h>

#include <vector>

#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/color/rgb_kernels.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

constexpr int kWidth = 4096;

std::vector<unsigned char> patternRow(size_t bytes)
{
    std::vector<unsigned char> row(bytes);
    unsigned state = 12345;
    for (unsigned char& b : row) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    return row;
}

template <class Kernel>
void runKernel(benchmark::State& state, const Kernel& kernel, const DataModel& input)
{
    const auto in = patternRow(static_cast<size_t>(DataModel::bytesPerRow(kWidth, input.bitsPerPixel())));
    std::vector<unsigned char> out(static_cast<size_t>(DataModel::bytesPerRow(kWidth, kernel.outputModel().bitsPerPixel())));
    for (auto _ : state) {
        kernel.convertRow(in.data(), out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kWidth) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RgbToGray(benchmark::State& state)
{
    const RgbToGrayKernel kernel;
    runKernel(state, kernel, RgbModel());
}

void GrayToBitonal(benchmark::State& state)
{
    const RgbGrayModel gray;
    const GrayToBitonalKernel kernel(gray);
    runKernel(state, kernel, gray);
}

void PaletteToRgb(benchmark::State& state)
{
    RgbColor entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 40, 255};
    const RgbPaletteModel palette(256, entries);
    const ConvertToRgbKernel kernel(palette, DMA::Palette, DMA::OrderRGBA);
    runKernel(state, kernel, palette);
}

void Rgb8ToHalf(benchmark::State& state)
{
    const RgbModel rgb;
    const Rgb8ToRgb16fKernel kernel(rgb);
    runKernel(state, kernel, rgb);
}

}  // namespace

BENCHMARK(RgbToGray);
BENCHMARK(GrayToBitonal);
BENCHMARK(PaletteToRgb);
BENCHMARK(Rgb8ToHalf);

BENCHMARK_MAIN();
