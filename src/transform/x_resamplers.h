// Horizontal resamplers: filters that change the width of every row with a filter
// kernel, one class per pixel format, over contributor lists computed once.
#pragma once

#include <cstdint>

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "transform/resample_buffers.h"
#include "transform/resample_kernels.h"
#include "transform/shear.h"

namespace Imgo {

// Lets a vertical pass on top pass over input rows without filtering them.
class XResampler {
public:
    virtual ~XResampler();
    // Consumes one input row without producing output.
    virtual void skipRow(DataBuffer& scratch);
    // Records the row source and answers whether it can skip rows itself (a row composer).
    virtual bool setRowSource(RowProviderInterface* source);

protected:
    bool rowSourceIsComposer_ = false;
    RowProviderInterface* rowSource_ = nullptr;
};

// What the ten classes share: input connection, contributor lists, row traffic and skips.
// A class only says how one input row becomes one output row.
class XResamplerBase : public ImageFilter, public XResampler, public ShearInterface {
public:
    ~XResamplerBase() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override { return inputHeight_ - rowsDelivered_; }
    // Passes over n output rows: a row composer or a vertical pass below skips its own
    // rows, any other input is read and its rows dropped.
    void skipRows(int n) override;
    // False when there is nothing to filter with: a kind without a kernel, or an empty input
    // row asked to fill a non-empty output.
    bool isValid() const override;
    // Passes over one input row; after the last row it does nothing.
    void skipRow(DataBuffer& scratch) override;

    int outputWidth() const { return outputWidth_; }
    const ContributorList* contributorLists() const { return lists_.data(); }

protected:
    XResamplerBase() = default;
    // Connects the input in its own model (model null) or converted to model, then builds
    // the lists with a kernel of the kind (kinds 1 to 6 only).
    // The output model is the connected input's unless outputModel is given.
    void setUp(RowProviderInterface* input, const DataModel* model, int outputWidth, int kind, double tolerance,
               const DataModel* outputModel = nullptr);
    // The kernel of a kind (null: none to filter with); kinds 1 to 6 unless overridden.
    virtual Resampler* newKernel(int kind, double tolerance) const;
    virtual void filterRow(const unsigned char* in, unsigned char* out) = 0;
    // Regroups the lists into padded groups of `lanes` outputs for the wide kernels.
    void buildTapGroups(int lanes);
    const RowProviderInterface* source() const { return input(0); }

    int inputWidth_ = 0;
    int inputHeight_ = 0;
    int rowsDelivered_ = 0;
    int outputWidth_ = 0;
    bool filtering_ = false;
    DataBuffer rowBuffer_;
    TypedArray<Contributor> pool_;
    TypedArray<ContributorList> lists_;
    // Padded groups: group g has groupTaps_[g] taps from tap groupStart_[g]; tap k of lane l
    // is at (groupStart_[g] + k) x lanes + l. Padding taps weigh 0 and read a valid pixel.
    int lanes_ = 0;
    TypedArray<int> groupStart_;
    TypedArray<int> groupTaps_;
    TypedArray<int> tapPixel_;
    TypedArray<float> tapWeight_;
    // Room for the samples and weights of the longest list, for the kernels that gather.
    int longestList_ = 0;
    TypedArray<float> gatheredSamples_;
    TypedArray<float> gatheredWeights_;
};

class GrayXResampler : public XResamplerBase {
public:
    GrayXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    TypedArray<float> rowFloats_;
};

class Data16XResampler : public XResamplerBase {
public:
    Data16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    std::uint16_t lowest_ = 0;
    std::uint16_t highest_ = 0;
};

class Data32XResampler : public XResamplerBase {
public:
    Data32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    std::uint32_t lowest_ = 0;
    std::uint32_t highest_ = 0;
};

// noDataValue null: no no-data handling.
class Float32XResampler : public XResamplerBase {
public:
    Float32XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind,
                      float const* noDataValue);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    double noDataValue_ = 0.0;
    bool hasNoData_ = false;
};

class HalfXResampler : public XResamplerBase {
public:
    HalfXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    float lowest_ = 0.0f;
    float highest_ = 65504.0f;
};

// The transparency flag does not change the horizontal arithmetic.
class RgbXResampler : public XResamplerBase {
public:
    RgbXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind, bool transparency = false);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    int channelOrder_ = 1;
    TypedArray<float> rowFloats_;
};

class Rgb5bXResampler : public XResamplerBase {
public:
    Rgb5bXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind,
                    bool transparency = false);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    int channelOrder_ = 1;
    int bitFields_ = 1;
};

// Runs the hand-vectorised row kernels' baseline versions even where wider instructions
// exist (tests compare both on the same inputs).
void useBaselineResampleKernels(bool on);
// Whether the resamplers' kernels run their AVX2 forms now.
bool useAvx2ResampleKernels();

class RgbInt16XResampler : public XResamplerBase {
public:
    RgbInt16XResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    int channelOrder_ = 2;
};

class RgbHalfXResampler : public XResamplerBase {
public:
    RgbHalfXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    int channelOrder_ = 1;
};

class RgbFloatXResampler : public XResamplerBase {
public:
    RgbFloatXResampler(RowProviderInterface* input, int outputWidth, Resample::FilterTypes kind);

protected:
    void filterRow(const unsigned char* in, unsigned char* out) override;

private:
    int channelOrder_ = 2;
};

}  // namespace Imgo
