// Files and I/O tickets of the Linux runtime, on every I/O path (io_uring reads,
// io_uring for all, synchronous pread/pwrite): round trips, unknown ids, failed and short requests,
// the 200-ticket limit, id reuse and temporary-file safety.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/posix_runtime.h"
#include "runtime/file_io_ticket.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"

using namespace Imgo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Gives a test its own directory and removes it, with everything inside, when the object goes out
// of scope.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six trailing X characters in place, so the pattern must end with
        // them and live in a writable string.
        std::string pattern = (fs::temp_directory_path() / "pixmere-io-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Goes through UTF-16 because the path text is held in a string buffer, and marks the result as a
// plain file path.
FileSpecifier specOf(const fs::path& p)
{
    return FileSpecifier(makeStringBuffer(utf8ToUtf16(p.string())), FileSpecifier::FilePath);
}

// The same length and seed yield the same bytes on every call, so a test can rebuild the expected
// content instead of keeping it.
std::vector<unsigned char> pattern(std::size_t bytes, unsigned seed)
{
    std::vector<unsigned char> v(bytes);
    std::mt19937 gen(seed);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

// Each TEST_P below runs once per I/O mode, with a fresh directory and runtime every time.
class FileIoTest : public ::testing::TestWithParam<PosixRunTime::IoMode> {
protected:
    void SetUp() override
    {
        runtime = std::make_unique<PosixRunTime>(GetParam());
        // A runtime asked for io_uring can end up without it. Skipping here stops a run from being
        // reported under an io_uring name when that path was not used.
        if (GetParam() != PosixRunTime::IoMode::Synchronous && !runtime->usesIoUring())
            GTEST_SKIP() << "io_uring is not available here";
    }
    // Destroys the runtime while the directory still exists. The member order, dir before runtime,
    // gives the same sequence.
    void TearDown() override { runtime.reset(); }

    // Writes then waits; true when the whole request completed.
    bool write(int id, const void* data, unsigned bytes, unsigned long long offset)
    {
        FileIOTicket* t = runtime->writeAsync(const_cast<void*>(data), bytes, offset, id);
        // The result is taken before the ticket goes back, since a released ticket may serve
        // another request. Waiting here also means callers can pass a buffer that lives only for
        // this call.
        const bool ok = t->wait();
        runtime->releaseTicket(t);
        return ok;
    }

    TempDir dir;
    std::unique_ptr<PosixRunTime> runtime;
};

// The returned text becomes the suffix of the test name, so it has to be unique per mode and made
// of plain letters.
std::string modeName(const ::testing::TestParamInfo<PosixRunTime::IoMode>& info)
{
    switch (info.param) {
    case PosixRunTime::IoMode::Automatic:
        return "IoUringReads";
    case PosixRunTime::IoMode::IoUringForAll:
        return "IoUringForAll";
    default:
        return "Synchronous";
    }
}

}  // namespace

TEST_P(FileIoTest, ManyRequestsInFlightRoundTrip)
{
    const FileSpecifier file = specOf(dir.path / "paging.tmp");
    const int id = runtime->createTemporaryFile(&file);
    ASSERT_GE(id, 1);
    // 150 stays below the 200-ticket limit. This thread releases nothing until all the writes are
    // queued, so a count above the limit would leave it waiting for a ticket only it could return.
    constexpr int kPages = 150;
    constexpr unsigned kPage = 64 * 1024;
    const std::vector<unsigned char> data = pattern(std::size_t(kPages) * kPage, 7);
    std::vector<FileIOTicket*> tickets;
    // Written in a scrambled order, all in flight at once.
    for (int i = 0; i < kPages; ++i) {
        // 37 and 150 share no factor, so every page is hit exactly once: i = 0, 1, 4, 5 gives
        // pages 0, 37, 148, 35.
        const int page = (i * 37) % kPages;
        tickets.push_back(runtime->writeAsync(const_cast<unsigned char*>(&data[std::size_t(page) * kPage]), kPage,
                                              (unsigned long long)page * kPage, id));
    }
    for (FileIOTicket* t : tickets) {
        EXPECT_TRUE(t->wait());
        EXPECT_EQ(t->state(), FileIOTicket::Complete);
        EXPECT_EQ(t->status(), FileIOTicket::Issued);
        // Waiting with a limit of zero only polls, and waiting again on a finished ticket is
        // allowed until it is released.
        EXPECT_TRUE(t->wait(0)) << "a complete ticket answers true again";
        runtime->releaseTicket(t);
    }
    tickets.clear();
    // Filled with zeros, so a page that was never read shows up in the comparison with the random
    // data.
    std::vector<unsigned char> back(data.size(), 0);
    for (int page = kPages - 1; page >= 0; --page)
        tickets.push_back(runtime->readAsync(&back[std::size_t(page) * kPage], kPage,
                                             (unsigned long long)page * kPage, id));
    for (FileIOTicket* t : tickets) {
        EXPECT_TRUE(t->wait(10000));
        runtime->releaseTicket(t);
    }
    EXPECT_EQ(back, data);
    EXPECT_EQ(runtime->ticketsInUse(), 0);
    runtime->closeFile(id);
}

TEST_P(FileIoTest, UnknownIdGivesANeverIssuedTicketAtOnce)
{
    unsigned char buffer[16];
    // Ids start at 1, so 0 and -1 can never be valid, and this test opens no file that could own 7
    // or 123456. The request still returns a ticket that has to be released.
    for (int id : {0, -1, 7, 123456}) {
        FileIOTicket* t = runtime->readAsync(buffer, sizeof buffer, 0, id);
        EXPECT_EQ(t->state(), FileIOTicket::NotPending);
        EXPECT_EQ(t->status(), FileIOTicket::NotIssued);
        // The wait below has no time limit, so the elapsed time is what shows that a request that
        // was never issued does not block.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t->wait());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
        runtime->releaseTicket(t);
    }
}

TEST_P(FileIoTest, ShortReadsFail)
{
    // The file is written and closed with stdio first, so all 100 bytes are in place before the
    // runtime opens it.
    const fs::path path = dir.path / "short.bin";
    {
        const std::vector<unsigned char> bytes = pattern(100, 1);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const FileSpecifier file = specOf(path);
    const int id = runtime->openFileForRead(&file);
    ASSERT_GE(id, 1);
    std::vector<unsigned char> buffer(200);
    struct Case {
        unsigned bytes;
        unsigned long long offset;
        bool ok;
    } cases[] = {{100, 0, true}, {200, 0, false}, {10, 95, false}, {10, 4096, false}, {0, 0, true}};
    for (const Case& c : cases) {
        FileIOTicket* t = runtime->readAsync(buffer.data(), c.bytes, c.offset, id);
        EXPECT_EQ(t->wait(), c.ok) << c.bytes << " at " << c.offset;
        // A request that was started but came up short ends with the same status as one for an
        // unknown id.
        EXPECT_EQ(t->status(), c.ok ? FileIOTicket::Issued : FileIOTicket::NotIssued);
        runtime->releaseTicket(t);
    }
    // A file opened for reading refuses writes.
    EXPECT_FALSE(write(id, buffer.data(), 10, 0));
    runtime->closeFile(id);
}

TEST_P(FileIoTest, WriteBeyondTheFileSizeLimitFails)
{
    const FileSpecifier file = specOf(dir.path / "limited.tmp");
    const int id = runtime->createTemporaryFile(&file);
    ASSERT_GE(id, 1);
    const std::vector<unsigned char> data = pattern(256 * 1024, 3);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    // Crossing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it again afterwards without
    // privileges.
    small.rlim_cur = 128 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    // The limit covers the whole process, so results are kept in locals and checked only after it
    // has been restored.
    const bool inside = write(id, data.data(), 64 * 1024, 0);
    // Covers 64 KiB to 192 KiB, so only the first 64 KiB fit under the 128 KiB limit.
    FileIOTicket* across = runtime->writeAsync(const_cast<unsigned char*>(data.data()), 128 * 1024, 64 * 1024, id);
    const bool acrossOk = across->wait();
    const int acrossStatus = across->status();
    runtime->releaseTicket(across);
    // Starts at 512 KiB, wholly past the limit, so not a single byte can be written.
    const bool beyond = write(id, data.data(), 4096, 512 * 1024);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(acrossOk) << "a short write is a failed write";
    EXPECT_EQ(acrossStatus, FileIOTicket::NotIssued);
    EXPECT_FALSE(beyond);
    runtime->closeFile(id);
}

TEST_P(FileIoTest, WriteToAFullDeviceFails)
{
    // Every write to this device fails with "no space left", which gives a write error without
    // filling a disk.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    const FileSpecifier name = specOf("/dev/full");
    // Hands an already open descriptor to the runtime. From here on the test uses the id and
    // closes only that.
    const int id = runtime->adoptFile(fd, &name);
    ASSERT_GE(id, 1);
    std::vector<unsigned char> data(64 * 1024, 9);
    FileIOTicket* t = runtime->writeAsync(data.data(), unsigned(data.size()), 0, id);
    EXPECT_FALSE(t->wait());
    EXPECT_EQ(t->status(), FileIOTicket::NotIssued);
    EXPECT_FALSE(t->wait(0)) << "a failed ticket answers false at once";
    runtime->releaseTicket(t);
    runtime->closeFile(id);
}

TEST_P(FileIoTest, AllTicketsHeldMakesTheNextRequestWait)
{
    const FileSpecifier file = specOf(dir.path / "tickets.tmp");
    const int id = runtime->createTemporaryFile(&file);
    ASSERT_GE(id, 1);
    unsigned char page[512] = {1};
    // Puts a full 512 bytes in the file, because the reads below would otherwise come up short and
    // fail.
    ASSERT_TRUE(write(id, page, sizeof page, 0));
    std::vector<FileIOTicket*> held;
    for (int i = 0; i < PosixTicketPool::kTickets; ++i) {
        held.push_back(runtime->readAsync(page, sizeof page, 0, id));
        // A finished ticket stays in use until it is released, so waiting here does not free it.
        // It also keeps the reads into the shared page buffer from overlapping.
        ASSERT_TRUE(held.back()->wait());
    }
    EXPECT_EQ(runtime->ticketsInUse(), 200);
    unsigned char other[512];
    // Runs on another thread because the request blocks until a ticket is returned, and this
    // thread holds all of them.
    auto request = std::async(std::launch::async, [&] {
        FileIOTicket* t = runtime->readAsync(other, sizeof other, 0, id);
        const bool ok = t->wait();
        runtime->releaseTicket(t);
        return ok;
    });
    // A timeout is the expected outcome: with 200 tickets held, the request must still be waiting.
    EXPECT_EQ(request.wait_for(150ms), std::future_status::timeout);
    // One returned ticket is enough to let the waiting request through.
    runtime->releaseTicket(held.back());
    held.pop_back();
    ASSERT_EQ(request.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(request.get());
    for (FileIOTicket* t : held)
        runtime->releaseTicket(t);
    runtime->closeFile(id);
}

TEST_P(FileIoTest, ThreadsShareTheRuntimeAndMayWaitForEachOther)
{
    const FileSpecifier file = specOf(dir.path / "shared.tmp");
    const int id = runtime->createTemporaryFile(&file);
    ASSERT_GE(id, 1);
    constexpr int kThreads = 6;
    constexpr unsigned kPage = 16 * 1024;
    std::vector<std::thread> threads;
    // Worker threads only count failures. The total is checked after the joins, when no thread can
    // still change it.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const auto data = pattern(kPage, unsigned(t * 1000 + round));
                // Each thread owns 40 consecutive pages, so no two writes overlap: thread 2, round
                // 3 uses page 83, at offset 1359872.
                const unsigned long long offset = ((unsigned long long)t * 40 + round) * kPage;
                if (!write(id, data.data(), kPage, offset))
                    ++failures;
                std::vector<unsigned char> back(kPage);
                FileIOTicket* r = runtime->readAsync(back.data(), kPage, offset, id);
                // The buffer is compared only after the wait succeeds, since its content is not
                // settled before that.
                if (!r->wait() || back != data)
                    ++failures;
                runtime->releaseTicket(r);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);

    // A request started on one thread and collected on another still completes.
    std::vector<unsigned char> back(kPage);
    FileIOTicket* pending = nullptr;
    // The join makes the pointer visible here and guarantees that the submitting thread is gone
    // before the ticket is collected.
    std::thread([&] { pending = runtime->readAsync(back.data(), kPage, 0, id); }).join();
    EXPECT_TRUE(pending->wait(10000));
    runtime->releaseTicket(pending);
    // Page 0 was written by thread 0 in round 0, whose seed was 0.
    EXPECT_EQ(back, pattern(kPage, 0));
    runtime->closeFile(id);
}

TEST_P(FileIoTest, ClosedIdsAreReusedAndForgotten)
{
    const FileSpecifier a = specOf(dir.path / "a.tmp");
    const FileSpecifier b = specOf(dir.path / "b.tmp");
    const FileSpecifier c = specOf(dir.path / "c.tmp");
    const int idA = runtime->createTemporaryFile(&a);
    const int idB = runtime->createTemporaryFile(&b);
    EXPECT_EQ(idA, 1);
    EXPECT_EQ(idB, 2);
    runtime->closeFile(idA);
    runtime->closeFile(idA);  // not open any more: ignored
    unsigned char byte = 0;
    // A closed id behaves like an unknown one: the write fails instead of reaching another file.
    EXPECT_FALSE(write(idA, &byte, 1, 0));
    // The freed id 1 is handed out again, although 2 is still open and 3 was never used.
    EXPECT_EQ(runtime->createTemporaryFile(&c), idA);
    // Returns the new size on success, and -1 for an id that is not open, as the next check shows.
    EXPECT_EQ(runtime->setFileSize(idB, 12345), 12345);
    EXPECT_EQ(runtime->setFileSize(99, 10), -1);
    runtime->closeFile(idA);
    runtime->closeFile(idB);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FileIoTest,
                         ::testing::Values(PosixRunTime::IoMode::Synchronous, PosixRunTime::IoMode::Automatic,
                                           PosixRunTime::IoMode::IoUringForAll),
                         modeName);

TEST(PosixFilesTest, OpeningNeedsAPlainPath)
{
    TempDir dir;
    PosixRunTime runtime;
    const fs::path existing = dir.path / "exists.bin";
    std::fclose(std::fopen(existing.c_str(), "wb"));
    const FileSpecifier none;
    // Names a file that does exist, so the refusal can only come from the specifier's kind.
    const FileSpecifier reference(makeStringBuffer(utf8ToUtf16(existing.string())), FileSpecifier::FileReference);
    const FileSpecifier zeros(StringBuffer(8, StringBuffer::Utf16), FileSpecifier::FilePath);
    const FileSpecifier missing = specOf(dir.path / "missing.bin");
    const FileSpecifier present = specOf(existing);
    // The cast gives the null entry the same pointer type as the others, which the braced list
    // needs to deduce its element type.
    for (const FileSpecifier* f : {static_cast<const FileSpecifier*>(nullptr), &none, &reference, &zeros, &missing}) {
        EXPECT_EQ(runtime.openFileForRead(f), -1);
    }
    EXPECT_EQ(runtime.createFileForWrite(&present), -1) << "an existing file is not overwritten";
    EXPECT_EQ(runtime.createTemporaryFile(&reference), -1);
    // The path that was refused for writing opens for reading, so the earlier -1 was about
    // overwriting, not about the path.
    const int id = runtime.openFileForRead(&present);
    EXPECT_GE(id, 1);
    const FileSpecifier fresh = specOf(dir.path / "fresh.bin");
    const int written = runtime.createFileForWrite(&fresh);
    EXPECT_GE(written, 1);
    EXPECT_TRUE(fs::exists(dir.path / "fresh.bin"));
    runtime.closeFile(id);
    runtime.closeFile(written);
}

TEST(PosixFilesTest, TemporaryFilesArePrivateAndLeaveNoName)
{
    TempDir dir;
    // Covers both ways of creating the file. The second pass can use the same path because the
    // first leaves no name there.
    for (bool unnamed : {true, false}) {
        const fs::path path = dir.path / "imgo.tmp";
        const int fd = PosixRunTime::openTemporaryFile(path.c_str(), unnamed);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(fstat(fd, &info), 0);
        // A link count of zero means the file lives only through its descriptor and vanishes when
        // that is closed.
        EXPECT_EQ(info.st_nlink, 0u) << "no name left behind";
        // The mask drops the file type bits. What remains is read and write for the owner and
        // nothing for anyone else.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(fs::exists(path));
        ::close(fd);
    }
}

TEST(PosixFilesTest, NamedTemporaryFileRefusesAPlantedLink)
{
    TempDir dir;
    const fs::path victim = dir.path / "victim.txt";
    {
        FILE* f = std::fopen(victim.c_str(), "wb");
        std::fputs("precious", f);
        std::fclose(f);
    }
    const fs::path planted = dir.path / "imgo.tmp";
    fs::create_symlink(victim, planted);
    // Following the link would open or truncate the victim, so an existing name has to make
    // creation fail, even when it is a symbolic link.
    EXPECT_EQ(PosixRunTime::openTemporaryFile(planted.c_str(), false), -1);
    // "precious" is 8 bytes long, because fputs does not write the terminator.
    EXPECT_EQ(fs::file_size(victim), 8u);
    EXPECT_TRUE(fs::is_symlink(planted));
    // An existing plain file is not truncated either.
    EXPECT_EQ(PosixRunTime::openTemporaryFile(victim.c_str(), false), -1);
    EXPECT_EQ(fs::file_size(victim), 8u);
}

TEST(PosixSystemQueriesTest, MemoryAndDiskSpace)
{
    TempDir dir;
    PosixRunTime runtime;
    unsigned total = 0, available = 0;
    EXPECT_TRUE(runtime.physicalMemory(total, available));
    EXPECT_GT(total, 0u);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    EXPECT_GT(PosixRunTime::usableVirtualMemoryKB(), 0u);

    // The file need not exist: the answer then describes the disk of the directory that would hold
    // it.
    const StringBuffer inDir = makeStringBuffer(utf8ToUtf16((dir.path / "not-yet.tmp").string()));
    const StringBuffer theDir = makeStringBuffer((dir.path).string(), StringBuffer::Utf8);
    const unsigned long long a = runtime.freeDiskSpace(inDir);
    const unsigned long long b = runtime.freeDiskSpace(theDir);
    EXPECT_GT(a, 0u);
    const fs::space_info space = fs::space(dir.path);
    // Other processes may use the disk between the calls, so values within 64 MiB count as equal.
    EXPECT_NEAR(double(a), double(space.available), 64.0 * 1024 * 1024);
    EXPECT_NEAR(double(b), double(a), 64.0 * 1024 * 1024);
    // Neither the file nor its directory exists, so there is no disk to ask about and the answer
    // is 0.
    EXPECT_EQ(runtime.freeDiskSpace(makeStringBuffer(u"/no/such/dir/x")), 0u);
    EXPECT_EQ(runtime.freeDiskSpace(StringBuffer()), 0u);
}

TEST(PosixRuntimeTest, FactoriesAndDefaults)
{
    PosixRunTime runtime;
    EXPECT_DOUBLE_EQ(runtime.hypot(3, 4), 5.0);
    MutexLock* m = runtime.newMutexLock();
    ASSERT_NE(m, nullptr);
    m->lock();
    // The same thread locks twice, so the mutex must be recursive; a plain one would hang here.
    // Each lock needs its own unlock.
    m->lock();
    m->unlock();
    m->unlock();
    delete m;
    EXPECT_EQ(runtime.defaultMemoryAllocator()->granularity(), 1);
    EXPECT_NE(runtime.defaultLargeMemoryAllocator(), nullptr);
    FixedBlockAllocatorInterface* small = runtime.defaultFixedBlockHeapCreator()->createFixedBlockAllocator(40, 50);
    EXPECT_EQ(small->blockSize(), 40);
    delete small;
    // Three characters plus the terminating zero byte.
    EXPECT_EQ(runtime.multiByteStringBytes(reinterpret_cast<const unsigned char*>("abc")), 4);
    EXPECT_EQ(runtime.reserved21(), 0);
    EXPECT_EQ(runtime.reserved22(), 0);
    int local = 0;
    runtime.releaseTicket(reinterpret_cast<FileIOTicket*>(&local));  // not a ticket of ours: ignored
}

TEST(PosixRuntimeTest, EnvironmentForcesTheSynchronousPath)
{
    // The variable must be set before the runtime is created, and is removed right after so that
    // runtimes built later in this process are unaffected.
    setenv("PIXMERE_SYNC_IO", "1", 1);
    RunTimeInterface* forced = createPosixRunTime();
    unsetenv("PIXMERE_SYNC_IO");
    ASSERT_NE(forced, nullptr);
    EXPECT_FALSE(static_cast<PosixRunTime*>(forced)->usesIoUring());
    delete forced;
}
