// JPEG 2000 encoding over OpenJPEG: a JP2 file written from lines the caller supplies
// top down, in tiles of the full width so that only one tile row is held at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ecwkit/ncs_kit.h"

namespace EcwKit {

// Asked once per line from the top; a status other than 0 ends the write.
using LineSupplier = std::function<CNCSError(std::uint32_t line, std::uint8_t** bandLines)>;

// Rows of one tile row (the last may be shorter).
inline constexpr std::uint32_t kEncodeTileRows = 256;

// Writes 1 (gray), 3 (RGB, with the colour transform) or 4 (RGB and an alpha band
// named as such in a channel definition box) 8-bit bands. Rate 1 is
// reversible 5/3; any other rate is irreversible 9/7 at that ratio. A georeferenced
// record also gets a ".j2w" beside the file and a box holding its datum and projection.
// On failure the partial file is removed.
CNCSError encodeJpeg2000(const std::string& path, const NCSFileViewFileInfoEx& info, const LineSupplier& lines);

// The identifier of the box that holds the datum and projection texts.
extern const unsigned char kGeoTextBoxUuid[16];

}  // namespace EcwKit
