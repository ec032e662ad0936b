// The session: its lifetime, settings, allocators, image registry and cleanups,
// with small doubles for images, allocators, finders and callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/find_file_interface.h"
#include "image/image_rep.h"
#include "runtime/default_allocators.h"
#include "runtime/exceptions.h"
#include "runtime/global_cleanup.h"
#include "runtime/heap_operators.h"
#include "runtime/job_manager.h"
#include "runtime/memory_allocator.h"
#include "runtime/paging_system.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"
#include "support/image_bodies.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;
using ImgoTest::ScopedSession;

namespace {

using TestImage = ImgoTest::StandInBody;
using OtherBody = ImgoTest::BareBody;

// Logs its run and its deletion separately, so a test can check the order of both and that the
// session deletes what was registered with it.
class RecordingCleanup : public GlobalCleanupInterface {
public:
    RecordingCleanup(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    ~RecordingCleanup() override { log_.push_back("delete " + name_); }
    void cleanup() override
    {
        // The session can still be found while cleanups run.
        log_.push_back(std::string(IMGOSession::instanceIfAny() != nullptr ? "run " : "lost ") + name_);
    }

private:
    std::string name_;
    // A reference to the test's own log. The destructor writes to it, so the log must outlive the
    // session that deletes this object.
    std::vector<std::string>& log_;
};

// Counts calls, not bytes, and serves them from malloc and free. The block pointer comes in by
// reference and is nulled after the free.
class CountingAllocator : public MemoryAllocatorInterface {
public:
    void* allocate(unsigned int bytes) override
    {
        ++allocations;
        return std::malloc(bytes);
    }
    void free(void*& block) override
    {
        ++frees;
        std::free(block);
        block = nullptr;
    }
    int granularity() override { return 1; }
    int allocations = 0;
    int frees = 0;
};

// Counts requests and passes them to a real creator, so the allocators handed out do work. The
// form with two arguments forwards to the one with three, so a request is counted once whichever
// form is called.
class CountingCreator : public FixedBlockHeapCreatorInterface {
public:
    FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int size, unsigned int initial,
                                                            unsigned int maximum) override
    {
        ++created;
        lastInitial = initial;
        return real.createFixedBlockAllocator(size, initial, maximum);
    }
    FixedBlockAllocatorInterface* createFixedBlockAllocator(unsigned int size, unsigned int initial) override
    {
        return createFixedBlockAllocator(size, initial, 0);
    }
    DefaultFixedBlockHeapCreator real;
    int created = 0;
    unsigned lastInitial = 0;
};

// Reports its own deletion through a flag owned by the test, which must outlive the finder. Both
// searches answer that nothing was found.
class FlagFinder : public FindFileInterface {
public:
    explicit FlagFinder(bool& deleted) : deleted_(deleted) {}
    ~FlagFinder() override { deleted_ = true; }
    bool findFile(const ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool findImageFile(const ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&, FileSpecifier&) override
    {
        return false;
    }

private:
    bool& deleted_;
};

class CountingProgress : public ProgressCallbackInterface {
public:
    bool progress(int, int) override { return false; }
};

}  // namespace

TEST(SessionLifetimeTest, InstanceWithoutSessionThrowsTheSettingsException)
{
    // A session left over from an earlier test would make instance() succeed, so its absence is
    // checked first.
    ASSERT_EQ(IMGOSession::instanceIfAny(), nullptr);
    try {
        IMGOSession::instance();
        FAIL() << "no exception";
    } catch (IMGOException* e) {
        // The exception is thrown as a pointer to the base type. The cast proves the concrete
        // type, and the handler has to delete the object.
        auto* settings = dynamic_cast<IMGOSettingsException*>(e);
        ASSERT_NE(settings, nullptr);
        // The bare number is pinned here; other tests compare the same error with NotInitialized.
        EXPECT_EQ(settings->getExceptionType(), 2);
        EXPECT_EQ(ImgoTest::text(*e->getMessage()), "Session probably not initialized correctly if at all.");
        delete e;
    }
    deleteIMGOSession();  // nothing to delete
    hackClearImgoTileCacheForApplyAffine();
}

TEST(SessionLifetimeTest, OneSessionPerProcessUntilDeleted)
{
    ImgoTest::ScratchDirectory dir;
    IMGOSession* first = newIMGOSession(ImgoTest::pathSpecifier(dir.file("a.tmp")), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IMGOSession::instance(), first);
    // While a session exists, a second call returns it, even though another paging file is named.
    EXPECT_EQ(newIMGOSession(ImgoTest::pathSpecifier(dir.file("b.tmp")), 0), first);
    EXPECT_NE(first->pagingSystem(), nullptr);
    EXPECT_NE(first->jobManager(), nullptr);
    EXPECT_NE(first->lazyCreationLock(), nullptr);
    deleteIMGOSession();
    // Deleting the session also clears the instance, so a lookup throws again and does not return
    // a dangling pointer.
    const ImgoTest::Caught c = ImgoTest::catchImgo([] { IMGOSession::instance(); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.code, IMGOSettingsException::NotInitialized);
}

TEST(SessionLifetimeTest, APagingFileThatCannotBeMadeGivesNoSession)
{
    // Failure is reported by a null result, not by an exception, and no half-made session stays
    // installed. An unspecified file gives the same outcome.
    EXPECT_EQ(newIMGOSession(ImgoTest::pathSpecifier("/no/such/directory/imgo.tmp"), 0), nullptr);
    EXPECT_EQ(IMGOSession::instanceIfAny(), nullptr);
    EXPECT_EQ(newIMGOSession(FileSpecifier(), 0), nullptr);
    EXPECT_EQ(IMGOSession::instanceIfAny(), nullptr);
}

TEST(SessionSettingsTest, DefaultsAndVersion)
{
    ScopedSession session;
    ASSERT_NE(session.get(), nullptr);
    EXPECT_EQ(session->fileRetentionMode(), 1);
    EXPECT_EQ(session->pagingMode(), 0);
    EXPECT_TRUE(session->directTileReadsEnabled());
    // The setter is phrased in the negative: passing true turns direct reads off.
    session->disableDirectTileReads(true);
    EXPECT_FALSE(session->directTileReadsEnabled());
    session->setFileRetentionMode(2);
    EXPECT_EQ(session->fileRetentionMode(), 2);
    EXPECT_EQ(session->findFileInterface(), nullptr);

    unsigned v[7] = {};
    // All seven parts are returned through reference arguments, in the order of the expected
    // array.
    session->getVersion(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    const unsigned expected[7] = {7, 0, 3, 0, 117, 0, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;

    // The setter returns a derived figure, here 100000 / 16 = 6250, while the getter gives back
    // the 100000 that was passed in.
    EXPECT_EQ(session->setReadAheadMemory(100000), 6250);
    EXPECT_EQ(session->readAheadMemory(), 100000);
    // A size of 1 << 20 is accepted, and a negative one is refused with false, not with an
    // exception.
    EXPECT_TRUE(session->addPagingVolume(ImgoTest::pathSpecifier(session.directory().file("more.tmp")), 1 << 20));
    EXPECT_FALSE(session->addPagingVolume(ImgoTest::pathSpecifier(session.directory().file("neg.tmp")), -5));
}

TEST(SessionSettingsTest, ProgressCallbackAndPagingVolumeCallback)
{
    ScopedSession session;
    ProgressCallbackInterface* defaultCallback = session->progressCallback();
    ASSERT_NE(defaultCallback, nullptr);
    // The session holds a default callback, so the pointer is not null, yet this query is true
    // only for one that was installed.
    EXPECT_FALSE(session->hasProgressCallback());
    EXPECT_TRUE(defaultCallback->progress(1, 2));

    CountingProgress host;
    EXPECT_EQ(session->setProgressCallback(&host), defaultCallback) << "the default object is handed back";
    EXPECT_TRUE(session->hasProgressCallback());
    EXPECT_EQ(session->progressCallback(), &host);
    // Null brings the default object back, so progressCallback() still has something to return.
    EXPECT_EQ(session->setProgressCallback(nullptr), &host);
    EXPECT_FALSE(session->hasProgressCallback());
    EXPECT_EQ(session->progressCallback(), defaultCallback);

    struct Source : AddPagingVolumeInterface {
        bool requestPagingVolume(unsigned, FileSpecifier&, unsigned long long&) override { return false; }
    } a, b;
    // Setters return the previous object. There is no default here, so the first call gives null.
    EXPECT_EQ(session->setAddPagingVolumeInterface(&a), nullptr);
    EXPECT_EQ(session->setAddPagingVolumeInterface(&b), &a);
    // Clearing the interface matters because a and b are destroyed before the session, which must
    // not keep a pointer to them.
    EXPECT_EQ(session->setAddPagingVolumeInterface(nullptr), &b);
}

TEST(SessionSettingsTest, TheInstalledFinderBelongsToTheSession)
{
    // Both flags are declared outside the session's scope because a finder deleted with the
    // session still writes to its flag.
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto* first = new FlagFinder(firstDeleted);
    {
        ScopedSession session;
        EXPECT_EQ(session->setFindFileInterface(first), nullptr);
        EXPECT_EQ(session->findFileInterface(), first);
        // Replacing a finder passes ownership of the old one back to the caller, and the session
        // deletes only the one installed when it ends.
        EXPECT_EQ(session->setFindFileInterface(new FlagFinder(secondDeleted)), first);
        EXPECT_FALSE(firstDeleted);
    }
    EXPECT_FALSE(firstDeleted) << "the finder handed back is the caller's";
    EXPECT_TRUE(secondDeleted) << "the installed finder goes with the session";
    delete first;
}

TEST(SessionRegistryTest, PagingModeIsFixedWhileAnImageIsRegistered)
{
    ScopedSession session;
    // The setter returns the mode it replaces: going from 0 to 2 gives 0, then going from 2 to 1
    // gives 2.
    EXPECT_EQ(session->setPagingMode(2), 0);
    EXPECT_EQ(session->setPagingMode(1), 2);

    auto* kept = new TestImage;  // allocated through the session's allocator
    auto* passing = new TestImage;
    session->registerImage(kept);
    session->registerImage(passing);
    // Registration writes the slot number into the image, and unregisterImage relies on that
    // number later.
    EXPECT_EQ(kept->index, 0);
    EXPECT_EQ(passing->index, 1);
    // Unregister before deleting, or the registry would keep a pointer to freed memory.
    session->unregisterImage(passing);
    delete passing;

    // One registered image is enough to refuse the change, and the refused call leaves the mode at
    // 1.
    const ImgoTest::Caught c = ImgoTest::catchImgo([&] { session->setPagingMode(0); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "Must be called before loading any images");
    EXPECT_EQ(c.code, IMGOSettingsException::CalledAfterImagesLoaded);
    EXPECT_EQ(session->pagingMode(), 1);

    session->unregisterImage(kept);
    delete kept;
    // With the registry empty the mode can change again, so the rule looks at the images
    // registered now, not at whether one ever was.
    EXPECT_EQ(session->setPagingMode(0), 1);
}

TEST(SessionRegistryTest, RegisteredImagesSkipEmptySlotsAndOtherBodies)
{
    ScopedSession session;
    TestImage* images[4];
    for (auto*& image : images) {
        image = new TestImage;
        session->registerImage(image);
    }
    OtherBody other;
    session->registerImage(&other);  // not an ImageImp: not registered
    EXPECT_EQ(session->numRegisteredImages(), 4);
    session->unregisterImage(images[1]);
    EXPECT_EQ(session->numRegisteredImages(), 3);
    // The argument counts filled slots. With slot 1 empty, position 1 is images[2] from slot 2,
    // and position 3 is past the three that remain.
    EXPECT_EQ(session->registeredImage(1), images[2]);
    EXPECT_EQ(session->registeredImage(3), nullptr);
    EXPECT_EQ(session->registeredImage(-1), nullptr);
    // A stale index does not empty another body's slot.
    TestImage stranger;
    // Slot 2 holds images[2]. The registry must compare the pointer as well as the index, or this
    // call would drop the wrong image.
    stranger.index = 2;
    session->unregisterImage(&stranger);
    EXPECT_EQ(session->numRegisteredImages(), 3);
    TestImage* reused = new TestImage;
    session->registerImage(reused);
    // The new image takes the slot that images[1] left empty.
    EXPECT_EQ(reused->index, 1);
    for (TestImage* image : {images[0], images[2], images[3], reused}) {
        session->unregisterImage(image);
        delete image;
    }
    // This image was unregistered earlier, so it is missing from the loop above and only needs
    // deleting.
    delete images[1];
    EXPECT_EQ(session->numRegisteredImages(), 0);
}

TEST(SessionRegistryTest, CleanupsRunNewestFirstAndAreDeleted)
{
    // The log lives outside the session's scope, since the entries are written while the session
    // is being torn down.
    std::vector<std::string> log;
    {
        ScopedSession session;
        for (const char* name : {"P", "Q", "R"})
            session->registerGlobalCleanup(new RecordingCleanup(name, log));
        EXPECT_TRUE(log.empty());
    }
    // Each cleanup is deleted right after its run and before the next older one starts. An entry
    // with "lost" in place of "run" would mean that the session could no longer be found.
    const std::vector<std::string> expected = {"run R", "delete R", "run Q", "delete Q", "run P", "delete P"};
    EXPECT_EQ(log, expected);
}

TEST(SessionAllocatorTest, ReplacedAllocatorsServeHeapOperatorsAndNullIsRefused)
{
    ScopedSession session;
    // Kept so that it can be put back below. The counting allocator is destroyed before the
    // session, so it must not stay installed.
    MemoryAllocatorInterface* defaultGeneral = session->memoryAllocator();
    CountingAllocator counting;
    EXPECT_EQ(session->setMemoryAllocator(&counting), defaultGeneral);
    auto* image = new TestImage;
    // The image's own operator new goes through the session, and exactly one block is requested
    // for it.
    EXPECT_EQ(counting.allocations, 1);
    delete image;
    EXPECT_EQ(counting.frees, 1);
    void* block = session->allocateMemory(64);
    session->freeMemory(block);
    EXPECT_EQ(counting.allocations, 2);
    EXPECT_EQ(counting.frees, 2);

    // For null the setter returns the current allocator and keeps it, so the return value alone
    // does not show that a change was refused.
    EXPECT_EQ(session->setMemoryAllocator(nullptr), &counting);
    EXPECT_EQ(session->memoryAllocator(), &counting) << "a null allocator is not installed";
    EXPECT_EQ(session->setMemoryAllocator(defaultGeneral), &counting);

    MemoryAllocatorInterface* large = session->largeMemoryAllocator();
    EXPECT_EQ(session->setLargeMemoryAllocator(nullptr), large);
    EXPECT_EQ(session->largeMemoryAllocator(), large);
    FixedBlockHeapCreatorInterface* creator = session->fixedBlockHeapCreator();
    EXPECT_EQ(session->setFixedBlockHeapCreator(nullptr), creator);
    EXPECT_EQ(session->fixedBlockHeapCreator(), creator);
}

TEST(SessionAllocatorTest, FixedBlockAllocatorIsMadeOncePerSlot)
{
    ScopedSession session;
    CountingCreator creator;
    session->setFixedBlockHeapCreator(&creator);
    FixedBlockAllocatorInterface* slot = nullptr;
    // The slot is passed by reference and filled only while it is null. The second call finds it
    // set and does not reach the creator, so the count stays at 1.
    session->fixedBlockAllocator(48, slot);
    FixedBlockAllocatorInterface* made = slot;
    ASSERT_NE(made, nullptr);
    session->fixedBlockAllocator(48, slot);
    EXPECT_EQ(slot, made);
    EXPECT_EQ(creator.created, 1);
    EXPECT_EQ(creator.lastInitial, 50u);
    EXPECT_EQ(made->blockSize(), 48);
    // The allocator belongs to whoever holds the slot, so the test deletes it.
    delete made;
}

TEST(SessionAllocatorTest, HeapOperatorsNeedASession)
{
    // The new expression throws for lack of a session, so the delete is never reached.
    const ImgoTest::Caught c = ImgoTest::catchImgo([] { delete new TestImage; });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.code, IMGOSettingsException::NotInitialized);
}
