// FileSpecifier names a file (a UTF-16 path) or a file reference (an XML text);
// splitFilePath cuts a wide path into drive, directory, name and extension.
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class IMGO_API FileSpecifier {
public:
    enum Type : int {
        FilePath = 0,       // a path, UTF-16 text
        Unspecified = 1,    // built without arguments; names no file
        FileReference = 2,  // the XML text of a file reference
    };

    FileSpecifier();
    FileSpecifier(const StringBuffer& text, Type type);
    FileSpecifier(const FileSpecifier& other);

    virtual ~FileSpecifier();
    virtual Type type() const;
    virtual const StringBuffer& string() const;
    virtual const FileSpecifier& operator=(const FileSpecifier& other);
    virtual bool operator==(const FileSpecifier& other) const;
    virtual bool operator!=(const FileSpecifier& other) const;
    virtual void set(const StringBuffer& text, Type type);

private:
    StringBuffer text_;
    Type type_;
};

// Size, in wide characters, of each output buffer of splitFilePath.
inline constexpr int kSplitPathPartSize = 260;

// Splits a path; each non-null output is a caller buffer of kSplitPathPartSize units
// and receives its part zero-terminated (cut short when it does not fit).
IMGO_API void splitFilePath(const WideChar* path, WideChar* drive, WideChar* directory,
                            WideChar* name, WideChar* extension);

}  // namespace Imgo
