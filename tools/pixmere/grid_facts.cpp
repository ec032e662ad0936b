// The checks the two grid codecs make before they recognise a file, told in words.
#include "grid_facts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace PixmereTool {

namespace {

// Only the ASCII letters change, so the result does not depend on the locale, and the bytes of a
// UTF-8 name pass through as they are.
char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The loop indexes both texts with one counter, so unequal lengths have to be ruled out first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

// As the ASCII grid codec finds a key: the first token that is the key or a leading part
// of it, without regard to case; its value is the next token.
// The value token after a key: the first token that is the key or a leading part of it,
// without regard to case, as the ASCII grid codec finds keys. Empty when there is none.
std::string_view valueOf(const std::vector<std::string_view>& tokens, std::string_view key)
{
    // With the tokens ncols 4 nrows 3, the key nrows fails on the first two tokens, matches the
    // third and yields "3". The first match ends the search: if it is the last token the answer is
    // empty, even though the key itself is there.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token.size() <= key.size() && sameIgnoringCase(token, key.substr(0, token.size())))
            return i + 1 < tokens.size() ? tokens[i + 1] : std::string_view();
    }
    return {};
}

// Tokens are never empty, since readHead splits on runs of blanks, so an empty value can only mean
// that the key or its value is absent.
bool hasValue(const std::vector<std::string_view>& tokens, std::string_view key)
{
    return !valueOf(tokens, key).empty();
}

// The first 1024 bytes of a file (up to a NUL byte) and their tokens.
struct Head {
    char bytes[1024];
    // Counts all the bytes read, including those after a NUL byte.
    std::size_t size = 0;
    // These are views into bytes above, so a Head is filled in place and handed on by reference;
    // the tokens of a copy would still point into the first one.
    std::vector<std::string_view> tokens;
};

bool readHead(const std::string& path, Head& head)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    head.size = std::fread(head.bytes, 1, sizeof head.bytes, file);
    std::fclose(file);
    std::string_view text(head.bytes, head.size);
    // Without a NUL byte find gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\0'));
    for (std::size_t i = 0; i < text.size();) {
        i = text.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos)
            break;
        // The last token may have no blank after it; find_first_of then gives npos, and the
        // minimum brings that back to the end of the text. A token that crosses byte 1024 is kept
        // as far as it was read.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", i), text.size());
        head.tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return true;
}

// An empty answer has two meanings, a file that is no such grid and a grid that passes, so
// asciiGridDamage has to look at the keys again.
std::string asciiGridCheck(const std::string& path)
{
    Head head;
    if (!readHead(path, head))
        return {};
    const std::vector<std::string_view>& tokens = head.tokens;
    const std::size_t got = head.size;
    // A reference to the array and not a pointer, so that sizeof below still gives 1024.
    const char (&headBytes)[1024] = head.bytes;
    static const char* const kKeys[] = {"ncols",     "nrows",     "xllcorner", "yllcorner",
                                        "xllcenter", "yllcenter", "cellsize"};
    bool looksLikeGrid = false;
    // The first token must be a whole key here; the leading parts that valueOf accepts do not
    // count.
    for (const char* key : kKeys)
        looksLikeGrid = looksLikeGrid || (!tokens.empty() && sameIgnoringCase(tokens.front(), key));
    if (!looksLikeGrid)
        return {};
    // With neither nrows nor cellsize present this becomes "nrows or cellsize".
    std::string missing;
    for (const char* key : {"ncols", "nrows", "cellsize"})
        if (!hasValue(tokens, key))
            missing += std::string(missing.empty() ? "" : " or ") + key;
    // Only a completely filled buffer can have left header text unread, so the limit is mentioned
    // only then.
    const std::string where = got == sizeof headBytes ? " in its first 1024 bytes" : "";
    if (!missing.empty())
        return "an Arc/Info ASCII grid whose header has no " + missing + where;
    // Both halves must be of the same kind: an xllcorner with a yllcenter makes no pair.
    const bool corner = hasValue(tokens, "xllcorner") && hasValue(tokens, "yllcorner");
    const bool centre = hasValue(tokens, "xllcenter") && hasValue(tokens, "yllcenter");
    if (!corner && !centre)
        return "an Arc/Info ASCII grid whose header has neither an xllcorner/yllcorner nor an xllcenter/yllcenter "
               "pair" + where;
    return {};
}

// Reading stops at the first character that is no digit, so "12.5" gives 12 and "abc" gives 0. The
// bound of 2^40 is tested before each digit, which keeps the product far inside a long long while
// oversized dimensions stay large enough to be refused later.
long long headerNumber(std::string_view text)
{
    long long value = 0;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (1LL << 40); ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// A coverage file by its name, or the folder's entry that differs from it only in case.
std::filesystem::path coverageFile(const std::filesystem::path& folder, const char* name)
{
    // The overloads that take an error code are used throughout, so a folder that cannot be read
    // ends in the plain name below and not in an exception.
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error))
        return folder / name;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (sameIgnoringCase(it->path().filename().string(), name))
            return it->path();
    return folder / name;
}

std::string binaryGridCheck(const std::string& path)
{
    std::error_code error;
    std::filesystem::path folder(path);
    const std::string name = folder.filename().string();
    // The name must have something before the suffix, hence more than 4 characters.
    const bool adf = name.size() > 4 && sameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".adf");
    // A bare "hdr.adf" has an empty parent path, which stands for the current folder. A path that
    // does not end in .adf counts as a coverage only if it is a folder holding hdr.adf.
    if (adf)
        folder = folder.parent_path().empty() ? std::filesystem::path(".") : folder.parent_path();
    else if (!std::filesystem::is_directory(folder, error) ||
             !std::filesystem::exists(coverageFile(folder, "hdr.adf"), error))
        return {};
    static const unsigned char kHeaderMagic[8] = {'G', 'R', 'I', 'D', '1', '.', '2', 0};
    static const unsigned char kTileMagic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
    // need is both the number of bytes read and the least a file must have. Where magic is null
    // only that length is checked.
    const struct {
        const char* name;
        const unsigned char* magic;
        std::size_t magicSize;
        std::size_t need;
        const char* says;
    } kFiles[] = {
        {"hdr.adf", kHeaderMagic, 8, 8, "does not begin with GRID1.2 and a zero byte"},
        {"dblbnd.adf", nullptr, 0, 32, "is shorter than its 32 bytes of bounds"},
        {"sta.adf", nullptr, 0, 32, "is shorter than its 32 bytes of statistics"},
        {"w001001.adf", kTileMagic, 6, 8, "does not begin with the grid file signature"},
        {"w001001x.adf", kTileMagic, 6, 8, "does not begin with the grid file signature"},
    };
    // The files are tried in table order and the first that fails is the one reported.
    for (const auto& k : kFiles) {
        const std::filesystem::path file = coverageFile(folder, k.name);
        std::FILE* stream = std::fopen(file.c_str(), "rb");
        if (stream == nullptr)
            return "an Arc/Info binary grid coverage without a readable " + std::string(k.name);
        // Sized for the largest need in the table, so a row that needs more must enlarge this too.
        unsigned char bytes[32] = {};
        const std::size_t got = std::fread(bytes, 1, k.need, stream);
        std::fclose(stream);
        // The length is tested first, so memcmp sees only bytes that were really read; no
        // magicSize exceeds its need.
        if (got < k.need || (k.magic != nullptr && std::memcmp(bytes, k.magic, k.magicSize) != 0))
            return "an Arc/Info binary grid coverage whose " + std::string(k.name) + " " + k.says;
    }
    return {};
}

}  // namespace

std::string asciiGridDamage(const std::string& path)
{
    Head head;
    // A fault in the header is left to gridLookAlike; only a header that passes is followed into
    // its cells.
    if (!readHead(path, head) || !asciiGridCheck(path).empty())
        return {};
    const std::vector<std::string_view>& tokens = head.tokens;
    if (!hasValue(tokens, "ncols") || !hasValue(tokens, "nrows") || !hasValue(tokens, "cellsize"))
        return {};
    const long long columns = headerNumber(valueOf(tokens, "ncols"));
    const long long rows = headerNumber(valueOf(tokens, "nrows"));
    if (columns < 1)
        return "ncols is " + std::to_string(columns);
    if (rows < 1)
        return "nrows is " + std::to_string(rows);
    // The column limit is 536870911, so four bytes per column still fit a signed 32-bit number.
    // Together the limits keep columns times rows below 2^60, and the product further down cannot
    // overflow.
    if (columns > 0x7fffffff / 4 || rows > 0x7fffffff)
        return "the grid of " + std::to_string(columns) + " x " + std::to_string(rows) + " cells is too large";
    if (hasValue(tokens, "xllcorner") && hasValue(tokens, "yllcorner") && hasValue(tokens, "xllcenter") &&
        hasValue(tokens, "yllcenter"))
        return "its header has both an xllcorner/yllcorner and an xllcenter/yllcenter pair";

    // The cells start at the first line that does not begin with a letter.
    const std::string_view all(head.bytes, head.size);
    // The head was read in binary from offset 0, so an index into this text is also an offset in
    // the file.
    const std::string_view text = all.substr(0, all.find('\0'));
    std::size_t start = 0;
    // The loop looks two bytes back and so begins at 2, which leaves 0 free to mean that no start
    // was found. In "ncols 2" with a newline and "1 2" after it, the newline is at 7 and start
    // becomes 8.
    for (std::size_t i = 2; i < text.size() && start == 0; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if ((text[i - 1] == '\n' || text[i - 2] == '\n') && !letter)
            start = i;
    }
    if (start == 0)
        return "no line of cells follows its header";

    const std::string_view nodata = valueOf(tokens, "NODATA_value");
    // Without a NODATA_value the first token stands in, normally a header key, which no numeric
    // cell equals.
    const std::string voidText(nodata.empty() ? tokens.front() : nodata);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fseek(file, long(start), SEEK_SET) != 0) {
        if (file != nullptr)
            std::fclose(file);
        return {};
    }
    const unsigned long long cells = (unsigned long long)columns * (unsigned long long)rows;
    unsigned long long count = 0;
    bool allVoid = true;
    std::string value;
    bool tooLong = false;
    // The end of the file closes a value just as a blank does, so a last cell without a newline is
    // counted. Reading stops at the expected number of cells, and what follows them is not looked
    // at.
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (c == EOF || space) {
            if (!value.empty()) {
                // The comparison is by text: with a no-data value of -9999, a cell written -9999.0
                // is not void.
                allVoid = allVoid && value == voidText;
                ++count;
                value.clear();
            }
            if (c == EOF || count == cells)
                break;
            continue;
        }
        // A value of 498 characters passes; the 499th ends the loop, which also bounds the memory
        // a file without blanks can take.
        if (value.size() == 498) {
            tooLong = true;
            break;
        }
        value.push_back(char(c));
    }
    std::fclose(file);
    if (tooLong)
        return "the value after cell " + std::to_string(count) + " is longer than 498 characters";
    if (count < cells) {
        // With 10 columns, 35 cells make 3 complete rows, "after row 3"; 7 cells make none, so row
        // 1 is named.
        const unsigned long long complete = count / (unsigned long long)columns;
        return complete == 0 ? "the data ends in row 1 of " + std::to_string(rows)
                             : "the data ends after row " + std::to_string(complete) + " of " + std::to_string(rows);
    }
    // At least one cell has been compared by now, since columns and rows are both 1 or more and
    // the count is complete.
    if (allVoid)
        return "every cell is the no-data value " + voidText;
    return {};
}

std::string gridLookAlike(const std::string& path)
{
    // A path can be a folder, so the coverage is tried first; an empty answer there hands the path
    // to the text check.
    const std::string binary = binaryGridCheck(path);
    return binary.empty() ? asciiGridCheck(path) : binary;
}

}  // namespace PixmereTool
