// region_to_gray IN OUT X Y WIDTH HEIGHT: reads a rectangle of an image file, converts it
// to 8-bit gray and writes it to a new file in the format of OUT's extension. A small host
// program of libpixmere.so, built only on its installed headers (see docs/using.md).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "example_support.h"

#include <pixmere/codec/file_read_descriptor.h>
#include <pixmere/codec/file_write_descriptor.h>
#include <pixmere/codec/image_format_codec.h>
#include <pixmere/host/host_services.h>
#include <pixmere/image/color/gray_models.h>
#include <pixmere/image/image.h>
#include <pixmere/image/image_rep.h>
#include <pixmere/image/row_provider.h>
#include <pixmere/runtime/exceptions.h>
#include <pixmere/runtime/file_specifier.h>
#include <pixmere/runtime/session.h>
#include <pixmere/runtime/text_encoding.h>

namespace {

using Example::pathSpecifier;
using Example::writerFor;

int fail(const std::string& message)
{
    return Example::fail("region_to_gray", message);
}

int run(const std::string& in, const std::string& out, Imgo::Offset origin, Imgo::Size region)
{
    // 1. Open: the session's codecs recognise the file (a FileDescriptorException otherwise).
    Imgo::FileReadDescriptor file(pathSpecifier(in));
    Imgo::Size size;
    file.getDataSize(size);
    if (origin.x < 0 || origin.y < 0 || region.width <= 0 || region.height <= 0 ||
        origin.x + region.width > size.width || origin.y + region.height > size.height)
        return fail("the region lies outside the " + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + " image");

    // 2. Read the region: an image over the file hands out rows of any rectangle.
    Imgo::Image image(file, Imgo::DataModel::TileAuto);
    std::unique_ptr<Imgo::RowProviderInterface> rows(image.imageRep()->read(region, origin));
    if (rows == nullptr)
        return fail("the region cannot be read");

    // 3. Convert: the source's colour model builds the converter, which takes over the rows.
    const Imgo::RgbGrayModel gray;
    auto* source = dynamic_cast<const Imgo::ColorModelInterface*>(&rows->dataModel());
    if (source == nullptr || !source->canConvertTo(&gray))
        return fail("the pixels of " + in + " do not convert to gray");
    Imgo::RowProviderInterface* grayRows = source->getModelConversionTo(&gray, rows.get());
    if (grayRows == nullptr)
        return fail("no converter to gray could be made");
    if (grayRows != rows.get())
        rows.release();  // now owned by the converter
    rows.reset(grayRows);

    // 4. Write: a codec that writes OUT's format, a frame of the gray rows' model and size.
    const Imgo::ImageFormatCodec* codec = writerFor(out);
    if (codec == nullptr)
        return fail("no registered codec writes " + out);
    // A model or size the codec cannot hold would leave no frame to write.
    if (!Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &rows->dataModel(), rows->size()))
        return fail("the format of " + out + " cannot hold these gray pixels");
    Imgo::FileWriteDescriptor writer(codec);
    if (!writer.setFileSpecifier(pathSpecifier(out)))
        return fail("cannot write to " + out);
    writer.createImageFrame(rows->dataModel(), rows->size());
    const int status = writer.writeImageFrame(rows.release());  // consumes the rows
    writer.closeFile();
    if (status != 0)
        return fail("the writer failed with status " + std::to_string(status));
    std::printf("wrote %s: %d x %d gray pixels from (%d, %d) of %s\n", out.c_str(), region.width, region.height,
                origin.x, origin.y, in.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: region_to_gray IN OUT X Y WIDTH HEIGHT\n");
        return 2;
    }
    // Starts the toolkit (session, texts, built-in codecs) as a host does.
    if (getNuHostImageAppServices() == nullptr || zqimgoGetImgoSession() == nullptr)
        return fail("the toolkit did not start");
    const Imgo::Offset origin(std::atoi(argv[3]), std::atoi(argv[4]));
    const Imgo::Size region(std::atoi(argv[5]), std::atoi(argv[6]));
    try {
        return run(argv[1], argv[2], origin, region);
    } catch (Imgo::IMGOException* e) {
        // Toolkit errors are thrown as pointers; the catcher deletes them.
        const std::string message = e->getMessage() != nullptr ? Imgo::toUtf8(*e->getMessage()) : std::string();
        delete e;
        return fail(message.empty() ? "toolkit error" : message);
    }
}
