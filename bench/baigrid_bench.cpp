// Binary grid reading of generated 8192 x 8192 coverages: every row of one made of
// run-length tiles (16-bit values) and of one made of raw float tiles, through the
// frame's row iterator, each against gdal_translate -of EHdr of the same coverage in the
// same run. The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/baigrid/baigrid_codec.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

// Builds two synthetic coverage folders byte by byte and times reading them in full against an
// external command. The byte helpers assemble the big-endian files in memory, and writeCoverage
// lays out the folder while a callback supplies the contents of each tile. Each folder is built on
// first use, before the timed loop, and shared by the in-process benchmark and its command-line
// peer. The ratios come from the times the reporter kept, after which the folders are removed.
constexpr int kSize = 8192;
// Both sizes must divide kSize evenly, because the tile counts come from plain division: 32 tiles
// across and 2048 down, 65536 in all, with 1024 cells each.
constexpr int kTileWidth = 256, kTileHeight = 4;

using Bytes = std::vector<unsigned char>;

// Appends the most significant byte first, so 0x0000270A becomes 00 00 27 0A.
void be32(Bytes& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

// Keeps only the low 16 bits; a larger value loses its upper part without notice.
void be16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void be64(Bytes& out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    be32(out, std::uint32_t(bits >> 32));
    be32(out, std::uint32_t(bits));
}

// Overwrites four bytes in place where be32 appends, so the buffer must already reach at + 4.
void put32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        std::abort();
}

// A coverage folder whose tile (tx, ty) is made by tile(tx, ty, data).
template <class MakeTile>
std::string writeCoverage(const std::string& name, int cellType, double minimum, double maximum, MakeTile tile)
{
    const std::string folder = PixmereBench::scratchPath(name);
    std::filesystem::create_directories(folder);
    const int perRow = kSize / kTileWidth, perColumn = kSize / kTileHeight;
    // The last field written below starts at 304 and takes four bytes, which fills the 308
    // exactly.
    Bytes header(308, 0);
    // Eight bytes are the seven characters and the terminating zero.
    std::memcpy(header.data(), "GRID1.2", 8);
    put32(header, 16, std::uint32_t(cellType));
    Bytes cell;
    be64(cell, 30.0);
    // The same eight bytes go in twice, for a cell size of 30 in both directions.
    std::memcpy(header.data() + 256, cell.data(), 8);
    std::memcpy(header.data() + 264, cell.data(), 8);
    put32(header, 288, std::uint32_t(perRow));
    put32(header, 292, std::uint32_t(perColumn));
    put32(header, 296, kTileWidth);
    put32(header, 300, 1);
    put32(header, 304, kTileHeight);
    writeFile(folder + "/hdr.adf", header);
    Bytes bounds, statistics;
    // Lower left corner, then upper right: 30 * 8192 adds 245760 to each, giving 745760 and
    // 4245760.
    for (double v : {500000.0, 4000000.0, 500000.0 + 30.0 * kSize, 4000000.0 + 30.0 * kSize})
        be64(bounds, v);
    for (double v : {minimum, maximum, 0.0, 1.0})
        be64(statistics, v);
    writeFile(folder + "/dblbnd.adf", bounds);
    writeFile(folder + "/sta.adf", statistics);
    const unsigned char magic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
    // Both files start with a 100-byte header that is filled in here and at the end; tiles and
    // index entries are appended after it.
    Bytes data(100, 0), index(100, 0), body;
    std::memcpy(data.data(), magic, 6);
    std::memcpy(index.data(), magic, 6);
    for (int ty = 0; ty < perColumn; ++ty) {
        for (int tx = 0; tx < perRow; ++tx) {
            // The buffer is reused, so it must be emptied before a callback that only appends.
            body.clear();
            tile(tx, ty, body);
            // Offsets and sizes are counted in 16-bit words, so an odd body gets a padding byte.
            // This also keeps data.size() even for the next offset.
            if (body.size() % 2)
                body.push_back(0);
            // The offset is taken before the tile is appended and so points at its size word. The
            // first tile starts at word 50; after a float tile of 4096 bytes the second starts at
            // (100 + 2 + 4096) / 2 = 2099.
            be32(index, std::uint32_t(data.size() / 2));
            be32(index, std::uint32_t(body.size() / 2));
            // The size in front of the tile has only 16 bits, so a body may hold at most 65535
            // words.
            be16(data, std::uint32_t(body.size() / 2));
            data.insert(data.end(), body.begin(), body.end());
        }
    }
    // The total lengths are known only now, so they are patched into the headers, again in words.
    // The index comes to (100 + 65536 * 8) / 2 = 262194.
    put32(data, 24, std::uint32_t(data.size() / 2));
    put32(index, 24, std::uint32_t(index.size() / 2));
    writeFile(folder + "/w001001.adf", data);
    writeFile(folder + "/w001001x.adf", index);
    return folder;
}

// Terrain-like runs: 16-bit values (type 240) in runs of 3 to 40 cells.
const std::string& runLengthCoverage()
{
    static const std::string folder =
        writeCoverage("pixmere-bench-aig-rle-", 1, -30000, 30000, [](int tx, int ty, Bytes& t) {
            // The last two bytes are the minimum in two's complement: 0x8AD0 is 35536, or 65536 -
            // 30000.
            t = {240, 2, 0x8A, 0xD0};  // minimum -30000
            int k = 0, i = tx * 7 + ty * 3;
            while (k < kTileWidth * kTileHeight) {
                // The last run is cut to the cells left, so the runs cover exactly 1024 cells; it
                // may be shorter than 3. The longest, 40, fits the single count byte.
                const int run = std::min(3 + (i * 13) % 38, kTileWidth * kTileHeight - k);
                t.push_back(static_cast<unsigned char>(run));
                // Values are stored relative to the tile minimum, so 30000 to 49999 stand for
                // cells of 0 to 19999. In tile (0, 0) the first run is 3 cells of 0 and the second
                // 16 cells of 5.
                be16(t, std::uint32_t(30000 + ((tx * 97 + ty * 31 + i * 5) % 20000)));
                k += run;
                ++i;
            }
        });
    return folder;
}

const std::string& floatCoverage()
{
    static const std::string folder =
        writeCoverage("pixmere-bench-aig-float-", 2, -500, 4000, [](int tx, int ty, Bytes& t) {
            for (int k = 0; k < kTileWidth * kTileHeight; ++k) {
                // Values stay between 1000 and about 3999.9, inside the range given for the
                // statistics. Cell 1 of tile (0, 0) is about 1000.7.
                const float v = 1000.0f + float((tx * 131 + ty * 17 + k * 7) % 30000) * 0.1f;
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                be32(t, bits);
            }
        });
    return folder;
}

void readAllRows(benchmark::State& state, const std::string& folder)
{
    const BAIGridFormatCodec codec;
    const Imgo::FileSpecifier specifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(folder)),
                                        Imgo::FileSpecifier::FilePath);
    for (auto _ : state) {
        // Opening the coverage is part of each timed pass, as it is for the command.
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        if (!frame)
            std::abort();
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        std::vector<unsigned char> row(std::size_t(rows->bytesPerRow()));
        // The buffer writes into row, so row must keep its size and outlive it.
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        rows->start();
        for (int y = 0; y < rows->numRows(); ++y) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(row.data());
            rows->nextRow();
        }
        rows->finish();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize);
}

void gdalTranslate(benchmark::State& state, const std::string& folder)
{
    // The output lies beside the coverage folder, not in it, so removing the folder later would
    // not take it along; each possible side file is removed here by name.
    const std::string out = folder + "-gdal.bil";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", folder, out});
    std::filesystem::remove(out);
    std::filesystem::remove(folder + "-gdal.hdr");
    std::filesystem::remove(out + ".aux.xml");
    std::filesystem::remove(folder + "-gdal.prj");
}

void BM_RunLengthRows(benchmark::State& state) { readAllRows(state, runLengthCoverage()); }
void BM_RunLengthGdalTranslate(benchmark::State& state) { gdalTranslate(state, runLengthCoverage()); }
void BM_FloatRows(benchmark::State& state) { readAllRows(state, floatCoverage()); }
void BM_FloatGdalTranslate(benchmark::State& state) { gdalTranslate(state, floatCoverage()); }

}  // namespace

// The names main passes to ratio include the /iterations:3 that this count adds, so both must
// change together.
BENCHMARK(BM_RunLengthRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunLengthGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloatRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloatGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same coverage, same run)\n");
    reporter.ratio("run-length tiles: all rows / gdal_translate EHdr", "BM_RunLengthRows/iterations:3",
                   "BM_RunLengthGdalTranslate/iterations:3", 52);
    reporter.ratio("raw float tiles: all rows / gdal_translate EHdr", "BM_FloatRows/iterations:3",
                   "BM_FloatGdalTranslate/iterations:3", 52);
    benchmark::Shutdown();
    std::filesystem::remove_all(runLengthCoverage());
    std::filesystem::remove_all(floatCoverage());
    return 0;
}
