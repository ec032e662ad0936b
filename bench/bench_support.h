// Helpers shared by the benchmark programs: peak resident memory, wall-clock
// seconds, scratch paths and warming the page cache before a timed run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace PixmereBench {

// Peak resident memory of the process so far, in KiB.
inline long peakRssKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A path in the temporary directory, unique to this process.
inline std::string scratchPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string();
}

// An integer setting from the environment, or the default when unset or out of range.
inline long long environmentValue(const char* name, long long fallback, long long low, long long high)
{
    const char* text = std::getenv(name);
    const long long value = text != nullptr ? std::atoll(text) : fallback;
    return value >= low && value <= high ? value : fallback;
}

// Writes that many bytes to an unlinked file once and throws them away: on a virtual
// machine the first pass over fresh page-cache memory costs several times a later
// one, whoever makes it, so neither side of a comparison should pay for it.
inline void warmUpPageCache(long long bytes)
{
    const std::string path = scratchPath("pixmere-warm-up-");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::unlink(path.c_str());
    std::vector<unsigned char> block(std::size_t(1) << 24, 0x3C);
    for (long long at = 0; at < bytes; at += (long long)block.size())
        if (::pwrite(fd, block.data(), block.size(), off_t(at)) != ssize_t(block.size()))
            break;
    ::close(fd);
    ::sync();
}

}  // namespace PixmereBench
