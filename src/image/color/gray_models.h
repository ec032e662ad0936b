// The 8-bit gray model with its per-level alpha table, and the 1-bit bitonal model
// with its optional two colour entries and BitonalModelException.
#pragma once

#include "image/color/color_model.h"
#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API BitonalModelException : public IMGOException {
public:
    enum ExceptionType : int {
        InvalidEntries = 0,  // "Attempt to get invalid palette entries"
    };
    BitonalModelException(const StringBuffer& message, ExceptionType type);
    BitonalModelException(const BitonalModelException& other);
    ~BitonalModelException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

class IMGO_API RgbGrayModel : public RgbModel {
public:
    RgbGrayModel();
    RgbGrayModel(const RgbGrayModel& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbGrayModel() override;
    DataModel* clone() const override;
    // Alpha tables are not compared.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    unsigned char alpha(unsigned char level) const { return alpha_[level]; }
    void setAlpha(unsigned char level, unsigned char alpha) { alpha_[level] = alpha; }
    bool isOpaque(unsigned char level) const { return alpha_[level] == 255; }
    bool isTransparent(unsigned char level) const { return alpha_[level] == 0; }
    void setOpaque(unsigned char level) { alpha_[level] = 255; }
    void setTransparent(unsigned char level) { alpha_[level] = 0; }

protected:
    RgbGrayModel(DataModelType type, BitsPerPixel bitsPerPixel);

private:
    unsigned char alpha_[256];
};

// One-bit pixels, eight to a byte with the first pixel in the most significant bit.
// Bit 1 is white and bit 0 black; the alpha of levels 0 and 1 is theirs.
class IMGO_API BitonalModel : public RgbGrayModel {
public:
    BitonalModel();
    // count below 1: no entries; 1: the colour and opaque white; 2 or more: the first two.
    BitonalModel(int count, const RgbColor* entries);
    BitonalModel(const BitonalModel& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~BitonalModel() override;
    DataModel* clone() const override;
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    virtual int numEntries() const;
    // Copies entries 0 to count - 1; throws BitonalModelException when count exceeds
    // numEntries() (nothing is copied then).
    virtual void getEntries(int count, RgbColor* out) const;

private:
    RgbColor entries_[2];
    int count_;
};

}  // namespace Imgo
