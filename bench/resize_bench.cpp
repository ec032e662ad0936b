// The resize of pixmere convert --size on an 8000 x 8000 RGB PNG, taken apart: the PNG
// decode alone (read descriptor rows), the resize alone (the resample factory, 8000^2 ->
// 1024^2 Lanczos3, over rows already in memory) and both together; the closing lines give
// the resize-to-decode ratio. With PIXMERE_BENCH_KEEP_PNG=PATH the generated file is
// written there and kept, for whole-command comparisons (bench/resize_peers.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/png_properties.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "transform/resample_factory.h"

namespace {

// The frame is 8000 x 8000 at four bytes a pixel, so the generated image takes 256,000,000 bytes
// and one of its rows 32,000.
constexpr int kSize = 8000;
constexpr int kOut = 1024;

// Smooth gradients with a little noise, four bytes a pixel (the fourth unused).
const std::vector<unsigned char>& rgbxImage()
{
    // Built once, on the first call, and kept until the process exits; later calls only return the
    // reference. The first caller pays for the generation, so a benchmark that needs the pixels
    // has to call this before its timed loop.
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(std::size_t(kSize) * kSize * 4);
        // A fixed seed makes the same pixels, and so the same PNG input, in every run. It must not
        // be zero: the shifts and xors below would then yield zero for good.
        std::uint32_t state = 2463534242u;
        for (int y = 0; y < kSize; ++y) {
            unsigned char* row = p.data() + std::size_t(y) * kSize * 4;
            for (int x = 0; x < kSize; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const unsigned noise = state & 7;
                // The mask wraps sums above 255. At x + y = 15998 the gradient is 253, and noise
                // of 7 makes 260, stored as 4.
                row[4 * x] = static_cast<unsigned char>(((x + y) / 63 + noise) & 0xFF);
                row[4 * x + 1] = static_cast<unsigned char>((x / 31 + (noise >> 1)) & 0xFF);
                // Near the bottom the gradient drops below zero: at y = 7999 it is 255 - 258 = -3,
                // which with zero noise turns unsigned and is masked to 253.
                row[4 * x + 2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
                row[4 * x + 3] = 0xFF;
            }
        }
        return p;
    }();
    return pixels;
}

// The path must be UTF-8, as it is converted to UTF-16 for the specifier.
Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// The image in memory as a row provider.
class ImageProvider : public Imgo::RowProviderInterface {
public:
    // Copies 32,000 bytes, so the caller's buffer must hold bytesPerRow(). There is no end check
    // here: a call after rowsRemaining() has reached 0 would read past the image.
    void getNextRow(Imgo::DataBuffer& row) override
    {
        std::memcpy(row.data(), rgbxImage().data() + std::size_t(row_) * kSize * 4, std::size_t(kSize) * 4);
        ++row_;
    }
    int rowsRemaining() override { return kSize - row_; }
    Imgo::Size size() override { return Imgo::Size(kSize, kSize); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    // Each call reports the whole row as one span, which agrees with numSpans(); there is no span
    // position to keep, so restartSpans() has nothing to do.
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = kSize;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return kSize * 4; }
    bool isValid() const override { return true; }

private:
    Imgo::RgbModel model_{24};
    int row_ = 0;
};

// Encodes the image on the first call and returns the same path afterwards. Any failure aborts,
// since without the file there is nothing to time.
const std::string& encodedFile()
{
    static const std::string path = [] {
        const char* keep = std::getenv("PIXMERE_BENCH_KEEP_PNG");
        // An empty variable counts as unset; main makes the same test when it decides whether to
        // delete the file.
        std::string p = keep != nullptr && *keep != 0 ? keep : PixmereBench::scratchPath("pixmere-bench-resize-");
        std::filesystem::remove(p);
        const PngFormatCodec codec;
        Imgo::FileWriteDescriptor writer(&codec);
        if (!writer.setFileSpecifier(pathOf(p)))
            std::abort();
        auto* rows = new ImageProvider;
        writer.createImageFrame(rows->dataModel(), rows->size());
        const PngCompression level6(PngCompressionType::Level6);
        // The compression level has to be accepted before the frame is written; if it is refused,
        // the frame is not written at all.
        if (!writer.setProperty(&level6) || writer.writeImageFrame(rows) != 0)
            std::abort();
        writer.closeFile();
        return p;
    }();
    return path;
}

// Draws the rows one at a time into a single reused buffer, so the timing covers producing the
// rows but not storing the result.
void pull(Imgo::RowProviderInterface& rows)
{
    Imgo::DataBuffer row(rows.bytesPerRow());
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        benchmark::DoNotOptimize(row.data());
    }
}

void BM_DecodeAlone(benchmark::State& state)
{
    // Generating and encoding the image happen here, outside the timed loop.
    const Imgo::FileSpecifier specifier = pathOf(encodedFile());
    const PngFormatCodec codec;
    for (auto _ : state) {
        // A new descriptor per iteration, so that each one decodes the file from its start. The
        // rows are declared after it and are therefore destroyed before it.
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (!rows)
            std::abort();
        pull(*rows);
    }
}

void BM_ResizeAlone(benchmark::State& state)
{
    // Fills the static image now; otherwise the first iteration would be charged for it when this
    // benchmark runs on its own.
    rgbxImage();
    for (auto _ : state) {
        std::unique_ptr<Imgo::RowProviderInterface> rows(Imgo::newResampleFilter(
            new ImageProvider, Imgo::Size(kOut, kOut), Imgo::Resample::Lanczos3, false, true, false, nullptr));
        if (!rows)
            std::abort();
        pull(*rows);
    }
}

// What the command does between the files: decode and resize in one pass over the rows.
void BM_DecodeAndResize(benchmark::State& state)
{
    const Imgo::FileSpecifier specifier = pathOf(encodedFile());
    const PngFormatCodec codec;
    for (auto _ : state) {
        Imgo::FileReadDescriptor image(specifier, &codec);
        // The decoder's rows feed the filter directly, with the same arguments as in
        // BM_ResizeAlone, so the two timings differ only in where the rows come from.
        std::unique_ptr<Imgo::RowProviderInterface> rows(Imgo::newResampleFilter(
            image.read(), Imgo::Size(kOut, kOut), Imgo::Resample::Lanczos3, false, true, false, nullptr));
        if (!rows)
            std::abort();
        pull(*rows);
    }
}

// Prints the usual console table and also keeps each run's real time by benchmark name, for the
// ratios printed after all the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing if either benchmark has no time, for instance because a filter left it out,
    // or if the divisor is zero. With 150 ms for a and 300 ms for b the ratio is 0.500.
    void ratio(const char* what, const std::string& a, const std::string& b) const
    {
        const auto x = times.find(a);
        const auto y = times.find(b);
        if (x != times.end() && y != times.end() && y->second > 0)
            std::printf("  %-36s %9.1f ms vs %9.1f ms  ratio %.3f\n", what, x->second, y->second, x->second / y->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

// Iterations(3) becomes part of the reported name, as "/iterations:3". The lookups in main spell
// that name out, so both have to change together or the ratio lines vanish.
BENCHMARK(BM_DecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResizeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeAndResize)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The session stays open around all the benchmarks, and its paging file is removed only after
    // the session has been deleted.
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-resize-paging-");
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nresize / decode (real time, same file, same run)\n");
    reporter.ratio("resize alone / decode alone", "BM_ResizeAlone/iterations:3", "BM_DecodeAlone/iterations:3");
    reporter.ratio("decode and resize / decode alone", "BM_DecodeAndResize/iterations:3",
                   "BM_DecodeAlone/iterations:3");
    benchmark::Shutdown();
    const char* keep = std::getenv("PIXMERE_BENCH_KEEP_PNG");
    if (keep == nullptr || *keep == 0)
        std::filesystem::remove(encodedFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
