// The IG4 codec on hand-built files: recognition by the trailer, strips of a fixed row
// count decoded one at a time, the layout checks that refuse a file, and the
// properties the trailer offers before those of side files.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codec/format_stream_io.h"
#include "codecs/ig4/ig4_codec.h"
#include "codecs/ig4/ig4_trailer.h"
#include "codecs/rlc/rlc_codec.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "codecs/ig4_test_support.h"

namespace {

using namespace Ig4Test;

// Builds small IG4 files in memory, writes them to disk and checks what the codec makes of them.
// An Ig4Layout describes a file, buildIg4 turns it into bytes, and the fixture writes these, opens
// the image and hands out frame 0. Tests then read rows through the frame's iterator or collect
// its properties. The default layout is a sound one, so a test changes a single field or hook and
// can blame the result on that change. Recognition is tested on bare trailers, and the last test
// creates the codecs through the library without the fixture.
constexpr int kColumns = 32;

// Row r of the test images: its number in the first two bytes, then a fixed pattern.
Bytes patternRow(int r) { return {static_cast<unsigned char>(r >> 8), static_cast<unsigned char>(r), 0x0F, 0xA5}; }

// With the defaults, 1000 rows in strips of 64 make 16 strips: 15 full ones and a last one of 1000
// - 960 = 40 rows. The two optional members change only what the strip table claims; the strips
// are still cut by rows and rowsPerStrip, so a test can make the two disagree.
struct Ig4Layout {
    int rows = 1000;
    int rowsPerStrip = 64;
    // The foreground value 0x1FF is wider than a byte on purpose: the property test can then tell
    // that just the low byte is kept.
    Placement placement{10.5, -20.25, 2.0, 300.0, 0, 0, 0x1FF};
    bool info = true;
    bool endEntry = true;
    bool tableEntry = true;
    std::optional<int> stripCount;     // the table's count when it is not the real one
    std::optional<int> tableRowsPerStrip;
    // Changes to the strip offsets and the end of data after layout.
    std::function<void(std::vector<std::uint32_t>&, std::uint32_t&)> editOffsets;
    // Runs on the coded strips before they are placed, so a hook that changes a strip's length
    // also shifts the offsets recorded for the strips after it.
    std::function<void(std::vector<Bytes>&)> editStrips;
    std::vector<Bytes> editBlocks;  // raster-edit blocks, one type-5 entry each
    // Read by the same index as editBlocks, so it needs at least as many elements.
    std::vector<int> editCounts;
};

// Places the parts in the order header, strips, strip table, information record, edit blocks, and
// passes the collected entries to finish for the trailer. Switching off an entry leaves the bytes
// of its part in the file; the trailer just no longer points to them.
Bytes buildIg4(const Ig4Layout& layout)
{
    Layout file;
    Bytes header;
    putBe16(header, layout.rows);
    putBe16(header, kColumns);
    file.add(header);
    std::vector<Bytes> strips;
    for (int first = 0; first < layout.rows; first += layout.rowsPerStrip) {
        Bytes rows;
        // The bound leaves the remainder to the last strip: from first = 960 the rows stop at
        // 1000, not at 1024.
        for (int r = first; r < std::min(layout.rows, first + layout.rowsPerStrip); ++r) {
            const Bytes row = patternRow(r);
            rows.insert(rows.end(), row.begin(), row.end());
        }
        // Each strip is coded from its own rows alone, so it can be decoded without the strip
        // before it.
        strips.push_back(g4Strip(rows, kColumns));
    }
    if (layout.editStrips)
        layout.editStrips(strips);
    std::vector<std::uint32_t> offsets;
    for (const Bytes& s : strips)
        offsets.push_back(file.add(s));
    // Must be taken after the last strip and before the table is added. The table lists only where
    // strips start, so this value is what closes the last one.
    auto end = static_cast<std::uint32_t>(file.bytes.size());
    if (layout.editOffsets)
        layout.editOffsets(offsets, end);
    // A replaced count does not shorten or extend the offsets handed to stripTable, which are
    // still those of the real strips.
    const int count = layout.stripCount.value_or(int(offsets.size()));
    const int rps = layout.tableRowsPerStrip.value_or(layout.rowsPerStrip);
    const std::uint32_t table = file.add(stripTable(count, rps, offsets));
    const std::uint32_t info = file.add(infoRecord(0, 0, layout.placement));
    std::vector<Entry> entries;
    // The end of data travels in the third member of the entry, the place where a type-5 entry
    // carries the length of its block.
    if (layout.endEntry)
        entries.push_back({1, 0, end});
    if (layout.tableEntry)
        entries.push_back({3, table});
    if (layout.info)
        entries.push_back({2, info});
    for (std::size_t i = 0; i < layout.editBlocks.size(); ++i) {
        const std::uint32_t at = file.add(layout.editBlocks[i]);
        entries.push_back({5, at, std::uint32_t(layout.editBlocks[i].size()), layout.editCounts[i]});
    }
    return file.finish(ig4::Ig4Kind, entries);
}

class Ig4Codec : public ::testing::Test {
protected:
    // The running number gives each file of a test its own name, so a loop over cases does not
    // write over an earlier file.
    std::string write(const Bytes& bytes) { return files_.write("image" + std::to_string(count_++) + ".ig4", bytes); }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = fileAt(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec_.openImage(&file));
    }

    // Keeps the reader in read_ so that it stays alive while the test uses the frame. A second
    // call destroys the previous reader, so a test that loops must let go of its old frame first,
    // as ADamagedStripFailsAtItsFirstRow does by declaring it inside the loop.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(const std::string& path)
    {
        read_ = open(path);
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }

    ImgoTest::ScopedSession session_;
    ResourceTexts texts_;
    Ig4FormatCodec codec_;
    Files files_;
    // Declared after the session, codec and files, and so destroyed before them.
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;

private:
    int count_ = 0;
};

// A trailer takes 344 bytes. A file of just these is refused although the trailer is valid, and a
// single byte in front of it is enough to be accepted.
TEST_F(Ig4Codec, RecognitionNeedsAnIg4TrailerAfterMoreThanItsOwnBytes)
{
    const Bytes kind5 = trailer(ig4::Ig4Kind, {});
    Bytes oneMore = kind5;
    oneMore.insert(oneMore.begin(), 0);
    Bytes nonZeroLead = oneMore;
    // The 1 skips the inserted lead byte, so this changes byte 3 of the trailer itself.
    nonZeroLead[1 + 3] = 1;
    Bytes badSignature = oneMore;
    // Flipping a bit makes the byte differ whatever value the signature has there.
    badSignature[1 + 15] ^= 1;
    Bytes rlcKind = trailer(ig4::RlcKind, {});
    rlcKind.insert(rlcKind.begin(), 0);
    // The third argument sets the stored entry count while the entry list stays empty, so the
    // count alone causes the refusal.
    Bytes tooManyEntries = trailer(ig4::Ig4Kind, {}, 21);
    tooManyEntries.insert(tooManyEntries.begin(), 0);
    // The mask gives 0xFFFF, which is -1 when the 16-bit field is read as signed.
    Bytes negativeCount = trailer(ig4::Ig4Kind, {}, -1 & 0xFFFF);
    negativeCount.insert(negativeCount.begin(), 0);
    const struct {
        const char* what;
        Bytes bytes;
        Imgo::ImageFormatCodec::FormatDecodability expected;
    } cases[] = {
        {"exactly 344 bytes", kind5, Imgo::ImageFormatCodec::NotThisFormat},
        {"345 bytes", oneMore, Imgo::ImageFormatCodec::Decodable},
        {"first eight bytes not zero", nonZeroLead, Imgo::ImageFormatCodec::NotThisFormat},
        {"signature differs", badSignature, Imgo::ImageFormatCodec::NotThisFormat},
        {"kind 2 (RLC)", rlcKind, Imgo::ImageFormatCodec::NotThisFormat},
        {"21 entries", tooManyEntries, Imgo::ImageFormatCodec::NotThisFormat},
        {"entry count -1", negativeCount, Imgo::ImageFormatCodec::NotThisFormat},
        {"empty file", {}, Imgo::ImageFormatCodec::NotThisFormat},
    };
    for (const auto& c : cases) {
        const Imgo::FileSpecifier file = fileAt(write(c.bytes));
        EXPECT_EQ(codec_.isDecodableFile(file, nullptr), c.expected) << c.what;
    }
    // No file was written under this name: a file that cannot be read is reported as not this
    // format, without an exception.
    const Imgo::FileSpecifier missing = fileAt(files_.path("missing.ig4"));
    EXPECT_EQ(codec_.isDecodableFile(missing, nullptr), Imgo::ImageFormatCodec::NotThisFormat);
}

// Since a row carries its own number, a row repeated, skipped or taken from the wrong strip is
// noticed: row 999 has to begin with 0x03, 0xE7.
TEST_F(Ig4Codec, EveryRowComesFromItsStripAndTheLastStripHoldsTheRemainder)
{
    const std::string path = write(buildIg4({}));
    auto f = frame(path);
    ASSERT_NE(f, nullptr);
    int rows = 0, columns = 0;
    f->getDataSize(rows, columns);
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(columns, kColumns);
    EXPECT_EQ(f->dataModelType(), Imgo::DataModelAttributes::Bitonal);
    std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
    // 32 columns at one bit each fill four bytes, the size of a patternRow.
    ASSERT_EQ(it->bytesPerRow(), 4);
    Imgo::DataBuffer row(it->bytesPerRow());
    it->start();
    for (int r = 0; r < 1000; ++r) {
        // After start() the iterator already stands on row 0, so it moves on only before the later
        // rows.
        if (r > 0)
            it->nextRow();
        it->getRow(row);
        ASSERT_EQ(Bytes(row.data(), row.data() + 4), patternRow(r)) << "row " << r;
    }
    it->finish();
}

// A damaged strip fails exactly at the first row it holds: row 64 is the one that loads
// strip 1, row 960 the one that loads strip 15.
TEST_F(Ig4Codec, ADamagedStripFailsAtItsFirstRow)
{
    // One full strip from the middle and the shorter last one.
    for (const int damaged : {1, 15}) {
        Ig4Layout layout;
        layout.editStrips = [damaged](std::vector<Bytes>& strips) {
            std::fill(strips[std::size_t(damaged)].begin(), strips[std::size_t(damaged)].end(), 0);
        };
        auto f = frame(write(buildIg4(layout)));
        ASSERT_NE(f, nullptr);
        std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        int failedAt = -1;
        // Ends at the first failure. If no row fails, failedAt stays -1, which matches neither 64
        // nor 960.
        for (int r = 0; r < 1000 && failedAt < 0; ++r) {
            if (r > 0)
                it->nextRow();
            // Wraps getRow alone: the error has to come from reading the row, not from moving to
            // it.
            const auto caught = ImgoTest::catchImgo([&] { it->getRow(row); });
            if (caught.thrown) {
                failedAt = r;
                // Codes that are no Group 4 codes are a corrupt file like data cut short.
                EXPECT_EQ(caught.message, "Corrupt image file");
                EXPECT_EQ(caught.code, 8);
            }
        }
        EXPECT_EQ(failedAt, damaged * 64) << "strip " << damaged;
    }
}

TEST_F(Ig4Codec, AStripThatEndsEarlyIsACorruptFile)
{
    Ig4Layout layout;
    // 40 rows fit in one strip of 64, so the end of data is also the end of the only strip.
    layout.rows = 40;
    // The strip holds 40 rows coded, but the table says it ends after a few bytes.
    layout.editOffsets = [](std::vector<std::uint32_t>& offsets, std::uint32_t& end) { end = offsets[0] + 6; };
    auto f = frame(write(buildIg4(layout)));
    // Opening still succeeds. A Group 4 row takes at least one bit, so 40 rows need 5 bytes or
    // more, and the 6 claimed here are not too few by that measure.
    ASSERT_NE(f, nullptr);
    std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
    Imgo::DataBuffer row(it->bytesPerRow());
    it->start();
    try {
        // The strip is decoded as a whole when its first row is asked for, so the missing data
        // show up at row 0 and not at some later row.
        it->getRow(row);
        FAIL() << "a strip cut short decoded";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(e->getExceptionType(), Imgo::FormatCodecException::CorruptFile);
        // The exception is thrown as a pointer, and whoever catches it has to delete it.
        delete e;
    }
}

// The refusal comes from openFrame, which returns null instead of throwing; openImage still hands
// out a reader for each of these files.
TEST_F(Ig4Codec, UnsoundLayoutsAreRefused)
{
    // Two cases fall just short of the 1000 rows: 15 strips of 64 rows cover 960, and 16 strips of
    // 62 rows cover 992.
    const struct {
        const char* what;
        std::function<void(Ig4Layout&)> change;
    } cases[] = {
        {"no end-of-data entry", [](Ig4Layout& s) { s.endEntry = false; }},
        {"no strip table", [](Ig4Layout& s) { s.tableEntry = false; }},
        {"strip count 0", [](Ig4Layout& s) { s.stripCount = 0; }},
        {"strip count 257", [](Ig4Layout& s) { s.stripCount = 257; }},
        {"strip count 15 for 1000 rows", [](Ig4Layout& s) { s.stripCount = 15; }},
        {"rows per strip 0", [](Ig4Layout& s) { s.tableRowsPerStrip = 0; }},
        {"rows per strip -1", [](Ig4Layout& s) { s.tableRowsPerStrip = -1; }},
        {"strips cover too few rows", [](Ig4Layout& s) { s.tableRowsPerStrip = 62; }},
        {"offsets out of order", [](Ig4Layout& s) {
             // Strip 3 now starts behind strip 4, which would give it a negative length.
             s.editOffsets = [](std::vector<std::uint32_t>& o, std::uint32_t&) { std::swap(o[3], o[4]); };
         }},
        {"first strip inside the header", [](Ig4Layout& s) {
             // The header fills bytes 0 to 3, so offset 2 lies within it.
             s.editOffsets = [](std::vector<std::uint32_t>& o, std::uint32_t&) { o[0] = 2; };
         }},
        {"end of data inside the trailer", [](Ig4Layout& s) {
             s.editOffsets = [](std::vector<std::uint32_t>&, std::uint32_t& end) { end = 0xFFFFFF00u; };
         }},
        {"strip too small for its rows", [](Ig4Layout& s) {
             // Leaves strip 1 with 7 bytes, or 56 bits, for its 64 rows, less than the one bit a
             // row that Group 4 needs at the least.
             s.editOffsets = [](std::vector<std::uint32_t>& o, std::uint32_t&) { o[2] = o[1] + 7; };
         }},
    };
    for (const auto& c : cases) {
        Ig4Layout layout;
        c.change(layout);
        auto read = open(write(buildIg4(layout)));
        ASSERT_NE(read, nullptr) << c.what;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> f(read->openFrame(0));
        EXPECT_EQ(f, nullptr) << c.what;
    }
    // The untouched file opens, so each refusal above is the change's.
    auto read = open(write(buildIg4({})));
    EXPECT_NE(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read->openFrame(0)), nullptr);
    // The file holds a single image, so index 1 gives null as well.
    EXPECT_EQ(std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read->openFrame(1)), nullptr);
}

// The order is part of the check, as the properties are picked by index. The default layout has no
// edit blocks, hence exactly three.
TEST_F(Ig4Codec, TheInformationRecordGivesCorrelationDensityAndForeground)
{
    auto f = frame(write(buildIg4({})));
    ASSERT_NE(f, nullptr);
    const auto properties = propertiesOf(f->newPropertySetIterator());
    ASSERT_EQ(properties.size(), 3u);
    const auto* correlation = dynamic_cast<const Ig4Correlation*>(properties[0].get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d point;
    correlation->getInsertionPoint(point);
    EXPECT_EQ(point.x, 10.5);
    EXPECT_EQ(point.y, -20.25);
    Imgo::Vector2d scale, resolution;
    correlation->getScale(scale);
    correlation->getResolution(resolution);
    EXPECT_EQ(scale.x, 2.0);
    // Resolution is the inverse of the density, in inches per pixel. 1/300 has no exact binary
    // form, so it is compared with a tolerance, unlike 10.5 or 2.0.
    EXPECT_DOUBLE_EQ(resolution.x, 1.0 / 300.0);
    EXPECT_DOUBLE_EQ(resolution.y, 1.0 / 300.0);
    Imgo::FormatCodecCorrelation::Units units{};
    correlation->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Inches);

    const auto* density = dynamic_cast<const Ig4Density*>(properties[1].get());
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(density->getValues(x, y));
    EXPECT_EQ(x, 300.0);
    EXPECT_EQ(density->valueForm(), 2);

    const auto* color = dynamic_cast<const Ig4ForegroundColor*>(properties[2].get());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getIg4PropertyId(), Ig4FormatCodec::ForegroundColorId);
    EXPECT_EQ(color->getColor().pixelType, Imgo::DataModelAttributes::PixelBitonal);
    EXPECT_EQ(color->getColor().value[0], 0xFF);  // the low byte of 0x1FF
    EXPECT_EQ(color->getType(), Imgo::FormatCodecColorProperty::Foreground);
}

TEST_F(Ig4Codec, TheTrailerCorrelationComesBeforeTheSideFiles)
{
    const std::string path = write(buildIg4({}));
    // Swaps the last three characters, so image0.ig4 gets the side file image0.i4w.
    const std::string world = path.substr(0, path.size() - 3) + "i4w";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the frame is opened.
    std::ofstream(world) << "1\n0\n0\n-1\n500\n600\n";
    auto f = frame(path);
    ASSERT_NE(f, nullptr);
    const auto properties = propertiesOf(f->newPropertySetIterator());
    int correlations = 0;
    for (const auto& p : properties)
        correlations += p->getIdentifier() == Imgo::FormatCodecPropertyInterface::Correlation;
    ASSERT_EQ(correlations, 2) << "the world file was not read";

    // Asking by identifier yields the first match. An x of 10.5 shows that it came from the
    // trailer, as the world file says 500.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> first(f->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
    const auto* correlation = dynamic_cast<const Ig4Correlation*>(first.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d point;
    correlation->getInsertionPoint(point);
    EXPECT_EQ(point.x, 10.5);

    Imgo::StringBuffer name;
    ASSERT_TRUE(Ig4FormatCodec::getIg4PropertyName(Ig4FormatCodec::ForegroundColorId, name));
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> byName(f->getProperty(name));
    EXPECT_NE(dynamic_cast<const Ig4ForegroundColor*>(byName.get()), nullptr);
    // Every property the frame offers is found again by its name, in any encoding.
    for (const auto& p : properties) {
        const std::string text = Imgo::toUtf8(p->getName());
        SCOPED_TRACE(text);
        for (const Imgo::StringBuffer& asked : {Imgo::makeStringBuffer(text, Imgo::StringBuffer::Ascii),
                                                Imgo::makeStringBuffer(text, Imgo::StringBuffer::Utf8),
                                                Imgo::makeStringBuffer(Imgo::toUtf16(p->getName()))}) {
            std::unique_ptr<Imgo::FormatCodecPropertyInterface> found(f->getProperty(asked));
            ASSERT_NE(found, nullptr);
            // Compares names, not objects: getProperty returns an object that the caller owns.
            EXPECT_EQ(Imgo::toUtf8(found->getName()), text);
        }
    }
    EXPECT_EQ(f->getProperty(Imgo::AsciiStringBuffer("No such property")), nullptr);
}

// Density is not reported as supported although a frame does offer an Ig4Density, and Custom needs
// a name to be accepted.
TEST_F(Ig4Codec, SupportedPropertiesAndPropertyNames)
{
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Density, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, nullptr));
    // Ids 1 to 7 are the whole range; 0 and 8 are refused below.
    for (int id = 1; id <= 7; ++id) {
        Imgo::StringBuffer name;
        ASSERT_TRUE(Ig4FormatCodec::getIg4PropertyName(id, name)) << id;
        EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &name)) << id;
        // Names compare by their text, whatever encoding carries it.
        for (const auto type : {Imgo::StringBuffer::Ascii, Imgo::StringBuffer::Utf8, Imgo::StringBuffer::MultiByte}) {
            Imgo::StringBuffer narrow = Imgo::makeStringBuffer(Imgo::toUtf8(name), type);
            EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &narrow)) << id;
        }
    }
    // Filled beforehand to show that a refused id leaves the caller's buffer as it was.
    Imgo::StringBuffer untouched = Imgo::makeStringBuffer(u"kept");
    EXPECT_FALSE(Ig4FormatCodec::getIg4PropertyName(8, untouched));
    EXPECT_FALSE(Ig4FormatCodec::getIg4PropertyName(0, untouched));
    EXPECT_EQ(Imgo::toUtf8(untouched), "kept");
    Imgo::StringBuffer density;
    Imgo::loadCodecText(6120, density);
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Custom, &density));

    // The dot may be left out, but case matters.
    EXPECT_TRUE(codec_.isExtensionMatch(".ig4"));
    EXPECT_TRUE(codec_.isExtensionMatch("ig4"));
    EXPECT_FALSE(codec_.isExtensionMatch("IG4"));
    EXPECT_EQ(codec_.codecCapability(), Imgo::ImageFormatCodec::Reads);
    EXPECT_EQ(codec_.writeImage(), nullptr);
    // A reader names no file valid, not even a fresh one in a folder that exists.
    EXPECT_FALSE(codec_.isValidFileName(fileAt(files_.path("fresh.ig4"))));
}

}  // namespace

namespace {

TEST(Ig4RlcRegistration, TheBuiltInTableMakesBothCodecs)
{
    using Library = ImgoFormatCodecLibrary;
    std::unique_ptr<Imgo::ImageFormatCodec> ig4(Library::createImageFormatCodec(Library::Ig4));
    std::unique_ptr<Imgo::ImageFormatCodec> rlc(Library::createImageFormatCodec(Library::Rlc));
    // The library returns base pointers, so the casts prove which codec was made.
    EXPECT_NE(dynamic_cast<Ig4FormatCodec*>(ig4.get()), nullptr);
    EXPECT_NE(dynamic_cast<RlcFormatCodec*>(rlc.get()), nullptr);
    for (Imgo::ImageFormatCodec* codec : {ig4.get(), rlc.get()}) {
        unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
        codec->getLibVersionInfo(major, minor, b1, b2, b3);
        // Compared as one list, so a failure prints all five numbers together.
        EXPECT_EQ(std::vector<unsigned int>({major, minor, b1, b2, b3}), std::vector<unsigned int>({1, 0, 117, 0, 5}));
    }
}

}  // namespace
