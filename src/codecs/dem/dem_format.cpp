// DEM field formatting with integer arithmetic on the digits, so no locale and no
// printf rounding mode reaches the record.
#include "codecs/dem/dem_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace DemFields {

namespace {

// Writes numbers and text into fixed-width character fields, filling exactly the given width and
// adding no terminating zero. Integers, fixed-point and real numbers end at the right edge, while
// text starts at the left. A number that does not fit fills its field with asterisks, so a
// neighbouring field is never overwritten, whereas long text is cut. Widths must not be negative,
// because they are cast to an unsigned size.
void stars(char* field, int width)
{
    std::memset(field, '*', static_cast<std::size_t>(width));
}

void rightJustify(char* field, int width, const std::string& text)
{
    if (static_cast<int>(text.size()) > width) {
        stars(field, width);
        return;
    }
    const std::size_t pad = static_cast<std::size_t>(width) - text.size();
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, text.data(), text.size());
}

std::string digitsOf(std::uint64_t value)
{
    // 24 characters hold the 20 digits of the largest 64-bit value.
    char text[24];
    int n = 0;
    do {
        text[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string out;
    while (n > 0)
        out.push_back(text[--n]);
    return out;
}

// |value| x 10^decimals rounded half up, as "integer.decimals"; empty when too large.
std::string fixedText(double magnitude, int decimals)
{
    const double scaled = std::floor(magnitude * std::pow(10.0, decimals) + 0.5);
    // Keeps the cast to 64 bits in range, as the limit lies just below 2^64.
    if (!(scaled < 1.8e19))
        return {};
    std::string digits = digitsOf(static_cast<std::uint64_t>(scaled));
    // Zeros in front guarantee a digit before the point: 0.05 with 2 decimals scales to 5, is
    // padded to 005 and gives 0.05.
    if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
    if (decimals == 0)
        return digits;
    return digits.substr(0, digits.size() - static_cast<std::size_t>(decimals)) + "." +
           digits.substr(digits.size() - static_cast<std::size_t>(decimals));
}

// Scales the mantissa to between 0.1 and 1: 1234.5 with 3 decimals and letter D becomes 0.123D+04.
std::string realText(double value, int decimals, char letter)
{
    const double magnitude = std::fabs(value);
    int exponent = 0;
    std::string mantissa;
    // Zero has no logarithm, so it keeps exponent 0.
    if (magnitude == 0.0) {
        mantissa = fixedText(0.0, decimals);
    } else {
        exponent = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        mantissa = fixedText(magnitude / std::pow(10.0, exponent), decimals);
        // Rounding can reach 1 (or, at the edge of log10, stay under 0.1): renormalise.
        if (!mantissa.empty() && mantissa[0] == '1') {
            // 999.96 with 3 decimals first rounds to 1.000 with exponent 3; dividing again with
            // exponent 4 gives 0.100.
            ++exponent;
            mantissa = fixedText(magnitude / std::pow(10.0, exponent), decimals);
        } else if (mantissa.size() > 2 && mantissa[0] == '0' && mantissa[2] == '0') {
            --exponent;
            mantissa = fixedText(magnitude / std::pow(10.0, exponent), decimals);
        }
    }
    std::string exponentDigits = digitsOf(static_cast<std::uint64_t>(std::abs(exponent)));
    if (exponentDigits.size() < 2)
        exponentDigits.insert(0, 1, '0');
    return std::string(value < 0 ? "-" : "") + mantissa + letter + (exponent < 0 ? '-' : '+') + exponentDigits;
}

}  // namespace

void formatDemInt(char* field, int width, long long value)
{
    // Per elevation of a profile: digits into a local buffer, no allocation.
    char text[24];
    int n = 0;
    // Negating in unsigned arithmetic also works for the lowest value, whose magnitude a signed
    // type cannot hold.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        // Filling from the back leaves the digits in reading order.
        text[sizeof text - 1 - n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text[sizeof text - 1 - n++] = '-';
    if (n > width) {
        stars(field, width);
        return;
    }
    std::memset(field, ' ', static_cast<std::size_t>(width - n));
    std::memcpy(field + (width - n), text + sizeof text - n, static_cast<std::size_t>(n));
}

void formatDemText(char* field, int width, const char* text)
{
    int n = 0;
    // The width is tested before the character is read, so text filling the whole field needs no
    // terminator. Null gives a blank field.
    while (text != nullptr && n < width && text[n] != '\0')
        ++n;
    if (n > 0)
        std::memcpy(field, text, static_cast<std::size_t>(n));
    std::memset(field + n, ' ', static_cast<std::size_t>(width - n));
}

void formatDemFixed(char* field, int width, int decimals, double value)
{
    if (!std::isfinite(value)) {
        stars(field, width);
        return;
    }
    const std::string text = fixedText(std::fabs(value), decimals);
    if (text.empty()) {
        stars(field, width);
        return;
    }
    rightJustify(field, width, (value < 0 ? "-" : "") + text);
}

void formatDemReal(char* field, int width, int decimals, char letter, double value)
{
    if (!std::isfinite(value)) {
        stars(field, width);
        return;
    }
    // Up to about a third of the decimals may be given up to make the number fit. With 6 decimals
    // and width 11, -1234.5678 needs 13 characters, then 12 with 5 decimals, and fits with 4 as
    // -0.1235D+04. Each try rounds the full value again.
    const int shortest = decimals - static_cast<int>(0.34 * decimals);
    for (int p = decimals; p >= shortest && p >= 0; --p) {
        const std::string text = realText(value, p, letter);
        if (static_cast<int>(text.size()) <= width) {
            rightJustify(field, width, text);
            return;
        }
    }
    stars(field, width);
}

}  // namespace DemFields
