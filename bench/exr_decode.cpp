// OpenEXR decode of a generated 4096 x 4096 half RGBA image (PIZ): through the read
// descriptor a host uses, through the codec's row iterator, and with plain
// Imf::RgbaInputFile reads of the same file in the same run; the closing lines give the
// ratios to the plain reads.
#include <benchmark/benchmark.h>

#include <OpenEXR/ImfRgbaFile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/file_read_descriptor.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/exr/exr_codec.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

constexpr int kSize = 4096;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Smooth gradients above 1.0 with a little noise, as a rendered frame.
void writeImage(const std::string& path)
{
    std::vector<Imf::Rgba> pixels(std::size_t(kSize) * kSize);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float noise = float(state & 255) / 8192.0f;
            Imf::Rgba& p = pixels[std::size_t(y) * kSize + std::size_t(x)];
            p.r = float(x) / 1024.0f + noise;
            p.g = float(y) / 2048.0f + noise;
            p.b = float((x + y) & 1023) / 256.0f;
            p.a = 1.0f;
        }
    }
    Imf::Header header(kSize, kSize);
    header.compression() = Imf::PIZ_COMPRESSION;
    Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, kSize);
    file.writePixels(kSize);
}

const std::string& encodedFile()
{
    static const std::string path = [] {
        const std::string p = PixmereBench::scratchPath("pixmere-bench-decode-exr");
        writeImage(p);
        return p;
    }();
    return path;
}

// Through the read descriptor, as a host reads: its row provider pulled row by row.
void BM_DecodeDescriptor(benchmark::State& state)
{
    const std::string& path = encodedFile();
    const EXRFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(path);
    for (auto _ : state) {
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 64)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

// Through the codec: the file, its colour frame and the frame's row iterator.
void BM_DecodeCodec(benchmark::State& state)
{
    const std::string& path = encodedFile();
    const EXRFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(path);
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        Imgo::DataBuffer row(rows->bytesPerRow());
        rows->start();
        for (int y = 0; y < rows->numRows(); ++y) {
            rows->getRow(row);
            benchmark::DoNotOptimize(row.data());
            if (y + 1 < rows->numRows())
                rows->nextRow();
        }
        rows->finish();
    }
}

// Plain library reads of the whole image into one buffer, then each row touched once.
void BM_DecodeRgbaInputFile(benchmark::State& state)
{
    const std::string& path = encodedFile();
    for (auto _ : state) {
        Imf::RgbaInputFile file(path.c_str());
        std::vector<Imf::Rgba> pixels(std::size_t(kSize) * kSize);
        file.setFrameBuffer(pixels.data(), 1, kSize);
        file.readPixels(0, kSize - 1);
        for (int y = 0; y < kSize; ++y)
            benchmark::DoNotOptimize(pixels.data() + std::size_t(y) * kSize);
    }
}

}  // namespace

BENCHMARK(BM_DecodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeCodec)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeRgbaInputFile)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string paging = PixmereBench::scratchPath("pixmere-bench-exr-paging.tmp");
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    encodedFile();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / plain Imf::RgbaInputFile (real time, same file, same run)\n");
    reporter.ratio("decode: read descriptor / RgbaInputFile", "BM_DecodeDescriptor/iterations:3",
                   "BM_DecodeRgbaInputFile/iterations:3");
    reporter.ratio("decode: codec row iterator / RgbaInputFile", "BM_DecodeCodec/iterations:3",
                   "BM_DecodeRgbaInputFile/iterations:3");
    benchmark::Shutdown();
    std::filesystem::remove(encodedFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
