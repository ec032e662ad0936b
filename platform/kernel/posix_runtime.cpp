// PosixRunTime: system queries, file opening, request start-up and the text
// conversions between the character types of StringBuffer.
#include "kernel/posix_runtime.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "kernel/posix_heap.h"
#include "kernel/posix_sync.h"
#include "runtime/file_specifier.h"
#include "runtime/light_mutex.h"
#include "runtime/session_services.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

// Implements the runtime's services on top of Linux calls, with the ticket pool, open-file table
// and I/O engine doing the work for files. Files are opened here, entered in the table and known
// to callers by id. A read or write takes a ticket, looks up the id, fills in the ticket and hands
// it to the engine; the caller must give the ticket back through releaseTicket, even after a
// failed start. Paths pass through the same text conversions that convertString offers, so names
// keep one byte form.
constexpr long kMsdosSuperMagic = 0x4d44;

// The file-system bytes of a plain-path specifier, empty when it names no file.
std::string pathOf(const FileSpecifier* file)
{
    if (file == nullptr || file->type() != FileSpecifier::FilePath || file->string().isZero())
        return std::string();
    return toFileName(file->string());
}

std::string directoryOf(const std::string& path)
{
    // "a/b.tmp" gives "a", "/b.tmp" gives "/", and a bare "b.tmp" gives the current directory.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

unsigned clampKB(unsigned long long kb)
{
    // Saturates instead of wrapping: 4 TiB is 4294967296 KB, which a plain cast to 32 bits would
    // turn into 0.
    return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(kb);
}

unsigned long long availableMemoryKB()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        // The kernel reports this figure in kB already, so it needs no scaling.
        if (key == "MemAvailable:")
            return value;
    }
    // Reached when the entry cannot be read. Free pages leave out reclaimable page cache, so this
    // figure is usually lower.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which must not reach the unsigned product; 0 then stands for
    // unknown.
    return pages > 0 && pageSize > 0 ? (unsigned long long)pages * (unsigned long long)pageSize / 1024 : 0;
}

unsigned long long physicalMemoryKB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? (unsigned long long)pages * (unsigned long long)pageSize / 1024 : 0;
}

// Code points of a UTF-8 text: what a multibyte character count gives here.
std::size_t utf8CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

}  // namespace

PosixRunTime::PosixRunTime(IoMode mode)
    : engine_(mode != IoMode::Synchronous, mode == IoMode::IoUringForAll)
{
}

PosixRunTime::~PosixRunTime()
{
    // Requests still in flight finish before their tickets, buffers and files go.
    engine_.drain();
    files_.closeAll();
}

double PosixRunTime::hypot(double a, double b)
{
    return std::hypot(a, b);
}

ReadManyWriteOneLock* PosixRunTime::newReadManyWriteOneLock()
{
    // Here and in the other factories a failed allocation yields null, not an exception, so
    // callers must check.
    return new (std::nothrow) PosixReadWriteLock;
}

MutexLock* PosixRunTime::newMutexLock()
{
    return new (std::nothrow) Light_Mutex(Light_Mutex::defaultSpinCount());
}

Event* PosixRunTime::newEvent()
{
    return new (std::nothrow) PosixEvent;
}

bool PosixRunTime::physicalMemory(unsigned& totalKB, unsigned& availableKB)
{
    totalKB = clampKB(physicalMemoryKB());
    availableKB = clampKB(availableMemoryKB());
    return true;
}

unsigned long long PosixRunTime::usableVirtualMemoryKB()
{
    unsigned long long usable = physicalMemoryKB();
    rlimit limit{};
    // Only the soft limit counts, and only when it is below physical memory; an unlimited or
    // unreadable limit leaves the physical figure.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const unsigned long long asKB = (unsigned long long)limit.rlim_cur / 1024;
        if (asKB < usable)
            usable = asKB;
    }
    return usable;
}

TileHeap* PosixRunTime::newTileHeap(unsigned unitKB, unsigned capacityUnits)
{
    // A zero unit would divide by zero at the end.
    if (unitKB == 0)
        return nullptr;
    // 64-bit product: a large budget does not wrap to a small one.
    unsigned long long capacityKB = (unsigned long long)unitKB * capacityUnits;
    // A zero capacity asks for a default, the smaller of 30% of physical and 50% of usable memory.
    // With 16,000,000 KB and no address-space limit that is 4,800,000 KB, or 75,000 units of 64
    // KB; a limit of 4,000,000 KB lowers it to 2,000,000 KB.
    if (capacityKB == 0) {
        const unsigned long long fromPhysical = (unsigned long long)(0.3 * double(physicalMemoryKB()));
        const unsigned long long fromVirtual = (unsigned long long)(0.5 * double(usableVirtualMemoryKB()));
        capacityKB = fromPhysical < fromVirtual ? fromPhysical : fromVirtual;
    }
    return new (std::nothrow) PosixHeap(unitKB, capacityKB / unitKB);
}

unsigned long long PosixRunTime::freeDiskSpace(const StringBuffer& path)
{
    StringBuffer wide;
    toWideString(path, wide);
    const std::string utf8 = toFileName(wide);
    if (utf8.empty())
        return 0;
    struct stat info {};
    // The path may name a file that does not exist yet, so anything but an existing directory is
    // measured through its parent.
    const std::string directory = (stat(utf8.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ? utf8 : directoryOf(utf8);
    struct statvfs vfs {};
    if (statvfs(directory.c_str(), &vfs) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, leaving out the reserved ones, in
    // units of f_frsize.
    unsigned long long bytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    struct statfs fs {};
    // A FAT file holds at most 4 GiB - 1 bytes, whatever the volume has free.
    if (statfs(directory.c_str(), &fs) == 0 && long(fs.f_type) == kMsdosSuperMagic && bytes > 0xFFFFFFFEull)
        bytes = 0xFFFFFFFEull;
    return bytes;
}

// Takes over the descriptor: it ends up in the table or is closed here, so the open functions can
// return the result without cleaning up. The file must not be null.
int PosixRunTime::addOpenFile(int fd, const FileSpecifier* file)
{
    const StringBuffer& name = file->string();
    std::string bytes(reinterpret_cast<const char*>(name.data()), std::size_t(name.numDataBytes()));
    try {
        return files_.add(fd, std::move(bytes));
    } catch (...) {
        ::close(fd);
        return -1;
    }
}

int PosixRunTime::adoptFile(int fd, const FileSpecifier* file)
{
    // Refused arguments leave the descriptor with the caller; past this check it belongs to the
    // runtime.
    if (fd < 0 || file == nullptr)
        return -1;
    return addOpenFile(fd, file);
}

int PosixRunTime::openFileForRead(const FileSpecifier* file)
{
    const std::string path = pathOf(file);
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Advises random access over the whole file (length 0 means to its end), which turns off
    // kernel read-ahead. It is only a hint, so its result is ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return addOpenFile(fd, file);
}

int PosixRunTime::createFileForWrite(const FileSpecifier* file)
{
    const std::string path = pathOf(file);
    if (path.empty())
        return -1;
    // Exclusive create: fails on an existing file or a planted link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    return addOpenFile(fd, file);
}

int PosixRunTime::openTemporaryFile(const char* utf8Path, bool allowUnnamed)
{
    if (utf8Path == nullptr || *utf8Path == 0)
        return -1;
    const std::string path(utf8Path);
    if (allowUnnamed) {
        // O_TMPFILE takes a directory, not a file name, and creates a file there that never has a
        // name.
        const int fd = ::open(directoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Only a file system (or kernel) without unnamed files falls through.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
    // Exclusive creation means that the path was free, so no file that already existed is opened
    // or truncated.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    // The data stays usable without a name until the last descriptor is closed.
    return fd;
}

int PosixRunTime::createTemporaryFile(const FileSpecifier* file)
{
    const std::string path = pathOf(file);
    if (path.empty())
        return -1;
    const int fd = openTemporaryFile(path.c_str());
    if (fd < 0)
        return -1;
    return addOpenFile(fd, file);
}

long long PosixRunTime::setFileSize(int fileId, long long bytes)
{
    // Holding the lookup keeps the descriptor open through both calls below.
    PosixOpenFileList::Use use = files_.use(fileId);
    if (!use || bytes < 0)
        return -1;
    if (ftruncate(use.fd(), off_t(bytes)) != 0) {
        // The size is reported as it is, changed or not.
    }
    struct stat info {};
    if (fstat(use.fd(), &info) != 0)
        return -1;
    // Callers learn of a failed resize by comparing sizes: if a 100-byte file cannot grow to 5000,
    // the result is 100, not -1.
    return (long long)info.st_size;
}

void PosixRunTime::closeFile(int fileId)
{
    // The id is removed before the descriptor is closed, so no new lookup can find a closed
    // descriptor. An id that is not open gives -1 and nothing happens.
    const int fd = files_.remove(fileId);
    if (fd >= 0)
        ::close(fd);
}

FileIOTicket* PosixRunTime::startRequest(void* buffer, unsigned bytes, unsigned long long offset, int fileId,
                                         bool isWrite)
{
    // This can block until a ticket is released, so it comes before the file lookup; waiting with
    // the shared lock held would hold up closeFile. A thread that holds all the tickets itself
    // would wait here for good.
    PosixFileIOTicket* ticket = tickets_.take();
    ticket->buffer_ = buffer;
    ticket->offset_ = offset;
    ticket->bytes_ = bytes;
    ticket->done_ = 0;
    ticket->isWrite_ = isWrite;
    ticket->ring_ = nullptr;
    ticket->engine_ = &engine_;
    ticket->event_.set(false);
    PosixOpenFileList::Use use = files_.use(fileId);
    // A request that cannot start still returns a ticket, not null. Its NotIssued status counts as
    // finished, so releasing it does not wait. The offset bound is the largest value a signed
    // 64-bit file offset can hold.
    if (!use || buffer == nullptr || offset > 0x7FFFFFFFFFFFFFFFull) {
        ticket->state_.store(FileIOTicket::NotPending, std::memory_order_release);
        ticket->status_.store(FileIOTicket::NotIssued, std::memory_order_release);
        return ticket;
    }
    ticket->fd_ = use.fd();
    // Both values are set before submit, because a synchronous request finishes inside that call
    // and storing Pending afterwards would hide its completion.
    ticket->status_.store(FileIOTicket::Issued, std::memory_order_release);
    ticket->state_.store(FileIOTicket::Pending, std::memory_order_release);
    // The shared hold on the file table lasts until the request is started.
    engine_.submit(*ticket);
    return ticket;
}

FileIOTicket* PosixRunTime::readAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId)
{
    return startRequest(buffer, bytes, offset, fileId, false);
}

FileIOTicket* PosixRunTime::writeAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId)
{
    return startRequest(buffer, bytes, offset, fileId, true);
}

void PosixRunTime::releaseTicket(FileIOTicket* ticket)
{
    // Null and tickets from outside this pool are ignored, which also makes the cast below valid.
    if (ticket == nullptr || !tickets_.owns(ticket))
        return;
    auto* own = static_cast<PosixFileIOTicket*>(ticket);
    // A ticket already given back is not returned to the pool a second time.
    if (!own->inUse_)
        return;
    // A request still running writes into its buffer: it must end first.
    if (own->ring_ != nullptr && !own->finished())
        engine_.waitFor(*own, std::chrono::steady_clock::time_point::max());
    // All fields are reset before give, since another thread may take the ticket as soon as it is
    // back in the pool.
    own->event_.set(false);
    own->buffer_ = nullptr;
    own->fd_ = -1;
    own->ring_ = nullptr;
    own->state_.store(FileIOTicket::NotPending, std::memory_order_release);
    own->status_.store(FileIOTicket::NotIssued, std::memory_order_release);
    tickets_.give(own);
}

void PosixRunTime::convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type)
{
    if (from.isZero()) {
        to.set(from);
        return;
    }
    const StringBuffer::CharacterType source = from.type();
    switch (type) {
    case StringBuffer::Ascii:
    case StringBuffer::MultiByte:
    case StringBuffer::Utf8: {
        // Only UTF-16 is converted here. Any other source is passed on as it is, without being
        // relabelled to the requested type.
        if (source != StringBuffer::Utf16) {
            to.set(from);
            return;
        }
        // The multibyte code page of this platform is UTF-8: types 0 and 4 get the
        // same bytes as type 1 and are labelled 4. Codecs convert paths this way
        // before a byte open, so it is the file-name form (valid text is plain UTF-8).
        const std::string text = toFileName(from);
        // The size includes the terminating zero: one UTF-16 unit U+00E9 becomes two bytes plus
        // the zero, so 3.
        to.set(int(text.size() + 1), reinterpret_cast<const unsigned char*>(text.c_str()),
               type == StringBuffer::Utf8 ? StringBuffer::Utf8 : StringBuffer::MultiByte);
        return;
    }
    case StringBuffer::Utf16: {
        // Only the three byte types go on to be widened; the rest are handed over unchanged.
        if (source == StringBuffer::Utf16 || source == StringBuffer::TwoByte ||
            (source != StringBuffer::Ascii && source != StringBuffer::Utf8 && source != StringBuffer::MultiByte)) {
            to.set(from);
            return;
        }
        // Bytes that are not UTF-8 are kept (as U+DC80-U+DCFF) for the way back.
        const std::string text = toUtf8(from);
        const std::u16string wide = fileNameToUtf16(text);
        // Sized by characters (2 x n + 2 bytes, zero-filled), or exactly when the
        // text needs more units than characters.
        const std::size_t characters = utf8CharacterCount(text);
        // Taking the larger count keeps the copy below inside the buffer. U+00E9 is one character
        // and one unit, giving 4 bytes; a character outside the basic plane is one character but
        // two units, giving 6.
        const std::size_t units = wide.size() > characters ? wide.size() : characters;
        std::vector<unsigned char> bytes(2 * units + 2, 0);
        std::memcpy(bytes.data(), wide.data(), wide.size() * 2);
        to.set(int(bytes.size()), bytes.data(), StringBuffer::Utf16);
        return;
    }
    // No conversion to this type exists, so the output keeps whatever it held before.
    case StringBuffer::TwoByte:
    default:
        return;
    }
}

void PosixRunTime::toWideString(const StringBuffer& from, StringBuffer& to)
{
    if (from.type() == StringBuffer::Utf16)
        to.set(from);
    else
        convertString(from, to, StringBuffer::Utf16);
}

int PosixRunTime::multiByteStringBytes(const unsigned char* text)
{
    if (text == nullptr)
        return 0;
    // Counts the terminating zero, so an empty string gives 1 and only null gives 0.
    return int(std::strlen(reinterpret_cast<const char*>(text))) + 1;
}

void PosixRunTime::assertionFailed(const char* expression, const char* file, unsigned line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", expression ? expression : "?",
                 file ? file : "?", line);
    // Does not return, and no destructors run, so requests in flight are not drained.
    std::abort();
}

bool PosixRunTime::isLoggingEnabled()
{
    const char* value = std::getenv("IMGOLOGGING");
    // Only the exact value 1 enables logging, and the variable is read again at each call.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

RunTimeInterface* createPosixRunTime()
{
    const char* sync = std::getenv("PIXMERE_SYNC_IO");
    // Any value other than exactly 1 leaves the automatic mode in place.
    const bool forceSync = sync != nullptr && std::strcmp(sync, "1") == 0;
    return new (std::nothrow) PosixRunTime(forceSync ? PosixRunTime::IoMode::Synchronous
                                                     : PosixRunTime::IoMode::Automatic);
}

}  // namespace Imgo
