// What the placement boxes inside a JP2 file say: the GeoJP2 box (a degenerate GeoTIFF)
// and the GML root instance (a FeatureCollection holding a RectifiedGrid).
#pragma once

#include <string>

#include "ecwkit/ncs_kit.h"

// The kit's GeorefBoxReader: source Box reads the GeoJP2 bytes after the box's UUID,
// source Gml the root instance's XML. Both give the upper-left corner of the upper-left
// cell, the cell increments, the units and, when the box names an EPSG system, the datum
// and projection texts "EPSG:code" (a geographic system's projection is "GEODETIC").
// Never raises.
bool readJpeg2000GeorefBox(EcwKit::GeorefSource source, const std::string& payload,
                           EcwKit::BoxGeoreference& placement);
