// UTF-16 (the toolkit's wide text) and UTF-8 (file paths, the multibyte code page
// of this platform) conversion of plain strings.
#pragma once

#include <string>
#include <string_view>

#include "runtime/imgo_api.h"

namespace Imgo {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
IMGO_API std::string utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
IMGO_API std::u16string utf8ToUtf16(std::string_view text);
// Append one code point (at most 0x10FFFF).
IMGO_API void appendUtf8(std::string& out, char32_t codePoint);
IMGO_API void appendUtf16(std::u16string& out, char32_t codePoint);

}  // namespace Imgo
