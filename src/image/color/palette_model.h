// The palette model: 8-bit indexes into up to 256 RgbColor entries, with its
// nearest-colour search and RgbPaletteModelException.
#pragma once

#include "image/color/color_model.h"
#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API RgbPaletteModelException : public IMGOException {
public:
    enum ExceptionType : int {
        InvalidEntries = 0,  // "Attempt to get/set invalid palette entries"
    };
    RgbPaletteModelException(const StringBuffer& message, ExceptionType type);
    RgbPaletteModelException(const RgbPaletteModelException& other);
    ~RgbPaletteModelException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Entries are stored as given, red first, whatever the channel order. Entries past
// numEntries() hold opaque black, so every index reads a defined colour.
class IMGO_API RgbPaletteModel : public RgbModel {
public:
    explicit RgbPaletteModel(int count);
    RgbPaletteModel(int count, const RgbColor* entries);
    RgbPaletteModel(int bitsUsed, int count, const RgbColor* entries);
    RgbPaletteModel(int count, ChannelOrder order, const RgbColor* entries);
    RgbPaletteModel(const RgbPaletteModel& other);

    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~RgbPaletteModel() override;
    DataModel* clone() const override;
    // Alpha is not compared.
    bool operator==(const DataModel& other) const override;
    bool operator!=(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    virtual int numEntries() const;
    // Both throw RgbPaletteModelException (and touch nothing) for a range outside the
    // entries (get) or outside the 2^bits-used indexes (set).
    virtual void setEntries(int first, int count, const RgbColor* in);
    virtual void getEntries(int first, int count, RgbColor* out) const;

    // Indexes outside 0 to 255 read alpha 0 and are not written.
    unsigned char alpha(int index) const;
    void setAlpha(int index, unsigned char alpha);
    // False, or no effect, for an index outside the entries.
    bool isOpaque(int index) const;
    bool isTransparent(int index) const;
    void setOpaque(int index);
    void setTransparent(int index);

    // The first entry nearest in red, green and blue (alpha takes no part).
    unsigned char nearestColorIndex(const RgbColor& color) const;

protected:
    RgbPaletteModel(DataModelType type, BitsPerPixel bitsPerPixel, int count);

private:
    // Keeps at most `keep` given entries (count 2 or more), or the first given colour
    // and opaque mid-gray (count below 2).
    void takeEntries(int count, const RgbColor* entries, int keep);
    bool isEntry(int index) const { return index >= 0 && index < count_; }

    RgbColor entries_[256];
    int count_;
};

}  // namespace Imgo
