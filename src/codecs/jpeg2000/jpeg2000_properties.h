// The JPEG 2000 codec's properties: the geo-referencing of a file or of a write, the
// datum and projection texts, the compression choice, and the codec's property set.
#pragma once

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

struct NCSFileViewFileInfoEx;

// Where a JPEG 2000 image lies: from the kit's record when reading, the defaults when
// a write frame offers it as a template.
class IMGO_API Jpeg2000Correlation : public Imgo::FormatCodecCorrelation {
public:
    explicit Jpeg2000Correlation(NCSFileViewFileInfoEx* info);
    Jpeg2000Correlation();
    ~Jpeg2000Correlation() override;
    Jpeg2000Correlation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

private:
    Imgo::StringBuffer description_;
    int rows_ = 0;
    int columns_ = 0;
};

// The datum (type 0) or projection (type 1) text of a file, or (type 2, read only) what
// the reader narrowed: samples deeper than the 8 bits it delivers.
class IMGO_API Jpeg2000StringProperty : public Imgo::FormatCodecStringProperty {
public:
    enum TypeId : int { Datum = 0, Projection = 1, Narrowed = 2 };
    Jpeg2000StringProperty(const Imgo::StringBuffer& text, TypeId type);
    ~Jpeg2000StringProperty() override;
    Jpeg2000StringProperty* clone() const override;
    TypeId getTypeId() const;
    TypeId typeId() const { return getTypeId(); }

private:
    TypeId type_;
};

// One compression choice of a write.
class IMGO_API Jpeg2000CompressionType : public Imgo::FormatCodecPropertyInterface {
public:
    enum Compression : int { Lossless = 0, Ratio4 = 1, Ratio10 = 2, Ratio25 = 3 };
    explicit Jpeg2000CompressionType(Compression type);
    ~Jpeg2000CompressionType() override;
    Jpeg2000CompressionType* clone() const override;
    Compression type() const;

private:
    Compression type_;
};

// The compression of a write: the four choices, one selected.
class IMGO_API Jpeg2000Compression : public Imgo::FormatCodecExclusivePropertySetInterface {
public:
    explicit Jpeg2000Compression(Jpeg2000CompressionType::Compression choice = Jpeg2000CompressionType::Lossless);
    ~Jpeg2000Compression() override;
    Jpeg2000Compression* clone() const override;
    // Selects the first member of that choice; false when none is.
    bool selectCompression(Jpeg2000CompressionType::Compression choice);
    // The choice of a member; 0 when the index holds no choice.
    Jpeg2000CompressionType::Compression getCompressionType(int index) const;
};

class IMGO_API Jpeg2000PropertySetIterator : public Imgo::FormatCodecPropertySetIterator {
public:
    Jpeg2000PropertySetIterator() = default;
    ~Jpeg2000PropertySetIterator() override;
    using Imgo::FormatCodecPropertySetIterator::appendProperty;
    using Imgo::FormatCodecPropertySetIterator::setProperty;
};
