// File references: a type-2 FileSpecifier whose UTF-8 XML text lists the
// component files (path and frame) of one image.
#pragma once

#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Appends a component naming file and frame, and stores the new text in the
// reference (type 2). A reference text of more than 4 bytes without an image
// element is left unchanged. Needs no session.
IMGO_API void addFileReference(const FileSpecifier& file, int frame, FileSpecifier& reference);

// The path (type 0) and frame of component number `component` (from 0);
// false, with file untouched, when the reference is not of type 2 or has no
// such component with a path. A missing or non-numeric frame gives 0.
IMGO_API bool extractFileReference(const FileSpecifier& reference, int component, FileSpecifier& file, int& frame);

// 0 for an empty text, 1 for a text that is not a reference (a plain file is
// one component), otherwise the number of components.
IMGO_API int numComponentsInReference(const FileSpecifier& reference);

}  // namespace Imgo
