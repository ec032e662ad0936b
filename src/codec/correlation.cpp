// The correlation, geo-correlation and correlation-set properties: defaults, copies and
// plain accessors.
#include "codec/correlation.h"

namespace Imgo {

// Gives three geo-referencing properties their identity and moves their values in and out, storing
// whatever the setters are given. The plain and the geographic correlation are duplicated through
// clone(), which runs the copy constructors here, so those decide what a clone knows. In the
// geographic one, EPSG codes, vertical units and the description count as present when the stored
// value differs from zero, Unitless or empty, while the vertical resolution has a flag of its own.
// The set finds a member by index and then checks its type.
FormatCodecCorrelation::FormatCodecCorrelation()
{
    setIdentifier(Correlation);
    setPropertyDataType(Structured);
    setRequired(false);
    setUsage(Read);
    setLevel(ImageLevel);
}

// Memberwise, so the valid flag travels with the placement values.
FormatCodecCorrelation::FormatCodecCorrelation(const FormatCodecCorrelation& other) = default;
FormatCodecCorrelation& FormatCodecCorrelation::operator=(const FormatCodecCorrelation& other) = default;

// A subclass has to override this: otherwise its clones are cut down to a plain
// FormatCodecCorrelation.
FormatCodecCorrelation* FormatCodecCorrelation::clone() const
{
    return new FormatCodecCorrelation(*this);
}

void FormatCodecCorrelation::getInsertionPoint(Point3d& point) const
{
    point = insertionPoint_;
}

void FormatCodecCorrelation::setInsertionPoint(const Point3d& point)
{
    insertionPoint_ = point;
}

void FormatCodecCorrelation::getScale(Vector2d& scale) const
{
    scale = scale_;
}

void FormatCodecCorrelation::setScale(const Vector2d& scale)
{
    scale_ = scale;
}

void FormatCodecCorrelation::getRotation(double& rotation) const
{
    rotation = rotation_;
}

void FormatCodecCorrelation::setRotation(const double& rotation)
{
    rotation_ = rotation;
}

void FormatCodecCorrelation::getResolution(Vector2d& resolution) const
{
    resolution = resolution_;
}

void FormatCodecCorrelation::setResolution(const Vector2d& resolution)
{
    resolution_ = resolution;
}

void FormatCodecCorrelation::getResolutionUnits(Units& units) const
{
    units = resolutionUnits_;
}

void FormatCodecCorrelation::setResolutionUnits(Units units)
{
    resolutionUnits_ = units;
}

// A subclass that has a description overrides this together with the getter below, so that the two
// agree.
bool FormatCodecCorrelation::hasCoordinateSystemDescription() const
{
    return false;
}

void FormatCodecCorrelation::getCoordinateSystemDescription(StringBuffer& description) const
{
    description = StringBuffer();
}

bool FormatCodecCorrelation::isValid() const
{
    return valid_;
}

// The base constructor sets the identifier and data type, so this class reports the same ones as a
// plain correlation; only the dynamic type tells them apart.
FormatCodecGeoCorrelation::FormatCodecGeoCorrelation() = default;

// The list is kept by hand: a field added to the class reaches clones only if it is added here
// too. Without the base initializer the placement would fall back to its defaults.
FormatCodecGeoCorrelation::FormatCodecGeoCorrelation(const FormatCodecGeoCorrelation& other)
    : FormatCodecCorrelation(other),
      pixelType_(other.pixelType_),
      horizontalEPSG_(other.horizontalEPSG_),
      verticalEPSG_(other.verticalEPSG_),
      imageSize_(other.imageSize_),
      verticalUnits_(other.verticalUnits_),
      geoDescription_(other.geoDescription_)
{
}

FormatCodecGeoCorrelation* FormatCodecGeoCorrelation::clone() const
{
    return new FormatCodecGeoCorrelation(*this);
}

void FormatCodecGeoCorrelation::getPixelType(PixelType& type) const
{
    type = pixelType_;
}

void FormatCodecGeoCorrelation::setPixelType(PixelType type)
{
    pixelType_ = type;
}

bool FormatCodecGeoCorrelation::hasHorizontalEPSGCode() const
{
    // Any nonzero code counts, even the -1 that a failed CorrelationCSInfo lookup leaves in its
    // output; storing 0 removes the code.
    return horizontalEPSG_ != 0;
}

void FormatCodecGeoCorrelation::getHorizontalEPSGCode(int& code) const
{
    code = horizontalEPSG_;
}

void FormatCodecGeoCorrelation::setHorizontalEPSGCode(int code)
{
    horizontalEPSG_ = code;
}

bool FormatCodecGeoCorrelation::hasVerticalEPSGCode() const
{
    return verticalEPSG_ != 0;
}

void FormatCodecGeoCorrelation::getVerticalEPSGCode(int& code) const
{
    code = verticalEPSG_;
}

void FormatCodecGeoCorrelation::setVerticalEPSGCode(int code)
{
    verticalEPSG_ = code;
}

void FormatCodecGeoCorrelation::getImageSize(Size& size) const
{
    size = imageSize_;
}

void FormatCodecGeoCorrelation::setImageSize(const Size& size)
{
    imageSize_ = size;
}

bool FormatCodecGeoCorrelation::hasVerticalUnits() const
{
    return verticalUnits_ != Unitless;
}

void FormatCodecGeoCorrelation::getVerticalUnits(Units& units) const
{
    units = verticalUnits_;
}

void FormatCodecGeoCorrelation::setVerticalUnits(Units units)
{
    verticalUnits_ = units;
}

bool FormatCodecGeoCorrelation::hasVerticalResolution() const
{
    return hasVerticalResolution_;
}

void FormatCodecGeoCorrelation::getVerticalResolution(double& resolution) const
{
    resolution = verticalResolution_;
}

void FormatCodecGeoCorrelation::SetVerticalResolution(const double& resolution)
{
    verticalResolution_ = resolution;
    // The flag is needed because 1.0 is both the initial value and a possible real resolution.
    hasVerticalResolution_ = true;
}

bool FormatCodecGeoCorrelation::hasGeoDescription() const
{
    return geoDescription_.numDataBytes() > 0;
}

void FormatCodecGeoCorrelation::getGeoDescription(StringBuffer& description) const
{
    description = geoDescription_;
}

void FormatCodecGeoCorrelation::setGeoDescription(const StringBuffer& description)
{
    geoDescription_ = description;
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet()
{
    setIdentifier(CorrelationSet);
    setRequired(false);
    setUsage(Read);
    setLevel(ImageLevel);
}

FormatCodecCorrelationSet::FormatCodecCorrelationSet(const FormatCodecCorrelationSet& other) = default;

FormatCodecCorrelation* FormatCodecCorrelationSet::getCorrelation(int index) const
{
    if (index < 0 || index >= getNumProperties())
        return nullptr;
    // The cast turns a member of another type into null. Changes made through the result alter the
    // set's own member, although this method is const.
    return dynamic_cast<FormatCodecCorrelation*>(getProperty(index));
}

}  // namespace Imgo
