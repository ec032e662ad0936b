// PNG decode and encode of a generated 8000 x 8000 RGB image (zlib level 6): through the
// read and write descriptors a host uses, the codec's interfaces and the PNG format layer
// row by row, and with plain libpng calls on the same file in the same run; the closing
// lines give the descriptor-to-libpng time ratios.
#include <benchmark/benchmark.h>
#include <png.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "image/color/color_model.h"
#include "image/row_provider.h"
#include "runtime/session.h"

#include "codecs/png/png_codec.h"
#include "codecs/png/png_file.h"
#include "codecs/png/png_frame_writer.h"
#include "codecs/png/png_properties.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

// Width and height of the test image. Buffer sizes, row counts and the libpng header all derive
// from it, so one edit resizes the whole benchmark. At 4 bytes per pixel a row is 32,000 bytes and
// the image 256,000,000.
constexpr std::uint32_t kSize = 8000;

// Smooth gradients with a little noise: compresses like a photograph, not like a blank page.
const std::vector<unsigned char>& rgbxImage()
{
    // Built on the first call and kept until the program ends, so pointers into it stay valid for
    // the row sources below.
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(static_cast<std::size_t>(kSize) * kSize * 4);
        // The fixed nonzero seed gives the same noise, and so the same pixels, on every run. A
        // zero seed would stay zero through the xor-shifts and remove the noise.
        std::uint32_t state = 2463534242u;
        for (std::uint32_t y = 0; y < kSize; ++y) {
            unsigned char* row = p.data() + static_cast<std::size_t>(y) * kSize * 4;
            for (std::uint32_t x = 0; x < kSize; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const unsigned noise = state & 7;
                // Sums are cut to a byte, so channels may wrap. With x = 100, y = 26 and noise 5,
                // red is 126 / 63 + 5 = 7, green is 3 + 2 = 5, and blue is 255 - 0 + 5 = 260,
                // which wraps to 4.
                row[4 * x] = static_cast<unsigned char>(((x + y) / 63 + noise) & 0xFF);
                row[4 * x + 1] = static_cast<unsigned char>((x / 31 + (noise >> 1)) & 0xFF);
                row[4 * x + 2] = static_cast<unsigned char>((255 - y / 31 + noise) & 0xFF);
                row[4 * x + 3] = 0xFF;
            }
        }
        return p;
    }();
    return pixels;
}

std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("pixmere-bench-") + name)).string();
}

// Feeds the generated image to PngFrameWriter. It hands out pointers straight into the shared
// pixels, so this path makes no copy of its own, unlike ImageRowIterator and ImageProvider below.
class ImageRows : public PngRowSource {
public:
    int numRows() override { return static_cast<int>(kSize); }
    int bytesPerRow() override { return static_cast<int>(kSize * 4); }
    void start() override { row_ = 0; }
    const unsigned char* getRow() override
    {
        return rgbxImage().data() + static_cast<std::size_t>(row_) * kSize * 4;
    }
    // Moves first, then tells whether a row is there: from row 7999 it steps to 8000 and returns
    // false. getRow must not be called after that, since its pointer would lie past the image;
    // start() goes back to row 0.
    bool nextRow() override { return ++row_ < static_cast<int>(kSize); }
    void finish() override {}

private:
    int row_ = 0;
};

void encodeWithLayer(const std::string& path)
{
    std::filesystem::remove(path);
    PngFrameWriter frame;
    // The pixels take 32 bits but 24 carry colour. The fourth byte is padding, which matches the
    // RGB output of the libpng encoder below.
    frame.setBitsUsedPerPixel(24);
    frame.setDataModelType(Imgo::DataModelAttributes::Rgb);
    frame.setBitsPerPixel(32);
    frame.setDataSize(static_cast<int>(kSize), static_cast<int>(kSize));
    // The property is passed by address, so it is a named local that lives until the write has
    // finished.
    const PngCompression level6(PngCompressionType::Level6);
    frame.setProperty(&level6);
    ImageRows rows;
    if (frame.writeFrameToFile(path, rows) != 0)
        std::abort();
}

// The same settings with libpng alone: RGB, level 6, the fourth input byte dropped.
void encodeWithLibpng(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // With null handlers libpng uses its default error handling, which prints a message and jumps
    // to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, file);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // On writing, this makes libpng take 4-byte input pixels and skip the last byte; the value 0
    // is not used. It must follow png_write_info, and without it the rows would be read as packed
    // 3-byte pixels and the colours would shift.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const unsigned char* pixels = rgbxImage().data();
    for (std::uint32_t y = 0; y < kSize; ++y)
        png_write_row(png, pixels + static_cast<std::size_t>(y) * kSize * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// The generated image as a codec row iterator, as the write descriptor hands rows over.
class ImageRowIterator : public Imgo::RowIteratorInterface {
public:
    int bytesPerRow() override { return static_cast<int>(kSize * 4); }
    void getRow(Imgo::DataBuffer& row) override
    {
        // Copies 32,000 bytes, so the caller's buffer must hold at least bytesPerRow(). This copy
        // is part of the time measured for the codec path.
        std::memcpy(row.data(), rgbxImage().data() + static_cast<std::size_t>(row_) * kSize * 4, kSize * 4);
    }
    bool nextRow() override { return ++row_ < static_cast<int>(kSize); }
    int numRows() override { return static_cast<int>(kSize); }
    int numColumns() override { return static_cast<int>(kSize); }
    void start() override { row_ = 0; }
    void finish() override {}

private:
    int row_ = 0;
};

// Takes the codec's public interfaces in order: file, path, frame, frame description, then rows.
// No PngCompression is passed here, so the compression level is the codec's own choice.
void encodeWithCodec(const std::string& path)
{
    std::filesystem::remove(path);
    const PngFormatCodec codec;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    file->setFileSpecifier(pathOf(path));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(Imgo::DataModelAttributes::Rgb);
    frame->setDataSize(static_cast<int>(kSize), static_cast<int>(kSize));
    frame->setBitsPerPixel(32);
    frame->setBitsUsedPerPixel(24);
    ImageRowIterator rows;
    if (file->writeFrame(frame.get(), &rows) != 0)
        std::abort();
}

// The generated image as a row provider, as a host hands rows to the write descriptor.
class ImageProvider : public Imgo::RowProviderInterface {
public:
    void getNextRow(Imgo::DataBuffer& row) override
    {
        // Copies the current row and then advances, so there is no separate step call as in the
        // iterator. Callers have to stop when rowsRemaining() reaches 0, because nothing here
        // checks the end.
        std::memcpy(row.data(), rgbxImage().data() + static_cast<std::size_t>(row_) * kSize * 4, kSize * 4);
        ++row_;
    }
    int rowsRemaining() override { return static_cast<int>(kSize) - row_; }
    Imgo::Size size() override { return Imgo::Size(static_cast<int>(kSize), static_cast<int>(kSize)); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        // The whole width is reported as one span, in keeping with hasSpanInfo() returning false
        // and numSpans() returning 1.
        start = 0;
        length = static_cast<int>(kSize);
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return static_cast<int>(kSize * 4); }
    bool isValid() const override { return true; }

private:
    Imgo::RgbModel model_{24};
    int row_ = 0;
};

// Through the write descriptor, as a host writes: codec, output file, frame description,
// level 6, rows from a provider.
void encodeWithDescriptor(const std::string& path)
{
    std::filesystem::remove(path);
    const PngFormatCodec codec;
    Imgo::FileWriteDescriptor writer(&codec);
    if (!writer.setFileSpecifier(pathOf(path)))
        std::abort();
    ImageProvider* rows = new ImageProvider;
    // The frame is described from the provider's own model and size, so the description cannot
    // drift from the rows that follow.
    writer.createImageFrame(rows->dataModel(), rows->size());
    const PngCompression level6(PngCompressionType::Level6);
    // The property is set after the frame exists and before its rows are written. If it is
    // refused, the || stops there and nothing is written before the abort.
    if (!writer.setProperty(&level6) || writer.writeImageFrame(rows) != 0)
        std::abort();
    // Closing is part of the function, so the timed encode includes whatever work the close does.
    writer.closeFile();
}

// One full decode from open to close. The caller supplies the row buffer, which needs 32,000 bytes
// with filler and 24,000 without.
void decodeOnceWithLibpng(const std::string& path, bool filler, std::vector<unsigned char>& row)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, file);
    png_read_info(png, info);
    // Adds a 0xFF byte after each RGB triple, which gives the same layout as the generated image.
    if (filler)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Has to come after the transformations are set, since it applies them to the row layout that
    // png_read_row then uses.
    png_read_update_info(png, info);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        png_read_row(png, row.data(), nullptr);
        // Makes the compiler treat the decoded row as used, so the work cannot be dropped as dead.
        benchmark::DoNotOptimize(row.data());
    }
    // Reading stops after the last row with no png_read_end, so chunks behind the image data are
    // not part of this time.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
}

// Written once, then decoded once untimed so that the first decode benchmark does not pay
// for a cold start the others do not.
const std::string& encodedFile()
{
    // The static initialiser runs once, on the first call. The decode benchmarks call this
    // function before their loops, which keeps both the encode and the warming decode out of the
    // measured time.
    static const std::string path = [] {
        const std::string p = scratch("decode.png");
        encodeWithLayer(p);
        std::vector<unsigned char> row(kSize * 4);
        decodeOnceWithLibpng(p, true, row);
        return p;
    }();
    return path;
}

// Through the read descriptor, as a host reads: the session's descriptor on the file, its
// row provider pulled row by row into one buffer.
void BM_DecodeDescriptor(benchmark::State& state)
{
    const std::string& path = encodedFile();
    const PngFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(path);
    for (auto _ : state) {
        // Constructed inside the loop, so opening the file and reading its header count in each
        // iteration. The locals are destroyed in reverse order, so the row provider goes before
        // the descriptor it came from.
        Imgo::FileReadDescriptor image(specifier, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        // Aborts if there is no provider or the model is not 24-bit, so that a different pixel
        // layout is never timed against libpng.
        if (!rows || rows->dataModel().bitsUsedPerPixel() != 24)
            std::abort();
        Imgo::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

void BM_DecodeLayer(benchmark::State& state)
{
    const std::string& path = encodedFile();
    std::vector<unsigned char> row(kSize * 4);
    for (auto _ : state) {
        // Source, decoder and reader are new in each iteration, as the libpng path also reopens
        // its file each time.
        PngDecoder decoder(PngFileSource::open(path));
        if (!decoder.readHeader())
            std::abort();
        PngSequentialRowReader reader(decoder);
        reader.start();
        for (int y = 0; y < reader.numRows(); ++y) {
            reader.copyRow(row.data());
            benchmark::DoNotOptimize(row.data());
            // start() already stands on the first row, so 8000 rows need 7999 steps. The test
            // keeps next() from being called after the last one.
            if (y + 1 < reader.numRows())
                reader.next();
        }
        reader.finish();
        // copyRow and next are not checked one by one; errors are asked for once here, after
        // finish().
        if (reader.failed())
            std::abort();
    }
}

// Through the codec: open the file, its frame, and the frame's row iterator row by row.
void BM_DecodeCodec(benchmark::State& state)
{
    const std::string& path = encodedFile();
    const PngFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathOf(path);
    std::vector<unsigned char> row(kSize * 4);
    // Built over the vector's memory, so row must not be resized while buffer is in use. One
    // buffer serves all iterations.
    Imgo::StaticBuffer buffer(row.data(), static_cast<int>(row.size()));
    for (auto _ : state) {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        if (!frame)
            std::abort();
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        rows->start();
        const int n = rows->numRows();
        for (int y = 0; y < n; ++y) {
            rows->getRow(buffer);
            benchmark::DoNotOptimize(row.data());
            // The && skips nextRow() after the last row. A false result before that means the file
            // ended early, and the run aborts.
            if (y + 1 < n && !rows->nextRow())
                std::abort();
        }
        rows->finish();
    }
}

// Plain libpng row reads; filler asks for the same 4-byte pixels the layer delivers.
void decodeWithLibpng(benchmark::State& state, bool filler)
{
    const std::string& path = encodedFile();
    // Sized for 4-byte pixels in both modes; without filler a row fills the first 24,000 bytes.
    std::vector<unsigned char> row(kSize * 4);
    for (auto _ : state)
        decodeOnceWithLibpng(path, filler, row);
}

void BM_DecodeLibpngRgb(benchmark::State& state) { decodeWithLibpng(state, false); }
void BM_DecodeLibpngFiller(benchmark::State& state) { decodeWithLibpng(state, true); }

void BM_EncodeLayer(benchmark::State& state)
{
    // Builds the image before the timing loop. Otherwise the first encode benchmark to run would
    // also pay for generating 64 million pixels.
    rgbxImage();
    const std::string path = scratch("encode-layer.png");
    for (auto _ : state)
        encodeWithLayer(path);
    // Reports the file size next to the time, since a faster encode that compresses less is not an
    // equal result. The file is removed only after this.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_EncodeDescriptor(benchmark::State& state)
{
    rgbxImage();
    const std::string path = scratch("encode-descriptor.png");
    for (auto _ : state)
        encodeWithDescriptor(path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_EncodeCodec(benchmark::State& state)
{
    rgbxImage();
    const std::string path = scratch("encode-codec.png");
    for (auto _ : state)
        encodeWithCodec(path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_EncodeLibpng(benchmark::State& state)
{
    rgbxImage();
    const std::string path = scratch("encode-libpng.png");
    for (auto _ : state)
        encodeWithLibpng(path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

}  // namespace

// The fixed count becomes part of the reported name, as in "BM_DecodeDescriptor/iterations:3". The
// ratio calls in main look results up by that full name, so a changed count must be changed there
// too.
BENCHMARK(BM_DecodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeCodec)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeLibpngRgb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeLibpngFiller)->Unit(benchmark::kMillisecond)->Iterations(3);
// Encoding is timed in a single pass, hence the "/iterations:1" names in main.
BENCHMARK(BM_EncodeDescriptor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EncodeCodec)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EncodeLayer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EncodeLibpng)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The descriptors allocate through the session, as in a host.
    const std::string paging = scratch("paging.tmp");
    // The session has to exist before the benchmarks run and is deleted after the last of them.
    // Its paging file is removed once the session is gone.
    if (newIMGOSession(pathOf(paging), 0) == nullptr)
        std::abort();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / plain libpng (real time, same file, same run)\n");
    // The fair comparison for the descriptor, as both sides deliver 4-byte pixels. The next ratio
    // uses libpng's packed RGB rows, so it also contains the cost of the filler byte. The layer
    // benchmarks are run and reported but get no ratio.
    reporter.ratio("decode: read descriptor / libpng RGBX rows", "BM_DecodeDescriptor/iterations:3",
                   "BM_DecodeLibpngFiller/iterations:3");
    reporter.ratio("decode: read descriptor / libpng RGB rows", "BM_DecodeDescriptor/iterations:3",
                   "BM_DecodeLibpngRgb/iterations:3");
    reporter.ratio("decode: codec row iterator / libpng RGBX rows", "BM_DecodeCodec/iterations:3",
                   "BM_DecodeLibpngFiller/iterations:3");
    reporter.ratio("encode: write descriptor / libpng", "BM_EncodeDescriptor/iterations:1",
                   "BM_EncodeLibpng/iterations:1");
    reporter.ratio("encode: codec write file / libpng", "BM_EncodeCodec/iterations:1", "BM_EncodeLibpng/iterations:1");
    benchmark::Shutdown();
    std::filesystem::remove(encodedFile());
    deleteIMGOSession();
    std::filesystem::remove(paging);
    return 0;
}
