// Parsing of the three FAST header records and the check of the band data files.
#include "codecs/fast/fast_header.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/format_stream_io.h"
#include "codec/format_string.h"
#include "codecs/fast/fast_codec.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// atoi over the C locale, clamped instead of overflowing.
int cInt(const char* text)
{
    // The blank and the codes from tab to carriage return are the white space of the C locale.
    // They are tested by hand so that the program's current locale cannot change how a header is
    // read.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    // Holding the value at 2^40 keeps the next value * 10 + 9 far inside long long, however many
    // digits follow. The cap lies well above INT_MAX, so an overlong number still ends at the int
    // limits below.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<long long>(value * 10 + (*text - '0'), 1LL << 40);
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// atof over the C locale: the longest number at the start, 0 when there is none.
double cDouble(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    double value = 0;
    const char* end = text + std::strlen(text);
    // std::from_chars ignores the locale but takes neither leading white space nor a plus sign,
    // which is why both were consumed above. Text with no number, or one out of range for double,
    // reports an error and yields 0.
    if (std::from_chars(text, end, value).ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

// The position of the trimmed text in a code table, -1 when absent.
int codeOf(const char* text, const char* const* codes, int count)
{
    // Equal lengths are required because the comparison covers just the code's own length: without
    // that test "UTMX" would match "UTM". The result is the table position, which the parsers
    // store as the field's value.
    for (int i = 0; i < count; ++i)
        if (std::strlen(text) == std::strlen(codes[i]) && compareNoCase(text, codes[i], int(std::strlen(codes[i]))) == 0)
            return i;
    return -1;
}

// The order of the entries in these tables is part of the data: a stored position later becomes
// the selected index of a property's member list. Inserting or moving a code would make the
// properties show the wrong member.
constexpr const char* kProductTypes[] = {"MAP ORIENTED", "ORBIT ORIENTED", "USER ORIENTED", "TRUENORTH ORIENTED"};
constexpr const char* kProductSizes[] = {"FULL SCENE", "SUBSCENE", "MULTISCENE"};
constexpr const char* kProcessing[] = {"SYSTEMATIC", "PRECISION", "TERRAIN"};
constexpr const char* kResampling[] = {"NN", "CC", "MF", "BI", "KD", "16", "8", "DW"};
// projectionKind tests two positions of this table by number, 23 for STPL and 26 for UTM. Position
// 30, one past the last entry, stands for a code that is not listed.
constexpr const char* kProjections[] = {"AKC",  "AEA", "AZIM", "EQC",  "EQUI", "GVNP", "GNOM", "HAMM",
                                        "IGH",  "IM",  "LAEA", "LCC",  "MERC", "MCYL", "MOLL", "OEA",
                                        "OM",   "ORTH", "PS",  "PC",   "ROBN", "SINU", "SOM",  "STPL",
                                        "STRG", "TM",  "UTM",  "VDGR", "WIV",  "WVII"};
constexpr int kBandNameAt[9] = {1130, 1169, 1210, 1249, 1290, 1329, 1370, 1409, 1450};
// The spacing is uneven because the fields follow 80-byte lines, three to a full line: 160, 185
// and 210, then 240, 265 and 290. The first two sit behind other fields of an earlier line.
constexpr int kParameterAt[15] = {109, 134, 160, 185, 210, 240, 265, 290, 320, 345, 370, 400, 425, 450, 480};

std::u16string latin1ToUtf16(const char* text)
{
    std::u16string out;
    // The first 256 Unicode code points equal Latin-1, so widening is the whole conversion. The
    // cast to unsigned char matters where char is signed: byte 0xE9 would otherwise become 0xFFE9.
    for (; *text != 0; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

// Leaves the stream at its end, so a caller that wants to read must seek back to the start first.
long long fileSize(FormatStreamIo& stream) { return stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd); }

}  // namespace

// ---- FASTHeader

FASTHeader::FASTHeader() { std::memset(record_, 0, sizeof record_); }
FASTHeader::~FASTHeader() = default;

// Returns the value of FASTDataSet::Usable. A record type without its own override therefore
// passes as soon as its parse has succeeded.
int FASTHeader::validate(const Imgo::FileSpecifier& /*header*/, const FASTFormatCodec& /*codec*/) { return 0; }

bool FASTHeader::load(const char* text, int offset)
{
    if (text == nullptr || offset < 0)
        return false;
    // Only the start of the range is checked here. The caller guarantees that a whole record
    // follows the offset, which parseText does by padding its buffer to three records.
    std::memcpy(record_, text + offset, kRecordSize);
    return parse();
}

// The out buffer needs length + 1 bytes, and at + length must stay within the record. A zero byte
// inside the field ends the resulting string early, and leading blanks are kept.
void FASTHeader::field(int at, int length, char* out, bool trimmed) const
{
    std::memcpy(out, record_ + at, std::size_t(length));
    out[length] = 0;
    int n = int(std::strlen(out));
    if (trimmed)
        while (n > 0 && out[n - 1] == ' ')
            out[--n] = 0;
}

bool FASTHeader::keyword(int at, const char* text) const
{
    // record_ has no terminator, so the keyword's length bounds the comparison. Blanks inside or
    // at the end of a keyword count as characters that must match.
    return compareNoCase(record_ + at, text, int(std::strlen(text))) == 0;
}

int FASTHeader::intField(int at, int length) const
{
    // The buffer limits a numeric field to 63 characters. A blank field reads as 0, so callers
    // that need a real number test for a positive value.
    char text[64];
    field(at, length, text);
    return cInt(text);
}

double FASTHeader::doubleField(int at, int length) const
{
    char text[64];
    field(at, length, text);
    return cDouble(text);
}

// ---- AdmHeader

AdmHeader::~AdmHeader() = default;

bool AdmHeader::parse()
{
    // parseFields can still fail at its very last keyword, after the band lists are filled.
    // Clearing them here keeps a rejected record from offering bands, while the other fields keep
    // whatever was read before the failure.
    if (parseFields())
        return true;
    present.clear();
    accepted.clear();
    bandCount = 0;
    acceptedCount = 0;
    return false;
}

bool AdmHeader::parseFields()
{
    char text[64];
    if (!keyword(0, "REQ ID ="))
        return false;
    field(8, 20, requestId);
    if (!keyword(28, " LOC ="))
        return false;
    field(34, 17, firstLocation);
    if (!keyword(51, " ACQUISITION DATE ="))
        return false;
    field(70, 8, acquisitionDate);
    if (!keyword(80, "SATELLITE =LANDSAT7") || !keyword(101, " SENSOR =ETM+") || !keyword(120, " SENSOR MODE =NORMAL"))
        return false;
    if (!keyword(140, " LOOK ANGLE ="))
        return false;
    lookAngle = doubleField(153, 6);
    if (!keyword(183, " LOCATION ="))
        return false;
    field(194, 17, lastLocation);
    if (!keyword(640, "PRODUCT TYPE ="))
        return false;
    field(654, 18, text);
    // An unknown code rejects the whole record here and in the three fields that follow, unlike
    // the projection in GeoHeader, which has a value for unknown codes.
    if ((productType = codeOf(text, kProductTypes, 4)) < 0)
        return false;
    if (!keyword(672, " PRODUCT SIZE ="))
        return false;
    field(687, 10, text);
    if ((productSize = codeOf(text, kProductSizes, 3)) < 0)
        return false;
    if (!keyword(720, "TYPE OF PROCESSING ="))
        return false;
    field(740, 11, text);
    if ((processingType = codeOf(text, kProcessing, 3)) < 0)
        return false;
    if (!keyword(751, " RESAMPLING ="))
        return false;
    field(764, 2, text);
    if ((resampling = codeOf(text, kResampling, 8)) < 0)
        return false;
    if (!keyword(824, " PIXELS PER LINE =") || (pixelsPerLine = intField(842, 5)) <= 0)
        return false;
    if (!keyword(847, " LINES PER BAND =") || (linesPerBand = intField(864, 5)) <= 0)
        return false;
    // This count has no keyword of its own and is read right behind the lines per band. The two
    // are kept apart: linesPerBand gives the expected file size, imageRows the height reported by
    // the correlation.
    if ((imageRows = intField(870, 5)) <= 0)
        return false;
    if (!keyword(919, " REC SIZE  ="))
        return false;
    if (!keyword(940, " PIXEL SIZE ="))
        return false;
    pixelSize = doubleField(953, 6);
    // Both bit depths must be 8. validate depends on this when it takes one byte per pixel for the
    // size of a band file.
    if (!keyword(960, "OUTPUT BITS PER PIXEL =") || (outputBits = intField(983, 2)) != 8)
        return false;
    if (!keyword(985, " ACQUIRED BITS PER PIXEL =") || (acquiredBits = intField(1011, 2)) != 8)
        return false;
    if (!keyword(1040, "BANDS PRESENT ="))
        return false;
    char letters[10] = {};
    int count = 0;
    for (int i = 0; i < 32; ++i) {
        const char c = record_[1055 + i];
        // std::strchr also finds the terminator of its string, hence the test against 0. The
        // std::memchr test drops repeated letters, so "11H" gives the two bands 1 and H, and at
        // most nine letters can be stored.
        if (std::strchr("1234578HL", c) != nullptr && c != 0 && std::memchr(letters, c, std::size_t(count)) == nullptr)
            letters[count++] = c;
    }
    if (count == 0)
        return false;
    bandCount = count;
    present.assign(std::size_t(count), FASTBand{});
    // Sized like present so that validate can fill it by index without growing it. Its valid
    // length is acceptedCount, not size().
    accepted.assign(std::size_t(count), FASTBand{});
    acceptedCount = 0;
    for (int i = 0; i < count; ++i) {
        char name[30];
        // Names are matched to letters by order: the i-th distinct letter owns the i-th name
        // position, whatever the letter is.
        field(kBandNameAt[i], 29, name);
        present[std::size_t(i)].letter = letters[i];
        present[std::size_t(i)].file =
            Imgo::FileSpecifier(Imgo::makeStringBuffer(latin1ToUtf16(name)), Imgo::FileSpecifier::FilePath);
    }
    return keyword(1520, "REV         L7A");
}

int AdmHeader::validate(const Imgo::FileSpecifier& header, const FASTFormatCodec& codec)
{
    if (bandCount < 1)
        return FASTDataSet::NotFAST;
    // Widened before multiplying, since two five-digit factors can reach nearly 10^10, beyond a
    // 32-bit int.
    const long long frameBytes = static_cast<long long>(pixelsPerLine) * linesPerBand;
    // A band file may exceed the frame by this many bytes but may not be shorter. With 6000 lines
    // the slack is 1024 bytes, with 500 lines it is 499, and with a single line it is 0.
    const long long slack = std::min(linesPerBand - 1, 1024);
    int found = 0;
    acceptedCount = 0;
    for (int i = 0; i < bandCount; ++i) {
        Imgo::FileSpecifier file;
        // A listed band whose file is absent is skipped without counting against the product, so a
        // header may be used with only some of its bands.
        if (!codec.FindFASTDataFile(present[std::size_t(i)].file, header, file))
            continue;
        ++found;
        // The entry is written before the size is known and counts only once acceptedCount moves
        // past it. After a rejection the next band overwrites it, or it stays behind as a
        // leftover, so readers must stop at acceptedCount.
        FASTBand& next = accepted[std::size_t(acceptedCount)];
        next.letter = present[std::size_t(i)].letter;
        next.file = present[std::size_t(i)].file;
        next.resolved = file;
        try {
            FormatStreamIo stream(file);
            const long long size = fileSize(stream);
            if (size >= frameBytes && size <= frameBytes + slack)
                ++acceptedCount;
        } catch (Imgo::IMGOException* e) {
            // These exceptions are thrown as pointers and the handler must delete them. The band
            // was already counted in found, so a file that cannot be opened has the same effect as
            // one of the wrong size.
            delete e;
        }
    }
    if (acceptedCount == 0)
        return FASTDataSet::NoBandFile;
    // With three files found and two of fitting size the result is WrongBandSize. With none
    // fitting it is NoBandFile, even if files were found.
    return acceptedCount == found ? FASTDataSet::Usable : FASTDataSet::WrongBandSize;
}

// ---- RadioHeader

RadioHeader::~RadioHeader() = default;

bool RadioHeader::parse()
{
    // The heading tells which column comes first. Both forms hold the same numbers, and the loop
    // below swaps them so that entries always has bias and gain in their own members.
    const bool biasFirst = keyword(0, "BIASES AND GAINS IN ASCENDING BAND NUMBER ORDER   ");
    if (!biasFirst && !keyword(0, "GAINS AND BIASES IN ASCENDING BAND NUMBER ORDER   "))
        return false;
    for (int k = 1; k <= 8; ++k) {
        const double first = doubleField(80 * k, 24);
        const double second = doubleField(80 * k + 25, 24);
        entries[k - 1].bias = biasFirst ? first : second;
        entries[k - 1].gain = biasFirst ? second : first;
    }
    return true;
}

// ---- GeoHeader

GeoHeader::~GeoHeader() = default;

GeoHeader::Corner GeoHeader::corner(int p) const
{
    char hemisphere[2];
    Corner c;
    // Degrees, minutes and seconds stand without separators, so they are cut by column.
    // "1203000.0000W" splits into 120, 30 and 00.0000, giving 120.5, and the W makes it -120.5.
    c.longitude = doubleField(p, 3) + doubleField(p + 3, 2) / 60.0 + doubleField(p + 5, 7) / 3600.0;
    field(p + 12, 1, hemisphere, false);
    if (hemisphere[0] == 'W')
        c.longitude = -c.longitude;
    c.latitude = doubleField(p + 14, 2) + doubleField(p + 16, 2) / 60.0 + doubleField(p + 18, 7) / 3600.0;
    field(p + 25, 1, hemisphere, false);
    if (hemisphere[0] == 'S')
        c.latitude = -c.latitude;
    c.easting = doubleField(p + 27, 13);
    c.northing = doubleField(p + 41, 13);
    return c;
}

bool GeoHeader::parse()
{
    char text[32];
    if (!keyword(0, "GEOMETRIC DATA") || !keyword(14, " MAP PROJECTION ="))
        return false;
    field(31, 4, text);
    const int index = codeOf(text, kProjections, 30);
    // An unlisted projection does not fail the record. It becomes 30, which is also the default of
    // the member and the last of the 31 entries in the projection property.
    projection = index < 0 ? 30 : index;
    if (!keyword(35, " ELLIPSOID ="))
        return false;
    field(47, 18, ellipsoid);
    if (!keyword(65, " DATUM ="))
        return false;
    field(73, 6, datum);
    for (int i = 0; i < 15; ++i)
        field(kParameterAt[i], 24, parameters[i]);
    if (!keyword(505, "USGS MAP ZONE ="))
        return false;
    zone = intField(520, 6);
    // The rows follow the order of CornerIndex, because the loop index is used directly for
    // corners. The centre's values start 9 bytes after its keyword rather than 5, its keyword
    // being longer.
    static constexpr struct {
        int keywordAt;
        const char* keyword;
        int cornerAt;
    } kCorners[5] = {{560, "UL =", 565}, {640, "UR =", 645}, {720, "LR =", 725}, {800, "LL =", 805},
                     {880, "CENTER =", 889}};
    for (int i = 0; i < 5; ++i) {
        if (!keyword(kCorners[i].keywordAt, kCorners[i].keyword))
            return false;
        corners[i] = corner(kCorners[i].cornerAt);
    }
    centerPixel = intField(944, 5);
    centerLine = intField(950, 5);
    if (!keyword(960, "OFFSET ="))
        return false;
    offset = intField(968, 6);
    if (!keyword(974, " ORIENTATION ANGLE ="))
        return false;
    orientationAngle = doubleField(994, 6);
    if (!keyword(1040, "SUN ELEVATION ANGLE ="))
        return false;
    sunElevation = doubleField(1061, 4);
    if (!keyword(1065, " SUN AZIMUTH ANGLE ="))
        return false;
    sunAzimuth = doubleField(1085, 5);
    return true;
}

// ---- FASTDataSet

FASTDataSet::FASTDataSet(const FASTFormatCodec& codec, const Imgo::FileSpecifier& header, int kind)
    : codec_(&codec), header_(header), kind_(kind)
{
    try {
        FormatStreamIo stream(header);
        const long long size = fileSize(stream);
        // The early return leaves status_ at its initial NotFAST. The seek back is needed because
        // measuring the size moved the stream to its end.
        if (size < 0 || size > kMaxHeaderBytes || stream.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) != 0)
            return;
        std::vector<char> text(std::size_t(size) + 1, 0);
        int got = 0;
        stream.read(int(size), reinterpret_cast<unsigned char*>(text.data()), got);
        stream.close();
        // Passes the count actually read, not the measured size, so a short read is parsed as a
        // short header.
        parseText(text.data(), got);
    } catch (Imgo::IMGOException* e) {
        delete e;
        status_ = NotFAST;
    } catch (const std::bad_alloc&) {
        status_ = NotFAST;
    }
}

FASTDataSet::FASTDataSet(const FASTFormatCodec& codec, const Imgo::FileSpecifier& header, int kind, const char* text,
                         long long size)
    : codec_(&codec), header_(header), kind_(kind)
{
    if (text == nullptr || size < 0 || size > kMaxHeaderBytes)
        return;
    try {
        parseText(text, size);
    } catch (const std::bad_alloc&) {
        status_ = NotFAST;
    }
}

void FASTDataSet::parseText(const char* text, long long size)
{
    // Room for all three records whatever the header's length, so that a short header
    // fails its keyword checks on zero bytes.
    std::vector<char> compact(std::size_t(std::max<long long>(size, 3 * FASTHeader::kRecordSize)) + 1, 0);
    std::size_t n = 0;
    // Dropping carriage returns makes a header with CR LF line ends fall on the same columns as
    // one with LF alone. The line feeds stay, as they occupy a byte of the fixed layout.
    for (long long i = 0; i < size; ++i)
        if (text[i] != '\r')
            compact[n++] = text[i];
    status_ = NotFAST;
    // Loading stops at the first record that fails, and the records after it keep their initial
    // values. Band files are looked up only once all three have parsed.
    if (!adm_.load(compact.data(), 0) || !radio_.load(compact.data(), FASTHeader::kRecordSize) ||
        !geo_.load(compact.data(), 2 * FASTHeader::kRecordSize))
        return;
    parsed_ = true;
    if (adm_.bandCount < 1)
        return;
    status_ = adm_.validate(header_, *codec_);
    if (status_ == Usable)
        status_ = radio_.validate(header_, *codec_);
    if (status_ == Usable)
        status_ = geo_.validate(header_, *codec_);
}

bool FASTDataSet::getBiasAndGain(int frame, double& bias, double& gain) const
{
    if (frame < 0 || frame >= adm_.acceptedCount)
        return false;
    // A frame counts accepted bands, whereas the radiometric entries follow the bands the header
    // lists. If it lists 1, 2, 3 and the file of band 2 is absent, frame 1 is band 3, found at j =
    // 2, and uses entries[2].
    const char letter = adm_.accepted[std::size_t(frame)].letter;
    for (int j = 0; j < adm_.bandCount; ++j) {
        if (adm_.present[std::size_t(j)].letter != letter)
            continue;
        // The header can list nine bands but the radiometric record has eight entries, so a ninth
        // band has no values. On failure both output arguments are left untouched.
        if (j >= 8)
            return false;
        bias = radio_.entries[j].bias;
        gain = radio_.entries[j].gain;
        return true;
    }
    return false;
}

int FASTDataSet::datumCode(int /*frame*/) const
{
    static constexpr const char* kDatums[] = {"NAD27", "NAD83", "WGS72", "WGS84", "OldHawaii", "PuertoRico"};
    // Five characters decide, since the datum field holds only six and the longer names arrive cut
    // off. The result counts from 1, so "WGS84" gives 4, and 0 means no match.
    for (int i = 0; i < 6; ++i)
        if (compareNoCase(geo_.datum, kDatums[i], 5) == 0)
            return i + 1;
    return 0;
}

int FASTDataSet::projectionKind(int /*frame*/) const
{
    // Position 26 is UTM and 23 is STPL in kProjections. All other projections, including the
    // unknown value 30, give 0.
    return geo_.projection == 26 ? 2 : geo_.projection == 23 ? 3 : 0;
}
