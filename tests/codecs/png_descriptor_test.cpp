// PNG files through the read and write descriptors, as a host uses them: damaged and
// hostile files surface as the codec's exception, every read entry point works after
// every other, the background survives a copy, and a generated suite of files copied
// PNG -> PNG decodes in PIL as its input does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csetjmp>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "image/data_buffer.h"
#include "png_codec_test_support.h"
#include "png_roundtrip_support.h"
#include "png_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace PngTest;
using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface;

namespace {

class PngDescriptorTest : public ::testing::Test {
protected:
    // Descriptors made from a path alone are not given a codec, so this one has to be registered
    // with the session before a test opens a file.
    void SetUp() override { ASSERT_TRUE(session->registerFormatCodec(&codec)); }

    // Writes into the session's directory and returns the path. Using a name again replaces the
    // earlier file, as the loops over cases do.
    std::string file(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = session.directory().file(name);
        writeFile(path, bytes);
        return path;
    }

    ImgoTest::ScopedSession session;
    PngFormatCodec codec;
};

Imgo::FileSpecifier fileAt(const std::string& path)
{
    return ImgoTest::pathSpecifier(path);
}

// Every row of a provider, or the exception that stopped it.
struct Pulled {
    // Rows delivered before a failure stay here, so a test can tell a read that failed at once
    // from one that failed part way.
    std::vector<Bytes> rows;
    ImgoTest::Caught failure;
};

// One buffer is reused for the rows, so each is copied out before the next is fetched. The copies
// are bytesPerRow long and may be wider than the pixels.
Pulled pull(Imgo::RowProviderInterface& rows)
{
    Pulled out;
    Imgo::DataBuffer row(rows.bytesPerRow());
    out.failure = ImgoTest::catchImgo([&] {
        while (rows.rowsRemaining() > 0) {
            rows.getNextRow(row);
            out.rows.emplace_back(row.data(), row.data() + rows.bytesPerRow());
        }
    });
    return out;
}

// A whole read through a new descriptor over the path: construction, read and every row.
Pulled readThroughDescriptor(const std::string& path)
{
    Pulled out;
    const ImgoTest::Caught opening = ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor image(fileAt(path));
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        // A missing provider is turned into an exception, so callers have one place to look for
        // any kind of failure.
        if (!rows)
            throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("no rows"));
        out = pull(*rows);
    });
    // pull catches what the rows throw, so an exception seen here came from opening the file or
    // from read, and no row failure is overwritten by it.
    if (opening.thrown)
        out.failure = opening;
    return out;
}

// The same over a caller's stream, which cannot seek.
Pulled readThroughStreamDescriptor(const PngFormatCodec& codec, const Bytes& bytes)
{
    Pulled out;
    // Declared outside the lambda so that the stream outlives the descriptor reading from it.
    PngCodecTest::MemoryStream stream(bytes);
    const ImgoTest::Caught opening = ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor image(&stream, &codec);
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (!rows)
            throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("no rows"));
        out = pull(*rows);
    });
    if (opening.thrown)
        out.failure = opening;
    return out;
}

// PNG -> PNG through the descriptors, as a host converts: model, size, properties, rows.
ImgoTest::Caught copyPng(const PngFormatCodec& codec, const std::string& from, const std::string& to)
{
    return ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor in(fileAt(from));
        Imgo::FileWriteDescriptor out(&codec);
        // The assertions leave just this lambda. The returned object then says nothing was thrown,
        // and the test is marked as failed by the assertion itself.
        ASSERT_TRUE(out.setFileSpecifier(fileAt(to)));
        Imgo::Size size;
        in.getDataSize(size);
        // The frame is created from the source's model and size before properties are given to it,
        // then the rows are written, and the file is closed last.
        out.createImageFrame(in.dataModel(), size);
        ASSERT_TRUE(out.setProperties(&in));
        ASSERT_EQ(out.writeImageFrame(in.read()), 0);
        out.closeFile();
    });
}

// What plain libpng says of the same bytes: the header, then every row of the image
// data (the chunks after it are not looked at, as the codec does not read them).
struct LibpngVerdict {
    // Separates two kinds of damage: without a readable header the descriptor refuses the file in
    // its own words, while later damage must surface with libpng's message.
    bool headerRead = false;
    bool ok = false;
    std::string message;
};

// Just a view of the caller's bytes and a position in them, so the bytes must outlive the libpng
// reader that uses it.
struct OracleInput {
    const Bytes* bytes;
    std::size_t at = 0;
};

extern "C" void oracleRead(png_structp png, png_bytep data, std::size_t length)
{
    auto* in = static_cast<OracleInput*>(png_get_io_ptr(png));
    // at never passes the size, so the subtraction cannot wrap. png_error does not return, so the
    // copy below is not reached with too few bytes. Its text matters: the codec's message for a
    // cut file is compared with it.
    if (in->bytes->size() - in->at < length)
        png_error(png, "Read Error");
    std::memcpy(data, in->bytes->data() + in->at, length);
    in->at += length;
}

extern "C" void oracleError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng requires that an error handler does not return. The message is stored first, because
    // control then continues at the setjmp in libpngSays.
    png_longjmp(png, 1);
}

// Warnings are dropped without output, so damage that libpng merely warns about counts as
// readable.
extern "C" void oracleWarning(png_structp, png_const_charp) {}

LibpngVerdict libpngSays(const Bytes& bytes)
{
    LibpngVerdict verdict;
    OracleInput input{&bytes};
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, oracleError, oracleWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row;
    // The row buffer and the strings are declared ahead of this point, so a jump back from an
    // error does not skip their destructors. The clean-up after the block is reached with or
    // without an error.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &input, oracleRead);
        png_read_info(png, info);
        verdict.headerRead = true;
        // Answers 7 passes for an interlaced image and 1 otherwise. It must come before
        // png_read_update_info, which fixes the row size that the buffer is given next.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        const png_uint_32 height = png_get_image_height(png, info);
        // With interlace handling on, libpng expects a call for every row of the image in every
        // pass. The pixels are not looked at, so a single buffer serves them all.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, row.data(), nullptr);
        verdict.ok = true;
    }
    // Stays empty if libpng raised no error.
    verdict.message = message;
    png_destroy_read_struct(&png, &info, nullptr);
    return verdict;
}

}  // namespace

TEST_F(PngDescriptorTest, EveryFailureLibpngReportsReachesTheCallerAsTheCodecException)
{
    // Interlaced and not, one row and many, gray and RGB: every cut and every flipped byte.
    struct Source {
        const char* name;
        Image image;
    };
    // Width, height, depth, colour type, interlace. In an interlaced image one row high, passes 3,
    // 5 and 7 start below row 0 and hold nothing, so the last source covers empty passes.
    std::vector<Source> sources = {
        {"rows", makeImage(13, 9, 8, 2, 0)},
        {"one row", makeImage(21, 1, 8, 0, 0)},
        {"interlaced", makeImage(13, 9, 8, 2, 1)},
        {"interlaced one row", makeImage(21, 1, 4, 0, 1)},
    };
    const std::string path = session.directory().file("damaged.png");
    int failures = 0;
    for (const Source& s : sources) {
        const Bytes whole = encode(s.image, 9);
        std::vector<Bytes> mutants;
        // Cuts start after the 8 signature bytes, so the file is still recognised as PNG, and end
        // one byte short of the whole file.
        for (std::size_t cut = 8; cut < whole.size(); ++cut)
            mutants.emplace_back(whole.begin(), whole.begin() + static_cast<long>(cut));
        for (std::size_t at = 8; at < whole.size(); ++at) {
            Bytes flipped = whole;
            // XOR with a value other than zero changes the byte whatever it was, so each mutant
            // differs from the original in exactly one place.
            flipped[at] ^= 0x5A;
            mutants.push_back(flipped);
        }
        for (std::size_t m = 0; m < mutants.size(); ++m) {
            const LibpngVerdict libpng = libpngSays(mutants[m]);
            writeFile(path, mutants[m]);
            failures += libpng.ok ? 0 : 1;
            // The same bytes go through a path and through a stream that cannot seek, and both
            // must agree with libpng's verdict.
            for (int overStream : {0, 1}) {
                const Pulled ours =
                    overStream ? readThroughStreamDescriptor(codec, mutants[m]) : readThroughDescriptor(path);
                const std::string where = std::string(s.name) + " mutant " + std::to_string(m) +
                                          (overStream ? " (stream)" : " (file)");
                if (libpng.ok) {
                    // Damage after the image data, or in something libpng tolerates, must not make
                    // the descriptors stricter than libpng is.
                    EXPECT_FALSE(ours.failure.thrown) << where << ": " << ours.failure.message;
                    continue;
                }
                ASSERT_TRUE(ours.failure.thrown) << where << ": libpng says " << libpng.message;
                if (!libpng.headerRead)
                    continue;  // no frame: the descriptor refuses the file itself
                EXPECT_EQ(ours.failure.code, Imgo::FormatCodecException::CorruptFile) << where;
                // The full text is compared, so the codec must pass on libpng's own reason and not
                // a general one.
                EXPECT_EQ(ours.failure.message, "Corrupt image file: " + libpng.message) << where;
            }
        }
    }
    // Guards against a loop that proves nothing: if the mutations stopped doing damage, the checks
    // above would pass without a failure having been tested.
    EXPECT_GT(failures, 500);
}

TEST_F(PngDescriptorTest, HugeDeclaredImagesFailFastWithoutTheirBuffer)
{
    // Interlaced images are decoded whole: a header whose image the data left in the file
    // cannot inflate to is refused before that buffer exists.
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        int depth;
        int colorType;
        int interlace;
    } cases[] = {
        {"100000^2 gray, interlaced", 100000, 100000, 1, 0, 1},
        {"23170^2 RGBA, interlaced", 23170, 23170, 8, 6, 1},
        {"23170^2 RGBA", 23170, 23170, 8, 6, 0},
    };
    // 23170 * 23170 * 4 is 2,147,395,600 bytes, just under the session's default limit of 2 GiB
    // (2,147,483,648). That limit therefore does not refuse the RGBA images, and the check of the
    // data against the size has to.
    for (const Case& c : cases) {
        const Bytes bytes =
            PngBuilder().ihdr(c.width, c.height, c.depth, c.colorType, c.interlace).chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 0, 0, 0, 1}).iend().bytes();
        if (c.width == 100000) {
            // 8 signature bytes, 25 for the header chunk, 12 + 11 for the image data and 12 for
            // the end chunk: a tiny file that declares ten thousand million pixels.
            EXPECT_EQ(bytes.size(), 68u);
        }
        rusage before{};
        // ru_maxrss is the highest memory use of the process so far, so the difference taken
        // afterwards is what this read added to the peak.
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        const Pulled pulled = readThroughDescriptor(file("huge.png", bytes));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_TRUE(pulled.failure.thrown) << c.name;
        EXPECT_EQ(pulled.failure.code, Imgo::FormatCodecException::CorruptFile) << c.name;
        EXPECT_EQ(pulled.failure.message.rfind("Corrupt image file: ", 0), 0u) << c.name << ": " << pulled.failure.message;
        // The interlaced cases meet the size check and its fixed text. The other one is decoded
        // row by row and fails in libpng's words, so only the prefix is checked for it.
        if (c.interlace == 1) {
            EXPECT_EQ(pulled.failure.message, "Corrupt image file: image data too short for the image size") << c.name;
        }
        // Not even a first row may be delivered, because the data is too short for one.
        EXPECT_TRUE(pulled.rows.empty()) << c.name;
        EXPECT_LT(seconds, 2.0) << c.name;
        // 64 * 1024 kilobytes are 64 MiB, far below the 2 GB or so that the whole RGBA image would
        // take.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << c.name;  // kilobytes

        // A caller's stream that cannot seek tells no size: its data is read first.
        PngCodecTest::MemoryStream stream(bytes);
        Pulled streamed;
        const ImgoTest::Caught opening = ImgoTest::catchImgo([&] {
            Imgo::FileReadDescriptor image(&stream, &codec);
            std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
            ASSERT_NE(rows, nullptr);
            streamed = pull(*rows);
        });
        // Unlike a read by path, which may fail at any stage here, opening and read must succeed
        // over a stream, and the failure may show only when rows are pulled.
        EXPECT_FALSE(opening.thrown) << opening.message;
        EXPECT_EQ(streamed.failure.code, Imgo::FormatCodecException::CorruptFile) << c.name;
        if (c.interlace == 1) {
            EXPECT_EQ(streamed.failure.message, "Corrupt image file: image data too short for the image size") << c.name;
        }
    }
}

TEST_F(PngDescriptorTest, TheHostCapsWholeImageBuffersThroughTheSession)
{
    const Image image = makeImage(40, 30, 8, 6, 1);
    const std::string path = file("capped.png", encode(image));
    // 40 * 30 * 4 = 4800 bytes. A limit of 4799 must refuse the image and 4800 must accept it, so
    // the limit itself is still allowed.
    const unsigned long long needed = 40ull * 30 * 4;
    EXPECT_EQ(session->decodeBufferLimit(), 2ull << 30);
    // Setting a limit answers the old one, which is kept here so that it can be put back at the
    // end of the test.
    const unsigned long long previous = session->setDecodeBufferLimit(needed - 1);
    EXPECT_EQ(previous, 2ull << 30);
    const Pulled refused = readThroughDescriptor(path);
    EXPECT_EQ(refused.failure.code, Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(refused.failure.message, "Corrupt image file: interlaced image too large to decode");

    // The copy (interlaced too) is written within the same cap.
    const std::string copy = session.directory().file("capped-copy.png");
    session->setDecodeBufferLimit(needed);
    EXPECT_FALSE(readThroughDescriptor(path).failure.thrown);
    // Reading and writing both take place under the exact limit, so neither may need a larger
    // whole-image buffer than the pixels themselves.
    EXPECT_FALSE(copyPng(codec, path, copy).thrown);
    EXPECT_EQ(readThroughDescriptor(copy).rows.size(), 30u);
    session->setDecodeBufferLimit(previous);
}

TEST_F(PngDescriptorTest, EveryReadEntryPointWorksAfterEveryOtherOnTheSameDescriptor)
{
    // Each entry point with what it answers on its own; PNG frames have no region or
    // sub-sampled reads, so those are refused, and refusing them must cost nothing.
    struct EntryPoint {
        const char* name;
        // Takes the descriptor by reference and leaves it open, so that a second entry point can
        // run on whatever state the first one left.
        std::function<void(Imgo::FileReadDescriptor&, const Image&)> check;
    };
    const auto readsEveryRow = [](Imgo::FileReadDescriptor& d, const Image& image) {
        std::unique_ptr<Imgo::RowProviderInterface> rows(d.read());
        ASSERT_NE(rows, nullptr);
        Pulled pulled = pull(*rows);
        EXPECT_FALSE(pulled.failure.thrown) << pulled.failure.message;
        for (Bytes& row : pulled.rows)
            row.resize(image.width);  // the provider's rows are padded
        EXPECT_EQ(pulled.rows, image.rows);
    };
    const std::vector<EntryPoint> entries = {
        {"read", readsEveryRow},
        {"read, abandoned after a row",
         [](Imgo::FileReadDescriptor& d, const Image&) {
             std::unique_ptr<Imgo::RowProviderInterface> rows(d.read());
             ASSERT_NE(rows, nullptr);
             Imgo::DataBuffer row(rows->bytesPerRow());
             // The provider is destroyed after a single row while the descriptor lives on. The
             // next read has to begin at row 0 again and not where this one stopped.
             rows->getNextRow(row);
         }},
        {"readRegion",
         [](Imgo::FileReadDescriptor& d, const Image&) {
             // Region and sub-sampled reads are called on the implementation object behind the
             // descriptor, hence the cast of rep().
             auto* imp = dynamic_cast<Imgo::FileReadDescriptorImp*>(d.rep());
             ASSERT_NE(imp, nullptr);
             // The two refusals differ: a region read answers null, while a sub-sampled one throws
             // UnsupportedRead.
             EXPECT_EQ(imp->readRegion(Imgo::Size(3, 2), Imgo::Offset(1, 1)), nullptr);
         }},
        {"readSubSampled",
         [](Imgo::FileReadDescriptor& d, const Image&) {
             auto* imp = dynamic_cast<Imgo::FileReadDescriptorImp*>(d.rep());
             ASSERT_NE(imp, nullptr);
             const auto caught = ImgoTest::catchImgo(
                 [&] { delete imp->readSubSampled(Imgo::Size(4, 4), Imgo::Offset(0, 0), Imgo::Size(2, 2)); });
             EXPECT_EQ(caught.code, Imgo::FileDescriptorException::UnsupportedRead);
             Imgo::Size first;
             Imgo::Size second;
             EXPECT_FALSE(imp->getSubSampledSize(Imgo::Size(8, 8), Imgo::Size(2, 2), first, second));
         }},
        {"properties",
         [](Imgo::FileReadDescriptor& d, const Image&) {
             std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(d.newPropertySetIterator());
             ASSERT_NE(set, nullptr);
             // Present because the file is written with a pHYs chunk further down.
             std::unique_ptr<Imgo::FormatCodecPropertyInterface> density(d.getProperty(Id::Density));
             EXPECT_NE(density, nullptr);
         }},
        {"setFrame and size",
         [](Imgo::FileReadDescriptor& d, const Image& image) {
             EXPECT_TRUE(d.setFrame(0));
             // The file has one frame. Asking for another must fail and leave frame 0 selected,
             // which the size read afterwards confirms.
             EXPECT_FALSE(d.setFrame(1));
             Imgo::Size size;
             d.getDataSize(size);
             EXPECT_EQ(size, Imgo::Size(int(image.width), int(image.height)));
         }},
        {"close and open",
         [](Imgo::FileReadDescriptor& d, const Image&) {
             // Closing by hand and opening again must leave the descriptor as usable as a new one,
             // since more reads follow on it.
             d.close();
             d.open();
         }},
    };
    for (int interlace : {0, 1}) {
        Image image = makeImage(9, 7, 8, 0, interlace);
        Bytes bytes = encode(image);
        // A pHYs chunk, so that a property is there to be read.
        PngEncoder encoder;
        encoder.setHeader(image.width, image.height, 8, 0, interlace);
        // Called with libpng's own structures, so a chunk can be added that the encoder's header
        // settings do not cover. 2835 pixels per metre are about 72 per inch.
        encoder.configure([](png_structp p, png_infop i) { png_set_pHYs(p, i, 2835, 2835, 1); });
        // Nine 8-bit gray pixels make 9 bytes a row.
        MemoryRows source(image.rows, 9);
        PngMemorySink sink;
        encoder.write(sink, source, PngInputLayout{});
        const std::string path = file("entries.png", sink.bytes());
        // Seven entry points in ordered pairs, each also after itself, make 49 descriptors for one
        // layout and 98 for both.
        for (const EntryPoint& first : entries) {
            for (const EntryPoint& second : entries) {
                SCOPED_TRACE(std::string(first.name) + " then " + second.name + (interlace ? ", interlaced" : ""));
                Imgo::FileReadDescriptor d(fileAt(path));
                first.check(d, image);
                second.check(d, image);
                // A complete read ends each pair, so even two refused calls in a row must leave
                // the image readable from its first row.
                readsEveryRow(d, image);
            }
        }
    }
}

TEST_F(PngDescriptorTest, AStreamDescriptorRefusesRegionAndSubSampledReadsWithoutSpendingItsOnePass)
{
    const Image image = makeImage(9, 7, 8, 0, 1);
    PngCodecTest::MemoryStream stream(encode(image));
    Imgo::FileReadDescriptor d(&stream, &codec);
    auto* imp = dynamic_cast<Imgo::FileReadDescriptorImp*>(d.rep());
    ASSERT_NE(imp, nullptr);
    // The stream cannot be rewound, so a refusal that had already consumed bytes would make the
    // full read below fail. Both refusals must be decided without touching the image data.
    EXPECT_EQ(imp->readRegion(Imgo::Size(3, 2), Imgo::Offset(1, 1)), nullptr);
    const auto caught =
        ImgoTest::catchImgo([&] { delete imp->readSubSampled(Imgo::Size(4, 4), Imgo::Offset(0, 0), Imgo::Size(2, 2)); });
    EXPECT_EQ(caught.code, Imgo::FileDescriptorException::UnsupportedRead);
    std::unique_ptr<Imgo::RowProviderInterface> rows(d.read());
    ASSERT_NE(rows, nullptr);
    Pulled pulled = pull(*rows);
    EXPECT_FALSE(pulled.failure.thrown) << pulled.failure.message;
    for (Bytes& row : pulled.rows)
        row.resize(image.width);
    EXPECT_EQ(pulled.rows, image.rows);
}

TEST_F(PngDescriptorTest, TheBackgroundIsTheStoredColourAndSurvivesACopy)
{
    struct Case {
        const char* name;
        int colorType;
        int depth;
        // The layout depends on the colour type: two bytes for gray, six for RGB and a single
        // index for a palette image.
        Bytes chunk;
        DMA::PixelType type;
        // What the property must hold: 16-bit samples are reduced to their high byte, so 0x1234
        // becomes 0x12, and RGB and palette colours come back with an alpha of 255.
        std::vector<int> value;
    } cases[] = {
        {"gray 8-bit 200", 0, 8, {0, 200}, DMA::PixelGray8, {200}},
        {"gray 16-bit 0x1234", 0, 16, {0x12, 0x34}, DMA::PixelGray8, {0x12}},
        {"RGB (255, 0, 0)", 2, 8, {0, 255, 0, 0, 0, 0}, DMA::PixelRgba8Order1, {255, 0, 0, 255}},
        {"RGB 16-bit blue", 2, 16, {0, 0, 0, 0, 0xFF, 0xFF}, DMA::PixelRgba8Order1, {0, 0, 255, 255}},
        {"palette entry 3", 3, 8, {3}, DMA::PixelRgba8Order1, {3, 252, 9, 255}},  // entry 3 of the test palette
    };
    auto backgroundOf = [](const std::string& path) {
        Imgo::FileReadDescriptor d(fileAt(path));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(d.getProperty(Id::Color));
        auto* colour = dynamic_cast<Imgo::FormatCodecColorProperty*>(p.get());
        // A file without a background gives a pixel of a type no case expects, so the type check
        // fails instead of a null pointer being used.
        return colour != nullptr ? colour->getColor() : Imgo::ImagePixel(DMA::PixelGeneric1);
    };
    for (const Case& c : cases) {
        const Image image = makeImage(5, 4, c.depth, c.colorType);
        PngBuilder b;
        b.ihdr(5, 4, c.depth, c.colorType);
        // The palette has to stand before bKGD, whose single byte is an index into it.
        if (c.colorType == 3)
            b.chunk("PLTE", image.palette);
        b.chunk("bKGD", c.chunk).idat(scanlinesOf(image)).iend();
        const std::string source = file("background.png", b.bytes());
        const std::string copy = session.directory().file(std::string("background-copy-") + c.name + ".png");
        // The source is checked first, and the copy is made when its turn comes. A failure for the
        // source thus points to the reader, and one for the copy alone to the transfer.
        for (const std::string& path : {source, copy}) {
            if (path == copy) {
                const ImgoTest::Caught failure = copyPng(codec, source, copy);
                ASSERT_FALSE(failure.thrown) << c.name << ": " << failure.message;
            }
            const Imgo::ImagePixel pixel = backgroundOf(path);
            EXPECT_EQ(pixel.pixelType, c.type) << c.name << " " << path;
            // Compares as many components as the case lists: one for gray and four for colour.
            EXPECT_EQ(std::vector<int>(pixel.value, pixel.value + c.value.size()), c.value) << c.name << " " << path;
        }
    }
}

namespace {

// Decodes each path with PIL to RGBA, one hex line each. PIL leaves the tRNS key of gray
// below 8 bits and of 16-bit images unapplied (it compares the raw key with the pixels it
// has scaled), so the key is applied here by the file's own sample values; 16-bit samples
// and keys count by their high bytes.
const char* const kRgbaScript = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    depth, ct = data[24], data[25]
    im = Image.open(path)
    im.load()
    key = im.info.get('transparency') if ct in (0, 2) else None
    out = bytearray()
    if ct == 0:
        for v in im.getdata():
            if depth == 16:
                level, sample = v >> 8, v >> 8
                k = None if key is None else key >> 8
            elif depth == 1:
                level, sample, k = (255 if v else 0), (1 if v else 0), key
            else:
                level, sample, k = v, v * ((1 << depth) - 1) // 255, key
            out += bytes((level, level, level, 0 if k is not None and sample == k else 255))
    elif ct == 2 and key is not None:
        k = tuple(c >> 8 for c in key) if depth == 16 else tuple(key)
        for p in im.convert('RGB').getdata():
            out += bytes((p[0], p[1], p[2], 0 if tuple(p) == k else 255))
    else:
        out = im.convert('RGBA').tobytes()
    print(out.hex())
)PY";

// Steps from chunk to chunk by their lengths, so the same four letters inside some chunk's data
// are not mistaken for a chunk.
bool hasChunk(const Bytes& file, const char* type)
{
    std::size_t at = 8;
    // A chunk needs 8 bytes for its length and type. A length reaching past the end moves the
    // position beyond the file, which ends the loop.
    while (at + 8 <= file.size()) {
        const std::uint32_t length = (std::uint32_t(file[at]) << 24) | (std::uint32_t(file[at + 1]) << 16) |
                                     (std::uint32_t(file[at + 2]) << 8) | file[at + 3];
        if (std::memcmp(file.data() + at + 4, type, 4) == 0)
            return true;
        // Length, type and checksum take 12 bytes beside the data. The sum is formed in size_t, so
        // a large 32-bit length does not wrap on a 64-bit platform.
        at += 12 + std::size_t(length);
    }
    return false;
}

}  // namespace

TEST_F(PngDescriptorTest, AGeneratedSuiteCopiedPngToPngDecodesInPilAsItsInput)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";
    // Every colour type and depth, interlaced and not, palettes with and without tRNS,
    // gray and RGB keys (gray ones below 8 bits too), each with bKGD, pHYs and tEXt.
    std::string arguments;
    std::vector<std::string> names;
    for (const Case& c : allCases()) {
        const Image image = fixture(c);
        PngEncoder encoder;
        encoder.setHeader(image.width, image.height, image.depth, image.colorType, image.interlace);
        if (!image.palette.empty())
            encoder.setPalette(image.palette.data(), static_cast<int>(image.palette.size() / 3));
        encoder.configure([&](png_structp png, png_infop info) {
            if (!image.paletteAlphas.empty())
                png_set_tRNS(png, info, image.paletteAlphas.data(), static_cast<int>(image.paletteAlphas.size()),
                             nullptr);
            png_color_16 colour{};
            if (image.hasKey) {
                // libpng reads the key from gray for gray images and from red, green and blue for
                // RGB ones, so the first key value goes into both fields.
                colour.gray = colour.red = image.key[0];
                colour.green = image.key[1];
                colour.blue = image.key[2];
                png_set_tRNS(png, info, nullptr, 1, &colour);
            }
            png_color_16 background{};
            background.index = 1;
            // The largest sample of the depth: 1 for 1 bit, 15 for 4 bits, 65535 for 16 bits. As
            // with the key, libpng picks the fields by colour type, and a palette image uses index
            // 1.
            background.gray = background.red = static_cast<png_uint_16>((1u << image.depth) - 1);
            background.blue = 1;
            png_set_bKGD(png, info, &background);
            png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
            png_text text{};
            text.compression = PNG_TEXT_COMPRESSION_NONE;
            // The fields of png_text are not const, hence the casts. The structures filled here
            // are locals of the callback, which is enough because libpng's setters copy them.
            text.key = const_cast<char*>("Title");
            text.text = const_cast<char*>("generated");
            png_set_text(png, info, &text, 1);
        });
        MemoryRows rows(image.rows, static_cast<int>(scanlineBytes(image)));
        PngMemorySink sink;
        encoder.write(sink, rows, PngInputLayout{});
        const std::string input = file(c.name() + ".png", sink.bytes());
        const std::string output = session.directory().file(c.name() + "-copy.png");
        const ImgoTest::Caught failure = copyPng(codec, input, output);
        ASSERT_FALSE(failure.thrown) << c.name() << ": " << failure.message;
        const Bytes copied = readFile(output);
        // The pixel comparison at the end would not notice these chunks missing, so their presence
        // is checked in the file itself.
        for (const char* chunk : {"bKGD", "pHYs"})
            EXPECT_TRUE(hasChunk(copied, chunk)) << c.name() << " lost " << chunk;
        EXPECT_TRUE(hasChunk(copied, "zTXt")) << c.name() << " lost its text";  // the writer compresses texts
        // An equality and not just a presence test: a copy may neither lose its transparency nor
        // gain a chunk its input did not have.
        EXPECT_EQ(hasChunk(copied, "tRNS"), c.transparency) << c.name();
        // Input and copy go next to each other, so the script prints their lines in pairs, which
        // the loop at the end reads two at a time.
        arguments += " " + input + " " + output;
        names.push_back(c.name());
    }
    const std::string script = session.directory().file("rgba.py");
    std::ofstream(script) << kRgbaScript;
    const std::string decoded = session.directory().file("rgba.txt");
    // A file that PIL cannot open makes the script end with an error, and the status is then no
    // longer 0.
    ASSERT_EQ(std::system((python + " " + script + arguments + " > " + decoded).c_str()), 0);
    std::ifstream lines(decoded);
    for (const std::string& name : names) {
        std::string input;
        std::string output;
        ASSERT_TRUE(std::getline(lines, input)) << name;
        ASSERT_TRUE(std::getline(lines, output)) << name;
        // 37 * 23 pixels of four bytes, two hex digits each, are 6808 characters. Without this
        // check two equally empty or shortened lines would compare as equal.
        EXPECT_EQ(input.size(), std::size_t(37 * 23 * 4 * 2)) << name;
        EXPECT_EQ(output, input) << name;
    }
}
