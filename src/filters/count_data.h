// Histograms of 8-bit values: CountDataFilter counts the rows it passes on into the
// caller's arrays; CountDataUsage pulls a whole provider through, counts and deletes it.
#pragma once

#include "image/color/color_model.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"
#include "runtime/progress_callback.h"

namespace InternalFilters {

class IMGO_API CountDataFilter : public Imgo::ImageFilter {
public:
    // Histograms are arrays of 256 counters, the caller's, never cleared. One histogram:
    // 8-bit inputs; three (bytes 0, 1, 2) or four (with luminance): 32-bit inputs. Any
    // other input, or a missing histogram, is not connected (the caller keeps it) and the
    // filter is invalid. Only pixels inside the input's spans are counted.
    CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const values);
    CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const red, unsigned int* const green,
                    unsigned int* const blue);
    CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const red, unsigned int* const green,
                    unsigned int* const blue, unsigned int* const luminance);
    ~CountDataFilter() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    void setUp(Imgo::RowProviderInterface* input, Imgo::DataModelAttributes::BitsPerPixel required);

    Imgo::RowProviderInterface* input_ = nullptr;
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
    int histograms_ = 0;  // 1, 3 or 4
    unsigned int* counts_[4] = {};
};

class IMGO_API CountDataUsage {
public:
    // Clears the histogram and counts every value inside the spans of an 8-bit input;
    // count is the number of pixels counted. progress(rows done, total) runs every
    // total / 100 rows (every row for up to 100); false stops at once. The input is
    // deleted afterwards; one of another depth is left alone (the caller keeps it).
    static void data8Usage(Imgo::RowProviderInterface* input, unsigned int* const histogram, int& count,
                           Imgo::ProgressCallbackInterface* progress);
    // The same over the R, G, B bytes and luminance of an RGB or palette input (a
    // palette is promoted to RGBA first); with skipKey, pixels whose four bytes equal
    // the key's are not counted. Other inputs are left alone, histograms untouched.
    static void rgbaChannelUsage(Imgo::RowProviderInterface* input, unsigned int* const red, unsigned int* const green,
                                 unsigned int* const blue, unsigned int* const luminance, bool skipKey,
                                 Imgo::RgbColor key, int& count, Imgo::ProgressCallbackInterface* progress);
};

}  // namespace InternalFilters
