// The codec's own properties of one NITF frame, gathered into a property set.
#pragma once

#include "codec/codec_property.h"

class NITFDataSet;

// A new set of the frame's NITF properties, owned by the caller; null when the frame has
// no image subheader.
Imgo::FormatCodecPropertySetIterator* buildPropertySet(const NITFDataSet& dataSet, int frame);
