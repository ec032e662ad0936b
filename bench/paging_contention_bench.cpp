// Contention on the paging manager: one tiled RGBA image whose tiles live in the
// session's paging file is read in disjoint regions, row by row through the row
// composers (and so through the job manager's band reads and read-ahead), first by
// one thread region after region, then by one thread per region at once. Two
// layouts: full-width strips of whole tile rows (every band as wide as the image)
// and full-height strips of whole tile columns (narrow bands, whose buffers stay in
// the caches). Prints the throughputs and their ratios (medians of the repetitions).
// PIXMERE_BENCH_IMAGE_SIDE (8192), PIXMERE_BENCH_THREADS (8) and
// PIXMERE_BENCH_REPETITIONS (3) change the run.
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
    Timings rowStrips, columnStrips;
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
    } catch (IMGOException* e) {
        delete e;
        ok = false;
    }
    deleteIMGOSession();

    std::printf("%d x %d RGBA in %d px tiles, %d regions, %d repetitions, %u cores: %s\n", side, side, tileEdge,
                threads, repetitions, std::thread::hardware_concurrency(), ok ? "every checked pixel right" : "FAILED");
    for (const auto& [name, timings] : {std::pair<const char*, const Timings*>{"full-width strips", &rowStrips},
                                        std::pair<const char*, const Timings*>{"full-height strips", &columnStrips}}) {
        if (timings->single.empty())
            continue;
        const double one = median(timings->single), many = median(timings->parallel);
        std::printf("  %-18s 1 thread %6.0f MB/s, %d threads %6.0f MB/s: ratio %.2f\n", name,
                    timings->bytes / one / 1e6, threads, timings->bytes / many / 1e6, one / many);
    }
    return ok ? 0 : 1;
}
