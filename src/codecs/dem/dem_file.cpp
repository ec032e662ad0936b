// Reading DEM records: the record framing of 1024-byte and line-per-record files, the
// record A and C fields, the elevations of each profile and the grid they span.
#include "codecs/dem/dem_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec/checked_sizes.h"
#include "codec/format_stream_io.h"
#include "codecs/dem/dem_fields.h"
#include "codecs/dem/dem_format.h"
#include "runtime/exceptions.h"

using DemFields::isBlank;
using DemFields::isLineBreak;
using DemFields::isNumeric;
using DemFields::isSpace;
using DemFields::readInt;
using DemFields::readReal;
using DemFields::readText;
using DemFields::toFloat;
using DemRecords::kRecordBytes;
using Imgo::SeekableDataStreamInterface;

namespace {

// A block's elevations end at byte 1020 and take six characters apiece. The first block spends 144
// characters on the profile's fields, so it holds (1020 - 144) / 6 = 146 elevations; a later block
// holds 1020 / 6 = 170.
constexpr int kFirstBlockElevations = 146;
constexpr int kBlockElevations = 170;
constexpr int kProfileHeaderChars = 144;
// The last elevation field of a block ends at byte 1020; bytes 1021-1024 are blank.
constexpr int kBlockDataEnd = 1020;

// Blank inside a profile's blocks; line breaks are not, they end lines.
inline bool isPad(char c)
{
    return c == ' ' || c == '\t' || c == '\0';
}

// A seek by zero from the current place moves nothing and answers the offset from the start.
long long position(SeekableDataStreamInterface& stream)
{
    return stream.seek64(0, SeekableDataStreamInterface::FromCurrent);
}

// Reads count bytes at the current position, retrying short reads; answers the bytes got.
int readBytes(SeekableDataStreamInterface& stream, int count, char* buffer)
{
    int total = 0;
    while (total < count) {
        int got = 0;
        stream.read(count - total, reinterpret_cast<unsigned char*>(buffer) + total, got);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

}  // namespace

namespace DemRecords {

// A record ends after 1024 characters or at the first line break, whichever comes first, and is
// filled up with blanks, so callers can read fixed offsets without checking a length. False means
// that not one byte was left; input of nothing but line breaks still gives a blank record and
// true.
bool readDemRecord(SeekableDataStreamInterface& stream, char* record)
{
    int filled = 0;
    bool any = false;
    while (filled < kRecordBytes) {
        int got = 0;
        stream.read(kRecordBytes - filled, reinterpret_cast<unsigned char*>(record) + filled, got);
        if (got <= 0)
            break;
        any = true;
        int end = filled + got;
        // Line breaks are dropped only in front of the record. This also removes the second half
        // of a two-character line end, which the previous call left unread. If the whole chunk was
        // line breaks, end falls to 0 and the loop reads again.
        if (filled == 0) {
            int lead = 0;
            while (lead < end && isLineBreak(record[lead]))
                ++lead;
            if (lead > 0) {
                std::memmove(record, record + lead, static_cast<std::size_t>(end - lead));
                end -= lead;
            }
        }
        for (int p = filled; p < end; ++p) {
            if (isLineBreak(record[p])) {
                // Example: 1024 bytes were read and the break is at p = 80. Bytes 80 to 1023
                // become blanks, and the seek goes back 1024 - 80 - 1 = 943 bytes, so the next
                // record starts at offset 81.
                std::memset(record + p, ' ', static_cast<std::size_t>(kRecordBytes - p));
                // The next read starts just after this line break.
                stream.seek64(-static_cast<long long>(end - p - 1), SeekableDataStreamInterface::FromCurrent);
                return true;
            }
        }
        filled = end;
    }
    if (!any)
        return false;
    std::memset(record + filled, ' ', static_cast<std::size_t>(kRecordBytes - filled));
    return true;
}

// Finds the record from the end of the file, without passing through the profiles, and puts the
// stream back where it was. A file shorter than one full record answers false and leaves the
// record buffer alone.
bool readLastDemRecord(SeekableDataStreamInterface& stream, char* record)
{
    const long long saved = position(stream);
    const long long size = stream.seek64(0, SeekableDataStreamInterface::FromEnd);
    bool ok = false;
    if (size >= kRecordBytes) {
        // Trailing line breaks are not part of the record; look back far enough to pass them.
        long long end = size;
        char tail[kRecordBytes];
        // Steps back a buffer at a time while the tail is all line breaks. With 5000 bytes ending
        // in two break characters, from is 3976, keep is 1022 and end becomes 4998.
        while (end > 0) {
            const long long from = std::max<long long>(0, end - kRecordBytes);
            const int want = static_cast<int>(end - from);
            if (stream.seek64(from, SeekableDataStreamInterface::FromStart) != from ||
                readBytes(stream, want, tail) != want)
                break;
            int keep = want;
            while (keep > 0 && isLineBreak(tail[keep - 1]))
                --keep;
            end = from + keep;
            if (keep > 0)
                break;
        }
        const long long from = std::max<long long>(0, end - kRecordBytes);
        const int want = static_cast<int>(end - from);
        if (want > 0 && stream.seek64(from, SeekableDataStreamInterface::FromStart) == from &&
            readBytes(stream, want, tail) == want) {
            // The last 1024 bytes may begin inside an earlier line, so only what follows the last
            // break in them is kept. Without a break in them start reaches 0 and all the bytes
            // form the record.
            int start = want;
            while (start > 0 && !isLineBreak(tail[start - 1]))
                --start;
            const int length = want - start;
            std::memcpy(record, tail + start, static_cast<std::size_t>(length));
            std::memset(record + length, ' ', static_cast<std::size_t>(kRecordBytes - length));
            ok = true;
        }
    }
    // The position is restored on failure too: the first profile is read from wherever record A
    // ended, and this lookup happens in between.
    stream.seek64(saved, SeekableDataStreamInterface::FromStart);
    return ok;
}

}  // namespace DemRecords

// ---- DEMHeader

DEMHeader::DEMHeader() = default;
DEMHeader::~DEMHeader() = default;

bool DEMHeader::hasVoidInformation() const
{
    return hasSuspectVoidFlag || (hasPercentVoid && percentVoid > 0);
}

// Combines two sources into 0 to 3: bit 1 is set from a void percentage of at least 1, bit 0 from
// the lowest bit of the flag. A percentage of 5 with the flag at 1 gives 3; the flag's own bit 1
// is not used.
int DEMHeader::voidCode() const
{
    const int percent = (hasPercentVoid && percentVoid >= 1) ? 2 : 0;
    const int flag = hasSuspectVoidFlag ? (suspectVoidFlag & 1) : 0;
    return percent | flag;
}

// Only record A decides validity. Record C is looked up at the end of the file when the accuracy
// code is 1, and if it can't be fetched the code drops to 0 while the header stays valid. On
// success the stream stands right after record A.
bool DEMHeader::readRecords(SeekableDataStreamInterface& stream)
{
    valid_ = false;
    char record[kRecordBytes];
    if (!DemRecords::readDemRecord(stream, record) || !parseRecordA(record))
        return false;
    if (accuracyCode == 1) {
        char last[kRecordBytes];
        if (DemRecords::readLastDemRecord(stream, last))
            parseRecordC(last);
        else
            accuracyCode = 0;
    }
    return valid_;
}

namespace {

// One number of an SDTS coordinate text: after white space, a digit, '+', '-' or '.'
// starts it and it runs over those characters; it needs a digit.
bool nextCoordinateNumber(const std::string& text, std::size_t& at, double& value)
{
    std::size_t i = at;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    const std::size_t start = i;
    bool digit = false;
    while (i < text.size() && (DemFields::isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
        digit = digit || DemFields::isDigit(text[i]);
        ++i;
    }
    // The position and value are changed only on success, so after a failed try the caller
    // continues from the end of the last number, where the hemisphere letter is looked for.
    if (!digit)
        return false;
    value = readReal(text.data() + start, static_cast<int>(i - start));
    at = i;
    return true;
}

// "LAT:: 38 30 0.0 N" and the like: degrees, minutes, seconds and a hemisphere letter.
bool parseCoordinate(const std::string& text, std::size_t prefix, char negativeLetter, double& value)
{
    std::size_t at = prefix;
    double parts[3] = {0.0, 0.0, 0.0};
    int count = 0;
    while (count < 3 && nextCoordinateNumber(text, at, parts[count]))
        ++count;
    if (count == 0)
        return false;
    // The magnitudes are added first and the sign applied last, so "38 30 0.0" gives 38 + 30/60 =
    // 38.5 and a minus sign on the degrees turns the whole sum negative.
    value = std::fabs(parts[0]) + std::fabs(parts[1]) / 60.0 + std::fabs(parts[2]) / 3600.0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    // signbit also sees the minus of "-0", which a comparison with zero would miss. A minus and
    // the negative letter together still negate only once.
    const bool negative = std::signbit(parts[0]) || (at < text.size() && text[at] == negativeLetter);
    if (!std::isfinite(value) || value >= 360.0)
        return false;
    if (negative)
        value = -value;
    return true;
}

// Example: -98.5125 gives -98 degrees, a rest of 0.5125 * 60 = 30.75, hence 30 minutes and 0.75 *
// 60 = 45 seconds. Minutes and seconds come out non-negative because the rest is taken as a
// magnitude.
void splitDegrees(double value, int& degrees, int& minutes, double& seconds)
{
    degrees = static_cast<int>(std::trunc(value));
    const double rest = std::fabs(value - degrees) * 60.0;
    minutes = static_cast<int>(std::trunc(rest));
    seconds = (rest - minutes) * 60.0;
}

}  // namespace

// Handles headers that carry the corner as labelled text instead of fixed columns. The three
// labels must appear in this order, and no field is changed until both coordinates have parsed, so
// on false parseRecordA can go on with the column layout.
bool DEMHeader::parseSdtsCorner()
{
    const std::size_t lat = headerText.find("LAT::");
    if (lat == std::string::npos)
        return false;
    const std::size_t lon = headerText.find("LONG::", lat + 5);
    if (lon == std::string::npos)
        return false;
    // The form with the parenthesis is tried first so that the parenthesis stays with the marker
    // when the coordinates are cut out below.
    std::size_t marker = headerText.find("(SDTS", lon + 6);
    if (marker == std::string::npos)
        marker = headerText.find("SDTS", lon + 6);
    if (marker == std::string::npos)
        return false;
    double latitude = 0.0;
    double longitude = 0.0;
    if (!parseCoordinate(headerText.substr(lat, lon - lat), 5, 'S', latitude) ||
        !parseCoordinate(headerText.substr(lon, marker - lon), 6, 'W', longitude))
        return false;
    splitDegrees(latitude, seLatitudeDegrees, seLatitudeMinutes, seLatitudeSeconds);
    splitDegrees(longitude, seLongitudeDegrees, seLongitudeMinutes, seLongitudeSeconds);
    seCornerNumeric = true;
    // Removes the coordinates and joins the text around them, so the name and the free text are
    // then taken from the shortened string at its columns 0 and 40, not from the raw record.
    headerText.erase(lat, marker - lat);
    while (!headerText.empty() && isSpace(headerText.back()))
        headerText.pop_back();
    const std::size_t nameLength = std::min<std::size_t>(40, headerText.size());
    fileName = readText(headerText.data(), static_cast<int>(nameLength));
    if (headerText.size() > 40)
        freeText = readText(headerText.data() + 40, static_cast<int>(std::min<std::size_t>(69, headerText.size() - 40)));
    // In this layout the text runs over the columns of these codes, so they are marked absent
    // rather than filled with pieces of it.
    hasProcessCode = false;
    filler = ' ';
    hasSectionalIndicator = false;
    hasOriginCode = false;
    return true;
}

// Offsets are zero-based, and the record must be 1024 characters, padded with blanks: a blank
// optional field then clears its flag, and a blank number reads as 0. A false return can leave
// some fields already set, so valid_ must be checked before they are used.
bool DEMHeader::parseRecordA(const char* r)
{
    valid_ = false;
    headerText = readText(r, kProfileHeaderChars);
    if (!parseSdtsCorner()) {
        fileName = readText(r, 40);
        freeText = readText(r + 40, 69);
        // Longitude comes before latitude, each 4 + 2 + 7 characters. Only the two degree fields
        // are tested; if either is not numeric, all 26 characters are kept as text so that
        // formatRecordA can put them back.
        if (isNumeric(r + 109, 4) && isNumeric(r + 122, 4)) {
            seCornerNumeric = true;
            seLongitudeDegrees = readInt(r + 109, 4);
            seLongitudeMinutes = readInt(r + 113, 2);
            seLongitudeSeconds = readReal(r + 115, 7);
            seLatitudeDegrees = readInt(r + 122, 4);
            seLatitudeMinutes = readInt(r + 126, 2);
            seLatitudeSeconds = readReal(r + 128, 7);
        } else {
            seCornerText.assign(r + 109, 26);
        }
        hasProcessCode = !isBlank(r + 135, 1);
        if (hasProcessCode)
            processCode = r[135];
        filler = r[136];
        hasSectionalIndicator = !isBlank(r + 137, 3);
        if (hasSectionalIndicator)
            sectionalIndicator = readText(r + 137, 3);
        hasOriginCode = !isBlank(r + 140, 4);
        if (hasOriginCode)
            originCode = readText(r + 140, 4);
    }

    // A blank level code is accepted as absent, but one that is present must be 1 to 4. The
    // elevation pattern and the planimetric units below have no such exception: blank there
    // rejects the record. These checks are what tells this format from other input.
    hasLevelCode = isNumeric(r + 144, 6);
    if (hasLevelCode) {
        levelCode = readInt(r + 144, 6);
        if (levelCode < 1 || levelCode > 4)
            return false;
    }
    if (!isNumeric(r + 150, 6))
        return false;
    elevationPattern = readInt(r + 150, 6);
    if (elevationPattern != 1 && elevationPattern != 2)
        return false;
    referenceSystem = readInt(r + 156, 6);
    zone = readInt(r + 162, 6);
    for (int i = 0; i < 15; ++i)
        projectionParameters[i] = readReal(r + 168 + 24 * i, 24);
    if (!isNumeric(r + 528, 6))
        return false;
    planimetricUnits = readInt(r + 528, 6);
    if (planimetricUnits < 0 || planimetricUnits > 3)
        return false;
    elevationUnits = readInt(r + 534, 6);
    // Falls back to the ground units when the elevation unit is not 1 or 2, and to 2 when those
    // don't fit either: ground units 3 with a blank elevation unit give 2.
    if (elevationUnits != 1 && elevationUnits != 2)
        elevationUnits = (planimetricUnits == 1 || planimetricUnits == 2) ? planimetricUnits : 2;
    numberOfSides = readInt(r + 540, 6);
    for (int i = 0; i < 4; ++i) {
        // A corner takes 48 characters, two numbers of 24, so the last pair starts at 546 + 3 * 48
        // = 690 and ends at 738, where the minimum elevation begins.
        corners[i][0] = readReal(r + 546 + 48 * i, 24);
        corners[i][1] = readReal(r + 570 + 48 * i, 24);
    }
    minimumElevation = toFloat(readReal(r + 738, 24));
    maximumElevation = toFloat(readReal(r + 762, 24));
    angle = readReal(r + 786, 24);
    accuracyCode = readInt(r + 810, 6);
    resolutionX = readReal(r + 816, 12);
    resolutionY = readReal(r + 828, 12);
    resolutionZ = toFloat(readReal(r + 840, 12));
    rows = readInt(r + 852, 6);
    columns = readInt(r + 858, 6);
    // Every grid computation divides by the resolutions and sizes its arrays from the
    // profile count, so neither may come from a broken header.
    if (!(resolutionX > 0.0) || !(resolutionY > 0.0) || !std::isfinite(resolutionX) || !std::isfinite(resolutionY) ||
        !std::isfinite(angle))
        return false;
    // The limit on the profile count also bounds how many profiles getProfile may load and hold in
    // memory.
    if (rows < 1 || columns < 1 || numProfiles() > kMaxProfiles)
        return false;
    // Interval and unit are accepted as a pair; if one of them is blank, both count as absent. The
    // same holds for the smallest contour.
    hasLargestContour = isNumeric(r + 864, 5) && isNumeric(r + 869, 1);
    if (hasLargestContour) {
        largestContourInterval = readInt(r + 864, 5);
        largestContourUnits = readInt(r + 869, 1);
    }
    hasSmallestContour = isNumeric(r + 870, 5) && isNumeric(r + 875, 1);
    if (hasSmallestContour) {
        smallestContourInterval = readInt(r + 870, 5);
        smallestContourUnits = readInt(r + 875, 1);
    }
    hasSourceDate = isNumeric(r + 876, 4);
    if (hasSourceDate)
        sourceDate = readInt(r + 876, 4);
    hasRevisionDate = isNumeric(r + 880, 4);
    if (hasRevisionDate)
        revisionDate = readInt(r + 880, 4);
    hasInspectionFlag = !isBlank(r + 884, 1);
    if (hasInspectionFlag)
        inspectionFlag = r[884];
    hasValidationFlag = isNumeric(r + 885, 1);
    if (hasValidationFlag)
        validationFlag = readInt(r + 885, 1);
    hasSuspectVoidFlag = isNumeric(r + 886, 2);
    if (hasSuspectVoidFlag)
        suspectVoidFlag = readInt(r + 886, 2);
    hasVerticalDatum = isNumeric(r + 888, 2);
    if (hasVerticalDatum)
        verticalDatum = readInt(r + 888, 2);
    hasHorizontalDatum = isNumeric(r + 890, 2);
    if (hasHorizontalDatum)
        horizontalDatum = readInt(r + 890, 2);
    hasDataEdition = isNumeric(r + 892, 4);
    if (hasDataEdition)
        dataEdition = readInt(r + 892, 4);
    hasPercentVoid = isNumeric(r + 896, 4);
    if (hasPercentVoid)
        percentVoid = readInt(r + 896, 4);
    // The four edge codes share one flag, so a single blank one makes the whole set absent.
    hasEdgeMatch = true;
    for (int i = 0; i < 4; ++i)
        hasEdgeMatch = hasEdgeMatch && isNumeric(r + 900 + 2 * i, 2);
    if (hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            edgeMatch[i] = readInt(r + 900 + 2 * i, 2);
    hasVerticalDatumShift = isNumeric(r + 908, 7);
    if (hasVerticalDatumShift)
        verticalDatumShift = toFloat(readReal(r + 908, 7));
    // The step from one elevation to the next along a profile, turned by the header's angle in
    // radians. With angle 0 and a resolution of 30 it is 0 in x and 30 in y. getPosition
    // multiplies it by the index.
    profileStepX = -std::sin(angle) * resolutionY;
    profileStepY = std::cos(angle) * resolutionY;
    valid_ = true;
    return true;
}

// Each group of four statistics counts only if the integer in front of it is 1; otherwise its
// values are set to 0 rather than read from whatever the record holds there.
void DEMHeader::parseRecordC(const char* r)
{
    hasDatumStatistics = readInt(r, 6) == 1;
    hasDemStatistics = readInt(r + 30, 6) == 1;
    for (int i = 0; i < 4; ++i) {
        datumStatistics[i] = hasDatumStatistics ? readInt(r + 6 + 6 * i, 6) : 0;
        demStatistics[i] = hasDemStatistics ? readInt(r + 36 + 6 * i, 6) : 0;
    }
}

// ---- DEMProfile

DEMProfile::DEMProfile(const DEMDataSet* dataSet) : dataSet_(dataSet) {}
DEMProfile::~DEMProfile() = default;

// Two limits are tested because readRecord may stop at blank fields and store fewer elevations
// than the profile declares. The missing ones answer as void.
float DEMProfile::getElevation(int index) const
{
    if (index < 0 || index >= numElevations() || static_cast<std::size_t>(index) >= elevations_.size())
        return voidValue();
    return elevations_[static_cast<std::size_t>(index)];
}

bool DEMProfile::isVoid(int index) const
{
    if (index < 0 || index >= numElevations() || static_cast<std::size_t>(index) >= elevations_.size())
        return true;
    return elevations_[static_cast<std::size_t>(index)] == voidValue();
}

void DEMProfile::getPosition(int index, double& x, double& y) const
{
    if (index < 0 || index >= numElevations() || dataSet_ == nullptr || dataSet_->header() == nullptr) {
        x = DBL_MAX;
        y = DBL_MAX;
        return;
    }
    const DEMHeader& header = *dataSet_->header();
    x = x_ + index * header.profileStepX;
    y = y_ + index * header.profileStepY;
}

// Places the profile in a column of the grid and fills the cells around it with void. With 10
// cells, firstCell 3 and 5 elevations, low is 3 and high 8, so cells 0 to 2 and 8 to 9 are void.
// With firstCell -2 the copy starts at elevation 2 and fills cells 0 to 2. The 64-bit sums can't
// overflow.
void DEMProfile::copyCells(float* out, int cells, int firstCell) const
{
    const float none = voidValue();
    const std::int64_t held = std::min<std::int64_t>(numElevations(), static_cast<std::int64_t>(elevations_.size()));
    const std::int64_t low = std::clamp<std::int64_t>(firstCell, 0, cells);
    const std::int64_t high = std::clamp<std::int64_t>(std::int64_t(firstCell) + held, low, cells);
    std::fill(out, out + low, none);
    if (high > low)
        std::memcpy(out + low, elevations_.data() + (low - firstCell), static_cast<std::size_t>(high - low) * sizeof(float));
    std::fill(out + high, out + cells, none);
}

void DEMProfile::setVoidValue(float value)
{
    voidOverride_ = value;
    hasVoidOverride_ = true;
}

namespace {

// Reads more of the profile into the scratch buffer so it holds at least `want` bytes
// (fewer at the end of the file); answers the bytes held.
std::size_t extendTo(SeekableDataStreamInterface& stream, std::vector<char>& buffer, std::size_t held, std::size_t want)
{
    // The stream must stand right after the bytes already held. The buffer only grows, so later
    // profiles reuse its memory, but growing may move it: pointers into it must be fetched again
    // after the call.
    if (want <= held)
        return held;
    if (buffer.size() < want)
        buffer.resize(want);
    const std::size_t got = static_cast<std::size_t>(
        readBytes(stream, static_cast<int>(want - held), buffer.data() + held));
    return held + got;
}

}  // namespace

// Parses from memory in two stages: two blocks to learn the layout, then as much as the elevation
// count calls for. Since this reads past the profile's end, the stream is finally set to the next
// profile. On false the position is left undefined for further reading, which is why loadNext
// doesn't try again.
bool DEMProfile::readRecord(SeekableDataStreamInterface& stream, std::vector<char>& scratch, long long fileSize)
{
    loaded_ = false;
    elevations_.clear();
    const long long start = position(stream);
    if (start < 0 || start >= fileSize)
        return false;
    const long long remaining = fileSize - start;
    // The first two blocks tell where the profile's fields and elevations lie.
    std::size_t held = extendTo(stream, scratch, 0, static_cast<std::size_t>(std::min<long long>(2 * kRecordBytes, remaining)));
    const char* b = scratch.data();
    std::size_t base = 0;
    while (base < held && isLineBreak(b[base]))
        ++base;
    if (base >= held)
        return false;
    // Bytes 1-144 as the record reader frames them: a line break ends them.
    char fields[kProfileHeaderChars];
    // Copied to a separate blank-filled buffer so that a short header line gives blank fields
    // instead of taking characters from the line after it.
    std::size_t at = base;
    int taken = 0;
    while (taken < kProfileHeaderChars && at < held && !isLineBreak(b[at]))
        fields[taken++] = b[at++];
    std::memset(fields + taken, ' ', static_cast<std::size_t>(kProfileHeaderChars - taken));
    rowId_ = readInt(fields, 6);
    columnId_ = readInt(fields + 6, 6);
    m_ = readInt(fields + 12, 6);
    n_ = readInt(fields + 18, 6);
    x_ = readReal(fields + 24, 24);
    y_ = readReal(fields + 48, 24);
    localDatum_ = toFloat(readReal(fields + 72, 24));
    minimum_ = toFloat(readReal(fields + 96, 24));
    maximum_ = toFloat(readReal(fields + 120, 24));
    // Positions must be finite because getGridSize computes offsets from them. With n_ held to 1
    // and m_ read from six characters, the product below stays under 1000000.
    if (m_ < 1 || n_ != 1 || !std::isfinite(x_) || !std::isfinite(y_))
        return false;
    const int count = m_ * n_;

    // Where the first elevation would start: after 144 characters that are not line breaks.
    at = base;
    // Stops right after the 144th character, so a line break that follows directly is still unread
    // and is taken as a block end by the elevation loop.
    for (int skipped = 0; skipped < kProfileHeaderChars && at < held; ++at)
        if (!isLineBreak(b[at]))
            ++skipped;
    std::size_t blocks = 0;
    int inBlock = 0;
    bool nextBlock = true;
    // Six blank characters where the first elevation belongs mean that the header fills a block
    // alone and the elevations start in the next one. A line break is not blank here, so
    // elevations on the line below the header are not taken for that case.
    for (std::size_t k = 0; k < 6 && nextBlock; ++k)
        nextBlock = at + k >= held || isPad(b[at + k]);
    if (nextBlock) {
        at = base + kRecordBytes;
        // Rounds up generously: 170 elevations give 2 blocks although they fit in one. This number
        // only sets how much is read ahead, while the loop below decides where the profile really
        // ends.
        blocks = static_cast<std::size_t>(count / kBlockElevations + 1);
    } else {
        inBlock = static_cast<int>(at - base);
        // Up to 146 elevations fit beside the header. For 300, (300 - 146) / 170 + 2 = 2 blocks:
        // 146 in the first and 154 in the second.
        blocks = count <= kFirstBlockElevations
                     ? 1
                     : static_cast<std::size_t>((count - kFirstBlockElevations) / kBlockElevations + 2);
    }
    // Room for a line break of up to two characters after every block, and the padding
    // that ends the last one; never more than the file holds.
    const std::size_t wanted = (nextBlock ? kRecordBytes : 0) + base + blocks * (kRecordBytes + 2) + 16;
    // Cut to what the file still holds, so an exaggerated elevation count in a small file can't
    // make the buffer large.
    held = extendTo(stream, scratch, held, static_cast<std::size_t>(std::min<long long>(static_cast<long long>(wanted), remaining)));
    // The second read may have moved the buffer, so the pointer is taken again. The lambdas below
    // copy b and n and therefore have to be created after this line.
    b = scratch.data();
    const std::size_t n = held;
    // What lies past the bytes held reads as blank, so the profile ends there void.
    const auto blankAt = [b, n](std::size_t i) { return i >= n || isPad(b[i]); };
    const auto breakAt = [b, n](std::size_t i) { return i < n && isLineBreak(b[i]); };

    try {
        // Reserves by the bytes at hand, not by the declared count alone. A stored elevation uses
        // up six characters, so this is enough room and push_back need not reallocate.
        elevations_.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), (n > at ? n - at : 0) / 6 + 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const double scale = static_cast<double>(dataSet_->header()->resolutionZ);
    const double datum = static_cast<double>(localDatum_);
    // From the blank end of a block to the next block: past a line break that ends it
    // early, else over the rest of its 1024 characters.
    const auto toBlockEnd = [&at, &inBlock] {
        // Example: a block whose data stops at character 600 is left by skipping 424 more; after
        // 1020 characters it is 4.
        at += static_cast<std::size_t>(std::max(0, kRecordBytes - inBlock));
        inBlock = 0;
    };
    // Moves past up to six blanks and the line breaks behind them. If no break follows the blanks,
    // at stays where it was and the answer is false.
    const auto skipBlanksBeforeBreak = [&at, &breakAt, b, n] {
        std::size_t j = at;
        for (int k = 0; k < 6 && j < n && b[j] == ' '; ++k)
            ++j;
        if (!breakAt(j))
            return false;
        while (breakAt(j))
            ++j;
        at = j;
        return true;
    };
    // A full block may be followed by a line break directly, by its four blanks and a break, or by
    // the next block with no break at all. The first two are handled by the break search, the last
    // by skipping to character 1024.
    const auto leaveBlock = [&] {
        if (skipBlanksBeforeBreak())
            inBlock = 0;
        else
            toBlockEnd();
    };
    for (int index = 0; index < count; ++index) {
        // Breaks are tested before the block end because a break starts a new block and resets
        // inBlock; in the other order the rest of the old block would be skipped as well.
        if (breakAt(at)) {
            while (breakAt(at))
                ++at;
            inBlock = 0;
        }
        if (inBlock >= kBlockDataEnd)
            leaveBlock();
        if (at >= n)
            break;
        bool blank = true;
        // A blank field ends the profile early. The rest of its block is skipped so that the next
        // profile starts at a block boundary.
        for (std::size_t k = 0; k < 6 && blank; ++k)
            blank = blankAt(at + k);
        if (blank) {
            toBlockEnd();
            break;
        }
        int value = 0;
        // The last field may reach beyond the bytes held, so it is completed with blanks in a
        // local copy instead of being read past the buffer.
        if (at + 6 <= n) {
            value = readInt(b + at, 6);
        } else {
            char field[6];
            for (std::size_t k = 0; k < 6; ++k)
                field[k] = at + k < n ? b[at + k] : ' ';
            value = readInt(field, 6);
        }
        // The void codes are compared as stored integers, since scaling and the datum would change
        // them. Example: 250 with a z resolution of 0.5 and a datum of 100 becomes 225.
        elevations_.push_back(value == -32767 || value == -9999
                                  ? DEMDataSet::kVoidValue
                                  : toFloat(static_cast<double>(value) * scale + datum));
        at += 6;
        inBlock += 6;
    }
    // Past the padding of the last block and the line breaks that end it.
    if (breakAt(at)) {
        while (breakAt(at))
            ++at;
        inBlock = 0;
    } else if (inBlock >= kBlockDataEnd) {
        leaveBlock();
    } else {
        // Seven blanks in a row show that a partly filled block is padded. The next profile may
        // also start right here, but its first field is six characters wide and holds a number, so
        // it can't begin with that many blanks.
        bool padded = at < n;
        for (std::size_t k = 0; k < 7 && padded; ++k)
            padded = at + k < n && b[at + k] == ' ';
        if (padded) {
            toBlockEnd();
            skipBlanksBeforeBreak();
        }
    }
    // The read-ahead went past this profile, so the stream is set to its real end. Skipping over
    // padding can carry at beyond the last byte, hence the limit to the file size.
    const long long next = std::min<long long>(start + static_cast<long long>(at), fileSize);
    stream.seek64(next, SeekableDataStreamInterface::FromStart);
    cursor_ = 0;
    currentX_ = DBL_MAX;
    currentY_ = DBL_MAX;
    currentValue_ = FLT_MAX;
    loaded_ = true;
    return true;
}

// ---- DEMDataSet

DEMDataSet::DEMDataSet(const Imgo::FileSpecifier& file)
{
    // Opening problems don't leave the constructor: the library's exceptions arrive as pointers
    // that the handler must delete, and open() turns a missing stream into an invalid data set.
    try {
        stream_ = std::make_unique<FormatStreamIo>(file);
    } catch (Imgo::IMGOException* failure) {
        delete failure;
        stream_.reset();
    } catch (const std::bad_alloc&) {
        stream_.reset();
    }
    open();
}

DEMDataSet::DEMDataSet(std::unique_ptr<SeekableDataStreamInterface> stream) : stream_(std::move(stream))
{
    open();
}

DEMDataSet::~DEMDataSet()
{
    if (stream_)
        stream_->close();
}

// Measuring the size moves the stream, so it is rewound before the header is read. After success
// it stands behind record A, where loadNext expects the first profile. After failure the header is
// null and the stream closed, and valid_ keeps the other methods from using them.
void DEMDataSet::open()
{
    valid_ = false;
    if (stream_) {
        try {
            stream_->open(SeekableDataStreamInterface::Read);
            fileSize_ = stream_->seek64(0, SeekableDataStreamInterface::FromEnd);
            stream_->seek64(0, SeekableDataStreamInterface::FromStart);
            header_ = std::make_unique<DEMHeader>();
            valid_ = fileSize_ > 0 && header_->readRecords(*stream_);
        } catch (Imgo::IMGOException* failure) {
            delete failure;
            valid_ = false;
        } catch (const std::bad_alloc&) {
            valid_ = false;
        }
    }
    if (!valid_) {
        header_.reset();
        if (stream_)
            stream_->close();
    }
}

// Profiles have no index and vary in length, so one can be found only from the end of the one
// before. A failure is therefore remembered, and later calls fail at once instead of reading from
// an unknown position.
bool DEMDataSet::loadNext()
{
    if (loadFailed_)
        return false;
    try {
        auto profile = std::make_unique<DEMProfile>(this);
        if (!profile->readRecord(*stream_, scratch_, fileSize_)) {
            loadFailed_ = true;
            return false;
        }
        profiles_.push_back(std::move(profile));
        return true;
    } catch (const std::bad_alloc&) {
        loadFailed_ = true;
        return false;
    }
}

// Asking for profile 50 first loads those from 0 to 49 that are not loaded yet. They stay in
// memory, and because the vector holds pointers, a returned profile keeps its address while more
// are added.
const DEMProfile* DEMDataSet::getProfile(int index)
{
    if (!valid_ || index < 0 || index >= numProfiles())
        return nullptr;
    while (profiles_.size() <= static_cast<std::size_t>(index))
        if (!loadNext())
            return nullptr;
    return profiles_[static_cast<std::size_t>(index)].get();
}

// cursor_ is the index of the profile to fetch next and moves only when that profile loads, so
// after success the current profile is at cursor_ - 1.
bool DEMDataSet::nextProfile()
{
    if (!valid_ || cursor_ < 0 || cursor_ >= numProfiles())
        return false;
    if (getProfile(cursor_) == nullptr)
        return false;
    ++cursor_;
    return true;
}

// The first call loads all the profiles to find the span of the grid; both the result and a
// failure are kept, so it is done once. Without a grid both sizes are -1.
void DEMDataSet::getGridSize(int& cellsPerColumn, int& profiles)
{
    if (!gridComputed_ && !gridFailed_ && valid_) {
        const int saved = cursor_;
        cursor_ = 0;
        bool ok = nextProfile();
        const DEMProfile* first = ok ? profiles_[0].get() : nullptr;
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
        if (first != nullptr) {
            originX_ = first->x();
            originY_ = first->y();
            highest = first->numElevations();
            const double resolutionY = header_->resolutionY;
            while (ok && cursor_ < numProfiles()) {
                const int index = cursor_;
                ok = nextProfile();
                if (!ok)
                    break;
                const DEMProfile& profile = *profiles_[static_cast<std::size_t>(index)];
                originY_ = std::min(originY_, profile.y());
                // Offsets are in cells from the first profile's start. With a first profile of 10
                // elevations at y = 1000, a resolution of 30 and a second of 12 at y = 940, the
                // offset is -2, the span is -2 to 10, and the grid is 12 cells high.
                const double offset = std::trunc((profile.y() - first->y()) / resolutionY);
                // A start this far off would need a column taller than any grid allowed.
                if (!(std::fabs(offset) <= static_cast<double>(Imgo::CheckedSizes::kMaxDimension))) {
                    ok = false;
                    break;
                }
                // The test above is written negated so that NaN fails it too, which leaves only
                // values that convert to an integer without undefined behaviour.
                const std::int64_t cell = static_cast<std::int64_t>(offset);
                lowest = std::min(lowest, cell);
                highest = std::max(highest, cell + profile.numElevations());
            }
        } else {
            ok = false;
        }
        // The scan used nextProfile, so the caller's own place in an iteration is put back, also
        // after a failure.
        cursor_ = saved;
        const std::int64_t cells = highest - lowest;
        if (ok && Imgo::CheckedSizes::validDimension(cells)) {
            cellsPerColumn_ = static_cast<int>(cells);
            gridProfiles_ = numProfiles();
            gridComputed_ = true;
        } else {
            gridFailed_ = true;
        }
    }
    if (gridComputed_) {
        cellsPerColumn = cellsPerColumn_;
        profiles = gridProfiles_;
    } else {
        cellsPerColumn = -1;
        profiles = -1;
    }
}

// The far edges lie one full step past the last position: three profiles starting at x = 0 with a
// resolution of 30 reach x1 = 90. Without a grid all four values are DBL_MAX.
void DEMDataSet::getExtent(double& x0, double& y0, double& x1, double& y1)
{
    int cells = 0;
    int profiles = 0;
    getGridSize(cells, profiles);
    if (cells < 0 || profiles < 0) {
        x0 = y0 = x1 = y1 = DBL_MAX;
        return;
    }
    x0 = originX_;
    y0 = originY_;
    x1 = originX_ + profiles * header_->resolutionX;
    y1 = originY_ + cells * header_->resolutionY;
}

// Needs getGridSize to have succeeded before, and answers 0 otherwise. With the origin at y = 940
// and a resolution of 30, a profile starting at 1000 begins at cell 2. The negated comparison
// sends NaN to 0 as well.
int DEMDataSet::firstCellOf(const DEMProfile& profile) const
{
    if (!gridComputed_)
        return 0;
    const double k = std::trunc((profile.y() - originY_) / header_->resolutionY);
    if (!(k >= 0.0) || k > static_cast<double>(cellsPerColumn_))
        return 0;
    return static_cast<int>(k);
}

// ---- writing records

namespace {

using DemFields::formatDemFixed;
using DemFields::formatDemInt;
using DemFields::formatDemReal;
using DemFields::formatDemText;

// The exponent letter D is the one readReal turns into E when the field is read back.
void real24(char* r, int at, double value)
{
    formatDemReal(r + at, 24, 15, 'D', value);
}

void real12(char* r, int at, double value)
{
    formatDemReal(r + at, 12, 6, 'E', value);
}

bool writeAll(SeekableDataStreamInterface& stream, const char* bytes, int count)
{
    return stream.write(count, reinterpret_cast<const unsigned char*>(bytes));
}

}  // namespace

// Uses the same offsets as parseRecordA, so a change to the layout must be made in both. The
// record is blanked first and absent fields are skipped, which makes their flags come out false
// again on reading. The buffer must hold 1024 characters.
bool DEMHeader::formatRecordA(char* r) const
{
    if (!valid_)
        return false;
    std::memset(r, ' ', kRecordBytes);
    formatDemText(r, 40, fileName.c_str());
    formatDemText(r + 40, 69, freeText.c_str());
    if (seCornerNumeric) {
        formatDemInt(r + 109, 4, seLongitudeDegrees);
        formatDemInt(r + 113, 2, seLongitudeMinutes);
        formatDemFixed(r + 115, 7, 4, seLongitudeSeconds);
        formatDemInt(r + 122, 4, seLatitudeDegrees);
        formatDemInt(r + 126, 2, seLatitudeMinutes);
        formatDemFixed(r + 128, 7, 4, seLatitudeSeconds);
    } else {
        formatDemText(r + 109, 26, seCornerText.c_str());
    }
    if (hasProcessCode)
        r[135] = processCode;
    r[136] = filler;
    if (hasSectionalIndicator)
        formatDemText(r + 137, 3, sectionalIndicator.c_str());
    if (hasOriginCode)
        formatDemText(r + 140, 4, originCode.c_str());
    if (hasLevelCode)
        formatDemInt(r + 144, 6, levelCode);
    formatDemInt(r + 150, 6, elevationPattern);
    formatDemInt(r + 156, 6, referenceSystem);
    formatDemInt(r + 162, 6, zone);
    for (int i = 0; i < 15; ++i)
        real24(r, 168 + 24 * i, projectionParameters[i]);
    formatDemInt(r + 528, 6, planimetricUnits);
    formatDemInt(r + 534, 6, elevationUnits);
    formatDemInt(r + 540, 6, numberOfSides);
    for (int i = 0; i < 4; ++i) {
        real24(r, 546 + 48 * i, corners[i][0]);
        real24(r, 570 + 48 * i, corners[i][1]);
    }
    real24(r, 738, static_cast<double>(minimumElevation));
    real24(r, 762, static_cast<double>(maximumElevation));
    real24(r, 786, angle);
    formatDemInt(r + 810, 6, accuracyCode == 1 ? 1 : 0);
    real12(r, 816, resolutionX);
    real12(r, 828, resolutionY);
    real12(r, 840, static_cast<double>(resolutionZ));
    formatDemInt(r + 852, 6, rows);
    formatDemInt(r + 858, 6, columns);
    if (hasLargestContour) {
        formatDemInt(r + 864, 5, largestContourInterval);
        formatDemInt(r + 869, 1, largestContourUnits);
    }
    if (hasSmallestContour) {
        formatDemInt(r + 870, 5, smallestContourInterval);
        formatDemInt(r + 875, 1, smallestContourUnits);
    }
    if (hasSourceDate)
        formatDemInt(r + 876, 4, sourceDate);
    if (hasRevisionDate)
        formatDemInt(r + 880, 4, revisionDate);
    if (hasInspectionFlag)
        r[884] = inspectionFlag;
    if (hasValidationFlag)
        formatDemInt(r + 885, 1, validationFlag);
    // Written when either source exists, through voidCode(), so a void percentage of 5 without a
    // flag in the source gives 2 here.
    if (hasSuspectVoidFlag || (hasPercentVoid && percentVoid > 0))
        formatDemInt(r + 886, 2, voidCode());
    if (hasVerticalDatum)
        formatDemInt(r + 888, 2, verticalDatum);
    if (hasHorizontalDatum)
        formatDemInt(r + 890, 2, horizontalDatum);
    if (hasDataEdition)
        formatDemInt(r + 892, 4, dataEdition);
    if (hasPercentVoid)
        formatDemInt(r + 896, 4, percentVoid);
    if (hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            formatDemInt(r + 900 + 2 * i, 2, edgeMatch[i]);
    if (hasVerticalDatumShift)
        formatDemFixed(r + 908, 7, 2, static_cast<double>(verticalDatumShift));
    return true;
}

bool DEMHeader::writeRecordA(SeekableDataStreamInterface& stream) const
{
    char record[kRecordBytes];
    return formatRecordA(record) && writeAll(stream, record, kRecordBytes);
}

// Writes fixed blocks without line breaks, with the elevations starting beside the header in the
// first one. Only a loaded profile can be written.
bool DEMProfile::writeRecord(SeekableDataStreamInterface& stream) const
{
    if (!loaded_ || dataSet_ == nullptr || dataSet_->header() == nullptr)
        return false;
    // Stored integers are steps of the z resolution above the datum (1 for a file whose
    // header gives none).
    const double scale = dataSet_->header()->resolutionZ > 0.0f ? dataSet_->header()->resolutionZ : 1.0;
    char record[kRecordBytes];
    std::memset(record, ' ', kRecordBytes);
    formatDemInt(record, 6, rowId_);
    formatDemInt(record + 6, 6, columnId_);
    formatDemInt(record + 12, 6, m_);
    formatDemInt(record + 18, 6, n_);
    real24(record, 24, x_);
    real24(record, 48, y_);
    real24(record, 72, static_cast<double>(localDatum_));
    real24(record, 96, static_cast<double>(minimum_));
    real24(record, 120, static_cast<double>(maximum_));
    int at = kProfileHeaderChars;
    // Tells whether the buffer holds something not yet written; it starts true because of the
    // header fields.
    bool pending = true;
    const int count = numElevations();
    for (int i = 0; i < count; ++i) {
        long long value = -32767;
        if (!isVoid(i) && std::isfinite(getElevation(i))) {
            // Reverses the scaling of readRecord: 225 with a datum of 100 and a step of 0.5 gives
            // 250. The clamp comes before the conversion because a double outside the integer's
            // range would make it undefined.
            const double steps = std::trunc((static_cast<double>(getElevation(i)) - localDatum_) / scale);
            value = static_cast<long long>(std::clamp(steps, -1e15, 1e15));
        }
        formatDemInt(record + at, 6, value);
        at += 6;
        pending = true;
        // After the 146th elevation of the first block at is 144 + 876 = 1020, so the block goes
        // out and the next starts at 0 with room for 170. With exactly 146 elevations pending ends
        // false and no blank block follows.
        if (at + 6 > kBlockDataEnd) {
            if (!writeAll(stream, record, kRecordBytes))
                return false;
            std::memset(record, ' ', kRecordBytes);
            at = 0;
            pending = false;
        }
    }
    return !pending || writeAll(stream, record, kRecordBytes);
}

// Profiles not loaded yet are read from the source stream while writing. The output is written as
// it goes, so a false answer can come after some records are already out.
bool DEMDataSet::write(SeekableDataStreamInterface& stream)
{
    if (!valid_ || !header_->writeRecordA(stream))
        return false;
    for (int i = 0; i < numProfiles(); ++i) {
        const DEMProfile* profile = getProfile(i);
        if (profile == nullptr || !profile->writeRecord(stream))
            return false;
    }
    return true;
}

bool DEMDataSet::save(const Imgo::FileSpecifier& file)
{
    if (!valid_ || file.string().isZero())
        return false;
    // Failures to open or write end as false here; as elsewhere in this class, the handler deletes
    // the exception it caught.
    try {
        FormatStreamIo out;
        out.openFile(file, true);
        const bool written = write(out);
        out.close();
        return written;
    } catch (Imgo::IMGOException* failure) {
        delete failure;
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
