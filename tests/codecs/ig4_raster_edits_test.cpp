// Raster-edit records of IG4 and RLC trailers: which records become edit properties,
// the values each shape takes from its record, blocks that cannot be read, and the two
// families' ids and levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/format_stream_io.h"
#include "codecs/ig4/ig4_codec.h"
#include "codecs/rlc/rlc_codec.h"
#include "codecs/ig4_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using namespace Ig4Test;
using Properties = std::vector<std::unique_ptr<Imgo::FormatCodecPropertyInterface>>;

// Feeds hand-made raster-edit records to the IG4 and RLC property iterators and checks the
// properties that come out. Records are packed into Blocks, the fixture writes these behind a
// short header with one type-5 entry each, and an iterator runs straight over the opened stream,
// with no codec object or frame in between. The adjustments of a Block are added in unsigned
// 32-bit arithmetic, so they can also make a length smaller by wrapping around. Some tests examine
// the edits inside a single property, others how many properties the entries produce.
struct Block {
    Bytes records;
    int count;
    std::uint32_t lengthAdjust = 0;  // added to the real length
    std::uint32_t offsetAdjust = 0;  // added to the real offset
};

class RasterEdits : public ::testing::Test {
protected:
    // A file holding the blocks and a trailer of that kind with one type-5 entry per block.
    std::string write(int kind, const std::vector<Block>& blocks)
    {
        Layout file;
        Bytes header;
        putBe16(header, 1);
        putBe16(header, 8);
        putBe16(header, 0);
        file.add(header);
        std::vector<Entry> entries;
        for (const Block& b : blocks) {
            const std::uint32_t at = file.add(b.records);
            // Only the entry is adjusted; the block itself is written whole and at its real place.
            // An entry can thus claim a range the file does not have.
            entries.push_back({5, at + b.offsetAdjust, std::uint32_t(b.records.size()) + b.lengthAdjust, b.count});
        }
        return files_.write("edits" + std::to_string(count_++) + (kind == ig4::Ig4Kind ? ".ig4" : ".rlc"),
                            file.finish(kind, entries));
    }

    // The properties are gathered before the stream goes out of scope, so the result must not
    // depend on the stream any more.
    Properties ig4Properties(const std::vector<Block>& blocks)
    {
        FormatStreamIo stream(fileAt(write(ig4::Ig4Kind, blocks)));
        stream.open(Imgo::DataStreamInterface::Read);
        return propertiesOf(new Ig4PropertySetIterator(stream));
    }

    // firstFrame tells the iterator whether it serves the first frame, the only one that carries
    // raster edits.
    Properties rlcProperties(const std::vector<Block>& blocks, bool firstFrame = true)
    {
        FormatStreamIo stream(fileAt(write(ig4::RlcKind, blocks)));
        stream.open(Imgo::DataStreamInterface::Read);
        return propertiesOf(new RlcPropertySetIterator(stream, -1, firstFrame));
    }

    // The members of the only raster-edits property of a one-block IG4 file.
    std::vector<const Imgo::FormatCodecPropertyInterface*> ig4Edits(const Bytes& records, int count)
    {
        // held_ owns the objects behind the returned pointers, so these are valid only until the
        // next call replaces it.
        held_ = ig4Properties({{records, count}});
        std::vector<const Imgo::FormatCodecPropertyInterface*> out;
        // An empty result can mean no single property, a property of another type, or one without
        // members. Tests that must tell these apart use ig4Properties directly.
        if (held_.size() != 1)
            return out;
        const auto* edits = dynamic_cast<const Ig4RasterEdits*>(held_[0].get());
        for (int i = 0; edits != nullptr && i < edits->getNumProperties(); ++i)
            out.push_back(edits->getProperty(i));
        return out;
    }

    ImgoTest::ScopedSession session_;
    ResourceTexts texts_;
    Files files_;
    Properties held_;

private:
    int count_ = 0;
};

Bytes join(const std::vector<Bytes>& records)
{
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Bytes 0 and 4 are not neighbours, and they come out as operations 0 and 1: the stored byte is
// translated, not passed on.
TEST_F(RasterEdits, OnlyOperationBytesZeroAndFourAreKept)
{
    const struct {
        int byte;
        bool kept;
        int op;
    } cases[] = {{0, true, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0}, {4, true, 1}, {5, false, 0}, {255, false, 0}};
    for (const auto& c : cases) {
        const auto edits = ig4Edits(editRecord(2, c.byte, {1, 2, 3}), 1);
        ASSERT_EQ(edits.size(), c.kept ? 1u : 0u) << "operation byte " << c.byte;
        if (c.kept) {
            EXPECT_EQ(dynamic_cast<const Ig4CircleEdit*>(edits[0])->operation(), c.op) << c.byte;
        }
    }
}

// The stored count decides. Each record carries the same 20 numbers, enough for ten points, so 11
// would reach beyond the data and -1 or 0 leaves nothing to draw.
TEST_F(RasterEdits, PolygonsNeedOneToTenPoints)
{
    std::vector<double> ten;
    // All the numbers differ, so swapped or shifted coordinates are noticed: point 9 is (27,
    // 28.5). Multiples of 1.5 are exact in binary, which allows plain equality.
    for (int i = 0; i < 20; ++i)
        ten.push_back(i * 1.5);
    for (const int count : {-1, 0, 1, 10, 11}) {
        const auto edits = ig4Edits(editRecord(1, 0, ten, count), 1);
        const bool kept = count >= 1 && count <= 10;
        ASSERT_EQ(edits.size(), kept ? 1u : 0u) << count << " points";
        if (!kept)
            continue;
        const auto* polygon = dynamic_cast<const Ig4PolygonEdit*>(edits[0]);
        ASSERT_NE(polygon, nullptr);
        ASSERT_EQ(polygon->numPoints(), count);
        for (int j = 0; j < count; ++j) {
            Imgo::Point2d p;
            ASSERT_TRUE(polygon->getPoint(j, p));
            EXPECT_EQ(p.x, ten[std::size_t(2 * j)]);
            EXPECT_EQ(p.y, ten[std::size_t(2 * j + 1)]);
        }
        Imgo::Point2d p;
        // The first index past the end and a negative one are both refused, even where the record
        // holds more numbers than the count uses.
        EXPECT_FALSE(polygon->getPoint(count, p));
        EXPECT_FALSE(polygon->getPoint(-1, p));
    }
}

TEST_F(RasterEdits, EachShapeTakesItsValuesFromTheRecord)
{
    // The same six numbers go into each record, at bytes 8, 16, 24, 32, 40 and 48, so a value read
    // back tells which position a shape took it from.
    const std::vector<double> v = {1, 2, 3, 4, 5, 6};
    const auto edits = ig4Edits(join({editRecord(0, 0, v), editRecord(2, 0, v), editRecord(3, 0, v),
                                      editRecord(4, 4, v), editRecord(5, 0, v), editRecord(9, 0, v)}),
                                6);
    // Skipped records leave no gap: the members keep the order of the accepted ones, so the arc is
    // at index 3.
    ASSERT_EQ(edits.size(), 4u) << "shapes 5 and 9 are skipped";

    const auto* rectangle = dynamic_cast<const Ig4RectangleEdit*>(edits[0]);
    ASSERT_NE(rectangle, nullptr);
    double a = 0, b = 0, c = 0, d = 0;
    // Position order would give 1, 2, 3, 4; the second and the fourth result change places.
    rectangle->getRectangle(a, b, c, d);
    // The record's values at 8, 32, 24 and 16, in that order.
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({1, 4, 3, 2}));
    EXPECT_EQ(rectangle->shape(), Ig4RasterEdit::Rectangle);

    const auto* circle = dynamic_cast<const Ig4CircleEdit*>(edits[1]);
    ASSERT_NE(circle, nullptr);
    Imgo::Point2d center;
    circle->getCenter(center);
    EXPECT_EQ(center.x, 1);
    EXPECT_EQ(center.y, 2);
    EXPECT_EQ(circle->radius(), 3);

    const auto* donut = dynamic_cast<const Ig4DonutEdit*>(edits[2]);
    ASSERT_NE(donut, nullptr);
    EXPECT_EQ(donut->outerRadius(), 3);
    EXPECT_EQ(donut->innerRadius(), 4);

    const auto* arc = dynamic_cast<const Ig4ArcEdit*>(edits[3]);
    ASSERT_NE(arc, nullptr);
    arc->getCenter(center);
    EXPECT_EQ(center.x, 1);
    EXPECT_EQ(std::vector<double>({arc->outerRadius(), arc->innerRadius(), arc->startAngle(), arc->endAngle()}),
              std::vector<double>({3, 4, 5, 6}));
    EXPECT_EQ(arc->operation(), Ig4RasterEdit::OperationByte4);
    EXPECT_EQ(arc->shape(), Ig4RasterEdit::Arc);
}

// Three readable entries with nothing to keep: an unknown shape, a refused operation byte and an
// empty block. Each still yields a property with no members, unlike a block that cannot be read,
// which yields none.
TEST_F(RasterEdits, AnEntryWithoutAcceptedRecordsStillAddsItsProperty)
{
    const Properties properties = ig4Properties({{editRecord(5, 0, {}), 1}, {editRecord(2, 1, {}), 1}, {{}, 0}});
    ASSERT_EQ(properties.size(), 3u);
    for (const auto& p : properties) {
        const auto* edits = dynamic_cast<const Ig4RasterEdits*>(p.get());
        ASSERT_NE(edits, nullptr);
        EXPECT_EQ(edits->getNumProperties(), 0);
    }
}

TEST_F(RasterEdits, BlocksThatCannotBeReadAddNothingAndCountsStayInsideTheBlock)
{
    // A record takes 168 bytes, 8 before the values and 20 doubles of 8, so this block has 336.
    const Bytes two = join({editRecord(2, 0, {1}), editRecord(2, 0, {2})});
    // The member count is the smaller of the stored count and the whole records within the length:
    // a count of 7 over 336 bytes gives 2, and 336 - 168 leaves 1. For 4 GiB the claimed length
    // becomes 0xFFFFFFFF; a 32-bit sum of offset and length would wrap to one less than the offset
    // and seem to lie inside the file.
    const struct {
        const char* what;
        Block block;
        int properties;
        int members;
    } cases[] = {
        {"the whole block", {two, 2}, 1, 2},
        {"a count beyond the block's records", {two, 7}, 1, 2},
        {"a length one record short", {two, 2, std::uint32_t(-168)}, 1, 1},
        {"a negative count", {two, -3}, 1, 0},
        {"a length past the end of the file", {two, 2, 0x10000}, 0, 0},
        {"a length of 4 GiB", {two, 2, 0xFFFFFFFFu - 336}, 0, 0},
        {"an offset past the end of the file", {two, 2, 0, 0x7FFFFF00u}, 0, 0},
    };
    for (const auto& c : cases) {
        const Properties properties = ig4Properties({c.block});
        ASSERT_EQ(int(properties.size()), c.properties) << c.what;
        // Without a property there is no member count to check.
        if (c.properties == 1) {
            EXPECT_EQ(dynamic_cast<const Ig4RasterEdits*>(properties[0].get())->getNumProperties(), c.members)
                << c.what;
        }
    }
}

TEST_F(RasterEdits, PolygonSettersRefuseWhatDoesNotFit)
{
    Ig4PolygonEdit polygon;
    EXPECT_EQ(polygon.numPoints(), 0);
    const Imgo::Point2d three[3] = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
    ASSERT_TRUE(polygon.setPoints(3, three));
    Imgo::Point2d eleven[11];
    EXPECT_FALSE(polygon.setPoints(11, eleven));
    EXPECT_FALSE(polygon.setPoints(0, eleven));
    EXPECT_FALSE(polygon.setPoints(2, nullptr));
    // The three refused calls (too many points, none, a null array) must leave the earlier points
    // in place.
    ASSERT_EQ(polygon.numPoints(), 3);
    Imgo::Point2d p;
    ASSERT_TRUE(polygon.getPoint(2, p));
    EXPECT_EQ(p.x, 5.0);
    // clone returns a new object owned by the caller, and the copy has to bring the points along.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> copy(polygon.clone());
    const auto* copied = dynamic_cast<const Ig4PolygonEdit*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->numPoints(), 3);
}

TEST_F(RasterEdits, TheTwoFamiliesDifferInIdsAndLevels)
{
    // One record of each shape, 0 to 4, in order. The polygon gets a count of 1, since it would be
    // dropped without a point.
    const Bytes all = join({editRecord(0, 0, {}), editRecord(1, 0, {}, 1), editRecord(2, 0, {}), editRecord(3, 0, {}),
                            editRecord(4, 0, {})});
    const Properties ig4 = ig4Properties({{all, 5}});
    const Properties rlc = rlcProperties({{all, 5}});
    ASSERT_EQ(ig4.size(), 1u);
    ASSERT_EQ(rlc.size(), 1u);
    const auto* ig4Set = dynamic_cast<const Ig4RasterEdits*>(ig4[0].get());
    const auto* rlcSet = dynamic_cast<const RlcRasterEdits*>(rlc[0].get());
    ASSERT_NE(ig4Set, nullptr);
    ASSERT_NE(rlcSet, nullptr);
    EXPECT_EQ(ig4Set->getIg4PropertyId(), Ig4FormatCodec::RasterEditsId);
    EXPECT_EQ(rlcSet->getRlcPropertyId(), RlcFormatCodec::RasterEditsId);
    EXPECT_EQ(ig4Set->getDataType(), Imgo::FormatCodecPropertyInterface::InclusiveSet);
    // The IG4 set has a level although its members have none; in the RLC family the members carry
    // the image level themselves.
    EXPECT_EQ(ig4Set->getLevel(), Imgo::FormatCodecPropertyInterface::ImageLevel);
    Imgo::StringBuffer name;
    ASSERT_TRUE(Ig4FormatCodec::getIg4PropertyName(Ig4FormatCodec::RasterEditsId, name));
    EXPECT_EQ(Imgo::toUtf8(ig4Set->getName()), Imgo::toUtf8(name));
    ASSERT_EQ(ig4Set->getNumProperties(), 5);
    ASSERT_EQ(rlcSet->getNumProperties(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto* ig4Edit = dynamic_cast<const Ig4RasterEdit*>(ig4Set->getProperty(i));
        const auto* rlcEdit = dynamic_cast<const RlcRasterEdit*>(rlcSet->getProperty(i));
        ASSERT_NE(ig4Edit, nullptr);
        ASSERT_NE(rlcEdit, nullptr);
        EXPECT_EQ(ig4Edit->shape(), i);
        // Edit ids follow the shape number without gaps, and name resources go in steps of two:
        // the IG4 arc, shape 4, has name 6110 + 8 = 6118. Inserting or reordering a shape in one
        // of these lists breaks the match.
        EXPECT_EQ(ig4Edit->getIg4PropertyId(), Ig4FormatCodec::RectangleEditId + i);
        EXPECT_EQ(rlcEdit->getRlcPropertyId(), RlcFormatCodec::RectangleEditId + i);
        EXPECT_EQ(ig4Edit->getLevel(), Imgo::FormatCodecPropertyInterface::LevelNotSet);
        EXPECT_EQ(rlcEdit->getLevel(), Imgo::FormatCodecPropertyInterface::ImageLevel);
        EXPECT_EQ(ig4Edit->getIdentifier(), Imgo::FormatCodecPropertyInterface::Custom);
        EXPECT_EQ(ig4Edit->getUsage(), Imgo::FormatCodecPropertyInterface::Read);
        EXPECT_EQ(ig4Edit->nameResourceId(), 6110u + 2u * unsigned(i));
        EXPECT_EQ(rlcEdit->nameResourceId(), 12112u + 2u * unsigned(i));
    }
    // Frames after the first carry no raster edits.
    EXPECT_TRUE(rlcProperties({{all, 5}}, false).empty());
}

}  // namespace
