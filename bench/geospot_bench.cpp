// Band-interleaved reading: every row of 10000 x 10000 three-band 8-bit BIL, BIP and BSQ
// files through the composite RGB frame, against gdalinfo -checksum of the same file
// and, for BIP, vips rawload, in the same run (files in the page cache). The closing
// lines give the ratios. PIXMERE_BENCH_SPOT_SIZE sets another edge length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/geospot/geospot_codec.h"
#include "image/data_buffer.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Writes three rasters with the same pixels in different sample layouts, then times reading each
// through the codec's composite frame against outside tools on the same file. The edge length is
// taken from the environment once and kept, so the writer, the row buffers, the size checks and
// the vips arguments agree on it. Each benchmark first reads its file through once, outside the
// timed part, to warm the page cache. main creates the session before the benchmarks run and
// removes rasters and headers after the ratios are printed.
int edge()
{
    static const int size = int(PixmereBench::environmentValue("PIXMERE_BENCH_SPOT_SIZE", 10000, 16, 40000));
    return size;
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// name.<layout> with its header; samples from the shared test pattern.
std::string writeRaster(const std::string& layout)
{
    const int n = edge();
    const std::string base = PixmereBench::scratchPath("pixmere-bench-spot-" + layout + "-");
    const std::string data = base + "." + layout;
    {
        // The inner scope closes the header before the raster is written. Header and raster share
        // a base name and differ only in extension, which the clean-up in main relies on.
        std::ofstream header(base + ".hdr", std::ios::binary);
        header << "BYTEORDER I\nLAYOUT " << layout << "\nNROWS " << n << "\nNCOLS " << n
               << "\nNBANDS 3\nNBITS 8\nPIXELTYPE UNSIGNEDINT\n";
    }
    std::ofstream out(data, std::ios::binary);
    // Holds one line of all three bands; the BSQ branch uses only its first n bytes.
    std::vector<unsigned char> row(std::size_t(n) * 3);
    auto sample = [](int k, int x, int y) {
        // Band k is byte k of the pattern value counted from the low end: for 0xAABBCC, band 0 is
        // 0xCC and band 2 is 0xAA.
        return static_cast<unsigned char>(PixmereBench::patternPixel(x, y) >> (8 * k));
    };
    if (layout == "bsq") {
        // Band is the outermost loop, so the file holds three whole planes of n * n bytes, one
        // after the other.
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x)
                    row[std::size_t(x)] = sample(k, x, y);
                out.write(reinterpret_cast<const char*>(row.data()), n);
            }
    } else {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < 3; ++k) {
                    // BIP puts a pixel's samples side by side, BIL puts a whole line of each band
                    // in turn. With n = 10000, the sample for x = 2, k = 1 goes to byte 7 in BIP
                    // and byte 10002 in BIL.
                    if (layout == "bip")
                        row[std::size_t(x) * 3 + std::size_t(k)] = sample(k, x, y);
                    else
                        row[std::size_t(k) * std::size_t(n) + std::size_t(x)] = sample(k, x, y);
                }
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    }
    if (!out)
        std::abort();
    return data;
}

const std::string& rasterFile(const std::string& layout)
{
    // The first call writes all three files, whichever layout is asked for. That call comes from
    // warm when a benchmark runs, so generation stays out of the timed loops.
    static const std::string bil = writeRaster("bil");
    static const std::string bip = writeRaster("bip");
    static const std::string bsq = writeRaster("bsq");
    // Any name other than "bil" or "bip" yields the BSQ file.
    return layout == "bil" ? bil : layout == "bip" ? bip : bsq;
}

void warm(const std::string& layout)
{
    std::ifstream in(rasterFile(layout), std::ios::binary);
    std::vector<char> chunk(1 << 20);
    // The final short read sets the fail state but still has gcount above zero, so it is accepted
    // and the next read ends the loop. 300,000,000 bytes take 286 full chunks and one short one. A
    // file that can't be opened ends it at once.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
    }
}

void readComposite(benchmark::State& state, const std::string& layout)
{
    warm(layout);
    GeospotFormatCodec codec;
    const Imgo::FileSpecifier file = pathOf(rasterFile(layout));
    // Four bytes per pixel although the file stores three samples: 40000 bytes a row at the
    // default edge.
    std::vector<unsigned char> pixels(std::size_t(edge()) * 4);
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame ? frame->newRowIterator() : nullptr);
        // Besides a failed open, this stops the run if frame 0 isn't the four-byte composite; a
        // single 8-bit band, for instance, would report edge() bytes per row.
        if (!rows || rows->bytesPerRow() != edge() * 4)
            std::abort();
        Imgo::StaticBuffer buffer(pixels.data(), rows->bytesPerRow());
        rows->start();
        for (int y = 0; y < edge(); ++y) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(pixels.data());
            rows->nextRow();
        }
        rows->finish();
    }
}

void checksum(benchmark::State& state, const std::string& layout)
{
    warm(layout);
    // Computing the checksums makes gdalinfo read the pixels, and it leaves no output image to
    // remove.
    PixmereBench::timeCommand(state, {"gdalinfo", "-checksum", rasterFile(layout)});
}

void BM_BilComposite(benchmark::State& state) { readComposite(state, "bil"); }
void BM_BilGdalChecksum(benchmark::State& state) { checksum(state, "bil"); }
void BM_BipComposite(benchmark::State& state) { readComposite(state, "bip"); }
void BM_BipGdalChecksum(benchmark::State& state) { checksum(state, "bip"); }
void BM_BsqComposite(benchmark::State& state) { readComposite(state, "bsq"); }
void BM_BsqGdalChecksum(benchmark::State& state) { checksum(state, "bsq"); }

void BM_BipVipsRawload(benchmark::State& state)
{
    warm("bip");
    const std::string out = PixmereBench::scratchPath("pixmere-bench-spot-vips-") + ".v";
    // A raw load reads no header, so width, height and band count must be passed. It expects
    // samples interleaved by pixel, which is why only the BIP file is used.
    PixmereBench::timeCommand(state, {"vips", "rawload", rasterFile("bip"), out, std::to_string(edge()),
                                      std::to_string(edge()), "3"});
    std::filesystem::remove(out);
}

}  // namespace

// The registered names gain "/iterations:3", and the ratio calls look runs up under exactly that
// text.
BENCHMARK(BM_BilComposite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BilGdalChecksum)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BipComposite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BipGdalChecksum)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BipVipsRawload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BsqComposite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BsqGdalChecksum)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-spot-paging-") + ".tmp";
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same file, same run)\n");
    reporter.ratio("BIL composite / gdalinfo -checksum", "BM_BilComposite/iterations:3",
                   "BM_BilGdalChecksum/iterations:3");
    reporter.ratio("BIP composite / gdalinfo -checksum", "BM_BipComposite/iterations:3",
                   "BM_BipGdalChecksum/iterations:3");
    // The BIP composite run is used twice, against gdalinfo above and against vips here.
    reporter.ratio("BIP composite / vips rawload", "BM_BipComposite/iterations:3",
                   "BM_BipVipsRawload/iterations:3");
    reporter.ratio("BSQ composite / gdalinfo -checksum", "BM_BsqComposite/iterations:3",
                   "BM_BsqGdalChecksum/iterations:3");
    benchmark::Shutdown();
    for (const char* layout : {"bil", "bip", "bsq"}) {
        const std::string data = rasterFile(layout);
        std::filesystem::remove(data);
        // Each layout's extension is four characters with its dot, so cutting four leaves the base
        // name shared with the header.
        std::filesystem::remove(data.substr(0, data.size() - 4) + ".hdr");
    }
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
