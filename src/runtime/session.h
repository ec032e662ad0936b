// IMGOSession: the process-wide session through which every part of the toolkit
// finds the runtime layer, the paging system and the registered codecs.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class RunTimeInterface;

class IMGO_API IMGOSession {
public:
    // The process's session; throws IMGOSettingsException (as IMGOException*)
    // "Session probably not initialized correctly if at all." when there is none.
    static IMGOSession* instance();

    RunTimeInterface* runTime() const { return runTime_; }

protected:
    IMGOSession() = default;
    virtual ~IMGOSession() = default;

    RunTimeInterface* runTime_ = nullptr;
};

}  // namespace Imgo
