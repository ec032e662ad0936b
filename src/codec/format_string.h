// FormatString: a message template with numbered inserts ("%1!s!", "%2!u!" or bare "%1"),
// filled one insert at a time, and the small text routines the side-file readers share.
#pragma once

#include <string>

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Insert n is the first "%n" of the template (not followed by a further digit); "%n!f!"
// formats with "%f", a bare "%n" with "%s" (a number in decimal). Formats take the flags "-+ #0", a width and a
// precision (each up to 127) and an ignored length modifier; strings take s or S, numbers
// d, i, u, x, X or o. Numbers are written the same whatever the process locale.
class FormatString {
public:
    FormatString() = default;
    virtual ~FormatString() = default;
    FormatString(const FormatString&) = delete;
    FormatString& operator=(const FormatString&) = delete;

    // The text (as UTF-16) becomes the template; an empty text leaves none. Answers
    // whether a text is held.
    bool setText(const Imgo::StringBuffer& text);
    // The text as UTF-16 with its terminator; false (and out unchanged) when none is held.
    bool getText(Imgo::StringBuffer& out) const;
    // Replace insert n by the formatted value. False, and the text unchanged, when the
    // insert is missing or longer than 128 characters, or its format does not suit the value.
    bool insertString(int n, const Imgo::StringBuffer& value);
    bool insertNumber(int n, unsigned value);

private:
    struct Insert {
        std::size_t position;
        std::size_t length;
        std::u16string format;  // "%" and what follows it, up to the conversion
        bool bare;              // "%n" alone
    };
    bool findInsert(int n, Insert& insert) const;
    void replace(const Insert& insert, const std::u16string& value);

    bool held_ = false;
    std::u16string text_;
};

// Joins drive, directory, name and extension (any may be null or empty) with "/" and ".",
// the way a path split by splitFilePath is put back together. 0 when the result and its
// terminator fit in size characters of out, else -1; out is empty on failure.
int makeFilePath(int size, Imgo::WideChar* out, const Imgo::WideChar* drive, const Imgo::WideChar* directory,
                 const Imgo::WideChar* name, const Imgo::WideChar* extension);

// 0 when the first n bytes of the texts agree ignoring ASCII case (and for n < 1);
// -1 at the first difference or when either text ends first.
int compareNoCase(const char* text, const char* other, int n);

// Texts of single-byte kinds (types 0, 1, 4) compare as byte strings, UTF-16 (type 2)
// and type-3 texts unit by unit, each up to its terminator; kinds never match across.
bool stringBuffersMatch(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b);

// Texts that read the same whatever their types: single-byte texts (0, 1, 4) as UTF-8,
// two-byte texts (2, 3) as UTF-16, each up to its terminator.
bool sameText(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b);
