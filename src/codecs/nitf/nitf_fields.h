// Bounded readers of the fixed-width text fields of NITF headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NitfFields {

// A field of a buffer; `ok` turns false once a read passes the end, and the read gives "".
struct Reader {
    const unsigned char* data;
    std::size_t size;
    bool ok = true;

    bool fits(std::size_t start, std::size_t width)
    {
        if (start > size || width > size - start) {
            ok = false;
            return false;
        }
        return true;
    }
    std::string raw(std::size_t start, std::size_t width)
    {
        if (!fits(start, width))
            return {};
        return std::string(reinterpret_cast<const char*>(data + start), width);
    }
    std::string trimmed(std::size_t start, std::size_t width)
    {
        std::string s = raw(start, width);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
            s.pop_back();
        return s;
    }
    // Optional blanks and sign, then the leading digits; 0 when there are none.
    std::int64_t number(std::size_t start, std::size_t width)
    {
        const std::string s = raw(start, width);
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ')
            ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';
        std::int64_t value = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            value = value * 10 + (s[i] - '0');
        return negative ? -value : value;
    }
};

inline bool equalsNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

inline std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t bigEndian16(const unsigned char* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

}  // namespace NitfFields
