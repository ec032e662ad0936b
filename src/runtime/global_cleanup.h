// Objects that process-wide resources register with the session; they run, newest
// first, and are deleted when the session ends.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API GlobalCleanupInterface {
public:
    virtual ~GlobalCleanupInterface() = default;
    virtual void cleanup() = 0;
};

}  // namespace Imgo
