// DTED reading of a generated level-2 cell (3601 x 3601 posts): every row through the
// frame's row iterator (records decoded from the file), and every row through the read
// descriptor (turned upright from the cell's column order), each against gdal_translate
// -of EHdr of the same cell in the same run. The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codecs/dted/dted_codec.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// One generated elevation cell is read in three ways: by the codec's row iterator, by the read
// descriptor and by gdal_translate. The cell is built byte by byte as three text header records
// followed by one binary record per column, and is shared by the benchmarks through cellFile. Both
// in-process readers open the cell again on each iteration, so opening counts in their times. main
// creates the session first, prints the ratios from the reporter's runs, then removes the cell and
// deletes the session.
constexpr int kPosts = 3601;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Overwrites in place, so the record keeps its length as long as the text fits. Text running past
// the end would lengthen the record and shift whatever is written after it; an offset beyond the
// end makes replace throw.
void put(std::string& record, std::size_t offset, const std::string& text) { record.replace(offset, text.size(), text); }

// A one-degree cell at 1-second spacing with terrain-like values, some negative and void.
std::string writeCell()
{
    const std::string path = PixmereBench::scratchPath("pixmere-bench-dted-") + ".dt2";
    std::ofstream out(path, std::ios::binary);
    // The header records have fixed lengths of 80, 648 and 2700 bytes, so the first data record
    // starts at byte 3428. Fields are placed by offset and the rest stays blank.
    std::string uhl(80, ' ');
    put(uhl, 0, "UHL1");
    put(uhl, 4, "0070000E0450000N00100010");
    put(uhl, 47, "36013601");
    std::string dsi(648, ' ');
    put(dsi, 0, "DSIU");
    put(dsi, 59, "DTED2");
    put(dsi, 141, "MSLWGS84");
    put(dsi, 185, "450000.0N0070000.0E450000N0070000E460000N0070000E460000N0080000E450000N0080000E0000000.0"
                  "0010001036013601");
    put(dsi, 289, "00");
    std::string acc(2700, ' ');
    put(acc, 0, "ACC0025001500100007");
    out << uhl << dsi << acc;
    // Eight bytes come before the posts and four after them: 12 + 2 * 3601 = 7214 bytes. The
    // string is reused for each column; bytes the loop doesn't set stay zero.
    std::string record(12 + 2 * kPosts, '\0');
    for (int x = 0; x < kPosts; ++x) {
        record[0] = char(0xAA);
        // The column number is stored high byte first: 3600 is 0x0E10, so the bytes are 0x0E and
        // 0x10.
        record[4] = char(x >> 8);
        record[5] = char(x & 0xFF);
        for (int y = 0; y < kPosts; ++y) {
            // Heights run from -200 to 2799.
            const int value = (x * 31 + y * 17) % 3000 - 200;
            // Negative heights are stored as sign and magnitude, not two's complement: x = 0, y =
            // 1 gives -183, written as 0x80B7. The void test comes first, so x = 0, y = 0 becomes
            // 0xFFFF instead of -200. No height can collide with the void word, as the largest
            // negative magnitude is 200.
            const unsigned word = (x * 7 + y * 13) % 1009 == 0 ? 0xFFFF
                                  : value < 0                   ? 0x8000u | unsigned(-value)
                                                                : unsigned(value);
            // The last post, y = 3600, lands in bytes 7208 and 7209, just ahead of the four
            // trailing bytes.
            record[std::size_t(8 + 2 * y)] = char(word >> 8);
            record[std::size_t(9 + 2 * y)] = char(word & 0xFF);
        }
        out << record;
    }
    if (!out)
        std::abort();
    return path;
}

const std::string& cellFile()
{
    // Written on the first call only; later calls return the same path, so all readers see
    // identical data.
    static const std::string path = writeCell();
    return path;
}

void BM_AllRowsIterator(benchmark::State& state)
{
    DtedFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(cellFile());
    std::vector<std::int16_t> posts(kPosts);
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        // The loop below reads exactly kPosts rows, so a different row count has to stop the run
        // before it.
        if (rows->numRows() != kPosts)
            std::abort();
        // The buffer is laid over posts, so the rows arrive in that vector and no storage is
        // allocated per row.
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(posts.data()), rows->bytesPerRow());
        rows->start();
        for (int x = 0; x < kPosts; ++x) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(posts.data());
            rows->nextRow();
        }
        rows->finish();
    }
}

void BM_AllRowsDescriptor(benchmark::State& state)
{
    // Declared before the loop so that the codec outlives each descriptor that is given its
    // address.
    const DtedFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(cellFile());
    for (auto _ : state) {
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        // Requires 16 bits per pixel, so that a provider delivering samples of another depth isn't
        // timed as if it did the same work.
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 16)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        // Unlike the iterator, the provider has no start or finish call here: the loop pulls rows
        // until none remain.
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

void BM_AllRowsGdalTranslate(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-dted-all-") + ".bil";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", cellFile(), out});
    std::filesystem::remove(out);
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
    // Side files are named in two ways: .hdr and .prj replace ".bil", while .aux.xml is appended
    // to the whole name. Removing a file that doesn't exist just returns false, so it doesn't
    // matter which of them were written.
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".prj");
    std::filesystem::remove(out + ".aux.xml");
}

}  // namespace

// The count shows up in the run's name as "/iterations:5", which the ratio calls in main spell
// out; change them together.
BENCHMARK(BM_AllRowsIterator)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllRowsDescriptor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllRowsGdalTranslate)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-dted-paging-") + ".tmp";
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same cell, same run)\n");
    reporter.ratio("all rows: row iterator / gdal_translate EHdr", "BM_AllRowsIterator/iterations:5",
                   "BM_AllRowsGdalTranslate/iterations:5", 52);
    reporter.ratio("all rows upright: read descriptor / gdal_translate EHdr", "BM_AllRowsDescriptor/iterations:5",
                   "BM_AllRowsGdalTranslate/iterations:5", 52);
    benchmark::Shutdown();
    std::filesystem::remove(cellFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
