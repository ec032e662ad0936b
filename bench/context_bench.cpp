// Reads every pixel of a 10000 x 10000 RGBA tiled image through an image context,
// row by row (getRow) and as 3 x 3 neighbourhoods (a cell requestor), next to plain
// loops over the same pixels held in memory, and prints both ratios (plain time over
// context time). PIXMERE_BENCH_IMAGE_SIDE changes the side.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/image.h"
#include "image/image_context.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::seconds;

// Filled by run and printed by main once the benchmark is over. A time of 0 means that stage was
// not reached, and ok turns true only after both pairs of sums have been compared.
struct Figures {
    double plainRows = 0, contextRows = 0, plainWindows = 0, contextWindows = 0, tileReads = 0;
    bool ok = false;
    int tileEdge = 0;
} g_figures;

// Both run and main call this; they agree because the environment does not change in between.
int side() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 10000, 64, 40000)); }

using PixmereBench::patternPixel;

void run(benchmark::State& state)
{
    for (auto _ : state) {
        IMGOSession* session = PixmereBench::openScratchSession("context");
        if (session == nullptr) {
            state.SkipWithError("no session");
            return;
        }
        Figures& f = g_figures;
        try {
            const RgbModel rgba;
            const int n = side();
            Image image(Size(n, n), &rgba, ImagePixel(rgba.pixelType()), DataModel::TileAuto);
            auto* body = dynamic_cast<TiledImage*>(image.imageRep());
            const int edge = body->tileSize().width;
            // Only the width is read and it serves both directions, so the loops below rely on
            // square tiles.
            f.tileEdge = edge;
            int tileRows = 0, tileColumns = 0;
            body->numTiles(tileRows, tileColumns);
            // The same pixels in the image's tiles and in one plain block of memory.
            std::vector<std::uint32_t> plain(std::size_t(n) * std::size_t(n));
            // The plain copy needs 4 bytes per pixel, 400 MB at the default side, on top of the
            // image itself.
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    plain[std::size_t(y) * std::size_t(n) + std::size_t(x)] = patternPixel(x, y);
            std::vector<std::uint32_t> tile(std::size_t(edge) * std::size_t(edge));
            for (int r = 0; r < tileRows; ++r)
                for (int c = 0; c < tileColumns; ++c) {
                    // Whole tiles are filled, even where the last row or column of tiles reaches
                    // past the image. With an edge of 256, x = 5 in tile column 2 is image column
                    // 517.
                    for (int y = 0; y < edge; ++y)
                        for (int x = 0; x < edge; ++x)
                            tile[std::size_t(y) * std::size_t(edge) + std::size_t(x)] = patternPixel(c * edge + x, r * edge + y);
                    body->writeTile(r, c, tile.data());
                }

            // The floor of any context walk: every tile page read once from the paging system.
            auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < tileRows; ++r)
                for (int c = 0; c < tileColumns; ++c)
                    body->readTile(r, c, tile.data());
            f.tileReads = seconds(start);

            // Row by row.
            std::uint64_t plainSum = 0, contextSum = 0;
            start = std::chrono::steady_clock::now();
            for (int y = 0; y < n; ++y) {
                const std::uint32_t* row = plain.data() + std::size_t(y) * std::size_t(n);
                for (int x = 0; x < n; ++x)
                    plainSum += row[x];
            }
            f.plainRows = seconds(start);
            // Without this the compiler could drop the summing loop, whose result is otherwise
            // used only much later.
            benchmark::DoNotOptimize(plainSum);

            // The second argument is two more than the number of tiles an image row crosses: a
            // side of 10000 with tiles of 256 crosses 40, giving 42.
            std::unique_ptr<ImageContext> context(image.createContext(ImageContext::ReadOnly, tileColumns + 2));
            std::vector<std::uint32_t> row(static_cast<std::size_t>(n));
            start = std::chrono::steady_clock::now();
            for (int y = 0; y < n; ++y) {
                context->getRow(y, 0, n, row.data());
                // The same additions as in the plain loop, so the difference in time comes from
                // fetching the row into the buffer first.
                for (int x = 0; x < n; ++x)
                    contextSum += row[std::size_t(x)];
            }
            f.contextRows = seconds(start);

            // 3 x 3 neighbourhoods of every pixel not on the image's edge.
            std::uint64_t plainWindowSum = 0, contextWindowSum = 0;
            start = std::chrono::steady_clock::now();
            // Starting at 1 and stopping before n - 1 keeps each window inside the image, so
            // neither side has to deal with borders. A side of 10000 gives 9998 x 9998 windows.
            for (int y = 1; y < n - 1; ++y)
                for (int x = 1; x < n - 1; ++x) {
                    const std::uint32_t* at = plain.data() + std::size_t(y) * std::size_t(n) + std::size_t(x);
                    // The signed cast lets dy = -1 step backwards: the upper left neighbour for n
                    // = 10000 is at offset -10001.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            plainWindowSum += at[std::ptrdiff_t(dy) * n + dx];
                }
            f.plainWindows = seconds(start);
            benchmark::DoNotOptimize(plainWindowSum);

            std::unique_ptr<CellRequestor> window(context->constructCellRequestor(3));
            std::uint32_t cells[9];
            start = std::chrono::steady_clock::now();
            for (int y = 1; y < n - 1; ++y)
                for (int x = 1; x < n - 1; ++x) {
                    // The nine cells are only added up, so the comparison does not depend on the
                    // order in which they arrive.
                    window->requestCells(Offset(x, y), cells);
                    for (int i = 0; i < 9; ++i)
                        contextWindowSum += cells[i];
                }
            f.contextWindows = seconds(start);
            // The requestor was made by the context and goes first, then the context, while the
            // image is still alive.
            window.reset();
            context.reset();
            // Large sides can overflow the 64-bit window sums, but unsigned addition wraps the
            // same way on both sides, so equal pixels still give equal sums.
            f.ok = plainSum == contextSum && plainWindowSum == contextWindowSum;
        } catch (IMGOException* e) {
            // The toolkit throws pointers, so the handler has to delete the exception.
            delete e;
            state.SkipWithError("toolkit exception");
        }
        // Reached after success and after an exception alike. The image was local to the try
        // block, so it is already gone when the session closes.
        deleteIMGOSession();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PixmereBench::registerSingleRun("context/rows+windows", run);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    const int n = side();
    std::printf("\n%d x %d RGBA in tiles of %d px through a read-only context: %s\n", n, n, f.tileEdge,
                f.ok ? "sums equal the plain loops'" : "FAILED");
    // Guards the divisions when the run stopped early. A ratio below 1 means the context was
    // slower than plain memory.
    if (f.contextRows > 0 && f.contextWindows > 0)
        std::printf("  rows: plain %.3f s, context %.3f s, ratio %.2f; 3x3 windows: plain %.3f s, requestor %.3f s, "
                    "ratio %.2f\n",
                    f.plainRows, f.contextRows, f.plainRows / f.contextRows, f.plainWindows, f.contextWindows,
                    f.plainWindows / f.contextWindows);
    if (f.tileReads > 0)
        std::printf("  reading every tile page once alone takes %.3f s (plain rows / tile reads %.2f)\n", f.tileReads,
                    f.plainRows / f.tileReads);
    benchmark::Shutdown();
    // Differing sums or a run that did not finish make the exit status 1, so a script can notice.
    return f.ok ? 0 : 1;
}
