// Why a file that looks like an Arc/Info grid is not recognised as one: the host's own
// look at the header bytes or the coverage's files, since a grid codec that refuses a
// file only answers "not this format".
#pragma once

#include <string>

namespace PixmereTool {

// For a file whose first word is an ASCII grid header key, or a coverage folder or ".adf"
// file of a binary grid, the check it fails ("an Arc/Info ASCII grid whose header has no
// cellsize"); "" for anything else. Reads at most 1024 bytes of a text file and 8 bytes
// of each coverage file.
std::string gridLookAlike(const std::string& path);

// For an ASCII grid whose header the codec recognises but whose frame has no pixels, the
// check it fails ("nrows is 0", "the data ends after row 3 of 10"); "" when none is found
// or the file is no ASCII grid. Reads the file up to its last cell at most.
std::string asciiGridDamage(const std::string& path);

}  // namespace PixmereTool
