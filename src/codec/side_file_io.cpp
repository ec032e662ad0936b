// Paths, whole-file reads, atomic writes and C-locale numbers for the side files.
#include "codec/side_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

#include "codec/find_file_interface.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

namespace SideFiles {

using Imgo::FileSpecifier;

std::u16string pathText(const FileSpecifier& file)
{
    return Imgo::toUtf16(file.string());
}

FileSpecifier pathSpecifier(const std::u16string& path)
{
    return FileSpecifier(Imgo::makeStringBuffer(std::u16string_view(path)), FileSpecifier::FilePath);
}

std::u16string extensionOf(const std::u16string& path)
{
    Imgo::WideChar extension[Imgo::kSplitPathPartSize];
    Imgo::splitFilePath(path.c_str(), nullptr, nullptr, nullptr, extension);
    return extension;
}

std::u16string withExtension(const std::u16string& path, std::u16string_view extension)
{
    // The extension is what follows the last dot of the last path component.
    std::size_t nameStart = path.find_last_of(u"/\\");
    nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
    const std::size_t dot = path.rfind(u'.');
    std::u16string out = dot != std::u16string::npos && dot >= nameStart ? path.substr(0, dot) : path;
    out += extension;
    return out;
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

bool readWholeFile(const FileSpecifier& file, std::size_t minSize, std::size_t maxSize, std::string& bytes)
{
    if (file.type() != FileSpecifier::FilePath)
        return false;
    const std::string name = Imgo::toFileName(file.string());
    if (name.empty())
        return false;
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size < minSize || size > maxSize)
        return false;
    bytes.assign(std::size_t(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

void throwSideFileError(const char* message)
{
    throw new Imgo::FileIOException(Imgo::AsciiStringBuffer(message), Imgo::FileIOException::SideFileWriteFailed);
}

void writeFileAtomically(const FileSpecifier& file, const void* data, std::size_t size)
{
    const std::string name = file.type() == FileSpecifier::FilePath ? Imgo::toFileName(file.string()) : std::string();
    if (name.empty())
        throwSideFileError("File Create Error");
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%x%x.tmp", unsigned(random()), counter++);
        temporary = name + suffix;
        // The umask applies to 0666, as for any file the user creates.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throwSideFileError("File Create Error");
    Descriptor out(fd);
    const bool written = writeAll(out.get(), static_cast<const unsigned char*>(data), size);
    const bool closed = ::close(out.release()) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), name.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throwSideFileError("Write file error");
    }
}

bool scanDouble(std::string_view text, std::size_t& pos, double& value)
{
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\v' || text[p] == '\f'))
        ++p;
    if (p < text.size() && text[p] == '+')
        ++p;
    const char* first = text.data() + p;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    pos = std::size_t(result.ptr - text.data());
    return true;
}

bool scanLong(std::string_view text, std::size_t& pos, long long& value)
{
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\v' || text[p] == '\f'))
        ++p;
    if (p < text.size() && text[p] == '+')
        ++p;
    const auto result = std::from_chars(text.data() + p, text.data() + text.size(), value, 10);
    if (result.ec != std::errc())
        return false;
    pos = std::size_t(result.ptr - text.data());
    return true;
}

std::string formatFixed(double value, int width, int precision)
{
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    std::string text = result.ec == std::errc() ? std::string(digits, result.ptr) : std::string();
    if (text.size() < std::size_t(width))
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

bool askFinder(Imgo::FindFileInterface& finder, const Imgo::ImageFormatCodec* codec, const FileSpecifier& image,
               std::u16string_view wanted, FileSpecifier& found)
{
    return finder.findFile(codec, image, Imgo::makeStringBuffer(wanted), found);
}

}  // namespace SideFiles
