// QBTiff files written with libtiff in the test: which directories are QBTiff, which
// frames the reader makes of them, the band rows and sub-regions the iterators
// deliver, and damaged files, which fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codecs/tiff/tiff_codec.h"
#include "qbtiff_test_support.h"
#include "support/imgo_test_support.h"

using namespace QBTiffTest;
using Decodability = Imgo::ImageFormatCodec::FormatDecodability;

namespace {

// Tests here get the reader itself from open() and take frames from it, so several frames of one
// file can be alive together. recognise() asks the codec about the path alone; the two are kept
// apart because they apply different rules to a file's directories.
class QBTiffReadTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<Directory>& directories, const char* mode = "w")
    {
        const std::string path = session.directory().file(name + ".tif");
        EXPECT_TRUE(writeFile(path, directories, mode)) << name;
        return path;
    }
    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }
    Decodability recognise(const std::string& path)
    {
        return codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
    }
    // Every row of a band's frame, whole.
    static std::vector<Bytes> bandRows(Imgo::ReadImageFileFrameInterface& frame)
    {
        // A frame that gives no iterator yields an empty list, so the caller's check of the row
        // count fails in place of a null pointer being used.
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
        if (!it)
            return {};
        // The enumerator with value 2 stands for 16-bit pixels, which take two bytes per sample;
        // other frames are read with one byte.
        return regionRows(*it, frame.bitsPerPixel() == Imgo::DataModelAttributes::BitsPerPixel(2) ? 2 : 1);
    }

    // The readers and frames are locals of the test bodies, so they are gone before the codec and
    // the session are destroyed.
    ImgoTest::ScopedSession session;
    QBTiffFormatCodec codec;
};

// A small directory that differs from the default in its size and in the reduced-image bit, so
// that bit alone decides how recognition treats it.
Directory reduced()
{
    Directory d;
    d.width = 6;
    d.height = 4;
    d.subfile = FILETYPE_REDUCEDIMAGE;
    return d;
}

TEST_F(QBTiffReadTest, DirectoryTestsDecideRecognitionAndFrames)
{
    Directory plain;
    Directory oneBlank;
    // Here a single blank precedes bandList, where the short description below has two. That one
    // stops at the equals sign without any list. Both texts have to be refused.
    oneBlank.description = "{\n bandList = \n[1;2]}";
    Directory gray;
    gray.bands = 1;
    gray.photometric = PHOTOMETRIC_MINISBLACK;
    gray.planar = PLANARCONFIG_CONTIG;
    gray.description.clear();
    Directory interleaved;
    interleaved.planar = PLANARCONFIG_CONTIG;
    Directory lzw;
    lzw.compression = COMPRESSION_LZW;
    Directory tiled;
    // TIFF tile sides have to be multiples of 16, so the image is enlarged to 32 by 32 and holds
    // two tiles in each direction.
    tiled.width = 32;
    tiled.height = 32;
    tiled.tile = 16;
    Directory twoBands;
    twoBands.bands = 2;
    // An RGB directory needs at least three samples, so the two-band case also changes the
    // photometric value. The minIsBlack case below changes that value on its own.
    twoBands.photometric = PHOTOMETRIC_MINISBLACK;
    Directory minIsBlack;
    minIsBlack.photometric = PHOTOMETRIC_MINISBLACK;
    Directory shortText;
    shortText.description = "{\n  bandList =";

    // Recognition and frame count are separate expectations because the two walks differ. Two
    // accepted directories of four bands give 8 frames. In qbtiff-then-gray the reader stops at
    // the second directory, so the good third one adds nothing and the count is 4.
    const struct {
        const char* name;
        std::vector<Directory> directories;
        Decodability recognised;
        int frames;
    } cases[] = {
        {"two-directories", {plain, plain}, Decodability::Decodable, 8},
        // The reader's lenient walk takes the reduced copy; recognition does not count it.
        {"reduced-second", {plain, reduced()}, Decodability::Decodable, 8},
        {"reduced-only", {reduced()}, Decodability::NotThisFormat, 4},
        // Recognition skips a foreign directory; the reader stops at it.
        {"gray-first", {gray, plain}, Decodability::Decodable, 0},
        {"qbtiff-then-gray", {plain, gray, plain}, Decodability::Decodable, 4},
        {"one-blank", {oneBlank}, Decodability::NotThisFormat, 0},
        {"short-description", {shortText}, Decodability::NotThisFormat, 0},
        {"band-interleaved", {interleaved}, Decodability::NotThisFormat, 0},
        {"lzw", {lzw}, Decodability::NotThisFormat, 0},
        {"tiled", {tiled}, Decodability::NotThisFormat, 0},
        {"two-bands", {twoBands}, Decodability::NotThisFormat, 0},
        {"not-rgb", {minIsBlack}, Decodability::NotThisFormat, 0},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.name, c.directories);
        EXPECT_EQ(recognise(path), c.recognised) << c.name;
        auto file = open(path);
        // Opening returns a reader even for a file the codec refuses; the refusal shows as zero
        // frames and not as a null pointer.
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->numFrames(), c.frames) << c.name;
        EXPECT_EQ(file->formatCodec(), &codec) << c.name;
    }
}

TEST_F(QBTiffReadTest, FramesAreTheBandsOfEachDirectoryInOrder)
{
    Directory second;
    // The second directory has its own size, so rows or dimensions taken from the wrong directory
    // show up at once.
    second.width = 7;
    second.height = 5;
    const std::string path = write("two", {Directory(), second});
    auto file = open(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->numFrames(), 8);
    EXPECT_EQ(file->numClosureSetFiles(), 1);
    // Indexes just outside the range, -1 and 8 for eight frames, give null and do not throw.
    EXPECT_EQ(file->openFrame(-1), nullptr);
    EXPECT_EQ(file->openFrame(8), nullptr);
    for (int k = 0; k < 8; ++k) {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(k));
        ASSERT_TRUE(frame) << k;
        // Frames run through the bands of one directory before the next begins: frame 6 is
        // directory 1, band 2.
        const int directory = k / 4, band = k % 4;
        // One operand is a temporary, so the conditional yields a new Directory in either case,
        // and the const reference keeps it alive to the end of the loop body.
        const Directory& d = directory == 0 ? Directory() : second;
        // frameIndex() gives the directory and not the frame number, so frames 4 to 7 all report
        // 1.
        EXPECT_EQ(frame->frameIndex(), directory) << k;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, int(d.height)) << k;
        EXPECT_EQ(columns, int(d.width)) << k;
        const std::vector<Bytes> got = bandRows(*frame);
        ASSERT_EQ(got.size(), d.height) << k;
        for (std::uint32_t y = 0; y < d.height; ++y)
            EXPECT_EQ(got[y], expectedRow(d, directory, band, y, 0, d.width - 1)) << "frame " << k << " row " << y;
    }
}

TEST_F(QBTiffReadTest, BandDepthsGiveTheirDataModels)
{
    using DMA = Imgo::DataModelAttributes;
    // The model and bitsPerPixel entries are enumerator numbers, while used is a real bit count: a
    // 16-bit band reports 11 bits in use although its samples take two bytes.
    const struct {
        std::uint16_t bps;
        int model, bitsPerPixel, used;
    } cases[] = {{8, 3, 1, 8}, {16, 10, 2, 11}};
    for (const auto& c : cases) {
        Directory d;
        d.bps = c.bps;
        auto file = open(write("depth" + std::to_string(c.bps), {d}));
        ASSERT_EQ(file->numFrames(), 4);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(2));
        ASSERT_TRUE(frame);
        EXPECT_EQ(int(frame->dataModelType()), c.model) << c.bps;
        EXPECT_EQ(int(frame->bitsPerPixel()), c.bitsPerPixel) << c.bps;
        EXPECT_EQ(frame->bitsUsedPerPixel(), c.used) << c.bps;
        EXPECT_EQ(frame->dataType(), DMA::DataType(3)) << c.bps;
        EXPECT_EQ(frame->numPaletteEntries(), 0);
        EXPECT_FALSE(frame->isTiled(0, nullptr));
        EXPECT_TRUE(frame->isAccessModeSupported(0));
        EXPECT_FALSE(frame->isAccessModeSupported(1));
        EXPECT_TRUE(frame->isAccessModeSupported(2));
        EXPECT_FALSE(frame->isAccessModeSupported(3));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_TRUE(it);
        // A row has the width in bytes at 8 bits and twice that at 16.
        EXPECT_EQ(it->bytesPerRow(), int(d.width) * c.bps / 8);
    }
}

// Layouts libtiff writes: strips of one row, of several, of the whole plane; both byte
// orders; more bands than four; an odd width.
TEST_F(QBTiffReadTest, BandRowsAreTheWrittenSamples)
{
    // Several heights are no multiple of the strip size, so the last strip is short: 9 rows in
    // strips of 4 make 4, 4 and 1, and 11 rows in strips of 5 make 5, 5 and 1. The 16-bit "wb"
    // cases need their samples swapped on a little-endian machine.
    const struct {
        const char* name;
        std::uint16_t bps, bands;
        std::uint32_t width, height, rowsPerStrip;
        const char* mode;
    } cases[] = {
        {"8-strip1", 8, 4, 13, 9, 1, "w"},      {"8-strip4", 8, 3, 13, 9, 4, "w"},
        {"8-whole", 8, 6, 31, 17, 17, "w"},     {"8-big", 8, 4, 13, 9, 3, "wb"},
        {"16-strip1", 16, 4, 13, 9, 1, "w"},    {"16-strip5", 16, 5, 21, 11, 5, "w"},
        {"16-big", 16, 4, 13, 9, 2, "wb"},      {"16-big-whole", 16, 3, 9, 7, 7, "wb"},
    };
    for (const auto& c : cases) {
        Directory d;
        d.bps = c.bps;
        d.bands = c.bands;
        d.width = c.width;
        d.height = c.height;
        d.rowsPerStrip = c.rowsPerStrip;
        auto file = open(write(c.name, {d}, c.mode));
        ASSERT_EQ(file->numFrames(), c.bands) << c.name;
        for (int band = 0; band < c.bands; ++band) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(band));
            ASSERT_TRUE(frame) << c.name;
            const std::vector<Bytes> got = bandRows(*frame);
            ASSERT_EQ(got.size(), d.height) << c.name;
            // The assertion stops at the first wrong row, so a misread strip does not flood the
            // log with one failure for each row after it.
            for (std::uint32_t y = 0; y < d.height; ++y)
                ASSERT_EQ(got[y], expectedRow(d, 0, band, y, 0, d.width - 1))
                    << c.name << " band " << band << " row " << y;
        }
    }
}

TEST_F(QBTiffReadTest, SubRegionsDeliverTheirSamplesAndClampToTheFrame)
{
    for (std::uint16_t bps : {8, 16}) {
        Directory d;
        d.bps = bps;
        d.width = 20;
        d.height = 12;
        d.extra = {EXTRASAMPLE_UNSPECIFIED};
        auto file = open(write("region" + std::to_string(bps), {d}));
        ASSERT_EQ(file->numFrames(), 4);
        // Frame 3 is the fourth band, the one described as an extra sample, so the regions also
        // cover a band beyond red, green and blue.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(3));
        ASSERT_TRUE(frame);
        std::unique_ptr<Imgo::RowIteratorInterface> base(frame->newRowIterator());
        // The region calls belong to a derived interface reached by a cast. Ownership stays with
        // base, so it has to outlive this pointer.
        auto* it = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(base.get());
        ASSERT_NE(it, nullptr);
        const int sampleBytes = bps / 8;
        // Both ends are inclusive: rows 3 to 7 and columns 2 to 9 make 5 rows of 8 columns. The
        // third region overshoots on all sides and is cut to rows 0 to 11 and columns 0 to 19; the
        // last overshoots only in its rows and ends at row 11.
        const struct {
            int r0, c0, r1, c1;            // asked
            int rowFirst, colFirst, rowLast, colLast;  // after clamping
        } regions[] = {
            {3, 2, 7, 9, 3, 2, 7, 9},
            {0, 0, 0, 0, 0, 0, 0, 0},
            {-5, -1, 100, 100, 0, 0, 11, 19},
            {11, 19, 11, 19, 11, 19, 11, 19},
            {5, 10, 40, 14, 5, 10, 11, 14},
        };
        for (const auto& r : regions) {
            // One iterator serves all regions in turn, so each start and end has to replace what
            // the previous region left behind.
            it->setRegionStart(r.r0, r.c0);
            it->setRegionEnd(r.r1, r.c1);
            int row = 0, column = 0;
            it->getRegionStart(row, column);
            EXPECT_EQ(row, r.rowFirst);
            EXPECT_EQ(column, r.colFirst);
            it->getRegionEnd(row, column);
            EXPECT_EQ(row, r.rowLast);
            EXPECT_EQ(column, r.colLast);
            ASSERT_EQ(it->numRows(), r.rowLast - r.rowFirst + 1);
            ASSERT_EQ(it->numColumns(), r.colLast - r.colFirst + 1);
            // A buffer for a row has to be sized by this full width, even when the region covers
            // fewer columns.
            EXPECT_EQ(it->bytesPerRow(), 20 * sampleBytes) << "rows stay the frame's width";
            const std::vector<Bytes> got = regionRows(*it, sampleBytes);
            // The rows read are numbered from the region's top, while the expected rows are
            // numbered from the frame's, hence the subtraction.
            for (int y = r.rowFirst; y <= r.rowLast; ++y)
                ASSERT_EQ(got[y - r.rowFirst], expectedRow(d, 0, 3, std::uint32_t(y), std::uint32_t(r.colFirst),
                                                           std::uint32_t(r.colLast)))
                    << bps << " bits, region row " << y;
        }
        // A start past the end reads nothing.
        it->setRegionStart(8, 0);
        it->setRegionEnd(2, 19);
        // The usual formula would give 2 - 8 + 1 = -5; the expected answer for a reversed region
        // is the fixed value -1.
        EXPECT_EQ(it->numRows(), -1);
        // The iterator has to recover from the reversed region: the full frame is available again
        // without making a new one.
        it->setFullRegion();
        EXPECT_EQ(it->numRows(), 12);
        EXPECT_EQ(it->numColumns(), 20);
    }
}

TEST_F(QBTiffReadTest, FramesAndIteratorsOfOneFileReadIndependently)
{
    auto file = open(write("independent", {Directory()}));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> a(file->openFrame(0)), b(file->openFrame(1));
    ASSERT_TRUE(a && b);
    // Both iterators come from one reader and are advanced in turn. Had they a row position or a
    // row buffer in common, one band would show up in the other's rows.
    std::unique_ptr<Imgo::RowIteratorInterface> ia(a->newRowIterator()), ib(b->newRowIterator());
    Imgo::DataBuffer ra(ia->bytesPerRow()), rb(ib->bytesPerRow());
    const Directory d;
    ia->start();
    ib->start();
    for (std::uint32_t y = 0; y < d.height; ++y) {
        // start() already stands on the first row, so nextRow() is called from the second row on;
        // calling it for row 0 would skip that row.
        if (y > 0) {
            ia->nextRow();
            ib->nextRow();
        }
        // The second band is read first although it was advanced last, so the result cannot depend
        // on reading in the order of advancing.
        ib->getRow(rb);
        ia->getRow(ra);
        EXPECT_EQ(Bytes(ra.data(), ra.data() + d.width), expectedRow(d, 0, 0, y, 0, d.width - 1));
        EXPECT_EQ(Bytes(rb.data(), rb.data() + d.width), expectedRow(d, 0, 1, y, 0, d.width - 1));
    }
}

TEST_F(QBTiffReadTest, CodecAnswersAboutItself)
{
    // Even the usual TIFF extensions are refused, so a file name does not select this codec; the
    // decision is left to the test of the content.
    for (const char* extension : {"tif", "tiff", ".tif", "TIF", "xml", ""})
        EXPECT_FALSE(codec.isExtensionMatch(extension)) << extension;
    EXPECT_EQ(int(codec.codecCapability()), 1);
    EXPECT_EQ(codec.writeImage(), nullptr);
    unsigned a = 0, b = 0, c = 0, d = 0, e = 0;
    codec.getLibVersionInfo(a, b, c, d, e);
    EXPECT_EQ((std::vector<unsigned>{a, b, c, d, e}), (std::vector<unsigned>{1, 5, 117, 0, 5}));
    // The loop goes past the supported features on purpose: 0 to 5 are answered with true, 6 and 7
    // with false.
    for (int f = 0; f <= 7; ++f)
        EXPECT_EQ(codec.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(f)), f <= 5) << f;
    Imgo::StringBuffer text;
    codec.getPrivateTagName(42113, text);
    EXPECT_EQ(ImgoTest::text(text), "$TIFF_Private_Tag#42113");
    // The built-in table makes this codec for its id.
    std::unique_ptr<Imgo::ImageFormatCodec> made(
        ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::AvailableFormats::QBTiff));
    EXPECT_NE(dynamic_cast<QBTiffFormatCodec*>(made.get()), nullptr);
}

TEST_F(QBTiffReadTest, ThreeEightBitBandsAreAlsoTheTiffCodecs)
{
    // A file of three 8-bit bands is accepted by both codecs, so a positive answer from one does
    // not rule out the other. With a fourth band the TIFF codec declines and this one still
    // accepts.
    Directory three;
    three.bands = 3;
    Directory four;
    const std::string threePath = write("three", {three});
    const std::string fourPath = write("four", {four});
    TiffFormatCodec tiff(1);
    EXPECT_EQ(recognise(threePath), Decodability::Decodable);
    EXPECT_EQ(tiff.isDecodableFile(ImgoTest::pathSpecifier(threePath), nullptr), Decodability::Decodable);
    EXPECT_EQ(recognise(fourPath), Decodability::Decodable);
    EXPECT_EQ(tiff.isDecodableFile(ImgoTest::pathSpecifier(fourPath), nullptr), Decodability::NotThisFormat);
}

TEST_F(QBTiffReadTest, PathsThatAreNoQBTiffFile)
{
    const std::string garbage = session.directory().file("garbage.tif");
    std::ofstream(garbage, std::ios::binary) << "II*\0not a directory at all";
    const std::string empty = session.directory().file("empty.tif");
    // Opening the stream is what creates the file; nothing is written, so its size is 0.
    std::ofstream(empty, std::ios::binary).flush();
    // The list also covers a path with no file behind it and the session's directory itself. As
    // with refused files, opening gives a reader without frames.
    for (const std::string& path : {garbage, empty, session.directory().file("missing.tif"), session.directory().path()}) {
        EXPECT_EQ(recognise(path), Decodability::NotThisFormat) << path;
        auto file = open(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->numFrames(), 0) << path;
    }
    const Imgo::FileSpecifier stream(Imgo::StringBuffer(), Imgo::FileSpecifier::Type(1));
    EXPECT_EQ(codec.isDecodableFile(stream, nullptr), Decodability::NotThisFormat);
}

// Every prefix of a good file, and one whose size fields claim a plane the file cannot
// hold: no frame, or frames whose rows fail with the codec's exception - never rows
// made up for the missing bytes.
TEST_F(QBTiffReadTest, DamagedFilesFailCleanly)
{
    Directory d;
    d.bps = 16;
    // Strips of three 16-bit rows spread the planes over the file, so cuts at different lengths
    // can fall into different bands and strips.
    d.rowsPerStrip = 3;
    const std::string good = write("good", {d, d});
    // The lambda is called at once, which lets bytes be const and closes the input stream before
    // the cut files are written.
    const Bytes bytes = [&] {
        std::ifstream in(good, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    const std::string cut = session.directory().file("cut.tif");
    // The lengths are 0, 37, 74 and so on, all below the full size, so each cut file lacks at
    // least one byte. The same path is rewritten each time, after the reader of the previous pass
    // has been destroyed.
    for (std::size_t length = 0; length < bytes.size(); length += 37) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
        // The answer is ignored because a cut file may or may not still pass; the call just has to
        // return without throwing.
        recognise(cut);
        auto file = open(cut);
        ASSERT_TRUE(file);
        // The whole file has two directories of four bands, so fewer than 8 frames already counts
        // as noticed damage. Otherwise a missing frame or a failing row read has to reveal it.
        bool failed = file->numFrames() < 8;
        for (int k = 0; k < file->numFrames(); ++k) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(k));
            if (!frame) {
                failed = true;
                continue;
            }
            const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { bandRows(*frame); });
            if (caught.thrown) {
                EXPECT_EQ(caught.message, "Corrupt image file") << length;
                failed = true;
            }
            // Building the property set has to work on a damaged frame as well. The iterator is
            // not used, so it is deleted straight away, which is also fine for a null pointer.
            delete frame->newPropertySetIterator();
        }
        EXPECT_TRUE(failed) << "a file cut at " << length << " of " << bytes.size() << " read whole";
    }
}

TEST_F(QBTiffReadTest, APlaneLargerThanTheFileGivesNoFrame)
{
    Directory d;
    d.width = 8;
    d.height = 8;
    d.rowsPerStrip = 8;
    const std::string path = write("huge", {d});
    // The file is first written as a good one and then reopened for update, so the directory can
    // be altered while the pixel data stays as small as it was.
    TIFF* tif = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(tif, nullptr);
    // 2^30 by 2^30 samples make 2^60 per band, far beyond 32-bit arithmetic, while 8 by 8 samples
    // were written. Rows per strip is raised as well, so one strip still covers the whole height
    // and matches the single strip stored for each band.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(1) << 30);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(1) << 30);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(1) << 30);
    // Puts the altered directory into the file; the samples are not written again.
    TIFFRewriteDirectory(tif);
    TIFFClose(tif);
    auto file = open(path);
    ASSERT_TRUE(file);
    // A reader without frames passes this loop too. What is ruled out is a frame object for a
    // plane that the file cannot contain.
    for (int k = 0; k < file->numFrames(); ++k)
        EXPECT_EQ(file->openFrame(k), nullptr) << k;
}

}  // namespace
