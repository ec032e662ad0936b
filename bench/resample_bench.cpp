// Filtered resizing, one thread: Lanczos3 and Mitchell over 8-bit RGBA and gray,
// 8000 x 8000 -> 2960 x 2960 and 2000 x 2000 -> 5000 x 5000, through the separable
// horizontal and vertical resamplers, timed side by side with `vips resize` (same kernel,
// VIPS_CONCURRENCY=1) on the same pixels: the input is written once as a raw file that
// both read (vips through a .v copy made before timing) and both write their output to
// a file. Prints megapixels (output) per second and the time ratio of each case; runs
// without vips too, printing only our figures. PIXMERE_BENCH_RUNS sets the runs of each
// side (median quoted, default 3); PIXMERE_BENCH_ORDER=yx filters rows before columns,
// xy columns first (by default gray reductions go rows first, the rest columns first);
// PIXMERE_BENCH_CASE=n runs only case n (1 to 8), PIXMERE_BENCH_PEER=0 leaves vips out.
#include "bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

using namespace Imgo;

namespace {

// Rows of a raw file mapped into memory.
class MappedRows : public RowProviderInterface {
public:
    // Keeps the pointer without copying or owning the bytes, so the mapping must outlive the
    // provider. Four bands select an RGBA model; other counts are treated as 8-bit gray.
    MappedRows(const unsigned char* bytes, Size size, int bands)
        : bytes_(bytes), size_(size), bands_(bands), remaining_(size.height)
    {
        if (bands == 4)
            model_.reset(new RgbModel(RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA));
        else
            model_.reset(new RgbGrayModel());
    }
    void getNextRow(DataBuffer& row) override
    {
        const size_t stride = size_t(size_.width) * size_t(bands_);
        // The row index is the height less the rows remaining: with a height of 8000 and 7998
        // remaining, row 2 is copied. Rows lie packed in the file, so the stride is width times
        // bands.
        std::memcpy(row.data(), bytes_ + size_t(size_.height - remaining_) * stride, stride);
        --remaining_;
    }
    int rowsRemaining() override { return remaining_; }
    Size size() override { return size_; }
    const DataModel& dataModel() const override { return *model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = size_.width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(size_.width, model_->bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    const unsigned char* bytes_;
    Size size_;
    int bands_;
    int remaining_;
    std::unique_ptr<DataModel> model_;
};

// One benchmark case. The label kernelName is for printing, while kind selects the filter on both
// sides; in and out are the sides of square images.
struct Case {
    const char* kernelName;
    Resample::FilterTypes kind;
    int bands;
    int in;
    int out;
};

// The name holds side and bands but not the kernel, so the Lanczos3 and Mitchell cases of one size
// and format share a file.
std::string inputFile(const std::string& dir, int side, int bands)
{
    return dir + "/in-" + std::to_string(side) + "-" + std::to_string(bands);
}

// A photograph-like test pattern: smooth gradients with fine detail and hard edges.
void writeInput(const std::string& path, int side, int bands)
{
    std::vector<unsigned char> row(size_t(side) * size_t(bands));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < bands; ++c) {
                // At x = 70, y = 8, c = 1 the terms are 8 for the x gradient, 1 for the y
                // gradient, 80 for the 64-pixel checkerboard and 625 % 23 = 4 for detail, which
                // gives 93. Larger sums wrap at 256 and add more hard edges.
                const unsigned v = unsigned(x * (c + 1) / 16 + y / 8 + ((x / 64 + y / 64) % 2) * 80 +
                                            ((x * 7 + y * 13 + c * 31) % 23));
                // The fourth band is alpha and stays opaque.
                row[size_t(x) * size_t(bands) + size_t(c)] = c == 3 ? 255 : (unsigned char)(v & 0xFF);
            }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

// Times building the chain, pulling its rows and writing them. Mapping the input is done by the
// caller beforehand, and the chain is torn down after the time has been taken.
double runOurs(const Case& c, const unsigned char* bytes, const std::string& outPath, bool rowsFirst)
{
    const auto start = std::chrono::steady_clock::now();
    auto* source = new MappedRows(bytes, Size(c.in, c.in), c.bands);
    std::unique_ptr<RowProviderInterface> chain;
    if (c.bands == 4) {
        // The inner resampler works first. In an 8000 to 2960 reduction with rows first, the
        // horizontal pass handles 2960 rows instead of 8000.
        if (rowsFirst)
            chain.reset(new RgbXResampler(new RgbYResampler(source, c.out, c.kind), c.out, c.kind));
        else
            chain.reset(new RgbYResampler(new RgbXResampler(source, c.out, c.kind), c.out, c.kind));
    } else {
        if (rowsFirst)
            chain.reset(new GrayXResampler(new GrayYResampler(source, c.out, c.kind), c.out, c.kind));
        else
            chain.reset(new GrayYResampler(new GrayXResampler(source, c.out, c.kind), c.out, c.kind));
    }
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    DataBuffer row(chain->bytesPerRow());
    // Writes the packed pixel bytes, for example 2960 * 4 = 11,840 for RGBA, whatever row size the
    // chain's buffer has.
    const size_t stride = size_t(c.out) * size_t(c.bands);
    while (chain->rowsRemaining() > 0) {
        chain->getNextRow(row);
        if (::write(fd, row.data(), stride) != ssize_t(stride))
            break;
    }
    ::close(fd);
    return PixmereBench::seconds(start);
}

double runVips(const Case& c, const std::string& inV, const std::string& outV)
{
    char scale[32];
    // vips takes a scale factor instead of a target size: 2960 / 8000 is 0.37 and 5000 / 2000 is
    // 2.5. Seventeen significant digits are enough to carry the double over exactly.
    std::snprintf(scale, sizeof scale, "%.17g", double(c.out) / double(c.in));
    // Whatever is not Lanczos3 is run as Mitchell, so a third kernel in the case table needs a
    // branch here.
    const std::string kernel = c.kind == Resample::Lanczos3 ? "lanczos3" : "mitchell";
    const std::string command =
        "VIPS_CONCURRENCY=1 vips resize '" + inV + "' '" + outV + "' " + scale + " --kernel " + kernel + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    // The measured time includes starting the shell and the vips process. A failed command returns
    // -1, which main leaves out of the medians.
    const int status = std::system(command.c_str());
    const double t = PixmereBench::seconds(start);
    return status == 0 ? t : -1.0;
}

// Takes a copy because sorting reorders it. With an even count it picks the upper middle value, so
// four runs give the third smallest. An empty list gives 0, which main reads as having no vips
// figure.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string loadAverage()
{
    // The first three fields are the load averages over 1, 5 and 15 minutes. Printed at start and
    // end, they show whether other work disturbed the timings.
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    const std::string dir = PixmereBench::scratchPath("pixmere-resample-bench-");
    fs::create_directories(dir);
    const std::string paging = dir + "/imgo.0000-0000-0000-0000.tmp";
    newIMGOSession(FileSpecifier(makeStringBuffer(fileNameToUtf16(paging)), FileSpecifier::FilePath), 0);
    const int runs = int(PixmereBench::environmentValue("PIXMERE_BENCH_RUNS", 3, 1, 50));
    const char* order = std::getenv("PIXMERE_BENCH_ORDER");
    // Values other than "yx" and "xy" act like "auto" when the order is chosen below, although the
    // header prints them as given.
    const std::string orderName = order != nullptr ? order : "auto";
    // With the peer switched off, the && skips the probe and vips is never started.
    const bool haveVips = PixmereBench::environmentValue("PIXMERE_BENCH_PEER", 1, 0, 1) == 1 &&
                          std::system("vips --version >/dev/null 2>&1") == 0;
    const int only = int(PixmereBench::environmentValue("PIXMERE_BENCH_CASE", 0, 0, 8));

    // The position in this table is the number PIXMERE_BENCH_CASE takes, counted from 1, so
    // reordering it renumbers the cases. The upper limit of 8 above must follow its length.
    const std::vector<Case> cases = {
        {"lanczos3", Resample::Lanczos3, 4, 8000, 2960}, {"mitchell", Resample::Mitchell, 4, 8000, 2960},
        {"lanczos3", Resample::Lanczos3, 1, 8000, 2960}, {"mitchell", Resample::Mitchell, 1, 8000, 2960},
        {"lanczos3", Resample::Lanczos3, 4, 2000, 5000}, {"mitchell", Resample::Mitchell, 4, 2000, 5000},
        {"lanczos3", Resample::Lanczos3, 1, 2000, 5000}, {"mitchell", Resample::Mitchell, 1, 2000, 5000},
    };
    std::printf("load average at start: %s; order %s; %d runs per side, medians\n", loadAverage().c_str(),
                orderName.c_str(), runs);
    std::printf("%-9s %-5s %-19s %10s %10s %10s %10s %8s\n", "kernel", "data", "size", "ours s", "ours MP/s",
                "vips s", "vips MP/s", "ours/vips");
    for (const Case& c : cases) {
        // Compares addresses, which works because c is a reference into the vector. A value of 3
        // keeps cases[2], Lanczos3 on gray from 8000 to 2960.
        if (only != 0 && &c != &cases[size_t(only - 1)])
            continue;
        const std::string raw = inputFile(dir, c.in, c.bands);
        const std::string inV = raw + ".v";
        // A later case with the same side and bands finds the file and reuses it, together with
        // the .v copy made at the same time.
        if (!fs::exists(raw)) {
            writeInput(raw, c.in, c.bands);
            if (haveVips) {
                const std::string convert = "vips rawload '" + raw + "' '" + inV + "' " + std::to_string(c.in) + " " +
                                            std::to_string(c.in) + " " + std::to_string(c.bands) + " >/dev/null 2>&1";
                if (std::system(convert.c_str()) != 0)
                    std::fprintf(stderr, "vips rawload failed\n");
            }
        }
        const int fd = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
        const size_t bytes = size_t(c.in) * size_t(c.in) * size_t(c.bands);
        // MAP_POPULATE reads the pages in now, so page faults on the input stay out of our first
        // timed run. The mapping remains valid after the descriptor is closed.
        void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        // Which pass runs first only moves work between the passes: the 8-bit gray columns
        // pass gathers, so a gray reduction shrinks the rows count first.
        const bool rowsFirst = orderName == "yx" || (orderName != "xy" && c.bands == 1 && c.out < c.in);
        std::vector<double> ours, theirs;
        for (int r = 0; r < runs + 1; ++r) {  // the first pair warms up
            const double a = runOurs(c, static_cast<const unsigned char*>(map), dir + "/ours.raw", rowsFirst);
            // Our run and the vips run alternate, so a slow change in machine load falls on both
            // sides and not on one.
            const double b = haveVips ? runVips(c, inV, dir + "/vips.v") : -1.0;
            if (r > 0) {
                ours.push_back(a);
                if (b > 0)
                    theirs.push_back(b);
            }
        }
        ::munmap(map, bytes);
        // Throughput counts output pixels: 2960 squared is about 8.76 megapixels and 5000 squared
        // is 25.
        const double mp = double(c.out) * double(c.out) / 1e6;
        const double o = median(ours);
        const double v = median(theirs);
        char size[32];
        std::snprintf(size, sizeof size, "%d->%d", c.in, c.out);
        // The last column is our time over the vips time, so a figure below 1 means ours was
        // faster. Without a vips median the row shows dashes.
        if (v > 0)
            std::printf("%-9s %-5s %-19s %10.3f %10.1f %10.3f %10.1f %8.2f\n", c.kernelName,
                        c.bands == 4 ? "rgba" : "gray", size, o, mp / o, v, mp / v, o / v);
        else
            std::printf("%-9s %-5s %-19s %10.3f %10.1f %10s %10s %8s\n", c.kernelName, c.bands == 4 ? "rgba" : "gray",
                        size, o, mp / o, "-", "-", "-");
        // Shows each case as soon as it is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());
    // The session is closed before its directory is deleted, because its paging file lies there.
    deleteIMGOSession();
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // cleanup does not end the run with an exception.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
