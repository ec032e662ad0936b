// Gray and RGB images to palette indices (a gray window onto a colour ramp, RGBA through a
// quantiser), and the colour-to-index strategies the palette filters use.
#pragma once

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

// Colour to palette index (the quantisers).
class IMGO_API QuantizeColorInterface {
public:
    virtual ~QuantizeColorInterface();
    virtual unsigned char quantizeColor(Imgo::RgbColor color) const = 0;
};

// The palette entry nearest to a colour, in squared distance over red, green and blue.
class IMGO_API NearestColorProviderInterface {
public:
    virtual ~NearestColorProviderInterface();
    virtual unsigned char indexForColor(Imgo::RgbColor color) const = 0;
    // The entry nearest to entry `index`, other than itself.
    virtual unsigned char indexClosestTo(unsigned char index) const = 0;
};

// Gray levels low..high spread over an n-colour ramp from `second` (index 0) to
// `first` (index n - 1); levels outside the window take the ends. n is kept in 1..256.
// Valid by the base rule; an input that is not gray and cannot become gray throws "No
// valid inputs". Pixels outside the input's spans get the key index (0 until one is set).
class IMGO_API ConvertGrayToPaletted : public Imgo::ImageFilter {
public:
    ConvertGrayToPaletted(Imgo::RowProviderInterface* input, unsigned char low, unsigned char high,
                          Imgo::RgbColor& first, Imgo::RgbColor& second, int n);
    ~ConvertGrayToPaletted() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // Levels below the window give `key`; window levels that gave `key` give `replacement`.
    void setKeyColor(int key, int replacement);
    void convert(Imgo::ImagePixel& pixel) const;

private:
    Imgo::RgbColor palette_[256] = {};
    unsigned char table_[256] = {};
    int low_;
    int high_;
    int key_ = 0;
    int replacement_ = 0;
    Imgo::RowProviderInterface* input_ = nullptr;
    int width_ = 0;
    int rowsRemaining_ = 0;
    bool connected_ = false;
};

// RGBA pixels to indices of the caller's palette through a quantiser, which stays the
// caller's and must outlive the filter. n is kept in 1..256. Valid by the base rule with a
// quantiser and a row that fits a buffer; an input that cannot become RGBA throws "No valid
// inputs". Pixels outside the input's spans (and the row's padding then) get the key index.
// Inputs of 24 bits used carry no alpha, so the key never takes their pixels by alpha.
class IMGO_API ConvertRgbToPaletted : public Imgo::ImageFilter {
public:
    ConvertRgbToPaletted(Imgo::RowProviderInterface* input, Imgo::RgbColor const* palette, int n,
                         QuantizeColorInterface const* quantizer);
    ~ConvertRgbToPaletted() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;
    void convertColor(Imgo::ImagePixel& pixel) const override;

    // Alpha-0 pixels give `key`, pixels quantised to `key` give `replacement`; the output
    // palette shows `key` transparent and `replacement` opaque.
    void setPaletteKeyColor(int key, int replacement);
    void convert(Imgo::ImagePixel& pixel) const;

private:
    Imgo::RgbColor palette_[256] = {};
    int numColors_;
    QuantizeColorInterface const* quantizer_;
    Imgo::DataBuffer buffer_;
    int width_ = 0;
    int rowsRemaining_ = 0;
    int key_ = 0;
    int replacement_ = 0;
    bool keyed_ = false;
    bool inputHasAlpha_ = false;
    bool connected_ = false;
};

// A 32 x 32 x 32 table of the nearest palette entry to each cell's centre; lookups read
// the table. n is kept in 1..256.
class IMGO_API InverseColormap : public NearestColorProviderInterface {
public:
    InverseColormap(Imgo::RgbColor* palette, int n);
    ~InverseColormap() override;
    InverseColormap(const InverseColormap&) = delete;
    InverseColormap& operator=(const InverseColormap&) = delete;

    int getNumColors() const;
    const Imgo::RgbColor* getColors() const;
    unsigned char indexForColor(Imgo::RgbColor color) const override;
    unsigned char indexClosestTo(unsigned char index) const override;

private:
    friend class DiffuseRgbToPalette;

    Imgo::RgbColor palette_[256] = {};
    int numColors_;
    unsigned char table_[32768] = {};
};

// An exact search of the palette per colour. n is kept in 1..256.
class IMGO_API NearestNeighborColormap : public NearestColorProviderInterface {
public:
    NearestNeighborColormap(Imgo::RgbColor* palette, int n);
    ~NearestNeighborColormap() override;

    unsigned char indexForColor(Imgo::RgbColor color) const override;
    unsigned char indexClosestTo(unsigned char index) const override;

private:
    friend class DiffuseRgbToPalette;

    Imgo::RgbColor palette_[256] = {};
    int numColors_;
};

}  // namespace ImgoFilters
