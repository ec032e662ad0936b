// The neighbourhood and tone filters on a 10000 x 10000 image, one thread, timed side by
// side with vips (VIPS_CONCURRENCY=1) on the same pixels in the same run: 3 x 3 and 5 x 3
// stock kernels against `vips conv` (integer precision), the 3 x 3 median against
// `vips rank in out 3 3 4`, erode and dilate with mask 255 on bitonal rows against
// `vips morph` on the same image as 0/255 bytes, gamma 2.2 through ColorAdjustFilter against
// `vips gamma`, and equalisation (our side counts the histogram too) against
// `vips hist_equal`. Both sides read the input from a file and write their result to one.
// Prints seconds and the time ratio of each case. PIXMERE_BENCH_RUNS sets the runs of each
// side (median, default 3); PIXMERE_BENCH_SIZE the edge (default 10000); PIXMERE_BENCH_PEER=0
// leaves vips out.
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/color_adjust_filter.h"
#include "filters/convolution.h"
#include "filters/equalize.h"
#include "filters/morphology.h"
#include "filters/tonal_adjusters.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

// Rows copied out of a mapped file, stride bytes each.
template <class Model>
class MappedRows : public PixmereBench::WholeRows<Model> {
public:
    // The provider only points into the mapping, so the mapping must outlive it. stride is the row
    // length in the file: edge bytes for gray, the library's bitonal row length for bits.
    MappedRows(const unsigned char* bytes, int edge, size_t stride)
        : PixmereBench::WholeRows<Model>(Size(edge, edge)), bytes_(bytes), stride_(stride)
    {
    }
    void getNextRow(DataBuffer& row) override
    {
        // next_ is the row being delivered, so row 3 of a 10000-byte stride starts at byte 30000.
        // Exactly stride bytes are copied: the DataBuffer must hold at least that many, and bytes
        // beyond them are left as they were.
        std::memcpy(row.data(), bytes_ + stride_ * size_t(this->next_), stride_);
        ++this->next_;
    }

private:
    const unsigned char* bytes_;
    size_t stride_;
};

// A view without a destructor: whoever maps the file must unmap it, and size is kept for that
// call. Null bytes mean that the mapping failed.
struct Mapped {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
};

Mapped mapFile(const std::string& path, size_t bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // MAP_POPULATE asks the kernel to read the pages in now, so that loading the input does not
    // fall into the first timed case. The mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    // mmap reports failure with MAP_FAILED, which is not null; the empty Mapped turns it into the
    // null that main tests for.
    if (map == MAP_FAILED)
        return {};
    return {static_cast<const unsigned char*>(map), bytes};
}

// Pulls every row of the filter into a file.
double drain(RowProviderInterface& filter, size_t stride, const std::string& outPath,
             std::chrono::steady_clock::time_point start)
{
    // start comes from the caller, who takes it before building the filter, so kernel set-up and
    // histogram counting are part of the time returned here.
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    DataBuffer row(filter.bytesPerRow());
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        // Only the first stride bytes go out, so a longer DataBuffer does not change the layout of
        // the output file.
        if (::write(fd, row.data(), stride) != ssize_t(stride))
            break;
    }
    ::close(fd);
    // Taken after close but without a sync, so the time covers handing the rows to the kernel, not
    // their arrival on disk.
    return PixmereBench::seconds(start);
}

// Times the whole child process, shell and program start included. A failed command gives -1,
// which callers tell from a real time with a test for > 0.
double runVips(const std::string& arguments)
{
    // The assignment in front sets the variable for this one command. Both output streams are
    // discarded so that vips messages cannot land in the result table.
    const std::string command = "VIPS_CONCURRENCY=1 vips " + arguments + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double t = PixmereBench::seconds(start);
    return status == 0 ? t : -1.0;
}

// Raw bytes carry no dimensions, so vips first wraps them in its own format with width, height and
// one band. This happens before any case is timed.
bool vipsRawload(const std::string& raw, const std::string& v, int width, int height)
{
    return runVips("rawload '" + raw + "' '" + v + "' " + std::to_string(width) + " " + std::to_string(height) + " 1") > 0;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: 1, 2, 3, 4 gives 3. An empty list gives 0, which main reads as "no result".
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

// The inputs must be written and closed before they are mapped or handed to vips, and the session
// must span every filter. Failed vips runs do not change the exit code.
int main()
{
    namespace fs = std::filesystem;
    const std::string dir = PixmereBench::scratchPath("pixmere-neighbourhood-bench-");
    fs::create_directories(dir);
    newIMGOSession(FileSpecifier(makeStringBuffer(fileNameToUtf16(dir + "/imgo.0000-0000-0000-0000.tmp")),
                                 FileSpecifier::FilePath),
                   0);
    const int runs = int(PixmereBench::environmentValue("PIXMERE_BENCH_RUNS", 3, 1, 50));
    const int edge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SIZE", 10000, 16, 20000));
    // The && stops early: with the peer switched off, vips is not even probed. The probe succeeds
    // only if the shell finds vips and it exits with 0.
    const bool haveVips = PixmereBench::environmentValue("PIXMERE_BENCH_PEER", 1, 0, 1) == 1 &&
                          std::system("vips --version >/dev/null 2>&1") == 0;

    // Gray: the pattern's low byte. Bitonal: its bit 7, packed for us and 0/255 for vips.
    const std::string grayRaw = dir + "/gray.raw", bitsRaw = dir + "/bits.raw", bytesRaw = dir + "/bits255.raw";
    // This one stride is used to write, map and drain the bitonal rows, so the three must change
    // together.
    const size_t bitStride = size_t(DataModel::bytesPerRow(edge, DataModelAttributes::Bits1));
    {
        const size_t grayBytesPerRow = static_cast<size_t>(edge);
        // The streams live in this block so that they are flushed and closed before vips and mmap
        // open the same files.
        std::ofstream gray(grayRaw, std::ios::binary), bits(bitsRaw, std::ios::binary), bytes(bytesRaw, std::ios::binary);
        std::vector<unsigned char> g(grayBytesPerRow), b(bitStride), w(grayBytesPerRow);
        for (int y = 0; y < edge; ++y) {
            // Bits are only ever OR-ed in below, so the previous row has to be cleared first.
            std::fill(b.begin(), b.end(), 0);
            for (int x = 0; x < edge; ++x) {
                const std::uint32_t p = PixmereBench::patternPixel(x, y);
                g[size_t(x)] = static_cast<unsigned char>(p);
                // Besides bit 7, whole blocks 5 wide and 7 high are set where block column plus
                // block row divides by 3: x = 10, y = 7 gives 2 + 1 = 3, so it is set. Both
                // bitonal files are filled from this one flag and show the same picture.
                const bool set = ((p >> 7) & 1) != 0 || ((x / 5 + y / 7) % 3) == 0;
                w[size_t(x)] = set ? 255 : 0;
                // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x80 >> 2
                // = 0x20.
                if (set)
                    b[size_t(x / 8)] = static_cast<unsigned char>(b[size_t(x / 8)] | (0x80 >> (x % 8)));
            }
            gray.write(reinterpret_cast<const char*>(g.data()), std::streamsize(g.size()));
            bits.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            bytes.write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size()));
        }
    }
    const std::string grayV = grayRaw + ".v", bytesV = bytesRaw + ".v";
    const std::string box = dir + "/box.mat", wide = dir + "/wide.mat", cross = dir + "/all.mat";
    // The vips header line is width, height, scale, offset, so nine ones are divided by 9. Each
    // temporary stream closes at the end of its statement, leaving a complete file.
    std::ofstream(box) << "3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n";
    // Three columns by five rows. The weights add up to 0, so flat areas give 0.
    std::ofstream(wide) << "3 5 1 0\n-1 0 1\n-1 0 1\n-1 0 1\n-1 0 1\n-1 0 1\n";
    // In a vips morphology mask 255 marks a position that must be set.
    std::ofstream(cross) << "3 3\n255 255 255\n255 255 255\n255 255 255\n";
    // The run goes on after this message; vips cases whose input is absent fail and show dashes.
    if (haveVips && (!vipsRawload(grayRaw, grayV, edge, edge) || !vipsRawload(bytesRaw, bytesV, edge, edge)))
        std::fprintf(stderr, "vips rawload failed\n");

    const Mapped gray = mapFile(grayRaw, size_t(edge) * size_t(edge));
    const Mapped bits = mapFile(bitsRaw, bitStride * size_t(edge));
    if (gray.bytes == nullptr || bits.bytes == nullptr) {
        std::perror("mmap");
        return 1;
    }
    const size_t grayStride = size_t(edge);
    const std::string out = dir + "/ours.raw", vout = dir + "/vips.v";

    // Each run needs a new provider, because next_ only moves forward.
    auto grayRows = [&] { return new MappedRows<RgbGrayModel>(gray.bytes, edge, grayStride); };
    auto bitRows = [&] { return new MappedRows<BitonalModel>(bits.bytes, edge, bitStride); };
    auto stock = [&](int index) {
        // index is copied because the parameter of stock is gone when the case runs; everything
        // else refers to locals of main, which live until then.
        return [&, index] {
            const auto start = std::chrono::steady_clock::now();
            // The filter gets the address of the matrix, so the matrix is declared first and
            // destroyed last.
            InternalFilters::ConvolveMatrix matrix(static_cast<InternalFilters::ConvolveMatrix::StockFilter>(index));
            InternalFilters::MatrixFilter filter(grayRows(), &matrix);
            return drain(filter, grayStride, out, start);
        };
    };

    // vips holds only the arguments; runVips puts the program name and the thread setting in
    // front.
    struct Case {
        const char* name;
        std::function<double()> ours;
        std::string vips;
    };
    const std::vector<Case> cases = {
        {"conv 3x3 box", stock(1), "conv '" + grayV + "' '" + vout + "' '" + box + "' --precision integer"},
        {"conv 5x3 gradient", stock(23), "conv '" + grayV + "' '" + vout + "' '" + wide + "' --precision integer"},
        {"median 3x3",
         [&] {
             const auto start = std::chrono::steady_clock::now();
             InternalFilters::ConvolveMatrix matrix(InternalFilters::ConvolveMatrix::Median);
             // A 3 x 3 window has nine samples; rank 4, counted from 0, is the middle one, so the
             // vips call below computes the same median.
             matrix.setMedianDimensions(3, 3);
             InternalFilters::MatrixFilter filter(grayRows(), &matrix);
             return drain(filter, grayStride, out, start);
         },
         "rank '" + grayV + "' '" + vout + "' 3 3 4"},
        {"erode 255",
         [&] {
             const auto start = std::chrono::steady_clock::now();
             // The result is drained as packed bits, about an eighth of the bytes that vips writes
             // for its 0/255 image.
             InternalFilters::Erode filter(bitRows(), 255);
             return drain(filter, bitStride, out, start);
         },
         "morph '" + bytesV + "' '" + vout + "' '" + cross + "' erode"},
        {"dilate 255",
         [&] {
             const auto start = std::chrono::steady_clock::now();
             InternalFilters::Dilate filter(bitRows(), 255);
             return drain(filter, bitStride, out, start);
         },
         "morph '" + bytesV + "' '" + vout + "' '" + cross + "' dilate"},
        {"gamma 2.2",
         [&] {
             const auto start = std::chrono::steady_clock::now();
             InternalFilters::GammaAdjuster gamma;
             gamma.setGamma(2.2);
             ImgoFilters::ColorAdjustFilter filter(grayRows(), gamma);
             return drain(filter, grayStride, out, start);
         },
         "gamma '" + grayV + "' '" + vout + "' --exponent 2.2"},
        {"equalise",
         [&] {
             const auto start = std::chrono::steady_clock::now();
             // One bin per byte value, so no index can fall outside. Counting is inside the timing
             // because vips hist_equal has to count as well.
             std::vector<unsigned int> histogram(256, 0);
             for (size_t i = 0; i < gray.size; ++i)
                 ++histogram[gray.bytes[i]];
             InternalFilters::Equalize filter(grayRows(), InternalFilters::Equalize::All, 256, histogram.data());
             return drain(filter, grayStride, out, start);
         },
         "hist_equal '" + grayV + "' '" + vout + "'"},
    };

    std::printf("load average at start: %s; %d runs per side, medians, %d x %d\n", loadAverage().c_str(), runs, edge,
                edge);
    std::printf("%-18s %10s %10s %10s %10s %9s\n", "operation", "ours s", "ours MP/s", "vips s", "vips MP/s",
                "ours/vips");
    const double mp = double(edge) * double(edge) / 1e6;
    for (const Case& c : cases) {
        std::vector<double> ours, theirs;
        // Our side and vips take turns, so a slow change in machine load touches both.
        for (int r = 0; r < runs + 1; ++r) {  // the first pair warms up
            // Both sides write a new file: dropping the old one's cached pages is not timed.
            std::error_code gone;
            // The error_code form does not throw if the file cannot be removed.
            fs::remove(out, gone);
            const double a = c.ours();
            fs::remove(vout, gone);
            const double b = haveVips ? runVips(c.vips) : -1.0;
            if (r > 0) {
                ours.push_back(a);
                // Failed or skipped vips runs are left out, so the median is over successful runs
                // only.
                if (b > 0)
                    theirs.push_back(b);
            }
        }
        const double o = median(ours);
        const double v = median(theirs);
        // v is 0 when no vips run succeeded; this test also keeps it out of the divisions. A ratio
        // below 1 means ours was faster: 0.5 s against 1.0 s prints 0.50.
        if (v > 0)
            std::printf("%-18s %10.3f %10.1f %10.3f %10.1f %9.2f\n", c.name, o, mp / o, v, mp / v, o / v);
        else
            std::printf("%-18s %10.3f %10.1f %10s %10s %9s\n", c.name, o, mp / o, "-", "-", "-");
        // Shows each finished row at once even when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    std::printf("load average at end: %s\n", loadAverage().c_str());
    ::munmap(const_cast<unsigned char*>(gray.bytes), gray.size);
    ::munmap(const_cast<unsigned char*>(bits.bytes), bits.size);
    // The filters are locals of the case functions, so none is left when the session ends.
    deleteIMGOSession();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
