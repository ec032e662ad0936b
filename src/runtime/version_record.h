// Version records: comma-separated texts "<empty fields>,n,n,...,<name>,IMGOTHEBUILD"
// carried by every component, and the reader of their numbers.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

// The core's record: four empty fields, seven numbers, the name and the build marker.
IMGO_API const char* coreVersionRecord();

// Reads up to maxNumbers decimal numbers from a record, starting at the first field
// that holds a digit, stopping at the first field that is not a number. Returns how
// many were read.
IMGO_API int readVersionNumbers(const char* record, unsigned int* numbers, int maxNumbers);

}  // namespace Imgo
