// resize_and_turn IN OUT WIDTH HEIGHT DEGREES: resizes an image file to WIDTH x HEIGHT with the
// Lanczos kernel, turns it DEGREES clockwise on an orange fill, and writes it in the format of
// OUT's extension; then shows the middle quarter of IN in a 64 x 64 view, as a host that
// displays the image would, next to OUT (OUT's name with "-view" before its extension).
// A small host program of libpixmere.so built only on its installed headers (docs/using.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "example_support.h"

#include <pixmere/codec/file_read_descriptor.h>
#include <pixmere/codec/file_write_descriptor.h>
#include <pixmere/codec/image_format_codec.h>
#include <pixmere/host/host_services.h>
#include <pixmere/image/image.h>
#include <pixmere/image/row_provider.h>
#include <pixmere/runtime/exceptions.h>
#include <pixmere/runtime/file_specifier.h>
#include <pixmere/runtime/session.h>
#include <pixmere/runtime/text_encoding.h>
#include <pixmere/transform/image_view.h>
#include <pixmere/transform/resample_factory.h>
#include <pixmere/transform/shear.h>

namespace {

using Example::pathSpecifier;
using Example::writerFor;

int fail(const std::string& message)
{
    return Example::fail("resize_and_turn", message);
}

// Writes the rows (consumed) to path; "" or the reason.
std::string write(Imgo::RowProviderInterface* rowsToWrite, const std::string& path)
{
    std::unique_ptr<Imgo::RowProviderInterface> rows(rowsToWrite);
    const Imgo::ImageFormatCodec* codec = writerFor(path);
    if (codec == nullptr)
        return "no registered codec writes " + path;
    if (!Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &rows->dataModel(), rows->size()))
        return "the format of " + path + " cannot hold these pixels";
    Imgo::FileWriteDescriptor writer(codec);
    if (!writer.setFileSpecifier(pathSpecifier(path)))
        return "cannot write to " + path;
    writer.createImageFrame(rows->dataModel(), rows->size());
    const int status = writer.writeImageFrame(rows.release());
    writer.closeFile();
    // Codecs answer 0, or the number of frames written (TIFF); a negative status is a failure.
    return status < 0 ? "the writer failed with status " + std::to_string(status) : std::string();
}

// The fill of the turned corners: an RGBA colour for colour rows, its gray level for gray ones
// (a fill must be of the kind of pixel the rows hold).
Imgo::ImagePixel fillFor(const Imgo::DataModel& model)
{
    using DMA = Imgo::DataModelAttributes;
    if (model.dataModelType() == DMA::Gray || model.dataModelType() == DMA::Bitonal) {
        Imgo::ImagePixel gray(DMA::PixelGray8);
        gray.setToZero();
        gray.value[0] = 170;
        return gray;
    }
    Imgo::ImagePixel orange(DMA::PixelRgba8Order1);
    orange.setToZero();
    orange.value[0] = 255;
    orange.value[1] = 140;
    orange.value[2] = 0;
    orange.value[3] = 255;
    return orange;
}

int run(const std::string& in, const std::string& out, Imgo::Size size, double degrees)
{
    Imgo::FileReadDescriptor file(pathSpecifier(in));

    // 1. Resize: the factory takes the file's rows (they become the filter's) and picks the
    //    passes; nearest steps first are allowed ("fast") where the kernel would not see them.
    std::unique_ptr<Imgo::RowProviderInterface> rows(file.read());
    if (rows == nullptr)
        return fail("the pixels of " + in + " cannot be read");
    Imgo::RowProviderInterface* resized =
        Imgo::newResampleFilter(rows.get(), size, Imgo::Resample::Lanczos3, false, true, false, nullptr);
    if (resized == nullptr)
        return fail("this data model cannot be resized");
    if (resized != rows.get())
        rows.release();
    rows.reset(resized);

    // 2. Turn: three shears; the output grows to hold the turned image, the corners take the fill.
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    Imgo::RowProviderInterface* turned = Imgo::newRotateFilter(rows.get(), radians, fillFor(rows->dataModel()),
                                                               Imgo::Shear::Interpolated, false, false);
    if (turned == nullptr)
        return fail("no rotation serves this data model");
    if (turned != rows.get())
        rows.release();
    rows.reset(turned);
    const Imgo::Size written = rows->size();
    std::string problem = write(rows.release(), out);
    if (!problem.empty())
        return fail(problem);
    std::printf("wrote %s: %d x %d, resized to %d x %d and turned %g degrees\n", out.c_str(), written.width,
                written.height, size.width, size.height, degrees);

    // 3. View: the middle quarter of the image fills a 64 x 64 raster; only that part is read.
    Imgo::Size full;
    file.getDataSize(full);
    const Imgo::Size quarter(full.width / 2 > 0 ? full.width / 2 : 1, full.height / 2 > 0 ? full.height / 2 : 1);
    const Imgo::Offset corner(full.width / 4, full.height / 4);
    Imgo::Image image(file, Imgo::DataModel::TileAuto);
    const Imgo::Size raster(64, 64);
    Imgo::ImageView view(image, raster);
    view.setRegionOfInterest(quarter, corner);
    const double scale = std::min(double(raster.width) / quarter.width, double(raster.height) / quarter.height);
    view.setByVectors(Imgo::Point2d(-corner.x * scale, -corner.y * scale), view.xAxis() * scale, view.yAxis() * scale);
    Imgo::RowProviderInterface* shown =
        view.getViewedImageData(Imgo::Resample::Lanczos3, false, Imgo::ImageView::InterpolatedRotation);
    if (shown == nullptr)
        return fail("nothing of " + in + " lies in the view");
    const std::size_t dot = out.rfind('.');
    const std::string viewPath = out.substr(0, dot) + "-view" + (dot == std::string::npos ? "" : out.substr(dot));
    problem = write(shown, viewPath);
    if (!problem.empty())
        return fail(problem);
    std::printf("wrote %s: the middle quarter of %s in a 64 x 64 view\n", viewPath.c_str(), in.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: resize_and_turn IN OUT WIDTH HEIGHT DEGREES\n");
        return 2;
    }
    if (getNuHostImageAppServices() == nullptr || zqimgoGetImgoSession() == nullptr)
        return fail("the toolkit did not start");
    const Imgo::Size size(std::atoi(argv[3]), std::atoi(argv[4]));
    if (size.width < 1 || size.height < 1)
        return fail("WIDTH and HEIGHT must be positive");
    try {
        return run(argv[1], argv[2], size, std::atof(argv[5]));
    } catch (Imgo::IMGOException* e) {
        const std::string message = e->getMessage() != nullptr ? Imgo::toUtf8(*e->getMessage()) : std::string();
        delete e;
        return fail(message.empty() ? "toolkit error" : message);
    }
}
