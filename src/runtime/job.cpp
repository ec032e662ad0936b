// Imgo::Job: the client side of the read-ahead protocol: reservations through its
// manager and the grant the manager hands over.
#include "runtime/job_manager.h"

#include "runtime/exceptions.h"

namespace Imgo {

Job::~Job()
{
    if (manager_ == nullptr)
        return;
    // A failure of the job's last write-behind cannot leave a destructor; jobs that
    // must report it remove themselves before they are destroyed.
    try {
        manager_->removeJob(this);
    } catch (IMGOException* e) {
        delete e;
    }
}

Job::Grant* Job::reserveJobMemory()
{
    if (manager_ != nullptr)
        manager_->reserveJobMemory(this);
    return &grant_;
}

void Job::releaseJobMemory()
{
    if (manager_ != nullptr)
        manager_->releaseJobMemory(this);
}

void Job::setReadAheadState(int count, void* buffer)
{
    handedBuffer_ = buffer;
    handedCount_ = count;
    grant_.pageCount = count;
    grant_.pageBytes = pageBytes();
    grant_.buffer = buffer;
}

}  // namespace Imgo
