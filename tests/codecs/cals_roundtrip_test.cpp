// CALS pages written by our writer and read back by our reader, the written Group 4 data
// decoded by libtiff, damaged data, failing writes, streams and side files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codec/format_codec_library.h"
#include "codec/side_file_correlations.h"
#include "codecs/cals_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using namespace CalsTest;
using ImgoTest::pathSpecifier;

// The bits are packed rows of stride(width) bytes in which a set bit is black. The unused bits at
// the end of a row are zero, which the comparisons of whole pages rely on.
struct Page {
    const char* what;
    int width;
    int height;
    Bytes bits;
};

std::vector<Page> pages()
{
    std::vector<Page> out;
    // None of these widths is a multiple of 8, so each page ends its rows in a partly used byte:
    // 1733 is 216 * 8 + 5 and leaves 3 bits unused.
    for (const int width : {1, 2, 3, 13, 77, 1733}) {
        const int height = width == 1733 ? 64 : 37;
        // Six pages are added for each width in a fixed order, and another test picks one by its
        // index, so adding or moving a kind changes what that index means.
        out.push_back({"text", width, height, textPage(width, height, uint32_t(width))});
        out.push_back({"sparse noise", width, height, randomPage(width, height, uint32_t(width) + 1, 30)});
        out.push_back({"dense noise", width, height, randomPage(width, height, uint32_t(width) + 2, 500)});
        // A change at every pixel, shifted by one against the row above: the longest codes.
        out.push_back({"checkerboard", width, height, Bytes(size_t(stride(width)) * height, 0)});
        // The reference points into the vector and is valid only until the next push_back, so the
        // drawing must be finished before another page is added.
        Bytes& checks = out.back().bits;
        // Starting at y & 1 puts black on the even columns of even rows and on the odd columns of
        // odd rows.
        for (int y = 0; y < height; ++y)
            for (int x = (y & 1); x < width; x += 2)
                setPixel(checks, width, x, y);
        out.push_back({"black", width, height, Bytes(size_t(stride(width)) * height, 0)});
        Bytes& black = out.back().bits;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                setPixel(black, width, x, y);
        out.push_back({"white", width, height, Bytes(size_t(stride(width)) * height, 0)});
    }
    return out;
}

std::string label(const Page& p) { return std::string(p.what) + " " + std::to_string(p.width); }

// libtiff's Group 4 decoding of our data, wrapped in a one-strip TIFF.
Bytes libtiffDecoding(const std::string& path, const Bytes& g4, int width, int height)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return {};
    // TIFFSetField takes variable arguments, which are not converted to the type a tag expects, so
    // the casts supply the right one.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With this setting a zero bit is white, as in the pages, so the decoded bytes can be compared
    // without inverting them.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip covers the whole image, because the data is a single Group 4 stream that cannot be
    // divided by rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // The raw call stores the bytes as they are. TIFFWriteEncodedStrip would compress them again.
    TIFFWriteRawStrip(tiff, 0, const_cast<unsigned char*>(g4.data()), tmsize_t(g4.size()));
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    // The fill value is neither all white nor all black, so bytes that libtiff does not write do
    // not pass for pixels of a plain page.
    Bytes pixels(size_t(stride(width)) * height, 0xAA);
    const tmsize_t got = TIFFReadEncodedStrip(tiff, 0, pixels.data(), tmsize_t(pixels.size()));
    TIFFClose(tiff);
    // A partial or failed decoding gives an empty result, which cannot equal a page.
    if (got != tmsize_t(pixels.size()))
        return {};
    // Clears the unused bits of each row's last byte. For width 13 the remainder is 5, 0xFF00 >> 5
    // is 0x07F8, and its low byte 0xF8 keeps the upper five bits. A remainder of 0 must be
    // skipped, as the mask would be 0 and wipe out eight real pixels.
    if (width % 8)
        for (int y = 0; y < height; ++y)
            pixels[size_t(y + 1) * stride(width) - 1] &= static_cast<unsigned char>(0xFF00 >> (width % 8));
    return pixels;
}

class CalsRoundTrip : public ::testing::Test {
protected:
    // libtiff's handlers are global to the process, so setting them once before the first test is
    // enough. Failures are seen through return values and not through printed messages.
    static void SetUpTestSuite()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
    std::string path(const std::string& name) const { return scratch_.file(name); }
    // The frame is declared after its file and so is destroyed before it. Exceptions pass through
    // to the caller, which the test of damaged data depends on.
    ReadBack readFile(const std::string& file)
    {
        const Imgo::FileSpecifier specifier = pathSpecifier(file);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        return readRows(*frame);
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    CalsFormatCodec codec_;
};

TEST_F(CalsRoundTrip, PagesComeBackBitForBitAndLibtiffDecodesTheSameBits)
{
    int n = 0;
    for (const Page& p : pages()) {
        // Each page needs a new file name, because the writer does not write over an existing
        // file.
        const std::string file = path("page" + std::to_string(n++) + ".cal");
        ASSERT_EQ(writePage(codec_, p.bits, p.width, p.height, nullptr, file), 1) << label(p);
        const ReadBack back = readFile(file);
        EXPECT_TRUE(back.complete) << label(p);
        EXPECT_TRUE(back.page() == p.bits) << label(p);

        const Bytes written = readAll(file);
        // The header takes the first 2048 bytes and the rest is the plain Group 4 data.
        const Bytes g4(written.begin() + 2048, written.end());
        // Our reader alone could hide an error that our writer shares, so a second decoder has to
        // arrive at the same bits. The TIFF is opened with "w" and can be reused for each page.
        EXPECT_TRUE(libtiffDecoding(path("check.tif"), g4, p.width, p.height) == p.bits) << label(p);
    }
}

TEST_F(CalsRoundTrip, CallersStreamsAreWrittenReadAndLeftToTheCaller)
{
    // There are six pages to a width, so index 8 is 6 + 2: the second width and its third kind.
    const Page p = pages()[8];  // dense noise, 2 columns
    MemoryStream out;
    ASSERT_EQ(writePage(codec_, p.bits, p.width, p.height, &out), 1);
    // Counts the calls to close(). The stream is a local object, so deleting it in the writer
    // would be an error.
    EXPECT_EQ(out.closes, 1) << "closed, not deleted";
    const std::string header(out.bytes().begin(), out.bytes().begin() + 9);
    EXPECT_EQ(header, "srcdocid:");

    MemoryStream in(out.bytes());
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&in));
    ASSERT_NE(read, nullptr);
    // An image opened from a stream has no path, and its specifier says so.
    EXPECT_EQ(read->fileSpecifier().type(), Imgo::FileSpecifier::Unspecified);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // Two passes over the same frame give the same rows.
    EXPECT_TRUE(readRows(*frame).page() == p.bits);
    // The second pass works only if the reader goes back to the start of the image data when the
    // rows are started again.
    EXPECT_TRUE(readRows(*frame).page() == p.bits);

    // A stream that cannot seek is read in one pass: the header, then the rows.
    ForwardStream forward(out.bytes());
    std::unique_ptr<Imgo::ReadImageFileInterface> once(codec_.openImage(&forward));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> onceFrame(once->openFrame(0));
    ASSERT_NE(onceFrame, nullptr);
    // One pass is all this stream allows, so the rows are read once and kept for both checks.
    const ReadBack back = readRows(*onceFrame);
    EXPECT_TRUE(back.complete);
    EXPECT_TRUE(back.page() == p.bits);
}

// Data cut short or holding bad codes is "Corrupt image file" (code 8) at the row it
// spoils, never an image that stops early; a cut that leaves every row's codes (only the
// end-of-block code lost) gives the page exactly.
TEST_F(CalsRoundTrip, DamagedDataIsCorruptAndNeverAShortPage)
{
    const int width = 200, height = 40;
    // Every row holds changes, so that every cut falls inside some row's codes.
    const Bytes page = randomPage(width, height, 9, 60);
    const std::string file = path("whole.cal");
    ASSERT_EQ(writePage(codec_, page, width, height, nullptr, file), 1);
    const Bytes whole = readAll(file);
    const size_t data = whole.size() - 2048;
    std::vector<std::pair<std::string, Bytes>> damaged;
    // The cuts go from the last four bytes, which may hold little more than the end-of-block code,
    // down to a header with no data behind it.
    for (const size_t keep : {data - 4, data * 3 / 4, data / 2, data / 5, size_t(1), size_t(0)})
        damaged.emplace_back("cut to " + std::to_string(keep), Bytes(whole.begin(), whole.begin() + long(2048 + keep)));
    // A bad code halfway, then zeros; and zeros for all the data.
    Bytes bad = whole;
    // Zeros go in first up to the end of the file, and then four bytes of 0x02 replace the first
    // of them. In the other order the zeros would erase the bad code.
    std::fill(bad.begin() + long(2048 + data / 2), bad.end(), 0x00);
    std::fill(bad.begin() + long(2048 + data / 2), bad.begin() + long(2048 + data / 2 + 4), 0x02);
    damaged.emplace_back("bad code", bad);
    Bytes zeros = whole;
    // The header stays intact, so the file still opens and the error has to come from decoding the
    // rows.
    std::fill(zeros.begin() + 2048, zeros.end(), 0x00);
    damaged.emplace_back("zeros", zeros);
    int failed = 0;
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        const std::string damagedFile = path("damaged.cal");
        writeAll(damagedFile, bytes);
        // Declared outside the lambda so that the rows can still be looked at after a read that
        // did not throw.
        ReadBack back;
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { back = readFile(damagedFile); });
        // A read without an exception is accepted only when it gives the whole page unchanged.
        if (!caught.thrown) {
            EXPECT_TRUE(back.complete);
            EXPECT_TRUE(back.page() == page);
            continue;
        }
        ++failed;
        EXPECT_EQ(caught.message, "Corrupt image file");
        EXPECT_EQ(caught.code, 8);
    }
    // There are six cuts and two overwritten files, eight in all, so at most one of them may still
    // read as a full page.
    EXPECT_GE(failed, 7);
}

TEST_F(CalsRoundTrip, AFailedOrStoppedWriteIsReportedAndLeavesNoFile)
{
    const int width = 300, height = 50;
    const Bytes page = randomPage(width, height, 4, 200);
    // The first limit stops the write inside the 2048-byte header, and the second lets the header
    // through and ten bytes of image data.
    for (const long long limit : {100LL, 2048LL + 10}) {
        MemoryStream failing({}, limit);
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage(&failing));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataSize(height, width);
        PageRows rows(page, width, height);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { file->writeFrame(frame.get(), &rows); });
        EXPECT_EQ(caught.message, "Write file error") << limit;
        EXPECT_EQ(caught.code, 0) << limit;
        // The comparison holds whether or not the rows had been started when the write failed: a
        // pass that was begun must be ended, and one that was not must not be.
        EXPECT_EQ(rows.finishes, rows.starts) << limit;
        // The stream is closed exactly once although writeFrame ended with an exception.
        EXPECT_EQ(failing.closes, 1) << limit;
    }

    // Rows that ask to stop: nothing is answered as written and no file stays.
    const std::string stopped = path("stopped.cal");
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    out->setFileSpecifier(pathSpecifier(stopped));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
    frame->setDataSize(height, width);
    // The last argument makes the rows ask for a stop partway, well before the 50 rows are
    // through. That is no error: writeFrame answers 0 and does not throw.
    PageRows rows(page, width, height, false, 10);
    EXPECT_EQ(out->writeFrame(frame.get(), &rows), 0);
    EXPECT_EQ(rows.finishes, 1);
    EXPECT_FALSE(std::filesystem::exists(stopped));

    // A file that is already there is not ours to replace or remove.
    const std::string existing = path("existing.cal");
    writeAll(existing, Bytes{'k', 'e', 'e', 'p'});
    // The refusal must come before the file is opened for writing, since that could already empty
    // it. The four bytes checked next prove that it was left alone.
    EXPECT_TRUE(ImgoTest::catchImgo([&] { writePage(codec_, page, width, height, nullptr, existing); }).thrown);
    EXPECT_EQ(readAll(existing), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(CalsRoundTrip, ACorrelationSetOnTheFrameIsWrittenAsASideFileAndReadBack)
{
    const std::string file = path("map.cal");
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    out->setFileSpecifier(pathSpecifier(file));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
    frame->setDataSize(6, 8);
    // A correlation read from another image: its placement goes into this image's own file.
    FormatCodecWorldCorrelation other(pathSpecifier(path("elsewhere.cal")));
    other.setInsertionPoint(Imgo::Point3d(500.0, 600.0, 0.0));
    other.setResolution(Imgo::Vector2d(2.0, 2.0));
    EXPECT_TRUE(frame->setProperty(&other));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    int correlations = 0;
    for (set->start(); !set->endOfList(); set->step()) {
        // The comparison adds 1 or 0, so this counts the correlation entries among the other
        // properties.
        correlations += set->openProperty()->getIdentifier() == Imgo::FormatCodecPropertyInterface::Correlation;
        set->closeProperty();
    }
    EXPECT_EQ(correlations, 2) << "a world and a resource file to fill";
    // 8 pixels take one byte, so six rows need 6 bytes.
    PageRows rows(Bytes(6, 0), 8, 6);
    ASSERT_EQ(out->writeFrame(frame.get(), &rows), 1);
    int sideFiles = 0;
    // Counts the files that share the image's name but not its extension. The set offers two kinds
    // of correlation, yet just one side file may be written.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        sideFiles += entry.path().stem() == "map" && entry.path().extension() != ".cal";
    EXPECT_EQ(sideFiles, 1);
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere.cal")));

    const Imgo::FileSpecifier specifier = pathSpecifier(file);
    // The image is opened anew, so the placement found below has been through the side file and is
    // not what the write frame still holds.
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> back(read->openFrame(0));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(
        back->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
    auto* correlation = dynamic_cast<Imgo::FormatCodecCorrelation*>(p.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    // A small tolerance is allowed because the coordinate is a floating-point number that was
    // written out and read back.
    EXPECT_NEAR(insertion.x, 500.0, 1e-9);
}

TEST_F(CalsRoundTrip, ADescriptorCopyKeepsPixelsAndHeaderTexts)
{
    // A source with a figure id, found by the session's lookup.
    ASSERT_TRUE(session_->registerFormatCodec(&codec_));
    const int width = 45, height = 30;
    const Bytes page = textPage(width, height, 3);
    const std::string from = path("source.cal");
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
        out->setFileSpecifier(pathSpecifier(from));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
        frame->setDataSize(height, width);
        CalsStringProperty figid(CalsHeader::FigId, "Figure 3");
        ASSERT_TRUE(frame->setProperty(&figid));
        PageRows rows(page, width, height);
        ASSERT_EQ(out->writeFrame(frame.get(), &rows), 1);
    }
    const std::string to = path("copy.cal");
    const ImgoTest::Caught copying = ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor in(pathSpecifier(from));
        Imgo::FileWriteDescriptor out(&codec_);
        ASSERT_TRUE(out.setFileSpecifier(pathSpecifier(to)));
        Imgo::Size size;
        in.getDataSize(size);
        EXPECT_EQ(size, Imgo::Size(width, height));
        // The frame needs the source's model and size, so it is created first. The properties come
        // next and the rows last, because the header with its texts stands in front of the image
        // data.
        out.createImageFrame(in.dataModel(), size);
        // Every property of the read frame is taken, the texts among them.
        ASSERT_TRUE(out.setProperties(&in));
        EXPECT_EQ(out.writeImageFrame(in.read()), 1);
        // Closed here so that the file is complete when its bytes are read below.
        out.closeFile();
    });
    ASSERT_FALSE(copying.thrown) << copying.message;
    const Bytes copy = readAll(to);
    EXPECT_EQ(record(copy, 4), padded("figid: Figure 3"));
    EXPECT_TRUE(readFile(to).page() == page);
}

// Rows held with 8 bytes of padding, copied whole as their row size says.
class PaddedRows final : public Imgo::RowIteratorInterface {
public:
    PaddedRows(const Bytes& page, int width, int height) : width_(width), height_(height)
    {
        for (int y = 0; y < height; ++y) {
            // Takes one row of stride(width) bytes from the page and adds 8 bytes of 0xFF. Those
            // would show as black pixels if the padding were ever encoded.
            padded_.insert(padded_.end(), page.begin() + long(y) * stride(width), page.begin() + long(y + 1) * stride(width));
            padded_.insert(padded_.end(), 8, 0xFF);
        }
    }
    // Reports the padded size, so for 21 pixels it is 3 + 8 = 11 bytes and not 3.
    int bytesPerRow() override { return stride(width_) + 8; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // Copies the full padded row, so the caller's buffer must hold bytesPerRow() bytes. One
        // sized from the width alone would be overrun by 8.
        std::memcpy(row.data(), padded_.data() + size_t(current_) * size_t(bytesPerRow()), size_t(bytesPerRow()));
    }
    // Moves on and answers whether a row is there. After false there is no current row, and
    // start() must be called before getRow is used again.
    bool nextRow() override { return ++current_ < height_; }
    int numRows() override { return height_; }
    int numColumns() override { return width_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    Bytes padded_;
    int width_, height_, current_ = 0;
};

TEST_F(CalsRoundTrip, RowsWiderThanThePixelsAreGivenRoomAndCutToTheWidth)
{
    // 21 pixels fill 2 bytes and 5 bits of a third, so the cut to the width falls inside a byte as
    // well as before the padding.
    const int width = 21, height = 12;
    const Bytes page = randomPage(width, height, 8, 250);
    MemoryStream out;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage(&out));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataSize(height, width);
    PaddedRows rows(page, width, height);
    ASSERT_EQ(file->writeFrame(frame.get(), &rows), 1);
    MemoryStream in(out.bytes());
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&in));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> back(read->openFrame(0));
    EXPECT_TRUE(readRows(*back).page() == page);
}

TEST_F(CalsRoundTrip, TheRegistryMakesTheCodecThatTheLookupChoosesForAWrittenFile)
{
    // The library hands over a new codec that the caller owns. It shares nothing with codec_,
    // which writes the file, so the header alone must be enough for it.
    std::unique_ptr<Imgo::ImageFormatCodec> made(
        ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::Cals));
    ASSERT_NE(dynamic_cast<CalsFormatCodec*>(made.get()), nullptr);
    const std::string file = path("page.gp4");
    ASSERT_EQ(writePage(codec_, textPage(40, 20, 1), 40, 20, nullptr, file), 1);
    // 0 is the answer for a file the codec can decode.
    EXPECT_EQ(made->isDecodableFile(pathSpecifier(file), nullptr), 0);
}

}  // namespace
