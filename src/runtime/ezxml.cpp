// The XML reader and writer behind the ezxml_* functions: an in-place parser
// with entities, DOCTYPE defaults, CDATA and processing instructions, and the writer.
//
// Hostile input is bounded: entity expansion has a depth and a total-size cap,
// nothing recurses on document depth, and appending children or text costs
// constant time, so no document makes the parser hang or exhaust memory.
#include "runtime/ezxml.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/unicode.h"

namespace {

// Marks the record allocated as a struct ezxml_root (never set on elements).
constexpr short kRootRecord = 0x4000;
// Flag byte of an attribute pair before any bit is set.
constexpr char kAttrFlagBase = ' ';

// Entity expansion limits: nesting depth, and bytes of declared entity values
// substituted over the whole document (built-in entities are not counted).
constexpr int kMaxEntityDepth = 16;
// Eight times 2^20 is 8,388,608 bytes, charged by the length of a value each time a reference to
// it is expanded. A 1,000-byte entity referenced 10,000 times would need 10,000,000 bytes and so
// stops the parse, although its nesting depth is just 1.
constexpr size_t kMaxEntityBytes = size_t(8) << 20;
// Work allowed to the circular-definition checks of one document.
constexpr size_t kMaxEntityCheckBytes = size_t(8) << 20;

char kEmptyText[] = "";
// Shared empty attribute list, recognised by its address. It has no slot for the flag string after
// the null, so code that reads or frees the flags has to test for this address first.
char* kNoAttributes[] = {nullptr};
// Answer of ezxml_pi when nothing matches, so that a caller can loop to the null without testing
// the pointer itself.
const char* kNoInstructions[] = {nullptr};

// Name and value strings in turn, laid out like root->ent. The names keep their ';' and the values
// are character references, so "&lt;" takes two steps in Parser::decode: the name gives "&#60;",
// and decoding that one level deeper gives '<'.
const char* const kDefaultEntities[] = {
    "lt;", "&#60;", "gt;", "&#62;", "quot;", "&#34;", "apos;", "&#39;", "amp;", "&#38;",
};
// Five pairs make ten strings. The number must follow the table above: it tells freeRootState
// where the heap strings of root->ent begin and run() where the table ends.
constexpr int kDefaultEntityStrings = 10;

// The four white space characters of XML; the locale has no influence, unlike with isspace().
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decides whether '<' opens an element. Bytes from 0x80 up are accepted without decoding them, so
// names that begin with a multi-byte UTF-8 character pass; the parameter is unsigned so that this
// comparison works where char is signed.
bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// A null name counts as an empty one, so nameless elements form one name group instead of crashing
// the comparison.
bool sameName(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Copies n bytes and adds the terminator, so the source needs none. The caller owns the result and
// must handle null when memory runs out.
char* copyString(const char* s, size_t n)
{
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (out) {
        std::memcpy(out, s, n);
        out[n] = '\0';
    }
    return out;
}

// Climbs to the topmost element and casts it to the root record, which works because the element
// is the first member of that record. The flag guards the cast: the top of a subtree that was cut
// out is a plain element without those extra fields, and the answer is then null.
ezxml_root_t rootOf(ezxml_t xml)
{
    while (xml && xml->parent)
        xml = xml->parent;
    return (xml && (xml->flags & kRootRecord)) ? reinterpret_cast<ezxml_root_t>(xml) : nullptr;
}

// A UTF-16 text (after its byte-order mark) as a malloc'ed UTF-8 text.
char* utf16ToUtf8(const unsigned char* s, size_t len, bool bigEndian, size_t& outLen)
{
    std::u16string units;
    units.reserve(len / 2);
    // Starts at 2 to skip the byte-order mark. Big-endian bytes 00 41 give 0x00 << 8 | 0x41, the
    // letter A; an odd last byte has no partner and is dropped.
    for (size_t i = 2; i + 1 < len; i += 2)
        units.push_back(char16_t(bigEndian ? (unsigned(s[i]) << 8 | s[i + 1]) : (unsigned(s[i + 1]) << 8 | s[i])));
    const std::string out = Imgo::utf16ToUtf8(units);
    // The length goes out separately because the UTF-8 text differs in size from the input and the
    // parser needs an exact bound.
    outLen = out.size();
    return copyString(out.data(), out.size());
}

// ---------------------------------------------------------------------------
// Attribute lists: name, value pairs, a null, then a string of flag bytes.

size_t attributePairs(char** attr)
{
    // Tests just the name slots, two apart. For two pairs the list is name, value, name, value,
    // null, flags: the count is 2, the null sits at index 4 and the flag string at 2 * 2 + 1 = 5.
    size_t n = 0;
    while (attr[2 * n])
        ++n;
    return n;
}

// Frees a list together with the strings that the tree owns. Each pair has one flag byte telling
// whether its name and its value came from malloc; unflagged strings lie in the parse buffer, in
// static storage or with the caller and are left alone.
void freeAttributes(char** attr)
{
    if (attr == nullptr || attr == kNoAttributes)
        return;
    const size_t pairs = attributePairs(attr);
    const char* flags = attr[2 * pairs + 1];
    for (size_t i = 0; i < pairs; ++i) {
        const char f = flags ? flags[i] : kAttrFlagBase;
        if (f & EZXML_NAMEM)
            std::free(attr[2 * i]);
        if (f & EZXML_TXTM)
            std::free(attr[2 * i + 1]);
    }
    std::free(attr[2 * pairs + 1]);
    std::free(attr);
}

// Frees what the element owns but not the record itself, nor its children. Name and text are freed
// only when flagged, since after parsing they usually point into the text buffer.
void freeElementFields(ezxml_t xml)
{
    freeAttributes(xml->attr);
    if (xml->flags & EZXML_TXTM)
        std::free(xml->txt);
    if (xml->flags & EZXML_NAMEM)
        std::free(xml->name);
}

// ---------------------------------------------------------------------------
// Linking children.

// Places a detached element under dest at the given text offset, keeping
// dest->child both the first child in document order and the first name group.
void link(ezxml_t xml, ezxml_t dest, size_t off)
{
    // The element must be detached, as its links are overwritten here. A parent keeps its children
    // in three chains: ordered runs through all of them in document order, sibling links the first
    // element of each name, and next links the elements of one name. For children a, b, a the
    // sibling chain is a, b and the first a has the second as its next.
    xml->off = off;
    xml->parent = dest;
    xml->next = xml->sibling = xml->ordered = nullptr;
    ezxml_t head = dest->child;
    if (head == nullptr) {
        dest->child = xml;
        return;
    }

    // Strictly greater, so an element inserted at an offset already in use goes behind those that
    // are there: repeated insertions at the same offset keep their order.
    const bool first = head->off > off;
    if (first) {
        xml->ordered = head;
    } else {
        ezxml_t cur = head;
        while (cur->ordered && cur->ordered->off <= off)
            cur = cur->ordered;
        xml->ordered = cur->ordered;
        cur->ordered = xml;
    }

    ezxml_t chainHead = head;
    ezxml_t before = nullptr;
    ezxml_t group = head;
    // Looks for the group of the same name. before stays at the preceding group head, whose
    // sibling link may have to be redirected.
    while (group && !sameName(group->name, xml->name)) {
        before = group;
        group = group->sibling;
    }
    if (group) {
        // The new element precedes the whole group, so it becomes the group's head and takes over
        // the sibling link. The old head's sibling must be cleared, as only group heads may be
        // part of that chain.
        if (group->off > off) {
            xml->next = group;
            xml->sibling = group->sibling;
            group->sibling = nullptr;
            if (before)
                before->sibling = xml;
            else
                chainHead = xml;
        } else {
            ezxml_t cur = group;
            while (cur->next && cur->next->off <= off)
                cur = cur->next;
            xml->next = cur->next;
            cur->next = xml;
        }
    } else {
        // The first element of its name starts a group of its own, placed among the other group
        // heads by text offset.
        ezxml_t prev = nullptr;
        ezxml_t cur = head;
        while (cur && cur->off <= off) {
            prev = cur;
            cur = cur->sibling;
        }
        xml->sibling = cur;
        if (prev)
            prev->sibling = xml;
        else
            chainHead = xml;
    }

    if (first && chainHead != xml) {
        // The new first child must also head the chain of name groups.
        ezxml_t prev = chainHead;
        // The loop ends because xml already stands in the chain at this point. Example: with a at
        // offset 2 and b at 4, adding a b at offset 1 makes it head of its group behind a; here it
        // moves to the front, so that dest->child starts both chains again.
        while (prev->sibling != xml)
            prev = prev->sibling;
        prev->sibling = xml->sibling;
        xml->sibling = chainHead;
        chainHead = xml;
    }
    dest->child = chainHead;
}

// Detaches an element from all three chains of its parent and leaves its own subtree intact. An
// element without a parent is returned from at once, which lets ezxml_insert and ezxml_free call
// this without checking.
void unlink(ezxml_t xml)
{
    ezxml_t parent = xml->parent;
    if (parent == nullptr)
        return;

    // Document order.
    ezxml_t newHead = parent->child;
    if (parent->child == xml) {
        newHead = xml->ordered;
    } else {
        ezxml_t cur = parent->child;
        while (cur && cur->ordered != xml)
            cur = cur->ordered;
        if (cur)
            cur->ordered = xml->ordered;
    }

    // Name groups.
    ezxml_t chainHead = parent->child;
    ezxml_t before = nullptr;
    ezxml_t group = parent->child;
    while (group && !sameName(group->name, xml->name)) {
        before = group;
        group = group->sibling;
    }
    // The removed element headed its group: the next element of that name takes its place in the
    // sibling chain, or the group disappears from the chain when there is none.
    if (group == xml) {
        ezxml_t replacement = xml->next;
        ezxml_t after = xml->sibling;
        if (replacement)
            replacement->sibling = after;
        ezxml_t inPlace = replacement ? replacement : after;
        if (before)
            before->sibling = inPlace;
        else
            chainHead = inPlace;
    } else if (group) {
        ezxml_t cur = group;
        while (cur->next && cur->next != xml)
            cur = cur->next;
        if (cur->next == xml)
            cur->next = xml->next;
    }

    // The first child in document order must also head the sibling chain. With children a, b, a,
    // removing the first a puts the second a in its place before b, yet b is now the first child;
    // b is therefore moved to the front and the chain becomes b, a.
    if (newHead && chainHead != newHead) {
        ezxml_t prev = chainHead;
        while (prev && prev->sibling != newHead)
            prev = prev->sibling;
        if (prev) {
            prev->sibling = newHead->sibling;
            newHead->sibling = chainHead;
        }
        chainHead = newHead;
    }
    // Without a first child in document order the parent has no children left at all.
    parent->child = newHead ? chainHead : nullptr;
    xml->parent = nullptr;
    xml->next = xml->sibling = xml->ordered = nullptr;
}

// Frees every descendant of top without recursion.
void freeDescendants(ezxml_t top)
{
    // Goes down to a leaf, frees it and continues with its ordered successor or, after the last
    // child, with the parent. Clearing cur->child on the way down makes the parent look like a
    // leaf on the return. For children a (holding x and y) and b the order is x, y, a, b.
    ezxml_t cur = top->child;
    top->child = nullptr;
    while (cur) {
        if (cur->child) {
            ezxml_t down = cur->child;
            cur->child = nullptr;
            cur = down;
            continue;
        }
        // Both links have to be read before the record is freed. Reaching top ends the walk; top
        // itself is left to the caller.
        ezxml_t next = cur->ordered;
        ezxml_t up = cur->parent;
        freeElementFields(cur);
        std::free(cur);
        cur = next ? next : (up == top ? nullptr : up);
    }
}

// Frees the lists that exist once per document, not the root's element fields. The buffer passed
// in by the caller, kept in root->m, is not freed here.
void freeRootState(ezxml_root_t root)
{
    if (root->ent) {
        // Skips the built-in entities, whose strings are static; the names and values after them
        // came from copyString.
        for (int i = kDefaultEntityStrings; root->ent[i]; ++i)
            std::free(root->ent[i]);
        std::free(root->ent);
    }
    if (root->attr) {
        for (int i = 0; root->attr[i]; ++i) {
            char** entry = root->attr[i];
            std::free(entry[0]);
            // An entry is the tag, then triples of name, default value and type, then a null. The
            // third string of each triple is a literal and must not be freed; the value may be
            // null, which free() accepts.
            for (int j = 1; entry[j]; j += 3) {
                std::free(entry[j]);
                std::free(entry[j + 1]);
            }
            std::free(entry);
        }
        std::free(root->attr);
    }
    if (root->pi) {
        for (int i = 0; root->pi[i]; ++i) {
            char** entry = root->pi[i];
            // Target and instructions point into the text buffer, so just the string of position
            // bytes, stored behind the null, and the list itself are heap memory.
            int j = 1;
            while (entry[j])
                ++j;
            std::free(entry[j + 1]);
            std::free(entry);
        }
        std::free(root->pi);
    }
    // The UTF-8 copy made for UTF-16 input, null otherwise. Names and texts of the tree may point
    // into it.
    std::free(root->u);
}

// Allocates a nameless root with empty lists, or nothing at all: if one allocation fails the
// others are released and null comes back. The three lists always exist afterwards, so readers of
// a root can loop over them without a null check.
ezxml_root_t newRoot()
{
    auto* root = static_cast<ezxml_root_t>(std::calloc(1, sizeof(struct ezxml_root)));
    if (root == nullptr)
        return nullptr;
    root->xml.attr = kNoAttributes;
    root->xml.txt = kEmptyText;
    root->xml.flags = kRootRecord;
    root->ent = static_cast<char**>(std::malloc(sizeof(char*) * (kDefaultEntityStrings + 1)));
    // One zeroed pointer is already a valid empty list. The parser's initial sizes of count 0 and
    // capacity 1 describe this allocation, and 10 and 11 the entity list.
    root->attr = static_cast<char***>(std::calloc(1, sizeof(char**)));
    root->pi = static_cast<char***>(std::calloc(1, sizeof(char**)));
    if (!root->ent || !root->attr || !root->pi) {
        std::free(root->ent);
        std::free(root->attr);
        std::free(root->pi);
        std::free(root);
        return nullptr;
    }
    for (int i = 0; i < kDefaultEntityStrings; ++i)
        root->ent[i] = const_cast<char*>(kDefaultEntities[i]);
    root->ent[kDefaultEntityStrings] = nullptr;
    root->err[0] = '\0';
    return root;
}

// A null-terminated pointer list that the parser grows: count entries before
// the null, room for capacity pointers (doubling, so n appends cost O(n)).
struct ListSize {
    size_t count;
    size_t capacity;
};

// Makes room for extra pointers beyond count; the caller must include the closing null in extra.
// An entity list with count 10 and capacity 11 that needs 3 more doubles from 11 to 22. On failure
// the old list and its size stay valid, so the root can still be freed.
template <class T>
bool ensureRoom(T**& list, ListSize& size, size_t extra)
{
    const size_t needed = size.count + extra;
    if (needed <= size.capacity)
        return true;
    size_t capacity = size.capacity < 8 ? 8 : size.capacity;
    while (capacity < needed)
        capacity *= 2;
    T** grown = static_cast<T**>(std::realloc(list, sizeof(T*) * capacity));
    if (grown == nullptr)
        return false;
    list = grown;
    size.capacity = capacity;
    return true;
}

// Asks for two slots, the item and the null, and rewrites the null every time. The list is thus
// terminated between any two appends, which matters because the parse may stop at any point.
template <class T>
bool appendToList(T**& list, ListSize& size, T* item)
{
    if (!ensureRoom(list, size, 2))
        return false;
    list[size.count++] = item;
    list[size.count] = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// The parser.

struct ParseStop {};  // thrown inside the parser to end it, like malformed input

// Selects what Parser::decode changes. Text normalises line ends; Attribute turns white space into
// spaces; TokenAttribute also trims and collapses them; EntityValue resolves character and
// parameter references but leaves general references for the time when the entity is used.
enum class Decode { Text, Attribute, TokenAttribute, EntityValue };

// Identifies a name group under one parent. The name is a view of the element's name in the text
// buffer, which stays put and, once terminated, unchanged while the parser runs.
struct GroupKey {
    ezxml_t parent;
    std::string_view name;
    bool operator==(const GroupKey& o) const { return parent == o.parent && name == o.name; }
};
struct GroupKeyHash {
    size_t operator()(const GroupKey& k) const
    {
        return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.parent) << 1);
    }
};

// Parsing state of an element whose end tag has not been read. The two tail pointers and the text
// length save walking the chains or calling strlen for every child and text chunk.
struct OpenElement {
    ezxml_t element;
    ezxml_t lastChild = nullptr;   // last in document order
    ezxml_t lastGroup = nullptr;   // last name group
    // Also gives each new child its offset, so it must count every byte appended so far.
    size_t textLength = 0;
    size_t textCapacity = 0;       // 0 while the text lies in the buffer
};

// Decoding information for a general entity; the strings for the finished document are kept
// separately in root->ent.
struct Entity {
    std::string value;
    // Built-in entities are neither charged to the expansion budget nor searched for circular
    // references.
    bool predefined = false;
};

// Single pass over a writable buffer that fills the given root. Strings are terminated inside the
// buffer and the tree points at them, so the Parser object may go away after run() but the buffer
// may not. ParseStop can leave any step, which is why new elements are linked and lists terminated
// before the next input is read.
class Parser {
public:
    Parser(ezxml_root_t root, char* text, size_t length) : root_(root), s_(text), n_(length) {}

    void run();

private:
    char at(size_t i) const { return i < n_ ? s_[i] : '\0'; }
    // Checks the length first, so a keyword cut off at the end of the text does not match and
    // nothing behind n_ is read.
    bool startsWith(size_t i, const char* word) const
    {
        const size_t k = std::strlen(word);
        return i + k <= n_ && std::memcmp(s_ + i, word, k) == 0;
    }
    size_t find(size_t from, const char* word) const;
    size_t skipSpace(size_t i) const
    {
        while (i < n_ && isSpace(static_cast<unsigned char>(s_[i])))
            ++i;
        return i;
    }
    size_t quotedEnd(size_t quote) const;  // index of the closing quote
    size_t declarationEnd(size_t i) const;  // index of the '>' ending a declaration

    void decode(const char* s, size_t n, Decode mode, std::string& out, int depth);
    // Compares before subtracting, since the unsigned budget would otherwise wrap round to a huge
    // value.
    void chargeExpansion(size_t bytes)
    {
        if (bytes > expansionLeft_)
            throw ParseStop();
        expansionLeft_ -= bytes;
    }
    bool needsDecoding(const char* s, size_t n, Decode mode) const;
    char* decodeInPlace(size_t start, size_t end, Decode mode, bool& allocated);

    void appendText(OpenElement& open, char* text, size_t n, bool inPlace);
    void textChunk(size_t start, size_t end);
    size_t elementTag(size_t i);
    size_t closingTag(size_t i);
    size_t processingInstruction(size_t i, bool record);
    void recordInstruction(char* target, char* instruction);
    size_t doctype(size_t i);
    size_t internalSubset(size_t i);
    size_t entityDeclaration(size_t i, bool record);
    size_t attlistDeclaration(size_t i, bool record);
    bool refersTo(const std::string& name, const std::string& value);
    bool isTokenized(const char* tag, const char* attr) const;

    ezxml_root_t root_;
    char* s_;
    size_t n_;
    // Path from the root element to the innermost open one; empty before the root element starts
    // and after it ends.
    std::vector<OpenElement> open_;
    // Tells the two cases of an empty open_ apart: once set, another start tag ends the parse.
    bool rootClosed_ = false;
    // The keys are views without the ';' into the built-in table or into the names held by
    // root->ent. Both outlive the map and do not move, even when the pointer list is reallocated.
    std::unordered_map<std::string_view, Entity> general_;
    std::unordered_map<std::string, std::string> parameter_;
    // Last element of each name group, so a further child of the same name is appended without
    // following the next chain.
    std::unordered_map<GroupKey, ezxml_t, GroupKeyHash> groupTails_;
    // Sizes of the root's lists, and where each tag's defaults and each
    // target's instructions sit in them.
    ListSize entities_{kDefaultEntityStrings, kDefaultEntityStrings + 1};
    ListSize defaultTags_{0, 1};
    ListSize targets_{0, 1};
    // Holds an index rather than a pointer, because ensureRoom may move both the list and the
    // entry.
    struct TagDefaults {
        size_t index;
        ListSize size;  // of the entry: tag, then triples
    };
    std::unordered_map<std::string, TagDefaults> tagDefaults_;
    std::unordered_map<std::string, bool> tokenized_;  // "tag\0attr" -> not CDATA
    struct Target {
        size_t index;
        ListSize size;  // of the entry: target, then instructions
        // Bytes allocated for the string of position marks, which grows separately from the
        // pointer list.
        size_t positionCapacity;
    };
    std::unordered_map<std::string, Target> targetIndex_;
    size_t expansionLeft_ = kMaxEntityBytes;
    size_t checkLeft_ = kMaxEntityCheckBytes;
};

// Jumps from one occurrence of the first character to the next with memchr, then compares the
// whole word. The search length keeps the word inside the text: with 10 bytes and a 3-byte word, 8
// bytes are searched, the possible starts 0 to 7. The test of from comes first so that the
// subtraction cannot wrap.
size_t Parser::find(size_t from, const char* word) const
{
    const size_t k = std::strlen(word);
    if (from > n_ || n_ - from < k)
        return std::string::npos;
    for (size_t i = from; i + k <= n_; ++i) {
        const void* hit = std::memchr(s_ + i, word[0], n_ - k + 1 - i);
        if (hit == nullptr)
            return std::string::npos;
        i = size_t(static_cast<const char*>(hit) - s_);
        if (std::memcmp(s_ + i, word, k) == 0)
            return i;
    }
    return std::string::npos;
}

// The character at quote decides which one closes, so "it's" in double quotes is read to its end.
// There is no escape character; npos means that the quote is not closed.
size_t Parser::quotedEnd(size_t quote) const
{
    const void* end = quote + 1 < n_ ? std::memchr(s_ + quote + 1, s_[quote], n_ - quote - 1) : nullptr;
    return end ? size_t(static_cast<const char*>(end) - s_) : std::string::npos;
}

// Passes over quoted strings as a unit, so that the '>' inside "a>b" does not end the declaration.
// An unclosed quote gives npos, like a missing '>'.
size_t Parser::declarationEnd(size_t i) const
{
    while (i < n_) {
        const char c = s_[i];
        if (c == '"' || c == '\'') {
            i = quotedEnd(i);
            if (i == std::string::npos)
                return i;
        } else if (c == '>') {
            return i;
        }
        ++i;
    }
    return std::string::npos;
}

// Spares plain text the detour through a std::string. The characters tested here must cover
// everything that decode changes in the same mode; one left out would reach the tree undecoded.
bool Parser::needsDecoding(const char* s, size_t n, Decode mode) const
{
    if (mode == Decode::TokenAttribute || mode == Decode::EntityValue)
        return true;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '&' || c == '\r')
            return true;
        if (mode == Decode::Attribute && (c == '\n' || c == '\t'))
            return true;
    }
    return false;
}

// Decodes character references and entity references into out. Text also
// turns line ends into '\n'; attribute values turn white space into spaces.
void Parser::decode(const char* s, size_t n, Decode mode, std::string& out, int depth)
{
    // Depth 0 is the document's own text, so 16 levels of entities inside entities are accepted
    // and the next one ends the parse.
    if (depth > kMaxEntityDepth)
        throw ParseStop();
    const bool attribute = mode == Decode::Attribute || mode == Decode::TokenAttribute;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        // "\r\n" and a lone '\r' both become one character, a line feed in text or a space in an
        // attribute value.
        if (c == '\r') {
            out.push_back(attribute ? ' ' : '\n');
            if (i + 1 < n && s[i + 1] == '\n')
                ++i;
            continue;
        }
        if (attribute && (c == '\n' || c == '\t')) {
            out.push_back(' ');
            continue;
        }
        // "&#x41;" skips the 'x', computes 4 * 16 + 1 = 65 and appends A. The result goes straight
        // to out, so a line feed written as a reference in an attribute value is not turned into a
        // space as a literal one is.
        if (c == '&' && i + 1 < n && s[i + 1] == '#') {
            size_t j = i + 2;
            const bool hex = j < n && s[j] == 'x';
            if (hex)
                ++j;
            unsigned long code = 0;
            size_t digits = 0;
            for (; j < n; ++j, ++digits) {
                const char d = s[j];
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    break;
                // Leaving the loop as soon as the value passes 0x10FFFF keeps a long row of digits
                // from overflowing. The current character is then a digit and not ';', so the
                // reference is refused below.
                code = code * (hex ? 16 : 10) + unsigned(v);
                if (code > 0x10FFFF)
                    break;
            }
            // Requires at least one digit and the ';' and refuses zero, surrogates and values
            // beyond Unicode. Refusing zero matters: a zero byte would cut the C string short.
            // After success i stands on the ';' and the loop steps over it.
            if (digits > 0 && j < n && s[j] == ';' && code != 0 && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF)) {
                Imgo::appendUtf8(out, char32_t(code));
                i = j;
                continue;
            }
            out.push_back(c);  // not a character reference: left as it is
            continue;
        }
        // The two kinds of reference exclude each other: '%' means something only inside entity
        // values, and there '&' stays as written until the entity is used.
        const bool general = c == '&' && mode != Decode::EntityValue;
        const bool param = c == '%' && mode == Decode::EntityValue;
        if (general || param) {
            size_t j = i + 1;
            // White space, '<' or another reference character ends the name, so a lone '&' in
            // running text does not swallow everything up to some later ';'.
            while (j < n && s[j] != ';' && !isSpace(static_cast<unsigned char>(s[j])) && s[j] != '&' &&
                   s[j] != '%' && s[j] != '<')
                ++j;
            if (j < n && s[j] == ';' && j > i + 1) {
                const std::string_view name(s + i + 1, j - i - 1);
                if (general) {
                    auto found = general_.find(name);
                    if (found != general_.end()) {
                        const std::string& value = found->second.value;
                        // Charged before the value is decoded, so an expansion beyond the budget
                        // stops before it produces output.
                        if (!found->second.predefined)
                            chargeExpansion(value.size());
                        // The value is decoded in the caller's mode, hence a line feed from an
                        // entity also becomes a space in an attribute. Expanded text is not
                        // scanned for tags: an entity holding "<b/>" yields these characters as
                        // text, not an element.
                        decode(value.data(), value.size(), mode, out, depth + 1);
                        i = j;
                        continue;
                    }
                } else {
                    auto found = parameter_.find(std::string(name));
                    if (found != parameter_.end()) {
                        chargeExpansion(found->second.size());
                        out += found->second;  // already decoded when declared
                        i = j;
                        continue;
                    }
                }
            }
            out.push_back(c);  // an undeclared reference is left as it is
            continue;
        }
        out.push_back(c);
    }
    // Runs once at the outermost level, because spaces from an entity can meet spaces around the
    // reference. "  a   b " becomes "a b". Tabs and literal line ends are already spaces here, so
    // testing for ' ' is enough.
    if (mode == Decode::TokenAttribute && depth == 0) {
        std::string tokens;
        tokens.reserve(out.size());
        for (char c : out) {
            if (c == ' ') {
                if (!tokens.empty() && tokens.back() != ' ')
                    tokens.push_back(' ');
            } else {
                tokens.push_back(c);
            }
        }
        if (!tokens.empty() && tokens.back() == ' ')
            tokens.pop_back();
        out.swap(tokens);
    }
}

// Decodes s_[start, end) where s_[end] is a delimiter the parser is done with,
// so the result can be terminated there; a longer result is allocated.
char* Parser::decodeInPlace(size_t start, size_t end, Decode mode, bool& allocated)
{
    // The byte at end gets overwritten whenever the text fills its whole range, so callers must
    // have finished with it. "a&lt;b" shrinks from 6 bytes to 3 and is written back; an entity
    // longer than its reference may not fit and then comes back as a malloc'ed copy that the
    // caller owns.
    allocated = false;
    char* text = s_ + start;
    const size_t n = end - start;
    if (!needsDecoding(text, n, mode)) {
        text[n] = '\0';
        return text;
    }
    // Decoding needs a separate output, since an expansion could otherwise overwrite input that
    // has not been read yet.
    std::string out;
    decode(text, n, mode, out, 0);
    if (out.size() <= n) {
        std::memcpy(text, out.data(), out.size());
        text[out.size()] = '\0';
        return text;
    }
    char* copy = copyString(out.data(), out.size());
    if (copy == nullptr)
        throw ParseStop();
    allocated = true;
    return copy;
}

// Adds a chunk to the element's text. The first chunk is used where it lies, provided it is
// terminated in the buffer; later ones force a heap copy. For "ab<x/>cd" the text first points at
// "ab", then needs 2 + 2 + 1 = 5 bytes and moves to a block of 64. Doubling the block keeps many
// small chunks cheap.
void Parser::appendText(OpenElement& open, char* text, size_t n, bool inPlace)
{
    if (n == 0)
        return;
    ezxml_t xml = open.element;
    if (open.textLength == 0 && inPlace && !(xml->flags & EZXML_TXTM)) {
        xml->txt = text;
        open.textLength = n;
        return;
    }
    const size_t needed = open.textLength + n + 1;
    if (open.textCapacity < needed) {
        size_t capacity = open.textCapacity ? open.textCapacity : 64;
        while (capacity < needed)
            capacity *= 2;
        char* grown;
        // Text already on the heap is extended with realloc. Text still in the buffer must be
        // copied instead, as the buffer was not allocated for it, and the flag set below then
        // makes the tree free the copy.
        if (xml->flags & EZXML_TXTM) {
            grown = static_cast<char*>(std::realloc(xml->txt, capacity));
        } else {
            grown = static_cast<char*>(std::malloc(capacity));
            if (grown)
                std::memcpy(grown, xml->txt, open.textLength);
        }
        if (grown == nullptr)
            throw ParseStop();
        xml->txt = grown;
        xml->flags |= EZXML_TXTM;
        open.textCapacity = capacity;
    }
    std::memcpy(xml->txt + open.textLength, text, n);
    open.textLength += n;
    xml->txt[open.textLength] = '\0';
}

// Text between tags; s_[end] is the '<' of the next tag.
void Parser::textChunk(size_t start, size_t end)
{
    // Text outside the root element is dropped. White space between tags inside it is kept as
    // text.
    if (open_.empty() || start == end)
        return;
    bool allocated;
    char* text = decodeInPlace(start, end, Decode::Text, allocated);
    // strlen finds the whole length because neither the input range nor a decoded reference can
    // contain a zero byte.
    const size_t n = std::strlen(text);
    if (allocated) {
        // Frees the decoded copy even if appendText throws. This is right because a chunk passed
        // with inPlace false is copied and its pointer is not kept.
        struct Guard {
            char* p;
            ~Guard() { std::free(p); }
        } guard{text};
        appendText(open_.back(), text, n, false);
    } else {
        appendText(open_.back(), text, n, true);
    }
}

// The zero byte between tag and attribute keeps the key unambiguous: "a" with "bc" and "ab" with
// "c" differ. Undeclared attributes count as character data.
bool Parser::isTokenized(const char* tag, const char* attr) const
{
    if (tokenized_.empty())
        return false;
    std::string key(tag);
    key.push_back('\0');
    key += attr;
    auto found = tokenized_.find(key);
    return found != tokenized_.end() && found->second;
}

// An element's start tag at s_[i] == '<'; answers the index after the tag.
size_t Parser::elementTag(size_t i)
{
    if (rootClosed_)
        throw ParseStop();  // a second root element
    struct Range {
        size_t nameStart, nameEnd, valueStart, valueEnd;
        bool hasValue;
    };

    // First find the whole tag without writing, so that a truncated or broken
    // tag leaves the buffer and the tree as they were.
    const size_t nameStart = i + 1;
    size_t p = nameStart;
    while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '/' && s_[p] != '>')
        ++p;
    if (p >= n_)
        throw ParseStop();
    const size_t nameEnd = p;
    std::vector<Range> attrs;
    bool selfClosing = false;
    for (;;) {
        p = skipSpace(p);
        if (p >= n_)
            throw ParseStop();
        if (s_[p] == '>')
            break;
        // A '/' must be followed by '>' unless it is the very last byte of the text; then the tag
        // is accepted as closed.
        if (s_[p] == '/') {
            if (p + 1 < n_ && s_[p + 1] != '>')
                throw ParseStop();
            selfClosing = true;
            break;
        }
        Range r{p, p, 0, 0, false};
        while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '=' && s_[p] != '/' &&
               s_[p] != '>')
            ++p;
        r.nameEnd = p;
        if (r.nameEnd == r.nameStart || p >= n_)
            throw ParseStop();
        // An attribute without '=' is accepted and gets an empty value. In that case p stays at
        // the end of the name, and the white space is skipped by the next round.
        size_t q = skipSpace(p);
        if (q < n_ && s_[q] == '=') {
            q = skipSpace(q + 1);
            if (q >= n_ || (s_[q] != '"' && s_[q] != '\''))
                throw ParseStop();
            const size_t close = quotedEnd(q);
            if (close == std::string::npos)
                throw ParseStop();
            r.valueStart = q + 1;
            r.valueEnd = close;
            r.hasValue = true;
            p = close + 1;
        }
        attrs.push_back(r);
    }
    // Past "/>" that is two bytes on, past '>' one. If the text ends at the '/', it is one as
    // well, so the index does not exceed the length.
    const size_t after = selfClosing ? (p + 1 < n_ ? p + 2 : p + 1) : p + 1;

    // Now terminate the strings in place and build the element.
    char* name = s_ + nameStart;
    // Terminators overwrite the '=', space, '/' or '>' behind a name. This must wait until the
    // ranges are known, as the scan above depends on those characters.
    s_[nameEnd] = '\0';
    char** list = kNoAttributes;
    if (!attrs.empty()) {
        const size_t pairs = attrs.size();
        // Two pointers per pair plus the null and the flag string: 2 pairs need 6 slots.
        list = static_cast<char**>(std::calloc(2 * pairs + 2, sizeof(char*)));
        char* flags = static_cast<char*>(std::malloc(pairs + 1));
        if (list == nullptr || flags == nullptr) {
            std::free(list);
            std::free(flags);
            throw ParseStop();
        }
        std::memset(flags, kAttrFlagBase, pairs);
        flags[pairs] = '\0';
        list[2 * pairs + 1] = flags;
        struct ListGuard {
            char** list;
            ~ListGuard() { freeAttributes(list); }
        } guard{list};
        for (size_t k = 0; k < pairs; ++k) {
            const Range& r = attrs[k];
            s_[r.nameEnd] = '\0';
            list[2 * k] = s_ + r.nameStart;
            if (!r.hasValue) {
                list[2 * k + 1] = kEmptyText;
                continue;
            }
            // An ATTLIST declaration of a type other than CDATA, read earlier in the document,
            // switches this attribute to collapsed white space.
            const Decode mode = isTokenized(name, list[2 * k]) ? Decode::TokenAttribute : Decode::Attribute;
            bool allocated;
            list[2 * k + 1] = decodeInPlace(r.valueStart, r.valueEnd, mode, allocated);
            if (allocated)
                flags[k] |= EZXML_TXTM;
        }
        guard.list = nullptr;
    }

    ezxml_t xml;
    // The first element takes over the root record itself. Giving it a name here also marks the
    // point from which processing instructions count as coming after the root's start.
    if (open_.empty()) {
        xml = &root_->xml;
        xml->name = name;
        xml->attr = list;
    } else {
        xml = static_cast<ezxml_t>(std::calloc(1, sizeof(struct ezxml)));
        if (xml == nullptr) {
            freeAttributes(list);
            throw ParseStop();
        }
        xml->name = name;
        xml->attr = list;
        xml->txt = kEmptyText;
        OpenElement& parent = open_.back();
        xml->parent = parent.element;
        // Position of the child within the parent's text. In "ab<x/>cd<y/>" x gets 2 and y gets 4,
        // which is what the writer uses to put text and children back in order.
        xml->off = parent.textLength;
        // Children arrive in document order: append to both chains.
        if (parent.lastChild == nullptr)
            parent.element->child = xml;
        else
            parent.lastChild->ordered = xml;
        parent.lastChild = xml;
        // A known name extends the next chain of its group; a new one starts a group at the end of
        // the sibling chain. The result follows the same rules as link(), so parsed trees can be
        // edited with the building functions.
        auto tail = groupTails_.find(GroupKey{parent.element, name});
        if (tail != groupTails_.end()) {
            tail->second->next = xml;
            tail->second = xml;
        } else {
            groupTails_.emplace(GroupKey{parent.element, name}, xml);
            if (parent.lastGroup)
                parent.lastGroup->sibling = xml;
            parent.lastGroup = xml;
        }
    }
    if (selfClosing) {
        if (open_.empty())
            rootClosed_ = true;
    } else {
        OpenElement entry;
        entry.element = xml;
        open_.push_back(entry);
    }
    root_->cur = open_.empty() ? nullptr : open_.back().element;
    return after;
}

// Accepts just the end tag of the innermost open element. The lengths are compared too, otherwise
// </a> could close an element named "ab". On a mismatch the parse ends and the elements read so
// far stay in the tree.
size_t Parser::closingTag(size_t i)
{
    size_t p = i + 2;
    const size_t start = p;
    while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '>')
        ++p;
    if (open_.empty())
        throw ParseStop();
    const char* name = open_.back().element->name;
    const size_t len = p - start;
    if (std::strlen(name) != len || std::memcmp(name, s_ + start, len) != 0)
        throw ParseStop();
    p = skipSpace(p);
    if (p >= n_ || s_[p] != '>')
        throw ParseStop();
    open_.pop_back();
    if (open_.empty())
        rootClosed_ = true;
    root_->cur = open_.empty() ? nullptr : open_.back().element;
    return p + 1;
}

void Parser::recordInstruction(char* target, char* instruction)
{
    if (std::strcmp(target, "xml") == 0) {
        // Only the declaration's standalone="yes" matters.
        const char* sa = std::strstr(instruction, "standalone");
        if (sa) {
            // Steps over the 10 letters of "standalone", then over white space, '=' and the quote
            // to reach the value.
            sa += 10;
            while (*sa && (isSpace(static_cast<unsigned char>(*sa)) || *sa == '=' || *sa == '"' || *sa == '\''))
                ++sa;
            if (std::strncmp(sa, "yes", 3) == 0)
                root_->standalone = 1;
        }
        // The XML declaration is not stored as an instruction, so ezxml_pi does not find it and
        // ezxml_toxml does not write it.
        return;
    }
    // '<' stands for before the root element and '>' for after its start tag. An instruction
    // inside the root element therefore also counts as '>' and is written behind the document.
    const char position = root_->xml.name ? '>' : '<';
    auto found = targetIndex_.find(target);
    if (found == targetIndex_.end()) {
        // A new entry: target, null, position bytes.
        char** entry = static_cast<char**>(std::malloc(sizeof(char*) * 4));
        char* positions = static_cast<char*>(std::malloc(8));
        // The room is secured before the entry is filled, so that the append below cannot fail and
        // lose it.
        if (entry == nullptr || positions == nullptr || !ensureRoom(root_->pi, targets_, 2)) {
            std::free(entry);
            std::free(positions);
            throw ParseStop();
        }
        positions[0] = '\0';
        entry[0] = target;
        entry[1] = nullptr;
        entry[2] = positions;
        appendToList(root_->pi, targets_, entry);
        // Count 1 is the target alone, 4 the pointers and 8 the position bytes allocated above.
        found = targetIndex_.emplace(target, Target{targets_.count - 1, ListSize{1, 4}, 8}).first;
    }
    Target& t = found->second;
    // A reference to the slot in root->pi, so that a reallocation by ensureRoom is stored in the
    // root at once.
    char**& entry = root_->pi[t.index];
    const size_t count = t.size.count - 1;  // instructions so far
    char* positions = entry[count + 2];
    // Needs one byte per instruction including the new one, plus the terminator. With 7 present
    // that is 9, more than the first 8 bytes, so the block grows to 16.
    if (count + 2 > t.positionCapacity) {
        char* grown = static_cast<char*>(std::realloc(positions, t.positionCapacity * 2));
        if (grown == nullptr)
            throw ParseStop();
        positions = grown;
        // Stored right away, because the next allocation may throw and the entry must not keep the
        // old, freed pointer.
        entry[count + 2] = grown;
        t.positionCapacity *= 2;
    }
    // Room for the new instruction, the null and the position bytes' pointer.
    if (!ensureRoom(entry, t.size, 3))
        throw ParseStop();
    // The instruction takes the slot of the null, and null and position string move up one. After
    // two instructions the entry is target, first, second, null, positions.
    entry[count + 1] = instruction;
    entry[count + 2] = nullptr;
    entry[count + 3] = positions;
    ++t.size.count;
    positions[count] = position;
    positions[count + 1] = '\0';
}

// "<?target instruction?>" at s_[i]; answers the index after it.
size_t Parser::processingInstruction(size_t i, bool record)
{
    const size_t end = find(i + 2, "?>");
    if (end == std::string::npos)
        throw ParseStop();
    if (record) {
        // Splits "<?a b c?>" into the target "a" and the instruction "b c". Without a body the
        // instruction becomes the empty string at the '?'. When record is false the buffer is left
        // unchanged and just the end is looked for.
        size_t p = i + 2;
        while (p < end && !isSpace(static_cast<unsigned char>(s_[p])))
            ++p;
        char* target = s_ + i + 2;
        char* instruction = s_ + end;  // the '?' becomes the terminator
        if (p < end) {
            const size_t body = skipSpace(p);
            instruction = s_ + (body < end ? body : end);
        }
        s_[end] = '\0';
        s_[p] = '\0';
        recordInstruction(target, instruction);
    }
    return end + 2;
}

// Answers whether value leads back to name through entities declared so far, including directly,
// as in an entity a whose value holds "&a;". Names not declared yet are passed over; a cycle
// through them shows up when the last of its entities is declared.
bool Parser::refersTo(const std::string& name, const std::string& value)
{
    // Depth-first over the entities that value refers to; each is read once.
    std::vector<const std::string*> pending{&value};
    std::unordered_map<std::string_view, bool> seen;
    while (!pending.empty()) {
        const std::string& v = *pending.back();
        pending.pop_back();
        // Every declaration may walk the same values again, so the work is charged to one budget
        // for the whole document and not for each check.
        if (v.size() > checkLeft_)
            throw ParseStop();
        checkLeft_ -= v.size();
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] != '&')
                continue;
            const size_t semi = v.find(';', i + 1);
            if (semi == std::string::npos)
                break;
            const std::string_view ref(v.data() + i + 1, semi - i - 1);
            if (ref == name)
                return true;
            auto found = general_.find(ref);
            if (found != general_.end() && !found->second.predefined && seen.emplace(found->first, true).second)
                pending.push_back(&found->second.value);
        }
    }
    return false;
}

// Reads one declaration from just behind "<!ENTITY" and answers the index after its '>'. With
// record false it is parsed for its end but nothing is stored.
size_t Parser::entityDeclaration(size_t i, bool record)
{
    size_t p = skipSpace(i);
    bool isParameter = false;
    if (p < n_ && s_[p] == '%') {
        isParameter = true;
        p = skipSpace(p + 1);
    }
    const size_t nameStart = p;
    while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '"' && s_[p] != '\'' && s_[p] != '>')
        ++p;
    const std::string name(s_ + nameStart, p - nameStart);
    p = skipSpace(p);
    // An external entity has a keyword here instead of a quote. Its value is not loaded, the name
    // stays undeclared, and references to it remain in the text as written.
    if (p < n_ && (s_[p] == '"' || s_[p] == '\'')) {
        const size_t close = quotedEnd(p);
        if (close == std::string::npos)
            throw ParseStop();
        if (record && !name.empty()) {
            std::string value;
            decode(s_ + p + 1, close - p - 1, Decode::EntityValue, value, 0);
            if (isParameter) {
                // emplace does nothing when the name exists, so the first declaration of a
                // parameter entity wins too.
                parameter_.emplace(name, std::move(value));
            } else if (general_.find(name) == general_.end()) {  // the first declaration wins
                if (refersTo(name, value))
                    throw ParseStop();  // a circular definition
                std::string entName = name + ";";
                char* storedName = copyString(entName.data(), entName.size());
                char* storedValue = copyString(value.data(), value.size());
                // Room for name, value and null in one step: the two appends below then succeed
                // together and the list cannot end after a name without its value.
                if (!storedName || !storedValue || !ensureRoom(root_->ent, entities_, 3)) {
                    std::free(storedName);
                    std::free(storedValue);
                    throw ParseStop();
                }
                appendToList(root_->ent, entities_, storedName);
                appendToList(root_->ent, entities_, storedValue);
                Entity entity;
                entity.value = std::move(value);
                // The key views the stored copy without its ';', not the local string, which is
                // gone after this block.
                general_.emplace(std::string_view(storedName, name.size()), std::move(entity));
            }
        }
        p = close + 1;
    }
    // External entities and anything after the value run to the '>'.
    const size_t end = declarationEnd(p);
    if (end == std::string::npos)
        throw ParseStop();
    return end + 1;
}

// Reads the attributes declared for one tag, each as name, type and default, until the '>'.
// Defaults go to root->attr, where ezxml_attr and the writer look them up; the types go to
// tokenized_ for the start tags that follow.
size_t Parser::attlistDeclaration(size_t i, bool record)
{
    size_t p = skipSpace(i);
    const size_t tagStart = p;
    while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '>')
        ++p;
    if (p == tagStart || p >= n_)
        throw ParseStop();
    const std::string tag(s_ + tagStart, p - tagStart);
    for (;;) {
        p = skipSpace(p);
        if (p >= n_)
            throw ParseStop();
        if (s_[p] == '>')
            return p + 1;
        const size_t attrStart = p;
        while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '>')
            ++p;
        const std::string attr(s_ + attrStart, p - attrStart);
        // A default is written out as an attribute, so its name must be one.
        if (attr.find_first_of("=/\"'<&") != std::string::npos)
            throw ParseStop();
        p = skipSpace(p);
        if (p >= n_ || s_[p] == '>')
            throw ParseStop();
        bool cdata = false;
        // An enumeration such as (yes|no) is skipped without keeping its values; it counts as a
        // tokenized type.
        if (s_[p] == '(') {
            const void* close = std::memchr(s_ + p, ')', n_ - p);
            if (close == nullptr)
                throw ParseStop();
            p = size_t(static_cast<const char*>(close) - s_) + 1;
        } else {
            const size_t typeStart = p;
            while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '>' && s_[p] != '(')
                ++p;
            const std::string_view type(s_ + typeStart, p - typeStart);
            cdata = type == "CDATA";
            // NOTATION is followed by a list in parentheses, which has to be skipped before the
            // default can be read.
            if (type == "NOTATION") {
                p = skipSpace(p);
                if (p >= n_ || s_[p] != '(')
                    throw ParseStop();
                const void* close = std::memchr(s_ + p, ')', n_ - p);
                if (close == nullptr)
                    throw ParseStop();
                p = size_t(static_cast<const char*>(close) - s_) + 1;
            }
        }
        p = skipSpace(p);
        if (p >= n_)
            throw ParseStop();
        bool hasDefault = false;
        size_t valueStart = 0, valueEnd = 0;
        if (s_[p] == '#') {
            const size_t wordStart = p;
            while (p < n_ && !isSpace(static_cast<unsigned char>(s_[p])) && s_[p] != '>' && s_[p] != '"' &&
                   s_[p] != '\'')
                ++p;
            const std::string_view word(s_ + wordStart, p - wordStart);
            // A #FIXED value is stored like an ordinary default; whether an element gives a
            // different one is not checked.
            if (word == "#FIXED") {
                p = skipSpace(p);
                if (p >= n_ || (s_[p] != '"' && s_[p] != '\''))
                    throw ParseStop();
                hasDefault = true;
            } else if (word != "#REQUIRED" && word != "#IMPLIED") {
                throw ParseStop();
            }
        } else if (s_[p] == '"' || s_[p] == '\'') {
            hasDefault = true;
        } else {
            throw ParseStop();
        }
        if (hasDefault) {
            const size_t close = quotedEnd(p);
            if (close == std::string::npos)
                throw ParseStop();
            valueStart = p + 1;
            valueEnd = close;
            p = close + 1;
        }
        if (!record)
            continue;

        // The default is decoded once, here, so it can use just those entities that are declared
        // above it.
        std::string value;
        if (hasDefault)
            decode(s_ + valueStart, valueEnd - valueStart, cdata ? Decode::Attribute : Decode::TokenAttribute,
                   value, 0);
        auto found = tagDefaults_.find(tag);
        if (found == tagDefaults_.end()) {
            char** entry = static_cast<char**>(std::malloc(sizeof(char*) * 8));
            char* tagCopy = copyString(tag.data(), tag.size());
            if (!entry || !tagCopy || !ensureRoom(root_->attr, defaultTags_, 2)) {
                std::free(entry);
                std::free(tagCopy);
                throw ParseStop();
            }
            entry[0] = tagCopy;
            entry[1] = nullptr;
            appendToList(root_->attr, defaultTags_, entry);
            // Capacity 8 holds the tag, two triples and the null: 1 + 6 + 1. A third attribute
            // needs 7 + 4 = 11 and doubles it to 16.
            found = tagDefaults_.emplace(tag, TagDefaults{defaultTags_.count - 1, ListSize{1, 8}}).first;
        }
        TagDefaults& defaults = found->second;
        char**& entry = root_->attr[defaults.index];
        char* nameCopy = copyString(attr.data(), attr.size());
        char* valueCopy = hasDefault ? copyString(value.data(), value.size()) : nullptr;
        if (!nameCopy || (hasDefault && !valueCopy) || !ensureRoom(entry, defaults.size, 4)) {
            std::free(nameCopy);
            std::free(valueCopy);
            throw ParseStop();
        }
        const size_t used = defaults.size.count;
        entry[used] = nameCopy;
        // Null for #REQUIRED and #IMPLIED. The triple is stored all the same, and readers must
        // expand the end test to the name slot alone, not to the value.
        entry[used + 1] = valueCopy;
        entry[used + 2] = const_cast<char*>(cdata ? " " : "*");
        entry[used + 3] = nullptr;
        defaults.size.count += 3;
        std::string key = tag;
        key.push_back('\0');
        key += attr;
        tokenized_.emplace(std::move(key), !cdata);  // the first declaration wins
    }
}

// The internal subset after '['; answers the index of its closing ']'.
size_t Parser::internalSubset(size_t i)
{
    // Turns false at a parameter entity reference in a document that is not standalone. From then
    // on declarations are still parsed, to find the closing ']', but no longer stored.
    bool record = true;
    for (;;) {
        i = skipSpace(i);
        if (i >= n_)
            throw ParseStop();
        if (s_[i] == ']')
            return i;
        if (startsWith(i, "<!ENTITY")) {
            i = entityDeclaration(i + 8, record);
        } else if (startsWith(i, "<!ATTLIST")) {
            i = attlistDeclaration(i + 9, record);
        } else if (startsWith(i, "<!--")) {
            const size_t end = find(i + 4, "-->");
            if (end == std::string::npos)
                throw ParseStop();
            i = end + 3;
        } else if (startsWith(i, "<?")) {
            i = processingInstruction(i, record);
        } else if (startsWith(i, "<!")) {
            // Element, notation and other declarations have no effect and are skipped up to their
            // '>'.
            const size_t end = declarationEnd(i + 2);
            if (end == std::string::npos)
                throw ParseStop();
            i = end + 1;
        } else if (s_[i] == '%') {
            // Without standalone="yes" the rest of the subset may depend on an
            // external definition, so nothing more of it is taken.
            if (!root_->standalone)
                record = false;
            const void* semi = std::memchr(s_ + i, ';', n_ - i);
            // Continues behind the ';' of the reference, or one byte further when there is none,
            // so the loop always advances.
            i = semi ? size_t(static_cast<const char*>(semi) - s_) + 1 : i + 1;
        } else {
            ++i;
        }
    }
}

size_t Parser::doctype(size_t i)
{
    size_t p = i + 9;  // after "<!DOCTYPE"
    while (p < n_) {
        const char c = s_[p];
        // Quoted identifiers are skipped whole, as they may contain '[' or '>'.
        if (c == '"' || c == '\'') {
            p = quotedEnd(p);
            if (p == std::string::npos)
                throw ParseStop();
            ++p;
        } else if (c == '[') {
            p = internalSubset(p + 1) + 1;
        } else if (c == '>') {
            return p + 1;
        } else {
            ++p;
        }
    }
    throw ParseStop();
}

void Parser::run()
{
    // The built-in entities go in first. As the first declaration wins, a document cannot redefine
    // them, and the key drops the ';' that the table carries.
    for (const char* const* e = kDefaultEntities; e < kDefaultEntities + kDefaultEntityStrings; e += 2) {
        Entity entity;
        entity.value = e[1];
        entity.predefined = true;
        general_.emplace(std::string_view(e[0], std::strlen(e[0]) - 1), std::move(entity));
    }

    size_t i = 0;
    while (i < n_) {
        const void* lt = std::memchr(s_ + i, '<', n_ - i);
        if (lt == nullptr)
            break;  // trailing text is not between tags
        const size_t tag = size_t(static_cast<const char*>(lt) - s_);
        // The text is handled before the tag, because a child's offset is the length of its
        // parent's text so far.
        textChunk(i, tag);  // may overwrite s_[tag]: only s_[tag + 1...] is read below
        if (tag + 1 >= n_)
            break;
        const unsigned char c = static_cast<unsigned char>(s_[tag + 1]);
        if (isNameStart(c)) {
            i = elementTag(tag);
        } else if (c == '/') {
            i = closingTag(tag);
        } else if (startsWith(tag + 1, "!--")) {
            // Starts behind "<!--", so its own dashes cannot serve as the end. The comment is
            // dropped and the text around it joined: "a<!--x-->b" gives "ab".
            const size_t end = find(tag + 4, "-->");
            if (end == std::string::npos)
                throw ParseStop();
            i = end + 3;
        } else if (startsWith(tag + 1, "![CDATA[")) {
            const size_t start = tag + 9;
            const size_t end = find(start, "]]>");
            if (end == std::string::npos)
                throw ParseStop();
            // CDATA is appended undecoded, so '&' and '\r' stay as they are. The first ']' of the
            // end mark becomes the terminator that lets the text be used in place.
            if (!open_.empty() && end > start) {
                s_[end] = '\0';
                appendText(open_.back(), s_ + start, end - start, true);
            }
            i = end + 3;
        } else if (startsWith(tag + 1, "!DOCTYPE")) {
            i = doctype(tag);
        } else if (c == '?') {
            i = processingInstruction(tag, true);
        } else {
            throw ParseStop();
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading.

extern "C" {

// Parses in place: s must be writable and, except for UTF-16 input, must outlive the tree, which
// points into it. Terminators replace bytes inside the text, so no extra byte behind len is
// needed. Null means that the root could not be allocated; malformed input gives a partial tree,
// and input without an element gives a root with a null name.
ezxml_t ezxml_parse_str(char* s, size_t len)
{
    ezxml_root_t root = newRoot();
    if (root == nullptr)
        return nullptr;
    root->m = s;
    root->len = len;
    if (s == nullptr || len == 0)
        return &root->xml;

    char* work = s;
    size_t n = len;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    // FE FF means big-endian and FF FE little-endian. The converted copy belongs to the root, and
    // the caller's buffer stays unchanged.
    if (len >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        root->u = utf16ToUtf8(bytes, len, bytes[0] == 0xFE, n);
        if (root->u == nullptr)
            return &root->xml;
        work = root->u;
    }
    // Strings in the tree end at a zero byte, so one inside the text would make the lengths kept
    // by the parser disagree with strlen.
    n = strnlen(work, n);  // the text ends at its first zero byte
    root->s = work;
    root->e = work + n;

    Parser parser(root, work, n);
    try {
        parser.run();
    } catch (const ParseStop&) {
        // Malformed input: the tree as built so far is the answer.
    } catch (const std::bad_alloc&) {
    }
    return &root->xml;
}

ezxml_t bzxml_parse_str(char* s, size_t len)
{
    return ezxml_parse_str(s, len);
}

// Frees an element with its subtree. It is unlinked first, while the names that unlink() compares
// still exist and so that the parent keeps no pointer to it. On a root the document's lists go
// too; elements cut out earlier may still point into its UTF-8 copy and must not be used
// afterwards.
void ezxml_free(ezxml_t xml)
{
    if (xml == nullptr)
        return;
    unlink(xml);
    freeDescendants(xml);
    if (xml->flags & kRootRecord)
        freeRootState(reinterpret_cast<ezxml_root_t>(xml));
    freeElementFields(xml);
    std::free(xml);
}

void bzxml_free(ezxml_t xml)
{
    ezxml_free(xml);
}

// Walks the sibling chain, which holds one element per name, and so finds the first child of that
// name. The others follow through its next links.
ezxml_t ezxml_child(ezxml_t xml, const char* name)
{
    if (xml == nullptr || name == nullptr)
        return nullptr;
    ezxml_t cur = xml->child;
    while (cur && !sameName(cur->name, name))
        cur = cur->sibling;
    return cur;
}

// Counts along the next chain, with 0 for the element itself. A negative index or one beyond the
// last element gives null.
ezxml_t ezxml_idx(ezxml_t xml, int idx)
{
    if (idx < 0)
        return nullptr;
    for (; xml && idx > 0; --idx)
        xml = xml->next;
    return xml;
}

// Follows a path of name and index pairs: "a", 0, "b", 2, "" leads to the third b in the first a.
// A null, empty or -1 name ends the list. A negative index ends it as well, after its name has
// been looked up, so "a", -1 gives the first a. A missing step answers null.
ezxml_t ezxml_get(ezxml_t xml, ...)
{
    va_list ap;
    va_start(ap, xml);
    while (xml) {
        const char* name = va_arg(ap, const char*);
        // An int -1 read as a pointer has at least its low 32 bits set.
        const auto bits = reinterpret_cast<uintptr_t>(name);
        // The name is read through the pointer last, once the end marks that are not real
        // addresses have been ruled out.
        if (name == nullptr || bits == UINTPTR_MAX || (bits & 0xFFFFFFFFu) == 0xFFFFFFFFu || *name == '\0')
            break;
        const int idx = va_arg(ap, int);
        xml = ezxml_child(xml, name);
        if (idx < 0)
            break;
        xml = ezxml_idx(xml, idx);
    }
    va_end(ap);
    return xml;
}

// Looks at the element's own attributes first and then at the defaults declared for its tag. The
// defaults are reached through the root, so a subtree that was cut out no longer has them. An
// attribute declared without a default gives null, like an unknown one.
const char* ezxml_attr(ezxml_t xml, const char* attr)
{
    if (xml == nullptr || attr == nullptr || xml->attr == nullptr)
        return nullptr;
    for (int i = 0; xml->attr[i]; i += 2)
        if (std::strcmp(attr, xml->attr[i]) == 0)
            return xml->attr[i + 1];
    ezxml_root_t root = rootOf(xml);
    if (root == nullptr || xml->name == nullptr)
        return nullptr;
    for (int i = 0; root->attr[i]; ++i) {
        char** entry = root->attr[i];
        if (std::strcmp(entry[0], xml->name) != 0)
            continue;
        for (int j = 1; entry[j]; j += 3)
            if (std::strcmp(entry[j], attr) == 0)
                return entry[j + 1];
    }
    return nullptr;
}

// The answer points just behind the target in the root's own entry, so it is null-terminated,
// stays owned by the tree and must not be freed.
const char** ezxml_pi(ezxml_t xml, const char* target)
{
    ezxml_root_t root = rootOf(xml);
    if (root == nullptr || target == nullptr)
        return kNoInstructions;
    for (int i = 0; root->pi[i]; ++i)
        if (std::strcmp(root->pi[i][0], target) == 0)
            return const_cast<const char**>(root->pi[i] + 1);
    return kNoInstructions;
}

const char* ezxml_error(ezxml_t xml)
{
    ezxml_root_t root = rootOf(xml);
    return root ? root->err : "";
}

// ---------------------------------------------------------------------------
// Building.

ezxml_t ezxml_new(const char* name)
{
    ezxml_root_t root = newRoot();
    if (root == nullptr)
        return nullptr;
    // The name is kept by pointer and not flagged as owned, so it must outlive the element.
    // Setting EZXML_NAMEM afterwards hands a malloc'ed name over to the tree.
    root->xml.name = const_cast<char*>(name);
    return &root->xml;
}

// Moves xml under dest, out of its present parent if it has one. dest must not lie inside xml, as
// that would close a cycle. off counts bytes in the text of dest.
ezxml_t ezxml_insert(ezxml_t xml, ezxml_t dest, size_t off)
{
    if (xml == nullptr || dest == nullptr)
        return xml;
    unlink(xml);
    link(xml, dest, off);
    return xml;
}

// Creates a plain element record without the root flag, so it gets no document lists of its own.
// As with ezxml_new the name is not copied.
ezxml_t ezxml_add_child(ezxml_t xml, const char* name, size_t off)
{
    if (xml == nullptr)
        return nullptr;
    auto* child = static_cast<ezxml_t>(std::calloc(1, sizeof(struct ezxml)));
    if (child == nullptr)
        return nullptr;
    child->name = const_cast<char*>(name);
    child->attr = kNoAttributes;
    child->txt = kEmptyText;
    return ezxml_insert(child, xml, off);
}

// Takes the element out but keeps it alive; the caller now has to free it with ezxml_free. Its
// strings may still lie in the old document's buffer, so it should not outlive that.
ezxml_t ezxml_cut(ezxml_t xml)
{
    if (xml)
        unlink(xml);
    return xml;
}

// Keeps the pointer without copying and clears the ownership flag, so a literal can be passed. To
// give the tree a malloc'ed text, set EZXML_TXTM after this call.
ezxml_t ezxml_set_txt(ezxml_t xml, const char* txt)
{
    if (xml == nullptr)
        return nullptr;
    if (xml->flags & EZXML_TXTM)
        std::free(xml->txt);
    xml->flags &= ~EZXML_TXTM;
    xml->txt = const_cast<char*>(txt ? txt : "");
    return xml;
}

// Bits are added and not cleared. EZXML_NAMEM and EZXML_TXTM make the tree free name or text
// later; EZXML_DUP applies to the next ezxml_set_attr, which clears it.
ezxml_t ezxml_set_flag(ezxml_t xml, short flag)
{
    if (xml)
        xml->flags |= flag;
    return xml;
}

// Appends a new pair, replaces the value of an existing one or, with a null value, removes the
// pair. Each case must keep the list, its null and the flag string in step, because freeAttributes
// relies on one flag byte per pair.
ezxml_t ezxml_set_attr(ezxml_t xml, const char* name, const char* value)
{
    if (xml == nullptr || name == nullptr)
        return xml;
    // With EZXML_DUP set, name and value are the caller's malloc'ed strings and the
    // tree frees them (with the element, or when the pair is replaced or removed).
    // On a null answer nothing was taken.
    const bool owned = (xml->flags & EZXML_DUP) != 0;
    xml->flags &= ~EZXML_DUP;
    char* newName = const_cast<char*>(name);
    char* newValue = const_cast<char*>(value);

    size_t pairs = attributePairs(xml->attr);
    size_t at = 0;
    while (at < pairs && std::strcmp(xml->attr[2 * at], name) != 0)
        ++at;

    if (at == pairs) {
        if (value == nullptr) {
            if (owned)
                std::free(newName);
            return xml;  // nothing to remove
        }
        // The shared empty list is static and must not reach realloc; starting from null makes
        // realloc allocate a new list.
        char** list = xml->attr == kNoAttributes ? nullptr : xml->attr;
        char* flags = list ? list[2 * pairs + 1] : nullptr;
        // One more pair, the null and the flag string: with 1 pair present 6 pointers are needed.
        char** grown = static_cast<char**>(std::realloc(list, sizeof(char*) * (2 * pairs + 4)));
        if (grown == nullptr)
            return nullptr;
        // Stored before the second allocation, since realloc may already have released the old
        // list.
        xml->attr = grown;
        char* grownFlags = static_cast<char*>(std::realloc(flags, pairs + 2));
        if (grownFlags == nullptr) {
            // Keep the list valid without the new pair.
            grown[2 * pairs] = nullptr;
            grown[2 * pairs + 1] = flags;
            return nullptr;
        }
        grown[2 * pairs] = newName;
        grown[2 * pairs + 1] = newValue;
        grown[2 * pairs + 2] = nullptr;
        grown[2 * pairs + 3] = grownFlags;
        // Marks both strings as owned, or neither. The base byte is not zero, so the flag string
        // keeps its length.
        grownFlags[pairs] = char(kAttrFlagBase | (owned ? (EZXML_NAMEM | EZXML_TXTM) : 0));
        grownFlags[pairs + 1] = '\0';
        return xml;
    }

    char* flags = xml->attr[2 * pairs + 1];
    char* oldName = xml->attr[2 * at];
    char* oldValue = xml->attr[2 * at + 1];
    // The caller may pass the tree's own strings back: never free what is kept.
    if ((flags[at] & EZXML_TXTM) && oldValue != newValue)
        std::free(oldValue);
    if (value == nullptr) {
        // Remove the pair and its flag byte.
        if (flags[at] & EZXML_NAMEM)
            std::free(oldName);
        // An owned name that was passed in just to find the pair is used up by the removal, unless
        // it is the very string handled above.
        if (owned && newName != oldName)
            std::free(newName);
        // Closes the gap by moving later pairs down one place, each together with its flag byte.
        for (size_t k = at; k + 1 < pairs; ++k) {
            xml->attr[2 * k] = xml->attr[2 * k + 2];
            xml->attr[2 * k + 1] = xml->attr[2 * k + 3];
            flags[k] = flags[k + 1];
        }
        --pairs;
        flags[pairs] = '\0';
        xml->attr[2 * pairs] = nullptr;
        xml->attr[2 * pairs + 1] = flags;
        // An empty list goes back to the shared one, so that attributePairs and the next append
        // start from the usual state.
        if (pairs == 0) {
            std::free(flags);
            std::free(xml->attr);
            xml->attr = kNoAttributes;
        }
        return xml;
    }
    xml->attr[2 * at + 1] = newValue;
    if (owned) {
        // The new pair replaces the old one, which is freed as far as the tree owned it.
        if ((flags[at] & EZXML_NAMEM) && oldName != newName)
            std::free(oldName);
        xml->attr[2 * at] = newName;
        flags[at] |= EZXML_NAMEM | EZXML_TXTM;
    } else {
        // The new value belongs to the caller, so a flag left over from the old value would free a
        // foreign string. If the same pointer came back, ownership stays as it was.
        if (oldValue != newValue)
            flags[at] &= ~EZXML_TXTM;  // the old name stays
    }
    return xml;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Writing.

namespace {

// Growing output buffer that is zero-terminated after each write. A failed allocation is
// remembered and turns later writes into no-ops, so callers check ok() at the end and not after
// every piece.
class Writer {
public:
    ~Writer() { std::free(data_); }
    bool ok() const { return ok_; }
    // Hands the buffer to the caller; the member is cleared so that the destructor does not free
    // it as well.
    char* release()
    {
        char* out = data_;
        data_ = nullptr;
        return out;
    }

    void raw(const char* s, size_t n)
    {
        if (!ok_ || !reserve(n))
            return;
        std::memcpy(data_ + size_, s, n);
        size_ += n;
        data_[size_] = '\0';
    }
    void raw(const char* s) { raw(s, std::strlen(s)); }

    // Copies unchanged stretches in one go and puts entities between them: "a<b" is written as
    // "a", "&lt;" and "b". A '\r' is always escaped, and '\n' and '\t' are in attributes, because
    // the parser would otherwise normalise them when the output is read again.
    void escaped(const char* s, size_t n, bool attribute)
    {
        size_t run = 0;
        for (size_t i = 0; i < n; ++i) {
            const char* entity = nullptr;
            switch (s[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '\r': entity = "&#xD;"; break;
            case '"': entity = attribute ? "&quot;" : nullptr; break;
            case '\n': entity = attribute ? "&#xA;" : nullptr; break;
            case '\t': entity = attribute ? "&#x9;" : nullptr; break;
            default: break;
            }
            if (entity) {
                raw(s + run, i - run);
                raw(entity);
                run = i + 1;
            }
        }
        raw(s + run, n - run);
    }

private:
    bool reserve(size_t extra)
    {
        // The extra byte is for the terminator that raw() writes behind the data.
        const size_t needed = size_ + extra + 1;
        if (needed <= capacity_)
            return true;
        size_t capacity = capacity_ ? capacity_ : EZXML_BUFSIZE;
        while (capacity < needed)
            capacity *= 2;
        capacity = (capacity + EZXML_BUFSIZE - 1) / EZXML_BUFSIZE * EZXML_BUFSIZE;
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (grown == nullptr) {
            ok_ = false;
            return false;
        }
        data_ = grown;
        capacity_ = capacity;
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool ok_ = true;
};

// Writes the instructions of one position, grouped by target, so those of different targets may
// change their relative order. Line breaks go after instructions before the root and before those
// behind it, which keeps them outside the root element.
void writeInstructions(Writer& out, ezxml_root_t root, char position)
{
    for (int i = 0; root->pi[i]; ++i) {
        char** entry = root->pi[i];
        int count = 0;
        while (entry[count + 1])
            ++count;
        const char* positions = entry[count + 2];
        for (int k = 0; k < count; ++k) {
            if (positions[k] != position)
                continue;
            if (position == '>')
                out.raw("\n");
            out.raw("<?");
            out.raw(entry[0]);
            if (entry[k + 1][0]) {
                out.raw(" ");
                out.raw(entry[k + 1]);
            }
            out.raw("?>");
            if (position == '<')
                out.raw("\n");
        }
    }
}

using DefaultsByTag = std::unordered_map<std::string_view, char**>;

// Looks at the element's own list alone. ezxml_attr would not do here, as it also answers with the
// default itself.
bool carries(ezxml_t xml, const char* name)
{
    for (int i = 0; xml->attr && xml->attr[i]; i += 2)
        if (std::strcmp(xml->attr[i], name) == 0)
            return true;
    return false;
}

// Writes attributes and missing defaults. The defaults have to be written out because ezxml_toxml
// does not write the DOCTYPE that declares them. The name must not be null.
void writeStartTag(Writer& out, ezxml_t xml, const DefaultsByTag& defaults)
{
    out.raw("<");
    out.raw(xml->name);
    for (int i = 0; xml->attr && xml->attr[i]; i += 2) {
        out.raw(" ");
        out.raw(xml->attr[i]);
        out.raw("=\"");
        const char* value = xml->attr[i + 1] ? xml->attr[i + 1] : "";
        out.escaped(value, std::strlen(value), true);
        out.raw("\"");
    }
    auto found = defaults.empty() ? defaults.end() : defaults.find(xml->name);
    if (found != defaults.end()) {
        char** entry = found->second;
        for (int j = 1; entry[j]; j += 3) {
            // Written only where the element does not carry its own value.
            if (entry[j + 1] == nullptr || carries(xml, entry[j]))
                continue;
            out.raw(" ");
            out.raw(entry[j]);
            out.raw("=\"");
            out.escaped(entry[j + 1], std::strlen(entry[j + 1]), true);
            out.raw("\"");
        }
    }
    out.raw(">");
}

}  // namespace

// Answers a malloc'ed string that the caller frees: empty for a null or nameless element, null
// when memory runs out. An inner element is written on its own, with the defaults of its document
// but without the processing instructions.
extern "C" char* ezxml_toxml(ezxml_t xml)
{
    if (xml == nullptr || xml->name == nullptr)
        return copyString("", 0);
    ezxml_root_t root = rootOf(xml);
    const bool wholeDocument = xml->parent == nullptr && root != nullptr;

    Writer out;
    try {
        DefaultsByTag defaults;
        if (root)
            for (int i = 0; root->attr[i]; ++i)
                defaults.emplace(root->attr[i][0], root->attr[i]);  // the first entry of a tag wins
        if (wholeDocument)
            writeInstructions(out, root, '<');

        // State of an element whose end tag is still to be written. A stack of these replaces
        // recursion, so deep documents do not use up the call stack.
        struct Frame {
            ezxml_t element;
            ezxml_t nextChild;
            size_t written;  // text written so far
            size_t length;
        };
        std::vector<Frame> stack;
        // Writes the start tag and pushes the frame. The push may move the whole vector, so a
        // reference to an earlier frame is invalid after this call.
        auto enter = [&](ezxml_t e) {
            writeStartTag(out, e, defaults);
            const size_t length = e->txt ? std::strlen(e->txt) : 0;
            stack.push_back(Frame{e, e->child, 0, length});
        };
        enter(xml);
        while (!stack.empty() && out.ok()) {
            Frame& top = stack.back();
            const char* text = top.element->txt ? top.element->txt : "";
            if (top.nextChild) {
                ezxml_t child = top.nextChild;
                // Advanced before enter() is called, since top may dangle after that. The ordered
                // chain gives the children in document order regardless of name.
                top.nextChild = child->ordered;
                // Text up to the child's offset goes first: for "abcd" and a child at 2 this
                // writes "ab", and "cd" follows once the children are done. An offset beyond the
                // text, possible after ezxml_set_txt, is limited to its length.
                const size_t upTo = child->off < top.length ? child->off : top.length;
                if (upTo > top.written) {
                    out.escaped(text + top.written, upTo - top.written, false);
                    top.written = upTo;
                }
                // A child without a name cannot be written as a tag and is left out together with
                // its subtree.
                if (child->name)
                    enter(child);
                continue;
            }
            if (top.length > top.written)
                out.escaped(text + top.written, top.length - top.written, false);
            // An end tag is written for empty elements too, as <a></a>; the short form is not
            // used.
            out.raw("</");
            out.raw(top.element->name);
            out.raw(">");
            stack.pop_back();
        }

        if (wholeDocument)
            writeInstructions(out, root, '>');
    } catch (const std::bad_alloc&) {
        // The Writer's destructor frees the partial text on this way out and on the next one.
        return nullptr;
    }
    if (!out.ok())
        return nullptr;
    char* text = out.release();
    return text ? text : copyString("", 0);
}
