// The resource library PixmereRes: the string table of every user text,
// embedded verbatim from string_table.txt and answered by resource id.
#include <cstddef>
#include <string_view>

#include "codec/resource_table.h"

#define PIXMERE_RES_API extern "C" __attribute__((visibility("default")))

// The table's text, byte for byte, in the library's read-only data.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl pixmere_string_table_begin\n"
    ".hidden pixmere_string_table_begin\n"
    "pixmere_string_table_begin:\n"
    ".incbin \"" PIXMERE_STRING_TABLE "\"\n"
    ".globl pixmere_string_table_end\n"
    ".hidden pixmere_string_table_end\n"
    "pixmere_string_table_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char pixmere_string_table_begin[];
extern "C" const char pixmere_string_table_end[];

namespace {

const Imgo::ResourceTable& table()
{
    static const Imgo::ResourceTable parsed = [] {
        Imgo::ResourceTable t;
        t.parse(std::string_view(pixmere_string_table_begin,
                                 size_t(pixmere_string_table_end - pixmere_string_table_begin)));
        return t;
    }();
    return parsed;
}

}  // namespace

// Load-string semantics: copies at most bufferChars - 1 UTF-16 units and a
// zero, and answers the number copied (0 for an id without a string).
PIXMERE_RES_API int pixmereResLoadString(unsigned id, char16_t* buffer, int bufferChars)
{
    return table().loadString(id, buffer, bufferChars);
}

// The number of strings, and the id of string `index` (ascending; 0 outside).
PIXMERE_RES_API int pixmereResStringCount()
{
    return static_cast<int>(table().entries().size());
}

PIXMERE_RES_API unsigned pixmereResStringId(int index)
{
    const auto& entries = table().entries();
    return (index >= 0 && size_t(index) < entries.size()) ? entries[size_t(index)].id : 0;
}
