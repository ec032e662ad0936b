// FormatStreamIo: the read, write and seek rules, the open errors, the
// 64-bit positions behind the 32-bit seek, and reported write/read failures.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "codec/format_stream_io.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/stream_model.h"

using namespace Imgo;
namespace fs = std::filesystem;

namespace {

// Runs a buffered file stream against real files in a temporary directory, so open errors, offsets
// and resource limits come from the system itself. The helpers build byte patterns and files, and
// read results back through std::ifstream, independently of the stream under test. Fixed cases pin
// down counts and positions call by call, and the last two tests compare random scripts with a
// model. The directory is created before each test and removed after it, so tests can reuse file
// names. A writer has to be closed or destroyed before its file is compared in full, because small
// writes wait in its buffer.
class FormatStreamIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pixmere-stream-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Takes UTF-8 and stores UTF-16. The type can be changed to present the same path as something
    // other than a plain path.
    static FileSpecifier fileAt(const std::string& p, FileSpecifier::Type type = FileSpecifier::FilePath)
    {
        return FileSpecifier(makeStringBuffer(utf8ToUtf16(p)), type);
    }
    // The term i >> 8 keeps the bytes from repeating every 256, so data taken from the wrong block
    // shows. With seed 1, byte 0 is 7 and byte 256 is 8. Different seeds give different starts:
    // seed 3 begins with 21, seed 5 with 35.
    static std::vector<unsigned char> pattern(size_t n, unsigned seed = 1)
    {
        std::vector<unsigned char> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
        return v;
    }
    std::string makeFile(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        const std::string p = path(name);
        // The ofstream is a temporary that is destroyed at the end of this statement, which
        // flushes and closes the file before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A file that cannot be opened also gives an empty vector, so an empty result does not prove
    // that the file exists.
    static std::vector<unsigned char> contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(FormatStreamIoTest, ReadsUpToTheEndThenAnswersMinusOne)
{
    const auto bytes = pattern(50);
    FormatStreamIo stream(fileAt(makeFile("fifty", bytes)));
    unsigned char buffer[100];
    // A start value that no read here could produce, so an untouched count can be told from a
    // written one.
    int got = 12345;
    stream.read(0, buffer, got);
    EXPECT_EQ(got, 12345) << "a read of 0 bytes leaves the count alone";
    // Asking for 100 with 50 left is a short read, not an error. The -1 comes with the next call,
    // when nothing is left to deliver.
    stream.read(100, buffer, got);
    ASSERT_EQ(got, 50);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 50), bytes);
    stream.read(100, buffer, got);
    EXPECT_EQ(got, -1);
}

TEST_F(FormatStreamIoTest, WholeBufferReadsGoToTheFileAndAnswerZeroAtTheEnd)
{
    // With B for the buffer size, the file holds 3B + 100 bytes. The reads of 10, 2B and B take 3B
    // + 10 of them, which leaves 90 for the request of 1000.
    const auto bytes = pattern(3 * FormatStreamIo::kBufferSize + 100);
    FormatStreamIo stream(fileAt(makeFile("big", bytes)));
    // Larger than the file, because the later requests ask for more bytes than the file has left.
    std::vector<unsigned char> out(bytes.size() + FormatStreamIo::kBufferSize);
    int got = 0;
    stream.read(10, out.data(), got);  // fills the buffer
    ASSERT_EQ(got, 10);
    stream.read(2 * FormatStreamIo::kBufferSize, out.data() + 10, got);  // buffer remainder, then direct
    ASSERT_EQ(got, 2 * FormatStreamIo::kBufferSize);
    size_t at = 10 + size_t(got);
    stream.read(FormatStreamIo::kBufferSize, out.data() + at, got);
    ASSERT_EQ(got, FormatStreamIo::kBufferSize);
    at += size_t(got);
    stream.read(1000, out.data() + at, got);
    ASSERT_EQ(got, 90) << "a short read at the end answers what was left";
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + bytes.size()), bytes);
    stream.read(FormatStreamIo::kBufferSize, out.data(), got);
    EXPECT_EQ(got, 0) << "a direct read at the end answers 0, not -1";
    // One byte is asked for by way of the buffer, and a refill that finds nothing gives -1. A loop
    // that reads to the end must therefore accept both 0 and -1 as the end.
    stream.read(1, out.data(), got);
    EXPECT_EQ(got, -1);
}

TEST_F(FormatStreamIoTest, PositionQueryCountsOnlyDeliveredBytes)
{
    FormatStreamIo stream(fileAt(makeFile("f", pattern(50))));
    unsigned char buffer[10];
    int got = 0;
    stream.read(10, buffer, got);
    // Origin 2 is the current position and origin 1 the end, the reverse of SEEK_CUR and SEEK_END.
    // The refill has read ahead of the 10 delivered bytes, so the answer cannot simply be the
    // offset of the file descriptor.
    EXPECT_EQ(stream.seek(0, 2), 10);
    EXPECT_EQ(stream.seek(0, 1), 50) << "origin 1 is the end";
    EXPECT_EQ(stream.seek(7, 0), 7);
    EXPECT_EQ(stream.seek(3, 2), 10);
    // 10 - 100 would lie before the start of the file, so the move is refused.
    EXPECT_EQ(stream.seek(-100, 2), 10) << "a failed seek answers the position and keeps it";
    EXPECT_EQ(stream.seek(5, 9), 10) << "an unknown origin only answers the position";
}

TEST_F(FormatStreamIoTest, SeekBackInsideTheBufferRedeliversWithoutReadingTheFile)
{
    const auto bytes = pattern(50);
    const std::string p = makeFile("f", bytes);
    FormatStreamIo stream(fileAt(p));
    unsigned char first[10];
    int got = 0;
    stream.read(10, first, got);
    ASSERT_EQ(got, 10);

    // Change the file behind the stream: bytes that come from the buffer keep
    // the old values, so a file read would show.
    const int other = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    const std::vector<unsigned char> zeros(50, 0);
    // All 50 bytes on disk are zero from here on, while the first read has already taken the whole
    // small file into the buffer.
    ASSERT_EQ(::pwrite(other, zeros.data(), zeros.size(), 0), 50);
    ::close(other);

    // From 10 back to 5, so the next read of 10 must give the old bytes 5 to 14.
    EXPECT_EQ(stream.seek(-5, 2), 5);
    unsigned char again[10];
    stream.read(10, again, got);
    ASSERT_EQ(got, 10);
    EXPECT_EQ(std::vector<unsigned char>(again, again + 10), std::vector<unsigned char>(bytes.begin() + 5, bytes.begin() + 15));
    // The read above ended at 15, and 15 + 20 = 35 is still below the 50 buffered bytes.
    EXPECT_EQ(stream.seek(20, 2), 35) << "forward inside the buffer";
    stream.read(5, again, got);
    EXPECT_EQ(std::vector<unsigned char>(again, again + 5), std::vector<unsigned char>(bytes.begin() + 35, bytes.begin() + 40));
}

TEST_F(FormatStreamIoTest, WrongModeAndClosedStreams)
{
    FormatStreamIo reader(fileAt(makeFile("r", pattern(20))));
    const unsigned char byte = 1;
    EXPECT_FALSE(reader.write(1, &byte));

    FormatStreamIo writer;
    writer.openFile(fileAt(path("w")), true);
    unsigned char buffer[4];
    int got = 0;
    // Reading from a stream opened for writing gives the same -1 as the end of a file, so the
    // count alone does not tell the two apart.
    writer.read(4, buffer, got);
    EXPECT_EQ(got, -1);

    FormatStreamIo closed;
    EXPECT_FALSE(closed.open(1)) << "open() does not open a file by itself";
    closed.read(4, buffer, got);
    EXPECT_EQ(got, -1);
    reader.close();
    // got still holds -1 from the closed stream, so it is reset to make sure the next -1 comes
    // from this read.
    got = 0;
    reader.read(4, buffer, got);
    EXPECT_EQ(got, -1);
}

TEST_F(FormatStreamIoTest, OpenErrorsByCause)
{
    const std::string existing = makeFile("existing", pattern(30));
    struct Case {
        std::string path;
        bool forWrite;
        const char* message;
    };
    // Opening for writing must create the file, so an existing one is refused. In "existing/below"
    // a regular file stands where a directory is needed, which counts as not found, while a path
    // naming a directory gets the "Bad File name" text.
    const Case cases[] = {
        {existing, true, "_O_CREAT and _O_EXCL flags were specified, but filename already exists."},
        {path("missing"), false, "File or path not found."},
        {path("no-such-dir/new"), true, "File or path not found."},
        {path("existing/below"), false, "File or path not found."},
        {dir_.string(), false, "Bad File name. Cannot open file."},
        {"", false, "File or path not found."},
    };
    for (const Case& c : cases) {
        FormatStreamIo stream;
        // catchImgo turns the exception into a value, so the loop can check its text and code and
        // then go on to use the same stream.
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { stream.openFile(fileAt(c.path), c.forWrite); });
        EXPECT_TRUE(caught.thrown) << c.path;
        EXPECT_EQ(caught.message, c.message) << c.path;
        EXPECT_EQ(caught.code, -1) << "a plain IMGOException";
        int got = 0;
        unsigned char b;
        stream.read(1, &b, got);
        EXPECT_EQ(got, -1) << "the stream stays closed";
    }
    EXPECT_EQ(contents(existing), pattern(30)) << "a refused write open leaves the file intact";

    // The constructor opens the file itself, so a failed open leaves it as an exception and no
    // stream object exists afterwards.
    const ImgoTest::Caught fromConstructor = ImgoTest::catchImgo([&] { FormatStreamIo s(fileAt(path("none"))); });
    EXPECT_EQ(fromConstructor.message, "File or path not found.");
}

TEST_F(FormatStreamIoTest, ReadOnlyDirectoryRefusesWriting)
{
    // Permissions do not bind root; sysfs refuses new files to everyone.
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    // Without write permission on the directory, an ordinary user cannot create an entry in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string target = ::geteuid() == 0 ? "/sys/pixmere-probe" : (locked / "f").string();
    FormatStreamIo stream;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { stream.openFile(fileAt(target), true); });
    // Put back before anything can leave the test, because both the unlink below and TearDown need
    // write permission to remove a file from this directory.
    fs::permissions(locked, fs::perms::owner_all);
    // A successful open means the location was writable after all. The file is closed and deleted,
    // and the test is skipped, since it cannot show the refusal.
    if (!caught.thrown) {
        stream.close();
        ::unlink(target.c_str());
        GTEST_SKIP() << "no read-only location here";
    }
    EXPECT_EQ(caught.message,
              "Given path is a directory, or file is read-only, but an open-for-writing operation was attempted.");
}

TEST_F(FormatStreamIoTest, FifoIsRefusedWithoutBlocking)
{
    const std::string fifo = path("fifo");
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a stream
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FormatStreamIo stream;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { stream.openFile(fileAt(fifo), false); });
    EXPECT_EQ(caught.message, "Bad File name. Cannot open file.");
}

TEST_F(FormatStreamIoTest, FileNameTests)
{
    const std::string existing = makeFile("e", pattern(5));
    EXPECT_TRUE(isReadableFile(fileAt(existing)));
    // The path is the readable one from the line above, so the type alone causes the refusal.
    EXPECT_FALSE(isReadableFile(fileAt(existing, FileSpecifier::FileReference)));
    EXPECT_FALSE(isReadableFile(fileAt(path("absent"))));
    EXPECT_FALSE(isReadableFile(FileSpecifier()));

    // An existing file does not count as creatable, and asking must not truncate it, which the
    // next line checks.
    EXPECT_FALSE(canCreateFile(fileAt(existing)));
    EXPECT_EQ(contents(existing), pattern(5));
    EXPECT_TRUE(canCreateFile(fileAt(path("fresh"))));
    EXPECT_FALSE(fs::exists(path("fresh"))) << "the probe file is removed again";
    EXPECT_FALSE(canCreateFile(fileAt(path("no-dir/x"))));
}

TEST_F(FormatStreamIoTest, WritesKeepTheirOrderAcrossBufferAndDirectWrites)
{
    const std::string p = path("out");
    // The two seeds give the blocks different bytes, so blocks written in the wrong order would
    // not match the expected contents.
    const auto big = pattern(3 * FormatStreamIo::kBufferSize, 3);
    const auto small = pattern(100, 5);
    {
        FormatStreamIo stream;
        stream.openFile(fileAt(p), true);
        ASSERT_TRUE(stream.write(100, small.data()));
        EXPECT_EQ(stream.seek(0, 2), 100) << "pending bytes count in the position";
        EXPECT_EQ(contents(p).size(), 0u) << "small writes wait in the buffer";
        // This block is larger than the buffer and goes straight to the file. The 100 pending
        // bytes must be written before it, or they would end up behind it.
        ASSERT_TRUE(stream.write(static_cast<int>(big.size()), big.data()));
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(stream.write(100, small.data()));
        // A count of 0 succeeds and a negative one is refused. Neither moves the position, as the
        // total below confirms.
        EXPECT_TRUE(stream.write(0, small.data()));
        EXPECT_FALSE(stream.write(-1, small.data()));
        EXPECT_EQ(stream.seek(0, 2), int(100 + big.size() + 20000));
        EXPECT_EQ(stream.seek(10, 0), 10) << "a seek writes the pending bytes first";
        // Overwrites offsets 10 to 12, inside the first small block, so the file does not grow and
        // the end stays where it was.
        ASSERT_TRUE(stream.write(3, small.data() + 50));
        EXPECT_EQ(stream.seek(0, 1), int(100 + big.size() + 20000));
    }  // the destructor flushes
    std::vector<unsigned char> expected(small);
    expected.insert(expected.end(), big.begin(), big.end());
    for (int i = 0; i < 200; ++i)
        expected.insert(expected.end(), small.begin(), small.end());
    std::copy(small.begin() + 50, small.begin() + 53, expected.begin() + 10);
    EXPECT_EQ(contents(p), expected);
}

// Write failures (here: the file-size limit) are reported, never answered
// with true while buffered bytes are lost.
TEST_F(FormatStreamIoTest, FailedFlushFailsTheWrite)
{
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead. The object is declared before
    // the streams and so destroyed after them, which keeps the signal ignored while they flush on
    // destruction.
    struct Restore {
        rlimit old{};
        void (*handler)(int);
        Restore() : handler(std::signal(SIGXFSZ, SIG_IGN)) { ::getrlimit(RLIMIT_FSIZE, &old); }
        ~Restore()
        {
            ::setrlimit(RLIMIT_FSIZE, &old);
            // The handler comes back after the limit, so the signal cannot end the process while
            // the low limit is still in force.
            std::signal(SIGXFSZ, handler);
        }
    } restore;
    const auto bytes = pattern(2 * FormatStreamIo::kBufferSize);

    FormatStreamIo big;
    big.openFile(fileAt(path("big")), true);
    FormatStreamIo small;
    small.openFile(fileAt(path("small")), true);
    FormatStreamIo seeker;
    seeker.openFile(fileAt(path("seek")), true);
    // These writes only fill the buffers and succeed before the limit exists. The calls made under
    // the limit are the ones that have to push the 100 bytes out.
    ASSERT_TRUE(big.write(100, bytes.data()));
    ASSERT_TRUE(small.write(100, bytes.data()));
    ASSERT_TRUE(seeker.write(100, bytes.data()));

    rlimit limit = restore.old;
    // Only the soft limit is lowered, which lets an unprivileged process raise it again later. At
    // 50 bytes, none of the three pending blocks of 100 can be written whole.
    limit.rlim_cur = 50;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_FALSE(big.write(FormatStreamIo::kBufferSize, bytes.data()));
    // One byte less than a full buffer still does not fit beside the 100 pending bytes, so the
    // flush happens in the middle of a buffered write.
    EXPECT_FALSE(small.write(FormatStreamIo::kBufferSize - 1, bytes.data()));
    // Seeking has to write the pending bytes first, and when that fails the answer is -1 rather
    // than a position.
    EXPECT_EQ(seeker.seek(0, 0), -1);
}

// A read error after buffered bytes answers -1 instead of a count one short.
// /proc/self/mem gives an error for unmapped addresses.
TEST_F(FormatStreamIoTest, ReadErrorAfterBufferedBytesIsReported)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    // Two pages are mapped together and the second is given back, which leaves an unmapped page
    // directly behind the readable one.
    void* area = ::mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ::munmap(static_cast<char*>(area) + page, size_t(page));
    std::memset(area, 0x5A, size_t(page));

    FormatStreamIo stream;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { stream.openFile(fileAt("/proc/self/mem"), false); });
    if (caught.thrown) {
        ::munmap(area, size_t(page));
        GTEST_SKIP() << "/proc/self/mem cannot be opened here: " << caught.message;
    }
    // Starts 100 bytes before the hole: that many bytes can be read, and the next one gives an
    // error. The start is an address, which may not fit an int, hence seek64.
    const long long start = static_cast<long long>(reinterpret_cast<uintptr_t>(area)) + page - 100;
    ASSERT_EQ(stream.seek64(start, 0), start);
    unsigned char buffer[2 * 8192];
    int got = 0;
    stream.read(10, buffer, got);  // the refill stops short at the unmapped page
    ASSERT_EQ(got, 10);
    EXPECT_EQ(buffer[0], 0x5A);
    // 90 bytes are still buffered and do not cover the request, so the stream turns to the file
    // and meets the error there.
    stream.read(FormatStreamIo::kBufferSize, buffer, got);
    EXPECT_EQ(got, -1);
    ::munmap(area, size_t(page));
}

TEST_F(FormatStreamIoTest, PositionsPastTwoGigabytesFailInsteadOfWrapping)
{
    const std::string p = path("sparse");
    // 3221225472 bytes, above the largest 32-bit int, 2147483647.
    const long long size = 3LL << 30;
    {
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const unsigned char tail[4] = {1, 2, 3, 4};
        // Only the last four bytes are written. The gap before them is a hole, so on a file system
        // with sparse files the test needs very little disk space.
        if (::pwrite(fd, tail, 4, size - 4) != 4) {
            ::close(fd);
            GTEST_SKIP() << "no sparse 3 GiB file here";
        }
        ::close(fd);
    }
    FormatStreamIo stream(fileAt(p));
    EXPECT_EQ(stream.seek(0, 1), -1) << "the end is past an int";
    EXPECT_EQ(stream.seek(0, 2), 0) << "and nothing moved";
    EXPECT_EQ(stream.seek64(0, 1), size);
    // Even a plain position query fails at the end of this file, because the position itself does
    // not fit the int answer.
    EXPECT_EQ(stream.seek(0, 2), -1);
    EXPECT_EQ(stream.seek64(-4, 2), size - 4);
    unsigned char buffer[4];
    int got = 0;
    stream.read(4, buffer, got);
    ASSERT_EQ(got, 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(stream.seek(100, 0), 100) << "small positions still work";
    // 100 + 2147483647 is past the int range. The sum must be formed in 64 bits to be noticed, and
    // the position stays at 100.
    EXPECT_EQ(stream.seek(INT32_MAX, 2), -1);
    EXPECT_EQ(stream.seek(0, 2), 100);
}

// Random scripts of reads, seeks and rewinds against the plain model.
TEST_F(FormatStreamIoTest, ScriptsAgreeWithTheModel)
{
    // The seed is fixed, so each run of the test uses the same scripts and a reported failure can
    // be repeated.
    std::mt19937 random(20240613);
    // 8192 and 8193 put the end of the file exactly on a block boundary and one byte past it. 0
    // and 1 cover files that end at once.
    for (size_t fileSize : {size_t(0), size_t(1), size_t(4000), size_t(8192), size_t(8193), size_t(30000)}) {
        const auto bytes = pattern(fileSize, unsigned(fileSize));
        const std::string p = makeFile("script" + std::to_string(fileSize), bytes);
        for (int run = 0; run < 20; ++run) {
            std::vector<unsigned char> script(3 * 60);
            for (auto& b : script)
                b = static_cast<unsigned char>(random());
            FormatStreamIo stream(fileAt(p));
            ImgoTest::StreamModel model(bytes);
            // An empty text means that stream and model agreed at every step. Anything else
            // describes the disagreement and stops the test.
            const std::string problem =
                ImgoTest::runReadScript(stream, model, ImgoTest::ScriptReader{script.data(), script.size()});
            ASSERT_EQ(problem, "") << "file of " << fileSize << " bytes, run " << run;
        }
    }
}

TEST_F(FormatStreamIoTest, WriteScriptsAgreeWithTheModel)
{
    std::mt19937 random(7);
    for (int run = 0; run < 40; ++run) {
        std::vector<unsigned char> script(3 * 50);
        for (auto& b : script)
            b = static_cast<unsigned char>(random());
        // Each run needs a new name, since opening for writing refuses a file that exists.
        const std::string p = path("written" + std::to_string(run));
        ImgoTest::StreamModel model({});
        {
            FormatStreamIo stream;
            stream.openFile(fileAt(p), true);
            const std::string problem =
                ImgoTest::runWriteScript(stream, model, ImgoTest::ScriptReader{script.data(), script.size()});
            ASSERT_EQ(problem, "") << "run " << run;
            // Closed before the comparison below, because bytes still in the buffer would be
            // missing from the file.
            stream.close();
        }
        ASSERT_EQ(contents(p), model.file()) << "run " << run;
    }
}

}  // namespace
