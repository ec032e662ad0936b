// pixmere info FILE: what the toolkit reports of an image file: its codec, its frames
// with their sizes and data models, each frame's properties (name = value) and geo-referencing.
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/external_correlation.h"
#include "codec/file_read_descriptor.h"
#include "codec/standard_properties.h"
#include "codec_property_text.h"
#include "commands.h"
#include "placement_facts.h"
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
// Properties listed per frame; a hostile file may claim any number.
constexpr int kMaxShownProperties = 10000;
// Key colours listed before "and N more".
constexpr int kMaxShownColors = 8;

// The shortest digits that read back as the same double, so 0.1 stays "0.1". to_chars writes no
// terminating zero, which is why the string is built from two pointers; 32 characters hold the
// longest such form.
std::string number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Always two digits, so that bytes can be joined into one number: 0x0A gives "0a", from the high
// four bits 0 and the low four bits 10.
std::string hexByte(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

// A text cut to what is shown: at most kMaxShownCharacters characters, decoded from the
// buffer's own bytes so that a long text costs no more than the part shown.
struct ShownText {
    // Decoded code points and not bytes, so that quotedText and jsonCharacters can each escape
    // them in their own way.
    std::u32string characters;
    // Set only when text remained after the last character kept; a text that ends exactly at the
    // limit is not cut.
    bool cut = false;
};

// Single-byte texts are taken as Latin-1 (what PNG text chunks hold), UTF-8 and the
// multibyte type (UTF-8 here) as UTF-8, the two-byte types as UTF-16; what does not
// decode becomes U+FFFD.
ShownText cutText(const Imgo::StringBuffer& text)
{
    ShownText out;
    const unsigned char* bytes = text.data();
    // A null buffer or a size of zero or less counts as no bytes, so the loops below never read
    // through a null pointer and a negative size cannot turn into a huge unsigned one.
    const std::size_t count = bytes != nullptr && text.numDataBytes() > 0 ? std::size_t(text.numDataBytes()) : 0;
    // The limit counts decoded characters: 200 characters of three bytes each use 600 bytes of the
    // buffer and still fit.
    auto full = [&out] { return out.characters.size() == kMaxShownCharacters; };
    std::size_t i = 0;
    switch (text.type()) {
    case Imgo::StringBuffer::Utf16:
    case Imgo::StringBuffer::TwoByte:
        // Both bytes of a unit must be there, so an odd last byte is left out.
        for (; i + 1 < count && !full(); i += 2) {
            char16_t unit = 0;
            // The unit is copied out because a byte buffer need not be aligned for char16_t. It is
            // taken in the machine's own byte order.
            std::memcpy(&unit, bytes + i, 2);
            // A zero unit ends the text with cut still false, even if the buffer goes on after it.
            if (unit == 0)
                return out;
            char32_t c = unit;
            // A high half followed by a low half is one character: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600. The step of 2 in here passes the low half, and the loop's
            // own step passes the high one.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < count) {
                char16_t low = 0;
                std::memcpy(&low, bytes + i + 2, 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A half without its partner is still between D800 and DFFF at this point, and it is
            // replaced because a surrogate alone is no character that UTF-8 could hold.
            out.characters.push_back(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        }
        // The loop ended at the limit or at the end of the buffer. Only a further unit that is not
        // zero means that something was left out, so 200 characters followed by a zero are not
        // marked as cut.
        out.cut = i + 1 < count && (bytes[i] != 0 || bytes[i + 1] != 0);
        return out;
    case Imgo::StringBuffer::Utf8:
    case Imgo::StringBuffer::MultiByte:
        while (i < count && bytes[i] != 0 && !full()) {
            const unsigned char lead = bytes[i];
            // The lead byte fixes the length: up to 7F one byte, C2 to DF two, E0 to EF three, F0
            // to F4 four. Length 0 marks a byte that cannot begin a character, such as a
            // continuation byte, C0, C1 or anything from F5 up.
            const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                          : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
            // The lead gives its low bits and each following byte adds six more: C3 A9 gives 3,
            // then (3 << 6) | 0x29 = 0xE9. For length 0 the result is not used.
            char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
            // The room left in the buffer is checked before any following byte is read, so a
            // character broken off by the end of the buffer is not read past it.
            bool valid = length > 0 && i + std::size_t(length) <= count;
            for (int k = 1; valid && k < length; ++k) {
                valid = (bytes[i + k] & 0xC0) == 0x80;
                c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            // Over-long forms, surrogates and values above U+10FFFF are not characters.
            if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                          (c >= 0xD800 && c < 0xE000)))
                valid = false;
            out.characters.push_back(valid ? c : 0xFFFD);
            // After a bad sequence only one byte is passed, so the next one gets a fresh try: E2
            // 41 gives U+FFFD and then A, where skipping the claimed three bytes would lose the A.
            i += valid ? std::size_t(length) : 1;
        }
        out.cut = i < count && bytes[i] != 0;
        return out;
    default:
        // Each byte is its own code point, since Latin-1 fills the first 256 values of Unicode in
        // order. Nothing here can fail to decode.
        for (; i < count && bytes[i] != 0 && !full(); ++i)
            out.characters.push_back(bytes[i]);
        out.cut = i < count && bytes[i] != 0;
        return out;
    }
}

// Control characters and quotes are escaped so that a value stays on its line.
std::string quotedText(const ShownText& text)
{
    std::string out = "\"";
    for (const char32_t c : text.characters) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            // Only values below A0 reach this branch, so the cast to one byte loses nothing:
            // U+0085 becomes \x85.
            out += "\\x" + hexByte(static_cast<unsigned char>(c));
        } else {
            Imgo::appendUtf8(out, c);
        }
    }
    // The dots stand outside the closing quote, so that they cannot be taken for part of the
    // value.
    return out + (text.cut ? "\"..." : "\"");
}

std::string displayText(const Imgo::StringBuffer& text)
{
    return quotedText(cutText(text));
}

// A JSON string of characters.
std::string jsonCharacters(const std::u32string& characters)
{
    std::string out = "\"";
    for (const char32_t c : characters) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // The escape is six characters and a terminator, which fit in 8. The value is 7F at
            // most, so four digits suffice.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            Imgo::appendUtf8(out, c);
        }
    }
    return out + "\"";
}

// A JSON string of bytes meant as UTF-8 (names, paths): a byte that does not decode is
// written as the lone surrogate U+DC80 + byte, as file names that are not UTF-8 are
// commonly carried.
std::string jsonString(const std::string& utf8)
{
    std::string out = "\"";
    // The bytes are viewed as unsigned because char may be signed: those from 80 up would then be
    // negative and pass the test for a one-byte character.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = bytes[i];
        // The rules for a valid character are those of the UTF-8 case in cutText, and a change to
        // one belongs in the other. Only bad bytes are treated differently, as a path must stay
        // recoverable from the output.
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                     : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + std::size_t(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                      (c >= 0xD800 && c < 0xE000)))
            valid = false;
        if (!valid) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\udc%02x", unsigned(lead));
            out += escape;
            ++i;
            continue;
        }
        // jsonCharacters returns its text in quotes, and the next line takes the first and last
        // character off again: for the letter a, length 3 leaves 1.
        const std::string one = jsonCharacters(std::u32string(1, c));
        out += one.substr(1, one.size() - 2);
        i += std::size_t(length);
    }
    return out + "\"";
}

// Three sources are tried in turn: the property's own name, the one codecPropertyText knows for
// it, and last the identifier as a number. The result is therefore never empty, and each "name =
// value" line has a left side.
std::string nameOf(const FormatCodecPropertyInterface& property)
{
    const std::string name = Imgo::toUtf8(property.getName());
    if (!name.empty())
        return name;
    std::string codecName, value;
    if (codecPropertyText(property, codecName, value) && !codecName.empty())
        return codecName;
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
    // This order is printed with bytes 0 and 2 exchanged, so both RGBA orders read alike: the
    // bytes 10 20 30 ff come out as #302010ff.
    case DataModelAttributes::PixelRgba8Order2: return "#" + hexByte(v[2]) + hexByte(v[1]) + hexByte(v[0]) + hexByte(v[3]);
    default: break;
    }
    // Other types are shown as one hexadecimal number, from the highest byte index down: the bytes
    // 34 12 give 0x1234. Where valueBytes gives no length, the number of the pixel type is named
    // instead.
    const int bytes = Imgo::ImagePixel::valueBytes(pixel.pixelType);
    std::string out = "0x";
    for (int i = bytes - 1; i >= 0; --i)
        out += hexByte(v[i]);
    return bytes > 0 ? out : "(pixel of type " + std::to_string(int(pixel.pixelType)) + ")";
}

std::string densityText(const Imgo::FormatCodecDensity& density)
{
    // The starting values are what is shown if the getters leave the variables alone: 0 : 0, as a
    // ratio without a unit.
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
    // Key colours are the one model that needs more than a phrase, so that case leaves the switch
    // and goes on below; the others return at once.
    switch (transparency.getTransparencyModel()) {
    case Imgo::FormatCodecTransparency::AlphaChannel: return "alpha channel";
    case Imgo::FormatCodecTransparency::PaletteAlphas: return "alpha per palette entry";
    case Imgo::FormatCodecTransparency::GrayAlphas: return "alpha per gray level";
    case Imgo::FormatCodecTransparency::KeyColors: break;
    default: return "model " + std::to_string(int(transparency.getTransparencyModel()));
    }
    const int count = transparency.numKeyColors();
    std::string out = std::to_string(count) + (count == 1 ? " transparent colour" : " transparent colours");
    // The code below steps by three bytes, so colours are listed only at 24 bits each and
    // otherwise just counted. The test of count also comes before its conversion to an unsigned
    // size, where a negative number would become huge.
    if (count <= 0 || transparency.keyColorComponentBits() != 24)
        return out;
    // Three bytes per colour, into a buffer sized for all of them.
    std::string colors(std::size_t(count) * 3, '\0');
    // All the colours are fetched, though at most kMaxShownColors are printed, because the call
    // takes a buffer but no limit.
    if (!transparency.getKeyColors(reinterpret_cast<unsigned char*>(colors.data())))
        return out;
    out += ":";
    for (int i = 0; i < count && i < kMaxShownColors; ++i)
        out += " #" + hexByte(colors[3 * i]) + hexByte(colors[3 * i + 1]) + hexByte(colors[3 * i + 2]);
    // Of 12 colours eight are listed, followed by "and 4 more".
    if (count > kMaxShownColors)
        out += " and " + std::to_string(count - kMaxShownColors) + " more";
    return out;
}

// Declared ahead because membersText and valueText call each other.
std::string valueText(const FormatCodecPropertyInterface& property, int depth);

// The members of a set, "{name = value, ...}".
std::string membersText(const Imgo::FormatCodecInclusivePropertySetInterface& set, int depth)
{
    // This ends the recursion through valueText. The outermost set has depth 0 and each nested one
    // adds 1, so a set at depth 4 is shown as "{...}"; without the test a set that contained
    // itself would never finish.
    if (depth >= kMaxDepth)
        return "{...}";
    std::string out = "{";
    for (int i = 0; i < set.getNumProperties(); ++i) {
        const FormatCodecPropertyInterface* member = set.getProperty(i);
        if (member == nullptr)
            continue;
        // The opening brace is one character, so a size above 1 means that a member was already
        // written. Testing i instead would begin the list with a comma whenever member 0 is null.
        out += (out.size() > 1 ? ", " : "") + nameOf(*member) + " = " + valueText(*member, depth + 1);
    }
    return out + "}";
}

// Standard structured properties by their classes; a codec's own classes are only named.
std::string correlationSummary(const Imgo::FormatCodecCorrelation& correlation);

// The last stage of valueText. Classes are told apart by dynamic_cast and each match returns; a
// class without a branch still gets one of the two texts at the end, so every property has
// something to show.
std::string structuredText(const FormatCodecPropertyInterface& property)
{
    using namespace Imgo;
    if (auto* p = dynamic_cast<const FormatCodecCorrelation*>(&property))
        return correlationSummary(*p);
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
        // The overload of getValue is chosen by the variable's type, so each case must pass the
        // variable that fits it. The text is a bare number or "none"; jsonValue relies on that
        // when it parses the text again.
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
        // Integer points go through the int overloads and are then widened to double, which holds
        // a 32-bit int exactly, so one line can print both kinds. For a point without a third
        // dimension z stays 0 and is not printed.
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
        // Tiles and strips are mentioned only when the getter succeeds and its numbers are above
        // zero, so a frame may show the organisation number alone.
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
        // The type is checked against the table before it is used as an index. Type 1 with frame 0
        // gives "page of frame 0"; a type outside 0 to 3 gets the general wording.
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
    // Such a property carries its meaning by being present, so there is nothing to print but that
    // it is set.
    if (property.getDataType() == FormatCodecPropertyInterface::NoValue)
        return "(set)";
    return "(a value this tool does not show)";
}

// Goes from the most particular reading to the most general: the codec's own text, sets, the
// simple standard types, then structuredText. depth counts the sets around this value; a property
// listed directly by a frame starts at 0.
std::string valueText(const FormatCodecPropertyInterface& property, int depth)
{
    using namespace Imgo;
    // The codecs' own classes that the standard ones below cannot read.
    std::string codecName, codecValue;
    if (codecPropertyText(property, codecName, codecValue))
        return codecValue;
    // The exclusive set first: it is an inclusive set too.
    if (auto* p = dynamic_cast<const FormatCodecExclusivePropertySetInterface*>(&property)) {
        const FormatCodecPropertyInterface* chosen = p->getProperty(p->getSelectedIndex());
        if (chosen == nullptr)
            return "(none chosen)";
        // A choice without a value of its own is shown by its name alone, others as "name
        // (value)". The value is dropped at the depth limit too, since a chain of choices inside
        // choices never reaches the test in membersText.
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
        // The date is written only as finely as the property knows it: 2001-05-09, 2001-05 or
        // 2001.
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
    // Indexed by the number of the model type, so the order of the entries has to follow that
    // enumeration. The range test below matches the 14 entries; a type added here must raise its
    // upper bound.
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
    // RGB with and without alpha share one model type, and the bits in use decide: 32 used means
    // that the fourth byte counts. This overwrites the word from the table, so it has to come
    // before "(blue first)" is appended.
    if (type == DataModelAttributes::Rgb && model.bitsUsedPerPixel() == 32)
        out = "RGBA";
    if (type == DataModelAttributes::Rgb && model.channelOrder() == DataModelAttributes::OrderBGRA)
        out += " (blue first)";
    if (auto* palette = dynamic_cast<const Imgo::RgbPaletteModel*>(&model))
        out += " of " + std::to_string(palette->numEntries()) + " colours";
    // Two figures are compared: the bits a pixel takes up and the bits that carry data. A pixel of
    // 32 bits with 24 in use reads "32 bits per pixel (24 used)".
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    out += ", " + std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel");
    if (model.bitsUsedPerPixel() != bits)
        out += " (" + std::to_string(model.bitsUsedPerPixel()) + " used)";
    return out;
}

// Null means the plain order, rows from top to bottom, and also any value not listed. frameText
// then writes no line about it, while frameJson puts the plain order into words.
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

// The data model in plain words: what a sample is, how many channels a pixel has, and
// the palette. channels names them in order.
struct ModelWords {
    std::string sampleType;  // "unsigned integer", "float", ...
    int bitsPerSample = 0;
    int channels = 0;
    // Has as many entries as channels says; each branch of modelWords sets the two together.
    std::vector<std::string> channelNames;
    int paletteColours = -1;  // -1: not a palette model
    std::string note;         // anything else a reader should know, or ""
};

ModelWords modelWords(const DataModel& model)
{
    ModelWords words;
    // A first answer from the data type alone. The switch on the model type below replaces it for
    // bitonal, palette and generic data and keeps it for gray and RGB.
    switch (model.dataType()) {
    case DataModelAttributes::SignedInteger: words.sampleType = "signed integer"; break;
    case DataModelAttributes::HalfFloat:
    case DataModelAttributes::Float: words.sampleType = "floating point"; break;
    case DataModelAttributes::PackedBitFields: words.sampleType = "packed unsigned integer"; break;
    case DataModelAttributes::NoData: words.sampleType = "none"; break;
    default: words.sampleType = "unsigned integer"; break;
    }
    const bool bgr = model.channelOrder() == DataModelAttributes::OrderBGRA;
    // The names follow the order of the samples. Alpha is last in both lists, so a model of three
    // channels simply takes the first three.
    const std::vector<std::string> rgba = bgr ? std::vector<std::string>{"blue", "green", "red", "alpha"}
                                              : std::vector<std::string>{"red", "green", "blue", "alpha"};
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel());
    const int used = model.bitsUsedPerPixel();
    switch (model.dataModelType()) {
    case DataModelAttributes::Bitonal:
        // The whole structure is replaced, with the values in the order of its fields, so a field
        // inserted into ModelWords must be given its place here as well.
        words = {"bit", 1, 1, {"bitonal"}, -1, "a set bit is black"};
        break;
    case DataModelAttributes::Palette:
        words.sampleType = "palette index";
        // An 8-bit index with 4 bits in use is reported as 4-bit. A used count of 0, or one not
        // below the stored width, leaves the stored width.
        words.bitsPerSample = used > 0 && used < bits ? used : bits;
        words.channels = 1;
        words.channelNames = {"index"};
        // A palette model of another class gets 0 and not -1, because modelLine takes any count
        // from 0 up as a palette and would otherwise describe the indices as ordinary samples.
        if (auto* palette = dynamic_cast<const Imgo::RgbPaletteModel*>(&model))
            words.paletteColours = palette->numEntries();
        else
            words.paletteColours = 0;
        break;
    case DataModelAttributes::Gray:
    case DataModelAttributes::Gray16i:
    case DataModelAttributes::Gray16f:
    case DataModelAttributes::Gray32f:
    case DataModelAttributes::Gray32i:
        words.bitsPerSample = bits;
        words.channels = 1;
        words.channelNames = {"gray"};
        if (used > 0 && used < bits)
            words.note = std::to_string(used) + " of the " + std::to_string(bits) + " bits used";
        break;
    case DataModelAttributes::Rgb:
    case DataModelAttributes::Rgb16i:
    case DataModelAttributes::Rgb16f:
    case DataModelAttributes::Rgb32f: {
        // These models are treated as four samples to a pixel whether or not the last is used: 32
        // bits give 8 per sample, 64 give 16.
        words.bitsPerSample = bits / 4;
        // A pixel of four samples whose last is unused holds RGB only.
        const bool alpha = used == 0 || used > bits * 3 / 4;
        // With 32 bits, 24 used is not above 24 and makes three channels, while 32 used makes
        // four; in the same way 48 of 64 makes three. A used count of 0 is taken as not stated and
        // keeps the alpha.
        words.channels = alpha ? 4 : 3;
        words.channelNames.assign(rgba.begin(), rgba.begin() + words.channels);
        if (!alpha)
            words.note = "the fourth sample of each pixel is unused";
        break;
    }
    case DataModelAttributes::Rgb5b:
        // The figure holds for red and blue in both layouts; the sixth bit of green in the 5-6-5
        // one is left to the note.
        words.bitsPerSample = 5;
        words.channels = 3;
        words.channelNames.assign(rgba.begin(), rgba.begin() + 3);
        words.note = model.bitFields() == DataModelAttributes::BitFields565
                         ? "5-6-5 bits in 16 (green has 6)"
                         : "5-5-5 bits in 16, with a 1-bit alpha";
        break;
    case DataModelAttributes::Rgb10:
        words.bitsPerSample = 10;
        words.channels = 3;
        words.channelNames.assign(rgba.begin(), rgba.begin() + 3);
        words.note = "three 10-bit samples in 32 bits";
        break;
    default:
        // No division into channels is assumed for any other model, so the pixel counts as one
        // value of its full width.
        words.sampleType = "generic data";
        words.bitsPerSample = bits;
        words.channels = 1;
        words.channelNames = {"value"};
        if (used > 0 && used < bits)
            words.note = std::to_string(used) + " of the " + std::to_string(bits) + " bits used";
        break;
    }
    return words;
}

// The words of the frame's data model, with what its sample format property says the samples
// are when the model itself cannot tell (signed 16-bit elevations in the unsigned 16-bit gray
// model, say), so the description never contradicts the property listed below it.
ModelWords frameWords(Imgo::FileReadDescriptor& image)
{
    // Both the model and the property are those of the selected frame, so setFrame must have
    // succeeded before this is called.
    ModelWords words = modelWords(image.dataModel());
    std::unique_ptr<FormatCodecPropertyInterface> property(image.getProperty(FormatCodecPropertyInterface::SampleFormat));
    // dynamic_cast turns a null pointer into null, so the test below covers a missing property as
    // well as one of another class.
    const auto* format = dynamic_cast<const Imgo::FormatCodecSampleFormatProperty*>(property.get());
    // Only the default wording is open to correction. Float, palette, bitonal and packed samples
    // are already told by the model, and replacing their words would lose what it knows.
    if (format == nullptr || words.sampleType != "unsigned integer")
        return words;
    const char* stated = format->getValue() == Imgo::FormatCodecSampleFormatProperty::SignedInteger ? "signed integer"
                         : format->getValue() == Imgo::FormatCodecSampleFormatProperty::FloatingPoint
                             ? "floating point"
                             : nullptr;
    // A property that says unsigned agrees with the model, so nothing needs to change.
    if (stated == nullptr)
        return words;
    words.sampleType = stated;
    const std::string held = "the data model holds their bits as unsigned integers";
    // A note from modelWords, on unused bits for instance, is kept and the new one is joined to
    // it, since both can be true of the same samples.
    words.note = words.note.empty() ? held : words.note + "; " + held;
    return words;
}

// "  data: 8-bit unsigned integer samples, 4 channels (red, green, blue, alpha)".
std::string modelLine(const ModelWords& words)
{
    std::string out = "  data: ";
    if (words.paletteColours >= 0) {
        out += std::to_string(words.bitsPerSample) + "-bit palette indices, 1 channel; palette of " +
               std::to_string(words.paletteColours) + (words.paletteColours == 1 ? " colour" : " colours");
    } else {
        // The sample type of a bitonal model is the word "bit", and the general form would read
        // "1-bit bit samples".
        out += words.bitsPerSample == 1 && words.sampleType == "bit"
                   ? std::string("1-bit samples")
                   : std::to_string(words.bitsPerSample) + "-bit " + words.sampleType + " samples";
        out += ", " + std::to_string(words.channels) + (words.channels == 1 ? " channel" : " channels") + " (";
        for (std::size_t i = 0; i < words.channelNames.size(); ++i)
            out += (i ? ", " : "") + words.channelNames[i];
        out += ")";
    }
    if (!words.note.empty())
        out += "; " + words.note;
    return out + "\n";
}

// model supplies the raw numbers and words their reading, so both must come from the same frame.
// The -1 for no palette becomes null, and the note is left out altogether when it is empty.
std::string modelJson(const DataModel& model, const ModelWords& words)
{
    std::string out = "{\"description\": " + jsonString(modelText(model)) +
                      ", \"modelType\": " + std::to_string(int(model.dataModelType())) +
                      ", \"sampleType\": " + jsonString(words.sampleType) +
                      ", \"bitsPerSample\": " + std::to_string(words.bitsPerSample) +
                      ", \"channels\": " + std::to_string(words.channels) + ", \"channelNames\": [";
    for (std::size_t i = 0; i < words.channelNames.size(); ++i)
        out += (i ? ", " : "") + jsonString(words.channelNames[i]);
    out += "], \"bitsPerPixel\": " + std::to_string(DataModel::bitsPerPixel(model.bitsPerPixel())) +
           ", \"bitsUsed\": " + std::to_string(model.bitsUsedPerPixel()) + ", \"paletteColours\": " +
           (words.paletteColours >= 0 ? std::to_string(words.paletteColours) : std::string("null"));
    if (!words.note.empty())
        out += ", \"note\": " + jsonString(words.note);
    return out + "}";
}

// A property's value as JSON: numbers, flags and texts as themselves, the rest as the
// text the plain description shows.
std::string jsonValue(const FormatCodecPropertyInterface& property, bool& cut)
{
    using namespace Imgo;
    // Cleared at once, so that the flag a caller passes in cannot keep an older value; only the
    // string branch can set it again.
    cut = false;
    // Sets skip all these branches and go out as one JSON string holding the text that valueText
    // makes of them, braces included.
    if (dynamic_cast<const FormatCodecInclusivePropertySetInterface*>(&property) == nullptr) {
        if (auto* p = dynamic_cast<const FormatCodecBooleanProperty*>(&property)) {
            bool value = false;
            p->getValue(value);
            return value ? "true" : "false";
        }
        if (auto* p = dynamic_cast<const FormatCodecIntProperty*>(&property))
            return std::to_string(p->getValue());
        if (auto* p = dynamic_cast<const FormatCodecDoubleProperty*>(&property)) {
            double value = 0;
            // JSON has no way to write infinity or NaN, so such a value becomes null, as does one
            // that cannot be read.
            return p->getValue(value) && std::isfinite(value) ? number(value) : "null";
        }
        if (auto* p = dynamic_cast<const FormatCodecStringProperty*>(&property)) {
            StringBuffer value;
            p->getValue(value);
            const ShownText text = cutText(value);
            // The cut is reported through the flag and not by dots in the text, so the string
            // holds only characters of the property. propertiesJson turns the flag into a "cut"
            // member.
            cut = text.cut;
            return jsonCharacters(text.characters);
        }
        // Colours as their samples, densities as numbers with their unit, void values as numbers.
        if (auto* p = dynamic_cast<const FormatCodecColorProperty*>(&property)) {
            const ImagePixel pixel = p->getColor();
            const unsigned char* v = pixel.value;
            // The samples are put in the same order as in pixelText, whichever way the pixel
            // stores them. A type without a case leaves the switch, matches none of the later
            // tests and ends as the words of pixelText.
            switch (pixel.pixelType) {
            case DataModelAttributes::PixelRgba8Order1:
                return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
                       std::to_string(v[3]) + "]";
            case DataModelAttributes::PixelRgba8Order2:
                return "[" + std::to_string(v[2]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[0]) + ", " +
                       std::to_string(v[3]) + "]";
            case DataModelAttributes::PixelGray8:
            case DataModelAttributes::PixelPalette: return "[" + std::to_string(v[0]) + "]";
            case DataModelAttributes::PixelBitonal: return "[" + std::to_string(v[0] & 1) + "]";
            default: break;
            }
        }
        if (auto* p = dynamic_cast<const FormatCodecDensity*>(&property)) {
            double x = 0, y = 0;
            FormatCodecDensity::Units units = FormatCodecDensity::NoUnits;
            p->getValues(x, y);
            p->getUnits(units);
            const char* unit = units == FormatCodecDensity::PerInch         ? "\"per inch\""
                               : units == FormatCodecDensity::PerCentimeter ? "\"per centimetre\""
                                                                            : "null";
            // A density that is not finite falls through to the text at the end, since it cannot
            // be written as JSON numbers.
            if (std::isfinite(x) && std::isfinite(y))
                return "{\"x\": " + number(x) + ", \"y\": " + number(y) + ", \"units\": " + unit + "}";
        }
        if (dynamic_cast<const FormatCodecVoidDataProperty*>(&property) != nullptr) {
            // valueText already reads the value by its type, so its text is tested here and
            // returned unchanged if all of it is one finite number. "none" does not parse and
            // "nan" parses but is not finite; both end as null.
            const std::string value = valueText(property, 0);
            double parsed = 0;
            const auto result = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (result.ec == std::errc() && result.ptr == value.data() + value.size() && std::isfinite(parsed))
                return value;
            return "null";
        }
    }
    return jsonString(valueText(property, 0));
}

// Every property the frame lists, in its order; one that cannot be opened is named so.
template <typename Each>
void forEachProperty(Imgo::FileReadDescriptor& descriptor, Each each)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(descriptor.newPropertySetIterator());
    // A frame without a property iterator is treated like one without properties: the callback is
    // never called.
    if (set == nullptr)
        return;
    int index = 0;
    // The index only enforces the limit, while step moves the iterator. Properties that cannot be
    // opened count towards the limit too.
    for (set->start(); !set->endOfList() && index < kMaxShownProperties; set->step(), ++index) {
        const FormatCodecPropertyInterface* property = set->openProperty();
        // The property is open only during this call and is closed right after it, so the callback
        // must copy what it needs and keep no pointer. A null property is passed on as well, for
        // the caller to name, but there is then nothing to close.
        each(property);
        if (property != nullptr)
            set->closeProperty();
    }
}

std::string propertiesText(Imgo::FileReadDescriptor& descriptor)
{
    std::string lines;
    forEachProperty(descriptor, [&lines](const FormatCodecPropertyInterface* property) {
        lines += property != nullptr ? "    " + nameOf(*property) + " = " + valueText(*property, 0) + "\n"
                                     : "    (a property that cannot be read)\n";
    });
    return lines.empty() ? "  properties: none\n" : "  properties:\n" + lines;
}

std::string propertiesJson(Imgo::FileReadDescriptor& descriptor)
{
    std::string out = "[";
    forEachProperty(descriptor, [&out](const FormatCodecPropertyInterface* property) {
        // The text starts as one bracket, so a size above 1 means that an entry comes before this
        // one.
        out += out.size() > 1 ? ", " : "";
        if (property == nullptr) {
            out += "{\"name\": null, \"value\": null}";
            return;
        }
        bool cut = false;
        const std::string value = jsonValue(*property, cut);
        // The key stands beside the name and does not replace it; an empty one means that the
        // property has none and becomes null.
        const std::string key = propertyKey(*property);
        out += "{\"name\": " + jsonString(nameOf(*property)) + ", \"identifier\": " +
               std::to_string(int(property->getIdentifier())) +
               ", \"key\": " + (key.empty() ? std::string("null") : jsonString(key)) + ", \"value\": " + value;
        if (cut)
            out += ", \"cut\": true";
        out += "}";
    });
    return out + "]";
}

std::string frameText(Imgo::FileReadDescriptor& image, int frame)
{
    const std::string title = "frame " + std::to_string(frame) + ": ";
    // Selecting the frame comes first because all the reads below refer to the selected one. The
    // line returned on failure is compared word for word in runInfo, which gathers runs of such
    // frames, so its wording may only change in both places.
    if (!image.setFrame(frame))
        return title + "cannot be opened\n";
    // The size as delivered: column-stored frames come out with width and height exchanged.
    Imgo::Size size;
    image.getOrientedSize(size);
    const DataModel& model = image.dataModel();
    std::string out = title + std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                      modelText(model) + "\n" + modelLine(frameWords(image));
    if (const char* order = orientationText(image.dataOrientation()))
        out += std::string("  stored as ") + order + "\n";
    return out + propertiesText(image);
}

std::string georeferencingJson(const Imgo::FormatCodecCorrelation* correlation, Imgo::Size size);
std::unique_ptr<Imgo::FormatCodecCorrelation> frameCorrelation(Imgo::FileReadDescriptor& image);

// The frame's void (no-data) value as a JSON number, null without one.
std::string voidValueJson(Imgo::FileReadDescriptor& image)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(image.getProperty(FormatCodecPropertyInterface::VoidData));
    // The cast serves only as a test, and it covers a missing property too. After it jsonValue is
    // sure to reach its branch for void values and not some other form.
    if (dynamic_cast<const Imgo::FormatCodecVoidDataProperty*>(property.get()) == nullptr)
        return "null";
    bool cut = false;
    return jsonValue(*property, cut);
}

std::string frameJson(Imgo::FileReadDescriptor& image, int frame)
{
    std::string out = "{\"index\": " + std::to_string(frame);
    // A frame that cannot be opened still gets a complete object, so the array stays valid JSON
    // and keeps its place for that index.
    if (!image.setFrame(frame))
        return out + ", \"error\": \"cannot be opened\"}";
    Imgo::Size size;
    image.getOrientedSize(size);
    const DataModel& model = image.dataModel();
    const char* order = orientationText(image.dataOrientation());
    // The correlation is a temporary that lives until the end of this whole expression, so the
    // bare pointer stays good during the call. Every part reads the frame selected above and none
    // selects another, so the order in which the operands are evaluated does not matter.
    return out + ", \"width\": " + std::to_string(size.width) + ", \"height\": " + std::to_string(size.height) +
           ", \"dataModel\": " + modelJson(model, frameWords(image)) +
           ", \"storedAs\": " + jsonString(order != nullptr ? order : "rows top to bottom") +
           ", \"voidValue\": " + voidValueJson(image) +
           ", \"georeferencing\": " + georeferencingJson(frameCorrelation(image).get(), size) +
           ", \"properties\": " + propertiesJson(image) + "}";
}

// ---- geo-referencing

// A coordinate as people read it: 12 significant digits, so that the noise of the
// arithmetic behind a side file (2.0000000000000018) does not show.
std::string shown(double value)
{
    char text[32];
    // Twelve digits in all, not after the point: 500000.123456789 is shown as 500000.123457. The
    // JSON output uses number instead and so keeps the full value.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

// Null stands for a unit without a word here, and the callers differ in what they make of it:
// unitsWords writes "code" and the number, georeferencingJson the bare number.
const char* unitsText(Imgo::FormatCodecCorrelation::Units units)
{
    using C = Imgo::FormatCodecCorrelation;
    switch (units) {
    case C::Unitless: return "none";
    case C::Meters: return "metres";
    case C::Inches: return "inches";
    case C::Feet: return "feet";
    case C::USSurveyFeet: return "US survey feet";
    case C::Radians: return "radians";
    case C::ArcSeconds: return "arc-seconds";
    case C::Degrees: return "degrees";
    default: return nullptr;
    }
}

std::string unitsWords(Imgo::FormatCodecCorrelation::Units units)
{
    const char* text = unitsText(units);
    return text != nullptr ? text : "code " + std::to_string(int(units));
}

// Rotation in degrees, counter-clockwise (the correlation holds radians).
double rotationDegrees(const Imgo::FormatCodecCorrelation& correlation)
{
    // Starts at 0, so a correlation that sets no rotation is reported as not rotated. A value of
    // pi/2 gives 90.
    double rotation = 0;
    correlation.getRotation(rotation);
    return rotation * 180.0 / 3.14159265358979323846;
}

// The short form for a correlation met in the list of properties; georeferencingText gives the
// full account of the one that counts for the image.
std::string correlationSummary(const Imgo::FormatCodecCorrelation& correlation)
{
    Imgo::Point3d insertion;
    correlation.getInsertionPoint(insertion);
    Imgo::Vector2d resolution;
    correlation.getResolution(resolution);
    return "insertion (" + shown(insertion.x) + ", " + shown(insertion.y) + "), resolution " +
           shown(resolution.x) + " x " + shown(resolution.y);
}

// What geo-referencing the selected frame offers: its first valid correlation, or null.
std::unique_ptr<Imgo::FormatCodecCorrelation> frameCorrelation(Imgo::FileReadDescriptor& image)
{
    std::unique_ptr<FormatCodecPropertyInterface> property(image.getProperty(FormatCodecPropertyInterface::Correlation));
    auto* correlation = dynamic_cast<Imgo::FormatCodecCorrelation*>(property.get());
    if (correlation == nullptr || !correlation->isValid())
        return nullptr;
    // Ownership passes over only after the checks, so on the early return above the first pointer
    // still frees the property. Nothing between this release and the new owner can throw, so the
    // object cannot be lost.
    property.release();
    return std::unique_ptr<Imgo::FormatCodecCorrelation>(correlation);
}

// The size of the selected frame as it is shown, which the placement's corners span: a
// frame stored as columns holds its image's height in its width.
Imgo::Size firstFrameSize(Imgo::FileReadDescriptor& image)
{
    Imgo::Size size;
    image.getDataSize(size);
    // This relies on the enumeration giving every order by columns a number from ColumnsLeftRight
    // up. Data of 200 x 100 stored by columns gives 100 x 200.
    if (image.dataOrientation() >= Imgo::ColumnsLeftRight)
        std::swap(size.width, size.height);
    return size;
}

// The side file a correlation was read from, as UTF-8; empty for correlations of the
// image's own header.
std::string sideFileOf(const Imgo::FormatCodecCorrelation& correlation)
{
    auto* external = dynamic_cast<const Imgo::FormatCodecExternalCorrelation*>(&correlation);
    // The empty string is the signal for no side file: the plain text then leaves out the brackets
    // after the name, and the JSON writes null.
    if (external == nullptr)
        return {};
    Imgo::FileSpecifier file;
    external->getFileSpecifier(file);
    return Imgo::toUtf8(file.string());
}

int epsgOf(const Imgo::FormatCodecCorrelation& correlation)
{
    int code = 0;
    if (auto* geo = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(&correlation))
        if (geo->hasHorizontalEPSGCode())
            geo->getHorizontalEPSGCode(code);
    // Zero means no code throughout. A code the correlation states as such wins, and epsgNamedIn
    // is asked only when there is none.
    return code != 0 ? code : epsgNamedIn(correlation);
}

std::string georeferencingText(const Imgo::FormatCodecCorrelation* correlation, Imgo::Size size)
{
    if (correlation == nullptr)
        return "geo-referencing: none\n";
    const std::string side = sideFileOf(*correlation);
    std::string out = "geo-referencing: " + nameOf(*correlation) + (side.empty() ? "" : " (" + side + ")") + "\n";
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    Imgo::Vector2d resolution, scale;
    correlation->getResolution(resolution);
    correlation->getScale(scale);
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    correlation->getResolutionUnits(units);
    out += "  insertion point (lower left): (" + shown(insertion.x) + ", " + shown(insertion.y) + ")\n";
    out += "  resolution: " + shown(resolution.x) + " x " + shown(resolution.y) + " per pixel\n";
    // A scale of 1 on both axes changes nothing and is not mentioned here; the JSON form gives it
    // in any case.
    if (scale.x != 1.0 || scale.y != 1.0)
        out += "  scale: " + shown(scale.x) + " x " + shown(scale.y) + "\n";
    out += "  rotation: " + shown(rotationDegrees(*correlation)) + " degrees\n";
    out += "  units: " + unitsWords(units) + "\n";
    if (const int epsg = epsgOf(*correlation))
        out += "  EPSG: " + std::to_string(epsg) + "\n";
    // The size is needed only here, for the facts that depend on how far the image reaches from
    // its insertion point.
    return out + placementFactsText(*correlation, size);
}

std::string georeferencingJson(const Imgo::FormatCodecCorrelation* correlation, Imgo::Size size)
{
    if (correlation == nullptr)
        return "null";
    const std::string side = sideFileOf(*correlation);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    Imgo::Vector2d resolution, scale;
    correlation->getResolution(resolution);
    correlation->getScale(scale);
    double rotation = 0;
    correlation->getRotation(rotation);
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    correlation->getResolutionUnits(units);
    const char* unitName = unitsText(units);
    // Ready-made JSON, a quoted word or a bare number, because it is used twice: by
    // placementFactsJson and for the "units" member.
    const std::string unitsJson = unitName != nullptr ? jsonString(unitName) : std::to_string(int(units));
    const int epsg = epsgOf(*correlation);
    // The text from placementFactsJson is joined without a comma in front, so it has to bring its
    // own leading comma. Coordinates go through number and not shown, as a program reading them
    // should get the exact doubles.
    return "{\"source\": " + jsonString(nameOf(*correlation)) +
           ", \"sideFile\": " + (side.empty() ? std::string("null") : jsonString(side)) +
           ", \"insertionPoint\": [" + number(insertion.x) + ", " + number(insertion.y) + ", " + number(insertion.z) +
           "], \"resolution\": [" + number(resolution.x) + ", " + number(resolution.y) + "], \"scale\": [" +
           number(scale.x) + ", " + number(scale.y) + "], \"rotationRadians\": " + number(rotation) +
           ", \"rotationDegrees\": " + number(rotationDegrees(*correlation)) +
           placementFactsJson(*correlation, size, unitsJson) + ", \"units\": " + unitsJson +
           ", \"epsg\": " + (epsg != 0 ? std::to_string(epsg) : std::string("null")) + "}";
}

}  // namespace

// A wrong command line and a memory shortfall both end in usageError, a file that cannot be opened
// or described in fail. Standard output receives the description only when all of it could be
// made.
int runInfo(const Arguments& arguments)
{
    const Command& self = command("info");
    bool json = false;
    std::vector<std::string> files;
    bool optionsEnded = false;  // after "--" every argument is a file
    // The test for "--" comes before the general one for a dash, which would reject it as unknown.
    // A single "-" is too short for that test and counts as a file name, and a file called -x can
    // be given after "--".
    for (const std::string& argument : arguments) {
        if (optionsEnded)
            files.push_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--json")
            json = true;
        else if (argument.size() > 1 && argument[0] == '-')
            return usageError(self, "unknown option '" + argument + "'");
        else
            files.push_back(argument);
    }
    if (files.size() != 1)
        return usageError(self, files.empty() ? "info needs a file" : "info takes one file");
    const std::string& path = files.front();
    // The toolkit has to be running before openImageFile is called, so this comes ahead of all
    // work on the file.
    if (startToolkit() == nullptr)
        return Failure;
    std::string reason;
    std::unique_ptr<Imgo::FileReadDescriptor> image = openImageFile(path, reason);
    if (image == nullptr)
        return fail(reason);
    // The string that held the reason for a failed open is used again; here an empty one means
    // that the budget suffices. The check stands before the first frame is described.
    reason = memoryShortfall(*image, path);
    if (!reason.empty())
        return usageError(self, reason);

    // The description is gathered first and printed whole: a file that fails half way
    // gives its one-line message and no partial description.
    std::string text;
    try {
        const int frames = image->numFrames();
        const std::string format = formatName(image->formatCodec());
        if (json) {
            text = "{\"file\": " + jsonString(path) + ", \"format\": " + jsonString(format) +
                   ", \"frames\": " + std::to_string(frames) + ", \"frameList\": [";
            // Each frame up to the limit has its own entry, also when it cannot be opened, so the
            // position in the list is the number of the frame. Runs are not gathered as they are
            // in the plain text.
            for (int frame = 0; frame < frames && frame < kMaxShownFrames; ++frame)
                text += (frame ? ", " : "") + frameJson(*image, frame);
            // Geo-referencing is that of the first frame.
            const auto correlation = frames > 0 && image->setFrame(0) ? frameCorrelation(*image) : nullptr;
            // Read while frame 0 is still the selected one. Without a correlation an empty size
            // will do, since georeferencingJson returns "null" before it looks at it.
            const Imgo::Size size = correlation != nullptr ? firstFrameSize(*image) : Imgo::Size();
            text += std::string("], \"framesLeftOut\": ") + std::to_string(frames > kMaxShownFrames ? frames - kMaxShownFrames : 0) +
                    ", \"georeferencing\": " + georeferencingJson(correlation.get(), size) + "}\n";
        } else {
            text = "file: " + path + "\nformat: " + format + "\nframes: " + std::to_string(frames) + "\n";
            // A run of frames that cannot be opened is one line, not one line each.
            for (int frame = 0; frame < frames && frame < kMaxShownFrames;) {
                const std::string described = frameText(*image, frame);
                // A failure is recognised by the exact line frameText returns for it, so only such
                // frames go on to the counting below.
                if (described != "frame " + std::to_string(frame) + ": cannot be opened\n") {
                    text += described;
                    ++frame;
                    continue;
                }
                int last = frame;
                // The probe stops at the first frame that opens, which the next round describes
                // after frameText has selected it again. If frames 3 to 7 fail, last ends at 7 and
                // the line reads "frames 3-7" with 7 - 3 + 1 = 5 frames.
                while (last + 1 < frames && last + 1 < kMaxShownFrames && !image->setFrame(last + 1))
                    ++last;
                text += last == frame ? described
                                      : "frames " + std::to_string(frame) + "-" + std::to_string(last) +
                                            ": cannot be opened (" + std::to_string(last - frame + 1) +
                                            " frames this reader does not open)\n";
                // The whole run is passed at once, so none of its frames is tried or reported a
                // second time.
                frame = last + 1;
            }
            // With 1200 frames, 1000 are described and this line speaks of 200 more.
            if (frames > kMaxShownFrames)
                text += "(and " + std::to_string(frames - kMaxShownFrames) + " more frames)\n";
            // The loop above leaves some later frame selected, so frame 0 is selected anew before
            // its correlation is read. If there are no frames, or frame 0 does not open, the
            // pointer is null and the text says "none".
            const auto correlation = frames > 0 && image->setFrame(0) ? frameCorrelation(*image) : nullptr;
            const Imgo::Size size = correlation != nullptr ? firstFrameSize(*image) : Imgo::Size();
            text += georeferencingText(correlation.get(), size);
            // The budget given with --memory, and what reading the description took of it.
            if (memoryBudget() > 0)
                text += memoryLine();
        }
    } catch (Imgo::IMGOException* e) {
        // The toolkit's exceptions arrive as pointers, so the handler catches one and hands it to
        // takeMessage for its words. What text had gathered so far is dropped.
        return fail("cannot describe " + inQuotes(path) + ": " + takeMessage(e));
    }
    // fputs adds no newline, unlike puts; the JSON form carries its own at the end.
    std::fputs(text.c_str(), stdout);
    return Success;
}

}  // namespace PixmereTool
