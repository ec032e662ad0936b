// The footprint the resize factory assumes for a kernel over a length change.
#pragma once

#include "transform/resample_types.h"

namespace Imgo {

// Taps one output pixel spans: 2 x trunc(w + 1) + 1, w the kernel's radius (divided by
// the scale when reducing). Flat and unknown kinds count radius 3.
int resampleSupportWidth(int inLength, int outLength, Resample::FilterTypes filterType);

}  // namespace Imgo
