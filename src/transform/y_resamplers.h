// Vertical resamplers: filters that change the number of rows with a filter kernel,
// holding a ring of the input rows the next output row can need.
#pragma once

#include <cstdint>
#include <memory>

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "transform/resample_buffers.h"
#include "transform/shear.h"
#include "transform/resample_kernels.h"

namespace Imgo {

class RowComposer;
class XResampler;

// What the ten classes share: input connection, the ring, the taps of the current output
// row and skips. A class only says how the tap rows become one output row.
class YResamplerBase : public ImageFilter, public ShearInterface {
public:
    ~YResamplerBase() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override { return outputHeight_ - currentRow_; }
    // Passes over output rows without filtering: the next getNextRow gives the row it would
    // have given after n more calls. The input rows only those rows needed are passed over
    // too when the input can skip (a horizontal pass or a row composer).
    void skipRows(int n) override;
    // False when there is nothing to filter with: a kind without a kernel, or an empty
    // input asked for rows.
    bool isValid() const override;

    int ringSize() const { return ringSize_; }

protected:
    YResamplerBase() = default;
    // Connects the input in its own model (model null) or converted to model, builds the
    // kernel (null: none) and fills the ring.
    void setUp(RowProviderInterface* input, const DataModel* model, int outputHeight, Resampler* kernel);
    // rows[k] is the sample data of tap k's input row, weights[k] its weight.
    virtual void filterRows(const unsigned char* const* rows, const float* weights, int count,
                            unsigned char* out) = 0;

    int outputHeight_ = 0;
    int currentRow_ = 0;
    int inputHeight_ = 0;
    int lastRowRead_ = -1;
    int inputWidth_ = 0;
    int ringSize_ = 0;

private:
    void readInto(int slot);
    unsigned char* slotData(int slot);

    // Slots hold consecutive input rows; slot i is ring_[(head_ + i) % slots_]. When the
    // ring is longer than the input only the input's rows have buffers: no tap can reach
    // the copies of the last row that would fill the rest, and none is ever rotated in.
    int slots_ = 0;
    int head_ = 0;
    std::unique_ptr<DataBuffer[]> ring_;
    TypedArray<const unsigned char*> rowPointers_;
    TypedArray<float> rowWeights_;
    double scale_ = 1.0;
    double width_ = 0.0;
    double fscale_ = 1.0;
    std::unique_ptr<Resampler> kernel_;
    TypedArray<Contributor> rowList_;
    int rowCount_ = 0;
    XResampler* skipper_ = nullptr;
    RowComposer* composer_ = nullptr;
};

class GrayYResampler : public YResamplerBase {
public:
    // Kinds 1 to 5 and 7 as named; every other kind filters with Mitchell.
    GrayYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;
};

class Data16YResampler : public YResamplerBase {
public:
    Data16YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    std::uint16_t lowest_ = 0;
    std::uint16_t highest_ = 0;
};

class Data32YResampler : public YResamplerBase {
public:
    Data32YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    std::uint32_t lowest_ = 0;
    std::uint32_t highest_ = 0;
};

class Float32YResampler : public YResamplerBase {
public:
    Float32YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind,
                      float const* noDataValue);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    double noDataValue_ = 0.0;
    TypedArray<float> gathered_;
    bool hasNoData_ = false;
};

class HalfYResampler : public YResamplerBase {
public:
    HalfYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;
};

class RgbYResampler : public YResamplerBase {
public:
    RgbYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind, bool transparency = false);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    int channelOrder_ = 1;
};

class Rgb5bYResampler : public YResamplerBase {
public:
    Rgb5bYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind,
                    bool transparency = false);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    int channelOrder_ = 1;
    int bitFields_ = 1;
};

class RgbInt16YResampler : public YResamplerBase {
public:
    RgbInt16YResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    int channelOrder_ = 2;
};

class RgbHalfYResampler : public YResamplerBase {
public:
    RgbHalfYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    int channelOrder_ = 2;
};

class RgbFloatYResampler : public YResamplerBase {
public:
    RgbFloatYResampler(RowProviderInterface* input, int outputHeight, Resample::FilterTypes kind);

protected:
    void filterRows(const unsigned char* const* rows, const float* weights, int count, unsigned char* out) override;

private:
    int channelOrder_ = 2;
};

}  // namespace Imgo
