// Export control and the basic scalar aliases shared by every public header.
// The library is built with hidden visibility; IMGO_API marks what the host sees.
#pragma once

#define IMGO_API __attribute__((visibility("default")))
#define IMGO_C_API extern "C" __attribute__((visibility("default")))

namespace Imgo {

// The toolkit's wide character: UTF-16 code units on every platform.
using WideChar = char16_t;

}  // namespace Imgo
