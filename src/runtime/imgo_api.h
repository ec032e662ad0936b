// Export control and the basic scalar aliases shared by every public header.
// The library is built with hidden visibility; IMGO_API is the one mark of what the host
// sees (IMGO_C_API and the XML parser's EZXML_API are its C-linkage spellings), and the
// linker's export list is written from it (cmake/PixmereExports.cmake).
#pragma once

#define IMGO_API __attribute__((visibility("default")))

#if defined(__cplusplus)
#define IMGO_C_API extern "C" IMGO_API

namespace Imgo {

// The toolkit's wide character: UTF-16 code units on every platform.
using WideChar = char16_t;

}  // namespace Imgo
#endif
