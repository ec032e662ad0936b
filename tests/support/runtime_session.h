// A session that holds only a runtime layer, for tests of the parts that reach the
// operating system through IMGOSession::instance()->runTime().
#pragma once

#include "kernel/posix_runtime.h"
#include "runtime/locks.h"
#include "runtime/session.h"

namespace ImgoTest {

class RuntimeOnlySession : public Imgo::IMGOSession {
public:
    explicit RuntimeOnlySession(Imgo::PosixRunTime::IoMode mode = Imgo::PosixRunTime::IoMode::Automatic)
    {
        runTime_ = new Imgo::PosixRunTime(mode);
        lazyCreationLock_ = runTime_->newMutexLock();
        publishInstance(this);
    }
    ~RuntimeOnlySession() override
    {
        publishInstance(nullptr);
        delete lazyCreationLock_;
        delete runTime_;
    }
    RuntimeOnlySession(const RuntimeOnlySession&) = delete;
    RuntimeOnlySession& operator=(const RuntimeOnlySession&) = delete;
};

}  // namespace ImgoTest
