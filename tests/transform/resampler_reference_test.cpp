// Every horizontal and vertical resampler class with every kernel, enlarging, reducing and
// at the same size, against a double-precision reference computed here from the kernel's
// weights (one table of formats, one loop).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_math.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/resample_kernels.h"
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

// Fields555 packs three 5-bit channels and a top alpha bit into one 16-bit word; the other kinds
// store each channel as a separate sample.
enum class Sample { U8, U16, U32, F32, F16, Fields555 };
// Says how a weighted sum becomes a stored value; finish() applies the rule. TapRange limits the
// sum to the smallest and largest sample that contributed, while the other limits are fixed.
enum class Finish { Truncate, TapRange, HalfRange, None, FloatRange };

using Maker = std::function<RowProviderInterface*(RowProviderInterface*, int, Resample::FilterTypes)>;

// One table row: how to build the data model and both resamplers, how to encode its samples, and
// what result to expect. offset and high matter only for Finish::Truncate.
struct Format {
    const char* name;
    std::function<DataModel*()> model;
    Sample sample;
    int channels;
    double range;   // inputs lie in 0..range
    double offset;  // added before truncation
    double high;    // clamp of truncated results
    Finish finish;
    double tolerance;  // absolute, plus a relative part for float data
    Maker x, y;
};

// For Fields555 the 2 bytes are the whole pixel, not one channel, which is why put() and get() do
// not multiply that size by the channel count.
int sampleBytes(Sample s)
{
    switch (s) {
    case Sample::U8:
        return 1;
    case Sample::U16:
    case Sample::F16:
    case Sample::Fields555:
        return 2;
    default:
        return 4;
    }
}

// A hash of the coordinates, so the source rows and the reference can each ask for the same sample
// without sharing a buffer. The remainder 0 to 999 is divided by 999, so both 0 and the full range
// can occur. The unsigned arithmetic wraps by definition.
double input(int x, int y, int c, double range)
{
    unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(c + 1) * 83492791u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    h ^= h >> 15;
    return double(h % 1000u) / 999.0 * range;
}

// Writes sample value v of channel c of pixel x.
void put(const Format& f, unsigned char* row, int x, int c, double v)
{
    const int pixelBytes = f.sample == Sample::Fields555 ? 2 : sampleBytes(f.sample) * f.channels;
    unsigned char* p = row + size_t(x) * size_t(pixelBytes);
    switch (f.sample) {
    case Sample::U8:
        p[c] = (unsigned char)std::lround(v);
        break;
    case Sample::U16: {
        const auto s = (std::uint16_t)std::lround(v);
        std::memcpy(p + 2 * c, &s, 2);
        break;
    }
    case Sample::U32: {
        const auto s = (std::uint32_t)std::llround(v);
        std::memcpy(p + 4 * c, &s, 4);
        break;
    }
    case Sample::F32: {
        const float s = float(v);
        std::memcpy(p + 4 * c, &s, 4);
        break;
    }
    case Sample::F16: {
        const std::uint16_t s = ColorMath::halfBits(float(v));
        std::memcpy(p + 2 * c, &s, 2);
        break;
    }
    case Sample::Fields555: {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        // Channel 0 assigns the word and discards its old contents, while later channels are ORed
        // in. A full pixel must therefore be written in ascending channel order. Channel 1 with
        // value 3 adds 3 << 5 = 96.
        if (c == 0)
            s = 0x8000;  // alpha set: it must stay set
        s = std::uint16_t(s | (unsigned(std::lround(v)) & 31u) << (5 * c));
        std::memcpy(p, &s, 2);
        break;
    }
    }
}

// Reads back what put() stored, including its rounding, so the reference can work on the samples
// the resampler really sees rather than on the ideal input.
double get(const Format& f, const unsigned char* row, int x, int c)
{
    const int pixelBytes = f.sample == Sample::Fields555 ? 2 : sampleBytes(f.sample) * f.channels;
    const unsigned char* p = row + size_t(x) * size_t(pixelBytes);
    switch (f.sample) {
    case Sample::U8:
        return p[c];
    case Sample::U16: {
        std::uint16_t s;
        std::memcpy(&s, p + 2 * c, 2);
        return s;
    }
    case Sample::U32: {
        std::uint32_t s;
        std::memcpy(&s, p + 4 * c, 4);
        return s;
    }
    case Sample::F32: {
        float s;
        std::memcpy(&s, p + 4 * c, 4);
        return s;
    }
    case Sample::F16: {
        std::uint16_t s;
        std::memcpy(&s, p + 2 * c, 2);
        return ColorMath::halfToFloat(s);
    }
    case Sample::Fields555: {
        std::uint16_t s;
        std::memcpy(&s, p, 2);
        return double((s >> (5 * c)) & 31u);
    }
    }
    return 0;
}

bool alphaBit(const unsigned char* row, int x)
{
    std::uint16_t s;
    std::memcpy(&s, row + 2 * size_t(x), 2);
    return (s & 0x8000) != 0;
}

// Reference taps in double: output i at i / scale, the kernel stretched when reducing,
// one mirror fold then a clamp, the whole-row routine's left bound + 1 when enlarging.
std::vector<std::pair<int, double>> referenceTaps(int kind, int in, int out, int i, bool wholeRow)
{
    std::unique_ptr<Resampler> kernel(newResamplerKernel(kind, 1e-4));
    const double scale = double(out) / in;
    const double support = kernel->defaultSupport();
    // The cap on short inputs is applied before stretching, as in the one-row routine. With 13 ->
    // 5 and Triangle, w0 stays 1 and the width becomes 1 / (5 / 13) = 2.6.
    const double w0 = in <= support ? in : support;
    const double center = i / scale;
    std::vector<std::pair<int, double>> taps;
    const bool enlarge = scale >= 1.0;
    const double width = enlarge ? w0 : w0 / scale;
    // Truncation goes toward zero, not down. For center 0.5 and width 2 the one-row bound is
    // trunc(-1.5) = -1, while the whole-row bound is trunc(-0.5) = 0, so j = -1 appears in only
    // one of them.
    const int left = int(std::trunc(center - width + (enlarge && wholeRow ? 1.0 : 0.0)));
    const int right = int(std::trunc(center + width));
    for (int j = left; j <= right; ++j) {
        // A reduction measures distance in output pixels and multiplies by scale, because the
        // stretched kernel covers about 1 / scale times as many taps; without the factor the sum
        // would grow by that amount.
        const double w = enlarge ? kernel->filter(center - j) : kernel->filter((center - j) * scale) * scale;
        // The test is made in float, as the contributor lists store float weights. Skipping such a
        // tap also matters for TapRange, where a sample without weight would still widen the
        // permitted range.
        if (float(w) == 0.0f)
            continue;
        // The two ends fold differently: j = -1 gives pixel 1, so pixel 0 is not repeated, but
        // with 13 pixels j = 13 gives 2 * 13 - 13 - 1 = 12, which repeats the last one. The clamp
        // on the next line catches positions that are still outside after one fold.
        int p = j < 0 ? -j : (j >= in ? 2 * in - j - 1 : j);
        p = p < 0 ? 0 : (p >= in ? in - 1 : p);
        taps.emplace_back(p, w);
    }
    return taps;
}

// low and high are the extremes of the contributing samples and are used by TapRange alone.
double finish(const Format& f, double sum, double low, double high)
{
    switch (f.finish) {
    case Finish::Truncate: {
        // With offset 0.5 this rounds to nearest: 254.6 becomes trunc(255.1) = 255. With offset 0,
        // as for rgba16i, the fraction is simply cut off. Kernels with negative lobes can push the
        // sum past either end, hence the clamp.
        const double t = std::trunc(sum + f.offset);
        return t < 0 ? 0 : (t > f.high ? f.high : t);
    }
    case Finish::TapRange:
        return sum < low ? low : (sum > high ? high : sum);
    case Finish::HalfRange:
        // 65504 is the largest finite half-precision value.
        return sum < 0 ? 0 : (sum > 65504.0 ? 65504.0 : sum);
    case Finish::None:
        return sum;
    case Finish::FloatRange:
        return sum < 0 ? 0 : sum;
    }
    return sum;
}

// Each entry follows the field order of Format. Integer tolerances are at least one whole step,
// because a sum close to a truncation boundary may land on either side in float arithmetic. The
// 12-bit gray entry clamps at 4095, not at the limit of its 16-bit storage. The gray32 inputs stay
// far below the upper clamp, so that entry exercises only the lower one.
std::vector<Format> formats()
{
    const Maker none;
    // Turns each lambda into a Maker, so all resampler classes share one signature whatever their
    // constructors take; the gray32f entries fill in an additional null argument.
    auto x = [](auto make) -> Maker { return make; };
    std::vector<Format> all = {
        {"gray8", [] { return new RgbGrayModel(); }, Sample::U8, 1, 255, 0.5, 255, Finish::Truncate, 1.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new GrayXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new GrayYResampler(p, n, k); })},
        {"gray16 (12 bits)", [] { return new RgbGrayModel16i(DMA::UnsignedInteger, 12); }, Sample::U16, 1, 4095,
         0.5, 4095, Finish::Truncate, 1.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Data16XResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Data16YResampler(p, n, k); })},
        {"gray32", [] { return new RgbGrayModel32i(); }, Sample::U32, 1, 100000, 0.5, 4294967295.0,
         Finish::Truncate, 2.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Data32XResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Data32YResampler(p, n, k); })},
        {"gray32f", [] { return new RgbGrayModel32f(); }, Sample::F32, 1, 50, 0, 0, Finish::TapRange, 1e-4,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) {
             return new Float32XResampler(p, n, k, nullptr);
         }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) {
             return new Float32YResampler(p, n, k, nullptr);
         })},
        {"gray16f", [] { return new RgbGrayModel16f(); }, Sample::F16, 1, 4, 0, 0, Finish::HalfRange, 4e-3,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new HalfXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new HalfYResampler(p, n, k); })},
        {"rgba8 order 2",
         [] { return new RgbModel(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA); }, Sample::U8, 4, 255, 0.5,
         255, Finish::Truncate, 1.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbYResampler(p, n, k); })},
        {"rgb555",
         [] { return new RgbModel5b(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA, DMA::BitFields555); },
         Sample::Fields555, 3, 31, 0.5, 31, Finish::Truncate, 1.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Rgb5bXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new Rgb5bYResampler(p, n, k); })},
        {"rgba16i order 1",
         [] { return new RgbModel16i(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA); }, Sample::U16, 4, 65535,
         0.0, 65535, Finish::Truncate, 1.0,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbInt16XResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) {
             return new RgbInt16YResampler(p, n, k);
         })},
        {"rgba16f order 1",
         [] { return new RgbModel16f(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA); }, Sample::F16, 4, 8, 0, 0,
         Finish::None, 8e-3,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbHalfXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbHalfYResampler(p, n, k); })},
        {"rgba32f order 2",
         [] { return new RgbModel32f(RgbModelAttributes::RgbaChannels, DMA::OrderBGRA); }, Sample::F32, 4, 1000, 0,
         0, Finish::FloatRange, 1e-3,
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) { return new RgbFloatXResampler(p, n, k); }),
         x([](RowProviderInterface* p, int n, Resample::FilterTypes k) {
             return new RgbFloatYResampler(p, n, k);
         })},
    };
    (void)none;
    return all;
}

// Runs the provider to the end and returns its rows back to back (bytesPerRow each).
std::vector<unsigned char> drain(RowProviderInterface& p)
{
    const int bpr = p.bytesPerRow();
    std::vector<unsigned char> all;
    DataBuffer row(bpr);
    while (p.rowsRemaining() > 0) {
        // The filler is renewed before each row, so bytes the provider fails to write show up as
        // 0xCD instead of passing as leftovers from the row before.
        std::memset(row.data(), 0xCD, size_t(bpr));
        p.getNextRow(row);
        all.insert(all.end(), row.data(), row.data() + bpr);
    }
    return all;
}

}  // namespace

class ResamplerReference : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the session exists before the test body
    // starts and ends after the body's locals are gone.
    ImgoTest::ScopedSession session;
};

// Runs 2 kernel settings, 10 formats, 6 kernels, 2 directions and 3 sizes, 720 combinations in
// all. Each one drains a resampler completely, then recomputes every output channel from
// referenceTaps() and finish() and compares the two.
TEST_F(ResamplerReference, EveryClassKernelAndDirectionMatchesTheDoubleReference)
{
    const int inWidth = 13;
    const int inHeight = 11;
    // The baseline switch outlives this test, so a destructor resets it; that also covers an
    // ASSERT that leaves the body early.
    struct Restore {
        ~Restore() { useBaselineResampleKernels(false); }
    } restore;
    for (bool baseline : {false, true})
    for (const Format& f : formats()) {
        // Set before any resampler of this round is constructed, so construction and row
        // processing both run under the same setting.
        useBaselineResampleKernels(baseline);
        // Declared outside the inner loops so that the model outlives every source and resampler
        // built on it.
        std::unique_ptr<DataModel> model(f.model());
        for (int kind = 1; kind <= 6; ++kind) {
            for (bool vertical : {false, true}) {
                const int in = vertical ? inHeight : inWidth;
                // Horizontally 13 becomes 29, 13 and 5; vertically 11 becomes 25, 11 and 4. The
                // same-size case has scale 1 and takes the enlarging path.
                for (int out : {in * 2 + 3, in, in / 3 + 1}) {
                    SCOPED_TRACE(std::string(f.name) + (baseline ? " baseline" : "") + (vertical ? " vertical" : " horizontal") + " kind " +
                                 std::to_string(kind) + " " + std::to_string(in) + " -> " + std::to_string(out));
                    const Size inSize(inWidth, inHeight);
                    auto fill = [&f](int y, unsigned char* bytes, int n) {
                        std::memset(bytes, 0, size_t(n));
                        // The 13 must equal inWidth. Channels are written in ascending order, as
                        // put() needs for packed fields.
                        for (int xx = 0; xx < 13; ++xx)
                            for (int c = 0; c < f.channels; ++c)
                                put(f, bytes, xx, c, input(xx, y, c, f.range));
                    };
                    // The test hands this raw pointer to the resampler and does not delete it
                    // itself.
                    auto* source = new ImgoTest::GeneratedRows(*model, inSize, fill);
                    std::unique_ptr<RowProviderInterface> resampler(
                        (vertical ? f.y : f.x)(source, out, Resample::FilterTypes(kind)));
                    ASSERT_TRUE(resampler->isValid());
                    const Size outSize = resampler->size();
                    // Only the resampled direction may change size; the other must pass through
                    // untouched.
                    ASSERT_EQ(outSize.width, vertical ? inWidth : out);
                    ASSERT_EQ(outSize.height, vertical ? out : inHeight);
                    const std::vector<unsigned char> rows = drain(*resampler);
                    const size_t bpr = size_t(resampler->bytesPerRow());
                    int mismatches = 0;
                    for (int oy = 0; oy < outSize.height; ++oy)
                        for (int ox = 0; ox < outSize.width; ++ox) {
                            const int i = vertical ? oy : ox;
                            // The horizontal classes are held to the whole-row left bound and the
                            // vertical ones to the one-row bound, so an enlargement can have one
                            // more tap vertically than horizontally.
                            const auto taps = referenceTaps(kind, in, out, i, !vertical);
                            for (int c = 0; c < f.channels; ++c) {
                                // The starting extremes lie beyond any sample, so the first tap
                                // replaces both.
                                double sum = 0, low = 1e300, high = -1e300;
                                for (auto [p, w] : taps) {
                                    // Inputs as stored (halves and 8-bit values are exact).
                                    std::vector<unsigned char> px(64, 0);
                                    // Encodes the sample as pixel 0 of a scratch buffer; 64 bytes
                                    // exceed the largest pixel, four 4-byte channels. A tap moves
                                    // along x for horizontal runs and along y for vertical ones,
                                    // while the other coordinate stays that of the output.
                                    put(f, px.data(), 0, c, input(vertical ? ox : p, vertical ? p : oy, c, f.range));
                                    const double s = get(f, px.data(), 0, c);
                                    sum += s * w;
                                    low = s < low ? s : low;
                                    high = s > high ? s : high;
                                }
                                const double want = finish(f, sum, low, high);
                                const double got = get(f, rows.data() + size_t(oy) * bpr, ox, c);
                                // Truncated formats get a fixed allowance, the others one that
                                // grows with the value: for rgba32f a reference of 999 allows 1e-3
                                // * 1000 = 1.
                                const double allowed = f.tolerance * (f.finish == Finish::Truncate
                                                                          ? 1.0
                                                                          : 1.0 + std::fabs(want));
                                // The counter advances only on a real mismatch, and just the first
                                // five per combination are reported, so one broken class does not
                                // flood the log.
                                if (std::fabs(got - want) > allowed && mismatches++ < 5)
                                    ADD_FAILURE() << "pixel (" << ox << ", " << oy << ") channel " << c << ": got "
                                                  << got << ", reference " << want;
                            }
                            // The alpha bit is no channel of the format, so get() never sees it.
                            // Every source pixel has it set, so every output pixel must too. These
                            // failures share the limit of five.
                            if (f.sample == Sample::Fields555 && !alphaBit(rows.data() + size_t(oy) * bpr, ox) &&
                                mismatches++ < 5)
                                ADD_FAILURE() << "alpha bit lost at (" << ox << ", " << oy << ")";
                        }
                }
            }
        }
    }
}
