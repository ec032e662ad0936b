// DOQ reading of a generated 8000 x 8000 RGB file: every row through the frame's row
// iterator, and a 1000 x 1000 sub-region from (3000, 3000) of a freshly opened file,
// each against gdal_translate -of EHdr of the same file (whole, and -srcwin of the same
// window) in the same run. The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codecs/doq/doq_codec.h"
#include "image/data_buffer.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Two readers are timed on one synthetic file: the codec's row iterator limited to a region, and a
// gdal_translate command handed to timeCommand. Both iterator benchmarks go through readRows,
// which opens the file anew on each pass, so the cost of opening is part of their time. The file
// is written when its path is first asked for and shared from then on. main has to create the
// session before the benchmarks run, and removes the shared file after the ratios are printed.
constexpr int kSize = 8000;
constexpr int kWindow = 1000;
constexpr int kWindowAt = 3000;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Pads with spaces to 78 characters, then adds '*' and a newline, so each line is exactly 80
// bytes. "BITS_PER_PIXEL 8" has 16 characters and gets 62 spaces. Text longer than 78 would be cut
// by resize, so keywords must stay within that.
std::string keywordLine(std::string text)
{
    text.resize(78, ' ');
    return text + "*\n";
}

std::string writeDoq()
{
    const std::string path = PixmereBench::scratchPath("pixmere-bench-doq-") + ".doq";
    std::string header;
    const std::vector<std::string> texts = {
        "BEGIN_USGS_DOQ_HEADER", "QUADRANGLE_NAME \"BENCH\"", "RASTER_ORDER LEFT_RIGHT/TOP_BOTTOM",
        "BAND_ORGANIZATION BIP", "BAND_CONTENT RED", "BAND_CONTENT GREEN", "BAND_CONTENT BLUE", "BITS_PER_PIXEL 8",
        "SAMPLES_AND_LINES " + std::to_string(kSize) + " " + std::to_string(kSize), "HORIZONTAL_DATUM NAD83",
        "HORIZONTAL_COORDINATE_SYSTEM UTM", "COORDINATE_ZONE 18", "HORIZONTAL_UNITS METERS",
        "HORIZONTAL_RESOLUTION 1.0", "XY_ORIGIN 300000 4300000",
        // 17 lines of 80 bytes: GDAL finds the raster by this count.
        "BYTE_COUNT 1360", "END_USGS_HEADER"};
    for (const std::string& t : texts)
        header += keywordLine(t);
    // BYTE_COUNT is a literal in the header text, so adding or dropping a keyword line means
    // changing it and this check together. 17 lines of 80 bytes give 1360.
    if (header.size() != 1360)
        std::abort();
    std::ofstream out(path, std::ios::binary);
    out << header;
    std::vector<char> row(std::size_t(kSize) * 3);
    for (int y = 0; y < kSize; ++y) {
        // x counts bytes, not pixels: pixel 10 starts at x = 30. The cast keeps the low 8 bits, so
        // the pattern wraps; x = 10, y = 1 gives 83 >> 2 = 20.
        for (int x = 0; x < kSize * 3; ++x)
            row[std::size_t(x)] = char((x * 7 + y * 13) >> 2);
        out.write(row.data(), std::streamsize(row.size()));
    }
    // A stream stays failed once it has failed, so one test here covers the open and the earlier
    // writes.
    if (!out)
        std::abort();
    return path;
}

const std::string& doqFile()
{
    // The static is initialised once, so each benchmark and the removal in main work with the same
    // path.
    static const std::string path = writeDoq();
    return path;
}

void readRows(int startRow, int startColumn, int rows, int columns)
{
    DoqFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(doqFile());
    // Declared in the order file, frame, iterator, so they are destroyed in reverse and each
    // object goes before the one it came from.
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> plain(frame ? frame->newRowIterator() : nullptr);
    // dynamic_cast of a null pointer gives null, so the single test below catches a failed open, a
    // missing frame, a missing iterator and an iterator without sub-region support.
    auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
    if (iterator == nullptr)
        std::abort();
    iterator->setRegionStart(startRow, startColumn);
    // The end is inclusive: a start of 3000 with 1000 rows ends at row 3999.
    iterator->setRegionEnd(startRow + rows - 1, startColumn + columns - 1);
    // The row size is asked for only after the region is set, so the buffer fits what the iterator
    // reports for that region.
    std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    iterator->start();
    for (int y = 0; y < rows; ++y) {
        iterator->getRow(buffer);
        // Keeps the compiler from treating the row as unused and dropping work from the timed
        // loop.
        benchmark::DoNotOptimize(row.data());
        iterator->nextRow();
    }
    iterator->finish();
}

void BM_AllRowsIterator(benchmark::State& state)
{
    for (auto _ : state)
        readRows(0, 0, kSize, kSize);
}

void BM_AllRowsGdalTranslate(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-doq-all-") + ".bil";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", doqFile(), out});
    std::filesystem::remove(out);
    // Dropping the four characters of ".bil" gives the base name, to which the header's extension
    // is added.
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
}

void BM_WindowIterator(benchmark::State& state)
{
    for (auto _ : state)
        readRows(kWindowAt, kWindowAt, kWindow, kWindow);
}

void BM_WindowGdalTranslate(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-doq-window-") + ".bil";
    const std::string at = std::to_string(kWindowAt), size = std::to_string(kWindow);
    // The window is square and lies on the diagonal, so one string serves both offsets and one
    // both extents.
    PixmereBench::timeCommand(state,
                              {"gdal_translate", "-q", "-of", "EHdr", "-srcwin", at, at, size, size, doqFile(), out});
    std::filesystem::remove(out);
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
}

}  // namespace

// The iteration count becomes part of the reported name ("/iterations:3"). The ratio calls in main
// look runs up by that full name, so both must change together.
BENCHMARK(BM_AllRowsIterator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllRowsGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowIterator)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WindowGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-doq-paging-") + ".tmp";
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same file, same run)\n");
    reporter.ratio("all rows: row iterator / gdal_translate EHdr", "BM_AllRowsIterator/iterations:3",
                   "BM_AllRowsGdalTranslate/iterations:3", 52);
    reporter.ratio("1000 x 1000 window, fresh open / gdal_translate -srcwin", "BM_WindowIterator/iterations:10",
                   "BM_WindowGdalTranslate/iterations:10", 52);
    benchmark::Shutdown();
    std::filesystem::remove(doqFile());
    deleteIMGOSession();
    // The paging file goes last, once the session that was given it has been deleted.
    std::filesystem::remove(paging);
    return 0;
}
