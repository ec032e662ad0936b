// A host program's use of the exported HDR display conversion: its setters and getters
// and one converted row, linked against the installed libpixmere.so only.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <pixmere/host/host_services.h>
#include <pixmere/image/color/hdr_display.h>
#include <pixmere/image/color/wide_rgb_models.h>
#include <pixmere/image/data_buffer.h>
#include <pixmere/image/row_provider.h>
#include <pixmere/runtime/exceptions.h>

namespace {

// In the half format 0x3C00 is sign 0, stored exponent 15 and fraction 0; the bias is 15, so the
// value is 2^0 = 1.0.
constexpr std::uint16_t kHalfOne = 0x3C00;

// Rows of half-float RGBA pixels, every channel 1.0.
class HalfRows : public Imgo::RowProviderInterface {
public:
    HalfRows(int width, int height) : width_(width), remaining_(height) {}

    // Writes width_ * 4 values of two bytes without looking at the buffer's size, so the caller
    // must pass a row of at least bytesPerRow() bytes: for width 4 that is 16 values in 32 bytes.
    void getNextRow(Imgo::DataBuffer& row) override
    {
        std::uint16_t* out = reinterpret_cast<std::uint16_t*>(row.data());
        for (int i = 0; i < width_ * 4; ++i)
            out[i] = kHalfOne;
        --remaining_;
    }
    int rowsRemaining() override { return remaining_; }
    // The height reported is the count of rows still to come, so it shrinks as rows are read: 4 x
    // 2 before the first call, 4 x 1 after it.
    Imgo::Size size() override { return Imgo::Size(width_, remaining_); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int&, int&) override { return false; }
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return width_ * 8; }
    bool isValid() const override { return true; }

private:
    // These attributes must agree with what getNextRow writes, four half-float channels per pixel;
    // bytesPerRow counts on the same layout with its 8 bytes per pixel.
    Imgo::RgbModel16f model_{Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA};
    int width_;
    int remaining_;
};

int failures = 0;

// Compares exactly, with no tolerance, which works because wanted values such as 3.5 and 7.5 have
// exact float forms. A mismatch is counted and the run goes on, so one run can report several.
void expect(const char* what, float got, float wanted)
{
    if (got != wanted) {
        std::fprintf(stderr, "%s: %g, expected %g\n", what, double(got), double(wanted));
        ++failures;
    }
}

}  // namespace

int main()
{
    getNuHostImageAppServices();
    try {
        Imgo::ConvertHDRtoDisplay display(new HalfRows(4, 2));
        expect("default exposure", display.exposure(), 0.0f);
        expect("default knee low", display.kneeLow(), 0.0f);
        expect("default knee high", display.kneeHigh(), 5.0f);

        // With the defaults 1.0 maps to the curve value 164.36 plus the dither; alpha 1.0 to 255.
        Imgo::DataBuffer row(display.bytesPerRow());
        display.getNextRow(row);
        for (int x = 0; x < 4; ++x) {
            const unsigned char* pixel = row.data() + 4 * x;
            // The dither can carry 164.36 over to 165, so either value passes. Alpha stays out of
            // this loop and must be exactly 255.
            for (int c = 0; c < 3; ++c)
                if (pixel[c] != 164 && pixel[c] != 165) {
                    std::fprintf(stderr, "pixel %d channel %d: %d, expected 164 or 165\n", x, c, pixel[c]);
                    ++failures;
                }
            if (pixel[3] != 255) {
                std::fprintf(stderr, "pixel %d alpha: %d, expected 255\n", x, pixel[3]);
                ++failures;
            }
        }

        // In range: kept as given.
        expect("setExposure(2)", display.setExposure(2.0f), 2.0f);
        expect("setKneeLow(-1)", display.setKneeLow(-1.0f), -1.0f);
        expect("setKneeHigh(5)", display.setKneeHigh(5.0f), 5.0f);
        expect("exposure()", display.exposure(), 2.0f);
        expect("kneeLow()", display.kneeLow(), -1.0f);
        expect("kneeHigh()", display.kneeHigh(), 5.0f);
        // Out of range: clamped to the ends.
        expect("setExposure(12)", display.setExposure(12.0f), 10.0f);
        expect("setExposure(-11)", display.setExposure(-11.0f), -10.0f);
        // The two knee ranges do not overlap: low ends at 3 and high starts at 3.5, so clamped
        // settings cannot cross.
        expect("setKneeLow(4)", display.setKneeLow(4.0f), 3.0f);
        expect("setKneeLow(-4)", display.setKneeLow(-4.0f), -3.0f);
        expect("setKneeHigh(2)", display.setKneeHigh(2.0f), 3.5f);
        expect("setKneeHigh(8)", display.setKneeHigh(8.0f), 7.5f);
        expect("kneeHigh() after clamping", display.kneeHigh(), 7.5f);
    } catch (Imgo::IMGOException* e) {
        std::fprintf(stderr, "toolkit exception\n");
        // The exception is caught as a pointer, so this handler has to delete the object itself.
        delete e;
        return 1;
    }
    if (failures == 0)
        std::printf("ConvertHDRtoDisplay: settings and row as expected\n");
    return failures == 0 ? 0 : 1;
}
