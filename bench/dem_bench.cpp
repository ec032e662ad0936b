// DEM reading of a generated 1201 x 1201 DEM: the grid size (which parses every profile)
// from a fresh data set, in the 1024-byte record form and the CR LF line form, each
// against gdalinfo -stats of the same file; and opening it through the codec and reading
// every row of frame 0 against gdal_translate -of EHdr, with the share of the whole-file
// parses of recognition and openFrame; and writing it as a DEM against gdal_translate
// -of USGSDEM. All in the same run; the closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

#include "bench_support.h"
#include "codecs/dem/dem_codec.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_writer.h"
#include "runtime/session.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

// One degree at 3 arc seconds is 3600 / 3 = 1200 steps, hence 1201 posts with both ends included.
constexpr int kSize = 1201;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Right-aligns text in a fixed field and leaves the record's length unchanged. The text must not
// be longer than width, because the padding count is unsigned and would wrap round. A width of 6
// turns 1201 into two spaces and the digits.
void put(std::string& record, std::size_t at, int width, const std::string& text)
{
    record.replace(at, static_cast<std::size_t>(width), std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text);
}

// Writes a number in Fortran style with D as the exponent letter. 3.0 with width 12 and 6 digits
// becomes 3.000000D+00, which fills the field exactly.
std::string real(double value, int width, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%*.*E", width, digits, value);
    std::string out = text;
    for (char& c : out)
        if (c == 'E')
            c = 'D';
    return out;
}

// A 3-arc-second geographic DEM, one profile per column, with a void now and then.
std::string writeDem(bool lines)
{
    const std::string path = PixmereBench::scratchPath(lines ? "pixmere-bench-dem-lines-" : "pixmere-bench-dem-") + ".dem";
    std::ofstream out(path, std::ios::binary);
    // Takes the block by value because the line form trims it. The record form writes all 1024
    // bytes with no separator; the line form drops trailing blanks and ends with CR LF, so its
    // records vary in length.
    const auto emit = [&](std::string block) {
        if (lines) {
            while (!block.empty() && block.back() == ' ')
                block.pop_back();
            block += "\r\n";
        }
        out << block;
    };
    // Fields sit at fixed columns and unused ones stay blank. The offsets here count from 0, while
    // the DEM format numbers its bytes from 1.
    std::string a(1024, ' ');
    a.replace(0, 10, "BENCH QUAD");
    put(a, 144, 6, "1");
    put(a, 150, 6, "1");
    put(a, 156, 6, "0");
    put(a, 528, 6, "3");
    put(a, 534, 6, "2");
    put(a, 540, 6, "4");
    // The ground spacing has to match the step of 3.0 between the profile origins below.
    put(a, 816, 12, real(3.0, 12, 6));
    put(a, 828, 12, real(3.0, 12, 6));
    put(a, 840, 12, real(1.0, 12, 6));
    put(a, 852, 6, "1");
    put(a, 858, 6, std::to_string(kSize));
    put(a, 890, 2, "4");
    emit(a);
    // Each profile starts in a new block with its own header, whatever space the previous one
    // left.
    for (int c = 0; c < kSize; ++c) {
        std::string block(1024, ' ');
        put(block, 0, 6, "1");
        put(block, 6, 6, std::to_string(c + 1));
        put(block, 12, 6, std::to_string(kSize));
        put(block, 18, 6, "1");
        // Positions are in arc seconds: -378000 is 105 degrees west and 136800 is 38 degrees
        // north. The last profile, c = 1200, starts at -374400, which is 104 degrees west.
        put(block, 24, 24, real(-378000.0 + 3.0 * c, 24, 15));
        put(block, 48, 24, real(136800.0, 24, 15));
        put(block, 72, 24, real(0.0, 24, 15));
        // The profile header takes the first 144 bytes, leaving room for (1020 - 144) / 6 = 146
        // elevations; later blocks hold 170. The 1201 values of a profile therefore need 8 blocks,
        // the last with 35 of them.
        std::size_t at = 144;
        for (int r = 0; r < kSize; ++r) {
            // Elevations stop at byte 1020, so the last four bytes of a block stay blank.
            if (at + 6 > 1020) {
                emit(block);
                block.assign(1024, ' ');
                at = 0;
            }
            // About one cell in 1009 is a void, the first at r = 0, c = 0. The others range from
            // 1200 to 3699. The void value has six characters and just fits its field without a
            // blank before it.
            const int value = (r * 31 + c * 17) % 1009 == 0 ? -32767 : 1200 + (r * 7 + c * 3) % 2500;
            put(block, at, 6, std::to_string(value));
            at += 6;
        }
        emit(block);
    }
    if (!out)
        std::abort();
    return path;
}

// The first call writes both files, whichever form it asks for, and later calls return the same
// paths. The benchmarks fetch the path before their timed loop, so generation is not measured.
const std::string& demFile(bool lines)
{
    static const std::string blocks = writeDem(false);
    static const std::string lineForm = writeDem(true);
    return lines ? lineForm : blocks;
}

void gridSize(benchmark::State& state, bool lines)
{
    const Imgo::FileSpecifier specifier = pathOf(demFile(lines));
    for (auto _ : state) {
        // A new data set in each pass, so that a grid size kept from an earlier pass cannot stand
        // in for the parsing.
        DEMDataSet dataSet(specifier);
        int cells = 0, profiles = 0;
        dataSet.getGridSize(cells, profiles);
        // A wrong size aborts the program, so no time is reported for a failed parse.
        if (cells != kSize || profiles != kSize)
            std::abort();
        benchmark::DoNotOptimize(cells);
    }
}

void BM_GridSizeBlocks(benchmark::State& state)
{
    gridSize(state, false);
}

void BM_GridSizeLines(benchmark::State& state)
{
    gridSize(state, true);
}

// Statistics need every elevation; no side file is left to serve the next run.
void gdalStats(benchmark::State& state, bool lines)
{
    PixmereBench::timeCommand(state, {"gdalinfo", "-stats", "--config", "GDAL_PAM_ENABLED", "NO", demFile(lines)});
}

void BM_GdalinfoStatsBlocks(benchmark::State& state)
{
    gdalStats(state, false);
}

void BM_GdalinfoStatsLines(benchmark::State& state)
{
    gdalStats(state, true);
}

// Recognition, open, frame 0 (which recognises the file again) and every row.
void BM_ReadFrame0(benchmark::State& state)
{
    DemFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(demFile(false));
    std::vector<float> cells(kSize);
    for (auto _ : state) {
        if (codec.isDecodableFile(specifier, nullptr) != DemFormatCodec::Decodable)
            std::abort();
        // File, frame and iterator are declared in this order so that they are destroyed in
        // reverse, the iterator first.
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        // The buffer wraps the memory of cells, so rows are delivered straight into it. A row must
        // not exceed kSize floats.
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(cells.data()), rows->bytesPerRow());
        rows->start();
        for (int r = 0; r < rows->numRows(); ++r) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(cells.data());
            rows->nextRow();
        }
    }
}

void BM_GdalTranslateEHdr(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-dem-ehdr-") + ".bil";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "EHdr", demFile(false), out});
    // The EHdr driver writes a header beside the raster; its name is found by cutting the four
    // characters of .bil.
    std::filesystem::remove(out);
    std::filesystem::remove(out.substr(0, out.size() - 4) + ".hdr");
}

// Frame 0's rows from memory, as the writer pulls them.
class ElevationRows final : public Imgo::RowIteratorInterface {
public:
    int bytesPerRow() override { return kSize * 4; }
    // Values depend only on the row counter and the column, so the toolkit's writer and the raster
    // made for GDAL get identical elevations, from 1200 to 3699 with no voids.
    void getRow(Imgo::DataBuffer& row) override
    {
        float* out = reinterpret_cast<float*>(row.data());
        for (int x = 0; x < kSize; ++x)
            out[x] = static_cast<float>(1200 + (current_ * 7 + x * 3) % 2500);
    }
    // Returns true even past the last row, so callers have to count against numRows.
    bool nextRow() override
    {
        ++current_;
        return true;
    }
    int numRows() override { return kSize; }
    int numColumns() override { return kSize; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    int current_ = 0;
};

void BM_WriteDem(benchmark::State& state)
{
    DemFormatCodec codec;
    DemCorrelation correlation;
    correlation.setInsertionPoint(Imgo::Point3d(500000.0, 4000000.0, 0.0));
    correlation.setResolution(Imgo::Vector2d(30.0, 30.0));
    // This code, the origin and the 30 m spacing describe the same grid as ehdrFile's header and
    // the -a_srs option given to gdal_translate.
    correlation.setHorizontalEPSGCode(26913);
    correlation.setGeoDescription(Imgo::AsciiStringBuffer("BENCH"));
    const std::string out = PixmereBench::scratchPath("pixmere-bench-dem-written-") + ".dem";
    for (auto _ : state) {
        // Each pass creates the file anew instead of overwriting it; the removal is part of the
        // measured time.
        std::filesystem::remove(out);
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
        file->setFileSpecifier(pathOf(out));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(kSize, kSize);
        frame->setProperty(&correlation);
        ElevationRows rows;
        file->writeFrame(frame.get(), &rows);
    }
    std::filesystem::remove(out);
}

// The same elevations as a float raster (EHdr: raw rows and a small header) for GDAL.
const std::string& ehdrFile()
{
    // Built once, on first use. The lambda's streams are closed when it returns, so GDAL sees
    // complete files.
    static const std::string path = [] {
        const std::string bil = PixmereBench::scratchPath("pixmere-bench-dem-src-") + ".bil";
        std::ofstream raw(bil, std::ios::binary);
        ElevationRows rows;
        std::vector<float> row(kSize);
        Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(row.data()), kSize * 4);
        for (int y = 0; y < kSize; ++y) {
            // start is not called, as a new ElevationRows already stands at row 0.
            rows.getRow(buffer);
            rows.nextRow();
            raw.write(reinterpret_cast<const char*>(row.data()), kSize * 4);
        }
        std::ofstream(bil.substr(0, bil.size() - 4) + ".hdr")
            << "BYTEORDER I\nLAYOUT BIL\nNROWS " << kSize << "\nNCOLS " << kSize
            << "\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\nULXMAP 500015\nULYMAP " << 4000015 + 30 * (kSize - 1)
            << "\nXDIM 30\nYDIM 30\n";
        if (!raw)
            std::abort();
        return bil;
    }();
    return path;
}

void BM_GdalTranslateUSGSDEM(benchmark::State& state)
{
    const std::string out = PixmereBench::scratchPath("pixmere-bench-dem-gdal-") + ".dem";
    PixmereBench::timeCommand(state, {"gdal_translate", "-q", "-of", "USGSDEM", "-a_srs", "EPSG:26913", ehdrFile(), out});
    std::filesystem::remove(out);
}

}  // namespace

// The fixed count becomes part of the reported name, as in BM_WriteDem/iterations:10. The ratio
// calls in main look results up by that name, so both have to change together.
BENCHMARK(BM_WriteDem)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GdalTranslateUSGSDEM)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadFrame0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GdalTranslateEHdr)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridSizeBlocks)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GdalinfoStatsBlocks)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridSizeLines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GdalinfoStatsLines)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-dem-paging-") + ".tmp";
    // The session is opened before any benchmark runs, since they use the toolkit's codecs and
    // files.
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    // Keeps the measured times so that the ratios can be formed after all benchmarks have run.
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / the other (real time, same file, same run)\n");
    reporter.ratio("grid size, 1024-byte records / gdalinfo -stats", "BM_GridSizeBlocks/iterations:10",
                   "BM_GdalinfoStatsBlocks/iterations:10", 52);
    reporter.ratio("grid size, CR LF lines / gdalinfo -stats", "BM_GridSizeLines/iterations:10",
                   "BM_GdalinfoStatsLines/iterations:10", 52);
    reporter.ratio("open + frame 0 rows / gdal_translate EHdr", "BM_ReadFrame0/iterations:10",
                   "BM_GdalTranslateEHdr/iterations:10", 52);
    // Recognition and openFrame each parse the whole file; the read file's own data set
    // parses it once more while delivering the rows.
    reporter.ratio("one whole-file parse / open + frame 0 rows", "BM_GridSizeBlocks/iterations:10",
                   "BM_ReadFrame0/iterations:10", 52);
    reporter.ratio("write 1201 x 1201 / gdal_translate USGSDEM", "BM_WriteDem/iterations:10",
                   "BM_GdalTranslateUSGSDEM/iterations:10", 52);
    benchmark::Shutdown();
    // These calls return the stored paths. If a filter skipped the benchmarks that use a file, the
    // call creates it first and it is then removed.
    std::filesystem::remove(demFile(false));
    std::filesystem::remove(demFile(true));
    std::filesystem::remove(ehdrFile());
    std::filesystem::remove(ehdrFile().substr(0, ehdrFile().size() - 4) + ".hdr");
    // The session has to end before its paging file is deleted.
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
