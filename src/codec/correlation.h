// Geo-referencing properties: the correlation (where an image lies in the drawing), the
// geo-correlation (what a geographic source adds) and the set of a frame's correlations.
#pragma once

#include "codec/codec_property.h"
#include "codec/point3d.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// Insertion point of the lower-left corner, scale, rotation and the size of one pixel in
// drawing units. Getters copy out and setters store without validation; only subclasses
// change the valid flag.
class IMGO_API FormatCodecCorrelation : public FormatCodecPropertyInterface {
public:
    // Unit of the insertion point and resolution; other values pass through unchanged.
    enum Units : int {
        Unitless = 0,
        Meters = 4,
        Inches = 6,
        Feet = 7,
        USSurveyFeet = 8,
        Radians = 23,
        ArcSeconds = 24,
        Degrees = 25,  // decimal degrees
    };

    FormatCodecCorrelation* clone() const override;
    virtual void getInsertionPoint(Point3d& point) const;
    virtual void setInsertionPoint(const Point3d& point);
    virtual void getScale(Vector2d& scale) const;
    virtual void setScale(const Vector2d& scale);
    // Radians, counter-clockwise.
    virtual void getRotation(double& rotation) const;
    virtual void setRotation(const double& rotation);
    // Drawing units per pixel in x and y.
    virtual void getResolution(Vector2d& resolution) const;
    virtual void setResolution(const Vector2d& resolution);
    virtual void getResolutionUnits(Units& units) const;
    virtual void setResolutionUnits(Units units);
    virtual bool hasCoordinateSystemDescription() const;
    // The base gives an empty text.
    virtual void getCoordinateSystemDescription(StringBuffer& description) const;
    virtual bool isValid() const;

protected:
    FormatCodecCorrelation();
    FormatCodecCorrelation(const FormatCodecCorrelation& other);
    FormatCodecCorrelation& operator=(const FormatCodecCorrelation& other);

    void setValid(bool valid) { valid_ = valid; }

private:
    Point3d insertionPoint_;
    Vector2d scale_{1.0, 1.0};
    double rotation_ = 0.0;
    Vector2d resolution_{1.0, 1.0};
    Units resolutionUnits_ = Unitless;
    bool valid_ = true;
};

// What a geographic source knows beyond the correlation: EPSG codes (0 = none), the image
// size, vertical units and resolution, and a free description.
class IMGO_API FormatCodecGeoCorrelation : public FormatCodecCorrelation {
public:
    // The values of the GeoTIFF raster type.
    enum PixelType : int {
        PixelIsArea = 1,
        PixelIsPoint = 2,
    };

    FormatCodecGeoCorrelation* clone() const override;
    virtual void getPixelType(PixelType& type) const;
    virtual void setPixelType(PixelType type);
    virtual bool hasHorizontalEPSGCode() const;
    virtual void getHorizontalEPSGCode(int& code) const;
    virtual void setHorizontalEPSGCode(int code);
    virtual bool hasVerticalEPSGCode() const;
    virtual void getVerticalEPSGCode(int& code) const;
    virtual void setVerticalEPSGCode(int code);
    virtual void getImageSize(Size& size) const;
    virtual void setImageSize(const Size& size);
    virtual bool hasVerticalUnits() const;
    virtual void getVerticalUnits(Units& units) const;
    virtual void setVerticalUnits(Units units);
    virtual bool hasVerticalResolution() const;
    virtual void getVerticalResolution(double& resolution) const;
    // Stores the value and marks it set.
    virtual void SetVerticalResolution(const double& resolution);
    virtual bool hasGeoDescription() const;
    virtual void getGeoDescription(StringBuffer& description) const;
    virtual void setGeoDescription(const StringBuffer& description);

protected:
    FormatCodecGeoCorrelation();
    // Copies every field but the vertical resolution: a copy starts with 1.0, not set.
    FormatCodecGeoCorrelation(const FormatCodecGeoCorrelation& other);
    FormatCodecGeoCorrelation& operator=(const FormatCodecGeoCorrelation&) = delete;

private:
    PixelType pixelType_ = PixelIsArea;
    int horizontalEPSG_ = 0;
    int verticalEPSG_ = 0;
    Size imageSize_;
    Units verticalUnits_ = Unitless;
    double verticalResolution_ = 1.0;
    StringBuffer geoDescription_;
    bool hasVerticalResolution_ = false;
};

// Several correlations of one frame. Each codec derives its own set (clone stays pure).
class IMGO_API FormatCodecCorrelationSet : public FormatCodecInclusivePropertySetInterface {
public:
    FormatCodecCorrelationSet();
    FormatCodecCorrelationSet* clone() const override = 0;
    // The member at index as a correlation, still owned by the set; null outside
    // 0 to count - 1 or for a member that is not a correlation.
    virtual FormatCodecCorrelation* getCorrelation(int index) const;

protected:
    FormatCodecCorrelationSet(const FormatCodecCorrelationSet& other);
};

}  // namespace Imgo
