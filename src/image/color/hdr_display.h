// The display conversion of half-float RGB(A) rows to 8-bit RGBA (exposure gain, a
// logarithmic highlight knee, display gamma, 4 x 4 ordered dither): kernel and filter.
#pragma once

#include <cstdint>
#include <vector>

#include "image/color/color_kernel.h"
#include "image/color/model_converter.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class ConvertHDRtoDisplayKernel : public ColorKernel {
public:
    // `input` is the half RGB model the rows arrive in (its order is recorded; an order
    // other than 2 counts as 1). A float RGB model is accepted for its alpha; its rows
    // must be converted to half first. The output is RgbModel(Channels, outputOrder), with
    // alpha when the input has it; an output order other than 1 or 2 throws
    // "RgbModel::constructor invalid channel order".
    explicit ConvertHDRtoDisplayKernel(const DataModel& input,
                                       DataModelAttributes::ChannelOrder outputOrder = DataModelAttributes::OrderRGBA);

    // Each setter clamps (exposure -10..10 stops, knee low -3..3, knee high 3.5..7.5),
    // rebuilds the tables and returns the stored value. NaN leaves the value unchanged.
    float setExposure(float stops);
    float setKneeLow(float stops);
    float setKneeHigh(float stops);
    float exposure() const { return exposure_; }
    float kneeLow() const { return kneeLow_; }
    float kneeHigh() const { return kneeHigh_; }

    // Converts `count` pixels of four half channels to 8-bit RGBA in the output order.
    // `row` counts the rows delivered before this one and selects the dither row.
    void convertRow(const unsigned char* in, unsigned char* out, int count, int row) const;

    // The tone curve of colour channel 0..2 at a half bit pattern (0 to 255).
    float curve(int channel, std::uint16_t halfBits) const { return tables_[channel * 65536 + halfBits]; }

    // The factor f with ln(x f + 1) / f = y, found by doubling and 30 bisection steps.
    static float kneeFactor(float x, float y);

private:
    void rebuild();

    float exposure_ = 0.0f;
    float offsets_[3] = {0.0f, 0.0f, 0.0f};
    float kneeLow_ = 0.0f;
    float kneeHigh_ = 5.0f;
    DataModelAttributes::ChannelOrder inputOrder_;
    DataModelAttributes::ChannelOrder outputOrder_;
    std::vector<float> tables_;  // three curves of 65536 entries
};

// Half or float RGB(A) rows to 8-bit RGBA for display. Half RGB is taken as it is; float
// RGB is connected as half RGB (of the given order, else its own). Any other input is not
// taken: it stays with the caller, the filter keeps the input's size and getNextRow fails
// with "No valid inputs". Set the exposure and knees before reading rows: each setter
// rebuilds the curve tables.
class IMGO_API ConvertHDRtoDisplay : public ModelConverter {
public:
    // Output order 1.
    explicit ConvertHDRtoDisplay(RowProviderInterface* input);
    // Output order as given; an order other than 1 or 2 throws (before the input is
    // taken) "RgbModel16f::constructor invalid channel order" for a float input, else
    // "RgbModel::constructor invalid channel order".
    ConvertHDRtoDisplay(RowProviderInterface* input, DataModelAttributes::ChannelOrder order);
    ~ConvertHDRtoDisplay() override;

    void getNextRow(DataBuffer& row) override;

    // Exposure -10..10 stops, knee low -3..3, knee high 3.5..7.5; each returns the value
    // kept. Out of line, as the kernel is not exported.
    float setExposure(float stops);
    float setKneeLow(float stops);
    float setKneeHigh(float stops);
    float exposure() const;
    float kneeLow() const;
    float kneeHigh() const;

private:
    ConvertHDRtoDisplayKernel kernel_;
};

}  // namespace Imgo
