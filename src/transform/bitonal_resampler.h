// Bitonal resampling: one-bit rows (bit 1 white) filtered into 8-bit gray, so that a
// reduced drawing keeps the coverage of its lines as shades. BitonalXResampler changes
// the width only; BitonalResampler both axes in one filter, through one intermediate row
// of half-precision values per output row.
#pragma once

#include <memory>

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "transform/resample_buffers.h"
#include "transform/resample_kernels.h"
#include "transform/x_resamplers.h"

namespace Imgo {

class BitonalXResampler : public XResamplerBase {
public:
    // Kinds 1 to 6 as named; any other filters with Flat.
    BitonalXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);
    // Bitonal pixels come out as gray with a set bit at 255, as the rows give it.
    void convertColor(ImagePixel& pixel) const override;

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;
    Resampler* newKernel(int kind, double tolerance) const override;

private:
    // Byte range of the taps of every output column, for the test of an all-black window.
    TypedArray<int> firstByte_;
    TypedArray<int> lastByte_;
};

class BitonalResampler : public ImageFilter {
public:
    // Kinds 1 to 6 as named; any other filters with Flat.
    BitonalResampler(RowProviderInterface* input, Size const& outputSize, Resample::FilterTypes kind);
    ~BitonalResampler() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override { return outputHeight_ - currentRow_; }
    void convertColor(ImagePixel& pixel) const override;

    int ringSize() const { return ringSize_; }

private:
    void rotateIn();
    const unsigned char* slotData(int slot);

    DataBuffer intermediateRow_;
    std::unique_ptr<DataBuffer[]> ring_;
    TypedArray<const unsigned char*> rowPointers_;
    std::unique_ptr<Resampler> kernel_;
    TypedArray<Contributor> rowList_;
    TypedArray<Contributor> pool_;
    TypedArray<ContributorList> lists_;
    // Column sums of the vertical step.
    TypedArray<double> columnSums_;
    double scale_ = 1.0;
    double width_ = 0.0;
    double fscale_ = 1.0;
    int outputHeight_ = 0;
    int currentRow_ = 0;
    int inputHeight_ = 0;
    int lastRowRead_ = -1;
    int inputWidth_ = 0;
    int outputWidth_ = 0;
    int ringSize_ = 0;
    int rowCount_ = 0;
    // Buffers actually held: the ring's length, or the input's when that is shorter (no tap
    // reaches past the input's last row then).
    int slots_ = 0;
    int head_ = 0;
};

}  // namespace Imgo
