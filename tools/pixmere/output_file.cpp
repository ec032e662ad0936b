// The temporary output file of pixmere convert (see output_file.h).
#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace PixmereTool {

namespace {

constexpr std::size_t kStreamBuffer = 1 << 18;

// The temporary file that a signal handler removes: a copy of its name, readable
// without allocating, and whether there is one.
char gTemporary[4096];
volatile std::sig_atomic_t gTemporaryActive = 0;

extern "C" void removeTemporaryAndDie(int signal)
{
    if (gTemporaryActive)
        ::unlink(gTemporary);
    // The default action ends the process as the signal would have.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    // Past a file-size limit (ulimit -f) the kernel would end the process with SIGXFSZ and leave
    // the temporary file behind; ignored, the write fails with EFBIG instead and the failure
    // path removes it and says "File too large".
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller ignores stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void setSignalledTemporary(const std::string& path)
{
    gTemporaryActive = 0;
    if (path.empty() || path.size() >= sizeof gTemporary)
        return;
    std::memcpy(gTemporary, path.c_str(), path.size() + 1);
    gTemporaryActive = 1;
}

// Thirteen letters and digits from 64 random bits.
std::string randomSuffix()
{
    unsigned long long bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
        // Without the kernel's randomness the name is still unusual; O_EXCL keeps it safe.
        bits = (unsigned long long)std::time(nullptr) * 6364136223846793005ull ^
               (unsigned long long)::getpid() << 17 ^ (unsigned long long)std::clock();
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string out;
    for (int i = 0; i < 13; ++i, bits >>= 5)
        out += digits[bits & 31];
    return out;
}

std::string named(const std::string& path)
{
    return "'" + path + "'";
}

// The output's folder, "." for a bare name.
std::string folderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Durability of the rename: the folder's entry goes to the disk too (best effort).
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// ---- OutputStream

void OutputStream::read(int /*bytes*/, unsigned char* /*buffer*/, int& bytesRead)
{
    bytesRead = -1;
}

bool OutputStream::write(int bytes, const unsigned char* buffer)
{
    if (error_ != 0 || fd_ < 0)
        return false;
    if (bytes <= 0)
        return true;
    if (buffer == nullptr)
        return false;
    pending_.insert(pending_.end(), buffer, buffer + bytes);
    return pending_.size() < kStreamBuffer || flush();
}

bool OutputStream::open(int mode)
{
    return mode == Write && fd_ >= 0;
}

bool OutputStream::rewind()
{
    return flush();
}

void OutputStream::close()
{
    flush();
}

bool OutputStream::flush()
{
    if (error_ != 0)
        return false;
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error_ = wrote < 0 ? errno : EIO;
            pending_.clear();
            return false;
        }
        done += std::size_t(wrote);
    }
    pending_.clear();
    return true;
}

// ---- OutputFile

OutputFile::~OutputFile()
{
    discard();
}

std::string OutputFile::create(const std::string& output, bool replace, bool keepOpen)
{
    output_ = output;
    replace_ = replace;
    struct stat status {};
    if (::lstat(output.c_str(), &status) == 0) {
        if (!replace)
            return "output file " + named(output) + " exists (use --force to replace it)";
        if (S_ISDIR(status.st_mode))
            return "cannot replace " + named(output) + ": " + std::strerror(EISDIR);
        // --force replaces files, never a device, a pipe or a socket (nor a link to one):
        // the rename would put a regular file in the place of, say, /dev/null.
        struct stat target {};
        const bool link = S_ISLNK(status.st_mode);
        const bool regular = link ? ::stat(output.c_str(), &target) != 0 || S_ISREG(target.st_mode)
                                  : S_ISREG(status.st_mode);
        if (!regular)
            return "cannot replace " + named(output) + ": it is not a regular file (--force replaces regular files only)";
        existed_ = true;
        existingMode_ = status.st_mode & 0777;
    } else if (errno != ENOENT) {
        return "cannot create " + named(output) + ": " + std::strerror(errno);
    }

    // A hidden name beside the output, on the same file system so that the rename is
    // atomic; it keeps the output's extension for codecs that look at it.
    const std::filesystem::path name = std::filesystem::path(output).filename();
    std::string stem = name.stem().string();
    std::string extension = name.extension().string();
    if (stem.size() > 120)
        stem.resize(120);
    if (extension.size() > 16)
        extension.clear();
    const std::string folder = std::filesystem::path(output).parent_path().string();
    int error = 0;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string candidate = (folder.empty() ? std::string() : folder + "/") + "." + stem + ".pixmere-" +
                                      randomSuffix() + extension;
        watchSignals();
        // Named for the handler first: a signal between the two leaves nothing behind.
        setSignalledTemporary(candidate);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            error = errno;
            gTemporaryActive = 0;
            if (error == EEXIST)
                continue;
            return "cannot create " + named(output) + ": " + std::strerror(error);
        }
        temporary_ = candidate;
        if (keepOpen) {
            fd_ = fd;
            stream_ = std::make_unique<OutputStream>(fd_);
        } else {
            ::close(fd);
            ::unlink(candidate.c_str());
        }
        return {};
    }
    return "cannot create " + named(output) + ": " + std::strerror(error);
}

int OutputFile::systemError() const
{
    if (stream_ != nullptr)
        return stream_->error();
    struct statvfs space {};
    if (!output_.empty() && ::statvfs(folderOf(output_).c_str(), &space) == 0 && space.f_bavail == 0)
        return ENOSPC;
    // A codec that wrote the file itself up to the process's file-size limit met EFBIG.
    struct rlimit limit {};
    struct stat status {};
    if (!temporary_.empty() && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ::stat(temporary_.c_str(), &status) == 0 && rlim_t(status.st_size) >= limit.rlim_cur)
        return EFBIG;
    return 0;
}

std::string OutputFile::commit()
{
    const std::string failure = "cannot write " + named(output_) + ": ";
    if (temporary_.empty())
        return failure + "no temporary file";
    if (stream_ != nullptr && !stream_->flush())
        return failure + std::strerror(stream_->error());
    int fd = fd_;
    if (fd < 0) {
        fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return failure + std::strerror(errno);
    }
    // A replaced file keeps its permissions; a new one has those the umask leaves.
    if (existed_ && ::fchmod(fd, existingMode_) != 0) {
        // Not fatal: the file is still the converted image.
    }
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    const int closeError = errno;
    fd_ = -1;
    if (!synced)
        return failure + std::strerror(syncError);
    if (!closed)
        return failure + std::strerror(closeError);

    if (replace_) {
        if (::rename(temporary_.c_str(), output_.c_str()) != 0)
            return "cannot replace " + named(output_) + ": " + std::strerror(errno);
    } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, output_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return "output file " + named(output_) + " appeared during the conversion; it was left as it is";
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return "cannot create " + named(output_) + ": " + std::strerror(errno);
        // A file system without the no-replace rename: a hard link fails as well on an
        // existing name, then the temporary name goes.
        if (::link(temporary_.c_str(), output_.c_str()) == 0) {
            ::unlink(temporary_.c_str());
        } else {
            if (errno == EEXIST)
                return "output file " + named(output_) + " appeared during the conversion; it was left as it is";
            if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
                return "cannot create " + named(output_) + ": " + std::strerror(errno);
            // Neither: the check and the rename are two steps here.
            struct stat status {};
            if (::lstat(output_.c_str(), &status) == 0)
                return "output file " + named(output_) + " appeared during the conversion; it was left as it is";
            if (::rename(temporary_.c_str(), output_.c_str()) != 0)
                return "cannot create " + named(output_) + ": " + std::strerror(errno);
        }
    }
    gTemporaryActive = 0;
    temporary_.clear();
    stream_.reset();
    syncFolder(folderOf(output_));
    return {};
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    stream_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    gTemporaryActive = 0;
}

}  // namespace PixmereTool
