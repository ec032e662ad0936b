// The codec's answers, recognition, frames of gray and RGB files, their row iterators
// and sub-regions, and hostile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "doq_test_support.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using DoqTest::image;
using DoqTest::sample;

// Gives these tests a suite name of their own; the codec, the scratch directory and the helpers
// that write, open and read files come from the base.
class DoqCodecTest : public DoqTest::DoqFileTest {};

TEST_F(DoqCodecTest, CodecAnswers)
{
    unsigned a = 0, b = 0, c = 0, d = 0, e = 0;
    codec.getLibVersionInfo(a, b, c, d, e);
    EXPECT_EQ((std::vector<unsigned>{a, b, c, d, e}), (std::vector<unsigned>{1, 1, 117, 0, 5}));
    EXPECT_EQ(codec.getNumExtensions(), 5);
    EXPECT_EQ(codec.codecCapability(), Imgo::ImageFormatCodec::Reads);
    // Of the eight feature numbers only 0, 2 and 3 are supported; the loop checks that the others
    // are denied too.
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(codec.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(f)), f == 0 || f == 2 || f == 3) << f;
    // The match is case sensitive, takes an optional leading dot and accepts text that runs on
    // after "doq", but not a shorter piece of it.
    for (const char* ext : {"doq", ".doq", "doqx"})
        EXPECT_TRUE(codec.isExtensionMatch(ext)) << ext;
    for (const char* ext : {"DOQ", "do", "tif"})
        EXPECT_FALSE(codec.isExtensionMatch(ext)) << ext;
    using P = Imgo::FormatCodecPropertyInterface;
    // None of these numbers needs a name, so null is passed; the range 2 to 6 is the supported
    // part of 1 to 17.
    for (int id = 1; id <= 17; ++id)
        EXPECT_EQ(codec.isSupportedProperty(P::PropertyIdentifier(id), nullptr), id >= 2 && id <= 6) << id;
    Imgo::StringBuffer name;
    // Custom properties are told apart by name, so the codec's own name is fetched here and not
    // spelled out in the test.
    ASSERT_TRUE(codec.getDoqPropertyName(DoqFormatCodec::StateList, name));
    EXPECT_TRUE(codec.isSupportedProperty(P::Custom, &name));
    // Names compare by their text, whatever encoding carries it.
    for (const auto type : {Imgo::StringBuffer::Ascii, Imgo::StringBuffer::Utf8, Imgo::StringBuffer::MultiByte}) {
        Imgo::StringBuffer narrow = Imgo::makeStringBuffer(Imgo::toUtf8(name), type);
        EXPECT_TRUE(codec.isSupportedProperty(P::Custom, &narrow)) << type;
    }
    Imgo::AsciiStringBuffer other("Something else");
    EXPECT_FALSE(codec.isSupportedProperty(P::Custom, &other));
    // A custom property without a name must be answered with false, not by reading through the
    // null pointer.
    EXPECT_FALSE(codec.isSupportedProperty(P::Custom, nullptr));
    // The codec only reads, so there is no writer object to hand out.
    EXPECT_EQ(codec.writeImage(), nullptr);

    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::Doq);
    ASSERT_NE(factory, nullptr);
    // The factory hands over ownership of the new codec, hence the unique_ptr.
    std::unique_ptr<Imgo::ImageFormatCodec> built(factory(0));
    EXPECT_NE(dynamic_cast<DoqFormatCodec*>(built.get()), nullptr);
}

TEST_F(DoqCodecTest, RecognitionByContentOnly)
{
    const std::string good = image(8, 5, false);
    // Neither the case of the extension nor a wrong one changes the answer, because the header
    // decides.
    for (const char* name : {"plain.doq", "UPPER.DOQ", "other.bin"}) {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(write(name, good));
        EXPECT_EQ(codec.isDecodableFile(file, nullptr), Imgo::ImageFormatCodec::Decodable) << name;
    }
    // A missing file or an empty specifier gets an ordinary answer here, while openImage throws
    // for a missing file (see OpenFrameChecksIndexAndHeader).
    const Imgo::FileSpecifier missing = ImgoTest::pathSpecifier(dir.file("missing.doq"));
    EXPECT_EQ(codec.isDecodableFile(missing, nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(codec.isDecodableFile(Imgo::FileSpecifier(), nullptr), Imgo::ImageFormatCodec::NotThisFormat);
    // Cut just before the end marker: the file starts like a valid one, but its header never
    // closes.
    const Imgo::FileSpecifier truncated =
        ImgoTest::pathSpecifier(write("truncated.doq", good.substr(0, good.find("END_USGS_HEADER"))));
    EXPECT_EQ(codec.isDecodableFile(truncated, nullptr), Imgo::ImageFormatCodec::NotThisFormat);
}

TEST_F(DoqCodecTest, FrameDescriptions)
{
    // A frame can be described without being readable as rows: BIL and BSQ files report the same
    // RGB model as BIP, yet newRowIterator gives null for them.
    const struct {
        const char* name;
        std::string bytes;
        DMA::DataModelType model;
        int sizeCode;
        int bitsUsed;
        bool rows;
    } kCases[] = {
        {"gray", image(8, 5, false), DMA::Gray, 1, 8, true},
        {"rgb bip", image(8, 5, true), DMA::Rgb, 3, 32, true},
        {"rgb single file", image(8, 5, true, {}, "\"SINGLE FILE\""), DMA::Rgb, 3, 32, true},
        {"rgb bil", image(8, 5, true, {}, "BIL"), DMA::Rgb, 3, 32, false},
        {"rgb bsq", image(8, 5, true, {}, "BSQ"), DMA::Rgb, 3, 32, false},
        {"gray 16 bits", DoqTest::header(8, 5, false, {"BITS_PER_PIXEL 16"}) + std::string(100, 'x'), DMA::Gray,
         1, 8, true},
    };
    for (const auto& k : kCases) {
        auto frame = frameOf(k.bytes);
        ASSERT_NE(frame, nullptr) << k.name;
        int rows = 0, columns = 0, planes = 0;
        frame->getDataSize(rows, columns, planes);
        // The helper image() takes columns first, while getDataSize returns rows first.
        EXPECT_EQ(rows, 5) << k.name;
        EXPECT_EQ(columns, 8) << k.name;
        EXPECT_EQ(planes, 1) << k.name;
        EXPECT_EQ(frame->dataModelType(), k.model) << k.name;
        EXPECT_EQ(int(frame->bitsPerPixel()), k.sizeCode) << k.name;
        // RGB counts 32 bits though the file stores three bytes per pixel, because the delivered
        // rows carry an alpha byte as well.
        EXPECT_EQ(frame->bitsUsedPerPixel(), k.bitsUsed) << k.name;
        EXPECT_EQ(frame->dataType(), DMA::UnsignedInteger) << k.name;
        EXPECT_TRUE(frame->isAccessModeSupported(2)) << k.name;
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        EXPECT_EQ(iterator != nullptr, k.rows) << k.name;
    }
}

TEST_F(DoqCodecTest, UndescribedBandsGiveNoRows)
{
    // The frame still opens in each case, but as Generic with 0 bits and no row iterator, so a
    // caller can tell that there is nothing to read. The added 100 bytes keep an empty raster from
    // being the cause.
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"no band content",
         DoqTest::lines({"BEGIN_USGS_DOQ_HEADER", "RASTER_ORDER X", "BAND_ORGANIZATION BIP", "BITS_PER_PIXEL 8",
                         "SAMPLES_AND_LINES 4 4", "END_USGS_HEADER"}) +
             std::string(100, 'x')},
        {"red and green only",
         DoqTest::lines({"BEGIN_USGS_DOQ_HEADER", "RASTER_ORDER X", "BAND_ORGANIZATION BIP", "BAND_CONTENT RED",
                         "BAND_CONTENT GREEN", "BITS_PER_PIXEL 8", "SAMPLES_AND_LINES 4 4", "END_USGS_HEADER"}) +
             std::string(100, 'x')},
        {"unknown organisation", image(8, 5, false, {}, "BIPX")},
        {"zero columns", DoqTest::header(0, 4, false) + std::string(100, 'x')},
        {"negative rows", DoqTest::header(4, -4, false) + std::string(100, 'x')},
        {"too wide for a row", DoqTest::header(2147483647, 1, true) + std::string(100, 'x')},
    };
    // The widest case has 2147483647 columns; at several bytes per pixel the row length no longer
    // fits an int, so it has to be refused before any buffer is sized.
    for (const auto& k : kCases) {
        auto frame = frameOf(k.bytes);
        ASSERT_NE(frame, nullptr) << k.name;
        EXPECT_EQ(frame->dataModelType(), DMA::Generic) << k.name;
        EXPECT_EQ(frame->bitsUsedPerPixel(), 0) << k.name;
        EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr) << k.name;
    }
}

TEST_F(DoqCodecTest, OpenFrameChecksIndexAndHeader)
{
    auto file = open(write("good.doq", image(8, 5, false)));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->numFrames(), 1);
    // A DOQ file holds one frame, so index 0 is the only valid one; others give null and no
    // exception.
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(-1)), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(1)), nullptr);
    EXPECT_NE(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file->openFrame(0)), nullptr);
    std::string bad = image(8, 5, false);
    // "END" and "FIN" have the same length, so the file's layout stays as it was and only the end
    // marker is gone.
    bad.replace(bad.find("END_USGS_HEADER"), 3, "FIN");
    auto invalid = open(write("bad.doq", bad));
    ASSERT_NE(invalid, nullptr);
    // Opening does not depend on a valid header: the file still reports one frame, and the failure
    // shows when that frame is opened.
    EXPECT_EQ(invalid->numFrames(), 1);
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(invalid->openFrame(0)), nullptr);
    const Imgo::FileSpecifier missing = ImgoTest::pathSpecifier(dir.file("missing.doq"));
    bool threw = false;
    // The throw is expected from openImage; the delete only matters if it returns an object after
    // all, which would otherwise leak.
    try {
        delete codec.openImage(&missing);
    } catch (Imgo::IMGOException* e) {
        threw = true;
        delete e;
    }
    EXPECT_TRUE(threw);
}

TEST_F(DoqCodecTest, GrayRowsAreTheFilesBytes)
{
    // An odd width shows that rows are not padded: 37 columns are 37 bytes, not 40.
    const int columns = 37, rows = 11;
    auto frame = frameOf(image(columns, rows, false));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(iterator->bytesPerRow(), columns);
    const std::vector<unsigned char> got = rowsOf(*iterator);
    const std::string expected = DoqTest::raster(columns, rows, 1);
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}

TEST_F(DoqCodecTest, RgbRowsGainOpaqueAlpha)
{
    const int columns = 29, rows = 7;
    auto frame = frameOf(image(columns, rows, true));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
    ASSERT_NE(iterator, nullptr);
    // Callers size their buffers from bytesPerRow, so it must give the delivered length, 4 * 29 =
    // 116, and not the 87 bytes stored in the file.
    EXPECT_EQ(iterator->bytesPerRow(), 4 * columns) << "the 32-bit row that is written";
    const std::vector<unsigned char> got = rowsOf(*iterator);
    ASSERT_EQ(got.size(), std::size_t(4 * columns * rows));
    // Samples 0 to 2 come from the file in their stored order; the fourth is the added alpha, 255.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int s = 0; s < 4; ++s)
                ASSERT_EQ(got[std::size_t((y * columns + x) * 4 + s)], s < 3 ? sample(x, y, s) : 255)
                    << x << "," << y << "," << s;
}

TEST_F(DoqCodecTest, SubRegions)
{
    const int columns = 200, rows = 100;
    for (const bool rgb : {false, true}) {
        auto frame = frameOf(image(columns, rows, rgb), rgb ? "rgb.doq" : "gray.doq");
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
        // The frame returns the plain row interface; regions need the derived one, which shares
        // the same object, so plain keeps the ownership.
        auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
        ASSERT_NE(iterator, nullptr);
        int r = -1, c = -1;
        // Both setters take row, then column, and clamp each to the image: -5 becomes 0 and 900
        // becomes 199.
        iterator->setRegionStart(-5, 900);
        iterator->getRegionStart(r, c);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(c, 199);
        iterator->setRegionEnd(500, -3);
        iterator->getRegionEnd(r, c);
        EXPECT_EQ(r, 99);
        EXPECT_EQ(c, 0);
        // The end column is now 0 and the start column 199, so the region is reset before a usable
        // one is set.
        iterator->setFullRegion();
        // Both ends belong to the region: rows 20 to 24 and columns 10 to 14 are five each.
        iterator->setRegionStart(20, 10);
        iterator->setRegionEnd(24, 14);
        EXPECT_EQ(iterator->numRows(), 5);
        EXPECT_EQ(iterator->numColumns(), 5);
        const std::vector<unsigned char> got = rowsOf(*iterator);
        const int step = rgb ? 4 : 1;
        // Offsets below use the reported row length, so the check holds even if it is more than
        // the five pixels.
        const std::size_t rowBytes = std::size_t(iterator->bytesPerRow());
        ASSERT_EQ(got.size(), rowBytes * 5);
        // The helper sample() takes the column first, so region pixel (x, y) is image pixel (10 +
        // x, 20 + y). Alpha is left out of the RGB comparison.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                for (int s = 0; s < (rgb ? 3 : 1); ++s)
                    ASSERT_EQ(got[std::size_t(y) * rowBytes + std::size_t(x * step + s)], sample(10 + x, 20 + y, s))
                        << rgb << " " << x << "," << y;
    }
}

TEST_F(DoqCodecTest, RgbRegionWidenedAfterStartFitsItsBuffers)
{
    // Run under AddressSanitizer: the scratch row follows the region and the caller's
    // buffer sized from bytesPerRow holds the row.
    const int columns = 64, rows = 4;
    auto frame = frameOf(image(columns, rows, true));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
    auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
    ASSERT_NE(iterator, nullptr);
    // Only the start column moves, which leaves columns 60 to 63: four pixels, 16 bytes per row.
    iterator->setRegionStart(0, 60);
    iterator->start();
    std::vector<unsigned char> small(std::size_t(iterator->bytesPerRow()));
    Imgo::StaticBuffer smallBuffer(small.data(), int(small.size()));
    iterator->getRow(smallBuffer);
    EXPECT_EQ(small[0], sample(60, 0, 0));
    // The region grows from 4 to 64 columns after start(), so a scratch row sized at the first
    // start would now be too short.
    iterator->setRegionStart(1, 0);
    iterator->setRegionEnd(3, columns - 1);
    EXPECT_EQ(iterator->bytesPerRow(), 4 * columns);
    // Starting again moves the iterator to the first row of the new region, image row 1.
    iterator->start();
    std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    iterator->getRow(buffer);
    for (int x = 0; x < columns; ++x)
        ASSERT_EQ(row[std::size_t(4 * x + 2)], sample(x, 1, 2)) << x;
    // A caller's buffer shorter than the row gets the pixels that fit and no more.
    std::vector<unsigned char> guarded(12 + 8, 0xAB);
    Imgo::StaticBuffer shortBuffer(guarded.data(), 12);
    // Without a nextRow in between, this reads image row 1 once more. Byte 11 is the alpha of the
    // third pixel, the last one that fits.
    iterator->getRow(shortBuffer);
    EXPECT_EQ(guarded[0], sample(0, 1, 0));
    EXPECT_EQ(guarded[11], 255);
    EXPECT_EQ(guarded[12], 0xAB);
    iterator->finish();
}

TEST_F(DoqCodecTest, ShortRasterIsACorruptFile)
{
    const int columns = 50, rows = 10;
    for (const bool rgb : {false, true}) {
        std::string bytes = image(columns, rows, rgb);
        // Cuts half a row off the end, 25 bytes for gray and 75 for RGB, so the last row is there
        // only in part.
        bytes.resize(bytes.size() - std::size_t(columns * (rgb ? 3 : 1)) / 2);
        auto frame = frameOf(bytes, rgb ? "short-rgb.doq" : "short-gray.doq");
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        ASSERT_NE(iterator, nullptr);
        iterator->start();
        std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        // The first nine rows are complete and must read without an exception; the last nextRow
        // stops on the cut row.
        for (int y = 0; y + 1 < rows; ++y) {
            iterator->getRow(buffer);
            iterator->nextRow();
        }
        bool threw = false;
        try {
            iterator->getRow(buffer);
        } catch (Imgo::FormatCodecException* e) {
            // The kind of exception counts as well: missing data has to be reported as a corrupt
            // file.
            threw = e->getExceptionType() == Imgo::FormatCodecException::CorruptFile;
            delete e;
        }
        EXPECT_TRUE(threw) << rgb;
    }
}

TEST_F(DoqCodecTest, HugeDeclaredSizeAllocatesNothingBeyondTheFile)
{
    // 100 million RGB columns promised, 100 bytes present.
    auto frame = frameOf(DoqTest::header(100000000, 3, true) + std::string(100, 'x'));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
    auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
    ASSERT_NE(iterator, nullptr);
    // Ten pixels of row 0 take 30 bytes and lie within the 100 present, so this part must read
    // despite the declared width.
    iterator->setRegionEnd(0, 9);
    iterator->start();
    std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    iterator->getRow(buffer);
    iterator->setFullRegion();
    // One MiB is far less than a full row of 400,000,000 bytes, so the test itself does not
    // allocate the declared size either.
    std::vector<unsigned char> big(1 << 20);
    Imgo::StaticBuffer bigBuffer(big.data(), int(big.size()));
    bool threw = false;
    try {
        // Row 1 would begin 300,000,000 bytes into the raster, far past the end of the file. Both
        // calls are inside the try, so either may report it.
        iterator->nextRow();
        iterator->getRow(bigBuffer);
    } catch (Imgo::FormatCodecException* e) {
        threw = true;
        delete e;
    }
    EXPECT_TRUE(threw);
}

}  // namespace

namespace {

TEST_F(DoqCodecTest, RowsPast4GiBRead)
{
    // A sparse file: 300,000-byte RGB rows, 15,000 of them, the last one written.
    const int columns = 100000, rows = 15000;
    const std::string head = DoqTest::header(columns, rows, true);
    const std::string path = write("large.doq", head);
    const std::uint64_t stride = std::uint64_t(columns) * 3;
    // 300,000 * 14,999 = 4,499,700,000 bytes lie before the last row, more than 32 bits can hold;
    // an offset cut to 32 bits would land in an earlier row, which is all zeros.
    const std::uint64_t last = head.size() + stride * std::uint64_t(rows - 1);
    ASSERT_GT(last, std::uint64_t(1) << 32);
    std::error_code error;
    // Extending the file adds zeros, which take little disk space where sparse files are
    // supported. Where the size is refused, the test is skipped.
    std::filesystem::resize_file(path, last + stride, error);
    if (error)
        GTEST_SKIP() << "no sparse 4.5 GB file here: " << error.message();
    {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // truncate the file. The block closes the stream, so the bytes are flushed before the
        // codec opens the file.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        // Byte 30 of the row is where column 10 starts, at three bytes per pixel; the six bytes
        // fill columns 10 and 11.
        out.seekp(std::streamoff(last + 30));
        out.write("\x11\x22\x33\x44\x55\x66", 6);
        ASSERT_TRUE(out.good());
    }
    std::unique_ptr<Imgo::ReadImageFileInterface> file = open(path);
    ASSERT_NE(file, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> large(file->openFrame(0));
    ASSERT_NE(large, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> plain(large->newRowIterator());
    auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
    ASSERT_NE(iterator, nullptr);
    // One row and two columns, so the output is 2 * 4 = 8 bytes, the size of the array below.
    iterator->setRegionStart(rows - 1, 10);
    iterator->setRegionEnd(rows - 1, 11);
    iterator->start();
    unsigned char row[8] = {};
    Imgo::StaticBuffer buffer(row, 8);
    iterator->getRow(buffer);
    const unsigned char expected[8] = {0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255};
    EXPECT_EQ(std::vector<unsigned char>(row, row + 8), std::vector<unsigned char>(expected, expected + 8));
    iterator->finish();
    std::filesystem::remove(path);
}

}  // namespace
