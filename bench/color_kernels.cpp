// Throughput of the hot colour conversions over 4096-pixel rows, as megapixels per second
// (counter "MP/s"): each row kernel alone on buffers apart, and the same conversion pulled
// through its converter filter from a source that copies a prepared row with the blitter's
// row copy (SourceOnly is that copy). The "Aliased" forms place the source's row 16 bytes
// behind the converter's buffer modulo 4 KiB, the layout where the C library's copy is slow;
// "libc:1" copies with memcpy instead, as the source did before. Kernels run at each
// instruction set level ("avx2:0" forces the baseline); converters at the start-up choice.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/blitter/pixel_blitter.h"
#include "image/blitter/simd_level.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/color/rgb_converters.h"
#include "image/color/rgb_kernels.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

constexpr int kWidth = 4096;

std::vector<unsigned char> patternRow(size_t bytes)
{
    std::vector<unsigned char> row(bytes);
    unsigned state = 12345;
    for (unsigned char& b : row) {
        // A linear congruential generator with a fixed seed, so the rows are the same on each run.
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very
        // short periods.
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    return row;
}

void reportPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kWidth);
    // The value is the megapixels of one iteration, 0.004096; the library multiplies by the
    // iteration count and divides by the time. A million iterations in 2 seconds show as 2048
    // MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kWidth) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Times one kernel with the instruction set level forced by the first argument. Input and output
// rows are sized from their own models, since a conversion may change the bits per pixel. The
// buffers are allocated before the loop, so only convertRow is timed.
template <class Kernel>
void runKernel(benchmark::State& state, const Kernel& kernel, const DataModel& input)
{
    const Simd::Level before = Simd::active();
    if (!Simd::force(state.range(0) != 0 ? Simd::Level::Avx2 : Simd::Level::Baseline)) {
        state.SkipWithError("the CPU lacks AVX2");
        return;
    }
    const auto in = patternRow(static_cast<size_t>(DataModel::bytesPerRow(kWidth, input.bitsPerPixel())));
    std::vector<unsigned char> out(static_cast<size_t>(DataModel::bytesPerRow(kWidth, kernel.outputModel().bitsPerPixel())));
    for (auto _ : state) {
        kernel.convertRow(in.data(), out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the output as read, so the stores cannot be dropped or merged
        // across iterations.
        benchmark::ClobberMemory();
    }
    // The forced level outlives this function, so it must be put back: the converter benchmarks
    // that follow would otherwise run at the level left here instead of the start-up choice.
    Simd::force(before);
    reportPixels(state);
}

// An endless source of one prepared row of any model. With aliased set, the row moves on
// the first call to lie 16 bytes behind the caller's buffer modulo 4 KiB.
class RepeatedRow : public RowProviderInterface {
public:
    explicit RepeatedRow(const DataModel& model, bool aliased = false, bool libc = false)
        : model_(model.clone()), row_(patternRow(static_cast<size_t>(bytesPerRow()))), aliased_(aliased), libc_(libc)
    {
    }
    void getNextRow(DataBuffer& row) override
    {
        // Placement happens once, against the first buffer seen, so the offset holds only while
        // the caller keeps passing the same one. pullRows reuses its row for the whole benchmark.
        if (aliased_ && placed_ == nullptr) {
            const auto target = reinterpret_cast<std::uintptr_t>(row.data());
            // The shift below is at most 4095 bytes, so 8192 spare bytes always leave room for the
            // row. The vector must not be resized after this, as placed_ points into it.
            storage_.resize(row_.size() + 8192);
            const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
            // Only the low 12 bits matter, and unsigned wrap-around keeps the subtraction valid.
            // With target 0x5010 and base 0x8F00, want is 0 and the shift 0x100, so the row lands
            // at 0x9000, 16 bytes behind the target modulo 4 KiB.
            const std::uintptr_t want = (target - 16) & 4095u;
            placed_ = storage_.data() + ((want - base) & 4095u);
            std::memcpy(placed_, row_.data(), row_.size());
        }
        const unsigned char* from = placed_ != nullptr ? placed_ : row_.data();
        if (libc_)
            std::memcpy(row.data(), from, row_.size());
        else
            copyBytes(row.data(), from, int(row_.size()));
    }
    // Never counts down, so the source cannot run dry however many iterations the library chooses.
    int rowsRemaining() override { return INT_MAX; }
    Size size() override { return Size(kWidth, INT_MAX); }
    const DataModel& dataModel() const override { return *model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = kWidth;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(kWidth, model_->bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    // Must stay declared ahead of row_: members are initialised in this order, and sizing row_
    // calls bytesPerRow(), which reads model_. It is a clone because callers pass temporaries such
    // as RgbModel().
    std::unique_ptr<DataModel> model_;
    std::vector<unsigned char> row_;
    bool aliased_;
    bool libc_;
    std::vector<unsigned char> storage_;
    unsigned char* placed_ = nullptr;
};

void pullRows(benchmark::State& state, RowProviderInterface& provider)
{
    // Allocated once and reused, so an iteration is exactly one getNextRow call with no allocation
    // of this buffer.
    DataBuffer row(provider.bytesPerRow());
    for (auto _ : state) {
        provider.getNextRow(row);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

// Built once and shared by the kernel and converter benchmarks. Entries vary with the index, so
// entry 10 is (10, 245, 40, 255), and all are opaque.
const RgbPaletteModel& palette()
{
    static const RgbPaletteModel model = [] {
        RgbColor entries[256];
        for (int i = 0; i < 256; ++i)
            entries[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 40, 255};
        return RgbPaletteModel(256, entries);
    }();
    return model;
}

// ---- kernels ----

void RgbToGrayKernelRow(benchmark::State& state) { runKernel(state, RgbToGrayKernel(), RgbModel()); }

void GrayToBitonalKernelRow(benchmark::State& state)
{
    const RgbGrayModel gray;
    runKernel(state, GrayToBitonalKernel(gray), gray);
}

void PaletteToRgbKernelRow(benchmark::State& state)
{
    runKernel(state, ConvertToRgbKernel(palette(), DMA::Palette, DMA::OrderRGBA), palette());
}

void Rgb8ToHalfKernelRow(benchmark::State& state)
{
    const RgbModel rgb;
    runKernel(state, Rgb8ToRgb16fKernel(rgb), rgb);
}

// ---- converters ----

void SourceOnly(benchmark::State& state)
{
    // The argument order follows ArgNames at the registration: range(0) is aliased and range(1) is
    // libc. Here the row is placed against pullRows' own buffer, as no converter stands between.
    RepeatedRow source{RgbModel(), state.range(0) != 0, state.range(1) != 0};
    pullRows(state, source);
}

void RgbToGrayConverter(benchmark::State& state)
{
    RgbToGray converter(new RepeatedRow(RgbModel()));
    pullRows(state, converter);
}

void RgbToGrayConverterAliased(benchmark::State& state)
{
    // Always aliased, so the single argument chooses the copy routine. The buffer the row is
    // placed against is the one the converter passes to getNextRow, not the output row in
    // pullRows.
    RgbToGray converter(new RepeatedRow(RgbModel(), true, state.range(0) != 0));
    pullRows(state, converter);
}

void Rgb8ToHalfConverterAliased(benchmark::State& state)
{
    Rgb8ToRgb16f converter(new RepeatedRow(RgbModel(), true, state.range(0) != 0));
    pullRows(state, converter);
}

void GrayToBitonalConverter(benchmark::State& state)
{
    GrayToBitonal converter(new RepeatedRow(RgbGrayModel()));
    pullRows(state, converter);
}

void PaletteToRgbConverter(benchmark::State& state)
{
    ConvertToRgb converter(new RepeatedRow(palette()), DMA::Palette, DMA::OrderRGBA);
    pullRows(state, converter);
}

void Rgb8ToHalfConverter(benchmark::State& state)
{
    Rgb8ToRgb16f converter(new RepeatedRow(RgbModel()));
    pullRows(state, converter);
}

// The session the converters' row buffers come from, with its paging file in a private
// temporary directory.
class BenchSession {
public:
    BenchSession()
    {
        std::string dir = (std::filesystem::temp_directory_path() / "pixmere-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so dir holds the real name afterwards.
        // directory_ is set only on success; left empty, it keeps the destructor from calling
        // remove_all.
        if (mkdtemp(dir.data()) == nullptr)
            return;
        directory_ = dir;
        const std::string file = dir + "/imgo.0000-0000-0000-0000.tmp";
        newIMGOSession(FileSpecifier(makeStringBuffer(utf8ToUtf16(file)), FileSpecifier::FilePath), 0);
    }
    ~BenchSession()
    {
        // The session is closed first because its paging file lies in the directory removed next.
        deleteIMGOSession();
        std::error_code ec;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ec);
    }

private:
    std::string directory_;
};

}  // namespace

BENCHMARK(RgbToGrayKernelRow)->ArgName("avx2")->Arg(0)->Arg(1);
BENCHMARK(RgbToGrayConverter);
BENCHMARK(GrayToBitonalKernelRow)->ArgName("avx2")->Arg(0)->Arg(1);
BENCHMARK(GrayToBitonalConverter);
BENCHMARK(PaletteToRgbKernelRow)->ArgName("avx2")->Arg(0)->Arg(1);
BENCHMARK(PaletteToRgbConverter);
BENCHMARK(Rgb8ToHalfKernelRow)->ArgName("avx2")->Arg(0)->Arg(1);
BENCHMARK(Rgb8ToHalfConverter);
// Runs all four combinations of placement and copy routine, which gives the plain copy cost to set
// beside each converter's time.
BENCHMARK(SourceOnly)->ArgNames({"aliased", "libc"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(RgbToGrayConverterAliased)->ArgName("libc")->Arg(0)->Arg(1);
BENCHMARK(Rgb8ToHalfConverterAliased)->ArgName("libc")->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    // Created before any benchmark runs and destroyed when main returns, on the early return for a
    // bad argument as well, so the temporary directory is removed on both paths.
    BenchSession session;
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows; whatever is left is reported and stops the program
    // before any measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
