// Documents written by an independent writer (ImageMagick's convert) from Netpbm
// pictures built here decode to the pictures' pixels. Skipped when convert is not
// installed or cannot write this format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ig4_test_support.h"
#include "codecs/psd/psd_codec.h"
#include "codecs/psd_test_support.h"
#include "image/data_buffer.h"
#include "support/run_program.h"

namespace {

using PsdTest::Bytes;

// The same path is used for the check in SetUp and for the commands, so another convert on the
// search path is not picked up.
const char* const kConvert = "/usr/local/bin/convert";

// Samples (r, c, k) of a picture: distinct per position and channel, with equal runs
// so that run-length coding has something to do.
unsigned sample(int r, int c, int k, int maxval)
{
    // Five equal samples in columns 4 to 8, for example 255, 252 and 249 for the three colours, so
    // the channels stay distinct inside the run.
    if (c >= 4 && c < 9)
        return unsigned(maxval - 3 * k);
    // At 16 bits the factor 257 repeats the 8-bit pattern in both bytes: a sum of 124 becomes
    // 0x7C7C. A sum of 300 wraps to 0x2D2C, where a wrong byte order shows.
    return unsigned((r * 31 + c * 17 + k * 59) * (maxval == 255 ? 1 : 257)) % unsigned(maxval + 1);
}

// A PGM, PPM or PAM (with alpha) file and the rows the codec should deliver for it:
// R, G, B, A per pixel (A 255 without alpha), gray alone, 16-bit samples little-endian.
struct Picture {
    Bytes file;
    std::vector<Bytes> rows;
};

Picture picture(int channels, int maxval, int rows, int columns)
{
    Picture p;
    std::string head;
    // Alpha needs the PAM header, because PGM and PPM have no fourth channel.
    if (channels == 4)
        head = "P7\nWIDTH " + std::to_string(columns) + "\nHEIGHT " + std::to_string(rows) +
               "\nDEPTH 4\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        head = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(columns) + " " +
               std::to_string(rows) + "\n" + std::to_string(maxval) + "\n";
    p.file.assign(head.begin(), head.end());
    const bool wide = maxval > 255;
    for (int r = 0; r < rows; ++r) {
        Bytes out;
        for (int c = 0; c < columns; ++c) {
            const int delivered = channels == 1 ? 1 : 4;
            for (int k = 0; k < delivered; ++k) {
                // A channel the picture lacks is expected as maxval, which is opaque, and goes
                // into the expected row but not into the file.
                const unsigned v = k < channels ? sample(r, c, k, maxval) : unsigned(maxval);
                if (k < channels) {
                    // Netpbm stores wide samples high byte first, while the expected rows are
                    // little-endian: 0x2D2C is written as 2D 2C and expected as 2C 2D.
                    if (wide)
                        p.file.push_back(static_cast<unsigned char>(v >> 8));
                    p.file.push_back(static_cast<unsigned char>(v));
                }
                out.push_back(static_cast<unsigned char>(v));
                if (wide)
                    out.push_back(static_cast<unsigned char>(v >> 8));
            }
        }
        p.rows.push_back(out);
    }
    return p;
}

class PsdImageMagick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the body can rely on convert
        // being there.
        if (access(kConvert, X_OK) != 0)
            GTEST_SKIP() << kConvert << " is not installed";
        const auto formats = ImgoTest::runProgram({kConvert, "-list", "format"}, {}, files_.folder());
        // The match includes the column spacing and the "rw" of the listing, so a format that is
        // read-only, or listed in another layout, skips the test.
        if (formats.exitCode != 0 || formats.out.find("PSD* PSD       rw") == std::string::npos)
            GTEST_SKIP() << "convert cannot write PSD";
    }

    ImgoTest::ScopedSession session_;
    PsdFormatCodec codec_;
    Ig4Test::Files files_;
};

TEST_F(PsdImageMagick, WrittenDocumentsDecodeToTheirPixels)
{
    struct Case {
        int channels;
        int maxval;
        const char* compression;
    };
    const Case cases[] = {
        {3, 255, "RLE"},  {3, 255, "None"},  {4, 255, "RLE"},   {4, 255, "None"}, {3, 65535, "RLE"},
        {4, 65535, "None"}, {1, 255, "RLE"}, {1, 255, "None"}, {1, 65535, "RLE"}, {3, 255, "Zip"},
        {4, 65535, "Zip"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels << " maxval " << c.maxval << " "
                                        << c.compression);
        const Picture p = picture(c.channels, c.maxval, 7, 23);
        const std::string source = files_.write("in" + std::to_string(n) + (c.channels == 4 ? ".pam" : ".pnm"), p.file);
        // The number is raised here, after the source name has used it, so both files of a case
        // share it.
        const std::string target = files_.path("out" + std::to_string(n++) + ".psd");
        std::vector<std::string> command = {kConvert, source, "-depth", c.maxval > 255 ? "16" : "8"};
        // Keeps the document to a single gray channel, since the expected rows have one sample per
        // pixel.
        if (c.channels == 1)
            command.insert(command.end(), {"-type", "Grayscale"});
        command.insert(command.end(), {"-compress", c.compression, target});
        const auto result = ImgoTest::runProgram(command, {}, files_.folder());
        ASSERT_EQ(result.exitCode, 0) << result.err;

        const Imgo::FileSpecifier file = Ig4Test::fileAt(target);
        ASSERT_EQ(codec_.isDecodableFile(file, nullptr), Imgo::ImageFormatCodec::Decodable);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
        ASSERT_NE(read, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_NE(it, nullptr);
        // The row count and row length are asserted before the loop, because it indexes the
        // expected rows and compares whole rows of that length.
        ASSERT_EQ(it->numRows(), 7);
        ASSERT_EQ(std::size_t(it->bytesPerRow()), p.rows[0].size());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int r = 0; r < 7; ++r) {
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            EXPECT_EQ(Bytes(row.data(), row.data() + it->bytesPerRow()), p.rows[std::size_t(r)]) << "row " << r;
        }
        it->finish();
    }
}

}  // namespace
