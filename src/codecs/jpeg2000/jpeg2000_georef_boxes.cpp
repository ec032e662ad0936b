// GeoJP2 through libtiff and libgeotiff over the box's bytes, GML through the toolkit's
// XML parser.
#include "codecs/jpeg2000/jpeg2000_georef_boxes.h"

#include <geo_normalize.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_file.h"
#include "runtime/exceptions.h"
#include "runtime/ezxml.h"

namespace {

using EcwKit::BoxGeoreference;
using EcwKit::CellUnits;

// ---- GeoJP2: a TIFF in memory

struct MemoryTiff {
    // Borrowed: the string must outlive the TIFF handle opened over it.
    const std::string* bytes;
    toff_t position = 0;
};

// Hands out at most what is left, so a read near the end comes back short and one at the end
// returns 0. With 10 bytes, position 8 and size 4, two bytes are copied and position becomes 10.
tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryTiff*>(handle);
    const toff_t total = file->bytes->size();
    if (size <= 0 || file->position >= total)
        return 0;
    const toff_t count = std::min<toff_t>(toff_t(size), total - file->position);
    std::memcpy(buffer, file->bytes->data() + file->position, std::size_t(count));
    file->position += count;
    return tmsize_t(count);
}

tmsize_t memoryWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

// The first test bounds offset by the total before it is added to base, so the unsigned sum cannot
// wrap. A negative offset arrives as a huge unsigned value and is refused, which leaves position
// unchanged. The furthest position accepted is one past the total.
toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryTiff*>(handle);
    const toff_t total = file->bytes->size();
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = total;
    // Offsets are unsigned; a position past the end reads nothing.
    if (offset > total || base + offset > total + 1)
        return toff_t(-1);
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the bytes belong to the caller of readGeoJp2.
int memoryClose(thandle_t)
{
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return static_cast<MemoryTiff*>(handle)->bytes->size();
}

// Returning 0 reports that no mapping is available, so libtiff goes through memoryRead.
int memoryMap(thandle_t, void** base, toff_t* size)
{
    *base = nullptr;
    *size = 0;
    return 0;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

// US survey feet and feet become the same unit here, and every value without a case of its own,
// Unitless included, becomes meters.
CellUnits cellUnitsOf(Imgo::FormatCodecCorrelation::Units units)
{
    using C = Imgo::FormatCodecCorrelation;
    switch (units) {
    case C::Degrees: return CellUnits::Degrees;
    case C::Feet:
    case C::USSurveyFeet: return CellUnits::Feet;
    default: return CellUnits::Meters;
    }
}

CellUnits cellUnitsOfEpsgUnit(int code)
{
    return cellUnitsOf(GeoTIFFUtils::epsgToUnits(code));
}

// The datum and projection texts of an EPSG system, and the cell units it is measured in;
// false for a code PROJ's database does not hold as a projected or geographic system.
// The caller holds the GeoTIFF lock.
bool nameEpsgSystem(int code, BoxGeoreference& placement, bool& geographic)
{
    // The 0 that epsgOfSrsName returns for a name without a code ends here, before any lookup.
    // Placement and geographic are written only on success, so callers can keep their defaults
    // after false.
    if (code <= 0 || code >= 32767)
        return false;
    short projection = 0, length = 0, base = 0;
    // Projected systems are tried first. Code 26910 gives the projection "EPSG:26910" and its base
    // system as datum; code 4326 fails here and gets the datum "EPSG:4326" with the projection
    // "GEODETIC" below.
    if (GTIFGetPCSInfo(code, nullptr, &projection, &length, &base)) {
        placement.datum = base > 0 ? "EPSG:" + std::to_string(base) : std::string("RAW");
        placement.projection = "EPSG:" + std::to_string(code);
        placement.units = cellUnitsOfEpsgUnit(length);
        geographic = false;
        return true;
    }
    short datum = 0, meridian = 0, angle = 0;
    if (GTIFGetGCSInfo(code, nullptr, &datum, &meridian, &angle)) {
        placement.datum = "EPSG:" + std::to_string(code);
        placement.projection = "GEODETIC";
        placement.units = CellUnits::Degrees;
        geographic = true;
        return true;
    }
    return false;
}

bool finiteNonDegenerate(double ax, double ay, double bx, double by)
{
    // Zero when the two steps are parallel or one has no length, so the cell has no area: steps
    // (1, 1) and (2, 2) give 1*2 - 1*2 = 0. Steps (30, 0) and (0, -30) give -900 and pass. Finite
    // steps can still overflow the product, hence the test on the determinant itself.
    const double determinant = ax * by - ay * bx;
    return std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by) &&
           std::isfinite(determinant) && determinant != 0.0;
}

// Fills the record's terms from the image position of the upper-left corner and the
// steps of one column and one row.
bool placeCorner(double x, double y, double columnX, double columnY, double rowX, double rowY,
                 BoxGeoreference& placement)
{
    // Tested before the first assignment, so a refused grid leaves the record as it was.
    if (!std::isfinite(x) || !std::isfinite(y) || !finiteNonDegenerate(columnX, columnY, rowX, rowY))
        return false;
    placement.originX = x;
    placement.originY = y;
    placement.cellIncrementX = columnX;
    placement.cellIncrementY = rowY;
    // Without cross terms the angle is exactly 0; atan2 alone would turn a negative columnX into
    // 180 degrees.
    placement.cwRotationDegrees =
        columnY != 0.0 || rowX != 0.0 ? std::atan2(columnY, columnX) * 180.0 / 3.14159265358979323846 : 0.0;
    return true;
}

bool readGeoJp2(const std::string& bytes, BoxGeoreference& placement)
{
    tiffSilenceHandlers();
    MemoryTiff file{&bytes};
    // The mode opens for reading with memory mapping off. The header is read during the open, so
    // bytes that are not a TIFF give null here. The handle keeps the address of the local file
    // record, which therefore has to live until TIFFClose.
    TIFF* tif = TIFFClientOpen("GeoJP2", "rm", &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                               memoryMap, memoryUnmap);
    if (tif == nullptr)
        return false;
    bool placed = false;
    {
        // The degenerate image is one cell: its corners give the placement of one cell of the
        // JPEG 2000 image (a pixel-is-point file already shifted to the cell's corner).
        GeoTIFFUtils utils(tif, false);
        Imgo::Point2d upperLeft, upperRight, lowerLeft, lowerRight;
        std::uint32_t width = 0, length = 0;
        // Both sizes start at 0, so a missing tag fails the 1 by 1 test below.
        TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &length);
        if (width == 1 && length == 1 && utils.hasGeoInfo() && utils.isCorrelationValid() &&
            utils.getCorners(upperLeft, upperRight, lowerLeft, lowerRight)) {
            // The differences between corners are the steps of one cell only because the image is
            // 1 by 1. Corners (500000, 4100000), (500030, 4100000) and (500000, 4099970) give a
            // column step of (30, 0) and a row step of (0, -30).
            placed = placeCorner(upperLeft.x, upperLeft.y, upperRight.x - upperLeft.x, upperRight.y - upperLeft.y,
                                 lowerLeft.x - upperLeft.x, lowerLeft.y - upperLeft.y, placement);
        }
        if (placed) {
            int code = 0;
            bool geographic = false;
            // The result is ignored on purpose of keeping the placement: with an unknown code,
            // datum, projection and units stay as the caller passed them.
            if (utils.getEPSGCode(code))
                nameEpsgSystem(code, placement, geographic);
            // The file's own unit key, when it has one, over the system's unit.
            Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
            if (utils.getHorizontalUnits(units) && units != Imgo::FormatCodecCorrelation::Unitless)
                placement.units = cellUnitsOf(units);
        }
    }
    // The block above has ended, so utils is destroyed while the handle it was built on is still
    // open.
    TIFFClose(tif);
    return placed;
}

// ---- GML

std::string_view localName(const char* name)
{
    // Cuts at the last colon, so "gml:pos" gives "pos"; null gives an empty name. The view points
    // into name and is valid only as long as that text.
    const std::string_view text = name != nullptr ? name : "";
    const std::size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The first element of that local name at or under node, in document order; the walk
// stops after a bounded number of elements.
ezxml_t findElement(ezxml_t node, std::string_view name, int depth, int& budget)
{
    // The budget is shared by the whole walk and each element visited costs one. Once it is spent,
    // every further call returns null, so null can mean the limit was reached as well as no match.
    // The depth limit bounds the recursion.
    if (node == nullptr || depth > 64 || --budget < 0)
        return nullptr;
    if (localName(node->name) == name)
        return node;
    // In ezxml, ordered links siblings of any name in document order, whereas next links only
    // those of the same name.
    for (ezxml_t child = node->child; child != nullptr; child = child->ordered)
        if (ezxml_t found = findElement(child, name, depth + 1, budget))
            return found;
    return nullptr;
}

ezxml_t childNamed(ezxml_t node, std::string_view name)
{
    // Looks at direct children only. A null node gives null, which lets readGml chain grid,
    // origin, Point and pos without a test at each step.
    for (ezxml_t child = node != nullptr ? node->child : nullptr; child != nullptr; child = child->ordered)
        if (localName(child->name) == name)
            return child;
    return nullptr;
}

const char* attribute(ezxml_t node, std::string_view name)
{
    if (node == nullptr || node->attr == nullptr)
        return nullptr;
    // The array alternates names and values and ends with null. The returned value belongs to the
    // parsed tree.
    for (int i = 0; node->attr[i] != nullptr && node->attr[i + 1] != nullptr; i += 2)
        if (localName(node->attr[i]) == name)
            return node->attr[i + 1];
    return nullptr;
}

// Two numbers separated by blanks or a comma ("x y" of gml:pos, "x,y" of gml:coordinates).
bool twoNumbers(const char* text, double& first, double& second)
{
    if (text == nullptr)
        return false;
    const std::string_view all(text);
    std::size_t at = 0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand; it
    // does accept "inf" and "nan", which the finite test refuses. Text after the second number is
    // ignored: "1 2 3" gives 1 and 2. On failure first may already be overwritten.
    double* targets[2] = {&first, &second};
    for (double* target : targets) {
        while (at < all.size() && (all[at] == ' ' || all[at] == '\t' || all[at] == '\r' || all[at] == '\n' ||
                                   all[at] == ','))
            ++at;
        if (at < all.size() && all[at] == '+')
            ++at;
        const auto result = std::from_chars(all.data() + at, all.data() + all.size(), *target);
        if (result.ec != std::errc() || !std::isfinite(*target))
            return false;
        at = std::size_t(result.ptr - all.data());
    }
    return true;
}

// The EPSG code a srsName names ("urn:ogc:def:crs:EPSG::26910", "EPSG:4326",
// "http://www.opengis.net/def/crs/EPSG/0/4326"), or 0. urn and http names follow the
// EPSG axis order, latitude first for geographic systems.
int epsgOfSrsName(const char* name, bool& authorityAxisOrder)
{
    authorityAxisOrder = false;
    if (name == nullptr)
        return 0;
    const std::string_view text(name);
    std::string folded(text);
    for (char& c : folded)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (folded.find("EPSG") == std::string::npos)
        return 0;
    std::size_t end = text.size();
    std::size_t start = end;
    // The code is the run of digits that ends the name. A name ending in anything else gives 0, as
    // do more than 9 digits, so the value always fits an int.
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == end || end - start > 9)
        return 0;
    int code = 0;
    std::from_chars(text.data() + start, text.data() + end, code);
    authorityAxisOrder = folded.rfind("URN:", 0) == 0 || folded.rfind("HTTP", 0) == 0;
    // Names of this form can start with "http" too, but keep x first.
    if (folded.find("EPSG.XML#") != std::string::npos)
        authorityAxisOrder = false;
    return code;
}

// Takes the first RectifiedGrid of the document and needs its origin and two readable offset
// vectors. Placement is assigned only at the end, from a working copy, so a false return leaves it
// unchanged.
bool readGml(const std::string& xml, BoxGeoreference& placement)
{
    // ezxml parses in place and its nodes point into the text, so it gets a private copy that must
    // outlive root.
    std::string buffer(xml);
    ezxml_t root = ezxml_parse_str(buffer.data(), buffer.size());
    if (root == nullptr)
        return false;
    bool placed = false;
    int budget = 100000;
    ezxml_t grid = findElement(root, "RectifiedGrid", 0, budget);
    ezxml_t origin = childNamed(grid, "origin");
    ezxml_t point = childNamed(origin, "Point");
    double ox = 0, oy = 0;
    bool haveOrigin = false;
    // The coordinates element is consulted only when there is no pos; an unreadable pos does not
    // fall back to it.
    if (ezxml_t pos = childNamed(point, "pos"))
        haveOrigin = twoNumbers(pos->txt, ox, oy);
    else if (ezxml_t coordinates = childNamed(point, "coordinates"))
        haveOrigin = twoNumbers(coordinates->txt, ox, oy);
    double vector[2][2] = {};
    int vectors = 0;
    // The first readable vector is the column step and the second the row step. One that cannot be
    // read is not counted, and the next overwrites its slot.
    for (ezxml_t child = grid != nullptr ? grid->child : nullptr; child != nullptr && vectors < 2;
         child = child->ordered)
        if (localName(child->name) == "offsetVector")
            vectors += twoNumbers(child->txt, vector[vectors][0], vector[vectors][1]) ? 1 : 0;
    if (haveOrigin && vectors == 2) {
        const char* srsName = attribute(point, "srsName");
        // The nearest name wins: the point's own, then the grid's, then each ancestor's. Only
        // after these does the first Envelope in the document count, searched with a budget of its
        // own.
        for (ezxml_t up = grid; srsName == nullptr && up != nullptr; up = up->parent)
            srsName = attribute(up, "srsName");
        if (srsName == nullptr) {
            int envelopeBudget = 1000;
            srsName = attribute(findElement(root, "Envelope", 0, envelopeBudget), "srsName");
        }
        bool authorityAxisOrder = false;
        const int code = epsgOfSrsName(srsName, authorityAxisOrder);
        BoxGeoreference named = placement;
        bool geographic = false;
        bool known = false;
        {
            // libgeotiff's lookups run under the GeoTIFF lock, which a step without a file holds.
            GeoTIFFUtils lock(nullptr, false);
            known = nameEpsgSystem(code, named, geographic);
        }
        // Latitude-first coordinates are turned into x, y order: an origin of (49, -123) becomes
        // (-123, 49). Both vectors must be swapped along with it, or the half-cell shift below
        // would mix the axes.
        if (known && geographic && authorityAxisOrder) {
            std::swap(ox, oy);
            std::swap(vector[0][0], vector[0][1]);
            std::swap(vector[1][0], vector[1][1]);
        }
        // The origin is the centre of the first cell; the record holds its outer corner.
        const double cornerX = ox - 0.5 * (vector[0][0] + vector[1][0]);
        // With origin (500015, 4099985) and vectors (30, 0) and (0, -30), the corner is (500000,
        // 4100000).
        const double cornerY = oy - 0.5 * (vector[0][1] + vector[1][1]);
        placed = placeCorner(cornerX, cornerY, vector[0][0], vector[0][1], vector[1][0], vector[1][1], named);
        if (placed) {
            // A system that could not be named still keeps its placement; its units stay as the
            // caller passed them.
            if (!known) {
                named.datum = named.projection = "RAW";
            }
            placement = named;
        }
    }
    // srsName points into this tree and its buffer, so it must not be used after this.
    ezxml_free(root);
    return placed;
}

}  // namespace

bool readJpeg2000GeorefBox(EcwKit::GeorefSource source, const std::string& payload,
                           EcwKit::BoxGeoreference& placement)
{
    // The toolkit throws its exceptions as pointers, so the handler has to delete them. Running
    // out of memory or a toolkit error counts as a box without a placement; other exception types
    // pass through to the caller.
    try {
        if (source == EcwKit::GeorefSource::Box)
            return readGeoJp2(payload, placement);
        if (source == EcwKit::GeorefSource::Gml)
            return readGml(payload, placement);
    } catch (const std::bad_alloc&) {
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    return false;
}
