// UTF-16 (the toolkit's wide text) and UTF-8 (file paths, the multibyte code page
// of this platform) conversion of plain strings.
#pragma once

#include <string>
#include <string_view>

#include "runtime/imgo_api.h"

namespace Imgo {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
IMGO_API std::string utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; each byte that starts no well-formed sequence becomes U+FFFD.
IMGO_API std::u16string utf8ToUtf16(std::string_view text);
// Append one code point (at most 0x10FFFF).
IMGO_API void appendUtf8(std::string& out, char32_t codePoint);
IMGO_API void appendUtf16(std::u16string& out, char32_t codePoint);

// File names are bytes on Linux, mostly but not always UTF-8. These two convert
// between those bytes and UTF-16 without loss: a byte that is not part of a
// well-formed UTF-8 sequence (0x80-0xFF) becomes the lone surrogate U+DC00 + byte
// and a lone U+DC80-U+DCFF becomes its byte again, so every name read from the
// system or a command line names the same file when it is handed back. Other
// unpaired surrogates, which no name from the system holds, are written in their
// three-byte form (ED A0 80 for U+D800), never as U+FFFD.
std::u16string fileNameToUtf16(std::string_view bytes);
std::string utf16ToFileName(std::u16string_view name);

}  // namespace Imgo
