// Brightness and contrast as adjuster objects behind ColorAdjustInterface, which
// ColorAdjustFilter applies to gray, RGB and paletted rows.
#pragma once

#include "image/color/color_model.h"
#include "image/data_model.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API ColorAdjustInterface {
public:
    virtual ~ColorAdjustInterface();
    // out becomes the adjusted copy of in (value and PixelType).
    virtual void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const = 0;
    // Adjusts n gray bytes in place.
    virtual void adjustColors(int n, unsigned char* gray) const = 0;
    // Adjusts red, green and blue of n colours in place; alpha is left.
    virtual void adjustColors(int n, Imgo::RgbColor* colours) const = 0;
    virtual bool hasAdjustment() const = 0;
    // A new adjuster with the same settings, owned by the caller.
    virtual ColorAdjustInterface* clone() const = 0;
};

// Offsets added to each channel and clamped to 0..255; the "all" offset adds to the
// channel's own.
class IMGO_API BrightnessAdjuster : public ColorAdjustInterface {
public:
    enum Channel : int { Red = 0, Green = 1, Blue = 2, All = 3 };

    BrightnessAdjuster();
    ~BrightnessAdjuster() override;
    void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const override;
    void adjustColors(int n, unsigned char* gray) const override;
    void adjustColors(int n, Imgo::RgbColor* colours) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;

    // A Channel outside 0..3 changes nothing (set) or reads 0 (get).
    void setBrightness(Channel channel, int offset);
    int brightness(Channel channel) const;

private:
    int offsets_[4] = {0, 0, 0, 0};
};

// Contrast per channel as a 256-entry table; when the "all" contrast is in use its
// table replaces the channel tables.
class IMGO_API ContrastAdjuster : public ColorAdjustInterface {
public:
    enum Channel : int { Red = 0, Green = 1, Blue = 2, All = 3 };

    ContrastAdjuster();
    ~ContrastAdjuster() override;
    void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const override;
    void adjustColors(int n, unsigned char* gray) const override;
    void adjustColors(int n, Imgo::RgbColor* colours) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;

    // Stores c and rebuilds the channel's table: 0 switches it off, -100 flattens it
    // to 127, 100 makes a step at 128. A Channel outside 0..3 changes nothing (set)
    // or reads 0.0 (get).
    void setContrast(Channel channel, const double& c);
    double contrast(Channel channel) const;

private:
    double contrasts_[4] = {0.0, 0.0, 0.0, 0.0};
    unsigned char tables_[4][256] = {};
    bool inUse_[4] = {false, false, false, false};
};

}  // namespace ImgoFilters
