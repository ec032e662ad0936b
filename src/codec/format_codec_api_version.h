// FormatCodecApiVersionInterface: the interface version of a codec module, which
// the session compares with its own before the host registers the codec.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API FormatCodecApiVersionInterface {
public:
    virtual ~FormatCodecApiVersionInterface() = default;
    // 7 and 0 for every codec module; per-codec classes add nothing.
    virtual int majorVersion() const;
    virtual int minorVersion() const;
};

}  // namespace Imgo
