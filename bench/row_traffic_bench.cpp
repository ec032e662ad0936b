// Builds a 20000 x 20000 RGBA tiled image (1.6 GB of pixels) from a generated row
// provider, then reads it back whole in orientation 0 (rows) and 5 (columns, right to
// left) under a 128 MiB read-ahead limit, checking samples of every row; prints the
// megapixels per second and the peak resident memory, next to the same rows copied
// into and out of one plain buffer in memory (row by row, and column by column for
// orientation 5) in the same run. PIXMERE_BENCH_IMAGE_SIDE changes the side.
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
#include "image/row_provider.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::peakRssKB;
using PixmereBench::seconds;

constexpr int kReadAheadKB = 128 * 1024;

int side()
{
    const char* text = std::getenv("PIXMERE_BENCH_IMAGE_SIDE");
    const long value = text != nullptr ? std::atol(text) : 20000;
    return int(value >= 64 && value <= 100000 ? value : 20000);
}

inline std::uint32_t pixelAt(int x, int y) { return (std::uint32_t(x) * 2654435761u) ^ (std::uint32_t(y) * 40503u); }

void generateRow(int y, std::uint32_t* row, int width)
{
    for (int x = 0; x < width; ++x)
        row[x] = pixelAt(x, y);
}

// The generated rows, top to bottom.
class GeneratedRgba : public RowProviderInterface {
public:
    explicit GeneratedRgba(int side) : side_(side) {}
    void getNextRow(DataBuffer& row) override { generateRow(next_++, reinterpret_cast<std::uint32_t*>(row.data()), side_); }
    int rowsRemaining() override { return side_ - next_; }
    Size size() override { return Size(side_, side_); }
    const DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = side_;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(side_, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    int side_;
    int next_ = 0;
    RgbModel model_;
};

// A few pixels of output row i read in orientation 0 or 5.
bool rowChecks(const std::uint32_t* row, int i, int n, bool columns)
{
    const int samples[] = {0, 1, n / 3, n / 2, n - 2, n - 1};
    for (int j : samples) {
        const std::uint32_t want = columns ? pixelAt(n - 1 - i, j) : pixelAt(j, i);
        if (row[j] != want)
            return false;
    }
    return true;
}

struct Figures {
    double buildSeconds = 0, rowsSeconds = 0, columnsSeconds = 0;
    double plainBuildSeconds = 0, plainRowsSeconds = 0, plainColumnsSeconds = 0;
    long rssBeforeKB = 0, rssTiledKB = 0;
    int tileEdge = 0;
    bool ok = false, plainOk = false;
};
Figures g_figures;

void tiledTraffic(benchmark::State& state)
{
    const int n = side();
    const std::string path = std::filesystem::temp_directory_path().string() + "/imgo." + std::to_string(getpid()) +
                             "-bench-rows.tmp";
    for (auto _ : state) {
        IMGOSession* session =
            newIMGOSession(FileSpecifier(makeStringBuffer(utf8ToUtf16(path)), FileSpecifier::FilePath), 0);
        if (session == nullptr) {
            state.SkipWithError("no session");
            return;
        }
        session->setReadAheadMemory(kReadAheadKB);
        Figures& f = g_figures;
        f.rssBeforeKB = peakRssKB();
        try {
            auto start = std::chrono::steady_clock::now();
            Image image(new GeneratedRgba(n), RowsTopDown, DataModel::TileAuto);
            f.buildSeconds = seconds(start);
            auto* body = dynamic_cast<TiledImage*>(image.imageRep());
            f.tileEdge = body->tileSize().width;
            bool ok = true;
            for (Orientation o : {RowsTopDown, ColumnsRightLeft}) {
                start = std::chrono::steady_clock::now();
                std::unique_ptr<RowProviderInterface> rows(body->read(Size(n, n), Offset(0, 0), o));
                DataBuffer row(rows->bytesPerRow());
                for (int i = 0; i < n; ++i) {
                    rows->getNextRow(row);
                    ok = ok && rowChecks(reinterpret_cast<const std::uint32_t*>(row.data()), i, n, o != RowsTopDown);
                }
                (o == RowsTopDown ? f.rowsSeconds : f.columnsSeconds) = seconds(start);
            }
            f.rssTiledKB = peakRssKB();
            f.ok = ok;
            if (!ok)
                state.SkipWithError("a row did not read back");
        } catch (IMGOException* e) {
            delete e;
            state.SkipWithError("the image could not be built or read");
        }
        deleteIMGOSession();
    }
}

// The same rows generated into one buffer, copied back out row by row, and gathered
// column by column as orientation 5 delivers them.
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
            ok = ok && rowChecks(out.data(), y, n, false);
        }
        f.plainRowsSeconds = seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            const std::uint32_t* column = image.get() + std::size_t(n - 1 - i);
            for (int j = 0; j < n; ++j)
                out[std::size_t(j)] = column[std::size_t(j) * rowPixels];
            ok = ok && rowChecks(out.data(), i, n, true);
        }
        f.plainColumnsSeconds = seconds(start);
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
    benchmark::RegisterBenchmark("tiled_image/build+read_rows+read_columns", tiledTraffic)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("plain_memory/build+read_rows+read_columns", plainTraffic)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    const int n = side();
    std::printf("\n%d x %d RGBA (%.2f GB of pixels) in tiles of %d px, read-ahead limit %d MiB: %s\n", n, n,
                double(n) * n * 4 / 1e9, f.tileEdge, kReadAheadKB / 1024,
                f.ok && f.plainOk ? "every row checked" : "FAILED");
    const struct {
        const char* what;
        double tiled, plain;
    } lines[] = {
        {"build from rows        ", f.buildSeconds, f.plainBuildSeconds},
        {"read in orientation 0  ", f.rowsSeconds, f.plainRowsSeconds},
        {"read in orientation 5  ", f.columnsSeconds, f.plainColumnsSeconds},
    };
    for (const auto& line : lines)
        std::printf("  %s tiled %8.1f Mpx/s   plain memory %8.1f Mpx/s   tiled/plain %.2f\n", line.what,
                    megapixelsPerSecond(line.tiled), megapixelsPerSecond(line.plain),
                    line.tiled > 0 ? line.plain / line.tiled : 0.0);
    std::printf("  peak resident memory: %ld KiB before, %ld KiB after the tiled image's build and reads\n",
                f.rssBeforeKB, f.rssTiledKB);
    benchmark::Shutdown();
    return f.ok && f.plainOk ? 0 : 1;
}
