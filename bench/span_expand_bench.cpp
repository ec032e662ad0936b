// ExpandFilter framing a 10000 x 10000 RGBA image by 100 pixels on each side, one thread,
// timed side by side with `vips embed --extend background` (VIPS_CONCURRENCY=1) on the
// same pixels: the input is a raw file both read (vips through a .v copy made before
// timing) and both write their output to a new file (ours in blocks of about 4 MiB).
// Then SpanFilter rows with a circle and a 1000-vertex polygon, in nanoseconds per row,
// spans read back as a consumer would. PIXMERE_BENCH_RUNS sets the runs (median, default
// 3), PIXMERE_BENCH_SIZE the edge (default 10000), PIXMERE_BENCH_PEER=0 leaves vips out.
#include "bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "filters/span_filter.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

// Added on both sides, so an edge of 10000 gives an output edge of 10200.
constexpr int kBorder = 100;
// The same colour is written out as '10 20 30 255' in the command of runVips; the two must stay
// equal for both programs to do the same work.
const unsigned char kFill[4] = {10, 20, 30, 255};

// Serves rows straight from the mapped input file. The bytes are borrowed, so the mapping has to
// outlive the provider; main unmaps it only after the last run.
class MappedRows : public PixmereBench::WholeRows<RgbModel> {
public:
    MappedRows(const unsigned char* bytes, int edge)
        : WholeRows<RgbModel>(Size(edge, edge), RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA),
          bytes_(bytes), stride_(size_t(edge) * 4)
    {
    }
    void getNextRow(DataBuffer& row) override
    {
        std::memcpy(row.data(), bytes_ + stride_ * size_t(next_), stride_);
        ++next_;
    }

private:
    const unsigned char* bytes_;
    size_t stride_;
};

// Rows that cost nothing to make, for timing the span work alone.
class BlankRows : public PixmereBench::WholeRows<RgbModel> {
public:
    explicit BlankRows(Size size)
        : WholeRows<RgbModel>(size, RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA)
    {
    }
    // Leaves the buffer untouched and only advances the row counter, so the pixel values are
    // unspecified and must not be used.
    void getNextRow(DataBuffer&) override { ++next_; }
};

// Times the whole job as the vips command does it: building the filter, creating the output file,
// drawing and writing all the rows, and closing the file.
double runOurs(const unsigned char* input, int edge, const std::string& outPath)
{
    const auto start = std::chrono::steady_clock::now();
    ImagePixel fill(DataModelAttributes::PixelRgba8Order1);
    std::memcpy(fill.value, kFill, 4);
    const int outEdge = edge + 2 * kBorder;
    // The negative offset starts the output window 100 pixels left of and above the input, and the
    // larger size extends it by 100 pixels past the right and bottom edges.
    ImgoFilters::ExpandFilter filter(new MappedRows(input, edge), Offset(-kBorder, -kBorder), Size(outEdge, outEdge),
                                     fill);
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    DataBuffer row(filter.bytesPerRow());
    const size_t stride = size_t(outEdge) * 4;
    // Whole rows only: at an output edge of 10200 a row is 40800 bytes, and 4194304 / 40800 gives
    // 102 rows per block. The lower bound of 1 covers rows longer than 4 MiB, which would
    // otherwise give an empty block.
    const size_t rowsPerBlock = std::max<size_t>(1, (size_t(4) << 20) / stride);
    std::vector<unsigned char> block(rowsPerBlock * stride);
    size_t filled = 0;
    bool failed = false;
    while (filter.rowsRemaining() > 0 && !failed) {
        filter.getNextRow(row);
        std::memcpy(block.data() + filled * stride, row.data(), stride);
        // The second condition writes out the last, partly filled block. With an output edge of
        // 1200 a block holds 873 rows, so the remaining 327 go out when the filter has no rows
        // left.
        if (++filled == rowsPerBlock || filter.rowsRemaining() == 0) {
            failed = ::write(fd, block.data(), filled * stride) != ssize_t(filled * stride);
            filled = 0;
        }
    }
    ::close(fd);
    return PixmereBench::seconds(start);
}

// Returns the wall time of the command, including the start of the shell and of vips, or -1 if it
// fails, which main keeps out of the medians.
double runVips(const std::string& inV, const std::string& outV, int edge)
{
    const int outEdge = edge + 2 * kBorder;
    const std::string command = "VIPS_CONCURRENCY=1 vips embed '" + inV + "' '" + outV + "' " +
                                std::to_string(kBorder) + " " + std::to_string(kBorder) + " " +
                                std::to_string(outEdge) + " " + std::to_string(outEdge) +
                                " --extend background --background '10 20 30 255' >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double t = PixmereBench::seconds(start);
    return status == 0 ? t : -1.0;
}

// Writes the pixels without a header, each in the machine's own byte order. The stream closes on
// return, so the file is complete before vips or the mapping reads it.
void writeInput(const std::string& path, int edge)
{
    std::ofstream f(path, std::ios::binary);
    std::vector<unsigned char> row(size_t(edge) * 4);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const std::uint32_t p = PixmereBench::patternPixel(x, y);
            std::memcpy(row.data() + size_t(x) * 4, &p, 4);
        }
        f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// Sorts its own copy, leaving the caller's list in order. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 yields 3. An empty list gives 0, which main takes to mean that vips
// has no result.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Nanoseconds per row of a SpanFilter over blank rows, every span read back.
double spanRowNanoseconds(int edge, bool withProviders, long long& spansSeen)
{
    const double c = edge / 2.0;
    // Vertices alternate between two radii and form a star of 500 spikes, so that a row can cross
    // many edges. For an edge of 10000 the radii are 4500 and 3000 around the centre 5000, which
    // keeps the star inside the image; the circle's radius of 4000 falls between them.
    std::vector<Point2d> star;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * 3.141592653589793 * i / 1000.0;
        const double r = (i % 2 == 0 ? 0.45 : 0.3) * edge;
        star.emplace_back(c + r * std::cos(a), c + r * std::sin(a));
    }
    ImgoFilters::SpanFilter filter(new BlankRows(Size(edge, edge)));
    if (withProviders) {
        filter.appendSpanProvider(ImgoFilters::CircularClip(Point2d(c, c), 0.4 * edge), Offset(0, 0),
                                  ImgoFilters::SpanFilter::Required);
        filter.appendSpanProvider(
            ImgoFilters::PolygonalClip(int(star.size()), star.data(), ImgoFilters::PolygonalClip::IntersectSpans),
            Offset(0, 0), ImgoFilters::SpanFilter::Spans);
    }
    DataBuffer row(filter.bytesPerRow());
    // Started after the shapes and the filter are set up, so only the work per row is timed.
    const auto start = std::chrono::steady_clock::now();
    // Reset on each call, so main prints the count of the last run and not a sum over the runs.
    spansSeen = 0;
    for (int y = 0; y < edge; ++y) {
        filter.getNextRow(row);
        // Asked anew after each getNextRow, as the spans belong to the current row. Reading them
        // all back makes their cost part of the timing, and spans of zero length are not counted.
        const int k = filter.numSpans();
        int x = 0, n = 0;
        for (int i = 0; i < k; ++i)
            if (filter.getNextSpan(x, n))
                spansSeen += n > 0 ? 1 : 0;
    }
    // For example, 0.05 s over 10000 rows is 5000 ns per row.
    return PixmereBench::seconds(start) * 1e9 / edge;
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    // One scratch directory holds the paging file, the inputs and the outputs, so a single removal
    // at the end clears them all.
    const std::string dir = PixmereBench::scratchPath("pixmere-span-expand-bench-");
    fs::create_directories(dir);
    newIMGOSession(FileSpecifier(makeStringBuffer(fileNameToUtf16(dir + "/imgo.0000-0000-0000-0000.tmp")),
                                 FileSpecifier::FilePath),
                   0);
    const int runs = int(PixmereBench::environmentValue("PIXMERE_BENCH_RUNS", 3, 1, 50));
    const int edge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SIZE", 10000, 16, 20000));
    // With the variable at 0 the test stops there and vips is not even started to ask for its
    // version.
    const bool haveVips = PixmereBench::environmentValue("PIXMERE_BENCH_PEER", 1, 0, 1) == 1 &&
                          std::system("vips --version >/dev/null 2>&1") == 0;

    const std::string raw = dir + "/in.raw";
    const std::string inV = raw + ".v";
    writeInput(raw, edge);
    if (haveVips) {
        const std::string load = "vips rawload '" + raw + "' '" + inV + "' " + std::to_string(edge) + " " +
                                 std::to_string(edge) + " 4 >/dev/null 2>&1";
        if (std::system(load.c_str()) != 0)
            std::fprintf(stderr, "vips rawload failed\n");
    }
    const int fd = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
    const size_t bytes = size_t(edge) * size_t(edge) * 4;
    // MAP_POPULATE reads the pages in now, so that our timed runs do not pay for first faulting
    // them in. The mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    std::vector<double> ours, theirs;
    // With the default of 3 there are four pairs, and the first is discarded. Running the two
    // programs in turn spreads any drift in the machine's speed over both.
    for (int r = 0; r < runs + 1; ++r) {  // the first pair warms up
        // Removing the old outputs first keeps the cost of truncating them out of the timing.
        fs::remove(dir + "/ours.raw");
        fs::remove(dir + "/vips.v");
        const double a = runOurs(static_cast<const unsigned char*>(map), edge, dir + "/ours.raw");
        const double b = haveVips ? runVips(inV, dir + "/vips.v", edge) : -1.0;
        if (r > 0) {
            ours.push_back(a);
            if (b > 0)
                theirs.push_back(b);
        }
    }
    ::munmap(map, bytes);
    // Rates count output pixels, border included: 10200 x 10200 is 104.04 megapixels.
    const double mp = double(edge + 2 * kBorder) * double(edge + 2 * kBorder) / 1e6;
    const double o = median(ours), v = median(theirs);
    std::printf("expand %d x %d RGBA by %d on each side, %d runs, medians\n", edge, edge, kBorder, runs);
    if (v > 0)
        std::printf("ours %.3f s (%.1f MP/s), vips embed %.3f s (%.1f MP/s), ours/vips %.2f\n", o, mp / o, v, mp / v,
                    o / v);
    else
        std::printf("ours %.3f s (%.1f MP/s), vips not run\n", o, mp / o);

    std::vector<double> bare, clipped;
    long long spans = 0, none = 0;
    // The runs with and without providers alternate too; the difference between their medians is
    // the cost of the two shapes.
    for (int r = 0; r < runs; ++r) {
        bare.push_back(spanRowNanoseconds(edge, false, none));
        clipped.push_back(spanRowNanoseconds(edge, true, spans));
    }
    std::printf("span filter, %d rows of %d: circle + 1000-vertex polygon %.0f ns/row (%lld spans), "
                "no providers %.0f ns/row\n",
                edge, edge, median(clipped), spans, median(bare));
    // The session goes first because its paging file lies in the directory. The error_code
    // overload keeps a failed clean-up from throwing after the results are printed.
    deleteIMGOSession();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
