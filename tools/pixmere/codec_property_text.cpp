// The texts of the codecs' own property classes for pixmere info (see codec_property_text.h).
#include "codec_property_text.h"

#include <charconv>
#include <cstdio>

#include "codec/codec_property.h"
#include "codecs/dds/dds_properties.h"
#include "codecs/exr/exr_codec.h"
#include "codecs/nitf/nitf_properties.h"
#include "codecs/tiff/tiff_properties.h"
#include "runtime/text_encoding.h"

namespace PixmereTool {

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same double, with
// a point whatever the locale. That takes at most 24 characters, so the buffer of 32 cannot run
// out and the error code needs no test.
std::string decimal(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the string is built from the start and end pointers.
    return std::string(text, result.ptr);
}

// Single-precision values are shown as the shortest text that reads back as the same float.
std::string decimal(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string pair(double x, double y)
{
    return "(" + decimal(x) + ", " + decimal(y) + ")";
}

// Separate from the double version so that a float reaches the float decimal: 0.1f shows as 0.1,
// where widened to double it would show as 0.10000000149011612.
std::string pair(float x, float y)
{
    return "(" + decimal(x) + ", " + decimal(y) + ")";
}

bool exrText(const EXRProperty& exr, std::string& name, std::string& value)
{
    // The tag stands in for a dynamic_cast: each static_cast below holds only as long as the tag
    // and the object's class agree, so a new case must cast to the class its tag belongs to.
    switch (exr.exrPropertyType()) {
    case EXRProperty::FrameType: {
        static const char* const types[] = {"plain image", "cube environment map", "latitude-longitude environment map",
                                            "single channel"};
        const int type = static_cast<const EXRFrameType&>(exr).frameType();
        name = "Frame type";
        // The texts stand in the order of the codec's numbers. A number outside the table is shown
        // as it is, such as "type 7", and the test also keeps the index inside the array.
        value = type >= 0 && type <= 3 ? types[type] : "type " + std::to_string(type);
        return true;
    }
    case EXRProperty::FrameUsage: {
        static const char* const usages[] = {"other channel", "colour", "depth"};
        const int usage = static_cast<const EXRFrameUsage&>(exr).frameUsage();
        name = "Frame usage";
        value = usage >= 0 && usage <= 2 ? usages[usage] : "usage " + std::to_string(usage);
        return true;
    }
    case EXRProperty::DisplayWindow: {
        const auto& window = static_cast<const EXRDisplayWindow&>(exr);
        name = "Display window";
        value = pair(window.minimum().x, window.minimum().y) + " to " + pair(window.maximum().x, window.maximum().y);
        return true;
    }
    case EXRProperty::FrameName:
        name = "Frame name";
        value = "\"" + static_cast<const EXRFrameName&>(exr).name() + "\"";
        return true;
    case EXRProperty::Chromaticities: {
        const auto& c = static_cast<const EXRChromaticities&>(exr);
        name = "Chromaticities";
        value = "red " + pair(c.red().x, c.red().y) + ", green " + pair(c.green().x, c.green().y) + ", blue " +
                pair(c.blue().x, c.blue().y) + ", white " + pair(c.white().x, c.white().y);
        return true;
    }
    }
    // Reached for a tag that has no case; name and value have not been touched and are still
    // empty, as codecPropertyText left them.
    return false;
}

bool ddsText(const Imgo::FormatCodecPropertyInterface& property, std::string& name, std::string& value)
{
    // Each class is tested in turn, and name and value are written only on a match, so a false
    // result leaves them clean for nitfText.
    if (const auto* type = dynamic_cast<const DDSImageTypeProperty*>(&property)) {
        static const char* const kinds[] = {"texture", "cube map", "volume texture"};
        name = "Image type";
        value = type->imageType() >= 0 && type->imageType() <= 2 ? kinds[type->imageType()]
                                                                  : "type " + std::to_string(type->imageType());
        return true;
    }
    if (dynamic_cast<const DDSCubeMap*>(&property) != nullptr) {
        name = "Cube map";
        value = "the faces of this file";
        return true;
    }
    if (const auto* data = dynamic_cast<const DDSEncodedDataProperty*>(&property)) {
        name = "Stored data";
        char code[16];
        // "0x" and eight digits take 10 characters and a terminator, which fits the 16. The cast
        // to unsigned matches what %x expects.
        std::snprintf(code, sizeof code, "0x%08x", unsigned(data->formatCode()));
        // The depth is named only above 1: a flat texture reads "256 x 256", a volume "256 x 256 x
        // 4".
        value = std::string("format ") + code + ", " + std::to_string(data->width()) + " x " +
                std::to_string(data->height()) + (data->depth() > 1 ? " x " + std::to_string(data->depth()) : "") +
                ", " + std::to_string(data->MipLevels()) + " mipmap levels";
        return true;
    }
    return false;
}

bool nitfText(const Imgo::FormatCodecPropertyInterface& property, std::string& name, std::string& value)
{
    const auto* date = dynamic_cast<const NITFDateTimeProperty*>(&property);
    if (date == nullptr)
        return false;
    const std::string text = Imgo::toUtf8(date->text());
    // The stored text is shown whatever it holds; the readable form is added only for exactly 14
    // digits, so 19991231235959 gains (1999-12-31 23:59:59). The digits are regrouped, not checked
    // as a calendar date.
    value = "\"" + text + "\"";
    // CCYYMMDDhhmmss: shown the way dates are read as well.
    if (text.size() == 14 && text.find_first_not_of("0123456789") == std::string::npos)
        value += " (" + text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + " " +
                 text.substr(8, 2) + ":" + text.substr(10, 2) + ":" + text.substr(12, 2) + ")";
    // An empty name together with true tells the caller to use the name the property itself has.
    name.clear();
    return true;
}

}  // namespace

bool codecPropertyText(const Imgo::FormatCodecPropertyInterface& property, std::string& name, std::string& value)
{
    // Cleared first, so a false result never leaves texts of an earlier property in the caller's
    // strings.
    name.clear();
    value.clear();
    // An OpenEXR property is settled here: when exrText has no text for it, the other two are not
    // asked. For the rest, nitfText is asked only after ddsText has said no.
    if (const auto* exr = dynamic_cast<const EXRProperty*>(&property))
        return exrText(*exr, name, value);
    return ddsText(property, name, value) || nitfText(property, name, value);
}

std::string propertyKey(const Imgo::FormatCodecPropertyInterface& property)
{
    using P = Imgo::FormatCodecPropertyInterface;
    // The standard identifier goes first, so a codec's own class that answers with one of these
    // gets the standard key and not a codec key. Scripts read these words from the --json output,
    // so changing one breaks them.
    switch (property.getIdentifier()) {
    case P::Compression: return "compression";
    case P::Density: return "density";
    case P::DataOrganization: return "dataOrganization";
    case P::Association: return "association";
    case P::Transparency: return "transparency";
    case P::Correlation: return "correlation";
    case P::Color: return "color";
    case P::MultispectralReferenceName: return "multispectralReferenceName";
    case P::MultispectralBandName: return "multispectralBandName";
    case P::MultispectralBucket: return "multispectralBucket";
    case P::LatLon: return "latLon";
    case P::Point: return "point";
    case P::SampleFormat: return "sampleFormat";
    case P::VoidData: return "voidData";
    case P::CorrelationSet: return "correlationSet";
    case P::ChannelOrder: return "channelOrder";
    default: break;
    }
    if (const auto* exr = dynamic_cast<const EXRProperty*>(&property)) {
        // The order must follow the numbers of exrPropertyType, since the number is the index; 2
        // gives "exr.displayWindow". A number past the table still gets a key, such as "exr.7".
        static const char* const kinds[] = {"frameType", "frameUsage", "displayWindow", "frameName", "chromaticities"};
        const int kind = exr->exrPropertyType();
        return kind >= 0 && kind <= 4 ? std::string("exr.") + kinds[kind] : "exr." + std::to_string(kind);
    }
    // Here the codec's number is the key itself, so renumbering these identifiers in a codec would
    // change the keys that scripts see.
    if (const auto* dds = dynamic_cast<const DDSCustomProperties*>(&property))
        return "dds." + std::to_string(dds->customPropertyType());
    if (const auto* nitf = dynamic_cast<const NITFProperty*>(&property))
        return "nitf." + std::to_string(int(nitf->getNITFPropertyId()));
    if (const auto* tiff = dynamic_cast<const TiffProperty*>(&property))
        return "tiff." + std::to_string(tiff->tiffId());
    return {};
}

}  // namespace PixmereTool
