// The Radiance reader on hand-built files: header forms and their refusals, RGBE to float,
// both scan-line encodings and their damaged forms, and pictures written by vips (when
// installed) against what vips itself reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codecs/hdr/hdr_codec.h"
#include "codecs/hdr/hdr_file.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header with the usual signature and format lines, then the resolution line.
Bytes header(const std::string& resolution, const std::string& lines = "FORMAT=32-bit_rle_rgbe\n")
{
    // `lines` replaces the FORMAT line and must end each of its lines with a newline. The newline
    // added after it is then the empty line that closes the header, ahead of the resolution line.
    return text("#?RADIANCE\n" + lines + "\n" + resolution + "\n");
}

// One new-encoding line: each plane as literals of up to 128 values.
Bytes newLine(const std::vector<std::array<unsigned char, 4>>& pixels)
{
    const int width = int(pixels.size());
    // The line starts with 2, 2 and the width, high byte first: a width of 300 gives 1, 44. The
    // high byte has to stay below 0x80, or the reader takes the four bytes for an old-encoding
    // pixel.
    Bytes b = {2, 2, static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width & 0xFF)};
    for (int plane = 0; plane < 4; ++plane) {
        // A count byte up to 128 announces literals and a larger one a run, so a plane is cut at
        // 128 values: a width of 200 gives literals of 128 and then 72. The planes follow each
        // other whole, the exponents last.
        for (int x = 0; x < width; x += 128) {
            const int n = std::min(128, width - x);
            b.push_back(static_cast<unsigned char>(n));
            for (int i = 0; i < n; ++i)
                b.push_back(pixels[std::size_t(x + i)][std::size_t(plane)]);
        }
    }
    return b;
}

class HdrFiles : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes)
    {
        // The counter gives each file of a test its own name, so a file written earlier and still
        // in use is not overwritten.
        const std::string path = scratch_.file("hdr_test_" + std::to_string(count_++) + ".hdr");
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before the path is handed to a reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    static Imgo::FileSpecifier fileAt(const std::string& path)
    {
        return Imgo::FileSpecifier(Imgo::makeStringBuffer(path.c_str()), Imgo::FileSpecifier::FilePath);
    }
    // The result as a number: in the table of RecognitionByHeader 0 goes with a header that can be
    // read, 1 with a known signature whose header is refused, and 2 with a file that lacks the
    // signature.
    int recognise(const Bytes& bytes) { return int(codec_.isDecodableFile(fileAt(write(bytes)), nullptr)); }
    // Every float of the frame's rows (four per pixel).
    std::vector<float> pixels(const std::string& path, int* rows = nullptr, int* columns = nullptr)
    {
        const Imgo::FileSpecifier file = fileAt(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        // A refused header gives no frame. The empty result then fails the callers' size checks,
        // and rows and columns keep the values the caller gave them.
        if (!frame)
            return {};
        int r = 0, c = 0;
        frame->getDataSize(r, c);
        if (rows != nullptr)
            *rows = r;
        if (columns != nullptr)
            *columns = c;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        std::vector<float> out;
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int y = 0; y < it->numRows(); ++y) {
            if (y > 0)
                it->nextRow();
            it->getRow(row);
            const float* f = reinterpret_cast<const float*>(row.data());
            // The row buffer is reused, so its floats are copied out before the next getRow()
            // overwrites them. The result is one flat list: pixel i of the picture starts at float
            // i * 4, counted row by row.
            out.insert(out.end(), f, f + it->numColumns() * 4);
        }
        it->finish();
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the session exists before the
    // codec and outlasts it.
    ImgoTest::ScopedSession session_;
    HDRFormatCodec codec_;
    ImgoTest::ScratchDirectory scratch_;

private:
    int count_ = 0;
};

}  // namespace

TEST_F(HdrFiles, RecognitionByHeader)
{
    // Real pixel data for the "other signature" case, so that its signature is the one thing wrong
    // with the file.
    const Bytes line8 = newLine(std::vector<std::array<unsigned char, 4>>(8, {1, 2, 3, 128}));
    struct Case {
        const char* what;
        Bytes bytes;
        // Cases worth keeping at their exact values: "COMMENT=" has 8 characters, so 504 more make
        // the refused 512 and 503 the accepted 511. The width 4294967297 is 2^32 + 1, which would
        // pass as 1 if it were cut to 32 bits. A missing FORMAT line is accepted, another format
        // is not.
        int expected;
    } cases[] = {
        {"-Y +X", header("-Y 480 +X 640"), 0},
        {"no header lines", text("#?RGBE\n\n-Y 1 +X 8\n"), 0},
        {"+Y +X", header("+Y 480 +X 640"), 1},
        {"-Y -X", header("-Y 480 -X 640"), 1},
        {"+X -Y", header("+X 640 -Y 480"), 1},
        {"-X +Y", header("-X 640 +Y 480"), 1},
        {"XYZE", header("-Y 480 +X 640", "FORMAT=32-bit_rle_xyze\n"), 1},
        {"header line of 512 bytes", header("-Y 480 +X 640", "COMMENT=" + std::string(504, 'a') + "\n"), 1},
        {"header line of 511 bytes", header("-Y 480 +X 640", "COMMENT=" + std::string(503, 'a') + "\n"), 0},
        {"no resolution line", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n"), 1},
        {"resolution without numbers", header("-Y +X 640"), 1},
        {"zero width", header("-Y 4 +X 0"), 1},
        {"width beyond 32 bits", header("-Y 4 +X 4294967297"), 1},
        {"no empty line", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 4 +X 8\n"), 1},
        {"other signature", cat(text("#!RADIANCE\n\n-Y 1 +X 8\n"), line8), 2},
        {"one byte", text("#"), 2},
        {"empty", Bytes{}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.expected) << c.what;
}

TEST_F(HdrFiles, ResolutionLinesGiveTheirOrientationAndSize)
{
    // Forms 0 to 3 name Y first, 4 to 7 name X first. The numbers stay tied to their axis, so each
    // form must give width 64 and height 48, whichever comes first.
    const struct {
        const char* line;
        int orientation;
    } forms[] = {
        {"-Y 48 +X 64", 0}, {"-Y 48 -X 64", 1}, {"+Y 48 +X 64", 2}, {"+Y 48 -X 64", 3},
        {"+X 64 -Y 48", 4}, {"-X 64 -Y 48", 5}, {"-X 64 +Y 48", 6}, {"+X 64 +Y 48", 7},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.line);
        // A fresh header for each form, so values left by the form before cannot satisfy the
        // checks.
        hdr::HdrHeader parsed;
        // Only rows top to bottom, pixels left to right, can be read.
        EXPECT_EQ(parsed.parse(fileAt(write(header(form.line)))), form.orientation == 0);
        // These hold for the refused forms too: parse() returns false for them but still fills in
        // orientation and size.
        EXPECT_EQ(parsed.orientation, form.orientation);
        EXPECT_EQ(parsed.width, 64);
        EXPECT_EQ(parsed.height, 48);
    }
}

TEST_F(HdrFiles, FrameSizeAndModelFromTheHeader)
{
    const std::string path = write(header("-Y 480 +X 640", "FORMAT=32-bit_rle_rgbe\nPIXASPECT=2\n"));
    hdr::HdrHeader parsed;
    ASSERT_TRUE(parsed.parse(fileAt(path)));
    EXPECT_EQ(parsed.pixelAspect, 2);
    // The offset points just past the newline of the resolution line, where the first scan line
    // would begin: 11 + 23 + 12 + 1 + 14 = 61 bytes here.
    EXPECT_EQ(parsed.dataOffset, long(std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nPIXASPECT=2\n\n-Y 480 +X 640\n").size()));
    const Imgo::FileSpecifier file = fileAt(path);
    // The file ends after its header. The image and its frame must open all the same, since size
    // and model come from the header alone and no scan line is asked for.
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
    ASSERT_EQ(read->numFrames(), 1);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 480);
    EXPECT_EQ(columns, 640);
    // The enumerations are compared as plain numbers, so renumbering one of them fails this test
    // even when the codec has not changed.
    EXPECT_EQ(int(frame->dataModelType()), 9);
    EXPECT_EQ(int(frame->bitsPerPixel()), 5);
    // 96 bits are three floats of 32 bits, although a row holds four floats per pixel, the fourth
    // set to 1.
    EXPECT_EQ(frame->bitsUsedPerPixel(), 96);
    EXPECT_EQ(int(frame->dataType()), 6);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> order(frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder));
    EXPECT_NE(dynamic_cast<HdrChannelOrderProperty*>(order.get()), nullptr);
    EXPECT_EQ(frame->newPropertySetIterator(), nullptr);
    // A refused orientation has no frame to read.
    const Imgo::FileSpecifier flipped = fileAt(write(header("+Y 2 +X 8")));
    std::unique_ptr<Imgo::ReadImageFileInterface> other(codec_.openImage(&flipped));
    EXPECT_EQ(other->openFrame(0), nullptr);
}

TEST_F(HdrFiles, ScanLineEncodingsDecodeToFloats)
{
    // A component becomes (mantissa + 0.5) * 2^(exponent - 136). For p that is 128.5 / 128 =
    // 1.00390625, and for q 255.5 * 16. The half step makes q's zero blue mantissa 8, not 0.
    // Exponent 0 means black whatever the mantissas are, hence the 200, 100, 50 in `black`.
    const std::array<unsigned char, 4> p{128, 64, 32, 129}, black{200, 100, 50, 0}, q{255, 1, 0, 140};
    const std::vector<float> pf{1.00390625f, 0.50390625f, 0.25390625f, 1.0f};
    const std::vector<float> blackf{0, 0, 0, 1};
    const std::vector<float> qf{255.5f * 16, 1.5f * 16, 0.5f * 16, 1.0f};
    auto repeat = [](int n, std::array<unsigned char, 4> a) { return std::vector<std::array<unsigned char, 4>>(std::size_t(n), a); };
    // The old encoding has no line header: it is just the four bytes of each pixel in turn.
    auto old = [](const std::vector<std::array<unsigned char, 4>>& pixels) {
        Bytes b;
        for (const auto& a : pixels)
            b.insert(b.end(), a.begin(), a.end());
        return b;
    };
    struct Case {
        const char* what;
        std::string resolution;
        Bytes data;
        std::vector<std::vector<float>> expected;  // pixel by pixel
    };
    // In the runs case the count byte 0 before the third plane yields no value, and the last plane
    // is split into runs of 4 and 5. A pixel 1, 1, 1, n repeats the one before it n times, and a
    // second in a row counts n * 256: 1 + 43 + 256 = 300. Below width 8 even 2, 2, 0, 7 is a
    // pixel; its expected value is filled in afterwards through cases[2], so a case inserted
    // earlier must move that index.
    std::vector<Case> cases = {
        {"new encoding, literals", "-Y 1 +X 8", newLine({p, black, q, p, p, p, p, q}),
         {pf, blackf, qf, pf, pf, pf, pf, qf}},
        {"new encoding, runs", "-Y 1 +X 9",
         Bytes{2, 2, 0, 9, 0x80 + 9, 128, 0x80 + 9, 64, 0, 0x80 + 9, 32, 0x80 + 4, 129, 0x80 + 5, 129},
         std::vector<std::vector<float>>(9, pf)},
        {"width 7: the old encoding", "-Y 1 +X 7", cat(Bytes{2, 2, 0, 7}, old(repeat(6, p))),
         {{}, pf, pf, pf, pf, pf, pf}},
        {"2, 2, 0x80 starts an old line", "-Y 1 +X 8", cat(Bytes{2, 2, 0x80, 129}, old(repeat(7, q))),
         {std::vector<float>{2.5f / 128, 2.5f / 128, 128.5f / 128, 1.0f}, qf, qf, qf, qf, qf, qf, qf}},
        {"old line with repeats", "-Y 2 +X 8",
         cat(old({p, {1, 1, 1, 6}, q}), old({q, {1, 1, 1, 3}, p, {1, 1, 1, 3}})),
         {pf, pf, pf, pf, pf, pf, pf, qf, qf, qf, qf, qf, pf, pf, pf, pf}},
        {"repeat counts grow by 8 bits", "-Y 1 +X 300", old({q, {1, 1, 1, 43}, {1, 1, 1, 1}}),
         std::vector<std::vector<float>>(300, qf)},
    };
    // The third case's first pixel is (2, 2, 0, 7): exponent 7 is tiny but not zero.
    cases[2].expected[0] = {float(2.5 * std::ldexp(1.0, 7 - 136)), float(2.5 * std::ldexp(1.0, 7 - 136)),
                            float(0.5 * std::ldexp(1.0, 7 - 136)), 1.0f};
    // Row 2 of the repeats case: q, 3 x q, p, 3 x p.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = pixels(write(cat(header(c.resolution), c.data)));
        // Checked first, because the loop below takes slices of `got` by the expected count. The
        // floats are then compared exactly, which also covers the subnormal values of the width 7
        // case: they fail if a reader flushes them to zero.
        ASSERT_EQ(got.size(), c.expected.size() * 4);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(std::vector<float>(got.begin() + long(i * 4), got.begin() + long(i * 4 + 4)), c.expected[i])
                << "pixel " << i;
    }
}

TEST_F(HdrFiles, DamagedLinesThrowCorruptImageFile)
{
    const std::array<unsigned char, 4> p{128, 64, 32, 129};
    // Each file has a valid header, so the failure must come from reading rows. The repeat counts
    // of 0 in the shift case add no pixels but still move the shift on by 8, so the fourth repeat
    // reaches 24. "Repeat first" has no earlier pixel to copy, and "repeat past the line" wants 1
    // + 4 pixels in a width of 4.
    struct Case {
        const char* what;
        std::string resolution;
        Bytes data;
    } cases[] = {
        {"truncated new line", "-Y 1 +X 8", Bytes{2, 2, 0, 8, 8, 1, 2, 3}},
        {"run past the line", "-Y 1 +X 8", Bytes{2, 2, 0, 8, 0x80 + 9, 1}},
        {"literals past the line", "-Y 1 +X 8", cat(Bytes{2, 2, 0, 8, 9}, Bytes(9, 1))},
        {"repeat first", "-Y 1 +X 4", Bytes{1, 1, 1, 3, 5, 5, 5, 5}},
        {"repeat past the line", "-Y 1 +X 4", Bytes{p[0], p[1], p[2], p[3], 1, 1, 1, 4}},
        // Shifts of 0, 8, 16, then 24: would be 2^24 and more pixels.
        {"repeat shift reaching 24", "-Y 1 +X 5", Bytes{5, 5, 5, 5, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1}},
        {"second row missing", "-Y 2 +X 8", newLine(std::vector<std::array<unsigned char, 4>>(8, p))},
        {"no data", "-Y 1000 +X 1000", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The pixels are thrown away; only the exception matters. The readers inside pixels()
            // are held by unique_ptr, so they are released while it unwinds.
            pixels(write(cat(header(c.resolution), c.data)));
            ADD_FAILURE() << "no exception";
        } catch (Imgo::FormatCodecException* e) {
            // The codec throws a pointer, so the handler must catch a pointer and delete it once
            // the type and message are checked. An exception of another type is not caught here
            // and fails the test.
            EXPECT_EQ(int(e->getExceptionType()), 8);
            EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), "Corrupt image file");
            delete e;
        }
    }
}

TEST_F(HdrFiles, PicturesWrittenByVipsReadAsVipsReadsThem)
{
    // The shell returns a nonzero status when the command cannot be found, which turns into a skip
    // and not a failure.
    if (std::system("vips --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "vips is not installed";
    const std::string dir = scratch_.file("");
    struct Case {
        int width, height;  // width 5: the old encoding; 40: run-length planes
    } cases[] = {{40, 6}, {5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The bands are 0.37x, 1100y and 0.001xy. At x = 39, y = 5 that is 14.43, 5500 and 0.195,
        // so the shared exponent follows green and leaves the others almost no mantissa. The width
        // in the name keeps the files of the two cases apart.
        const std::string base = dir + "vips" + std::to_string(c.width);
        // Three bands of different slopes and scales, with some zero pixels (column 0, row 0).
        const std::string make =
            "cd '" + dir + "' && vips xyz " + base + "xy.v " + std::to_string(c.width) + " " + std::to_string(c.height) +
            " && vips extract_band " + base + "xy.v " + base + "x.v 0 && vips extract_band " + base + "xy.v " + base +
            "y.v 1 && vips multiply " + base + "x.v " + base + "y.v " + base + "xy1.v && vips linear " + base +
            "x.v " + base + "r.v 0.37 0 && vips linear " + base + "y.v " + base + "g.v 1100 0 && vips linear " + base +
            "xy1.v " + base + "b.v 0.001 0 && vips bandjoin '" + base + "r.v " + base + "g.v " + base + "b.v' " + base +
            "rgb.v && vips cast " + base + "rgb.v " + base + "f.v float && vips copy " + base + "f.v " + base +
            ".hdr && for b in 0 1 2; do vips extract_band " + base + ".hdr " + base + "band$b.csv $b; done";
        // The commands are chained with &&, so a failing step stops those after it. The csv files
        // are taken from the finished .hdr and not from the float source, so both sides have been
        // through the same RGBE rounding.
        ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0);
        int rows = 0, columns = 0;
        const auto got = pixels(base + ".hdr", &rows, &columns);
        ASSERT_EQ(rows, c.height);
        ASSERT_EQ(columns, c.width);
        std::vector<std::vector<float>> bands(3);
        for (int b = 0; b < 3; ++b) {
            std::ifstream csv(base + "band" + std::to_string(b) + ".csv");
            float v = 0;
            // Extraction skips tabs and line ends alike, so the values arrive row by row and index
            // i means the same pixel here as in `got`.
            while (csv >> v)
                bands[std::size_t(b)].push_back(v);
            ASSERT_EQ(bands[std::size_t(b)].size(), std::size_t(c.width * c.height));
        }
        // Counted over the whole picture, so a systematic error gives one failure with its extent
        // and not a message per component.
        int mismatches = 0;
        for (int i = 0; i < c.width * c.height; ++i) {
            const float* ours = &got[std::size_t(i) * 4];
            const float theirs[3] = {bands[0][std::size_t(i)], bands[1][std::size_t(i)], bands[2][std::size_t(i)]};
            // The tolerance hangs on the largest component because all three share its exponent.
            // Its mantissa is at least 128 steps, so half a step is at most largest / 256: for
            // 5500 about 21.5, enough for a red of 14.43 that vips reads as 0 and we read as 16.
            // An all-zero pixel gets no tolerance and must be exactly 0.
            const float largest = std::max({theirs[0], theirs[1], theirs[2]});
            // vips reads a mantissa without the half step we add: half a step of the shared
            // exponent apart at most (a step is at most 1/128 of the largest component).
            for (int k = 0; k < 3; ++k)
                if (std::abs(ours[k] - theirs[k]) > largest / 256 * 1.0001f + 1e-30f || (largest == 0 && ours[k] != 0))
                    ++mismatches;
            if (ours[3] != 1.0f)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(HdrFiles, CodecDescribesItselfAndIsBuiltIn)
{
    EXPECT_EQ(int(codec_.codecCapability()), 1);
    EXPECT_EQ(codec_.getNumExtensions(), 2);
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    // The leading dot is optional, and the match is on the whole extension: "hd" fails although it
    // begins both accepted names.
    for (const auto& [ext, match] : std::vector<std::pair<const char*, bool>>{
             {".hdr", true}, {"hdri", true}, {"hd", false}, {".pic", false}})
        EXPECT_EQ(codec_.isExtensionMatch(ext), match) << ext;
    // Built through the library by its identifier; the cast then shows that HDR is mapped to this
    // codec. It gives null for a null pointer as well, so an unregistered codec fails here too.
    std::unique_ptr<Imgo::ImageFormatCodec> built(ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::HDR));
    EXPECT_NE(dynamic_cast<HDRFormatCodec*>(built.get()), nullptr);
}
