// Conversions between StringBuffer texts of any character type and std strings.
#include "runtime/text_encoding.h"

#include <cstring>

namespace Imgo {

// Converts StringBuffer texts to std strings and back, with the buffer's character type choosing
// the route. Utf16 and TwoByte data is read as little-endian byte pairs, and every other type is
// taken as UTF-8 bytes. The readers stop at the first zero unit or at the end of the data, so a
// missing terminator does no harm, while both makers append one.
std::u16string toUtf16(const StringBuffer& text)
{
    const unsigned char* d = text.data();
    const int n = text.numDataBytes();
    if (d == nullptr || n <= 0)
        return {};
    if (text.type() == StringBuffer::Utf16 || text.type() == StringBuffer::TwoByte) {
        std::u16string out;
        // An odd last byte is no whole unit and is dropped: 5 data bytes give the units at 0 and
        // 2.
        for (int i = 0; i + 1 < n; i += 2) {
            const char16_t unit = char16_t(d[i] | (d[i + 1] << 8));
            if (unit == 0)
                break;
            out.push_back(unit);
        }
        return out;
    }
    const void* zero = std::memchr(d, 0, size_t(n));
    const size_t len = zero ? size_t(static_cast<const unsigned char*>(zero) - d) : size_t(n);
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(d), len));
}

std::string toUtf8(const StringBuffer& text)
{
    const unsigned char* d = text.data();
    const int n = text.numDataBytes();
    if (d == nullptr || n <= 0)
        return {};
    if (text.type() == StringBuffer::Utf16 || text.type() == StringBuffer::TwoByte)
        return utf16ToUtf8(toUtf16(text));
    const void* zero = std::memchr(d, 0, size_t(n));
    const size_t len = zero ? size_t(static_cast<const unsigned char*>(zero) - d) : size_t(n);
    return std::string(reinterpret_cast<const char*>(d), len);
}

std::string toFileName(const StringBuffer& path)
{
    // toUtf8 would turn a lone U+DC80 into U+FFFD and so name another file; this way it becomes
    // byte 0x80 again.
    if (path.type() == StringBuffer::Utf16 || path.type() == StringBuffer::TwoByte)
        return utf16ToFileName(toUtf16(path));
    return toUtf8(path);
}

StringBuffer makeStringBuffer(std::u16string_view text)
{
    // Little-endian units with a zero unit at the end.
    std::string bytes;
    bytes.reserve(2 * text.size() + 2);
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return StringBuffer(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), StringBuffer::Utf16);
}

StringBuffer makeStringBuffer(std::string_view utf8, StringBuffer::CharacterType type)
{
    if (type == StringBuffer::Utf16 || type == StringBuffer::TwoByte) {
        StringBuffer wide = makeStringBuffer(utf8ToUtf16(utf8));
        // TwoByte text has the same bytes as Utf16 text; only the type tag differs.
        if (type == StringBuffer::TwoByte)
            wide.set(wide.numDataBytes(), wide.data(), StringBuffer::TwoByte);
        return wide;
    }
    std::string bytes(utf8);
    // The terminator counts in the buffer's size: "ab" makes 3 data bytes.
    bytes.push_back(0);
    return StringBuffer(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), type);
}

}  // namespace Imgo
