// The CALS header records: keyword, one space and the value, padded with spaces to
// 128 bytes; numbers are zero-padded decimal digits in the "C" locale.
#include "codecs/cals/cals_header.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by Record, so the order must match that enumeration. The colon belongs to the keyword:
// the reading methods search for it to find the value.
constexpr const char* kKeywords[CalsHeader::kUsedRecords] = {
    "srcdocid:", "dstdocid:", "txtfilid:", "figid:", "srcgph:", "doccls:",
    "rtype:",    "rorient:",  "rpelcnt:",  "rdensty:", "notes:",
};

// Zero-padded digits of a value known to fit the width.
std::string digits(int value, int width)
{
    // 200 at width 4 becomes "0200". A longer value is not cut, so the setters check their ranges
    // first.
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

CalsHeader::CalsHeader()
{
    // The whole header is blanked first, so that records without a keyword stay filled with
    // spaces.
    image_.fill(' ');
    for (int r = 0; r < kUsedRecords; ++r)
        if (isTextRecord(Record(r)))
            writeRecord(Record(r), "NONE");
    writeRecord(RType, "1");
    setOrientation(0, 270);
    setSize(1, 1);
    setDensity(300);
}

const char* CalsHeader::keyword(Record record)
{
    // Out of range gives an empty string, never null, because the result is turned into a
    // string_view.
    return record >= 0 && record < kUsedRecords ? kKeywords[record] : "";
}

CalsHeader::Record CalsHeader::recordNamed(std::string_view name)
{
    // The match is exact, colon included: "notes:" is found, "notes" is not. kUsedRecords stands
    // for no match.
    for (int r = 0; r < kUsedRecords; ++r)
        if (name == kKeywords[r])
            return Record(r);
    return kUsedRecords;
}

bool CalsHeader::isTextRecord(Record record)
{
    return record == SrcDocId || record == DstDocId || record == TxtFilId || record == FigId ||
           record == SrcGph || record == DocCls || record == Notes;
}

bool CalsHeader::writeRecord(Record r, std::string_view value)
{
    // Trailing spaces could not be told from the padding, so they do not count towards the length.
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    const std::string_view key = keyword(r);
    // At least the last byte of a record stays a space. "notes:" has 6 characters, so its value
    // may have up to 120; a longer one is refused and the old record kept.
    if (key.size() + 1 + value.size() > kRecordBytes - 1)
        return false;
    unsigned char* out = recordBytes(r);
    // Blanking the record first removes the tail of a longer old value and also supplies the space
    // between keyword and value.
    std::memset(out, ' ', kRecordBytes);
    std::memcpy(out, key.data(), key.size());
    std::memcpy(out + key.size() + 1, value.data(), value.size());
    return true;
}

std::string CalsHeader::text(Record r) const
{
    if (r < 0 || r >= kUsedRecords)
        return {};
    const unsigned char* bytes = recordBytes(r);
    // The text ends at the first zero byte or at the end of the record, so a record without
    // padding is read no further than its own bytes.
    const unsigned char* end = std::find(bytes, bytes + kRecordBytes, 0);
    const unsigned char* colon = std::find(bytes, end, ':');
    if (colon == end)
        return {};
    const unsigned char* from = colon + 1;
    while (from < end && *from == ' ')
        ++from;
    while (end > from && end[-1] == ' ')
        --end;
    return std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(end - from));
}

bool CalsHeader::setText(Record r, std::string_view value)
{
    // text() stops at a zero byte, so a value containing one would not read back whole.
    if (!isTextRecord(r) || value.find('\0') != std::string_view::npos)
        return false;
    return writeRecord(r, value);
}

long long CalsHeader::numberAt(const unsigned char* bytes, int count)
{
    // Reads leading space, an optional sign and digits, and stops at the first other character: "
    // -12x" gives -12, and no digits give 0.
    int i = 0;
    while (i < count && isSpace(bytes[i]))
        ++i;
    bool negative = false;
    if (i < count && (bytes[i] == '+' || bytes[i] == '-'))
        negative = bytes[i++] == '-';
    long long value = 0;
    // Saturated well above every field's range, so that no digit string overflows.
    for (; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = std::min(value * 10 + (bytes[i] - '0'), 10000000000LL);
    return negative ? -value : value;
}

long long CalsHeader::numberAfter(Record r, char mark) const
{
    // In "rpelcnt: 001728, 002200" the colon leads to 1728 and the comma to 2200. A missing mark
    // gives 0.
    const unsigned char* bytes = recordBytes(r);
    const unsigned char* end = bytes + kRecordBytes;
    const unsigned char* at = std::find(bytes, end, static_cast<unsigned char>(mark));
    if (at == end)
        return 0;
    return numberAt(at + 1, static_cast<int>(end - at - 1));
}

int CalsHeader::density() const
{
    // numberAt can return up to 10000000000, more than an int holds, so the value is clamped
    // before the cast.
    return static_cast<int>(std::clamp(numberAfter(RDensty, ':'), -2147483647LL, 2147483647LL));
}

bool CalsHeader::setDensity(int density)
{
    if (density < 0 || density > kMaxDensity)
        return false;
    return writeRecord(RDensty, digits(density, 4));
}

void CalsHeader::orientation(int& pelPath, int& lineProgression) const
{
    pelPath = static_cast<int>(std::clamp(numberAfter(ROrient, ':'), -2147483647LL, 2147483647LL));
    lineProgression = static_cast<int>(std::clamp(numberAfter(ROrient, ','), -2147483647LL, 2147483647LL));
}

bool CalsHeader::setOrientation(int pelPath, int lineProgression)
{
    // Each angle has three digits in the record, so 999 is the largest that fits.
    if (pelPath < 0 || pelPath > 999 || lineProgression < 0 || lineProgression > 999)
        return false;
    return writeRecord(ROrient, digits(pelPath, 3) + ", " + digits(lineProgression, 3));
}

void CalsHeader::size(long long& columns, long long& rows) const
{
    // Returned unclamped as long long, leaving the range check to the caller.
    columns = numberAfter(RPelCnt, ':');
    rows = numberAfter(RPelCnt, ',');
}

bool CalsHeader::setSize(int columns, int rows)
{
    // Checked before writing, so a refused size leaves the old record as it was.
    if (columns < 1 || columns > kMaxSize || rows < 1 || rows > kMaxSize)
        return false;
    return writeRecord(RPelCnt, digits(columns, 6) + ", " + digits(rows, 6));
}

int CalsHeader::rasterType() const
{
    return static_cast<int>(std::clamp(numberAfter(RType, ':'), -2147483647LL, 2147483647LL));
}
