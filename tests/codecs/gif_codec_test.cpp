// The GIF reader on hand-built files: recognition, interlaced row placement, colour
// tables, transparency, the LZW decoder's table growth and full table, early ends, codes
// no encoder writes, and files with no image or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "codec/codec_api_versions.h"
#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codec/side_file_correlations.h"
#include "codecs/gif/gif_codec.h"
#include "gif_test_support.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using GifTest::Bytes;
using GifTest::File;
using GifTest::MemoryStream;

// The generator's output sequence is fixed by the standard, so one seed gives the same bytes on
// each run and platform. Values lie in 0 to modulo - 1, so modulo must be 1 to 256: 0 would divide
// by zero, and above 256 the cast to a byte would wrap values round.
Bytes pattern(std::size_t count, int modulo, unsigned seed = 1)
{
    std::mt19937 random(seed);
    Bytes out(count);
    for (auto& v : out)
        v = static_cast<unsigned char>(random() % unsigned(modulo));
    return out;
}

// A frame opened over the caller's stream, with the stream and read file it lives on.
struct Opened {
    // Members are destroyed in reverse order of declaration: the frame first, then the read file,
    // then the stream. Reordering these lines would take the stream away from under a frame or
    // file that still reads it.
    std::unique_ptr<MemoryStream> stream;
    std::unique_ptr<Imgo::ReadImageFileInterface> file;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
};

// The interface calls return raw pointers that the caller owns, so each goes straight into its
// unique_ptr. When openFrame throws, the half-filled result unwinds and frees the file before the
// stream. The frame is not checked for null here; that is left to the caller.
Opened open(const GifFormatCodec& codec, const Bytes& bytes)
{
    Opened o;
    o.stream = std::make_unique<MemoryStream>(bytes);
    o.file.reset(codec.openImage(static_cast<Imgo::DataStreamInterface*>(o.stream.get())));
    o.frame.reset(o.file->openFrame(0));
    return o;
}

// Every image row, top first, read through a new row iterator.
std::vector<Bytes> rowsOf(Imgo::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
    Bytes row(std::size_t(it->bytesPerRow()));
    // The buffer wraps the storage of row, so each getRow below overwrites that one vector, and
    // push_back then takes the copy that is kept. Resizing row inside the loop could leave the
    // buffer pointing at freed memory.
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    std::vector<Bytes> out;
    it->start();
    for (int r = 0; r < it->numRows(); ++r) {
        // start() already stands on row 0, so nextRow() is called before each later row and never
        // before the first: 3 rows take 2 calls.
        if (r > 0)
            it->nextRow();
        it->getRow(buffer);
        out.push_back(row);
    }
    it->finish();
    return out;
}

Bytes pixelsOf(const GifFormatCodec& codec, const Bytes& bytes)
{
    // The opened frame stays in a named local because the row loop reads through it. A failure in
    // opening or in any row leaves as an exception, so callers get either all the pixels or none.
    Opened o = open(codec, bytes);
    Bytes all;
    for (const Bytes& row : rowsOf(*o.frame))
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

// Stored rows in the order an interlaced encoder writes them.
Bytes interlace(const Bytes& pixels, int width, int height)
{
    // Four passes take rows 0, 8, 16..., then 4, 12..., then 2, 6, 10..., then 1, 3, 5.... A
    // height of 10 gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. A pass whose start is not below
    // the height adds nothing, so a height of 3 gives 0, 2, 1.
    Bytes out;
    for (int pass : {0, 1, 2, 3}) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int r = start[pass]; r < height; r += step[pass])
            out.insert(out.end(), pixels.begin() + long(r) * width, pixels.begin() + long(r + 1) * width);
    }
    return out;
}

class GifCodecTest : public ::testing::Test {
protected:
    // With no name given, files are called f0.gif, f1.gif and so on within one test, so several
    // writes do not overwrite each other. A fixed name lets a test put a side file with the same
    // stem next to the image.
    std::string write(const Bytes& bytes, const std::string& name = "")
    {
        const std::string path = session_.directory().file(name.empty() ? "f" + std::to_string(count_++) + ".gif" : name);
        // The stream is a temporary that is destroyed at the end of this statement, so the bytes
        // are flushed and the file closed before the path is returned to a caller that opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }

    // Declared before the codec, the session is built first and destroyed last, so it is in place
    // for the codec's whole life.
    ImgoTest::ScopedSession session_;
    GifFormatCodec codec_;
    int count_ = 0;
};

// Answer 0 means recognised and 2 means not. The comparison is case-sensitive and needs all six
// characters, as the lower-case and the four-character cases show.
TEST_F(GifCodecTest, RecognitionTakesOnlyTheTwoVersions)
{
    const struct {
        const char* first;
        int answer;
    } cases[] = {{"GIF87a", 0}, {"GIF89a", 0}, {"GIF89b", 2}, {"GIF88a", 2}, {"gif89a", 2}, {"GIF8", 2}, {"", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string first = c.first;
        Bytes bytes(first.begin(), first.end());
        // Six-character signatures get 20 zero bytes after them, so GIF89b and its like are
        // refused for their letters and not for a short file. The shorter ones stay as they are
        // and test a 4-byte and an empty file.
        if (first.size() == 6)
            bytes.insert(bytes.end(), 20, 0);
        EXPECT_EQ(int(codec_.isDecodableFile(ImgoTest::pathSpecifier(write(bytes)), nullptr)), c.answer);
    }
    // A path with no file behind it is an ordinary "no" here, not an exception, and so is a
    // specifier of type 1.
    EXPECT_EQ(int(codec_.isDecodableFile(ImgoTest::pathSpecifier(session_.directory().file("none.gif")), nullptr)), 2);
    const Imgo::FileSpecifier notAPath(Imgo::makeStringBuffer(u"x.gif"), Imgo::FileSpecifier::Type(1));
    EXPECT_EQ(int(codec_.isDecodableFile(notAPath, nullptr)), 2);
}

TEST_F(GifCodecTest, CodecAnswersAboutItself)
{
    unsigned a = 0, b = 0, c = 0, d = 0, e = 0;
    codec_.getLibVersionInfo(a, b, c, d, e);
    EXPECT_EQ(std::vector<unsigned>({a, b, c, d, e}), std::vector<unsigned>({1, 1, 117, 0, 5}));
    EXPECT_EQ(int(codec_.codecCapability()), 1);
    EXPECT_EQ(codec_.writeImage(), nullptr);
    // A reader names no file valid, not even a fresh one in a folder that exists.
    EXPECT_FALSE(codec_.isValidFileName(ImgoTest::pathSpecifier(session_.directory().file("fresh.gif"))));
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature0));
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::DataStreams));
    EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature1));
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Transparency, nullptr));
    // One leading dot is skipped and the rest must begin with lower-case gif. That lets gifx
    // through, while gi is too short and ..gif still has a dot left after the first is dropped.
    for (const auto& [extension, match] : std::vector<std::pair<const char*, bool>>{
             {"gif", true}, {".gif", true}, {"gifx", true}, {"GIF", false}, {"gi", false}, {"..gif", false}})
        EXPECT_EQ(codec_.isExtensionMatch(extension), match) << extension;
}

TEST_F(GifCodecTest, RegisteredAsFormatTwelveOnlyWithPatentedEncoding)
{
    using Library = ImgoFormatCodecLibrary;
    std::unique_ptr<Imgo::ImageFormatCodec> made(Library::createImageFormatCodec(Library::Gif));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<GifFormatCodec*>(made.get()), nullptr);
    // This switch is static state of the library, not of the fixture. The check that follows is an
    // EXPECT, so even when it fails the test goes on to switch the support back on for whatever
    // runs next in the process.
    Library::setPatentedEncodingSupportEnabled(false, false);
    EXPECT_EQ(Library::createImageFormatCodec(Library::Gif), nullptr);
    Library::setPatentedEncodingSupportEnabled(true, true);
}

TEST_F(GifCodecTest, FrameDescribesEightBitPalettePixels)
{
    File f;
    f.width = 5;
    f.height = 2;
    f.pixels = pattern(10, 256);
    Opened o = open(codec_, f.build());
    ASSERT_NE(o.frame, nullptr);
    int rows = 0, columns = 0;
    o.frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(int(o.frame->dataModelType()), 2);
    EXPECT_EQ(int(o.frame->bitsPerPixel()), 1);
    EXPECT_EQ(o.frame->bitsUsedPerPixel(), 8);
    EXPECT_EQ(int(o.frame->dataType()), 3);
    EXPECT_EQ(int(o.frame->dataOrientation()), 0);
    EXPECT_TRUE(o.frame->isAccessModeSupported(0));
    EXPECT_FALSE(o.frame->isAccessModeSupported(1));
    EXPECT_EQ(o.frame->numPaletteEntries(), 256);
    // Asking for a frame past the last one gives null rather than an exception, unlike a damaged
    // frame 0, which throws.
    EXPECT_EQ(o.file->openFrame(1), nullptr);
    EXPECT_EQ(o.file->numFrames(), 1);
}

TEST_F(GifCodecTest, InterlacedRowsLandAtTheirImageRows)
{
    // Three stored rows of one value each: rows 0 and 2 come from passes 1 and 3, row 1 from pass 4.
    File f;
    f.width = 2;
    f.height = 3;
    f.interlaced = true;
    f.pixels = {10, 10, 20, 20, 30, 30};
    Opened o = open(codec_, f.build());
    EXPECT_EQ(rowsOf(*o.frame), (std::vector<Bytes>{{10, 10}, {30, 30}, {20, 20}}));

    // Every height up to two passes' worth: the rows come back in image order.
    for (int height = 1; height <= 19; ++height) {
        SCOPED_TRACE(height);
        const int width = 3;
        Bytes image(std::size_t(width * height));
        // Each row is filled with its own row number, so a misplaced row shows up as a wrong
        // value. The second pass stays empty up to a height of 4, and from 5 on all four passes
        // carry rows.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<unsigned char>(i / width);
        File g;
        g.width = width;
        g.height = height;
        g.interlaced = true;
        g.pixels = interlace(image, width, height);
        EXPECT_EQ(pixelsOf(codec_, g.build()), image);
    }
}

TEST_F(GifCodecTest, PaletteComesFromTheTableInForce)
{
    // The number of entries is 2 to the power of the bits: 2 bits give 4, 3 give 8 and 5 give 32.
    // The seed tells the two tables apart, 0 for the global one and 100 for the local one, so a
    // match also proves which table was used.
    struct Case {
        const char* name;
        int globalBits, localBits;
        int entries;
        int seed;
    } cases[] = {
        {"local of 4 over a global of 256", 8, 2, 4, 100},
        {"global only", 3, 0, 8, 0},
        {"local only", 0, 5, 32, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.globalBits = c.globalBits;
        f.localBits = c.localBits;
        // A minimum code size of 2 covers the values 0 to 3, so the pixel value 3 can be coded and
        // is a valid index even in the smallest table of 4 entries.
        f.minimumCodeSize = 2;
        f.pixels = Bytes(12, 3);
        Opened o = open(codec_, f.build());
        EXPECT_EQ(o.frame->numPaletteEntries(), c.entries);
        // The buffer is prefilled with a marker and 256 entries are asked for. With a table of 4
        // entries, bytes 0 to 11 must be the table and byte 12 must still be 0xAB, so the count
        // asked for is a limit and the table's own size decides.
        Bytes palette(768, 0xAB);
        o.frame->getPalette(256, palette.data());
        const Bytes table = GifTest::colourTable(c.entries, c.seed);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), palette.begin()));
        EXPECT_EQ(palette[std::size_t(c.entries) * 3], 0xAB) << "no more than the table's entries are copied";
        EXPECT_EQ(pixelsOf(codec_, f.build()), Bytes(12, 3));
    }
    // Neither table: white entries of the screen's size.
    File none;
    none.globalBits = 0;
    none.minimumCodeSize = 2;
    none.pixels = Bytes(12, 1);
    Opened o = open(codec_, none.build());
    EXPECT_EQ(o.frame->numPaletteEntries(), 2);
    Bytes palette(6, 0);
    o.frame->getPalette(2, palette.data());
    EXPECT_EQ(palette, Bytes(6, 255));
}

TEST_F(GifCodecTest, TransparencyFollowsTheLastGraphicControlThatSetsIt)
{
    // Each control is a pair of flags and index, and bit 0 of the flags is what makes the index
    // count. Flags of 4 have that bit clear, so the pair {4, 9} does not replace the 3 set before
    // it.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> controls;
        int index;  // -1: no transparency offered
    } cases[] = {
        {"flag 1, index 5", {{1, 5}}, 5},
        {"no extension", {}, -1},
        {"flag 0", {{0, 5}}, -1},
        {"a later one without the flag keeps the earlier index", {{1, 3}, {4, 9}}, 3},
        {"the last of two with the flag", {{1, 3}, {1, 200}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.controls = c.controls;
        f.pixels = Bytes(12, 5);
        Opened o = open(codec_, f.build());
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> byId(
            o.frame->getProperty(Imgo::FormatCodecPropertyInterface::Transparency));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> byName(o.frame->getProperty(GifTransparency(0).getName()));
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
        int inSet = 0;
        // Each openProperty is matched by a closeProperty before the step. The property is looked
        // at only between the two calls.
        for (set->start(); !set->endOfList(); set->step()) {
            inSet += set->openProperty()->getIdentifier() == Imgo::FormatCodecPropertyInterface::Transparency;
            set->closeProperty();
        }
        // The three ways to a property must agree: when no index was set, the lookups by
        // identifier and by name both give null and the set does not list it.
        if (c.index < 0) {
            EXPECT_EQ(byId, nullptr);
            EXPECT_EQ(byName, nullptr);
            EXPECT_EQ(inSet, 0);
            continue;
        }
        EXPECT_EQ(inSet, 1);
        ASSERT_NE(byName, nullptr);
        auto* transparency = dynamic_cast<Imgo::FormatCodecTransparency*>(byId.get());
        ASSERT_NE(transparency, nullptr);
        EXPECT_EQ(transparency->getTransparencyModel(), Imgo::FormatCodecTransparency::PaletteAlphas);
        EXPECT_EQ(transparency->getUsage(), Imgo::FormatCodecPropertyInterface::Read);
        EXPECT_FALSE(transparency->isRequired());
        EXPECT_TRUE(transparency->isContextSensitive());
        // Prefilling with 7, a value that is neither of the expected ones, shows that all 256
        // alphas are written: 0 at the transparent index and 255 everywhere else.
        Bytes alphas(256, 7);
        ASSERT_TRUE(transparency->getPaletteAlphas(alphas.data()));
        Bytes expected(256, 255);
        expected[std::size_t(c.index)] = 0;
        EXPECT_EQ(alphas, expected);
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> clone(transparency->clone());
        // typeid compares the exact dynamic type, so the clone must be the plain library class and
        // not a class derived from it. The alphas it gives must still match the original's.
        EXPECT_EQ(typeid(*clone), typeid(Imgo::FormatCodecTransparency));
        Bytes cloned(256, 7);
        ASSERT_TRUE(static_cast<Imgo::FormatCodecTransparency&>(*clone).getPaletteAlphas(cloned.data()));
        EXPECT_EQ(cloned, expected);
    }
}

TEST_F(GifCodecTest, LzwStreamsOfEveryCodeSizeDecode)
{
    // Strings longer than a row (the stack carried over), the table filling up with and
    // without a clear, codes of every width and the KwKwK case of runs.
    struct Case {
        const char* name;
        int minimum, width, height, modulo;
        bool deferClear;
        bool runs;
    } cases[] = {
        {"min 2, runs across rows", 2, 3, 40, 4, false, true},
        {"min 2, noise", 2, 37, 29, 4, false, false},
        {"min 3", 3, 64, 64, 8, false, false},
        {"min 4, table full then clear", 4, 200, 150, 16, false, false},
        {"min 8, table full then clear", 8, 301, 203, 256, false, false},
        {"min 8, full table kept", 8, 301, 203, 256, true, false},
        {"min 8, long runs", 8, 1000, 50, 3, false, true},
        {"min 11, wide literals", 11, 50, 40, 256, false, false},
        {"min 1", 1, 33, 17, 2, false, false},
        // Far more pixels than the decoder keeps to copy strings from: the strings of a
        // full table kept from the start are then rebuilt from the table.
        {"min 8, full table kept over 600000 pixels", 8, 1200, 500, 256, true, false},
        {"min 2, full table of long runs kept", 2, 2000, 300, 4, true, true},
        {"min 8, rows of the widest kind", 8, 65535, 5, 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels = pattern(std::size_t(c.width * c.height), c.modulo);
        // Runs of 97 equal pixels replace the noise. LZW strings over a run grow by one pixel per
        // code, 1, 2, 3, 4, so in an image 3 pixels wide the fourth string is already longer than
        // a row and has to be carried into the next.
        if (c.runs)
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<unsigned char>((i / 97) % unsigned(c.modulo));
        File f;
        f.width = c.width;
        f.height = c.height;
        f.minimumCodeSize = c.minimum;
        f.pixels = pixels;
        f.data = GifTest::lzwEncode(pixels, c.minimum, c.deferClear);
        Bytes got;
        // When decoding throws, the result stays empty, so both checks fail and the trace names
        // the case, and the loop goes on to the next.
        EXPECT_FALSE(ImgoTest::catchImgo([&] { got = pixelsOf(codec_, f.build()); }).thrown);
        EXPECT_EQ(got, pixels);
    }
}

// Codes that end before the image's last pixel (an early end code, or data that stops)
// are a damaged file: "Corrupt image file", never rows filled with 255.
TEST_F(GifCodecTest, CodesEndingBeforeTheLastPixelAreCorrupt)
{
    const Bytes pixels = pattern(60, 4);
    const Bytes full = GifTest::lzwEncode(pixels, 2, false, false);
    // Codes are packed from the low bit up. In 0x2C, binary 00101100, the lowest three bits are
    // 100 and the next three 101, which gives the clear and end codes without a single pixel.
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"code bytes stop", Bytes(full.begin(), full.begin() + 6)},
        {"end code after 7 pixels", GifTest::lzwEncode(Bytes(pixels.begin(), pixels.begin() + 7), 2)},
        {"clear then end", {0x2C}},  // 4 (100) then 5 (101) in 3 bits
        {"no codes at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.width = 6;
        f.height = 10;
        f.minimumCodeSize = 2;
        f.data = c.data.empty() ? Bytes{} : c.data;
        Bytes bytes = f.build();
        if (c.data.empty()) {
            // The size byte, then the size-0 block at once.
            File g = f;
            // The file is built with one data byte first, so it ends in length 1, 0x2C, the size-0
            // block and the trailer. Erasing two bytes from the fourth last on removes the length
            // and its data, leaving the size-0 block directly after the code size.
            g.data = {0x2C};
            bytes = g.build();
            const std::size_t at = bytes.size() - 4;
            bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at) + 2);
        }
        // Opening and reading are both inside the catch, so the failure may come from either. What
        // is fixed is the message and the code.
        const auto caught = ImgoTest::catchImgo([&] { pixelsOf(codec_, bytes); });
        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(caught.message, "Corrupt image file");
        EXPECT_EQ(caught.code, 8);
    }
    // An image whose data ends inside a sub-block (the file cut short), plain and interlaced.
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        File f;
        f.width = 6;
        f.height = 10;
        f.minimumCodeSize = 2;
        f.interlaced = interlaced;
        f.pixels = interlaced ? interlace(pixels, 6, 10) : pixels;
        // With no trailer, the file ends in code bytes and their terminator, so dropping 8 bytes
        // cuts into the codes themselves. The sub-block's length byte then promises more than the
        // file holds.
        f.trailer = false;
        Bytes bytes = f.build();
        bytes.resize(bytes.size() - 8);
        const auto caught = ImgoTest::catchImgo([&] { pixelsOf(codec_, bytes); });
        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(caught.code, 8);
    }
}

TEST_F(GifCodecTest, CodesNoEncoderWritesAreCorrupt)
{
    // 3-bit codes for a minimum code size of 2: clear 4, end 5, first free 6.
    struct Case {
        const char* name;
        std::vector<int> codes;
    } cases[] = {
        {"a table code straight after clear", {4, 6}},
        {"a code past the next free one", {4, 1, 7}},
        {"a table code with no clear and no previous", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifTest::CodePacker packer;
        for (int code : c.codes)
            packer.put(code, 3);
        File f;
        f.minimumCodeSize = 2;
        f.data = packer.finish();
        // Opening is left outside the catch, so bad codes must not stop a plain frame from
        // opening. The failure has to appear when the rows are read.
        Opened o = open(codec_, f.build());
        const auto caught = ImgoTest::catchImgo([&] { rowsOf(*o.frame); });
        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(caught.message, "Corrupt image file");
        EXPECT_EQ(caught.code, 8);
    }
}

// GIF codes are at most 12 bits wide. A minimum of 11 still fits, with clear at 2048, but 12 would
// put clear at 4096, which needs 13 bits. This is reported as a descriptor failure with code 3,
// apart from the corrupt-file failure with code 8.
TEST_F(GifCodecTest, MinimumCodeSizeOfTwelveFailsTheFrame)
{
    for (int minimum : {12, 13, 255}) {
        File f;
        f.minimumCodeSize = minimum;
        f.data = {0, 0};
        MemoryStream stream(f.build());
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec_.openImage(static_cast<Imgo::DataStreamInterface*>(&stream)));
        // Deleting the result frees the frame if no exception comes, so a failing expectation does
        // not also leak.
        const auto caught = ImgoTest::catchImgo([&] { delete file->openFrame(0); });
        EXPECT_TRUE(caught.thrown) << minimum;
        EXPECT_EQ(caught.message, "FileReadDescriptor::FileReadDescriptor");
        EXPECT_EQ(caught.code, 3);
        EXPECT_EQ(caught.className, typeid(Imgo::FileDescriptorException).name());
    }
}

TEST_F(GifCodecTest, FilesWithoutAnUsableImageFailTheFrame)
{
    File base;
    base.pixels = Bytes(12, 1);
    const Bytes good = base.build();
    // The screen descriptor and global table take 13 + 768 bytes.
    const std::size_t afterTables = 13 + 768;
    // The trailer goes in front of an image that is itself intact, so the case passes only if the
    // reader stops at the trailer and does not search on for the image behind it.
    Bytes trailerOnly(good.begin(), good.begin() + long(afterTables));
    trailerOnly.push_back(0x3B);
    trailerOnly.insert(trailerOnly.end(), good.begin() + long(afterTables), good.end());
    File comment = base;
    comment.beforeImage = {0x21, 0xFE, 200};  // a comment whose sub-block runs past the end
    const Bytes commented = comment.build();
    File zeroWidth = base;
    zeroWidth.width = 0;
    // The size asks for 4,294,836,225 pixels, more than a 32-bit signed int can count, against one
    // byte of codes. The failure must come from openFrame, before any row is requested.
    File bomb = base;  // interlaced 65535 x 65535 out of a few bytes
    bomb.width = bomb.height = 65535;
    bomb.interlaced = true;
    bomb.data = {0x04};
    // Offsets count from the end of the global table. Three bytes on is inside the image
    // descriptor, and ten bytes on is just after its separator and nine bytes, where the code size
    // should follow. Nine bytes from the start of the file cut the 13-byte header and screen
    // descriptor.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"ends before any image", Bytes(good.begin(), good.begin() + long(afterTables) + 3)},
        {"trailer before the image", trailerOnly},
        {"extension cut short", Bytes(commented.begin(), commented.begin() + long(afterTables) + 3)},
        {"screen descriptor cut short", Bytes(good.begin(), good.begin() + 9)},
        {"zero width", zeroWidth.build()},
        {"interlaced image its data cannot fill", bomb.build()},
        {"descriptor without a code size", Bytes(good.begin(), good.begin() + long(afterTables) + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        // openImage must succeed even on the 9-byte file, since it is not under the catch. Damage
        // in the contents is reported when the frame is opened.
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec_.openImage(static_cast<Imgo::DataStreamInterface*>(&stream)));
        const auto caught = ImgoTest::catchImgo([&] { delete file->openFrame(0); });
        EXPECT_TRUE(caught.thrown);
        EXPECT_EQ(caught.message, "Corrupt image file");
        EXPECT_EQ(caught.code, 8);
    }
}

TEST_F(GifCodecTest, BytesBetweenBlocksAndOtherExtensionsArePassedOver)
{
    File f;
    f.width = 4;
    f.height = 3;
    f.pixels = pattern(12, 256);
    // An application extension of two sub-blocks, a stray byte, a comment.
    f.beforeImage = {0x21, 0xFF, 3, 'a', 'b', 'c', 2, 1, 2, 0, 0x99, 0x21, 0xFE, 1, 'x', 0};
    f.controls = {{1, 5}};
    // A graphic control block of another size is skipped whole.
    f.beforeImage.insert(f.beforeImage.end(), {0x21, 0xF9, 5, 1, 0, 0, 9, 0, 0});
    Opened o = open(codec_, f.build());
    EXPECT_EQ(rowsOf(*o.frame).size(), 3u);
    EXPECT_EQ(pixelsOf(codec_, f.build()), f.pixels);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> t(o.frame->getProperty(Imgo::FormatCodecPropertyInterface::Transparency));
    Bytes alphas(256);
    ASSERT_NE(t, nullptr);
    static_cast<Imgo::FormatCodecTransparency&>(*t).getPaletteAlphas(alphas.data());
    EXPECT_EQ(alphas[5], 0);
}

TEST_F(GifCodecTest, StreamsAndPaths)
{
    GifTest::SequentialStream sequential;
    // A stream of this kind is refused by openImage itself, with the message used for a bad file
    // name.
    const auto caught = ImgoTest::catchImgo([&] { delete codec_.openImage(&sequential); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Bad File name. Cannot open file.");

    File f;
    f.width = 9;
    f.height = 7;
    f.pixels = pattern(63, 256);
    const Bytes bytes = f.build();
    const std::string path = write(bytes);
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::vector<Bytes> rows = rowsOf(*frame);
    Bytes all;
    for (const Bytes& row : rows)
        all.insert(all.end(), row.begin(), row.end());
    EXPECT_EQ(all, f.pixels);
    // The same bytes read through a path and through a stream must give the same pixels.
    EXPECT_EQ(pixelsOf(codec_, bytes), f.pixels);

    const Imgo::FileSpecifier missing = ImgoTest::pathSpecifier(session_.directory().file("missing.gif"));
    // A missing file already fails in openImage, whereas a file with damaged contents gets as far
    // as openFrame.
    EXPECT_TRUE(ImgoTest::catchImgo([&] { delete codec_.openImage(&missing); }).thrown);
}

TEST_F(GifCodecTest, IteratorsOfOneFileShareItsStream)
{
    // Two iterators taking rows in turn each see their own image from the start.
    File f;
    f.width = 700;
    f.height = 60;
    f.pixels = pattern(700 * 60, 256, 9);
    Opened o = open(codec_, f.build());
    std::unique_ptr<Imgo::RowIteratorInterface> a(o.frame->newRowIterator());
    std::unique_ptr<Imgo::RowIteratorInterface> b(o.frame->newRowIterator());
    Bytes ra(700), rb(700);
    Imgo::StaticBuffer ba(ra.data(), 700), bb(rb.data(), 700);
    a->start();
    // The first iterator reads rows 0 to 19 alone, then the second starts and both advance in turn
    // with the second 20 rows behind: at r = 25 it is on row 5. Each must find its own place again
    // in the shared stream, or it would decode the other's bytes.
    for (int r = 0; r < 60; ++r) {
        if (r == 20)
            b->start();
        if (r > 0)
            a->nextRow();
        a->getRow(ba);
        EXPECT_TRUE(std::equal(ra.begin(), ra.end(), f.pixels.begin() + r * 700)) << r;
        if (r >= 20) {
            // At r = 20 start() has just placed the second iterator on its row 0, so its first
            // nextRow comes at r = 21.
            if (r > 20)
                b->nextRow();
            b->getRow(bb);
            EXPECT_TRUE(std::equal(rb.begin(), rb.end(), f.pixels.begin() + (r - 20) * 700)) << r;
        }
    }
    // A restart gives the first row again.
    a->start();
    a->getRow(ba);
    EXPECT_TRUE(std::equal(ra.begin(), ra.end(), f.pixels.begin()));
}

TEST_F(GifCodecTest, FilesCutAtEvery7thByteNeverFailBadly)
{
    for (bool interlaced : {false, true}) {
        File f;
        f.width = 23;
        f.height = 19;
        f.interlaced = interlaced;
        f.localBits = 4;
        f.controls = {{1, 2}};
        f.beforeImage = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
        f.pixels = pattern(23 * 19, 16, 3);
        const Bytes whole = f.build();
        // For an interlaced file f.pixels holds the rows in stored order, so the uncut file's
        // decoded rows serve as the reference in image order.
        const Bytes expected = pixelsOf(codec_, whole);
        // Sizes run 0, 7, 14 and so on, always below the full length. A cut that loses just the
        // bytes after the last needed code may still decode, so success is allowed as long as all
        // 19 rows are right.
        for (std::size_t size = 0; size < whole.size(); size += 7) {
            SCOPED_TRACE(size);
            const Bytes cut(whole.begin(), whole.begin() + long(size));
            const auto caught = ImgoTest::catchImgo([&] {
                Opened o = open(codec_, cut);
                if (o.frame == nullptr)
                    return;
                const std::vector<Bytes> rows = rowsOf(*o.frame);
                // A failed ASSERT returns from the lambda and not from the test, so the remaining
                // cut sizes are still tried.
                ASSERT_EQ(rows.size(), 19u);
                // Rows delivered without a failure are the image's own.
                Bytes all;
                for (const Bytes& row : rows)
                    all.insert(all.end(), row.begin(), row.end());
                EXPECT_TRUE(all == expected);
            });
            if (caught.thrown) {
                EXPECT_EQ(caught.message, "Corrupt image file");
                EXPECT_EQ(caught.code, 8);
            }
        }
    }
}

TEST_F(GifCodecTest, AWorldFileBesideTheImageIsOffered)
{
    File f;
    f.pixels = Bytes(12, 1);
    const std::string path = write(f.build(), "map.gif");
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    // The image is opened afresh on each call, so a world file written between two calls can be
    // noticed. The returned property outlives the frame and the read file, which are destroyed
    // when the lambda returns, so it may not depend on them.
    const auto firstCorrelation = [&]() -> std::unique_ptr<Imgo::FormatCodecPropertyInterface> {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        int inSet = 0;
        for (set->start(); !set->endOfList(); set->step()) {
            inSet += dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty()) != nullptr;
            set->closeProperty();
        }
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(
            frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
        EXPECT_EQ(inSet, p != nullptr ? 1 : 0);
        return p;
    };
    EXPECT_EQ(firstCorrelation(), nullptr);
    // Upper-left pixel centre at (10, 20), 4 units a pixel: the lower-left corner of 3 rows
    // lies at (8, 10), which needs the image's size.
    std::ofstream(session_.directory().file("map.gfw")) << "4\n0\n0\n-4\n10\n20\n";
    const auto world = firstCorrelation();
    auto* correlation = dynamic_cast<FormatCodecWorldCorrelation*>(world.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 8, 1e-9);
    EXPECT_NEAR(insertion.y, 10, 1e-9);
}

}  // namespace
