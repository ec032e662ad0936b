// JPEG decode of a generated 6000 x 4000 baseline photograph-like image (quality 90,
// 4:2:0): through the read descriptor a host uses and with plain libjpeg-turbo calls on
// the same file in the same run, both with the codec's settings (fast integer DCT,
// 4-byte RGBX pixels); then, on the same file, whole commands that make a 1024 x 683 PNG
// thumbnail: `pixmere convert --size` against `vips thumbnail` and `gdal_translate
// -outsize` (skipped when not installed), and pixmere at zlib level 1. The closing lines
// give the ratios; the commands' peak memory is their counter peak_MiB.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codecs/jfif/jfif_codec.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("pixmere-bench-") + name)).string();
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Smooth gradients with a little noise, compressed by libjpeg at quality 90.
void encode(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(kWidth * 3);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const unsigned noise = state & 7;
            row[3 * x] = static_cast<unsigned char>(((x + y) / 47 + noise) & 0xFF);
            row[3 * x + 1] = static_cast<unsigned char>((x / 23 + (noise >> 1)) & 0xFF);
            row[3 * x + 2] = static_cast<unsigned char>((255 - y / 17 + noise) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

const std::string& encodedFile()
{
    static const std::string path = [] {
        const std::string p = scratch("decode.jpg");
        encode(p);
        return p;
    }();
    return path;
}

// Plain libjpeg-turbo into one row buffer, a scanline at a time, as a host's loop would.
void decodeWithLibjpeg(benchmark::State& state, J_COLOR_SPACE out, J_DCT_METHOD dct)
{
    const std::string& path = encodedFile();
    std::vector<unsigned char> row(kWidth * 4);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = out;
        info.dct_method = dct;
        jpeg_start_decompress(&info);
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, rows, 1);
            benchmark::DoNotOptimize(row.data());
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
    }
}

void BM_DecodeLibjpegRgbx(benchmark::State& state) { decodeWithLibjpeg(state, JCS_EXT_RGBX, JDCT_IFAST); }
void BM_DecodeLibjpegRgbDefault(benchmark::State& state) { decodeWithLibjpeg(state, JCS_RGB, JDCT_ISLOW); }

// Through the read descriptor: the session's descriptor on the file, its row provider
// pulled row by row into one buffer.
void BM_DecodeDescriptor(benchmark::State& state)
{
    const std::string& path = encodedFile();
    const JfifFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(path);
    for (auto _ : state) {
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 24)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

// Keeps each run's real time so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double>::const_iterator find(const std::string& name) const
    {
        const auto median = times.find(name + "_median");
        return median != times.end() ? median : times.find(name);
    }
    void ratio(const char* what, const std::string& ours, const std::string& theirs) const
    {
        const auto a = find(ours);
        const auto b = find(theirs);
        if (a != times.end() && b != times.end() && b->second > 0)
            std::printf("  %-48s %9.1f ms vs %9.1f ms  ratio %.3f\n", what, a->second, b->second, a->second / b->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

std::string pixmereTool;

void BM_ThumbnailPixmere(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {pixmereTool, "convert", "--quiet", "--force", encodedFile(),
                                      scratch("thumb-pixmere.png"), "--size", "1024x683"});
}

// zlib level 1: still a smaller file than vips writes with its defaults (level 6, no row filters).
void BM_ThumbnailPixmereFast(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {pixmereTool, "convert", "--quiet", "--force", encodedFile(),
                                      scratch("thumb-pixmere.png"), "--size", "1024x683", "--compression", "1"});
}

void BM_ThumbnailVips(benchmark::State& state)
{
    PixmereBench::timeCommand(state,
                              {"vips", "thumbnail", encodedFile(), scratch("thumb-vips.png"), "1024"});
}

void BM_ThumbnailGdal(benchmark::State& state)
{
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "PNG", "-outsize", "1024", "683",
                                      encodedFile(), scratch("thumb-gdal.png")});
}

BENCHMARK(BM_DecodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeLibjpegRgbx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeLibjpegRgbDefault)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_ThumbnailPixmere)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbnailPixmereFast)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbnailVips)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbnailGdal)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pixmereTool = PixmereBench::pixmereToolBeside(argv[0]);
    const std::string paging = scratch("jfif-paging.tmp");
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    encodedFile();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / plain libjpeg-turbo (real time, same file, same run)\n");
    reporter.ratio("decode: read descriptor / libjpeg RGBX, fast DCT", "BM_DecodeDescriptor/iterations:5",
                   "BM_DecodeLibjpegRgbx/iterations:5");
    reporter.ratio("decode: read descriptor / libjpeg RGB, default DCT", "BM_DecodeDescriptor/iterations:5",
                   "BM_DecodeLibjpegRgbDefault/iterations:5");
    reporter.ratio("thumbnail 1024x683: pixmere convert / vips thumbnail", "BM_ThumbnailPixmere/iterations:5",
                   "BM_ThumbnailVips/iterations:5");
    reporter.ratio("thumbnail 1024x683: pixmere convert / gdal_translate", "BM_ThumbnailPixmere/iterations:5",
                   "BM_ThumbnailGdal/iterations:5");
    reporter.ratio("thumbnail, pixmere --compression 1 / vips thumbnail", "BM_ThumbnailPixmereFast/iterations:5",
                   "BM_ThumbnailVips/iterations:5");
    reporter.ratio("thumbnail, pixmere --compression 1 / gdal_translate", "BM_ThumbnailPixmereFast/iterations:5",
                   "BM_ThumbnailGdal/iterations:5");
    benchmark::Shutdown();
    for (const char* name : {"thumb-pixmere.png", "thumb-vips.png", "thumb-gdal.png"})
        std::filesystem::remove(scratch(name));
    std::filesystem::remove(encodedFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
