// The high-precision single-channel models: 16-bit integer, half, float and 32-bit
// integer gray (also plain measured values such as elevations).
#pragma once

#include "image/color/color_model.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Samples are unsigned 16-bit numbers whatever the DataType says; bits used 9 to 16.
class IMGO_API RgbGrayModel16i : public DataModel, public ColorModelInterface {
public:
    // The full-depth form: unsigned integer samples with all 16 bits used.
    RgbGrayModel16i();
    // Use this form when samples fill only part of the 16 bits, for example 12-bit data. The depth
    // matters beyond description: reduction to 8 bits divides by 2^bits used, so 12-bit samples
    // declared as 16 come out 16 times too dark.
    RgbGrayModel16i(DataType dataType, int bitsUsed);
    RgbGrayModel16i(const RgbGrayModel16i& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbGrayModel16i() override;
    // Returns a new object with the same DataType and bits used; the caller has to take ownership
    // of it.
    DataModel* clone() const override;
    // Takes a model of any kind; one of another type compares unequal instead of failing. Two
    // Gray16i models of different depth, say 12 and 16, are unequal as well.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

// Half-float gray with one fixed layout, 16 bits stored and all of them used. Its reduction to 8
// bits multiplies by 255, so samples from 0 to 1 span the whole 8-bit range and larger ones are
// clamped.
class IMGO_API RgbGrayModel16f : public DataModel, public ColorModelInterface {
public:
    RgbGrayModel16f();
    RgbGrayModel16f(const RgbGrayModel16f& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbGrayModel16f() override;
    // Builds a default model, so a setting added to this class later has to be carried over here
    // too.
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

// A float gray image has no missing-data value of its own: zero is a valid sample.
class IMGO_API RgbGrayModel32f : public DataModel, public ColorModelInterface {
public:
    // Fixed at 32 bits stored and 32 used; there is no depth to choose as there is for the integer
    // models.
    RgbGrayModel32f();
    RgbGrayModel32f(const RgbGrayModel32f& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbGrayModel32f() override;
    DataModel* clone() const override;
    // Differs from a Gray32i model of full depth by its type alone, since both report the same bit
    // counts.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

// Samples are unsigned 32-bit numbers whatever the DataType says; bits used 17 to 32.
class IMGO_API RgbGrayModel32i : public DataModel, public ColorModelInterface {
public:
    // The full-depth form. At 32 bits used the reduction to 8 bits divides by 2^32 - 1, not by
    // 2^bits, so the largest sample gives exactly 255.
    RgbGrayModel32i();
    // A depth of 17 to 32 is kept and anything else becomes 32. With 20 bits used the 8-bit scale
    // is 2^20, so a sample of 524288 gives 127.5 before it is made an integer.
    RgbGrayModel32i(DataType dataType, int bitsUsed);
    RgbGrayModel32i(const RgbGrayModel32i& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbGrayModel32i() override;
    // Copies this instance, keeping a reduced depth such as 20, and hands the caller a new object.
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

}  // namespace Imgo
