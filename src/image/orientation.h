// Imgo::Orientation: the order in which a provider delivers an image region (and a
// writer takes it back). 4 to 7 deliver columns, so width and height exchange.
#pragma once

namespace Imgo {

enum Orientation : int {
    RowsTopDown = 0,               // rows top to bottom, each left to right
    RowsTopDownMirrored = 1,       // rows top to bottom, each right to left
    RowsBottomUp = 2,              // rows bottom to top, each left to right
    RowsBottomUpMirrored = 3,      // rows bottom to top, each right to left
    ColumnsLeftRight = 4,          // columns left to right, each top to bottom
    ColumnsRightLeft = 5,          // columns right to left, each top to bottom
    ColumnsLeftRightBottomUp = 6,  // columns left to right, each bottom to top
    ColumnsRightLeftBottomUp = 7,  // columns right to left, each bottom to top
};

}  // namespace Imgo
