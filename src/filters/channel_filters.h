// Single-input filters that change a pixel's representation by arithmetic or table:
// ConvertToGray, Threshold, the lookup tables LUT8, LUT16 and LUT32, PromoteDataModel
// and RgbaTransparency.
#pragma once

#include <memory>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API ConvertToGray : public Imgo::ImageFilter {
public:
    // Fixed weights 0.299, 0.587, 0.114. A paletted input keeps its index rows and maps
    // them through the palette's gray levels; every other input is read as RGBA (gray,
    // bitonal and deeper models converted first). Output: 8-bit gray.
    explicit ConvertToGray(Imgo::RowProviderInterface* input);
    // The caller's weights; the input is converted to RGBA (palettes too).
    ConvertToGray(Imgo::RowProviderInterface* input, const double& red, const double& green, const double& blue);
    ~ConvertToGray() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // An RGBA (type 9) pixel becomes its gray level with the fixed weights, a palette
    // pixel its table entry; the pixel is then of type 7.
    void convert(Imgo::ImagePixel& pixel) const;

private:
    void connectAsRgba(Imgo::RowProviderInterface* input, bool keepFourByteRgb);

    Imgo::RowProviderInterface* input_ = nullptr;
    Imgo::DataBuffer buffer_;
    int width_ = 0;
    int rowsRemaining_ = 0;
    unsigned char paletteGray_[256] = {};
    double red_ = 0.299;
    double green_ = 0.587;
    double blue_ = 0.114;
    bool customWeights_ = false;
    bool paletteMode_ = false;
};

class IMGO_API Threshold : public Imgo::ImageFilter {
public:
    // The input is converted to 8-bit gray (when it cannot be, the filter is invalid and
    // uninitialised). A pixel inside the input's spans becomes 1 when its gray exceeds
    // level and is not transparent in the input's model; all others are 0. Output:
    // bitonal, whose 0 is transparent when any input level is.
    Threshold(Imgo::RowProviderInterface* input, unsigned char level);
    ~Threshold() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    Imgo::DataBuffer buffer_;
    int width_ = 0;
    int outBytesPerRow_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    unsigned char level_ = 0;
    unsigned char transparent_[256] = {};
    unsigned char lit_[256] = {};  // 1 where a level becomes a set bit
    bool anyTransparent_ = false;
};

class IMGO_API LUT8 : public Imgo::ImageFilter {
public:
    // 8-bit inputs only (otherwise invalid). The first n (at most 256) entries are the
    // caller's, the rest the identity.
    LUT8(Imgo::RowProviderInterface* input, const Imgo::DataModel& outModel, unsigned char* table, int n);
    LUT8(Imgo::RowProviderInterface* input, unsigned char* table, int n);
    ~LUT8() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    void setUp(Imgo::RowProviderInterface* input, const Imgo::DataModel* outModel, const unsigned char* table, int n);

    Imgo::RowProviderInterface* input_ = nullptr;
    unsigned char table_[256] = {};
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
};

class IMGO_API LUT16 : public Imgo::ImageFilter {
public:
    // 16-bit inputs only (otherwise invalid). The table always covers all 65536 values:
    // the first n are the caller's, values from n up map to themselves.
    LUT16(Imgo::RowProviderInterface* input, const Imgo::DataModel& outModel, unsigned short* table, int n);
    LUT16(Imgo::RowProviderInterface* input, unsigned short* table, int n);
    ~LUT16() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    void setUp(Imgo::RowProviderInterface* input, const Imgo::DataModel* outModel, const unsigned short* table, int n);

    Imgo::RowProviderInterface* input_ = nullptr;
    std::unique_ptr<unsigned short[]> table_;
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
};

class IMGO_API LUT32 : public Imgo::ImageFilter {
public:
    // Four-byte RGB inputs only (otherwise invalid); table k maps byte k of each pixel.
    // The first n (at most 256) entries of each table are the caller's, the rest the
    // identity; the three-table form leaves byte 3 as it is.
    LUT32(Imgo::RowProviderInterface* input, unsigned char* t0, unsigned char* t1, unsigned char* t2,
          unsigned char* t3, int n);
    LUT32(Imgo::RowProviderInterface* input, unsigned char* t0, unsigned char* t1, unsigned char* t2, int n);
    ~LUT32() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

private:
    void setUp(Imgo::RowProviderInterface* input, const unsigned char* const* tables, int count, int n);

    Imgo::RowProviderInterface* input_ = nullptr;
    unsigned char tables_[4][256] = {};
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool valid_ = false;
    bool mapAlpha_ = false;
};

class IMGO_API PromoteDataModel : public Imgo::ImageFilter {
public:
    // Converts the input to target where that is a promotion (gray to RGB or palette,
    // bitonal to RGB, palette or gray, RGB of other sizes to 8-bit RGB, and deeper gray
    // to RGB, gray and their own relatives). Any other pair, or a refused conversion,
    // connects the input unchanged and announces the input's own model, so the rows
    // always match the model. Invalid only when nothing could be connected.
    PromoteDataModel(Imgo::RowProviderInterface* input, const Imgo::DataModel* target);
    ~PromoteDataModel() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    bool valid_ = false;
};

class IMGO_API RgbaTransparency : public Imgo::ImageFilter {
public:
    // The n keys are copied (their alpha ignored). Four-byte RGB inputs keep their
    // channel order, others are converted to RGBA. A pixel whose colour bytes equal a
    // key's gets alpha 0, every other alpha 255.
    RgbaTransparency(Imgo::RowProviderInterface* input, int n, Imgo::RgbColor* keys);
    ~RgbaTransparency() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    std::unique_ptr<Imgo::RgbColor[]> keys_;
    int numKeys_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowsDone_ = 0;
};

}  // namespace ImgoFilters
