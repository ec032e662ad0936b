// Integer pixel sizes and positions (x to the right, y down).
#pragma once

namespace Imgo {

struct Size {
    Size() = default;
    Size(int w, int h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    int width = 0;
    int height = 0;
};

struct Offset {
    Offset() = default;
    Offset(int px, int py) : x(px), y(py) {}
    bool operator==(const Offset& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Offset& o) const { return !(*this == o); }
    int x = 0;
    int y = 0;
};

}  // namespace Imgo
