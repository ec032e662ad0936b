// The resize factories: which steps a size change takes (nearest steps, filter passes in
// which order, which resampler class), and the reads of image regions at a reduced level
// of their file. The model is tested before anything is built, so a null answer leaves
// the caller's input untouched.
#include "transform/resample_factory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/file_image_source.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "transform/bitonal_resampler.h"
#include "transform/resample_support.h"
#include "transform/scale_filter.h"
#include "transform/x_resamplers.h"
#include "transform/y_resamplers.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// The resampler family of a model.
enum class Family { None, Gray, Data16, Data32, Float32, Half, Rgb, Rgb5b, Rgb16i, RgbHalf, RgbFloat, Bitonal };

// A model that is not an RgbGrayModel counts as opaque. Otherwise one level with alpha below 255
// is enough, whether or not some pixel uses that level.
bool hasTransparentLevel(const DataModel& model)
{
    const auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (gray == nullptr)
        return false;
    for (int level = 0; level < 256; ++level)
        if (gray->alpha(static_cast<unsigned char>(level)) < 255)
            return true;
    return false;
}

// The choice depends on the model alone, except for gray, where the transparency flag also counts.
// None makes newResampleFilter answer null, so a new model type stays refused until it gets a case
// here and in both pass builders.
Family familyOf(const DataModel& model, bool transparency)
{
    switch (model.dataModelType()) {
    case DMA::Generic:
        // Plain generic 1- and 8-bit data has no conversion to gray: not resampled.
        if (model.bitsPerPixel() == DMA::Bits16 && model.dataType() == DMA::UnsignedInteger)
            return Family::Data16;
        if (model.bitsPerPixel() == DMA::Bits32 && model.dataType() == DMA::Float)
            return Family::Float32;
        return Family::None;
    case DMA::Rgb:
    case DMA::Palette:
        return Family::Rgb;
    case DMA::Gray:
        // The gray classes filter a single channel, so levels with alpha need the RGB route. The
        // 256-level scan runs only when the caller asked for transparency.
        return transparency && hasTransparentLevel(model) ? Family::Rgb : Family::Gray;
    case DMA::Bitonal:
        return Family::Bitonal;
    case DMA::Rgb5b:
        return Family::Rgb5b;
    case DMA::Rgb16i:
        return Family::Rgb16i;
    case DMA::Rgb16f:
        return Family::RgbHalf;
    case DMA::Rgb32f:
        return Family::RgbFloat;
    case DMA::Gray16i:
        return Family::Data16;
    case DMA::Gray16f:
        return Family::Half;
    case DMA::Gray32f:
        return Family::Float32;
    case DMA::Gray32i:
        return Family::Data32;
    case DMA::Rgb10:
    default:
        return Family::None;
    }
}

// The standard model a generic colour model would be converted to (first that it can
// convert to), or null.
std::unique_ptr<DataModel> standardTarget(const DataModel& model, bool rawData)
{
    // Null means that no conversion is wanted or possible, and the caller then picks the family
    // from the input's own model.
    if (rawData || model.dataModelType() != DMA::Generic)
        return nullptr;
    const auto* color = dynamic_cast<const ColorModelInterface*>(&model);
    if (color == nullptr)
        return nullptr;
    // The order is the preference: a colour model that converts to bitonal never reaches gray, and
    // full RGB is taken only when the three smaller models are refused.
    std::unique_ptr<DataModel> candidates[] = {std::make_unique<BitonalModel>(), std::make_unique<RgbGrayModel>(),
                                               std::make_unique<RgbPaletteModel>(256), std::make_unique<RgbModel>()};
    for (auto& candidate : candidates)
        if (color->canConvertTo(dynamic_cast<const ColorModelInterface*>(candidate.get())))
            return std::move(candidate);
    return nullptr;
}

// Half floats do not count. The no-data pixel's bytes are later copied into a 32-bit float, so
// samples of another width must not get past this test.
bool isFloatData(const DataModel& model)
{
    if (model.dataModelType() == DMA::Gray32f)
        return true;
    return model.dataModelType() == DMA::Generic && model.dataType() == DMA::Float &&
           model.bitsPerPixel() == DMA::Bits32;
}

// Builds the nearest step unconditionally, even for equal sizes and without a validity test,
// unlike newScaleFilter. Callers compare the sizes themselves.
RowProviderInterface* newScale(RowProviderInterface* input, const Size& output)
{
    return new Scale(input, output);
}

// Wraps cur in the horizontal pass of its family. Only 32-bit float takes the no-data value, and
// only Rgb and Rgb5b take the transparency flag; for the others these arguments are dropped. The
// caller has already refused Family::None, so the null answer is not expected there.
RowProviderInterface* newXPass(Family family, RowProviderInterface* cur, int width, Resample::FilterTypes kind,
                               bool transparency, const float* noData)
{
    switch (family) {
    case Family::Gray:
        return new GrayXResampler(cur, width, kind);
    case Family::Data16:
        return new Data16XResampler(cur, width, kind);
    case Family::Data32:
        return new Data32XResampler(cur, width, kind);
    case Family::Float32:
        return new Float32XResampler(cur, width, kind, noData);
    case Family::Half:
        return new HalfXResampler(cur, width, kind);
    case Family::Rgb:
        return new RgbXResampler(cur, width, kind, transparency);
    case Family::Rgb5b:
        return new Rgb5bXResampler(cur, width, kind, transparency);
    case Family::Rgb16i:
        return new RgbInt16XResampler(cur, width, kind);
    case Family::RgbHalf:
        return new RgbHalfXResampler(cur, width, kind);
    case Family::RgbFloat:
        return new RgbFloatXResampler(cur, width, kind);
    case Family::Bitonal:
        // The requested kind is ignored for bitonal data, which is why the caller's check of
        // filter kinds leaves this family out.
        return new BitonalXResampler(cur, width, Resample::Flat);
    default:
        return nullptr;
    }
}

// The vertical counterpart of newXPass. A family added to one must be added to the other, since
// the caller may chain both in either order.
RowProviderInterface* newYPass(Family family, RowProviderInterface* cur, int height, Resample::FilterTypes kind,
                               bool transparency, const float* noData)
{
    switch (family) {
    case Family::Gray:
        return new GrayYResampler(cur, height, kind);
    case Family::Data16:
        return new Data16YResampler(cur, height, kind);
    case Family::Data32:
        return new Data32YResampler(cur, height, kind);
    case Family::Float32:
        return new Float32YResampler(cur, height, kind, noData);
    case Family::Half:
        return new HalfYResampler(cur, height, kind);
    case Family::Rgb:
        return new RgbYResampler(cur, height, kind, transparency);
    case Family::Rgb5b:
        return new Rgb5bYResampler(cur, height, kind, transparency);
    case Family::Rgb16i:
        return new RgbInt16YResampler(cur, height, kind);
    case Family::RgbHalf:
        return new RgbHalfYResampler(cur, height, kind);
    case Family::RgbFloat:
        return new RgbFloatYResampler(cur, height, kind);
    case Family::Bitonal:
        // The height alone: the gray pass reads the bits as 8-bit gray.
        return new GrayYResampler(cur, height, Resample::Flat);
    default:
        return nullptr;
    }
}

// The file of an unmodified image when its frame can be read at reduced levels, or null.
FileReadDescriptor* subSamplingFile(const Image* image)
{
    // A modified image is refused because its pixels may differ from those in the file, and a read
    // of a reduced level would bypass the changes.
    ImageRep* body = image != nullptr ? image->imageRep() : nullptr;
    if (body == nullptr || body->isModified())
        return nullptr;
    FileReadDescriptor* file = body->fileReadDescriptor();
    if (file == nullptr || !FileImageSourceInterface::codecFramework().supports(*file, FileImageSourceInterface::SubSampled))
        return nullptr;
    return file;
}

// The region delivered at the file level nearest to the output width (ties to the
// larger candidate), or null when the file offers none.
RowProviderInterface* readReducedLevel(const Image* image, const Size& region, const Offset& offset,
                                       const Size& output)
{
    FileReadDescriptor* file = subSamplingFile(image);
    if (file == nullptr)
        return nullptr;
    FileImageSourceInterface& files = FileImageSourceInterface::codecFramework();
    ImageRep* body = image->imageRep();
    Size first(0, 0), second(0, 0);
    if (!files.subSampledSizes(*file, body->size(), output, first, second))
        return nullptr;
    // Only widths are compared. For an output 300 wide, candidates of 250 and 500 differ by 50 and
    // 200, so the first wins; with 200 and 400 both differ by 100, and the strict comparison takes
    // the second.
    const Size chosen =
        std::abs(first.width - output.width) < std::abs(second.width - output.width) ? first : second;
    RowProviderInterface* p = files.readSubSampled(*file, region, offset, chosen);
    if (p == nullptr)
        return nullptr;
    // An invalid provider is deleted here and reported as null, so that callers fall back to
    // readRegion as if the file had no reduced level.
    if (!p->isValid()) {
        delete p;
        return nullptr;
    }
    const DataModel* model = body->dataModel();
    if (model != nullptr && model->dataModelType() == DMA::Gray) {
        const auto* from = dynamic_cast<const RgbGrayModel*>(model);
        // The provider's model is its own clone: the levels' alpha is carried over to it.
        auto* to = const_cast<RgbGrayModel*>(dynamic_cast<const RgbGrayModel*>(&p->dataModel()));
        // Both casts can give null for a gray model of another class, and the delivered data may
        // not be gray at all; the alpha is copied only when both sides have a table of 256 levels.
        if (from != nullptr && to != nullptr && p->dataModel().dataModelType() == DMA::Gray)
            for (int level = 0; level < 256; ++level)
                to->setAlpha(static_cast<unsigned char>(level), from->alpha(static_cast<unsigned char>(level)));
    }
    return p;
}

// The fallback at full resolution. Null when there is no image or it has no body; otherwise the
// caller owns the provider.
RowProviderInterface* readRegion(const Image* image, const Size& region, const Offset& offset)
{
    ImageRep* body = image != nullptr ? image->imageRep() : nullptr;
    return body != nullptr ? body->read(region, offset) : nullptr;
}

}  // namespace

// The factory uses this estimate to judge whether an input is large enough for the kernel; it
// builds no taps. outLength must be above 0, since a zero scale would make the radius infinite and
// its conversion to int undefined.
int resampleSupportWidth(int inLength, int outLength, Resample::FilterTypes filterType)
{
    const double scale = double(outLength) / double(inLength);
    double s = 3.0;
    switch (int(filterType)) {
    case Resample::Triangle:
    case Resample::Cubic:
        s = 1.0;
        break;
    case Resample::Bell:
        s = 1.5;
        break;
    case Resample::BSpline:
    case Resample::Mitchell:
        s = 2.0;
        break;
    default:
        break;
    }
    // Reducing stretches the kernel over the input. For 1000 to 250 with Triangle the scale is
    // 0.25 and w is 4, which gives 2 x 5 + 1 = 11 taps; any enlargement with Triangle keeps w at 1
    // and gives 5.
    const double w = scale < 1.0 ? s / scale : s;
    return 2 * int(std::trunc(w + 1.0)) + 1;
}

// Takes over the input in every case: deleting an invalid Scale deletes the input with it, so a
// caller that gets null must not delete the input again. newResampleFilter has the opposite rule.
RowProviderInterface* newScaleFilter(RowProviderInterface* input, Size const& output)
{
    if (input == nullptr)
        return nullptr;
    // The answer may be the very pointer passed in, so a caller must not release both.
    if (input->size() == output)
        return input;
    auto* scale = new Scale(input, output);
    if (!scale->isValid()) {
        delete scale;
        return nullptr;
    }
    return scale;
}

// The whole image is the region of the body's size at offset 0, so this shares the reduced-level
// path of the region overload.
RowProviderInterface* newScaleFilter(Image const* image, Size const& output)
{
    ImageRep* body = image != nullptr ? image->imageRep() : nullptr;
    if (body == nullptr)
        return nullptr;
    return newScaleFilter(image, body->size(), Offset(0, 0), output);
}

// Tries the file's reduced level first and reads at full resolution only when that gives null.
// Whatever size arrives is then brought to the exact output by nearest steps.
RowProviderInterface* newScaleFilter(Image const* image, Size const& region, Offset const& offset,
                                     Size const& output)
{
    RowProviderInterface* p = readReducedLevel(image, region, offset, output);
    if (p == nullptr)
        p = readRegion(image, region, offset);
    if (p == nullptr || p->size() == output)
        return p;
    // No clean-up is needed on null, because the call has deleted p by then.
    return newScaleFilter(p, output);
}

// Works in up to four stages: a nearest step for inputs too small for the kernel, a nearest step
// towards the output, the filter passes, and a nearest enlargement at the end. The first, second
// and last belong to fast mode only. The null answers all come before the first stage is built, so
// the caller still owns the input after one.
RowProviderInterface* newResampleFilter(RowProviderInterface* input, Size const& outputSize,
                                        Resample::FilterTypes filterType, bool fast, bool transparency, bool rawData,
                                        ImagePixel const* noDataPixel)
{
    if (input == nullptr || outputSize.width < 1 || outputSize.height < 1)
        return nullptr;
    const DataModel& inputModel = input->dataModel();
    // A no-data value means something only to 32-bit float samples.
    if (noDataPixel != nullptr && !isFloatData(inputModel))
        return nullptr;
    const Size in = input->size();
    // Comes before the choice of family, so equal sizes succeed even for a model that has no
    // resampler.
    if (in == outputSize)
        return input;
    // A side under 4 pixels is not filtered, whatever kernel was asked for. This route needs no
    // resampler class, so it also serves models that would be refused below.
    if (in.width < 4 || in.height < 4 || filterType == Resample::Nearest)
        return newScale(input, outputSize);

    const Size out = outputSize;
    // Both axes must change by less than a tenth. 1000 to 950 is 0.05 and qualifies; 1000 to 1100
    // is exactly 0.1 and does not.
    if (fast && double(std::abs(out.width - in.width)) / double(in.width) < 0.1 &&
        double(std::abs(out.height - in.height)) / double(in.height) < 0.1)
        return newScale(input, outputSize);

    // The class is known before anything is built: the model after the standard-colour
    // conversion, which nearest steps do not change.
    std::unique_ptr<DataModel> standard = standardTarget(inputModel, rawData);
    const Family family = familyOf(standard ? *standard : inputModel, transparency);
    bool tinyInput = false;
    int th = 0;
    if (fast) {
        const int tw = resampleSupportWidth(in.width, out.width, filterType);
        th = resampleSupportWidth(in.height, out.height, filterType);
        // The input should hold three kernel spans on each axis. With Triangle, 12 x 12 to 120 x
        // 120 gives a span of 5, and 15 exceeds 12, so that input counts as tiny.
        if (!(3 * tw <= in.width && 3 * th <= in.height)) {
            // With an output side under 100 a tiny input is only scaled by nearest steps. This
            // return also precedes the refusal of models without a class.
            if (out.width < 100 || out.height < 100)
                return newScale(input, outputSize);
            tinyInput = true;
        }
    }
    if (family == Family::None)
        return nullptr;
    // Only the bitonal route (which always uses Flat) filters with other kinds: off it, a
    // pass without a kernel would deliver rows of zeros, and the vertical gray pass's Flat
    // alone would brighten by a quarter to a half. Refused, like a model without a class.
    if (family != Family::Bitonal && (int(filterType) < Resample::Triangle || int(filterType) > Resample::Mitchell))
        return nullptr;

    RowProviderInterface* cur = input;
    if (tinyInput) {
        // At least a pixel wide for a very tall output.
        const int width = int(std::trunc(double(out.width) / double(out.height) * 3.0 * th));
        // Makes the source three spans high, with a width in the output's proportions. In the 12 x
        // 12 to 120 x 120 case th is 5, so the filter starts from 15 x 15.
        cur = newScale(input, Size(width > 0 ? width : 1, 3 * th));
    }

    // The ratios start from the size after the tiny-input step, since that is what the filter
    // passes will read.
    const Size curSize = cur->size();
    const double sx = double(out.width) / double(curSize.width);
    const double sy = double(out.height) / double(curSize.height);
    Size target = outputSize;
    Size pre = curSize;
    if (fast) {
        const bool bitonal = cur->dataModel().dataModelType() == DMA::Bitonal;
        // Plans one axis: preLength is the length nearest steps reach before filtering,
        // targetLength the length the filter delivers. Bitonal data gets no step before filtering.
        auto axis = [bitonal](double ratio, int outLength, int& preLength, int& targetLength) {
            if (!bitonal) {
                // A moderate change is done entirely by the nearest step before filtering.
                if (ratio > 0.38 && ratio < 1.5) {
                    preLength = outLength;
                } else if (ratio < 0.1) {
                    // Strong reductions are halved first, very strong ones quartered. 4000 to 80
                    // has ratio 0.02, so the length goes to 2000 and then 1000, and the filter
                    // reduces 1000 to 80.
                    preLength /= 2;
                    if (ratio < 0.025)
                        preLength /= 2;
                }
            }
            // For 100 to 2000 the ratio is 20: the filter stops at 1000 and the last step doubles
            // it. This holds for bitonal data too.
            if (ratio > 15.0)
                targetLength = outLength / 2;
        };
        axis(sx, out.width, pre.width, target.width);
        axis(sy, out.height, pre.height, target.height);
    }

    if (standard) {
        const auto* color = dynamic_cast<const ColorModelInterface*>(&cur->dataModel());
        RowProviderInterface* converted =
            color->getModelConversionTo(dynamic_cast<const ColorModelInterface*>(standard.get()), cur);
        if (converted == nullptr) {
            // The conversion could not be allocated; nothing else owns cur.
            if (cur != input)
                delete cur;
            throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
        }
        cur = converted;
    }

    if (pre != cur->size()) {
        cur = newScale(cur, pre);
        // When both axes were moderate nothing is left to filter: 1000 x 1000 to 500 x 500 in fast
        // mode ends here as a plain nearest scaling.
        if (pre == outputSize)
            return cur;
    }

    float noDataValue = 0.0f;
    const float* noData = nullptr;
    if (noDataPixel != nullptr) {
        // The pixel's bytes are taken as a float in native layout. noData points at a local
        // variable, so it must not be used after this function returns.
        std::memcpy(&noDataValue, noDataPixel->value, sizeof noDataValue);
        noData = &noDataValue;
    }

    // Gray with transparent levels goes through the RGB classes, alpha as a fourth channel
    // filtered like the others rather than as transparency.
    if (family == Family::Rgb && cur->dataModel().dataModelType() == DMA::Gray)
        transparency = false;
    const bool xChanges = out.width != in.width;
    const bool yChanges = out.height != in.height;
    // A bitonal change on both axes takes one combined class; a change on one axis goes through
    // the single passes below.
    if (family == Family::Bitonal && xChanges && yChanges) {
        cur = new BitonalResampler(cur, target, Resample::Flat);
    } else {
        // The vertical pass runs on the narrower rows. For 100 x 100 to 400 x 50 the height is
        // reduced while rows are 100 wide, then they are widened; when the width shrinks, the
        // horizontal pass goes first.
        const bool verticalFirst = yChanges && target.width > cur->size().width;
        if (verticalFirst) {
            cur = newYPass(family, cur, target.height, filterType, transparency, noData);
            if (xChanges)
                cur = newXPass(family, cur, target.width, filterType, transparency, noData);
        } else {
            if (xChanges)
                cur = newXPass(family, cur, target.width, filterType, transparency, noData);
            if (yChanges)
                cur = newYPass(family, cur, target.height, filterType, transparency, noData);
        }
    }
    // Makes up for an axis whose filter target was halved, including an odd length: 2001 was
    // filtered to 1000 and is brought to 2001 here.
    if (target != outputSize)
        return newScale(cur, outputSize);
    return cur;
}

RowProviderInterface* newResampleFilter(Image const* image, Size const& regionSize, Offset const& offset,
                                        Resample::FilterTypes filterType, bool fast, bool transparency,
                                        Size const& outputSize)
{
    RowProviderInterface* p = readReducedLevel(image, regionSize, offset, outputSize);
    if (p == nullptr)
        p = readRegion(image, regionSize, offset);
    // A reduced level may already have the output size, and it is then returned without filtering.
    if (p == nullptr || p->size() == outputSize)
        return p;
    // A null answer leaves p untouched, so it is deleted here; otherwise the result owns p.
    RowProviderInterface* result = newResampleFilter(p, outputSize, filterType, fast, transparency, false, nullptr);
    if (result == nullptr)
        delete p;
    return result;
}

}  // namespace Imgo
