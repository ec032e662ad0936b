// The writer choices of pixmere convert (see writer_options.h).
#include "writer_options.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

#include "codec/codec_property.h"
#include "codec/file_write_descriptor.h"
#include "runtime/text_encoding.h"

namespace PixmereTool {

namespace {

using Property = Imgo::FormatCodecPropertyInterface;

// The caller owns the returned property and it is deleted with the unique_ptr, so the pointers
// that callers cast from it must not outlive it. A null result needs no test of its own:
// dynamic_cast on null gives null, the same as for a property of another kind.
std::unique_ptr<Property> compressionProperty(Imgo::FileWriteDescriptor& writer)
{
    return std::unique_ptr<Property>(writer.getProperty(Property::Compression));
}

// Letters and digits only, lower case: "CCITT Group 4" -> "ccittgroup4", "4:1" -> "41".
std::string squeezed(const std::string& text)
{
    std::string out;
    // The casts to unsigned char matter because isalnum and tolower are undefined for negative
    // values, which bytes of UTF-8 text can be where char is signed.
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first whole number in text, -1 without one.
int firstNumber(const std::string& text)
{
    // A sign or a decimal point is no part of the number: "-5" gives 5 and "4:1" gives 4.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            continue;
        // from_chars leaves value untouched when the digits overflow an int, so such text also
        // yields -1.
        int value = -1;
        std::from_chars(text.data() + i, text.data() + text.size(), value);
        return value;
    }
    return -1;
}

// The names users type for choices whose members are named otherwise.
std::string canonical(const std::string& typed)
{
    // Both columns must be in squeezed form, since the lookup gets squeezed text and its result is
    // compared with squeezed names.
    static const struct {
        const char* typed;
        const char* member;
    } aliases[] = {{"zip", "deflate"}, {"zlib", "deflate"}, {"g4", "ccittgroup4"}, {"group4", "ccittgroup4"},
                   {"fax4", "ccittgroup4"}, {"g3", "ccittgroup3"}, {"group3", "ccittgroup3"},
                   {"fax3", "ccittgroup3"}, {"rle", "ccittrle"}, {"uncompressed", "none"}, {"raw", "none"}};
    for (const auto& alias : aliases)
        if (typed == alias.typed)
            return alias.member;
    return typed;
}

// The member of the choice the user's text names: by its name in full, or by the start or the
// end of it ("ccitt" for the first CCITT scheme, "4:1" for "Ratio 4:1"), or a number by the
// first number of the member's name or, failing that, of its description ("6" for the zlib
// level 6 choice). -1 when none.
int memberNamed(const Imgo::FormatCodecExclusivePropertySetInterface& choice, const std::string& typed)
{
    const int count = choice.getNumProperties();
    // A null member still takes an empty entry, so that positions here stay equal to the choice's
    // own indices, which the caller passes to setSelectedIndex.
    std::vector<std::string> names, descriptions;
    for (int i = 0; i < count; ++i) {
        const Property* member = choice.getProperty(i);
        names.push_back(member != nullptr ? Imgo::toUtf8(member->getName()) : std::string());
        descriptions.push_back(member != nullptr ? Imgo::toUtf8(member->getDescription()) : std::string());
    }
    const std::string want = canonical(squeezed(typed));
    // Text such as "--" squeezes to nothing, and an empty want would count as the start of the
    // first named member.
    if (want.empty())
        return -1;
    // The test is on the text as typed: "4:1" is not a number here and goes on as "41", which
    // matches the end of "ratio41".
    const bool number = typed.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        const int value = firstNumber(typed);
        for (int i = 0; i < count; ++i) {
            const int named = firstNumber(names[std::size_t(i)]);
            // Whole numbers are compared, so "1" does not pick "Ratio 10:1". The description
            // counts only when the name holds no number.
            if ((named >= 0 ? named : firstNumber(descriptions[std::size_t(i)])) == value)
                return i;
        }
        return -1;
    }
    // Full names are tried over the whole list first, so "deflate" picks a member of just that
    // name even if a longer "Deflate Fast" comes before it.
    for (int i = 0; i < count; ++i)
        if (squeezed(names[std::size_t(i)]) == want)
            return i;
    // The first partial match in index order wins. The size test also keeps name.size() -
    // want.size() from wrapping around, which would make compare throw.
    for (int i = 0; i < count; ++i) {
        const std::string name = squeezed(names[std::size_t(i)]);
        if (name.size() > want.size() &&
            (name.compare(0, want.size(), want) == 0 || name.compare(name.size() - want.size(), want.size(), want) == 0))
            return i;
    }
    return -1;
}

std::string memberList(const Imgo::FormatCodecExclusivePropertySetInterface& choice)
{
    std::string list;
    for (int i = 0; i < choice.getNumProperties(); ++i) {
        const Property* member = choice.getProperty(i);
        if (member == nullptr)
            continue;
        const std::string name = Imgo::toUtf8(member->getName());
        const int number = firstNumber(Imgo::toUtf8(member->getDescription()));
        list += (list.empty() ? "" : ", ") + name;
        // The number is shown just where memberNamed would fall back on it: "Fast" described as
        // "level 1" is listed as "Fast (1)", while "Ratio 4:1" stays as it is.
        if (firstNumber(name) < 0 && number >= 0)
            list += " (" + std::to_string(number) + ")";
    }
    return list;
}

}  // namespace

// quality can be overwritten even when the value is refused ("150" stores 150), so use it only
// after an empty result.
std::string parseQuality(const std::string& value, int& quality)
{
    const auto result = std::from_chars(value.data(), value.data() + value.size(), quality);
    // The ptr test refuses trailing text such as "80x", where from_chars alone would succeed with
    // 80.
    if (result.ec != std::errc() || result.ptr != value.data() + value.size() || quality < 0 || quality > 100)
        return "--quality needs a number from 0 to 100, not '" + value + "'";
    return {};
}

// Quality goes first and is not undone: if the compression is then refused, the writer keeps the
// quality already set.
std::string applyWriterChoices(Imgo::FileWriteDescriptor& writer, const std::string& format,
                               const WriterChoices& choices, std::string& chosen)
{
    chosen.clear();
    if (choices.quality >= 0) {
        std::unique_ptr<Property> property = compressionProperty(writer);
        auto* quality = dynamic_cast<Imgo::FormatCodecIntProperty*>(property.get());
        if (quality == nullptr)
            return format + " has no quality setting (--quality is for formats such as JPEG)";
        int least = 0, most = 100;
        quality->getPropertyLimits(least, most);
        // setValue decides whether the value fits; the limits serve only the message. A codec may
        // take a narrower range than the 0 to 100 of parseQuality.
        if (!quality->setValue(choices.quality))
            return "--quality: " + format + " takes " + std::to_string(least) + " to " + std::to_string(most) +
                   ", not " + std::to_string(choices.quality);
        // setValue changed only the property object, which is now handed to the writer.
        if (!writer.setProperty(quality))
            return format + " refused quality " + std::to_string(choices.quality);
    }
    if (!choices.compression.empty()) {
        std::unique_ptr<Property> property = compressionProperty(writer);
        auto* choice = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(property.get());
        if (choice == nullptr || choice->getNumProperties() == 0) {
            // An integer property means the codec is steered by --quality, so the message points
            // there; a missing property falls through to the general one.
            if (dynamic_cast<Imgo::FormatCodecIntProperty*>(property.get()) != nullptr)
                return format + " sets its compression by quality: use --quality N";
            return format + " offers no choice of compression";
        }
        const int index = memberNamed(*choice, choices.compression);
        if (index < 0)
            return "--compression: " + format + " offers " + memberList(*choice) + " for this image, not '" +
                   choices.compression + "'";
        choice->setSelectedIndex(index);
        if (!writer.setProperty(choice))
            return format + " refused the compression '" + choices.compression + "'";
        // Set only once the writer has accepted the choice, and in the codec's own spelling rather
        // than the user's, so an alias such as "zip" is reported by its member's name.
        chosen = Imgo::toUtf8(choice->getProperty(index)->getName());
    }
    return {};
}

std::string selectedCompression(Imgo::FileWriteDescriptor& writer)
{
    std::unique_ptr<Property> property = compressionProperty(writer);
    auto* choice = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(property.get());
    // Null both when the codec has no compression property and when that property is an integer
    // quality.
    if (choice == nullptr)
        return {};
    const Property* member = choice->getProperty(choice->getSelectedIndex());
    return member != nullptr ? Imgo::toUtf8(member->getName()) : std::string();
}

}  // namespace PixmereTool
