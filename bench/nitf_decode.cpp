// NITF decode of an 8192 x 8192 RGB image written by gdal_translate: JPEG (IC=C3) in 256
// blocks of 512 x 512 and uncompressed, read row by row, and every 512 x 512 tile of the
// blocked files through the frame's direct tile reads; each against gdal_translate -of
// EHdr of the same file in the same run. Skipped without gdal-bin (it writes the files).
// The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Must stay a multiple of 512: the tile loops divide by it, 8192 / 512 = 16 tiles each way, 256 in
// all.
constexpr int kSize = 8192;

std::string scratch(const std::string& name)
{
    return PixmereBench::scratchPath("nitf-" + name);
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// The source: a band-sequential ENVI raster of the benchmarks' pattern, smooth enough
// for JPEG to compress it the way it compresses imagery.
std::string writeSource()
{
    const std::string path = scratch("source.raw");
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> row(kSize);
    for (int band = 0; band < 3; ++band)
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t p = PixmereBench::patternPixel(x / 4, y / 4);
                // The pattern adds at most 63 and the ramp at most (8191 + 8191 + 160) / 64 = 258.
                // The cast keeps the low 8 bits, so a sum of 321 is stored as 65.
                row[std::size_t(x)] = static_cast<unsigned char>(((p >> (8 * band)) & 0x3F) + (x + y + band * 80) / 64);
            }
            // The band loop is the outer one, so each band is written whole before the next, as
            // "interleave = bsq" in the header promises.
            out.write(reinterpret_cast<const char*>(row.data()), kSize);
        }
    // Data type 1 is one byte per sample. The temporary stream closes at the end of the statement,
    // and the raster's own stream when the function returns, so both are complete before
    // gdal_translate starts.
    std::ofstream(scratch("source.hdr")) << "ENVI\nsamples = " << kSize << "\nlines = " << kSize
                                         << "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
                                            "data type = 1\ninterleave = bsq\nbyte order = 0\n";
    return path;
}

// The paths may be used only when ready is true; without gdal_translate they stay empty.
struct Files {
    bool ready = false;
    std::string jpeg, plain, blocked;
};

const Files& files()
{
    // The static is filled on the first call and reused afterwards, so the files are written once
    // however many benchmarks run.
    static const Files made = [] {
        Files f;
        if (!PixmereBench::installed("gdal_translate"))
            return f;
        const std::string source = writeSource();
        f.jpeg = scratch("jpeg.ntf");
        f.plain = scratch("plain.ntf");
        f.blocked = scratch("blocked.ntf");
        long peak = 0;
        // The && chain stops at the first failure, so ready means that all three files were
        // written.
        f.ready = PixmereBench::runCommand({"gdal_translate", "-q", "-of", "NITF", "-co", "IC=C3", "-co",
                                            "BLOCKSIZE=512", "-co", "QUALITY=75", source, f.jpeg}, peak) &&
                  PixmereBench::runCommand({"gdal_translate", "-q", "-of", "NITF", "-co", "IREP=RGB", source, f.plain},
                                           peak) &&
                  PixmereBench::runCommand({"gdal_translate", "-q", "-of", "NITF", "-co", "IREP=RGB", "-co",
                                            "BLOCKSIZE=512", source, f.blocked}, peak);
        // The source goes whether or not the conversions worked; the three NITF files stay until
        // the end of main.
        std::filesystem::remove(source);
        std::filesystem::remove(scratch("source.hdr"));
        return f;
    }();
    return made;
}

std::unique_ptr<Imgo::ReadImageFileInterface> openFile(const std::string& path)
{
    const Imgo::FileSpecifier file = pathOf(path);
    return std::make_unique<NITFReadFile>(nullptr, file, nullptr, std::make_unique<NITFDataSet>(file));
}

// which is a pointer to member, so a benchmark can name its file before the paths exist; it is
// resolved only after ready has been checked.
void rows(benchmark::State& state, const std::string Files::*which)
{
    // This first call may write the files, so it comes before the timed loop. SkipWithError does
    // not leave the function, hence the return.
    if (!files().ready) {
        state.SkipWithError("gdal_translate could not write the files");
        return;
    }
    const std::string& path = files().*which;
    for (auto _ : state) {
        // Opening is repeated in every iteration and so is part of the time, as it is for
        // gdal_translate. Iterator, frame and file are destroyed in that order, the reverse of
        // their declaration.
        std::unique_ptr<Imgo::ReadImageFileInterface> file = openFile(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame ? frame->newRowIterator() : nullptr);
        // A missing frame gives a null iterator, so one test covers both. A wrong row count
        // aborts, because a time for other work would be no basis for a ratio.
        if (!iterator || iterator->numRows() != kSize)
            std::abort();
        Imgo::DataBuffer row(iterator->bytesPerRow());
        iterator->start();
        for (int y = 0; y < kSize; ++y) {
            // start() already stands on row 0, so 8192 rows need only 8191 steps.
            if (y > 0)
                iterator->nextRow();
            iterator->getRow(row);
            benchmark::DoNotOptimize(row.data());
        }
        iterator->finish();
    }
    // Counts four bytes per decoded pixel, as in the tile buffer, not the three samples of the
    // file: 268,435,456 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * std::int64_t(kSize) * kSize * 4);
}

void tiles(benchmark::State& state, const std::string Files::*which)
{
    if (!files().ready) {
        state.SkipWithError("gdal_translate could not write the files");
        return;
    }
    const std::string& path = files().*which;
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file = openFile(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        // The frame keeps ownership; direct is only another view of it. A null frame or one
        // without direct tile reads both give null here.
        auto* direct = dynamic_cast<Imgo::DirectTileReadInterface*>(frame.get());
        // The buffer size and the loop limits below are fixed to 512, the BLOCKSIZE the files were
        // written with.
        if (direct == nullptr || direct->tileSize() != 512)
            std::abort();
        std::vector<unsigned char> tile(512 * 512 * 4);
        for (int r = 0; r < kSize / 512; ++r)
            for (int c = 0; c < kSize / 512; ++c) {
                if (!direct->readTile(r, c, tile.data()))
                    std::abort();
                // Makes the compiler treat the pixels as used, so that the reads are not dropped.
                benchmark::DoNotOptimize(tile.data());
            }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kSize) * kSize * 4);
}

void gdal(benchmark::State& state, const std::string Files::*which)
{
    if (!files().ready) {
        state.SkipWithError("gdal_translate could not write the files");
        return;
    }
    // Every iteration writes the same output name. The EHdr format puts side files next to it, so
    // those are removed too; removing one that does not exist is no error.
    const std::string out = scratch("out.bil");
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", files().*which, out});
    std::filesystem::remove(out);
    std::filesystem::remove(scratch("out.hdr"));
    std::filesystem::remove(scratch("out.bil.aux.xml"));
}

void BM_JpegRows(benchmark::State& state) { rows(state, &Files::jpeg); }
void BM_JpegTiles(benchmark::State& state) { tiles(state, &Files::jpeg); }
void BM_JpegGdal(benchmark::State& state) { gdal(state, &Files::jpeg); }
void BM_PlainRows(benchmark::State& state) { rows(state, &Files::plain); }
void BM_PlainGdal(benchmark::State& state) { gdal(state, &Files::plain); }
void BM_BlockedTiles(benchmark::State& state) { tiles(state, &Files::blocked); }
void BM_BlockedGdal(benchmark::State& state) { gdal(state, &Files::blocked); }

}  // namespace

// Iterations(3) and UseRealTime() become part of the reported name, "/iterations:3/real_time",
// which main looks up; change both together. Real time is needed because gdal_translate works in a
// child process, whose CPU time is not counted in ours.
BENCHMARK(BM_JpegRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JpegTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JpegGdal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainGdal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BlockedTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BlockedGdal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The session has to exist before the first benchmark opens a file.
    if (PixmereBench::openScratchSession("nitf") == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    // The reporter collects the results of this run, so the ratios can be asked for only
    // afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / gdal_translate -of EHdr (real time, same file, same run)\n");
    reporter.ratio("JPEG 512 blocks: rows / gdal", "BM_JpegRows/iterations:3/real_time",
                   "BM_JpegGdal/iterations:3/real_time");
    reporter.ratio("JPEG 512 blocks: every tile / gdal", "BM_JpegTiles/iterations:3/real_time",
                   "BM_JpegGdal/iterations:3/real_time");
    reporter.ratio("uncompressed: rows / gdal", "BM_PlainRows/iterations:3/real_time",
                   "BM_PlainGdal/iterations:3/real_time");
    reporter.ratio("uncompressed 512 blocks: every tile / gdal", "BM_BlockedTiles/iterations:3/real_time",
                   "BM_BlockedGdal/iterations:3/real_time");
    benchmark::Shutdown();
    // The first benchmark that ran has already filled files(), so this normally just reads the
    // stored paths.
    if (files().ready) {
        std::filesystem::remove(files().jpeg);
        std::filesystem::remove(files().plain);
        std::filesystem::remove(files().blocked);
    }
    deleteIMGOSession();
    return 0;
}
