// The world-file number rule shared by the side-file reader and the imaging kit.
#include "runtime/world_file_terms.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace Imgo {

namespace {

bool blankInLine(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool blank(char c)
{
    return blankInLine(c) || c == '\r' || c == '\n';
}

}  // namespace

bool readWorldFileTerms(std::string_view text, double (&terms)[6])
{
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            // On to the next line that is not blank.
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                ++pos;
            while (pos < text.size() && blank(text[pos]))
                ++pos;
            if (pos >= text.size())
                return false;
        }
        while (pos < text.size() && blankInLine(text[pos]))
            ++pos;
        if (pos < text.size() && text[pos] == '+')
            ++pos;
        const char* first = text.data() + pos;
        const auto result = std::from_chars(first, text.data() + text.size(), terms[i], std::chars_format::general);
        if (result.ec != std::errc() || !std::isfinite(terms[i]))
            return false;
        pos = std::size_t(result.ptr - text.data());
    }
    return true;
}

}  // namespace Imgo
