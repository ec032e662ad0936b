// The GIS view of an image's placement printed by `pixmere info` (see placement_facts.h).
#include "placement_facts.h"

#include <geo_normalize.h>
#include <geotiff.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

namespace PixmereTool {

namespace {

// The shortest text that reads back as the same double, so that a pasted geotransform is
// the one we computed; plain decimals (500000, not 5e+05) for the sizes maps have.
std::string exact(double value)
{
    // Fixed notation is used only between 1e-5 and 1e15, so sign, point, leading zeros and at most
    // 17 significant digits stay well under 64 characters.
    char text[64];
    const double magnitude = std::fabs(value);
    // Zero needs its own test because it fails the lower bound. Values outside the range take the
    // shorter of fixed and scientific form, so 1e20 prints as 1e+20.
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
    const auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

std::string quoted(const std::string& utf8)
{
    std::string out = "\"";
    // The loop variable is unsigned so that UTF-8 bytes above 0x7F do not turn negative and fall
    // into the control character branch.
    for (const unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

struct Point {
    double x = 0, y = 0;
};

// The six coefficients GIS tools use: the upper-left corner of the upper-left pixel, then
// x per column, x per row, y, y per column, y per row. The correlation holds the lower-left
// corner, the pixel size (times its scale) and a counter-clockwise turn of the columns.
struct Placement {
    // In the order x = t[0] + column * t[1] + row * t[2] and y = t[3] + column * t[4] + row *
    // t[5], as at() evaluates them.
    double transform[6] = {};
    Point upperLeft, lowerLeft, upperRight, lowerRight, centre;
    int epsg = 0;
    std::string systemName;
    const char* rasterType = nullptr;  // "area", "point", or null when the source does not say
    bool fromArcSeconds = false;       // given in degrees, as GIS tools give geographic systems
};

// Columns and rows count from the outer corner of the first pixel, so (width, height) is the far
// corner of the last pixel, not its centre, and fractions are allowed.
Point at(const double* t, double column, double row)
{
    return {t[0] + column * t[1] + row * t[2], t[3] + column * t[4] + row * t[5]};
}

// The name PROJ's database gives the EPSG code, through libgeotiff's lookups.
std::string epsgName(int code)
{
    // Zero means no code was found. Codes outside this range get an empty name without a lookup,
    // and placementOf then falls back to the description.
    if (code <= 0 || code > 32766)
        return {};
    char* name = nullptr;
    short a = 0, b = 0, c = 0;
    // The code may be a projected system, such as 26910, or a geographic one, such as 4269, so the
    // projected lookup goes first and the geographic one only after it fails. A failed lookup
    // resets name to null, so that nothing invalid is copied or freed below.
    if (!GTIFGetPCSInfo(code, &name, &a, &b, &c)) {
        name = nullptr;
        short d = 0;
        if (!GTIFGetGCSInfo(code, &name, &a, &b, &d))
            name = nullptr;
    }
    // The text is copied before the library's buffer is released, and that buffer has to go back
    // through libgeotiff's own free function.
    std::string out = name != nullptr ? name : "";
    if (name != nullptr)
        GTIFFreeMemory(name);
    return out;
}

}  // namespace

int epsgNamedIn(const Imgo::FormatCodecCorrelation& correlation)
{
    if (!correlation.hasCoordinateSystemDescription())
        return 0;
    Imgo::StringBuffer description;
    correlation.getCoordinateSystemDescription(description);
    const std::string text = Imgo::toUtf8(description);
    // Searching from the end picks the last code in a description that names several.
    const std::size_t at = text.rfind("EPSG:");
    if (at == std::string::npos)
        return 0;
    int code = 0;
    // Five is the length of "EPSG:". Parsing stops at the first character that is not a digit, so
    // "EPSG:26910)" still gives 26910.
    const char* first = text.c_str() + at + 5;
    const auto result = std::from_chars(first, text.c_str() + text.size(), code);
    // A number too large for int reports an error and gives 0. The sign test is needed because
    // from_chars accepts a leading minus.
    return result.ec == std::errc() && result.ptr != first && code > 0 ? code : 0;
}

namespace {

// Gathers what both printers show, so that the text and JSON forms cannot disagree: first the
// transform, then the corners computed from it, then the code, and last the name, which depends on
// the code.
Placement placementOf(const Imgo::FormatCodecCorrelation& correlation, Imgo::Size size)
{
    Placement p;
    Imgo::Point3d insertion;
    correlation.getInsertionPoint(insertion);
    Imgo::Vector2d resolution, scale;
    correlation.getResolution(resolution);
    correlation.getScale(scale);
    double rotation = 0;
    correlation.getRotation(rotation);
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    correlation.getResolutionUnits(units);
    p.fromArcSeconds = units == Imgo::FormatCodecCorrelation::ArcSeconds;
    // A degree has 3600 arc-seconds. The factor goes into the insertion point and both pixel
    // sizes, so all six coefficients share one unit; the rotation is an angle and is left alone.
    const double unit = p.fromArcSeconds ? 1.0 / 3600.0 : 1.0;
    insertion.x *= unit;
    insertion.y *= unit;
    const double across = resolution.x * scale.x * unit, up = resolution.y * scale.y * unit;
    const double cosine = std::cos(rotation), sine = std::sin(rotation);
    double* t = p.transform;
    // Without rotation the sine is 0 and the cosine 1, so a pixel of 10 by 10 gives t[1] = 10,
    // t[4] = 0, t[2] = 0 and t[5] = -10: y falls as rows go down.
    t[1] = across * cosine;
    t[4] = across * sine;
    // A row down runs against the image's turned up direction.
    t[2] = up * sine;
    t[5] = -up * cosine;
    // The insertion point is the lower-left corner, that is column 0 at row height, so the
    // upper-left corner is found by stepping back that many rows. With y = 4000000, 100 rows and
    // t[5] = -10, t[3] becomes 4001000. The row terms must be set before this.
    t[0] = insertion.x - size.height * t[2];
    t[3] = insertion.y - size.height * t[5];
    const double w = size.width, h = size.height;
    p.upperLeft = at(t, 0, 0);
    p.lowerLeft = at(t, 0, h);
    p.upperRight = at(t, w, 0);
    p.lowerRight = at(t, w, h);
    p.centre = at(t, w / 2, h / 2);
    // Only the geo correlation carries a code and a pixel type. For any other kind rasterType
    // stays null and is printed as not stated.
    if (auto* geo = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(&correlation)) {
        if (geo->hasHorizontalEPSGCode())
            geo->getHorizontalEPSGCode(p.epsg);
        Imgo::FormatCodecGeoCorrelation::PixelType type = Imgo::FormatCodecGeoCorrelation::PixelIsArea;
        geo->getPixelType(type);
        p.rasterType = type == Imgo::FormatCodecGeoCorrelation::PixelIsPoint ? "point" : "area";
    }
    // The correlation's own code wins; the description is searched only when there is none.
    if (p.epsg == 0)
        p.epsg = epsgNamedIn(correlation);
    p.systemName = epsgName(p.epsg);
    // Without a name from the lookup, the whole description serves as the name, even when a code
    // is known.
    if (p.systemName.empty() && correlation.hasCoordinateSystemDescription()) {
        Imgo::StringBuffer description;
        correlation.getCoordinateSystemDescription(description);
        p.systemName = Imgo::toUtf8(description);
    }
    return p;
}

std::string pair(const Point& point)
{
    return "(" + exact(point.x) + ", " + exact(point.y) + ")";
}

std::string jsonPair(const Point& point)
{
    return "[" + exact(point.x) + ", " + exact(point.y) + "]";
}

}  // namespace

std::string placementFactsText(const Imgo::FormatCodecCorrelation& correlation, Imgo::Size size)
{
    const Placement p = placementOf(correlation, size);
    std::string out = p.fromArcSeconds ? "  geotransform (degrees):" : "  geotransform:";
    for (int i = 0; i < 6; ++i)
        out += (i ? ", " : " ") + exact(p.transform[i]);
    out += "\n  upper left: " + pair(p.upperLeft) + "\n  lower left: " + pair(p.lowerLeft) +
           "\n  upper right: " + pair(p.upperRight) + "\n  lower right: " + pair(p.lowerRight) +
           "\n  centre: " + pair(p.centre) + "\n";
    // The line appears when either a name or a code is known. A code that neither the lookup nor a
    // description names prints as "unnamed" with its EPSG number.
    if (!p.systemName.empty() || p.epsg != 0)
        out += "  coordinate system: " + (p.systemName.empty() ? std::string("unnamed") : p.systemName) +
               (p.epsg != 0 ? " (EPSG " + std::to_string(p.epsg) + ")" : std::string()) + "\n";
    out += std::string("  pixel is: ") + (p.rasterType != nullptr ? p.rasterType : "not stated") + "\n";
    return out;
}

// unitsJson is inserted as it stands, so the caller must pass a complete JSON value, with quotes
// if it is a string. It is ignored when the values were turned into degrees.
std::string placementFactsJson(const Imgo::FormatCodecCorrelation& correlation, Imgo::Size size,
                               const std::string& unitsJson)
{
    const Placement p = placementOf(correlation, size);
    std::string out = ", \"geoTransformUnits\": " + (p.fromArcSeconds ? std::string("\"degrees\"") : unitsJson) +
                      ", \"geoTransform\": [";
    for (int i = 0; i < 6; ++i)
        out += (i ? ", " : "") + exact(p.transform[i]);
    out += "], \"cornerCoordinates\": {\"upperLeft\": " + jsonPair(p.upperLeft) +
           ", \"lowerLeft\": " + jsonPair(p.lowerLeft) + ", \"upperRight\": " + jsonPair(p.upperRight) +
           ", \"lowerRight\": " + jsonPair(p.lowerRight) + ", \"center\": " + jsonPair(p.centre) + "}" +
           ", \"coordinateSystem\": " + (p.systemName.empty() ? std::string("null") : quoted(p.systemName)) +
           ", \"rasterType\": " + (p.rasterType != nullptr ? quoted(p.rasterType) : std::string("null"));
    return out;
}

}  // namespace PixmereTool
