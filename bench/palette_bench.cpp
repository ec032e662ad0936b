// Palettes and dithering of a 4000 x 4000 photograph-like image: median cut and octree to
// 256 colours, error diffusion to the median-cut palette and gray to bitonal, against PIL
// (/usr/bin/python3) and ImageMagick (/usr/bin/convert) on the same pixels in the same run.
// Ours and PIL are timed in CPU seconds of the operation alone; ImageMagick as whole
// commands, with the time of a command that only reads the file given beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "filters/color_quantizers.h"
#include "filters/error_diffusion.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"

namespace {

// Both image sides, in pixels. The RGBA pixels take 64,000,000 bytes, the gray ones 16,000,000.
constexpr int kSide = 4000;

// Smooth shading with edges, texture and sensor noise: many colours, runs of near ones.
const std::vector<unsigned char>& photo()
{
    // Built on the first call and kept for the whole process, so our filters and the peers' files
    // all draw on the same pixels. Benchmarks call this before their loop to keep the construction
    // out of the timing.
    static std::vector<unsigned char> pixels;
    if (pixels.empty()) {
        pixels.resize(std::size_t(kSide) * kSide * 4);
        std::uint32_t state = 2026;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // A fixed seed and wrapping 32-bit arithmetic give the same noise in every run.
                // The state advances once per pixel, so the scan order is part of the result.
                state = state * 1664525u + 1013904223u;
                const double u = x / double(kSide), v = y / double(kSide);
                const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
                // The hill's edge is a wave between 0.45 and 0.65 of the height. In column 0 the
                // sine is 0, so the hill starts just below row 2200. This hard edge separates two
                // differently coloured areas.
                const double hill = (v > 0.55 + 0.1 * std::sin(9.0 * u)) ? 1.0 : 0.0;
                const double texture = 0.5 + 0.5 * std::sin(40.0 * u * v + 25.0 * v);
                // The top four bits give 0 to 15, so the noise runs from -8 to 7. The same value
                // is added to all three channels, which changes brightness more than hue.
                const int noise = int(state >> 28) - 8;
                const double r = hill ? 60 + 90 * texture : 90 + 120 * sky;
                const double g = hill ? 90 + 110 * texture * (1 - v) : 140 + 80 * sky;
                const double b = hill ? 30 + 40 * texture : 200 + 50 * (1 - sky);
                unsigned char* p = &pixels[(std::size_t(y) * kSide + std::size_t(x)) * 4];
                // Clamping is needed before the cast: blue in the sky comes close to 250, and
                // noise of 7 can push it past 255, where it would wrap round to nearly black.
                p[0] = static_cast<unsigned char>(std::clamp(int(r) + noise, 0, 255));
                p[1] = static_cast<unsigned char>(std::clamp(int(g) + noise, 0, 255));
                p[2] = static_cast<unsigned char>(std::clamp(int(b) + noise, 0, 255));
                p[3] = 255;
            }
    }
    return pixels;
}

const std::vector<unsigned char>& grayPhoto()
{
    static std::vector<unsigned char> levels;
    if (levels.empty()) {
        const std::vector<unsigned char>& rgba = photo();
        levels.resize(std::size_t(kSide) * kSide);
        // Weighted luma of the colour image, with alpha ignored. Adding 0.5 makes the truncating
        // cast round to nearest: (100, 150, 200) gives 140.75, then 141.25, stored as 141.
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<unsigned char>(0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] +
                                                   0.114 * rgba[4 * i + 2] + 0.5);
    }
    return levels;
}

// The pixels as PPM and PGM files for the peers.
const std::string& peerFile(bool gray)
{
    // One path per kind, empty until the file has been written. Later calls return the stored path
    // without writing again, which main also uses to find the files it removes.
    static std::map<bool, std::string> paths;
    std::string& path = paths[gray];
    if (path.empty()) {
        path = PixmereBench::scratchPath(gray ? "pixmere-bench-palette-gray-" : "pixmere-bench-palette-") +
               (gray ? ".pgm" : ".ppm");
        // The stream closes at the end of this block, so the file is complete before its path
        // reaches a command.
        std::ofstream out(path, std::ios::binary);
        out << (gray ? "P5\n" : "P6\n") << kSide << ' ' << kSide << "\n255\n";
        if (gray) {
            out.write(reinterpret_cast<const char*>(grayPhoto().data()), std::streamsize(grayPhoto().size()));
        } else {
            // PPM has no alpha channel, so three of every four bytes are copied into a packed
            // buffer.
            std::vector<unsigned char> rgb(std::size_t(kSide) * kSide * 3);
            for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i)
                std::memcpy(&rgb[3 * i], &photo()[4 * i], 3);
            out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        }
    }
    return path;
}

// Feeds the colour image to the filters one row at a time. Rows come from the shared pixels, so
// supplying one costs a 16,000-byte copy and no image generation once photo() has been filled.
class RgbaRows : public PixmereBench::WholeRows<Imgo::RgbModel> {
public:
    RgbaRows()
        : WholeRows(Imgo::Size(kSide, kSide), Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA)
    {
    }
    void getNextRow(Imgo::DataBuffer& row) override
    {
        // next_ must advance once per call, since it selects the row; without that every call
        // would deliver the same one.
        std::memcpy(row.data(), &photo()[std::size_t(next_++) * kSide * 4], std::size_t(kSide) * 4);
    }
};

class GrayRows : public PixmereBench::WholeRows<Imgo::RgbGrayModel> {
public:
    GrayRows() : WholeRows(Imgo::Size(kSide, kSide)) {}
    void getNextRow(Imgo::DataBuffer& row) override
    {
        std::memcpy(row.data(), &grayPhoto()[std::size_t(next_++) * kSide], std::size_t(kSide));
    }
};

// Pulls every remaining row through a filter, reusing one buffer. A filter that produces its
// output row by row does its work here, so the loop belongs inside the timed part.
void drain(Imgo::RowProviderInterface& provider)
{
    Imgo::DataBuffer row(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(row);
        // Keeps the optimizer from dropping rows that nobody reads.
        benchmark::DoNotOptimize(row.data());
    }
}

// Shared by the two median-cut users: BM_MedianCut fills it and BM_DiffuseRgb dithers to it. It is
// empty until one of them has run the quantizer.
std::vector<Imgo::RgbColor>& medianPalette()
{
    static std::vector<Imgo::RgbColor> palette;
    return palette;
}

void BM_MedianCut(benchmark::State& state)
{
    photo();
    for (auto _ : state) {
        ImgoFilters::MedianCutQuantize q(new RgbaRows, 256);
        // The quantizer may report a different count from the 256 asked for, so the vector takes
        // its size from numColors before getColors writes into it.
        medianPalette().resize(std::size_t(q.numColors()));
        q.getColors(medianPalette().data());
    }
    state.counters["colours"] = double(medianPalette().size());
}

void BM_Octree(benchmark::State& state)
{
    photo();
    int colours = 0;
    for (auto _ : state) {
        ImgoFilters::OctreeQuantize q(new RgbaRows, 256);
        colours = q.numColors();
    }
    state.counters["colours"] = colours;
}

void BM_DiffuseRgb(benchmark::State& state)
{
    // When median cut ran earlier its palette is reused. If a filter flag left that benchmark out,
    // the palette is made here, before the timed loop.
    if (medianPalette().empty()) {
        ImgoFilters::MedianCutQuantize q(new RgbaRows, 256);
        medianPalette().resize(std::size_t(q.numColors()));
        q.getColors(medianPalette().data());
    }
    for (auto _ : state) {
        ImgoFilters::DiffuseRgbToPalette filter(new RgbaRows, medianPalette().data(), int(medianPalette().size()),
                                                nullptr);
        drain(filter);
    }
}

void BM_DiffuseGray(benchmark::State& state)
{
    grayPhoto();
    for (auto _ : state) {
        ImgoFilters::DiffuseGrayToBitonal filter(new GrayRows);
        drain(filter);
    }
}

// PIL times its operations on the loaded image in CPU seconds (best of two) and prints
// one figure per operation: median cut, fast octree, dithering to the median-cut
// palette, gray to bitonal.
std::map<std::string, double>& pilTimes()
{
    static std::map<std::string, double> times;
    // Set before the attempt, so a failed command is not started again for each of the four
    // operations; the map then simply stays empty.
    static bool ran = false;
    if (!ran) {
        ran = true;
        // The script stands in single quotes for the shell, so it must contain none itself and
        // uses double quotes for its strings. The two file paths follow as sys.argv[1] and
        // sys.argv[2]. Error output is discarded, so a missing PIL shows up as missing figures.
        const std::string command = "/usr/bin/python3 -c '"
                                    "import sys, time\n"
                                    "from PIL import Image\n"
                                    "im = Image.open(sys.argv[1]); im.load()\n"
                                    "gray = Image.open(sys.argv[2]); gray.load()\n"
                                    "def best(f):\n"
                                    "    b = 1e9\n"
                                    "    for _ in range(2):\n"
                                    "        t = time.process_time(); r = f(); b = min(b, time.process_time() - t)\n"
                                    "    return b, r\n"
                                    "m, pal = best(lambda: im.quantize(256, Image.Quantize.MEDIANCUT))\n"
                                    "o, _ = best(lambda: im.quantize(256, Image.Quantize.FASTOCTREE))\n"
                                    "d, _ = best(lambda: im.quantize(palette=pal, dither=Image.Dither.FLOYDSTEINBERG))\n"
                                    "g, _ = best(lambda: gray.convert(\"1\"))\n"
                                    "print(m, o, d, g)' " +
                                    peerFile(false) + " " + peerFile(true) + " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        double m = 0, o = 0, d = 0, g = 0;
        // All four numbers must parse, otherwise none is stored. Their order must match the
        // script's print line.
        if (pipe && std::fscanf(pipe.get(), "%lf %lf %lf %lf", &m, &o, &d, &g) == 4) {
            times["median"] = m;
            times["octree"] = o;
            times["diffuse_rgb"] = d;
            times["diffuse_gray"] = g;
        }
    }
    return times;
}

void BM_Pil(benchmark::State& state, const char* operation)
{
    const auto& times = pilTimes();
    const auto it = times.find(operation);
    if (it == times.end()) {
        state.SkipWithError("python3 with PIL is not installed");
        return;
    }
    // Nothing is measured here: the loop hands over the seconds PIL reported. SetIterationTime
    // takes seconds, so 0.5 appears as 500 ms in the table.
    for (auto _ : state)
        state.SetIterationTime(it->second);
}

void BM_Magick(benchmark::State& state, std::vector<std::string> argv)
{
    PixmereBench::timeCommand(state, argv);
}

// Prints the usual console table and also remembers one time per benchmark, from which main prints
// the comparisons afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                const std::string name = run.benchmark_name();
                // Ours by CPU time; PIL's manual time already is CPU time; ImageMagick by wall time.
                const bool ours = name.find("/ours") != std::string::npos;
                // Cutting the name at "/iterations" drops the suffixes the library adds, leaving
                // keys such as "palette/octree/ours". The adjusted times are per iteration in the
                // benchmark's own unit, milliseconds for all of these.
                times[name.substr(0, name.find("/iterations"))] = ours ? run.GetAdjustedCPUTime()
                                                                       : run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns the first entry whose key starts with the name, or 0 when there is none. Names
    // should therefore be given in full: "palette/median" would match "palette/median/pil" as well
    // as "palette/median_cut/ours".
    double time(const std::string& name) const
    {
        for (const auto& [key, value] : times)
            if (key.rfind(name, 0) == 0)
                return value;
        return 0;
    }
    void ratio(const char* what, const std::string& ours, const std::string& theirs, const char* peer) const
    {
        // A benchmark that was filtered out or skipped has time 0, and its line is left out. Above
        // 1 means ours was faster: 400 ms against 1000 ms prints 2.50.
        const double a = time(ours), b = time(theirs);
        if (a > 0 && b > 0)
            std::printf("  %-28s ours %8.0f ms vs %-11s %8.0f ms  (%s time / ours) %.2f\n", what, a, peer, b, peer,
                        b / a);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // The session is opened before any filter runs and deleted only after the last one has
    // finished.
    if (PixmereBench::openScratchSession("palette") == nullptr)
        return 1;
    // One iteration per run, reported in milliseconds. ratio prints its values as ms, so the unit
    // must stay the same for every benchmark.
    const auto single = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    single(benchmark::RegisterBenchmark("palette/median_cut/ours", BM_MedianCut));
    single(benchmark::RegisterBenchmark("palette/octree/ours", BM_Octree));
    single(benchmark::RegisterBenchmark("palette/diffuse_rgb/ours", BM_DiffuseRgb));
    single(benchmark::RegisterBenchmark("palette/diffuse_gray/ours", BM_DiffuseGray));
    // The operation names must equal the keys pilTimes stores, because BM_Pil looks them up. They
    // are string literals, so the pointers stay valid after this loop.
    for (const char* operation : {"median", "octree", "diffuse_rgb", "diffuse_gray"})
        single(benchmark::RegisterBenchmark((std::string("palette/") + operation + "/pil").c_str(), BM_Pil, operation)
                   ->UseManualTime());
    // Writes both files now, before any benchmark runs, so that no timed command includes creating
    // them.
    const std::string rgb = peerFile(false), gray = peerFile(true);
    single(benchmark::RegisterBenchmark("palette/read_rgb/magick", BM_Magick,
                                        std::vector<std::string>{"/usr/bin/convert", rgb, "null:"})
               ->UseRealTime());
    single(benchmark::RegisterBenchmark("palette/colors_256/magick", BM_Magick,
                                        std::vector<std::string>{"/usr/bin/convert", rgb, "-colors", "256", "null:"})
               ->UseRealTime());
    single(benchmark::RegisterBenchmark("palette/read_gray/magick", BM_Magick,
                                        std::vector<std::string>{"/usr/bin/convert", gray, "null:"})
               ->UseRealTime());
    single(benchmark::RegisterBenchmark("palette/monochrome/magick", BM_Magick,
                                        std::vector<std::string>{"/usr/bin/convert", gray, "-monochrome", "null:"})
               ->UseRealTime());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("median cut, 256", "palette/median_cut/ours", "palette/median/pil", "PIL");
    reporter.ratio("octree, 256", "palette/octree/ours", "palette/octree/pil", "PIL");
    reporter.ratio("diffusion to the palette", "palette/diffuse_rgb/ours", "palette/diffuse_rgb/pil", "PIL");
    reporter.ratio("gray to bitonal", "palette/diffuse_gray/ours", "palette/diffuse_gray/pil", "PIL");
    reporter.ratio("median cut vs -colors 256", "palette/median_cut/ours", "palette/colors_256/magick", "ImageMagick");
    reporter.ratio("gray to bitonal vs -monochrome", "palette/diffuse_gray/ours", "palette/monochrome/magick",
                   "ImageMagick");
    // The read-only commands show how much of the ImageMagick times is spent loading the file.
    // Nothing is subtracted from the ratios above.
    const double readRgb = reporter.time("palette/read_rgb/magick"), readGray = reporter.time("palette/read_gray/magick");
    if (readRgb > 0 || readGray > 0)
        std::printf("  ImageMagick reading alone: %.0f ms (RGB), %.0f ms (gray); the commands above include it\n",
                    readRgb, readGray);
    benchmark::Shutdown();
    std::remove(peerFile(false).c_str());
    std::remove(peerFile(true).c_str());
    ::deleteIMGOSession();
    return 0;
}
