// The OpenEXR reader on files the library writes here: frames per channel group, data
// models, pixel values through every iterator, windows, line order, properties,
// stored levels, and damaged files that must leave as the codec's own exception.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfRgbaYca.h>
#include <OpenEXR/ImfStandardAttributes.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/format_codec_library.h"
#include "codecs/exr/exr_codec.h"
#include "codecs/exr/exr_header_check.h"
#include "codecs/exr/exr_read_file.h"
#include "codecs/exr_test_support.h"
#include "support/session_fixture.h"

using ExrTest::Channel;
using ExrTest::Layout;

namespace {

// Shared ground for the tests: a Layout becomes a file on disk, the codec opens it, and frames,
// rows or properties come back for checking. GoogleTest builds a fresh fixture for each test, so
// the codec, scratch directory and name counter are not carried from one test to the next.
class ExrFiles : public ::testing::Test {
protected:
    // The running number gives files distinct names, exr_test_0.exr, exr_test_1.exr and so on.
    // Tests write in loops and may still hold an earlier file open, so a fixed name would
    // overwrite a file in use.
    std::string write(const Layout& layout)
    {
        const std::string path = scratch_.file("exr_test_" + std::to_string(count_++) + ".exr");
        ExrTest::write(path, layout);
        return path;
    }
    std::string writeBytes(const std::vector<char>& bytes)
    {
        const std::string path = scratch_.file("exr_test_" + std::to_string(count_++) + ".exr");
        // Binary mode keeps the bytes as given on platforms that translate line ends. The stream
        // is a temporary, so it is flushed and closed at the end of this statement, before the
        // caller gets the path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
        return path;
    }
    // The codec hands back a raw pointer that the caller owns, wrapped here at once. The specifier
    // is a local, so its address is valid only until this function returns.
    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ExrTest::fileAt(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec_.openImage(&file));
    }
    // All rows of one frame.
    std::vector<unsigned char> frameBytes(const std::string& path, int index)
    {
        // Opens the path afresh, so the result does not depend on a file or iterator the test
        // already holds. The declaration order matters: iterator, frame and file are destroyed in
        // that order, each before the object it came from.
        auto file = open(path);
        // The index must name an existing frame, because openFrame gives null past the end and the
        // next line dereferences the result.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(index));
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        return ExrTest::pull(*it);
    }
    // Returns the first property of dynamic type P, or null if the set has none. The search
    // restarts the set each time, so calls can come in any order, but each one moves the shared
    // cursor. The pointer is borrowed: callers must not delete it, and must keep the iterator
    // alive while using it.
    template <class P>
    static const P* find(Imgo::FormatCodecPropertySetIterator& set)
    {
        for (set.start(); !set.endOfList(); set.step()) {
            if (const auto* p = dynamic_cast<const P*>(set.openProperty()))
                return p;
        }
        return nullptr;
    }

    // Members are constructed top down and destroyed bottom up, so the session exists before the
    // codec is built and outlives it. Keep it first.
    ImgoTest::ScopedSession session_;
    EXRFormatCodec codec_;
    ImgoTest::ScratchDirectory scratch_;

private:
    int count_ = 0;
};

// Builds a channel whose sample i is start + i * step, so a test can work out any pixel by hand:
// count 6, start 0.5, step 0.25 gives 0.5, 0.75 and so on to 1.75. The count has to equal width
// times height of the layout; 12 suits a Layout left at its default size.
Channel channel(const char* name, Imf::PixelType type, int count, float start = 0.0f, float step = 1.0f)
{
    return Channel{name, type, ExrTest::ramp(count, start, step)};
}

}  // namespace

// Checks how channel names are split into frames. Colour channels, or Y with RY and BY, merge into
// one unnamed frame at index 0, and every other channel becomes a named single-channel frame.
TEST_F(ExrFiles, ChannelsMakeTheColourFrameAndOneFramePerOtherChannel)
{
    using DMA = Imgo::DataModelAttributes;
    struct Expected {
        std::string name;  // empty: the colour frame
        // The colour frames count four samples per pixel even where the file has no alpha: 4 x 16
        // = 64 bits for half, 4 x 32 = 128 for float. Usage is 1 for the colour frame, 2 for a
        // channel beside one, and 0 when the file has no colour frame at all.
        int model, bits, bitsUsed, dataType, usage;
    };
    struct Case {
        const char* what;
        std::vector<Channel> channels;
        // Listed in index order. Single channels come sorted by name and not in the order written,
        // so mask and depth come out as depth at 0 and mask at 1.
        std::vector<Expected> frames;
    } cases[] = {
        {"B G R Z",
         {channel("B", Imf::HALF, 12), channel("G", Imf::HALF, 12), channel("R", Imf::HALF, 12),
          channel("Z", Imf::FLOAT, 12)},
         {{"", DMA::Rgb16f, DMA::Bits64, 64, DMA::HalfFloat, 1}, {"Z", DMA::Gray32f, DMA::Bits32, 32, DMA::Float, 2}}},
        {"depth and mask only",
         {channel("mask", Imf::HALF, 12), channel("depth", Imf::UINT, 12)},
         {{"depth", DMA::Gray32i, DMA::Bits32, 32, DMA::UnsignedInteger, 0},
          {"mask", DMA::Gray16f, DMA::Bits16, 16, DMA::HalfFloat, 0}}},
        {"float luminance-chroma",
         {channel("Y", Imf::FLOAT, 12), channel("RY", Imf::FLOAT, 12), channel("BY", Imf::FLOAT, 12)},
         {{"", DMA::Rgb32f, DMA::Bits128, 128, DMA::Float, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.channels = c.channels;
        auto file = open(write(layout));
        ASSERT_EQ(file->numFrames(), int(c.frames.size()));
        // One past the last index yields null and not an exception.
        EXPECT_EQ(file->openFrame(int(c.frames.size())), nullptr);
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const Expected& e = c.frames[i];
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(int(i)));
            EXPECT_EQ(int(frame->dataModelType()), e.model);
            EXPECT_EQ(int(frame->bitsPerPixel()), e.bits);
            EXPECT_EQ(frame->bitsUsedPerPixel(), e.bitsUsed);
            EXPECT_EQ(int(frame->dataType()), e.dataType);
            std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
            const auto* type = find<EXRFrameType>(*set);
            const auto* usage = find<EXRFrameUsage>(*set);
            const auto* name = find<EXRFrameName>(*set);
            // Stops the test here if either is absent, since both are dereferenced below. The name
            // is left out because a colour frame has none.
            ASSERT_TRUE(type && usage);
            EXPECT_EQ(int(usage->frameUsage()), e.usage);
            EXPECT_NE(find<ExrChannelOrderProperty>(*set), nullptr);
            if (e.name.empty()) {
                EXPECT_EQ(type->frameType(), EXRFrameType::PlainImage);
                EXPECT_EQ(name, nullptr);
            } else {
                EXPECT_EQ(type->frameType(), EXRFrameType::SingleChannel);
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->name(), e.name);
            }
        }
    }
}

// Decodes the same picture through several storage forms and compares each sample with what was
// written, or, for lossy compression, with what OpenEXR's own RGBA reader returns.
TEST_F(ExrFiles, ColourPixelsDecodeToTheWrittenValues)
{
    struct Case {
        const char* what;
        bool tiled;
        Imf::PixelType type;
        Imf::Compression compression;
        // Depends on the pair of compression and sample type: PXR24 drops bits from FLOAT samples
        // but keeps HALF exact, while B44 packs HALF samples with loss.
        bool lossy;
    } cases[] = {
        {"scan lines, half, ZIP", false, Imf::HALF, Imf::ZIP_COMPRESSION, false},
        {"scan lines, half, PIZ", false, Imf::HALF, Imf::PIZ_COMPRESSION, false},
        {"scan lines, float, PXR24", false, Imf::FLOAT, Imf::PXR24_COMPRESSION, true},
        {"scan lines, half, B44", false, Imf::HALF, Imf::B44_COMPRESSION, true},
        {"scan lines, float, none", false, Imf::FLOAT, Imf::NO_COMPRESSION, false},
        {"tiles, half, ZIP", true, Imf::HALF, Imf::ZIP_COMPRESSION, false},
        {"tiles, float, PIZ", true, Imf::FLOAT, Imf::PIZ_COMPRESSION, false},
        {"tiles, half, B44", true, Imf::HALF, Imf::B44_COMPRESSION, true},
    };
    const int width = 37, height = 21;  // not a multiple of tiles or blocks
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.width = width;
        layout.height = height;
        layout.tiled = c.tiled;
        layout.compression = c.compression;
        // Listed as R, G, B, A to match the interleaved order of the delivered pixels, because the
        // loop below uses k for both. All the values fit a half exactly; the last R is 0.25 + 776
        // * 0.5 = 388.25, where halves are 0.25 apart. Rounding to half therefore adds no
        // difference in the lossless cases.
        layout.channels = {channel("R", c.type, width * height, 0.25f, 0.5f),
                           channel("G", c.type, width * height, -3.0f, 0.125f),
                           channel("B", c.type, width * height, 1000.0f, -1.0f),
                           channel("A", c.type, width * height, 0.0f, 1.0f / 1024)};
        const std::string path = write(layout);
        const auto bytes = frameBytes(path, 0);
        const std::vector<float> got = c.type == Imf::HALF ? ExrTest::halves(bytes) : ExrTest::as<float>(bytes);
        ASSERT_EQ(got.size(), std::size_t(width * height * 4));
        // What the library itself reads back (the lossy compressions change values).
        Imf::RgbaInputFile plain(path.c_str());
        std::vector<Imf::Rgba> reference(std::size_t(width * height));
        // Strides count pixels, not bytes: 1 to the next column, width to the next row. The base
        // pointer stands for pixel (0, 0), which is right only while the data window starts there.
        plain.setFrameBuffer(reference.data(), 1, std::size_t(width));
        plain.readPixels(0, height - 1);
        // Counting gives one number per case on failure, instead of up to 37 * 21 * 4 = 3108
        // separate messages.
        int mismatches = 0;
        for (int i = 0; i < width * height; ++i) {
            const float* p = &got[std::size_t(i) * 4];
            const Imf::Rgba& r = reference[std::size_t(i)];
            for (int k = 0; k < 4; ++k) {
                const float written = layout.channels[std::size_t(k)].values[std::size_t(i)];
                // Rgba keeps r, g, b, a in that order, so k picks the same channel here as in the
                // delivered pixel.
                const float expected = c.lossy ? float((&r.r)[k]) : float(half(written));
                // The reference reader returns halves, so for lossy FLOAT files it carries its own
                // rounding on top of the compression. Those cases get 1% plus 0.001, about 10 for
                // a written 1000. Other cases must match exactly.
                const float tolerance = c.type == Imf::FLOAT && c.lossy ? std::abs(written) * 1e-2f + 1e-3f : 0.0f;
                // Lossless FLOAT is compared with the written value directly, which would expose a
                // detour through half precision.
                if (c.type == Imf::FLOAT && !c.lossy ? p[k] != written : std::abs(p[k] - expected) > tolerance)
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Absent alpha reads as 1, and a lone red channel is copied into green and blue. With 2 x 2
// pixels, red starting at 1 ends at 1 + 3 = 4, hence the 4 in the last pixel of the first case.
TEST_F(ExrFiles, FloatColourFillsMissingChannels)
{
    struct Case {
        const char* what;
        std::vector<Channel> channels;
        std::vector<float> firstPixel, lastPixel;
    } cases[] = {
        {"RGB without alpha",
         {channel("R", Imf::FLOAT, 4, 1.0f), channel("G", Imf::FLOAT, 4, 2.0f), channel("B", Imf::FLOAT, 4, 3.0f)},
         {1, 2, 3, 1},
         {4, 5, 6, 1}},
        {"red only: gray from red", {channel("R", Imf::FLOAT, 4, 7.0f)}, {7, 7, 7, 1}, {10, 10, 10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.width = 2;
        layout.height = 2;
        layout.channels = c.channels;
        const auto got = ExrTest::as<float>(frameBytes(write(layout), 0));
        ASSERT_EQ(got.size(), 16u);
        EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 4), c.firstPixel);
        EXPECT_EQ(std::vector<float>(got.end() - 4, got.end()), c.lastPixel);
    }
}

// Chroma is stored relative to luminance, RY = (R - Y) / Y and BY = (B - Y) / Y, so R = (RY + 1) *
// Y and B = (BY + 1) * Y. Green is what remains of Y once the weighted red and blue are taken
// away, which is where the file's chromaticities enter.
TEST_F(ExrFiles, FloatLuminanceChromaBecomesRgbWithTheFileWeights)
{
    Layout layout;
    layout.width = 2;
    layout.height = 1;
    layout.channels = {Channel{"Y", Imf::FLOAT, {0.5f, 2.0f}}, Channel{"RY", Imf::FLOAT, {0.0f, 0.5f}},
                       Channel{"BY", Imf::FLOAT, {0.0f, -0.25f}}};
    // These primaries differ from the library's defaults, so that weights taken from the wrong
    // source show up in green.
    layout.decorate = [](Imf::Header& h) {
        Imf::addChromaticities(h, Imf::Chromaticities(Imath::V2f(0.7f, 0.3f), Imath::V2f(0.2f, 0.7f),
                                                      Imath::V2f(0.15f, 0.05f), Imath::V2f(0.33f, 0.33f)));
    };
    const auto got = ExrTest::as<float>(frameBytes(write(layout), 0));
    ASSERT_EQ(got.size(), 8u);
    // RY = BY = 0: gray at the luminance.
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    const Imath::V3f w = Imf::RgbaYca::computeYw(Imf::Chromaticities(
        Imath::V2f(0.7f, 0.3f), Imath::V2f(0.2f, 0.7f), Imath::V2f(0.15f, 0.05f), Imath::V2f(0.33f, 0.33f)));
    // Second pixel: Y = 2, RY = 0.5 and BY = -0.25 give red 1.5 * 2 = 3 and blue 0.75 * 2 = 1.5.
    const float r = 1.5f * 2.0f, b = 0.75f * 2.0f;
    EXPECT_FLOAT_EQ(got[4], r);
    EXPECT_FLOAT_EQ(got[6], b);
    EXPECT_FLOAT_EQ(got[5], (2.0f - r * w.x - b * w.z) / w.y);
    // The weights are the file's, not the default primaries'.
    const Imath::V3f standard = Imf::RgbaYca::computeYw(Imf::Chromaticities());
    // Makes the check on green meaningful: if both sets of weights gave nearly the same green, the
    // comparison above would pass with either.
    EXPECT_GT(std::abs(got[5] - (2.0f - r * standard.x - b * standard.z) / standard.y), 1e-3f);
    EXPECT_EQ(got[7], 1.0f);
}

TEST_F(ExrFiles, ChannelFramesDeliverTheirSamplesAsStored)
{
    const int n = 6;
    Layout layout;
    layout.width = 3;
    layout.height = 2;
    // 4000000000 is beyond the signed 32-bit range, so a signed reading would turn negative.
    // Floats of that size are 256 apart and 4000000000 is a multiple of 256, so the step of 256
    // keeps the float ramp exact before it becomes UINT.
    layout.channels = {channel("count", Imf::UINT, n, 4000000000.0f, 256.0f), channel("mask", Imf::HALF, n, 0.5f, 0.25f),
                       channel("Z", Imf::FLOAT, n, -1.5f, 1e6f)};
    const std::string path = write(layout);
    // Name order: upper case first.
    EXPECT_EQ(ExrTest::as<float>(frameBytes(path, 0)), ExrTest::ramp(n, -1.5f, 1e6f));
    EXPECT_EQ(ExrTest::as<unsigned int>(frameBytes(path, 1)),
              (std::vector<unsigned int>{4000000000u, 4000000256u, 4000000512u, 4000000768u, 4000001024u, 4000001280u}));
    EXPECT_EQ(ExrTest::halves(frameBytes(path, 2)), (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f}));
}

// The data window covers x 10 to 14 and y 20 to 22. Rows must start at its corner and not at the
// origin, for the colour frame in both sample types and for the single-channel frame.
TEST_F(ExrFiles, DataWindowOffsetDeliversFromItsCorner)
{
    for (const Imf::PixelType type : {Imf::HALF, Imf::FLOAT}) {
        SCOPED_TRACE(int(type));
        Layout layout;
        layout.width = 5;
        layout.height = 3;
        layout.minX = 10;
        layout.minY = 20;
        layout.channels = {channel("R", type, 15, 0.0f), channel("G", type, 15, 100.0f), channel("B", type, 15, 200.0f),
                           channel("depth", Imf::FLOAT, 15, 50.0f)};
        const std::string path = write(layout);
        auto file = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(columns, 5);
        const auto bytes = frameBytes(path, 0);
        const std::vector<float> got = type == Imf::HALF ? ExrTest::halves(bytes) : ExrTest::as<float>(bytes);
        ASSERT_EQ(got.size(), 60u);
        // Pixel (x 10, y 20) first; row y 21 starts at pixel 5 of the channel.
        EXPECT_EQ(got[0], 0.0f);
        EXPECT_EQ(got[1], 100.0f);
        // Index 22 is the blue sample of pixel 5, the first of the second row: 200 + 5 = 205.
        EXPECT_EQ(got[5 * 4 + 2], 205.0f);
        EXPECT_EQ(got[14 * 4], 14.0f);
        EXPECT_EQ(ExrTest::as<float>(frameBytes(path, 1)), ExrTest::ramp(15, 50.0f, 1.0f));
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        const auto* display = find<EXRDisplayWindow>(*set);
        ASSERT_NE(display, nullptr);
        // The display window is reported apart from the data window and does not take on its
        // offset. Its bounds are inclusive, so a width of 5 ends at 4.
        EXPECT_EQ(display->minimum().x, 0.0);
        EXPECT_EQ(display->maximum().x, 4.0);
        EXPECT_EQ(display->maximum().y, 2.0);
    }
}

// Each case alters one header attribute and checks the reported orientation, the frame type and
// which property heads the set.
TEST_F(ExrFiles, HeaderAttributesBecomeOrientationAndProperties)
{
    struct Case {
        const char* what;
        Imf::LineOrder order;
        // A plain function pointer, so the lambdas in the table must not capture anything; null
        // leaves the header alone.
        void (*decorate)(Imf::Header&);
        int orientation;
        EXRFrameType::ExrFrameType type;
        bool chromaticities;
    } cases[] = {
        {"plain", Imf::INCREASING_Y, nullptr, 0, EXRFrameType::PlainImage, false},
        {"decreasing y", Imf::DECREASING_Y, nullptr, 2, EXRFrameType::PlainImage, false},
        {"envmap 0", Imf::INCREASING_Y, [](Imf::Header& h) { Imf::addEnvmap(h, Imf::ENVMAP_LATLONG); }, 0,
         EXRFrameType::LatLongEnvironmentMap, false},
        {"envmap 1", Imf::INCREASING_Y, [](Imf::Header& h) { Imf::addEnvmap(h, Imf::ENVMAP_CUBE); }, 0,
         EXRFrameType::CubeEnvironmentMap, false},
        {"chromaticities", Imf::INCREASING_Y, [](Imf::Header& h) { Imf::addChromaticities(h, Imf::Chromaticities()); },
         0, EXRFrameType::PlainImage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.width = 6;  // the cube map's layout needs height = 6 x width
        layout.height = 36;
        layout.lineOrder = c.order;
        layout.decorate = c.decorate;
        layout.channels = {channel("R", Imf::HALF, 216), channel("G", Imf::HALF, 216), channel("B", Imf::HALF, 216)};
        const std::string path = write(layout);
        auto file = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_EQ(int(frame->dataOrientation()), c.orientation);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        ASSERT_NE(find<EXRFrameType>(*set), nullptr);
        EXPECT_EQ(find<EXRFrameType>(*set)->frameType(), c.type);
        // Chromaticities come ahead of the frame type when the file has them; otherwise the frame
        // type leads the set.
        set->start();
        const auto* first = dynamic_cast<const EXRProperty*>(set->openProperty());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->exrPropertyType(), c.chromaticities ? EXRProperty::Chromaticities : EXRProperty::FrameType);
        if (c.chromaticities) {
            const auto* chroma = find<EXRChromaticities>(*set);
            // The default Chromaticities are the Rec. 709 primaries and white point, with red x
            // 0.64 and white y 0.329.
            EXPECT_FLOAT_EQ(chroma->red().x, 0.64f);
            EXPECT_FLOAT_EQ(chroma->white().y, 0.329f);
        }
        // The decreasing file's rows still come top row first from the library.
        EXPECT_EQ(float(ExrTest::as<half>(frameBytes(path, 0)).at(4)), 1.0f);
    }
}

// Covers reduced reads from a mipmapped file: which level sizes are offered, what a chosen level
// delivers, and how the iterator behaves when its size changes between starts.
TEST_F(ExrFiles, StoredLevelsServeReducedSizes)
{
    Layout layout;
    layout.width = 1024;
    layout.height = 1024;
    layout.tiled = true;
    layout.tileSize = 64;
    layout.levels = Imf::MIPMAP_LEVELS;
    layout.compression = Imf::ZIP_COMPRESSION;
    const int n = 1024 * 1024;
    layout.channels = {channel("R", Imf::HALF, n, 0.0f, 0.0f), channel("G", Imf::HALF, n, 1.0f, 0.0f),
                       channel("B", Imf::HALF, n, 2.0f, 0.0f)};
    const std::string path = write(layout);
    auto file = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    auto* levels = dynamic_cast<Imgo::SubSamplingInterface*>(frame.get());
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(frame->isAccessModeSupported(3));
    struct Case {
        int wanted, nearest, atLeast;
    } cases[] = {{256, 256, 256}, {300, 256, 512}, {1024, 1024, 1024}, {1, 1, 1}, {700, 512, 1024}};
    for (const Case& c : cases) {
        Imgo::Size nearest, atLeast;
        EXPECT_TRUE(levels->getSubSampledSize(Imgo::Size(1024, 1024), Imgo::Size(c.wanted, c.wanted), nearest, atLeast));
        EXPECT_EQ(nearest.width, c.nearest) << c.wanted;
        EXPECT_EQ(nearest.height, c.nearest) << c.wanted;
        EXPECT_EQ(atLeast.width, c.atLeast) << c.wanted;
    }
    // Every edge here is a multiple of the 64-pixel tile, yet the second pair is refused, so being
    // a multiple is not enough to be accepted.
    const int edges64[] = {128, 64}, edges256[] = {128, 256};
    EXPECT_TRUE(frame->isTiled(2, edges64));
    EXPECT_FALSE(frame->isTiled(2, edges256));

    // Level 2 as stored: its values carry the level's scale (4) on top of the full image's.
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    auto* reduced = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(it.get());
    ASSERT_NE(reduced, nullptr);
    // The chosen size shows in numRows and bytesPerRow at once, before any start. A row is 256
    // pixels of four halves, 8 bytes each.
    reduced->setOutputSize(Imgo::Size(256, 256));
    EXPECT_EQ(reduced->numRows(), 256);
    EXPECT_EQ(reduced->bytesPerRow(), 256 * 8);
    const auto pixels = ExrTest::halves(ExrTest::pull(*reduced));
    ASSERT_EQ(pixels.size(), 256u * 256 * 4);
    EXPECT_EQ(pixels[0], 4.0f);
    // Second sample from the end is the last pixel's blue: 2 as written for the full image plus 4
    // for the level. Alpha is the very last sample.
    EXPECT_EQ(pixels[pixels.size() - 2], 6.0f);
    // Back to the full size without a new start: rows come from what start read, no further.
    reduced->setOutputSize(Imgo::Size(256, 256));
    reduced->start();
    reduced->clearOutputSize();
    // Sized after the output size is cleared, so the buffer fits the row length the iterator now
    // reports.
    Imgo::DataBuffer fullRow(reduced->bytesPerRow());
    for (int r = 0; r < reduced->numRows(); ++r) {
        reduced->getRow(fullRow);
        reduced->nextRow();
    }
    // Red 4 is level 2's value; the full image holds 0. Clearing the size changes what the
    // iterator reports, but the pixels stay those of the last start.
    EXPECT_EQ(float(ExrTest::as<half>(std::vector<unsigned char>(fullRow.data(), fullRow.data() + 8))[0]), 4.0f);
    // A size no level has is refused, not read from another level into a smaller buffer.
    reduced->setOutputSize(Imgo::Size(300, 300));
    try {
        // The size is accepted when set and refused only here, when the iterator has to find a
        // level for it.
        reduced->start();
        FAIL() << "no exception";
    } catch (Imgo::FormatCodecException* e) {
        EXPECT_EQ(int(e->getExceptionType()), int(Imgo::FormatCodecException::InvalidRowIteratorDimensions));
        // The codec throws pointers, so whoever catches one has to delete it.
        delete e;
    }
    // A refused start leaves the iterator usable: clearing the size brings back the full 1024
    // rows.
    reduced->clearOutputSize();
    EXPECT_EQ(reduced->numRows(), 1024);
}

// A ripmap stores each reduced width with each reduced height, so the two axes are matched
// separately.
TEST_F(ExrFiles, RipmapLevelsChooseEachAxisApart)
{
    Layout layout;
    layout.width = 256;
    layout.height = 64;
    layout.tiled = true;
    layout.tileSize = 32;
    layout.levels = Imf::RIPMAP_LEVELS;
    layout.channels = {channel("R", Imf::HALF, 256 * 64, 0.0f, 0.0f)};
    auto file = open(write(layout));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    auto* levels = dynamic_cast<Imgo::SubSamplingInterface*>(frame.get());
    Imgo::Size nearest, atLeast;
    ASSERT_TRUE(levels->getSubSampledSize(Imgo::Size(256, 64), Imgo::Size(64, 20), nearest, atLeast));
    EXPECT_EQ(nearest.width, 64);
    EXPECT_EQ(atLeast.width, 64);
    EXPECT_EQ(nearest.height, 16);
    // For height 20, 16 is nearest and 32 is the next one up, while width 64 is met exactly. The
    // resulting 64 x 32 quarters the width but only halves the height, a pairing no mipmap level
    // has.
    EXPECT_EQ(atLeast.height, 32);
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    auto* reduced = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(it.get());
    reduced->setOutputSize(Imgo::Size(64, 16));
    // Eight bytes per pixel although only red is stored, because the colour frame is delivered as
    // four halves.
    EXPECT_EQ(ExrTest::pull(*reduced).size(), 64u * 16 * 8);
    // Single-level and scan-line files offer no reduced reads.
    Layout flat;
    flat.channels = {channel("R", Imf::HALF, 12)};
    auto plain = open(write(flat));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> plainFrame(plain->openFrame(0));
    EXPECT_FALSE(plainFrame->isAccessModeSupported(3));
    const int edges[] = {64};
    EXPECT_FALSE(plainFrame->isTiled(1, edges));
}

// Feeds cut, altered and oversized files to the codec. A damaged file may still decode, but if it
// fails, the failure must be the codec's own exception; any other type escapes the handler below
// and fails the test.
TEST_F(ExrFiles, DamagedFilesLeaveOnlyAsCorruptImageFile)
{
    Layout layout;
    layout.width = 40;
    layout.height = 40;
    layout.compression = Imf::PIZ_COMPRESSION;
    layout.channels = {channel("R", Imf::HALF, 1600), channel("G", Imf::HALF, 1600), channel("B", Imf::FLOAT, 1600),
                       channel("Z", Imf::FLOAT, 1600)};
    const std::string good = write(layout);
    std::ifstream in(good, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases = {
        {"magic only", std::vector<char>(bytes.begin(), bytes.begin() + 4)},
        {"header cut", std::vector<char>(bytes.begin(), bytes.begin() + 100)},
        {"half the chunks", std::vector<char>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))},
        {"last byte missing", std::vector<char>(bytes.begin(), bytes.end() - 1)},
    };
    // The first half stays untouched. From the middle on, each seventh byte is changed, since XOR
    // with a nonzero value never leaves a byte as it was.
    std::vector<char> scrambled = bytes;
    for (std::size_t i = bytes.size() / 2; i < bytes.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    cases.push_back({"scrambled data", scrambled});
    cases.push_back({"not OpenEXR", {'v', '/', '1', 0x02, 0, 0, 0, 0}});
    // Sizes the library would allocate by before reading anything behind them.
    const std::string whole(bytes.begin(), bytes.end());
    // Inserted after the magic number and version field, 4 bytes each, so it is the first
    // attribute. Its little-endian size bytes 00 00 00 70 read as 0x70000000, or 1879048192 bytes.
    // The explicit length 16 is needed because the literal contains zero bytes.
    const std::string opaque = whole.substr(0, 8) + std::string("junk\0opaque\0\0\0\0\x70", 16) + whole.substr(8);
    cases.push_back({"attribute of 1.8 GB", std::vector<char>(opaque.begin(), opaque.end())});
    std::vector<char> window = bytes;
    // 11 bytes for the name with its terminator and 6 for the type. Without the length the string
    // would end at the first zero and match the name alone.
    const std::string tag("dataWindow\0box2i\0", 17);
    const auto at = std::search(window.begin(), window.end(), tag.begin(), tag.end());
    ASSERT_NE(at, window.end());
    // Size field (4 bytes), then min x, min y, max x, max y: max y becomes 2^30.
    const std::size_t maxY = std::size_t(at - window.begin()) + tag.size() + 4 + 12;
    // Integers are little-endian in the file, so offset 3 is the top byte, and 0x40 there adds
    // 2^30. The lower bytes keep their old value.
    window[maxY + 3] = 0x40;
    cases.push_back({"data window of 2^30 lines", window});
    // The header walk refuses what the library would allocate by, before the library sees it.
    EXPECT_TRUE(exr::headerFitsFile(good, exr::bufferCap(bytes.size())));
    for (const char* refused : {"header cut", "attribute of 1.8 GB", "data window of 2^30 lines"}) {
        for (const Case& c : cases) {
            // Cases are picked by their text, so these names must equal the entries above exactly;
            // a name that matches none would check nothing.
            if (std::string(c.what) == refused) {
                EXPECT_FALSE(exr::headerFitsFile(writeBytes(c.bytes), exr::bufferCap(c.bytes.size()))) << refused;
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeBytes(c.bytes);
        const int decodable = int(codec_.isDecodableFile(ExrTest::fileAt(path), nullptr));
        // Either answer is allowed for a damaged file, but 2 commits the codec: the last check in
        // this loop then demands that no frame was delivered.
        EXPECT_TRUE(decodable == 0 || decodable == 2);
        int delivered = 0;
        try {
            auto file = open(path);
            for (int i = 0; i < file->numFrames(); ++i) {
                frameBytes(path, i);
                // Reached only after all rows of the frame came through, so a frame that fails
                // partway is not counted.
                ++delivered;
            }
        } catch (Imgo::FormatCodecException* e) {
            EXPECT_EQ(int(e->getExceptionType()), 8);
            EXPECT_EQ(Imgo::toUtf8(*e->getMessage()), "Corrupt image file");
            delete e;
        }
        if (decodable == 2) {
            EXPECT_EQ(delivered, 0);
        }
    }
}

TEST_F(ExrFiles, CodecDescribesItselfAndIsBuiltIn)
{
    EXPECT_EQ(int(codec_.codecCapability()), 1);
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature2));
    EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::HostFeature0));
    EXPECT_TRUE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::Correlation, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder, nullptr));
    // The codec only reads: asking for a writer gives null.
    EXPECT_EQ(codec_.writeImage(), nullptr);
    // The table pins the matching rule: one leading dot is optional, case counts, and the text
    // only has to begin with exr, so exrx matches while a second dot does not.
    for (const auto& [text, match] : std::vector<std::pair<const char*, bool>>{
             {".exr", true}, {"exr", true}, {"exrx", true}, {".EXR", false}, {"ex", false}, {"..exr", false}})
        EXPECT_EQ(codec_.isExtensionMatch(text), match) << text;
    // The factory's result belongs to the caller. The cast shows that the library's EXR entry
    // builds this very codec class.
    std::unique_ptr<Imgo::ImageFormatCodec> built(ImgoFormatCodecLibrary::createImageFormatCodec(ImgoFormatCodecLibrary::EXR));
    EXPECT_NE(dynamic_cast<EXRFormatCodec*>(built.get()), nullptr);
}
