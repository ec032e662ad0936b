// A fill pixel taken to the model of the rows it fills, through the same converters the
// rows would go through, so that shears, temporary images and pads get a fill of their kind.
#pragma once

#include "image/data_model.h"

namespace Imgo {

// The fill as a pixel of `target`'s kind; the fill unchanged when it already is one or when
// no conversion leads there (bitonal, 8-bit gray, RGBA and 16-bit gray fills convert).
ImagePixel fillIn(const DataModel& target, const ImagePixel& fill);

}  // namespace Imgo
