// Placement of a geo-referenced image the way GIS tools print it: the geotransform, the
// corner coordinates, the coordinate system's name and code, and area or point.
#pragma once

#include <string>

#include "codec/correlation.h"
#include "runtime/size_offset.h"

namespace PixmereTool {

// The EPSG code a correlation's coordinate-system description names last ("EPSG:4269 /
// EPSG:26910" gives 26910), for correlations that carry no code of their own; 0 when none.
int epsgNamedIn(const Imgo::FormatCodecCorrelation& correlation);

// The lines of `pixmere info` for the correlation of an image of the given size, each
// starting with two blanks and ending in a newline.
std::string placementFactsText(const Imgo::FormatCodecCorrelation& correlation, Imgo::Size size);

// The same as JSON members (no braces), starting with ", ". The geotransform and corners are
// in the correlation's units (unitsJson, its JSON value), arc-seconds turned to degrees.
std::string placementFactsJson(const Imgo::FormatCodecCorrelation& correlation, Imgo::Size size,
                               const std::string& unitsJson);

}  // namespace PixmereTool
