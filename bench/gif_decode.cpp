// GIF decode of a 4000 x 3000 image (interlaced and not) through the codec's row
// iterator, and the same files decoded by PIL in the same run when /usr/bin/python3 has
// it; the closing lines give the PIL-to-ours time ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/codecs/gif_test_support.h"
#include "bench_support.h"
#include "codecs/gif/gif_codec.h"
#include "image/data_buffer.h"

namespace {

// Times decoding one synthetic image, stored once in plain row order and once interlaced, by the
// codec in this process and by a Python script run through a pipe. fileFor builds each variant on
// first request and hands the same path to both decoders. RatioReporter keeps one time per
// benchmark while the usual table is printed, and main then asks it for the ratios. The two sides
// are compared by CPU time, so codec runs and script runs are recorded from different fields.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Gradients with a little noise: runs of a few pixels, as in a dithered photograph.
GifTest::Bytes imagePixels()
{
    GifTest::Bytes pixels(std::size_t(kWidth) * kHeight);
    // The fixed seed and unsigned wrap-around give the same pixels on each run.
    std::uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            // Noise is added only where the top three bits are zero, about one pixel in eight, and
            // ranges from 0 to 3.
            const int noise = (state >> 29) == 0 ? int(state >> 24 & 3) : 0;
            pixels[std::size_t(y) * kWidth + std::size_t(x)] =
                static_cast<unsigned char>(((x / 16 + y / 24) & 0xF0) | ((x / 40 + noise) & 0x0F));
        }
    return pixels;
}

const std::string& fileFor(bool interlaced)
{
    static std::map<bool, std::string> paths;
    // Indexing creates an empty path for a new key, which marks the file as not yet written.
    // References to map elements stay valid when the other variant is inserted.
    auto& path = paths[interlaced];
    if (path.empty()) {
        path = PixmereBench::scratchPath(interlaced ? "pixmere-bench-gif-i-" : "pixmere-bench-gif-") + ".gif";
        GifTest::File f;
        f.width = kWidth;
        f.height = kHeight;
        f.interlaced = interlaced;
        const GifTest::Bytes pixels = imagePixels();
        if (interlaced) {
            // Rows are appended in the order an interlaced GIF stores them: every 8th from 0,
            // every 8th from 4, every 4th from 2, every 2nd from 1. The first eight rows would
            // come as 0, 4, 2, 6, 1, 3, 5, 7. For 3000 rows the passes hold 375, 375, 750 and
            // 1500, so each row is written once.
            for (int pass = 0; pass < 4; ++pass) {
                const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int r = start[pass]; r < kHeight; r += step[pass])
                    f.pixels.insert(f.pixels.end(), pixels.begin() + long(r) * kWidth,
                                    pixels.begin() + long(r + 1) * kWidth);
            }
        } else {
            f.pixels = pixels;
        }
        const GifTest::Bytes bytes = f.build();
        // The stream is a temporary, destroyed at the end of this statement, so the file is closed
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    return path;
}

void BM_DecodeOurs(benchmark::State& state, bool interlaced)
{
    // Asked for before the loop, so building the file isn't part of the measured time.
    const std::string& path = fileFor(interlaced);
    const GifFormatCodec codec;
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
    std::vector<unsigned char> row(kWidth);
    Imgo::StaticBuffer buffer(row.data(), kWidth);
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        rows->start();
        for (int y = 0; y < kHeight; ++y) {
            // Stepping before each row but the first means nextRow is called 2999 times and never
            // after the last row.
            if (y > 0)
                rows->nextRow();
            rows->getRow(buffer);
            benchmark::DoNotOptimize(row.data());
        }
        rows->finish();
    }
    // Items are pixels, 12,000,000 per iteration, which makes the reported rate pixels per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

// PIL times its own decodes (open and load, best of five) in CPU seconds: the machine
// may be shared, and CPU time is what both sides are compared by.
void BM_DecodePil(benchmark::State& state, bool interlaced)
{
    // The script sits inside single quotes for the shell, so it must not contain any itself. Error
    // output is discarded; a failed import then shows only as missing output, which the fscanf
    // test below catches.
    const std::string command = "/usr/bin/python3 -c '"
                                "import sys, time\n"
                                "from PIL import Image\n"
                                "best = 1e9\n"
                                "for _ in range(5):\n"
                                "    t = time.process_time(); im = Image.open(sys.argv[1]); im.load()\n"
                                "    best = min(best, time.process_time() - t)\n"
                                "print(best)' " +
                                fileFor(interlaced) + " 2>/dev/null";
    for (auto _ : state) {
        // pclose as the deleter ends the pipe on each way out of the loop body; unique_ptr doesn't
        // call it for a null pipe.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        double seconds = 0;
        if (!pipe || std::fscanf(pipe.get(), "%lf", &seconds) != 1 || seconds <= 0) {
            state.SkipWithError("python3 with PIL is not installed");
            return;
        }
        // With UseManualTime this value is the reported time, so starting Python and importing PIL
        // don't count.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

// Prints the normal console table and, on the side, stores a time per benchmark under a shortened
// name for ratio to look up.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                const std::string name = run.benchmark_name();
                const bool pil = name.find("/pil") != std::string::npos;
                // Cuts the suffixes the library appends: "gif/decode/pil/iterations:1/manual_time"
                // becomes "gif/decode/pil". The 4 and 5 are the lengths of "/pil" and "/ours", so
                // registered names must contain one of the two.
                const std::string key = name.substr(0, name.find(pil ? "/pil" : "/ours") + (pil ? 4 : 5));
                // Ours by CPU time; PIL's manual time already is CPU time.
                times[key] = pil ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& ours, const std::string& theirs) const
    {
        const auto a = times.find(ours);
        const auto b = times.find(theirs);
        // Prints nothing when either side is absent, as when the PIL run was skipped, and avoids
        // dividing by zero. PIL at 120 ms against 60 ms gives 2.000, so above 1 the codec is
        // faster.
        if (a != times.end() && b != times.end() && a->second > 0)
            std::printf("  %-20s CPU %8.1f ms vs PIL %8.1f ms  speed ratio (PIL time / ours) %.3f\n", what, a->second,
                        b->second, b->second / a->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("gif/decode/ours", BM_DecodeOurs, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    // One iteration is enough, since the script repeats the decode five times itself and reports
    // the best.
    benchmark::RegisterBenchmark("gif/decode/pil", BM_DecodePil, false)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("gif/decode_interlaced/ours", BM_DecodeOurs, true)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("gif/decode_interlaced/pil", BM_DecodePil, true)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("decode", "gif/decode/ours", "gif/decode/pil");
    reporter.ratio("decode interlaced", "gif/decode_interlaced/ours", "gif/decode_interlaced/pil");
    benchmark::Shutdown();
    // Runs after the last benchmark, as both decoders read these files. fileFor creates a variant
    // that no selected benchmark asked for, and it is then removed as well.
    for (const bool interlaced : {false, true})
        std::remove(fileFor(interlaced).c_str());
    return 0;
}
