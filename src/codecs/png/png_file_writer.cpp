// PNG writing over libpng: the write callbacks and the encoder that sets the header,
// runs chunk setters under the error guard and writes rows sequentially or by passes.
#include "codecs/png/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "codecs/png/png_private.h"

// Encodes one image through libpng and hands the bytes to a PngSink. libpng's setters and writers
// are called from small step functions, whose arguments travel in a struct behind a void pointer,
// and PngEncoder::run passes them to the guarded call and turns a failure into a PngError. The
// header must be set first, then the palette and other chunks, then write() is called once.
// write() checks the rows against the header, sends the header chunks, and either streams the rows
// straight from the source or, for Adam7, stores them in DeflatedRows and replays them for each
// pass.
extern "C" void pngLayerWrite(png_structp png, png_bytep data, std::size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // A failed write (a full disk included) ends the encoding instead of being dropped.
    if (!sink->write(data, length))
        png_error(png, "Write Error");
}

// Does nothing, yet it must be given: with a null flush function libpng falls back to its own,
// which treats the io pointer as a FILE, and here that pointer is a PngSink.
extern "C" void pngLayerFlush(png_structp /*png*/) {}

namespace {

struct HeaderStep {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlace;
};

void setHeaderStep(png_structp png, png_infop info, void* context)
{
    auto* h = static_cast<HeaderStep*>(context);
    png_set_IHDR(png, info, h->width, h->height, h->bitDepth, h->colorType, h->interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
}

struct PaletteStep {
    png_color entries[PNG_MAX_PALETTE_LENGTH];
    int count;
};

void setPaletteStep(png_structp png, png_infop info, void* context)
{
    auto* p = static_cast<PaletteStep*>(context);
    png_set_PLTE(png, info, p->entries, p->count);
}

void functionStep(png_structp png, png_infop info, void* context)
{
    (*static_cast<const std::function<void(png_structp, png_infop)>*>(context))(png, info);
}

// Carries input to startWriteStep and the pass count back out; passes stays 1 unless the header
// asks for Adam7.
struct StartStep {
    PngSink* sink;
    PngInputLayout layout;
    int bitDepth;
    int passes = 1;
};

void startWriteStep(png_structp png, png_infop info, void* context)
{
    auto* s = static_cast<StartStep*>(context);
    png_set_write_fn(png, s->sink, pngLayerWrite, pngLayerFlush);
    // The header goes out before the transformations below are set, because libpng's write struct
    // learns the colour type, depth and interlacing from writing it, and the filler, packing and
    // interlace calls look at those values.
    png_write_info(png, info);
    if (s->layout.dropFourthByte)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    else if (s->layout.onePerByte && s->bitDepth > 1 && s->bitDepth < 8)
        png_set_packing(png);
    // For Adam7 libpng answers 7 and then expects all rows of the image once per pass, picking the
    // pixels of the pass itself.
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7)
        s->passes = png_set_interlace_handling(png);
}

struct RowStep {
    png_const_bytep row;
};

void writeRowStep(png_structp png, png_infop /*info*/, void* context)
{
    png_write_row(png, static_cast<RowStep*>(context)->row);
}

void flushAndEndStep(png_structp png, png_infop info, void* /*context*/)
{
    png_write_flush(png);
    png_write_end(png, info);
}

void endStep(png_structp png, png_infop info, void* /*context*/)
{
    png_write_end(png, info);
}

// The rows of an image kept deflated, for writers that visit them more than once: each
// pass reads them back in order through one row buffer. Failures throw PngError.
class DeflatedRows {
public:
    // If deflateInit fails the constructor throws and the destructor does not run, so deflating_
    // is set only once there is a stream to end.
    explicit DeflatedRows(std::size_t rowBytes) : row_(rowBytes)
    {
        if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK)
            fail();
        deflating_ = true;
    }
    ~DeflatedRows()
    {
        if (deflating_)
            deflateEnd(&stream_);
        if (inflating_)
            inflateEnd(&stream_);
    }
    DeflatedRows(const DeflatedRows&) = delete;
    DeflatedRows& operator=(const DeflatedRows&) = delete;

    // Reads exactly row_.size() bytes from the row; during appending row_ serves only as that
    // length, not as a buffer.
    void append(const unsigned char* row) { deflateBytes(row, row_.size(), Z_NO_FLUSH); }
    // Ends the appending.
    void close()
    {
        // Z_FINISH drains what zlib still holds back. The deflate state is then released here
        // because rewind() reuses the same stream_ for inflating.
        deflateBytes(nullptr, 0, Z_FINISH);
        deflateEnd(&stream_);
        deflating_ = false;
    }
    // Back to the first row.
    void rewind()
    {
        // The inflate state of the previous pass must be freed before stream_ is overwritten, or
        // its memory would be lost.
        if (inflating_)
            inflateEnd(&stream_);
        stream_ = z_stream{};
        inflating_ = inflateInit(&stream_) == Z_OK;
        if (!inflating_)
            fail();
        stream_.next_in = deflated_.data();
        // Needs deflated_ to be cut to the compressed length, which close() does, so close() must
        // come before the first rewind().
        stream_.avail_in = static_cast<uInt>(deflated_.size());
    }
    // The next row, valid until the next call.
    const unsigned char* next()
    {
        stream_.next_out = row_.data();
        stream_.avail_out = static_cast<uInt>(row_.size());
        while (stream_.avail_out > 0) {
            const int answer = inflate(&stream_, Z_NO_FLUSH);
            // The end of the stream is accepted only when it also completes the row. Asking for
            // more rows than were appended therefore throws instead of returning a partly filled
            // buffer.
            if (answer != Z_OK && !(answer == Z_STREAM_END && stream_.avail_out == 0))
                fail();
        }
        return row_.data();
    }

private:
    [[noreturn]] static void fail() { throw PngError(PngError::CorruptImageFile, "Corrupt image file", "zlib"); }

    // Feeds one block to deflate and grows the output as needed. Without flushing it returns once
    // the input is taken, even if zlib keeps some output for a later call; with Z_FINISH it goes
    // on until the stream end is written.
    void deflateBytes(const unsigned char* data, std::size_t size, int flush)
    {
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            // Keeps at least 65536 bytes free for each deflate call. An empty buffer grows to
            // 65536; with 10 of those used it grows to 131072, and from 131072 bytes on it grows
            // by half its size.
            if (deflated_.size() - used_ < 65536)
                deflated_.resize(deflated_.size() + std::max<std::size_t>(65536, deflated_.size() / 2));
            // Taken afresh on each turn, since the resize above may have moved the storage.
            stream_.next_out = deflated_.data() + used_;
            stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(deflated_.size() - used_, UINT_MAX));
            const int answer = deflate(&stream_, flush);
            used_ = static_cast<std::size_t>(stream_.next_out - deflated_.data());
            if (answer == Z_STREAM_END)
                break;
            // Z_BUF_ERROR only means that no progress was possible with the present buffers, so
            // the loop goes on with more room.
            if (answer != Z_OK && answer != Z_BUF_ERROR)
                fail();
            if (flush == Z_NO_FLUSH && stream_.avail_in == 0)
                break;
        }
        // Drops the spare room, because rewind() takes the vector's size as the length of the
        // compressed data.
        if (flush == Z_FINISH)
            deflated_.resize(used_);
    }

    z_stream stream_{};
    bool deflating_ = false;
    bool inflating_ = false;
    std::vector<unsigned char> deflated_;
    std::size_t used_ = 0;
    std::vector<unsigned char> row_;
};

}  // namespace

PngEncoder::PngEncoder() : errors_(new PngErrorContext)
{
    // The writer reports every libpng failure as the bare "Corrupt image file".
    errors_->prefixLibpngMessage = false;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors_.get(), pngLayerError, pngLayerWarning);
    if (png_ == nullptr)
        throw std::bad_alloc();
    info_ = png_create_info_struct(png_);
    // A throwing constructor does not run the destructor, so the write struct has to be destroyed
    // here by hand.
    if (info_ == nullptr) {
        png_destroy_write_struct(&png_, nullptr);
        throw std::bad_alloc();
    }
    png_set_error_fn(png_, errors_.get(), pngLayerError, pngLayerWarning);
}

PngEncoder::~PngEncoder()
{
    png_destroy_write_struct(&png_, &info_);
}

void PngEncoder::throwError() const
{
    throw PngError(PngError::CorruptImageFile, errors_->message, errors_->detail);
}

// The way to libpng for all steps. Once one has failed, broken_ keeps later steps from being run
// and the stored message is thrown again. The callers pass the address of a local as context, so a
// step must not keep it.
void PngEncoder::run(void (*step)(png_structp, png_infop, void*), void* context)
{
    // After an error libpng's structures are not used again: every later call fails alike.
    if (broken_ || !pngGuardedCall(png_, info_, step, context)) {
        broken_ = true;
        throwError();
    }
}

void PngEncoder::setHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                           int interlaceMethod)
{
    HeaderStep step{width, height, bitDepth, colorType, interlaceMethod};
    run(setHeaderStep, &step);
}

void PngEncoder::setPalette(const unsigned char* rgb, int count)
{
    PaletteStep step{};
    // Limits the count to the fixed array. The struct starts zeroed, so a null rgb still sets
    // count entries, all of them black.
    step.count = std::clamp(count, 0, PNG_MAX_PALETTE_LENGTH);
    for (int i = 0; rgb != nullptr && i < step.count; ++i) {
        step.entries[i].red = rgb[3 * i];
        step.entries[i].green = rgb[3 * i + 1];
        step.entries[i].blue = rgb[3 * i + 2];
    }
    run(setPaletteStep, &step);
}

void PngEncoder::configure(void (*step)(png_structp, png_infop, void*), void* context)
{
    run(step, context);
}

void PngEncoder::configure(const std::function<void(png_structp, png_infop)>& step)
{
    run(functionStep, const_cast<std::function<void(png_structp, png_infop)>*>(&step));
}

// Bytes libpng reads from one row pointer. With a width of 10, four-byte pixels give 40 and 4-bit
// gray stored one sample per byte gives 10; otherwise the packed length from the header counts.
// The header must be set before.
std::size_t PngEncoder::inputRowBytes(const PngInputLayout& layout) const
{
    const std::uint64_t width = png_get_image_width(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    const int channels = png_get_channels(png_, info_);
    if (layout.dropFourthByte)
        return static_cast<std::size_t>(width * 4);
    if (layout.onePerByte && depth > 1 && depth < 8)
        return static_cast<std::size_t>(width * static_cast<std::uint64_t>(channels));
    return static_cast<std::size_t>(pngRowBytes(width, static_cast<std::uint64_t>(depth) * channels));
}

void PngEncoder::checkRows(PngRowSource& rows, const PngInputLayout& layout) const
{
    const std::uint32_t height = png_get_image_height(png_, info_);
    const int numRows = rows.numRows();
    const int bytes = rows.bytesPerRow();
    // The rows must match the header: libpng reads a full row from every pointer.
    if (numRows < 1 || static_cast<std::uint32_t>(numRows) != height || bytes < 0 ||
        static_cast<std::size_t>(bytes) < inputRowBytes(layout))
        throw PngError(PngError::RowIteratorMismatch, "RowIterator-Set Parameters mismatch");
    if (png_get_interlace_type(png_, info_) == PNG_INTERLACE_ADAM7) {
        // Only Adam7 is capped, since only then is the whole image held. The cap is compared with
        // the undeflated size: 4000 bytes by 500 rows counts as 2000000. The product is formed in
        // 64 bits so that it is not cut before the test.
        const std::uint64_t total = static_cast<std::uint64_t>(inputRowBytes(layout)) * static_cast<std::uint64_t>(numRows);
        if (total > imageBufferCap_ || total > SIZE_MAX)
            throw PngError(PngError::InvalidFrameAttributes, "Invalid Frame Attributes");
    }
}

void PngEncoder::write(PngSink& sink, PngRowSource& rows, const PngInputLayout& layout)
{
    if (used_)
        throw PngError(PngError::InvalidFrameAttributes, "Invalid Frame Attributes");
    // A width of 0 shows that no header has been set.
    if (png_get_image_width(png_, info_) == 0)
        throw PngError(PngError::CorruptImageFile, "Corrupt image file", "no image header");
    checkRows(rows, layout);
    // Set before any output, so a write that fails later cannot be repeated, while a mismatch
    // found above leaves the encoder usable.
    used_ = true;

    StartStep start{&sink, layout, png_get_bit_depth(png_, info_)};
    run(startWriteStep, &start);

    const int numRows = rows.numRows();
    // Only the bytes libpng takes are kept (and inverted when asked).
    const std::size_t stride = inputRowBytes(layout);
    auto copyRow = [&layout, stride](unsigned char* to, const unsigned char* from) {
        if (!layout.invert) {
            std::memcpy(to, from, stride);
            return;
        }
        // Flips whole bytes, 0xA0 becoming 0x5F; unused bits at the end of a packed row flip too,
        // but lie beyond the image width.
        for (std::size_t i = 0; i < stride; ++i)
            to[i] = static_cast<unsigned char>(~from[i]);
    };
    if (start.passes > 1) {
        // Every pass visits the whole image, so it is collected first, deflated rather
        // than as a second copy of the caller's image, and inflated again for each pass.
        DeflatedRows image(stride);
        std::vector<unsigned char> inverted(layout.invert ? stride : 0);
        rows.start();
        for (int y = 0; y < numRows; ++y) {
            const unsigned char* row = rows.getRow();
            if (layout.invert) {
                copyRow(inverted.data(), row);
                row = inverted.data();
            }
            image.append(row);
            // The source is advanced only between rows: three rows mean two nextRow() calls, never
            // a step past the last.
            if (y + 1 < numRows)
                rows.nextRow();
        }
        rows.finish();
        image.close();
        for (int pass = 0; pass < start.passes; ++pass) {
            image.rewind();
            for (int y = 0; y < numRows; ++y) {
                // next() reuses one buffer, so each row is written before the following one is
                // fetched.
                RowStep step{image.next()};
                run(writeRowStep, &step);
            }
        }
        run(endStep, nullptr);
        return;
    }

    std::vector<unsigned char> inverted(layout.invert ? stride : 0);
    rows.start();
    for (int y = 0; y < numRows; ++y) {
        const unsigned char* row = rows.getRow();
        if (layout.invert) {
            copyRow(inverted.data(), row);
            row = inverted.data();
        }
        RowStep step{row};
        run(writeRowStep, &step);
        if (y + 1 < numRows)
            rows.nextRow();
    }
    run(flushAndEndStep, nullptr);
    rows.finish();
}

bool pngIsExtensionMatch(const char* extension)
{
    if (extension == nullptr)
        return false;
    if (*extension == '.')
        ++extension;
    // Compared letter by letter so that a shorter string stops at its terminator. The case counts:
    // ".png" and "pngx" match, "PNG" does not.
    return extension[0] == 'p' && extension[1] == 'n' && extension[2] == 'g';
}

bool pngIsEncodableImage(Imgo::DataModelAttributes::DataModelType type, int width, int height)
{
    using DMA = Imgo::DataModelAttributes;
    return width >= 1 && height >= 1 &&
           (type == DMA::Rgb || type == DMA::Palette || type == DMA::Gray || type == DMA::Bitonal);
}
