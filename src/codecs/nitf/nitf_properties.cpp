// The NITF property classes and the readers of the ICHIPB, STDIDC and USE00A extensions.
#include "codecs/nitf/nitf_properties.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "codec/format_string.h"
#include "codec/image_format_codec.h"
#include "codecs/nitf/nitf_extension_memo.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// Name resource id by property id (index 0 unused); the description is the next id.
constexpr unsigned int kNameIds[45] = {
    0,     24104, 24106, 24108, 24110, 24114, 24116, 24118, 24120, 24256,  // 0-9
    24258, 24260, 24122, 24124, 24126, 24128, 24130, 24132, 24134, 24136,  // 10-19
    24158, 24160, 24242, 24138, 24140, 24142, 24144, 24146, 24148, 24150,  // 20-29
    24152, 24154, 24156, 24246, 24248, 24250, 24252, 0,     0,     24168,  // 30-39
    24112, 24254, 24170, 0,     24244,                                     // 40-44
};

// The option at position i takes its name from resource 24185 + i, so the 30 options use 24185 to
// 24214. All of them share the one description below.
constexpr unsigned int kCategoryOptions = 24185;  // 30 names in ICAT order
constexpr unsigned int kCategoryOptionDescription = 24184;

// The terminator is counted in the buffer's size: "ABC" makes a buffer of 4 bytes and an empty
// text one of 1 byte. A caller that needs the length of the text itself has to take it from the
// std::string.
StringBuffer singleByteText(const std::string& text)
{
    std::string terminated = text;
    terminated.push_back('\0');
    return StringBuffer(int(terminated.size()), reinterpret_cast<const unsigned char*>(terminated.data()),
                        StringBuffer::Ascii);
}

// Each component is narrowed to its low eight bits and not clamped, so 255 stays 255 but 300
// becomes 44.
Imgo::ImagePixel rgbaPixel(int red, int green, int blue)
{
    Imgo::ImagePixel pixel(Imgo::DataModelAttributes::PixelRgba8Order1);
    pixel.setToZero();
    pixel.value[0] = static_cast<unsigned char>(red);
    pixel.value[1] = static_cast<unsigned char>(green);
    pixel.value[2] = static_cast<unsigned char>(blue);
    pixel.value[3] = 255;
    return pixel;
}

// Reads a whole C string as a number and cuts it to an int towards zero: "045" gives 45 and "1.9"
// gives 1. The text must not be null, because strlen reads it first. Empty text, text without a
// number and text longer than 64 characters give 0, as decimalField decides.
int intOf(const char* text)
{
    const double v = decimalField(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    // The limits are tested while the value is still a double, since converting a double outside
    // the range of int is undefined behaviour. "9999999999" therefore gives 2147483647.
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}

// Needs no range test of its own: decimalField has already turned infinities into 0.
double doubleOf(const char* text)
{
    return decimalField(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

}  // namespace

// The range test guards the table lookup. Ids inside the range can still give 0: 37, 38 and 43
// have no texts in the table, and the classes for 37 and 38 are handed their resource ids by the
// caller instead.
unsigned int nitfPropertyNameId(int id) { return id >= 1 && id <= 44 ? kNameIds[id] : 0; }
unsigned int nitfPropertyDescriptionId(int id)
{
    // Id 1 has name 24104 and so description 24105. The test for 0 keeps an id without texts from
    // being given resource 1 as its description.
    const unsigned int name = nitfPropertyNameId(id);
    return name == 0 ? 0 : name + 1;
}

bool propertyNameText(int id, StringBuffer& text)
{
    // A name in kNameIds is not enough to be answered here: 9, 11, 33 to 36 and 39 to 42 have one
    // and are still refused. An id added to this list needs a table entry other than 0, as the
    // load below does not check for it.
    const bool known = (id >= 1 && id <= 8) || id == 10 || (id >= 12 && id <= 32) || id == 44;
    if (!known)
        return false;
    Imgo::loadCodecText(nitfPropertyNameId(id), text);
    return true;
}

bool matchesPropertyName(const StringBuffer& name)
{
    for (int id = 1; id <= 44; ++id) {
        // Narrower than the list in propertyNameText: 10 and 22 are answered there but never match
        // here. The test stands first in the condition below, so no text is loaded for an id that
        // is left out.
        const bool byName = (id >= 1 && id <= 8) || (id >= 12 && id <= 21) || (id >= 23 && id <= 32) || id == 44;
        StringBuffer text;
        if (byName && propertyNameText(id, text) && stringBuffersMatch(text, name))
            return true;
    }
    return false;
}

// The width limits the read, because fields in a TRE follow one another without a terminator:
// width 3 on "12345" gives 123. A null pointer, a width of 0 and a width above 64 all give 0.
double decimalField(const unsigned char* data, std::size_t width)
{
    if (data == nullptr || width == 0 || width > 64)
        return 0.0;
    // Room for the widest accepted field of 64 characters and the terminator that strtod needs.
    char text[65];
    std::memcpy(text, data, width);
    text[width] = '\0';
    // Only plain decimal numbers: strtod would also take "inf", "nan" and hex forms.
    for (std::size_t i = 0; i < width && text[i] != '\0'; ++i) {
        const char c = text[i];
        // Replacing a foreign character by a blank ends the number there, or lets it begin later:
        // "12N" gives 12, "N45" gives 45, and "0x1F" turns into "0 1 " and gives 0. Letters e and
        // E stay for exponents, so "1.5E2" gives 150.
        if (!(c == ' ' || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9')))
            text[i] = ' ';
    }
    const double v = std::strtod(text, nullptr);
    // The characters let through can still spell a number too large for a double: "1E999" comes
    // back from strtod as infinity and is answered as 0. Blank fields also end as 0, so a caller
    // cannot tell them from a written zero.
    return std::isfinite(v) ? v : 0.0;
}

NITFProperty::~NITFProperty() = default;
// The common settings give properties the identifier Custom, so this id is what tells one NITF
// property from another.
NITFProperty::NITFPropertyId NITFProperty::getNITFPropertyId() const { return nitfId_; }

// Identifier 0, read, the id's texts.
#define NITF_COMMON_SETTINGS(id, required, level)                              \
    do {                                                                       \
        setIdentifier(Custom);                                                 \
        setContextSensitive(false);                                            \
        setUsage(Read);                                                        \
        setLevel(level);                                                       \
        setRequired(required);                                                 \
        loadTexts(nitfPropertyNameId(id), nitfPropertyDescriptionId(id));      \
    } while (false)

// The base gets the terminated text but a maximum length without the terminator: for "ABC" the
// buffer has 4 bytes and the maximum is 3.
NITFStringProperty::NITFStringProperty(NITFPropertyId id, const std::string& value, bool required,
                                       PropertyLevel level, int stringType)
    : FormatCodecStringProperty(singleByteText(value), int(value.size())), NITFProperty(id), stringType_(stringType)
{
    NITF_COMMON_SETTINGS(id, required, level);
    setValue(singleByteText(value));
}
NITFStringProperty::~NITFStringProperty() = default;
// Like the other clone methods below, this makes a new heap object of the exact class, so the NITF
// id and the class's own fields go along with the framework's part. The caller takes ownership.
NITFStringProperty* NITFStringProperty::clone() const { return new NITFStringProperty(*this); }
int NITFStringProperty::getStringType() const { return stringType_; }

NITFIntProperty::NITFIntProperty(NITFPropertyId id, int value, bool required, PropertyLevel level)
    : FormatCodecIntProperty(value, value, value), NITFProperty(id)
{
    NITF_COMMON_SETTINGS(id, required, level);
    setValue(value);
}
NITFIntProperty::~NITFIntProperty() = default;
NITFIntProperty* NITFIntProperty::clone() const { return new NITFIntProperty(*this); }

namespace {
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

// The value is filtered for each base argument as well as for setValue, so neither the base
// constructor nor the stored value ever sees a NaN or an infinity.
NITFDoubleProperty::NITFDoubleProperty(NITFPropertyId id, double value, bool required, PropertyLevel level)
    : FormatCodecDoubleProperty(finiteOrZero(value), finiteOrZero(value), finiteOrZero(value)), NITFProperty(id)
{
    NITF_COMMON_SETTINGS(id, required, level);
    setValue(finiteOrZero(value));
}
NITFDoubleProperty::~NITFDoubleProperty() = default;
NITFDoubleProperty* NITFDoubleProperty::clone() const { return new NITFDoubleProperty(*this); }

NITFDateTimeProperty::NITFDateTimeProperty(NITFPropertyId id, const std::string& text, bool required,
                                           PropertyLevel level)
    : NITFProperty(id), text_(singleByteText(text))
{
    NITF_COMMON_SETTINGS(id, required, level);
    setPropertyDataType(Unspecified);
    // A shorter text leaves all seven numbers at 0, while text_ keeps whatever the header held.
    // Zeros alone therefore do not prove that a field was filled in.
    if (text.size() >= 14) {
        for (int k = 0; k < 7; ++k) {
            int value = 0;
            for (int i = 0; i < 2; ++i) {
                const char c = text[std::size_t(2 * k + i)];
                // A pair ends at its first character that is no digit and keeps what came before:
                // "09" gives 9, "4-" gives 4, "-4" gives 0. In the 2.00 layout the pairs at index
                // 4 and 5 fall on the Z and the month letters and give 0, so the month can be had
                // only from the text.
                if (c < '0' || c > '9')
                    break;
                value = value * 10 + (c - '0');
            }
            numbers_[k] = value;
        }
    }
}
NITFDateTimeProperty::~NITFDateTimeProperty() = default;
NITFDateTimeProperty* NITFDateTimeProperty::clone() const { return new NITFDateTimeProperty(*this); }

NITFFileColorProperty::NITFFileColorProperty(NITFPropertyId id, int red, int green, int blue, bool required,
                                             PropertyLevel level)
    : FormatCodecColorProperty(Background), NITFProperty(id)
{
    NITF_COMMON_SETTINGS(id, required, level);
    setColor(rgbaPixel(red, green, blue), Background);
}
NITFFileColorProperty::~NITFFileColorProperty() = default;
NITFFileColorProperty* NITFFileColorProperty::clone() const { return new NITFFileColorProperty(*this); }

// Sets its fields by hand instead of through the common macro, because id LookupColor has no entry
// in the name table. Background and foreground share that id and differ in their colour type and
// in the texts passed in.
NITFColorProperty::NITFColorProperty(ColorType type, unsigned int nameId, unsigned int descriptionId, int red,
                                     int green, int blue)
    : FormatCodecColorProperty(type), NITFProperty(LookupColor)
{
    setIdentifier(Custom);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(false);
    loadTexts(nameId, descriptionId);
    setColor(rgbaPixel(red, green, blue), type);
}
NITFColorProperty::~NITFColorProperty() = default;
NITFColorProperty* NITFColorProperty::clone() const { return new NITFColorProperty(*this); }

NITFPointProperty::NITFPointProperty(NITFPropertyId id, int x, int y, bool required, PropertyLevel level)
    : FormatCodecPointProperty(x, y), NITFProperty(id)
{
    NITF_COMMON_SETTINGS(id, required, level);
}
NITFPointProperty::~NITFPointProperty() = default;
NITFPointProperty* NITFPointProperty::clone() const { return new NITFPointProperty(*this); }

// The options of the category set all carry the id CategoryOption, which has no texts of its own,
// so each is told apart by the name resource passed in. The property has no value: being the
// selected one is what it says.
NITFVoidProperty::NITFVoidProperty(unsigned int nameId, unsigned int descriptionId) : NITFProperty(CategoryOption)
{
    setPropertyDataType(NoValue);
    setIdentifier(Custom);
    setUsage(Read);
    setLevel(ImageLevel);
    setRequired(true);
    loadTexts(nameId, descriptionId);
}
NITFVoidProperty::~NITFVoidProperty() = default;
NITFVoidProperty* NITFVoidProperty::clone() const { return new NITFVoidProperty(*this); }

NITFExclusivePropertySet::NITFExclusivePropertySet(int selectedIndex) : NITFProperty(ImageCategory)
{
    NITF_COMMON_SETTINGS(ImageCategory, true, ImageLevel);
    for (unsigned int i = 0; i < 30; ++i) {
        // The option lives for one pass of the loop only, so the set has to hold a copy and not
        // this address.
        const NITFVoidProperty option(kCategoryOptions + i, kCategoryOptionDescription);
        appendProperty(&option);
    }
    // The selection comes after the appends, so that the index refers to options that are already
    // there. It counts from 0 to 29 in the order of the names and is passed on without a range
    // test.
    setSelectedIndex(selectedIndex);
}
NITFExclusivePropertySet::~NITFExclusivePropertySet() = default;
NITFExclusivePropertySet* NITFExclusivePropertySet::clone() const { return new NITFExclusivePropertySet(*this); }

// Takes a frame index and not the level written in the header; the caller has to translate one
// into the other.
NITFAttachmentLevel::NITFAttachmentLevel(int frameIndex)
    : FormatCodecAssociation(Attached, frameIndex), NITFProperty(AttachmentLevel)
{
    NITF_COMMON_SETTINGS(AttachmentLevel, true, ImageLevel);
}
NITFAttachmentLevel::~NITFAttachmentLevel() = default;
NITFAttachmentLevel* NITFAttachmentLevel::clone() const { return new NITFAttachmentLevel(*this); }

// Uses the framework's own SampleFormat identifier instead of Custom, so generic code can find it
// without knowing NITF ids. The name is qualified in the call because SampleFormat is also a type
// here. No level is set in this constructor.
NITFSampleFormat::NITFSampleFormat(SampleFormat value)
    : FormatCodecSampleFormatProperty(value), NITFProperty(SampleFormatId)
{
    setIdentifier(FormatCodecPropertyInterface::SampleFormat);
    setUsage(Read);
    setRequired(true);
    loadTexts(nitfPropertyNameId(SampleFormatId), nitfPropertyDescriptionId(SampleFormatId));
}
NITFSampleFormat::~NITFSampleFormat() = default;
NITFSampleFormat* NITFSampleFormat::clone() const { return new NITFSampleFormat(*this); }

// Starts without a value: whoever creates it sets the data type and the matching value before
// adding it to a set. Like the sample format, it goes by a framework identifier and not by Custom.
NITFVoidData::NITFVoidData() : NITFProperty(VoidDataId)
{
    setIdentifier(FormatCodecPropertyInterface::VoidData);
    setUsage(Read);
    setRequired(false);
    loadTexts(nitfPropertyNameId(VoidDataId), nitfPropertyDescriptionId(VoidDataId));
}
NITFVoidData::~NITFVoidData() = default;
NITFVoidData* NITFVoidData::clone() const { return new NITFVoidData(*this); }

// Extends the common settings for the extension properties, which are optional and belong to the
// image. Their fields are read from the public values member. The data type is set last, after the
// common part.
#define NITF_TRE_SETTINGS(id)                                                  \
    do {                                                                       \
        NITF_COMMON_SETTINGS(id, false, ImageLevel);                           \
        setPropertyDataType(Structured);                                       \
    } while (false)

NITFRPC00BProperty::NITFRPC00BProperty(const NITFRPC00BInfo& info) : NITFProperty(RPC00B), values(info)
{
    NITF_TRE_SETTINGS(RPC00B);
}
NITFRPC00BProperty::~NITFRPC00BProperty() = default;
NITFRPC00BProperty* NITFRPC00BProperty::clone() const { return new NITFRPC00BProperty(*this); }

// The names asked for here must match the table in parseUSE00A letter for letter. Numbers are
// converted at once and the list is not kept, so the caller still owns it and may destroy it
// afterwards.
NITFUSE00AProperty::NITFUSE00AProperty(char** list) : NITFProperty(USE00A)
{
    NITF_TRE_SETTINGS(USE00A);
    NITFUSE00AInfo& v = values;
    v.angleToNorth = intOf(fetchNameValue(list, "NITF_USE00A_ANGLE_TO_NORTH"));
    v.meanGsd = doubleOf(fetchNameValue(list, "NITF_USE00A_MEAN_GSD"));
    v.dynamicRange = intOf(fetchNameValue(list, "NITF_USE00A_DYNAMIC_RANGE"));
    v.oblAng = doubleOf(fetchNameValue(list, "NITF_USE00A_OBL_ANG"));
    v.rollAng = doubleOf(fetchNameValue(list, "NITF_USE00A_ROLL_ANG"));
    v.nRef = intOf(fetchNameValue(list, "NITF_USE00A_N_REF"));
    v.revNum = intOf(fetchNameValue(list, "NITF_USE00A_REV_NUM"));
    v.nSeg = intOf(fetchNameValue(list, "NITF_USE00A_N_SEG"));
    v.maxLpSeg = intOf(fetchNameValue(list, "NITF_USE00A_MAX_LP_SEG"));
    v.sunEl = doubleOf(fetchNameValue(list, "NITF_USE00A_SUN_EL"));
    v.sunAz = doubleOf(fetchNameValue(list, "NITF_USE00A_SUN_AZ"));
}
NITFUSE00AProperty::~NITFUSE00AProperty() = default;
NITFUSE00AProperty* NITFUSE00AProperty::clone() const { return new NITFUSE00AProperty(*this); }

// Works on the names written by parseSTDIDC. Text fields are copied into std::string members, so
// the property does not depend on the list once it is built; numeric ones go through intOf, which
// makes "012" into 12.
NITFSTDIDCProperty::NITFSTDIDCProperty(char** list) : NITFProperty(STDIDC)
{
    NITF_TRE_SETTINGS(STDIDC);
    NITFSTDIDCInfo& v = values;
    v.acquisitionDate = fetchNameValue(list, "NITF_STDIDC_ACQUISITION_DATE");
    v.mission = fetchNameValue(list, "NITF_STDIDC_MISSION");
    v.pass = fetchNameValue(list, "NITF_STDIDC_PASS");
    v.opNum = intOf(fetchNameValue(list, "NITF_STDIDC_OP_NUM"));
    v.startSegment = fetchNameValue(list, "NITF_STDIDC_START_SEGMENT");
    v.reproNum = intOf(fetchNameValue(list, "NITF_STDIDC_REPRO_NUM"));
    v.replayRegen = fetchNameValue(list, "NITF_STDIDC_REPLAY_REGEN");
    v.startColumn = intOf(fetchNameValue(list, "NITF_STDIDC_START_COLUMN"));
    v.startRow = intOf(fetchNameValue(list, "NITF_STDIDC_START_ROW"));
    v.endSegment = fetchNameValue(list, "NITF_STDIDC_END_SEGMENT");
    v.endColumn = intOf(fetchNameValue(list, "NITF_STDIDC_END_COLUMN"));
    v.endRow = intOf(fetchNameValue(list, "NITF_STDIDC_END_ROW"));
    v.country = fetchNameValue(list, "NITF_STDIDC_COUNTRY");
    v.wac = intOf(fetchNameValue(list, "NITF_STDIDC_WAC"));
    v.location = fetchNameValue(list, "NITF_STDIDC_LOCATION");
}
NITFSTDIDCProperty::~NITFSTDIDCProperty() = default;
NITFSTDIDCProperty* NITFSTDIDCProperty::clone() const { return new NITFSTDIDCProperty(*this); }

NITFICHIPBProperty::NITFICHIPBProperty(const NITFICHIPBInfo& info) : NITFProperty(ICHIPB), values(info)
{
    NITF_TRE_SETTINGS(ICHIPB);
}
NITFICHIPBProperty::~NITFICHIPBProperty() = default;
NITFICHIPBProperty* NITFICHIPBProperty::clone() const { return new NITFICHIPBProperty(*this); }

// ---- the extension readers

const unsigned char* findImageTRE(const NITFImageHeader& image, const char* tag, std::int64_t& length)
{
    length = 0;
    const unsigned char* data = nullptr;
    if (image.userTres != nullptr)
        data = findTRE(image.userTres, image.userTreLength, tag, length);
    // Reached with data still null only if the user-defined TREs lack the tag, so a tag present in
    // both areas is answered from the first.
    if (data == nullptr && image.extendedTres != nullptr)
        data = findTRE(image.extendedTres, image.extendedTreLength, tag, length);
    // Resets the length whatever the searches wrote to it, so a null result always comes with
    // length 0.
    if (data == nullptr)
        length = 0;
    return data;
}

namespace {

// Folds a frame without a subheader and a subheader that is not marked valid into one null result,
// so the readers below need a single test.
const NITFImageHeader* validImage(const NITFDataSet& dataSet, int frame)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    return image != nullptr && image->valid ? image : nullptr;
}

int intField(const unsigned char* data, std::size_t width) { return int(decimalField(data, width)); }

// The fields of a fixed-length TRE as a name-value list; null unless the length matches.
struct Field {
    // The start counts bytes from 0 at the beginning of the TRE's data. The name becomes the key
    // in the list, and the property constructors look it up.
    const char* name;
    std::size_t start;
    std::size_t width;
};

// N is deduced from the table, so a field added there is picked up without touching this function.
// A null result stands for a missing subheader, a missing TRE or a wrong length alike.
template <std::size_t N>
char** parseFixedTRE(const NITFDataSet& dataSet, int frame, const char* tag, std::int64_t wantedLength,
                     const Field (&fields)[N])
{
    const NITFImageHeader* image = validImage(dataSet, frame);
    if (image == nullptr)
        return nullptr;
    std::int64_t length = 0;
    const unsigned char* data = findImageTRE(*image, tag, length);
    // The fields are cut out below without a bounds test of their own. This comparison covers
    // them, as long as start + width stays within wantedLength for each table entry: the last
    // USE00A field ends at 102 + 5 = 107, exactly the length asked for.
    if (data == nullptr || length != wantedLength)
        return nullptr;
    char** list = nullptr;
    for (const Field& f : fields)
        extractField(list, data, std::size_t(length), f.start, f.width, f.name);
    return list;
}

// A chip already transformed (XFRM_FLAG not 0) is read no further; the notice goes where
// a host's diagnostics go, once for the file.
bool readICHIPB(const NITFDataSet& dataSet, const NITFImageHeader& image, NITFICHIPBInfo& info)
{
    std::int64_t length = 0;
    const unsigned char* data = findImageTRE(image, "ICHIPB", length);
    // The last field starts at 216 and is 8 wide, which makes 224. A longer TRE is accepted and
    // its tail ignored, unlike in parseFixedTRE, where the length must be equal.
    if (data == nullptr || length < 224)
        return false;
    // Clears the fields first, so that a return after the flag leaves zeros in the rest and
    // nothing from an earlier use.
    info = NITFICHIPBInfo{};
    info.xfrmFlag = intField(data, 2);
    if (info.xfrmFlag != 0) {
        if (dataSet.firstNotice(NITFDataSet::Notice::DewarpedChip))
            std::fputs("Chip is already de-warpped?\n", stderr);
        // Still a success: the chip counts as present, and the caller has to look at xfrmFlag
        // before using the other values.
        return true;
    }
    info.scaleFactor = decimalField(data + 2, 10);
    info.anamrphCorr = intField(data + 12, 2);
    info.scanblkNum = intField(data + 14, 2);
    // The order follows the bytes of the TRE, row before column, with the eight op values before
    // the eight fi values. Changing the order here changes which member receives which field.
    double* corners[16] = {&info.opRow11, &info.opCol11, &info.opRow12, &info.opCol12, &info.opRow21, &info.opCol21,
                           &info.opRow22, &info.opCol22, &info.fiRow11, &info.fiCol11, &info.fiRow12, &info.fiCol12,
                           &info.fiRow21, &info.fiCol21, &info.fiRow22, &info.fiCol22};
    // Field k starts at 16 + 12 * k: fiRow11 at k = 8 is read from 112, and the last one, k = 15,
    // from 196 up to 208, where fiRow begins.
    for (int k = 0; k < 16; ++k)
        *corners[k] = decimalField(data + 16 + 12 * k, 12);
    info.fiRow = intField(data + 208, 8);
    info.fiCol = intField(data + 216, 8);
    return true;
}

}  // namespace

bool parseICHIPB(const NITFDataSet& dataSet, int frame, NITFICHIPBInfo& info)
{
    const NITFImageHeader* image = validImage(dataSet, frame);
    NITFExtensionMemo* memo = dataSet.extensionMemo(frame);
    if (image == nullptr || memo == nullptr)
        return false;
    // Parses once per frame, and concurrent callers wait until the result is complete, so the memo
    // can be read below without a lock. A missing ICHIPB is remembered too, through hasChip.
    std::call_once(memo->chipParsed, [&] { memo->hasChip = readICHIPB(dataSet, *image, memo->chip); });
    if (!memo->hasChip)
        return false;
    // Hands out a copy, so a caller's changes do not reach the memo. On the false returns above
    // info is left as it was.
    info = memo->chip;
    return true;
}

char** parseSTDIDC(const NITFDataSet& dataSet, int frame)
{
    // The table need not cover all 89 bytes: byte 40, between REPLAY_REGEN and START_COLUMN, and
    // bytes 76 to 88 after LOCATION are not extracted.
    static const Field kFields[] = {
        {"NITF_STDIDC_ACQUISITION_DATE", 0, 14}, {"NITF_STDIDC_MISSION", 14, 14},
        {"NITF_STDIDC_PASS", 28, 2},             {"NITF_STDIDC_OP_NUM", 30, 3},
        {"NITF_STDIDC_START_SEGMENT", 33, 2},    {"NITF_STDIDC_REPRO_NUM", 35, 2},
        {"NITF_STDIDC_REPLAY_REGEN", 37, 3},     {"NITF_STDIDC_START_COLUMN", 41, 3},
        {"NITF_STDIDC_START_ROW", 44, 5},        {"NITF_STDIDC_END_SEGMENT", 49, 2},
        {"NITF_STDIDC_END_COLUMN", 51, 3},       {"NITF_STDIDC_END_ROW", 54, 5},
        {"NITF_STDIDC_COUNTRY", 59, 2},          {"NITF_STDIDC_WAC", 61, 4},
        {"NITF_STDIDC_LOCATION", 65, 11},
    };
    return parseFixedTRE(dataSet, frame, "STDIDC", 89, kFields);
}

char** parseUSE00A(const NITFDataSet& dataSet, int frame)
{
    // Gaps in the offsets are bytes that are not extracted: byte 8, 14 to 20, 32 to 68 and 85 to
    // 96.
    static const Field kFields[] = {
        {"NITF_USE00A_ANGLE_TO_NORTH", 0, 3}, {"NITF_USE00A_MEAN_GSD", 3, 5},   {"NITF_USE00A_DYNAMIC_RANGE", 9, 5},
        {"NITF_USE00A_OBL_ANG", 21, 5},       {"NITF_USE00A_ROLL_ANG", 26, 6},  {"NITF_USE00A_N_REF", 69, 2},
        {"NITF_USE00A_REV_NUM", 71, 5},       {"NITF_USE00A_N_SEG", 76, 3},     {"NITF_USE00A_MAX_LP_SEG", 79, 6},
        {"NITF_USE00A_SUN_EL", 97, 5},        {"NITF_USE00A_SUN_AZ", 102, 5},
    };
    return parseFixedTRE(dataSet, frame, "USE00A", 107, kFields);
}
