// The Photoshop codec on hand-built documents: recognition, composites of every
// compression, depth and model with and without layers, the sections walked on the
// way (resources, layer records, additional blocks), the resolution handed to side
// files, PackBits runs that overrun their plane, and damaged composites.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/format_codec_library.h"
#include "codecs/ig4_test_support.h"
#include "codecs/psd/psd_codec.h"
#include "codecs/psd_test_support.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

using namespace PsdTest;
using Decodability = Imgo::ImageFormatCodec::FormatDecodability;
using DMA = Imgo::DataModelAttributes;
using Ig4Test::fileAt;

// The rows the frame should deliver: R, G, B, A per pixel (A 255 without a fourth
// channel), 16-bit samples little-endian; gray rows are the first plane's.
std::vector<Bytes> expectedRows(const Document& d)
{
    // Expected rows are built from the document's planes, not from its packed bytes, so one plane
    // set serves as the reference whichever compression the file used.
    std::vector<Bytes> rows;
    const std::size_t row = rowBytes(d);
    // Depth 1 gives 0 here. The gray loop turns that into a step of one byte, so packed bits are
    // copied byte by byte as they are stored.
    const int sampleBytes = d.depth / 8;
    for (std::uint32_t r = 0; r < d.rows; ++r) {
        Bytes out;
        // Gray reads plane 0 alone, so the second channel of a two-channel gray document leaves no
        // trace in the expected rows.
        if (d.mode == 1) {
            const unsigned char* p = d.planes[0].data() + r * row;
            for (std::size_t i = 0; i < row; i += std::size_t(std::max(sampleBytes, 1))) {
                if (sampleBytes == 2) {
                    out.push_back(p[i + 1]);
                    out.push_back(p[i]);
                } else {
                    out.push_back(p[i]);
                }
            }
        } else {
            for (std::uint32_t c = 0; c < d.columns; ++c) {
                for (unsigned k = 0; k < 4; ++k) {
                    // With 16 bits and 5 columns a plane row is 10 bytes, so the sample at row 1,
                    // column 2 starts at 14. Byte 15 is pushed first, then 14, which turns the
                    // stored big-endian order round.
                    const std::size_t at = r * row + c * std::size_t(sampleBytes);
                    if (k < d.channels) {
                        const Bytes& plane = d.planes[k];
                        if (sampleBytes == 2) {
                            out.push_back(plane[at + 1]);
                            out.push_back(plane[at]);
                        } else {
                            out.push_back(plane[at]);
                        }
                    } else {
                        // A missing fourth channel becomes one 0xFF for 8 bits and two for 16
                        // bits. 0xFFFF reads the same in both byte orders, so no swap is needed.
                        out.insert(out.end(), std::size_t(sampleBytes), 0xFF);
                    }
                }
            }
        }
        rows.push_back(out);
    }
    return rows;
}

Document document(unsigned mode, unsigned channels, unsigned depth, unsigned compression, std::uint32_t rows = 3,
                  std::uint32_t columns = 5, bool withPixels = true)
{
    // The fields have to be set before the planes are made, because patternPlanes sizes them from
    // channels, rows, columns and depth. A test that changes one of these afterwards must build
    // the planes again.
    Document d;
    d.mode = mode;
    d.channels = channels;
    d.depth = depth;
    d.compression = compression;
    d.rows = rows;
    d.columns = columns;
    // Without pixels the planes stay empty, so file() writes the header and sections, then a bare
    // compression word. That lets a test claim huge dimensions without allocating them.
    if (withPixels)
        d.planes = patternPlanes(d);
    return d;
}

// Records what the frame told it; valid as a side file that was found would be.
struct Told {
    // The -1 values match none of the expected results, so a field the frame left unreported shows
    // up as a failed comparison.
    int rows = -1, columns = -1;
    Imgo::Vector2d resolution{-1.0, -1.0};
    int units = -1;
    int reads = 0;
};

class SpyCorrelation final : public Imgo::FormatCodecExternalCorrelationBase {
public:
    // Starts from values the frame must replace.
    explicit SpyCorrelation(Told* told) : told_(told)
    {
        // If the frame did not set its own resolution before reading, Told would receive -2
        // instead of the expected 1/72, 1/300 or 1.
        setResolution(Imgo::Vector2d(-2.0, -2.0));
        setResolutionUnits(Feet);
        setValid(true);
    }
    // The copy shares the Told pointer, so whichever copy the frame talks to, the answers arrive
    // in the test's own record.
    SpyCorrelation* clone() const override { return new SpyCorrelation(*this); }
    void setImageDimensions(int rows, int columns) override
    {
        told_->rows = rows;
        told_->columns = columns;
    }
    void readCorrelation() override
    {
        // The values are read back at the moment of the call, so Told holds what a side file
        // reader would have seen then, not what was set later.
        Units units = Unitless;
        getResolution(told_->resolution);
        getResolutionUnits(units);
        told_->units = units;
        ++told_->reads;
    }

private:
    // Not owned: the Told has to outlive each copy of the spy.
    Told* told_;
};

class SpySet final : public Imgo::FormatCodecPropertySetIterator {
public:
    explicit SpySet(Told* told)
    {
        SpyCorrelation spy(told);
        appendProperty(&spy);
    }
};

class PsdCodec : public ::testing::Test {
protected:
    // The counter gives each document its own file name, so a test can open a second document
    // while the first is still being read.
    std::string write(const Bytes& bytes) { return files_.write("doc" + std::to_string(count_++) + ".psd", bytes); }
    Decodability recognise(const Bytes& bytes) { return codec_.isDecodableFile(fileAt(write(bytes)), nullptr); }

    std::unique_ptr<PsdReadFile> open(const Bytes& bytes,
                                      std::unique_ptr<Imgo::FormatCodecPropertySetIterator> correlations = nullptr)
    {
        // Built directly instead of through openImage, so that a test can pass its own correlation
        // set and reach the parsed document behind the concrete type.
        return std::make_unique<PsdReadFile>(&codec_, fileAt(write(bytes)), std::move(correlations));
    }

    // Every row of the frame's iterator (set up by `prepare`), each bytesPerRow long.
    static std::vector<Bytes> rowsOf(Imgo::ReadImageFileFrameInterface& frame,
                                     void (*prepare)(PsdRowIterator&) = nullptr)
    {
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
        // No iterator gives an empty list, which cannot equal the expected rows of a picture that
        // has rows, so the caller's comparison still fails.
        if (it == nullptr)
            return {};
        // This has to run before bytesPerRow is asked for: regions and output sizes change the row
        // length, and the buffer below is sized from it.
        if (prepare != nullptr)
            prepare(dynamic_cast<PsdRowIterator&>(*it));
        Imgo::DataBuffer row(it->bytesPerRow());
        std::vector<Bytes> out;
        it->start();
        for (int r = 0; r < it->numRows(); ++r) {
            // start() already stands on row 0, so nextRow is called between rows: twice for a
            // picture of 3 rows.
            if (r > 0)
                it->nextRow();
            it->getRow(row);
            out.emplace_back(row.data(), row.data() + it->bytesPerRow());
        }
        it->finish();
        return out;
    }

    std::vector<Bytes> rowsOf(const Bytes& bytes, void (*prepare)(PsdRowIterator&) = nullptr)
    {
        // Declared before the frame, so the read file is destroyed after it. The order of these
        // locals matters to the frame and iterators built on them.
        auto read = open(bytes);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (frame == nullptr)
            return {};
        return rowsOf(*frame, prepare);
    }

    // The exception type the first getRow throws, or -1 when rows arrive.
    int firstRowFailure(const Bytes& bytes)
    {
        // The document must be good enough to yield a frame and an iterator, since neither pointer
        // is checked here. start() also stands outside the try, so the failure is expected from
        // getRow itself.
        auto read = open(bytes);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        try {
            it->getRow(row);
        } catch (Imgo::FormatCodecException* e) {
            // The codec throws exceptions by pointer, so the handler owns the object. The type has
            // to be read before the delete.
            const int type = e->getExceptionType();
            delete e;
            return type;
        }
        return -1;
    }

    // Members are built in this order and destroyed in reverse, so the session exists before the
    // codec is constructed and is still there when the codec goes.
    ImgoTest::ScopedSession session_;
    Ig4Test::ResourceTexts texts_;
    PsdFormatCodec codec_;
    Ig4Test::Files files_;
    int count_ = 0;
};

TEST_F(PsdCodec, AnswersAboutItselfAndIsBuiltInAs26)
{
    std::unique_ptr<Imgo::ImageFormatCodec> made(
        ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::Psd));
    ASSERT_NE(dynamic_cast<PsdFormatCodec*>(made.get()), nullptr);
    unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
    codec_.getLibVersionInfo(major, minor, b1, b2, b3);
    EXPECT_EQ(std::vector<unsigned int>({major, minor, b1, b2, b3}), std::vector<unsigned int>({1, 1, 117, 0, 5}));
    EXPECT_EQ(codec_.codecCapability(), Imgo::ImageFormatCodec::Reads);
    EXPECT_EQ(codec_.writeImage(), nullptr);
    EXPECT_EQ(codec_.getNumExtensions(), 1);
    Imgo::StringBuffer extension = Imgo::makeStringBuffer(u"unchanged");
    // With one extension, index 1 is out of range, and the buffer must keep its old text. Index 0
    // then replaces it.
    codec_.getExtensionText(1, extension);
    EXPECT_EQ(Imgo::toUtf8(extension), "unchanged");
    codec_.getExtensionText(0, extension);
    EXPECT_EQ(Imgo::toUtf8(extension), "psd");
    // The table pins the matching rules: one leading dot is skipped but not two, text after "psd"
    // does not matter, a shorter text fails, and case counts.
    for (const auto& [text, match] : std::vector<std::pair<const char*, bool>>{
             {"psd", true}, {".psd", true}, {"psdx", true}, {"..psd", false}, {"ps", false}, {"PSD", false}})
        EXPECT_EQ(codec_.isExtensionMatch(text), match) << text;
}

TEST_F(PsdCodec, RecognisesHeadersOfThisFormatOnly)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Document&);
        Decodability expected;
    };
    const Case cases[] = {
        {"RGB", [](Document&) {}, Decodability::Decodable},
        {"gray 16", [](Document& d) { d.mode = 1, d.channels = 1, d.depth = 16; }, Decodability::Decodable},
        {"CMYK", [](Document& d) { d.mode = 4, d.channels = 4; }, Decodability::Decodable},
        {"five channels", [](Document& d) { d.channels = 5; }, Decodability::NotThisFormat},
        {"no channel", [](Document& d) { d.channels = 0; }, Decodability::NotThisFormat},
        {"version 2", [](Document& d) { d.version = 2; }, Decodability::NotThisFormat},
        {"version 0", [](Document& d) { d.version = 0; }, Decodability::NotThisFormat},
        {"depth 32", [](Document& d) { d.depth = 32; }, Decodability::NotThisFormat},
        {"depth 4", [](Document& d) { d.depth = 4; }, Decodability::NotThisFormat},
        {"no rows", [](Document& d) { d.rows = 0; }, Decodability::NotThisFormat},
    };
    for (const Case& c : cases) {
        Document d = document(3, 3, 8, 0);
        c.change(d);
        // Made again after the change, because a different channel count, depth or row count needs
        // planes of another size. With no rows or no channels they come out empty.
        d.planes = patternPlanes(d);
        EXPECT_EQ(recognise(file(d)), c.expected) << c.name;
    }
    Bytes wrongSignature = file(document(3, 3, 8, 0));
    // Turns the signature "8BPS" into "8BPD" and leaves the rest of the header valid, so the
    // signature alone decides the answer.
    wrongSignature[3] = 'D';
    EXPECT_EQ(recognise(wrongSignature), Decodability::NotThisFormat);
    const Bytes whole = file(document(3, 3, 8, 0));
    // The header is 26 bytes long. Cutting at 20 ends it in the middle of the column count, which
    // sits at bytes 18 to 21.
    EXPECT_EQ(recognise(Bytes(whole.begin(), whole.begin() + 20)), Decodability::NotThisFormat);
    // A file that does not exist gets the same answer as a foreign one, not an exception.
    EXPECT_EQ(codec_.isDecodableFile(fileAt(files_.path("missing.psd")), nullptr), Decodability::NotThisFormat);
}

TEST_F(PsdCodec, CompositesDecodeToTheirPixels)
{
    struct Case {
        unsigned mode, channels, depth, compression;
        bool layers;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        // RGB rows have four samples per pixel even for three channels: 5 x 4 = 20 bytes, or 40 at
        // 16 bits. Gray gives 5 or 10, and 5 one-bit pixels fit into 1 byte.
        int bytesPerRow;  // for 5 columns
    };
    const Case cases[] = {
        {3, 3, 8, 1, false, DMA::Rgb, DMA::Bits32, 20},      // PackBits, alpha 255
        {3, 3, 8, 0, true, DMA::Rgb, DMA::Bits32, 20},
        {3, 4, 8, 0, false, DMA::Rgb, DMA::Bits32, 20},
        {3, 4, 8, 1, true, DMA::Rgb, DMA::Bits32, 20},
        {3, 4, 16, 0, false, DMA::Rgb16i, DMA::Bits64, 40},  // little-endian samples
        {3, 4, 16, 1, true, DMA::Rgb16i, DMA::Bits64, 40},
        {3, 3, 16, 1, false, DMA::Rgb16i, DMA::Bits64, 40},
        {1, 1, 8, 0, false, DMA::Gray, DMA::Bits8, 5},
        {1, 2, 8, 1, true, DMA::Gray, DMA::Bits8, 5},
        {1, 1, 16, 1, false, DMA::Gray, DMA::Bits16, 10},
        {1, 2, 16, 0, true, DMA::Gray, DMA::Bits16, 10},
        {1, 1, 1, 0, false, DMA::Gray, DMA::Bits1, 1},
        {3, 3, 8, 2, false, DMA::Rgb, DMA::Bits32, 20},  // deflated
        {3, 4, 8, 3, true, DMA::Rgb, DMA::Bits32, 20},   // deflated differences
        {3, 4, 16, 3, false, DMA::Rgb16i, DMA::Bits64, 40},
        {1, 1, 16, 2, true, DMA::Gray, DMA::Bits16, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " channels " << c.channels << " depth " << c.depth
                                        << " compression " << c.compression << " layers " << c.layers);
        Document d = document(c.mode, c.channels, c.depth, c.compression);
        // With layers the composite lies behind a section that is not empty, so correct pixels
        // also show that the section was skipped by its exact length.
        if (c.layers)
            d.layerSection = layerSection(c.depth);
        auto read = open(file(d));
        // Layers do not count as frames: the file has one frame, the composite, even when
        // layerCount() is 2.
        ASSERT_EQ(read->numFrames(), 1);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_NE(frame, nullptr);
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(columns, 5);
        EXPECT_EQ(frame->dataModelType(), c.model);
        EXPECT_EQ(frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(frame->dataType(), DMA::UnsignedInteger);
        // This iterator is used for its row length and is not started. rowsOf asks the same frame
        // for a second one, so a frame must be able to hand out several.
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->bytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(rowsOf(*frame), expectedRows(d));
        EXPECT_EQ(read->document()->layerCount(), c.layers ? 2 : 0);
    }
}

TEST_F(PsdCodec, AnEmptyLayerSectionPutsTheCompositeRightAfterItsLength)
{
    Document d = document(3, 3, 8, 1);
    d.resources = resolutionResource(300);
    const Bytes bytes = file(d);
    auto read = open(bytes);
    // sections() ends where the compression word begins: 26 header bytes, 4 for the empty colour
    // mode length, 4 + 28 for the resources and 4 for the layer length, so the composite starts at
    // 66.
    EXPECT_EQ(read->document()->compositeStart(), sections(d).size());
    // A layer section of length 0 but bytes after it that would look like records.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    EXPECT_EQ(rowsOf(*frame), expectedRows(d));
}

TEST_F(PsdCodec, OtherColourModesAreRecognisedButHaveNoRows)
{
    for (unsigned mode : {0u, 2u, 4u, 7u, 9u}) {
        // One channel, or four for mode 4, keeps the header acceptable. The missing rows then come
        // from the mode and not from a rejected file.
        Document d = document(mode, mode == 4 ? 4 : 1, 8, 0);
        auto read = open(file(d));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_NE(frame, nullptr) << mode;
        EXPECT_EQ(frame->dataModelType(), DMA::Generic) << mode;
        // Callers have to check for null: a mode that cannot be delivered is reported by a missing
        // iterator, not by an exception.
        EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr) << mode;
    }
    // RGB needs three channels, 1 bit has no RGB form.
    for (const auto& [channels, depth] : {std::pair{2u, 8u}, std::pair{3u, 1u}}) {
        auto read = open(file(document(3, channels, depth, 0)));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr);
    }
}

TEST_F(PsdCodec, ResourcesAreWalkedWhileTheyAreSigned)
{
    Document d = document(3, 3, 8, 0);
    Bytes target;
    be16(target, 1);
    Bytes version;
    be32(version, 1);
    // This is the character '1', byte 0x31, and not the value 1. Being nonzero, it reads back as a
    // true flag.
    version.push_back('1');
    append(version, unicode(u"Writer"));
    append(version, unicode(u"Reader"));
    be32(version, 1);
    version.push_back(0);
    d.resources = resource(1024, target);
    append(d.resources, resource(1057, version));
    // Three data bytes force a pad byte into the block. The resolution resource behind it is found
    // only if the walk skips that pad.
    append(d.resources, resource(1039, {1, 2, 3}));
    append(d.resources, resolutionResource(72));
    auto read = open(file(d));
    const PsdDocument& doc = *read->document();
    EXPECT_DOUBLE_EQ(doc.horizontalResolution(), 72.0);
    EXPECT_DOUBLE_EQ(doc.verticalResolution(), 72.0);
    EXPECT_EQ(doc.targetLayer(), 1);
    EXPECT_TRUE(doc.versionInfo().flag);
    EXPECT_EQ(doc.versionInfo().writer, u"Writer");
    EXPECT_EQ(doc.versionInfo().reader, u"Reader");
    // The target layer, version and resolution blocks are parsed into their own fields, so the
    // block with id 1039 is the one left in the raw list, and its data comes without the pad byte.
    ASSERT_EQ(doc.resources().size(), 1u);
    EXPECT_EQ(doc.resources()[0].id, 1039);
    EXPECT_EQ(doc.resources()[0].data, Bytes({1, 2, 3}));

    // An unsigned block ends the walk: the resolution after it is not seen, the
    // composite is still found.
    Document cut = document(3, 3, 8, 1);
    // The bad signature is on the first block, so the walk ends before it has stored anything: the
    // list stays empty and the resolution stays 0.
    cut.resources = resource(1039, {9, 9}, "MeSa");
    append(cut.resources, resolutionResource(72));
    auto cutRead = open(file(cut));
    EXPECT_EQ(cutRead->document()->horizontalResolution(), 0.0);
    EXPECT_TRUE(cutRead->document()->resources().empty());
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(cutRead->openFrame(0));
    EXPECT_EQ(rowsOf(*frame), expectedRows(cut));
}

TEST_F(PsdCodec, SideFilesAreToldTheResolution)
{
    struct Case {
        Bytes resources;
        double resolution;
        int units;
    };
    const Case cases[] = {
        {resolutionResource(72), 1.0 / 72, 4},
        {resolutionResource(300), 1.0 / 300, 4},
        {{}, 1.0, 0},
    };
    for (const Case& c : cases) {
        // Rows and columns differ, 4 and 6, so swapping the two in setImageDimensions would be
        // noticed.
        Document d = document(3, 3, 8, 0, 4, 6);
        d.resources = c.resources;
        // Declared before the read file and the frame, so it is still alive while they hold a spy
        // that points to it.
        Told told;
        auto read = open(file(d), std::make_unique<SpySet>(&told));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        // Exactly one read has happened by the time openFrame returns, before an iterator was
        // requested.
        EXPECT_EQ(told.reads, 1);
        EXPECT_EQ(told.rows, 4);
        EXPECT_EQ(told.columns, 6);
        EXPECT_DOUBLE_EQ(told.resolution.x, c.resolution);
        EXPECT_DOUBLE_EQ(told.resolution.y, c.resolution);
        EXPECT_EQ(told.units, c.units);
        EXPECT_EQ(frame->newPropertySetIterator(), nullptr);
    }

    // A real world file beside the document: read with the frame, not offered by it.
    Document d = document(3, 3, 8, 1, 4, 6);
    d.resources = resolutionResource(72);
    const std::string path = files_.write("placed.psd", file(d));
    // The six lines of a world file: x pixel size, two rotation terms, negative y pixel size, then
    // the x and y position of the upper left pixel.
    const std::string world = "2.0\n0.0\n0.0\n-2.0\n100.0\n200.0\n";
    files_.write("placed.pdw", Bytes(world.begin(), world.end()));
    const Imgo::FileSpecifier placed = fileAt(path);
    // Opened through the codec with nothing but the file name, so no spy is involved and the side
    // file has to be looked up by its name beside the document.
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&placed));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation), nullptr);
    EXPECT_EQ(rowsOf(*frame), expectedRows(d));
}

TEST_F(PsdCodec, LayerRecordsAndBlocksAreParsedOnTheWay)
{
    Document d = document(3, 3, 8, 0);
    d.layerSection = layerSection(8);
    auto read = open(file(d));
    const PsdDocument& doc = *read->document();
    ASSERT_EQ(doc.layerCount(), 2);
    const PsdDocument::LayerRecord* back = doc.layer(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "Back");
    // The second record is found only if the first one's extra data was skipped by its full
    // length. That data holds the mask, the name padded from 5 to 8 bytes and two tagged blocks.
    EXPECT_EQ(doc.layer(1)->name, "Top layer");
    EXPECT_EQ(back->top, 1);
    EXPECT_EQ(back->right, 4);
    EXPECT_EQ(back->opacity, 200);
    // The key is four characters without a terminator, so the length has to be given.
    EXPECT_EQ(std::string(back->blendKey, 4), "scrn");
    EXPECT_TRUE(back->hasMask);
    EXPECT_EQ(back->maskBottom, 7);
    EXPECT_EQ(back->layerId, 7u);
    EXPECT_EQ(doc.layer(1)->layerId, 9u);
    EXPECT_EQ(back->unicodeName, u"Ünï");
    ASSERT_EQ(back->channels.size(), 1u);
    EXPECT_EQ(back->channels[0].length, 6u);
    // An index at the count or below zero gives null, so callers can probe without checking the
    // range first.
    EXPECT_EQ(doc.layer(2), nullptr);
    EXPECT_EQ(doc.layer(-1), nullptr);
    // The two records announce 6 and 4 bytes of channel data, which lie together behind the last
    // record.
    EXPECT_EQ(doc.channelDataEnd() - doc.channelDataStart(), 10u);
    EXPECT_EQ(doc.globalMask(), Bytes({1, 2, 3, 4}));
    ASSERT_EQ(doc.additionalBlocks().size(), 1u);
    EXPECT_EQ(std::string(doc.additionalBlocks()[0].key, 4), "Patt");
    EXPECT_EQ(doc.status(), PsdDocument::Open);

    // A negative count is its absolute value.
    Document negative = d;
    // Bytes 0 to 3 of the section are the layer-info length and 4 to 5 the count. 0xFFFE is -2 as
    // a signed 16-bit number, so two layers are expected.
    negative.layerSection[4] = 0xFF;
    negative.layerSection[5] = 0xFE;
    EXPECT_EQ(open(file(negative))->document()->layerCount(), 2);
}

TEST_F(PsdCodec, PackBitsRunsStayInsideTheirPlane)
{
    struct Case {
        const char* name;
        Bytes in;
        std::size_t room;
        Bytes out;
        bool ok;
    };
    // A header n up to 127 copies n + 1 bytes, 129 to 255 repeats the next byte 257 - n times, and
    // 128 does nothing. So 0xFE gives 3 copies and fits a room of 3, while 0xFD gives 4 and fails.
    const Case cases[] = {
        {"literal", {2, 'a', 'b', 'c'}, 3, {'a', 'b', 'c'}, true},
        {"repeat", {0xFE, 'x'}, 3, {'x', 'x', 'x'}, true},
        {"128 is skipped", {0x80, 0x80, 0, 'q', 0x80, 0xFF, 'r'}, 3, {'q', 'r', 'r'}, true},
        {"stops when full", {0, 'a', 0, 'b'}, 1, {'a'}, true},
        {"half a literal waits", {3, 'a', 'b'}, 4, {}, true},
        {"repeat past the end", {0xFD, 'x'}, 3, {}, false},
        {"literal past the end", {1, 'a', 'b', 0, 'c'}, 1, {}, false},
    };
    for (const Case& c : cases) {
        Bytes out(c.room, 0);
        const unsigned char* in = c.in.data();
        unsigned char* o = out.data();
        // The function moves the output pointer along as it writes, so the range up to it is what
        // was delivered. An incomplete literal returns true and a run that is too long returns
        // false, and in both cases the pointer has not moved.
        EXPECT_EQ(psd::expandPackBits(in, c.in.data() + c.in.size(), o, out.data() + out.size()), c.ok) << c.name;
        EXPECT_EQ(Bytes(out.data(), o), c.out) << c.name;
    }

    // In a file: a run header of 128 inside a row gives no pixel.
    Document d = document(1, 1, 8, 0, 1, 4);
    d.planes = {Bytes{1, 2, 3, 4}};
    // sections() stops before the compression word, so the composite is written by hand here:
    // compression 1, one row length of 6, then the 6 packed bytes.
    Bytes withSkip = sections(d);
    be16(withSkip, 1);
    be16(withSkip, 6);
    for (unsigned char b : {0x80, 0x03, 1, 2, 3, 4})
        withSkip.push_back(b);
    EXPECT_EQ(rowsOf(withSkip), std::vector<Bytes>({{1, 2, 3, 4}}));

    // A run that reaches past the last plane is corrupt, not a write past it.
    Bytes overrun = sections(d);
    be16(overrun, 1);
    be16(overrun, 2);
    overrun.push_back(0x81);  // 128 copies into a 4-byte plane
    overrun.push_back(7);
    EXPECT_EQ(firstRowFailure(overrun), Imgo::FormatCodecException::CorruptFile);
}

TEST_F(PsdCodec, DamagedCompositesFailTheRowsInsteadOfDeliveringThem)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Document raw = document(3, 4, 8, 0);
    // The planes need 3 x 5 x 4 = 60 bytes and 59 are left.
    Bytes shortRaw = file(raw);
    shortRaw.pop_back();
    Bytes packed = file(document(3, 3, 16, 1));
    // The cut takes bytes from the last packed row, while the table of row lengths in front still
    // promises them.
    packed.resize(packed.size() - 3);
    // 40 x 40 pixels make the deflated stream long enough to lose its last 10 bytes and still
    // start correctly.
    Bytes zipped = file(document(1, 1, 8, 2, 40, 40));
    zipped.resize(zipped.size() - 10);
    Bytes badZip = file(document(1, 1, 8, 2));
    // Two bytes past the sections skips the compression word and hits the first byte of the zlib
    // stream, whose header no longer passes zlib's check.
    badZip[sections(document(1, 1, 8, 2)).size() + 2] ^= 0xFF;
    Bytes unknown = file(raw);
    unknown[sections(raw).size() + 1] = 7;
    // 30000 x 30000 x 3 is 2700000000 bytes, still below 4294967295, so an iterator is made and
    // the missing data is noticed at the first row.
    Document huge = document(3, 3, 8, 0, 30000, 30000, false);
    Bytes claimed = file(huge);  // claims 2.7 GB, holds none of it
    Document noComposite = document(3, 3, 8, 0);
    Bytes cutAtLayers = sections(noComposite);
    const Case cases[] = {
        {"raw one byte short", shortRaw}, {"PackBits truncated", packed}, {"deflate truncated", zipped},
        {"deflate damaged", badZip},     {"compression 7", unknown},     {"data missing", claimed},
        {"no composite", cutAtLayers},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstRowFailure(c.bytes), Imgo::FormatCodecException::CorruptFile) << c.name;

    // Four planes above 4294967295 bytes: no iterator at all.
    Document tooLarge = document(3, 4, 16, 0, 30000, 20000, false);
    // 30000 x 20000 x 4 channels x 2 bytes is 4800000000, above the limit. Opening the file and
    // the frame still works, and just the iterator is refused.
    auto read = open(file(tooLarge));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr);
}

TEST_F(PsdCodec, SectionsWithLengthsPastTheirEndDoNotStopTheOpen)
{
    Document d = document(3, 3, 8, 0);
    d.layerSection = layerSection(8);
    const Bytes good = file(d);
    // The offsets in the table count from here: the layer count at 4, the first record at 6, and
    // inside it the channel count after 16 bytes of rectangle, the channel length at 20 and the
    // extra length at 36.
    const std::size_t layers = sections(d).size() - d.layerSection.size();  // the layer-info length
    struct Case {
        const char* name;
        std::size_t at;
        Bytes value;
    };
    const Case cases[] = {
        {"layer info length", layers, {0xFF, 0xFF, 0xFF, 0x00}},
        {"layer count", layers + 4, {0x7F, 0xFF}},
        {"channel count", layers + 6 + 16, {0xFF, 0xFF}},
        {"channel length", layers + 6 + 20, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"extra length", layers + 6 + 36, {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // Overwritten in place, so the file keeps its size and the section's outer length stays
        // correct. That outer length is what still leads to the composite.
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + long(c.at));
        auto read = open(bytes);
        ASSERT_NE(read->document(), nullptr) << c.name;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        EXPECT_EQ(rowsOf(*frame), expectedRows(d)) << c.name;
    }
    // A resource section longer than the file: no composite to find, and no crash.
    Document r = document(3, 3, 8, 0);
    Bytes bytes = file(r);
    // Byte 30, after the 26-byte header and the empty colour mode length, is the top byte of the
    // resource length. The section then claims 0x7F000000 bytes.
    bytes[26 + 4 + 0] = 0x7F;
    EXPECT_EQ(firstRowFailure(bytes), Imgo::FormatCodecException::CorruptFile);
}

TEST_F(PsdCodec, RegionsAndOutputSizesPickTheirPixels)
{
    Document d = document(3, 4, 8, 1, 4, 6);
    const std::vector<Bytes> all = expectedRows(d);
    const auto region = rowsOf(file(d), [](PsdRowIterator& it) {
        // Row first, then column, and the end is inclusive: rows 1 to 2 and columns 2 to 4 give
        // two rows of three pixels, bytes 8 to 19 of the full row.
        it.setRegionStart(1, 2);
        it.setRegionEnd(2, 4);
    });
    ASSERT_EQ(region.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r)
        EXPECT_EQ(region[r], Bytes(all[r + 1].begin() + 8, all[r + 1].begin() + 20));

    const auto clamped = rowsOf(file(d), [](PsdRowIterator& it) {
        it.setRegionStart(-5, -5);
        it.setRegionEnd(100, 100);
    });
    EXPECT_EQ(clamped, all);

    // Half the size: every second row and column.
    const auto half = rowsOf(file(d), [](PsdRowIterator& it) { it.setOutputSize(Imgo::Size(3, 2)); });
    ASSERT_EQ(half.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(Bytes(half[r].begin() + long(4 * c), half[r].begin() + long(4 * c + 4)),
                      Bytes(all[2 * r].begin() + long(8 * c), all[2 * r].begin() + long(8 * c + 4)));

    // An output size beyond the region does not enlarge it.
    const auto larger = rowsOf(file(d), [](PsdRowIterator& it) { it.setOutputSize(Imgo::Size(60, 40)); });
    EXPECT_EQ(larger, all);

    // A region narrowed after start: rows follow it and stay inside bytesPerRow.
    auto read = open(file(d));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    auto& rows = dynamic_cast<PsdRowIterator&>(*it);
    rows.setOutputSize(Imgo::Size(6, 4));
    it->start();
    // Columns 3 to 5 remain, and the output width of 1 set next keeps the first of them: bytes 12
    // to 15 of the row.
    rows.setRegionStart(0, 3);
    rows.setOutputSize(Imgo::Size(1, 4));
    ASSERT_EQ(it->bytesPerRow(), 4);
    // Exactly one pixel of room, so a row still measured by the region in force at start() would
    // not fit.
    Imgo::DataBuffer one(4);
    it->getRow(one);
    EXPECT_EQ(Bytes(one.data(), one.data() + 4), Bytes(all[0].begin() + 12, all[0].begin() + 16));

    // 1-bit rows from a column that is not on a byte boundary.
    Document bits = document(1, 1, 1, 0, 1, 12);
    bits.planes = {Bytes{0b10110010, 0b11110000}};
    const auto shifted = rowsOf(file(bits), [](PsdRowIterator& it) { it.setRegionStart(0, 3); });
    // The 12 pixels are 101100101111. Without the first three, 100101111 is left, which packs into
    // 10010111 and a last 1 followed by zero padding.
    EXPECT_EQ(shifted, std::vector<Bytes>({{0b10010111, 0b10000000}}));
}

}  // namespace
