// Writes and reads back 2 GiB of 64 KiB pages through the temporary paging system
// with read-ahead and write-behind jobs under a read-ahead limit, next to the
// plain sequential write and read of the same bytes to a file; prints the ratio
// and the peak resident memory. PIXMERE_BENCH_PAGING_MB changes the amount.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kernel/posix_runtime.h"
#include "runtime/exceptions.h"
#include "runtime/job_manager.h"
#include "runtime/temporary_paging.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

using PixmereBench::peakRssKB;
using PixmereBench::scratchPath;

constexpr int kPageBytes = 64 * 1024;
constexpr int kTilesPerRow = 16;  // a 1 MiB band
// Counted in KiB: 65536 KiB is 64 MiB, the size of 64 bands.
constexpr int kReadAheadKB = 64 * 1024;

// Gives the number of bands a run moves. atol returns 0 for text that is not a number, so such
// text, zero and negative values all fall back to 2048. Rows equal MiB only while kTilesPerRow
// times kPageBytes is 1 MiB.
int rows()
{
    const char* mb = std::getenv("PIXMERE_BENCH_PAGING_MB");
    const long megabytes = mb != nullptr ? std::atol(mb) : 2048;
    return int(megabytes > 0 ? megabytes : 2048);  // one row is one MiB
}

// Marks every page with its row and column so that reads can be checked cheaply.
void stamp(unsigned char* page, int row, int column)
{
    // The fill comes first, since the two copies then overwrite the start of the page. Row 300,
    // column 5 fills with 305 & 0xFF = 49.
    std::memset(page, (row + column) & 0xFF, kPageBytes);
    std::memcpy(page, &row, sizeof row);
    std::memcpy(page + sizeof row, &column, sizeof column);
}

// Compares the two numbers at the start and the last byte of the page, which still holds the fill
// value, so a page whose tail is missing can be noticed without scanning 64 KiB.
bool stamped(const unsigned char* page, int row, int column)
{
    int r = 0, c = 0;
    std::memcpy(&r, page, sizeof r);
    std::memcpy(&c, page + sizeof r, sizeof c);
    return r == row && c == column && page[kPageBytes - 1] == ((row + column) & 0xFF);
}

// Kept outside the benchmark because main prints them after all runs. Each paging run overwrites
// them, so the last one's figures remain.
long g_rssBeforeKB = 0;
long g_rssAfterKB = 0;

// Flushes what earlier runs left dirty, so that no run pays for another's writeback.
void settleDisk()
{
    ::sync();
}


void pagingWriteRead(benchmark::State& state)
{
    const int n = rows();
    settleDisk();
    for (auto _ : state) {
        // Declared before the manager that uses it, so it is destroyed after the manager. Both
        // live inside the timed loop, so setting up and tearing down paging counts towards the
        // measured time.
        PosixRunTime runtime;
        TemporaryPagingAndJobManager manager(&runtime);
        const std::string path = scratchPath("pixmere-paging-bench-");
        const FileSpecifier file(makeStringBuffer(utf8ToUtf16(path)), FileSpecifier::FilePath);
        int index = -1;
        // Room for every page plus 1 MiB to spare. The cast must come first: 2048 x 16 x 65536 is
        // 2^31, one more than an int holds.
        if (!manager.addPagingVolume(file, (unsigned long long)n * kTilesPerRow * kPageBytes + (1u << 20), index)) {
            state.SkipWithError("no paging volume");
            return;
        }
        manager.setMemoryLimit(kReadAheadKB);
        PageTableHandle table = manager.createPageTable(n, kTilesPerRow, kPageBytes);
        std::vector<PageHandle> pages;
        pages.reserve(std::size_t(n) * kTilesPerRow);
        // Handles are stored row by row, so the 16 handles of band r lie together from index r *
        // 16. Both passes below pass a pointer into this vector and depend on that order.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < kTilesPerRow; ++c)
                pages.push_back(manager.pageOf(table, r, c));
        g_rssBeforeKB = peakRssKB();
        bool ok = true;
        try {
            PixmereBench::BandJob writer(n, kTilesPerRow, kPageBytes);
            manager.addJob(&writer);
            for (int r = 0; r < n; ++r) {
                // Each band takes one grant and gives it back with releaseJobMemory before the
                // next is reserved, so the loop holds no more than one grant at a time.
                Job::Grant* grant = writer.reserveJobMemory();
                auto* buffer = static_cast<unsigned char*>(grant->buffer);
                for (int c = 0; c < kTilesPerRow; ++c)
                    stamp(buffer + std::size_t(c) * kPageBytes, r, c);
                manager.writePages(table, &pages[std::size_t(r) * kTilesPerRow], kTilesPerRow, buffer);
                writer.releaseJobMemory();
            }
            // The write job leaves the manager before the read job is added, so the two are not
            // registered together.
            manager.removeJob(&writer);
            PixmereBench::BandJob reader(n, kTilesPerRow, kPageBytes);
            manager.addJob(&reader);
            for (int r = 0; r < n; ++r) {
                Job::Grant* grant = reader.reserveJobMemory();
                manager.readPages(table, kTilesPerRow, &pages[std::size_t(r) * kTilesPerRow], grant->buffer);
                // The buffer is fetched again after readPages rather than taken from the earlier
                // pointer, so the check follows the job's current grant.
                const auto* buffer = static_cast<const unsigned char*>(reader.grant().buffer);
                // After the first bad page the comparisons stop, but the remaining bands are still
                // read.
                for (int c = 0; c < kTilesPerRow; ++c)
                    ok = ok && stamped(buffer + std::size_t(c) * kPageBytes, r, c);
                reader.releaseJobMemory();
            }
            manager.removeJob(&reader);
        } catch (IMGOException* e) {
            // The exception arrives as a pointer, so the handler frees it. Clearing ok lets the
            // code go on to release the pages and report the failure.
            delete e;
            ok = false;
        }
        g_rssAfterKB = peakRssKB();
        for (PageHandle& p : pages)
            manager.releasePage(table, p);
        if (!ok)
            state.SkipWithError("a page did not read back");
    }
    // The factor 2 counts each byte once written and once read. Starting with a 64-bit value keeps
    // the product, 2^32 by default, from overflowing.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * n * kTilesPerRow * std::int64_t(kPageBytes));
}

void plainWriteRead(benchmark::State& state)
{
    const int n = rows();
    std::vector<unsigned char> band(std::size_t(kTilesPerRow) * kPageBytes);
    settleDisk();
    for (auto _ : state) {
        const std::string path = scratchPath("pixmere-plain-bench-");
        // O_EXCL demands a new file. With its name removed straight away, the file lives only as
        // long as the descriptor, and closing it frees the disk space.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ::unlink(path.c_str());
        bool ok = fd >= 0;
        const std::size_t bytes = band.size();
        for (int r = 0; ok && r < n; ++r) {
            for (int c = 0; c < kTilesPerRow; ++c)
                stamp(&band[std::size_t(c) * kPageBytes], r, c);
            // A short write counts as a failure, just like an error return. off_t is applied
            // before multiplying so that offsets beyond 2 GiB stay correct.
            ok = ::pwrite(fd, band.data(), bytes, off_t(r) * off_t(bytes)) == ssize_t(bytes);
        }
        for (int r = 0; ok && r < n; ++r) {
            ok = ::pread(fd, band.data(), bytes, off_t(r) * off_t(bytes)) == ssize_t(bytes);
            for (int c = 0; c < kTilesPerRow; ++c)
                ok = ok && stamped(&band[std::size_t(c) * kPageBytes], r, c);
        }
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            state.SkipWithError("plain I/O failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * n * kTilesPerRow * std::int64_t(kPageBytes));
}

}  // namespace

int main(int argc, char** argv)
{
    // Three runs of each, interleaved, so that page-cache writeback of one run does
    // not fall on the other side alone; the medians are compared. Flags given on the
    // command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Position 1 is right behind the program name and ahead of the user's flags.
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    PixmereBench::warmUpPageCache(1LL * rows() * kTilesPerRow * kPageBytes);
    // Iterations and UseRealTime also become part of the reported name, as
    // "/iterations:1/real_time". The lookups below need that exact suffix, so change them
    // together.
    benchmark::RegisterBenchmark("plain/write+read", plainWriteRead)->Iterations(1)->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paging/write+read", pagingWriteRead)->Iterations(1)->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    PixmereBench::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double paging = reporter.rate("paging/write+read/iterations:1/real_time");
    const double plain = reporter.rate("plain/write+read/iterations:1/real_time");
    std::printf("\n%d MiB written and read back in 64 KiB pages, read-ahead limit %d MiB\n", rows(),
                kReadAheadKB / 1024);
    // Without a rate for both sides there is no ratio to print. Above 1 means paging was faster:
    // 1500 against 2000 MB/s gives 0.750.
    if (paging > 0 && plain > 0)
        std::printf("  paging %.1f MB/s vs plain %.1f MB/s  ratio %.3f\n", paging / 1e6, plain / 1e6, paging / plain);
    std::printf("  peak resident memory of the process %ld KiB before paging, %ld KiB after (limit %d KiB)\n",
                g_rssBeforeKB, g_rssAfterKB, kReadAheadKB);
    benchmark::Shutdown();
    return 0;
}
