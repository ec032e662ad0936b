// Builds a 30000 x 30000 RGBA tiled image (3.6 GB of pixels), writes it tile by
// tile, reads it back in bands of tiles through the read-ahead job manager under a
// 256 MiB limit and then tile by tile, checking every tile; prints the rates and
// the peak resident memory, next to a plain tile-by-tile write and read of the
// same bytes to a file in the same run, and a pread of the same bands (one call per
// tile row into a band buffer taken inside the timing, as the job manager takes its
// buffers). PIXMERE_BENCH_IMAGE_SIDE changes the side.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/image.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/job_manager.h"
#include "runtime/session.h"
#include "runtime/temporary_paging.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::peakRssKB;
using PixmereBench::seconds;

// In KiB, the unit setReadAheadMemory takes here: 262144, which the report divides by 1024 to
// print 256 MiB.
constexpr int kReadAheadKB = 256 * 1024;

int side() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 30000, 64, 100000)); }

// Every pixel of a tile carries its tile's position; the corners are checked.
void stamp(std::uint32_t* tile, int pixels, int row, int column)
{
    // Row in the high 16 bits, column in the low 16, so tiles get distinct values while both stay
    // below 65536. Row 2, column 3 gives 0x00020003; the XOR with the pixel index then makes pixel
    // 5 hold 0x00020006.
    const std::uint32_t value = (std::uint32_t(row) << 16) | std::uint32_t(column);
    for (int i = 0; i < pixels; ++i)
        tile[i] = value ^ std::uint32_t(i & 0xFF);
}

// Looks at the first, middle and last pixel only, which keeps the check cheap inside the timed
// loops. For a 512-pixel tile the last index is 262143, so its low byte flips by 0xFF, while the
// middle index 131072 has a zero low byte and must hold the bare value.
bool stamped(const std::uint32_t* tile, int pixels, int row, int column)
{
    const std::uint32_t value = (std::uint32_t(row) << 16) | std::uint32_t(column);
    return tile[0] == value && tile[pixels - 1] == (value ^ std::uint32_t((pixels - 1) & 0xFF)) &&
           tile[pixels / 2] == (value ^ std::uint32_t((pixels / 2) & 0xFF));
}

struct Figures {
    long rssBeforeKB = 0;
    long rssAfterWriteKB = 0;
    long rssAfterReadKB = 0;
    double writeSeconds = 0, bandReadSeconds = 0, tileReadSeconds = 0;
    double plainWriteSeconds = 0, plainReadSeconds = 0, plainBandReadSeconds = 0;
    double gigabytes = 0;
    int tileEdge = 0, tilesPerRow = 0, tileRows = 0;
    bool ok = false;
};
// Both benchmarks write their results here and main prints them once they have run. A time left at
// zero means that stage never finished, and ok stays false unless the image benchmark reaches its
// end.
Figures g_figures;

void buildWriteRead(benchmark::State& state)
{
    ::sync();
    for (auto _ : state) {
        IMGOSession* session = PixmereBench::openScratchSession("tiled");
        if (session == nullptr) {
            state.SkipWithError("no session");
            return;
        }
        session->setReadAheadMemory(kReadAheadKB);
        Figures& f = g_figures;
        f.rssBeforeKB = peakRssKB();
        try {
            const RgbModel rgba;
            const int n = side();
            // TileAuto leaves the tile size to the image, so the grid and the tile edge are asked
            // back from it below instead of being assumed.
            Image image(Size(n, n), &rgba, ImagePixel(rgba.pixelType()), DataModel::TileAuto);
            auto* body = dynamic_cast<TiledImage*>(image.imageRep());
            body->numTiles(f.tileRows, f.tilesPerRow);
            f.tileEdge = body->tileSize().width;
            const int pixels = f.tileEdge * f.tileEdge;
            const int tileBytes = body->bytesPerTile();
            // Starting from a double keeps the product out of int: 30000 x 30000 x 4 is 3.6e9,
            // beyond a 32-bit int.
            f.gigabytes = double(n) * n * 4 / 1e9;

            auto start = std::chrono::steady_clock::now();
            std::vector<std::uint32_t> tile(static_cast<std::size_t>(pixels));
            for (int r = 0; r < f.tileRows; ++r)
                for (int c = 0; c < f.tilesPerRow; ++c) {
                    // Stamping is part of the write time here and in the plain benchmark, so the
                    // two rates carry the same extra work.
                    stamp(tile.data(), pixels, r, c);
                    body->writeTile(r, c, tile.data());
                }
            f.writeSeconds = seconds(start);
            f.rssAfterWriteKB = peakRssKB();
            // Reads race the write-back of what was just written (several times slower
            // on this kind of machine until it ends): both sides read a clean page cache.
            ::sync();

            // Bands through the job manager: its grant holds one tile row and the
            // row after it is read ahead into the spare buffer.
            bool ok = true;
            start = std::chrono::steady_clock::now();
            JobManager* manager = session->jobManager();
            PixmereBench::BandJob reader(f.tileRows, f.tilesPerRow, tileBytes);
            // The manager is handed a pointer to a local object, so removeJob has to come before
            // reader goes out of scope.
            manager->addJob(&reader);
            std::vector<Tile*> held(std::size_t(f.tilesPerRow));
            std::vector<PageHandle> pages(std::size_t(f.tilesPerRow));
            for (int r = 0; r < f.tileRows; ++r) {
                Job::Grant* grant = reader.reserveJobMemory();
                PagingSystemInterface* system = nullptr;
                PageTableHandle table = -1;
                for (int c = 0; c < f.tilesPerRow; ++c) {
                    held[std::size_t(c)] = body->tileForRead(r, c);
                    // Each call overwrites system and table, and the values from the last column
                    // serve the whole row. This relies on a row's tiles sharing one page table;
                    // only the page handles differ.
                    held[std::size_t(c)]->getStore(system, table, pages[std::size_t(c)]);
                }
                // One call fetches the whole row, with the pages packed in column order. With
                // 512-pixel tiles, column 2 therefore starts 524288 pixels into the band.
                system->readPages(table, f.tilesPerRow, pages.data(), grant->buffer);
                const auto* band = static_cast<const std::uint32_t*>(reader.grant().buffer);
                for (int c = 0; c < f.tilesPerRow; ++c) {
                    ok = ok && stamped(band + std::size_t(c) * std::size_t(pixels), pixels, r, c);
                    // Every tile taken with tileForRead is given back, even after a mismatch: a
                    // false ok skips only the comparison.
                    body->releaseTileForRead(held[std::size_t(c)]);
                }
                // The band points into the granted buffer, so this has to wait until all the row's
                // tiles are checked.
                reader.releaseJobMemory();
            }
            manager->removeJob(&reader);
            f.bandReadSeconds = seconds(start);

            start = std::chrono::steady_clock::now();
            for (int r = 0; r < f.tileRows; ++r)
                for (int c = 0; c < f.tilesPerRow; ++c) {
                    // The buffer still holds the previous tile's stamp, so a read that left it
                    // untouched would fail the check.
                    body->readTile(r, c, tile.data());
                    ok = ok && stamped(tile.data(), pixels, r, c);
                }
            f.tileReadSeconds = seconds(start);
            f.rssAfterReadKB = peakRssKB();
            f.ok = ok;
            if (!ok)
                state.SkipWithError("a tile did not read back");
        } catch (IMGOException* e) {
            // The exception arrives as a pointer, and the handler that catches it frees it.
            delete e;
            state.SkipWithError("the image could not be built, written or read");
        }
        // Reached after success and failure alike. The image lives inside the try block, so it is
        // destroyed before its session.
        deleteIMGOSession();
    }
}

// The same tiles written and read back with pwrite and pread, one tile at a time.
void plainWriteRead(benchmark::State& state)
{
    const int n = side();
    // The recommendation acts as a doubling step: 0 gives 64 pixels, 3 gives 512. The temporary
    // RgbModel lives until the end of the full expression, long enough for the call.
    const int edge = 64 << int(recommendTileSize(Size(n, n), std::make_unique<RgbModel>().get(), false));
    // Rounds up so that a partial tile at the border counts: 30000 pixels in tiles of 512 need 59
    // per side. Border tiles are written at full size.
    const int perSide = (n + edge - 1) / edge;
    const int pixels = edge * edge;
    const std::size_t bytes = std::size_t(pixels) * 4;
    const std::string path =
        std::filesystem::temp_directory_path().string() + "/pixmere-plain-" + std::to_string(getpid());
    for (auto _ : state) {
        ::sync();
        // O_EXCL refuses a file that already exists. The name is unlinked right after opening, so
        // the space is freed when the descriptor closes, even if the process dies midway.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            state.SkipWithError("no scratch file");
            return;
        }
        ::unlink(path.c_str());
        std::vector<std::uint32_t> tile(static_cast<std::size_t>(pixels));
        bool ok = true;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; ok && r < perSide; ++r)
            for (int c = 0; ok && c < perSide; ++c) {
                stamp(tile.data(), pixels, r, c);
                // Tiles lie row after row: with 59 per side, tile (2, 3) is number 121. The offset
                // is multiplied as off_t because the file outgrows an int, and a short write
                // counts as failure.
                ok = ::pwrite(fd, tile.data(), bytes, off_t(r * perSide + c) * off_t(bytes)) == ssize_t(bytes);
            }
        // The clock stops before the sync, so this measures writing into the page cache, as the
        // image's write time does.
        g_figures.plainWriteSeconds = seconds(start);
        ::sync();
        start = std::chrono::steady_clock::now();
        for (int r = 0; ok && r < perSide; ++r)
            for (int c = 0; ok && c < perSide; ++c)
                ok = ::pread(fd, tile.data(), bytes, off_t(r * perSide + c) * off_t(bytes)) == ssize_t(bytes) &&
                     stamped(tile.data(), pixels, r, c);
        g_figures.plainReadSeconds = seconds(start);
        start = std::chrono::steady_clock::now();
        {
            const std::size_t bandBytes = bytes * std::size_t(perSide);
            // A plain new[] leaves the bytes unset, so the timing includes no zero fill, as a
            // vector would add.
            std::unique_ptr<unsigned char[]> band(new unsigned char[bandBytes]);
            for (int r = 0; ok && r < perSide; ++r) {
                // A single pread can cover the row because its tiles are contiguous in the file.
                ok = ::pread(fd, band.get(), bandBytes, off_t(r) * off_t(bandBytes)) == ssize_t(bandBytes);
                for (int c = 0; ok && c < perSide; ++c)
                    ok = stamped(reinterpret_cast<const std::uint32_t*>(band.get() + std::size_t(c) * bytes), pixels,
                                 r, c);
            }
        }
        g_figures.plainBandReadSeconds = seconds(start);
        ::close(fd);
        if (!ok)
            state.SkipWithError("plain I/O failed");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // 4LL comes first so that the whole product is computed in 64 bits.
    PixmereBench::warmUpPageCache(4LL * side() * side());
    PixmereBench::registerSingleRun("plain/write+read", plainWriteRead);
    PixmereBench::registerSingleRun("tiled_image/build+write+read", buildWriteRead);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    const int n = side();
    std::printf("\n%d x %d RGBA (%.2f GB of pixels) in %d x %d tiles of %d px, read-ahead limit %d MiB: %s\n", n, n,
                f.gigabytes, f.tilesPerRow, f.tileRows, f.tileEdge, kReadAheadKB / 1024,
                f.ok ? "every tile read back" : "FAILED");
    if (f.writeSeconds > 0 && f.bandReadSeconds > 0 && f.tileReadSeconds > 0)
        std::printf("  write tile by tile %.0f MB/s, read in bands %.0f MB/s, read tile by tile %.0f MB/s\n",
                    f.gigabytes * 1e3 / f.writeSeconds, f.gigabytes * 1e3 / f.bandReadSeconds,
                    f.gigabytes * 1e3 / f.tileReadSeconds);
    if (f.plainWriteSeconds > 0 && f.plainReadSeconds > 0)
        std::printf("  plain pwrite/pread of the same tiles: write %.0f MB/s, read %.0f MB/s; "
                    "image/plain ratios write %.2f, tile read %.2f\n",
                    f.gigabytes * 1e3 / f.plainWriteSeconds, f.gigabytes * 1e3 / f.plainReadSeconds,
                    f.plainWriteSeconds / f.writeSeconds, f.plainReadSeconds / f.tileReadSeconds);
    // Both times cover the same image, so plain time over image time is the relative speed: 2 s
    // against 4 s prints 0.50, and above 1 the job manager is faster. The guard avoids dividing by
    // a stage that never ran.
    if (f.plainBandReadSeconds > 0 && f.bandReadSeconds > 0)
        std::printf("  pread of the same bands %.0f MB/s; bands through the job manager / pread ratio %.2f\n",
                    f.gigabytes * 1e3 / f.plainBandReadSeconds, f.plainBandReadSeconds / f.bandReadSeconds);
    std::printf("  peak resident memory: %ld KiB before, %ld KiB after writing, %ld KiB after reading\n", f.rssBeforeKB,
                f.rssAfterWriteKB, f.rssAfterReadKB);
    benchmark::Shutdown();
    // Only the image benchmark sets ok, so filtering it out on the command line also gives exit
    // code 1.
    return f.ok ? 0 : 1;
}
