// The conversion matrix, checked through the converter filters: every model's negotiation
// answers, the converter ImageFilter::connectInput inserts for every pair of models, and
// round trips through converter chains where the models lose nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <utility>

#include "image/blitter/simd_level.h"
#include "image/color/hdr_display.h"
#include "image/color/packed_rgb_converters.h"
#include "image/color/precise_gray_converters.h"
#include "image/color/rgb_converters.h"
#include "image/color/wide_rgb_converters.h"
#include "image/color_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorTest::bytesOf;
using ColorTest::CountedRows;
using ColorTest::Negotiated;
using ColorTest::Row;

namespace {

using ModelPtr = std::shared_ptr<const DataModel>;

// Builds a model of type M from its constructor arguments and returns it as a shared pointer to a
// constant DataModel, so different model types fit in one map and can be captured by steps.
template <class M, class... A>
ModelPtr model(A... args)
{
    return std::make_shared<const M>(args...);
}

// One model of each type, and the variants whose order, bits used or bit fields matter.
const std::map<std::string, ModelPtr>& models()
{
    // Built on the first call and shared by the tests after that, so the models are const and
    // references into the map stay valid. The pair tests walk this map: a model added here without
    // lines in the matrix is expected to be refused by, and to refuse, all the others.
    static const std::map<std::string, ModelPtr> all = {
        {"generic", std::make_shared<const DataModel>(DMA::UnsignedInteger, DMA::Bits8, 8)},
        {"rgb", model<RgbModel>()},
        {"rgb2", model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA)},
        {"rgb24", model<RgbModel>(24)},
        {"palette", model<RgbPaletteModel>(16)},
        {"gray", model<RgbGrayModel>()},
        {"bitonal", model<BitonalModel>()},
        {"555o2", model<RgbModel5b>()},
        {"565o1", model<RgbModel5b>(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields565)},
        {"rgb10", model<RgbModel10>()},
        {"rgb10o2", model<RgbModel10>(RMA::RgbaChannels, DMA::OrderBGRA)},
        {"rgb16i", model<RgbModel16i>()},
        {"rgb16i64o2", model<RgbModel16i>(RMA::RgbaChannels, DMA::OrderBGRA)},
        {"rgb16f", model<RgbModel16f>()},
        {"rgb16f48o2", model<RgbModel16f>(RMA::RgbChannels, DMA::OrderBGRA)},
        {"rgb32f", model<RgbModel32f>()},
        {"rgb32f96o2", model<RgbModel32f>(RMA::RgbChannels, DMA::OrderBGRA)},
        {"gray16i", model<RgbGrayModel16i>()},
        {"gray16f", model<RgbGrayModel16f>()},
        {"gray32f", model<RgbGrayModel32f>()},
        {"gray32i", model<RgbGrayModel32i>()},
    };
    return all;
}

// Uses at(), which throws on an unknown name, so a misspelt name in a test table fails instead of
// adding an empty entry.
const DataModel& named(const std::string& name) { return *models().at(name); }

// Gives null for a model that does not implement ColorModelInterface, which is why the negotiation
// test asserts on the result before calling through it.
const ColorModelInterface* colourOf(const DataModel& m) { return dynamic_cast<const ColorModelInterface*>(&m); }

// Bytes that vary from pixel to pixel, for rows of any model.
Row mixedBytes(size_t n)
{
    // 29 is odd, so the sequence goes through all 256 byte values before it repeats: byte 0 is 7,
    // byte 1 is 36, byte 8 is 239 and byte 9 wraps to 12 (268 - 256).
    Row row(n);
    for (size_t i = 0; i < n; ++i)
        row[i] = static_cast<unsigned char>((i * 29 + 7) % 256);
    return row;
}

class ColorConversionTableTest : public ::testing::Test {
protected:
    // A fixture member, so the session opens before the test body and closes after it, when the
    // locals of the body are already gone.
    ImgoTest::ScopedSession session;
};

// A colour-model side that is not a data model: nothing converts to or from it.
struct NotADataModel : ColorModelInterface {};

TEST_F(ColorConversionTableTest, NegotiationAnswersOfEveryModel)
{
    // One target or source of each type; 5-6-5 order 1 stands for type 5.
    const std::pair<int, const char*> byType[] = {
        {1, "rgb"},      {2, "palette"}, {3, "gray"},     {4, "bitonal"},  {5, "565o1"},    {6, "rgb10"},   {7, "rgb16i"},
        {8, "rgb16f"},   {9, "rgb32f"},  {10, "gray16i"}, {11, "gray16f"}, {12, "gray32f"}, {13, "gray32i"},
    };
    // The sets hold the type numbers of byType and are exact: a number left out means the model
    // must answer no. Gray's {1, 2, 4} demands yes for rgb, palette and bitonal, and no for the
    // other ten, gray itself included.
    struct Answers {
        const char* model;
        std::set<int> to;
        std::set<int> from;
    };
    // The two sides need not agree. Gray leaves 6 out of its "to" set while rgb10 has 3 in its
    // "from" set, and the pair matrix still expects gray > rgb10 to connect, through the target's
    // answer. Changing one set here can therefore change which converter that matrix must name.
    const Answers table[] = {
        {"rgb", {1, 3, 8, 9}, {1, 2, 3, 4}},
        {"gray", {1, 2, 4}, {1, 2, 4}},
        {"bitonal", {1, 2, 3}, {3}},
        {"palette", {3}, {3, 4}},
        {"555o2", {1, 3, 5, 8, 9}, {4, 5}},
        {"rgb10", {1, 3, 6, 8, 9}, {3, 4, 6}},
        {"rgb16i", {1, 3, 7}, {3, 4, 7}},
        {"rgb16f", {1, 3, 8, 9}, {3, 4, 8}},
        {"rgb32f", {1, 3, 8, 9}, {3, 4, 9}},
        {"gray16i", {1, 3, 7, 11, 12, 13}, {7}},
        {"gray16f", {1, 3, 8}, {8}},
        {"gray32f", {1, 3, 9}, {9}},
        {"gray32i", {1, 3}, {1}},
    };
    const NotADataModel stranger;
    for (const Answers& a : table) {
        SCOPED_TRACE(a.model);
        const ColorModelInterface* self = colourOf(named(a.model));
        ASSERT_NE(self, nullptr);
        for (const auto& [type, other] : byType) {
            SCOPED_TRACE(other);
            EXPECT_EQ(self->canConvertTo(colourOf(named(other))), a.to.count(type) == 1);
            EXPECT_EQ(self->canConvertFrom(colourOf(named(other))), a.from.count(type) == 1);
        }
        EXPECT_FALSE(self->canConvertTo(&stranger));
        EXPECT_FALSE(self->canConvertFrom(&stranger));
        bool deleted = false;
        RowProviderInterface* input = ColorTest::rowsOf(named(a.model), 4, 1, {}, &deleted);
        // With a side it does not know, a model must hand back the very pointer it was given,
        // neither wrapped nor deleted. That also makes the single delete below correct.
        EXPECT_EQ(self->getModelConversionTo(&stranger, input), input);
        EXPECT_EQ(self->getModelConversionFrom(&stranger, input), input);
        delete input;
    }
    // 16-bit RGB of the same order converts only between equal bit fields.
    const RgbModel5b p555o1(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555);
    // The order is equal in this check and different in the next. The table above has 555o2 accept
    // 565o1, where order and fields both differ, so unequal fields rule a conversion out just when
    // the order is the same.
    EXPECT_FALSE(p555o1.canConvertTo(colourOf(named("565o1"))));
    EXPECT_TRUE(p555o1.canConvertTo(colourOf(named("555o2"))));
}

// Calls the conversion methods without asking canConvertTo or canConvertFrom first. The answers
// can differ from the negotiated ones: a palette says no to "can convert to RGB" and yet returns
// ConvertPaletteTo when asked directly, whereas the negotiated pair gets ConvertToRgb from the RGB
// side.
TEST_F(ColorConversionTableTest, DirectRequestsOutsideTheNegotiation)
{
    struct Case {
        const char* name;
        const char* self;
        bool to;  // getModelConversionTo(other) when true, else getModelConversionFrom(other)
        const char* other;
        // The model of the rows being converted, so it has to match the source side: self when
        // "to" is true, other when it is false.
        const char* inputModel;
        std::type_index expected;  // CountedRows: the input itself
    };
    const std::type_index itself = typeid(CountedRows);
    const Case cases[] = {
        {"order-1 RGB from order-1 RGB", "rgb", false, "rgb", "rgb", itself},
        {"order-1 RGB to 24-bit order-1 RGB", "rgb", true, "rgb24", "rgb", itself},
        {"order-1 RGB from order-2 RGB", "rgb", false, "rgb2", "rgb2", typeid(SwabRgb32)},
        {"order-2 RGB from a palette", "rgb2", false, "palette", "palette", typeid(ConvertToRgb)},
        {"palette asked directly for RGB", "palette", true, "rgb", "palette", typeid(ConvertPaletteTo)},
        {"float RGB to float RGB of the other order", "rgb32f", true, "rgb32f96o2", "rgb32f", itself},
        {"16-bit RGB from 16-bit RGB", "565o1", false, "555o2", "555o2", itself},
        {"gray to a type it does not handle", "gray", true, "rgb16i", "gray", itself},
        {"RGB from a type it does not handle", "rgb", false, "rgb16i", "rgb16i", itself},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorModelInterface* self = colourOf(named(c.self));
        const ColorModelInterface* other = colourOf(named(c.other));
        RowProviderInterface* input = ColorTest::rowsOf(named(c.inputModel), 5, 2, {});
        RowProviderInterface* result =
            c.to ? self->getModelConversionTo(other, input) : self->getModelConversionFrom(other, input);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::type_index(typeid(*result)), c.expected);
        // The type alone would not show that no new object was made, so the pointer is compared
        // too: it must be the input exactly when the case expects the input's own type.
        EXPECT_EQ(result == input, c.expected == itself);
        delete result;  // a converter deletes its input with it
    }
}

// Writes down the expected converter for each ordered pair, then connects all 21 x 21 pairs and
// compares. A pair has one of three outcomes: the input used as it is, a refusal, or a converter
// of the listed type.
TEST_F(ColorConversionTableTest, EveryPairNegotiatesTheMatrixConverter)
{
    using Names = std::vector<std::string>;
    const std::type_index itself = typeid(CountedRows);
    // A pair with no entry must be refused, so leaving a line out is itself an expectation.
    std::map<std::pair<std::string, std::string>, std::type_index> matrix;
    // Adds the cross product of sources and targets. emplace keeps the first entry for a pair, so
    // a later line cannot override an earlier one; it also avoids operator[], which would need a
    // default constructor that type_index lacks.
    auto add = [&](const Names& sources, const Names& targets, std::type_index converter) {
        for (const auto& s : sources)
            for (const auto& t : targets)
                matrix.emplace(std::pair{s, t}, converter);
    };
    // Takes the first list by value and returns the longer copy, so the shared family lists below
    // stay unchanged.
    auto plus = [](Names a, const Names& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Variants within a family share the converters to other families. Conversions inside a family
    // depend on the channel order and get lines of their own.
    const Names rgb8 = {"rgb", "rgb2", "rgb24"}, p5 = {"555o2", "565o1"}, p10 = {"rgb10", "rgb10o2"},
                w16i = {"rgb16i", "rgb16i64o2"}, w16f = {"rgb16f", "rgb16f48o2"}, w32f = {"rgb32f", "rgb32f96o2"};

    // 8-bit RGB has no line to palette, bitonal, 5-bit, 10-bit or 16-bit integer RGB, so those
    // connections must fail.
    add(rgb8, {"gray"}, typeid(RgbToGray));
    add(rgb8, w16f, typeid(Rgb8ToRgb16f));
    add(rgb8, w32f, typeid(Rgb8ToRgb32f));
    add(rgb8, {"gray32i"}, typeid(ConvertToGray32i));
    // A swap is expected where the channel order changes. rgb and rgb24 share order 1, so between
    // those two the input passes through although the pixel sizes differ.
    add({"rgb", "rgb24"}, {"rgb2"}, typeid(SwabRgb32));
    add({"rgb2"}, {"rgb", "rgb24"}, typeid(SwabRgb32));
    add({"rgb"}, {"rgb24"}, itself);
    add({"rgb24"}, {"rgb"}, itself);

    // The palette model offers gray alone as a target, so RGB is reached by the converter of the
    // RGB side. That is why the two lines name different classes.
    add({"palette"}, rgb8, typeid(ConvertToRgb));
    add({"palette"}, {"gray"}, typeid(ConvertPaletteTo));

    // ConvertGrayTo serves the targets the gray model itself accepts; the deeper RGB types supply
    // their own ConvertTo classes. Gray has no line to 5-bit RGB, unlike bitonal, so that pair is
    // refused.
    add({"gray"}, plus(rgb8, {"palette", "bitonal"}), typeid(ConvertGrayTo));
    add({"gray"}, p10, typeid(ConvertToRgb10));
    add({"gray"}, w16i, typeid(ConvertToRgb16i));
    add({"gray"}, w16f, typeid(ConvertToRgb16f));
    add({"gray"}, w32f, typeid(ConvertToRgb32f));

    add({"bitonal"}, plus(rgb8, {"palette", "gray"}), typeid(ConvertBitonalTo));
    add({"bitonal"}, p5, typeid(ConvertToRgb5b));
    add({"bitonal"}, p10, typeid(ConvertToRgb10));
    add({"bitonal"}, w16i, typeid(ConvertToRgb16i));
    add({"bitonal"}, w16f, typeid(ConvertToRgb16f));
    add({"bitonal"}, w32f, typeid(ConvertToRgb32f));

    add(p5, rgb8, typeid(Rgb5bToRgb8));
    add(p5, {"gray"}, typeid(Rgb5bToGray));
    add(p5, w16f, typeid(Rgb5bToRgb16f));
    add(p5, w32f, typeid(Rgb5bToRgb32f));
    // These two differ in bit fields as well as in order, and one swap converter is expected to
    // cover both changes.
    add({"555o2"}, {"565o1"}, typeid(SwabRgb5b));
    add({"565o1"}, {"555o2"}, typeid(SwabRgb5b));

    add(p10, rgb8, typeid(Rgb10ToRgb8));
    add(p10, {"gray"}, typeid(Rgb10ToGray));
    add(p10, w16f, typeid(Rgb10ToRgb16f));
    add(p10, w32f, typeid(Rgb10ToRgb32f));
    add({"rgb10"}, {"rgb10o2"}, typeid(SwabRgb10));
    add({"rgb10o2"}, {"rgb10"}, typeid(SwabRgb10));

    // 16-bit integer RGB has no line to the float types, so those pairs must be refused.
    add(w16i, rgb8, typeid(Rgb16iToRgb8));
    add(w16i, {"gray"}, typeid(Rgb16iToGray));
    add(w16i, {"gray16i"}, typeid(ConvertToGray16i));
    add({"rgb16i"}, {"rgb16i64o2"}, typeid(SwabRgb16x));
    add({"rgb16i64o2"}, {"rgb16i"}, typeid(SwabRgb16x));

    // The float types reach 8-bit RGB through the display converter, while their gray targets have
    // separate classes.
    add(w16f, rgb8, typeid(ConvertHDRtoDisplay));
    add(w16f, {"gray"}, typeid(Rgb16fToGray));
    add(w16f, w32f, typeid(Rgb16fToRgb32f));
    add(w16f, {"gray16f"}, typeid(ConvertToGray16f));
    add({"rgb16f"}, {"rgb16f48o2"}, typeid(SwabRgb16x));
    add({"rgb16f48o2"}, {"rgb16f"}, typeid(SwabRgb16x));

    add(w32f, rgb8, typeid(ConvertHDRtoDisplay));
    add(w32f, {"gray"}, typeid(Rgb32fToGray));
    add(w32f, w16f, typeid(Rgb32fToRgb16f));
    add(w32f, {"gray32f"}, typeid(ConvertToGray32f));
    add({"rgb32f"}, {"rgb32f96o2"}, itself);  // float RGB has no order swap
    add({"rgb32f96o2"}, {"rgb32f"}, itself);

    // The one gray type with lines to the other high-precision grays; the three below go to 8-bit
    // RGB, to gray and, for the float ones, to the RGB type of their own depth.
    add({"gray16i"}, plus(rgb8, plus({"gray"}, plus(w16i, {"gray16f", "gray32f", "gray32i"}))),
        typeid(ConvertGray16iTo));
    add({"gray16f"}, plus(rgb8, plus({"gray"}, w16f)), typeid(ConvertGray16fTo));
    add({"gray32f"}, plus(rgb8, plus({"gray"}, w32f)), typeid(ConvertGray32fTo));
    add({"gray32i"}, plus(rgb8, {"gray"}), typeid(ConvertGray32iTo));

    int converters = 0;
    for (const auto& [sourceName, source] : models()) {
        for (const auto& [targetName, target] : models()) {
            SCOPED_TRACE(sourceName + " > " + targetName);
            bool deleted = false;
            // The pattern has 16 bytes per pixel, the size of four 32-bit floats, so it fills a
            // row of 13 pixels in the widest model. The deleted flag lets the test see who frees
            // the input.
            CountedRows* input = ColorTest::rowsOf(*source, 13, 2, mixedBytes(16 * 13), &deleted);
            // Held by pointer so that it can be destroyed at a chosen moment below, before the
            // deleted flag is read.
            auto connection = std::make_unique<Negotiated>(input, *target);
            const auto entry = matrix.find({sourceName, targetName});
            // A model paired with itself has no matrix entry, so the name comparison covers it;
            // the other pass-through pairs are listed with the type of the input.
            if (sourceName == targetName || (entry != matrix.end() && entry->second == itself)) {
                ASSERT_TRUE(connection->connected());
                EXPECT_EQ(connection->provider(), input);
                continue;
            }
            if (entry == matrix.end()) {
                EXPECT_FALSE(connection->connected());
                EXPECT_FALSE(deleted);  // a refused input stays with the caller
                delete input;
                continue;
            }
            ++converters;
            ASSERT_TRUE(connection->connected());
            RowProviderInterface* converter = connection->provider();
            EXPECT_EQ(std::type_index(typeid(*converter)), entry->second);
            EXPECT_TRUE(converter->isValid());
            // Compares the model type alone; the channel order is exercised by the swap round
            // trips further down.
            EXPECT_EQ(converter->dataModel().dataModelType(), target->dataModelType());
            EXPECT_EQ(converter->size(), Size(13, 2));
            const std::vector<Row> rows = ColorTest::pullRows(*connection);
            EXPECT_EQ(rows.size(), 2u);
            // Two rows out must have cost exactly two rows in: the converter may not read ahead or
            // ask for a row twice.
            EXPECT_EQ(input->rowsDelivered, 2);
            // Destroys the converter and with it the input, so neither pointer may be used after
            // this line.
            connection.reset();
            EXPECT_TRUE(deleted);  // the converter owned its input
        }
    }
    // Counts the entries that name a converter and compares them with those met in the walk. The
    // 8-bit RGB sources give 22 of them: 3 to gray, 6 and 6 to the float types, 3 to gray32i and 4
    // swaps. An entry with a misspelt model name is never met, which leaves the listed count
    // higher.
    int listed = 0;  // every entry names two known models
    for (const auto& [pair, converter] : matrix)
        listed += converter != itself;
    EXPECT_EQ(converters, listed);
}

// Every converter's rows from the baseline kernels and from the AVX2 ones (where the CPU has
// them) on the same input: rows long enough for the widest vector loops, with partial tails.
TEST_F(ColorConversionTableTest, EveryConverterGivesTheSameRowsAtEachLevel)
{
    if (!Simd::supported(Simd::Level::Avx2))
        GTEST_SKIP() << "the CPU lacks AVX2";
    // A forced level stays in effect after the loop, so the level found on entry is kept and put
    // back at the end.
    const Simd::Level before = Simd::active();
    int compared = 0;
    for (const auto& [sourceName, source] : models()) {
        for (const auto& [targetName, target] : models()) {
            if (sourceName == targetName)
                continue;
            SCOPED_TRACE(sourceName + " > " + targetName);
            std::vector<Row> rows[2];
            for (int level = 0; level < 2; ++level) {
                // Forced before the connection is made and left in force while the rows are
                // pulled, so the kernels belong to this level whether they are picked at
                // construction or per row.
                ASSERT_TRUE(Simd::force(level == 0 ? Simd::Level::Baseline : Simd::Level::Avx2));
                // 203 is odd, so a loop over 2, 4, 8 or more pixels at a time leaves a remainder:
                // blocks of 8 give 25 and a tail of 3. The input is built afresh for each level
                // because pulling rows uses it up.
                CountedRows* input = ColorTest::rowsOf(*source, 203, 2, mixedBytes(16 * 203));
                Negotiated connection(input, *target);
                // A refused input still belongs to the test and is deleted here. The break skips
                // the second level, since there is nothing to compare.
                if (!connection.connected()) {
                    delete input;
                    break;
                }
                // When the input is used directly there is no converter to test, and the rows stay
                // empty.
                if (connection.provider() != input)
                    rows[level] = ColorTest::pullRows(connection);
            }
            // Empty rows at the baseline level stand for both a refused pair and a pass-through
            // pair.
            if (rows[0].empty())
                continue;
            ++compared;
            // The rows are compared as bytes with no tolerance, so float results must agree bit
            // for bit.
            EXPECT_EQ(rows[0], rows[1]);
        }
    }
    Simd::force(before);
    // Keeps the test from passing on skipped pairs alone. The bound is loose on purpose of nothing
    // more than that: the matrix test lists 157 pairs with a converter.
    EXPECT_GT(compared, 50);
}

// ---- round trips ----

// Order-1 RGBA back to the indexes of a palette by nearest colour.
class NearestIndex : public ImageFilter {
public:
    // The palette argument has been moved from once the body runs, so the code below uses
    // palette_. Size and row length are read from p after connectInput, because a converter may by
    // then stand between this filter and the input.
    NearestIndex(RowProviderInterface* input, std::shared_ptr<const RgbPaletteModel> palette)
        : palette_(std::move(palette))
    {
        RowProviderInterface* p = input;
        connectInput(p);
        EXPECT_EQ(p->dataModel().dataModelType(), DMA::Rgb);
        EXPECT_EQ(p->dataModel().channelOrder(), DMA::OrderRGBA);
        init(p->size(), *palette_);
        // The buffer must hold a full input row before the first getNextRow, which fills it.
        row_.setSize(p->bytesPerRow());
    }
    void getNextRow(DataBuffer& out) override
    {
        input(0)->getNextRow(row_);
        for (int i = 0; i < size().width; ++i) {
            // Four bytes per pixel in the order red, green, blue, alpha, which is what the
            // constructor's checks on type and order are for. One index byte is written per pixel.
            const unsigned char* c = row_.data() + 4 * i;
            out.data()[i] = palette_->nearestColorIndex({c[0], c[1], c[2], c[3]});
        }
    }
    // Each output row consumes one input row, so the input's count is also this filter's.
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    // Shared ownership keeps the palette alive for the lookups of every row.
    std::shared_ptr<const RgbPaletteModel> palette_;
    DataBuffer row_;
};

using Step = std::function<RowProviderInterface*(RowProviderInterface*)>;

// Through whatever ImageFilter::connectInput inserts to reach `target`.
Step to(ModelPtr target)
{
    // Captures the shared pointer by value, so the target model lives at least as long as the
    // step.
    return [target](RowProviderInterface* p) {
        auto* n = new Negotiated(p, *target);
        if (n->connected())
            return static_cast<RowProviderInterface*>(n);
        // On a refusal the failure is recorded and the unconverted input is returned, still owned
        // by the caller. The chain stays usable and can be deleted as usual; the final model check
        // then compares whatever came out.
        ADD_FAILURE() << "no conversion";
        delete n;
        return p;
    };
}

Step to(const std::string& name) { return to(models().at(name)); }

// Through converter C built directly (for the conversions callers ask for by name).
template <class C, class... A>
Step via(A... args)
{
    // The arguments are copied into the step, and each call builds a new converter with the input
    // first and those arguments after it. This bypasses the negotiation.
    return [=](RowProviderInterface* p) { return new C(p, args...); };
}

Step nearestIndexIn(std::shared_ptr<const RgbPaletteModel> palette)
{
    return [palette](RowProviderInterface* p) { return new NearestIndex(p, palette); };
}

template <class T>
std::vector<T> allOf(int n)
{
    // The values 0 to n - 1 in order. With 16-bit T, n may be at most 65536 before values repeat.
    std::vector<T> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<T>(i);
    return v;
}

std::vector<std::uint16_t> finiteHalves()
{
    std::vector<std::uint16_t> v;
    // A half float with all five exponent bits (0x7C00) set is an infinity or a NaN. Skipping
    // those 2048 patterns leaves 63488, with negatives, subnormals and both zeros among them.
    for (int bits = 0; bits < 65536; ++bits)
        if ((bits & 0x7C00) != 0x7C00)
            v.push_back(static_cast<std::uint16_t>(bits));
    return v;
}

std::shared_ptr<const RgbPaletteModel> distinctPalette()
{
    // Red is 4 x i, from 0 to 252, so no two entries are equal and a nearest-colour search can
    // return the original index. Entry 10 is red 40, green 225, blue 114 (370 - 256), alpha 100.
    // Equal entries would make the index ambiguous and break the palette round trips.
    RgbColor entries[64];
    for (int i = 0; i < 64; ++i)
        entries[i] = {static_cast<unsigned char>(i * 4), static_cast<unsigned char>(255 - i * 3),
                      static_cast<unsigned char>((i * 37) % 256), static_cast<unsigned char>(i % 2 ? 255 : 100)};
    return std::make_shared<const RgbPaletteModel>(64, entries);
}

TEST_F(ColorConversionTableTest, LosslessRoundTripsThroughConverters)
{
    // The steps are applied from left to right to rows of the given model and must end in that
    // same model with the same bytes. Tolerance is nonzero just for the gray chains that pass
    // through 10-bit RGB.
    struct Case {
        const char* name;
        ModelPtr model;
        Row pattern;  // one row; every one of the three rows starts with it
        int width;
        std::vector<Step> steps;
        int tolerance;  // per byte, for the 10-bit steps
    };
    const auto gray = models().at("gray"), bitonal = models().at("bitonal");
    const auto palette = distinctPalette();
    Row levels(256);
    for (int i = 0; i < 256; ++i)
        levels[i] = static_cast<unsigned char>(i);
    // 21 pixels take two full bytes and five bits of the third: 0xF8 is 11111000. The whole third
    // byte is compared, so the chain must also write its three padding bits as zero.
    const Row bits = {0xA5, 0x3C, 0xF8};  // 21 pixels: the last byte holds 5 and zero padding
    // 7 is odd, so i * 7 modulo 64 visits all 64 indexes, and the 128 pixels cover each one twice.
    Row indexes(128);
    for (int i = 0; i < 128; ++i)
        indexes[i] = static_cast<unsigned char>((i * 7) % 64);
    // Includes values outside 0 to 1, one close to the largest float, and -0.0, whose sign bit
    // shows up because the comparison is by bytes.
    const std::vector<float> floats = {0.0f, 1.0f, -5.0f, 1000.5f, 1e-30f, 3.0e38f, 0.18f, -0.0f};
    const auto halves = finiteHalves();
    // The order-2 half-float model in the shared map has no alpha channel. A swap there and back
    // loses nothing only if all four channels are carried, so the test makes its own.
    const auto rgb16f64o2 = model<RgbModel16f>(RMA::RgbaChannels, DMA::OrderBGRA);
    // Same 5-5-5 fields as 555o2 in the other order, so the swap changes the order alone; through
    // 565o1 the fields would change as well.
    const auto rgb555o1 = model<RgbModel5b>(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555);

    // to() takes the converter the negotiation picks, while via() reaches ones it passes over:
    // gray to RGB negotiates ConvertGrayTo, so ConvertToRgb has to be built by name. Widths follow
    // from the patterns: the 63488 finite halves make 15872 four-channel pixels but 63488 gray
    // ones.
    const Case cases[] = {
        {"gray > RGB > gray", gray, levels, 256, {to("rgb24"), to("gray")}, 0},
        {"gray > RGB order 2 (from) > gray", gray, levels, 256,
         {via<ConvertToRgb>(DMA::Gray, DMA::OrderBGRA), to("gray")}, 0},
        {"gray > palette > gray", gray, levels, 256, {to("palette"), to("gray")}, 0},
        {"gray > palette (from) > gray (from)", gray, levels, 256,
         {via<ConvertToPalette>(DMA::Gray), via<ConvertToGray>(DMA::Palette)}, 0},
        {"gray > RGB16i > gray", gray, levels, 256, {to("rgb16i64o2"), to("gray")}, 0},
        {"gray > RGB16i > RGB > gray", gray, levels, 256, {to("rgb16i"), to("rgb"), to("gray")}, 0},
        {"gray > RGB16f > gray", gray, levels, 256, {to("rgb16f"), to("gray")}, 0},
        {"gray > RGB32f > gray", gray, levels, 256, {to("rgb32f"), to("gray")}, 0},
        {"gray > RGB32f > RGB16f > gray", gray, levels, 256, {to("rgb32f"), to("rgb16f"), to("gray")}, 0},
        {"gray > RGB10 > gray", gray, levels, 256, {to("rgb10"), to("gray")}, 1},
        {"gray > RGB10 > RGB > gray", gray, levels, 256, {to("rgb10o2"), to("rgb"), to("gray")}, 1},
        {"bitonal > gray > bitonal", bitonal, bits, 21, {to("gray"), to("bitonal")}, 0},
        {"bitonal > gray (from) > bitonal (from)", bitonal, bits, 21,
         {via<ConvertToGray>(DMA::Bitonal), via<GrayToBitonal>()}, 0},
        {"bitonal > RGB > gray > bitonal", bitonal, bits, 21, {to("rgb2"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB (from) > gray > bitonal", bitonal, bits, 21,
         {via<ConvertToRgb>(DMA::Bitonal, DMA::OrderRGBA), to("gray"), to("bitonal")}, 0},
        {"bitonal > palette > gray > bitonal", bitonal, bits, 21, {to("palette"), to("gray"), to("bitonal")}, 0},
        {"bitonal > palette (from) > gray (from) > bitonal", bitonal, bits, 21,
         {via<ConvertToPalette>(DMA::Bitonal), via<ConvertToGray>(DMA::Palette), to("bitonal")}, 0},
        {"bitonal > RGB5b > RGB > gray > bitonal", bitonal, bits, 21,
         {to("555o2"), to("rgb"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB5b > gray > bitonal", bitonal, bits, 21, {to("565o1"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB10 > gray > bitonal", bitonal, bits, 21, {to("rgb10"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB16i > gray > bitonal", bitonal, bits, 21, {to("rgb16i"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB16f > gray > bitonal", bitonal, bits, 21, {to("rgb16f"), to("gray"), to("bitonal")}, 0},
        {"bitonal > RGB32f > gray > bitonal", bitonal, bits, 21, {to("rgb32f"), to("gray"), to("bitonal")}, 0},
        {"palette > RGB (from) > nearest index", palette, indexes, 128, {to("rgb"), nearestIndexIn(palette)}, 0},
        {"palette > RGB (to) > nearest index", palette, indexes, 128,
         {via<ConvertPaletteTo>(DMA::Rgb), nearestIndexIn(palette)}, 0},
        {"palette > RGB order 2 > swap > nearest index", palette, indexes, 128,
         {to("rgb2"), to("rgb"), nearestIndexIn(palette)}, 0},
        {"RGB > swap > swap", models().at("rgb"), mixedBytes(4 * 97), 97, {to("rgb2"), to("rgb")}, 0},
        {"RGB5b 5-5-5 > swap > swap", models().at("555o2"), bytesOf(allOf<std::uint16_t>(65536)), 65536,
         {to(rgb555o1), to("555o2")}, 0},
        {"RGB10 > swap > swap", models().at("rgb10"),
         bytesOf<std::uint32_t>({0xC00003FF, 0x12345678, 0xFFFFFFFF, 0}), 4, {to("rgb10o2"), to("rgb10")}, 0},
        {"RGB16i > swap > swap", models().at("rgb16i64o2"), bytesOf(allOf<std::uint16_t>(4096)), 1024,
         {to(model<RgbModel16i>(64)), to("rgb16i64o2")}, 0},
        {"RGB16f > swap > swap", models().at("rgb16f"), bytesOf(halves), int(halves.size() / 4),
         {to(rgb16f64o2), to("rgb16f")}, 0},
        {"RGB16f > RGB32f > RGB16f", models().at("rgb16f"), bytesOf(halves), int(halves.size() / 4),
         {to("rgb32f"), to("rgb16f")}, 0},
        {"gray16i > RGB16i > gray16i", models().at("gray16i"), bytesOf(allOf<std::uint16_t>(65536)), 65536,
         {to("rgb16i"), to("gray16i")}, 0},
        {"gray16f > RGB16f > gray16f", models().at("gray16f"), bytesOf(halves), int(halves.size()),
         {to("rgb16f48o2"), to("gray16f")}, 0},
        {"gray32f > RGB32f > gray32f", models().at("gray32f"), bytesOf(floats), int(floats.size()),
         {to("rgb32f96o2"), to("gray32f")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowProviderInterface* chain = ColorTest::rowsOf(*c.model, c.width, 3, c.pattern);
        // Each step takes the chain so far as its input and returns the new end, so the pointer
        // held before the step must not be used again.
        for (const Step& step : c.steps)
            chain = step(chain);
        // Compares whole models, not just their types, before the bytes are looked at.
        EXPECT_TRUE(chain->dataModel() == *c.model);
        const std::vector<Row> rows = ColorTest::pullRows(*chain);
        ASSERT_EQ(rows.size(), 3u);
        int worst = 0;
        for (const Row& row : rows) {
            // A delivered row may be longer than the pattern, so the loop compares the pattern's
            // bytes and ignores what follows.
            ASSERT_GE(row.size(), c.pattern.size());
            for (size_t i = 0; i < c.pattern.size(); ++i)
                worst = std::max(worst, std::abs(int(row[i]) - int(c.pattern[i])));
        }
        // The largest byte difference over all three rows is checked once, so a failure prints how
        // far off the chain is instead of one message per byte.
        EXPECT_LE(worst, c.tolerance);
        delete chain;
    }
}

}  // namespace
