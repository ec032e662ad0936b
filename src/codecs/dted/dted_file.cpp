// Parsing of the DTED label records and the sequential reading of elevation records.
#include "codecs/dted/dted_file.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>

#include <strings.h>

#include "codec/format_stream_io.h"
#include "codec/side_file_io.h"
#include "runtime/exceptions.h"

namespace {

// Turns the fixed-width label text and binary elevation records of a DTED cell into typed values.
// The data set's constructor opens the stream and runs readLabels, which on success leaves the
// file position at the first elevation record. That position is shared state: readNextRecord
// continues from wherever the last read stopped, so nothing else may move it. getDataRecord
// advances record by record and keeps what it has read. When the labels fail, both stream and
// header are released, which is why the public methods defined here test valid_ before using them.
bool startsWithLetters(const unsigned char* record, const char* letters)
{
    for (int i = 0; i < 3; ++i) {
        unsigned char c = record[i];
        // Only the record's bytes are raised to capitals, so callers must pass the letters in
        // capitals. A label starting "uhl" then matches "UHL".
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(letters[i]))
            return false;
    }
    return true;
}

// A fixed-width field as a C string (NULs inside end it, as a C conversion would).
struct Field {
    char text[16];
    // The width may be at most 15, to leave room for the terminator, and the record must hold
    // offset + width bytes. Neither is checked here.
    Field(const unsigned char* record, int offset, int width)
    {
        std::memcpy(text, record + offset, std::size_t(width));
        text[width] = '\0';
    }
};

// Conversion stops at the first character that does not fit, so "12A4" gives 12, and a blank field
// gives 0 rather than an error. Values beyond the int range are clamped before the cast.
int fieldInt(const unsigned char* record, int offset, int width)
{
    const Field f(record, offset, width);
    const long value = std::strtol(f.text, nullptr, 10);
    return value > 2147483647L ? 2147483647 : value < -2147483647L ? -2147483647 : int(value);
}

double fieldReal(const unsigned char* record, int offset, int width)
{
    const Field f(record, offset, width);
    return std::strtod(f.text, nullptr);
}

// The size of the destination array sets the field width: a char[6] member takes 5 bytes from the
// record. Resizing such a member in DTEDHeader therefore changes what is read.
template <std::size_t N>
void fieldText(const unsigned char* record, int offset, char (&out)[N])
{
    std::memcpy(out, record + offset, N - 1);
    out[N - 1] = '\0';
}

// The field is four digits, so "8506" gives year 85 and month 6.
DTEDDate fieldDate(const unsigned char* record, int offset)
{
    DTEDDate date;
    date.year = fieldInt(record, offset, 2);
    date.month = fieldInt(record, offset + 2, 2);
    return date;
}

// Widths 7 DDMMSSH, 8 DDDMMSSH, 9 DDMMSS.SH, 10 DDDMMSS.SH.
DTEDAngle fieldAngle(const unsigned char* record, int offset, int width)
{
    // The width alone decides the layout. Width 8 with "1063000W" gives 106 degrees, 30 minutes, 0
    // seconds and hemisphere 1. Widths 9 and 10 have four characters of seconds, such as "30.5",
    // in place of two.
    DTEDAngle angle;
    const int degreeDigits = (width == 8 || width == 10) ? 3 : 2;
    const int secondsWidth = width >= 9 ? 4 : 2;
    angle.degrees = fieldInt(record, offset, degreeDigits);
    angle.minutes = fieldInt(record, offset + degreeDigits, 2);
    angle.seconds = fieldReal(record, offset + degreeDigits + 2, secondsWidth);
    // The letter is the field's last byte and only capitals are recognised. With any other byte
    // the hemisphere is 0, which secondsOfArc treats as positive.
    switch (record[offset + width - 1]) {
    case 'W': angle.hemisphere = 1; break;
    case 'E': angle.hemisphere = 2; break;
    case 'N': angle.hemisphere = 3; break;
    case 'S': angle.hemisphere = 4; break;
    default: angle.hemisphere = 0; break;
    }
    return angle;
}

// Longitude comes first, matching the member order of DTEDArcPoint that the braces rely on. Both
// arguments have the same type, so the compiler would not notice a swap.
DTEDArcPoint arcPoint(const DTEDAngle& longitude, const DTEDAngle& latitude)
{
    return {longitude.secondsOfArc(), latitude.secondsOfArc()};
}

// At least one digit; otherwise digits, blanks, one '.', and a sign only at the start.
bool isNumericField(const unsigned char* field, int width)
{
    bool digit = false, dot = false;
    for (int i = 0; i < width; ++i) {
        const unsigned char c = field[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !dot)
            dot = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if (c != ' ')
            return false;
    }
    return digit;
}

// The flag separates a stated accuracy of 0 from none at all: "0000" gives 0 and present, while
// "NA  " gives 0 and not present.
void parseAccuracy(const unsigned char* acc, int offset, int& value, bool& present)
{
    present = isNumericField(acc + offset, 4);
    value = present ? fieldInt(acc, offset, 4) : 0;
}

// A single read may deliver fewer bytes than asked for, so reading goes on until the count is met
// or a read brings nothing. A short result is not an error here; callers must compare got with
// what they wanted.
void readFully(FormatStreamIo& stream, int bytes, unsigned char* out, int& got)
{
    got = 0;
    while (got < bytes) {
        int n = 0;
        stream.read(bytes - got, out + got, n);
        if (n <= 0)
            break;
        got += n;
    }
}

// Opening for reading accepts only an existing regular file.
bool isReadableRegularFile(const Imgo::FileSpecifier& file)
{
    if (!Imgo::isReadableFile(file))
        return false;
    try {
        FormatStreamIo stream(file);
        return true;
    } catch (Imgo::IMGOException* e) {
        // The framework throws its exceptions as pointers, so each handler that swallows one has
        // to delete it.
        delete e;
        return false;
    }
}

}  // namespace

double DTEDAngle::secondsOfArc() const
{
    // For 106 degrees 30 minutes west this is 381600 + 1800 = 383400, returned as -383400. The
    // sign goes on the whole sum, because the parts are stored without it.
    const double value = degrees * 3600.0 + minutes * 60.0 + seconds;
    return hemisphere == 1 || hemisphere == 4 ? -value : value;
}

std::int16_t DTEDDataRecord::elevation(int i) const
{
    if (i < 0 || i >= int(elevations_.size()))
        return -32767;
    return elevations_[std::size_t(i)];
}

// The top bit is the sign and the other 15 are the magnitude, which is not two's complement, so a
// plain byte swap would give wrong negatives. Bytes 0x80 0x05 give -5, and 0xFF 0xFF gives -32767,
// the value used for void posts. The magnitude never exceeds 32767, so the result always fits. The
// input must hold 2 * count bytes.
void decodeDtedElevations(const unsigned char* in, int count, std::int16_t* out)
{
    for (int i = 0; i < count; ++i) {
        const int hi = in[2 * i], lo = in[2 * i + 1];
        const int magnitude = ((hi & 0x7F) << 8) | lo;
        out[i] = static_cast<std::int16_t>((hi & 0x80) != 0 ? -magnitude : magnitude);
    }
}

DTEDDataSet::DTEDDataSet(const Imgo::FileSpecifier& file)
{
    // Failures are absorbed here and show only through isValid, so callers must test that after
    // construction.
    try {
        stream_ = std::make_unique<FormatStreamIo>(file);
        if (!stream_->open(1)) {
            stream_.reset();
            return;
        }
        header_ = std::make_unique<DTEDHeader>();
        valid_ = readLabels();
    } catch (Imgo::IMGOException* e) {
        delete e;
        valid_ = false;
    } catch (const std::bad_alloc&) {
        valid_ = false;
    }
    // On failure nothing half-parsed stays behind. The header is released too, so header() may be
    // called only on a valid data set.
    if (!valid_) {
        if (stream_ != nullptr)
            stream_->close();
        stream_.reset();
        header_.reset();
    }
}

DTEDDataSet::~DTEDDataSet()
{
    if (stream_ != nullptr)
        stream_->close();
}

bool DTEDDataSet::readLabels()
{
    DTEDHeader& h = *header_;
    unsigned char label[kLabelBytes];
    int got = 0;
    // Any number of leading VOL and HDR labels, 80 bytes each, is skipped until the UHL label.
    // Another label or a short read ends the attempt, so the loop cannot run past the end of the
    // file.
    for (;;) {
        readFully(*stream_, kLabelBytes, label, got);
        if (got < kLabelBytes)
            return false;
        if (startsWithLetters(label, "VOL") || startsWithLetters(label, "HDR"))
            continue;
        if (!startsWithLetters(label, "UHL"))
            return false;
        break;
    }
    h.uhlLongitudeOrigin = fieldAngle(label, 4, 8);
    h.uhlLatitudeOrigin = fieldAngle(label, 12, 8);
    // Intervals are written in tenths of a second, so "0030" becomes 3.0 seconds.
    h.uhlLongitudeInterval = fieldReal(label, 20, 4) / 10.0;
    h.uhlLatitudeInterval = fieldReal(label, 24, 4) / 10.0;
    h.uhlAbsoluteVerticalAccuracy = fieldInt(label, 28, 4);
    fieldText(label, 32, h.uhlSecurityCode);
    h.uhlLongitudeLines = fieldInt(label, 47, 4);
    h.uhlLatitudePoints = fieldInt(label, 51, 4);
    fieldText(label, 55, h.uhlMultipleAccuracy);

    // The offsets below count from 0 at the record's first letter, so they can be used directly as
    // indexes into the buffer.
    unsigned char dsi[kDsiBytes];
    readFully(*stream_, kDsiBytes, dsi, got);
    if (got < kDsiBytes || !startsWithLetters(dsi, "DSI"))
        return false;
    fieldText(dsi, 3, h.securityClassification);
    fieldText(dsi, 59, h.seriesDesignator);
    fieldText(dsi, 87, h.dataEdition);
    fieldText(dsi, 89, h.matchMergeVersion);
    h.maintenanceDate = fieldDate(dsi, 90);
    h.matchMergeDate = fieldDate(dsi, 94);
    fieldText(dsi, 98, h.maintenanceCode);
    fieldText(dsi, 102, h.producerCode);
    fieldText(dsi, 126, h.productSpecification);
    fieldText(dsi, 135, h.productAmendment);
    fieldText(dsi, 136, h.productChange);
    h.productSpecificationDate = fieldDate(dsi, 137);
    fieldText(dsi, 141, h.verticalDatum);
    fieldText(dsi, 144, h.horizontalDatum);
    h.compilationDate = fieldDate(dsi, 159);
    h.originLatitude = fieldAngle(dsi, 185, 9);
    h.originLongitude = fieldAngle(dsi, 194, 10);
    // Each corner takes 15 bytes, 7 of latitude and then 8 of longitude, in the order of the
    // Corner enum. For the north-west corner, c = 1, the latitude starts at 219 and the longitude
    // at 226.
    for (int c = 0; c < 4; ++c) {
        h.cornerLatitude[c] = fieldAngle(dsi, 204 + 15 * c, 7);
        h.cornerLongitude[c] = fieldAngle(dsi, 211 + 15 * c, 8);
        h.corners[c] = arcPoint(h.cornerLongitude[c], h.cornerLatitude[c]);
    }
    h.origin = arcPoint(h.originLongitude, h.originLatitude);
    h.orientationDegrees = fieldInt(dsi, 264, 3);
    h.orientationMinutes = fieldInt(dsi, 267, 2);
    h.orientationSeconds = fieldReal(dsi, 269, 4);
    h.orientation = h.orientationMinutes * 60.0 + h.orientationDegrees * 3600.0 + h.orientationSeconds;
    h.latitudeInterval = fieldReal(dsi, 273, 4) / 10.0;
    h.longitudeInterval = fieldReal(dsi, 277, 4) / 10.0;
    h.latitudeLines = fieldInt(dsi, 281, 4);
    h.longitudeLines = fieldInt(dsi, 285, 4);
    h.partialCellIndicator = fieldInt(dsi, 289, 2);
    h.fullCell = h.partialCellIndicator == 0;

    unsigned char acc[kAccBytes];
    // The whole record has to be consumed although only its first 57 bytes are used, because the
    // elevation records start right after it.
    readFully(*stream_, kAccBytes, acc, got);
    if (got < kAccBytes || !startsWithLetters(acc, "ACC"))
        return false;
    parseAccuracy(acc, 3, h.absoluteHorizontalAccuracy, h.hasAbsoluteHorizontalAccuracy);
    parseAccuracy(acc, 7, h.absoluteVerticalAccuracy, h.hasAbsoluteVerticalAccuracy);
    parseAccuracy(acc, 11, h.relativeHorizontalAccuracy, h.hasRelativeHorizontalAccuracy);
    parseAccuracy(acc, 15, h.relativeVerticalAccuracy, h.hasRelativeVerticalAccuracy);
    // A field that is not a number reads as 0 and so counts as no multiple outlines.
    h.accuracyOutlineFlag = fieldInt(acc, 55, 2);
    h.multipleOutlines = h.accuracyOutlineFlag > 0;

    // A record of 0 or a negative number of posts cannot be read or allocated.
    if (h.latitudeLines < 1 || h.latitudeLines > kMaxLines || h.longitudeLines < 1 || h.longitudeLines > kMaxLines)
        return false;
    h.valid = true;
    return true;
}

void DTEDDataSet::getGridSize(int& latitudeLines, int& longitudeLines) const
{
    if (!valid_) {
        latitudeLines = -1;
        longitudeLines = -1;
        return;
    }
    latitudeLines = header_->latitudeLines;
    longitudeLines = header_->longitudeLines;
}

void DTEDDataSet::getExtents(double& xMin, double& yMin, double& xMax, double& yMax) const
{
    if (!valid_) {
        xMin = yMin = xMax = yMax = double(FLT_MAX);
        return;
    }
    const DTEDHeader& h = *header_;
    // The origin is the centre of the south-west post.
    xMin = h.origin.longitude - h.longitudeInterval / 2.0;
    // The origin is a post's centre, so the edges lie half an interval outside it. With longitude
    // origin -383400, interval 3 and 1201 lines, xMin is -383401.5 and xMax is that plus 3603, or
    // -379798.5.
    yMin = h.origin.latitude - h.latitudeInterval / 2.0;
    xMax = xMin + h.longitudeLines * h.longitudeInterval;
    yMax = yMin + h.latitudeLines * h.latitudeInterval;
}

void DTEDDataSet::readNextRecord()
{
    const int posts = header_->latitudeLines;
    // Eight bytes come before the posts and four follow them. With 1201 posts a record is 2414
    // bytes, and all of them must be consumed to reach the next one.
    const int bytes = 12 + 2 * posts;
    auto record = std::make_unique<DTEDDataRecord>();
    raw_.resize(std::size_t(bytes));
    int got = 0;
    readFully(*stream_, bytes, raw_.data(), got);
    if (got == bytes) {
        const unsigned char* r = raw_.data();
        // The counts are big-endian and are put together byte by byte, so the result does not
        // depend on the host's byte order. The block count has three bytes, starting after the
        // record's first byte.
        record->blockCount = (std::uint32_t(r[1]) << 16) | (std::uint32_t(r[2]) << 8) | r[3];
        record->longitudeCount = (r[4] << 8) | r[5];
        record->latitudeCount = (r[6] << 8) | r[7];
        record->elevations_.resize(std::size_t(posts));
        decodeDtedElevations(r + 8, posts, record->elevations_.data());
        record->valid_ = true;
    }
    // A short record is stored as well, marked not valid. That keeps a record's position equal to
    // its longitude line and lets the loop in getDataRecord finish on a file that has been cut
    // short.
    records_.push_back(std::move(record));
}

const DTEDDataRecord* DTEDDataSet::getDataRecord(int index)
{
    if (!valid_ || index < 0 || index >= header_->longitudeLines)
        return nullptr;
    try {
        // Records already held are returned without touching the file. Asking for index 5 when 3
        // are held reads records 3, 4 and 5.
        while (int(records_.size()) <= index)
            readNextRecord();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    }
    // The data set keeps ownership. Since each record is allocated on its own, the pointer stays
    // good when records_ grows, until the data set is destroyed.
    return records_[std::size_t(index)].get();
}

std::vector<Imgo::FileSpecifier> DTEDDataSet::companionFiles(const Imgo::FileSpecifier& cell) const
{
    std::vector<Imgo::FileSpecifier> out;
    // Only the first five characters are compared, without regard to case. The validity test has
    // to come first, as an invalid data set has no header.
    if (!valid_ || strncasecmp(header_->seriesDesignator, "DTED0", 5) != 0)
        return out;
    const std::u16string path = SideFiles::pathText(cell);
    // The last ".dt0" in the path is used and the comparison is case-sensitive. From "n36.dt0" the
    // names tried are "n36.avg", "n36.min" and "n36.max".
    const std::size_t cut = path.rfind(u".dt0");
    if (cut == std::u16string::npos)
        return out;
    // The order of this list is the order in which the closure set reports the companions. A file
    // that cannot be read is left out and the later ones move up.
    for (const char16_t* extension : {u".avg", u".min", u".max"}) {
        const Imgo::FileSpecifier companion = SideFiles::pathSpecifier(path.substr(0, cut) + extension);
        if (isReadableRegularFile(companion))
            out.push_back(companion);
    }
    return out;
}
