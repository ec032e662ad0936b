// Helpers shared by the benchmark programs: peak resident memory, wall-clock
// seconds, scratch paths and sessions, warming the page cache before a timed run,
// a generated test pattern, the row-provider frame of a benchmark source and a
// reporter that keeps each run's figures for the ratios printed after the table.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/row_provider.h"
#include "runtime/file_specifier.h"
#include "runtime/geometry.h"
#include "runtime/job_manager.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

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

// Whether a program is on the PATH (peers that are not installed are skipped).
inline bool installed(const std::string& program)
{
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs argv as a whole command, its output thrown away: true when it exited with 0;
// peakKB gets the command's own peak resident memory.
inline bool runCommand(const std::vector<std::string>& argv, long& peakKB)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    peakKB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Times a whole command per iteration; skipped when its program is not installed. The
// largest peak memory of its runs is the counter peak_MiB.
inline void timeCommand(benchmark::State& state, const std::vector<std::string>& argv)
{
    if (argv.empty() || !installed(argv[0])) {
        state.SkipWithError("not installed");
        return;
    }
    long peak = 0, run = 0;
    for (auto _ : state) {
        if (!runCommand(argv, run)) {
            state.SkipWithError("the command failed");
            return;
        }
        peak = std::max(peak, run);
    }
    state.counters["peak_MiB"] = double(peak) / 1024.0;
}

// The pixmere tool of the build tree that holds this benchmark program (bench/NAME).
inline std::string pixmereToolBeside(const char* argv0)
{
    return (std::filesystem::absolute(argv0).parent_path().parent_path() / "tools" / "pixmere").string();
}

// Registers a benchmark that runs once, timed by the wall clock and reported in seconds
// (the programs whose one run is the whole measurement).
template <class Function, class... Arguments>
void registerSingleRun(const char* name, Function&& function, Arguments&&... arguments)
{
    benchmark::RegisterBenchmark(name, std::forward<Function>(function), std::forward<Arguments>(arguments)...)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
}

// A session paging to imgo.<pid>-bench-<tag>.tmp in the temporary directory, or null.
inline Imgo::IMGOSession* openScratchSession(const char* tag)
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/imgo." + std::to_string(getpid()) +
                             "-bench-" + tag + ".tmp";
    return ::newIMGOSession(
        Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath), 0);
}

// The generated pixel (x, y) of the benchmarks' test pattern: cheap, and no two
// neighbours alike, so that a misplaced row or column shows.
inline std::uint32_t patternPixel(int x, int y)
{
    return (std::uint32_t(x) * 2654435761u) ^ (std::uint32_t(y) * 40503u);
}

// A job that reads or writes its pages a band (a row of tilesPerBand pages) at a time,
// top down, the way the row composers do, so that read-ahead and write-behind see it.
class BandJob : public Imgo::Job {
public:
    BandJob(int bands, int tilesPerBand, int pageBytes) : bands_(bands), tiles_(tilesPerBand), bytes_(pageBytes) {}
    int pageBytes() override { return bytes_; }
    std::pair<int, int> readAheadShape() override { return {bands_, tiles_}; }
    bool isReversed() override { return false; }
    int position(int& current, int& total) override
    {
        current = 0;
        total = bands_;
        return total;
    }

private:
    int bands_, tiles_, bytes_;
};

// The frame of a benchmark row source that delivers whole rows top to bottom in a
// Model it owns; the subclass fills a row in getNextRow and counts it in next_.
template <class Model>
class WholeRows : public Imgo::RowProviderInterface {
public:
    template <class... ModelArguments>
    explicit WholeRows(Imgo::Size size, ModelArguments&&... modelArguments)
        : size_(size), model_(std::forward<ModelArguments>(modelArguments)...)
    {
    }
    int rowsRemaining() override { return size_.height - next_; }
    Imgo::Size size() override { return size_; }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = size_.width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return Imgo::DataModel::bytesPerRow(size_.width, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

protected:
    const Imgo::Size size_;
    int next_ = 0;
    Model model_;
};

// Keeps each run's real time and throughput (bytes per second, where the run counts
// bytes) so that ratios can be printed after the table.
class RunReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates_[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time and throughput of the named run: the median of repeated runs
    // (--benchmark_repetitions) when there are any, else the one run; 0 when missing.
    double time(const std::string& name) const { return figure(times_, name); }
    double rate(const std::string& name) const { return figure(rates_, name); }
    // One line comparing the real times of two runs, where both ran.
    void ratio(const char* what, const std::string& ours, const std::string& theirs, int labelWidth = 44) const
    {
        const double a = time(ours);
        const double b = time(theirs);
        if (a > 0 && b > 0)
            std::printf("  %-*s %9.1f ms vs %9.1f ms  ratio %.3f\n", labelWidth, what, a, b, a / b);
    }

private:
    static double figure(const std::map<std::string, double>& figures, const std::string& name)
    {
        auto it = figures.find(name + "_median");
        if (it == figures.end())
            it = figures.find(name);
        return it == figures.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> times_;
    std::map<std::string, double> rates_;
};

}  // namespace PixmereBench
