// ResourceTable: the string table of the resource library, read from its text
// form (one "id text" line per string), with the load-string rules of a resource.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Imgo {

// The text form, shared by the resource library (which embeds it) and the
// resource-file fallback of ImgoResourceFinder (which reads it from a file):
//   - UTF-8, one entry per line; a CR before the LF is ignored;
//   - blank lines and lines whose first non-blank character is '#' are comments;
//   - an entry is a decimal id (1 to 4294967295), one or more spaces or tabs,
//     then the text up to the end of the line; trailing spaces and tabs are
//     dropped; in the text "\\" is a backslash, "\n" a line feed, "\t" a tab
//     and "\s" a space.
// Built with hidden visibility into both libraries; nothing here is exported.
class ResourceTable {
public:
    struct Entry {
        unsigned id;
        std::u16string text;
    };

    // Reads a table. Malformed lines and repeated ids (the first one wins) are
    // skipped and described in errors, one "line N: ..." text each; the
    // answer is whether there were none.
    bool parse(std::string_view text, std::vector<std::string>* errors = nullptr);

    // The string of id, or null.
    const std::u16string* find(unsigned id) const;

    // Copies at most bufferChars - 1 characters of the string and a zero into
    // buffer and answers the number copied, without the zero; 0 (and an empty
    // buffer) for an id without a string. Nothing is copied when bufferChars < 1.
    int loadString(unsigned id, char16_t* buffer, int bufferChars) const;

    // Entries in ascending id order.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace Imgo
