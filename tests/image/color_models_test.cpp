// Colour models: construction rules, queries, pixel types, equality, clones and the
// palette and bitonal entry errors.
#include <gtest/gtest.h>

#include <memory>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/color_test_support.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorTest::catchModel;

namespace {

// One row of the constructor table. The expected values are plain ints, so a query that returns a
// renumbered enumerator fails as well as one that returns the wrong enumerator.
struct ModelFacts {
    const char* name;
    std::shared_ptr<DataModel> model;
    // Rows fill these by position, so their order must match the table: 1, 3, 3, 32, 9, 1, 0 reads
    // as type 1, data type 3, pixel size code 3, 32 bits used, pixel type 9, order 1, bit fields
    // 0. bitsPerPixel is a code and not a bit count: the row built with Bits64 expects 4.
    int type, dataType, bitsPerPixel, bitsUsed, pixelType, order, fields;
};

// Takes its arguments by value, so an array such as sixteen decays to a pointer before it reaches
// the constructor. A literal 0 arrives as an int and can no longer stand for a null pointer.
template <class M, class... A>
std::shared_ptr<DataModel> make(A... args)
{
    return std::make_shared<M>(args...);
}

// Comparisons through the base, as the toolkit compares models (both operators, since
// operator!= is virtual too and must stay the negation).
bool same(const DataModel& a, const DataModel& b) { return (a == b) && !(a != b); }
// Not the plain negation of same(): if == and != ever gave the same answer, both helpers would
// return false and either expectation would fail.
bool differ(const DataModel& a, const DataModel& b) { return (a != b) && !(a == b); }

}  // namespace

TEST(ColorModelsTest, ConstructorsAndQueries)
{
    // These colours are declared before the table, so they outlive the models built from pointers
    // to them.
    const RgbColor red{255, 0, 0, 255};
    RgbColor sixteen[16];
    for (RgbColor& e : sixteen)
        e = red;
    // Bit counts a class does not support are replaced and not rejected: RgbModel(27) reports 32
    // used bits, RgbModel16f(50) reports 64, and RgbGrayModel16i reports 16 for both 20 and 8 but
    // keeps 12. The four-argument RgbModel keeps its 40 as given.
    const ModelFacts cases[] = {
        {"RgbModel()", make<RgbModel>(), 1, 3, 3, 32, 9, 1, 0},
        {"RgbModel(27)", make<RgbModel>(27), 1, 3, 3, 32, 9, 1, 0},
        {"RgbModel(24)", make<RgbModel>(24), 1, 3, 3, 24, 9, 1, 0},
        {"RgbModel(Channels 0, order 1)", make<RgbModel>(RMA::RgbChannels, DMA::OrderRGBA), 1, 3, 3, 24, 9, 1, 0},
        {"RgbModel(Channels 0, order 2)", make<RgbModel>(RMA::RgbChannels, DMA::OrderBGRA), 1, 3, 3, 24, 10, 2, 0},
        {"RgbModel(Channels 7, order 1)", make<RgbModel>(RMA::Channels(7), DMA::OrderRGBA), 1, 3, 3, 32, 9, 1, 0},
        {"RgbModel(4 args)", make<RgbModel>(RMA::RgbChannels, DMA::OrderBGRA, DMA::Bits64, 40), 1, 3, 4, 40, 10, 2, 0},
        {"RgbGrayModel()", make<RgbGrayModel>(), 3, 3, 1, 8, 7, 1, 0},
        {"BitonalModel()", make<BitonalModel>(), 4, 3, 0, 1, 6, 1, 0},
        {"BitonalModel(1, red)", make<BitonalModel>(1, &red), 4, 3, 0, 1, 6, 1, 0},
        {"RgbPaletteModel(16)", make<RgbPaletteModel>(16), 2, 3, 1, 8, 8, 1, 0},
        {"RgbPaletteModel(1)", make<RgbPaletteModel>(1), 2, 3, 1, 2, 8, 1, 0},
        {"RgbPaletteModel(4, 16, e)", make<RgbPaletteModel>(4, 16, sixteen), 2, 3, 1, 4, 8, 1, 0},
        {"RgbPaletteModel(8, order 2, e)", make<RgbPaletteModel>(8, DMA::OrderBGRA, sixteen), 2, 3, 1, 8, 8, 2, 0},
        {"RgbModel5b()", make<RgbModel5b>(), 5, 7, 2, 16, 15, 2, 1},
        {"RgbModel5b(1, 1, 2)", make<RgbModel5b>(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields565), 5, 7, 2, 16, 14, 1, 2},
        {"RgbModel10()", make<RgbModel10>(), 6, 3, 3, 32, 16, 1, 0},
        {"RgbModel10(31)", make<RgbModel10>(31), 6, 3, 3, 32, 16, 1, 0},
        {"RgbModel10(30)", make<RgbModel10>(30), 6, 3, 3, 30, 16, 1, 0},
        {"RgbModel10(Channels 0, order 2)", make<RgbModel10>(RMA::RgbChannels, DMA::OrderBGRA), 6, 3, 3, 30, 17, 2, 0},
        {"RgbModel16i()", make<RgbModel16i>(), 7, 3, 4, 48, 18, 1, 0},
        {"RgbModel16i(64)", make<RgbModel16i>(64), 7, 3, 4, 64, 18, 1, 0},
        {"RgbModel16i(Channels 1, order 2)", make<RgbModel16i>(RMA::RgbaChannels, DMA::OrderBGRA), 7, 3, 4, 64, 19, 2, 0},
        {"RgbModel16f()", make<RgbModel16f>(), 8, 5, 4, 64, 20, 1, 0},
        {"RgbModel16f(50)", make<RgbModel16f>(50), 8, 5, 4, 64, 20, 1, 0},
        {"RgbModel16f(Channels 0, order 2)", make<RgbModel16f>(RMA::RgbChannels, DMA::OrderBGRA), 8, 5, 4, 48, 21, 2, 0},
        {"RgbModel32f()", make<RgbModel32f>(), 9, 6, 5, 128, 22, 1, 0},
        {"RgbModel32f(100)", make<RgbModel32f>(100), 9, 6, 5, 128, 22, 1, 0},
        {"RgbModel32f(96)", make<RgbModel32f>(96), 9, 6, 5, 96, 22, 1, 0},
        {"RgbModel32f(Channels 1, order 2)", make<RgbModel32f>(RMA::RgbaChannels, DMA::OrderBGRA), 9, 6, 5, 128, 23, 2, 0},
        {"RgbGrayModel16i()", make<RgbGrayModel16i>(), 10, 3, 2, 16, 11, 0, 0},
        {"RgbGrayModel16i(4, 12)", make<RgbGrayModel16i>(DMA::SignedInteger, 12), 10, 4, 2, 12, 11, 0, 0},
        {"RgbGrayModel16i(3, 20)", make<RgbGrayModel16i>(DMA::UnsignedInteger, 20), 10, 3, 2, 16, 11, 0, 0},
        {"RgbGrayModel16i(3, 8)", make<RgbGrayModel16i>(DMA::UnsignedInteger, 8), 10, 3, 2, 16, 11, 0, 0},
        {"RgbGrayModel16f()", make<RgbGrayModel16f>(), 11, 5, 2, 16, 12, 0, 0},
        {"RgbGrayModel32f()", make<RgbGrayModel32f>(), 12, 6, 3, 32, 13, 0, 0},
        {"RgbGrayModel32i()", make<RgbGrayModel32i>(), 13, 3, 3, 32, 24, 0, 0},
        {"RgbGrayModel32i(3, 12)", make<RgbGrayModel32i>(DMA::UnsignedInteger, 12), 13, 3, 3, 32, 24, 0, 0},
        {"RgbGrayModel32i(4, 20)", make<RgbGrayModel32i>(DMA::SignedInteger, 20), 13, 4, 3, 20, 24, 0, 0},
        {"RgbGrayModel32i(3, 32)", make<RgbGrayModel32i>(DMA::UnsignedInteger, 32), 13, 3, 3, 32, 24, 0, 0},
    };
    for (const ModelFacts& c : cases) {
        // All rows share the same expectations, so a failure's line number alone would not tell
        // which constructor call broke.
        SCOPED_TRACE(c.name);
        const DataModel& m = *c.model;
        EXPECT_EQ(m.dataModelType(), c.type);
        EXPECT_EQ(m.dataType(), c.dataType);
        EXPECT_EQ(m.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(m.bitsUsedPerPixel(), c.bitsUsed);
        EXPECT_EQ(m.pixelType(), c.pixelType);
        EXPECT_EQ(m.channelOrder(), c.order);
        EXPECT_EQ(m.bitFields(), c.fields);
        // A cast across to the interface: it works only if the model's own class implements it,
        // since DataModel does not, as the check after the loop shows.
        EXPECT_NE(dynamic_cast<const ColorModelInterface*>(&m), nullptr);

        // A clone is a model of the same class that compares equal and keeps every query.
        std::unique_ptr<DataModel> copy(m.clone());
        // typeid of a dereferenced polymorphic object gives its dynamic class, so a model that
        // merely inherited clone() from a parent class would fail here.
        EXPECT_EQ(typeid(*copy), typeid(m));
        EXPECT_TRUE(*copy == m);
        EXPECT_FALSE(*copy != m);
        // Equality cannot vouch for all of these: RgbGrayModel16i ignores the data type and
        // RgbModel5b ignores the bit fields when comparing, so a clone that lost them would still
        // compare equal.
        EXPECT_EQ(copy->dataType(), c.dataType);
        EXPECT_EQ(copy->bitsUsedPerPixel(), c.bitsUsed);
        EXPECT_EQ(copy->channelOrder(), c.order);
        EXPECT_EQ(copy->bitFields(), c.fields);
        EXPECT_EQ(copy->defaultTileSize(), m.defaultTileSize());
    }
    // The counter-example: a generic DataModel with 8-bit unsigned samples is no colour model, so
    // the cast in the loop does tell the two kinds apart.
    const std::shared_ptr<DataModel> generic = make<DataModel>(DMA::UnsignedInteger, DMA::Bits8, 8);
    EXPECT_EQ(dynamic_cast<const ColorModelInterface*>(generic.get()), nullptr);
}

TEST(ColorModelsTest, InvalidChannelOrdersThrowTheModelsMessage)
{
    struct Case {
        const char* message;
        // Construction is put off into a callable so that it runs inside catchModel's try block. A
        // model built directly in the table would throw before the loop began.
        std::function<void()> build;
    } cases[] = {
        {"RgbModel::constructor invalid channel order", [] { RgbModel(RMA::RgbChannels, DMA::ChannelOrder(3)); }},
        {"RgbModel::constructor invalid channel order",
         [] { RgbModel(RMA::RgbaChannels, DMA::OrderNotApplicable, DMA::Bits32, 32); }},
        {"RgbModel5b::constructor invalid channel order",
         [] { RgbModel5b(RMA::RgbaChannels, DMA::ChannelOrder(3), DMA::BitFields555); }},
        {"RgbModel10::constructor invalid channel order", [] { RgbModel10(RMA::RgbaChannels, DMA::ChannelOrder(0)); }},
        {"RgbModel16i::constructor invalid channel order", [] { RgbModel16i(RMA::RgbaChannels, DMA::ChannelOrder(3)); }},
        {"RgbModel16f::constructor invalid channel order", [] { RgbModel16f(RMA::RgbChannels, DMA::ChannelOrder(-1)); }},
        {"RgbModel32f::constructor invalid channel order", [] { RgbModel32f(RMA::RgbaChannels, DMA::ChannelOrder(3)); }},
    };
    for (const Case& c : cases) {
        const auto caught = catchModel(c.build);
        EXPECT_TRUE(caught.thrown) << c.message;
        EXPECT_EQ(caught.message, c.message);
        // catchModel changes the code only for palette and bitonal exceptions. It is also -1 when
        // nothing was thrown, which is why thrown is checked separately.
        EXPECT_EQ(caught.code, -1);  // a plain IMGOException
    }
}

TEST(ColorModelsTest, EqualityRules)
{
    const RgbModel order1(RMA::RgbaChannels, DMA::OrderRGBA), order2(RMA::RgbaChannels, DMA::OrderBGRA);
    EXPECT_TRUE(differ(order1, order2));
    // The order is 1 on both sides, so the 32 against 24 used bits make the difference.
    EXPECT_TRUE(differ(order1, RgbModel(24)));
    // The pixel size is not compared, bits used and order are.
    EXPECT_TRUE(same(order1, RgbModel(RMA::RgbaChannels, DMA::OrderRGBA, DMA::Bits64, 32)));
    // Models of other types never equal an RGB model, even with equal sizes.
    EXPECT_TRUE(differ(RgbModel(), RgbModel10()));
    // This pair is compared both ways round because the virtual operator is chosen by the left
    // operand, so each class's own version has to reject the other.
    EXPECT_TRUE(differ(RgbGrayModel(), BitonalModel()));
    EXPECT_TRUE(differ(BitonalModel(), RgbGrayModel()));
    EXPECT_TRUE(differ(RgbGrayModel(), RgbPaletteModel(256)));

    RgbGrayModel gray;
    gray.setTransparent(3);
    EXPECT_TRUE(same(gray, RgbGrayModel()));  // alpha tables are not compared

    // Packed: bit fields are not compared, order is.
    EXPECT_TRUE(RgbModel5b(RMA::RgbChannels, DMA::OrderRGBA, DMA::BitFields565) ==
                RgbModel5b(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields565));
    EXPECT_TRUE(RgbModel5b(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555) ==
                RgbModel5b(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields565));
    // The default RgbModel5b has order 2 and the other has order 1. The order decides, as bit
    // fields play no part.
    EXPECT_TRUE(differ(RgbModel5b(), RgbModel5b(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555)));
    EXPECT_TRUE(differ(RgbModel10(RMA::RgbaChannels, DMA::OrderBGRA), RgbModel10()));

    // Wide: type, bits used and order.
    EXPECT_TRUE(differ(RgbModel16i(), RgbModel16i(64)));
    // Both sides use 64 bits, so only the order separates them.
    EXPECT_TRUE(differ(RgbModel16f(), RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA)));
    // Both report 64 used bits and order 1, which leaves the model type as the only difference.
    EXPECT_TRUE(differ(RgbModel16i(64), RgbModel16f(64)));
    // The default constructor and the channels constructor both arrive at 128 used bits and order
    // 1.
    EXPECT_TRUE(same(RgbModel32f(), RgbModel32f(RMA::RgbaChannels, DMA::OrderRGBA)));

    // High-precision gray: DataType is not compared.
    EXPECT_TRUE(same(RgbGrayModel16i(DMA::UnsignedInteger, 12), RgbGrayModel16i(DMA::SignedInteger, 12)));
    EXPECT_TRUE(differ(RgbGrayModel16i(DMA::UnsignedInteger, 12), RgbGrayModel16i()));
    // Both have 32 used bits and order 0, so this holds only if the model type is compared.
    EXPECT_TRUE(differ(RgbGrayModel32i(), RgbGrayModel32f()));
    EXPECT_TRUE(same(RgbGrayModel16f(), RgbGrayModel16f()));
}

TEST(ColorModelsTest, IsRgb)
{
    // Types 5 to 9 are the packed and wide RGB classes of the constructor table. Palette (2),
    // 8-bit gray (3), bitonal (4) and the high-precision grays (10 to 13) must answer false.
    for (int type = 0; type <= 13; ++type)
        EXPECT_EQ(RgbModel::isRgb(DMA::DataModelType(type)), type == 1 || (type >= 5 && type <= 9)) << type;
}

TEST(ColorModelsTest, GrayAlphaTableAndClone)
{
    RgbGrayModel gray;
    for (int v = 0; v < 256; ++v)
        ASSERT_TRUE(gray.isOpaque(static_cast<unsigned char>(v)));
    gray.setTransparent(0);
    // An alpha between 0 and 255 is neither opaque nor transparent, so both queries are expected
    // to be false for 9.
    gray.setAlpha(9, 77);
    EXPECT_TRUE(gray.isTransparent(0));
    EXPECT_FALSE(gray.isOpaque(9));
    EXPECT_FALSE(gray.isTransparent(9));
    // The alpha values are read back one by one because operator== ignores them and would not
    // notice a clone with a fresh table.
    std::unique_ptr<DataModel> copy(gray.clone());
    const auto& g = dynamic_cast<const RgbGrayModel&>(*copy);
    EXPECT_EQ(g.alpha(0), 0);
    EXPECT_EQ(g.alpha(9), 77);
    EXPECT_EQ(g.alpha(10), 255);
    gray.setOpaque(0);
    EXPECT_EQ(gray.alpha(0), 255);
}

TEST(ColorModelsTest, BitonalEntries)
{
    const RgbColor red{255, 0, 0, 255}, blue{0, 0, 255, 128};
    const RgbColor two[2] = {red, blue};
    RgbColor out[2] = {};

    BitonalModel none;
    EXPECT_EQ(none.numEntries(), 0);
    // A zero count or a null pointer leaves the model without entries, just like the default
    // constructor.
    EXPECT_EQ(BitonalModel(0, &red).numEntries(), 0);
    EXPECT_EQ(BitonalModel(1, nullptr).numEntries(), 0);

    // A single colour is completed to a pair, and the added second entry is opaque white.
    // RgbPaletteModel pads with gray 128 instead.
    BitonalModel one(1, &red);
    ASSERT_EQ(one.numEntries(), 2);
    one.getEntries(2, out);
    EXPECT_EQ(out[0], red);
    EXPECT_EQ(out[1], (RgbColor{255, 255, 255, 255}));

    // The count of 5 is cut to 2. The array has just two elements, so the constructor must not
    // read as many as it was told.
    BitonalModel pair(5, two);
    pair.setTransparent(0);
    pair.setAlpha(1, 40);
    std::unique_ptr<DataModel> copy(pair.clone());
    const auto& b = dynamic_cast<const BitonalModel&>(*copy);
    ASSERT_EQ(b.numEntries(), 2);
    b.getEntries(2, out);
    EXPECT_EQ(out[0], red);
    EXPECT_EQ(out[1], blue);
    EXPECT_EQ(b.alpha(0), 0);
    EXPECT_EQ(b.alpha(1), 40);

    // Asking for more entries than there are throws, and copies nothing.
    RgbColor guard[3] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    // The model has two entries and three are asked for. The check has to come before the copying,
    // or guard[0] would already be overwritten.
    auto caught = catchModel([&] { one.getEntries(3, guard); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Attempt to get invalid palette entries");
    EXPECT_EQ(caught.code, 0);
    EXPECT_EQ(guard[0], (RgbColor{1, 2, 3, 4}));
    caught = catchModel([&] { none.getEntries(1, guard); });
    EXPECT_TRUE(caught.thrown);
    // Counts of zero and below are accepted even by a model without entries.
    EXPECT_FALSE(catchModel([&] { none.getEntries(0, guard); }).thrown);
    EXPECT_FALSE(catchModel([&] { none.getEntries(-2, guard); }).thrown);
}

TEST(ColorModelsTest, PaletteConstructionRules)
{
    RgbColor entries[300];
    // Red rises while green falls, so the first 256 colours all differ and a shifted copy would
    // show. At i = 256 red wraps to 0 and green is 255 again, the same colour as entry 0.
    for (int i = 0; i < 300; ++i)
        entries[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i % 256), 7, 255};
    const RgbColor c{10, 20, 30, 40};
    RgbColor out[256];

    // A palette has at least two entries: the missing one is added as opaque gray 128, and the
    // bits used come out as 2.
    const RgbPaletteModel single(1, &c);
    EXPECT_EQ(single.numEntries(), 2);
    EXPECT_EQ(single.bitsUsedPerPixel(), 2);
    single.getEntries(0, 2, out);
    EXPECT_EQ(out[0], c);
    EXPECT_EQ(out[1], (RgbColor{128, 128, 128, 255}));

    // With only a count, the size is held to 256 and all entries start as opaque black.
    const RgbPaletteModel big(300);
    EXPECT_EQ(big.numEntries(), 256);
    EXPECT_EQ(big.bitsUsedPerPixel(), 8);
    big.getEntries(0, 256, out);
    for (const RgbColor& e : out)
        ASSERT_EQ(e, (RgbColor{0, 0, 0, 255}));
    EXPECT_EQ(RgbPaletteModel(0).numEntries(), 2);
    EXPECT_EQ(RgbPaletteModel(0).bitsUsedPerPixel(), 2);

    struct Case {
        // With explicit bits, those bits are reported unchanged and limit the entries to 2^bits: 2
        // bits with 16 colours keep 4, and 8 bits with 300 keep 256. The minimum of two still
        // applies, so 6 bits with one colour give 2 entries.
        int bits, count, entries, bitsUsed;
    } cases[] = {{4, 16, 16, 4}, {2, 16, 4, 2}, {8, 300, 256, 8}, {3, 5, 5, 3}, {1, 1, 2, 1}, {6, 1, 2, 6}};
    for (const Case& k : cases) {
        const RgbPaletteModel p(k.bits, k.count, entries);
        EXPECT_EQ(p.numEntries(), k.entries) << k.bits << "/" << k.count;
        EXPECT_EQ(p.bitsUsedPerPixel(), k.bitsUsed) << k.bits << "/" << k.count;
        p.getEntries(0, p.numEntries(), out);
        // With two or more colours the last kept entry must come from the source array. With one,
        // slot 1 is the gray padding.
        if (k.count >= 2)
            EXPECT_EQ(out[k.entries - 1], entries[k.entries - 1]);
        else
            EXPECT_EQ(out[1], (RgbColor{128, 128, 128, 255}));
    }
    const RgbPaletteModel kept(300, entries);
    EXPECT_EQ(kept.numEntries(), 256);
    // The first argument is the palette index to start from. The output is still filled from its
    // own element 0.
    kept.getEntries(255, 1, out);
    EXPECT_EQ(out[0], entries[255]);
    const RgbPaletteModel ordered(1, DMA::OrderBGRA, &c);
    EXPECT_EQ(ordered.numEntries(), 2);
    EXPECT_EQ(ordered.channelOrder(), DMA::OrderBGRA);
}

TEST(ColorModelsTest, PaletteEntryRangesAndAlpha)
{
    const RgbColor in[2] = {{1, 1, 1, 255}, {2, 2, 2, 255}};
    const RgbColor start[2] = {{9, 9, 9, 255}, {8, 8, 8, 255}};
    RgbPaletteModel twoBit(2, 2, start);
    // The limits below rest on this: 2 bits give 4 writable slots, of which 2 are entries.
    ASSERT_EQ(twoBit.bitsUsedPerPixel(), 2);

    // Indexes up to 2^bits used may be written; the entry count does not change.
    EXPECT_FALSE(catchModel([&] { twoBit.setEntries(2, 2, in); }).thrown);
    EXPECT_EQ(twoBit.numEntries(), 2);

    // 3 + 2 = 5 goes past the 4 slots, whereas the call before it ended exactly at 4.
    auto caught = catchModel([&] { twoBit.setEntries(3, 2, in); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Attempt to set invalid palette entries");
    EXPECT_EQ(caught.code, 0);
    EXPECT_TRUE(catchModel([&] { twoBit.setEntries(-1, 1, in); }).thrown);
    // 1 + 0x7FFFFFFF does not fit in an int, so the range check must reject this without relying
    // on that sum.
    EXPECT_TRUE(catchModel([&] { twoBit.setEntries(1, 0x7FFFFFFF, in); }).thrown);

    RgbColor out[2] = {};
    twoBit.getEntries(0, 2, out);
    EXPECT_EQ(out[0], start[0]);  // nothing written by the failed calls
    // Reads are limited by the entry count and not by the slots: 1 + 2 = 3 exceeds 2 entries,
    // although slots 2 and 3 were written above.
    caught = catchModel([&] { twoBit.getEntries(1, 2, out); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Attempt to get invalid palette entries");
    EXPECT_EQ(caught.code, 0);
    EXPECT_TRUE(catchModel([&] { twoBit.getEntries(-1, 1, out); }).thrown);

    // Entry transparency inside and outside the palette.
    twoBit.setTransparent(1);
    EXPECT_TRUE(twoBit.isTransparent(1));
    EXPECT_TRUE(twoBit.isOpaque(0));
    EXPECT_FALSE(twoBit.isTransparent(-1));
    // Outside the entries both queries answer false, so one cannot be used as the negation of the
    // other.
    EXPECT_FALSE(twoBit.isTransparent(twoBit.numEntries()));
    EXPECT_FALSE(twoBit.isOpaque(twoBit.numEntries()));
    twoBit.setTransparent(5);  // outside the entries: no effect
    // Index 5 is past the two entries but inside the alpha table, so it reads the untouched
    // default of 255.
    EXPECT_EQ(twoBit.alpha(5), 255);
    // Out-of-table alpha indexes read 0 and are not written.
    EXPECT_EQ(twoBit.alpha(-1), 0);
    EXPECT_EQ(twoBit.alpha(256), 0);
    twoBit.setAlpha(256, 3);
    twoBit.setAlpha(-7, 3);
    // setAlpha is bounded by the table and not by the entries, so index 200 is stored even in a
    // palette of two, where setTransparent(5) did nothing.
    twoBit.setAlpha(200, 3);
    EXPECT_EQ(twoBit.alpha(200), 3);
}

TEST(ColorModelsTest, PaletteNearestColorIndex)
{
    RgbColor entries[16];
    for (int i = 0; i < 16; ++i)
        entries[i] = {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(i * 8), 100, 255};
    // Entry 9 repeats the colour of entry 5 with alpha 0, so an exact match exists twice and the
    // lower index has to win.
    entries[9] = entries[5];
    entries[9].alpha = 0;
    const RgbPaletteModel palette(16, entries);

    // Alpha 17 occurs in no entry. The match at 5 shows that alpha takes no part in the search.
    const RgbColor exact = {entries[5].red, entries[5].green, entries[5].blue, 17};
    EXPECT_EQ(palette.nearestColorIndex(exact), 5);
    EXPECT_EQ(palette.nearestColorIndex({0, 0, 100, 0}), 0);
    // No entry exceeds 240 in red or 120 in green and blue is constant, so the last entry is the
    // closest to white.
    EXPECT_EQ(palette.nearestColorIndex({255, 255, 255, 255}), 15);
    // Equidistant from entries 1 (16, 8) and 2 (32, 16): the earlier one wins.
    EXPECT_EQ(palette.nearestColorIndex({24, 12, 100, 255}), 1);

    // Inside this test the array hides the helper same().
    const RgbColor same[4] = {{7, 7, 7, 255}, {7, 7, 7, 0}, {7, 7, 7, 255}, {7, 7, 7, 255}};
    const RgbPaletteModel flat(4, same);
    // Every entry is equally far from the colour asked for, so the first index is returned.
    EXPECT_EQ(flat.nearestColorIndex({200, 1, 90, 255}), 0);
}

TEST(ColorModelsTest, PaletteEquality)
{
    RgbColor entries[4] = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
    // Built before the edits below. The later differences show up only because the palette keeps
    // its own copy of the colours.
    const RgbPaletteModel a(4, entries);
    entries[2].alpha = 0;
    EXPECT_TRUE(same(a, RgbPaletteModel(4, entries)));  // alpha is not compared
    entries[2].blue = 99;
    EXPECT_TRUE(differ(a, RgbPaletteModel(4, entries)));
    EXPECT_TRUE(differ(a, RgbPaletteModel(3, entries)));
    EXPECT_TRUE(differ(a, RgbPaletteModel(4, DMA::OrderBGRA, entries)));
    EXPECT_TRUE(differ(a, RgbPaletteModel(4, 4, entries)));  // bits used differ

    // The clone must carry the channel order along with the entries, since a palette with another
    // order does not compare equal.
    const RgbPaletteModel ordered(4, DMA::OrderBGRA, entries);
    std::unique_ptr<DataModel> copy(ordered.clone());
    EXPECT_TRUE(same(*copy, ordered));
    EXPECT_EQ(copy->channelOrder(), DMA::OrderBGRA);
    EXPECT_TRUE(differ(a, RgbModel()));
}
