// Writing through the PNG codec's interfaces (writeImage, frame description, writeFrame
// over a row iterator) to paths and streams, and round trips of every colour type and
// depth read, written and read again through the codec, cross-checked with PIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "codec/standard_properties.h"
#include "png_codec_test_support.h"
#include "png_roundtrip_support.h"

using namespace PngTest;
using namespace PngCodecTest;
using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using ImgoTest::catchImgo;
using ImgoTest::pathSpecifier;

namespace {

// IHDR fields of a file: width, height, depth, colour type, interlace.
std::vector<int> headerOf(const Bytes& file)
{
    // The last field read is the interlace byte at offset 28, so 29 bytes are the least a header
    // needs. A shorter file answers an empty list, which compares unequal to the five expected
    // numbers where a test checks the whole header.
    if (file.size() < 29)
        return {};
    // PNG integers are big-endian. The casts to unsigned keep the shift by 24 out of the sign bit
    // of int, and the bytes 0, 0, 0, 5 at offset 16 give a width of 5.
    auto be = [&](std::size_t at) {
        return static_cast<int>((unsigned(file[at]) << 24) | (unsigned(file[at + 1]) << 16) |
                                (unsigned(file[at + 2]) << 8) | file[at + 3]);
    };
    // The 8 signature bytes and the 8 bytes of chunk length and type put the width at 16. Offsets
    // 26 and 27 hold the compression and filter methods, which are left out, so interlace is
    // element 4 of the result.
    return {be(16), be(20), file[24], file[25], file[28]};
}

bool endsWithIend(const Bytes& file)
{
    // The closing chunk carries no data, so its length, its type and also its checksum are the
    // same in every PNG, and twelve fixed bytes can be compared.
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The size test has to come first: with a shorter file, end() - 12 would point before the
    // beginning.
    return file.size() >= iend.size() && std::equal(iend.begin(), iend.end(), file.end() - 12);
}

// What the write descriptor does with a data model and a size.
struct Description {
    DMA::DataModelType model;
    // The storage a pixel takes, as opposed to the bits in it that count: 32 with bitsUsed 32 is
    // RGBA, while 32 with bitsUsed 24 is RGB with a padding byte.
    int bitsPerPixel;  // in bits
    int bitsUsed;
    int rows;
    int columns;
    // Three bytes an entry. It stays empty for frames without a palette, and a Palette model with
    // an empty one describes a frame that libpng refuses.
    Bytes palette;
};

void describe(Imgo::WriteImageFileFrameInterface& frame, const Description& d)
{
    frame.setDataModelType(d.model);
    frame.setDataSize(d.rows, d.columns);
    frame.setBitsPerPixel(d.bitsPerPixel);
    frame.setBitsUsedPerPixel(d.bitsUsed);
    // A bitonal frame gets a palette just when the source had one, while a Palette frame goes
    // through here even with no entries and then declares a count of 0, which the refused-header
    // test relies on.
    if (d.model == DMA::Palette || (d.model == DMA::Bitonal && !d.palette.empty())) {
        // A palette source of fewer than 8 bits, such as one with 4 bits used, is described with 8
        // used bits. The second call comes after the general one above so that the 8 is the figure
        // set last.
        if (d.model == DMA::Palette && d.bitsUsed < 8)
            frame.setBitsUsedPerPixel(8);
        frame.setNumPaletteEntries(static_cast<int>(d.palette.size() / 3));
        frame.setPalette(d.palette.data());
    }
}

// Builds four bytes a pixel from sampleAt, so calling it again with the same size yields the same
// rows. The tests use one call as the input and another as the expected result.
std::vector<Bytes> rgbxRows(int width, int height)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {sampleAt(x, y, 0), sampleAt(x, y, 1), sampleAt(x, y, 2), sampleAt(x, y, 3)});
        rows.push_back(row);
    }
    return rows;
}

struct Written {
    // Starts at a number none of the tests expects from writeFrame, so an answer that was not
    // assigned cannot pass for a real one.
    int answer = -99;
    Bytes file;
};

// Writes one frame into a stream; extra runs on the frame before the rows go.
Written writeToStream(const Description& d, std::vector<Bytes> rows, int bytesPerRow,
                      const std::function<void(Imgo::WriteImageFileFrameInterface&)>& extra = {})
{
    // Codec and stream are declared before the file and the frame and are therefore destroyed
    // after them, so neither is gone while the write objects still exist.
    PngFormatCodec codec;
    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&stream));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    describe(*frame, d);
    // An omitted argument leaves an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (extra)
        extra(*frame);
    // The rows are moved into the iterator, so the parameter must not be used after this line.
    MemoryRowIterator it(std::move(rows), bytesPerRow, d.columns);
    Written out;
    out.answer = file->writeFrame(frame.get(), &it);
    // Taken while the write file still exists: the stream has to be complete when writeFrame
    // returns, not first when the file object is destroyed.
    out.file = stream.bytes();
    return out;
}

}  // namespace

TEST(PngCodecWrite, RgbaKeepsItsAlphaWithOrWithoutAnAlphaTransparency)
{
    // 32 bits used are RGBA: no reader's property is needed to keep the alpha.
    const Description rgba{DMA::Rgb, 32, 32, 3, 5, {}};
    // Five pixels of four bytes make the 20 bytes per row. The description takes rows before
    // columns, whereas the header lists width first, hence 3, 5 here and 5, 3 in the check.
    const Written plain = writeToStream(rgba, rgbxRows(5, 3), 20);
    ASSERT_EQ(plain.answer, 0);
    // In the PNG standard colour type 6 is RGB with alpha, 2 is RGB, 3 is palette and 0 is gray.
    EXPECT_EQ(headerOf(plain.file), (std::vector<int>{5, 3, 8, 6, 0}));
    const FrameRead back = readBytes(plain.file);
    EXPECT_EQ(back.bitsUsed, 32);
    EXPECT_EQ(back.pixels, rgbxRows(5, 3));

    const Written alpha = writeToStream(rgba, rgbxRows(5, 3), 20, [](Imgo::WriteImageFileFrameInterface& f) {
        const PngTransparency channel(6);
        // A fatal assertion inside a lambda leaves just the lambda. The write would still go
        // ahead, with the failure recorded against the test.
        ASSERT_TRUE(f.setProperty(&channel));
    });
    ASSERT_EQ(alpha.answer, 0);
    EXPECT_EQ(headerOf(alpha.file), (std::vector<int>{5, 3, 8, 6, 0}));
    EXPECT_EQ(readBytes(alpha.file).pixels, rgbxRows(5, 3));

    // 24 bits used stay RGB, the fourth byte dropped.
    const Written rgb = writeToStream({DMA::Rgb, 32, 24, 3, 5, {}}, rgbxRows(5, 3), 20);
    ASSERT_EQ(rgb.answer, 0);
    EXPECT_EQ(headerOf(rgb.file), (std::vector<int>{5, 3, 8, 2, 0}));
    const FrameRead opaque = readBytes(rgb.file);
    EXPECT_EQ(opaque.bitsUsed, 24);
    // The byte given for this pixel was a sample value. It did not reach the file, so the reader
    // fills the fourth byte with 255, fully opaque.
    EXPECT_EQ(opaque.pixels[2][3], 255);
    // Pixel 4 starts at byte 16 of the row and channel 2 is blue, so this looks at byte 18, the
    // last stored sample of the last row.
    EXPECT_EQ(opaque.pixels[2][4 * 4 + 2], sampleAt(4, 2, 2));
}

TEST(PngCodecWrite, InterlacedDensityAndBitonal)
{
    // An interlaced write holds every pass and ends with IEND.
    const Written interlaced =
        writeToStream({DMA::Rgb, 32, 32, 9, 11, {}}, rgbxRows(11, 9), 44, [](Imgo::WriteImageFileFrameInterface& f) {
            // These property objects are gone when the lambda returns, which is before writeFrame
            // runs, so the write has to work without them.
            const PngInterlacing on(true);
            const PngTransparency channel(6);
            ASSERT_TRUE(f.setProperty(&on));
            ASSERT_TRUE(f.setProperty(&channel));
        });
    ASSERT_EQ(interlaced.answer, 0);
    EXPECT_EQ(headerOf(interlaced.file), (std::vector<int>{11, 9, 8, 6, 1}));
    EXPECT_TRUE(endsWithIend(interlaced.file));
    EXPECT_EQ(readBytes(interlaced.file).pixels, rgbxRows(11, 9));

    // 72 x 72 per inch is stored as 2834 per metre (read back as 28.34 per centimetre).
    const Written dense =
        writeToStream({DMA::Gray, 8, 8, 1, 2, {}}, {{1, 2}}, 2, [](Imgo::WriteImageFileFrameInterface& f) {
            // The caller owns what getProperty returns. The density is changed through its
            // concrete type and then handed back with setProperty, and the test relies on that
            // last step to bring the new values into the file.
            std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(f.getProperty(Id::Density));
            auto* density = dynamic_cast<Imgo::FormatCodecDensity*>(p.get());
            ASSERT_NE(density, nullptr);
            density->setValues(72, 72);
            density->setUnits(Imgo::FormatCodecDensity::PerInch);
            ASSERT_TRUE(f.setProperty(density));
        });
    ASSERT_EQ(dense.answer, 0);
    // One inch is 0.0254 m, so 72 / 0.0254 = 2834.6, cut to 2834, which is 0x0B12 (11 * 256 + 18).
    // It appears once for each axis, and the final 1 is the unit code for the metre. Searching for
    // type and data together leaves the chunk's position open.
    const Bytes phys = {'p', 'H', 'Y', 's', 0, 0, 0x0B, 0x12, 0, 0, 0x0B, 0x12, 1};
    EXPECT_NE(std::search(dense.file.begin(), dense.file.end(), phys.begin(), phys.end()), dense.file.end());

    // Bitonal rows are stored inverted (gray 0 is black, a set bit is black) and come
    // back as given.
    const std::vector<Bytes> bits = {{0xF0, 0x80}, {0x0F, 0x00}, {0xAA, 0x40}};
    const Written bitonal = writeToStream({DMA::Bitonal, 1, 1, 3, 10, {}}, bits, 2);
    ASSERT_EQ(bitonal.answer, 0);
    EXPECT_EQ(headerOf(bitonal.file), (std::vector<int>{10, 3, 1, 0, 0}));
    const FrameRead back = readBytes(bitonal.file);
    EXPECT_EQ(back.model, DMA::Bitonal);
    for (std::size_t y = 0; y < 3; ++y) {
        EXPECT_EQ(back.pixels[y][0], bits[y][0]) << y;
        // Pixels 8 and 9 are the two bits under 0xC0. The six bits below them are padding, and
        // nothing is asserted about their content.
        EXPECT_EQ(back.pixels[y][1] & 0xC0, bits[y][1] & 0xC0) << y;
    }
}

TEST(PngCodecWrite, PathsAreCreatedExclusively)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->formatCodec(), &codec);
    EXPECT_EQ(file->fileSpecifier().type(), Imgo::FileSpecifier::Unspecified);
    EXPECT_EQ(file->numClosureSetFiles(), 1);

    const Description gray{DMA::Gray, 8, 8, 2, 3, {}};
    // Makes a new frame for each call, because a frame description that has been written is
    // refused the next time. What differs between calls is therefore the state of the target
    // alone.
    auto write = [&](Imgo::WriteImageFileInterface& target) {
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(target.newFrame());
        describe(*frame, gray);
        MemoryRowIterator rows({{1, 2, 3}, {4, 5, 6}}, 3, 3);
        const int answer = target.writeFrame(frame.get(), &rows);
        // Holds for refused writes as well: with no row pass begun both counts are 0, and a pass
        // that did begin must have been ended.
        EXPECT_EQ(rows.finishes, rows.starts);
        return answer;
    };
    // No file attached yet.
    EXPECT_EQ(write(*file), -1);

    const std::string path = dir.file("out.png");
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    // The text is the same as in the accepted specifier, so the refusal rests on the type alone. A
    // default specifier, which names nothing, is refused too, and neither attempt may prevent the
    // valid one that follows.
    EXPECT_FALSE(file->setFileSpecifier(Imgo::FileSpecifier(specifier.string(), Imgo::FileSpecifier::FileReference)));
    EXPECT_FALSE(file->setFileSpecifier(Imgo::FileSpecifier()));
    ASSERT_TRUE(file->setFileSpecifier(specifier));
    EXPECT_EQ(file->fileSpecifier(), specifier);
    EXPECT_EQ(file->getClosureSetFilename(0), specifier);
    EXPECT_FALSE(std::filesystem::exists(path)) << "created only when the frame is written";
    ASSERT_EQ(write(*file), 0);
    const Bytes first = readFile(path);
    EXPECT_EQ(readPath(path).pixels, (std::vector<Bytes>{{1, 2, 3}, {4, 5, 6}}));

    // A second frame answers 0 and changes nothing.
    EXPECT_EQ(write(*file), 0);
    // The repeated write gives the same answer 0 as a successful one, so only comparing the bytes
    // shows that the file was left alone.
    EXPECT_EQ(readFile(path), first);

    // An existing file is never replaced; a missing directory cannot be created.
    std::unique_ptr<Imgo::WriteImageFileInterface> again(codec.writeImage());
    ASSERT_TRUE(again->setFileSpecifier(specifier));
    EXPECT_EQ(write(*again), -1);
    // Checks that the refused attempt did not truncate the existing file on its way to answering
    // -1.
    EXPECT_EQ(readFile(path), first);
    // Wide paths reach the file system as UTF-8.
    const std::string wide = dir.file("gr\xC3\xBCn-\xE2\x82\xAC.png");
    std::unique_ptr<Imgo::WriteImageFileInterface> named(codec.writeImage());
    ASSERT_TRUE(named->setFileSpecifier(pathSpecifier(wide)));
    ASSERT_EQ(write(*named), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(wide)));
    // Opens the same path from the reading side, which shows that both directions turn the
    // specifier into the same file name.
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier(wide), nullptr), Imgo::ImageFormatCodec::Decodable);
    EXPECT_EQ(readPath(wide).pixels.size(), 2u);

    std::unique_ptr<Imgo::WriteImageFileInterface> nowhere(codec.writeImage());
    ASSERT_TRUE(nowhere->setFileSpecifier(pathSpecifier(dir.file("no/such/dir.png"))));
    EXPECT_EQ(write(*nowhere), -1);
}

TEST(PngCodecWrite, RefusedFramesAndRowsWriteNothing)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    const std::string path = dir.file("refused.png");
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    describe(*frame, {DMA::Gray, 8, 8, 2, 3, {}});
    MemoryRowIterator rows({{1, 2, 3}, {4, 5, 6}}, 3, 3);

    // Implements the frame interface without being the codec's own frame class, and reports its
    // required properties as set, so that incomplete properties cannot be the reason for its
    // refusal.
    struct ForeignFrame : Imgo::WriteImageFileFrameInterface {
        void setDataSize(int, int) override {}
        void setDataModelType(DMA::DataModelType) override {}
        void setBitsPerPixel(int) override {}
        void setBitsUsedPerPixel(int) override {}
        void setNumPaletteEntries(int) override {}
        void setPalette(const unsigned char*) override {}
        Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
        Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer&) override { return nullptr; }
        Imgo::FormatCodecPropertyInterface* getProperty(Id) override { return nullptr; }
        bool setProperty(const Imgo::FormatCodecPropertyInterface*) override { return false; }
        void resetProperties() override {}
        bool requiredPropertiesSet() override { return true; }
    } foreign;
    // A null frame, null rows and a foreign frame each answer 0, as a successful write does. The
    // untouched row counter and the absent file are what tell the difference.
    EXPECT_EQ(file->writeFrame(nullptr, &rows), 0);
    EXPECT_EQ(file->writeFrame(frame.get(), nullptr), 0);
    EXPECT_EQ(file->writeFrame(&foreign, &rows), 0);
    EXPECT_EQ(rows.starts, 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Rows that do not fit the frame: code 3, and no file appears.
    MemoryRowIterator tooFew({{1, 2, 3}}, 3, 3);
    const ImgoTest::Caught mismatch = catchImgo([&] { file->writeFrame(frame.get(), &tooFew); });
    EXPECT_EQ(mismatch.code, Imgo::FormatCodecException::RowIteratorParametersMismatch);
    EXPECT_EQ(mismatch.message, "RowIterator-Set Parameters mismatch");
    EXPECT_FALSE(std::filesystem::exists(path));

    // A header libpng refuses (a palette frame without a palette): code 8, no file.
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> noPalette(file->newFrame());
    // The empty palette makes describe set 0 entries. PNG requires a palette for this colour type,
    // so the refusal comes from the header and not from the rows, whose size fits.
    describe(*noPalette, {DMA::Palette, 8, 8, 2, 3, {}});
    MemoryRowIterator indexes({{0, 0, 0}, {0, 0, 0}}, 3, 3);
    const ImgoTest::Caught header = catchImgo([&] { file->writeFrame(noPalette.get(), &indexes); });
    EXPECT_EQ(header.code, Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(header.message, "Corrupt image file");
    EXPECT_FALSE(std::filesystem::exists(path));

    // The refusals kept the write file unwritten: a good frame (the one whose rows did not
    // fit before) goes through, and libpng's refusal stays with its frame.
    MemoryRowIterator rows2({{1, 2, 3}, {4, 5, 6}}, 3, 3);
    // The bad frame must come first: once a frame has been written, this file answers 0 to later
    // ones and the exception would not show. The same iterator then serves the good frame, so the
    // refusal may not spoil it.
    EXPECT_EQ(catchImgo([&] { file->writeFrame(noPalette.get(), &rows2); }).code,
              Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows2), 0);
    EXPECT_TRUE(std::filesystem::exists(path));

    // A frame description serves one write.
    std::unique_ptr<Imgo::WriteImageFileInterface> other(codec.writeImage());
    // A new write file with a path of its own leaves the frame, already written once, as the one
    // possible cause of the refusal.
    ASSERT_TRUE(other->setFileSpecifier(pathSpecifier(dir.file("other.png"))));
    MemoryRowIterator rows3({{1, 2, 3}, {4, 5, 6}}, 3, 3);
    const ImgoTest::Caught used = catchImgo([&] { other->writeFrame(frame.get(), &rows3); });
    EXPECT_EQ(used.code, Imgo::FormatCodecException::GeneralFailure);
    EXPECT_EQ(used.message, "Invalid Frame Attributes");
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.png")));
}

TEST(PngCodecWrite, StoppedOrFailingRowsLeaveNoFile)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    const Description gray{DMA::Gray, 8, 8, 4, 3, {}};
    const std::vector<Bytes> rows = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Both layouts are tried, as interlaced rows belong to several passes over the image, and an
    // early stop must have the same outcome either way.
    for (bool interlaced : {false, true}) {
        const std::string path = dir.file(interlaced ? "stop-i.png" : "stop.png");
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        describe(*frame, gray);
        const PngInterlacing on(interlaced);
        frame->setProperty(&on);
        MemoryRowIterator stopping(rows, 3, 3);
        stopping.stopAt = 2;  // nextRow answers false on the way to row 2
        // The answer 1 marks a write stopped by its row source, distinct from 0 for success and -1
        // for a file that could not be created.
        EXPECT_EQ(file->writeFrame(frame.get(), &stopping), 1) << interlaced;
        // The first call moves to row 1 and the second answers false, so rows 2 and 3 are never
        // reached, and nextRow may not be called again after it has refused.
        EXPECT_EQ(stopping.nexts, 2) << interlaced;
        // Ending the row pass is the writer's duty even when the iterator itself ended the rows
        // early.
        EXPECT_EQ(stopping.finishes, 1) << interlaced;
        EXPECT_FALSE(std::filesystem::exists(path)) << interlaced;
    }

    // An exception from the rows passes through; the half-written file goes.
    struct ThrowingRows : MemoryRowIterator {
        using MemoryRowIterator::MemoryRowIterator;
        void getRow(Imgo::DataBuffer& row) override
        {
            // Two rows have been fetched by then, so the failure falls in the middle of the image.
            // Exceptions here are thrown as pointers, and catchImgo turns one into a code and a
            // message.
            if (gets == 2)
                throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("provider failed"));
            MemoryRowIterator::getRow(row);
        }
    };
    const std::string path = dir.file("throw.png");
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    describe(*frame, gray);
    ThrowingRows throwing(rows, 3, 3);
    const ImgoTest::Caught caught = catchImgo([&] { file->writeFrame(frame.get(), &throwing); });
    // The provider's own text has to arrive, not the codec's "Corrupt image file", which would
    // hide where the failure came from.
    EXPECT_EQ(caught.message, "provider failed");
    EXPECT_EQ(throwing.finishes, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PngCodecWrite, StreamsAreClosedAndTheirFailuresReported)
{
    PngFormatCodec codec;
    // The cast gives the null pointer its stream type. A null stream yields no write file, whereas
    // the call without arguments yields one that waits for a path.
    EXPECT_EQ(codec.writeImage(static_cast<Imgo::DataStreamInterface*>(nullptr)), nullptr);
    const Description rgb{DMA::Rgb, 32, 24, 6, 40, {}};
    struct Attempt {
        ImgoTest::Caught caught;
        int answer = -99;
    };
    auto attempt = [&](MemoryStream& stream) {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&stream));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        describe(*frame, rgb);
        // A row holds 40 * 3 = 120 sample bytes and a filter byte, so six rows are 726 bytes
        // before compression. Asking for the lowest level keeps the output well above the 300 set
        // for the full stream below.
        const PngCompression none(PngCompressionType::Level0);
        frame->setProperty(&none);
        MemoryRowIterator rows(rgbxRows(40, 6), 160, 40);
        Attempt a;
        // The answer is assigned inside the lambda, so it keeps its -99 if writeFrame throws.
        a.caught = catchImgo([&] { a.answer = file->writeFrame(frame.get(), &rows); });
        // The row pass always ends, written or not.
        EXPECT_EQ(rows.finishes, 1);
        return a;
    };

    MemoryStream good;
    const Attempt ok = attempt(good);
    EXPECT_FALSE(ok.caught.thrown);
    EXPECT_EQ(ok.answer, 0);
    // The writer closes the stream itself, exactly once, although the stream object belongs to the
    // caller.
    EXPECT_EQ(good.closes, 1);
    EXPECT_EQ(readBytes(good.bytes()).pixels.size(), 6u);

    // A stream that runs out of space (a full disk) and one whose flush fails.
    MemoryStream full;
    full.failWritesAfter = 300;
    const ImgoTest::Caught noSpace = attempt(full).caught;
    EXPECT_EQ(noSpace.code, Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(noSpace.message, "Corrupt image file");
    MemoryStream unflushed;
    // The rows and the end of the image can be written here, and just the concluding rewind fails.
    // That must still be reported as a failed write, and the count below shows that the rewind was
    // really tried.
    unflushed.rewindSucceeds = false;
    const ImgoTest::Caught lost = attempt(unflushed).caught;
    EXPECT_EQ(lost.code, Imgo::FormatCodecException::CorruptFile);
    EXPECT_EQ(unflushed.rewinds, 1);
}

TEST(PngCodecWrite, FrameDescriptionProperties)
{
    DistinctPropertyTexts texts;
    PngWriteFileFrame frame;
    // Complete means model, bits per pixel and size: the frame stays incomplete after the first
    // two and becomes complete with the size, without bits used having been set.
    EXPECT_FALSE(frame.requiredPropertiesSet());
    frame.setDataModelType(DMA::Palette);
    frame.setBitsPerPixel(8);
    EXPECT_FALSE(frame.requiredPropertiesSet());
    frame.setDataSize(2, 2);
    EXPECT_TRUE(frame.requiredPropertiesSet());

    // Accepted properties by kind; correlations are refused (no side files are written).
    PngGraySignificantBits grayBits;
    PngHistogram histogram;
    // Acceptance follows the data model. The frame is a palette one here, so gray significant bits
    // are refused, and the same object is accepted at the end of the test once the model is gray.
    EXPECT_FALSE(frame.setProperty(&grayBits));
    EXPECT_TRUE(frame.setProperty(&histogram));
    EXPECT_FALSE(frame.setProperty(nullptr));
    // Carries nothing beyond the identifier, so its refusal shows that properties are sorted by
    // identifier and not by a particular class.
    struct CorrelationLike : Imgo::FormatCodecPropertyInterface {
        CorrelationLike() { setIdentifier(Imgo::FormatCodecPropertyInterface::Correlation); }
        CorrelationLike* clone() const override { return new CorrelationLike(*this); }
    } correlation;
    EXPECT_FALSE(frame.setProperty(&correlation));
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame.getProperty(Id::Correlation)), nullptr);
    EXPECT_EQ(std::unique_ptr<Imgo::FormatCodecPropertyInterface>(frame.getProperty(textOf(11169))), nullptr);
    // No compression was set on this frame, yet one is returned: properties the format supports
    // have a default object, while an unsupported one gives null.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> compression(frame.getProperty(Id::Compression));
    ASSERT_NE(dynamic_cast<PngCompression*>(compression.get()), nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> title(frame.getProperty(textOf(11157)));
    ASSERT_NE(dynamic_cast<PngText*>(title.get()), nullptr);

    // The defaults: 19 properties for palette frames, one more (significant bits) for gray.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> defaults(frame.newPropertySetIterator());
    EXPECT_EQ(defaults->numProperties(), 19);
    frame.setDataModelType(DMA::Gray);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> grayDefaults(frame.newPropertySetIterator());
    EXPECT_EQ(grayDefaults->numProperties(), 20);
    EXPECT_TRUE(frame.setProperty(&grayBits));
}

namespace {

// Flattens a read into a list of numbers, one for each bitonal, gray or palette pixel and four for
// an RGB one. It counts columns, not row bytes, so padding at a row's end stays out of the
// comparison.
std::vector<unsigned> pixelsOf(const FrameRead& read)
{
    std::vector<unsigned> out;
    for (const Bytes& row : read.pixels)
        for (int x = 0; x < read.columns; ++x) {
            switch (read.model) {
            // The leftmost pixel is the highest bit. Pixel 9 is in byte 1 and is shifted down by 7
            // - 1 = 6.
            case DMA::Bitonal: out.push_back((row[x / 8] >> (7 - x % 8)) & 1u); break;
            case DMA::Rgb:
                for (int c = 0; c < 4; ++c)
                    out.push_back(row[4 * x + c]);
                break;
            default: out.push_back(row[x]); break;
            }
        }
    return out;
}

// Model, table or key of a frame's transparency, for comparing two frames.
std::vector<int> transparencyOf(Imgo::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(frame.getProperty(Id::Transparency));
    auto* t = dynamic_cast<Imgo::FormatCodecTransparency*>(p.get());
    // Also taken when the frame has no such property, since dynamic_cast of null gives null. Two
    // frames without transparency thus compare equal as empty lists.
    if (t == nullptr)
        return {};
    std::vector<int> out = {t->getTransparencyModel()};
    unsigned char table[256];
    // The table is uninitialised, so it is read only after a getter has answered true, and the
    // second getter is not asked if the first one filled it.
    if (t->getGrayAlphas(table) || t->getPaletteAlphas(table))
        out.insert(out.end(), table, table + 256);
    unsigned char key[3];
    if (t->numKeyColors() == 1 && t->getKeyColors(key))
        out.insert(out.end(), key, key + 3);
    return out;
}

// Reads a file through the codec and writes what it delivered through the codec, as the
// descriptors do: the frame's data model and size, then the frame's own properties.
int transcode(const std::string& from, const std::string& to, std::vector<int>& transparency)
{
    PngFormatCodec codec;
    const Imgo::FileSpecifier in = pathSpecifier(from);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&in));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    // -10 and -11 lie outside the answers writeFrame gives, so a failed check shows which step
    // stopped the copy.
    if (!frame)
        return -10;
    transparency = transparencyOf(*frame);
    // The palette buffer gets three bytes an entry before getPalette fills it. Rows and columns
    // are set to 0 until getDataSize writes them through its references.
    Description d{frame->dataModelType(), Imgo::DataModel::bitsPerPixel(frame->bitsPerPixel()),
                  frame->bitsUsedPerPixel(), 0, 0, Bytes(static_cast<std::size_t>(frame->numPaletteEntries()) * 3)};
    frame->getDataSize(d.rows, d.columns);
    frame->getPalette(frame->numPaletteEntries(), d.palette.data());

    std::unique_ptr<Imgo::WriteImageFileInterface> write(codec.writeImage());
    write->setFileSpecifier(pathSpecifier(to));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> out(write->newFrame());
    // The model has to be known before the properties are handed over, as the frame judges some of
    // them by it.
    describe(*out, d);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        if (!out->setProperty(set->openProperty()))
            return -11;
        // A property opened from the set is closed again before step moves to the next one.
        set->closeProperty();
    }
    // The writer pulls rows straight from the reader, so the open file and its frame must live
    // until writeFrame has returned.
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    return write->writeFrame(out.get(), rows.get());
}

}  // namespace

TEST(PngCodecWrite, EveryColourTypeAndDepthThroughTheCodec)
{
    ImgoTest::ScratchDirectory dir;
    const std::string python = pythonWithPil();
    std::string command;
    std::vector<std::pair<std::string, std::vector<unsigned>>> written;
    for (const Case& c : allCases()) {
        const Image image = fixture(c);
        const std::string original = dir.file(c.name() + ".png");
        const std::string copy = dir.file(c.name() + "-copy.png");
        writeFile(original, encode(image));

        // Read through the codec: the pixels the reader must deliver.
        const FrameRead first = readPath(original);
        ASSERT_EQ(first.frames, 1) << c.name();
        EXPECT_EQ(first.nextRowFalse, 0) << c.name();
        // Ties the reader to values computed without the codec. The checks on the copy below
        // compare with this first read, so they mean something only if it is right.
        EXPECT_EQ(pixelsOf(first), expectedPixels(image)) << c.name();

        // Written through the codec and read again: the same pixels, palette (a bitonal
        // one's two colours too) and transparency.
        std::vector<int> transparency;
        ASSERT_EQ(transcode(original, copy, transparency), 0) << c.name();
        const FrameRead second = readPath(copy);
        {
            PngFormatCodec codec;
            const Imgo::FileSpecifier specifier = pathSpecifier(copy);
            std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
            EXPECT_EQ(transparencyOf(*frame), transparency) << c.name();
        }
        EXPECT_EQ(pixelsOf(second), pixelsOf(first)) << c.name();
        // The description has no field for interlacing, so it can reach the copy only as one of
        // the transferred properties.
        EXPECT_EQ(headerOf(readFile(copy))[4], c.interlace) << c.name();
        EXPECT_EQ(second.palette, first.palette) << c.name();

        const std::vector<int> header = headerOf(readFile(copy));
        // The script gets each file as path:colour type:depth, taken from the header of the copy,
        // because the copy may be stored at a depth other than the original's.
        command += " " + copy + ":" + std::to_string(header[3]) + ":" + std::to_string(header[2]);
        written.emplace_back(c.name(), pixelsOf(second));
    }

    // The checks through the codec have run by now. Without PIL only the comparison below is left
    // out.
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed: the codec's files were not cross-checked";
    const std::string script = dir.file("decode.py");
    // The temporary stream is closed at the end of this statement, so the script is completely on
    // disk before Python is started.
    std::ofstream(script) << kPilScript;
    const std::string output = dir.file("pil.txt");
    ASSERT_EQ(std::system((python + " " + script + command + " > " + output).c_str()), 0);
    std::ifstream lines(output);
    std::string line;
    // Output lines carry no names. They match by order, since each case added its path to the
    // command and its pixels to the list in the same turn of the loop.
    for (const auto& [name, ours] : written) {
        ASSERT_TRUE(std::getline(lines, line)) << name;
        std::vector<unsigned> pil;
        // Two hex digits make one sample, so "0aff" becomes 10 and 255.
        for (std::size_t k = 0; k + 1 < line.size(); k += 2)
            pil.push_back(static_cast<unsigned>(std::stoul(line.substr(k, 2), nullptr, 16)));
        EXPECT_EQ(pil, ours) << name;
    }
}
