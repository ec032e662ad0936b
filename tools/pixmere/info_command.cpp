// pixmere info FILE: what the toolkit reports of an image file: its codec, its frames
// with their sizes and data models, each frame's properties (name = value) and geo-referencing.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "codec/codec_property.h"
#include "codec/file_read_descriptor.h"
#include "codec/standard_properties.h"
#include "commands.h"
#include "image/color/palette_model.h"
#include "image/data_model.h"
#include "runtime/size_offset.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace PixmereTool {

namespace {

using Imgo::DataModel;
using Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// Long texts (a comment chunk, say) are cut here; the line stays readable.
constexpr std::size_t kMaxShownCharacters = 200;
// Members of nested sets are shown to this depth.
constexpr int kMaxDepth = 4;
// Frames described; a file may claim any number.
constexpr int kMaxShownFrames = 1000;
// Key colours listed before "and N more".
constexpr int kMaxShownColors = 8;

std::string number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string hexByte(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

// Single-byte texts are taken as Latin-1 (what PNG text chunks hold), the others by their
// type; control characters and quotes are escaped so that a value stays on its line.
std::string displayText(const Imgo::StringBuffer& text)
{
    std::u32string characters;
    if (text.type() == Imgo::StringBuffer::Ascii) {
        for (int i = 0; i < text.numDataBytes() && text.data()[i] != 0; ++i)
            characters.push_back(text.data()[i]);
    } else {
        const std::u16string wide = Imgo::toUtf16(text);
        for (std::size_t i = 0; i < wide.size(); ++i) {
            char32_t c = wide[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
            else if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            characters.push_back(c);
        }
    }
    std::string out = "\"";
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i == kMaxShownCharacters) {
            out += "...";
            break;
        }
        const char32_t c = characters[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out += "\\x" + hexByte(static_cast<unsigned char>(c));
        } else {
            Imgo::appendUtf8(out, c);
        }
    }
    return out + "\"";
}

std::string nameOf(const FormatCodecPropertyInterface& property)
{
    const std::string name = Imgo::toUtf8(property.getName());
    if (!name.empty())
        return name;
    return "(unnamed, identifier " + std::to_string(int(property.getIdentifier())) + ")";
}

std::string pixelText(const Imgo::ImagePixel& pixel)
{
    const unsigned char* v = pixel.value;
    switch (pixel.pixelType) {
    case DataModelAttributes::PixelBitonal: return "bit " + std::to_string(v[0] & 1);
    case DataModelAttributes::PixelGray8: return "gray " + std::to_string(v[0]);
    case DataModelAttributes::PixelPalette: return "palette index " + std::to_string(v[0]);
    case DataModelAttributes::PixelRgba8Order1: return "#" + hexByte(v[0]) + hexByte(v[1]) + hexByte(v[2]) + hexByte(v[3]);
    case DataModelAttributes::PixelRgba8Order2: return "#" + hexByte(v[2]) + hexByte(v[1]) + hexByte(v[0]) + hexByte(v[3]);
    default: break;
    }
    const int bytes = Imgo::ImagePixel::valueBytes(pixel.pixelType);
    std::string out = "0x";
    for (int i = bytes - 1; i >= 0; --i)
        out += hexByte(v[i]);
    return bytes > 0 ? out : "(pixel of type " + std::to_string(int(pixel.pixelType)) + ")";
}

std::string densityText(const Imgo::FormatCodecDensity& density)
{
    double x = 0;
    double y = 0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    density.getValues(x, y);
    density.getUnits(units);
    switch (units) {
    case Imgo::FormatCodecDensity::PerInch: return number(x) + " x " + number(y) + " per inch";
    case Imgo::FormatCodecDensity::PerCentimeter: return number(x) + " x " + number(y) + " per cm";
    default: return number(x) + " : " + number(y) + " (aspect ratio only)";
    }
}

std::string transparencyText(const Imgo::FormatCodecTransparency& transparency)
{
    switch (transparency.getTransparencyModel()) {
    case Imgo::FormatCodecTransparency::AlphaChannel: return "alpha channel";
    case Imgo::FormatCodecTransparency::PaletteAlphas: return "alpha per palette entry";
    case Imgo::FormatCodecTransparency::GrayAlphas: return "alpha per gray level";
    case Imgo::FormatCodecTransparency::KeyColors: break;
    default: return "model " + std::to_string(int(transparency.getTransparencyModel()));
    }
    const int count = transparency.numKeyColors();
    std::string out = std::to_string(count) + (count == 1 ? " transparent colour" : " transparent colours");
    if (count <= 0 || transparency.keyColorComponentBits() != 24)
        return out;
    // Three bytes per colour, into a buffer sized for all of them.
    std::string colors(std::size_t(count) * 3, '\0');
    if (!transparency.getKeyColors(reinterpret_cast<unsigned char*>(colors.data())))
        return out;
    out += ":";
    for (int i = 0; i < count && i < kMaxShownColors; ++i)
        out += " #" + hexByte(colors[3 * i]) + hexByte(colors[3 * i + 1]) + hexByte(colors[3 * i + 2]);
    if (count > kMaxShownColors)
        out += " and " + std::to_string(count - kMaxShownColors) + " more";
    return out;
}

std::string valueText(const FormatCodecPropertyInterface& property, int depth);

// The members of a set, "{name = value, ...}".
std::string membersText(const Imgo::FormatCodecInclusivePropertySetInterface& set, int depth)
{
    if (depth >= kMaxDepth)
        return "{...}";
    std::string out = "{";
    for (int i = 0; i < set.getNumProperties(); ++i) {
        const FormatCodecPropertyInterface* member = set.getProperty(i);
        if (member == nullptr)
            continue;
        out += (out.size() > 1 ? ", " : "") + nameOf(*member) + " = " + valueText(*member, depth + 1);
    }
    return out + "}";
}

// Standard structured properties by their classes; a codec's own classes are only named.
std::string structuredText(const FormatCodecPropertyInterface& property)
{
    using namespace Imgo;
    if (auto* p = dynamic_cast<const FormatCodecDensity*>(&property))
        return densityText(*p);
    if (auto* p = dynamic_cast<const FormatCodecTransparency*>(&property))
        return transparencyText(*p);
    if (auto* p = dynamic_cast<const FormatCodecColorProperty*>(&property))
        return std::string(p->getType() == FormatCodecColorProperty::Foreground ? "foreground " : "background ") +
               pixelText(p->getColor());
    if (auto* p = dynamic_cast<const FormatCodecChannelOrderProperty*>(&property))
        return p->getValue() == FormatCodecChannelOrderProperty::Bgr ? "BGR" : "RGB";
    if (auto* p = dynamic_cast<const FormatCodecSampleFormatProperty*>(&property)) {
        switch (p->getValue()) {
        case FormatCodecSampleFormatProperty::SignedInteger: return "signed integer";
        case FormatCodecSampleFormatProperty::FloatingPoint: return "floating point";
        default: return "unsigned integer";
        }
    }
    if (auto* p = dynamic_cast<const FormatCodecVoidDataProperty*>(&property)) {
        short s = 0;
        int i = 0;
        float f = 0;
        double d = 0;
        switch (p->dataType()) {
        case FormatCodecVoidDataProperty::Short: p->getValue(s); return std::to_string(s);
        case FormatCodecVoidDataProperty::Int: p->getValue(i); return std::to_string(i);
        case FormatCodecVoidDataProperty::Float: p->getValue(f); return number(f);
        case FormatCodecVoidDataProperty::Double: p->getValue(d); return number(d);
        default: return "none";
        }
    }
    if (auto* p = dynamic_cast<const FormatCodecLatLonProperty*>(&property)) {
        double lat = 0;
        double lon = 0;
        return p->getDecimalDegrees(lat, lon) ? "latitude " + number(lat) + ", longitude " + number(lon) : "not set";
    }
    if (auto* p = dynamic_cast<const FormatCodecPointProperty*>(&property)) {
        const bool threeD = p->getGeometry() == FormatCodecPointProperty::ThreeD;
        double x = 0;
        double y = 0;
        double z = 0;
        int ix = 0;
        int iy = 0;
        int iz = 0;
        if (p->getPointType() == FormatCodecPointProperty::IntegerPoint) {
            if (threeD ? !p->getPoint(ix, iy, iz) : !p->getPoint(ix, iy))
                return "not set";
            x = ix;
            y = iy;
            z = iz;
        } else if (threeD ? !p->getPoint(x, y, z) : !p->getPoint(x, y)) {
            return "not set";
        }
        return "(" + number(x) + ", " + number(y) + (threeD ? ", " + number(z) : std::string()) + ")";
    }
    if (auto* p = dynamic_cast<const FormatCodecDataOrganization*>(&property)) {
        int width = 0;
        int height = 0;
        int rows = 0;
        std::string out = "organisation " + std::to_string(p->getOrganization());
        if (p->getTileDimensions(width, height) && width > 0 && height > 0)
            out += ", tiles " + std::to_string(width) + " x " + std::to_string(height);
        if (p->getRowsPerStrip(rows) && rows > 0)
            out += ", " + std::to_string(rows) + " rows per strip";
        return out;
    }
    if (auto* p = dynamic_cast<const FormatCodecAssociation*>(&property)) {
        static const char* const kinds[] = {"reduced resolution of frame ", "page of frame ", "mask of frame ",
                                            "attached to frame "};
        const int type = p->getType();
        return (type >= 0 && type <= 3 ? kinds[type] : "associated with frame ") + std::to_string(p->associatedTo());
    }
    if (auto* p = dynamic_cast<const FormatCodecMultispectralBandName*>(&property)) {
        StringBuffer name;
        p->getBandName(name);
        return "band " + std::to_string(p->getBandIndex()) + " " + displayText(name);
    }
    if (auto* p = dynamic_cast<const FormatCodecMultispectralBucket*>(&property)) {
        StringBuffer name;
        p->getBucketName(name);
        return "bucket " + std::to_string(p->getBucketNum()) + " of " + std::to_string(p->getNumBuckets()) + " " +
               displayText(name);
    }
    if (property.getDataType() == FormatCodecPropertyInterface::NoValue)
        return "(set)";
    return "(a value this tool does not show)";
}

std::string valueText(const FormatCodecPropertyInterface& property, int depth)
{
    using namespace Imgo;
    // The exclusive set first: it is an inclusive set too.
    if (auto* p = dynamic_cast<const FormatCodecExclusivePropertySetInterface*>(&property)) {
        const FormatCodecPropertyInterface* chosen = p->getProperty(p->getSelectedIndex());
        if (chosen == nullptr)
            return "(none chosen)";
        const bool plain = chosen->getDataType() == FormatCodecPropertyInterface::NoValue ||
                           chosen->getDataType() == FormatCodecPropertyInterface::Unspecified;
        return plain || depth >= kMaxDepth ? nameOf(*chosen) : nameOf(*chosen) + " (" + valueText(*chosen, depth + 1) + ")";
    }
    if (auto* p = dynamic_cast<const FormatCodecInclusivePropertySetInterface*>(&property))
        return membersText(*p, depth);
    if (auto* p = dynamic_cast<const FormatCodecBooleanProperty*>(&property)) {
        bool value = false;
        p->getValue(value);
        return value ? "yes" : "no";
    }
    if (auto* p = dynamic_cast<const FormatCodecIntProperty*>(&property))
        return std::to_string(p->getValue());
    if (auto* p = dynamic_cast<const FormatCodecDoubleProperty*>(&property)) {
        double value = 0;
        return p->getValue(value) ? number(value) : "not set";
    }
    if (auto* p = dynamic_cast<const FormatCodecStringProperty*>(&property)) {
        StringBuffer value;
        p->getValue(value);
        return displayText(value);
    }
    if (auto* p = dynamic_cast<const FormatCodecDateProperty*>(&property)) {
        char text[32];
        if (p->hasDay())
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", p->year(), p->month(), p->day());
        else if (p->hasMonth())
            std::snprintf(text, sizeof text, "%04d-%02d", p->year(), p->month());
        else
            std::snprintf(text, sizeof text, "%04d", p->year());
        return text;
    }
    // The standard structured classes: density, transparency and the rest.
    return structuredText(property);
}

std::string modelText(const DataModel& model)
{
    static const char* const kTypes[] = {"generic data",
                                         "RGB",
                                         "palette",
                                         "gray",
                                         "bitonal",
                                         "RGB 5-bit",
                                         "RGB 10-bit",
                                         "RGB 16-bit integer",
                                         "RGB 16-bit float",
                                         "RGB 32-bit float",
                                         "gray 16-bit integer",
                                         "gray 16-bit float",
                                         "gray 32-bit float",
                                         "gray 32-bit integer"};
    const int type = model.dataModelType();
    std::string out = type >= 0 && type <= 13 ? kTypes[type] : "data model " + std::to_string(type);
    if (type == DataModelAttributes::Rgb && model.bitsUsedPerPixel() == 32)
        out = "RGBA";
    if (type == DataModelAttributes::Rgb && model.channelOrder() == DataModelAttributes::OrderBGRA)
        out += " (blue first)";
    if (auto* palette = dynamic_cast<const Imgo::RgbPaletteModel*>(&model))
        out += " of " + std::to_string(palette->numEntries()) + " colours";
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    out += ", " + std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel");
    if (model.bitsUsedPerPixel() != bits)
        out += " (" + std::to_string(model.bitsUsedPerPixel()) + " used)";
    return out;
}

const char* orientationText(Imgo::Orientation orientation)
{
    switch (orientation) {
    case Imgo::RowsTopDownMirrored: return "rows top to bottom, each right to left";
    case Imgo::RowsBottomUp: return "rows bottom to top";
    case Imgo::RowsBottomUpMirrored: return "rows bottom to top, each right to left";
    case Imgo::ColumnsLeftRight: return "columns left to right";
    case Imgo::ColumnsRightLeft: return "columns right to left";
    case Imgo::ColumnsLeftRightBottomUp: return "columns left to right, each bottom to top";
    case Imgo::ColumnsRightLeftBottomUp: return "columns right to left, each bottom to top";
    default: return nullptr;
    }
}

std::string propertiesText(Imgo::FileReadDescriptor& descriptor)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(descriptor.newPropertySetIterator());
    if (set == nullptr || set->numProperties() == 0)
        return "  properties: none\n";
    std::string out = "  properties:\n";
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* property = set->openProperty();
        if (property == nullptr)
            break;
        out += "    " + nameOf(*property) + " = " + valueText(*property, 0) + "\n";
        set->closeProperty();
    }
    return out;
}

std::string frameText(Imgo::FileReadDescriptor& image, int frame)
{
    const std::string title = "frame " + std::to_string(frame) + ": ";
    if (!image.setFrame(frame))
        return title + "cannot be opened\n";
    Imgo::Size size;
    image.getDataSize(size);
    std::string out = title + std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                      modelText(image.dataModel()) + "\n";
    if (const char* order = orientationText(image.dataOrientation()))
        out += std::string("  stored as ") + order + "\n";
    return out + propertiesText(image);
}

}  // namespace

int runInfo(const Arguments& arguments)
{
    const Command& self = command("info");
    if (arguments.size() != 1)
        return usageError(self, arguments.empty() ? "info needs a file" : "info takes one file");
    const std::string& path = arguments.front();
    if (startToolkit() == nullptr)
        return Failure;
    std::string reason;
    std::unique_ptr<Imgo::FileReadDescriptor> image = openImageFile(path, reason);
    if (image == nullptr)
        return fail(reason);

    // The description is gathered first and printed whole: a file that fails half way
    // gives its one-line message and no partial description.
    std::string text;
    try {
        const int frames = image->numFrames();
        text = "file: " + path + "\nformat: " + formatName(image->formatCodec()) + "\nframes: " +
               std::to_string(frames) + "\n";
        for (int frame = 0; frame < frames && frame < kMaxShownFrames; ++frame)
            text += frameText(*image, frame);
        if (frames > kMaxShownFrames)
            text += "(and " + std::to_string(frames - kMaxShownFrames) + " more frames)\n";
    } catch (Imgo::IMGOException* e) {
        return fail("cannot describe " + inQuotes(path) + ": " + takeMessage(e));
    }
    // Geo-referencing (correlations and their side files) is not read by this toolkit yet.
    text += "geo-referencing: none\n";
    std::fputs(text.c_str(), stdout);
    return Success;
}

}  // namespace PixmereTool
