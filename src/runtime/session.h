// IMGOSession: the process-wide session through which every part of the toolkit
// finds the runtime layer, the paging system and the registered codecs.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class MutexLock;
class RunTimeInterface;

class IMGO_API IMGOSession {
public:
    // The process's session; throws IMGOSettingsException (as IMGOException*)
    // "Session probably not initialized correctly if at all." when there is none.
    static IMGOSession* instance();
    // The process's session or null; never throws.
    static IMGOSession* instanceIfAny();

    RunTimeInterface* runTime() const { return runTime_; }
    // The lock under which locks made on demand are created (may be null).
    MutexLock* lazyCreationLock() const { return lazyCreationLock_; }

protected:
    IMGOSession() = default;
    virtual ~IMGOSession() = default;

    // Makes a session the process's one (null clears it).
    static void publishInstance(IMGOSession* session);

    RunTimeInterface* runTime_ = nullptr;
    MutexLock* lazyCreationLock_ = nullptr;
};

}  // namespace Imgo
