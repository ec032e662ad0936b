// The --size of pixmere convert, as image tools take it: W or Wx (the width, the height
// from the aspect ratio), xH, WxH (the largest size of that aspect inside the box), WxH!
// (exactly that size) and N% (both sides scaled).
#pragma once

#include <string>

#include "runtime/size_offset.h"

namespace PixmereTool {

struct SizeRequest {
    enum Kind { None, Width, Height, Fit, Exact, Percent };
    Kind kind = None;
    int width = 0;
    int height = 0;
    double percent = 0.0;

    bool given() const { return kind != None; }
};

// Reads a --size value; "" or the reason it is refused. Sides run from 1 to maxSide.
std::string parseSizeRequest(const std::string& value, int maxSide, SizeRequest& request);

// The output size of a frame of size 'frame' (both sides at least 1); sides stay within
// 1 and maxSide. An empty size when the frame has none.
Imgo::Size resolveSize(const SizeRequest& request, const Imgo::Size& frame, int maxSide);

}  // namespace PixmereTool
