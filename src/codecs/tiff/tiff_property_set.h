// The TIFF properties of one directory: what the read frame reports beyond its pixels,
// and, in writer-defaults mode, the properties a new file accepts.
#pragma once

#include <tiffio.h>

#include "codecs/tiff/tiff_codec.h"

// A new set (owned by the caller) built from the directory the handle is on.
TiffFormatCodecPropertySetIterator* newTiffPropertySet(TIFF* tif, bool lzwAllowed, bool writerDefaults);

// The private tag of that number in the directory the handle is on, as a new
// TiffPrivateTag, or null when the directory has no such anonymous tag.
Imgo::FormatCodecPropertyInterface* tiffReadPrivateTag(TIFF* tif, int tag);

// The read frame's set: the directory's set, the byte-order text and the frame's
// correlations.
// sideFiles (may be null) adds each of its valid correlations.
TiffFormatCodecPropertySetIterator* newTiffFramePropertySet(TIFF* tif, const TiffFormatCodec* codec,
                                                            Imgo::FormatCodecPropertySetIterator* sideFiles);

class GeoTiffCorrelation;
// The GeoTIFF correlation of the directory the handle is on (owned by the caller), with
// the TIFF codec's CSV directory when codec is one.
GeoTiffCorrelation* newGeoTiffCorrelation(TIFF* tif, const Imgo::ImageFormatCodec* codec, bool writeMode);
