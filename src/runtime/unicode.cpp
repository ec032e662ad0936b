// UTF-8 / UTF-16 conversion of plain strings and of file names, with no other
// dependency (the resource library links it on its own).
#include "runtime/unicode.h"

namespace Imgo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A file-name byte that UTF-8 cannot read is kept as this + byte.
constexpr char32_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at s (n > 0 bytes left) and its
// code point in c; 0 when the bytes there are none (a stray continuation byte or
// bad lead, a bad or missing continuation, an overlong form, a surrogate, a value
// past U+10FFFF).
size_t wellFormedSequence(const unsigned char* s, size_t n, char32_t& c)
{
    const unsigned char b = s[0];
    size_t length;
    char32_t least;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        length = 2;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        length = 3;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (length > n)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 | (c >> 10)));
        out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    }
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char32_t c;
        const size_t length = wellFormedSequence(s + i, n - i, c);
        appendUtf16(out, length != 0 ? c : kReplacement);
        i += length != 0 ? length : 1;
    }
    return out;
}

std::u16string fileNameToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        char32_t c;
        const size_t length = wellFormedSequence(s + i, n - i, c);
        if (length != 0) {
            appendUtf16(out, c);
            i += length;
        } else {
            // Never an ASCII byte: those are always well formed.
            out.push_back(char16_t(kEscapeBase + s[i]));
            ++i;
        }
    }
    return out;
}

std::string utf16ToFileName(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out.push_back(char(c - kEscapeBase));
            continue;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace Imgo
