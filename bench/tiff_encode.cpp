// TIFF encode of a generated 10000 x 10000 RGB image as 256 x 256 tiles with Deflate:
// through the write descriptor (rows from a provider, as a host writes) against plain
// libtiff tile writes of the same pixels, and against gdal_translate and vips tiffsave
// of an uncompressed copy when they are installed (their times include reading that
// copy). The closing lines give the ratios.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/file_write_descriptor.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_properties.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Times writing the same generated picture through the write descriptor, through libtiff directly
// and through two command-line tools. The first two produce their pixels inside the timed loop
// with the same fillRow, so both carry that cost. The tools instead read an uncompressed file that
// plainFile writes once, ahead of their loops. RatioReporter keeps each successful run's time by
// name, and main prints the ratios from it after all benchmarks have run, then deletes the session
// and the leftover files.
constexpr std::uint32_t kSize = 10000;
constexpr std::uint32_t kTile = 256;

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("pixmere-bench-") + name)).string();
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Smooth gradients with a little noise; pixel stride 3 or 4 bytes.
void fillRow(std::uint32_t y, unsigned char* row, std::uint32_t width, int stride)
{
    // Seeding from y alone makes each row reproducible, so the 3-byte and 4-byte layouts carry
    // identical colours for every writer.
    std::uint32_t state = 2463534242u ^ (y * 2654435761u);
    for (std::uint32_t x = 0; x < width; ++x, row += stride) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const unsigned noise = state & 7;
        row[0] = static_cast<unsigned char>(((x + y) / 63 + noise) & 0xFF);
        row[1] = static_cast<unsigned char>((x / 31 + (noise >> 1)) & 0xFF);
        row[2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
        // The fourth byte is padding in the 4-byte layout; it is set so that the row holds no
        // stale data.
        if (stride == 4)
            row[3] = 0;
    }
}

// Supplies the picture as a row source without holding it in memory. The row counter is its only
// changing state and cannot be rewound, so one object serves one pass and BM_Descriptor makes a
// new one for every frame.
class GeneratedRows : public Imgo::RowProviderInterface {
public:
    // Writes kSize * 4 = 40000 bytes, so the caller's buffer must hold at least bytesPerRow()
    // bytes.
    void getNextRow(Imgo::DataBuffer& row) override { fillRow(row_++, row.data(), kSize, 4); }
    // Falls from 10000 to 0 as rows are taken; a reader stops at 0.
    int rowsRemaining() override { return static_cast<int>(kSize - row_); }
    Imgo::Size size() override { return Imgo::Size(static_cast<int>(kSize), static_cast<int>(kSize)); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    // Reports the full row as a single span on every call, which agrees with numSpans() and leaves
    // restartSpans() nothing to reset.
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = static_cast<int>(kSize);
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return static_cast<int>(kSize * 4); }
    bool isValid() const override { return true; }

private:
    // 24 bits of colour per pixel, although rows are laid out with a stride of 4 bytes.
    // dataModel() returns a reference to this member, so it is valid only as long as the provider
    // lives.
    Imgo::RgbModel model_{24};
    std::uint32_t row_ = 0;
};

void BM_Descriptor(benchmark::State& state)
{
    const std::string path = scratch("encode-ours.tif");
    const TiffFormatCodec codec(1);
    for (auto _ : state) {
        // Each iteration starts without an output file, so none of them writes over the previous
        // result.
        std::filesystem::remove(path);
        Imgo::FileWriteDescriptor writer(&codec);
        if (!writer.setFileSpecifier(pathOf(path)))
            std::abort();
        auto* rows = new GeneratedRows;
        // The frame is described first, then receives its compression and tile layout, and only
        // then its rows.
        writer.createImageFrame(rows->dataModel(), rows->size());
        TiffDataOrganization tiles(TiffDataOrganization::Tiles, 16);
        tiles.setTileDimensions(int(kTile), int(kTile));
        TiffCompression deflate(24, PHOTOMETRIC_RGB, 3, TiffCompressionType::Deflate, false, false);
        // The || chain keeps the order: rows are written only if both properties were accepted.
        // Any result other than 1 from writeImageFrame ends the run.
        if (!writer.setProperty(&deflate) || !writer.setProperty(&tiles) || writer.writeImageFrame(rows) != 1)
            std::abort();
        // Closing inside the loop puts the work of finishing the file into the measured time, as
        // TIFFClose does in BM_Libtiff.
        writer.closeFile();
    }
    std::filesystem::remove(path);
}

void BM_Libtiff(benchmark::State& state)
{
    const std::string path = scratch("encode-libtiff.tif");
    // One band is a full row of tiles: 256 rows of 30000 bytes, 7680000 bytes in all. It is
    // allocated once, outside the timed loop.
    std::vector<unsigned char> band(std::size_t(kSize) * 3 * kTile);
    std::vector<unsigned char> tile(std::size_t(kTile) * kTile * 3);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (tif == nullptr)
            std::abort();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // No Deflate level is set here, so libtiff uses its default one.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        const std::uint32_t across = (kSize + kTile - 1) / kTile;
        for (std::uint32_t y = 0; y < kSize; y += kTile) {
            // The last band starts at y = 9984 and has 10000 - 9984 = 16 rows; the rest of its
            // tiles stays zero.
            const std::uint32_t rows = std::min(kTile, kSize - y);
            for (std::uint32_t r = 0; r < rows; ++r)
                fillRow(y + r, &band[std::size_t(r) * kSize * 3], kSize, 3);
            for (std::uint32_t t = 0; t < across; ++t) {
                std::fill(tile.begin(), tile.end(), 0);
                const std::uint32_t x = t * kTile;
                // Bytes to copy per tile row: 768 for a full tile, but 16 * 3 = 48 in the last
                // column, where x = 9984. Copying 768 there would run into the next row of the
                // band.
                const std::size_t bytes = std::size_t(std::min(kTile, kSize - x)) * 3;
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(&tile[std::size_t(r) * kTile * 3], &band[std::size_t(r) * kSize * 3 + x * 3], bytes);
                // The tile index comes from pixel coordinates: with 40 tiles across, x = 256 and y
                // = 256 give tile 41. The full tile size is passed for edge tiles too, since TIFF
                // stores them padded.
                if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(),
                                         static_cast<tmsize_t>(tile.size())) < 0)
                    std::abort();
            }
        }
        TIFFClose(tif);
    }
    std::filesystem::remove(path);
}

// An uncompressed copy for the other tools to read.
const std::string& plainFile()
{
    // The lambda is called at once to initialise the static, so the file is written a single time
    // and shared by both tool benchmarks.
    static const std::string path = [] {
        const std::string p = scratch("encode-plain.tif");
        TIFF* tif = TIFFOpen(p.c_str(), "w");
        if (tif == nullptr)
            std::abort();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // No compression tag is set, which libtiff treats as uncompressed. Strips of 16 rows hold
        // 480000 bytes each.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<unsigned char> row(std::size_t(kSize) * 3);
        for (std::uint32_t y = 0; y < kSize; ++y) {
            fillRow(y, row.data(), kSize, 3);
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                std::abort();
        }
        TIFFClose(tif);
        return p;
    }();
    return path;
}

// Expects a command that is complete except for its output path, which is appended in quotes as
// the last argument. A missing tool skips the benchmark, while a tool that fails aborts the whole
// run.
void runTool(benchmark::State& state, const char* tool, const std::string& command)
{
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("not installed");
        return;
    }
    // Both callers have already created the copy while building their command, so this returns the
    // stored path; it keeps the file's creation ahead of the timed loop in any case.
    plainFile();
    const std::string out = scratch("encode-tool.tif");
    for (auto _ : state) {
        std::filesystem::remove(out);
        if (std::system((command + " '" + out + "' >/dev/null 2>&1").c_str()) != 0)
            std::abort();
    }
    std::filesystem::remove(out);
}

void BM_GdalTranslate(benchmark::State& state)
{
    runTool(state, "gdal_translate",
            "gdal_translate -q -co TILED=YES -co COMPRESS=DEFLATE -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 '" +
                plainFile() + "'");
}

void BM_Vips(benchmark::State& state)
{
    runTool(state, "vips",
            "vips tiffsave '" + plainFile() + "' --tile --tile-width 256 --tile-height 256 --compression deflate");
}

// Passes results on to the normal console output and also keeps them, so that ratio() can compare
// runs once all have finished.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Runs that ended in an error, such as a tool that is not installed, are left out of the
        // map. The stored time is per iteration in the benchmark's own unit, so the "ms" printed
        // by ratio() relies on every registration using kMillisecond.
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& ours, const std::string& theirs) const
    {
        const auto a = times.find(ours);
        const auto b = times.find(theirs);
        // If either side is missing, nothing is printed for the pair. Otherwise 1500 ms against
        // 2000 ms prints 0.750, and below 1 means the first side was faster.
        if (a != times.end() && b != times.end() && b->second > 0)
            std::printf("  %-44s %9.1f ms vs %9.1f ms  ratio %.3f\n", what, a->second, b->second, a->second / b->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

// The count is added to the run's name as "/iterations:2", and the lookups in main must spell it
// the same way.
BENCHMARK(BM_Descriptor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Vips)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = scratch("tiff-encode-paging.tmp");
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same pixels, same run)\n");
    reporter.ratio("tiled Deflate: write descriptor / libtiff", "BM_Descriptor/iterations:2",
                   "BM_Libtiff/iterations:2");
    reporter.ratio("tiled Deflate: write descriptor / gdal", "BM_Descriptor/iterations:2",
                   "BM_GdalTranslate/iterations:2");
    reporter.ratio("tiled Deflate: write descriptor / vips", "BM_Descriptor/iterations:2", "BM_Vips/iterations:2");
    benchmark::Shutdown();
    // Uses the path rather than plainFile(), which would write the file just to delete it if no
    // tool benchmark had run. Removing a file that does not exist is not an error.
    std::filesystem::remove(scratch("encode-plain.tif"));
    deleteIMGOSession();
    std::filesystem::remove(paging);
}
