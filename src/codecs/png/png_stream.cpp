// File-descriptor and memory byte sources and sinks of the PNG format layer.
// Files are opened close-on-exec; new files are created exclusively.
#include "codecs/png/png_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moves PNG bytes between the format layer and a file descriptor or memory, behind the source and
// sink interfaces. The file classes each own one descriptor and one buffer of this size, and
// requests at least that large bypass the buffer when it is empty. On the reading side the
// kernel's file offset runs ahead of the caller by the undelivered bytes, so reading, seeking and
// measuring must agree on the buffer positions. On the writing side a failure is remembered, and
// later writes and flushes are refused.
constexpr std::size_t kFileBufferBytes = 64 * 1024;

}  // namespace

// ---- PngFileSource

std::unique_ptr<PngFileSource> PngFileSource::open(const std::string& utf8Path)
{
    int descriptor;
    do {
        descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<PngFileSource>(new PngFileSource(descriptor));
}

PngFileSource::PngFileSource(int descriptor) : descriptor_(descriptor), buffer_(kFileBufferBytes) {}

PngFileSource::~PngFileSource()
{
    ::close(descriptor_);
}

long PngFileSource::read(unsigned char* buffer, long size) noexcept
{
    // A zero or negative size must stop here, because the cast to an unsigned type would turn a
    // negative one into a huge request.
    if (size <= 0)
        return 0;
    std::size_t wanted = static_cast<std::size_t>(size);
    std::size_t delivered = 0;
    // Loops because one system read may return less than asked. With 100 bytes buffered and 70000
    // wanted, the first pass copies 100, and the remaining 69900 exceed 65536, so they are read
    // straight into the caller's memory.
    while (delivered < wanted) {
        if (position_ == filled_) {
            // Large requests go straight to the file once the buffer is empty.
            const bool direct = wanted - delivered >= buffer_.size();
            unsigned char* target = direct ? buffer + delivered : buffer_.data();
            const std::size_t count = direct ? wanted - delivered : buffer_.size();
            ssize_t got;
            do {
                got = ::read(descriptor_, target, count);
            } while (got < 0 && errno == EINTR);
            // Bytes already copied out are reported before the error, so -1 means that this call
            // delivered nothing.
            if (got < 0)
                return delivered > 0 ? static_cast<long>(delivered) : -1;
            if (got == 0)
                break;
            if (direct) {
                delivered += static_cast<std::size_t>(got);
                continue;
            }
            position_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        const std::size_t take = std::min(filled_ - position_, wanted - delivered);
        std::memcpy(buffer + delivered, buffer_.data() + position_, take);
        position_ += take;
        delivered += take;
    }
    return static_cast<long>(delivered);
}

bool PngFileSource::seek(std::uint64_t offset) noexcept
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    // The buffered bytes belong to the old offset, so they are dropped even for a short move. This
    // happens only after lseek succeeds; a refused seek leaves buffer and file offset matching.
    position_ = filled_ = 0;
    return true;
}

std::uint64_t PngFileSource::bytesLeft() noexcept
{
    struct stat info {};
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    // Pipes and devices have no usable size, so they get the "cannot tell" answer.
    if (at < 0 || ::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode))
        return UINT64_MAX;
    // The buffered bytes not yet delivered are still ahead of the reader.
    const std::uint64_t ahead = filled_ - position_;
    const std::uint64_t end = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t next = static_cast<std::uint64_t>(at);
    // After a first 10-byte read of a 100000-byte file, the offset is 65536 and 65526 bytes are
    // buffered: 34464 + 65526 = 99990. The comparison keeps the unsigned subtraction from wrapping
    // when the offset is at or past the end.
    return end > next ? end - next + ahead : ahead;
}

// ---- PngMemorySource

long PngMemorySource::read(unsigned char* buffer, long size) noexcept
{
    if (size <= 0 || position_ >= size_)
        return 0;
    const std::size_t take = std::min(static_cast<std::size_t>(size), size_ - position_);
    std::memcpy(buffer, data_ + position_, take);
    position_ += take;
    return static_cast<long>(take);
}

bool PngMemorySource::seek(std::uint64_t offset) noexcept
{
    // An offset equal to the size is accepted; the next read then returns 0. Keeping position_
    // within size_ also keeps the subtractions in read and bytesLeft from wrapping.
    if (offset > size_)
        return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
}

// ---- PngFileSink

std::unique_ptr<PngFileSink> PngFileSink::create(const std::string& utf8Path)
{
    int descriptor;
    do {
        // O_EXCL makes the call fail when the path already exists; the process umask narrows the
        // 0666 mode.
        descriptor = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<PngFileSink>(new PngFileSink(descriptor));
}

std::unique_ptr<PngFileSink> PngFileSink::adopt(int descriptor)
{
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<PngFileSink>(new PngFileSink(descriptor));
}

PngFileSink::PngFileSink(int descriptor) : descriptor_(descriptor), buffer_(kFileBufferBytes) {}

PngFileSink::~PngFileSink()
{
    close();
}

bool PngFileSink::writeAll(const unsigned char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t put = ::write(descriptor_, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing counts as a failure, since repeating it could loop forever.
        if (put <= 0) {
            failed_ = true;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool PngFileSink::write(const unsigned char* data, std::size_t size) noexcept
{
    if (descriptor_ < 0 || failed_)
        return false;
    // With 60000 bytes pending, a 10000-byte write exceeds the 5536 free, so the buffer is flushed
    // first and the new bytes then start it afresh. Flushing before a direct write also keeps the
    // bytes in order.
    if (size > buffer_.size() - pending_) {
        if (!flush())
            return false;
        if (size >= buffer_.size())
            return writeAll(data, size);
    }
    std::memcpy(buffer_.data() + pending_, data, size);
    pending_ += size;
    return true;
}

bool PngFileSink::flush() noexcept
{
    if (descriptor_ < 0 || failed_)
        return false;
    const std::size_t count = pending_;
    pending_ = 0;
    return writeAll(buffer_.data(), count);
}

bool PngFileSink::close() noexcept
{
    // A repeated call, such as the destructor's after an explicit close, only repeats the
    // remembered outcome.
    if (descriptor_ < 0)
        return !failed_;
    bool ok = flush();
    // A close failure can be the first report of a delayed write error.
    if (::close(descriptor_) != 0 && errno != EINTR)
        ok = false;
    // Set even after a failure, so the descriptor number, which the system may reuse, is not
    // closed twice.
    descriptor_ = -1;
    if (!ok)
        failed_ = true;
    return ok;
}

// ---- PngMemorySink

bool PngMemorySink::write(const unsigned char* data, std::size_t size) noexcept
{
    // Growing the vector can throw, and an exception leaving a noexcept function would end the
    // program.
    try {
        bytes_.insert(bytes_.end(), data, data + size);
    } catch (...) {
        return false;
    }
    return true;
}
