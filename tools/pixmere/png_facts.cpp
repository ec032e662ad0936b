// The PNG chunk walk of the example host (see png_facts.h).
#include "png_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PixmereTool {

namespace {

// Beyond this many chunks the rest of a file is not looked at.
constexpr int kMaxChunks = 100000;
// Keywords listed in a warning.
constexpr std::size_t kMaxKeywords = 4;

// The text keywords the PNG reader knows; every other one is read as a Title.
const char* const kKnownKeywords[] = {"Title",   "Author",     "Description", "Copyright", "Creation Time",
                                      "Software", "Disclaimer", "Warning",     "Source",    "Comment"};

// The casts come before the shifts because a byte promotes to int, where 0x89 << 24 would not fit.
// The bytes 00 00 00 0D give 13.
std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The CRC that PNG stores, computed bit by bit without a table; it is run only over the 17 type
// and data bytes of IHDR.
std::uint32_t crc32(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Fills the whole buffer or fails. pread may return less than asked, hence the loop, and it leaves
// the descriptor's position alone. The end of the file and a read error look the same to the
// caller.
bool readAt(int fd, unsigned char* buffer, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// A keyword as it can be shown on one line: Latin-1 letters as UTF-8, others escaped.
std::string shownKeyword(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        // Quotes and backslashes are escaped along with control characters because narrowings puts
        // the keywords between quotes.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else if (c >= 0xA0) {
            // Latin-1 codes equal the Unicode ones, so two UTF-8 bytes are enough: 0xE9 becomes
            // 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The keyword has no terminating zero, so lengths are compared before the bytes. Letter case
// counts: "title" is not known and would be listed.
bool isKnownKeyword(const unsigned char* bytes, std::size_t count)
{
    for (const char* known : kKnownKeywords)
        if (std::strlen(known) == count && std::memcmp(known, bytes, count) == 0)
            return true;
    return false;
}

// The type bytes come straight from the file and may be named in a message before they are known
// to be letters, so they are escaped like keywords.
std::string chunkName(const unsigned char* type)
{
    return shownKeyword(type, 4);
}

}  // namespace

// Walks from chunk to chunk by the declared lengths, skipping the data. Damage ends the walk but
// keeps the facts found up to there, so a result can hold both.
PngFacts scanPng(const std::string& path)
{
    PngFacts facts;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the
    // regular file test below then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return facts;
    struct stat status {};
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char signature[8];
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !readAt(fd, signature, 8, 0) ||
        std::memcmp(signature, kSignature, 8) != 0) {
        ::close(fd);
        return facts;
    }
    facts.isPng = true;
    const std::uint64_t size = std::uint64_t(status.st_size);
    // Offset of the current chunk's length field; the first chunk follows the eight signature
    // bytes.
    std::uint64_t at = 8;
    for (int index = 0; index < kMaxChunks; ++index) {
        unsigned char head[8];
        // An IEND chunk leaves the loop, so running out of bytes here means that none was seen.
        // One to seven stray bytes count as the end too.
        if (!readAt(fd, head, 8, at)) {
            facts.damage = index == 0 ? "the file ends after the signature" : "the file ends without an IEND chunk";
            break;
        }
        const std::uint32_t length = bigEndian32(head);
        const unsigned char* type = head + 4;
        const std::string name = chunkName(type);
        // PNG limits a chunk's length to 2^31 - 1 bytes.
        if (length > 0x7FFFFFFFu) {
            facts.damage = "chunk " + std::to_string(index) + " (" + name + ") declares a length of " +
                           std::to_string(length) + " bytes";
            break;
        }
        if (!std::all_of(type, type + 4, [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
            facts.damage = "chunk " + std::to_string(index) + " has no valid chunk type";
            break;
        }
        if (index == 0 && std::memcmp(type, "IHDR", 4) != 0) {
            facts.damage = "the first chunk is " + name + ", not the IHDR header";
            break;
        }
        // Length, type and checksum take four bytes each around the data: IHDR at 8 with 13 bytes
        // of data ends at 33. The sum is 64 bits wide, so a large declared length cannot wrap.
        const std::uint64_t end = at + 12 + length;
        // A later chunk that is cut off is still examined below, since its keyword may be present,
        // and the walk stops after it. A cut-off IHDR stops at once.
        if (end > size) {
            facts.damage = "the file ends inside the " + name + " chunk";
            if (index == 0)
                break;
        }
        if (index == 0) {
            // Type, 13 data bytes and checksum, read from just after the length field.
            unsigned char header[4 + 13 + 4];
            if (length != 13) {
                facts.damage = "the IHDR header is " + std::to_string(length) + " bytes long, not 13";
                break;
            }
            if (!readAt(fd, header, sizeof header, at + 4)) {
                facts.damage = "the file ends inside the IHDR chunk";
                break;
            }
            // PNG's checksum covers the type and the data but not the length, hence 17 bytes.
            if (crc32(header, 17) != bigEndian32(header + 17)) {
                facts.damage = "the IHDR header's checksum is wrong";
                break;
            }
            // The data starts with width and height, four bytes each, so the bit depth is data
            // byte 8 and the colour type byte 9. If any check above fails, the defaults 0 and -1
            // remain.
            facts.bitDepth = header[4 + 8];
            facts.colorType = header[4 + 9];
        } else if (std::memcmp(type, "iTXt", 4) == 0) {
            facts.hasInternationalText = true;
        } else if (std::memcmp(type, "iCCP", 4) == 0) {
            facts.hasColorProfile = true;
        } else if (std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0) {
            // The keyword is 1 to 79 bytes before a zero byte.
            unsigned char keyword[80];
            const std::size_t wanted = std::min<std::size_t>(length, sizeof keyword);
            if (wanted > 0 && readAt(fd, keyword, wanted, at + 8)) {
                // Without a zero byte the count is everything read, at most 80 bytes.
                const std::size_t count = std::size_t(std::find(keyword, keyword + wanted, 0) - keyword);
                if (!isKnownKeyword(keyword, count)) {
                    const std::string shown = shownKeyword(keyword, count);
                    // A keyword used by several chunks is listed once, compared in its shown form.
                    if (std::find(facts.otherKeywords.begin(), facts.otherKeywords.end(), shown) ==
                        facts.otherKeywords.end())
                        facts.otherKeywords.push_back(shown);
                }
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (end > size)
            break;
        at = end;
    }
    ::close(fd);
    return facts;
}

std::vector<std::string> narrowings(const PngFacts& facts)
{
    std::vector<std::string> out;
    if (!facts.isPng)
        return out;
    if (facts.bitDepth == 16)
        out.push_back("its 16-bit samples are read as 8-bit (the high bytes)");
    // At most kMaxKeywords are quoted and the rest counted: six keywords give four in quotes, then
    // "and 2 more are read as Title".
    if (!facts.otherKeywords.empty()) {
        std::string clause = facts.otherKeywords.size() == 1 ? "its text keyword" : "its text keywords";
        for (std::size_t i = 0; i < facts.otherKeywords.size() && i < kMaxKeywords; ++i)
            clause += (i == 0 ? " \"" : ", \"") + facts.otherKeywords[i] + "\"";
        if (facts.otherKeywords.size() > kMaxKeywords)
            clause += " and " + std::to_string(facts.otherKeywords.size() - kMaxKeywords) + " more";
        clause += facts.otherKeywords.size() == 1 ? " is read as Title" : " are read as Title";
        out.push_back(clause);
    }
    if (facts.hasInternationalText && facts.hasColorProfile)
        out.push_back("its iTXt text and iCCP colour profile are not read");
    else if (facts.hasInternationalText)
        out.push_back("its iTXt text is not read");
    else if (facts.hasColorProfile)
        out.push_back("its iCCP colour profile is not read");
    return out;
}

}  // namespace PixmereTool
