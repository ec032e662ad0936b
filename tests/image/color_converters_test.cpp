// The converter filters as row providers: examples through the negotiation, rows and
// counters, single-pixel conversion through a chain, invalid and refused inputs, who owns
// the input when construction fails, no allocation per row, the HDR display filter, and
// RgbModel::convertToRgba.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <typeindex>

#include "image/color/color_math.h"
#include "image/color/hdr_display.h"
#include "image/color/packed_rgb_converters.h"
#include "image/color/precise_gray_converters.h"
#include "image/color/rgb_converters.h"
#include "image/color/wide_rgb_converters.h"
#include "image/color_test_support.h"
#include "runtime/memory_allocator.h"
#include "support/session_fixture.h"

using namespace Imgo;
using DMA = DataModelAttributes;
using RMA = RgbModelAttributes;
using ColorMath::halfBits;
using ColorTest::bytesOf;
using ColorTest::CountedRows;
using ColorTest::Negotiated;
using ColorTest::Row;
using ColorTest::rowsOf;

namespace {

using ModelPtr = std::shared_ptr<const DataModel>;

// Arguments are taken by value, so an array such as twoColours decays to a pointer, as the palette
// constructor takes it. The result is a pointer to const, so a model that needs a setter call has
// to be built with make_shared directly and converted to ModelPtr afterwards.
template <class M, class... A>
ModelPtr model(A... args)
{
    return std::make_shared<const M>(args...);
}

class ColorConvertersTest : public ::testing::Test {
protected:
    // As a fixture member, the session is built before a test body and destroyed after it. An
    // allocator declared in a body is therefore gone, and the previous one restored, while the
    // session still exists.
    ImgoTest::ScopedSession session;
};

// Forwards to the allocator it replaces and counts the blocks handed out.
class CountingAllocator : public MemoryAllocatorInterface {
public:
    // setMemoryAllocator returns the allocator it replaces. That pointer is kept both for
    // forwarding and for the restore in the destructor. Because both allocate and free are
    // forwarded, a block obtained before the swap can be released during it, and the other way
    // round.
    explicit CountingAllocator(IMGOSession* session) : session_(session) { previous_ = session->setMemoryAllocator(this); }
    ~CountingAllocator() override { session_->setMemoryAllocator(previous_); }
    void* allocate(unsigned int bytes) override
    {
        // The test uses the count before the increment, so failFrom is a zero-based index: 0
        // refuses the very first request, and allocations + 1 lets exactly one more through.
        const bool fail = failFrom >= 0 && allocations >= failFrom;
        ++allocations;
        return fail ? nullptr : previous_->allocate(bytes);
    }
    void free(void*& block) override { previous_->free(block); }
    int granularity() override { return previous_->granularity(); }

    // Refused requests are counted too, and nothing resets the count, so tests compare against a
    // value they read earlier.
    int allocations = 0;
    int failFrom = -1;  // allocations from this count on fail

private:
    IMGOSession* session_;
    MemoryAllocatorInterface* previous_;
};

// Runs f and turns a thrown filter exception into its type and text. If f throws nothing, or
// throws an IMGOException of another kind, the result is -1 with an empty message, which equals
// none of the codes the tests expect. Exceptions arrive as pointers, so each handler has to delete
// what it caught.
ImageFilterException::ExceptionType filterCode(const std::function<void()>& f, std::string& message)
{
    try {
        f();
    } catch (ImageFilterException* e) {
        const auto code = e->getExceptionType();
        // The text is copied into the caller's string here because the exception is deleted on the
        // next line.
        message = ImgoTest::text(*e->getMessage());
        delete e;
        return code;
    } catch (IMGOException* e) {
        delete e;
    }
    message.clear();
    return ImageFilterException::ExceptionType(-1);
}

// Every case feeds one row to Negotiated together with the wanted model, and checks both the type
// of the resulting model and the delivered bytes. The converters are picked by the negotiation,
// not named by the test.
TEST_F(ColorConvertersTest, ExamplesThroughTheNegotiation)
{
    struct Case {
        const char* name;
        ModelPtr source;
        Row in;
        int width;
        ModelPtr target;
        Row expected;  // the leading bytes of the delivered row
    };
    auto transparentBlack = std::make_shared<RgbGrayModel>();
    // Level 0 becomes fully transparent, so in its case the pixel 0 must come out with alpha 0
    // while level 7 gets alpha 255.
    transparentBlack->setTransparent(0);
    // The second entry has alpha 128 so that a conversion which dropped the palette's alpha and
    // wrote 255 would be noticed.
    const RgbColor twoColours[2] = {{10, 20, 30, 255}, {40, 50, 60, 128}};
    auto clearBlack = std::make_shared<BitonalModel>();
    // Bit value 0 gets alpha 0. The input byte 0x40 starts with the bits 0 and 1, so the first
    // pixel is expected as four zeros and the second as four times 1.0.
    clearBlack->setAlpha(0, 0);
    const ModelPtr rgb = model<RgbModel>(), gray = model<RgbGrayModel>();
    const ModelPtr p555o1 = model<RgbModel5b>(RMA::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555);
    // Some expected values worked out: thirteen gray pixels give one 0 bit (127) and twelve 1
    // bits, so 01111111 and 11111 plus three padding bits, 0x7F 0xF8. Gray 0.5 gives 127, as 127.5
    // is cut off. 65535 is beyond the largest finite half, 65504, hence 0x7C00, infinity. Swapping
    // 0x801F moves the low five bits to bits 10 to 14 and keeps the top bit: 0xFC00. Gray 128 in
    // ten bits is 128 * 1023 / 255 = 513.5, cut to 513, under two set alpha bits.
    const Case cases[] = {
        {"RgbToGray weights", rgb, {255, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9}, 3, gray, {76, 255, 0}},
        {"RgbToGray over order 2 (swap inserted)", model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA),
         {0, 0, 255, 9}, 1, gray, {76}},
        {"SwabRgb32 order 2 to 1", model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA), {10, 20, 30, 40}, 1, rgb,
         {30, 20, 10, 40}},
        {"SwabRgb32 order 1 to 2", rgb, {10, 20, 30, 40}, 1, model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA),
         {30, 20, 10, 40}},
        {"Rgb8ToRgb16f", rgb, {255, 0, 255, 0}, 1, model<RgbModel16f>(),
         bytesOf<std::uint16_t>({0x3C00, 0, 0x3C00, 0})},
        {"gray threshold and packing", gray, {127, 128, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 13,
         model<BitonalModel>(), {0x7F, 0xF8}},
        {"transparent gray level to RGB", transparentBlack, {0, 7}, 2, rgb, {0, 0, 0, 0, 7, 7, 7, 255}},
        {"palette to order-2 RGB: blue first", model<RgbPaletteModel>(2, twoColours),
         {0, 1}, 2, model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA), {30, 20, 10, 255, 60, 50, 40, 128}},
        {"gray16i 12 bits to gray", model<RgbGrayModel16i>(DMA::UnsignedInteger, 12), bytesOf<std::uint16_t>({4095}),
         1, gray, {254}},
        {"gray16i 16 bits to gray", model<RgbGrayModel16i>(), bytesOf<std::uint16_t>({65535, 256}), 2, gray, {254, 0}},
        {"gray16i to half", model<RgbGrayModel16i>(), bytesOf<std::uint16_t>({65535, 1000}), 2,
         model<RgbGrayModel16f>(), bytesOf<std::uint16_t>({0x7C00, halfBits(1000.0f)})},
        {"gray32i to gray", model<RgbGrayModel32i>(), bytesOf<std::uint32_t>({4294967295u, 0}), 2, gray, {255, 0}},
        {"gray32f clamps", model<RgbGrayModel32f>(), bytesOf<float>({2.0f, 0.5f, -1.0f}), 3, gray, {255, 127, 0}},
        {"5-5-5 order 1 to RGB", p555o1, bytesOf<std::uint16_t>({0x7FFF, 0xFFFF}), 2, rgb,
         {255, 255, 255, 0, 255, 255, 255, 255}},
        {"5-6-5 order 2 to RGB", model<RgbModel5b>(RMA::RgbaChannels, DMA::OrderBGRA, DMA::BitFields565),
         bytesOf<std::uint16_t>({0xF800}), 1, rgb, {255, 0, 0, 255}},
        {"SwabRgb5b", p555o1, bytesOf<std::uint16_t>({0x801F}), 1, model<RgbModel5b>(),
         bytesOf<std::uint16_t>({0xFC00})},
        {"10-bit to RGB", model<RgbModel10>(), bytesOf<std::uint32_t>({0xC00003FF}), 1, rgb, {255, 0, 0, 255}},
        {"gray to 10-bit", gray, {128}, 1, model<RgbModel10>(),
         bytesOf<std::uint32_t>({0xC0000000u | 513u << 20 | 513u << 10 | 513u})},
        {"16-bit order 2 to RGB", model<RgbModel16i>(RMA::RgbaChannels, DMA::OrderBGRA),
         bytesOf<std::uint16_t>({65535, 0, 0, 65535}), 1, rgb, {0, 0, 255, 255}},
        {"SwabRgb16x", model<RgbModel16i>(64), bytesOf<std::uint16_t>({1, 2, 3, 4}), 1,
         model<RgbModel16i>(RMA::RgbaChannels, DMA::OrderBGRA), bytesOf<std::uint16_t>({3, 2, 1, 4})},
        {"transparent bitonal black to half", clearBlack, {0x40}, 2, model<RgbModel16f>(),
         bytesOf<std::uint16_t>({0, 0, 0, 0, 0x3C00, 0x3C00, 0x3C00, 0x3C00})},
        {"float RGB to gray", model<RgbModel32f>(), bytesOf<float>({1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 1}), 2, gray,
         {255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiated chain(rowsOf(*c.source, c.width, 1, c.in), *c.target);
        // Fatal on purpose: after a refused negotiation there is no converted model or row worth
        // comparing.
        ASSERT_TRUE(chain.connected());
        EXPECT_EQ(chain.dataModel().dataModelType(), c.target->dataModelType());
        const Row out = ColorTest::firstRow(chain);
        // Rows may be padded beyond their pixels, so only a prefix is compared. The length check
        // has to be fatal, since the next line would otherwise form an iterator past the end of
        // the row.
        ASSERT_GE(out.size(), c.expected.size());
        EXPECT_EQ(Row(out.begin(), out.begin() + long(c.expected.size())), c.expected);
    }
}

// Whether the RGB output counts 24 or 32 used bits depends on whether the input model carries
// alpha. The models are read before any row is pulled, so pixel data plays no part.
TEST_F(ColorConvertersTest, OutputModelsFollowTheInput)
{
    auto translucent = std::make_shared<RgbGrayModel>();
    // One level with alpha below 255 is enough to make the output 32 bits, even though the target
    // model is the same as in the opaque case.
    translucent->setAlpha(0, 0);
    Negotiated clear(rowsOf(*translucent, 4, 1, {}), RgbModel());
    EXPECT_EQ(clear.dataModel().bitsUsedPerPixel(), 32);
    Negotiated opaque(rowsOf(RgbGrayModel(), 4, 1, {}), RgbModel());
    EXPECT_EQ(opaque.dataModel().bitsUsedPerPixel(), 24);

    const RgbColor entries[2] = {{10, 20, 30, 255}, {40, 50, 60, 255}};
    // The palette has no channel order to pass on that matches the request, so the order of the
    // output has to come from the target, and the pixel type has to agree with it.
    Negotiated order2(rowsOf(RgbPaletteModel(2, entries), 4, 1, {}), RgbModel(RMA::RgbaChannels, DMA::OrderBGRA));
    EXPECT_EQ(order2.dataModel().channelOrder(), DMA::OrderBGRA);
    EXPECT_EQ(order2.dataModel().pixelType(), DMA::PixelRgba8Order2);
}

TEST_F(ColorConvertersTest, OneInputRowPerRowAndTheCounter)
{
    bool deleted = false;
    // The raw pointer is kept beside the converter so that the delivery count can be read while
    // the converter owns the provider. The flag is set when the provider is destroyed, which makes
    // it readable after the pointer has become invalid.
    CountedRows* input = rowsOf(RgbModel(), 5, 3, {255, 0, 0, 1}, &deleted);
    {
        RgbToGray converter(input);
        EXPECT_TRUE(converter.isValid());
        EXPECT_EQ(converter.size(), Size(5, 3));
        EXPECT_EQ(converter.dataModel().dataModelType(), DMA::Gray);
        // Five one-byte pixels occupy 8 bytes: rows are padded, so a buffer must be sized by
        // bytesPerRow and not by the width.
        EXPECT_EQ(converter.bytesPerRow(), 8);
        DataBuffer row(converter.bytesPerRow());
        // The counter is read before each pull and falls by one per row: 3, 2, 1. After the first
        // pull the input has delivered 4 - 3 = 1 row, so the converter neither reads ahead nor
        // skips.
        for (int expected = 3; expected > 0; --expected) {
            EXPECT_EQ(converter.rowsRemaining(), expected);
            converter.getNextRow(row);
            EXPECT_EQ(input->rowsDelivered, 4 - expected);
            EXPECT_EQ(row.data()[0], 76);
            EXPECT_EQ(row.data()[1], 0);
        }
        EXPECT_EQ(converter.rowsRemaining(), 0);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);  // the converter owns its input
}

// convertColor must send the pixel through the inserted converters in the same order as rows,
// innermost first. Each stage changes the pixel's type to its own output, and that type is what
// the next stage looks at.
TEST_F(ColorConvertersTest, ConvertColorRunsTheInputChainFirst)
{
    // bitonal > ConvertBitonalTo(3) (inserted by ConvertGrayTo's own connection) > ConvertGrayTo(1)
    ConvertGrayTo toRgb(rowsOf(BitonalModel(), 8, 1, {}), DMA::Rgb);
    ImagePixel set(DMA::PixelBitonal);
    set.value[0] = 1;
    toRgb.convertColor(set);
    EXPECT_EQ(set.pixelType, DMA::PixelRgba8Order1);
    EXPECT_EQ(ColorTest::valueOf<std::uint32_t>(set), 0xFFFFFFFFu);  // white, never the bit value 1

    // order-2 RGB > SwabRgb32 (inner) > RgbToGray: the pixel is swapped before it is weighed
    RgbToGray toGray(rowsOf(RgbModel(RMA::RgbaChannels, DMA::OrderBGRA), 4, 1, {}));
    // In order 2 the bytes 0, 0, 255 are blue, green, red, so this is pure red and must weigh 76,
    // as in the row test. Without the inner swap the 255 would be weighed as blue.
    ImagePixel blueFirst = ColorTest::pixelOf(DMA::PixelRgba8Order2, {0, 0, 255, 255});
    toGray.convertColor(blueFirst);
    EXPECT_EQ(blueFirst.pixelType, DMA::PixelGray8);
    EXPECT_EQ(blueFirst.value[0], 76);

    ImagePixel other = ColorTest::pixelOf(DMA::PixelGray16i, bytesOf<std::uint16_t>({1234}));
    toGray.convertColor(other);  // a pixel of no type in the chain stays as it is
    EXPECT_EQ(other.pixelType, DMA::PixelGray16i);
    EXPECT_EQ(ColorTest::valueOf<std::uint16_t>(other), 1234);

    // gray 127 and 128 either side of the bitonal threshold, as single pixels
    GrayToBitonal toBits(rowsOf(RgbGrayModel(), 4, 1, {}));
    // The same two levels stand first in the packing case of the row test, so single pixels and
    // rows are held to the same threshold.
    for (const auto& [level, bit] : {std::pair{127, 0}, std::pair{128, 1}}) {
        ImagePixel g = ColorTest::pixelOf(DMA::PixelGray8, {static_cast<unsigned char>(level)});
        toBits.convertColor(g);
        EXPECT_EQ(g.pixelType, DMA::PixelBitonal);
        EXPECT_EQ(g.value[0], bit);
    }

    // the display conversion does not tone-map single pixels
    ConvertHDRtoDisplay display(rowsOf(RgbModel16f(), 4, 1, {}));
    // 0x3C00 is 1.0 in half precision, so this is opaque red. An unchanged type shows that the
    // pixel has been left in half RGB.
    ImagePixel half = ColorTest::pixelOf(DMA::PixelRgba16fOrder1, bytesOf<std::uint16_t>({0x3C00, 0, 0, 0x3C00}));
    display.convertColor(half);
    EXPECT_EQ(half.pixelType, DMA::PixelRgba16fOrder1);
}

// Here the input can be connected but the requested conversion makes no sense for it. The
// converter then takes ownership without being initialised: it reports no rows, and asking for its
// size or a row throws.
TEST_F(ColorConvertersTest, AnInvalidConversionLeavesTheConverterWithoutInit)
{
    struct Case {
        const char* name;
        std::function<ModelConverter*(RowProviderInterface*)> make;
        ModelPtr input;
    };
    const Case cases[] = {
        {"bitonal to 16-bit RGB", [](RowProviderInterface* p) { return new ConvertBitonalTo(p, DMA::Rgb5b); },
         model<BitonalModel>()},
        {"16-bit RGB to gray over gray", [](RowProviderInterface* p) { return new Rgb5bToGray(p); },
         model<RgbGrayModel>()},
        {"gray to a palette from RGB", [](RowProviderInterface* p) { return new ConvertToPalette(p, DMA::Rgb); },
         model<RgbModel>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool deleted = false;
        // The converter is held on the heap so that it can be destroyed in mid-test, before the
        // ownership check.
        std::unique_ptr<ModelConverter> converter(c.make(rowsOf(*c.input, 4, 2, {}, &deleted)));
        EXPECT_FALSE(converter->isValid());
        EXPECT_EQ(converter->rowsRemaining(), 0);
        std::string message;
        EXPECT_EQ(filterCode([&] { converter->size(); }, message), ImageFilterException::InitNotCalled);
        // The buffer has a fixed size because an uninitialised converter has no row size to ask
        // for.
        DataBuffer row(64);
        EXPECT_EQ(filterCode([&] { converter->getNextRow(row); }, message), ImageFilterException::InitNotCalled);
        EXPECT_EQ(message, "Init has not been called");
        // Ownership only shows on destruction, so the converter has to go before the flag is read.
        converter.reset();
        EXPECT_TRUE(deleted);  // taken as it is, so owned
    }
}

// The counterpart of the test before: when no conversion leads to the model a filter connects to,
// the input is not taken. The filter is destroyed first, the flag must still be false, and the
// test then deletes the provider itself.
TEST_F(ColorConvertersTest, AnInputThatCannotBeConnectedStaysWithTheCaller)
{
    bool deleted = false;
    CountedRows* gray = rowsOf(RgbGrayModel(), 6, 4, {}, &deleted);
    {
        ConvertHDRtoDisplay display(gray);
        EXPECT_FALSE(display.hasInput());
        EXPECT_FALSE(display.isValid());
        EXPECT_EQ(display.size(), Size(6, 4));  // initialised with the input's size
        DataBuffer row(display.bytesPerRow());
        std::string message;
        // The code differs from the uninitialised case: this filter has its size but no input, so
        // the pull fails with NoValidInputs instead of InitNotCalled.
        EXPECT_EQ(filterCode([&] { display.getNextRow(row); }, message), ImageFilterException::NoValidInputs);
        EXPECT_EQ(message, "No valid inputs");
    }
    EXPECT_FALSE(deleted);
    // The failed pull must not have consumed a row, so the caller could still use the provider
    // from its start.
    EXPECT_EQ(gray->rowsDelivered, 0);

    delete gray;
    EXPECT_TRUE(deleted);

    // generic data has no conversion to the RGB that RgbToGray connects to
    deleted = false;
    CountedRows* generic = rowsOf(DataModel(DMA::UnsignedInteger, DMA::Bits32, 32), 6, 4, {}, &deleted);
    {
        RgbToGray toGray(generic);
        EXPECT_FALSE(toGray.hasInput());
        EXPECT_FALSE(toGray.isValid());
    }
    EXPECT_FALSE(deleted);
    delete generic;

    // A null input is accepted by the constructor and gives an invalid converter with no rows, not
    // an exception.
    RgbToGray none(nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.rowsRemaining(), 0);
}

// When a constructor throws, the caller still holds the input and has to delete it. That works
// only if the model that can throw is built before the input is taken; otherwise unwinding could
// destroy the input as well.
TEST_F(ColorConvertersTest, ConstructorErrorsComeBeforeTheInputIsTaken)
{
    struct Case {
        const char* name;
        ModelPtr input;
        std::function<void(RowProviderInterface*)> make;
        const char* message;
    };
    const RgbColor entries[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    // Order 3 is forced in by a cast. The palette model accepts it, so the error appears only when
    // a converter builds an RGB model in that order. For the display filter, half input fails on
    // the 8-bit output model, while float input fails earlier, on the half model it must first be
    // converted to.
    const Case cases[] = {
        {"Rgb8ToRgb16f over a palette of order 3", model<RgbPaletteModel>(2, DMA::ChannelOrder(3), entries),
         [](RowProviderInterface* p) { delete new Rgb8ToRgb16f(p); }, "RgbModel::constructor invalid channel order"},
        {"Rgb8ToRgb32f likewise", model<RgbPaletteModel>(2, DMA::ChannelOrder(3), entries),
         [](RowProviderInterface* p) { delete new Rgb8ToRgb32f(p); }, "RgbModel::constructor invalid channel order"},
        {"display of half RGB in order 3", model<RgbModel16f>(),
         [](RowProviderInterface* p) { delete new ConvertHDRtoDisplay(p, DMA::ChannelOrder(3)); },
         "RgbModel::constructor invalid channel order"},
        {"display of float RGB in order 3", model<RgbModel32f>(),
         [](RowProviderInterface* p) { delete new ConvertHDRtoDisplay(p, DMA::ChannelOrder(3)); },
         "RgbModel16f::constructor invalid channel order"},
        {"ConvertToRgb to order 3", model<RgbGrayModel>(),
         [](RowProviderInterface* p) { delete new ConvertToRgb(p, DMA::Gray, DMA::ChannelOrder(3)); },
         "RgbModel::constructor invalid channel order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool deleted = false;
        RowProviderInterface* input = rowsOf(*c.input, 4, 1, {}, &deleted);
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { c.make(input); });
        // Must be fatal. Had the constructor succeeded, the lambda would have deleted the
        // converter along with the input it took, and the delete at the end of the loop would free
        // the provider a second time.
        ASSERT_TRUE(caught.thrown);
        EXPECT_EQ(caught.message, c.message);
        EXPECT_FALSE(deleted);
        delete input;
    }
}

// Callers of the conversion functions have three results to tell apart: a new converter, the input
// itself when the pair is not handled, and null when the converter could not be set up. In the
// last two cases the input still belongs to the caller.
TEST_F(ColorConvertersTest, AConverterThatCannotBeAllocatedGivesNullAndLeavesTheInput)
{
    CountingAllocator allocator(session.get());
    // The count is never below 0, so from here on every request through this allocator is refused.
    allocator.failFrom = 0;
    bool deleted = false;
    RowProviderInterface* input = rowsOf(RgbModel(), 4, 1, {}, &deleted);
    const RgbGrayModel gray;
    EXPECT_EQ(RgbModel().getModelConversionTo(&gray, input), nullptr);
    EXPECT_EQ(gray.getModelConversionFrom(&gray, input), input);  // unhandled pair: the input itself
    {
        // Negotiated has to treat the null result as a refusal and leave the provider alone, or
        // the delete below would be a second one.
        Negotiated refused(input, gray);
        EXPECT_FALSE(refused.connected());
    }
    EXPECT_FALSE(deleted);
    delete input;

    // nested: ConvertGrayTo gets its row buffer, the ConvertBitonalTo it inserts does not
    deleted = false;
    RowProviderInterface* bitonal = rowsOf(BitonalModel(), 4, 1, {}, &deleted);
    // With a count of, say, 5 the limit becomes 6: request 5, the outer buffer, succeeds and
    // request 6, the inner one, is refused.
    allocator.failFrom = allocator.allocations + 1;
    {
        ConvertGrayTo outer(bitonal, DMA::Rgb);
        EXPECT_FALSE(outer.hasInput());
    }
    // The limit is computed afresh because the attempt above has moved the count on. The same
    // nested failure is now reached through the model's function, which must discard the
    // half-built outer converter and return null without deleting the provider.
    allocator.failFrom = allocator.allocations + 1;
    const RgbModel rgb;
    EXPECT_EQ(gray.getModelConversionTo(&rgb, bitonal), nullptr);
    EXPECT_FALSE(deleted);
    delete bitonal;

    // a swap converts in the caller's row and needs no memory of its own
    allocator.failFrom = 0;
    SwabRgb32 swap(rowsOf(RgbModel(RMA::RgbaChannels, DMA::OrderBGRA), 4, 1, {}));
    EXPECT_TRUE(swap.isValid());
    // Failures are switched off before the row is pulled, so only setting up the swap is required
    // to manage without memory. The 16 bytes expected below are 4 pixels of 4 bytes.
    allocator.failFrom = -1;
    EXPECT_EQ(ColorTest::firstRow(swap).size(), 16u);
}

// A converter may allocate while it is built but not while it delivers rows. The chain is several
// stages deep so that an allocation in any of them shows in the one shared count.
TEST_F(ColorConvertersTest, NoAllocationPerRow)
{
    // Installed before the chain is built, so that the set-up requests are counted as well.
    CountingAllocator allocator(session.get());
    const RgbColor entries[2] = {{10, 20, 30, 255}, {250, 200, 100, 255}};  // gray 18 and 204
    // palette > RGB order 2 (ConvertToRgb) > SwabRgb32 > RgbToGray > GrayToBitonal
    auto* chain = new Negotiated(rowsOf(RgbPaletteModel(2, entries), 300, 50, {0, 1, 1, 0}),
                                 RgbModel(RMA::RgbaChannels, DMA::OrderBGRA));
    // The stages are handed on as raw pointers, each becoming the input of the next, and only the
    // outermost one is a local object. Its validity is checked in place of that of the inner
    // stages.
    GrayToBitonal bits(new Negotiated(chain, RgbGrayModel()));
    ASSERT_TRUE(bits.isValid());
    // Created before the count is noted, so the buffer's own block belongs to the set-up. The one
    // buffer then serves all 50 rows.
    DataBuffer row(bits.bytesPerRow());
    const int afterSetUp = allocator.allocations;
    // Guards the comparison after the loop: if nothing had gone through this allocator at all,
    // equal counts would prove nothing.
    EXPECT_GT(afterSetUp, 0);
    while (bits.rowsRemaining() > 0)
        bits.getNextRow(row);
    EXPECT_EQ(allocator.allocations, afterSetUp);
    // Gray 18 falls below the threshold of 128 and 204 above it, so the indexes give the bits 0110
    // and then 0000, which is 0x60. The buffer holds the last row at this point.
    EXPECT_EQ(row.data()[0], 0x60);  // indexes 0, 1, 1, 0, then 0
}

TEST_F(ColorConvertersTest, DisplayConversionThroughTheFilter)
{
    // Each value fills a 4 x 4 block: the dither adds below 1 to the curve value.
    struct Level {
        float value;
        int low;  // the output is low or low + 1
    };
    // The bounds leave room for the dither: 1.0 may come out as 164 or 165. Zero is the exception
    // and must stay exactly 0, which the upper bound in the loop enforces.
    const Level levels[] = {{0.0f, 0}, {0.18f, 84}, {1.0f, 164}, {2.0f, 200}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.value);
        const std::uint16_t h = halfBits(l.value);
        ConvertHDRtoDisplay display(rowsOf(RgbModel16f(), 4, 4, bytesOf<std::uint16_t>({h, h, h, 0x3C00, h, h, h,
                                                                                       0x3C00, h, h, h, 0x3C00, h, h,
                                                                                       h, 0x3C00})));
        for (const Row& row : ColorTest::pullRows(display)) {
            for (int x = 0; x < 4; ++x) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(row[4 * x + c], l.low);
                    EXPECT_LE(row[4 * x + c], l.value == 0.0f ? 0 : l.low + 1);
                }
                // Alpha 1.0 must become exactly 255 at every position, so neither the curve nor
                // the dither may touch it.
                EXPECT_EQ(row[4 * x + 3], 255);
            }
        }
    }
    const std::uint16_t inf = 0x7C00, nan = 0x7E00, negative = halfBits(-1.0f), two = halfBits(2.0f);
    // Infinity, NaN and negative colour values must all come out as 0. Alpha is clamped instead:
    // 2.0 gives 255 and -1.0 gives 0.
    ConvertHDRtoDisplay odd(rowsOf(RgbModel16f(), 2, 1, bytesOf<std::uint16_t>({inf, nan, negative, two, 0, 0, 0, negative})));
    const Row row = ColorTest::firstRow(odd);
    EXPECT_EQ(Row(row.begin(), row.begin() + 8), Row({0, 0, 0, 255, 0, 0, 0, 0}));

    ConvertHDRtoDisplay settings(rowsOf(RgbModel16f(), 2, 1, {}));
    // Each setter returns the value actually in force, so a caller sees the clamping: 12 is cut to
    // 10, a high knee of 2 is raised to 3.5 and a low knee of -4 to -3, while 6 is within range
    // and kept.
    EXPECT_EQ(settings.setExposure(12.0f), 10.0f);
    EXPECT_EQ(settings.setKneeHigh(2.0f), 3.5f);
    EXPECT_EQ(settings.setKneeHigh(6.0f), 6.0f);
    EXPECT_EQ(settings.kneeHigh(), 6.0f);
    EXPECT_EQ(settings.setKneeLow(-4.0f), -3.0f);
    // Read last to show that changing the knees has not altered the exposure.
    EXPECT_EQ(settings.exposure(), 10.0f);
}

TEST_F(ColorConvertersTest, DisplayConversionOrders)
{
    const std::uint16_t one = 0x3C00;
    // order-2 half input, default output order 1: red and blue come back into place
    ConvertHDRtoDisplay half(rowsOf(RgbModel16f(RMA::RgbaChannels, DMA::OrderBGRA), 1, 1,
                                    bytesOf<std::uint16_t>({one, 0, 0, one})));
    EXPECT_EQ(half.dataModel().channelOrder(), DMA::OrderRGBA);
    Row row = ColorTest::firstRow(half);
    EXPECT_EQ(row[0], 0);
    // The first input channel is blue in order 2, so it belongs in the third output byte. The
    // bound is loose because 1.0 maps to about 164 plus dither; the test is about position, not
    // level.
    EXPECT_GT(row[2], 150);

    // float RGB without alpha: connected as half RGB (Rgb32fToRgb16f inserted), 24 bits out
    ConvertHDRtoDisplay flt(rowsOf(RgbModel32f(96), 1, 1, bytesOf<float>({1.0f, 0.0f, 0.0f, -7.0f})),
                            DMA::OrderBGRA);
    // The input is red in the default order and the output is order 2, so red again lands in byte
    // 2. The -7 sits in the unused fourth channel of the 96-bit model and must not reach the
    // output alpha.
    EXPECT_TRUE(flt.isValid());
    EXPECT_EQ(flt.dataModel().bitsUsedPerPixel(), 24);
    EXPECT_EQ(flt.dataModel().channelOrder(), DMA::OrderBGRA);
    row = ColorTest::firstRow(flt);
    EXPECT_EQ(row[0], 0);
    EXPECT_GT(row[2], 150);
    EXPECT_EQ(row[3], 255);  // an input without alpha reads opaque

    // float RGB asked for order-2 8-bit RGB through the negotiation
    Negotiated negotiated(rowsOf(RgbModel32f(), 1, 1, bytesOf<float>({1.0f, 0.0f, 0.0f, 1.0f})),
                          RgbModel(RMA::RgbaChannels, DMA::OrderBGRA));
    ASSERT_TRUE(negotiated.connected());
    EXPECT_EQ(negotiated.dataModel().channelOrder(), DMA::OrderBGRA);
    row = ColorTest::firstRow(negotiated);
    EXPECT_EQ(row[0], 0);
    EXPECT_GT(row[2], 150);
}

// Checks which converter is chosen for each input model, by its dynamic type. Input that is
// already order-1 RGB, at 24 or 32 bits, comes back as the same provider, and so does generic
// data, although it is not RGB.
TEST_F(ColorConvertersTest, ConvertToRgba)
{
    struct Case {
        const char* name;
        ModelPtr input;
        std::type_index expected;  // CountedRows: the provider itself
    };
    const std::type_index itself = typeid(CountedRows);
    const Case cases[] = {
        {"generic data", std::make_shared<const DataModel>(DMA::UnsignedInteger, DMA::Bits8, 8), itself},
        {"order-1 RGB", model<RgbModel>(), itself},
        {"order-1 RGB, 24 bits", model<RgbModel>(24), itself},
        {"order-2 RGB", model<RgbModel>(RMA::RgbaChannels, DMA::OrderBGRA), typeid(SwabRgb32)},
        {"gray", model<RgbGrayModel>(), typeid(ConvertGrayTo)},
        {"bitonal", model<BitonalModel>(), typeid(ConvertBitonalTo)},
        {"palette", model<RgbPaletteModel>(4), typeid(ConvertToRgb)},
        {"5-bit RGB", model<RgbModel5b>(), typeid(Rgb5bToRgb8)},
        {"10-bit RGB", model<RgbModel10>(), typeid(Rgb10ToRgb8)},
        {"16-bit RGB", model<RgbModel16i>(), typeid(Rgb16iToRgb8)},
        {"half RGB", model<RgbModel16f>(), typeid(ConvertHDRtoDisplay)},
        {"float RGB", model<RgbModel32f>(), typeid(ConvertHDRtoDisplay)},
        {"gray16i", model<RgbGrayModel16i>(), typeid(ConvertGray16iTo)},
        {"gray32f", model<RgbGrayModel32f>(), typeid(ConvertGray32fTo)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowProviderInterface* input = rowsOf(*c.input, 9, 2, {});
        RowProviderInterface* rgba = RgbModel::convertToRgba(input);
        // Fatal because typeid on a dereferenced null pointer would throw std::bad_typeid.
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(std::type_index(typeid(*rgba)), c.expected);
        // A provider returned unchanged is left out because generic data would fail the RGB check.
        // For the others, pulling both rows shows that the converter also works and is not merely
        // of the right type.
        if (c.expected != itself) {
            EXPECT_EQ(rgba->dataModel().dataModelType(), DMA::Rgb);
            EXPECT_EQ(rgba->dataModel().channelOrder(), DMA::OrderRGBA);
            EXPECT_EQ(ColorTest::pullRows(*rgba).size(), 2u);
        }
        // One delete suits both outcomes: the result is either the input itself or a converter
        // that owns it.
        delete rgba;
    }
    // Null passes straight through, so a caller can hand on a missing provider without a check of
    // its own.
    EXPECT_EQ(RgbModel::convertToRgba(nullptr), nullptr);
}

}  // namespace
