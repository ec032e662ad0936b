// The properties a read PNG frame reports from its decoded header: the frame's property
// set in its fixed order, and the lookups by name and by identifier.
#pragma once

#include <memory>

#include "codecs/png/png_file.h"
#include "codecs/png/png_properties.h"

// The chunk properties of the frame (side-file correlations are the adapter's to append).
std::unique_ptr<PngPropertySetIterator> newPngReadPropertySet(PngDecoder& decoder);

// A new property of that name or identifier, or null. Correlations (identifier 7) are
// the adapter's: this answers null for them.
std::unique_ptr<Imgo::FormatCodecPropertyInterface> newPngReadProperty(PngDecoder& decoder,
                                                                       const Imgo::StringBuffer& name);
std::unique_ptr<Imgo::FormatCodecPropertyInterface> newPngReadProperty(
    PngDecoder& decoder, Imgo::FormatCodecPropertyInterface::PropertyIdentifier id);
