// BitwiseCombine, ConvertToGray, Threshold, LUT8, Invert, a two-input MergeFilter and
// data8Usage, one thread, 10000 x 10000, timed side by side with `vips boolean`,
// `colourspace b-w`, `relational_const more 128`, `maplut`, `invert`, `insert` and
// `hist_find` (VIPS_CONCURRENCY=1) on the same pixels: inputs are written once as raw
// files that both read (vips through .v copies made before timing) and both write their
// output to a new file (ours in blocks of rows). Prints seconds and the time ratio of
// each case. PIXMERE_BENCH_RUNS sets the runs of each side (median, default 3);
// PIXMERE_BENCH_SIZE the edge (default 10000); PIXMERE_BENCH_PEER=0 leaves vips out.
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

#include "filters/channel_filters.h"
#include "filters/combine.h"
#include "filters/count_data.h"
#include "filters/merge_filters.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using namespace Imgo;

namespace {

// Rows copied out of a mapped raw file.
template <class Model>
class MappedRows : public PixmereBench::WholeRows<Model> {
public:
    // Extra arguments go to the base class unchanged, so one reader serves both gray and RGBA
    // inputs. A row takes width times bands bytes with no padding, and the mapping must hold
    // height such rows.
    template <class... A>
    MappedRows(const unsigned char* bytes, int width, int height, int bands, A&&... modelArguments)
        : PixmereBench::WholeRows<Model>(Size(width, height), std::forward<A>(modelArguments)...),
          bytes_(bytes), stride_(size_t(width) * size_t(bands))
    {
    }
    // Copies exactly one stride, so the row buffer needs at least that many bytes. There is no
    // check for the end of the image here; the puller has to stop once no rows remain.
    void getNextRow(DataBuffer& row) override
    {
        std::memcpy(row.data(), bytes_ + stride_ * size_t(this->next_), stride_);
        ++this->next_;
    }

private:
    // Borrowed from the mapping, not owned. Several readers can walk the same bytes, each with its
    // own row counter.
    const unsigned char* bytes_;
    size_t stride_;
};

// A null bytes pointer is the sign that mapping failed.
struct Mapped {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
};

// Maps the first bytes of a file read-only; the caller gives the size it expects, and the file's
// real length is not looked up.
Mapped mapFile(const std::string& path, size_t bytes)
{
    // A failed open needs no check of its own: mmap rejects descriptor -1, and the MAP_FAILED test
    // below catches both cases.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // MAP_POPULATE reads the pages in now, so that page faults on the inputs do not land in the
    // first timed run. The mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return {};
    return {static_cast<const unsigned char*>(map), bytes};
}

// The salt shifts the pattern sideways, so inputs of the same size still differ: column 0 with
// salt 77 holds what column 77 holds with salt 0. A pattern pixel has 32 bits, which limits bands
// to 4.
void writeInput(const std::string& path, int edge, int bands, int salt)
{
    std::ofstream f(path, std::ios::binary);
    std::vector<unsigned char> row(size_t(edge) * size_t(bands));
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const std::uint32_t p = PixmereBench::patternPixel(x + salt, y);
            // Band b takes byte b counted from the low end: 0x44332211 gives 11, 22, 33, 44 with
            // four bands and just 11 with one.
            for (int b = 0; b < bands; ++b)
                row[size_t(x) * size_t(bands) + size_t(b)] = static_cast<unsigned char>(p >> (8 * b));
        }
        f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// The arguments pass through a shell, which is why callers put paths in single quotes. The result
// is true only for exit status 0, and timings of this call include starting the shell and the
// process.
bool vips(const std::string& arguments)
{
    return std::system(("VIPS_CONCURRENCY=1 vips " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Pulls the provider through, writing rows in blocks of about 4 MiB; outBytes per row.
void drain(RowProviderInterface& filter, size_t outBytes, const std::string& outPath)
{
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The filter's own row size may exceed outBytes; only the first outBytes of each row reach the
    // file.
    DataBuffer row(filter.bytesPerRow());
    // A gray row of 10000 bytes gives 4194304 / 10000 = 419 rows per block, an RGBA row of 40000
    // bytes gives 104. The lower limit of 1 covers rows longer than 4 MiB. outBytes must not be
    // zero.
    const size_t rowsPerBlock = std::max<size_t>(1, (size_t(4) << 20) / outBytes);
    std::vector<unsigned char> block(rowsPerBlock * outBytes);
    size_t filled = 0;
    bool failed = false;
    while (filter.rowsRemaining() > 0 && !failed) {
        filter.getNextRow(row);
        std::memcpy(block.data() + filled * outBytes, row.data(), outBytes);
        // The remaining count is read after the row was pulled, so the last, partly filled block
        // is written too.
        if (++filled == rowsPerBlock || filter.rowsRemaining() == 0) {
            failed = ::write(fd, block.data(), filled * outBytes) != ssize_t(filled * outBytes);
            filled = 0;
        }
    }
    ::close(fd);
}

// Takes a copy because it sorts. An even count yields the upper of the two middle values (1, 2, 3,
// 4 gives 3), and an empty list yields 0, which main prints as a dash.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One line of the result table. The first function does the whole job itself, while the second
// only builds the command text, so that this can happen before the clock starts.
struct Case {
    const char* name;
    std::function<void(const std::string& out)> ours;
    std::function<std::string(const std::string& out)> peer;  // vips arguments
};

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    const std::string dir = PixmereBench::scratchPath("pixmere-combine-bench-");
    fs::create_directories(dir);
    // The session's paging file lies in the scratch directory, so the directory has to exist
    // first.
    newIMGOSession(FileSpecifier(makeStringBuffer(fileNameToUtf16(dir + "/imgo.0000-0000-0000-0000.tmp")),
                                 FileSpecifier::FilePath),
                   0);
    const int runs = int(PixmereBench::environmentValue("PIXMERE_BENCH_RUNS", 3, 1, 50));
    const int edge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SIZE", 10000, 16, 20000));
    // The tool is probed only when the environment has not left it out, as && stops at the first
    // false operand.
    const bool haveVips = PixmereBench::environmentValue("PIXMERE_BENCH_PEER", 1, 0, 1) == 1 &&
                          std::system("vips --version >/dev/null 2>&1") == 0;
    const size_t pixels = size_t(edge) * size_t(edge);
    const std::string grayA = dir + "/a.raw", grayB = dir + "/b.raw", rgba = dir + "/rgba.raw";
    const std::string sub = dir + "/sub.raw", lut = dir + "/lut.raw";
    // The small image is placed at edge / 4 later on. For 10000 it covers 2500 to 7499 in both
    // directions and so lies wholly inside the large one.
    const int subEdge = edge / 2;
    writeInput(grayA, edge, 1, 0);
    writeInput(grayB, edge, 1, 77);
    writeInput(rgba, edge, 4, 0);
    writeInput(sub, subEdge, 1, 5);
    std::vector<unsigned char> table(256);
    // Since 7 is odd, the 256 entries are all different: 36 maps to 255, and 37 maps to 262 & 255
    // = 6.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    // The temporary stream closes at the end of this statement, so the table is complete on disk
    // before vips loads it.
    std::ofstream(lut, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), 256);
    if (haveVips) {
        const std::string e = std::to_string(edge), s = std::to_string(subEdge);
        vips("rawload '" + grayA + "' '" + grayA + ".v' " + e + " " + e + " 1");
        vips("rawload '" + grayB + "' '" + grayB + ".v' " + e + " " + e + " 1");
        vips("rawload '" + rgba + "' '" + rgba + ".m.v' " + e + " " + e + " 4");
        // Raw loading does not mark the bands as colour. The copy tags them as sRGB, so that the
        // later b-w conversion has a colour space to start from.
        vips("copy '" + rgba + ".m.v' '" + rgba + ".v' --interpretation srgb");
        vips("rawload '" + sub + "' '" + sub + ".v' " + s + " " + s + " 1");
        vips("rawload '" + lut + "' '" + lut + ".v' 256 1 1");
    }
    const Mapped a = mapFile(grayA, pixels), b = mapFile(grayB, pixels), c = mapFile(rgba, pixels * 4);
    const Mapped s = mapFile(sub, size_t(subEdge) * size_t(subEdge));
    if (a.bytes == nullptr || b.bytes == nullptr || c.bytes == nullptr || s.bytes == nullptr) {
        std::perror("mmap");
        return 1;
    }
    // Each run consumes its rows, so every call makes a new reader over the same mapping.
    auto gray = [&](const Mapped& m, int w) { return new MappedRows<RgbGrayModel>(m.bytes, w, w, 1); };
    auto colour = [&] {
        return new MappedRows<RgbModel>(c.bytes, edge, edge, 4, RgbModelAttributes::RgbaChannels,
                                        DataModelAttributes::OrderRGBA);
    };
    const size_t e1 = size_t(edge);
    // The lambdas hold references to the locals above, so those must outlive this list, and
    // nothing may change them while the cases run.
    const std::vector<Case> cases = {
        {"BitwiseCombine and",
         [&](const std::string& out) {
             ImgoFilters::BitwiseCombine f(gray(a, edge), gray(b, edge), ImgoFilters::BitwiseCombine::And);
             drain(f, e1, out);
         },
         [&](const std::string& out) { return "boolean '" + grayA + ".v' '" + grayB + ".v' '" + out + "' and"; }},
        {"ConvertToGray",
         [&](const std::string& out) {
             ImgoFilters::ConvertToGray f(colour());
             drain(f, e1, out);
         },
         [&](const std::string& out) { return "colourspace '" + rgba + ".v' '" + out + "' b-w"; }},
        {"Threshold 128",
         [&](const std::string& out) {
             ImgoFilters::Threshold f(gray(a, edge), 128);
             // The result is packed at one bit per pixel and rounded up to whole bytes: 10000
             // pixels take 1250 bytes, 10001 take 1251. The vips result has a full byte per pixel,
             // so the two sides write different amounts.
             drain(f, (e1 + 7) / 8, out);
         },
         [&](const std::string& out) { return "relational_const '" + grayA + ".v' '" + out + "' more 128"; }},
        {"LUT8",
         [&](const std::string& out) {
             ImgoFilters::LUT8 f(gray(a, edge), table.data(), 256);
             drain(f, e1, out);
         },
         [&](const std::string& out) { return "maplut '" + grayA + ".v' '" + out + "' '" + lut + ".v'"; }},
        {"Invert rgba",
         [&](const std::string& out) {
             InternalFilters::Invert f(colour());
             drain(f, e1 * 4, out);
         },
         [&](const std::string& out) { return "invert '" + rgba + ".v' '" + out + "'"; }},
        {"MergeFilter 2 inputs",
         [&](const std::string& out) {
             ImagePixel background(DataModelAttributes::PixelGray8);
             InternalFilters::MergeFilter f(Size(edge, edge), RgbGrayModel(), background);
             // The first input covers the whole canvas, so no background remains in the result.
             f.appendInput(gray(a, edge), Offset(0, 0));
             f.appendInput(gray(s, subEdge), Offset(edge / 4, edge / 4));
             drain(f, e1, out);
         },
         [&](const std::string& out) {
             const std::string at = std::to_string(edge / 4);
             return "insert '" + grayA + ".v' '" + sub + ".v' '" + out + "' " + at + " " + at;
         }},
        {"data8Usage",
         [&](const std::string&) {
             unsigned int histogram[256];
             int count = 0;
             // This case produces a histogram instead of rows, so nothing is drained and our side
             // writes no file.
             InternalFilters::CountDataUsage::data8Usage(gray(a, edge), histogram, count, nullptr);
             if (count != edge * edge)
                 std::fprintf(stderr, "data8Usage counted %d\n", count);
         },
         [&](const std::string& out) { return "hist_find '" + grayA + ".v' '" + out + "'"; }},
    };

    std::printf("%d runs per side, medians, %d x %d, one thread\n", runs, edge, edge);
    std::printf("%-22s %10s %10s %9s\n", "case", "ours s", "vips s", "ours/vips");
    for (const Case& k : cases) {
        std::vector<double> ours, theirs;
        for (int r = 0; r < runs + 1; ++r) {  // the first pair warms up
            // Old outputs are deleted before the clock starts, so that neither side pays for
            // truncating a large file.
            fs::remove(dir + "/ours.raw");
            fs::remove(dir + "/vips.v");
            auto start = std::chrono::steady_clock::now();
            k.ours(dir + "/ours.raw");
            const double t = PixmereBench::seconds(start);
            // A negative time stands for no result, either because vips is left out or because its
            // command failed; such runs stay out of the median.
            double v = -1.0;
            if (haveVips) {
                const std::string arguments = k.peer(dir + "/vips.v");
                start = std::chrono::steady_clock::now();
                const bool ok = vips(arguments);
                v = ok ? PixmereBench::seconds(start) : -1.0;
            }
            if (r > 0) {
                ours.push_back(t);
                if (v > 0)
                    theirs.push_back(v);
            }
        }
        const double o = median(ours), v = median(theirs);
        // The median is 0 when no vips run succeeded, so this test also prevents a division by
        // zero. A ratio below 1 means our side was faster.
        if (v > 0)
            std::printf("%-22s %10.3f %10.3f %9.2f\n", k.name, o, v, o / v);
        else
            std::printf("%-22s %10.3f %10s %9s\n", k.name, o, "-", "-");
        std::fflush(stdout);
    }
    // The session ends before the directory that holds its paging file is removed.
    deleteIMGOSession();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing after the results have been
    // printed.
    fs::remove_all(dir, ec);
    return 0;
}
