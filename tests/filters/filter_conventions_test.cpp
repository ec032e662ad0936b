// What every filter of the two filter libraries shares: the version records and
// objects, chain ownership and pixel conversion, the init codes, and a getNextRow after
// the last row.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/color_adjust_filter.h"
#include "filters/color_adjusters.h"
#include "filters/fade_to_color.h"
#include "filters/filter_library_records.h"
#include "filters/filter_library_versions.h"
#include "filters/filter_support.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "runtime/version_record.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

// Builds short chains of filters over generated rows and checks what can be seen from outside:
// thrown codes, pixels, row counts and deletions. Chains grow from the bottom up, and each filter
// takes its input as a raw pointer that it then owns, so a test keeps and deletes only the topmost
// one. The small helper classes make hidden events visible: one counts its own deletion, one
// forces a converter into the chain, and one repeats a step that the constructor has already done.
// The tests share nothing but the fixture's session, which is set up anew for each of them.
class CountedRows : public ImgoTest::GeneratedRows {
public:
    CountedRows(const DataModel& model, Size size, int& deleted) : GeneratedRows(model, size), deleted_(deleted) {}
    ~CountedRows() override { ++deleted_; }

private:
    // Refers to the test's own counter, which can still be read once the rows are gone. The
    // counter must outlive the chain.
    int& deleted_;
};

// A filter that needs RGBA rows, so that connectInput puts a converter under it.
class NeedsRgba : public ImageFilter {
public:
    explicit NeedsRgba(RowProviderInterface* in)
    {
        original = in;
        // May put another provider between this filter and its input, so the input is read back
        // with input(0) afterwards instead of using the constructor's argument.
        connectInput(in, FilterSupport::rgbaModel());
        connected = input(0);
        // Comes last because it needs the size of the provider that was really connected.
        init(connected->size());
    }
    void getNextRow(DataBuffer& row) override { FilterSupport::pullRow(*connected, row, remaining); }
    int rowsRemaining() override { return remaining; }

    // Kept only to compare with connected: the two differ exactly when something was inserted
    // between them.
    RowProviderInterface* original;
    RowProviderInterface* connected;
    // Matches the height of the 3 by 2 rows this filter is given; it is not derived from the
    // input.
    int remaining = 2;
};

// Calls init again on a finished filter.
class InitTwice : public ImgoFilters::ColorAdjustFilter {
public:
    using ColorAdjustFilter::ColorAdjustFilter;
    // The inherited constructor has already run init when the input is valid, so this call is the
    // second one. The size does not matter, as the call is expected to throw.
    void initAgain() { init(Size(1, 1)); }
};

// Gives one offset to all channels: with 10, a gray value of 40 becomes 50.
ImgoFilters::BrightnessAdjuster brightnessAll(int offset)
{
    ImgoFilters::BrightnessAdjuster b;
    b.setBrightness(ImgoFilters::BrightnessAdjuster::All, offset);
    return b;
}

ImgoFilters::ContrastAdjuster contrastAll(double c)
{
    ImgoFilters::ContrastAdjuster a;
    a.setContrast(ImgoFilters::ContrastAdjuster::All, c);
    return a;
}

class FilterConventionsTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
};

TEST_F(FilterConventionsTest, VersionObjectsAndRecords)
{
    EXPECT_EQ(ImgoFilters::ImgoFiltersVersion().majorVersion(), 2);
    EXPECT_EQ(ImgoFilters::ImgoFiltersVersion().minorVersion(), 0);
    EXPECT_EQ(InternalFilters::InternalFiltersVersion().majorVersion(), 1);
    EXPECT_EQ(InternalFilters::InternalFiltersVersion().minorVersion(), 0);

    struct Case {
        const char* record;
        const char* expected;
        unsigned int library;
    } cases[] = {
        {FilterSupport::imgoFiltersVersionRecord(), ", , , ,3,0,2,0,117,0,5,IMGOFilters,IMGOTHEBUILD", 2},
        {FilterSupport::internalFiltersVersionRecord(), ", , , ,3,0,1,0,117,0,5,InternalFilters,IMGOTHEBUILD", 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.record, c.expected);
        // The records read as every component's do: interface 3.0, library n.0, build 117.0.5.
        unsigned int numbers[8] = {};
        // The array has one slot more than the seven numbers expected. The count is asserted
        // first, so that the loop below compares only fields that were really read.
        ASSERT_EQ(readVersionNumbers(c.record, numbers, 8), 7);
        const unsigned int expected[7] = {3, 0, c.library, 0, 117, 0, 5};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(numbers[i], expected[i]) << c.expected << " field " << i;
    }
}

TEST_F(FilterConventionsTest, DeletingTheLastFilterDeletesTheChainWithInsertedConverters)
{
    int deleted = 0;
    auto* gray = new CountedRows(RgbGrayModel(), Size(3, 2), deleted);
    auto* rgba = new NeedsRgba(gray);
    // Stops the test here if nothing was inserted, since the deletion count below would then say
    // nothing about converters.
    ASSERT_NE(rgba->connected, rgba->original) << "a converter should sit between gray rows and RGBA";
    EXPECT_EQ(rgba->dataModel().dataModelType(), DMA::Rgb);
    auto* adjust = new ImgoFilters::ColorAdjustFilter(rgba, brightnessAll(5));
    auto* fade = new ImgoFilters::FadeToColor(adjust, 10, RgbColor{1, 2, 3, 4});
    ASSERT_TRUE(fade->isValid());
    // Building the chain must not delete the source, so the 1 seen later can come only from
    // deleting the fade.
    EXPECT_EQ(deleted, 0);
    // The gray rows are reachable only through the converter, so their deletion shows
    // that the converter was deleted as well.
    delete fade;
    EXPECT_EQ(deleted, 1);
}

TEST_F(FilterConventionsTest, ConvertColorRunsThroughTheChainDeepestFirst)
{
    auto* source = new ImgoTest::GeneratedRows(RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA), Size(1, 1),
                                               [](int, unsigned char* p, int) {
                                                   const unsigned char px[4] = {100, 50, 0, 7};
                                                   std::memcpy(p, px, 4);
                                               });
    // Brightness first, then contrast: (100, 50, 0) -> (200, 150, 100) -> contrast 50.
    auto* lower = new ImgoFilters::ColorAdjustFilter(source, brightnessAll(100));
    // Owns lower, which in turn owns source, so this one smart pointer releases all three.
    std::unique_ptr<ImgoFilters::ColorAdjustFilter> upper(new ImgoFilters::ColorAdjustFilter(lower, contrastAll(50)));

    ImagePixel pixel = ImgoTest::rgbaPixel(100, 50, 0, 7);
    upper->convertColor(pixel);
    // The green 0 is a placeholder filled in below. Red is 200 after the brightness step and is
    // pushed to the ceiling of 255 by the contrast; alpha stays 7.
    ImagePixel expected = ImgoTest::rgbaPixel(255, 0, 61, 7);
    unsigned char mid[2] = {150, 100};
    // Takes green and blue from the adjuster itself, fed with the values brightness leaves behind,
    // so this comparison tests the order of the steps and not the contrast formula.
    contrastAll(50).adjustColors(2, mid);
    expected.value[1] = mid[0];
    expected.value[2] = mid[1];
    EXPECT_EQ(pixel, expected);
    // Checks blue against a fixed number, as the expected pixel was overwritten by computed
    // values. In the wrong order the brightness step would add its 100 last, and blue could not
    // end below 100.
    EXPECT_EQ(pixel.value[2], 61) << "contrast applied before brightness";

    // The rows come out the same way.
    DataBuffer row(upper->bytesPerRow());
    upper->getNextRow(row);
    // Compares the four bytes of the single pixel, so alpha must come through the rows unchanged
    // too.
    EXPECT_EQ(0, std::memcmp(row.data(), expected.value, 4));

    // The fade converts no pixel of its own: only the chain below it.
    auto* base = new ImgoTest::GeneratedRows(RgbGrayModel(), Size(1, 1));
    auto* brighter = new ImgoFilters::ColorAdjustFilter(base, brightnessAll(10));
    ImgoFilters::FadeToColor fade(brighter, 50, RgbColor{255, 255, 255, 255});
    ImagePixel g = ImgoTest::grayPixel(40);
    fade.convertColor(g);
    // 40 plus the offset of 10. Had the fade mixed in its white, the value would be higher than
    // 50.
    EXPECT_EQ(g, ImgoTest::grayPixel(50));
}

TEST_F(FilterConventionsTest, InitCodesOfTheFilters)
{
    struct Case {
        const char* name;
        // Builds the filter inside the function, so that an exception from a constructor is raised
        // within catchImgo.
        std::function<void()> run;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ColorAdjustFilter without input",
         [] { ImgoFilters::ColorAdjustFilter f(nullptr, brightnessAll(1)); },
         ImageFilterException::NoValidInputs, "No valid inputs"},
        {"FadeToColor without input", [] { ImgoFilters::FadeToColor f(nullptr, 50, RgbColor{0, 0, 0, 0}); },
         ImageFilterException::NoValidInputs, "No valid inputs"},
        {"second init",
         [] {
             InitTwice f(new ImgoTest::GeneratedRows(RgbGrayModel(), Size(2, 2)), brightnessAll(1));
             f.initAgain();
         },
         ImageFilterException::InitAlreadyCalled, "Init has already been called"},
    };
    for (const Case& c : cases) {
        const ImgoTest::Caught caught = ImgoTest::catchImgo(c.run);
        // Code and message mean something only if an exception was caught, so this check ends the
        // test first.
        ASSERT_TRUE(caught.thrown) << c.name;
        EXPECT_EQ(caught.code, c.code) << c.name;
        EXPECT_EQ(caught.message, c.message) << c.name;
        // Looks for part of the name, so a namespace or other text around it does no harm.
        EXPECT_NE(caught.className.find("ImageFilterException"), std::string::npos) << c.name;
    }

    // A fade of rows it cannot fade stops before init: invalid, and its output unknown.
    struct Refused {
        const char* name;
        std::function<DataModel*()> model;
    } refused[] = {
        {"bitonal", [] { return new BitonalModel(); }},
        {"16-bit gray", [] { return new DataModel(DMA::UnsignedInteger, DMA::Bits16, 16); }},
        {"RGB in 16 bits",
         [] { return new RgbModel(RgbModelAttributes::RgbChannels, DMA::OrderRGBA, DMA::Bits16, 16); }},
    };
    for (const Refused& r : refused) {
        // Declared before the fade, so the model is destroyed after the filter chain built from
        // it.
        std::unique_ptr<DataModel> model(r.model());
        ImgoFilters::FadeToColor fade(new ImgoTest::GeneratedRows(*model, Size(9, 2)), 50, RgbColor{255, 0, 0, 255});
        // Refusal is silent: the constructor returns normally, and the caller learns of it from
        // isValid or from the exceptions below.
        EXPECT_FALSE(fade.isValid()) << r.name;
        // Each of these depends on what init would have set, so each must throw instead of
        // returning a default. The functions hold the fade by reference and are run within the
        // same loop pass.
        const std::vector<std::function<void()>> beforeInit = {
            [&] { fade.size(); }, [&] { fade.dataModel(); }, [&] { fade.bytesPerRow(); }};
        for (const auto& call : beforeInit) {
            const ImgoTest::Caught caught = ImgoTest::catchImgo(call);
            EXPECT_EQ(caught.code, ImageFilterException::InitNotCalled) << r.name;
            EXPECT_EQ(caught.message, "Init has not been called") << r.name;
        }
    }
}

TEST_F(FilterConventionsTest, GetNextRowAfterTheLastRowTouchesNeitherBufferNorInput)
{
    const RgbColor palette[2] = {{10, 20, 30, 255}, {200, 100, 0, 255}};
    struct Input {
        const char* name;
        std::function<DataModel*()> model;
    } inputs[] = {
        {"gray", [] { return new RgbGrayModel(); }},
        {"rgba", [] { return new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA); }},
        {"palette", [&] { return new RgbPaletteModel(2, palette); }},
    };
    struct Filter {
        const char* name;
        // Hands the rows over to the new filter, which deletes them with itself.
        std::function<RowProviderInterface*(RowProviderInterface*)> make;
    } filters[] = {
        {"ColorAdjustFilter", [](RowProviderInterface* in) { return new ImgoFilters::ColorAdjustFilter(in, brightnessAll(9)); }},
        {"FadeToColor", [](RowProviderInterface* in) { return new ImgoFilters::FadeToColor(in, 30, RgbColor{0, 0, 255, 0}); }},
    };
    for (const Input& in : inputs) {
        for (const Filter& f : filters) {
            std::unique_ptr<DataModel> model(in.model());
            // The raw pointer stays usable for reading rowsDelivered as long as the filter that
            // owns the rows is alive.
            auto* rows = new ImgoTest::GeneratedRows(*model, Size(5, 3));
            std::unique_ptr<RowProviderInterface> filter(f.make(rows));
            ASSERT_TRUE(filter->isValid()) << f.name << " on " << in.name;
            DataBuffer row(filter->bytesPerRow());
            for (int r = 0; r < 3; ++r) {
                // Read before each pull, so the three passes expect 3, 2 and 1.
                EXPECT_EQ(filter->rowsRemaining(), 3 - r);
                filter->getNextRow(row);
            }
            EXPECT_EQ(filter->rowsRemaining(), 0);
            // Replaces the last row's pixels with a marker; otherwise a filter that wrote the same
            // row again would go unnoticed.
            std::memset(row.data(), 0xAB, size_t(row.numBytes()));
            filter->getNextRow(row);
            // A second extra call shows that the first left the state alone, for instance that the
            // count did not drop below zero.
            filter->getNextRow(row);
            EXPECT_EQ(rows->rowsDelivered, 3) << f.name << " on " << in.name << ": input pulled after the last row";
            EXPECT_EQ(filter->rowsRemaining(), 0) << f.name << " on " << in.name;
            for (int i = 0; i < row.numBytes(); ++i)
                ASSERT_EQ(row.data()[i], 0xAB) << f.name << " on " << in.name << ": byte " << i << " written";
        }
    }
}

}  // namespace
