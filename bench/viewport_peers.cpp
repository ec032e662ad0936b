// A screen-sized viewport of a big tiled TIFF: a 1920 x 1080 window showing a region at
// 1/8 scale (15360 x 8640 image pixels), written as a PNG by whole commands in the same
// run: `pixmere view` (its default Lanczos3 kernel) against `gdal_translate -srcwin ...
// -outsize -r average` and vips (crop, then its default resize). The TIFF is written
// first through the write descriptor (RGB, 256 x 256 tiles; not timed) and removed at the
// end. Peers that are not installed are skipped; the closing lines give the ratios and
// how far the commands' pictures differ.
//   PIXMERE_BENCH_VIEWPORT_SIDE  the image's side (default 20000)
//   PIXMERE_BENCH_VIEWPORT_JPEG  1: JPEG-compressed tiles (default 0: Deflate)
//   PIXMERE_BENCH_VIEWPORT_RUNS  runs of each command (default 3)
// Each command's peak resident memory is its own (wait4), in MiB.
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_properties.h"
#include "image/color/color_model.h"
#include "runtime/exceptions.h"

namespace {

using PixmereBench::RunReporter;

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kShrink = 8;
constexpr int kTile = 256;

int side()
{
    return static_cast<int>(PixmereBench::environmentValue("PIXMERE_BENCH_VIEWPORT_SIDE", 20000, 16000, 100000));
}
bool jpegTiles()
{
    return PixmereBench::environmentValue("PIXMERE_BENCH_VIEWPORT_JPEG", 0, 0, 1) == 1;
}

std::string scratchDirectory()
{
    static const std::string path = [] {
        const std::string p = PixmereBench::scratchPath("pixmere-viewport-");
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

// Gradients with a little noise, like a scanned map or photograph.
class GradientRows : public PixmereBench::WholeRows<Imgo::RgbModel> {
public:
    explicit GradientRows(int side) : WholeRows(Imgo::Size(side, side), 24) {}
    void getNextRow(Imgo::DataBuffer& row) override
    {
        const auto y = static_cast<std::uint32_t>(next_++);
        std::uint32_t state = 2463534242u ^ (y * 2654435761u);
        unsigned char* p = row.data();
        for (int x = 0; x < size_.width; ++x, p += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const unsigned noise = state & 7;
            const auto ux = static_cast<std::uint32_t>(x);
            p[0] = static_cast<unsigned char>(((ux + y) / 63 + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((ux / 31 + (noise >> 1)) & 0xFF);
            p[2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
            p[3] = 0;
        }
    }
};

const std::string& tiledFile()
{
    static const std::string path = [] {
        const std::string p = scratchDirectory() + "/big.tif";
        const auto start = std::chrono::steady_clock::now();
        const TiffFormatCodec codec(1);
        Imgo::FileWriteDescriptor writer(&codec);
        if (!writer.setFileSpecifier(Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(p)),
                                                         Imgo::FileSpecifier::FilePath)))
            std::abort();
        auto* rows = new GradientRows(side());
        writer.createImageFrame(rows->dataModel(), rows->size());
        TiffDataOrganization tiles(TiffDataOrganization::Tiles, 16);
        tiles.setTileDimensions(kTile, kTile);
        TiffCompression compression(24, PHOTOMETRIC_RGB, 3,
                                    jpegTiles() ? TiffCompressionType::Jpeg : TiffCompressionType::Deflate, false,
                                    false);
        if (!writer.setProperty(&compression) || !writer.setProperty(&tiles) || writer.writeImageFrame(rows) != 1)
            std::abort();
        writer.closeFile();
        std::printf("%d x %d RGB, 256 x 256 %s tiles: %.0f MiB, written in %.1f s (not timed)\n", side(), side(),
                    jpegTiles() ? "JPEG" : "Deflate", double(std::filesystem::file_size(p)) / 1048576.0,
                    PixmereBench::seconds(start));
        return p;
    }();
    return path;
}

// The region shown: 15360 x 8640 image pixels in the middle of the image.
int regionX() { return (side() - kViewWidth * kShrink) / 2; }
int regionY() { return (side() - kViewHeight * kShrink) / 2; }

// The file is written before the first command runs, outside its timing.
void runTool(benchmark::State& state, const std::vector<std::string>& argv)
{
    tiledFile();
    PixmereBench::timeCommand(state, argv);
}

std::string pixmereTool;

void BM_PixmereView(benchmark::State& state)
{
    const double scale = 1.0 / kShrink;
    const std::string origin = std::to_string(-regionX() * scale) + "," + std::to_string(-regionY() * scale);
    runTool(state, {pixmereTool, "view", "--quiet", "--force", tiledFile(), scratchDirectory() + "/pixmere.png",
                    "--size", std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight), "--scale",
                    std::to_string(scale), "--origin", origin});
}

void BM_GdalTranslate(benchmark::State& state)
{
    runTool(state, {"gdal_translate", "-q", "-of", "PNG", "-r", "average", "-srcwin", std::to_string(regionX()),
                    std::to_string(regionY()), std::to_string(kViewWidth * kShrink),
                    std::to_string(kViewHeight * kShrink), "-outsize", std::to_string(kViewWidth),
                    std::to_string(kViewHeight), tiledFile(), scratchDirectory() + "/gdal.png"});
}

// The vips command line has no crop-and-resize in one command: the crop goes to an
// uncompressed .v file in memory (/dev/shm), which the resize reads.
void BM_Vips(benchmark::State& state)
{
    const std::string middle =
        (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm/pixmere-viewport-") + std::to_string(getpid())
                                             : scratchDirectory() + "/crop") +
        ".v";
    if (!PixmereBench::installed("vips")) {
        state.SkipWithError("not installed");
        return;
    }
    const std::string crop = "vips crop '" + tiledFile() + "' '" + middle + "' " + std::to_string(regionX()) + " " +
                             std::to_string(regionY()) + " " + std::to_string(kViewWidth * kShrink) + " " +
                             std::to_string(kViewHeight * kShrink);
    const std::string resize =
        "vips resize '" + middle + "' '" + scratchDirectory() + "/vips.png' " + std::to_string(1.0 / kShrink);
    runTool(state, {"sh", "-c", crop + " && " + resize + "; status=$?; rm -f '" + middle + "'; exit $status"});
}

// The colours of a PNG a command wrote, three bytes a pixel; empty when it cannot be read.
std::vector<unsigned char> colours(const std::string& path, Imgo::Size& size)
{
    std::vector<unsigned char> out;
    if (!std::filesystem::exists(path))
        return out;
    try {
        const PngFormatCodec png;
        Imgo::FileReadDescriptor file(
            Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath), &png);
        std::unique_ptr<Imgo::RowProviderInterface> rows(file.read());
        if (rows == nullptr)
            return out;
        size = rows->size();
        Imgo::DataBuffer row(rows->bytesPerRow());
        const int stride = size.width > 0 ? rows->bytesPerRow() / size.width : 0;
        if (stride < 3)
            return {};
        for (int y = 0; y < size.height; ++y) {
            rows->getNextRow(row);
            for (int x = 0; x < size.width; ++x)
                out.insert(out.end(), row.data() + x * stride, row.data() + x * stride + 3);
        }
    } catch (Imgo::IMGOException* e) {
        delete e;
        out.clear();
    }
    return out;
}

// That the commands showed the same pixels: the mean and largest difference of the colours.
void compareOutputs()
{
    Imgo::Size oursSize, theirSize;
    const std::vector<unsigned char> ours = colours(scratchDirectory() + "/pixmere.png", oursSize);
    for (const char* name : {"gdal", "vips"}) {
        const std::vector<unsigned char> theirs = colours(scratchDirectory() + "/" + name + ".png", theirSize);
        if (ours.empty() || theirs.size() != ours.size())
            continue;
        double sum = 0;
        int largest = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(int(ours[i]) - int(theirs[i]));
            sum += d;
            largest = std::max(largest, d);
        }
        std::printf("  pixmere view against %s: mean difference %.2f levels, largest %d\n", name,
                    sum / double(ours.size()), largest);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pixmereTool = PixmereBench::pixmereToolBeside(argv[0]);
    if (PixmereBench::openScratchSession("viewport") == nullptr)
        return 1;
    const int runs = static_cast<int>(PixmereBench::environmentValue("PIXMERE_BENCH_VIEWPORT_RUNS", 3, 1, 20));
    for (auto* b : {benchmark::RegisterBenchmark("pixmere view", BM_PixmereView),
                    benchmark::RegisterBenchmark("gdal_translate", BM_GdalTranslate),
                    benchmark::RegisterBenchmark("vips crop+resize", BM_Vips)})
        b->Iterations(runs)->UseRealTime()->Unit(benchmark::kMillisecond);
    tiledFile();
    RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string label = std::string(jpegTiles() ? "JPEG" : "Deflate") + " " + std::to_string(side()) +
                              "^2, 1920x1080 at 1/8: pixmere view / ";
    const std::string suffix = "/iterations:" + std::to_string(runs) + "/real_time";
    std::printf("\nours / the other (real time, same file, same run)\n");
    reporter.ratio((label + "gdal").c_str(), "pixmere view" + suffix, "gdal_translate" + suffix, 56);
    reporter.ratio((label + "vips").c_str(), "pixmere view" + suffix, "vips crop+resize" + suffix, 56);
    compareOutputs();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchDirectory());
    deleteIMGOSession();
}
