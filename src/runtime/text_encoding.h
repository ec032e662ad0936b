// Texts of StringBuffers as UTF-8 or UTF-16 std strings and back; no session needed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"
#include "runtime/unicode.h"

namespace Imgo {

// The text of a buffer up to its first terminator, whatever its type, as UTF-8
// (types 0, 1 and 4 are taken as UTF-8 bytes, types 2 and 3 as UTF-16).
IMGO_API std::string toUtf8(const StringBuffer& text);
// The text of a buffer as UTF-16, by the same rules.
IMGO_API std::u16string toUtf16(const StringBuffer& text);

// The bytes that a path buffer names for the system (open, stat, dlopen): types
// 0, 1 and 4 byte for byte, types 2 and 3 through utf16ToFileName.
std::string toFileName(const StringBuffer& path);

// A terminated buffer of the given type (Utf16 or Utf8/Ascii/MultiByte) holding the text.
IMGO_API StringBuffer makeStringBuffer(std::u16string_view text);
IMGO_API StringBuffer makeStringBuffer(std::string_view utf8, StringBuffer::CharacterType type = StringBuffer::Utf8);

}  // namespace Imgo
