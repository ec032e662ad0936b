// Builds a 20000 x 20000 RGBA tiled image (1.6 GB of pixels) from a generated row
// provider, then reads it back whole in orientation 0 (rows) and 4 to 7 (columns),
// checking samples of every row, under a 128 MiB read-ahead limit and again (build,
// orientations 0 and 5) under 8 MiB, which holds only part of a band of 1024-pixel
// tiles (a quarter of it held by another job, so that the heap keeps its size).
// Prints the megapixels per second, the bytes the bands moved through paging (as
// multiples of the image) and the peak resident memory, next to the same rows copied
// into and out of one plain buffer in memory in the same run: row by row, and for the
// columns a cache-blocked gather (a cache line of columns per pass) beside the plain
// one-column-at-a-time gather. PIXMERE_BENCH_IMAGE_SIDE changes the side.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/image.h"
#include "image/tile_bands.h"
#include "image/row_provider.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/job_manager.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::peakRssKB;
using PixmereBench::seconds;

constexpr int kLargeReadAheadKB = 128 * 1024;
constexpr int kSmallReadAheadKB = 8 * 1024;

int side() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 20000, 64, 100000)); }

using PixmereBench::patternPixel;

void generateRow(int y, std::uint32_t* row, int width)
{
    for (int x = 0; x < width; ++x)
        row[x] = patternPixel(x, y);
}

// The generated rows, top to bottom.
class GeneratedRgba : public PixmereBench::WholeRows<RgbModel> {
public:
    explicit GeneratedRgba(int side) : WholeRows(Size(side, side)) {}
    void getNextRow(DataBuffer& row) override
    {
        generateRow(next_++, reinterpret_cast<std::uint32_t*>(row.data()), size_.width);
    }
};

// The image pixel of output row i, pixel j in an orientation of the whole image.
inline std::uint32_t expectedAt(Orientation o, int i, int j, int n)
{
    switch (int(o)) {
    case ColumnsLeftRight: return patternPixel(i, j);
    case ColumnsRightLeft: return patternPixel(n - 1 - i, j);
    case ColumnsLeftRightBottomUp: return patternPixel(i, n - 1 - j);
    case ColumnsRightLeftBottomUp: return patternPixel(n - 1 - i, n - 1 - j);
    default: return patternPixel(j, i);
    }
}

// A few pixels of output row i.
bool rowChecks(const std::uint32_t* row, int i, int n, Orientation o)
{
    const int samples[] = {0, 1, n / 3, n / 2, n - 2, n - 1};
    for (int j : samples)
        if (row[j] != expectedAt(o, i, j, n))
            return false;
    return true;
}

constexpr Orientation kColumns[] = {ColumnsLeftRight, ColumnsRightLeft, ColumnsLeftRightBottomUp,
                                    ColumnsRightLeftBottomUp};

struct Run {
    double buildSeconds = 0, rowsSeconds = 0;
    double columnsSeconds[4] = {0, 0, 0, 0};  // orientations 4 to 7 (0: not measured)
    double buildBytes = 0, rowsBytes = 0, columnsBytes = 0;  // moved through paging
    bool ok = false;
};

struct Figures {
    Run large, small;
    double plainBuildSeconds = 0, plainRowsSeconds = 0, plainColumnsSeconds = 0, blockedColumnsSeconds = 0;
    long rssBeforeKB = 0, rssTiledKB = 0;
    int tileEdge = 0;
    bool plainOk = false;
};
Figures g_figures;

double movedBytes() { return double(BandTraffic::bytesRead.load() + BandTraffic::bytesWritten.load()); }

// A job that holds a quarter of the budget while it lives: the read-ahead heap grows
// for a first request much larger than itself, and a held block keeps it at its size.
class BudgetHolder : public Job {
public:
    explicit BudgetHolder(int kilobytes) : bytes_(kilobytes / 4 * 1024)
    {
        manager_ = IMGOSession::instance()->jobManager();
        manager_->addJob(this);
        reserveJobMemory();
    }
    ~BudgetHolder() override
    {
        releaseJobMemory();
        manager_->removeJob(this);
    }
    int pageBytes() override { return bytes_; }
    std::pair<int, int> readAheadShape() override { return {1, 1}; }
    bool isReversed() override { return false; }
    int position(int& current, int& total) override
    {
        current = 0;
        total = 1;
        return 1;
    }

private:
    int bytes_;
    JobManager* manager_;
};

void tiledRun(benchmark::State& state, int readAheadKB, Run& run, bool allColumns)
{
    const int n = side();
    for (auto _ : state) {
        IMGOSession* session = PixmereBench::openScratchSession("rows");
        if (session == nullptr) {
            state.SkipWithError("no session");
            return;
        }
        session->setReadAheadMemory(readAheadKB);
        std::unique_ptr<BudgetHolder> holder;
        if (readAheadKB < kLargeReadAheadKB)
            holder = std::make_unique<BudgetHolder>(readAheadKB);
        Figures& f = g_figures;
        if (f.rssBeforeKB == 0)
            f.rssBeforeKB = peakRssKB();
        try {
            BandTraffic::reset();
            auto start = std::chrono::steady_clock::now();
            Image image(new GeneratedRgba(n), RowsTopDown, DataModel::TileAuto);
            run.buildSeconds = seconds(start);
            run.buildBytes = movedBytes();
            auto* body = dynamic_cast<TiledImage*>(image.imageRep());
            f.tileEdge = body->tileSize().width;
            bool ok = true;
            auto readAll = [&](Orientation o) {
                BandTraffic::reset();
                const auto begin = std::chrono::steady_clock::now();
                std::unique_ptr<RowProviderInterface> rows(body->read(Size(n, n), Offset(0, 0), o));
                DataBuffer row(rows->bytesPerRow());
                for (int i = 0; i < n; ++i) {
                    rows->getNextRow(row);
                    ok = ok && rowChecks(reinterpret_cast<const std::uint32_t*>(row.data()), i, n, o);
                }
                return seconds(begin);
            };
            run.rowsSeconds = readAll(RowsTopDown);
            run.rowsBytes = movedBytes();
            for (int k = 0; k < 4; ++k) {
                if (!allColumns && kColumns[k] != ColumnsRightLeft)
                    continue;
                run.columnsSeconds[k] = readAll(kColumns[k]);
                run.columnsBytes = movedBytes();
            }
            f.rssTiledKB = std::max(f.rssTiledKB, peakRssKB());
            run.ok = ok;
            if (!ok)
                state.SkipWithError("a row did not read back");
        } catch (IMGOException* e) {
            delete e;
            state.SkipWithError("the image could not be built or read");
        }
        holder.reset();
        deleteIMGOSession();
    }
}

void tiledLarge(benchmark::State& state) { tiledRun(state, kLargeReadAheadKB, g_figures.large, true); }
void tiledSmall(benchmark::State& state) { tiledRun(state, kSmallReadAheadKB, g_figures.small, false); }

// The same rows generated into one buffer, copied back out row by row, and gathered
// column by column as orientation 5 delivers them: one column per pass over the rows,
// and a cache line of columns per pass into a small transposed band.
void plainTraffic(benchmark::State& state)
{
    const int n = side();
    for (auto _ : state) {
        Figures& f = g_figures;
        const std::size_t rowPixels = std::size_t(n);
        // Left unwritten, so that the build pays for first touching its memory as the
        // paging file's pages are paid for.
        std::unique_ptr<std::uint32_t[]> image(new std::uint32_t[rowPixels * rowPixels]);
        std::vector<std::uint32_t> row(rowPixels), out(rowPixels);
        auto start = std::chrono::steady_clock::now();
        for (int y = 0; y < n; ++y) {
            generateRow(y, row.data(), n);
            std::memcpy(image.get() + std::size_t(y) * rowPixels, row.data(), rowPixels * 4);
        }
        f.plainBuildSeconds = seconds(start);
        bool ok = true;
        start = std::chrono::steady_clock::now();
        for (int y = 0; y < n; ++y) {
            std::memcpy(out.data(), image.get() + std::size_t(y) * rowPixels, rowPixels * 4);
            ok = ok && rowChecks(out.data(), y, n, RowsTopDown);
        }
        f.plainRowsSeconds = seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            const std::uint32_t* column = image.get() + std::size_t(n - 1 - i);
            for (int j = 0; j < n; ++j)
                out[std::size_t(j)] = column[std::size_t(j) * rowPixels];
            ok = ok && rowChecks(out.data(), i, n, ColumnsRightLeft);
        }
        f.plainColumnsSeconds = seconds(start);
        // Blocked: 16 columns (64 bytes) per pass, each output row then handed out.
        constexpr int kBlock = 16;
        std::vector<std::uint32_t> band(rowPixels * kBlock);
        start = std::chrono::steady_clock::now();
        for (int i0 = 0; i0 < n; i0 += kBlock) {
            const int count = std::min(kBlock, n - i0);
            // Output rows i0 .. i0 + count - 1 are image columns n - 1 - i0 down to n - count - i0.
            const std::size_t left = std::size_t(n - i0 - count);
            // 16 x 16 pixel blocks: 16 cache lines read, 16 written per block.
            for (int j0 = 0; j0 < n; j0 += kBlock) {
                const int rows = std::min(kBlock, n - j0);
                const std::uint32_t* in = image.get() + std::size_t(j0) * rowPixels + left;
                for (int b = 0; b < count; ++b) {
                    std::uint32_t* to = band.data() + std::size_t(count - 1 - b) * rowPixels + std::size_t(j0);
                    for (int j = 0; j < rows; ++j)
                        to[j] = in[std::size_t(j) * rowPixels + std::size_t(b)];
                }
            }
            for (int b = 0; b < count; ++b) {
                std::memcpy(out.data(), band.data() + std::size_t(b) * rowPixels, rowPixels * 4);
                ok = ok && rowChecks(out.data(), i0 + b, n, ColumnsRightLeft);
            }
        }
        f.blockedColumnsSeconds = seconds(start);
        f.plainOk = ok;
        benchmark::DoNotOptimize(out.data());
    }
}

double megapixelsPerSecond(double seconds) { return seconds > 0 ? double(side()) * side() / 1e6 / seconds : 0; }

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PixmereBench::warmUpPageCache(4LL * side() * side());
    // The tiled image first, so that the peak resident memory is its own.
    PixmereBench::registerSingleRun("tiled_image_128MiB/build+read_rows+read_columns_4-7", tiledLarge);
    PixmereBench::registerSingleRun("tiled_image_8MiB/build+read_rows+read_columns_5", tiledSmall);
    PixmereBench::registerSingleRun("plain_memory/build+read_rows+read_columns", plainTraffic);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    const int n = side();
    const double imageBytes = double(n) * n * 4;
    const bool ok = f.large.ok && f.small.ok && f.plainOk;
    std::printf("\n%d x %d RGBA (%.2f GB of pixels) in tiles of %d px: %s\n", n, n, imageBytes / 1e9, f.tileEdge,
                ok ? "every row checked" : "FAILED");
    auto ratio = [](double tiledSeconds, double plainSeconds) {
        return tiledSeconds > 0 ? plainSeconds / tiledSeconds : 0.0;
    };
    std::printf("  read-ahead %d MiB against plain memory (throughput ratio tiled/plain):\n", kLargeReadAheadKB / 1024);
    std::printf("    build from rows        tiled %8.1f Mpx/s   plain %8.1f Mpx/s   %.2f\n",
                megapixelsPerSecond(f.large.buildSeconds), megapixelsPerSecond(f.plainBuildSeconds),
                ratio(f.large.buildSeconds, f.plainBuildSeconds));
    std::printf("    read in orientation 0  tiled %8.1f Mpx/s   plain %8.1f Mpx/s   %.2f\n",
                megapixelsPerSecond(f.large.rowsSeconds), megapixelsPerSecond(f.plainRowsSeconds),
                ratio(f.large.rowsSeconds, f.plainRowsSeconds));
    std::printf("    plain column gathers: blocked %.1f Mpx/s, one column at a time %.1f Mpx/s\n",
                megapixelsPerSecond(f.blockedColumnsSeconds), megapixelsPerSecond(f.plainColumnsSeconds));
    for (int k = 0; k < 4; ++k)
        std::printf("    read in orientation %d  tiled %8.1f Mpx/s   of blocked gather %.2f   of one-column gather %.2f\n",
                    int(kColumns[k]), megapixelsPerSecond(f.large.columnsSeconds[k]),
                    ratio(f.large.columnsSeconds[k], f.blockedColumnsSeconds),
                    ratio(f.large.columnsSeconds[k], f.plainColumnsSeconds));
    // Tiles pad the image to whole tiles: the bytes the tiles hold, beside the pixels'.
    const double edge = f.tileEdge > 0 ? f.tileEdge : 1;
    const double padded = std::ceil(n / edge) * edge;
    const double tileBytes = padded * padded * 4;
    std::printf("  read-ahead %d MiB against %d MiB (time ratio small/large; bytes moved through paging / image's\n"
                "  pixel bytes, and / its tiles' bytes, %.3f of the pixels'):\n",
                kSmallReadAheadKB / 1024, kLargeReadAheadKB / 1024, tileBytes / imageBytes);
    const struct {
        const char* what;
        double small, large, smallBytes, largeBytes;
    } lines[] = {
        {"build from rows       ", f.small.buildSeconds, f.large.buildSeconds, f.small.buildBytes, f.large.buildBytes},
        {"read in orientation 0 ", f.small.rowsSeconds, f.large.rowsSeconds, f.small.rowsBytes, f.large.rowsBytes},
        {"read in orientation 5 ", f.small.columnsSeconds[1], f.large.columnsSeconds[1], f.small.columnsBytes,
         f.large.columnsBytes},
    };
    for (const auto& line : lines)
        std::printf("    %s %8.1f Mpx/s against %8.1f Mpx/s   time %.2fx   bytes %.2fx (%.2fx of tiles) against %.2fx\n",
                    line.what, megapixelsPerSecond(line.small), megapixelsPerSecond(line.large),
                    line.large > 0 ? line.small / line.large : 0.0, line.smallBytes / imageBytes,
                    line.smallBytes / tileBytes, line.largeBytes / imageBytes);
    std::printf("  peak resident memory: %ld KiB before, %ld KiB after the tiled images' builds and reads\n",
                f.rssBeforeKB, f.rssTiledKB);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
