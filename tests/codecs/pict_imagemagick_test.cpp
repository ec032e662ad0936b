// PICT files written by ImageMagick's convert (when it is installed and writes PICT)
// decode to the pixels of the image it was given: direct 32-bit pixel maps and 8-bit
// palette pixel maps, narrow rows with byte counts and wide ones with word counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "codecs/pict/pict_codec.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Looked for at this one path only; a convert installed elsewhere leads to a skip, not a failure.
const char* const kConvert = "/usr/local/bin/convert";

struct Image {
    int width;
    int height;
    // Three bytes per pixel, rows from the top without padding. This is also the body of a binary
    // PPM, so it can be written out unchanged and compared directly with the decoded bytes.
    Bytes rgb;
};

// A pattern without long runs (so the file passes 1024 bytes) from a few colours or many.
Image pattern(int width, int height, bool fewColours)
{
    Image image{width, height, {}};
    const unsigned char levels[4] = {0, 85, 170, 255};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (fewColours) {
                // The colour depends only on k and y % 4, so there are at most 16 colours and they
                // fit an 8-bit palette. For x = 4, y = 2, k is (1 + 2) % 4 = 3 and the pixel is
                // 255, 0, 255.
                const int k = (x / 3 + y) % 4;
                image.rgb.insert(image.rgb.end(), {levels[k], levels[(k + 1) % 4], levels[(3 * k + y) % 4]});
            } else {
                // The casts keep the low eight bits: x = 10, y = 3 gives 403 - 256 = 147 for red,
                // 169 for green and 30 ^ 0x5A = 68 for blue.
                image.rgb.insert(image.rgb.end(), {static_cast<unsigned char>(x * 37 + y * 11),
                                                   static_cast<unsigned char>(y * 53 + x),
                                                   static_cast<unsigned char>((x * y) ^ 0x5A)});
            }
        }
    return image;
}

bool converted(const std::string& from, const std::string& to, const std::string& options)
{
    struct stat info {};
    if (::stat(kConvert, &info) != 0)
        return false;
    // The PICT: prefix sets the output format whatever the file name, and the options follow the
    // input so that they apply to the image already read.
    const std::string command =
        std::string(kConvert) + " " + from + " " + options + " PICT:" + to + " >/dev/null 2>&1";
    // A zero exit status is not enough: the output must also exist and hold data.
    return std::system(command.c_str()) == 0 && ::stat(to.c_str(), &info) == 0 && info.st_size > 0;
}

class PictFromImageMagick : public ::testing::Test {
protected:
    // The image as convert writes it, decoded back to R, G, B; false when convert
    // cannot write it here.
    bool roundTrip(const Image& image, const std::string& options, Bytes& decoded, int& model)
    {
        // Both names use the same number; count_ advances only with the second, so every call gets
        // its own pair of files.
        const std::string ppm = scratch_.file("in" + std::to_string(count_) + ".ppm");
        const std::string pict = scratch_.file("out" + std::to_string(count_++) + ".pict");
        {
            // The inner block closes the stream, so the whole file is on disk before convert reads
            // it.
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << image.width << " " << image.height << "\n255\n";
            out.write(reinterpret_cast<const char*>(image.rgb.data()), long(image.rgb.size()));
        }
        if (!converted(ppm, pict, options))
            return false;
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(pict);
        EXPECT_EQ(int(codec_.isDecodableFile(file, nullptr)), 0);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
        // Declared after the reader, so the frame is destroyed before it, and the iterator below
        // before both.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, image.height);
        EXPECT_EQ(columns, image.width);
        model = int(frame->dataModelType());
        // Room for 256 entries of three bytes keeps every one-byte index in bounds, even when the
        // frame has fewer entries.
        Bytes palette(768, 0);
        if (frame->numPaletteEntries() > 0)
            frame->getPalette(frame->numPaletteEntries(), palette.data());
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            // start() already stands on the first row, so nextRow() is called only between rows.
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            for (int x = 0; x < columns; ++x) {
                if (model == Imgo::DataModelAttributes::Palette) {
                    const unsigned char* p = palette.data() + std::size_t(row.data()[x]) * 3;
                    decoded.insert(decoded.end(), p, p + 3);
                } else {
                    // Direct rows hold four bytes per pixel and the fourth is dropped: x = 2
                    // copies bytes 8 to 10.
                    decoded.insert(decoded.end(), row.data() + 4 * x, row.data() + 4 * x + 3);
                }
            }
        }
        it->finish();
        return true;
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    PictFormatCodec codec_;
    int count_ = 0;
};

TEST_F(PictFromImageMagick, DecodesToTheGivenPixels)
{
    struct Case {
        const char* what;
        Image image;
        const char* options;
        int model;
    };
    // At four bytes per pixel the direct rows take 160, 400 and 280 bytes, and the palette rows 64
    // and 300 at one byte, on both sides of the 250-byte limit for byte counts.
    const Case cases[] = {
        {"direct, byte counts", pattern(40, 12, false), "", Imgo::DataModelAttributes::Rgb},
        {"direct, word counts", pattern(100, 6, false), "", Imgo::DataModelAttributes::Rgb},
        {"direct, 70 wide", pattern(70, 9, false), "", Imgo::DataModelAttributes::Rgb},
        {"palette, byte counts", pattern(64, 20, true), "-type Palette", Imgo::DataModelAttributes::Palette},
        {"palette, word counts", pattern(300, 8, true), "-type Palette", Imgo::DataModelAttributes::Palette},
    };
    for (const Case& c : cases) {
        // roundTrip appends to this, so it must start empty for each case.
        Bytes decoded;
        int model = -1;
        if (!roundTrip(c.image, c.options, decoded, model))
            GTEST_SKIP() << "ImageMagick's convert does not write PICT here";
        EXPECT_EQ(model, c.model) << c.what;
        EXPECT_EQ(decoded, c.image.rgb) << c.what;
    }
}

}  // namespace
