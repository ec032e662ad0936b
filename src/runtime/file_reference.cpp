// Writing and reading file-reference texts through the XML parser:
// <storage version="1.00"><image><component><data><file path=".." frame=".."/>...
#include "runtime/file_reference.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ezxml.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

// Sets an attribute from temporaries: the tree gets its own malloc'ed copies.
bool setOwnedAttribute(ezxml_t element, const char* name, const std::string& value)
{
    char* ownName = strdup(name);
    char* ownValue = strdup(value.c_str());
    if (ownName && ownValue && ezxml_set_attr(ezxml_set_flag(element, EZXML_DUP), ownName, ownValue))
        return true;
    std::free(ownName);
    std::free(ownValue);
    return false;
}

// A parsed reference text; the tree points into the owned buffer.
class ParsedReference {
public:
    explicit ParsedReference(const std::string& text) : buffer_(text.begin(), text.end())
    {
        root_ = ezxml_parse_str(buffer_.data(), buffer_.size());
    }
    ParsedReference(const ParsedReference&) = delete;
    ParsedReference& operator=(const ParsedReference&) = delete;
    ~ParsedReference() { ezxml_free(root_); }

    ezxml_t root() const { return root_; }

private:
    std::vector<char> buffer_;
    ezxml_t root_ = nullptr;
};

int countComponents(ezxml_t root)
{
    int n = 0;
    for (ezxml_t c = ezxml_child(ezxml_child(root, "image"), "component"); c; c = c->next)
        ++n;
    return n;
}

// Decimal frame text; anything that is not a number gives 0, and values
// beyond an int are held at its limits.
int frameNumber(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

void addFileReference(const FileSpecifier& file, int frame, FileSpecifier& reference)
{
    const std::string current = toFileName(reference.string());
    // The buffer outlives the tree: the names and texts of a parsed tree point into it.
    std::vector<char> buffer(current.begin(), current.end());
    ezxml_t root;
    ezxml_t image;
    if (current.size() + 1 > 4) {
        root = ezxml_parse_str(buffer.data(), buffer.size());
        image = ezxml_child(root, "image");
        if (image == nullptr) {
            ezxml_free(root);
            return;
        }
    } else {
        root = ezxml_new("storage");
        if (root == nullptr)
            return;
        ezxml_set_attr(root, "version", "1.00");
        image = ezxml_add_child(root, "image", 0);
    }

    // After every existing child: at the component count, or past the image's
    // text when a text with white space put its children further on.
    const size_t existing = static_cast<size_t>(countComponents(root));
    const size_t textLength = image->txt ? std::strlen(image->txt) : 0;
    ezxml_t component = ezxml_add_child(image, "component", existing > textLength ? existing : textLength);
    ezxml_t data = ezxml_add_child(component, "data", 0);
    ezxml_t entry = ezxml_add_child(data, "file", 0);
    // The name's bytes as the system has them (not always UTF-8), so that it comes back unchanged.
    const std::string path = toFileName(file.string());
    const std::string frameText = std::to_string(frame);
    bool built = entry && setOwnedAttribute(entry, "path", path) && setOwnedAttribute(entry, "frame", frameText);
    char* text = built ? ezxml_toxml(root) : nullptr;
    if (text) {
        reference.set(makeStringBuffer(std::string_view(text), StringBuffer::Utf8), FileSpecifier::FileReference);
        std::free(text);
    }
    ezxml_free(root);
}

bool extractFileReference(const FileSpecifier& reference, int component, FileSpecifier& file, int& frame)
{
    if (reference.type() != FileSpecifier::FileReference || component < 0)
        return false;
    ParsedReference parsed(toFileName(reference.string()));
    ezxml_t entry = ezxml_get(parsed.root(), "image", 0, "component", component, "data", 0, "file", -1);
    if (entry == nullptr)
        return false;
    frame = 0;
    const char* path = ezxml_attr(entry, "path");
    if (path == nullptr)
        return false;
    if (const char* frameText = ezxml_attr(entry, "frame"))
        frame = frameNumber(frameText);
    file.set(makeStringBuffer(fileNameToUtf16(path)), FileSpecifier::FilePath);
    return true;
}

int numComponentsInReference(const FileSpecifier& reference)
{
    if (reference.string().isZero())
        return 0;
    if (reference.type() != FileSpecifier::FileReference)
        return 1;
    ParsedReference parsed(toFileName(reference.string()));
    return countComponents(parsed.root());
}

}  // namespace Imgo
