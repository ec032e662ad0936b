// Rotation end to end: reads a raw 8-bit RGB file, rotates it with newRotateFilter and
// writes every output row as raw RGB, so that other programs can rotate the same bytes
// in the same run. Modes:
//   rotate_bench make RAW W H          writes a W x H test image (smooth gradients, noise)
//   rotate_bench rotate RAW W H DEG OUT [--rounded]
// The rotation prints its output size, its time and the process's peak memory.
// PIXMERE_BENCH_READ_AHEAD_MB sets the read-ahead limit (128 unless given).
#include "bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "transform/shear.h"

using namespace Imgo;

namespace {

// Raw RGB rows from a file, widened to order-1 RGBA.
class RawRgbRows : public PixmereBench::WholeRows<RgbModel> {
public:
    // The file is borrowed, not closed here, and must stay open while rows are drawn. It is read
    // forward only, so one provider serves one pass.
    RawRgbRows(std::FILE* file, Size size) : WholeRows(size, 24), file_(file), line_(std::size_t(size.width) * 3) {}
    void getNextRow(DataBuffer& row) override
    {
        // A short read turns the whole line black, including any bytes that did arrive, so a file
        // smaller than W x H still yields full rows.
        if (std::fread(line_.data(), 1, line_.size(), file_) != line_.size())
            std::memset(line_.data(), 0, line_.size());
        unsigned char* out = row.data();
        const unsigned char* in = line_.data();
        for (int x = 0; x < size_.width; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 255;
        }
        ++next_;
    }

private:
    std::FILE* file_;
    std::vector<unsigned char> line_;
};

// Writes bare rows with no header: a 4 x 2 image is 24 bytes. The reader therefore has to be given
// the same W and H.
int make(const char* path, int w, int h)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return 1;
    std::vector<unsigned char> line(std::size_t(w) * 3);
    unsigned state = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A linear congruential step that relies on unsigned wraparound. The noise comes from
            // bits 16 to 19 because the lowest bits of such a generator repeat after very few
            // steps.
            state = state * 1103515245u + 12345u;
            const unsigned noise = (state >> 16) & 15;
            // Noise can push the bright end over 255, where it wraps: with w = 100 and x = 99 the
            // gradient is 252, and noise of 15 gives 267, stored as 11. The third channel has no
            // noise and stays between 64 and 190.
            line[3 * std::size_t(x)] = static_cast<unsigned char>((x * 255 / w + noise) & 255);
            line[3 * std::size_t(x) + 1] = static_cast<unsigned char>((y * 255 / h + noise) & 255);
            line[3 * std::size_t(x) + 2] = static_cast<unsigned char>(((x + y) * 127 / (w + h) + 64) & 255);
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

int rotate(const char* inPath, int w, int h, double degrees, const char* outPath, bool rounded)
{
    // The process id in the name keeps runs at the same time from sharing a paging file.
    const std::string paging = std::filesystem::temp_directory_path().string() + "/imgo." + std::to_string(getpid()) +
                               "-bench-rotate.tmp";
    IMGOSession* session =
        newIMGOSession(FileSpecifier(makeStringBuffer(utf8ToUtf16(paging)), FileSpecifier::FilePath), 0);
    if (session == nullptr)
        return 1;
    // The variable is in MiB and the session takes KiB: 128 becomes 131072.
    session->setReadAheadMemory(
        int(PixmereBench::environmentValue("PIXMERE_BENCH_READ_AHEAD_MB", 128, 1, 4096)) * 1024);
    std::FILE* in = std::fopen(inPath, "rb");
    std::FILE* out = std::fopen(outPath, "wb");
    if (in == nullptr || out == nullptr)
        return 1;
    // The time covers building the filter, reading the input and writing the rows, but not opening
    // the session or the files.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        // Opaque black: all channels zero, then the fourth, alpha, at 255.
        ImagePixel fill(DataModelAttributes::PixelRgba8Order1);
        fill.setToZero();
        fill.value[3] = 255;
        // The angle is given in radians, so 90 degrees is passed as about 1.5708.
        std::unique_ptr<RowProviderInterface> rotated(newRotateFilter(new RawRgbRows(in, Size(w, h)),
                                                                      degrees * 3.14159265358979323846 / 180.0, fill,
                                                                      rounded ? Shear::Rounded : Shear::Interpolated,
                                                                      false, false));
        // Turning the image changes its dimensions, so the buffers and loops below use the
        // filter's size rather than w and h.
        const Size size = rotated->size();
        DataBuffer row(rotated->bytesPerRow());
        std::vector<unsigned char> line(std::size_t(size.width) * 3);
        while (rotated->rowsRemaining() > 0) {
            rotated->getNextRow(row);
            const unsigned char* p = row.data();
            for (int x = 0; x < size.width; ++x) {
                // Drops the fourth byte of each pixel, the reverse of the widening in RawRgbRows.
                line[3 * std::size_t(x)] = p[4 * x];
                line[3 * std::size_t(x) + 1] = p[4 * x + 1];
                line[3 * std::size_t(x) + 2] = p[4 * x + 2];
            }
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::printf("rotated %d x %d by %g degrees to %d x %d in %.3f s, peak memory %ld MiB\n", w, h, degrees,
                    size.width, size.height, PixmereBench::seconds(start), PixmereBench::peakRssKB() / 1024);
    } catch (IMGOException* e) {
        // The library throws its exceptions as pointers, so the handler has to delete them.
        delete e;
        std::fprintf(stderr, "rotate_bench: the rotation failed\n");
        status = 1;
    }
    // The filter went out of scope with the try block, so nothing draws rows from the input any
    // more. Closing the output also flushes its last buffered bytes, and a failure there fails the
    // run.
    std::fclose(in);
    if (std::fclose(out) != 0)
        status = 1;
    deleteIMGOSession();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // argc counts the program name, so make takes 5 and rotate 7, or 8 with the option. A wrong
    // command line exits with 2, a failed run with 1.
    if (argc == 5 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "rotate") == 0)
        return rotate(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]), argv[6],
                      argc == 8 && std::strcmp(argv[7], "--rounded") == 0);
    std::fprintf(stderr, "usage: rotate_bench make RAW W H | rotate RAW W H DEG OUT [--rounded]\n");
    return 2;
}
