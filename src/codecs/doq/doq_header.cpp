// Keyword lines: the 100-byte window, the keyword table, and the value scans. Numbers
// are converted with std::from_chars, which does not depend on the process locale.
#include "codecs/doq/doq_header.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <new>

namespace {

// Reads a keyword header whose lines close with '*' and a line terminator, and turns the values
// into texts, numbers and dates. windowAt supplies bytes from a cached block, readLine cuts one
// line out of them and moves the position on, and keywordId maps the line to a table id. nextLine
// repeats this until the wanted id or the end line turns up, and the typed getters build on it,
// single values through findLine, which restarts at byte 0. The cache and the data offset outlast
// a call; isValidHeader sets the offset, so it must run before that is used.
struct Keyword {
    const char* text;
    std::int32_t valueCount;
    std::int32_t id;
    std::int32_t kind;  // 0 none, 1 int, 2 two ints, 3 real, 4 text, 5 date, 6 year-month, 7 DMS, 8 pair
};

// keywordId compares by prefix and takes the first hit. No entry is a prefix of another, so the
// order does not matter now; a new keyword that extends an existing one would have to stand before
// it.
constexpr Keyword kKeywords[45] = {
    {"BEGIN_USGS_DOQ_HEADER", 0, 1, 0},
    {"END_USGS_HEADER", 0, 2, 0},
    {"QUADRANGLE_NAME", 1, 3, 4},
    {"QUADRANT", 1, 4, 4},
    {"WEST_LONGITUDE", 3, 5, 7},
    {"EAST_LONGITUDE", 3, 6, 7},
    {"NORTH_LATITUDE", 3, 7, 7},
    {"SOUTH_LATITUDE", 3, 8, 7},
    {"PRODUCTION_DATE", 3, 9, 5},
    {"RASTER_ORDER", 1, 10, 4},
    {"BAND_ORGANIZATION", 1, 11, 4},
    {"BAND_CONTENT", 1, 12, 4},
    {"BITS_PER_PIXEL", 1, 13, 1},
    {"SAMPLES_AND_LINES", 2, 14, 2},
    {"HORIZONTAL_DATUM", 1, 15, 4},
    {"HORIZONTAL_COORDINATE_SYSTEM", 1, 16, 4},
    {"COORDINATE_ZONE", 1, 17, 1},
    {"HORIZONTAL_UNITS", 1, 18, 4},
    {"HORIZONTAL_RESOLUTION", 1, 19, 3},
    {"SECONDARY_HORIZONTAL_DATUM", 1, 20, 4},
    {"XY_ORIGIN", 2, 21, 8},
    {"SECONDARY_XY_ORIGIN", 2, 22, 8},
    {"NATION", 1, 23, 4},
    {"STATE", 1, 24, 4},
    {"NW_QUAD_CORNER_XY", 2, 25, 8},
    {"NE_QUAD_CORNER_XY", 2, 26, 8},
    {"SE_QUAD_CORNER_XY", 2, 27, 8},
    {"SW_QUAD_CORNER_XY", 2, 28, 8},
    {"SECONDARY_NW_QUAD_XY", 2, 29, 8},
    {"SECONDARY_NE_QUAD_XY", 2, 30, 8},
    {"SECONDARY_SE_QUAD_XY", 2, 31, 8},
    {"SECONDARY_SW_QUAD_XY", 2, 32, 8},
    {"RMSE_XY", 1, 33, 3},
    {"IMAGE_SOURCE", 1, 34, 4},
    {"SOURCE_IMAGE_ID", 1, 35, 4},
    {"SOURCE_IMAGE_DATE", 3, 36, 5},
    {"SOURCE_DEM_DATE", 3, 37, 5},
    {"AGENCY", 1, 38, 4},
    {"PRODUCER", 1, 39, 4},
    {"PRODUCTION_SYSTEM", 1, 40, 4},
    {"COMPRESSION", 3, 41, 4},
    {"STANDARD_VERSION", 2, 42, 6},
    {"METADATA_DATE", 3, 43, 5},
    {"DATA_FILE_SIZE", 1, 44, 1},
    {"BYTE_COUNT", 1, 45, 1},
};

bool isTerminator(unsigned char c) { return c == '\n' || c == '\r'; }

// The C locale's white space, as a formatted scan skips it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skipSpace(const char* p)
{
    while (*p != '\0' && isSpace(*p))
        ++p;
    return p;
}

// A formatted scan's "%s" over the keyword: white space, then the token.
const char* skipToken(const char* p)
{
    p = skipSpace(p);
    while (*p != '\0' && !isSpace(*p))
        ++p;
    return p;
}

// Skips white space and a leading plus itself, because std::from_chars accepts neither. On success
// p moves past the number, so calls can be chained along a line; a missing or overflowing number
// gives false and leaves value as it was.
template <class T>
bool scanNumber(const char*& p, T& value)
{
    p = skipSpace(p);
    const char* begin = p;
    if constexpr (std::is_floating_point_v<T>) {
        if (*begin == '+')
            ++begin;
        const auto [end, error] = std::from_chars(begin, begin + std::strlen(begin), value);
        if (error != std::errc() || end == begin)
            return false;
        p = end;
    } else {
        if (*begin == '+' && begin[1] != '-')
            ++begin;
        // Stops at the first character that is not a digit, so "8*" gives 8 and the closing '*'
        // does no harm. Base 10 reads "08" as 8, not as octal. For an unsigned T a minus sign is a
        // failure.
        const auto [end, error] = std::from_chars(begin, begin + std::strlen(begin), value, 10);
        if (error != std::errc() || end == begin)
            return false;
        p = end;
    }
    return true;
}

// The range need not end in a NUL. Comparing lengths first keeps a mere prefix from passing as
// equal.
bool equals(const char* begin, const char* end, const char* text)
{
    const std::size_t n = std::strlen(text);
    return std::size_t(end - begin) == n && std::memcmp(begin, text, n) == 0;
}

// Expects year, month, day after the keyword and does not check their ranges. When a later number
// is missing, the earlier ones have already been written.
bool dateOf(const char* line, int& year, int& month, int& day)
{
    const char* p = skipToken(line);
    return scanNumber(p, year) && scanNumber(p, month) && scanNumber(p, day);
}

}  // namespace

namespace DoqText {

// Finds the first value after the keyword and returns it as a range inside line, without copying.
// A quoted value may contain spaces and ends at the closing quote; an unquoted one ends at the
// next space. An empty value, such as two adjacent quotes, gives false.
bool value(const char* line, const char*& begin, const char*& end)
{
    const char* p = std::strchr(line, ' ');
    if (p == nullptr)
        return false;
    while (*p == ' ')
        ++p;
    if (*p == '"') {
        begin = ++p;
        while (*p != '\0' && *p != '"')
            ++p;
    } else {
        begin = p;
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    end = p;
    // The '*' that closes the line is its terminator, not part of a value.
    if (end > begin && *end == '\0' && end[-1] == '*')
        --end;
    return end > begin;
}

}  // namespace DoqText

// Gives kWindow readable bytes at position, from the cache when it covers them all, otherwise
// after a refill starting at position. The pointer is into cache_ and holds only until the next
// refill. With fewer than kWindow bytes left in the file the call fails.
bool DoqKeywordHeader::windowAt(std::uint64_t position, const unsigned char*& window)
{
    if (cacheBytes_ > 0 && position >= cacheStart_ && position - cacheStart_ + kWindow <= std::uint64_t(cacheBytes_)) {
        window = cache_ + (position - cacheStart_);
        return true;
    }
    // Emptied before the seek, so that a failed seek cannot leave old bytes to be taken for
    // current ones.
    cacheBytes_ = 0;
    if (stream_ == nullptr || position > std::uint64_t(INT64_MAX) ||
        stream_->seek64(static_cast<long long>(position), Imgo::SeekableDataStreamInterface::FromStart) !=
            static_cast<long long>(position))
        return false;
    // Reads may come back short, so the block is filled until it is full or the stream gives
    // nothing more.
    while (cacheBytes_ < kCacheBytes) {
        int got = 0;
        stream_->read(kCacheBytes - cacheBytes_, cache_ + cacheBytes_, got);
        if (got <= 0)
            break;
        cacheBytes_ += got;
    }
    cacheStart_ = position;
    window = cache_;
    return cacheBytes_ >= kWindow;
}

// Copies one line up to and including its '*', adds a NUL and moves position to the next line. At
// most 79 characters plus the NUL are written, so text needs room for 80. On failure text is empty
// and position unchanged.
bool DoqKeywordHeader::readLine(std::uint64_t& position, char* text)
{
    text[0] = '\0';
    const unsigned char* window = nullptr;
    if (!windowAt(position, window))
        return false;
    int k;
    // The regular form is an 80-byte line: '*' at index 78 and its terminator at 79.
    if (window[78] == '*' && isTerminator(window[79])) {
        k = 78;
    } else if (window[0] == ' ') {
        // A line starting with a space may be shorter, so the '*' is searched backwards from index
        // 77. If none is found k stays 0 and the text is a single space, which keywordId takes as
        // blank.
        k = 0;
        for (int i = 77; i >= 0; --i) {
            if (window[i] == '*' && isTerminator(window[i + 1])) {
                k = i;
                break;
            }
        }
    } else {
        return false;
    }
    // Steps over the '*' and one terminator, then over further ones. A regular line ending in CR
    // LF has k = 78, so next starts at 80 and becomes 81. It is at least 2, so reading moves
    // forward.
    int next = k + 2;
    while (next < kWindow && isTerminator(window[next]))
        ++next;
    position += std::uint64_t(next);
    std::memcpy(text, window, std::size_t(k) + 1);
    text[k + 1] = '\0';
    return true;
}

int DoqKeywordHeader::keywordId(const char* text)
{
    if (text[0] == ' ')
        return kBlankLine;
    for (const Keyword& keyword : kKeywords)
        if (std::strncmp(text, keyword.text, std::strlen(keyword.text)) == 0)
            return keyword.id;
    return kUnknownLine;
}

// The four required keywords may come in different orders, but must precede the end line. Reaching
// the end line settles the result; running out of readable lines first gives false and leaves
// dataOffset_ alone.
bool DoqKeywordHeader::isValidHeader()
{
    bool seen[4] = {};
    std::uint64_t position = 0;
    char line[kLineBytes];
    while (readLine(position, line)) {
        switch (keywordId(line)) {
        case kBegin: seen[0] = true; break;
        case kRasterOrder: seen[1] = true; break;
        case kBitsPerPixel: seen[2] = true; break;
        case kSamplesAndLines: seen[3] = true; break;
        case kEnd:
            dataOffset_ = position;
            return seen[0] && seen[1] && seen[2] && seen[3];
        default: break;
        }
    }
    return false;
}

// Searches on from position and leaves it after the line found, so repeated calls walk through
// repeated keywords. The wanted id is tested before kEnd, so the end line itself can be looked
// for.
bool DoqKeywordHeader::nextLine(int id, std::uint64_t& position, char* text)
{
    while (readLine(position, text)) {
        const int found = keywordId(text);
        if (found == id)
            return true;
        if (found == kEnd)
            return false;
    }
    return false;
}

bool DoqKeywordHeader::findLine(int id, char* text)
{
    std::uint64_t position = 0;
    return nextLine(id, position, text);
}

bool DoqKeywordHeader::getText(int id, Imgo::StringBuffer& value)
{
    char line[kLineBytes];
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!findLine(id, line) || !DoqText::value(line, begin, end))
        return false;
    *const_cast<char*>(end) = '\0';
    // The length includes the NUL just written at end. Writing there is allowed because the range
    // lies in the local, non-const line.
    value.set(int(end - begin) + 1, reinterpret_cast<const unsigned char*>(begin), Imgo::StringBuffer::Ascii);
    return true;
}

bool DoqKeywordHeader::getInteger(int id, int& value)
{
    char line[kLineBytes];
    if (!findLine(id, line))
        return false;
    const char* p = skipToken(line);
    return scanNumber(p, value);
}

// When only the second number is missing, first has already been changed although the result is
// false.
bool DoqKeywordHeader::getIntegerPair(int id, int& first, int& second)
{
    char line[kLineBytes];
    if (!findLine(id, line))
        return false;
    const char* p = skipToken(line);
    return scanNumber(p, first) && scanNumber(p, second);
}

bool DoqKeywordHeader::getDate(int id, int& year, int& month, int& day)
{
    char line[kLineBytes];
    return findLine(id, line) && dateOf(line, year, month, day);
}

bool DoqKeywordHeader::getReal(int id, double& value)
{
    char line[kLineBytes];
    if (!findLine(id, line))
        return false;
    const char* p = skipToken(line);
    return scanNumber(p, value);
}

bool DoqKeywordHeader::getRealPair(int id, double& x, double& y)
{
    char line[kLineBytes];
    if (!findLine(id, line))
        return false;
    const char* p = skipToken(line);
    return scanNumber(p, x) && scanNumber(p, y);
}

// The sign belongs to the degrees: minutes is unsigned, so a minus before it makes the scan fail.
bool DoqKeywordHeader::getDegreesMinutesSeconds(int id, int& degrees, unsigned& minutes, double& seconds)
{
    char line[kLineBytes];
    if (!findLine(id, line))
        return false;
    const char* p = skipToken(line);
    return scanNumber(p, degrees) && scanNumber(p, minutes) && scanNumber(p, seconds);
}

// Counts lines up to the end line, whether or not they carry a value. No line at all gives false
// with count 0.
bool DoqKeywordHeader::countKeyword(int id, int& count)
{
    count = 0;
    std::uint64_t position = 0;
    char line[kLineBytes];
    while (nextLine(id, position, line))
        ++count;
    return count > 0;
}

// Succeeds only when the number of lines with a value is exactly count; extra ones are still
// counted, though not stored. The caller owns the new buffers, including those already stored when
// the result is false.
bool DoqKeywordHeader::getTextList(int id, Imgo::StringBuffer** items, int count)
{
    if (count == 0)
        return true;
    if (count < 0 || items == nullptr)
        return false;
    int found = 0;
    std::uint64_t position = 0;
    char line[kLineBytes];
    while (nextLine(id, position, line)) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!DoqText::value(line, begin, end))
            continue;
        if (found < count) {
            *const_cast<char*>(end) = '\0';
            items[found] = new (std::nothrow)
                Imgo::StringBuffer(int(end - begin) + 1, reinterpret_cast<const unsigned char*>(begin),
                                   Imgo::StringBuffer::Ascii);
            if (items[found] == nullptr)
                return false;
        }
        ++found;
    }
    return found == count;
}

// triples needs room for 3 * count ints; entry 2 goes to elements 6, 7 and 8. Unlike getTextList
// it stops after count lines, so further ones do not matter, and a malformed date ends the search
// with false.
bool DoqKeywordHeader::getDateList(int id, int* triples, int count)
{
    if (count == 0)
        return true;
    if (count < 0 || triples == nullptr)
        return false;
    int found = 0;
    std::uint64_t position = 0;
    char line[kLineBytes];
    while (found < count && nextLine(id, position, line)) {
        int* out = triples + 3 * found;
        if (!dateOf(line, out[0], out[1], out[2]))
            break;
        ++found;
    }
    return found == count;
}

// Both "SINGLE FILE" and "BIP" give 1, the one organization the RGB row iterator is made for. The
// match is exact and case-sensitive; other values give false with 0.
bool DoqKeywordHeader::getBandOrganization(int& organization)
{
    organization = 0;
    char line[kLineBytes];
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!findLine(kBandOrganization, line) || !DoqText::value(line, begin, end))
        return false;
    if (equals(begin, end, "SINGLE FILE") || equals(begin, end, "BIP"))
        organization = 1;
    else if (equals(begin, end, "BIL"))
        organization = 2;
    else if (equals(begin, end, "BSQ"))
        organization = 3;
    return organization != 0;
}

// Each band has its own line, so the bits are collected over all of them: red, green and blue give
// 2 | 4 | 8 = 14 in whatever order they come. Unknown names add nothing, and a repeated one does
// not change the sum.
bool DoqKeywordHeader::getBandContent(int& content)
{
    content = 0;
    std::uint64_t position = 0;
    char line[kLineBytes];
    while (nextLine(kBandContent, position, line)) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!DoqText::value(line, begin, end))
            continue;
        if (equals(begin, end, "BLACK&WHITE"))
            content |= 1;
        else if (equals(begin, end, "RED"))
            content |= 2;
        else if (equals(begin, end, "GREEN"))
            content |= 4;
        else if (equals(begin, end, "BLUE"))
            content |= 8;
    }
    return content != 0;
}
