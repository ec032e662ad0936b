// NITFCorrelation and NITFCorrelationSet, the RPC00B model and the MGRS conversion.
#include "codecs/nitf/nitf_correlation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "codec/correlation_cs_info.h"
#include "codecs/nitf/nitf_extension_memo.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"

using CS = CorrelationCSInfo;

// ---- NITFCorrelation

NITFCorrelation::NITFCorrelation() : NITFCorrelation(24112, 24113, CorrelationId) {}

// Both kinds of correlation are built here. They share the identifier Correlation and differ in
// their texts and in the NITF property id passed to the base class.
NITFCorrelation::NITFCorrelation(unsigned int nameId, unsigned int descriptionId, NITFPropertyId id)
    : NITFProperty(id)
{
    setIdentifier(Correlation);
    setUsage(Read);
    setRequired(false);
    loadTexts(nameId, descriptionId);
}

NITFCorrelation::~NITFCorrelation() = default;
NITFCorrelation* NITFCorrelation::clone() const { return new NITFCorrelation(*this); }
bool NITFCorrelation::hasCoordinateSystemDescription() const { return true; }
void NITFCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

namespace {

// The leading integer of `width` characters at `start` (blanks and a sign allowed).
long long numberAt(const std::string& text, std::size_t start, std::size_t width)
{
    // substr throws when start lies beyond the end, so a short text answers 0 here.
    if (start >= text.size())
        return 0;
    const std::string s = text.substr(start, width);
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    // Reading stops at the first character that is not a digit, so "-12A" gives -12 and a blank
    // field gives 0.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

double decimalAt(const std::string& text, std::size_t start, std::size_t width)
{
    if (start >= text.size())
        return 0.0;
    const std::string s = text.substr(start, width);
    return decimalField(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Degrees, minutes and seconds: ddmmssH or dddmmssH.
double dmsAt(const std::string& corner, std::size_t start, int degreeDigits, char negativeLetter)
{
    // The hemisphere letter follows the degrees and four digits of minutes and seconds. "403000N"
    // gives 40 + 30/60 = 40.5 with its letter at offset 6; "0753000W", starting at 7 with three
    // degree digits, gives -75.5 with its letter at offset 14.
    const std::size_t d = std::size_t(degreeDigits);
    const double value = double(numberAt(corner, start, d)) + double(numberAt(corner, start + d, 2)) / 60.0 +
                         double(numberAt(corner, start + d + 2, 2)) / 3600.0;
    const std::size_t hemisphere = start + d + 4;
    const char h = hemisphere < corner.size() ? corner[hemisphere] : ' ';
    // Adding 32 makes the ASCII letter lower case, so 'w' counts as 'W'. A missing or different
    // letter leaves the value positive.
    return h == negativeLetter || h == char(negativeLetter + 32) ? -value : value;
}

double scaleOf(double magnification)
{
    // A zero, negative or unreadable IMAG would give an infinite scale.
    return std::isfinite(magnification) && magnification > 0.0 ? 1.0 / magnification : 1.0;
}

// One IGEOLO corner (0 upper left, 1 upper right, 2 lower right, 3 lower left) in the
// units of its ICORDS; false when it cannot be read as a position.
bool cornerPosition(const std::string& igeolo, int k, int icords, double& x, double& y, int& zone)
{
    // Each corner takes 15 characters. The text must reach the corner asked for, which
    // createCorrelation ensures by requiring 60 characters first.
    const std::string corner = igeolo.substr(std::size_t(15 * k), 15);
    switch (icords) {
    case 1: {
        char letter = ' ';
        return mgrsToUTM(corner.c_str(), zone, letter, x, y);
    }
    case 4:
    case 5:
        // The layout is two digits of zone, six of easting and seven of northing:
        // "174500004400000" is zone 17, easting 450000, northing 4400000.
        x = double(numberAt(corner, 2, 6));
        y = double(numberAt(corner, 8, 7));
        zone = int(numberAt(corner, 0, 2));
        return true;
    case 6:
        // Latitude comes first in the text but is stored in y; longitude goes into x.
        x = decimalAt(corner, 7, 8);
        y = decimalAt(corner, 0, 7);
        return true;
    case 2:
    case 3:
        x = dmsAt(corner, 7, 3, 'W');
        y = dmsAt(corner, 0, 2, 'S');
        // Only the latitude is converted, because longitude is the same in geocentric and geodetic
        // coordinates.
        if (icords == 3)
            y = geocentricToGeodetic(y);
        return true;
    default:
        return false;
    }
}

// Stores a pixel size and turn that describe a real extent; anything else leaves the
// correlation's own 1 x 1 and 0.
bool setPixelSize(NITFCorrelation& c, double across, double down, double rotation)
{
    // Zero sizes arise when two corners coincide. Both sizes and the turn are checked before
    // either setter runs, so the correlation is never left half updated.
    if (!std::isfinite(across) || !std::isfinite(down) || !std::isfinite(rotation) || across <= 0.0 || down <= 0.0)
        return false;
    c.setResolution(Imgo::Vector2d(across, down));
    c.setRotation(rotation);
    return true;
}

// The pixel size and the turn of the image's rows from the corners' positions, taken as
// the centres of the corner pixels (IGEOLO gives pixels (0, 0) to (NROWS - 1, NCOLS - 1)).
// Nothing is set unless the corners lie in one zone and span a real extent.
bool placeByCorners(NITFCorrelation& c, const NITFImageHeader& image)
{
    // The divisions below use columns - 1 and rows - 1, which would be zero for a single column or
    // row.
    if (image.columns < 2 || image.rows < 2)
        return false;
    double x[4], y[4];
    // cornerPosition leaves the zone alone for geographic corners, so these zeros make the
    // comparison between zones hold for them.
    int zone[4] = {};
    for (int k = 0; k < 4; ++k)
        if (!cornerPosition(image.igeolo, k, image.icords, x[k], y[k], zone[k]) || zone[k] != zone[0])
            return false;
    const bool degrees = image.icords == 2 || image.icords == 3 || image.icords == 6;
    // A left corner at 179.9 and a right one at -179.9 give -359.8, which the correction turns
    // into 0.2 degrees. Without it the image would seem to span almost the whole globe.
    double topX = x[1] - x[0];
    if (degrees && topX < -180.0)  // across the antimeridian
        topX += 360.0;
    else if (degrees && topX > 180.0)
        topX -= 360.0;
    const double topY = y[1] - y[0];
    // The left edge is measured from the lower-left corner up to the upper-left one.
    const double leftX = x[0] - x[3], leftY = y[0] - y[3];
    // Between the centres of n pixels lie n - 1 steps: 101 columns whose centres span 1000 m give
    // 10 m a pixel, not 9.9.
    const double across = std::hypot(topX, topY) / double(image.columns - 1);
    const double down = std::hypot(leftX, leftY) / double(image.rows - 1);
    // The angle is in radians, counterclockwise from the x axis; it is 0 when the top row runs due
    // east.
    return setPixelSize(c, across, down, std::atan2(topY, topX));
}

// IGEOLO's lower-left corner is the centre of the lower-left pixel: the image's own corner
// lies half a pixel further left and down, along the image's turned axes.
void moveToOuterCorner(NITFCorrelation& c)
{
    // The size and the turn are read back from the correlation, so they must be set before this
    // runs.
    Imgo::Point3d point;
    c.getInsertionPoint(point);
    Imgo::Vector2d size;
    c.getResolution(size);
    double rotation = 0;
    c.getRotation(rotation);
    const double cosine = std::cos(rotation), sine = std::sin(rotation);
    // The shift is half the sum of the across vector (cos, sin) * size.x and the up vector (-sin,
    // cos) * size.y. With no turn and 10 x 10 pixels, (500005, 4000005) becomes (500000, 4000000).
    point.x -= 0.5 * (size.x * cosine - size.y * sine);
    point.y -= 0.5 * (size.x * sine + size.y * cosine);
    c.setInsertionPoint(point);
}

// The same for the RPC model: the ground distance to the next pixel across and the next
// row up from the solved lower-left pixel.
void placeByRpc(NITFCorrelation& c, const NITFDataSet& dataSet, int frame, const NITFImageHeader& image,
                double longitude, double latitude)
{
    NITFRPC00BInfo info;
    if (!parseRPC00B(dataSet, frame, info) || info.success != 1)
        return;
    // This is the same line that rpcGroundPoint solves for, so the differences below are taken
    // from the pixel whose position the caller passes in.
    const double line = double(image.rows) - 1.5;
    double acrossLon = 0, acrossLat = 0, upLon = 0, upLat = 0;
    // One call moves a sample across, the other a line up. Both start from the solved neighbour,
    // so few steps should be needed. If either fails, the pixel size and turn are left as they
    // were.
    if (!rpcImageToGround(info, 1.5, line, longitude, latitude, 1e-9, 50, acrossLon, acrossLat) ||
        !rpcImageToGround(info, 0.5, line - 1.0, longitude, latitude, 1e-9, 50, upLon, upLat))
        return;
    const double across = std::hypot(acrossLon - longitude, acrossLat - latitude);
    const double up = std::hypot(upLon - longitude, upLat - latitude);
    setPixelSize(c, across, up, std::atan2(acrossLat - latitude, acrossLon - longitude));
}

}  // namespace

// Null means that there is no usable IGEOLO or no memory. An MGRS corner that cannot be read still
// gives an object, marked invalid. The caller takes over the released pointer.
NITFCorrelation* NITFCorrelation::createCorrelation(const NITFDataSet& dataSet, int frame)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    // Four corners of 15 characters make 60; the fixed offsets used below rely on this length.
    if (image == nullptr || !image->hasIgeolo || image->igeolo.size() < 60)
        return nullptr;
    try {
        auto c = std::unique_ptr<NITFCorrelation>(new NITFCorrelation());
        const int icords = image->icords;  // none 0, U 1, G 2, C 3, N 4, S 5, D 6
        const bool utm = icords == 1 || icords == 4 || icords == 5;
        const bool geographic = icords == 2 || icords == 3 || icords == 6;
        if (utm)
            c->setResolutionUnits(Meters);
        else if (geographic)
            c->setResolutionUnits(Degrees);
        c->setVerticalUnits(Unitless);

        const std::string& igeolo = image->igeolo;
        // Corner 3 starts at 3 * 15 = 45.
        const std::string corner = igeolo.substr(45, 15);  // lower left
        Imgo::Point3d point(0.0, 0.0, 0.0);
        int zone = 0;
        CS::UTM_Hemisphere hemisphere = CS::NoHemisphere;
        CS::ReferenceDatum datum = CS::WGS84;
        CS::ReferenceSystem system = CS::NoSystem;
        bool converted = true;
        bool fromRpc = false;
        double x = 0, y = 0;
        switch (icords) {
        case 1: {
            char letter = ' ';
            converted = mgrsToUTM(corner.c_str(), zone, letter, x, y);
            if (converted) {
                point = Imgo::Point3d(x, y, 0.0);
                hemisphere = letter == 'N' ? CS::North : letter == 'S' ? CS::South : CS::NoHemisphere;
                system = CS::UTM;
            }
            break;
        }
        case 4:
        case 5: {
            // cornerPosition cannot fail for these two codes, so its result is not tested.
            cornerPosition(igeolo, 3, icords, x, y, zone);
            point = Imgo::Point3d(x, y, 0.0);
            system = CS::UTM;
            if (icords == 5) {
                hemisphere = CS::South;
            } else {
                // ICORDS N can still describe an image that crosses the equator. Northings south
                // of it count up towards 10000000, those north of it start again at 0. A
                // lower-left northing of 9990000 with a smallest of 10000 exceeds 5010000, so the
                // corner is taken as South.
                long long smallest = numberAt(igeolo, 8, 7);
                for (std::size_t k = 1; k < 4; ++k) {
                    const long long n = numberAt(igeolo, 15 * k + 8, 7);
                    if (n < smallest)
                        smallest = n;
                }
                hemisphere = numberAt(corner, 8, 7) > smallest + 5000000 ? CS::South : CS::North;
            }
            break;
        }
        case 2:
        case 3:
        case 6: {
            cornerPosition(igeolo, 3, icords, x, y, zone);
            point = Imgo::Point3d(x, y, 0.0);
            double lon = 0, lat = 0, height = 0;
            // For ICORDS 2 and 3 a point solved from the RPC model replaces the IGEOLO corner and
            // brings a height with it. Decimal degrees (6) keep the IGEOLO corner.
            if (icords != 6 && rpcGroundPoint(dataSet, frame, lon, lat, height)) {
                point = Imgo::Point3d(lon, lat, height);
                fromRpc = true;
            }
            system = CS::Geographic;
            break;
        }
        default:
            // Without a known coordinate system the point stays at (0, 0, 0). cornerPosition
            // refuses such codes too, so no pixel size is set either.
            datum = CS::NoDatum;
            break;
        }
        c->setInsertionPoint(point);
        const double scale = scaleOf(image->magnification);
        c->setScale(Imgo::Vector2d(scale, scale));

        if (converted) {
            // placeByCorners has to come first: it runs even when the point came from the RPC
            // model, and it sets the size and turn that moveToOuterCorner reads. The half-pixel
            // shift is meant for an IGEOLO corner, so an RPC point does not get it.
            if (placeByCorners(*c, *image) && !fromRpc)
                moveToOuterCorner(*c);
        } else {
            // An MGRS corner we cannot place: the correlation says so instead of
            // putting the image at the origin.
            datum = CS::NoDatum;
            // With no system, the description below becomes the unknown one, although ICORDS named
            // UTM.
            system = CS::NoSystem;
            c->setValid(false);
        }
        if (system == CS::UTM)
            CS::getDescUTM_NS(c->description_, datum, zone, hemisphere);
        else if (system == CS::Geographic)
            CS::getDescGeo(c->description_, datum);
        else
            CS::getDescUnknown(c->description_, CS::NoDatum);
        int epsg = 0;
        // The code is set only when the lookup finds one for this datum, system, zone and
        // hemisphere.
        if (CS::getHorizontalEPSG(datum, system, zone, hemisphere, epsg))
            c->setHorizontalEPSGCode(epsg);
        c->hasDescription_ = true;
        c->setImageSize(Imgo::Size(image->columns, image->rows));
        return c.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

NITFCorrelation* NITFCorrelation::createCorrelationRPC00B(const NITFDataSet& dataSet, int frame)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    // Images with geographic ICORDS get no separate RPC correlation; for 2 and 3 createCorrelation
    // already uses the RPC point itself.
    if (image == nullptr || image->icords == 2 || image->icords == 3 || image->icords == 6)
        return nullptr;
    double longitude = 0, latitude = 0, height = 0;
    if (!rpcGroundPoint(dataSet, frame, longitude, latitude, height))
        return nullptr;
    try {
        auto c = std::unique_ptr<NITFCorrelation>(new NITFCorrelation(24254, 24255, RPCCorrelationId));
        c->setResolutionUnits(Degrees);
        c->setVerticalUnits(Unitless);
        c->setInsertionPoint(Imgo::Point3d(longitude, latitude, height));
        const double scale = scaleOf(image->magnification);
        c->setScale(Imgo::Vector2d(scale, scale));
        // A failure in here is not reported: the correlation is still returned, with its insertion
        // point but without a computed pixel size.
        placeByRpc(*c, dataSet, frame, *image, longitude, latitude);
        CS::getDescGeo(c->description_, CS::WGS84);
        int epsg = 0;
        if (CS::getGeographicEPSG(CS::WGS84, epsg))
            c->setHorizontalEPSGCode(epsg);
        c->hasDescription_ = true;
        c->setImageSize(Imgo::Size(image->columns, image->rows));
        return c.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- NITFCorrelationSet

NITFCorrelationSet::NITFCorrelationSet()
{
    setIdentifier(CorrelationSet);
    setUsage(Read);
    loadTexts(24262, 24263);
}
NITFCorrelationSet::~NITFCorrelationSet() = default;
NITFCorrelationSet* NITFCorrelationSet::clone() const { return new NITFCorrelationSet(*this); }
void NITFCorrelationSet::appendProperty(const Imgo::FormatCodecPropertyInterface* property)
{
    FormatCodecCorrelationSet::appendProperty(property);
}

// ---- RPC00B

namespace {

// SUCCESS 0 (an extension the producer left empty) still fills the info; the
// notice goes where a host's diagnostics go, once for the file.
bool readRPC00B(const NITFDataSet& dataSet, const NITFImageHeader& image, NITFRPC00BInfo& info)
{
    std::int64_t length = 0;
    const unsigned char* d = findImageTRE(image, "RPC00B", length);
    // The fixed offsets below end at 81 + 4 * 20 * 12 = 1041, so shorter data would be read past
    // its end.
    if (d == nullptr || length < 1041)
        return false;
    info = NITFRPC00BInfo{};
    info.success = int(decimalField(d, 1));
    info.errBias = decimalField(d + 1, 7);
    info.errRand = decimalField(d + 8, 7);
    info.lineOff = decimalField(d + 15, 6);
    info.sampOff = decimalField(d + 21, 5);
    info.latOff = decimalField(d + 26, 8);
    info.longOff = decimalField(d + 34, 9);
    info.heightOff = decimalField(d + 43, 5);
    info.lineScale = decimalField(d + 48, 6);
    info.sampScale = decimalField(d + 54, 5);
    info.latScale = decimalField(d + 59, 8);
    info.longScale = decimalField(d + 67, 9);
    info.heightScale = decimalField(d + 76, 5);
    // Four runs of 20 coefficients, 12 characters each, start 240 apart. The last one,
    // sampDen[19], starts at 801 + 228 = 1029 and ends at 1041.
    for (int k = 0; k < 20; ++k) {
        info.lineNum[k] = decimalField(d + 81 + 12 * k, 12);
        info.lineDen[k] = decimalField(d + 321 + 12 * k, 12);
        info.sampNum[k] = decimalField(d + 561 + 12 * k, 12);
        info.sampDen[k] = decimalField(d + 801 + 12 * k, 12);
    }
    // firstNotice is asked only when the extension is empty, so a populated one does not use up
    // the notice.
    if (info.success == 0 && dataSet.firstNotice(NITFDataSet::Notice::EmptyRpc))
        std::fputs("RPC Extension not Populated!\n", stderr);
    // True means only that the fields were read; callers that need a usable model must also
    // compare success with 1.
    return true;
}

}  // namespace

bool parseRPC00B(const NITFDataSet& dataSet, int frame, NITFRPC00BInfo& info)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    NITFExtensionMemo* memo = dataSet.extensionMemo(frame);
    if (image == nullptr || !image->valid || memo == nullptr)
        return false;
    // The extension is parsed once for each memo. Callers arriving at the same time wait for the
    // first one, and a failed parse is remembered too, so it is not tried again.
    std::call_once(memo->rpcParsed, [&] { memo->hasRpc = readRPC00B(dataSet, *image, memo->rpc); });
    if (!memo->hasRpc)
        return false;
    info = memo->rpc;
    return true;
}

namespace {

// F = sum (num_k - target den_k) term_k at height 0, with its partial derivatives.
struct Residual {
    double f, dx, dy;
};

// The model says target = num / den. Writing it as num - target * den = 0 avoids a division and
// gives the solver a function to bring to zero. Normalised height 0 stands for heightOff and
// removes every term that contains the height, so only ten of the coefficients are used.
Residual residual(const double* num, const double* den, double target, double x, double y)
{
    double c[20];
    for (int k = 0; k < 20; ++k)
        c[k] = num[k] - target * den[k];
    // Terms 1, x, y, xy, x^2, y^2, x^3, xy^2, x^2y, y^3 (coefficients 1, 2, 3, 5, 8, 9, 12, 13, 15, 16).
    Residual r{};
    r.f = c[0] + c[1] * x + c[2] * y + c[4] * x * y + c[7] * x * x + c[8] * y * y + c[11] * x * x * x +
          c[12] * x * y * y + c[14] * x * x * y + c[15] * y * y * y;
    // These derivatives have to match the terms of f one by one. For example, c[14] * x * x * y
    // contributes 2 * c[14] * x * y here and c[14] * x * x to dy.
    r.dx = c[1] + c[4] * y + 2.0 * c[7] * x + 3.0 * c[11] * x * x + c[12] * y * y + 2.0 * c[14] * x * y;
    r.dy = c[2] + c[4] * x + 2.0 * c[8] * y + 2.0 * c[12] * x * y + c[14] * x * x + 3.0 * c[15] * y * y;
    return r;
}

}  // namespace

// Newton's method in two unknowns finds the ground point whose projection is the given sample and
// line. It works in normalised coordinates, so the tolerance applies to the residuals and not to
// degrees.
bool rpcImageToGround(const NITFRPC00BInfo& info, double sample, double line, double startLongitude,
                      double startLatitude, double tolerance, int iterationLimit, double& longitude,
                      double& latitude)
{
    // All four scales are divisors below.
    if (info.sampScale == 0.0 || info.lineScale == 0.0 || info.longScale == 0.0 || info.latScale == 0.0)
        return false;
    const double s = (sample - info.sampOff) / info.sampScale;
    const double l = (line - info.lineOff) / info.lineScale;
    double x = (startLongitude - info.longOff) / info.longScale;
    double y = (startLatitude - info.latOff) / info.latScale;
    Residual fs = residual(info.sampNum, info.sampDen, s, x, y);
    Residual fl = residual(info.lineNum, info.lineDen, l, x, y);
    // The limit bounds the work; when it is reached, the last estimate goes on to the final check.
    for (int i = 0; i < iterationLimit; ++i) {
        if (!std::isfinite(fs.f) || !std::isfinite(fl.f))
            return false;
        if (std::fabs(fs.f) <= tolerance && std::fabs(fl.f) <= tolerance)
            break;
        // This is the determinant of the 2 x 2 system of derivatives. At zero the two equations do
        // not fix a single step, and the division below would fail.
        const double d = fl.dy * fs.dx - fl.dx * fs.dy;
        if (d == 0.0 || !std::isfinite(d))
            return false;
        // Both updates follow Cramer's rule and need the residuals of the same old point, so fs
        // and fl are recomputed only after x and y have both moved.
        x -= (fl.dy * fs.f - fs.dy * fl.f) / d;
        y -= (fs.dx * fl.f - fl.dx * fs.f) / d;
        fs = residual(info.sampNum, info.sampDen, s, x, y);
        fl = residual(info.lineNum, info.lineDen, l, x, y);
    }
    longitude = x * info.longScale + info.longOff;
    latitude = y * info.latScale + info.latOff;
    return std::isfinite(longitude) && std::isfinite(latitude);
}

bool rpcGroundPoint(const NITFDataSet& dataSet, int frame, double& longitude, double& latitude, double& height)
{
    NITFRPC00BInfo info;
    // An extension marked as empty parses successfully, so success is tested as well.
    if (!parseRPC00B(dataSet, frame, info) || info.success != 1)
        return false;
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    if (image == nullptr)
        return false;
    // The solver can write its outputs and still answer false, so it works on locals and the
    // caller's values change only on success.
    double lon = 0, lat = 0;
    if (!rpcImageToGround(info, 0.5, double(image->rows) - 1.5, info.longOff, info.latOff, 1e-9, 50, lon, lat))
        return false;
    longitude = lon;
    latitude = lat;
    // The solver works at normalised height 0, which corresponds to this height.
    height = info.heightOff;
    return true;
}

// ---- MGRS

namespace {

// Letters are numbered from A = 0.
constexpr int kLetterI = 8, kLetterJ = 9, kLetterN = 13, kLetterO = 14, kLetterV = 21, kLetterX = 23;

}  // namespace

bool breakMGRSString(const char* text, int& zone, int letters[3], double& easting, double& northing)
{
    zone = 0;
    easting = northing = 0.0;
    if (text == nullptr)
        return false;
    const char* p = text;
    while (*p == ' ')
        ++p;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(p[digits])))
        ++digits;
    if (digits >= 3)
        return false;
    if (digits > 0) {
        // Without digits the zone stays 0 and the text can still be split; mgrsToUTM then refuses
        // it.
        zone = digits == 2 ? (p[0] - '0') * 10 + (p[1] - '0') : p[0] - '0';
        if (zone < 1 || zone > 60)
            return false;
        p += digits;
    }
    for (int i = 0; i < 3; ++i) {
        if (!std::isalpha(static_cast<unsigned char>(p[i])))
            return false;
        const int letter = std::toupper(static_cast<unsigned char>(p[i])) - 'A';
        if (letter == kLetterI || letter == kLetterO)
            return false;
        letters[i] = letter;
    }
    if (std::isalpha(static_cast<unsigned char>(p[3])))
        return false;
    p += 3;
    digits = 0;
    while (std::isdigit(static_cast<unsigned char>(p[digits])))
        ++digits;
    // The digits are split evenly between easting and northing, at most five each, so an odd count
    // has no meaning.
    if (digits > 10 || digits % 2 != 0)
        return false;
    const int half = digits / 2;
    double multiplier = 1.0;
    // Fewer digits mean a coarser position, scaled up to metres: "1234" gives 12 and 34 with a
    // multiplier of 1000, so 12000 and 34000. With no digits both are 0.
    for (int i = half; i < 5; ++i)
        multiplier *= 10.0;
    long east = 0, north = 0;
    for (int i = 0; i < half; ++i) {
        east = east * 10 + (p[i] - '0');
        north = north * 10 + (p[half + i] - '0');
    }
    easting = double(east) * multiplier;
    northing = double(north) * multiplier;
    return true;
}

void getGridValues(int zone, int& secondLetterLow, int& secondLetterHigh, double& patternOffset)
{
    // The letter pattern repeats every six zones; zone 18 gives remainder 0, which stands for set
    // 6.
    int set = zone % 6;
    if (set == 0)
        set = 6;
    if (set == 1 || set == 4) {
        secondLetterLow = 0;   // A
        secondLetterHigh = 7;  // H
    } else if (set == 2 || set == 5) {
        secondLetterLow = kLetterJ;
        secondLetterHigh = 17;  // R
    } else {
        secondLetterLow = 18;   // S
        secondLetterHigh = 25;  // Z
    }
    // In even sets the row letters are shifted so that F marks northing 0: 5 * 100000 + 1500000 =
    // 2000000, which mgrsToUTM wraps to 0.
    patternOffset = set % 2 == 0 ? 1500000.0 : 0.0;
}

namespace {

// Minimum northing of the latitude bands C to X (I and O skipped); -1 for other letters.
double bandMinimumNorthing(int letter)
{
    // -1 marks letters without a band here. N has a true minimum of 0 at the equator, so callers
    // must test for a negative value, not for zero.
    static const double kNorthings[26] = {
        -1,        -1,        1100000.0, 2000000.0, 2800000.0, 3700000.0, 4600000.0, 5500000.0, -1,
        6400000.0, 7300000.0, 8200000.0, 9100000.0, 0.0,       -1,        800000.0,  1700000.0, 2600000.0,
        3500000.0, 4400000.0, 5300000.0, 6200000.0, 7000000.0, 7900000.0, -1,        -1,
    };
    return letter >= 0 && letter < 26 ? kNorthings[letter] : -1.0;
}

}  // namespace

bool mgrsToUTM(const char* text, int& zone, char& hemisphere, double& easting, double& northing)
{
    int letters[3] = {};
    double e = 0, n = 0;
    int z = 0;
    if (!breakMGRSString(text, z, letters, e, n) || z == 0)
        return false;
    // Band X has no zones 32, 34 and 36; its neighbouring zones are widened to cover them.
    if (letters[0] == kLetterX && (z == 32 || z == 34 || z == 36))
        return false;
    const char h = letters[0] == kLetterX ? 'N' : letters[0] < kLetterN ? 'S' : 'N';
    int low = 0, high = 0;
    double patternOffset = 0;
    getGridValues(z, low, high, patternOffset);
    // The column letter must belong to the zone's set, and row letters end at V.
    if (letters[1] < low || letters[1] > high || letters[2] > kLetterV)
        return false;
    double gridNorthing = double(letters[2]) * 100000.0 + patternOffset;
    if (letters[2] > kLetterO)
        gridNorthing -= 100000.0;
    if (letters[2] > kLetterI)
        gridNorthing -= 100000.0;
    if (gridNorthing >= 2000000.0)
        gridNorthing -= 2000000.0;
    // Columns start at 100 km, hence the + 1. In the set J to R only O is skipped: P gives 15 - 9
    // + 1 = 7, less one, so 600000.
    double gridEasting = double(letters[1] - low + 1) * 100000.0;
    if (low == kLetterJ && letters[1] > kLetterO)
        gridEasting -= 100000.0;
    const double minimum = bandMinimumNorthing(letters[0]);
    if (minimum < 0.0)
        return false;
    // Row letters repeat every 2000 km, and the band picks the right repeat. For "18SUJ2348006470"
    // the row gives 300000 and band S starts at 3500000: 300000 - 1500000 + 2000000 = 800000, plus
    // 3500000 is 4300000. The result is easting 323480, northing 4306470.
    gridNorthing -= std::fmod(minimum, 2000000.0);
    if (gridNorthing < 0.0)
        gridNorthing += 2000000.0;
    gridNorthing += minimum;
    // The outputs are written only after every check has passed, so a false answer leaves them
    // unchanged.
    zone = z;
    hemisphere = h;
    easting = gridEasting + e;
    northing = gridNorthing + n;
    return true;
}

double geocentricToGeodetic(double latitude)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double a = 6378137.0, b = 6356752.3142;
    // On the ellipsoid tan(geodetic) = tan(geocentric) * a² / b², with the WGS84 half axes in
    // metres. A geocentric 45 becomes about 45.19; the equator stays at 0.
    return std::atan(std::tan(latitude * kPi / 180.0) * (a * a) / (b * b)) * 180.0 / kPi;
}
