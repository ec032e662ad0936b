// The CCITT coder against libtiff's own fax codec: strips that libtiff encodes
// decode to libtiff's pixels, and strips we encode read back through libtiff.
#include <gtest/gtest.h>

#if PIXMERE_TEST_HAVE_LIBTIFF

#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ccitt_test_support.h"

using namespace ccitt_test;

namespace {

// Exchanges strips with libtiff through a scratch TIFF file, in both directions. libtiffStrip has
// libtiff encode a page and returns the stored bytes for our decoder; libtiffPixels stores our
// bytes untouched and has libtiff decode them. Both write, close and reopen the file, and both
// describe it through setFields, so the tags match the coding. Each Fax entry pairs libtiff's
// settings with the mode and options our side needs for the same format.
struct Fax {
    int compression;
    uint32_t group3Options;
    int decoderMode;
    int decoderOptions;
    int fillOrder;
};

// The process id keeps test runs in parallel apart, and the name keeps the two tests apart.
std::string scratchPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("pixmere-ccitt-" + std::to_string(getpid()) + "-" + name + ".tif")).string();
}

void setFields(TIFF* tiff, int width, int height, const Fax& fax)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // 0 is white, as in the generated pages, so neither direction has to invert pixels.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, fax.fillOrder == 1 ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB);
    // The whole page goes into one strip, which is why both helpers read and write strip 0 only.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, fax.compression);
    // Must follow the compression tag: libtiff knows the Group 3 options field only once that
    // codec is selected.
    if (fax.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, fax.group3Options);
}

// Writes the page with libtiff's encoder and answers the raw strip.
Bytes libtiffStrip(const std::string& path, const Bytes& page, int width, int height, const Fax& fax)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return {};
    setFields(tiff, width, height, fax);
    TIFFWriteEncodedStrip(tiff, 0, const_cast<unsigned char*>(page.data()), static_cast<tmsize_t>(page.size()));
    // Closing writes out the directory, without which the reopened file would have no strip to
    // find.
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    Bytes raw(static_cast<size_t>(TIFFRawStripSize(tiff, 0)));
    // A raw read does no decoding and leaves the bit order as stored, so strips with fill order 2
    // must be decoded with the flag 0.
    const tmsize_t got = TIFFReadRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(tiff);
    // libtiff answers -1 on failure; that becomes an empty strip, which the caller asserts
    // against.
    raw.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return raw;
}

// Writes our strip raw and answers libtiff's decoding of it.
Bytes libtiffPixels(const std::string& path, const Bytes& strip, int width, int height, const Fax& fax)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return {};
    setFields(tiff, width, height, fax);
    TIFFWriteRawStrip(tiff, 0, const_cast<unsigned char*>(strip.data()), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    // The 0xAA filling keeps bytes that libtiff never wrote from passing as blank pixels.
    Bytes pixels(static_cast<size_t>(bytesPerRow(width)) * height, 0xAA);
    const tmsize_t got = TIFFReadEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
    TIFFClose(tiff);
    // A short or failed decode answers no pixels at all, which cannot equal a page.
    if (got != static_cast<tmsize_t>(pixels.size()))
        return {};
    // Bits past the width in each row's last byte are not pixels.
    if (width % 8)
        for (int y = 0; y < height; ++y)
            pixels[static_cast<size_t>(y + 1) * bytesPerRow(width) - 1] &= static_cast<unsigned char>(0xFF00 >> (width % 8));
    // For width 3 the mask is 0xFF00 >> 3 cut to a byte, 0xE0, which keeps the three pixels. For
    // width 200 it would come out as 0x00 and wipe the last byte, so whole-byte widths skip the
    // loop.
    return pixels;
}

// The order matters: OurStripsReadBackThroughLibtiff picks entries by index. The second value is
// used for COMPRESSION_CCITTFAX3 alone and is 0 elsewhere.
const Fax faxKinds[] = {
    {COMPRESSION_CCITTFAX4, 0, CCITTDecoder::Group4, 0, 1},
    {COMPRESSION_CCITTFAX4, 0, CCITTDecoder::Group4, 0, 2},
    {COMPRESSION_CCITTFAX3, 0, CCITTDecoder::Group3OneD, 0, 1},
    {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, CCITTDecoder::Group3OneD, 0, 1},
    {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, CCITTDecoder::Group3TwoD, 0, 1},
    {COMPRESSION_CCITTRLE, 0, CCITTDecoder::ModifiedHuffman, 0x1110, 1},
    // Rows on 16-bit boundaries from the strip's start.
    {COMPRESSION_CCITTRLEW, 0, CCITTDecoder::ModifiedHuffman, CCITTDecoder::AlignRowToWord, 1},
};

class CcittAgainstLibtiff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The handlers are global to libtiff and stay off after this suite; from here on its
        // failures show only in return values.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
};

TEST_F(CcittAgainstLibtiff, LibtiffStripsDecodeToLibtiffPixels)
{
    const std::string path = scratchPath("decode");
    int kind = 0;
    for (const Fax& fax : faxKinds) {
        for (int width : {1, 57, 1728, 2480}) {
            const int height = 41;
            // Adding 100 * kind gives each format its own page at a given width: width 57 passes
            // 57 for kind 0 and 257 for kind 2.
            const Bytes page = generatePage(width, height, static_cast<uint32_t>(width + 100 * kind), 25);
            const Bytes strip = libtiffStrip(path, page, width, height, fax);
            ASSERT_FALSE(strip.empty());
            const Decoded ours = decode(fax.decoderMode, fax.fillOrder == 1 ? 1 : 0, fax.decoderOptions, width, height,
                                        strip);
            EXPECT_TRUE(ours.complete) << "kind " << kind << " width " << width;
            // Compared with the source page itself, so the padding bits after the last pixel of
            // each row must match too.
            EXPECT_TRUE(ours.rows == page) << "kind " << kind << " width " << width;
        }
        ++kind;
    }
    std::filesystem::remove(path);
}

TEST_F(CcittAgainstLibtiff, OurStripsReadBackThroughLibtiff)
{
    const std::string path = scratchPath("encode");
    const struct {
        Fax fax;
        int encoderOptions;
    } kinds[] = {
        {faxKinds[0], 0},
        {faxKinds[1], 0},
        {faxKinds[2], 0},
        {faxKinds[4], 0},
    };
    int kind = 0;
    for (const auto& k : kinds) {
        for (int width : {3, 200, 2480}) {
            const int height = 33;
            const Bytes page = generatePage(width, height, static_cast<uint32_t>(width * 7 + kind), 40);
            // The decoder's mode number is passed to the encoder, so the two classes must number
            // their modes alike.
            const Bytes strip = encode(k.fax.decoderMode, k.encoderOptions, width, page, k.fax.fillOrder);
            ASSERT_FALSE(strip.empty());
            EXPECT_TRUE(libtiffPixels(path, strip, width, height, k.fax) == page) << "kind " << kind << " width "
                                                                                << width;
        }
        ++kind;
    }
    // One removal is enough, since every round opens the same path for writing and replaces the
    // file before it.
    std::filesystem::remove(path);
}

}  // namespace

#endif
