// 64 KiB page reads and writes through the runtime layer's I/O tickets (io_uring
// and synchronous paths) next to a plain pread/pwrite loop on the same file; the
// ticket/plain throughput ratios are printed at the end of the run. Sequential
// ticket reads keep as many requests in flight as a read-ahead budget holds pages
// (PIXMERE_BENCH_READ_AHEAD_KB, 1 MiB unless set), as a reader ahead of its
// consumer does, and the plain sequential reads go round the same number of
// buffers; the others keep one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kernel/posix_runtime.h"
#include "runtime/file_io_ticket.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

constexpr unsigned kPage = 64 * 1024;
constexpr int kPages = 4096;  // a 256 MiB file

// Requests in flight for sequential ticket reads: the pages the read-ahead budget
// holds, at most a quarter of the runtime's 200 tickets.
int readAheadDepth()
{
    const long long kilobytes = PixmereBench::environmentValue("PIXMERE_BENCH_READ_AHEAD_KB", 1024, 64, 1 << 20);
    return int(std::clamp<long long>(kilobytes * 1024 / kPage, 1, 50));
}

struct BenchFile {
    std::string path;
    int fd = -1;
    std::vector<int> sequential;
    std::vector<int> random;

    BenchFile()
    {
        path = (std::filesystem::temp_directory_path() / ("pixmere-ticket-bench-" + std::to_string(getpid()))).string();
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        std::vector<unsigned char> page(kPage, 0x5A);
        for (int i = 0; i < kPages; ++i)
            if (::pwrite(fd, page.data(), kPage, off_t(i) * kPage) != off_t(kPage))
                std::abort();
        fsync(fd);
        sequential.resize(kPages);
        std::iota(sequential.begin(), sequential.end(), 0);
        random = sequential;
        std::shuffle(random.begin(), random.end(), std::mt19937(42));
    }
    ~BenchFile()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
    const std::vector<int>& order(bool isRandom) const { return isRandom ? random : sequential; }
};

BenchFile& benchFile()
{
    static BenchFile file;
    return file;
}

void plainIo(benchmark::State& state, bool isWrite, bool isRandom)
{
    BenchFile& file = benchFile();
    // Sequential reads cycle through as many buffers as the ticket reads keep in flight, so
    // both copy the page cache into the same memory; the rest use one buffer, as their
    // ticket counterparts do.
    const std::size_t buffers = !isWrite && !isRandom ? std::size_t(readAheadDepth()) : 1;
    std::vector<std::vector<unsigned char>> ring(buffers, std::vector<unsigned char>(kPage, 0x33));
    const auto& order = file.order(isRandom);
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<unsigned char>& buffer = ring[i % buffers];
        const off_t offset = off_t(order[i++ % order.size()]) * kPage;
        const ssize_t n = isWrite ? ::pwrite(file.fd, buffer.data(), kPage, offset)
                                  : ::pread(file.fd, buffer.data(), kPage, offset);
        if (n != ssize_t(kPage))
            state.SkipWithError("plain I/O failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPage);
}

void ticketIo(benchmark::State& state, PosixRunTime::IoMode mode, bool isWrite, bool isRandom)
{
    PosixRunTime runtime(mode);
    if (mode != PosixRunTime::IoMode::Synchronous && !runtime.usesIoUring()) {
        state.SkipWithError("io_uring is not available");
        return;
    }
    BenchFile& file = benchFile();
    const FileSpecifier specifier(makeStringBuffer(utf8ToUtf16(file.path)), FileSpecifier::FilePath);
    const int id = runtime.adoptFile(::open(file.path.c_str(), O_RDWR | O_CLOEXEC), &specifier);
    std::vector<unsigned char> buffer(kPage, 0x44);
    const auto& order = file.order(isRandom);
    std::size_t i = 0;
    if (!isWrite && !isRandom) {
        // A ring of buffers: the oldest request is collected and its slot reissued
        // for the next page, so that depth requests stay in flight.
        const int depth = readAheadDepth();
        std::vector<std::vector<unsigned char>> buffers(std::size_t(depth), std::vector<unsigned char>(kPage, 0x44));
        std::vector<FileIOTicket*> inFlight(std::size_t(depth), nullptr);
        auto issue = [&](std::size_t slot) {
            const unsigned long long offset = (unsigned long long)order[i++ % order.size()] * kPage;
            inFlight[slot] = runtime.readAsync(buffers[slot].data(), kPage, offset, id);
        };
        for (std::size_t slot = 0; slot < inFlight.size(); ++slot)
            issue(slot);
        std::size_t slot = 0;
        for (auto _ : state) {
            if (!inFlight[slot]->wait())
                state.SkipWithError("ticket I/O failed");
            runtime.releaseTicket(inFlight[slot]);
            benchmark::DoNotOptimize(buffers[slot].data());
            issue(slot);
            slot = (slot + 1) % inFlight.size();
        }
        for (FileIOTicket* t : inFlight) {
            t->wait();
            runtime.releaseTicket(t);
        }
        runtime.closeFile(id);
        state.counters["in_flight"] = depth;
        state.SetBytesProcessed(std::int64_t(state.iterations()) * kPage);
        return;
    }
    for (auto _ : state) {
        const unsigned long long offset = (unsigned long long)order[i++ % order.size()] * kPage;
        FileIOTicket* t = isWrite ? runtime.writeAsync(buffer.data(), kPage, offset, id)
                                  : runtime.readAsync(buffer.data(), kPage, offset, id);
        if (!t->wait())
            state.SkipWithError("ticket I/O failed");
        runtime.releaseTicket(t);
        benchmark::DoNotOptimize(buffer.data());
    }
    runtime.closeFile(id);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPage);
}

constexpr auto kUring = PosixRunTime::IoMode::Automatic;
constexpr auto kUringAll = PosixRunTime::IoMode::IoUringForAll;
constexpr auto kSync = PosixRunTime::IoMode::Synchronous;

// Names: <side>/<read|write>/<sequential|random>; the side is plain, uring (the
// default mode: io_uring reads, pwrite writes), uring-all or sync.
const char* const kKinds[] = {"read/sequential", "read/random", "write/sequential", "write/random"};

void registerAll()
{
    for (int k = 0; k < 4; ++k) {
        const bool isWrite = k >= 2;
        const bool isRandom = (k % 2) == 1;
        const std::string kind = kKinds[k];
        benchmark::RegisterBenchmark(("plain/" + kind).c_str(),
                                     [=](benchmark::State& s) { plainIo(s, isWrite, isRandom); });
        benchmark::RegisterBenchmark(("uring/" + kind).c_str(),
                                     [=](benchmark::State& s) { ticketIo(s, kUring, isWrite, isRandom); });
        benchmark::RegisterBenchmark(("uring-all/" + kind).c_str(),
                                     [=](benchmark::State& s) { ticketIo(s, kUringAll, isWrite, isRandom); });
        benchmark::RegisterBenchmark(("sync/" + kind).c_str(),
                                     [=](benchmark::State& s) { ticketIo(s, kSync, isWrite, isRandom); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nticket / plain throughput (MB/s)\n");
    for (const char* kind : kKinds) {
        const double plain = reporter.rate("plain/" + std::string(kind));
        for (const char* side : {"uring", "uring-all", "sync"}) {
            const double rate = reporter.rate(std::string(side) + "/" + kind);
            if (plain > 0 && rate > 0)
                std::printf("  %-9s %-17s %9.1f vs %9.1f  ratio %.3f\n", side, kind, rate / 1e6, plain / 1e6,
                            rate / plain);
        }
    }
    benchmark::Shutdown();
    return 0;
}
