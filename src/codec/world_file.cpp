// FormatCodecWorldCorrelation: world files, six numbers a, d, b, e, c, f of the transform
// x = a·column + b·row + c, y = d·column + e·row + f from pixel centres to the drawing.
#include <cmath>
#include <numbers>
#include <string>

#include "codec/find_file_interface.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"
#include "runtime/text_encoding.h"
#include "runtime/world_file_terms.h"

using Imgo::FileSpecifier;

namespace {

// Finds, reads and writes the small text file that carries an image's affine placement. The
// constructor that takes a codec looks for an existing file, through the finder if there is one,
// and marks the object valid when it succeeds; the other only derives the file name.
// readCorrelation turns the six terms into lower left corner, resolution and rotation, and
// writeCorrelation computes the terms back from those values with the same half pixel shifts, so
// the two have to be changed together.
constexpr unsigned int kNameText = 15121;
constexpr unsigned int kDescriptionText = 15122;
constexpr std::size_t kMaxWorldFileSize = 32767;
constexpr std::size_t kMaxExtension = 256;

// tif gives tfw, jpeg jpgw: the last character moves one place left, 'w' goes last.
std::u16string shiftedCandidate(const std::u16string& extension)
{
    std::u16string candidate = extension;
    if (candidate.size() >= 2)
        candidate[candidate.size() - 2] = candidate.back();
    candidate.back() = u'w';
    return candidate;
}

// The image path with its extension (after the last dot of its last component) replaced.
std::u16string sidePath(const std::u16string& image, const std::u16string& extension)
{
    return SideFiles::withExtension(image, u"." + extension);
}

}  // namespace

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const Imgo::ImageFormatCodec& codec,
                                                         const FileSpecifier& image, Imgo::FindFileInterface* finder)
    : SideFileCorrelation(kNameText, kDescriptionText, &codec, finder)
{
    // Without a file path there is no name to derive a candidate from, so only the finder can
    // supply the world file.
    if (image.type() != FileSpecifier::FilePath) {
        FileSpecifier found;
        if (finder_ != nullptr && SideFiles::askFinder(*finder_, codec_, image, u".WLD", found)) {
            setSideFile(found);
            regeneratePathAndNameFromFileSpec();
            setValid(true);
        }
        return;
    }
    const std::u16string path = SideFiles::pathText(image);
    if (path.empty())
        return;
    const std::u16string extension = SideFiles::extensionOf(path);
    // No usable extension to transform: ".WLD" is appended to the whole path, or the finder is
    // asked for it. Only the path built here is tested for readability; the finder's answer is
    // taken as it is.
    if (extension.empty() || extension.size() > kMaxExtension) {
        FileSpecifier found;
        if (finder_ != nullptr) {
            if (!SideFiles::askFinder(*finder_, codec_, image, u".WLD", found))
                return;
            setValid(true);
        } else {
            found = SideFiles::pathSpecifier(path + u".WLD");
            if (!Imgo::isReadableFile(found))
                return;
            setValid(true);
        }
        setSideFile(found);
        regeneratePathAndNameFromFileSpec();
        return;
    }
    // For a tif image this tries tfw first and then tiw, the plain replacement of the last
    // character.
    std::u16string candidate = shiftedCandidate(extension);
    if (!tryCandidate(image, path, candidate)) {
        candidate = extension;
        candidate.back() = u'w';
        tryCandidate(image, path, candidate);
    }
    regeneratePathAndNameFromFileSpec();
}

// Derives the name without testing that the file exists, and leaves the valid flag alone. A path
// without extension gets ".w".
FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const FileSpecifier& image)
    : SideFileCorrelation(kNameText, kDescriptionText, nullptr, nullptr)
{
    if (image.type() != FileSpecifier::FilePath || image.string().numDataBytes() <= 2)
        return;
    const std::u16string path = SideFiles::pathText(image);
    if (path.empty())
        return;
    const std::u16string extension = SideFiles::extensionOf(path);
    setSideFile(SideFiles::pathSpecifier(sidePath(path, extension.empty() ? u"w" : shiftedCandidate(extension))));
    regeneratePathAndNameFromFileSpec();
}

bool FormatCodecWorldCorrelation::tryCandidate(const FileSpecifier& image, const std::u16string& path,
                                               const std::u16string& extension)
{
    // An image whose own extension equals the candidate, such as map.tfw on the second try, would
    // otherwise be taken for its own world file.
    if (extension == SideFiles::extensionOf(path))
        return false;
    FileSpecifier found;
    if (finder_ != nullptr) {
        if (!SideFiles::askFinder(*finder_, codec_, image, u"." + extension, found))
            return false;
    } else {
        found = SideFiles::pathSpecifier(sidePath(path, extension));
    }
    if (!Imgo::isReadableFile(found))
        return false;
    setSideFile(found);
    setValid(true);
    return true;
}

FormatCodecWorldCorrelation* FormatCodecWorldCorrelation::clone() const
{
    return new FormatCodecWorldCorrelation(*this);
}

void FormatCodecWorldCorrelation::readCorrelation()
{
    if (!isValid())
        return;
    setValid(false);
    std::string text;
    if (!SideFiles::readWholeFile(sideFile(), 1, kMaxWorldFileSize, text))
        return;
    double values[6];
    if (!Imgo::readWorldFileTerms(text, values))
        return;
    const int rows = imageRows();
    const int columns = imageColumns();
    // Both counts are divisors in the resolution below.
    if (rows < 1 || columns < 1)
        return;
    const double a = values[0], d = values[1], e = values[3], c = values[4], f = values[5];
    double b = values[2];
    // Gives b the sign of d, the relation writeCorrelation produces, where both are a
    // positive-scale multiple of sin(rotation).
    if ((b > 0 && d < 0) || (b < 0 && d > 0))
        b = -b;
    const double h = rows - 0.5;
    const double w = columns - 0.5;
    // Corners are taken at pixel edges, half a pixel outside the centres: column -0.5 and row rows
    // - 0.5 for the lower left. With a = 2, e = -2, b = d = 0, c = 101, f = 199 and 5 rows, it
    // lies at (100, 190).
    const double lowerLeftX = c - a / 2 + h * b, lowerLeftY = f - d / 2 + h * e;
    const double upperLeftX = c - a / 2 - b / 2, upperLeftY = f - d / 2 - e / 2;
    const double lowerRightX = c + w * a + h * b, lowerRightY = f + w * d + h * e;
    const double ux = lowerRightX - lowerLeftX, uy = lowerRightY - lowerLeftY;
    const double vx = upperLeftX - lowerLeftX, vy = upperLeftY - lowerLeftY;
    const double uLength = std::hypot(ux, uy);
    // The clamp keeps a quotient that rounding pushed past 1 from making acos return NaN. acos
    // covers only 0 to pi, so a lower edge pointing down is mirrored next: ux = 0 with uy < 0
    // gives 3 pi / 2.
    double rotation = uLength > 0 ? std::acos(std::fmax(-1.0, std::fmin(1.0, ux / uLength))) : 0.0;
    if (uy < 0)
        rotation = 2 * std::numbers::pi - rotation;
    Imgo::Point3d insertion;
    getInsertionPoint(insertion);
    // The file holds no height, so the z already set is kept.
    FormatCodecCorrelation::setInsertionPoint(Imgo::Point3d(lowerLeftX, lowerLeftY, insertion.z));
    FormatCodecCorrelation::setScale(Imgo::Vector2d{1.0, 1.0});
    FormatCodecCorrelation::setResolution(Imgo::Vector2d{uLength / columns, std::hypot(vx, vy) / rows});
    FormatCodecCorrelation::setRotation(rotation);
    FormatCodecCorrelation::setResolutionUnits(Unitless);
    setValid(true);
}

void FormatCodecWorldCorrelation::writeCorrelation()
{
    double rotation;
    getRotation(rotation);
    Imgo::Vector2d scale, resolution;
    getScale(scale);
    getResolution(resolution);
    Imgo::Point3d insertion;
    getInsertionPoint(insertion);
    // The format has no separate scale, so it is folded into the pixel size: scale 2 with
    // resolution 0.5 is written as 1 and reads back as resolution 1, scale 1.
    const double sx = scale.x * resolution.x;
    const double sy = scale.y * resolution.y;
    const double a = sx * std::cos(rotation);
    const double d = sx * std::sin(rotation);
    const double b = sy * std::sin(rotation);
    const double e = -sy * std::cos(rotation);
    const double h = imageRows() - 0.5;
    // Undoes the corner computation of readCorrelation: (100, 190) with pixel size 2, no rotation
    // and 5 rows gives c = 101 and f = 190 + 9 = 199.
    const double c = insertion.x + a / 2 - h * b;
    const double f = insertion.y + d / 2 - h * e;
    std::string text;
    // The order is fixed by the format, and readCorrelation picks the terms by position. The whole
    // text is built before the file is written, so a value that is not finite throws while the old
    // file is still untouched.
    for (const double value : {a, d, b, e, c, f}) {
        if (!std::isfinite(value))
            SideFiles::throwSideFileError("Unknown Error");
        text += SideFiles::formatFixed(value, 37, 14);
        text += "\r\n";
    }
    SideFiles::writeFileAtomically(sideFile(), text.data(), text.size());
}
