// The kernels a resize can filter with; the value travels as an integer.
#pragma once

namespace Imgo {

namespace Resample {
enum FilterTypes : int {
    Nearest = 0,
    Triangle = 1,
    Cubic = 2,
    Bell = 3,
    BSpline = 4,
    Lanczos3 = 5,
    Mitchell = 6,
    Flat = 7,
};
}  // namespace Resample

}  // namespace Imgo
