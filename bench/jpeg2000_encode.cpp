// JPEG 2000 encode of a generated RGB image (8000 x 8000 unless PIXMERE_J2K_BENCH_SIZE says
// otherwise) at rates 1 (lossless) and 10: through the codec's write file, rows pulled from
// a generator, against vips jp2ksave (lossless, and Q chosen for about 10:1) and
// gdal_translate -of JP2OpenJPEG (lossless, and QUALITY=10, i.e. 10:1) of a PPM copy of the
// same pixels, all in one run. Peers' times include reading the copy. The closing lines
// give the ratios, the output sizes and the peak memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/row_iterator.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jpeg2000/jpeg2000_writer.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

using namespace PixmereBench;

// Read again at each call, so the variable must not change during the run: the generator, the
// frame and the PPM copy all have to agree on the edge.
int side() { return int(environmentValue("PIXMERE_J2K_BENCH_SIZE", 8000, 64, 20000)); }

// Results shared between the benchmarks and the closing lines of main. Keys are a side and a
// setting, such as "ours lossless" or "vips rate10", and must be spelt the same in both places.
std::map<std::string, double>& timings()
{
    static std::map<std::string, double> s;
    return s;
}
std::map<std::string, std::uintmax_t>& sizes()
{
    static std::map<std::string, std::uintmax_t> s;
    return s;
}

// Smooth gradients with a little noise; pixel stride 3 or 4 bytes.
void fillRow(std::uint32_t y, unsigned char* row, std::uint32_t width, int stride)
{
    // The noise is seeded from the row number alone, so a row has the same pixels whatever the
    // order of calls. That is what makes the PPM copy match the rows our encoder pulls.
    std::uint32_t state = 2463534242u ^ (y * 2654435761u);
    for (std::uint32_t x = 0; x < width; ++x, row += stride) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const unsigned noise = state & 7;
        row[0] = static_cast<unsigned char>(((x + y) / 63 + noise) & 0xFF);
        row[1] = static_cast<unsigned char>((x / 31 + (noise >> 1)) & 0xFF);
        // The arithmetic is unsigned and wraps, and the mask keeps the low byte. In row 7999, y /
        // 31 is 258, so without noise the result is 255 - 258 = -3, stored as 253.
        row[2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
        // With a stride of 3 there is no fourth byte: row[3] would belong to the next pixel, or
        // lie past the end of the row.
        if (stride == 4)
            row[3] = 255;
    }
}

// Makes each row on demand, so the source image takes no memory of its own in the peak figure.
// getRow does not advance; nextRow does, and returns false once the last row has been passed. For
// 3 rows it gives true, true, false.
class GeneratedRows final : public Imgo::RowIteratorInterface {
public:
    explicit GeneratedRows(int size) : size_(size) {}
    int bytesPerRow() override { return size_ * 4; }
    void getRow(Imgo::DataBuffer& row) override { fillRow(std::uint32_t(row_), row.data(), std::uint32_t(size_), 4); }
    bool nextRow() override { return ++row_ < size_; }
    int numRows() override { return size_; }
    int numColumns() override { return size_; }
    void start() override { row_ = 0; }
    void finish() override {}

private:
    int size_;
    int row_ = 0;
};

const std::string& ppmCopy()
{
    static const std::string path = [] {
        const std::string p = scratchPath("j2k-encode-source.ppm");
        const int n = side();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr)
            std::abort();
        std::fprintf(f, "P6\n%d %d\n255\n", n, n);
        std::vector<unsigned char> row(std::size_t(n) * 3);
        for (int y = 0; y < n; ++y) {
            fillRow(std::uint32_t(y), row.data(), std::uint32_t(n), 3);
            // A short write aborts, since peers reading a truncated copy would give meaningless
            // times.
            if (std::fwrite(row.data(), 1, row.size(), f) != row.size())
                std::abort();
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

// The choice is cast to the codec's compression enumeration; main pairs 0 with "lossless" and 2
// with "rate10". The key names both the output file and the map entries.
void BM_Ours(benchmark::State& state, int choice, const char* key)
{
    const std::string path = scratchPath(std::string("j2k-encode-ours-") + key + ".jp2");
    Jpeg2000FormatCodec codec;
    // The clock spans the whole loop, so the stored value is the time of one encode only while the
    // benchmark runs a single iteration.
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The rows, frame and file are destroyed in that order at the end of the iteration, so the
        // writer is gone before the file size is taken below.
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
        file->setFileSpecifier(
            Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(side(), side());
        frame->setDataModelType(Imgo::DataModelAttributes::Rgb);
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(24);
        const Jpeg2000Compression compression(static_cast<Jpeg2000CompressionType::Compression>(choice));
        frame->setProperty(&compression);
        GeneratedRows rows(side());
        file->writeFrame(frame.get(), &rows);
    }
    timings()[std::string("ours ") + key] = seconds(began);
    sizes()[std::string("ours ") + key] = std::filesystem::file_size(path);
    state.counters["peak_MiB"] = double(peakRssKB()) / 1024.0;
    std::filesystem::remove(path);
}

// The arguments arrive by value because SOURCE is replaced in place. The output path must be the
// last argument, as it is taken from there.
void BM_Peer(benchmark::State& state, std::vector<std::string> argv, const char* key)
{
    // Fetched before the clock starts, because the first call generates and writes the whole copy.
    const std::string source = ppmCopy();
    const std::string out = argv.back();
    for (std::string& a : argv)
        if (a == "SOURCE")
            a = source;
    const auto began = std::chrono::steady_clock::now();
    timeCommand(state, argv);
    timings()[key] = seconds(began);
    // A command that produced no output leaves no size entry, although its time is stored. main
    // prints a comparison only when both exist.
    if (std::filesystem::exists(out))
        sizes()[key] = std::filesystem::file_size(out);
    // Both settings of a peer write to the same path, so a leftover file could be measured as the
    // result of the next run.
    std::filesystem::remove(out);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerSingleRun("JPEG2000Encode/ours/lossless", BM_Ours, 0, "lossless");
    registerSingleRun("JPEG2000Encode/ours/rate10", BM_Ours, 2, "rate10");
    const std::string vipsOut = scratchPath("j2k-encode-vips.jp2");
    const std::string gdalOut = scratchPath("j2k-encode-gdal.jp2");
    registerSingleRun("JPEG2000Encode/vips/lossless", BM_Peer,
                      std::vector<std::string>{"vips", "jp2ksave", "SOURCE", "--lossless", vipsOut}, "vips lossless");
    registerSingleRun("JPEG2000Encode/vips/Q30", BM_Peer,
                      std::vector<std::string>{"vips", "jp2ksave", "SOURCE", "--Q=30", vipsOut}, "vips rate10");
    registerSingleRun("JPEG2000Encode/gdal/lossless", BM_Peer,
                      std::vector<std::string>{"gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co", "REVERSIBLE=YES",
                                               "-co", "QUALITY=100", "SOURCE", gdalOut},
                      "gdal lossless");
    registerSingleRun("JPEG2000Encode/gdal/quality10", BM_Peer,
                      std::vector<std::string>{"gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co", "QUALITY=10",
                                               "SOURCE", gdalOut},
                      "gdal rate10");
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(ppmCopy());
    for (const char* rate : {"lossless", "rate10"}) {
        const double ours = timings()[std::string("ours ") + rate];
        for (const char* peer : {"vips", "gdal"}) {
            const std::string key = std::string(peer) + " " + rate;
            // The counts are checked first because operator[] would insert a zero entry for a
            // missing key. The ratio is peer over ours, so above 1 means ours was faster: 5 s
            // against our 2 s prints 2.50.
            if (timings().count(key) != 0 && sizes().count(key) != 0 && ours > 0)
                std::printf("%s: ours %.2f s (%ju bytes), %s %.2f s (%ju bytes): %s/ours = %.2f\n", rate, ours,
                            sizes()[std::string("ours ") + rate], peer, timings()[key], sizes()[key], peer,
                            timings()[key] / ours);
        }
    }
    return 0;
}
