// Helpers of the PNG tests: hand-built PNG bytes (chunks, stored zlib streams), images
// written through the layer's encoder, row sources over memory, and decoding to rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/property_texts.h"
#include "codecs/png/png_file.h"
#include "runtime/string_buffer.h"

namespace PngTest {

using Bytes = std::vector<unsigned char>;

// Computes the CRC-32 that PNG chunks use, bit by bit and without a table. The inversions on entry
// and exit cancel between calls, so passing an earlier result as crc continues it over the next
// piece of data.
inline std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 0x01020304 is appended as 1, 2, 3, 4.
inline void put32(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Hand-built PNG files, chunk by chunk, with correct CRCs unless asked otherwise.
class PngBuilder {
public:
    PngBuilder() { bytes_ = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

    // Chunks land in the file in the order of the calls, and neither their order nor their content
    // is checked, so malformed files can be built too. type must point to at least four
    // characters.
    PngBuilder& chunk(const char* type, const Bytes& data, bool corruptCrc = false)
    {
        // The length counts the data alone, while the CRC below also covers the four type
        // characters.
        put32(bytes_, static_cast<std::uint32_t>(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        bytes_.insert(bytes_.end(), typed.begin(), typed.end());
        // Flipping one bit is enough to make the stored CRC differ from the computed one.
        put32(bytes_, crc32(typed.data(), typed.size()) ^ (corruptCrc ? 1u : 0u));
        return *this;
    }

    // The parameters are not in file order: interlace comes first of the last three, but is stored
    // after compression and filter. ihdr(4, 3, 8, 0, 0, 1, 0) therefore sets compression to 1.
    PngBuilder& ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0,
                     int compression = 0, int filter = 0, bool corruptCrc = false)
    {
        Bytes d;
        put32(d, width);
        put32(d, height);
        d.push_back(static_cast<unsigned char>(depth));
        d.push_back(static_cast<unsigned char>(colorType));
        d.push_back(static_cast<unsigned char>(compression));
        d.push_back(static_cast<unsigned char>(filter));
        d.push_back(static_cast<unsigned char>(interlace));
        return chunk("IHDR", d, corruptCrc);
    }

    // A text chunk: tEXt (key NUL text).
    PngBuilder& text(const std::string& key, const std::string& value)
    {
        Bytes d(key.begin(), key.end());
        d.push_back(0);
        d.insert(d.end(), value.begin(), value.end());
        return chunk("tEXt", d);
    }

    // An uncompressed iTXt chunk.
    PngBuilder& itext(const std::string& key, const std::string& value)
    {
        Bytes d(key.begin(), key.end());
        d.insert(d.end(), {0, 0, 0, 0, 0});  // NUL, no compression, method 0, empty language, empty key
        d.insert(d.end(), value.begin(), value.end());
        return chunk("iTXt", d);
    }

    // IDAT holding the filtered scanlines (each with its filter byte) as stored deflate blocks.
    PngBuilder& idat(const Bytes& scanlines)
    {
        // The zlib header. Read as one number it is 30721 = 31 * 991, and zlib requires this
        // multiple of 31.
        Bytes z = {0x78, 0x01};
        std::size_t at = 0;
        // The loop body runs at least once, so empty input still produces the final block that a
        // deflate stream must have.
        do {
            // A stored block has a 16-bit length, so longer input is split: 70000 bytes become
            // blocks of 65535 and 4465, and only the second is marked as last.
            const std::size_t n = std::min<std::size_t>(65535, scanlines.size() - at);
            const bool last = at + n == scanlines.size();
            z.push_back(last ? 1 : 0);
            z.push_back(static_cast<unsigned char>(n));
            z.push_back(static_cast<unsigned char>(n >> 8));
            // The length is repeated with its bits inverted, low byte first like the length
            // itself; inflating fails if the two do not agree.
            z.push_back(static_cast<unsigned char>(~n));
            z.push_back(static_cast<unsigned char>(~n >> 8));
            z.insert(z.end(), scanlines.begin() + static_cast<long>(at), scanlines.begin() + static_cast<long>(at + n));
            at += n;
        } while (at < scanlines.size());
        // Adler-32 over the scanlines themselves, not over the block headers. Unlike the block
        // lengths, it is stored highest byte first.
        std::uint32_t a = 1;
        std::uint32_t b = 0;
        for (unsigned char c : scanlines) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        put32(z, (b << 16) | a);
        return chunk("IDAT", z);
    }

    PngBuilder& iend() { return chunk("IEND", {}); }
    // The reference is good only while the builder exists, so the result of a chain on a temporary
    // builder has to be copied into a Bytes.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Rows of a memory image handed to the encoder.
class MemoryRows : public PngRowSource {
public:
    // bytesPerRow is reported as given and not compared with the rows, so the caller has to keep
    // the two in step.
    MemoryRows(std::vector<Bytes> rows, int bytesPerRow) : rows_(std::move(rows)), bytesPerRow_(bytesPerRow) {}
    int numRows() override { return static_cast<int>(rows_.size()); }
    int bytesPerRow() override { return bytesPerRow_; }
    // Rewinds to the first row, so the same rows can be handed out again.
    void start() override { index_ = 0; ++starts; }
    // at() throws std::out_of_range when a row past the last one is requested, instead of reading
    // stray memory.
    const unsigned char* getRow() override { return rows_.at(static_cast<std::size_t>(index_)).data(); }
    // Returns true even after the last row; going too far shows only when getRow() is called.
    bool nextRow() override
    {
        ++index_;
        ++nexts;
        return true;
    }
    void finish() override { ++finishes; }
    // Counts of the calls made on this source, open for a test to inspect.
    int starts = 0;
    int nexts = 0;
    int finishes = 0;

private:
    std::vector<Bytes> rows_;
    int bytesPerRow_;
    int index_ = 0;
};

// Raw PNG content, as makeImage() fills it and encode() writes it. Each row must hold
// scanlineBytes() bytes, and the palette three bytes per entry.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 8;
    int colorType = 0;
    int interlace = 0;
    std::vector<Bytes> rows;  // PNG scanlines without filter bytes (packed, 16-bit big-endian)
    Bytes palette;             // R, G, B per entry
    Bytes paletteAlphas;       // tRNS for palette images
    bool hasKey = false;       // tRNS key for gray / RGB
    // Raw samples at the image's own depth. Gray images use key[0] alone.
    std::uint16_t key[3] = {0, 0, 0};
};

inline int channelsOf(int colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    // Gray has one channel, and so has a palette image, whose pixel is a single index.
    default: return 1;
    }
}

inline std::size_t scanlineBytes(const Image& image)
{
    // Rounds up to whole bytes: 37 gray pixels at depth 1 are 37 bits and take 5 bytes. The cast
    // comes first so that the product is formed in size_t.
    return (static_cast<std::size_t>(image.width) * image.depth * channelsOf(image.colorType) + 7) / 8;
}

// Writes the image through the layer's encoder, rows as libpng takes them natively.
inline Bytes encode(const Image& image, int level = 6)
{
    PngEncoder encoder;
    encoder.setHeader(image.width, image.height, image.depth, image.colorType, image.interlace);
    if (!image.palette.empty())
        encoder.setPalette(image.palette.data(), static_cast<int>(image.palette.size() / 3));
    encoder.configure([&](png_structp png, png_infop info) {
        png_set_compression_level(png, level);
        if (!image.paletteAlphas.empty())
            png_set_tRNS(png, info, image.paletteAlphas.data(), static_cast<int>(image.paletteAlphas.size()), nullptr);
        if (image.hasKey) {
            png_color_16 key{};
            // Gray and red both take key[0]; libpng uses the fields that fit the image's colour
            // type, so one structure serves both kinds.
            key.gray = image.key[0];
            key.red = image.key[0];
            key.green = image.key[1];
            key.blue = image.key[2];
            png_set_tRNS(png, info, nullptr, 1, &key);
        }
    });
    MemoryRows rows(image.rows, static_cast<int>(scanlineBytes(image)));
    PngMemorySink sink;
    encoder.write(sink, rows, PngInputLayout{});
    return sink.bytes();
}

inline unsigned char sampleAt(std::uint32_t x, std::uint32_t y, int channel)
{
    // Depends only on position and channel, so every run gives the same image. Pixel (3, 1),
    // channel 0 gives 111 + 91 + 0 + 11 = 213.
    return static_cast<unsigned char>((x * 37 + y * 91 + static_cast<std::uint32_t>(channel) * 53 + 11) & 0xFF);
}

// A test pattern: 8-bit samples (or packed samples below 8 bits, or 16-bit samples).
inline Image makeImage(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0)
{
    Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.colorType = colorType;
    image.interlace = interlace;
    const int channels = channelsOf(colorType);
    const std::size_t bytes = scanlineBytes(image);
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row(bytes, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sampleAt(x, y, c);
                const std::size_t sample = static_cast<std::size_t>(x) * channels + c;
                if (depth == 16) {
                    row[2 * sample] = static_cast<unsigned char>(v);
                    // The low byte always differs from the high one, so taking the wrong half of a
                    // sample changes the result: 0x30 is followed by 0x6A.
                    row[2 * sample + 1] = static_cast<unsigned char>(v ^ 0x5A);
                } else if (depth == 8) {
                    row[sample] = static_cast<unsigned char>(v);
                } else {
                    const unsigned max = (1u << depth) - 1;
                    const std::size_t bit = sample * static_cast<std::size_t>(depth);
                    // The row starts as zeros, so each sample can be merged in with OR. At depth
                    // 4, sample 3 starts at bit 12 and fills the low half of byte 1.
                    row[bit / 8] |= static_cast<unsigned char>((v & max) << (8 - depth - bit % 8));
                }
            }
        }
        image.rows.push_back(row);
    }
    if (colorType == 3) {
        // Fills every index the depth can express, so no pixel points past the palette. The blue
        // value wraps at 256: entry 100 is {100, 155, 44}.
        for (int i = 0; i < (1 << depth); ++i)
            image.palette.insert(image.palette.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                                       static_cast<unsigned char>(i * 3)});
    }
    return image;
}

// Puts filter byte 0, no filtering, before each row, the form idat() takes. Rows stay in plain
// order, which suits images that are not interlaced.
inline Bytes scanlinesOf(const Image& image)
{
    Bytes lines;
    for (const Bytes& row : image.rows) {
        lines.push_back(0);
        lines.insert(lines.end(), row.begin(), row.end());
    }
    return lines;
}

// What the reader delivered.
struct Decoded {
    // When false, frame and rows keep their defaults and headerError holds the reason.
    bool headerRead = false;
    std::string headerError;
    PngFrameInfo frame;
    std::vector<Bytes> rows;  // as copyRow gives them
    bool failed = false;
    std::string rowError;
};

inline Decoded decode(const Bytes& file, std::uint64_t cap = kPngDefaultImageBufferCap)
{
    Decoded out;
    PngMemorySource source(file.data(), file.size());
    PngDecoder decoder(source);
    decoder.setImageBufferCap(cap);
    out.headerRead = decoder.readHeader();
    out.headerError = decoder.lastError();
    if (!out.headerRead)
        return out;
    out.frame = decoder.frame();
    std::unique_ptr<PngRowReader> reader = newPngRowReader(decoder);
    reader->start();
    // Does not stop on a row error: the rows are all collected, and the caller has to look at
    // failed before relying on them.
    for (int y = 0; y < reader->numRows(); ++y) {
        Bytes row(static_cast<std::size_t>(reader->bytesPerRow()));
        reader->copyRow(row.data());
        out.rows.push_back(std::move(row));
        // next() is called between rows only, so three rows take two calls.
        if (y + 1 < reader->numRows())
            reader->next();
    }
    reader->finish();
    // Read after finish(), so that an error raised there is included.
    out.failed = reader->failed();
    out.rowError = reader->errorMessage();
    return out;
}

// A unique scratch directory, removed with its files.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp() writes the unique name over the X characters, so it needs a buffer it may
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "pixmere-png-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir()
    {
        // With an error code remove_all() reports failures instead of throwing them, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // An empty name gives the path of the directory itself.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    // An empty vector may have a null data pointer, so the write is skipped; the file is still
    // created, with no content.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file that cannot be opened and an empty file both give an empty result.
inline Bytes readFile(const std::string& path)
{
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// Property texts that differ by id ("P<id>", UTF-16), installed for a test's lifetime.
inline bool distinctText(unsigned int id, Imgo::StringBuffer& text)
{
    // For id 7 the bytes are 'P', 0, '7', 0, 0, 0: low byte first, closed by a zero unit that the
    // length of 6 includes.
    const std::string s = "P" + std::to_string(id);
    std::vector<unsigned char> utf16;
    for (char c : s) {
        utf16.push_back(static_cast<unsigned char>(c));
        utf16.push_back(0);
    }
    utf16.push_back(0);
    utf16.push_back(0);
    text.set(static_cast<int>(utf16.size()), utf16.data(), Imgo::StringBuffer::Utf16);
    return true;
}

// Swaps the text source for its own lifetime and puts the earlier one back at the end, so nested
// instances must end in reverse order.
class DistinctPropertyTexts {
public:
    DistinctPropertyTexts() : previous_(Imgo::setPropertyTextSource(&distinctText)) {}
    ~DistinctPropertyTexts() { Imgo::setPropertyTextSource(previous_); }

private:
    Imgo::PropertyTextSource previous_;
};

// Builds the text straight from distinctText(), so a test can form the expected value without
// installing the source.
inline Imgo::StringBuffer textOf(unsigned id)
{
    Imgo::StringBuffer s;
    distinctText(id, s);
    return s;
}

}  // namespace PngTest
