// libFuzzer target for the XML parser: any bytes parse without a fault, the
// written form parses back to itself, and file-reference readers cope.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ezxml.h"
#include "runtime/file_reference.h"
#include "runtime/text_encoding.h"

namespace {

// Touches every element, attribute and lookup of a tree.
void walk(ezxml_t root)
{
    ezxml_t e = root;
    while (e) {
        for (int i = 0; e->attr && e->attr[i]; i += 2)
            (void)ezxml_attr(e, e->attr[i]);
        (void)ezxml_attr(e, "missing");
        if (e->child) {
            (void)ezxml_child(e, e->child->name);
            e = e->child;
            continue;
        }
        while (e && e != root && !e->ordered)
            e = e->parent;
        if (e == nullptr || e == root)
            break;
        e = e->ordered;
    }
    (void)ezxml_get(root, "image", 0, "component", 1, -1);
    (void)ezxml_pi(root, "xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> buffer(data, data + size);
    ezxml_t root = ezxml_parse_str(buffer.data(), buffer.size());
    if (root == nullptr)
        return 0;
    walk(root);
    char* first = ezxml_toxml(root);
    ezxml_free(root);
    if (first == nullptr)
        return 0;

    // What the writer produced reads back to the same document.
    if (first[0] != '\0') {
        std::string copy(first);
        ezxml_t again = ezxml_parse_str(copy.data(), copy.size());
        char* second = ezxml_toxml(again);
        if (second == nullptr || std::strcmp(first, second) != 0)
            std::abort();
        std::free(second);
        ezxml_free(again);
    }
    std::free(first);

    // The same bytes as a file-reference text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Imgo::FileSpecifier reference(Imgo::makeStringBuffer(text, Imgo::StringBuffer::Utf8),
                                  Imgo::FileSpecifier::FileReference);
    const int components = Imgo::numComponentsInReference(reference);
    Imgo::FileSpecifier file;
    int frame = 0;
    for (int i = 0; i < components && i < 4; ++i)
        Imgo::extractFileReference(reference, i, file, frame);
    Imgo::addFileReference(file, frame, reference);
    return 0;
}
