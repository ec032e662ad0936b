// DDS block decoding of one 4096 x 4096 slice (BC1: 8 MiB in, BC3: 16 MiB in, 64 MiB of
// RGBA out) through the filter's block-row kernels, and a plain copy of the same output
// bytes in the same run: the ratio says what decoding costs over writing the pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/dds/dds_filter.h"

namespace {

constexpr int kSize = 4096;
constexpr std::size_t kOut = std::size_t(kSize) * kSize * 4;

std::vector<unsigned char> randomBlocks(std::size_t bytes)
{
    std::mt19937 generator(5);
    std::vector<unsigned char> b(bytes);
    for (auto& v : b)
        v = static_cast<unsigned char>(generator());
    return b;
}

template <void (*Kernel)(const unsigned char*, unsigned char*, int, int, std::size_t), int BlockBytes>
void decode(benchmark::State& state)
{
    const std::size_t rowBlocks = std::size_t(kSize / 4) * BlockBytes;
    const std::vector<unsigned char> in = randomBlocks(rowBlocks * (kSize / 4));
    std::vector<unsigned char> out(kOut);
    for (auto _ : state) {
        for (int y = 0; y < kSize; y += 4)
            Kernel(in.data() + std::size_t(y / 4) * rowBlocks, out.data() + std::size_t(y) * kSize * 4, kSize, 4,
                   std::size_t(kSize) * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kOut));
}

void copyOutput(benchmark::State& state)
{
    const std::vector<unsigned char> in = randomBlocks(kOut);
    std::vector<unsigned char> out(kOut);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kOut);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kOut));
}

}  // namespace

BENCHMARK(decode<DDS::decodeBc1BlockRow, 8>)->Name("bc1_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(decode<DDS::decodeBc2BlockRow, 16>)->Name("bc2_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(decode<DDS::decodeBc3BlockRow, 16>)->Name("bc3_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(copyOutput)->Name("plain_copy_of_output")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
