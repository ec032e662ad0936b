// Helpers of the TIFF tests: TIFF files written with libtiff from a description and
// generated samples, patched tag values, and rows read back through the codec.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "codecs/tiff/tiff_codec.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"

namespace TiffTest {

using Bytes = std::vector<unsigned char>;

// Turns a Layout and interleaved sample bytes into a TIFF on disk, and gives tests ways to alter
// the file and read it again. The usual path is samples() for the bytes, writeTiff() with the same
// Layout, perhaps patchTag() on the result, then readRows() on a frame. scanlineBytes() fixes the
// row stride that samples() and writeTiff() share, so the data must come from a Layout with equal
// width, height, spp and bps. SeekableMemoryStream serves file bytes from memory and counts how
// often it is opened and closed.
struct Layout {
    std::uint32_t width = 40;
    std::uint32_t height = 24;
    std::uint16_t spp = 1;
    std::uint16_t bps = 8;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    // Affects the file only: the sample bytes given to writeTiff stay interleaved, and it splits
    // them into planes itself.
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    // Values of the ExtraSamples tag, one per extra channel; these channels are included in spp,
    // not added to it.
    std::vector<std::uint16_t> extra;
    std::uint32_t tileWidth = 0;  // strips when 0
    std::uint32_t tileLength = 0;
    // Used only without tiles. The default 24 rows at 5 per strip give four full strips and a last
    // one of 4 rows.
    std::uint32_t rowsPerStrip = 5;
    bool palette = false;         // a colour map of 2^bps entries
    bool grayRamp = false;        // ... holding 257 x i at entry i
    int orientation = 0;
    std::uint32_t maxSample = 0;
    std::uint32_t subfile = 0;
    std::string description;
    bool bigTiff = false;
    bool bigEndian = false;       // "MM" byte order
    // Every page gets the same fields and pixels; only extraTags, which is told the page index,
    // can make them differ.
    int pages = 1;
    std::function<void(TIFF*, int page)> extraTags;  // set before the pixels of each page
};

// Bytes of one contiguous scanline.
inline std::size_t scanlineBytes(const Layout& l)
{
    // Rounds up to whole bytes, as rows start on a byte boundary: 41 one-bit pixels give (41 + 7)
    // / 8 = 6 bytes. Widening width first keeps the product out of 32-bit arithmetic.
    return (std::size_t(l.width) * l.spp * l.bps + 7) / 8;
}

// Deterministic image: contiguous scanlines, every byte a function of its place.
inline Bytes samples(const Layout& l)
{
    Bytes data(scanlineBytes(l) * l.height);
    // The row term matters when a line is 256 bytes long: i * 37 repeats every 256 bytes, so all
    // rows would otherwise be equal. With 40-byte lines, byte 0 is 5 and byte 40 is (1480 + 11 +
    // 5) & 0xFF = 216.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>((i * 37 + (i / scanlineBytes(l)) * 11 + 5) & 0xFF);
    // Replaces the byte pattern, whose bits could form NaNs or infinities, with finite floats.
    // Since i advances by 4, neighbouring samples differ by 1: -100, -99, -98 and so on, in host
    // byte order.
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP && l.bps == 32) {
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
            const float v = float(i) * 0.25f - 100.0f;
            std::memcpy(&data[i], &v, 4);
        }
    }
    return data;
}

inline bool writeTiff(const std::string& path, const Layout& l, const Bytes& data)
{
    // "w8" selects BigTIFF; "b" or "l" forces the byte order of the file whatever the host is.
    // Samples are handed over in host order and libtiff swaps them when the two differ.
    const std::string mode = std::string(l.bigTiff ? "w8" : "w") + (l.bigEndian ? "b" : "l");
    TIFF* tif = TIFFOpen(path.c_str(), mode.c_str());
    if (tif == nullptr)
        return false;
    bool ok = true;
    // All fields are set again for each page, because TIFFWriteDirectory starts the next directory
    // from defaults. The first failed write ends the loop, and the file is still closed.
    for (int page = 0; page < l.pages && ok; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.spp);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bps);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
        // The JPEG settings are pseudo-tags that libtiff knows only once the JPEG codec is chosen,
        // so Compression has to be set before them.
        if (l.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
        if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // RGB in, YCbCr stored
        // Must follow SamplesPerPixel, since libtiff rejects more extra samples than there are
        // samples per pixel.
        if (!l.extra.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(l.extra.size()), l.extra.data());
        if (l.orientation != 0)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(l.orientation));
        if (l.maxSample != 0)
            TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, static_cast<std::uint16_t>(l.maxSample));
        if (l.subfile != 0)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, l.subfile);
        if (!l.description.empty())
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, l.description.c_str());
        std::vector<std::uint16_t> r, g, b;
        if (l.palette) {
            // libtiff takes 2^bps entries from each array by itself, so the arrays must have that
            // length and BitsPerSample must already be set.
            const std::size_t n = std::size_t(1) << l.bps;
            for (std::size_t i = 0; i < n; ++i) {
                // 257 * i widens an 8-bit level to 16 bits exactly: 255 becomes 65535. Without the
                // ramp, the three channels follow different slopes, so swapped channels show up;
                // red wraps, for example entry 17 gives 68000 & 0xFFFF = 2464.
                r.push_back(static_cast<std::uint16_t>(l.grayRamp ? 257 * i : (i * 4000) & 0xFFFF));
                g.push_back(static_cast<std::uint16_t>(l.grayRamp ? 257 * i : (i * 9000) & 0xFFFF));
                b.push_back(static_cast<std::uint16_t>(l.grayRamp ? 257 * i : 65535 - i * 50));
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        // Runs after the fields above, so it can override them, but before the tile or strip
        // sizes, which are set afterwards. libtiff refuses changes to many layout tags once pixels
        // have been written.
        if (l.extraTags)
            l.extraTags(tif, page);
        const std::size_t line = scanlineBytes(l);
        if (l.tileWidth != 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tileWidth);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tileLength);
            const std::size_t pixelBits = std::size_t(l.spp) * l.bps;
            // The size depends on the tile dimensions, depth, sample count and planar setting, so
            // it is asked for only after all of these are set. With separate planes it covers a
            // single sample per pixel.
            Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
            const std::size_t tileRow = (std::size_t(l.tileWidth) * pixelBits + 7) / 8;
            const bool separate = l.planar == PLANARCONFIG_SEPARATE;
            // Picks sample s out of the interleaved pixels, one full plane after another.
            // Addressing goes by whole bytes, so bps has to be a multiple of 8 here.
            for (std::uint16_t s = 0; separate && s < l.spp; ++s)
                for (std::uint32_t y = 0; y < l.height && ok; y += l.tileLength)
                    for (std::uint32_t x = 0; x < l.width && ok; x += l.tileWidth) {
                        const std::size_t bytes = l.bps / 8;
                        // Clears what the previous tile left, so that the parts of edge tiles
                        // outside the image are zero.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (std::uint32_t r2 = 0; r2 < l.tileLength && y + r2 < l.height; ++r2)
                            for (std::uint32_t c = 0; c < l.tileWidth && x + c < l.width; ++c)
                                std::memcpy(&tile[(r2 * l.tileWidth + c) * bytes],
                                            &data[(y + r2) * line + ((std::size_t(x) + c) * l.spp + s) * bytes], bytes);
                        ok = TIFFWriteTile(tif, tile.data(), x, y, 0, s) > 0;
                    }
            for (std::uint32_t y = 0; y < l.height && ok && !separate; y += l.tileLength)
                for (std::uint32_t x = 0; x < l.width && ok; x += l.tileWidth) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t r2 = 0; r2 < l.tileLength && y + r2 < l.height; ++r2) {
                        // The start of the tile within the line is a whole byte, because TIFF tile
                        // widths are multiples of 16: even at one bit per pixel, 16 pixels fill 2
                        // bytes.
                        const std::size_t from = (std::size_t(x) * pixelBits) / 8;
                        // Stops at the end of the line for the rightmost tiles. With width 40,
                        // 8-bit gray and tiles of 16, the tile at x = 32 copies min(16, 40 - 32) =
                        // 8 bytes and keeps 8 zeros.
                        const std::size_t n = std::min(tileRow, line - from);
                        std::memcpy(&tile[r2 * tileRow], &data[(y + r2) * line + from], n);
                    }
                    ok = TIFFWriteTile(tif, tile.data(), x, y, 0, 0) > 0;
                }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
            if (l.planar == PLANARCONFIG_SEPARATE) {
                const std::size_t bytes = l.bps / 8;
                Bytes plane(std::size_t(l.width) * bytes);
                // Planes form the outer loop so that the rows of each strip arrive in sequence, as
                // compressing codecs require.
                for (std::uint16_t s = 0; s < l.spp && ok; ++s)
                    for (std::uint32_t y = 0; y < l.height && ok; ++y) {
                        for (std::uint32_t x = 0; x < l.width; ++x)
                            std::memcpy(&plane[x * bytes], &data[y * line + (std::size_t(x) * l.spp + s) * bytes], bytes);
                        ok = TIFFWriteScanline(tif, plane.data(), y, s) == 1;
                    }
            } else {
                // A copy is passed because libtiff may swap bytes inside the buffer it is given,
                // and data is const.
                Bytes row(line);
                for (std::uint32_t y = 0; y < l.height && ok; ++y) {
                    std::memcpy(row.data(), &data[y * line], line);
                    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
                }
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

inline Bytes readFile(const std::string& path)
{
    // A path that cannot be opened gives an empty vector, which patchTag then turns into false.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets the SHORT or LONG value of a tag of the first directory of a little-endian
// classic TIFF in place; false when the tag is not there.
inline bool patchTag(const std::string& path, std::uint16_t tag, std::uint32_t value)
{
    Bytes b = readFile(path);
    auto u16 = [&](std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); };
    // The upper half is widened before the shift; as a promoted int, a value with its top bit set
    // would shift into the sign.
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
    if (b.size() < 8 || b[0] != 'I')
        return false;
    const std::size_t ifd = u32(4);
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // The directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2, count
        // at 4, value at 8. Values that do not fit in four bytes are replaced there by a file
        // offset, so patching such an entry changes the offset.
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) != tag)
            continue;
        const std::uint16_t type = u16(e + 2);
        // A SHORT fills only the first two bytes of the value field: 300 is stored as 44, 1. Other
        // types get all four bytes.
        if (type == TIFF_SHORT) {
            b[e + 8] = static_cast<unsigned char>(value);
            b[e + 9] = static_cast<unsigned char>(value >> 8);
        } else {
            for (int k = 0; k < 4; ++k)
                b[e + 8 + k] = static_cast<unsigned char>(value >> (8 * k));
        }
        writeFile(path, b);
        return true;
    }
    return false;
}

// A seekable stream over memory that can be opened again after each close.
class SeekableMemoryStream final : public Imgo::SeekableDataStreamInterface {
public:
    explicit SeekableMemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Gives fewer bytes than asked for near the end. At or past the end, or for a request of zero
    // or less, got is -1 and the buffer is untouched.
    void read(int bytes, unsigned char* buffer, int& got) override
    {
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const std::size_t n = std::min<std::size_t>(left, bytes < 0 ? 0 : std::size_t(bytes));
        if (n == 0) {
            got = -1;
            return;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        got = static_cast<int>(n);
    }
    bool write(int, const unsigned char*) override { return false; }
    // Rewinds and counts the call for every mode, though only Read succeeds. close() leaves the
    // bytes alone, which is what makes reopening possible.
    bool open(int mode) override
    {
        position_ = 0;
        ++opens;
        return mode == Read;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override { ++closes; }
    int seek(int offset, int origin) override { return static_cast<int>(seek64(offset, origin)); }
    long long seek64(long long offset, int origin) override
    {
        long long base = origin == FromStart ? 0 : origin == FromEnd ? static_cast<long long>(bytes_.size())
                                                                       : static_cast<long long>(position_);
        // A target before the start fails and leaves the position as it was. One past the end is
        // accepted, and the next read then reports -1.
        if (base + offset < 0)
            return -1;
        position_ = static_cast<std::size_t>(base + offset);
        return static_cast<long long>(position_);
    }
    int opens = 0;
    int closes = 0;

private:
    Bytes bytes_;
    std::size_t position_ = 0;
};

// Every row of a frame through its iterator (one buffer of bytesPerRow each).
inline std::vector<Bytes> readRows(Imgo::ReadImageFileFrameInterface& frame)
{
    std::vector<Bytes> rows;
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
    if (!it)
        return rows;
    Imgo::DataBuffer row(it->bytesPerRow());
    it->start();
    // nextRow() comes between rows only, so it is called numRows() - 1 times, after start() has
    // made row 0 current. Each row is copied out because the same buffer is filled again.
    for (int r = 0; r < it->numRows(); ++r) {
        if (r > 0)
            it->nextRow();
        it->getRow(row);
        rows.emplace_back(row.data(), row.data() + it->bytesPerRow());
    }
    it->finish();
    return rows;
}

}  // namespace TiffTest
