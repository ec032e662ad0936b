/*
 * Serves positioned reads from a regular file through one buffer that is allocated on first need.
 * Open checks the file before adopting its handle, Seek moves a logical position, and Read turns
 * that position into file offsets by adding the base offset. Reads use pread, so the kernel's own
 * file position never decides which bytes arrive. Buffered bytes are tagged with their stream
 * position and therefore survive a Seek; Open and Close discard them.
 */
#include "ecwkit/ncs_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/unicode.h"

CNCSJPCFileIOStream::CNCSJPCFileIOStream() : bufferSize_(EcwKit::kStreamBufferSize) {}

CNCSJPCFileIOStream::~CNCSJPCFileIOStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

CNCSError CNCSJPCFileIOStream::Open(const char16_t* path, bool write)
{
    EcwKit::initialise();
    if (write)
        return error_ = CNCSError(EcwKit::Status::WriteNotAvailable, "The kit stream is read-only.");
    if (path == nullptr)
        return error_ = CNCSError(EcwKit::Status::InvalidParameter, "No file name.");
    // The two refusals above leave an already open file untouched; from here on the old file is
    // gone even if the new one fails to open.
    if (handle_ >= 0)
        Close();
    const std::string name = Imgo::utf16ToFileName(std::u16string_view(path));
    int handle = -1;
    do {
        handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return error_ = CNCSError(EcwKit::Status::FileOpenFailed, "The file could not be opened.");
    struct stat status {};
    // Opening a directory read-only succeeds on POSIX, so the type has to be checked on the
    // handle. handle_ is set only after this, so a failure leaves the stream closed.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return error_ = CNCSError(EcwKit::Status::FileOpenFailed, "Not a regular file.");
    }
    handle_ = handle;
    if (size_ < 0)
        size_ = status.st_size;
    position_ = 0;
    FlushBuffer();
    return error_ = CNCSError();
}

CNCSError CNCSJPCFileIOStream::Close()
{
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
    FlushBuffer();
    buffer_.reset();
    return CNCSError();
}

bool CNCSJPCFileIOStream::Seek(std::int64_t offset, EcwKit::StreamOrigin origin)
{
    std::int64_t target = 0;
    switch (origin) {
    case EcwKit::StreamOrigin::Start: target = offset; break;
    case EcwKit::StreamOrigin::Current: target = position_ + offset; break;
    case EcwKit::StreamOrigin::End: target = Size() + offset; break;
    }
    // With fileBase_ 1000 and Size() 500, an offset of -100 from End gives target 400 and file
    // offset 1400. A closed stream fails here through its negative handle, and position_ keeps its
    // old value on failure. A target beyond the end is accepted; Read then returns 0.
    if (target < 0 || FileSeek(handle_, fileBase_ + target, EcwKit::StreamOrigin::Start) < 0) {
        error_ = CNCSError(EcwKit::Status::SeekFailed, "Seek failed.");
        return false;
    }
    position_ = target;
    error_ = CNCSError();
    return true;
}

std::int64_t CNCSJPCFileIOStream::Tell()
{
    return position_;
}

std::int64_t CNCSJPCFileIOStream::Size()
{
    return size_ < 0 ? 0 : size_;
}

std::int64_t CNCSJPCFileIOStream::Read(void* buffer, std::int64_t count)
{
    if (handle_ < 0 || position_ < 0) {
        error_ = CNCSError(EcwKit::Status::ReadFailed, "Read outside the stream.");
        return -1;
    }
    const std::int64_t remaining = Size() - position_;
    count = std::min(count, std::max<std::int64_t>(remaining, 0));
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // An empty buffer has length 0, so this test fails and the loop goes on to fetch.
        if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
            const std::int64_t n = std::min(count - done, bufferStart_ + bufferLength_ - position_);
            std::memcpy(out + done, buffer_.get() + (position_ - bufferStart_), static_cast<std::size_t>(n));
            done += n;
            position_ += n;
            continue;
        }
        // Requests of a whole buffer or more go straight to the file.
        const bool direct = count - done >= static_cast<std::int64_t>(bufferSize_);
        if (!direct && !buffer_)
            buffer_ = std::make_unique<unsigned char[]>(bufferSize_);
        // With 64 KiB of buffer, 10000 bytes left in it and 70000 requested, the first pass copies
        // 10000; the remaining 60000 are below the buffer size, so the buffer is refilled and the
        // next pass copies from it.
        unsigned char* target = direct ? out + done : buffer_.get();
        const std::int64_t want =
            direct ? count - done : std::min<std::int64_t>(bufferSize_, Size() - position_);
        ssize_t got = 0;
        do {
            got = ::pread(handle_, target, static_cast<std::size_t>(want), fileBase_ + position_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            error_ = CNCSError(EcwKit::Status::ReadFailed, "File read failed.");
            return -1;
        }
        if (got == 0)
            break;  // the file is shorter than the stream says
        if (direct) {
            done += got;
            position_ += got;
        } else {
            // position_ stays put, since nothing has reached the caller yet. A short read just
            // makes a shorter buffer, and the loop fetches again when that runs out.
            bufferStart_ = position_;
            bufferLength_ = got;
        }
    }
    return done;
}

void CNCSJPCFileIOStream::FlushBuffer()
{
    bufferStart_ = 0;
    bufferLength_ = 0;
}

std::int64_t CNCSJPCFileIOStream::FileSeek(int handle, std::int64_t position, EcwKit::StreamOrigin origin)
{
    if (handle < 0)
        return -1;
    int whence = SEEK_SET;
    if (origin == EcwKit::StreamOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == EcwKit::StreamOrigin::End)
        whence = SEEK_END;
    const off_t result = ::lseek(handle, static_cast<off_t>(position), whence);
    return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

std::int64_t CNCSJPCFileIOStream::FileTell(int handle)
{
    return FileSeek(handle, 0, EcwKit::StreamOrigin::Current);
}
