// Helpers of the JPEG codec tests: files made with libjpeg's compressor directly, libjpeg's
// own decode of them as the reference, a rewindable memory stream, and reading a frame
// through the codec interfaces.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "codecs/jfif/jfif_codec.h"
#include "codecs/png_codec_test_support.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"

namespace JfifTest {

using Bytes = std::vector<unsigned char>;

// The default size is a multiple of neither 8 nor 16 (33 = 4 * 8 + 1, 21 = 2 * 8 + 5), so the
// right and bottom edges end in partly filled blocks.
struct Make {
    int width = 33;
    int height = 21;
    J_COLOR_SPACE in = JCS_RGB;          // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE jpeg = JCS_UNKNOWN;    // stored colour space (JCS_YCCK); unknown: libjpeg's choice
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int quality = 90;
    bool adobeMarker = false;
    int densityUnit = -1;                // -1: libjpeg's defaults
    int xDensity = 1;
    int yDensity = 1;
    std::vector<std::string> comments;
};

// This is meant for the input spaces listed in Make: anything other than gray and CMYK counts as
// 3, and a four-channel space such as JCS_YCCK would come out wrong.
inline int componentsOf(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3; }

// A smooth, varied test picture of width x height x components bytes.
inline Bytes picture(const Make& m)
{
    // The channels differ so that a swap shows up: at x = 1, y = 0 the first three are 21, 29 and
    // 37. Values wrap at 256.
    const int c = componentsOf(m.in);
    Bytes p(static_cast<std::size_t>(m.width) * m.height * c);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            for (int k = 0; k < c; ++k)
                p[(static_cast<std::size_t>(y) * m.width + x) * c + k] =
                    static_cast<unsigned char>((x * (3 + k) * 7 + y * (5 - k) * 5 + ((x ^ y) & 15) * k) & 0xFF);
    return p;
}

// The pixels must be packed without row padding, width x height x components bytes in all; no
// length is checked here.
inline Bytes makeJpeg(const Make& m, const Bytes& pixels)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error, so a bad Make stops the
    // whole test run.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 tells jpeg_mem_dest to allocate and grow the memory itself; the
    // caller must free it afterwards.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(m.width);
    info.image_height = static_cast<JDIMENSION>(m.height);
    // The input format comes before jpeg_set_defaults, which picks the stored colour space from
    // it. The settings that follow must come after that call or it would overwrite them.
    info.input_components = componentsOf(m.in);
    info.in_color_space = m.in;
    jpeg_set_defaults(&info);
    if (m.jpeg != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, m.jpeg);
    jpeg_set_quality(&info, m.quality, TRUE);
    // The scan script depends on the number of stored components, so this comes after the colour
    // space is settled.
    if (m.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = m.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = m.restartRows;
    // Zero is a valid unit (no unit, only an aspect ratio), so only negative values mean that the
    // defaults stay.
    if (m.densityUnit >= 0) {
        info.density_unit = static_cast<UINT8>(m.densityUnit);
        info.X_density = static_cast<UINT16>(m.xDensity);
        info.Y_density = static_cast<UINT16>(m.yDensity);
    }
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    for (const std::string& text : m.comments)
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(text.data()),
                          static_cast<unsigned>(text.size()));
    const int stride = m.width * componentsOf(m.in);
    while (info.next_scanline < info.image_height) {
        // The cast is needed only because libjpeg's row type is not const; the compressor reads
        // the samples. next_scanline advances inside jpeg_write_scanlines.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Pointer and size are final only after jpeg_finish_compress. jpeg_destroy_compress does not
    // release this buffer, so it is copied and then freed.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

inline Bytes makeJpeg(const Make& m) { return makeJpeg(m, picture(m)); }

// libjpeg's own decode, as the codec asks for it (fast integer DCT); width and height
// are the output's.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes pixels;
};

inline Decoded libjpegDecode(const Bytes& file, J_COLOR_SPACE out, int denominator = 1)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // The output settings follow jpeg_read_header, which fills in defaults, and precede
    // jpeg_start_decompress, which fixes the output size. Scaling rounds up: 33 x 21 at
    // denominator 2 gives 17 x 11.
    info.out_color_space = out;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denominator);
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    Decoded d;
    d.width = static_cast<int>(info.output_width);
    d.height = static_cast<int>(info.output_height);
    d.components = info.output_components;
    const std::size_t stride = static_cast<std::size_t>(d.width) * d.components;
    d.pixels.resize(stride * d.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// Reads from bytes (rewind starts again) and collects what is written.
class MemoryStream : public Imgo::DataStreamInterface {
public:
    // One buffer serves both directions: reads move position_, while writes append at the end
    // whatever the position is.
    MemoryStream() = default;
    explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        // A request for nothing leaves bytesRead as the caller had it.
        if (bytes <= 0)
            return;
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(bytes));
        // The end is reported as -1, not 0. With 10 bytes held, three requests for 8 give 8, 2 and
        // -1.
        if (n == 0) {
            bytesRead = -1;
            return;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = static_cast<int>(n);
    }
    bool write(int bytes, const unsigned char* buffer) override
    {
        // The limit counts all bytes held, and a write that would pass it stores nothing. With a
        // limit of 100 and 96 bytes held, 4 more fit but 8 fail; a negative limit means none.
        if (failWritesAfter >= 0 && static_cast<long long>(bytes_.size()) + bytes > failWritesAfter)
            return false;
        bytes_.insert(bytes_.end(), buffer, buffer + bytes);
        return true;
    }
    bool open(int) override { return true; }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override { ++closes; }
    const Bytes& bytes() const { return bytes_; }

    long long failWritesAfter = -1;
    int closes = 0;

private:
    Bytes bytes_;
    std::size_t position_ = 0;
};

struct Read {
    int rows = 0;
    int columns = 0;
    Imgo::DataModelAttributes::DataModelType model = Imgo::DataModelAttributes::Generic;
    int bytesPerRow = 0;
    Bytes pixels;  // rows x bytesPerRow
    ImgoTest::Caught failure;
};

// Every row of the iterator (start, getRow, nextRow between rows, finish).
inline Read readRows(Imgo::RowIteratorInterface& rows)
{
    Read out;
    out.rows = rows.numRows();
    out.columns = rows.numColumns();
    out.bytesPerRow = rows.bytesPerRow();
    Bytes row(static_cast<std::size_t>(out.bytesPerRow));
    // The buffer is laid over row, so each getRow refills the same storage and the bytes must be
    // copied out before the next one.
    Imgo::StaticBuffer buffer(row.data(), out.bytesPerRow);
    out.failure = ImgoTest::catchImgo([&] {
        rows.start();
        for (int y = 0; y < out.rows; ++y) {
            rows.getRow(buffer);
            out.pixels.insert(out.pixels.end(), row.begin(), row.end());
            if (y + 1 < out.rows)
                rows.nextRow();
        }
    });
    // This stands outside the catch, so finish also runs after a row has failed; the rows read
    // before the failure stay in pixels.
    rows.finish();
    return out;
}

// Frame 0 of the bytes read over a stream; the failure of openFrame or of the rows.
inline Read readBytes(const Bytes& file)
{
    JfifFormatCodec codec;
    MemoryStream stream(file);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    Read out;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
    out.failure = ImgoTest::catchImgo([&] { frame.reset(read->openFrame(0)); });
    // Without a frame the result keeps its defaults, plus the failure if openFrame threw.
    if (!frame)
        return out;
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    if (!rows)
        return out;
    out = readRows(*rows);
    // The model is set last because readRows returns a whole new Read, which would overwrite it.
    out.model = frame->dataModelType();
    return out;
}

}  // namespace JfifTest
