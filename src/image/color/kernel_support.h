// Helpers private to the kernel sources: reading a model of the expected class (or a
// default one), and rewriting an ImagePixel as a value of another type.
#pragma once

#include <cstring>

#include "image/color/palette_model.h"
#include "image/data_model.h"

namespace Imgo::KernelSupport {

// The model a converter assumes when its input is not of the class it expects.
template <class M>
const M& defaultModel()
{
    static const M model;
    return model;
}

template <>
inline const RgbPaletteModel& defaultModel<RgbPaletteModel>()
{
    static const RgbPaletteModel model(256);
    return model;
}

// The input model as class M, or M's default model when the input is of another class.
template <class M>
const M& modelAs(const DataModel& model)
{
    const auto* m = dynamic_cast<const M*>(&model);
    return m != nullptr ? *m : defaultModel<M>();
}

// Replaces the pixel by `size` value bytes of the given type (the rest zero).
inline void setPixel(ImagePixel& pixel, DataModelAttributes::PixelType type, const void* bytes, int size)
{
    unsigned char value[16] = {};
    std::memcpy(value, bytes, static_cast<size_t>(size));
    std::memcpy(pixel.value, value, sizeof value);
    pixel.pixelType = type;
}

template <class T>
void setPixelValue(ImagePixel& pixel, DataModelAttributes::PixelType type, T value)
{
    setPixel(pixel, type, &value, sizeof value);
}

}  // namespace Imgo::KernelSupport
