// Tone curves over 8-bit channel values: gamma, piecewise-linear and a caller's table,
// each a 256-entry table with input levels, behind TonalAdjustInterface.
#pragma once

#include "filters/color_adjusters.h"
#include "image/color/color_model.h"
#include "image/data_model.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"

namespace InternalFilters {

// A colour adjuster with input levels (values below low map to 0, from high on to 255) and
// the channel of four-byte colours it changes.
class IMGO_API TonalAdjustInterface : public ImgoFilters::ColorAdjustInterface {
public:
    // Red is byte 0 of an RGBA pixel, green byte 1, blue byte 2; any other value than
    // these and All changes no colour channel.
    enum Channel : int { Red = 0, Green = 1, Blue = 2, All = 3 };

    ~TonalAdjustInterface() override;
    virtual void setLevels(int low, int high) = 0;
    virtual void getLevels(int& low, int& high) const = 0;
    virtual void setRgbChannel(Channel channel) = 0;
    virtual Channel rgbChannel() const = 0;
};

// T[v] = trunc(pow((v - low) / (high - low), 1 / gamma) x 255 + 0.5) between the levels.
class IMGO_API GammaAdjuster : public TonalAdjustInterface {
public:
    GammaAdjuster();
    ~GammaAdjuster() override;

    void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const override;
    void adjustColors(int n, unsigned char* values) const override;
    void adjustColors(int n, Imgo::RgbColor* colours) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;
    void setLevels(int low, int high) override;
    void getLevels(int& low, int& high) const override;
    void setRgbChannel(Channel channel) override;
    Channel rgbChannel() const override;

    // T[v]; v is limited to 0..255.
    unsigned char functionValue(int v) const;
    void setGamma(const double& gamma);

private:
    void rebuild();

    Channel channel_ = All;
    int low_ = 0;
    int high_ = 255;
    double gamma_ = 1.0;
    double inverse_ = 1.0;
    int span_ = 255;
    unsigned char table_[256];
};

// Straight segments through up to 32 points (x an input value, y an output value) taken in
// increasing x; no points is the identity, levels included.
class IMGO_API LinearAdjuster : public TonalAdjustInterface {
public:
    LinearAdjuster();
    ~LinearAdjuster() override;

    void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const override;
    void adjustColors(int n, unsigned char* values) const override;
    void adjustColors(int n, Imgo::RgbColor* colours) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;
    void setLevels(int low, int high) override;
    void getLevels(int& low, int& high) const override;
    void setRgbChannel(Channel channel) override;
    Channel rgbChannel() const override;

    unsigned char functionValue(int v) const;
    // Keeps the first 32 of n points; the slots after them keep what they held.
    void setPoints(int n, const Imgo::Point2d* points);

private:
    void rebuild();

    static constexpr int kMaxPoints = 32;
    Channel channel_ = All;
    int low_ = 0;
    int high_ = 255;
    Imgo::Point2d points_[kMaxPoints];
    int count_ = 0;
    unsigned char table_[256];
};

// The caller's table between the levels.
class IMGO_API UserTableAdjuster : public TonalAdjustInterface {
public:
    UserTableAdjuster();
    ~UserTableAdjuster() override;

    void adjustColor(Imgo::ImagePixel in, Imgo::ImagePixel& out) const override;
    void adjustColors(int n, unsigned char* values) const override;
    void adjustColors(int n, Imgo::RgbColor* colours) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;
    void setLevels(int low, int high) override;
    void getLevels(int& low, int& high) const override;
    void setRgbChannel(Channel channel) override;
    Channel rgbChannel() const override;

    unsigned char functionValue(int v) const;
    // Copies 256 entries.
    void setTable(unsigned char* const table);

private:
    void rebuild();

    Channel channel_ = All;
    int low_ = 0;
    int high_ = 255;
    unsigned char user_[256];
    unsigned char table_[256];
};

}  // namespace InternalFilters
