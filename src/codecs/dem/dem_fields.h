// Conversions of the fixed-width fields of DEM records: Fortran I, A, D, E and F fields
// read straight from the record's characters, in the C locale, without allocating.
#pragma once

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace DemFields {

inline bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading white space, an optional sign, then digits up to the first other character;
// no digits give 0. Widths are at most a few characters, so the value stays in range.
inline int readInt(const char* field, int width)
{
    int i = 0;
    while (i < width && isSpace(field[i]))
        ++i;
    bool negative = false;
    if (i < width && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < width && isDigit(field[i]) && value < 1000000000LL; ++i)
        value = value * 10 + (field[i] - '0');
    return static_cast<int>(negative ? -value : value);
}

// Every character a digit, white space, '+', '-' or '.', and at least one digit.
inline bool isNumeric(const char* field, int width)
{
    bool digit = false;
    for (int i = 0; i < width; ++i) {
        const char c = field[i];
        if (isDigit(c))
            digit = true;
        else if (!isSpace(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return digit;
}

inline bool isBlank(const char* field, int width)
{
    for (int i = 0; i < width; ++i)
        if (!isSpace(field[i]))
            return false;
    return true;
}

// A real number in D, E or F form (a 'D' exponent reads as 'E'); reading stops at the
// first character that does not fit, no number gives 0.
inline double readReal(const char* field, int width)
{
    char text[64];
    int n = 0;
    int i = 0;
    while (i < width && isSpace(field[i]))
        ++i;
    if (i < width && field[i] == '+')
        ++i;
    for (; i < width && n < static_cast<int>(sizeof text); ++i) {
        const char c = field[i];
        text[n++] = c == 'D' ? 'E' : (c == 'd' ? 'e' : c);
    }
    double value = 0.0;
    const auto result = std::from_chars(text, text + n, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

// A double as a 32-bit float without the undefined conversion of values out of range.
inline float toFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Up to width characters (a NUL ends the text early), trailing blanks removed.
inline std::string readText(const char* field, int width)
{
    int n = 0;
    while (n < width && field[n] != '\0')
        ++n;
    while (n > 0 && isSpace(field[n - 1]))
        --n;
    return std::string(field, static_cast<std::size_t>(n));
}

}  // namespace DemFields
