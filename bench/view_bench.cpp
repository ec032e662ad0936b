// A host's viewport on a large image: 1920 x 1080 output rows pulled from an image view
// of a 40000 x 40000 RGB tiled image held by the temporary paging file, at an eighth of
// its scale, unrotated and turned by 17.5 degrees, under a 256 MiB read-ahead budget.
// Prints the time of each pull, the peak memory and the source megapixels the view reads
// per output pixel. PIXMERE_BENCH_IMAGE_SIDE and PIXMERE_BENCH_READ_AHEAD_MB change the
// side and the budget. The image comes from sourceImage(): a file-backed image (an
// Imgo::Image built on a FileReadDescriptor) drops in there without other changes.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/geometry.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "transform/image_view.h"

using namespace Imgo;

namespace {

using PixmereBench::seconds;

int side() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 40000, 256, 40000)); }
int readAheadMB() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_READ_AHEAD_MB", 256, 1, 4096)); }

// Smooth RGB ramps, so that the resampled output can be checked cheaply.
class GeneratedRows : public RowProviderInterface {
public:
    explicit GeneratedRows(int side) : side_(side) {}
    void getNextRow(DataBuffer& row) override
    {
        unsigned char* out = row.data();
        const unsigned char g = static_cast<unsigned char>(std::int64_t(next_) * 255 / side_);
        for (int j = 0; j < side_; ++j) {
            out[4 * j] = static_cast<unsigned char>(std::int64_t(j) * 255 / side_);
            out[4 * j + 1] = g;
            out[4 * j + 2] = 77;
            out[4 * j + 3] = 0;
        }
        ++next_;
    }
    int rowsRemaining() override { return side_ - next_; }
    Size size() override { return Size(side_, side_); }
    const DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = side_;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(side_, model_.bitsPerPixel()); }
    bool isValid() const override { return true; }

private:
    int side_;
    int next_ = 0;
    RgbModel model_;
};

std::unique_ptr<Image> sourceImage(int n) { return std::make_unique<Image>(new GeneratedRows(n), DataModel::TileAuto); }

struct Figure {
    double seconds = 0;
    double sourcePerOutput = 0;
    bool ok = false;
};

// The viewport centred on the image, scaled by an eighth and turned by degrees.
Figure pullViewport(const Image& image, int n, double degrees)
{
    const Size out(1920, 1080);
    ImageView view(image, out);
    view.scaleBy(0.125);
    view.rotateBy(degrees * 3.14159265358979323846 / 180.0);
    // Put the image's centre at the output's centre.
    const Point2d centre = view.transform(Point2d(n / 2.0, n / 2.0));
    view.moveBy(out.width / 2.0 - centre.x, out.height / 2.0 - centre.y);
    Figure figure;
    Offset offset;
    Size region;
    Orientation o = RowsTopDown;
    if (view.getInputandOrientation(offset, region, o))
        figure.sourcePerOutput = double(region.width) * region.height / (double(out.width) * out.height);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<RowProviderInterface> rows(
        view.getViewedImageData(Resample::FilterTypes(2), false, ImageView::InterpolatedRotation));
    if (rows == nullptr || rows->size() != out)
        return figure;
    DataBuffer row(rows->bytesPerRow());
    bool ok = true;
    for (int y = 0; y < out.height; ++y) {
        rows->getNextRow(row);
        // The centre column shows the image's centre: red and green near the middle.
        if (y == out.height / 2) {
            const unsigned char* px = row.data() + 4 * (out.width / 2);
            ok = px[0] > 110 && px[0] < 145 && px[1] > 110 && px[1] < 145 && px[2] == 77;
        }
    }
    figure.seconds = seconds(start);
    figure.ok = ok;
    return figure;
}

}  // namespace

int main()
{
    const int n = side();
    const std::string path = std::filesystem::temp_directory_path().string() + "/imgo." + std::to_string(getpid()) +
                             "-bench-view.tmp";
    IMGOSession* session = newIMGOSession(FileSpecifier(makeStringBuffer(utf8ToUtf16(path)), FileSpecifier::FilePath), 0);
    if (session == nullptr) {
        std::fprintf(stderr, "view_bench: no session\n");
        return 1;
    }
    session->setReadAheadMemory(readAheadMB() * 1024);
    int status = 0;
    try {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<Image> image = sourceImage(n);
        const double built = seconds(start);
        const long afterBuild = PixmereBench::peakRssKB();
        std::printf("view_bench: %d x %d RGB image built in the paging file in %.1f s (peak RSS %.0f MiB)\n", n, n,
                    built, afterBuild / 1024.0);
        for (double degrees : {0.0, 17.5}) {
            const Figure f = pullViewport(*image, n, degrees);
            std::printf("view_bench: 1920 x 1080 at 1/8, %4.1f degrees: %.3f s, %.1f output Mpx/s, %.2f source px "
                        "read per output px, peak RSS %.0f MiB%s\n",
                        degrees, f.seconds, f.seconds > 0 ? 1920.0 * 1080.0 / f.seconds / 1e6 : 0.0, f.sourcePerOutput,
                        PixmereBench::peakRssKB() / 1024.0, f.ok ? "" : " (WRONG PIXELS)");
            if (!f.ok)
                status = 1;
        }
    } catch (IMGOException* e) {
        delete e;
        std::fprintf(stderr, "view_bench: the image could not be built or viewed\n");
        status = 1;
    }
    deleteIMGOSession();
    return status;
}
