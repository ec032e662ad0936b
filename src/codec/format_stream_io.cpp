// FormatStreamIo over a POSIX file descriptor: buffered reads and writes,
// positioning with the stream's own origin numbering, and the open errors.
#include "codec/format_stream_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// The exception is thrown as a pointer to a heap object, so a handler must catch IMGOException*; a
// catch by reference does not match it.
[[noreturn]] void throwOpenError(const char* text)
{
    throw new Imgo::IMGOException(Imgo::AsciiStringBuffer(text));
}

// Picks the fixed text for an errno value. Access and exists errors have their own texts only when
// opening for writing; for reading they leave the switch and end in the general text, so a read
// refused with EACCES reports a bad file name.
const char* openErrorText(int error, bool forWrite)
{
    switch (error) {
    case EACCES:
    case EROFS:
        if (forWrite)
            return "Given path is a directory, or file is read-only, but an open-for-writing operation was attempted.";
        break;
    case EEXIST:
        if (forWrite)
            return "_O_CREAT and _O_EXCL flags were specified, but filename already exists.";
        break;
    case EINVAL:
        return "Invalid oflag, shflag, or pmode argument, or pfh or filename was a null pointer.";
    case EMFILE:
    case ENFILE:
        return "No more file descriptors available.";
    case ENOENT:
    case ENOTDIR:
        return "File or path not found.";
    default:
        break;
    }
    return "Bad File name. Cannot open file.";
}

// Repeats an open that a signal interrupted. On failure errno is still that of the last open,
// which openFile needs to choose its text.
int openRetrying(const char* path, int flags, mode_t permissions)
{
    int fd;
    do {
        fd = ::open(path, flags, permissions);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Keeps descriptors 0 (and so "no descriptor above 0") out of the stream's hands.
int awayFromZero(int fd)
{
    if (fd != 0)
        return fd;
    // The duplicate gets the lowest free number from 3 up and keeps close-on-exec. If duplicating
    // fails the result is -1, which openFile's test for numbers below 1 turns into an exception.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// write may accept fewer bytes than asked, so the loop advances by what was taken: of 8192 bytes
// with 5000 accepted, the next call offers the remaining 3192. After false, part of the block may
// already be in the file.
bool writeAll(int fd, const unsigned char* bytes, long long count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

ssize_t readRetrying(int fd, unsigned char* into, size_t count)
{
    ssize_t n;
    do {
        n = ::read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

// The cursor points into the object's own buffer, which is why copying is deleted. When reading,
// available_ counts the bytes from cursor_ up to filled_; when writing, the pending bytes run from
// buffer_ to cursor_ and number kBufferSize - space_. Every method that moves the cursor must
// adjust these counts too.
FormatStreamIo::FormatStreamIo() : cursor_(buffer_) {}

FormatStreamIo::FormatStreamIo(const Imgo::FileSpecifier& file) : cursor_(buffer_)
{
    // If this throws, the destructor does not run for the half-built object, so openFile must
    // close its descriptor itself before each throw.
    openFile(file, false);
}

FormatStreamIo::~FormatStreamIo()
{
    // A failed write of the last bytes goes unnoticed here, since a destructor has no result to
    // give.
    flush();
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void FormatStreamIo::openFile(const Imgo::FileSpecifier& file, bool forWrite)
{
    if (mode_ != 0)
        return;
    const std::string path = Imgo::toFileName(file.string());
    int fd;
    if (forWrite) {
        // O_EXCL makes creation fail with EEXIST when the name is taken, so an existing file is
        // not overwritten.
        fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } else {
        // Non-blocking so that a FIFO named by a file cannot hold the open; only
        // regular files are streams here (directories and devices are refused).
        fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                ::close(fd);
                throwOpenError("Bad File name. Cannot open file.");
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0)
        throwOpenError(openErrorText(errno, forWrite));
    fd = awayFromZero(fd);
    if (fd < 1)
        throwOpenError("Bad File name. Cannot open file.");

    descriptor_ = fd;
    emptyBuffer();
    // open accepts the mode only while mode_ is 0 and descriptor_ is set, so both must be in place
    // before this call.
    if (!open(forWrite ? Write : Read)) {
        ::close(descriptor_);
        descriptor_ = -1;
        mode_ = 0;
        throwOpenError("Bad File name. Cannot open file.");
    }
}

// Starts a mode on a descriptor that has none yet. Asking again for the current mode answers true
// without moving the position; asking for the other mode answers false until the stream is closed
// and opened anew.
bool FormatStreamIo::open(int mode)
{
    if (mode_ == 0 && descriptor_ >= 1 && (mode == Read || mode == Write)) {
        mode_ = mode;
        rewind();
    }
    return mode_ == mode && descriptor_ >= 1;
}

void FormatStreamIo::emptyBuffer()
{
    cursor_ = buffer_;
    available_ = 0;
    filled_ = 0;
    space_ = kBufferSize;
}

void FormatStreamIo::read(int bytes, unsigned char* buffer, int& bytesRead)
{
    // A request for nothing returns before bytesRead is touched, so the caller's old value stays.
    if (bytes <= 0)
        return;
    if (mode_ != Read || buffer == nullptr) {
        bytesRead = -1;
        return;
    }
    // Small requests are served from the buffer, refilled as often as needed. With 100 bytes left
    // and 300 wanted, the 100 are copied, the buffer is refilled and the other 200 come from the
    // new contents.
    if (bytes < kBufferSize) {
        int got = 0;
        while (got < bytes) {
            const int missing = bytes - got;
            if (available_ < missing) {
                std::memcpy(buffer + got, cursor_, static_cast<size_t>(available_));
                got += available_;
                cursor_ = buffer_;
                available_ = 0;
                filled_ = 0;
                const ssize_t n = readRetrying(descriptor_, buffer_, kBufferSize);
                if (n <= 0)
                    break;
                available_ = filled_ = static_cast<int>(n);
            } else {
                std::memcpy(buffer + got, cursor_, static_cast<size_t>(missing));
                cursor_ += missing;
                available_ -= missing;
                got += missing;
            }
        }
        // On this path the end of the file with nothing delivered gives -1, whereas whole-buffer
        // requests give 0 there. A read error after some bytes counts as a short read.
        bytesRead = got < 1 ? -1 : got;
        return;
    }

    // Whole-buffer requests: what the buffer holds, then straight from the file.
    long long got = available_;
    std::memcpy(buffer, cursor_, static_cast<size_t>(available_));
    cursor_ = buffer_;
    available_ = 0;
    filled_ = 0;
    while (got < bytes) {
        const ssize_t n = readRetrying(descriptor_, buffer + got, static_cast<size_t>(bytes - got));
        if (n < 0) {
            // A failed read is an error even after bytes were delivered.
            bytesRead = -1;
            return;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytesRead = static_cast<int>(got);  // 0 at the end of the file
}

bool FormatStreamIo::write(int bytes, const unsigned char* buffer)
{
    if (mode_ != Write || descriptor_ < 0 || bytes < 0)
        return false;
    if (bytes == 0)
        return true;
    if (buffer == nullptr)
        return false;
    if (bytes < kBufferSize) {
        // Flushing first guarantees room, because bytes is below kBufferSize: with 100 free and
        // 200 to store, the 8092 pending bytes go out and the 200 start an empty buffer.
        if (space_ < bytes && !flush())
            return false;
        std::memcpy(cursor_, buffer, static_cast<size_t>(bytes));
        cursor_ += bytes;
        space_ -= bytes;
        return true;
    }
    // The pending bytes must reach the file before the large block does.
    if (space_ < kBufferSize && !flush())
        return false;
    return writeAll(descriptor_, buffer, bytes);
}

// The buffer is emptied even when the write fails, so bytes that may already be partly in the file
// are not sent a second time by a later flush or close.
bool FormatStreamIo::flush()
{
    if (mode_ != Write || descriptor_ < 0)
        return false;
    const int pending = kBufferSize - space_;
    const bool written = pending == 0 || writeAll(descriptor_, buffer_, pending);
    cursor_ = buffer_;
    space_ = kBufferSize;
    return written;
}

// Reading goes back to the first byte and drops the buffer. In write mode this writes the pending
// bytes and leaves the file offset where it is.
bool FormatStreamIo::rewind()
{
    if (mode_ == Read && descriptor_ >= 0) {
        if (::lseek(descriptor_, 0, SEEK_SET) < 0)
            return false;
        emptyBuffer();
        return true;
    }
    return flush();
}

void FormatStreamIo::close()
{
    if (descriptor_ <= 0)
        return;
    flush();
    // Linux releases the descriptor even when close reports an error, so the
    // stream must not keep (and later close again) a number that may be reused.
    ::close(descriptor_);
    descriptor_ = -1;
    mode_ = 0;
    emptyBuffer();
}

// The descriptor's offset runs ahead of the reader by the undelivered bytes. After one full refill
// and 100 bytes delivered, the offset is 8192 and available_ is 8092, so the position is 100.
long long FormatStreamIo::position() const
{
    if (descriptor_ < 0)
        return -1;
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    if (mode_ == Read)
        return at - available_;
    if (mode_ == Write)
        return at + (kBufferSize - space_);  // pending bytes count: they precede the position
    return at;
}

long long FormatStreamIo::seek64(long long offset, int origin)
{
    // Asking for the position must not disturb the stream, so this comes before the flush.
    if (offset == 0 && origin == FromCurrent)
        return position();
    // Pending bytes belong at the old offset and have to be written before lseek changes it.
    if (mode_ == Write && !flush())
        return -1;

    off_t moved;
    switch (origin) {
    case FromStart:
        moved = ::lseek(descriptor_, offset, SEEK_SET);
        break;
    case FromEnd:
        moved = ::lseek(descriptor_, offset, SEEK_END);
        break;
    case FromCurrent:
        if (available_ > 0) {
            // Index in the buffer of the target. With 8192 bytes filled, 8092 undelivered and
            // offset -50, it is 8192 - 8092 - 50 = 50; available_ becomes 8142 and no system call
            // moves the file.
            const long long index = static_cast<long long>(filled_) - available_ + offset;
            if (offset < 0 && index >= 0) {
                cursor_ = buffer_ + index;
                available_ = filled_ - static_cast<int>(index);
                return position();
            }
            if (offset > 0 && offset <= available_) {
                cursor_ += offset;
                available_ -= static_cast<int>(offset);
                return position();
            }
            // The descriptor already stands available_ bytes past the reader, so that lead is
            // subtracted. From position 100 with 8092 bytes left, an offset of 9000 moves the
            // descriptor by 908, from 8192 to 9100.
            moved = ::lseek(descriptor_, offset - available_, SEEK_CUR);
        } else {
            moved = ::lseek(descriptor_, offset, SEEK_CUR);
        }
        break;
    default:
        return position();
    }
    if (moved < 0)
        return position();  // nothing moved: the buffered bytes stay valid
    cursor_ = buffer_;
    available_ = 0;
    filled_ = 0;
    return moved;
}

// Computes where seek64 would land without moving or flushing anything, so that seek can refuse
// beforehand.
long long FormatStreamIo::targetOf(long long offset, int origin) const
{
    switch (origin) {
    case FromStart:
        return offset;
    case FromEnd: {
        struct stat info {};
        if (descriptor_ < 0 || ::fstat(descriptor_, &info) != 0)
            return -1;
        long long end = info.st_size;
        // Pending bytes may reach past the size that fstat reports, and seek64 flushes them before
        // it measures the end. A new file with 300 pending bytes has size 0 but its end counts as
        // 300.
        const long long at = position();
        if (mode_ == Write && at > end)
            end = at;
        return end + offset;
    }
    case FromCurrent: {
        const long long at = position();
        return at < 0 ? at : at + offset;
    }
    default:
        return position();
    }
}

int FormatStreamIo::seek(int offset, int origin)
{
    // A target past what an int can name is refused before anything moves.
    if (targetOf(offset, origin) > INT_MAX)
        return -1;
    const long long at = seek64(offset, origin);
    // Checked again because a seek64 that could not move answers the current position, which may
    // itself be too large for an int.
    return at > INT_MAX ? -1 : static_cast<int>(at);
}

namespace Imgo {

bool isReadableFile(const FileSpecifier& file)
{
    if (file.type() != FileSpecifier::FilePath)
        return false;
    const std::string path = toFileName(file.string());
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool canCreateFile(const FileSpecifier& file)
{
    if (file.type() != FileSpecifier::FilePath)
        return false;
    const std::string path = toFileName(file.string());
    if (path.empty())
        return false;
    // Exclusive creation ensures that the unlink below removes a file made by this call and not
    // one that was there before.
    const int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

}  // namespace Imgo
