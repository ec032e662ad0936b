// Writes the seeds of tiff_read_fuzzer into the directory given: small files of the
// layouts and compressions that the codec's tests read, made with libtiff.
#include <cstdio>
#include <string>

#include "codecs/tiff_test_support.h"

// Writes 71 files, seed0.tif to seed70.tif: 16 for each of the four general compressions, then
// four fax, one two-dimensional fax, one JPEG and one of two pages.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    using namespace TiffTest;
    const std::string directory = argv[1];
    int n = 0;
    // The layout comes in by value, so the size set here does not reach the caller's copy, from
    // which further variants are made.
    auto seed = [&](Layout l) {
        // An odd size exercises the edges: 19 one-bit pixels leave 5 bits of the third byte
        // unused, a second column of 16-wide tiles holds only 3 pixels, and 13 rows in strips of 4
        // leave a last strip of one row.
        l.width = 19;
        l.height = 13;
        // libtiff wants JPEG strips in whole block rows and would refuse 4, so the JPEG layout
        // keeps its own value.
        if (l.compression != COMPRESSION_JPEG)
            l.rowsPerStrip = 4;
        writeTiff(directory + "/seed" + std::to_string(n++) + ".tif", l, samples(l));
    };
    const std::uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                          COMPRESSION_ADOBE_DEFLATE};
    for (const std::uint16_t compression : compressions) {
        for (const bool tiled : {false, true}) {
            Layout base;
            base.compression = compression;
            if (tiled) {
                base.tileWidth = 16;
                base.tileLength = 16;
            }
            Layout gray = base;
            seed(gray);
            Layout bitonal = base;
            bitonal.bps = 1;
            seed(bitonal);
            Layout palette = base;
            palette.photometric = PHOTOMETRIC_PALETTE;
            palette.palette = true;
            seed(palette);
            Layout rgb = base;
            rgb.spp = 3;
            rgb.photometric = PHOTOMETRIC_RGB;
            seed(rgb);
            // Starts from rgb, not base, and so keeps its photometric setting; the fourth sample
            // is then declared as premultiplied alpha.
            Layout rgba = rgb;
            rgba.spp = 4;
            rgba.extra = {EXTRASAMPLE_ASSOCALPHA};
            seed(rgba);
            Layout planar = rgb;
            planar.planar = PLANARCONFIG_SEPARATE;
            seed(planar);
            Layout f32 = base;
            f32.bps = 32;
            f32.sampleFormat = SAMPLEFORMAT_IEEEFP;
            seed(f32);
            if (!tiled) {
                Layout gray16 = base;
                gray16.bps = 16;
                seed(gray16);
                Layout gray4 = base;
                gray4.bps = 4;
                seed(gray4);
            }
        }
    }
    // The CCITT schemes code black and white only, hence one bit per sample.
    for (const std::uint16_t fax : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTRLE,
                                    COMPRESSION_CCITTRLEW}) {
        Layout bitonal;
        bitonal.bps = 1;
        bitonal.photometric = PHOTOMETRIC_MINISWHITE;
        bitonal.compression = fax;
        seed(bitonal);
    }
    Layout g32d;
    g32d.bps = 1;
    g32d.compression = COMPRESSION_CCITTFAX3;
    // The options tag belongs to the Group 3 codec. Without it libtiff writes one-dimensional
    // lines, as in the loop above.
    g32d.extraTags = [](TIFF* tif, int) { TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING); };
    seed(g32d);
    Layout jpeg;
    jpeg.spp = 3;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.rowsPerStrip = 16;
    seed(jpeg);
    Layout gray3;
    gray3.spp = 3;
    gray3.pages = 2;
    seed(gray3);
    return 0;
}
