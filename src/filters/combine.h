// BitwiseCombine and BlendedCombine: two inputs mixed pixel by pixel over the
// intersection of their extents (masks and overlays; cross-fades).
#pragma once

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API BitwiseCombine : public Imgo::ImageFilter {
public:
    // The operation on each 32-bit word, A from the first input, B from the second.
    enum Method : int {
        Or = 0,         // A | B
        OrNot = 1,      // A | ~B
        And = 2,        // A & B
        AndNot = 3,     // A & ~B
        Nor = 4,        // ~(A | B)
        Xor = 5,        // A ^ B
        Xnor = 6,       // ~(A ^ B)
    };

    // Owns both inputs, each connected in its own model; the output takes the first
    // input's model. A second input whose model differs from the first's is connected
    // converted to it, and when it cannot be the filter is invalid (an input it could
    // not connect stays the caller's). Rows are the whole
    // padded row combined word by word; a Method outside 0..6 pulls the rows and leaves
    // the caller's buffer as it was.
    BitwiseCombine(Imgo::RowProviderInterface* first, Imgo::RowProviderInterface* second, Method method);
    ~BitwiseCombine() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    Imgo::RowProviderInterface* first_ = nullptr;
    Imgo::RowProviderInterface* second_ = nullptr;
    Imgo::DataBuffer firstRow_;
    Imgo::DataBuffer secondRow_;
    int width_ = 0;
    int height_ = 0;
    int wordsPerRow_ = 0;
    int rowsRemaining_ = 0;
    Method method_ = Or;
    bool valid_ = false;
};

class IMGO_API BlendedCombine : public Imgo::ImageFilter {
public:
    // Owns both inputs. weight 255 gives the first input, 0 the second. The first input
    // decides the common model (RGBA for palette and RGB of other sizes, 8-bit gray for
    // two gray or bitonal inputs, else its own) and the second is connected converted to
    // it; with no common model, or a second input that cannot be converted, the filter
    // is invalid (an input it could not connect stays the caller's). Gray rows blend
    // every byte; four-byte rows blend bytes 0..2 and leave byte 3 as the caller's
    // buffer held it.
    BlendedCombine(Imgo::RowProviderInterface* first, Imgo::RowProviderInterface* second, unsigned char weight);
    ~BlendedCombine() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

    // T[a][b] = trunc(a / 255 x b / 255 x 255): the product table both weights index.
    static const unsigned char (&productTable())[256][256];

private:
    Imgo::RowProviderInterface* first_ = nullptr;
    Imgo::RowProviderInterface* second_ = nullptr;
    Imgo::DataBuffer firstRow_;
    Imgo::DataBuffer secondRow_;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    int bytesPerPixel_ = 0;  // 1 gray, 4 RGBA; 0 without a common model
    const unsigned char* weightRow_ = nullptr;
    const unsigned char* complementRow_ = nullptr;
    bool valid_ = false;
};

}  // namespace ImgoFilters
