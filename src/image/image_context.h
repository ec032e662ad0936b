// Imgo::ImageContext, the random-access window onto an image, as far as the image
// bodies name it: its access kinds and its body class.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class ImageContextRep;

class IMGO_API ImageContext {
public:
    // 1 makes a read/write context; every other value a read-only one.
    enum Access : int {
        ReadOnly = 0,
        ReadWrite = 1,
    };
};

}  // namespace Imgo
