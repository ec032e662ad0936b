// Reorients an 8000 x 8000 RGBA image delivered in orientation 5 and in orientation 6
// through ReorientFilter under a 128 MiB read-ahead limit: the filter's build (which
// buffers the whole input) plus every upright row pulled and sampled. Prints the
// megapixels per second of each, and the time the build took of it. PIXMERE_BENCH_IMAGE_SIDE changes the side and
// PIXMERE_BENCH_READ_AHEAD_MB the limit.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "codec/reorient_filter.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::seconds;

int side() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 8000, 64, 40000)); }
int readAheadMB() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_READ_AHEAD_MB", 128, 1, 4096)); }

using PixmereBench::patternPixel;

// Rows of a square image as a provider in a column orientation hands them out:
// pixel j of row i is patternPixel(j, i).
class GeneratedRows : public PixmereBench::WholeRows<RgbModel> {
public:
    explicit GeneratedRows(int side) : WholeRows(Size(side, side)) {}
    void getNextRow(DataBuffer& row) override
    {
        auto* out = reinterpret_cast<std::uint32_t*>(row.data());
        for (int j = 0; j < size_.width; ++j)
            out[j] = patternPixel(j, next_);
        ++next_;
    }
};

// A few pixels of upright row y: orientation 5 delivers column n - 1 - i top down as
// row i, orientation 6 column i bottom up.
bool rowChecks(const std::uint32_t* row, int y, int n, Orientation o)
{
    const int samples[] = {0, 1, n / 3, n / 2, n - 2, n - 1};
    for (int x : samples) {
        const std::uint32_t want =
            o == ColumnsRightLeft ? patternPixel(y, n - 1 - x) : patternPixel(n - 1 - y, x);
        if (row[x] != want)
            return false;
    }
    return true;
}

struct Figure {
    double seconds = 0;
    double buildSeconds = 0;
    bool ok = false;
};
Figure g_figures[2];

void reorient(benchmark::State& state, Orientation o, Figure* figure)
{
    const int n = side();
    for (auto _ : state) {
        IMGOSession* session = PixmereBench::openScratchSession("reorient");
        if (session == nullptr) {
            state.SkipWithError("no session");
            return;
        }
        session->setReadAheadMemory(readAheadMB() * 1024);
        try {
            const auto start = std::chrono::steady_clock::now();
            ReorientFilter filter(new GeneratedRows(n), o);
            figure->buildSeconds = seconds(start);
            DataBuffer row(filter.bytesPerRow());
            bool ok = filter.size() == Size(n, n);
            for (int y = 0; y < n && ok; ++y) {
                filter.getNextRow(row);
                ok = rowChecks(reinterpret_cast<const std::uint32_t*>(row.data()), y, n, o);
            }
            figure->seconds = seconds(start);
            figure->ok = ok;
            if (!ok)
                state.SkipWithError("a row did not come out upright");
        } catch (IMGOException* e) {
            delete e;
            state.SkipWithError("the filter could not be built or read");
        }
        deleteIMGOSession();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PixmereBench::warmUpPageCache(4LL * side() * side());
    PixmereBench::registerSingleRun("reorient/orientation_5", reorient, ColumnsRightLeft, &g_figures[0]);
    PixmereBench::registerSingleRun("reorient/orientation_6", reorient, ColumnsLeftRightBottomUp, &g_figures[1]);
    benchmark::RunSpecifiedBenchmarks();
    const int n = side();
    std::printf("\n%d x %d RGBA through ReorientFilter, read-ahead limit %d MiB:\n", n, n, readAheadMB());
    const char* names[] = {"orientation 5", "orientation 6"};
    for (int k = 0; k < 2; ++k)
        std::printf("  %s  %7.3f s (build %.3f s)  %8.1f Mpx/s  %s\n", names[k], g_figures[k].seconds,
                    g_figures[k].buildSeconds,
                    g_figures[k].seconds > 0 ? double(n) * n / 1e6 / g_figures[k].seconds : 0.0,
                    g_figures[k].ok ? "every row checked" : "FAILED");
    benchmark::Shutdown();
    return g_figures[0].ok && g_figures[1].ok ? 0 : 1;
}
