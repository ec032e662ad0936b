// FormatCodecTabCorrelation: TAB files, control points "(x, y) (column, row)" pairing
// drawing coordinates with pixels; read only.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"

using Imgo::FileSpecifier;

namespace {

// Places an image in the drawing from a text file of control points. The constructor hands the
// .tab extension to locateByExtension, and readCorrelation does the parsing later: it cuts the
// text into lines, parsePoint turns a line into a ControlPoint, and pixelsPerUnit derives one
// scale per axis from the collected points. Insertion point, resolution and a fixed zero rotation
// are stored only when the computed position is finite, and the valid flag is raised last.
constexpr unsigned int kNameText = 15119;
constexpr unsigned int kDescriptionText = 15120;
constexpr std::size_t kMaxTabFileSize = 1048576 - 1;
constexpr std::size_t kMaxControlPoints = 100;

struct ControlPoint {
    double x, y;
    int column, row;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n';
}

// Skips blanks before comparing, so spacing inside a control point is free. On a mismatch pos
// stays at the offending character or at the end of the line.
bool literal(std::string_view line, std::size_t& pos, char c)
{
    while (pos < line.size() && isSpace(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != c)
        return false;
    ++pos;
    return true;
}

// Strict comparisons one beyond each limit accept exactly the int range for truncated values. NaN
// and infinities fail as well, which keeps the later cast to int defined.
bool fitsInt(double value)
{
    return value > double(std::numeric_limits<int>::min()) - 1.0 && value < double(std::numeric_limits<int>::max()) + 1.0;
}

// "( x , y ) ( column , row )" with whole pixel numbers, or with any numbers (then cut
// toward zero). Pixel numbers outside what an int holds make no control point.
bool parsePoint(std::string_view line, ControlPoint& point)
{
    // For "(1.5, 2) (10.7, 20)" the first pass reads 10, meets '.' where ',' is expected and
    // fails; the second starts again at position 0, reads 10.7 and cuts it to 10. Text after the
    // last ')' is ignored.
    for (const bool whole : {true, false}) {
        std::size_t pos = 0;
        double pixel[2] = {0, 0};
        bool ok = literal(line, pos, '(') && SideFiles::scanDouble(line, pos, point.x) && literal(line, pos, ',') &&
                  SideFiles::scanDouble(line, pos, point.y) && literal(line, pos, ')') && literal(line, pos, '(');
        for (int i = 0; ok && i < 2; ++i) {
            if (i == 1)
                ok = literal(line, pos, ',');
            if (!ok)
                break;
            if (whole) {
                long long value = 0;
                ok = SideFiles::scanLong(line, pos, value) && value >= std::numeric_limits<int>::min() &&
                     value <= std::numeric_limits<int>::max();
                pixel[i] = double(value);
            } else {
                ok = SideFiles::scanDouble(line, pos, pixel[i]) && fitsInt(std::trunc(pixel[i]));
            }
        }
        if (ok && literal(line, pos, ')')) {
            point.column = int(std::trunc(pixel[0]));
            point.row = int(std::trunc(pixel[1]));
            return true;
        }
    }
    return false;
}

// Σ pixel differences over Σ drawing differences, updated while both are non-zero.
double pixelsPerUnit(const std::vector<ControlPoint>& points, double start, bool columns)
{
    double term = start;
    double pixels = 0, drawing = 0;
    // The running sums equal the distance from the first point to the current one, so the last
    // point that differs from the first in both measures decides. Columns 0, 10, 0 at x 0, 5, 0
    // give 2, and the third point leaves it alone. With a single point the result is start.
    for (std::size_t i = 1; i < points.size(); ++i) {
        pixels += columns ? points[i].column - points[i - 1].column : points[i].row - points[i - 1].row;
        drawing += columns ? points[i].x - points[i - 1].x : points[i].y - points[i - 1].y;
        if (drawing != 0 && pixels != 0)
            term = pixels / drawing;
    }
    return term;
}

}  // namespace

FormatCodecTabCorrelation::FormatCodecTabCorrelation(const Imgo::ImageFormatCodec& codec, const FileSpecifier& image,
                                                     Imgo::FindFileInterface* finder)
    : SideFileCorrelation(kNameText, kDescriptionText, &codec, finder)
{
    locateByExtension(image, u".tab");
}

FormatCodecTabCorrelation* FormatCodecTabCorrelation::clone() const
{
    return new FormatCodecTabCorrelation(*this);
}

void FormatCodecTabCorrelation::readCorrelation()
{
    if (!isValid())
        return;
    // Cleared first so that each early return below leaves the correlation invalid; only the last
    // line sets it again.
    setValid(false);
    std::string text;
    if (!SideFiles::readWholeFile(sideFile(), 0, kMaxTabFileSize, text))
        return;
    std::vector<ControlPoint> points;
    std::size_t start = 0;
    while (start < text.size() && points.size() < kMaxControlPoints) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            if (text[i] != '\r')
                line += text[i];
        start = end + 1;
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        const std::string_view rest = std::string_view(line).substr(first);
        if (rest[0] == '!')
            continue;
        // Setting bit 0x20 folds ASCII capitals to lower case, so "Type" and "TYPE" lines are both
        // skipped.
        if (rest.size() >= 4 && (rest[0] | 0x20) == 't' && (rest[1] | 0x20) == 'y' && (rest[2] | 0x20) == 'p' &&
            (rest[3] | 0x20) == 'e')
            continue;
        ControlPoint point{};
        if (parsePoint(line, point))
            points.push_back(point);
    }
    if (points.empty())
        return;
    Imgo::Vector2d resolution;
    getResolution(resolution);
    double xTerm = pixelsPerUnit(points, resolution.x, true);
    double yTerm = pixelsPerUnit(points, resolution.y, false);
    // A zero term would divide the insertion point by zero; it counts as one pixel a unit.
    if (xTerm == 0)
        xTerm = 1;
    if (yTerm == 0)
        yTerm = 1;
    double x = points[0].x - points[0].column / xTerm;
    // A point on column 0 gives x directly, without going through the scale; the first such point
    // wins. Rows are treated the same way below.
    for (const ControlPoint& p : points)
        if (p.column == 0) {
            x = p.x;
            break;
        }
    double y = points[0].y - points[0].row / yTerm;
    for (const ControlPoint& p : points)
        if (p.row == 0) {
            y = p.y;
            break;
        }
    x -= 0.5 / xTerm;
    // Pixel numbers refer to centres, so the lower edge lies at row rows - 0.5. With (100, 200)
    // (0, 0) and (110, 190) (20, 20) the terms are 2 and -2; for 20 rows x becomes 99.75 and y
    // becomes 200 - 10 + 0.25 = 190.25.
    y += imageRows() / yTerm - 0.5 / yTerm;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    FormatCodecCorrelation::setInsertionPoint(Imgo::Point3d(x, y, 0.0));
    // Turns pixels per unit into units per pixel. The sign, negative when rows run against y, has
    // already done its work in the insertion point.
    FormatCodecCorrelation::setResolution(Imgo::Vector2d{1.0 / std::fabs(xTerm), 1.0 / std::fabs(yTerm)});
    FormatCodecCorrelation::setRotation(0.0);
    FormatCodecCorrelation::setScale(Imgo::Vector2d{1.0, 1.0});
    FormatCodecCorrelation::setResolutionUnits(Unitless);
    setValid(true);
}
