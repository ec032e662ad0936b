// The read-ahead protocol between the job manager and its jobs (row composers and
// decomposers): registration, band-sized memory grants and the handed buffers.
#pragma once

#include <utility>

#include "runtime/imgo_api.h"

namespace Imgo {

class Job;

class IMGO_API JobManager {
public:
    virtual ~JobManager() = default;
    // Sets the read-ahead budget; returns the new capacity in 16 KB units.
    virtual int setMemoryLimit(int kilobytes) = 0;
    virtual int memoryLimit() = 0;  // kilobytes
    virtual void addJob(Job* job) = 0;
    virtual void removeJob(Job* job) = 0;
    // Hands the job a buffer of at least one page through setReadAheadState.
    virtual void reserveJobMemory(Job* job) = 0;
    virtual void releaseJobMemory(Job* job) = 0;
};

class IMGO_API Job {
public:
    // What the manager last handed over.
    struct Grant {
        int pageCount = 0;
        int pageBytes = 0;
        void* buffer = nullptr;
    };

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Removes the job from its manager when it has one.
    virtual ~Job();
    // Bytes of one tile page of the job's image.
    virtual int pageBytes() = 0;
    // {bands the job will visit, pages it reads or writes in each band}.
    virtual std::pair<int, int> readAheadShape() = 0;
    // True when bands are visited in decreasing order.
    virtual bool isReversed() = 0;
    // The row or column being worked on and the rows the job handles; not used by the manager.
    virtual int position(int& current, int& total) = 0;

    void setJobManager(JobManager* manager) { manager_ = manager; }
    JobManager* jobManager() const { return manager_; }
    // Asks the manager for the band's memory and returns the grant.
    Grant* reserveJobMemory();
    void releaseJobMemory();

    // Called by the manager only: the buffer it hands over and its page count.
    void setReadAheadState(int count, void* buffer);
    void setJobIndex(int index) { index_ = index; }
    int jobIndex() const { return index_; }
    const Grant& grant() const { return grant_; }
    void* handedBuffer() const { return handedBuffer_; }
    int handedCount() const { return handedCount_; }

private:
    JobManager* manager_ = nullptr;
    Grant grant_;
    void* handedBuffer_ = nullptr;
    int handedCount_ = 0;
    int index_ = -1;
};

}  // namespace Imgo
