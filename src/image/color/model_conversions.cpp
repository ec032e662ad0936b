// The conversion matrix: each colour model's four negotiation operations (which converter
// it builds to or from which model), and RgbModel::convertToRgba.
#include <initializer_list>
#include <new>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/hdr_display.h"
#include "image/color/packed_rgb_converters.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_converters.h"
#include "image/color/precise_gray_models.h"
#include "image/color/rgb_converters.h"
#include "image/color/wide_rgb_converters.h"
#include "image/color/wide_rgb_models.h"

namespace Imgo {

using DMA = DataModelAttributes;

namespace {

// The other side as a data model; a side that is not one has no conversions.
const DataModel* modelOf(const ColorModelInterface* other) { return dynamic_cast<const DataModel*>(other); }

// Null and objects that are not data models come out as Generic, which isOneOf never matches, so
// they fall through to "no conversion" in the operations below.
DMA::DataModelType typeOf(const ColorModelInterface* other)
{
    const DataModel* model = modelOf(other);
    return model != nullptr ? model->dataModelType() : DMA::Generic;
}

// Generic is never a match, even if it were listed, because it also stands for "not a data model".
bool isOneOf(DMA::DataModelType type, std::initializer_list<DMA::DataModelType> types)
{
    for (DMA::DataModelType t : types)
        if (t == type && t != DMA::Generic)
            return true;
    return false;
}

// Dereferences the model without a check, so call it only after typeOf(other) has returned a type
// other than Generic, as the switches below do.
bool sameOrder(const ColorModelInterface* other, DMA::ChannelOrder order)
{
    return modelOf(other)->channelOrder() == order;
}

// A new converter C over input; null, with the input still the caller's, when the
// converter cannot be built (no memory for it or its row buffer) or could not take the
// input (its own inner conversion failed).
template <class C, class... Args>
RowProviderInterface* newConverter(RowProviderInterface* input, Args... args)
{
    C* converter = nullptr;
    // std::nothrow covers only the memory of the converter object itself; its constructor can
    // still throw. The exceptions are caught as pointers, so they are deleted here. Exceptions of
    // other kinds pass through to the caller.
    try {
        converter = new (std::nothrow) C(input, args...);
    } catch (IMGOException* e) {
        delete e;
        return nullptr;
    }
    // A converter without input would have no rows to deliver. Deleting it and returning null
    // tells the caller that the input was not taken over.
    if (converter != nullptr && !converter->hasInput()) {
        delete converter;
        return nullptr;
    }
    return converter;
}

}  // namespace

// ---- RgbModel ----

bool RgbModel::canConvertTo(const ColorModelInterface* target) const
{
    // Rgb is listed whatever its order: the same order needs no work and the other one has a swap.
    // Palette and Bitonal are absent, so 8-bit RGB reaches a bitonal model only by way of Gray.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16f, Rgb32f});
}

// The result has three meanings, here and in the other conversion operations of this file: a new
// converter over input, input itself when nothing has to be done or no conversion is known, and
// null when the converter could not be built. A caller that gets input back cannot tell the first
// two reasons apart, so it should ask canConvertTo beforehand.
RowProviderInterface* RgbModel::getModelConversionTo(const ColorModelInterface* target,
                                                     RowProviderInterface* input) const
{
    switch (typeOf(target)) {
    // Two models of the same order hand the provider back untouched; RGBA to BGRA, or the reverse,
    // goes through the swap.
    case Rgb: return sameOrder(target, channelOrder()) ? input : newConverter<SwabRgb32>(input);
    case Gray: return newConverter<RgbToGray>(input);
    case Rgb16f: return newConverter<Rgb8ToRgb16f>(input);
    case Rgb32f: return newConverter<Rgb8ToRgb32f>(input);
    default: return input;
    }
}

bool RgbModel::canConvertFrom(const ColorModelInterface* source) const
{
    // The types here that are not RGB have no channel order of their own to keep, so the
    // conversion can write the order of this model directly.
    return isOneOf(typeOf(source), {Rgb, Palette, Gray, Bitonal});
}

RowProviderInterface* RgbModel::getModelConversionFrom(const ColorModelInterface* source,
                                                       RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    switch (type) {
    case Rgb: return sameOrder(source, channelOrder()) ? input : newConverter<SwabRgb32>(input);
    case Palette:
    case Gray:
    // One converter class serves the three sources. It is told which one it reads and gets this
    // model's order, so no separate swap has to follow.
    case Bitonal: return newConverter<ConvertToRgb>(input, type, channelOrder());
    default: return input;
    }
}

// Tries the cheapest answer first: nothing to do, then a swap, then the source's own conversion,
// then the one RgbModel offers. A provider that none of these fits comes back unchanged, so the
// result is not proof of RGBA rows. Null means either a null provider or a converter that could
// not be built; in the second case the provider still belongs to the caller.
RowProviderInterface* RgbModel::convertToRgba(RowProviderInterface* provider)
{
    if (provider == nullptr)
        return nullptr;
    const DataModel& model = provider->dataModel();
    const auto* source = dynamic_cast<const ColorModelInterface*>(&model);
    // A model without the colour interface cannot be asked for conversions, so its rows are left
    // as they are.
    if (source == nullptr)
        return provider;
    const DataModelType type = model.dataModelType();
    // 8-bit RGB is settled here, without a target model: BGRA is swapped and any other order
    // counts as RGBA.
    if (type == Rgb)
        return model.channelOrder() == OrderBGRA ? newConverter<SwabRgb32>(provider) : provider;
    // A local target is enough, because the conversion operations in this file pass on its type or
    // channel order and not the model itself.
    const RgbModel target;
    // RGB types are sent to their own conversion without asking canConvertTo first; one with no
    // case for this target returns the provider unchanged.
    if (isRgb(type) || source->canConvertTo(&target))
        return source->getModelConversionTo(&target, provider);
    // Serves sources that decline RGB themselves but that RgbModel can read. The palette model is
    // such a case: its canConvertTo accepts only Gray, while RgbModel lists Palette as a source.
    if (target.canConvertFrom(source))
        return target.getModelConversionFrom(source, provider);
    return provider;
}

// ---- RgbGrayModel and BitonalModel ----

bool RgbGrayModel::canConvertTo(const ColorModelInterface* target) const
{
    // The deeper RGB types are missing because they do that work from their side: Rgb10, Rgb16i,
    // Rgb16f and Rgb32f models list Gray in canConvertFrom. A caller therefore has to ask both
    // models before it gives up.
    return isOneOf(typeOf(target), {Rgb, Palette, Bitonal});
}

RowProviderInterface* RgbGrayModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const DataModelType type = typeOf(target);
    // The list is tested again, so a call without a prior canConvertTo gets input back instead of
    // a converter for a type ConvertGrayTo is not meant for. Keep it equal to the list in
    // canConvertTo.
    return isOneOf(type, {Rgb, Palette, Bitonal}) ? newConverter<ConvertGrayTo>(input, type) : input;
}

bool RgbGrayModel::canConvertFrom(const ColorModelInterface* source) const
{
    // Rgb to Gray can be negotiated from either side: RgbModel builds RgbToGray, this model
    // ConvertToGray. Which one runs depends on the model the caller asks first.
    return isOneOf(typeOf(source), {Rgb, Palette, Bitonal});
}

RowProviderInterface* RgbGrayModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    return isOneOf(type, {Rgb, Palette, Bitonal}) ? newConverter<ConvertToGray>(input, type) : input;
}

// The four overrides are needed because this class derives from RgbGrayModel. The inherited
// versions would build gray converters, which expect 8-bit levels, over rows of eight pixels to a
// byte.
bool BitonalModel::canConvertTo(const ColorModelInterface* target) const
{
    return isOneOf(typeOf(target), {Rgb, Palette, Gray});
}

RowProviderInterface* BitonalModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const DataModelType type = typeOf(target);
    return isOneOf(type, {Rgb, Palette, Gray}) ? newConverter<ConvertBitonalTo>(input, type) : input;
}

// Gray is the only way in. A colour source has to be converted to Gray first and then to Bitonal,
// in two calls.
bool BitonalModel::canConvertFrom(const ColorModelInterface* source) const { return typeOf(source) == Gray; }

RowProviderInterface* BitonalModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    return typeOf(source) == Gray ? newConverter<GrayToBitonal>(input) : input;
}

// ---- RgbPaletteModel ----

// RGB targets reach a palette through RgbModel::getModelConversionFrom; the conversion
// to RGB here serves callers that ask the palette directly.
bool RgbPaletteModel::canConvertTo(const ColorModelInterface* target) const { return typeOf(target) == Gray; }

RowProviderInterface* RgbPaletteModel::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    const DataModelType type = typeOf(target);
    // Rgb is accepted here although canConvertTo declines it, so for this model a false from
    // canConvertTo does not mean that input comes back unchanged.
    return isOneOf(type, {Rgb, Gray}) ? newConverter<ConvertPaletteTo>(input, type) : input;
}

bool RgbPaletteModel::canConvertFrom(const ColorModelInterface* source) const
{
    // RGB is not a source, and RgbModel does not list Palette as a target either, so neither side
    // offers to reduce RGB to a palette.
    return isOneOf(typeOf(source), {Gray, Bitonal});
}

RowProviderInterface* RgbPaletteModel::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    return isOneOf(type, {Gray, Bitonal}) ? newConverter<ConvertToPalette>(input, type) : input;
}

// ---- packed RGB ----

// Same-order 16-bit RGB passes; no converter changes the bit fields.
bool RgbModel5b::canConvertTo(const ColorModelInterface* target) const
{
    const DataModelType type = typeOf(target);
    // Equal bit fields need at most an order swap, and a different order is accepted whatever the
    // fields are. The one refusal is the same order with other fields, for instance 5-6-5 against
    // 5-5-5.
    if (type == Rgb5b)
        return modelOf(target)->bitFields() == bitFields() || !sameOrder(target, channelOrder());
    return isOneOf(type, {Rgb, Gray, Rgb16f, Rgb32f});
}

RowProviderInterface* RgbModel5b::getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const
{
    switch (typeOf(target)) {
    case Rgb: return newConverter<Rgb5bToRgb8>(input);
    case Gray: return newConverter<Rgb5bToGray>(input);
    case Rgb16f: return newConverter<Rgb5bToRgb16f>(input);
    case Rgb32f: return newConverter<Rgb5bToRgb32f>(input);
    // Only the order is looked at. A target of the same order but with other bit fields also gets
    // input back, so ask canConvertTo first to learn whether the rows really fit.
    case Rgb5b: return sameOrder(target, channelOrder()) ? input : newConverter<SwabRgb5b>(input);
    default: return input;
    }
}

bool RgbModel5b::canConvertFrom(const ColorModelInterface* source) const
{
    // Gray is not a source here, unlike for the 10-bit and wide models below.
    return isOneOf(typeOf(source), {Bitonal, Rgb5b});
}

RowProviderInterface* RgbModel5b::getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const
{
    // A 16-bit RGB source is accepted above but passes as it is. The order swap is built only by
    // getModelConversionTo of the source model, so ask that side when the orders may differ.
    return typeOf(source) == Bitonal ? newConverter<ConvertToRgb5b>(input, Bitonal) : input;
}

bool RgbModel10::canConvertTo(const ColorModelInterface* target) const
{
    // Rgb16i is not reachable from 10-bit RGB: neither this list nor the sources of RgbModel16i
    // contain the pair.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb10, Rgb16f, Rgb32f});
}

RowProviderInterface* RgbModel10::getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const
{
    switch (typeOf(target)) {
    case Rgb: return newConverter<Rgb10ToRgb8>(input);
    case Gray: return newConverter<Rgb10ToGray>(input);
    case Rgb16f: return newConverter<Rgb10ToRgb16f>(input);
    case Rgb32f: return newConverter<Rgb10ToRgb32f>(input);
    // Rgb10 counts as convertible in both orders; only a differing one costs a converter.
    case Rgb10: return sameOrder(target, channelOrder()) ? input : newConverter<SwabRgb10>(input);
    default: return input;
    }
}

bool RgbModel10::canConvertFrom(const ColorModelInterface* source) const
{
    return isOneOf(typeOf(source), {Gray, Bitonal, Rgb10});
}

RowProviderInterface* RgbModel10::getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    // A 10-bit source returns unchanged here, whatever its order; the swap is on the other side,
    // in getModelConversionTo.
    return isOneOf(type, {Gray, Bitonal}) ? newConverter<ConvertToRgb10>(input, type) : input;
}

// ---- wide RGB ----

bool RgbModel16i::canConvertTo(const ColorModelInterface* target) const
{
    // There is no step from 16-bit integer to float RGB in this list, and the float models do not
    // list Rgb16i as a source.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16i});
}

RowProviderInterface* RgbModel16i::getModelConversionTo(const ColorModelInterface* target,
                                                        RowProviderInterface* input) const
{
    switch (typeOf(target)) {
    case Rgb: return newConverter<Rgb16iToRgb8>(input);
    case Gray: return newConverter<Rgb16iToGray>(input);
    // SwabRgb16x also serves half RGB further down: exchanging two 16-bit channels does not depend
    // on whether they hold integers or half floats.
    case Rgb16i: return sameOrder(target, channelOrder()) ? input : newConverter<SwabRgb16x>(input);
    default: return input;
    }
}

bool RgbModel16i::canConvertFrom(const ColorModelInterface* source) const
{
    // Gray16i is missing here because its own model lists Rgb16i as a target and builds that
    // conversion.
    return isOneOf(typeOf(source), {Gray, Bitonal, Rgb16i});
}

RowProviderInterface* RgbModel16i::getModelConversionFrom(const ColorModelInterface* source,
                                                          RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    return isOneOf(type, {Gray, Bitonal}) ? newConverter<ConvertToRgb16i>(input, type) : input;
}

bool RgbModel16f::canConvertTo(const ColorModelInterface* target) const
{
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16f, Rgb32f});
}

RowProviderInterface* RgbModel16f::getModelConversionTo(const ColorModelInterface* target,
                                                        RowProviderInterface* input) const
{
    switch (typeOf(target)) {
    // Tone mapping and channel order are handled in one pass: the converter writes the target's
    // order, so no SwabRgb32 has to follow. It runs with the default exposure and knees, since the
    // caller receives it only as a RowProviderInterface.
    case Rgb: return newConverter<ConvertHDRtoDisplay>(input, modelOf(target)->channelOrder());
    case Gray: return newConverter<Rgb16fToGray>(input);
    case Rgb32f: return newConverter<Rgb16fToRgb32f>(input);
    case Rgb16f: return sameOrder(target, channelOrder()) ? input : newConverter<SwabRgb16x>(input);
    default: return input;
    }
}

bool RgbModel16f::canConvertFrom(const ColorModelInterface* source) const
{
    // 8-bit, 10-bit and float RGB also reach half RGB, but through getModelConversionTo of their
    // own models.
    return isOneOf(typeOf(source), {Gray, Bitonal, Rgb16f});
}

RowProviderInterface* RgbModel16f::getModelConversionFrom(const ColorModelInterface* source,
                                                          RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    return isOneOf(type, {Gray, Bitonal}) ? newConverter<ConvertToRgb16f>(input, type) : input;
}

// Float RGB has no channel-order swap: two float models of different order pass each
// other unconverted.
bool RgbModel32f::canConvertTo(const ColorModelInterface* target) const
{
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16f, Rgb32f});
}

RowProviderInterface* RgbModel32f::getModelConversionTo(const ColorModelInterface* target,
                                                        RowProviderInterface* input) const
{
    // Rgb32f has no case, so a float target falls to the default and gets input back although
    // canConvertTo lists it.
    switch (typeOf(target)) {
    // The target's order, as for half RGB: rows arrive in the order that was asked for.
    case Rgb: return newConverter<ConvertHDRtoDisplay>(input, modelOf(target)->channelOrder());
    case Gray: return newConverter<Rgb32fToGray>(input);
    case Rgb16f: return newConverter<Rgb32fToRgb16f>(input);
    default: return input;
    }
}

bool RgbModel32f::canConvertFrom(const ColorModelInterface* source) const
{
    // The other RGB types that convert to float RGB do so from their own side; a float source is
    // accepted and passes unchanged.
    return isOneOf(typeOf(source), {Gray, Bitonal, Rgb32f});
}

RowProviderInterface* RgbModel32f::getModelConversionFrom(const ColorModelInterface* source,
                                                          RowProviderInterface* input) const
{
    const DataModelType type = typeOf(source);
    return isOneOf(type, {Gray, Bitonal}) ? newConverter<ConvertToRgb32f>(input, type) : input;
}

// ---- high-precision gray ----

bool RgbGrayModel16i::canConvertTo(const ColorModelInterface* target) const
{
    // The steps to the other high-precision grays go one way: Gray16f, Gray32f and Gray32i list
    // Gray16i neither as a target nor as a source.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16i, Gray16f, Gray32f, Gray32i});
}

RowProviderInterface* RgbGrayModel16i::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    const DataModelType type = typeOf(target);
    // Asking canConvertTo keeps the accepted types in one place, so a type added there reaches
    // ConvertGray16iTo at once and must be handled by it. A Gray16i target is not listed and gets
    // input back, which already fits.
    return canConvertTo(target) ? newConverter<ConvertGray16iTo>(input, type) : input;
}

// This is the only way from Rgb16i to Gray16i, because RgbModel16i itself offers just the 8-bit
// Gray. With a single source type the converter needs no type argument.
bool RgbGrayModel16i::canConvertFrom(const ColorModelInterface* source) const { return typeOf(source) == Rgb16i; }

RowProviderInterface* RgbGrayModel16i::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    return canConvertFrom(source) ? newConverter<ConvertToGray16i>(input) : input;
}

bool RgbGrayModel16f::canConvertTo(const ColorModelInterface* target) const
{
    // Among the wide RGB types only the one with the same channel format is a target; Gray32f
    // below pairs with Rgb32f in the same way.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb16f});
}

RowProviderInterface* RgbGrayModel16f::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    return canConvertTo(target) ? newConverter<ConvertGray16fTo>(input, typeOf(target)) : input;
}

// RgbModel16f converts only to 8-bit Gray, so the half-float gray has to be asked for here, on the
// target's side.
bool RgbGrayModel16f::canConvertFrom(const ColorModelInterface* source) const { return typeOf(source) == Rgb16f; }

RowProviderInterface* RgbGrayModel16f::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    return canConvertFrom(source) ? newConverter<ConvertToGray16f>(input) : input;
}

bool RgbGrayModel32f::canConvertTo(const ColorModelInterface* target) const
{
    // No path leads from Gray32f to Gray16f or back; a caller gets input unchanged for such a
    // pair.
    return isOneOf(typeOf(target), {Rgb, Gray, Rgb32f});
}

RowProviderInterface* RgbGrayModel32f::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    return canConvertTo(target) ? newConverter<ConvertGray32fTo>(input, typeOf(target)) : input;
}

// Half RGB is not accepted directly; it first has to become Rgb32f through its own model.
bool RgbGrayModel32f::canConvertFrom(const ColorModelInterface* source) const { return typeOf(source) == Rgb32f; }

RowProviderInterface* RgbGrayModel32f::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    return canConvertFrom(source) ? newConverter<ConvertToGray32f>(input) : input;
}

bool RgbGrayModel32i::canConvertTo(const ColorModelInterface* target) const
{
    // No RGB type with 32-bit integer channels takes part in these conversions, so only the two
    // 8-bit targets remain.
    return isOneOf(typeOf(target), {Rgb, Gray});
}

RowProviderInterface* RgbGrayModel32i::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    return canConvertTo(target) ? newConverter<ConvertGray32iTo>(input, typeOf(target)) : input;
}

// The source is 8-bit RGB, unlike for the other three high-precision grays, which read the wide
// RGB type of their own format.
bool RgbGrayModel32i::canConvertFrom(const ColorModelInterface* source) const { return typeOf(source) == Rgb; }

RowProviderInterface* RgbGrayModel32i::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    return canConvertFrom(source) ? newConverter<ConvertToGray32i>(input) : input;
}

}  // namespace Imgo
