// The resize entry points: nearest-neighbour scaling and filtered resampling of a row
// stream or of an image region, which takes a reduced level of the image's file when
// the file offers one. Every provider returned belongs to the caller and owns the chain
// below it, including the input it was given.
#pragma once

#include "image/data_model.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "transform/resample_types.h"

namespace Imgo {

class Image;
class RowProviderInterface;

// The input itself when it already has the output size; null (the input deleted) when
// the output size has a side below 1.
IMGO_API RowProviderInterface* newScaleFilter(RowProviderInterface* input, Size const& output);
// The image's whole area, or a region of it, scaled to the output size; the image is
// only read.
IMGO_API RowProviderInterface* newScaleFilter(Image const* image, Size const& output);
IMGO_API RowProviderInterface* newScaleFilter(Image const* image, Size const& region, Offset const& offset,
                                              Size const& output);

// The input at the output size through the kernel of filterType (0: nearest only); the
// input itself when the sizes already match. Null, with the input untouched, when the
// model has no resampler (RGB 10-bit, other generic data), when a no-data pixel is named
// for data that is not 32-bit float, or when the output size has a side below 1. fast
// allows nearest-neighbour steps before and after filtering; transparency carries the
// alpha of gray levels, palettes and RGB through; rawData keeps generic colour data as
// it is; noDataPixel (may be null) names the missing value of 32-bit float data.
IMGO_API RowProviderInterface* newResampleFilter(RowProviderInterface* input, Size const& outputSize,
                                                 Resample::FilterTypes filterType, bool fast, bool transparency,
                                                 bool rawData, ImagePixel const* noDataPixel);
// A region of the image at the output size; the image is only read.
IMGO_API RowProviderInterface* newResampleFilter(Image const* image, Size const& regionSize, Offset const& offset,
                                                 Resample::FilterTypes filterType, bool fast, bool transparency,
                                                 Size const& outputSize);

}  // namespace Imgo
