// FormatString's inserts and the path, comparison and matching routines of the side files.
// Formatting is our own (never the C library's printf): the template comes from resource
// texts, and numbers must not follow the process locale.
#include "codec/format_string.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "runtime/text_encoding.h"

using Imgo::StringBuffer;
using Imgo::WideChar;

namespace {

// Longest insert accepted, counted from its '%' to the closing '!'; "%1!5d!" counts 6.
constexpr std::size_t kMaxInsertChars = 128;
constexpr int kMaxFieldChars = 127;  // width, precision and a formatted number

// One parsed printf-style conversion. A precision of -1 means none was given, which differs from
// 0: zero cuts a text to nothing and prints the number 0 without digits.
struct Conversion {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1;
    char16_t kind = 0;
};

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A decimal field of the format; false when it exceeds kMaxFieldChars.
bool readField(const std::u16string& format, std::size_t& at, int& value)
{
    value = 0;
    while (at < format.size() && isDigit(format[at])) {
        value = value * 10 + (format[at] - u'0');
        // Testing after each digit also keeps a long run of digits from overflowing the int.
        // Without any digit the field is 0, so "%.d" has precision 0.
        if (value > kMaxFieldChars)
            return false;
        ++at;
    }
    return true;
}

// Reads flags, width, precision, length modifiers and the conversion letter in that order.
// "%-8.3s" gives leftAlign, width 8, precision 3 and kind 's'. The letter itself is judged later
// by formatText or formatNumber.
std::optional<Conversion> parseConversion(const std::u16string& format)
{
    Conversion c;
    std::size_t at = 1;  // past the '%'
    for (; at < format.size(); ++at) {
        char16_t f = format[at];
        if (f == u'-')
            c.leftAlign = true;
        else if (f == u'+')
            c.plusSign = true;
        else if (f == u' ')
            c.spaceSign = true;
        else if (f == u'#')
            c.alternate = true;
        else if (f == u'0')
            c.zeroPad = true;
        else
            break;
    }
    if (!readField(format, at, c.width))
        return std::nullopt;
    if (at < format.size() && format[at] == u'.') {
        ++at;
        if (!readField(format, at, c.precision))
            return std::nullopt;
    }
    // Length modifiers say nothing here: the value's own type decides.
    while (at < format.size() && std::u16string_view(u"hlLqjztwI").find(format[at]) != std::u16string_view::npos) {
        ++at;
        while (format[at - 1] == u'I' && at < format.size() && isDigit(format[at]))
            ++at;
    }
    // Exactly one character must remain, the conversion letter. This refuses both "%5", which has
    // none, and "%dx", which has one too many.
    if (at + 1 != format.size())
        return std::nullopt;
    c.kind = format[at];
    return c;
}

// Fills with spaces up to the width; a longer body is left whole.
std::u16string pad(const Conversion& c, std::u16string body)
{
    if (static_cast<int>(body.size()) < c.width) {
        std::u16string fill(static_cast<std::size_t>(c.width) - body.size(), u' ');
        body = c.leftAlign ? body + fill : fill + body;
    }
    return body;
}

std::optional<std::u16string> formatText(const Conversion& c, const std::u16string& value)
{
    if (c.kind != u's' && c.kind != u'S')
        return std::nullopt;
    std::u16string body = value;
    // Precision is an upper limit for text: "%.3s" turns "abcdef" into "abc". For numbers it is a
    // minimum count of digits instead.
    if (c.precision >= 0 && static_cast<int>(body.size()) > c.precision)
        body.resize(static_cast<std::size_t>(c.precision));
    return pad(c, std::move(body));
}

// Builds the number in the order printf rules require: digits, precision zeros, prefix, zero
// padding, then spaces. Each step depends on the length left by the one before.
std::optional<std::u16string> formatNumber(const Conversion& c, unsigned value)
{
    int base = 10;
    bool isSigned = false;
    bool upper = false;
    switch (c.kind) {
    case u'd':
    case u'i':
        isSigned = true;
        break;
    case u'u':
        break;
    case u'x':
        base = 16;
        break;
    case u'X':
        base = 16;
        upper = true;
        break;
    case u'o':
        base = 8;
        break;
    default:
        return std::nullopt;
    }
    std::string sign;
    unsigned long long magnitude = value;
    if (isSigned) {
        // The signed kinds reinterpret the 32 bits, so 4294967295 prints as -1. Widening to long
        // long before negating keeps the smallest int from overflowing.
        long long signedValue = static_cast<int>(value);
        magnitude = static_cast<unsigned long long>(signedValue < 0 ? -signedValue : signedValue);
        if (signedValue < 0)
            sign = "-";
        else if (c.plusSign)
            sign = "+";
        else if (c.spaceSign)
            sign = " ";
    }
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof(digits), magnitude, base).ptr;
    std::string number(digits, end);
    if (upper)
        for (char& d : number)
            if (d >= 'a' && d <= 'f')
                d = static_cast<char>(d - 'a' + 'A');
    if (c.precision == 0 && value == 0)
        number.clear();
    // The sign is kept apart and does not count toward the precision: -42 with "%.5d" becomes
    // "-00042".
    if (c.precision > static_cast<int>(number.size()))
        number.insert(0, static_cast<std::size_t>(c.precision) - number.size(), '0');
    std::string prefix = sign;
    if (c.alternate && value != 0 && base == 16)
        prefix += upper ? "0X" : "0x";
    // Must follow the precision step, whose zeros may already supply the leading 0: 8 with "%#.3o"
    // is "010" and gets no further one.
    if (c.alternate && base == 8 && (number.empty() || number[0] != '0'))
        number.insert(0, 1, '0');
    // Zeros go between prefix and digits, so 255 with "%#06x" becomes "0x00ff". An explicit
    // precision or left alignment switches this off and pad uses spaces.
    if (c.zeroPad && !c.leftAlign && c.precision < 0) {
        int used = static_cast<int>(prefix.size() + number.size());
        if (used < c.width)
            number.insert(0, static_cast<std::size_t>(c.width - used), '0');
    }
    std::string all = prefix + number;
    std::u16string body(all.begin(), all.end());
    body = pad(c, std::move(body));
    // Width and precision are at most 127 each, but a sign can still push the result over:
    // "%.127d" of a negative number has 128 characters and is refused.
    if (static_cast<int>(body.size()) > kMaxFieldChars)
        return std::nullopt;
    return body;
}

std::size_t wideLength(const WideChar* text)
{
    std::size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

}  // namespace

// An empty text counts as holding none: the result is false and the inserts and getText fail until
// another text is set.
bool FormatString::setText(const StringBuffer& text)
{
    text_ = Imgo::toUtf16(text);
    held_ = !text_.empty();
    return held_;
}

bool FormatString::getText(StringBuffer& out) const
{
    if (!held_)
        return false;
    out = Imgo::makeStringBuffer(text_);
    return true;
}

// Locates the first insert numbered n and describes it for the two insert methods. In "%1!5d!" the
// length is 6 and the format becomes "%5d"; a plain "%1" is marked bare with format "%s". False
// leaves text_ as it was, though insert may be partly filled.
bool FormatString::findInsert(int n, Insert& insert) const
{
    if (!held_ || n < 0)
        return false;
    const std::u16string marker = u"%" + [n] {
        std::string d = std::to_string(n);
        return std::u16string(d.begin(), d.end());
    }();
    // "%1" must not be taken from "%10".
    std::size_t at = text_.find(marker);
    // A match followed by another digit belongs to a larger number, so the search goes on: in "%10
    // of %1" insert 1 is found at index 7.
    while (at != std::u16string::npos && at + marker.size() < text_.size() && isDigit(text_[at + marker.size()]))
        at = text_.find(marker, at + 1);
    if (at == std::u16string::npos)
        return false;
    std::size_t after = at + marker.size();
    insert.position = at;
    if (after < text_.size() && text_[after] == u'!') {
        std::size_t close = text_.find(u'!', after + 1);
        if (close == std::u16string::npos)
            return false;
        insert.length = close + 1 - at;
        insert.format = u"%" + text_.substr(after + 1, close - after - 1);
        insert.bare = false;
    } else {
        insert.length = marker.size();
        insert.format = u"%s";
        insert.bare = true;
    }
    return insert.length <= kMaxInsertChars;
}

// The insert's position and length hold only for the text they were found in, so each insertion
// searches anew. Putting an empty value into a text that is just "%1" leaves nothing, and the
// object then counts as holding no text.
void FormatString::replace(const Insert& insert, const std::u16string& value)
{
    text_.replace(insert.position, insert.length, value);
    held_ = !text_.empty();
}

// Replaces one occurrence per call. Everything that can fail happens before replace, so a false
// result leaves the text unchanged.
bool FormatString::insertString(int n, const StringBuffer& value)
{
    Insert insert;
    if (!findInsert(n, insert))
        return false;
    std::optional<Conversion> c = parseConversion(insert.format);
    if (!c)
        return false;
    std::optional<std::u16string> formatted = formatText(*c, Imgo::toUtf16(value));
    if (!formatted)
        return false;
    replace(insert, *formatted);
    return true;
}

bool FormatString::insertNumber(int n, unsigned value)
{
    Insert insert;
    if (!findInsert(n, insert))
        return false;
    // A bare insert carries "%s", which formatNumber refuses, so numbers use "%u" there. An
    // explicit "%1!s!" still fails for a number.
    std::optional<Conversion> c = parseConversion(insert.bare ? std::u16string(u"%u") : insert.format);
    if (!c)
        return false;
    std::optional<std::u16string> formatted = formatNumber(*c, value);
    if (!formatted)
        return false;
    replace(insert, *formatted);
    return true;
}

// Joins the parts with the separators they lack: directory "images", name "a" and extension "tfw"
// give "./images/a.tfw". Null parts count as empty. The result is 0, or -1 when the path does not
// fit.
int makeFilePath(int size, WideChar* out, const WideChar* drive, const WideChar* directory, const WideChar* name,
                 const WideChar* extension)
{
    // Cleared first so that a failed call leaves an empty string in a usable buffer.
    if (out != nullptr && size > 0)
        out[0] = 0;
    const std::u16string_view d(drive != nullptr ? drive : u"", wideLength(drive));
    const std::u16string_view dir(directory != nullptr ? directory : u"", wideLength(directory));
    const std::u16string_view n(name != nullptr ? name : u"", wideLength(name));
    const std::u16string_view ext(extension != nullptr ? extension : u"", wideLength(extension));

    std::u16string path(d);
    // Without a drive, a directory that starts with neither '.' nor '/' is anchored at the current
    // directory.
    if (d.empty() && !dir.empty() && dir[0] != u'.' && dir[0] != u'/')
        path = u".";
    if (!dir.empty()) {
        if (dir[0] != u'/' && dir[0] != u'.')
            path += u'/';
        path += dir;
    }
    if (!n.empty()) {
        if (!path.empty() && path.back() != u'/' && n[0] != u'/')
            path += u'/';
        path += n;
    }
    if (!ext.empty()) {
        // One dot is enough: "tfw" and ".tfw" give the same path, and a path already ending in '.'
        // gets no second.
        if (ext[0] != u'.' && (path.empty() || path.back() != u'.'))
            path += u'.';
        path += ext;
    }
    // The size counts the terminating zero, so "a.tfw" needs 6 units. A path that is too long is
    // refused, not cut.
    if (out == nullptr || size < 1 || path.size() + 1 > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WideChar));
    return 0;
}

// Answers 0 for equal and -1 for different, with no ordering. Both texts must have n characters:
// "ab" against "ab" with n = 3 gives -1. Only A to Z are folded, whatever the locale, and n of 0
// or less answers 0 even for null.
int compareNoCase(const char* text, const char* other, int n)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (int i = 0; i < n; ++i) {
        if (text == nullptr || other == nullptr || text[i] == 0 || other[i] == 0)
            return -1;
        if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(other[i])))
            return -1;
    }
    return 0;
}

namespace {

// 0 single-byte, 1 UTF-16, 2 other 16-bit units, -1 unknown.
int textKind(StringBuffer::CharacterType type)
{
    switch (type) {
    case StringBuffer::Ascii:
    case StringBuffer::Utf8:
    case StringBuffer::MultiByte:
        return 0;
    case StringBuffer::Utf16:
        return 1;
    case StringBuffer::TwoByte:
        return 2;
    }
    return -1;
}

// The bytes up to the first zero or the end of the data, whichever comes first, so a terminator
// counted in the data does not affect comparison. Null data gives an empty string.
std::string bytesOf(const StringBuffer& text)
{
    const char* bytes = reinterpret_cast<const char*>(text.data());
    std::size_t n = bytes != nullptr ? static_cast<std::size_t>(std::max(text.numDataBytes(), 0)) : 0;
    std::size_t length = 0;
    while (length < n && bytes[length] != 0)
        ++length;
    return std::string(bytes != nullptr ? bytes : "", length);
}

std::u16string unitsOf(const StringBuffer& text)
{
    const unsigned char* bytes = text.data();
    std::size_t n = bytes != nullptr ? static_cast<std::size_t>(std::max(text.numDataBytes(), 0)) / 2 : 0;
    std::u16string units;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t unit;
        // Copied bytewise because the data need not be aligned for 16-bit access. An odd last byte
        // was dropped by the halving above.
        std::memcpy(&unit, bytes + 2 * i, 2);
        if (unit == 0)
            break;
        units += unit;
    }
    return units;
}

}  // namespace

// Compares across encodings. Two single-byte texts compare by bytes and two 16-bit texts by units,
// even if their types differ; one of each goes through UTF-16. An unknown type equals nothing, not
// even itself.
bool sameText(const StringBuffer& a, const StringBuffer& b)
{
    const int kindA = textKind(a.type());
    const int kindB = textKind(b.type());
    if (kindA < 0 || kindB < 0)
        return false;
    // Bytes and units compare as they are; only a pair of kinds is converted.
    if (kindA == 0 && kindB == 0)
        return bytesOf(a) == bytesOf(b);
    if (kindA != 0 && kindB != 0)
        return unitsOf(a) == unitsOf(b);
    return Imgo::toUtf16(a) == Imgo::toUtf16(b);
}

// Stricter than sameText: nothing is converted and the kinds must agree. Ascii and Utf8 with the
// same bytes match, but Utf16 and TwoByte with the same units do not.
bool stringBuffersMatch(const StringBuffer& a, const StringBuffer& b)
{
    int kind = textKind(a.type());
    if (kind < 0 || kind != textKind(b.type()))
        return false;
    if (kind == 0)
        return bytesOf(a) == bytesOf(b);
    return unitsOf(a) == unitsOf(b);
}
