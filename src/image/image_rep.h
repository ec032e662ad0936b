// The body behind an image handle: ImageRep, and ImageImp, the base of the concrete
// bodies, which the session registers while they live.
#pragma once

#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// The image model declares the body's operations here.
class IMGO_API ImageRep {
public:
    virtual ~ImageRep() = default;
};

class IMGO_API ImageImp : public ImageRep, public HeapOperators {
public:
    // The session's index of the body in its image registry.
    virtual int registrationIndex() = 0;
    virtual void setRegistrationIndex(int index) = 0;
};

}  // namespace Imgo
