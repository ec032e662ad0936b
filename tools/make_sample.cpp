// pixmere-make-sample OUT: writes the bundled sample image (a 256 x 256 RGBA gradient with
// a title, density and an alpha ramp) through the toolkit's PNG writer, as a host would.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codec/codec_property.h"
#include "codec/file_write_descriptor.h"
#include "codec/image_format_codec.h"
#include "codec/standard_properties.h"
#include "host/host_services.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace {

// Generates an image row by row and hands it to the PNG codec found in the session's list. The row
// source supplies the frame's data model and size as well as its pixels, so frame and rows cannot
// disagree. Properties go in after the frame is created and before any row is written, and one
// refusal ends the run with no rows written. Failures reported through fail print one line to
// stderr and give exit status 1; a wrong argument count gives 2.
constexpr int kSide = 256;
constexpr const char* kTitle = "Pixmere sample: RGBA gradient";
constexpr const char* kSoftware = "pixmere-make-sample";

// Red across, green down, blue against both; alpha fades from opaque at the top to a
// quarter at the bottom. Smooth ramps keep the file at a few kilobytes.
class GradientRows : public Imgo::RowProviderInterface {
public:
    GradientRows() : model_(Imgo::RgbModelAttributes::RgbaChannels, Imgo::DataModelAttributes::OrderRGBA) {}

    void getNextRow(Imgo::DataBuffer& row) override
    {
        // A call past the last row, or with a buffer shorter than a row, leaves both the buffer
        // and the row counter as they were.
        if (row_ >= kSide || row.numBytes() < bytesPerRow())
            return;
        unsigned char* p = row.data();
        for (int x = 0; x < kSide; ++x, p += 4) {
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(row_);
            // The halved sum stays within a byte: 255 at the top left corner, 255 - 510 / 2 = 0 at
            // the bottom right.
            p[2] = static_cast<unsigned char>(255 - (x + row_) / 2);
            // Multiplying before dividing keeps the integer ramp: the last row gives 255 * 3 / 4 =
            // 191, hence alpha 64.
            p[3] = static_cast<unsigned char>(255 - row_ * 3 / 4);
        }
        ++row_;
    }
    int rowsRemaining() override { return kSide - row_; }
    Imgo::Size size() override { return Imgo::Size(kSide, kSide); }
    const Imgo::DataModel& dataModel() const override { return model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = kSide;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return kSide * 4; }
    bool isValid() const override { return true; }

private:
    Imgo::RgbModel model_;
    int row_ = 0;
};

// The first codec that qualifies wins; without a session the loop does not start and the result is
// null.
const Imgo::ImageFormatCodec* pngWriter()
{
    Imgo::IMGOSettingsInterface* session = zqimgoGetImgoSession();
    for (int i = 0; session != nullptr && i < session->numFormatCodecs(); ++i) {
        const Imgo::ImageFormatCodec* codec = session->formatCodec(i);
        // A codec may match the extension and still lack the Writes bit, so both are asked.
        if (codec != nullptr && codec->isExtensionMatch(".png") &&
            (const_cast<Imgo::ImageFormatCodec*>(codec)->codecCapability() & Imgo::ImageFormatCodec::Writes) != 0)
            return codec;
    }
    return nullptr;
}

// Sets the writer's text property of that name (as the codec names it) to an ASCII text.
bool setText(Imgo::FileWriteDescriptor& writer, const char* name, const char* value)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> offered(writer.newPropertySetIterator());
    if (offered == nullptr)
        return false;
    for (offered->start(); !offered->endOfList(); offered->step()) {
        const Imgo::FormatCodecPropertyInterface* property = offered->openProperty();
        const auto* text = dynamic_cast<const Imgo::FormatCodecStringProperty*>(property);
        // A property of another type, or a null one, casts to null and is passed over; the name
        // must match exactly.
        if (text != nullptr && Imgo::toUtf8(text->getName()) == name) {
            // The offered property is const, so a clone takes the value. It is made before
            // closeProperty, and both ways out of this step close what openProperty opened.
            std::unique_ptr<Imgo::FormatCodecStringProperty> copy(text->clone());
            offered->closeProperty();
            copy->setValue(Imgo::AsciiStringBuffer(value));
            return writer.setProperty(copy.get());
        }
        offered->closeProperty();
    }
    // A name the codec does not offer counts as a failure, and main then gives up before writing.
    return false;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "pixmere-make-sample: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixmere-make-sample OUT.png\n");
        return 2;
    }
    const std::string out = argv[1];
    getNuHostImageAppServices();
    const Imgo::ImageFormatCodec* codec = pngWriter();
    if (codec == nullptr)
        return fail("the toolkit has no PNG writer (is the temporary directory writable?)");
    try {
        Imgo::FileWriteDescriptor writer(codec);
        const Imgo::FileSpecifier file(Imgo::makeStringBuffer(out, Imgo::StringBuffer::Utf8), Imgo::FileSpecifier::FilePath);
        if (!writer.setFileSpecifier(file))
            return fail("cannot write to '" + out + "'");
        GradientRows* rows = new GradientRows;
        writer.createImageFrame(rows->dataModel(), rows->size());

        // The alpha channel is kept only when a transparency property asks for it.
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> alpha(
            writer.getProperty(Imgo::FormatCodecPropertyInterface::Transparency));
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> density(
            writer.getProperty(Imgo::FormatCodecPropertyInterface::Density));
        // Just a view of the object that density owns; null when the property is missing or of
        // another type.
        auto* dpi = dynamic_cast<Imgo::FormatCodecDensity*>(density.get());
        // The null tests stand before the uses they protect, and the first refusal stops the rest
        // of the chain.
        const bool described = alpha != nullptr && writer.setProperty(alpha.get()) && dpi != nullptr &&
                               dpi->setUnits(Imgo::FormatCodecDensity::PerInch) && dpi->setValues(72, 72) &&
                               writer.setProperty(dpi) && setText(writer, "Title", kTitle) &&
                               setText(writer, "Software", kSoftware);
        if (!described || !writer.requiredPropertiesSet()) {
            // The rows have not gone to the writer yet, so this exit has to delete them.
            delete rows;
            return fail("the PNG writer refused the sample's description");
        }
        const int status = writer.writeImageFrame(rows);
        // Closed before the status is looked at, so the file is closed after a failed write too.
        writer.closeFile();
        if (status == -1)
            return fail("cannot create '" + out + "' (does it exist already?)");
        if (status != 0)
            return fail("writing '" + out + "' failed (status " + std::to_string(status) + ")");
    } catch (Imgo::IMGOException* e) {
        // The exception arrives as a pointer that this handler deletes, so its text is copied out
        // first.
        const std::string message = e->getMessage() != nullptr ? Imgo::toUtf8(*e->getMessage()) : std::string();
        delete e;
        return fail("writing '" + out + "' failed: " + message);
    }
    return 0;
}
