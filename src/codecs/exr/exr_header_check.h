// A walk over an OpenEXR file's headers before the library opens it: the library trusts
// the sizes it reads there (attribute lengths, the data window behind its chunk tables and
// line buffers) and allocates by them, so a few bytes could ask for gigabytes.
#pragma once

#include <cstdint>
#include <string>

namespace exr {

// True when every header of the file at path is well formed and asks for nothing its
// data cannot back: each attribute within the file, a data window of at most 2^24 pixels
// each way, chunk offset tables within the file, and a chunk of decoded lines within
// bufferCap bytes.
bool headerFitsFile(const std::string& path, std::uint64_t bufferCap);

}  // namespace exr
