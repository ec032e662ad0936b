// Reading the text form of the string table and answering load-string
// requests from it. Self-contained: the resource library compiles it too.
#include "codec/resource_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "runtime/unicode.h"

namespace Imgo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ResourceTable::parse(std::string_view text, std::vector<std::string>* errors)
{
    entries_.clear();
    std::vector<size_t> lines;  // line of each entry, for the repeated-id report
    bool clean = true;
    auto fail = [&](size_t line, const std::string& what) {
        clean = false;
        if (errors)
            errors->push_back("line " + std::to_string(line) + ": " + what);
    };

    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            continue;

        unsigned id = 0;
        const char* begin = line.data() + first;
        const char* stop = line.data() + line.size();
        const auto [after, ec] = std::from_chars(begin, stop, id);
        if (ec != std::errc() || after == begin || id == 0 || (after != stop && !isBlank(*after))) {
            fail(lineNumber, "expected a resource id from 1 to 4294967295 at the start");
            continue;
        }
        std::string_view body(after, size_t(stop - after));
        while (!body.empty() && isBlank(body.front()))
            body.remove_prefix(1);
        while (!body.empty() && isBlank(body.back()))
            body.remove_suffix(1);

        std::string unescaped;
        unescaped.reserve(body.size());
        bool escapesOk = true;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] != '\\') {
                unescaped.push_back(body[i]);
                continue;
            }
            const char e = i + 1 < body.size() ? body[i + 1] : '\0';
            switch (e) {
            case '\\': unescaped.push_back('\\'); break;
            case 'n': unescaped.push_back('\n'); break;
            case 't': unescaped.push_back('\t'); break;
            case 's': unescaped.push_back(' '); break;
            default: escapesOk = false; break;
            }
            if (!escapesOk)
                break;
            ++i;
        }
        if (!escapesOk) {
            fail(lineNumber, "unknown escape in the text of " + std::to_string(id));
            continue;
        }
        Entry entry{id, {}};
        entry.text += utf8ToUtf16(unescaped);
        entries_.push_back(std::move(entry));
        lines.push_back(lineNumber);
    }

    // Ascending ids; of repeated ids the first in the file stays.
    std::vector<size_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return entries_[a].id < entries_[b].id; });
    std::vector<Entry> unique;
    unique.reserve(entries_.size());
    for (size_t i : order) {
        if (!unique.empty() && unique.back().id == entries_[i].id) {
            fail(lines[i], "resource id " + std::to_string(entries_[i].id) + " appears more than once");
            continue;
        }
        unique.push_back(std::move(entries_[i]));
    }
    entries_.swap(unique);
    return clean;
}

const std::u16string* ResourceTable::find(unsigned id) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, unsigned key) { return e.id < key; });
    return (it != entries_.end() && it->id == id) ? &it->text : nullptr;
}

int ResourceTable::loadString(unsigned id, char16_t* buffer, int bufferChars) const
{
    if (buffer == nullptr || bufferChars < 1)
        return 0;
    const std::u16string* text = find(id);
    const size_t length = text ? text->size() : 0;
    const size_t copied = std::min(length, size_t(bufferChars - 1));
    if (copied > 0)
        std::memcpy(buffer, text->data(), copied * sizeof(char16_t));
    buffer[copied] = u'\0';
    return static_cast<int>(copied);
}

}  // namespace Imgo
