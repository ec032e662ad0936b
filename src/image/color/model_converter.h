// The base of every colour-model converter filter: it connects one input, keeps one row
// buffer, counts the rows, and (KernelConverter) runs a row kernel over each row.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "image/color/color_kernel.h"
#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// How a converter takes its input: as it is, converted to a fixed model (the inner
// negotiation may insert another converter), or not at all (an input it cannot read).
struct InputConnection {
    enum Kind { AsItIs, Converted, Refused };

    static InputConnection asItIs() { return {AsItIs, nullptr}; }
    // Takes ownership of `model`.
    static InputConnection to(DataModel* model) { return {Converted, std::unique_ptr<DataModel>(model)}; }
    static InputConnection refused() { return {Refused, nullptr}; }

    Kind kind;
    std::unique_ptr<DataModel> model;
};

class IMGO_API ModelConverter : public ImageFilter {
public:
    ~ModelConverter() override;
    int rowsRemaining() override;

    // False when the input could not be connected: the input then still belongs to the
    // caller, and getNextRow fails with "No valid inputs".
    bool hasInput() const { return numInputs() > 0; }

protected:
    // The row buffer (when the kernel cannot convert in place) is allocated before the
    // input is taken, so a failed allocation leaves the input with the caller.
    ModelConverter(RowProviderInterface* input, InputConnection connection, bool ownRowBuffer);

    // The model of the input as connected; during construction only (the kernel is
    // built from it). An input that was not connected gives its own model.
    const DataModel& connectedModel() const;
    // Fixes the output: init(input size, kernel's output model) when the kernel is valid;
    // an invalid kernel leaves the converter without init (isValid() false).
    void start(const ColorKernel& kernel);
    // Reads the next input row into the row buffer, or into `out` for in-place kernels,
    // and returns its bytes. Throws ImageFilterException "Init has not been called" on a
    // converter that was left without init.
    const unsigned char* nextInputRow(DataBuffer& out);

    int width() const { return width_; }
    // Rows delivered so far (the index of the next row).
    int rowsDelivered() const { return delivered_; }

private:
    std::unique_ptr<DataModel> connectionModel_;
    const DataModel* pendingModel_;
    DataBuffer row_;
    Size inputSize_;
    bool hasSource_ = false;
    bool inPlace_;
    int width_ = 0;
    int remaining_ = 0;
    int delivered_ = 0;
};

// A converter whose rows and pixels are those of one row kernel. Kernels that allow
// in == out convert in place in the caller's row and need no row buffer.
template <class Kernel, bool InPlace = false>
class KernelConverter : public ModelConverter {
public:
    void getNextRow(DataBuffer& row) override
    {
        const unsigned char* in = nextInputRow(row);
        kernel_.convertRow(in, row.data(), width());
    }

    // The input chain converts the pixel as far as it reaches, then this converter.
    void convertColor(ImagePixel& pixel) const override
    {
        ImageFilter::convertColor(pixel);
        convertPixel(pixel);
    }

    // This converter's own conversion of one pixel, by the arithmetic of its rows.
    virtual void convertPixel(ImagePixel& pixel) const { kernel_.convertPixel(pixel); }

protected:
    template <class... Args>
    KernelConverter(RowProviderInterface* input, InputConnection connection, Args... args)
        : ModelConverter(input, std::move(connection), !InPlace), kernel_(makeKernel(connectedModel(), args...))
    {
        start(kernel_);
    }

    const Kernel& kernel() const { return kernel_; }

private:
    template <class... Args>
    static Kernel makeKernel(const DataModel& input, Args... args)
    {
        if constexpr (std::is_constructible_v<Kernel, const DataModel&, Args...>)
            return Kernel(input, args...);
        else
            return Kernel(args...);
    }

    Kernel kernel_;
};

}  // namespace Imgo
