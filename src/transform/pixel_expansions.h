// The expansions of the wide RGB pixels to 8-bit RGBA (bytes R, G, B, A in memory)
// used by the affine rendering, one pixel at a time and as row kernels.
// expandRgb5bPixel, shared with the 5-bit colour conversion, lives with its model.
#pragma once

#include <cstdint>

#include "image/color/packed_rgb_models.h"
#include "image/data_model.h"

namespace Imgo {

// Three 10-bit fields (bits 0-9, 10-19, 20-29; red first in order 1, last in order 2)
// and a 2-bit alpha (bits 30-31): v / 1023.0 x 255.0 and a / 3.0 x 255.0, truncated.
std::uint32_t* expandRgb10Pixel(const std::uint32_t* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order);
// Four 16-bit components: v / 65535.0 x 255.0, truncated.
std::uint32_t* expandRgb16Pixel(const std::uint64_t* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order);
// Four half floats, then four floats: v x 255, truncated and clamped to 0..255 (NaN
// gives 0), so that values above 1.0 stay bright instead of wrapping.
std::uint32_t* expandRgbHalfPixel(const std::uint64_t* src, std::uint32_t* out,
                                  DataModelAttributes::ChannelOrder order);
std::uint32_t* expandRgbFloatPixel(const void* src, std::uint32_t* out, DataModelAttributes::ChannelOrder order);

// count pixels of a wide RGB model (DataModelType 5 to 9) from in to 32-bit RGBA at
// out; false for any other model.
bool expandRgbRow(const DataModel& model, const unsigned char* in, unsigned char* out, int count);

}  // namespace Imgo
