// Imgo::applyAffine, the rendering of an image through any affine placement, and
// Imgo::bufferedImageBottomUpPaste.
#pragma once

#include "image/image.h"
#include "image/row_provider.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

// Renders the image placed by origin and axes (its corner (0, 0) at origin, its
// full width along xAxis and height along yAxis, in output pixels) into a new
// image of the output size by inverse mapping with nearest sampling: output pixel
// (x, y) shows source pixel (trunc(u + 0.5), trunc(v + 0.5)) of (u, v), the
// output point in source pixels; the rest is the source's clear colour. Wide RGB
// sources (5-bit, 10-bit, 16-bit, half and float) give 32-bit RGBA, float values
// clamped to 0..255; other sources keep their model. Unless rawData is set, a
// generic model that is also a colour model is converted to the first of bitonal,
// gray, palette and RGB it can reach. Returns a new provider owned by the caller,
// or null (null image, empty output, unconstructed source, a result image that
// cannot be made). The source is only read, and may go as soon as the call returns.
IMGO_API RowProviderInterface* applyAffine(const Image* image, const Size& output, const Point2d& origin,
                                           const Vector2d& xAxis, const Vector2d& yAxis, bool rawData);

// Pastes the provider bottom up (provider row r at image row height - 1 - offset.y - r)
// into an image over a caller's buffer, and takes the provider over. False, with
// the provider left with the caller, when the image is missing or not constructed,
// is not a static image over a buffer, or the provider is not valid.
IMGO_API bool bufferedImageBottomUpPaste(Image* image, RowProviderInterface* provider, const Offset& offset,
                                         bool useTransparency);

}  // namespace Imgo
