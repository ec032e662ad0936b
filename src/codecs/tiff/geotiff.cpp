// GeoTIFF geo-referencing through libgeotiff: keys, model tags, corners, mirrors, units.
#include "codecs/tiff/geotiff.h"

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include <cmath>
#include <cstring>
#include <new>

#include "codec/image_format_codec.h"
#include "runtime/size_offset.h"
#include "runtime/text_encoding.h"

namespace {

// libgeotiff's process-wide state (its PROJ context and caches) is used by one step at
// a time.
std::mutex& geoTiffLifetimeLock()
{
    // A std::mutex is not recursive: a thread that already holds it must not ask for it again, so
    // two GeoTIFFUtils objects should not be alive at once on one thread.
    static std::mutex lock;
    return lock;
}

// The code ranges taken as projected systems: 32633 is inside, 4326 is not. 32767 is left out on
// purpose of the range, as getHorizontalUnits() handles it in a branch of its own.
bool projected(int code)
{
    return (code >= 2000 && code <= 3999) || (code >= 20000 && code <= 32766);
}

bool geographic(int code)
{
    return code >= 4000 && code <= 4999;
}

}  // namespace

// Makes the GeoTIFF tags known to libtiff, once per process however many threads call. It has to
// run before a TIFF is opened, because readDirectory() looks the tags up with TIFFFindField() and
// treats an unknown one as absent.
void geoTiffRegisterTags()
{
    static std::once_flag once;
    std::call_once(once, [] { XTIFFInitialize(); });
}

// ---- GeoTIFFUtils

// libgeotiff 1.7 reads its coordinate-system tables from PROJ's database and has no CSV
// file hook: the directory is kept for callers that ask for it, and lookups go to PROJ.
GeoTIFFUtils::GeoTIFFUtils(TIFF* tif, const Imgo::StringBuffer& /*csvDirectory*/, bool writeOnDestruction)
    : lock_(geoTiffLifetimeLock()), tif_(tif), writeOnDestruction_(writeOnDestruction)
{
    readDirectory();
}

GeoTIFFUtils::GeoTIFFUtils(TIFF* tif, bool writeOnDestruction)
    : lock_(geoTiffLifetimeLock()), tif_(tif), writeOnDestruction_(writeOnDestruction)
{
    readDirectory();
}

// With writeOnDestruction_ set, this is where the tags and keys are written, so the setters have
// to be called before and the TIFF must still be open. GTIFFree() comes last because
// writeGeoInfo() works through gtif_. The TIFF itself is not closed here.
GeoTIFFUtils::~GeoTIFFUtils()
{
    try {
        if (writeOnDestruction_)
            writeGeoInfo();
    } catch (...) {
        // nothing leaves a destructor; a failed write leaves the keys unwritten
    }
    if (gtif_ != nullptr)
        GTIFFree(gtif_);
}

// Loads the tags first, then the image size, then the coordinate system from the keys. For scale
// and matrix, the has flag records that the tag is present and the Values flag that its count was
// right and the numbers were copied, so a malformed tag can have the first without the second.
void GeoTIFFUtils::readDirectory()
{
    if (tif_ == nullptr)
        return;
    gtif_ = GTIFNew(tif_);
    if (gtif_ == nullptr)
        return;

    std::uint16_t count16 = 0;
    std::uint32_t count = 0;
    double* values = nullptr;
    auto getDoubles = [&](std::uint32_t tag) -> bool {
        values = nullptr;
        count = 0;
        const TIFFField* field = TIFFFindField(tif_, tag, TIFF_ANY);
        if (field == nullptr)
            return false;
        // libtiff writes the count through the pointer it is given, in the width the field was
        // registered with. A 16-bit variable for a TIFF_VARIABLE2 field would be overrun, so the
        // two cases use separate counters. The returned array belongs to libtiff, which is why the
        // callers copy from it.
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
            if (!TIFFGetField(tif_, tag, &count, &values))
                return false;
        } else {
            if (!TIFFGetField(tif_, tag, &count16, &values))
                return false;
            count = count16;
        }
        return true;
    };
    if ((hasScale_ = getDoubles(TIFFTAG_GEOPIXELSCALE)) && count == 3 && values != nullptr) {
        std::memcpy(scale_, values, sizeof scale_);
        scaleValues_ = true;
    }
    // Each tie point is six doubles, raster x, y, z and then model x, y, z, so a count of 12 gives
    // two points and a count of 8 gives none. If memory runs out the list is emptied rather than
    // left partial, and isCorrelationValid() then can't accept the scale with it.
    if ((hasTiePoints_ = getDoubles(TIFFTAG_GEOTIEPOINTS)) && count % 6 == 0 && values != nullptr) {
        try {
            for (std::uint32_t i = 0; i + 6 <= count; i += 6)
                tiePoints_.push_back({Imgo::Point3d(values[i], values[i + 1], values[i + 2]),
                                      Imgo::Point3d(values[i + 3], values[i + 4], values[i + 5])});
        } catch (const std::bad_alloc&) {
            tiePoints_.clear();
        }
    }
    if ((hasTransformation_ = getDoubles(TIFFTAG_GEOTRANSMATRIX)) && count == 16 && values != nullptr) {
        std::memcpy(matrix_, values, sizeof matrix_);
        transformationValues_ = true;
    }
    {
        // Just the presence of the key directory matters here; the values are read later through
        // gtif_. As in getDoubles, the count must have the registered width.
        const TIFFField* field = TIFFFindField(tif_, TIFFTAG_GEOKEYDIRECTORY, TIFF_ANY);
        std::uint16_t* keys = nullptr;
        if (field != nullptr) {
            if (TIFFFieldReadCount(field) == TIFF_VARIABLE2)
                hasKeys_ = TIFFGetField(tif_, TIFFTAG_GEOKEYDIRECTORY, &count, &keys) != 0;
            else
                hasKeys_ = TIFFGetField(tif_, TIFFTAG_GEOKEYDIRECTORY, &count16, &keys) != 0;
        }
    }

    std::uint32_t width = 0, length = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_IMAGELENGTH, &length);
    width_ = width;
    length_ = length;

    GTIFDefn definition;
    std::memset(&definition, 0, sizeof definition);
    // Without keys, or when libgeotiff can't resolve them, the codes and units stay 0, which the
    // later steps read as not known.
    if (hasKeys_ && GTIFGetDefn(gtif_, &definition)) {
        pcs_ = definition.PCS;
        gcs_ = definition.GCS;
        uomLength_ = definition.UOMLength;
        uomAngle_ = definition.UOMAngle;
    } else {
        pcs_ = gcs_ = uomLength_ = uomAngle_ = 0;
    }
    if (!hasKeys_)
        return;

    bool found = false;
    // A missing model type comes back as 0 and takes the last branch below, which leaves the file
    // without an EPSG code or a name.
    modelType_ = keyShort(GTModelTypeGeoKey, found);
    std::string valueName;
    char* definitionName = nullptr;
    if (modelType_ == ModelTypeProjected) {
        epsg_ = pcs_;
        epsgKnown_ = true;
        if (const char* text = GTIFValueName(ProjectedCSTypeGeoKey, epsg_))
            valueName = text;
        short proj = 0, uom = 0, geog = 0;
        // On success the library allocates definitionName, and it is released with
        // GTIFFreeMemory() further down. It is set to null on failure so that neither the name
        // choice nor the release touches it.
        if (!GTIFGetPCSInfo(epsg_, &definitionName, &proj, &uom, &geog))
            definitionName = nullptr;
    } else if (modelType_ == ModelTypeGeographic || modelType_ == ModelTypeGeocentric) {
        geocentric_ = modelType_ == ModelTypeGeocentric;
        epsg_ = gcs_;
        epsgKnown_ = true;
        if (const char* text = GTIFValueName(GeographicTypeGeoKey, epsg_))
            valueName = text;
        short datum = 0, pm = 0, uom = 0;
        if (!GTIFGetGCSInfo(epsg_, &definitionName, &datum, &pm, &uom))
            definitionName = nullptr;
    } else {
        Units units{};
        // Called for its side effect: the units are worked out now and cached, so a later
        // setEPSGCode() does not change them.
        getHorizontalUnits(units);
        epsg_ = 0;
        epsgKnown_ = false;
        return;
    }
    if (definitionName != nullptr && *definitionName != '\0') {
        name_ = definitionName;
    } else if (!valueName.empty() && valueName.rfind("Unknown", 0) != 0) {
        // The name from PROJ is preferred; this is the fallback. The prefix up to the first
        // underscore is dropped and the other underscores become spaces: PCS_WGS84_UTM_zone_33N
        // turns into "WGS84 UTM zone 33N". A text starting with "Unknown" is the library's answer
        // for a code it has no name for.
        const std::size_t underscore = valueName.find('_');
        name_ = underscore == std::string::npos ? valueName : valueName.substr(underscore + 1);
        for (char& c : name_)
            if (c == '_')
                c = ' ';
    }
    if (definitionName != nullptr)
        GTIFFreeMemory(definitionName);
    Units units{};
    getHorizontalUnits(units);
    getVerticalUnits(units);
}

// Reads one SHORT key. The type is checked first because GTIFKeyGet() copies the key in its stored
// type, and a double or a text would not fit value. A failure returns 0, so found is what tells a
// missing key from a stored 0.
int GeoTIFFUtils::keyShort(int key, bool& found) const
{
    found = false;
    if (gtif_ == nullptr)
        return 0;
    int size = 0;
    tagtype_t type = TYPE_UNKNOWN;
    if (GTIFKeyInfo(gtif_, static_cast<geokey_t>(key), &size, &type) == 0 || type != TYPE_SHORT)
        return 0;
    geocode_t value = 0;
    if (GTIFKeyGet(gtif_, static_cast<geokey_t>(key), &value, 0, 1) != 1)
        return 0;
    found = true;
    return value;
}

// Asks for presence alone: a tag with a wrong count still answers true. isCorrelationValid()
// decides whether the tags can place the image.
bool GeoTIFFUtils::hasGeoInfo() const
{
    return gtif_ != nullptr && (hasKeys_ || hasScale_ || hasTiePoints_ || hasTransformation_);
}

// The image can be placed by a complete matrix, or by a scale with exactly one tie point.
// Geocentric systems are refused whatever tags they have.
bool GeoTIFFUtils::isCorrelationValid() const
{
    if (gtif_ == nullptr || geocentric_)
        return false;
    return (hasTransformation_ && transformationValues_) || (hasScale_ && tiePoints_.size() == 1);
}

bool GeoTIFFUtils::transform(double& x, double& y) const
{
    return gtif_ != nullptr && GTIFImageToPCS(gtif_, &x, &y) != 0;
}

// Maps the pixel corners (0, 0), (width, 0) and (0, length) to model space. The differences are
// the vectors along the full width and the full length, which getResolution(), getRotation() and
// isYFlipped() share. They are computed once, from the tags as they stand at the first call.
void GeoTIFFUtils::computeAxes()
{
    if (axesComputed_)
        return;
    axesComputed_ = true;
    double x0 = 0, y0 = 0, x1 = width_, y1 = 0, x2 = 0, y2 = length_;
    transform(x0, y0);
    transform(x1, y1);
    transform(x2, y2);
    columnAxis_ = Imgo::Vector2d(x1 - x0, y1 - y0);
    rowAxis_ = Imgo::Vector2d(x2 - x0, y2 - y0);
}

bool GeoTIFFUtils::isXFlipped()
{
    // 2 means not worked out yet. Just a negative x scale counts as a mirror; a file placed by a
    // matrix answers false.
    if (xMirror_ == 2)
        xMirror_ = hasScale_ && scaleValues_ && scale_[0] < 0 ? 1 : 0;
    return xMirror_ == 1;
}

bool GeoTIFFUtils::isYFlipped()
{
    if (yMirror_ == 2) {
        if (hasScale_ && scaleValues_) {
            yMirror_ = scale_[1] < 0 ? 1 : 0;
        } else if (hasTransformation_ && transformationValues_) {
            computeAxes();
            const Imgo::Vector2d& c = columnAxis_;
            const Imgo::Vector2d& r = rowAxis_;
            // The sign of the cross product tells the handedness. For an upright image with c =
            // (100, 0) and r = (0, -50) it is 0 + 5000, not mirrored; with r = (0, 50), rows
            // running up in model space, it is -5000, mirrored.
            yMirror_ = c.y * r.x - c.x * r.y < 0 ? 1 : 0;
        } else {
            yMirror_ = 0;
        }
    }
    return yMirror_ == 1;
}

bool GeoTIFFUtils::getCorners(Imgo::Point2d& upperLeft, Imgo::Point2d& upperRight, Imgo::Point2d& lowerLeft,
                              Imgo::Point2d& lowerRight)
{
    if (!cornersComputed_) {
        // A pixel-is-point file ties the centres of its pixels: the image's outer corners
        // lie half a pixel before the first centre and half a pixel past the last.
        int type = 0;
        // With a width of 100, a pixel-is-point file is sampled at x = -0.5 and 99.5, other files
        // at 0 and 100. The four positions run upper left, upper right, lower left, lower right,
        // the order in which corners_ is handed out below.
        const double first = getRasterType(type) && type == 2 ? -0.5 : 0.0;
        const double pixels[4][2] = {
            {first, first}, {width_ + first, first}, {first, length_ + first}, {width_ + first, length_ + first}};
        if (hasScale_) {
            for (int i = 0; i < 4; ++i) {
                double x = pixels[i][0], y = pixels[i][1];
                transform(x, y);
                corners_[i] = Imgo::Point2d(x, y);
            }
            cornersComputed_ = true;
        } else if (hasTransformation_ && transformationValues_) {
            // A y-mirrored matrix is turned upright for the corners, so that upper stays
            // upper in model space.
            const bool flip = isYFlipped();
            double turned[16];
            std::memcpy(turned, matrix_, sizeof turned);
            if (flip) {
                // These four are the second column of the row-major matrix, the factors of the
                // pixel row. Negating them reverses the direction in which rows advance and leaves
                // the place of pixel (0, 0) as it was.
                for (int i : {1, 5, 9, 13})
                    turned[i] = -turned[i];
                // GTIFImageToPCS() takes the matrix from the TIFF tag, not from matrix_, so the
                // turned one has to be stored there for the four calls. Keys are set in
                // writeGeoInfo() alone, so freeing gtif_ here loses no pending key.
                TIFFSetField(tif_, TIFFTAG_GEOTRANSMATRIX, 16, turned);
                GTIFFree(gtif_);
                gtif_ = GTIFNew(tif_);
            }
            for (int i = 0; i < 4; ++i) {
                double x = pixels[i][0], y = pixels[i][1];
                transform(x, y);
                corners_[i] = Imgo::Point2d(x, y);
            }
            // Puts the original matrix back, so that later transforms and a later write of the
            // directory don't see the turned one.
            if (flip) {
                TIFFSetField(tif_, TIFFTAG_GEOTRANSMATRIX, 16, matrix_);
                GTIFFree(gtif_);
                gtif_ = GTIFNew(tif_);
            }
            cornersComputed_ = true;
        } else {
            return false;
        }
    }
    upperLeft = corners_[0];
    upperRight = corners_[1];
    lowerLeft = corners_[2];
    lowerRight = corners_[3];
    return true;
}

// The results are magnitudes; a mirror shows in isXFlipped() and isYFlipped() instead. From a
// matrix it is the axis length over the pixel count: a column axis of (30, 40) across 100 pixels
// is 50 / 100 = 0.5. Values given to setResolution() take precedence, as they mark the result
// computed.
bool GeoTIFFUtils::getResolution(double& x, double& y)
{
    if (!resolutionComputed_) {
        resolutionComputed_ = true;
        if (hasScale_ && scaleValues_) {
            xResolution_ = std::fabs(scale_[0]);
            yResolution_ = std::fabs(scale_[1]);
        } else if (hasTransformation_ && transformationValues_ && width_ > 0 && length_ > 0) {
            computeAxes();
            xResolution_ = std::fabs(columnAxis_.length() / width_);
            yResolution_ = std::fabs(rowAxis_.length() / length_);
        }
    }
    x = xResolution_;
    y = yResolution_;
    return true;
}

// The angle of the column axis, taken from the matrix just when there is no scale tag; a file with
// a scale counts as unrotated. rotationSet_ covers both a computed angle and one from
// setRotation().
bool GeoTIFFUtils::getRotation(double& angle)
{
    if (!rotationSet_) {
        rotationSet_ = true;
        rotation_ = 0;
        if (hasTransformation_ && transformationValues_ && !hasScale_) {
            computeAxes();
            rotation_ = columnAxis_.angle();
        }
    }
    angle = rotation_;
    return true;
}

// The kind of EPSG code decides where the unit comes from: the angular key for geographic codes,
// the linear key for projected ones. Code 4326 without a key and without a unit from the
// definition ends up in degrees.
bool GeoTIFFUtils::getHorizontalUnits(Units& units)
{
    if (!horizontalComputed_) {
        horizontalComputed_ = true;
        int code = 0;
        bool found = false;
        bool none = false;
        if (epsgKnown_ && geographic(epsg_)) {
            code = keyShort(GeogAngularUnitsGeoKey, found);
            // Without the key, the system's own unit from PROJ's tables.
            if (!found)
                code = uomAngle_ != 0 ? uomAngle_ : Angular_Degree;
        } else if (epsgKnown_ && projected(epsg_)) {
            code = keyShort(ProjLinearUnitsGeoKey, found);
            if (!found)
                code = uomLength_ != 0 ? uomLength_ : Linear_Meter;
        } else if (epsgKnown_ && epsg_ == 32767) {
            // A user-defined system, 32767, and the case without a code below take the length unit
            // that GTIFGetDefn() reported. A known code outside the ranges gets no unit at all.
            code = uomLength_;
        } else if (epsgKnown_) {
            none = true;
        } else {
            code = uomLength_;
        }
        if (!none && code != 0) {
            // A code that epsgToUnits() doesn't list still counts as found, with Unitless as the
            // unit.
            horizontalUnits_ = epsgToUnits(code);
            horizontalFound_ = true;
        }
    }
    units = horizontalUnits_;
    return horizontalFound_;
}

// Unlike the horizontal units there is no fallback: without the key, or with a stored 0, no unit
// is reported.
bool GeoTIFFUtils::getVerticalUnits(Units& units)
{
    if (!verticalUnitsComputed_) {
        verticalUnitsComputed_ = true;
        bool found = false;
        const int code = keyShort(VerticalUnitsGeoKey, found);
        if (found && code != 0) {
            verticalUnits_ = epsgToUnits(code);
            verticalUnitsFound_ = true;
        }
    }
    units = verticalUnits_;
    return verticalUnitsFound_;
}

// 0 stands for no code. A user-defined 32767 counts as a code here.
bool GeoTIFFUtils::getEPSGCode(int& code) const
{
    code = epsg_;
    return epsg_ != 0;
}

// The presence of the key decides, so a stored 0 is reported as found, unlike in
// getVerticalUnits().
bool GeoTIFFUtils::getVerticalCSCode(int& code)
{
    if (!verticalCSComputed_) {
        verticalCSComputed_ = true;
        bool found = false;
        verticalCS_ = keyShort(VerticalCSTypeGeoKey, found);
        verticalCSFound_ = found;
    }
    code = verticalCS_;
    return verticalCSFound_;
}

bool GeoTIFFUtils::getRasterType(int& type)
{
    if (!rasterTypeComputed_) {
        rasterTypeComputed_ = true;
        bool found = false;
        const int value = keyShort(GTRasterTypeGeoKey, found);
        // Reduces the key to 1 for area, 2 for point and 0 for none; a value that is neither is
        // treated like a missing key.
        rasterType_ = !found ? 0 : value == RasterPixelIsArea ? 1 : value == RasterPixelIsPoint ? 2 : 0;
    }
    type = rasterType_;
    return rasterType_ != 0;
}

bool GeoTIFFUtils::getCitation(Imgo::StringBuffer& citation)
{
    if (!citationComputed_) {
        citationComputed_ = true;
        int size = 0;
        tagtype_t type = TYPE_UNKNOWN;
        const int count = gtif_ != nullptr ? GTIFKeyInfo(gtif_, GTCitationGeoKey, &size, &type) : 0;
        if (count > 0 && type == TYPE_ASCII) {
            // The buffer is zero-filled and one longer than the key's count, so the text is
            // terminated even if the key isn't. The resize then cuts it at the first zero;
            // otherwise citation_ would carry trailing zero bytes.
            std::string text(static_cast<std::size_t>(count) + 1, '\0');
            if (GTIFKeyGet(gtif_, GTCitationGeoKey, text.data(), 0, count) > 0) {
                text.resize(::strnlen(text.c_str(), text.size()));
                citation_ = text;
            }
        }
    }
    citation = Imgo::makeStringBuffer(citation_);
    return !citation_.empty();
}

bool GeoTIFFUtils::getCoordinateSystemName(Imgo::StringBuffer& name) const
{
    name = Imgo::makeStringBuffer(name_);
    return !name_.empty();
}

// The Computed flag keeps getRasterType() from replacing the value with the file's key, and the
// Set flag tells writeGeoInfo() to write it. The setters for units, vertical system and citation
// follow the same pattern.
void GeoTIFFUtils::setRasterType(int type)
{
    rasterType_ = type;
    rasterTypeComputed_ = rasterTypeSet_ = true;
}

// There is no Set flag for this one: writeGeoInfo() goes by epsgKnown_, so a code read from the
// file's own keys is written again as well.
void GeoTIFFUtils::setEPSGCode(int code)
{
    epsg_ = code;
    epsgKnown_ = true;
}

void GeoTIFFUtils::setHorizontalUnits(Units units)
{
    horizontalUnits_ = units;
    horizontalComputed_ = horizontalFound_ = horizontalSet_ = true;
}

void GeoTIFFUtils::setVerticalCSCode(int code)
{
    verticalCS_ = code;
    verticalCSComputed_ = verticalCSFound_ = verticalCSSet_ = true;
}

void GeoTIFFUtils::setVerticalUnits(Units units)
{
    verticalUnits_ = units;
    verticalUnitsComputed_ = verticalUnitsFound_ = verticalUnitsSet_ = true;
}

void GeoTIFFUtils::setCitation(const Imgo::StringBuffer& citation)
{
    citation_ = Imgo::toUtf8(citation);
    citationComputed_ = citationSet_ = true;
}

void GeoTIFFUtils::setResolution(double x, double y)
{
    xResolution_ = x;
    yResolution_ = y;
    resolutionComputed_ = true;
}

void GeoTIFFUtils::setRotation(double angle)
{
    rotation_ = angle;
    rotationSet_ = true;
}

// Ties the lower left corner, raster (0, length), to the given model point and drops the tie
// points read from the file. writeGeoInfo() depends on this: it writes nothing without a tie
// point, and its formulas count up from that corner.
void GeoTIFFUtils::setTiePoint(const Imgo::Point3d& model)
{
    tiePoints_.clear();
    tiePoints_.push_back({Imgo::Point3d(0.0, length_, 0.0), model});
    hasTiePoints_ = true;
}

// Uses the resolution and rotation members directly, not through their getters, so they must have
// been set or computed before. A rotated image is written as a matrix, an unrotated one as a tie
// point and a scale.
void GeoTIFFUtils::writeGeoInfo()
{
    if (tiePoints_.empty() || tif_ == nullptr || gtif_ == nullptr)
        return;
    const double h = length_, rx = xResolution_, ry = yResolution_, r = rotation_;
    const Imgo::Point3d& raster = tiePoints_.front().first;
    const Imgo::Point3d& model = tiePoints_.front().second;
    constexpr double quarter = 1.5707963267948966;
    // The insertion point is an outer corner; a pixel-is-point file ties the centre of
    // the first pixel instead, half a pixel across and down from it.
    const double centre = rasterTypeSet_ && rasterType_ == 2 ? 0.5 : 0.0;
    if (r != 0) {
        // The given point is the lower left corner but the matrix starts at the upper left, so the
        // origin moves h * ry along r plus a quarter turn. With r at 90 degrees, ry = 2 and h = 10
        // that is 20 to the left. Going down h rows leads back to the given point.
        double m[16] = {std::cos(r) * rx, std::sin(r) * ry, 0, model.x + h * ry * std::cos(r + quarter),
                        std::sin(r) * rx, -std::cos(r) * ry, 0, model.y + h * ry * std::sin(r + quarter),
                        0, 0, 1, model.z,
                        0, 0, 0, 1};
        m[3] += centre * (m[0] + m[1]);
        m[7] += centre * (m[4] + m[5]);
        TIFFSetField(tif_, TIFFTAG_GEOTRANSMATRIX, 16, m);
    } else if (tiePoints_.size() == 1) {
        // With the point from setTiePoint(), raster.y - h is 0, so the upper left corner gets
        // tied. For h = 100, a resolution of 0.5 and a model point of (10, 20) it lies at (10,
        // 70), or at (10.25, 69.75) for a pixel-is-point file.
        const double tie[6] = {raster.x,  raster.y - h, raster.z, model.x + centre * rx, model.y + h * ry - centre * ry,
                               model.z};
        const double scale[3] = {rx, ry, 0};
        TIFFSetField(tif_, TIFFTAG_GEOTIEPOINTS, 6, tie);
        TIFFSetField(tif_, TIFFTAG_GEOPIXELSCALE, 3, scale);
    }
    if (rasterTypeSet_)
        GTIFKeySet(gtif_, GTRasterTypeGeoKey, TYPE_SHORT, 1, rasterType_ == 2 ? RasterPixelIsPoint : RasterPixelIsArea);
    // A code outside both ranges writes neither a model type nor a code.
    if (epsgKnown_) {
        if (geographic(epsg_)) {
            GTIFKeySet(gtif_, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
            GTIFKeySet(gtif_, GeographicTypeGeoKey, TYPE_SHORT, 1, epsg_);
        } else if (projected(epsg_)) {
            GTIFKeySet(gtif_, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
            GTIFKeySet(gtif_, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, epsg_);
        }
    }
    if (verticalCSSet_)
        GTIFKeySet(gtif_, VerticalCSTypeGeoKey, TYPE_SHORT, 1, verticalCS_ & 0xFFFF);
    if (citationSet_)
        GTIFKeySet(gtif_, GTCitationGeoKey, TYPE_ASCII, 0, citation_.c_str());
    // Which key receives the unit depends on epsg_ at this moment; without a geographic code it is
    // the linear one.
    if (horizontalSet_)
        GTIFKeySet(gtif_, geographic(epsg_) ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey, TYPE_SHORT, 1,
                   unitsToEpsg(horizontalUnits_));
    if (verticalUnitsSet_)
        GTIFKeySet(gtif_, VerticalUnitsGeoKey, TYPE_SHORT, 1, unitsToEpsg(verticalUnits_));
    // GTIFKeySet() changes the keys in memory alone; this call stores them in the TIFF's tags.
    // They reach the file when its directory is written, so the object has to be destroyed before
    // that.
    GTIFWriteKeys(gtif_);
}

// Several foot codes fall together, so the mapping loses detail: 9005 reads as Feet, and
// unitsToEpsg() writes Feet as 9002.
GeoTIFFUtils::Units GeoTIFFUtils::epsgToUnits(int code)
{
    using C = Imgo::FormatCodecCorrelation;
    switch (code) {
    case 9001: return C::Meters;
    case 9002:
    case 9004:
    case 9005:
    case 9006: return C::Feet;
    case 9003: return C::USSurveyFeet;
    case 9101: return C::Radians;
    case 9102: return C::Degrees;
    case 9104: return C::ArcSeconds;
    default: return C::Unitless;
    }
}

// Unitless becomes 32767, which epsgToUnits() turns back into Unitless through its default case. A
// unit without a counterpart gives 0.
int GeoTIFFUtils::unitsToEpsg(Units units)
{
    using C = Imgo::FormatCodecCorrelation;
    switch (units) {
    case C::Unitless: return 32767;
    case C::Meters: return 9001;
    case C::Feet: return 9002;
    case C::USSurveyFeet: return 9003;
    case C::Radians: return 9101;
    case C::ArcSeconds: return 9104;
    case C::Degrees: return 9102;
    default: return 0;
    }
}

// ---- GeoTiffCorrelation

GeoTiffCorrelation::GeoTiffCorrelation(void* tif, const Imgo::StringBuffer& csvDirectory, bool writeMode)
    : csvDirectory_(csvDirectory)
{
    // The handle is cast unchecked, so it must really be a TIFF*. csvDirectory_ is already set at
    // this point, as readFromDirectory() passes it on.
    readFromDirectory(static_cast<TIFF*>(tif), writeMode);
}

GeoTiffCorrelation::GeoTiffCorrelation(void* tif, bool writeMode)
{
    readFromDirectory(static_cast<TIFF*>(tif), writeMode);
}

// Copies field by field: a member added to the class must be added here too, or the copies made by
// clone() lose it.
GeoTiffCorrelation::GeoTiffCorrelation(const GeoTiffCorrelation& other)
    : Imgo::FormatCodecGeoCorrelation(other),
      description_(other.description_),
      csvDirectory_(other.csvDirectory_),
      upperLeft_(other.upperLeft_),
      upperRight_(other.upperRight_),
      lowerLeft_(other.lowerLeft_),
      lowerRight_(other.lowerRight_)
{
}

// The copy is allocated with new and belongs to the caller.
GeoTiffCorrelation* GeoTiffCorrelation::clone() const
{
    return new GeoTiffCorrelation(*this);
}

// True even when the file names no system; readFromDirectory() then puts a general text in its
// place.
bool GeoTiffCorrelation::hasCoordinateSystemDescription() const
{
    return true;
}

void GeoTiffCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

Imgo::Point2d GeoTiffCorrelation::upperLeft() const
{
    return upperLeft_;
}

Imgo::Point2d GeoTiffCorrelation::upperRight() const
{
    return upperRight_;
}

Imgo::Point2d GeoTiffCorrelation::lowerLeft() const
{
    return lowerLeft_;
}

Imgo::Point2d GeoTiffCorrelation::lowerRight() const
{
    return lowerRight_;
}

// The defaults come first, so a file without usable geo-referencing leaves early with metres as
// its units and with writeMode as its validity: a frame being written starts out valid, one being
// read does not.
void GeoTiffCorrelation::readFromDirectory(TIFF* tif, bool writeMode)
{
    setResolutionUnits(Meters);
    setVerticalUnits(Meters);
    setValid(writeMode);
    loadTexts(14177, 14178);
    // A correlation read for a frame being written writes nothing back: the caller's
    // write() stores what it was given.
    GeoTIFFUtils utils(tif, csvDirectory_, false);
    if (!utils.hasGeoInfo() || !utils.isCorrelationValid())
        return;
    std::uint32_t width = 0, length = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &length);
    // The tags are unsigned 32-bit but the size takes int, so larger values are held at 0x7FFFFFFF
    // instead of turning negative.
    setImageSize(Imgo::Size(static_cast<int>(std::min<std::uint32_t>(width, 0x7FFFFFFF)),
                            static_cast<int>(std::min<std::uint32_t>(length, 0x7FFFFFFF))));
    // The result needs no check: isCorrelationValid() has made sure of a scale or a complete
    // matrix, and getCorners() succeeds with either.
    utils.getCorners(upperLeft_, upperRight_, lowerLeft_, lowerRight_);
    // The insertion point is the left corner lowest in model space. In a y-mirrored file the first
    // row lies lowest, so it is the corner of that row.
    const Imgo::Point2d& insertion = utils.isYFlipped() ? upperLeft_ : lowerLeft_;
    setInsertionPoint(Imgo::Point3d(insertion.x, insertion.y, 0.0));
    double rotation = 0, x = 1, y = 1;
    utils.getRotation(rotation);
    setRotation(rotation);
    utils.getResolution(x, y);
    setResolution(Imgo::Vector2d(x, y));
    Units units = Unitless;
    // The metres set above are for files that leave early; from here on, a missing unit means
    // Unitless.
    setResolutionUnits(utils.getHorizontalUnits(units) ? units : Unitless);
    setVerticalUnits(utils.getVerticalUnits(units) ? units : Unitless);
    int code = 0;
    setHorizontalEPSGCode(utils.getEPSGCode(code) ? code : 0);
    setVerticalEPSGCode(utils.getVerticalCSCode(code) ? code : 0);
    int type = 0;
    // The cast relies on PixelType using the numbers of getRasterType(), and write() relies on the
    // same when it passes the type back.
    if (utils.getRasterType(type) && (type == 1 || type == 2))
        setPixelType(static_cast<PixelType>(type));
    Imgo::StringBuffer text;
    if (utils.getCitation(text))
        setGeoDescription(text);
    if (!utils.getCoordinateSystemName(description_))
        Imgo::loadCodecText(14179, description_);
    setValid(true);
}

bool GeoTiffCorrelation::write(void* handle) const
{
    TIFF* tif = static_cast<TIFF*>(handle);
    if (tif == nullptr)
        return false;
    // Nothing is stored until utils is destroyed at the return: the constructor reads what the
    // TIFF already has, the setters below replace parts of it, and the destructor writes. The
    // handle must stay open until then.
    GeoTIFFUtils utils(tif, csvDirectory_, true);
    PixelType pixelType = PixelIsArea;
    getPixelType(pixelType);
    utils.setRasterType(pixelType);
    int code = 0;
    // Optional values are passed on just when present, since calling a setter is what makes
    // writeGeoInfo() write the key.
    if (hasHorizontalEPSGCode()) {
        getHorizontalEPSGCode(code);
        utils.setEPSGCode(code);
    }
    if (hasVerticalEPSGCode()) {
        getVerticalEPSGCode(code);
        utils.setVerticalCSCode(code);
    }
    Units units = Unitless;
    if (hasVerticalUnits()) {
        getVerticalUnits(units);
        utils.setVerticalUnits(units);
    }
    if (hasGeoDescription()) {
        Imgo::StringBuffer text;
        getGeoDescription(text);
        utils.setCitation(text);
    }
    Imgo::Vector2d resolution, scale;
    getResolution(resolution);
    getScale(scale);
    // The file has no separate place for the scale, so it is multiplied in: a resolution of 0.5
    // with a scale of 2 is written as 1.
    utils.setResolution(resolution.x * scale.x, resolution.y * scale.y);
    getResolutionUnits(units);
    utils.setHorizontalUnits(units);
    double rotation = 0;
    getRotation(rotation);
    utils.setRotation(rotation);
    Imgo::Point3d insertion;
    getInsertionPoint(insertion);
    // This call can't be left out: without a tie point a new file would get no tags and no keys at
    // all.
    utils.setTiePoint(insertion);
    return false;
}
