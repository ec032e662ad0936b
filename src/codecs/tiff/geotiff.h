// GeoTIFF geo-referencing of a TIFF directory: the model tags (pixel scale, tie points,
// transformation) and the GeoKeys read into a correlation, the mirror tests of a frame,
// and a correlation written into a directory being written.
#pragma once

#include <tiffio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/correlation.h"
#include "codec/point3d.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

typedef struct gtiff GTIF;

// Calls libgeotiff's tag registration once: must run before a file is opened so that
// libtiff knows the GeoTIFF tags.
void geoTiffRegisterTags();

// One reading or writing step over a libtiff handle. Holds the process-wide GeoTIFF
// lock for its whole life: libgeotiff keeps process-wide state.
class GeoTIFFUtils {
public:
    using Units = Imgo::FormatCodecCorrelation::Units;

    GeoTIFFUtils(TIFF* tif, const Imgo::StringBuffer& csvDirectory, bool writeOnDestruction);
    GeoTIFFUtils(TIFF* tif, bool writeOnDestruction);
    virtual ~GeoTIFFUtils();
    GeoTIFFUtils(const GeoTIFFUtils&) = delete;
    GeoTIFFUtils& operator=(const GeoTIFFUtils&) = delete;

    bool hasGeoInfo() const;
    bool isCorrelationValid() const;
    bool isXFlipped();
    bool isYFlipped();
    bool getCorners(Imgo::Point2d& upperLeft, Imgo::Point2d& upperRight, Imgo::Point2d& lowerLeft,
                    Imgo::Point2d& lowerRight);
    bool getResolution(double& x, double& y);
    bool getRotation(double& angle);
    bool getHorizontalUnits(Units& units);
    bool getVerticalUnits(Units& units);
    bool getEPSGCode(int& code) const;
    bool getVerticalCSCode(int& code);
    bool getRasterType(int& type);
    bool getCitation(Imgo::StringBuffer& citation);
    bool getCoordinateSystemName(Imgo::StringBuffer& name) const;

    void setRasterType(int type);
    void setEPSGCode(int code);
    void setHorizontalUnits(Units units);
    void setVerticalCSCode(int code);
    void setVerticalUnits(Units units);
    void setCitation(const Imgo::StringBuffer& citation);
    void setResolution(double x, double y);
    void setRotation(double angle);
    void setTiePoint(const Imgo::Point3d& model);

    static Units epsgToUnits(int code);
    static int unitsToEpsg(Units units);

private:
    void readDirectory();
    void computeAxes();
    bool transform(double& x, double& y) const;
    void writeGeoInfo();
    int keyShort(int key, bool& found) const;

    std::unique_lock<std::mutex> lock_;
    TIFF* tif_;
    GTIF* gtif_ = nullptr;
    int pcs_ = 0, gcs_ = 0, uomLength_ = 0, uomAngle_ = 0;
    int xMirror_ = 2, yMirror_ = 2;
    double scale_[3] = {0, 0, 0};
    std::vector<std::pair<Imgo::Point3d, Imgo::Point3d>> tiePoints_;
    double matrix_[16] = {};
    int modelType_ = 0;
    double width_ = 0, length_ = 0;
    Imgo::Point2d corners_[4];
    bool cornersComputed_ = false;
    bool axesComputed_ = false;
    Imgo::Vector2d columnAxis_, rowAxis_;
    double rotation_ = 0;
    bool rotationSet_ = false;
    double xResolution_ = 1.0, yResolution_ = 1.0;
    bool resolutionComputed_ = false;
    Units horizontalUnits_ = Imgo::FormatCodecCorrelation::Unitless;
    Units verticalUnits_ = Imgo::FormatCodecCorrelation::Unitless;
    bool horizontalFound_ = false, horizontalComputed_ = false, horizontalSet_ = false;
    bool verticalUnitsFound_ = false, verticalUnitsComputed_ = false, verticalUnitsSet_ = false;
    int epsg_ = 0;
    bool epsgKnown_ = false;
    int verticalCS_ = 0;
    bool verticalCSComputed_ = false, verticalCSFound_ = false, verticalCSSet_ = false;
    int rasterType_ = 2;
    bool rasterTypeComputed_ = false, rasterTypeSet_ = false;
    std::string citation_;
    bool citationComputed_ = false, citationSet_ = false;
    std::string name_;
    bool geocentric_ = false;
    bool writeOnDestruction_;
    bool hasTiePoints_ = false, hasScale_ = false, hasTransformation_ = false, hasKeys_ = false;
    bool scaleValues_ = false, transformationValues_ = false;
};

// The correlation a GeoTIFF directory gives (read mode: valid only when the directory
// holds usable geo-referencing; write mode: valid from the start, to be filled).
class IMGO_API GeoTiffCorrelation : public Imgo::FormatCodecGeoCorrelation {
public:
    GeoTiffCorrelation(void* tif, const Imgo::StringBuffer& csvDirectory, bool writeMode);
    GeoTiffCorrelation(void* tif, bool writeMode);
    GeoTiffCorrelation(const GeoTiffCorrelation& other);
    GeoTiffCorrelation& operator=(const GeoTiffCorrelation&) = delete;
    GeoTiffCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;
    virtual Imgo::Point2d upperLeft() const;
    virtual Imgo::Point2d upperRight() const;
    virtual Imgo::Point2d lowerLeft() const;
    virtual Imgo::Point2d lowerRight() const;
    // Stores the correlation's tags and keys into the directory being written.
    bool write(void* tif) const;

private:
    void readFromDirectory(TIFF* tif, bool writeMode);

    Imgo::StringBuffer description_;
    Imgo::StringBuffer csvDirectory_;
    Imgo::Point2d upperLeft_, upperRight_, lowerLeft_, lowerRight_;
};
