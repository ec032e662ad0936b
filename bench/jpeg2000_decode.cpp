// Reading a 10000 x 10000 RGB JP2 of 1024 tiles through the kit's file view, line by
// line at full size and as a 1250 x 1250 view, against `vips copy` (its OpenJPEG
// loader) and `gdal_translate -of EHdr` (full size and -outsize 1250 1250) on the same
// file in the same run. Every side runs as its own process, so each peak_MiB is that
// reader's own peak memory; ours should stay near one strip of tiles.
#include <openjpeg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ecwkit/ncs_file_view.h"

namespace {

constexpr std::uint32_t kSize = 10000;
constexpr std::uint32_t kTile = 313;  // 32 x 32 tiles
// Absolute path of this executable, set in main before the benchmarks run. The kit benchmarks
// start it again with --read, so the kit is measured in a child process like the peers.
std::string self;

std::string scratch(const std::string& name)
{
    return PixmereBench::scratchPath("pixmere-j2k-bench-") + "-" + name;
}

// Installed for warnings and information messages, which are dropped instead of being mixed into
// the benchmark table.
void quiet(const char*, void*) {}

// Writes the test file tile by tile, lossy (9/7 wavelet at about 1:10, as such mosaics are).
bool writeTestFile(const std::string& path)
{
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (auto& p : parameters) {
        p.dx = 1;
        p.dy = 1;
        p.w = kSize;
        p.h = kSize;
        p.prec = 8;
    }
    // The tile variant of the image holds no pixel buffers, so the 300 MB of samples never sit in
    // memory together. It also leaves the image's right and bottom edges unset, which is why x1
    // and y1 are filled in by hand.
    opj_image_t* image = opj_image_tile_create(3, parameters, OPJ_CLRSPC_SRGB);
    image->x1 = kSize;
    image->y1 = kSize;
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One quality layer with a rate of 10 asks for a tenth of the raw size, and cp_disto_alloc
    // makes the encoder allocate its bits by that rate.
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 10;
    settings.cp_disto_alloc = 1;
    settings.irreversible = 1;
    settings.tcp_mct = 1;
    // Six resolutions mean five halvings. The 1250 pixel view needs three of them (10000 / 8), so
    // a reader can take it from a reduced level.
    settings.numresolution = 6;
    settings.tile_size_on = OPJ_TRUE;
    settings.cp_tdx = kTile;
    settings.cp_tdy = kTile;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The && chain stops at the first failure, while the stream, codec and image are destroyed on
    // either path below.
    bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream);
    // Rounds up: (10000 + 312) / 313 = 32, so the partly filled last column and row are counted.
    const std::uint32_t across = (kSize + kTile - 1) / kTile;
    std::vector<OPJ_BYTE> tile(std::size_t(kTile) * kTile * 3);
    for (std::uint32_t index = 0; ok && index < across * across; ++index) {
        const std::uint32_t tx = index % across, ty = index / across;
        // Edge tiles are clipped to the image. The first 31 tiles cover 9703 pixels, which leaves
        // 297 for the last one.
        const std::uint32_t w = std::min(kTile, kSize - tx * kTile), h = std::min(kTile, kSize - ty * kTile);
        // Samples are packed plane by plane, all of one component before the next, with no padding
        // for clipped tiles. The final value is the byte count given to the encoder: 313 * 313 * 3
        // = 293907 for a full tile, 264627 for the corner one.
        std::size_t at = 0;
        for (std::uint32_t c = 0; c < 3; ++c)
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    tile[at++] = static_cast<OPJ_BYTE>(
                        PixmereBench::patternPixel(int(tx * kTile + x), int(ty * kTile + y)) >> (8 * c));
        ok = opj_write_tile(codec, index, tile.data(), static_cast<OPJ_UINT32>(at), stream);
    }
    ok = ok && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

const std::string& testFile()
{
    // The static initialiser encodes the file once, on the first call. Later calls only return the
    // path.
    static const std::string path = [] {
        const std::string p = scratch("mosaic.jp2");
        if (!writeTestFile(p))
            std::abort();
        return p;
    }();
    return path;
}

// The child side: reads the file through the kit at the given output size.
int readThroughKit(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    // Each failing step has its own return value (1 open, 2 view, 3 line), which main hands on as
    // the exit status of the child.
    CNCSFile file;
    if (!file.Open(std::u16string(path.begin(), path.end()).c_str(), false, false).ok())
        return 1;
    const std::uint32_t bands[] = {0, 1, 2};
    // The view spans the whole image, with 9999 as its last column and row. Only the output size
    // differs between runs: at 1250, each output pixel stands for 8 x 8 source pixels.
    if (!file.SetView(3, bands, width, height, 0, 0, kSize - 1, kSize - 1).ok())
        return 2;
    std::vector<std::uint8_t> line(std::size_t(width) * 3);
    // One allocation holds a line of all three bands, each band starting width bytes after the one
    // before.
    std::uint8_t* lines[] = {line.data(), line.data() + width, line.data() + 2 * std::size_t(width)};
    unsigned sum = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!file.ReadLineBIL(lines).ok())
            return 3;
        sum += line[y % width];
    }
    // Using the sum in the result keeps the pixel reads from being dead code. It is at most 10000
    // * 255 = 2550000, so 4 is not returned in practice.
    return sum == 0xFFFFFFFFu ? 4 : 0;
}

void BM_KitLines(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {self, "--read", testFile(), "10000"});
}
void BM_KitView1250(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {self, "--read", testFile(), "1250"});
}
void BM_VipsCopy(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {"vips", "copy", testFile(), scratch("vips.v")});
}
void BM_GdalEHdr(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", testFile(), scratch("gdal.bil")});
}
void BM_GdalView1250(benchmark::State& state)
{
    PixmereBench::timeCommand(
        state, {"gdal_translate", "-q", "-of", "EHdr", "-outsize", "1250", "1250", testFile(), scratch("gdal-view.bil")});
}
BENCHMARK(BM_KitLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VipsCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalEHdr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KitView1250)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalView1250)->Unit(benchmark::kMillisecond)->Iterations(3);

// Stores the time and peak memory of each successful run by name before the normal table output,
// so that ratio() can pair runs afterwards. A run that reported an error is not stored, and its
// comparisons are left out.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                // The adjusted time is in the unit the benchmark was registered with. ratio()
                // prints it as ms, so registrations must keep kMillisecond.
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                const auto peak = run.counters.find("peak_MiB");
                if (peak != run.counters.end())
                    peaks[run.benchmark_name()] = peak->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& ours, const std::string& theirs) const
    {
        // Google Benchmark adds this suffix to names registered with Iterations(3). If the count
        // changes there, it must change here too, or the lookups find nothing and the line is not
        // printed.
        const auto a = times.find(ours + "/iterations:3");
        const auto b = times.find(theirs + "/iterations:3");
        if (a != times.end() && b != times.end() && b->second > 0)
            std::printf("  %-44s %8.0f ms vs %8.0f ms  ratio %.3f   peak %6.0f vs %6.0f MiB\n", what, a->second,
                        b->second, a->second / b->second, peaks.at(a->first), peaks.at(b->first));
    }
    std::map<std::string, double> times, peaks;
};

}  // namespace

int main(int argc, char** argv)
{
    // Child mode must be handled before benchmark start-up: it only reads the file and exits,
    // without creating a test file or running benchmarks. The single size argument serves as both
    // width and height.
    if (argc == 4 && std::string(argv[1]) == "--read") {
        const std::uint32_t size = static_cast<std::uint32_t>(std::atoi(argv[3]));
        return readThroughKit(argv[2], size, size);
    }
    benchmark::Initialize(&argc, argv);
    self = std::filesystem::absolute(argv[0]).string();
    // Creates the file now, so that encoding it does not fall inside the first timed run.
    testFile();
    std::printf("test file: %.1f MiB\n", double(std::filesystem::file_size(testFile())) / 1048576.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nkit / peer (real time and peak memory, same file, same run)\n");
    reporter.ratio("10000x10000 lines: kit / vips copy", "BM_KitLines", "BM_VipsCopy");
    reporter.ratio("10000x10000 lines: kit / gdal_translate EHdr", "BM_KitLines", "BM_GdalEHdr");
    reporter.ratio("1250x1250 view: kit / gdal_translate -outsize", "BM_KitView1250", "BM_GdalView1250");
    benchmark::Shutdown();
    // The .hdr names are the headers that the EHdr driver writes beside its .bil output.
    for (const char* name : {"mosaic.jp2", "vips.v", "gdal.bil", "gdal.hdr", "gdal-view.bil", "gdal-view.hdr"})
        std::filesystem::remove(scratch(name));
    return 0;
}
