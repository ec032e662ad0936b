// Helpers of the QBTiff tests: planar multi-band files written with libtiff, one
// description per directory, with samples that name their directory, band and place.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/qbtiff/qbtiff_codec.h"
#include "codecs/tiff/geotiff.h"
#include "image/data_buffer.h"
#include "support/session_fixture.h"

namespace QBTiffTest {

using Bytes = std::vector<unsigned char>;

// Default of Directory::description, so a directory carries this text unless a test replaces or
// empties it. The list runs to 8 whatever the directory's band count is.
inline const char* kBandList = "{\n  bandList = \n[1;2;3;4;5;6;7;8]}\n";

// writeFile passes these values to libtiff as they stand. With the defaults, 9 rows at 4 rows per
// strip give each band strips of 4, 4 and 1 rows, so a short last strip is covered without extra
// setup.
struct Directory {
    std::uint32_t width = 13;
    std::uint32_t height = 9;
    std::uint16_t bands = 4;
    std::uint16_t bps = 8;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t planar = PLANARCONFIG_SEPARATE;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = 4;
    // A nonzero value is the tile's width and height in pixels and takes precedence over planar in
    // writeFile. That branch fills a tile with one sample per pixel, so it goes with
    // PLANARCONFIG_SEPARATE.
    std::uint32_t tile = 0;  // strips when 0
    std::uint32_t subfile = 0;
    std::string description = kBandList;
    std::vector<std::uint16_t> extra;
    // Runs after the fixed tags, so it can override them in the file. The pixel loops keep using
    // the fields of this struct.
    std::function<void(TIFF*)> tags;  // more tags, set before the pixels
};

// The sample of (directory, band, x, y): every one differs from its neighbours, and
// 16-bit samples use both bytes.
inline std::uint16_t sampleAt(int directory, int band, std::uint32_t x, std::uint32_t y, int bps)
{
    // Directory 0, band 1, x 2, y 3 gives 14 + 93 + 57 = 164; the mask keeps the value within one
    // byte.
    const std::uint32_t v = (x * 7 + y * 31 + std::uint32_t(band) * 57 + std::uint32_t(directory) * 101) & 0xFF;
    // Continuing that example, 164 * 251 + 1 + 1 = 41166 = 0xA0CE. The largest product is 255 *
    // 251 = 64005, which leaves room in 16 bits for the band number.
    return bps == 16 ? static_cast<std::uint16_t>(v * 251 + band + 1) : static_cast<std::uint16_t>(v);
}

// The row (host byte order) the codec must deliver for a band's row y, columns first..last.
inline Bytes expectedRow(const Directory& d, int directory, int band, std::uint32_t y, std::uint32_t first,
                         std::uint32_t last)
{
    Bytes out;
    // The last column is included: 0 to 12 at 16 bits gives 26 bytes. A first column beyond the
    // last gives an empty row.
    for (std::uint32_t x = first; x <= last; ++x) {
        const std::uint16_t v = sampleAt(directory, band, x, y, d.bps);
        if (d.bps == 16) {
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            out.insert(out.end(), p, p + 2);
        } else {
            out.push_back(static_cast<unsigned char>(v));
        }
    }
    return out;
}

// mode "w" (little-endian) or "wb" (big-endian); libtiff converts 16-bit samples.
inline bool writeFile(const std::string& path, const std::vector<Directory>& directories, const char* mode = "w")
{
    geoTiffRegisterTags();
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    if (tif == nullptr)
        return false;
    // Holds the first failure. Each loop tests it, so writing stops there, but the file is still
    // closed before false is returned.
    bool ok = true;
    for (std::size_t n = 0; n < directories.size() && ok; ++n) {
        const Directory& d = directories[n];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, d.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, d.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, d.bands);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, d.bps);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, d.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, d.planar);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, d.compression);
        // A subfile of 0, an empty description and an empty extra list leave their tags out of the
        // directory altogether, which lets a test cover absent tags.
        if (d.subfile != 0)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, d.subfile);
        if (!d.description.empty())
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, d.description.c_str());
        // TIFFSetField is variadic, so nothing converts the count for it; the cast gives it the
        // 16-bit type libtiff reads.
        if (!d.extra.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(d.extra.size()), d.extra.data());
        if (d.tags)
            d.tags(tif);
        const std::size_t bytes = d.bps / 8;
        const int directory = static_cast<int>(n);
        auto put = [&](unsigned char* at, int band, std::uint32_t x, std::uint32_t y) {
            const std::uint16_t v = sampleAt(directory, band, x, y, d.bps);
            if (bytes == 2)
                std::memcpy(at, &v, 2);
            else
                *at = static_cast<unsigned char>(v);
        };
        if (d.tile != 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, d.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, d.tile);
            // The size follows from the tile, depth and planar tags, so it can be asked for after
            // these are set. A 16 by 16 tile of one 16-bit band takes 512 bytes.
            Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
            for (int b = 0; b < d.bands && ok; ++b)
                for (std::uint32_t ty = 0; ty < d.height && ok; ty += d.tile)
                    for (std::uint32_t tx = 0; tx < d.width && ok; tx += d.tile) {
                        // Tiles at the right and bottom edges reach past the image. Clearing first
                        // leaves zeros there instead of samples from the tile before.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (std::uint32_t y = ty; y < std::min(d.height, ty + d.tile); ++y)
                            for (std::uint32_t x = tx; x < std::min(d.width, tx + d.tile); ++x)
                                put(&tile[((y - ty) * d.tile + (x - tx)) * bytes], b, x, y);
                        ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(b)) > 0;
                    }
        } else if (d.planar == PLANARCONFIG_SEPARATE) {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, d.rowsPerStrip);
            Bytes row(d.width * bytes);
            // Bands are the outer loop because each one is a separate plane, whose rows libtiff
            // takes in sequence.
            for (int b = 0; b < d.bands && ok; ++b)
                for (std::uint32_t y = 0; y < d.height && ok; ++y) {
                    for (std::uint32_t x = 0; x < d.width; ++x)
                        put(&row[x * bytes], b, x, y);
                    ok = TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(b)) == 1;
                }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, d.rowsPerStrip);
            // Samples are interleaved by pixel. With 4 bands of 16 bits, band 1 of x 2 starts at
            // byte (2 * 4 + 1) * 2 = 18.
            Bytes row(std::size_t(d.width) * d.bands * bytes);
            for (std::uint32_t y = 0; y < d.height && ok; ++y) {
                for (std::uint32_t x = 0; x < d.width; ++x)
                    for (int b = 0; b < d.bands; ++b)
                        put(&row[(std::size_t(x) * d.bands + b) * bytes], b, x, y);
                ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
            }
        }
        // Ends this directory and leaves an empty one for the next pass's tags. It is skipped
        // after a failed write.
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// Every row of the iterator's region (one buffer of bytesPerRow each), cut to the
// region's bytes.
inline std::vector<Bytes> regionRows(Imgo::RowIteratorInterface& it, int sampleBytes)
{
    std::vector<Bytes> rows;
    Imgo::DataBuffer row(it.bytesPerRow());
    it.start();
    for (int r = 0; r < it.numRows(); ++r) {
        if (r > 0)
            it.nextRow();
        it.getRow(row);
        // bytesPerRow may be larger than the region's own bytes, so the copy stops at numColumns *
        // sampleBytes. The caller must pass the sample size that matches the iterator's output.
        rows.emplace_back(row.data(), row.data() + std::size_t(it.numColumns()) * sampleBytes);
    }
    it.finish();
    return rows;
}

}  // namespace QBTiffTest
