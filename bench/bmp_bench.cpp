// BMP decode and encode of a 10000 x 10000 24-bit image (300 MB): through the read and
// write descriptors a host uses, and as a plain fread / fwrite of the same bytes in the
// same run; the closing lines give the descriptor-to-plain time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp/bmp_file.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

constexpr int kSize = 10000;
// Rows are padded to whole 32-bit words: 10000 * 24 = 240000 bits, plus 31 and divided by 32 gives
// 7500 words, so 30000 bytes. At this width that equals the colour bytes exactly, and no padding
// is left over.
constexpr std::size_t kStride = (static_cast<std::size_t>(kSize) * 24 + 31) / 32 * 4;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Row y of the image as delivered (R, G, B, 255).
void imageRow(int y, unsigned char* rgba)
{
    // Red and green wrap at 256 through the cast. Blue depends on y beyond one period (y = 256
    // gives 64, y = 0 gives 0), so both encoders call this only for y below 256 and repeat the
    // rows themselves; calling it with the full y would change the image.
    for (int x = 0; x < kSize; ++x) {
        rgba[4 * x] = static_cast<unsigned char>(x + y);
        rgba[4 * x + 1] = static_cast<unsigned char>(x >> 3);
        rgba[4 * x + 2] = static_cast<unsigned char>(y >> 2);
        rgba[4 * x + 3] = 255;
    }
}

// The rows a host hands the write descriptor; rows repeat every 256 so that making them
// costs a copy, as in a host that holds its image.
class ImageProvider : public Imgo::RowProviderInterface {
public:
    // Holds one full period of rows, 256 * 40000 = 10,240,000 bytes, filled once here so that no
    // pixel arithmetic is left for getNextRow.
    ImageProvider() : rows_(256 * static_cast<std::size_t>(kSize) * 4)
    {
        for (int y = 0; y < 256; ++y)
            imageRow(y, rows_.data() + static_cast<std::size_t>(y) * kSize * 4);
    }
    // Copies 40000 bytes, so the caller's buffer must be at least bytesPerRow() long. Advancing
    // row_ is also what makes rowsRemaining() count down from 10000 to 0 and ends the consumer's
    // loop.
    void getNextRow(Imgo::DataBuffer& row) override
    {
        std::memcpy(row.data(), rows_.data() + static_cast<std::size_t>(row_ % 256) * kSize * 4,
                    static_cast<std::size_t>(kSize) * 4);
        ++row_;
    }
    int rowsRemaining() override { return kSize - row_; }
    Imgo::Size size() override { return Imgo::Size(kSize, kSize); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    // There is no real span data: the answer is the whole row on each call, in line with
    // numSpans() being 1 and hasSpanInfo() being false.
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = kSize;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return kSize * 4; }
    bool isValid() const override { return true; }

private:
    std::vector<unsigned char> rows_;
    // The model is built with 24, yet bytesPerRow() counts four bytes per pixel, because the rows
    // carry a fourth byte of 255 after R, G and B.
    Imgo::RgbModel model_{24};
    int row_ = 0;
};

void encodeWithDescriptor(const std::string& path)
{
    // Removing the old output first makes each iteration create its file afresh. A missing file is
    // no error here; remove then just returns false. encodePlain does the same, so both sides
    // carry this cost.
    std::filesystem::remove(path);
    const BmpFormatCodec codec;
    Imgo::FileWriteDescriptor writer(&codec);
    if (!writer.setFileSpecifier(pathOf(path)))
        std::abort();
    // The model and size are read from the provider before its pointer goes to writeImageFrame;
    // rows is not touched after that call. A result other than 1 aborts the program, so a failed
    // encode cannot show up as a time.
    auto* rows = new ImageProvider;
    writer.createImageFrame(rows->dataModel(), rows->size());
    if (writer.writeImageFrame(rows) != 1)
        std::abort();
    writer.closeFile();
}

// The same bytes as the descriptor writes, stored rows prepared beforehand.
void encodePlain(const std::string& path)
{
    // Prepared on the first call and kept for the later ones. It uses the same 256-row period as
    // ImageProvider, which is what keeps the pixels of the two encoders alike.
    static const std::vector<unsigned char> stored = [] {
        std::vector<unsigned char> s(256 * kStride, 0);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(kSize) * 4);
        std::vector<unsigned char> bgr(kStride + 1, 0);
        for (int y = 0; y < 256; ++y) {
            imageRow(y, rgba.data());
            BmpFormat::rgbaToBgr(rgba.data(), bgr.data(), kSize);
            // Only the 30000 colour bytes are taken, so the extra byte at the end of bgr never
            // reaches the stored rows. Were the width to need padding, those bytes would stay zero
            // from the initial fill of s.
            std::memcpy(s.data() + y * kStride, bgr.data(), static_cast<std::size_t>(kSize) * 3);
        }
        return s;
    }();
    std::filesystem::remove(path);
    unsigned char headers[54];
    // The pixel data takes 30000 * 10000 = 300,000,000 bytes and the file 300,000,054, both within
    // 32 bits. A much larger kSize would overflow these casts.
    BmpFormat::putHeaders(headers, kSize, kSize, 24, static_cast<std::uint32_t>(kStride * kSize),
                          static_cast<std::uint32_t>(54 + kStride * kSize), 54, 0, 0, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(headers, 1, 54, file) != 54)
        std::abort();
    // BMP stores the bottom row first, so the file's first row is y = 9999, which is prepared row
    // 9999 % 256 = 15.
    for (int s = 0; s < kSize; ++s) {
        const int y = kSize - 1 - s;
        if (std::fwrite(stored.data() + static_cast<std::size_t>(y % 256) * kStride, 1, kStride, file) != kStride)
            std::abort();
    }
    // Closing inside the timed function counts the flush of what stdio still holds in its buffer.
    std::fclose(file);
}

// The first call encodes the file and later calls only return its path. main makes that first call
// before the benchmarks run, which keeps the encoding out of the decode times.
const std::string& encodedFile()
{
    static const std::string path = [] {
        const std::string p = PixmereBench::scratchPath("pixmere-bench-bmp-decode-");
        encodeWithDescriptor(p);
        return p;
    }();
    return path;
}

void BM_DecodeDescriptor(benchmark::State& state)
{
    const BmpFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(encodedFile());
    for (auto _ : state) {
        // Built anew in each iteration, so opening the file and reading its headers are part of
        // the time. rows is declared later and is therefore destroyed first, while the descriptor
        // still exists.
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 24)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

void BM_DecodePlainRead(benchmark::State& state)
{
    std::vector<unsigned char> row(kStride);
    for (auto _ : state) {
        std::FILE* file = std::fopen(encodedFile().c_str(), "rb");
        // The row buffer doubles as space for the 54 header bytes, whose values are not looked at.
        // The rows that follow are read in file order with no conversion, which makes this the
        // floor for the decode comparison.
        if (file == nullptr || std::fread(row.data(), 1, 54, file) != 54)
            std::abort();
        for (int y = 0; y < kSize; ++y) {
            if (std::fread(row.data(), 1, kStride, file) != kStride)
                std::abort();
            benchmark::DoNotOptimize(row.data());
        }
        std::fclose(file);
    }
}

void BM_EncodeDescriptor(benchmark::State& state)
{
    const std::string path = PixmereBench::scratchPath("pixmere-bench-bmp-encode-");
    for (auto _ : state)
        encodeWithDescriptor(path);
    std::filesystem::remove(path);
}

void BM_EncodePlainWrite(benchmark::State& state)
{
    const std::string path = PixmereBench::scratchPath("pixmere-bench-bmp-plain-");
    for (auto _ : state)
        encodePlain(path);
    std::filesystem::remove(path);
}

// Prints as the console reporter does, and also keeps each successful run's time per iteration
// under its full name. A second run of the same name replaces the first.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Divides plain time by ours: 500 ms against 400 ms prints 0.800, so a value below 1 means the
    // descriptor is slower. If either name has no recorded time, for instance because a filter
    // left it out, nothing is printed.
    void ratio(const char* what, const std::string& ours, const std::string& theirs) const
    {
        const auto a = times.find(ours);
        const auto b = times.find(theirs);
        if (a != times.end() && b != times.end() && a->second > 0)
            std::printf("  %-40s %9.1f ms vs %9.1f ms  speed ratio (plain time / ours) %.3f\n", what, a->second,
                        b->second, b->second / a->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

// A fixed iteration count becomes part of the reported name, as in
// "BM_DecodeDescriptor/iterations:3". The ratio calls in main look up exactly these strings, so a
// count changed here must be changed there too.
BENCHMARK(BM_DecodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodePlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodePlainWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-bmp-paging-");
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    // Two images' worth of bytes: 2 * 30000 * 10000 = 600,000,000.
    PixmereBench::warmUpPageCache(2LL * kStride * kSize);
    encodedFile();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / plain stdio (real time, same bytes, same run)\n");
    reporter.ratio("decode: read descriptor vs fread", "BM_DecodeDescriptor/iterations:3",
                   "BM_DecodePlainRead/iterations:3");
    reporter.ratio("encode: write descriptor vs fwrite", "BM_EncodeDescriptor/iterations:2",
                   "BM_EncodePlainWrite/iterations:2");
    benchmark::Shutdown();
    std::filesystem::remove(encodedFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
