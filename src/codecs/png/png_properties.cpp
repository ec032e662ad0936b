// The PNG property classes: identities and texts set by each constructor, values taken
// from libpng's chunk getters, and the writers that put each value into libpng's header.
#include "codecs/png/png_properties.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "codec/property_texts.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// Each text property takes two consecutive ids, its name and then its description, so identifier 6
// gets 11139 and 11140 and identifier 15 gets 11157 and 11158. The next id, 11159, already belongs
// to the first rendering intent of PngSRGB, so the block cannot grow in place.
constexpr unsigned kTextNameBase = 11139;  // names of PngIdentifier 6 to 15, then descriptions

// Name ids in the order the codec compares names: identifiers 0 to 5, 16, then 6 to 15.
constexpr int kNameOrder[] = {0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Indexed by PngText::Keyword, so the order must follow that enumeration. These are the exact
// keywords stored in the file, and findKeyword compares them with case and spaces significant.
const char* const kKeywords[] = {"Title",    "Author",     "Description", "Copyright", "Creation Time",
                                 "Software", "Disclaimer", "Warning",     "Source",    "Comment"};

}  // namespace

// Maps an identifier to the id of its name text, with the description at the next id. Zero means
// that the identifier has no name, which pngPropertyName turns into false.
unsigned pngPropertyNameId(int pngId)
{
    switch (pngId) {
    case PngIds::Gamma: return 11105;
    case PngIds::Scale: return 11111;
    case PngIds::PageOffset: return 11123;
    case PngIds::SRGB: return 11137;
    case PngIds::Histogram: return 11167;
    case PngIds::GraySignificantBits: return 11169;
    case PngIds::Interlacing: return 11185;
    default:
        if (pngId >= PngIds::TextAuthor && pngId <= PngIds::TextTitle)
            return kTextNameBase + 2u * static_cast<unsigned>(pngId - PngIds::TextAuthor);
        return 0;
    }
}

// On false the caller's buffer is left as it was, because the id is checked before any text is
// loaded.
bool pngPropertyName(int pngId, StringBuffer& name)
{
    const unsigned id = pngPropertyNameId(pngId);
    if (id == 0)
        return false;
    Imgo::loadPropertyText(id, name);
    return true;
}

// Compares with the loaded text rather than a fixed string, so a custom property is recognised by
// whatever name the text table gives for that id.
bool pngNameIs(const StringBuffer& name, unsigned textId)
{
    StringBuffer text;
    Imgo::loadPropertyText(textId, text);
    return text == name;
}

// Standard properties are accepted by identifier alone and their name is ignored. Custom
// properties all share one identifier, so only the name can tell them apart, and a null name is
// refused.
bool pngIsSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id, const StringBuffer* name)
{
    switch (id) {
    case FormatCodecPropertyInterface::Compression:
    case FormatCodecPropertyInterface::Density:
    case FormatCodecPropertyInterface::Transparency:
    case FormatCodecPropertyInterface::Correlation:
    case FormatCodecPropertyInterface::Color:
        return true;
    case FormatCodecPropertyInterface::Custom:
        if (name == nullptr)
            return false;
        // The scan stops at the first match, so if two ids ever carried the same text the earlier
        // one in kNameOrder would decide.
        for (int pngId : kNameOrder)
            if (pngNameIs(*name, pngPropertyNameId(pngId)))
                return true;
        return false;
    default:
        return false;
    }
}

// ---- PngCustomProperty

PngCustomProperty::PngCustomProperty(PngIds::PngIdentifier id, bool writeBefore) : pngId_(id), writeBefore_(writeBefore) {}
PngCustomProperty::~PngCustomProperty() = default;
// True for gamma, sRGB and significant bits, whose chunks PNG requires ahead of the palette, and
// false for the other classes here. The histogram in particular needs the palette to be present
// already.
bool PngCustomProperty::writeBefore() const { return writeBefore_; }

// ---- members

PngIntegerProperty::PngIntegerProperty(int minimum, int maximum, int defaultValue, unsigned nameId,
                                       unsigned descriptionId)
    : FormatCodecIntProperty(minimum, maximum, defaultValue)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

// Like the other clone overrides here, this returns a plain pointer from new, which the caller
// must take ownership of. Each class needs its own override, or a copy made through the base would
// lose the derived type that the writers look for with dynamic_cast.
PngIntegerProperty* PngIntegerProperty::clone() const { return new PngIntegerProperty(*this); }

PngDoubleProperty::PngDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId,
                                     unsigned descriptionId)
    : FormatCodecDoubleProperty(minimum, maximum, defaultValue)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

PngDoubleProperty* PngDoubleProperty::clone() const { return new PngDoubleProperty(*this); }

// Carries a name and a description but no value. It serves as one choice of a set, where its
// position gives the meaning: PngScale and PngPageOffset use the index as libpng's unit code,
// PngSRGB as the rendering intent.
PngVoidProperty::PngVoidProperty(unsigned nameId, unsigned descriptionId)
{
    setIdentifier(Custom);
    setPropertyDataType(NoValue);
    setUsage(Read);
    setLevel(LevelNotSet);
    loadTexts(nameId, descriptionId);
}

PngVoidProperty* PngVoidProperty::clone() const { return new PngVoidProperty(*this); }

PngEnumProperty::PngEnumProperty(unsigned nameId, unsigned descriptionId)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(nameId, descriptionId);
}

PngEnumProperty* PngEnumProperty::clone() const { return new PngEnumProperty(*this); }

// ---- PngGamma

PngGamma::PngGamma() : FormatCodecDoubleProperty(1e-7, DBL_MAX, 0.45455), PngCustomProperty(PngIds::Gamma, true)
{
    setIdentifier(Custom);
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(11105, 11106);
}

// Delegates to the default constructor first, so an image without a gAMA chunk keeps the default
// of 0.45455, which is about 1/2.2.
PngGamma::PngGamma(png_structp png, png_infop info) : PngGamma()
{
    double gamma = 0.0;
    if (png_get_gAMA(png, info, &gamma) != 0)
        setValue(gamma);
}

PngGamma* PngGamma::clone() const { return new PngGamma(*this); }

// Answers true once the value has been handed to libpng's header. The writers in this family use
// false for a value that put nothing there.
bool PngGamma::write(png_structp png, png_infop info)
{
    double gamma = 0.0;
    getValue(gamma);
    png_set_gAMA(png, info, gamma);
    return true;
}

// ---- PngScale

PngScale::PngScale() : PngCustomProperty(PngIds::Scale, false)
{
    build(1.0, 1.0, 0);
}

// Without an sCAL chunk the result equals the default property: 1.0 by 1.0 with unit 0.
PngScale::PngScale(png_structp png, png_infop info) : PngCustomProperty(PngIds::Scale, false)
{
    int unit = 0;
    double width = 1.0;
    double height = 1.0;
    if (png_get_sCAL(png, info, &unit, &width, &height) == 0) {
        unit = 0;
        width = height = 1.0;
    }
    build(width, height, unit);
}

// Shared by both constructors. The order of the appended members is a contract with write, which
// fetches width, height and unit by the indexes 0, 1 and 2.
void PngScale::build(double width, double height, int unit)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(11111, 11112);
    const PngDoubleProperty widthMember(1e-6, DBL_MAX, width, 11113, 11114);
    const PngDoubleProperty heightMember(1e-6, DBL_MAX, height, 11115, 11116);
    PngEnumProperty unitMember(11121, 11122);
    // The choices are added in the order of libpng's unit codes: 0 unknown, 1 metre, 2 radian. The
    // selected index can therefore be used as the code without a table, and reordering the choices
    // would change the unit written. The text ids do not follow this order, as the first choice
    // uses 11171.
    unitMember.addChoice(PngVoidProperty(11171, 11172));
    unitMember.addChoice(PngVoidProperty(11117, 11118));
    unitMember.addChoice(PngVoidProperty(11119, 11120));
    unitMember.setSelectedIndex(unit);
    appendProperty(&widthMember);
    appendProperty(&heightMember);
    appendProperty(&unitMember);
}

PngScale* PngScale::clone() const { return new PngScale(*this); }

bool PngScale::write(png_structp png, png_infop info)
{
    double width = 0.0;
    double height = 0.0;
    // A member that is absent or of another type makes the cast null, and the value then stays 0.0
    // instead of being read through a bad pointer.
    if (auto* w = dynamic_cast<Imgo::FormatCodecDoubleProperty*>(getProperty(0)))
        w->getValue(width);
    if (auto* h = dynamic_cast<Imgo::FormatCodecDoubleProperty*>(getProperty(1)))
        h->getValue(height);
    int unit = 0;
    if (auto* u = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(getProperty(2))) {
        const int selected = u->getSelectedIndex();
        // Any index other than 1 or 2, including a negative one for no selection, becomes unit 0.
        unit = (selected == 1 || selected == 2) ? selected : 0;
    }
    // libpng fails on a unit other than metre or radian; the writer reports it.
    png_set_sCAL(png, info, unit, width, height);
    return true;
}

// ---- PngPageOffset

PngPageOffset::PngPageOffset() : PngCustomProperty(PngIds::PageOffset, false)
{
    build(0, 0, 0);
}

// An image without an oFFs chunk gives the same values as the default property: offset 0, 0 and
// unit 0.
PngPageOffset::PngPageOffset(png_structp png, png_infop info) : PngCustomProperty(PngIds::PageOffset, false)
{
    png_int_32 x = 0;
    png_int_32 y = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &x, &y, &unit) == 0)
        x = y = unit = 0;
    build(x, y, unit);
}

// As in PngScale, the member order x, y, unit is what write relies on when it asks for properties
// 0, 1 and 2.
void PngPageOffset::build(int x, int y, int unit)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    loadTexts(11123, 11124);
    const PngIntegerProperty xMember(0, INT_MAX, x, 11125, 11126);
    const PngIntegerProperty yMember(0, INT_MAX, y, 11127, 11128);
    PngEnumProperty unitMember(11129, 11130);
    // Index 0 stands for pixels and index 1 for micrometres, which are libpng's own codes for the
    // oFFs unit.
    unitMember.addChoice(PngVoidProperty(11131, 11132));
    unitMember.addChoice(PngVoidProperty(11133, 11134));
    unitMember.setSelectedIndex(unit);
    appendProperty(&xMember);
    appendProperty(&yMember);
    appendProperty(&unitMember);
}

PngPageOffset* PngPageOffset::clone() const { return new PngPageOffset(*this); }

bool PngPageOffset::write(png_structp png, png_infop info)
{
    int x = 0;
    int y = 0;
    if (auto* p = dynamic_cast<Imgo::FormatCodecIntProperty*>(getProperty(0)))
        x = p->getValue();
    if (auto* p = dynamic_cast<Imgo::FormatCodecIntProperty*>(getProperty(1)))
        y = p->getValue();
    int unit = 0;
    if (auto* u = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(getProperty(2)))
        unit = u->getSelectedIndex() == 1 ? 1 : 0;
    png_set_oFFs(png, info, x, y, unit);
    return true;
}

// ---- PngSRGB

PngSRGB::PngSRGB() : PngCustomProperty(PngIds::SRGB, true)
{
    build();
}

// The four intents must be in the set before one is selected, so build runs ahead of the chunk
// lookup. Without an sRGB chunk no intent is selected here.
PngSRGB::PngSRGB(png_structp png, png_infop info) : PngCustomProperty(PngIds::SRGB, true)
{
    build();
    int intent = 0;
    if (png_get_sRGB(png, info, &intent) != 0)
        setSelectedIndex(intent);
}

void PngSRGB::build()
{
    setIdentifier(Custom);
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(11137, 11138);
    // Runs through 11159, 11161, 11163 and 11165, with each description at the following id. The
    // four members get the indexes 0 to 3, which are the intent numbers of the sRGB chunk.
    for (unsigned id = 11159; id <= 11165; id += 2) {
        const PngVoidProperty intent(id, id + 1);
        appendProperty(&intent);
    }
}

PngSRGB* PngSRGB::clone() const { return new PngSRGB(*this); }

// Keeps a plain copy of the intent beside the set's own selection, and write uses that copy. An
// index outside 0 to 3 still reaches the base class but leaves the copy at its last valid value,
// so libpng is not given an intent that came in out of range through this method.
void PngSRGB::setSelectedIndex(int index)
{
    FormatCodecExclusivePropertySetInterface::setSelectedIndex(index);
    if (index >= 0 && index <= 3)
        intent_ = index;
}

bool PngSRGB::write(png_structp png, png_infop info)
{
    // This call also stores the gAMA and cHRM values that match sRGB. A frame that carries a
    // PngGamma as well therefore sets the gamma from two writers.
    png_set_sRGB_gAMA_and_cHRM(png, info, intent_);
    return true;
}

// ---- PngHistogram

PngHistogram::PngHistogram() : PngCustomProperty(PngIds::Histogram, false)
{
    build();
    setLevel(LevelNotSet);
}

// Neither argument is used and no frequencies are fetched here; setHistogram is what supplies
// them. The only difference from a default histogram is the level, ImageLevel instead of
// LevelNotSet.
PngHistogram::PngHistogram(png_structp /*png*/, png_infop /*info*/) : PngCustomProperty(PngIds::Histogram, false)
{
    build();
    setLevel(ImageLevel);
}

void PngHistogram::build()
{
    setIdentifier(Custom);
    setPropertyDataType(Unspecified);
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(11167, 11168);
}

PngHistogram* PngHistogram::clone() const { return new PngHistogram(*this); }

// Copies at most count entries and answers how many were copied. A negative count, an empty
// histogram or a null buffer gives 0. With 16 entries stored, a count of 256 copies 16 and a count
// of 4 copies 4.
int PngHistogram::getHistogram(int count, unsigned short* frequencies) const
{
    const int n = std::clamp(count, 0, numEntries());
    if (n > 0 && frequencies != nullptr)
        std::copy(entries_.begin(), entries_.begin() + n, frequencies);
    return frequencies != nullptr ? n : 0;
}

// Replaces the whole table. A null pointer or a count of zero or less empties it, and a count
// above 256 is cut to 256, the limit that the fixed array in write depends on.
void PngHistogram::setHistogram(int count, const unsigned short* frequencies)
{
    const int n = frequencies != nullptr ? std::clamp(count, 0, PNG_MAX_PALETTE_LENGTH) : 0;
    entries_.assign(frequencies, frequencies + n);
}

bool PngHistogram::write(png_structp png, png_infop info)
{
    // An empty histogram writes no chunk and still counts as handled.
    if (entries_.empty())
        return true;
    // libpng copies one entry per palette entry; padding to the largest palette keeps
    // it inside the array whatever the palette's size.
    png_uint_16 frequencies[PNG_MAX_PALETTE_LENGTH] = {};
    std::copy(entries_.begin(), entries_.end(), frequencies);
    // libpng takes the number of entries from the palette in the header and skips the histogram
    // when there is none, so the palette has to be set before this runs.
    png_set_hIST(png, info, frequencies);
    return true;
}

// ---- PngGraySignificantBits

PngGraySignificantBits::PngGraySignificantBits()
    : FormatCodecIntProperty(0, 16, 8), PngCustomProperty(PngIds::GraySignificantBits, true)
{
    build();
}

// The default is 0 here rather than 8. An image of 8 or 16 bits without an sBIT chunk keeps that
// 0, while a shallower one reports its depth, for example 4 for a 4-bit image.
PngGraySignificantBits::PngGraySignificantBits(png_structp png, png_infop info)
    : FormatCodecIntProperty(0, 16, 0), PngCustomProperty(PngIds::GraySignificantBits, true)
{
    build();
    png_color_8p bits = nullptr;
    if (png_get_sBIT(png, info, &bits) != 0 && bits != nullptr)
        setValue(bits->gray);
    else if (png_get_bit_depth(png, info) < 8)
        setValue(png_get_bit_depth(png, info));
}

void PngGraySignificantBits::build()
{
    setIdentifier(Custom);
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(11169, 11170);
}

PngGraySignificantBits* PngGraySignificantBits::clone() const { return new PngGraySignificantBits(*this); }

bool PngGraySignificantBits::write(png_structp png, png_infop info)
{
    const int value = getValue();
    // For 2 and 4 no sBIT chunk is set, and the property still counts as handled.
    if (value == 2 || value == 4)
        return true;
    // The braces zero the red, green, blue and alpha fields, so only the gray count carries a
    // value.
    png_color_8 bits{};
    bits.gray = static_cast<png_byte>(value);
    png_set_sBIT(png, info, &bits);
    return true;
}

// ---- PngText

PngText::PngText(const StringBuffer& defaultText, int maximumBytes, Keyword keyword)
    : FormatCodecStringProperty(defaultText, maximumBytes),
      PngCustomProperty(identifierOf(keyword), false),
      keyword_(keyword)
{
    setIdentifier(Custom);
    setUsage(ReadWrite);
    // The keyword decides both texts through its identifier. For Author the identifier is
    // TextAuthor, which gives name 11139 and description 11140.
    const unsigned nameId = pngPropertyNameId(identifierOf(keyword));
    loadTexts(nameId, nameId + 1);
}

PngText* PngText::clone() const { return new PngText(*this); }

const char* PngText::getString(Keyword keyword)
{
    // The range check protects the table lookup, since a keyword cast from an arbitrary integer
    // would otherwise read past the array.
    if (keyword < Title || keyword > Comment)
        return nullptr;
    return kKeywords[keyword];
}

// Sets keyword only when a match is found. On false, which includes a null key, the caller's
// variable keeps its old value.
bool PngText::findKeyword(const char* key, Keyword& keyword)
{
    if (key == nullptr)
        return false;
    for (int k = Title; k <= Comment; ++k) {
        if (std::strcmp(key, kKeywords[k]) == 0) {
            keyword = static_cast<Keyword>(k);
            return true;
        }
    }
    return false;
}

PngIds::PngIdentifier PngText::identifierOf(Keyword keyword)
{
    // Title comes first among the keywords but last among the identifiers, so it cannot use the
    // offset formula. Keywords outside the range share its answer, which keeps the result a valid
    // text identifier.
    if (keyword <= Title || keyword > Comment)
        return PngIds::TextTitle;
    return static_cast<PngIds::PngIdentifier>(PngIds::TextAuthor + (keyword - Author));
}

bool PngText::write(png_structp png, png_infop info)
{
    {
        // The inner block destroys this buffer before libpng is called. An error in png_set_text
        // leaves by longjmp, which would skip the destructor of an object still alive in this
        // frame.
        StringBuffer value;
        getValue(value);
        if (value.type() != StringBuffer::Ascii)
            return false;
        // The text is the byte count minus one (the terminator); libpng measures the text
        // itself, so the copy it gets ends there.
        const int bytes = value.numDataBytes();
        const char* data = reinterpret_cast<const char*>(value.data());
        // A stored text of 6 bytes, five letters and the terminator, gives length 5. Missing data
        // or a byte count of 0 gives an empty text instead of a negative length.
        const std::size_t length = (data != nullptr && bytes > 0) ? static_cast<std::size_t>(bytes - 1) : 0;
        // The copy lives in the object and not on the stack, so a jump out of libpng cannot leak
        // it. Each call replaces the previous contents.
        terminated_.assign(data, data + length);
        terminated_.push_back('\0');
    }
    png_text entry{};
    entry.compression = PNG_TEXT_COMPRESSION_zTXt;
    // The cast is needed only because png_text declares its key as non-const; libpng makes its own
    // copy of the key.
    entry.key = const_cast<char*>(getString(keyword_));
    entry.text = terminated_.data();
    entry.text_length = std::strlen(terminated_.data());
    png_set_text(png, info, &entry, 1);
    return true;
}

// ---- PngInterlacing

PngInterlacing::PngInterlacing(bool interlaced)
    : FormatCodecBooleanProperty(false), PngCustomProperty(PngIds::Interlacing, false)
{
    setIdentifier(Custom);
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(11185, 11186);
    // The value is set separately from the default, so the property's default stays false even
    // when it is created interlaced.
    setValue(interlaced);
}

PngInterlacing* PngInterlacing::clone() const { return new PngInterlacing(*this); }

// Changes the header that is already set rather than adding a chunk. It reads all the IHDR fields
// back and stores them again with only the interlace method replaced, so the header must have been
// set first; without one the answer is false.
bool PngInterlacing::write(png_structp png, png_infop info)
{
    bool interlaced = false;
    getValue(interlaced);
    if (!interlaced)
        return true;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    if (png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, &compression, &filter) == 0)
        return false;
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_ADAM7, compression, filter);
    return true;
}

// ---- PngCompressionType and PngCompression

PngCompressionType::PngCompressionType(Compression compression) : compression_(compression)
{
    setIdentifier(Custom);
    setPropertyDataType(NoValue);
    setUsage(Write);
    setLevel(ImageLevel);
    switch (compression) {
    case Level0: loadTexts(11175, 11176); break;
    case Level1: loadTexts(11177, 11178); break;
    case Level3: loadTexts(11179, 11180); break;
    case Level9: loadTexts(11183, 11184); break;
    // Level6 shares this branch with any value that has no case of its own.
    default: loadTexts(11181, 11182); break;
    }
}

PngCompressionType* PngCompressionType::clone() const { return new PngCompressionType(*this); }

PngCompression::PngCompression(PngCompressionType::Compression level)
{
    setIdentifier(FormatCodecPropertyInterface::Compression);
    setUsage(Write);
    loadTexts(PngTextIds::CompressionName, PngTextIds::CompressionName + 1);
    // The members get the indexes 0 to 4 for the levels 0, 1, 3, 6 and 9. Index 3, used for the
    // default below, is therefore Level6 and not Level3, and has to move if a level is inserted
    // before it.
    for (auto c : {PngCompressionType::Level0, PngCompressionType::Level1, PngCompressionType::Level3,
                   PngCompressionType::Level6, PngCompressionType::Level9}) {
        const PngCompressionType member(c);
        appendProperty(&member);
    }
    setDefaultPropertyIndex(3);
    setSelectedIndex(3);
    // Runs after index 3 has been selected, so a level that is not in the set leaves Level6 in
    // force.
    selectCompression(level);
}

PngCompression* PngCompression::clone() const { return new PngCompression(*this); }

// Searches by the level of each member and not by position. On false the earlier selection is
// unchanged.
bool PngCompression::selectCompression(PngCompressionType::Compression level)
{
    for (int i = 0; i < getNumProperties(); ++i) {
        auto* member = dynamic_cast<PngCompressionType*>(getProperty(i));
        if (member != nullptr && member->type() == level) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

// An index that does not lead to a PngCompressionType answers Level6, the same level as the
// default, so write has a usable level in every case.
PngCompressionType::Compression PngCompression::getCompressionType(int index) const
{
    auto* member = dynamic_cast<PngCompressionType*>(getProperty(index));
    return member != nullptr ? member->type() : PngCompressionType::Level6;
}

bool PngCompression::write(png_structp png, png_infop /*info*/)
{
    // The enumeration value itself is passed as the zlib level. It is a setting of the encoder and
    // not of the header, so info is unused and the answer is false even though the level has been
    // applied.
    png_set_compression_level(png, getCompressionType(getSelectedIndex()));
    return false;
}

// ---- PngDensity

PngDensity::PngDensity() : FormatCodecDensity(1.0, 1.0, PerCentimeter)
{
    build();
}

PngDensity::PngDensity(png_structp png, png_infop info) : FormatCodecDensity(1.0, 1.0, PerCentimeter)
{
    build();
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    // Without a pHYs chunk the density keeps the 1.0 by 1.0 per centimetre given to the base
    // class.
    if (png_get_pHYs(png, info, &x, &y, &unit) == 0)
        return;
    if (unit == PNG_RESOLUTION_METER) {
        // Pixels per metre become pixels per centimetre: a stored 3937 gives 39.37.
        // pngWriteDensity multiplies by 100 on the way back.
        setValues(x / 100.0, y / 100.0);
        setUnits(PerCentimeter);
    } else {
        // With an unknown unit the two numbers only describe the pixel's aspect ratio, so they are
        // kept unscaled.
        setValues(x, y);
        setUnits(NoUnits);
    }
}

void PngDensity::build()
{
    setUsage(ReadWrite);
    loadTexts(PngTextIds::DensityName, PngTextIds::DensityName + 1);
}

PngDensity* PngDensity::clone() const { return new PngDensity(*this); }

// ---- PngTransparency

Imgo::FormatCodecTransparency::Model PngTransparency::modelFor(int pngColorType)
{
    // Gray with alpha and RGB with alpha fall to the default, because their transparency is in the
    // pixels and not in a tRNS chunk.
    switch (pngColorType) {
    case PNG_COLOR_TYPE_GRAY: return GrayAlphas;
    case PNG_COLOR_TYPE_RGB: return KeyColors;
    case PNG_COLOR_TYPE_PALETTE: return PaletteAlphas;
    default: return AlphaChannel;
    }
}

PngTransparency::PngTransparency(int pngColorType) : FormatCodecTransparency(modelFor(pngColorType))
{
    build();
    setUsage(ReadWrite);
}

namespace {

// A free function because the base class needs the model before the object's own body runs. An
// image without tRNS answers AlphaChannel whatever its colour type, so a plain palette image does
// not get the palette model here.
Imgo::FormatCodecTransparency::Model fileModel(png_structp png, png_infop info)
{
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int colorType = png_get_color_type(png, info);
    if (hasTrns && colorType == PNG_COLOR_TYPE_RGB)
        return Imgo::FormatCodecTransparency::KeyColors;
    if (hasTrns && colorType == PNG_COLOR_TYPE_PALETTE)
        return Imgo::FormatCodecTransparency::PaletteAlphas;
    if (hasTrns && colorType == PNG_COLOR_TYPE_GRAY)
        return Imgo::FormatCodecTransparency::GrayAlphas;
    return Imgo::FormatCodecTransparency::AlphaChannel;
}

// A tRNS sample as the frame delivers samples of that depth: 16-bit samples by their
// high byte, 2- and 4-bit gray scaled to 0..255, 1- and 8-bit as they are. -1 for a key
// outside the depth's range, which no pixel can match.
int deliveredKeySample(unsigned key, int depth)
{
    // Worked values: a 16-bit key of 0xABCD gives 0xAB, a 4-bit key of 5 gives 5 * 255 / 15 = 85,
    // a 2-bit key of 2 gives 170, and a 4-bit key of 16 gives -1.
    switch (depth) {
    case 16: return static_cast<int>(key >> 8);
    case 2:
    case 4: {
        const unsigned maximum = (1u << depth) - 1;
        return key > maximum ? -1 : static_cast<int>(key * 255 / maximum);
    }
    default: return key > 255 ? -1 : static_cast<int>(key);
    }
}

}  // namespace

bool pngBitonalPaletteInverted(const unsigned char* palette, int count)
{
    // Only the first entry has to be black; the second may have any colour. The count is tested
    // before the entry is read, so a null or one-entry palette answers false.
    return palette != nullptr && count >= 2 && palette[0] == 0 && palette[1] == 0 && palette[2] == 0;
}

PngTransparency::PngTransparency(png_structp png, png_infop info) : FormatCodecTransparency(fileModel(png, info))
{
    build();
    // A property read from a file keeps this usage until it is copied; the copy constructor sets
    // ReadWrite, so a clone can be written.
    setUsage(UsageNotSet);
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) == 0 ||
        png_get_tRNS(png, info, &alphas, &count, &key) == 0)
        return;
    unsigned char table[256];
    // Everything starts opaque. A tRNS chunk may hold fewer alphas than the palette has entries,
    // and with 3 alphas stored the entries from 3 on must stay at 255.
    std::fill(table, table + 256, 255);
    switch (getTransparencyModel()) {
    case KeyColors:
        if (key != nullptr) {
            // The key as the frame delivers its pixels, so that it names the same ones.
            const int depth = png_get_bit_depth(png, info);
            const int red = deliveredKeySample(key->red, depth);
            const int green = deliveredKeySample(key->green, depth);
            const int blue = deliveredKeySample(key->blue, depth);
            // One component outside the range is enough to leave the key colour unset, since the
            // whole colour then matches no pixel.
            if (red >= 0 && green >= 0 && blue >= 0) {
                const unsigned char colour[3] = {static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                                 static_cast<unsigned char>(blue)};
                setKeyColors(1, colour);
            }
        }
        break;
    case PaletteAlphas: {
        if (alphas != nullptr)
            std::copy(alphas, alphas + std::clamp(count, 0, 256), table);
        // In the order of the entries the frame delivers.
        png_colorp entries = nullptr;
        int entryCount = 0;
        // Only 1-bit palettes are reordered, and the alphas must move with their colours. For a
        // palette of black and red with alphas 0 and 255, the table becomes 255 and 0.
        if (png_get_bit_depth(png, info) == 1 && png_get_PLTE(png, info, &entries, &entryCount) != 0 &&
            entries != nullptr && entryCount >= 2) {
            const unsigned char first[6] = {entries[0].red, entries[0].green, entries[0].blue,
                                            entries[1].red, entries[1].green, entries[1].blue};
            if (pngBitonalPaletteInverted(first, entryCount))
                std::swap(table[0], table[1]);
        }
        setPaletteAlphas(table);
        break;
    }
    case GrayAlphas:
        if (key != nullptr) {
            // The entry of the delivered sample that the key names; none for a key
            // outside the image's range.
            const int gray = deliveredKeySample(key->gray, png_get_bit_depth(png, info));
            // The key marks exactly one gray as fully transparent. For a 4-bit image with key 5
            // that is entry 85, and the other 255 entries stay opaque.
            if (gray >= 0)
                table[gray] = 0;
        }
        setGrayAlphas(table);
        break;
    default:
        break;
    }
}

// Written out because a copy is not identical to its source: it is always ReadWrite, even when the
// source came from a file with its usage not set. The clone method goes through here as well.
PngTransparency::PngTransparency(const PngTransparency& other) : FormatCodecTransparency(other)
{
    setUsage(ReadWrite);
}

void PngTransparency::build()
{
    setContextSensitive(true);
    loadTexts(PngTextIds::TransparencyName, PngTextIds::TransparencyName + 1);
}

PngTransparency* PngTransparency::clone() const { return new PngTransparency(*this); }

// ---- PngBackground

PngBackground::PngBackground() : FormatCodecColorProperty(Background)
{
    build();
}

namespace {

// A sample of depth bits (1 to 16) as the frame's 8-bit value: 16-bit by its high byte,
// fewer bits scaled to 0..255 as the reader scales gray samples.
unsigned char eightBitSample(unsigned sample, int depth)
{
    // A 4-bit sample of 5 gives 5 * 255 / 15 = 85, and a 16-bit sample of 0x80FF gives 0x80.
    // Samples too large for a depth of 8 or less are cut to the maximum, where deliveredKeySample
    // refuses them: a background can be approximated, but a key has to match exactly.
    if (depth >= 16)
        return static_cast<unsigned char>(sample >> 8);
    if (depth >= 8)
        return static_cast<unsigned char>(std::min(sample, 255u));
    const unsigned max = (1u << depth) - 1;
    return static_cast<unsigned char>(std::min(sample, max) * 255 / max);
}

Imgo::ImagePixel rgbPixel(unsigned char red, unsigned char green, unsigned char blue)
{
    Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelRgba8Order1);
    pixel.setToZero();
    pixel.value[0] = red;
    pixel.value[1] = green;
    pixel.value[2] = blue;
    // The fourth byte is alpha, so the colour is always opaque.
    pixel.value[3] = 255;
    return pixel;
}

}  // namespace

PngBackground::PngBackground(png_structp png, png_infop info) : FormatCodecColorProperty(Background)
{
    build();
    png_color_16p background = nullptr;
    // Every early return in this constructor leaves the colour as the base class set it, with only
    // the texts and the usage filled in.
    if (png_get_bKGD(png, info, &background) == 0 || background == nullptr)
        return;
    // The colour the file stores, in the frame's terms: gray as the delivered 8-bit gray
    // (or the bitonal bit, set for black), colour and gray + alpha as RGB, a palette
    // index as its entry's colour.
    using DMA = Imgo::DataModelAttributes;
    const int depth = png_get_bit_depth(png, info);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp palette = nullptr;
        int entries = 0;
        // The index comes from the file, so it is checked against the number of entries before the
        // palette is read.
        if (png_get_PLTE(png, info, &palette, &entries) == 0 || palette == nullptr || background->index >= entries)
            return;
        const png_color& entry = palette[background->index];
        setColor(rgbPixel(entry.red, entry.green, entry.blue), Background);
        break;
    }
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        setColor(rgbPixel(eightBitSample(background->red, depth), eightBitSample(background->green, depth),
                          eightBitSample(background->blue, depth)),
                 Background);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const unsigned char gray = eightBitSample(background->gray, depth);
        setColor(rgbPixel(gray, gray, gray), Background);
        break;
    }
    case PNG_COLOR_TYPE_GRAY: {
        // The pixel type follows the depth, and pngWriteBackground chooses its conversion by that
        // type. A 1-bit sample of 0 becomes a set bit here and is turned back into 0 when written.
        Imgo::ImagePixel pixel(depth == 1 ? DMA::PixelBitonal : DMA::PixelGray8);
        pixel.setToZero();
        pixel.value[0] = depth == 1 ? static_cast<unsigned char>((background->gray & 1) == 0 ? 1 : 0)
                                    : eightBitSample(background->gray, depth);
        setColor(pixel, Background);
        break;
    }
    default:
        break;
    }
}

void PngBackground::build()
{
    setContextSensitive(true);
    setUsage(ReadWrite);
    loadTexts(PngTextIds::BackgroundName, PngTextIds::BackgroundName + 1);
}

PngBackground* PngBackground::clone() const { return new PngBackground(*this); }

// ---- writers of the standard properties

namespace {

// A density value as pHYs stores it: PNG's four-byte values stay below 2^31.
bool pixelsPerUnit(double value, png_uint_32& out)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused together with zero and negative values.
    if (!(value > 0.0) || !std::isfinite(value))
        return false;
    // The limit is applied before the cast because converting a double that does not fit an
    // integer type is undefined. The fraction is dropped: 72 per inch gives 72 * 39.37 = 2834.64
    // and is stored as 2834.
    out = value >= 2147483647.0 ? 2147483647u : static_cast<png_uint_32>(value);
    return true;
}

}  // namespace

bool pngWriteDensity(png_structp png, png_infop info, const Imgo::FormatCodecDensity& density)
{
    double x = 0.0;
    double y = 0.0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    density.getValues(x, y);
    density.getUnits(units);
    int unitType = PNG_RESOLUTION_METER;
    if (units == Imgo::FormatCodecDensity::PerInch) {
        // There are 39.37 inches in a metre, and pHYs knows no unit other than the metre.
        x *= 39.37;
        y *= 39.37;
    } else if (units == Imgo::FormatCodecDensity::PerCentimeter) {
        x *= 100.0;
        y *= 100.0;
    } else {
        // An aspect ratio: both values are scaled up to at least 1000 to keep precision.
        // Values that are not positive would never get there and are not written.
        unitType = PNG_RESOLUTION_UNKNOWN;
        if (!(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        while (x < 1000.0)
            x *= 10.0;
        while (y < 1000.0)
            y *= 10.0;
    }
    png_uint_32 px = 0;
    png_uint_32 py = 0;
    // Both values are converted before libpng is called, so one unusable axis means that no chunk
    // is set at all.
    if (!pixelsPerUnit(x, px) || !pixelsPerUnit(y, py))
        return false;
    png_set_pHYs(png, info, px, py, unitType);
    return true;
}

// Writes transparency only where the model suits the image's colour type, which it reads from the
// header, so IHDR must be set first and a palette image needs its palette too. False means that no
// tRNS chunk was set.
bool pngWriteTransparency(png_structp png, png_infop info, const Imgo::FormatCodecTransparency& transparency)
{
    using Model = Imgo::FormatCodecTransparency::Model;
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const Model model = transparency.getTransparencyModel();
    unsigned char table[256];
    png_color_16 key{};

    // A 1-bit gray image is accepted with any model, since a two-colour frame may describe its
    // transparency through a palette table. Deeper gray images need the gray model.
    if (colorType == PNG_COLOR_TYPE_GRAY && (model == Model::GrayAlphas || depth == 1)) {
        const bool haveTable = model == Model::PaletteAlphas ? transparency.getPaletteAlphas(table)
                                                             : transparency.getGrayAlphas(table);
        if (!haveTable)
            return false;
        // A gray tRNS chunk names a single, fully transparent value. The first alpha of exactly 0
        // is chosen, so a table starting 255, 128, 0, 0 gives key 2; the partial 128 and the
        // second zero are not stored.
        const unsigned char* zero = std::find(table, table + 256, 0);
        if (zero == table + 256)
            return false;
        // The key is given in the image's own sample range (at most 8 bits here).
        key.gray = static_cast<png_uint_16>(zero - table);
        png_set_tRNS(png, info, nullptr, 1, &key);
        return true;
    }
    if (colorType == PNG_COLOR_TYPE_RGB && model == Model::KeyColors) {
        const int count = transparency.numKeyColors();
        // The list is read as three bytes per colour, which holds only for 24-bit keys; other
        // sizes are refused before the buffer is made.
        if (count < 1 || transparency.keyColorComponentBits() != 24)
            return false;
        {
            // The vector sits in its own block so that it is destroyed before png_set_tRNS, which
            // may leave by longjmp. The chunk has room for one colour, so only the first key is
            // taken.
            std::vector<unsigned char> colours(static_cast<std::size_t>(count) * 3);
            if (!transparency.getKeyColors(colours.data()))
                return false;
            key.red = colours[0];
            key.green = colours[1];
            key.blue = colours[2];
        }
        png_set_tRNS(png, info, nullptr, 1, &key);
        return true;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE && model == Model::PaletteAlphas) {
        if (!transparency.getPaletteAlphas(table))
            return false;
        // One alpha per palette entry: a longer table would make libpng drop the chunk.
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == 0)
            entries = 256;
        // With 256 alphas and a palette of 16 entries the count is 16. If the palette cannot be
        // read, the number of alphas alone decides, up to 256.
        const int count = std::clamp(std::min(transparency.numKeyColors(), entries), 0, 256);
        if (count < 1)
            return false;
        png_set_tRNS(png, info, table, count, nullptr);
        return true;
    }
    return false;
}

namespace {

// The palette entry of that colour, else the nearest one; -1 without a palette.
int paletteIndexOf(png_structp png, png_infop info, unsigned char red, unsigned char green, unsigned char blue)
{
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0 || palette == nullptr || entries < 1)
        return -1;
    int best = 0;
    // Starts above any possible distance, the largest being 3 * 255 * 255 = 195075, so the first
    // entry always replaces it.
    long bestDistance = LONG_MAX;
    for (int i = 0; i < entries; ++i) {
        const long dr = long(palette[i].red) - red;
        const long dg = long(palette[i].green) - green;
        const long db = long(palette[i].blue) - blue;
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earliest of equally near entries, so a colour that
        // occurs twice in the palette gets the lower index. An exact match has distance 0 and
        // cannot be displaced.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// The counterpart of the PngBackground constructor that reads a file. The target form depends on
// the header's colour type and depth, and for a palette image on the palette, so these must be set
// before the call. False means that the pixel type has no conversion to that form.
bool pngWriteBackground(png_structp png, png_infop info, const Imgo::FormatCodecColorProperty& background)
{
    // The frame's colour (as the reader gives it) in the written image's samples.
    using DMA = Imgo::DataModelAttributes;
    const Imgo::ImagePixel pixel = background.getColor();
    const unsigned char* v = pixel.value;
    const int depth = png_get_bit_depth(png, info);
    const bool rgb = pixel.pixelType == DMA::PixelRgba8Order1;
    png_color_16 colour{};
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: {
        unsigned gray;
        if (pixel.pixelType == DMA::PixelBitonal)
            gray = v[0] != 0 ? 0 : 255;  // a set bit is black
        else if (pixel.pixelType == DMA::PixelGray8)
            gray = v[0];
        else if (rgb)
            gray = (299u * v[0] + 587u * v[1] + 114u * v[2] + 500u) / 1000u;
        else
            return false;
        const unsigned max = depth >= 16 ? 65535u : (1u << depth) - 1;
        // Adding 127 rounds to nearest: gray 128 at 4 bits gives (128 * 15 + 127) / 255 = 8, and
        // at 1 bit values from 128 up become 1. At 16 bits the factor 257 repeats the byte, so 255
        // becomes 65535.
        colour.gray = static_cast<png_uint_16>(depth >= 16 ? gray * 257u : (gray * max + 127u) / 255u);
        break;
    }
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
        if (!rgb)
            return false;
        const unsigned scale = depth >= 16 ? 257u : 1u;
        colour.red = static_cast<png_uint_16>(v[0] * scale);
        colour.green = static_cast<png_uint_16>(v[1] * scale);
        colour.blue = static_cast<png_uint_16>(v[2] * scale);
        break;
    }
    case PNG_COLOR_TYPE_PALETTE: {
        // Stays -1 for a gray pixel, which has no conversion to a palette index, and the
        // background is then refused like one without a palette.
        int index = -1;
        if (pixel.pixelType == DMA::PixelPalette)
            index = v[0];
        else if (rgb)
            index = paletteIndexOf(png, info, v[0], v[1], v[2]);
        else if (pixel.pixelType == DMA::PixelBitonal)
            index = paletteIndexOf(png, info, v[0] != 0 ? 0 : 255, v[0] != 0 ? 0 : 255, v[0] != 0 ? 0 : 255);
        if (index < 0)
            return false;
        colour.index = static_cast<png_byte>(index);
        break;
    }
    default:
        return false;
    }
    // libpng drops (with a warning) a value the image's bit depth cannot hold.
    png_set_bKGD(png, info, &colour);
    return true;
}
