// Rasters that GDAL writes (gdal_translate -of EHdr) or reads (BIP and BSQ files the test
// writes) give the pixels GDAL's own EHdr reader gives: its band-sequential ENVI copy of
// the same file. Skipped without Debian's gdal-bin.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "geospot_test_support.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using GeospotTest::Bytes;
using GeospotTest::Shape;

bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

// Both output streams are discarded, so a caller learns only whether the command succeeded, which
// means exit status 0.
bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// A path that can't be opened gives an empty result and no error of its own; compare() then fails
// on the size.
Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// A test writes a raster and hands its path to compare(), which takes the expected bytes from
// gdalSamples() and the actual ones from the codec's frames.
class GeospotGdalTest : public GeospotTest::Files {
protected:
    // GDAL's samples of the file, band after band.
    Bytes gdalSamples(const std::string& image, const std::string& name)
    {
        // ENVI writes its own ".hdr" beside the copy: another name keeps the image's.
        const std::string reference = path(name + "-gdal.raw");
        // Without -ot the copy keeps the file's sample type, so bytes can be compared directly.
        // BSQ stores whole bands one after another, the order compare() slices by.
        EXPECT_TRUE(run("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ '" + image + "' '" + reference + "'")) << name;
        return fileBytes(reference);
    }

    // Our frames of the file against GDAL's samples: each band frame, and the composite
    // of an 8-bit file.
    void compare(const std::string& image, const std::string& name, int bands, int sampleBytes, int columns,
                 int rows)
    {
        const Bytes expected = gdalSamples(image, name);
        // The cast comes first so that the whole product is computed as std::size_t: 29 x 17
        // samples of 2 bytes make 986 bytes a band, 2958 for three bands.
        const std::size_t bandBytes = std::size_t(columns) * rows * sampleBytes;
        // The iterator ranges below rely on exactly this size. A failed ASSERT leaves only
        // compare(), so the caller's loop still goes on to its next case.
        ASSERT_EQ(expected.size(), bandBytes * bands) << name;
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(image);
        ASSERT_EQ(codec.isDecodableFile(file, nullptr), GeospotFormatCodec::Decodable) << name;
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        const bool composite = sampleBytes == 1 && (bands == 3 || read->numFrames() == 2);
        // An 8-bit file of three bands has four frames, the composite and then one for each band.
        // An 8-bit file of one band has one frame, and wider samples give one frame a band with no
        // composite.
        ASSERT_EQ(read->numFrames(), sampleBytes == 1 ? (bands == 3 ? 4 : 1) : bands) << name;
        for (int band = 0; band < bands; ++band) {
            // Frame 0 is the composite in a three-band 8-bit file, so band 0 is found in frame 1
            // there.
            const int index = sampleBytes == 1 && bands == 3 ? band + 1 : band;
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(index));
            ASSERT_NE(frame, nullptr) << name;
            const Bytes samples = GeospotTest::readFrame(*frame);
            // In a 37 x 23 byte raster a band takes 851 bytes, so band 1 is the range from 851 up
            // to, but not including, 1702.
            EXPECT_EQ(samples, Bytes(expected.begin() + std::ptrdiff_t(band * bandBytes),
                                     expected.begin() + std::ptrdiff_t((band + 1) * bandBytes)))
                << name << " band " << band;
        }
        if (sampleBytes == 1 && bands == 3 && !composite)
            return;
        if (sampleBytes == 1 && bands == 3) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
            ASSERT_EQ(frame->dataModelType(), DMA::Rgb) << name;
            Bytes rgba;
            const std::size_t pixels = std::size_t(columns) * rows;
            // Turns band order into pixel order: with 851 pixels, pixel 0 takes bytes 0, 851 and
            // 1702. The frame is typed Rgb yet is read as four bytes a pixel, the last one 255.
            for (std::size_t i = 0; i < pixels; ++i) {
                for (int k = 0; k < 3; ++k)
                    rgba.push_back(expected[k * pixels + i]);
                rgba.push_back(255);
            }
            EXPECT_EQ(GeospotTest::readFrame(*frame), rgba) << name;
        }
    }
};

TEST_F(GeospotGdalTest, FilesWrittenByGdalReadToGdalsPixels)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        Shape source;
        const char* pixelType;
        const char* outputType;
        // Size of a sample in GDAL's output, not in the source: the float32 case starts from
        // 2-byte samples and ends with 4-byte ones.
        int sampleBytes;
    } kCases[] = {
        {"byte-one-band", {37, 23, 1, 1, "BIL", 0, 0, 0, 0}, "UNSIGNEDINT", "Byte", 1},
        {"byte-three-bands", {37, 23, 3, 1, "BIL", 0, 0, 0, 0}, "UNSIGNEDINT", "Byte", 1},
        {"int16", {29, 17, 3, 2, "BIL", 0, 0, 0, 0}, "SIGNEDINT", "Int16", 2},
        {"float32", {29, 17, 1, 2, "BIL", 0, 0, 0, 0}, "SIGNEDINT", "Float32", 4},
    };
    for (const auto& k : kCases) {
        const std::string source = std::string("source-") + k.name;
        // The "source-" prefix keeps this raster and its header apart from the ones GDAL writes
        // under the case's own name.
        writeRaster(source, k.source,
                    std::string("PIXELTYPE ") + k.pixelType + "\nULXMAP 1000.5\nULYMAP 2000.5\nXDIM 1\nYDIM 1\n");
        const std::string out = path(std::string(k.name) + ".bil");
        ASSERT_TRUE(run("gdal_translate -q -of EHdr -ot " + std::string(k.outputType) + " '" + path(source + ".bil") +
                        "' '" + out + "'"))
            << k.name;
        compare(out, k.name, k.source.bands, k.sampleBytes, k.source.columns, k.source.rows);
    }
}

TEST_F(GeospotGdalTest, PixelAndBandSequentialFilesReadToGdalsPixels)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const struct {
        const char* name;
        Shape shape;
        const char* extension;
        const char* pixelType;
    } kCases[] = {
        {"bip-bytes", {31, 19, 3, 1, "BIP", 0, 0, 0, 0}, "bip", "UNSIGNEDINT"},
        {"bip-int16-skip", {31, 19, 3, 2, "BIP", 16, 0, 0, 0}, "bip", "SIGNEDINT"},
        {"bsq-bytes", {31, 19, 3, 1, "BSQ", 0, 0, 0, 0}, "bsq", "UNSIGNEDINT"},
        {"bsq-uint16", {31, 19, 3, 2, "BSQ", 4, 0, 0, 0}, "bsq", "UNSIGNEDINT"},
        {"bil-skip", {31, 19, 3, 1, "BIL", 12, 0, 0, 0}, "bil", "UNSIGNEDINT"},
    };
    // Gaps between bands and padded rows are left out: GDAL places samples by their
    // count there, not by BANDGAPBYTES, BANDROWBYTES and TOTALROWBYTES.
    for (const auto& k : kCases) {
        writeRaster(k.name, k.shape, std::string("PIXELTYPE ") + k.pixelType + "\n", k.extension);
        compare(path(std::string(k.name) + "." + k.extension), k.name, k.shape.bands, k.shape.sampleBytes,
                k.shape.columns, k.shape.rows);
    }
}

}  // namespace
