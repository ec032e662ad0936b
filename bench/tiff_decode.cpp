// TIFF decode of a generated 10000 x 10000 RGB image, tiled 256 x 256 with Deflate and in
// uncompressed strips: through the read descriptor row by row against plain libtiff reads
// of the same file in the same run, and a 1024 x 1024 region at (5000, 5000) of the tiled
// file through the frame's direct tile reads (only the covering tiles) against
// gdal_translate -srcwin when it is installed. The closing lines give the ratios.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "codecs/tiff/tiff_codec.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Times the read path against libtiff and gdal_translate on two generated files. main opens a
// session before any benchmark runs, runs the registered functions, then looks their results up by
// name for the ratios. Each file is written on the first call of tiledFile or stripFile, which the
// benchmarks make before their timed loops, so generation stays out of the timings. Failed decodes
// and writes abort the process, while a missing gdal_translate only skips its own benchmark.
constexpr std::uint32_t kSize = 10000;

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("pixmere-bench-") + name)).string();
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Smooth gradients with a little noise, one row at a time.
void fillRow(std::uint32_t y, unsigned char* row, std::uint32_t width)
{
    // The seed depends on y alone, so a row gets the same pixels in whatever order rows are
    // produced. For y = 0 and x = 0 the three shifts give 723471715, whose low three bits are 3:
    // red is 3, green is 1 and blue is 258 & 0xFF = 2.
    std::uint32_t state = 2463534242u ^ (y * 2654435761u);
    for (std::uint32_t x = 0; x < width; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const unsigned noise = state & 7;
        row[3 * x] = static_cast<unsigned char>(((x + y) / 63 + noise) & 0xFF);
        row[3 * x + 1] = static_cast<unsigned char>((x / 31 + (noise >> 1)) & 0xFF);
        // From y = 7936 on, the unsigned subtraction wraps, and the mask still gives the value
        // modulo 256: at y = 9999, 255 - 322 becomes 189 before the noise is added.
        row[3 * x + 2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
    }
}

std::string writeFile(bool tiled)
{
    const std::string path = scratch(tiled ? "tiled.tif" : "strips.tif");
    // Classic TIFF: 300 MB fit, and BigTIFF is not recognised.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        std::abort();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<unsigned char> row(std::size_t(kSize) * 3);
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // This tag belongs to the Deflate codec, so it can be set only after the compression has
        // been chosen.
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
        // Rounds up: 10255 / 256 = 40 tiles across. The last one starts at x = 9984 and holds only
        // 16 columns of the image.
        const std::uint32_t across = (kSize + 255) / 256;
        std::vector<unsigned char> band(std::size_t(kSize) * 3 * 256);
        std::vector<unsigned char> tile(256 * 256 * 3);
        for (std::uint32_t y = 0; y < kSize; y += 256) {
            const std::uint32_t rows = std::min<std::uint32_t>(256, kSize - y);
            for (std::uint32_t r = 0; r < rows; ++r)
                fillRow(y + r, &band[std::size_t(r) * kSize * 3], kSize);
            for (std::uint32_t t = 0; t < across; ++t) {
                // The buffer is reused, so without clearing it the edge tiles would carry pixels
                // of the previous tile in their padding.
                std::fill(tile.begin(), tile.end(), 0);
                const std::uint32_t cols = std::min<std::uint32_t>(256, kSize - t * 256);
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(&tile[std::size_t(r) * 256 * 3], &band[(std::size_t(r) * kSize + t * 256) * 3], cols * 3);
                if (TIFFWriteTile(tif, tile.data(), t * 256, y, 0, 0) < 0)
                    std::abort();
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // The default strip height is worked out from the scanline size, so width, samples and bit
        // depth must be set before this call.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        for (std::uint32_t y = 0; y < kSize; ++y) {
            fillRow(y, row.data(), kSize);
            if (TIFFWriteScanline(tif, row.data(), y, 0) != 1)
                std::abort();
        }
    }
    // Closing writes out the directory; until then the file cannot be read back.
    TIFFClose(tif);
    return path;
}

const std::string& tiledFile()
{
    // The static initialiser runs once per process, so later benchmarks and the cleanup in main
    // get the same path without writing the file again.
    static const std::string path = writeFile(true);
    return path;
}

const std::string& stripFile()
{
    static const std::string path = writeFile(false);
    return path;
}

void throughDescriptor(benchmark::State& state, const std::string& path)
{
    const TiffFormatCodec codec(1);
    const Imgo::FileSpecifier specifier = pathOf(path);
    for (auto _ : state) {
        // Built inside the loop, so opening the file and parsing its header count towards each
        // iteration, as they do in throughLibtiff.
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        // Bits used, not bits stored: a provider may pad its pixels, which is why the row buffer
        // below is sized from bytesPerRow rather than from width * 3.
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 24)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

// Plain libtiff: every tile or strip decoded once into one buffer.
void throughLibtiff(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        // The "m" turns off memory mapping, so libtiff fetches the data with ordinary reads.
        TIFF* tif = TIFFOpen(path.c_str(), "rm");
        if (tif == nullptr)
            std::abort();
        const bool tiled = TIFFIsTiled(tif) != 0;
        // Sized for a full tile or strip. A shorter last strip fits as well, so one buffer serves
        // the whole file.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
        const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (std::uint32_t i = 0; i < count; ++i) {
            // A size of -1 asks for the whole decoded tile or strip; a negative result is an
            // error.
            const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), -1)
                                       : TIFFReadEncodedStrip(tif, i, buffer.data(), -1);
            if (got < 0)
                std::abort();
            benchmark::DoNotOptimize(buffer.data());
        }
        TIFFClose(tif);
    }
}

void BM_TiledDescriptor(benchmark::State& state) { throughDescriptor(state, tiledFile()); }
void BM_TiledLibtiff(benchmark::State& state) { throughLibtiff(state, tiledFile()); }
void BM_StripsDescriptor(benchmark::State& state) { throughDescriptor(state, stripFile()); }
void BM_StripsLibtiff(benchmark::State& state) { throughLibtiff(state, stripFile()); }

// The region through the tiles that cover it, as a tiled host reads it.
void BM_RegionTiles(benchmark::State& state)
{
    const TiffFormatCodec codec(1);
    const Imgo::FileSpecifier specifier = pathOf(tiledFile());
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        // Declared after the file, so the frame is destroyed first at the end of each iteration.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        // Tile reads go through the concrete TIFF frame type. The size check guards the fixed 256
        // in the buffer and in the index arithmetic below.
        auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
        if (tiles == nullptr || tiles->tileSize() != 256)
            std::abort();
        std::vector<unsigned char> tile(256 * 256 * 4);
        // Rows and columns both run from 5000 / 256 = 19 to 6023 / 256 = 23, so 25 tiles are
        // decoded. Each overwrites the last in the same buffer; the region is not cropped or
        // assembled.
        for (int r = 5000 / 256; r <= (5000 + 1023) / 256; ++r)
            for (int c = 5000 / 256; c <= (5000 + 1023) / 256; ++c)
                if (!tiles->readTile(r, c, tile.data()))
                    std::abort();
        benchmark::DoNotOptimize(tile.data());
    }
}

void BM_RegionGdalTranslate(benchmark::State& state)
{
    // The shell's own lookup decides whether the tool exists, before tiledFile() is called and
    // before any timing.
    if (std::system("command -v gdal_translate >/dev/null 2>&1") != 0) {
        state.SkipWithError("gdal_translate is not installed");
        return;
    }
    const std::string out = scratch("region.tif");
    const std::string command =
        "gdal_translate -q -srcwin 5000 5000 1024 1024 '" + tiledFile() + "' '" + out + "' >/dev/null 2>&1";
    // Each iteration starts a new process, so its time includes program start and writing the
    // output file as well as decoding.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    std::filesystem::remove(out);
}

}  // namespace

// A fixed iteration count becomes part of the reported name, as in
// "BM_TiledDescriptor/iterations:3". Changing a count here means changing the matching strings in
// main.
BENCHMARK(BM_TiledDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TiledLibtiff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StripsDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StripsLibtiff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegionTiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RegionGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = scratch("tiff-paging.tmp");
    // The session must exist before the benchmarks use the codec and descriptors, and it is
    // deleted only after they have finished.
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same file, same run)\n");
    // Times are divided, first by second, so a value below 1 means the first side was faster.
    reporter.ratio("tiled Deflate: read descriptor / libtiff", "BM_TiledDescriptor/iterations:3",
                   "BM_TiledLibtiff/iterations:3");
    reporter.ratio("strips: read descriptor / libtiff", "BM_StripsDescriptor/iterations:3",
                   "BM_StripsLibtiff/iterations:3");
    reporter.ratio("region: covering tiles / gdal_translate", "BM_RegionTiles/iterations:5",
                   "BM_RegionGdalTranslate/iterations:5");
    benchmark::Shutdown();
    std::filesystem::remove(tiledFile());
    std::filesystem::remove(stripFile());
    deleteIMGOSession();
    // Removed after the session that was given this path has been deleted.
    std::filesystem::remove(paging);
    return 0;
}
