// FileSpecifier and the pure path splitter (backslashes, drives and UNC names).
#include "runtime/file_specifier.h"

#include <cstring>
#include <string>

namespace Imgo {

// Pairs a text with a tag telling how to read it, and separately cuts wide paths into four parts.
// The class never checks the text against the tag, so the constructors and set() accept any pair,
// and equality compares the tag, the text's own type and the raw bytes. splitFilePath uses no
// FileSpecifier: it works on its own copy of the path and hands each part to deliverPart.
FileSpecifier::FileSpecifier() : text_(), type_(Unspecified) {}

FileSpecifier::FileSpecifier(const StringBuffer& text, Type type) : text_(text), type_(type) {}

FileSpecifier::FileSpecifier(const FileSpecifier& other) : text_(other.text_), type_(other.type_) {}

FileSpecifier::~FileSpecifier() = default;

FileSpecifier::Type FileSpecifier::type() const { return type_; }

const StringBuffer& FileSpecifier::string() const { return text_; }

const FileSpecifier& FileSpecifier::operator=(const FileSpecifier& other)
{
    if (this != &other) {
        text_ = other.text_;
        type_ = other.type_;
    }
    return *this;
}

bool FileSpecifier::operator==(const FileSpecifier& other) const
{
    if (type_ != other.type_ || text_.type() != other.text_.type())
        return false;
    const int n = text_.numDataBytes();
    if (n != other.text_.numDataBytes())
        return false;
    // Two empty texts are equal here, before their data pointers reach memcmp.
    if (n == 0)
        return true;
    return std::memcmp(text_.data(), other.text_.data(), static_cast<size_t>(n)) == 0;
}

bool FileSpecifier::operator!=(const FileSpecifier& other) const
{
    return !(*this == other);
}

void FileSpecifier::set(const StringBuffer& text, Type type)
{
    text_ = text;
    type_ = type;
}

namespace {

void deliverPart(const std::u16string& part, WideChar* out)
{
    if (out == nullptr)
        return;
    // At most 259 units are copied, which leaves room for the terminating zero.
    const size_t n = part.size() < size_t(kSplitPathPartSize - 1) ? part.size() : size_t(kSplitPathPartSize - 1);
    std::memcpy(out, part.data(), n * sizeof(WideChar));
    out[n] = 0;
}

}  // namespace

// C:\img\a.b.dcm gives "C:", "/img/", "a.b" and "dcm": the directory keeps its slashes, the
// extension loses its dot. A null path gives four empty parts.
void splitFilePath(const WideChar* path, WideChar* drive, WideChar* directory, WideChar* name,
                   WideChar* extension)
{
    std::u16string copy = path ? std::u16string(path) : std::u16string();
    for (auto& c : copy)
        if (c == u'\\')
            c = u'/';

    std::u16string dir, file, ext, drv;
    const size_t slash = copy.rfind(u'/');
    if (slash == std::u16string::npos) {
        file = copy;
    } else {
        dir = copy.substr(0, slash + 1);
        file = copy.substr(slash + 1);
    }
    // Searched after the directory is cut off, so a dot in a folder name does not start an
    // extension.
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string::npos) {
        ext = file.substr(dot + 1);
        file.resize(dot);
    }
    const size_t colon = dir.find(u':');
    if (colon != std::u16string::npos) {
        drv = dir.substr(0, colon + 1);
        dir = dir.substr(colon + 1);
    }
    deliverPart(drv, drive);
    deliverPart(dir, directory);
    deliverPart(file, name);
    deliverPart(ext, extension);
}

}  // namespace Imgo
