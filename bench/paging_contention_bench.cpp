// Contention on the paging manager: one tiled RGBA image whose tiles live in the
// session's paging file is read in disjoint regions, row by row through the row
// composers (and so through the job manager's band reads and read-ahead), first by
// one thread region after region, then by one thread per region at once. Two
// layouts: full-width strips of whole tile rows (every band as wide as the image)
// and full-height strips of whole tile columns (narrow bands, whose buffers stay in
// the caches). Prints the throughputs and their ratios (medians of the repetitions).
// The same reads are then made without the library, from a file of the same tiles in
// the same order, into a buffer per thread and rows copied out of it: once with one
// read of a band's tiles (whole-band loads, as composers make for narrow bands: the
// ceiling the machine's memory leaves that scheme), once with the band's rows read
// kPlainChunkRows at a time from every tile (a buffer that stays in the caches, as
// composers read wide bands).
// PIXMERE_BENCH_IMAGE_SIDE (8192), PIXMERE_BENCH_THREADS (8) and
// PIXMERE_BENCH_REPETITIONS (3) change the run.
#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::environmentValue;
using PixmereBench::seconds;

constexpr int kReadAheadKB = 1024 * 1024;
constexpr int kPlainChunkRows = 32;

// Pixel (x, y) of the image: checked at a few places of every row.
std::uint32_t pixelAt(int x, int y) { return std::uint32_t(y) * 65521u + std::uint32_t(x); }

struct Region {
    int x, y, width, height;
};

// Reads a region of the image through a row provider; false when a checked pixel is wrong.
bool readRegion(const Image& image, const Region& region)
{
    std::unique_ptr<RowProviderInterface> rows(
        image.imageRep()->read(Size(region.width, region.height), Offset(region.x, region.y)));
    if (rows == nullptr)
        return false;
    DataBuffer row(rows->bytesPerRow());
    bool ok = true;
    const int w = region.width;
    for (int y = region.y; rows->rowsRemaining() > 0; ++y) {
        rows->getNextRow(row);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(row.data());
        ok = ok && pixels[0] == pixelAt(region.x, y) && pixels[w / 2] == pixelAt(region.x + w / 2, y) &&
             pixels[w - 1] == pixelAt(region.x + w - 1, y);
    }
    return ok;
}

struct Timings {
    std::vector<double> single, parallel;
    double bytes = 0;
};

// One thread reads every region in turn, then one thread per region reads at once.
bool timeRegions(const Image& image, const std::vector<Region>& regions, Timings& timings)
{
    bool ok = true;
    auto start = std::chrono::steady_clock::now();
    for (const Region& region : regions)
        ok = readRegion(image, region) && ok;
    timings.single.push_back(seconds(start));

    std::atomic<bool> allOk{true};
    std::vector<std::thread> workers;
    start = std::chrono::steady_clock::now();
    for (const Region& region : regions)
        workers.emplace_back([&, region] {
            try {
                if (!readRegion(image, region))
                    allOk = false;
            } catch (IMGOException* e) {
                delete e;
                allOk = false;
            }
        });
    for (auto& w : workers)
        w.join();
    timings.parallel.push_back(seconds(start));
    timings.bytes = 0;
    for (const Region& region : regions)
        timings.bytes += double(region.width) * double(region.height) * 4.0;
    return ok && allOk;
}

// The library-free loop: tiles of edge x edge pixels, tile rows one after another in
// the file, tiles of a tile row in order, rows of a tile in order.
struct PlainFile {
    int fd = -1;
    int side = 0, edge = 0;
};

// chunkRows 0: a band's tiles in one read; else that many rows of every tile per step.
bool plainRegion(const PlainFile& file, const Region& region, int chunkRows)
{
    const int edge = file.edge;
    const std::size_t tileBytes = std::size_t(edge) * std::size_t(edge) * 4;
    const std::size_t tileRowBytes = std::size_t(edge) * 4;
    const int firstTile = region.x / edge, lastTile = (region.x + region.width - 1) / edge;
    const int tiles = lastTile - firstTile + 1;
    const int step = chunkRows > 0 ? std::min(chunkRows, edge) : edge;
    std::vector<unsigned char> buffer(tileRowBytes * std::size_t(step) * std::size_t(tiles));
    std::vector<std::uint32_t> row(std::size_t(region.width));
    const int tilesPerRow = file.side / edge;
    bool ok = true;
    for (int y = region.y; y < region.y + region.height;) {
        const int within = y % edge;
        const int rows = std::min({step - within % step, edge - within, region.y + region.height - y});
        // Tile t's rows of the step lie at t x part in the buffer.
        const std::size_t part = chunkRows > 0 ? tileRowBytes * std::size_t(step) : tileBytes;
        const std::size_t first = chunkRows > 0 ? 0 : std::size_t(within);
        const std::size_t firstOfBand = std::size_t(y / edge) * std::size_t(tilesPerRow) + std::size_t(firstTile);
        const off_t band = off_t(firstOfBand * tileBytes);
        if (chunkRows == 0) {
            if (within == 0 || y == region.y)
                if (::pread(file.fd, buffer.data(), buffer.size(), band) != ssize_t(buffer.size()))
                    return false;
        } else {
            for (int t = 0; t < tiles; ++t) {
                const std::size_t bytes = tileRowBytes * std::size_t(rows);
                const off_t at = band + off_t(std::size_t(t) * tileBytes + std::size_t(within) * tileRowBytes);
                if (::pread(file.fd, buffer.data() + std::size_t(t) * part, bytes, at) != ssize_t(bytes))
                    return false;
            }
        }
        for (int j = 0; j < rows; ++j, ++y) {
            std::size_t out = 0;
            for (int t = 0; t < tiles; ++t) {
                const int x0 = std::max(region.x, (firstTile + t) * edge);
                const int x1 = std::min(region.x + region.width, (firstTile + t + 1) * edge);
                const unsigned char* from = buffer.data() + std::size_t(t) * part +
                                            (first + std::size_t(j)) * tileRowBytes + std::size_t(x0 % edge) * 4;
                std::memcpy(row.data() + out, from, std::size_t(x1 - x0) * 4);
                out += std::size_t(x1 - x0);
            }
            ok = ok && row[0] == pixelAt(region.x, y) &&
                 row[std::size_t(region.width - 1)] == pixelAt(region.x + region.width - 1, y);
        }
    }
    return ok;
}

bool timePlain(const PlainFile& file, const std::vector<Region>& regions, int chunkRows, Timings& timings)
{
    bool ok = true;
    auto start = std::chrono::steady_clock::now();
    for (const Region& region : regions)
        ok = plainRegion(file, region, chunkRows) && ok;
    timings.single.push_back(seconds(start));
    std::atomic<bool> allOk{true};
    std::vector<std::thread> workers;
    start = std::chrono::steady_clock::now();
    for (const Region& region : regions)
        workers.emplace_back([&, region] {
            if (!plainRegion(file, region, chunkRows))
                allOk = false;
        });
    for (auto& w : workers)
        w.join();
    timings.parallel.push_back(seconds(start));
    timings.bytes = 0;
    for (const Region& region : regions)
        timings.bytes += double(region.width) * double(region.height) * 4.0;
    return ok && allOk;
}

bool writePlainFile(PlainFile& file, const std::string& path)
{
    file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file.fd < 0)
        return false;
    ::unlink(path.c_str());
    const int edge = file.edge, tilesPerRow = file.side / edge;
    std::vector<std::uint32_t> tile(std::size_t(edge) * std::size_t(edge));
    off_t at = 0;
    for (int r = 0; r < tilesPerRow; ++r)
        for (int c = 0; c < tilesPerRow; ++c) {
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x)
                    tile[std::size_t(y) * std::size_t(edge) + std::size_t(x)] = pixelAt(c * edge + x, r * edge + y);
            const std::size_t bytes = tile.size() * 4;
            if (::pwrite(file.fd, tile.data(), bytes, at) != ssize_t(bytes))
                return false;
            at += off_t(bytes);
        }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    const int side = int(environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 8192, 256, 65536));
    const int threads = int(environmentValue("PIXMERE_BENCH_THREADS", 8, 2, 64));
    const int repetitions = int(environmentValue("PIXMERE_BENCH_REPETITIONS", 3, 1, 50));
    const std::string path = PixmereBench::scratchPath("imgo.contention-") + ".tmp";
    PixmereBench::warmUpPageCache(4LL * side * side);
    IMGOSession* session = newIMGOSession(FileSpecifier(makeStringBuffer(utf8ToUtf16(path)), FileSpecifier::FilePath), 0);
    if (session == nullptr) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    session->setReadAheadMemory(kReadAheadKB);
    bool ok = true;
    Timings rowStrips, columnStrips, plainRows, plainColumns, chunkRows, chunkColumns;
    int tileEdge = 0;
    try {
        const RgbModel rgba;
        Image image(Size(side, side), &rgba, ImagePixel(rgba.pixelType()), DataModel::TileAuto);
        auto* body = dynamic_cast<TiledImage*>(image.imageRep());
        int tileRows = 0, tilesPerRow = 0;
        body->numTiles(tileRows, tilesPerRow);
        tileEdge = body->tileSize().width;
        std::vector<std::uint32_t> tile(std::size_t(tileEdge) * std::size_t(tileEdge));
        for (int r = 0; r < tileRows; ++r)
            for (int c = 0; c < tilesPerRow; ++c) {
                for (int y = 0; y < tileEdge; ++y)
                    for (int x = 0; x < tileEdge; ++x)
                        tile[std::size_t(y) * std::size_t(tileEdge) + std::size_t(x)] =
                            pixelAt(c * tileEdge + x, r * tileEdge + y);
                body->writeTile(r, c, tile.data());
            }
        ::sync();

        // Regions of whole tiles inside the image, one per thread.
        const int strip = std::max(1, std::min(tileRows, tilesPerRow) / threads) * tileEdge;
        std::vector<Region> rowRegions, columnRegions;
        for (int t = 0; t < threads; ++t) {
            const int at = std::min(t * strip, side - strip);
            rowRegions.push_back(Region{0, at, side, strip});
            columnRegions.push_back(Region{at, 0, strip, side});
        }
        for (int rep = 0; rep < repetitions; ++rep) {
            ok = timeRegions(image, rowRegions, rowStrips) && ok;
            ok = timeRegions(image, columnRegions, columnStrips) && ok;
        }
        if (side % tileEdge == 0) {
            PlainFile plain;
            plain.side = side;
            plain.edge = tileEdge;
            ok = writePlainFile(plain, path + ".plain") && ok;
            ::sync();
            for (int rep = 0; rep < repetitions && plain.fd >= 0; ++rep) {
                ok = timePlain(plain, rowRegions, 0, plainRows) && ok;
                ok = timePlain(plain, columnRegions, 0, plainColumns) && ok;
                ok = timePlain(plain, rowRegions, kPlainChunkRows, chunkRows) && ok;
                ok = timePlain(plain, columnRegions, kPlainChunkRows, chunkColumns) && ok;
            }
            if (plain.fd >= 0)
                ::close(plain.fd);
        }
    } catch (IMGOException* e) {
        delete e;
        ok = false;
    }
    deleteIMGOSession();

    std::printf("%d x %d RGBA in %d px tiles, %d regions, %d repetitions, %u cores: %s\n", side, side, tileEdge,
                threads, repetitions, std::thread::hardware_concurrency(), ok ? "every checked pixel right" : "FAILED");
    for (const auto& [name, timings] : {std::pair<const char*, const Timings*>{"full-width strips", &rowStrips},
                                        std::pair<const char*, const Timings*>{"full-height strips", &columnStrips},
                                        std::pair<const char*, const Timings*>{"plain full-width", &plainRows},
                                        std::pair<const char*, const Timings*>{"plain full-height", &plainColumns},
                                        std::pair<const char*, const Timings*>{"chunked full-width", &chunkRows},
                                        std::pair<const char*, const Timings*>{"chunked full-height", &chunkColumns}}) {
        if (timings->single.empty())
            continue;
        const double one = median(timings->single), many = median(timings->parallel);
        std::printf("  %-19s 1 thread %6.0f MB/s, %d threads %6.0f MB/s: ratio %.2f\n", name,
                    timings->bytes / one / 1e6, threads, timings->bytes / many / 1e6, one / many);
    }
    return ok ? 0 : 1;
}
