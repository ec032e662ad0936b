// Pure conversions between UTF-16 (the toolkit's wide text) and UTF-8 (file
// paths, the multibyte code page of this platform). No session needed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
IMGO_API std::string utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
IMGO_API std::u16string utf8ToUtf16(std::string_view text);

// The text of a buffer up to its first terminator, whatever its type, as UTF-8
// (types 0, 1 and 4 are taken as UTF-8 bytes, types 2 and 3 as UTF-16).
IMGO_API std::string toUtf8(const StringBuffer& text);
// The text of a buffer as UTF-16, by the same rules.
IMGO_API std::u16string toUtf16(const StringBuffer& text);

// A terminated buffer of the given type (Utf16 or Utf8/Ascii/MultiByte) holding the text.
IMGO_API StringBuffer makeStringBuffer(std::u16string_view text);
IMGO_API StringBuffer makeStringBuffer(std::string_view utf8, StringBuffer::CharacterType type = StringBuffer::Utf8);

}  // namespace Imgo
