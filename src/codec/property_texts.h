// The one place property classes get their user-visible names and descriptions from:
// a lookup of resource texts by numeric id, replaceable so the resource finder can answer it.
#pragma once

#include "runtime/string_buffer.h"

namespace Imgo {

// Answers the text of a resource id into `text`; false when there is none.
using PropertyTextSource = bool (*)(unsigned int id, StringBuffer& text);

// Looks a property text up through the installed source. Until one is installed the
// answer is false and `text` is one zero byte of type Ascii, as a failed resource lookup gives.
bool loadPropertyText(unsigned int id, StringBuffer& text);

// Installs the source of property texts (null goes back to the empty answer) and
// returns the previous one.
PropertyTextSource setPropertyTextSource(PropertyTextSource source);

}  // namespace Imgo
