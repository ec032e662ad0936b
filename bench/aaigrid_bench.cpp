// ASCII grid reading of a generated 5000 x 5000 float grid: every row through the read
// descriptor, and rows 4000-4099 of a freshly opened file through the frame's row
// iterator (the rows before them parsed without being stored), each against
// gdal_translate -of EHdr of the same file (whole, and -srcwin of the same rows) in the
// same run. The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codecs/aaigrid/aaigrid_codec.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Compares the project's own text grid reader with an external command on one generated file. The
// first benchmark that asks for the file writes it, outside its timed loop, and later ones reuse
// it. The two in-process benchmarks open the file anew in each iteration, so opening and parsing
// are both timed; the other two time a whole child process. The main function opens a session
// before the runs, prints the ratios from the times the reporter kept, and then deletes the files.
constexpr int kSize = 5000;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Elevations with two decimals and a few void cells, as terrain grids usually hold.
std::string writeGrid()
{
    const std::string path = PixmereBench::scratchPath("pixmere-bench-grid-") + ".asc";
    std::ofstream out(path, std::ios::binary);
    out << "ncols " << kSize << "\nnrows " << kSize
        << "\nxllcorner 500000\nyllcorner 4000000\ncellsize 30\nNODATA_value -9999\n";
    std::string line;
    char number[32];
    for (int y = 0; y < kSize; ++y) {
        line.clear();
        for (int x = 0; x < kSize; ++x) {
            // Void cells fall where 7x + 13y is a multiple of 1009: in row 0 at x = 0, 1009, 2018,
            // 3027 and 4036.
            if ((x * 7 + y * 13) % 1009 == 0) {
                line += "-9999 ";
                continue;
            }
            // Values stay between 1000.00 and 1400.99. Cell (1, 1) gives 1000 + 48 * 0.01 + 0.25,
            // written as 1000.73.
            const double value = 1000.0 + ((x * 31 + y * 17) % 40000) * 0.01 + (y % 5) * 0.25;
            const auto r = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 2);
            // to_chars writes no terminating zero, so the end of the number comes from r.ptr.
            line.append(number, r.ptr);
            line += ' ';
        }
        // Both branches above leave a space after the cell, so the newline replaces the last one
        // instead of following it.
        line.back() = '\n';
        out << line;
    }
    if (!out)
        std::abort();
    return path;
}

const std::string& gridFile()
{
    static const std::string path = writeGrid();
    return path;
}

void BM_AllRowsDescriptor(benchmark::State& state)
{
    const AAIGridFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(gridFile());
    for (auto _ : state) {
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        // A missing provider or another pixel size ends the program, so that no time is reported
        // for different work.
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 32)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

void BM_AllRowsGdalTranslate(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-grid-all-") + ".bil";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", gridFile(), out});
    std::filesystem::remove(out);
    // The EHdr driver writes a .hdr next to the .bil; cutting four characters off the name gives
    // the shared stem. A file that is missing, as when the command was skipped, makes remove
    // return false and nothing more.
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
}

void BM_Rows4000Iterator(benchmark::State& state)
{
    AAIGridFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(gridFile());
    std::vector<float> cells(kSize);
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        // Rows land directly in cells, which holds 5000 floats, or 20000 bytes; bytesPerRow must
        // not exceed that.
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(cells.data()), rows->bytesPerRow());
        rows->start();
        for (int y = 0; y < 4000; ++y)
            rows->nextRow();
        // The iterator now stands at row 4000. Each getRow is followed by one nextRow, and the 900
        // rows after 4099 are never asked for.
        for (int y = 4000; y < 4100; ++y) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(cells.data());
            rows->nextRow();
        }
        rows->finish();
    }
}

void BM_Rows4000GdalTranslate(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-grid-rows-") + ".bil";
    // The four numbers are x offset, y offset, width and height: all 5000 columns of rows 4000 to
    // 4099, the same range as the iterator benchmark.
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", "-srcwin", "0", "4000",
                                      std::to_string(kSize), "100", gridFile(), out});
    std::filesystem::remove(out);
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
}

}  // namespace

// A fixed count becomes part of the reported name as /iterations:3, and main looks the times up by
// that full name. If the two differ, ratio finds no time and prints no line. The unit matters as
// well, since ratio labels its figures as ms.
BENCHMARK(BM_AllRowsDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllRowsGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rows4000Iterator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rows4000GdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-grid-paging-") + ".tmp";
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same file, same run)\n");
    reporter.ratio("all rows: read descriptor / gdal_translate EHdr", "BM_AllRowsDescriptor/iterations:3",
                   "BM_AllRowsGdalTranslate/iterations:3", 52);
    // This label is 51 characters long, so a width of 52 keeps both lines in column where the
    // default of 44 would not.
    reporter.ratio("rows 4000-4099, fresh open / gdal_translate -srcwin", "BM_Rows4000Iterator/iterations:3",
                   "BM_Rows4000GdalTranslate/iterations:3", 52);
    benchmark::Shutdown();
    std::filesystem::remove(gridFile());
    // The session is deleted before the paging file it was given is removed.
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
