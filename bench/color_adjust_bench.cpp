// Brightness and contrast through ColorAdjustFilter, one thread, 10000 x 10000 RGBA and
// gray, timed side by side with `vips linear` (a = 1, b = the offset) and `vips maplut`
// (the same contrast table), VIPS_CONCURRENCY=1, on the same pixels: the input is
// written once as a raw file that both read (vips through a .v copy made before timing)
// and both write their output to a new file (ours in blocks of rows). Prints seconds,
// megapixels per second and the time ratio of each case. PIXMERE_BENCH_RUNS sets the
// runs of each side (median, default 3); PIXMERE_BENCH_SIZE the edge (default 10000);
// PIXMERE_BENCH_PEER=0 leaves vips out.
#include "bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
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

#include "filters/color_adjust_filter.h"
#include "filters/color_adjusters.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

constexpr int kBrightness = 20;
constexpr double kContrast = 50.0;

// Rows copied out of the mapped raw file.
template <class Model>
class MappedRows : public PixmereBench::WholeRows<Model> {
public:
    // The extra arguments go on to the base class to build the pixel model: the RGBA case passes
    // channel and order attributes, the gray case none.
    template <class... A>
    MappedRows(const unsigned char* bytes, int edge, int bands, A&&... modelArguments)
        : PixmereBench::WholeRows<Model>(Size(edge, edge), std::forward<A>(modelArguments)...),
          bytes_(bytes), stride_(size_t(edge) * size_t(bands))
    {
    }
    void getNextRow(DataBuffer& row) override
    {
        // next_ belongs to a base class that depends on Model, so it must be reached through
        // this->. The product is formed in size_t because row offsets reach about 400 million
        // bytes for a 10000 x 10000 RGBA image.
        std::memcpy(row.data(), bytes_ + stride_ * size_t(this->next_), stride_);
        ++this->next_;
    }

private:
    // Borrowed from the caller: the mapping must stay in place for as long as rows are pulled, so
    // main unmaps only after the last run of a case.
    const unsigned char* bytes_;
    size_t stride_;
};

struct Case {
    // Compared as text, and anything other than "brightness" is treated as contrast, both in
    // adjusterFor and in runVips.
    const char* operation;  // "brightness" or "contrast"
    int bands;
};

std::unique_ptr<ImgoFilters::ColorAdjustInterface> adjusterFor(const Case& c)
{
    if (std::strcmp(c.operation, "brightness") == 0) {
        auto b = std::make_unique<ImgoFilters::BrightnessAdjuster>();
        b->setBrightness(ImgoFilters::BrightnessAdjuster::All, kBrightness);
        return b;
    }
    auto a = std::make_unique<ImgoFilters::ContrastAdjuster>();
    a->setContrast(ImgoFilters::ContrastAdjuster::All, kContrast);
    return a;
}

double runOurs(const Case& c, const unsigned char* input, int edge, const std::string& outPath)
{
    // The clock starts before the filter is built and stops after the output is closed, so set-up
    // and file creation count as well as the pixel work.
    const auto start = std::chrono::steady_clock::now();
    RowProviderInterface* source = nullptr;
    if (c.bands == 4)
        source = new MappedRows<RgbModel>(input, edge, 4, RgbModelAttributes::RgbaChannels, DataModelAttributes::OrderRGBA);
    else
        source = new MappedRows<RgbGrayModel>(input, edge, 1);
    // The adjuster is a temporary that is destroyed at the end of this statement, so a reference
    // to it must not be used once the constructor has returned.
    std::unique_ptr<ImgoFilters::ColorAdjustFilter> filter(new ImgoFilters::ColorAdjustFilter(source, *adjusterFor(c)));
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    DataBuffer row(filter->bytesPerRow());
    const size_t stride = size_t(edge) * size_t(c.bands);
    // Rows are gathered into blocks of about 4 MiB per write, as vips writes strips.
    const size_t rowsPerBlock = std::max<size_t>(1, (size_t(4) << 20) / stride);
    std::vector<unsigned char> block(rowsPerBlock * stride);
    size_t filled = 0;
    bool failed = false;
    while (filter->rowsRemaining() > 0 && !failed) {
        filter->getNextRow(row);
        std::memcpy(block.data() + filled * stride, row.data(), stride);
        // Writes when the block is full or the source has run out. With 10000 RGBA rows that makes
        // 96 blocks of 104 and a last one of 16; without the second condition those 16 rows would
        // never be written.
        if (++filled == rowsPerBlock || filter->rowsRemaining() == 0) {
            failed = ::write(fd, block.data(), filled * stride) != ssize_t(filled * stride);
            filled = 0;
        }
    }
    ::close(fd);
    return PixmereBench::seconds(start);
}

// Runs vips as a separate process, so its time includes starting the shell and the program.
// Returns -1 if the command fails, a value main keeps out of the median.
double runVips(const Case& c, const std::string& inV, const std::string& lutV, const std::string& outV)
{
    std::string command = "VIPS_CONCURRENCY=1 vips ";
    if (std::strcmp(c.operation, "brightness") == 0) {
        // For RGBA the arguments become '1 1 1 1' and '20 20 20 0', one number per band, and for
        // gray just 1 and 20. The cast to uchar keeps the output at 8 bits per band, like ours.
        const std::string b = std::to_string(kBrightness);
        // The same offset on the colour bands; alpha, like ours, kept.
        command += c.bands == 4 ? "linear '" + inV + "' '" + outV + "' '1 1 1 1' '" + b + " " + b + " " + b + " 0' --uchar"
                                : "linear '" + inV + "' '" + outV + "' 1 " + b + " --uchar";
    } else {
        command += "maplut '" + inV + "' '" + outV + "' '" + lutV + "'";
    }
    command += " >/dev/null 2>&1";
    // Started only after the command line is complete, so building the string is not charged to
    // vips.
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double t = PixmereBench::seconds(start);
    return status == 0 ? t : -1.0;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeInput(const std::string& path, int edge, int bands)
{
    std::ofstream f(path, std::ios::binary);
    std::vector<unsigned char> row(size_t(edge) * size_t(bands));
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            // Band b takes byte b of the pattern value, lowest first: 0x11223344 gives 0x44, 0x33,
            // 0x22, 0x11 for RGBA, while gray takes only 0x44. The bands are interleaved, the
            // layout that MappedRows and rawload both expect.
            const std::uint32_t p = PixmereBench::patternPixel(x, y);
            for (int b = 0; b < bands; ++b)
                row[size_t(x) * size_t(bands) + size_t(b)] = static_cast<unsigned char>(p >> (8 * b));
        }
        f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// A raw file has no header, so the dimensions are passed on the command line. Used both for the
// image and for the 256 x 1 lookup table; the result is 8 bits per band.
bool vipsRawload(const std::string& raw, const std::string& v, int width, int height, int bands)
{
    const std::string command = "vips rawload '" + raw + "' '" + v + "' " + std::to_string(width) + " " +
                                std::to_string(height) + " " + std::to_string(bands) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Takes a copy, so the caller's order is kept. An even count yields the upper of the two middle
// values: 1, 2, 3, 4 gives 3. An empty list yields 0, which main reads as having no vips result.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string loadAverage()
{
    // The first three fields are the 1, 5 and 15 minute averages. If the file cannot be read, the
    // strings stay empty and the report still prints.
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    const std::string dir = PixmereBench::scratchPath("pixmere-color-adjust-bench-");
    // The directory must exist before the session starts, because the paging file is placed in it.
    fs::create_directories(dir);
    newIMGOSession(FileSpecifier(makeStringBuffer(fileNameToUtf16(dir + "/imgo.0000-0000-0000-0000.tmp")),
                                 FileSpecifier::FilePath),
                   0);
    const int runs = int(PixmereBench::environmentValue("PIXMERE_BENCH_RUNS", 3, 1, 50));
    const int edge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SIZE", 10000, 16, 20000));
    // With PIXMERE_BENCH_PEER=0 the first test already fails and no vips process is started, not
    // even to ask for its version.
    const bool haveVips = PixmereBench::environmentValue("PIXMERE_BENCH_PEER", 1, 0, 1) == 1 &&
                          std::system("vips --version >/dev/null 2>&1") == 0;

    // The contrast table vips maps through: ours, read back from the adjuster, with
    // alpha passed unchanged in the RGBA form.
    std::vector<unsigned char> table(256);
    // Starting from the identity table, the adjuster turns entry i into its result for input i.
    // Mapping through the table therefore applies the same contrast that ours computes.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = static_cast<unsigned char>(i);
    {
        ImgoFilters::ContrastAdjuster a;
        a.setContrast(ImgoFilters::ContrastAdjuster::All, kContrast);
        a.adjustColors(256, table.data());
    }
    std::vector<unsigned char> table4(1024);
    for (int i = 0; i < 256; ++i) {
        // Entry i becomes (table[i], table[i], table[i], i): the colour bands share one curve, and
        // alpha maps to itself.
        std::fill_n(table4.begin() + 4 * i, 3, table[size_t(i)]);
        table4[size_t(4 * i + 3)] = static_cast<unsigned char>(i);
    }

    const std::vector<Case> cases = {{"brightness", 4}, {"contrast", 4}, {"brightness", 1}, {"contrast", 1}};
    std::printf("load average at start: %s; %d runs per side, medians, %d x %d\n", loadAverage().c_str(), runs, edge,
                edge);
    std::printf("%-11s %-5s %10s %10s %10s %10s %9s\n", "operation", "data", "ours s", "ours MP/s", "vips s",
                "vips MP/s", "ours/vips");
    for (const Case& c : cases) {
        const std::string raw = dir + "/in" + std::to_string(c.bands) + ".raw";
        const std::string inV = raw + ".v";
        const std::string lutRaw = dir + "/lut" + std::to_string(c.bands) + ".raw";
        const std::string lutV = lutRaw + ".v";
        // The files depend only on the band count, so the first case of each count writes them and
        // the second reuses them. That is why the table is written here even for a brightness
        // case: the contrast case that follows skips this block.
        if (!fs::exists(raw)) {
            writeInput(raw, edge, c.bands);
            writeFile(lutRaw, c.bands == 4 ? table4 : table);
            if (haveVips && (!vipsRawload(raw, inV, edge, edge, c.bands) || !vipsRawload(lutRaw, lutV, 256, 1, c.bands)))
                std::fprintf(stderr, "vips rawload failed\n");
        }
        const int fd = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
        const size_t bytes = size_t(edge) * size_t(edge) * size_t(c.bands);
        // MAP_POPULATE reads the file in up front, so our timed runs do not pay for faulting its
        // pages. The descriptor can be closed straight away because the mapping remains valid
        // without it.
        void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        std::vector<double> ours, theirs;
        // Three runs mean four passes, the first of which is discarded. Ours and vips alternate,
        // so a change in machine load during the case tends to touch both sides.
        for (int r = 0; r < runs + 1; ++r) {  // the first pair warms up
            // Neither side pays for dropping the previous output's pages.
            fs::remove(dir + "/ours.raw");
            fs::remove(dir + "/vips.v");
            const double a = runOurs(c, static_cast<const unsigned char*>(map), edge, dir + "/ours.raw");
            const double b = haveVips ? runVips(c, inV, lutV, dir + "/vips.v") : -1.0;
            if (r > 0) {
                ours.push_back(a);
                if (b > 0)
                    theirs.push_back(b);
            }
        }
        ::munmap(map, bytes);
        const double mp = double(edge) * double(edge) / 1e6;
        const double o = median(ours);
        const double v = median(theirs);
        // The last column is our time over that of vips: 0.5 s against 0.4 s prints 1.25, so above
        // 1 means ours is slower. Dashes appear if vips was left out or no counted run succeeded.
        if (v > 0)
            std::printf("%-11s %-5s %10.3f %10.1f %10.3f %10.1f %9.2f\n", c.operation, c.bands == 4 ? "rgba" : "gray", o,
                        mp / o, v, mp / v, o / v);
        else
            std::printf("%-11s %-5s %10.3f %10.1f %10s %10s %9s\n", c.operation, c.bands == 4 ? "rgba" : "gray", o,
                        mp / o, "-", "-", "-");
        // Shows each finished case at once even when output goes to a pipe, where stdio would
        // otherwise hold it back.
        std::fflush(stdout);
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());
    // The session ends before its directory is removed, as the paging file lies inside. The
    // error_code form of remove_all reports a failure without throwing, so clean-up cannot turn a
    // finished run into a crash.
    deleteIMGOSession();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
