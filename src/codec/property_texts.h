// The one place property classes get their user-visible names and descriptions from:
// a lookup of resource texts by numeric id, replaceable so tests can supply texts.
#pragma once

#include "runtime/string_buffer.h"

namespace Imgo {

// Answers the text of a resource id into `text`; false when there is none.
using PropertyTextSource = bool (*)(unsigned int id, StringBuffer& text);

// Looks a property text up through the installed source. The default source is
// ImgoResourceFinder::formatLoadString (the host's string provider, else the resource
// file the host named); with neither, the answer is false and `text` is one zero byte
// of type Ascii.
bool loadPropertyText(unsigned int id, StringBuffer& text);

// Installs another source of property texts (null goes back to the resource finder)
// and returns the previous one, null when that was the resource finder.
PropertyTextSource setPropertyTextSource(PropertyTextSource source);

}  // namespace Imgo
