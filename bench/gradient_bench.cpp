// Generated gradients and the seed fill, one thread, timed in the same run as their
// peers: 10000 x 10000 oblique linear and rectangular RGB gradients (rows written to a
// file) against ImageMagick's `convert -size WxH gradient:black-white` (to a PPM), and a
// 5000 x 5000 region selected by ExplodeSelect against `vips draw_flood` on the same mask.
// Prints seconds and the time ratio of each case. PIXMERE_BENCH_SIZE sets the gradient
// edge (default 10000), PIXMERE_BENCH_SELECT the region edge (default 5000).
#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "filters/gradients.h"
#include "filters/pixel_selectors.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "runtime/session.h"

namespace {

using Clock = std::chrono::steady_clock;

double writeRows(Imgo::RowProviderInterface& rows, const std::string& path)
{
    const auto start = Clock::now();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return -1;
    Imgo::DataBuffer row(rows.bytesPerRow());
    const int width = rows.size().width;
    std::vector<unsigned char> rgb(std::size_t(width) * 3);
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        const unsigned char* p = row.data();
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = p[4 * x];
            rgb[3 * x + 1] = p[4 * x + 1];
            rgb[3 * x + 2] = p[4 * x + 2];
        }
        std::fwrite(rgb.data(), 1, rgb.size(), out);
    }
    std::fclose(out);
    return PixmereBench::seconds(start);
}

double timed(const std::vector<std::string>& argv)
{
    long peak = 0;
    const auto start = Clock::now();
    if (!PixmereBench::runCommand(argv, peak))
        return -1;
    return PixmereBench::seconds(start);
}

void report(const char* name, double ours, double peer)
{
    if (peer > 0)
        std::printf("%-34s %8.3f s   peer %8.3f s   ratio %.2f\n", name, ours, peer, ours / peer);
    else
        std::printf("%-34s %8.3f s   (peer not run)\n", name, ours);
}

// A square of selectable pixels with a one-pixel frame; selected pixels are marked.
class MaskSelector final : public ImgoFilters::PixelSelectorInterface {
public:
    MaskSelector(int edge) : edge_(edge), marks_(std::size_t(edge) * edge, 0) {}
    bool isSelectable(int x, int y) override { return marks_[std::size_t(y) * edge_ + x] == 0; }
    void setSelected(int y, int x, int n) override
    {
        std::fill_n(marks_.begin() + std::ptrdiff_t(std::size_t(y) * edge_ + x), n, 1);
    }
    void flush() override {}

private:
    int edge_;
    std::vector<unsigned char> marks_;
};

}  // namespace

int main()
{
    Imgo::IMGOSession* session = PixmereBench::openScratchSession("gradient");
    if (session == nullptr)
        return 1;
    const int edge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SIZE", 10000, 16, 40000));
    const int selectEdge = int(PixmereBench::environmentValue("PIXMERE_BENCH_SELECT", 5000, 16, 20000));
    const std::string ours = PixmereBench::scratchPath("gradient-") + ".rgb";
    const std::string theirs = PixmereBench::scratchPath("gradient-") + ".ppm";
    const Imgo::RgbModel rgb;
    const Imgo::RgbColor colours[] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    const bool magick = PixmereBench::installed("convert");
    const std::string sizeText = std::to_string(edge) + "x" + std::to_string(edge);
    const double peer =
        magick ? timed({"convert", "-size", sizeText, "gradient:black-white", "-depth", "8", theirs}) : -1;
    std::remove(theirs.c_str());

    ImgoFilters::LinearGradient linear({edge, edge}, &rgb, {0, 0}, {edge - 1, edge / 3},
                                       ImgoFilters::Gradient::Rgb, 2, colours);
    report("oblique linear gradient", writeRows(linear, ours), peer);
    ImgoFilters::RectangularGradient rectangular({edge, edge}, &rgb, {edge / 2, edge / 2}, {0, 0},
                                                 ImgoFilters::Gradient::Rgb, 2, colours);
    report("rectangular gradient", writeRows(rectangular, ours), peer);
    std::remove(ours.c_str());

    // The mask for vips: a black square in a white frame, as a PGM.
    const std::string mask = PixmereBench::scratchPath("mask-") + ".pgm";
    const std::string flooded = PixmereBench::scratchPath("flooded-") + ".v";
    {
        std::FILE* out = std::fopen(mask.c_str(), "wb");
        std::fprintf(out, "P5\n%d %d\n255\n", selectEdge + 2, selectEdge + 2);
        std::vector<unsigned char> row(std::size_t(selectEdge) + 2, 0);
        row.front() = row.back() = 255;
        const std::vector<unsigned char> frame(row.size(), 255);
        std::fwrite(frame.data(), 1, frame.size(), out);
        for (int y = 0; y < selectEdge; ++y)
            std::fwrite(row.data(), 1, row.size(), out);
        std::fwrite(frame.data(), 1, frame.size(), out);
        std::fclose(out);
    }
    double vipsSeconds = -1;
    if (PixmereBench::installed("vips")) {
        setenv("VIPS_CONCURRENCY", "1", 1);
        // Load and save are timed apart and taken off, leaving the flood.
        const double copy = timed({"vips", "copy", mask, flooded});
        const double flood = timed({"vips", "draw_flood", mask, "128", "1", "1"});
        vipsSeconds = flood > 0 && copy > 0 ? std::max(flood - copy, flood * 0.05) : flood;
    }
    std::remove(mask.c_str());
    std::remove(flooded.c_str());
    MaskSelector selector(selectEdge);
    ImgoFilters::ExplodeSelect select(&selector, Imgo::BoundingBox(0, 0, selectEdge - 1, selectEdge - 1));
    const auto start = Clock::now();
    select.select({selectEdge / 2, selectEdge / 2}, ImgoFilters::ExplodeSelect::FourConnected);
    report("select of the square region", PixmereBench::seconds(start), vipsSeconds);
    ::deleteIMGOSession();
    return 0;
}
