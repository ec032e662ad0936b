// Progress callbacks of long operations and the session's default callback, which
// never asks an operation to stop.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API ProgressCallbackInterface {
public:
    virtual ~ProgressCallbackInterface() = default;
    // false asks the running operation to stop.
    virtual bool progress(int done, int total) = 0;
};

class IMGO_API NoOpProgressCallback : public ProgressCallbackInterface {
public:
    bool progress(int, int) override { return true; }
};

}  // namespace Imgo
