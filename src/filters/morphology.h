// Erosion and dilation of bitonal rows over a 3 x 3 neighbourhood whose eight neighbours a
// bit mask chooses, and the factory that chains them into openings and closings.
#pragma once

#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace InternalFilters {

// Mask bits: 1 above left, 2 above, 4 above right, 8 right, 16 below right, 32 below,
// 64 below left, 128 left. Rows above the first and below the last repeat those rows.
// Both filters convert their input to bitonal; isValid() says whether that worked.
class MorphologyRows;

// A set pixel stays set only when every chosen neighbour is set; neighbours beyond the
// first and last column count as set.
class IMGO_API Erode : public Imgo::ImageFilter {
public:
    Erode(Imgo::RowProviderInterface* input, unsigned char mask);
    ~Erode() override;
    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    MorphologyRows* rows_ = nullptr;
};

// A clear pixel becomes set when any chosen neighbour is set; neighbours beyond the first
// and last column count as clear.
class IMGO_API Dilate : public Imgo::ImageFilter {
public:
    Dilate(Imgo::RowProviderInterface* input, unsigned char mask);
    ~Dilate() override;
    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    MorphologyRows* rows_ = nullptr;
};

class IMGO_API ErodeDilate {
public:
    enum Filter : int { ErodeOnly = 0, DilateOnly = 1, Opening = 2, Closing = 3 };

    // The last filter of a chain of n filters per stage, each reading the one before, that
    // owns the input. n below 1 or an unknown f returns the input itself; an input that
    // cannot be converted to bitonal returns the first filter, invalid, and the input stays
    // the caller's.
    static Imgo::RowProviderInterface* newFilter(Imgo::RowProviderInterface* input, Filter f, unsigned char mask,
                                                 int n);
};

}  // namespace InternalFilters
