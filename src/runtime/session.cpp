// The session: construction and teardown, settings, allocators and the cleanup
// registry. The parts that need the layers above live there: the image registry and
// tile caches in src/image/session_images.cpp, the codec registry and lookup in
// src/codec/session_codecs.cpp.
#include "runtime/session.h"

#include <new>

#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/global_cleanup.h"
#include "runtime/locks.h"
#include "runtime/memory_allocator.h"
#include "runtime/progress_callback.h"
#include "runtime/runtime_interface.h"
#include "runtime/session_services.h"
#include "runtime/temporary_paging.h"
#include "runtime/version_record.h"

namespace Imgo {

namespace {
// Creates, configures and tears down the one session of the process, which this pointer publishes.
// newIMGOSession() runs the constructor, which stores the pointer before doing anything else, so
// that code called during construction can already find the session. The setters then swap
// settings, using sessionLock_ or an atomic where callers may compete. deleteIMGOSession() runs
// the destructor and clears the pointer only afterwards, because cleanup objects may still look
// the session up.
std::atomic<IMGOSession*> g_session{nullptr};
}  // namespace

// The exception is thrown as an IMGOException*, so a handler for that pointer type catches it, and
// the handler must delete it. Callers that can do without a session use instanceIfAny().
IMGOSession* IMGOSession::instance()
{
    IMGOSession* session = g_session.load(std::memory_order_acquire);
    if (session == nullptr)
        throw static_cast<IMGOException*>(new IMGOSettingsException(
            AsciiStringBuffer("Session probably not initialized correctly if at all."),
            IMGOSettingsException::NotInitialized));
    return session;
}

IMGOSession* IMGOSession::instanceIfAny()
{
    return g_session.load(std::memory_order_acquire);
}

void IMGOSession::publishInstance(IMGOSession* session)
{
    g_session.store(session, std::memory_order_release);
}

// An early return leaves constructed_ false, and newIMGOSession() then deletes the object. Members
// not reached yet keep their null defaults, so deleting them does nothing.
IMGOSession::IMGOSession(const FileSpecifier& pagingFile, long long volumeSize)
{
    // The lists exist (without locks) before anything can look the session up.
    publishInstance(this);
    runTime_ = createPosixRunTime();
    if (runTime_ == nullptr)
        return;
    // The locks and allocators are set before the job manager is made, so code it runs can already
    // get them from the session.
    sessionLock_ = runTime_->newMutexLock();
    lazyCreationLock_ = runTime_->newMutexLock();
    heapCreator_ = runTime_->defaultFixedBlockHeapCreator();
    largeAllocator_ = runTime_->defaultLargeMemoryAllocator();
    generalAllocator_ = runTime_->defaultMemoryAllocator();
    jobManager_ = createTemporaryPagingAndJobManager();
    defaultProgressCallback_ = new NoOpProgressCallback;
    progressCallback_ = defaultProgressCallback_;
    // A session whose first volume has no file would lose every tile written to it.
    if (!addDefaultPagingVolume(jobManager_, pagingFile))
        return;
    // This is the job manager object seen through a second interface, not a second object; the
    // destructor deletes it once, through jobManager_.
    pagingSystem_ = dynamic_cast<TemporaryFilePagingSystemInterface*>(jobManager_);
    // Volume 0 is the one just added. A zero or negative volumeSize leaves it the size it was
    // given there.
    if (volumeSize > 0)
        pagingSystem_->setPagingVolumeSize(0, (unsigned long long)volumeSize);
    cleanups_.createLock();
    images_.createLock();
    // Set last, so true means every step above was completed.
    constructed_ = true;
}

IMGOSession::~IMGOSession()
{
    // Cleanup objects run newest first and may still reach the session.
    for (;;) {
        // Each pass takes one object out of the list under the lock and runs it after the guard is
        // gone, so cleanup() can itself register another object; the next pass scans again from
        // the top and finds it.
        GlobalCleanupInterface* cleanup = nullptr;
        {
            LockedSlotArrayGuard guard(&cleanups_);
            // With 3 slots, i takes the values 2, 1, 0; with none the body is skipped. Testing
            // before the decrement keeps the unsigned index from wrapping inside the loop.
            for (unsigned int i = cleanups_.numSlots(); i-- > 0;) {
                if (cleanups_.at(i) != nullptr) {
                    cleanup = static_cast<GlobalCleanupInterface*>(cleanups_.at(i));
                    cleanups_.removeAt(i);
                    break;
                }
            }
        }
        if (cleanup == nullptr)
            break;
        // An exception leaving a destructor would end the process, so a failing cleanup is dropped
        // here and the remaining ones still run.
        try {
            cleanup->cleanup();
        } catch (IMGOException* e) {
            delete e;
        }
        delete cleanup;
    }
    // The file-backed paging systems sit on the temporary one: they go first.
    delete delayLoadPagingSystem_.load();
    delete directReadPagingSystem_.load();
    delete jobManager_;
    deleteFindFileInterface(finder_);
    // Only the built-in callback is deleted; one installed by the host stays the host's.
    delete defaultProgressCallback_;
    delete runTime_;
    // Frees the array of pointers, not the codecs they point to.
    delete[] codecs_;
    delete sessionLock_;
    delete lazyCreationLock_;
}

// ---- settings ----

bool IMGOSession::addPagingVolume(const FileSpecifier& file, int bytes)
{
    // Negative sizes are refused before the cast, which would turn -1 into 2^64 - 1 bytes.
    if (pagingSystem_ == nullptr || bytes < 0)
        return false;
    int index = -1;
    return pagingSystem_->addPagingVolume(file, (unsigned long long)bytes, index);
}

int IMGOSession::setReadAheadMemory(int kilobytes)
{
    return jobManager_->setMemoryLimit(kilobytes);
}

int IMGOSession::readAheadMemory()
{
    return jobManager_->memoryLimit();
}

FindFileInterface* IMGOSession::setFindFileInterface(FindFileInterface* finder)
{
    MutexLockGuard guard(sessionLock_);
    FindFileInterface* previous = finder_;
    finder_ = finder;
    return previous;
}

AddPagingVolumeInterface* IMGOSession::setAddPagingVolumeInterface(AddPagingVolumeInterface* source)
{
    // The session's pointer and the paging system's change under one lock, so two competing
    // callers cannot leave them with different sources.
    MutexLockGuard guard(sessionLock_);
    AddPagingVolumeInterface* previous = addVolume_;
    addVolume_ = source;
    if (pagingSystem_ != nullptr)
        pagingSystem_->setAddPagingVolumeInterface(source);
    return previous;
}

ProgressCallbackInterface* IMGOSession::setProgressCallback(ProgressCallbackInterface* callback)
{
    ProgressCallbackInterface* current = callback != nullptr ? callback : defaultProgressCallback_;
    // The exchange reads and replaces in one step, so two threads setting callbacks at once each
    // get back a different predecessor.
    return progressCallback_.exchange(current, std::memory_order_acq_rel);
}

ProgressCallbackInterface* IMGOSession::progressCallback() const
{
    return progressCallback_.load(std::memory_order_acquire);
}

bool IMGOSession::hasProgressCallback() const
{
    // Read once, so both tests judge the same pointer even if another thread swaps it. Null occurs
    // only before the constructor installs the default.
    ProgressCallbackInterface* current = progressCallback();
    return current != nullptr && current != defaultProgressCallback_;
}

int IMGOSession::setPagingMode(int mode)
{
    // Held across both the count and the change, so an image registered under this lock cannot
    // slip in between them.
    LockedSlotArrayGuard guard(&images_);
    if (images_.numLive() > 0)
        throw static_cast<IMGOException*>(new IMGOSettingsException(
            AsciiStringBuffer("Must be called before loading any images"),
            IMGOSettingsException::CalledAfterImagesLoaded));
    const int previous = pagingMode_;
    pagingMode_ = mode;
    return previous;
}

int IMGOSession::pagingMode() { return pagingMode_; }
void IMGOSession::disableDirectTileReads(bool disable) { directTileReadsDisabled_ = disable; }
bool IMGOSession::directTileReadsEnabled() { return !directTileReadsDisabled_; }
unsigned long long IMGOSession::setDecodeBufferLimit(unsigned long long bytes)
{
    // Relaxed order is enough because the limit is a lone number that publishes no other data.
    return decodeBufferLimit_.exchange(bytes, std::memory_order_relaxed);
}

void IMGOSession::setFileRetentionMode(int mode) { fileRetentionMode_ = mode; }
int IMGOSession::fileRetentionMode() { return fileRetentionMode_; }

void IMGOSession::getVersion(unsigned int& v1, unsigned int& v2, unsigned int& v3, unsigned int& v4,
                             unsigned int& v5, unsigned int& v6, unsigned int& v7)
{
    // Starts at zero, so an entry that the reader leaves untouched comes back as 0.
    unsigned int numbers[7] = {};
    readVersionNumbers(coreVersionRecord(), numbers, 7);
    v1 = numbers[0];
    v2 = numbers[1];
    v3 = numbers[2];
    v4 = numbers[3];
    v5 = numbers[4];
    v6 = numbers[5];
    v7 = numbers[6];
}

// The lock orders competing setters; readers take no lock. The release store pairs with the
// acquire load in allocateMemory(), so a thread that sees the new allocator also sees it fully set
// up. The replaced allocator is not deleted.
MemoryAllocatorInterface* IMGOSession::setMemoryAllocator(MemoryAllocatorInterface* allocator)
{
    MutexLockGuard guard(sessionLock_);
    MemoryAllocatorInterface* previous = generalAllocator_.load();
    // Later allocations call the allocator unchecked: a null one is refused.
    if (allocator != nullptr)
        generalAllocator_.store(allocator, std::memory_order_release);
    return previous;
}

MemoryAllocatorInterface* IMGOSession::setLargeMemoryAllocator(MemoryAllocatorInterface* allocator)
{
    MutexLockGuard guard(sessionLock_);
    MemoryAllocatorInterface* previous = largeAllocator_.load();
    if (allocator != nullptr)
        largeAllocator_.store(allocator, std::memory_order_release);
    return previous;
}

FixedBlockHeapCreatorInterface* IMGOSession::setFixedBlockHeapCreator(FixedBlockHeapCreatorInterface* creator)
{
    MutexLockGuard guard(sessionLock_);
    FixedBlockHeapCreatorInterface* previous = heapCreator_.load();
    if (creator != nullptr)
        heapCreator_.store(creator, std::memory_order_release);
    return previous;
}

// ---- memory ----

void* IMGOSession::allocateMemory(unsigned int bytes)
{
    return generalAllocator_.load(std::memory_order_acquire)->allocate(bytes);
}

// The block goes to the allocator installed now, not to the one that made it. An allocator
// installed while blocks are live must therefore be able to free its predecessor's blocks.
void IMGOSession::freeMemory(void* block)
{
    void* local = block;
    generalAllocator_.load(std::memory_order_acquire)->free(local);
}

void IMGOSession::fixedBlockAllocator(unsigned int blockSize, FixedBlockAllocatorInterface*& slot)
{
    // Test and fill share the lock, so two threads passing the same slot create one allocator. A
    // filled slot ignores blockSize and keeps its allocator even after the heap creator is
    // replaced.
    MutexLockGuard guard(sessionLock_);
    if (slot == nullptr)
        slot = heapCreator_.load()->createFixedBlockAllocator(blockSize, 50, 0);
}

// ---- registries (the image registry is in src/image/session_images.cpp) ----

void IMGOSession::registerGlobalCleanup(GlobalCleanupInterface* cleanup)
{
    // A null entry means an empty slot to the destructor's scan, so null is not added.
    if (cleanup == nullptr)
        return;
    LockedSlotArrayGuard guard(&cleanups_);
    cleanups_.add(cleanup);
}

TemporaryFilePagingSystemInterface* IMGOSession::pagingSystem()
{
    // Null until the constructor has added the first volume, so a call from earlier in
    // construction throws.
    if (pagingSystem_ == nullptr)
        throw new SystemException(AsciiStringBuffer("Invalid Page Volume"), SystemException::InvalidPageVolume);
    return pagingSystem_;
}

}  // namespace Imgo

Imgo::IMGOSession* newIMGOSession(const Imgo::FileSpecifier& pagingFile, long long volumeSize)
{
    using Imgo::IMGOSession;
    if (IMGOSession* existing = IMGOSession::instanceIfAny())
        return existing;
    IMGOSession* session = nullptr;
    try {
        session = new IMGOSession(pagingFile, volumeSize);
    } catch (...) {
        // The constructor published the object before it threw, and new has already released its
        // memory, so the pointer must be cleared or later lookups would find a dead session.
        IMGOSession::publishInstance(nullptr);
        return nullptr;
    }
    // Construction that stopped early without throwing. The destructor runs while the session is
    // still published, as in deleteIMGOSession().
    if (!session->constructed_) {
        delete session;
        IMGOSession::publishInstance(nullptr);
        return nullptr;
    }
    return session;
}

void deleteIMGOSession()
{
    using Imgo::IMGOSession;
    IMGOSession* session = IMGOSession::instanceIfAny();
    if (session == nullptr)
        return;
    delete session;
    // Once this is cleared, newIMGOSession() can make a fresh session, and a second delete call
    // does nothing.
    IMGOSession::publishInstance(nullptr);
}
