// The TIFF codec's properties: framework properties joined with TiffProperty, which
// knows the property's TiffId and stores it in a TIFF directory through libtiff.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "codec/codec_property.h"
#include "codec/standard_properties.h"
#include "codecs/tiff/tiff_codec.h"
#include "runtime/imgo_api.h"

// Pairs the codec framework's property classes with TIFF storage, so that one object can sit in a
// property set and also write itself into a directory. Thirteen classes inherit a framework
// property and TiffProperty, which adds the TiffId and the abstract write().
// TiffSampleFormatProperty and TiffVoidDataProperty declare a write() of their own without that
// base, and the void, int, double and string classes have neither. On reading, newTiffPropertySet
// fills these objects from an open TIFF handle; for a writer it fills them with defaults, and
// write() later carries values the other way.
class IMGO_API TiffProperty {
public:
    explicit TiffProperty(int tiffId) : tiffId_(tiffId) {}
    // Virtual because the class is a polymorphic base: deleting a derived property through a
    // TiffProperty pointer needs it.
    virtual ~TiffProperty() = default;
    virtual int tiffId() const { return tiffId_; }
    // True when libtiff accepted every field.
    virtual bool write(TIFF* tif) const = 0;

private:
    // Set by the constructor and without a setter here, so a property keeps its id for life.
    int tiffId_;
};

// Has no TiffProperty base, and neither do the int, double and string classes below: none of them
// has a TiffId or a write(), so they do not reach a directory through this interface.
class IMGO_API TiffVoidProperty : public Imgo::FormatCodecPropertyInterface {
public:
    TiffVoidProperty(unsigned nameId, unsigned descriptionId);
    // The covariant return type lets a caller that holds the concrete class clone it without a
    // cast.
    TiffVoidProperty* clone() const override;
};

class IMGO_API TiffIntProperty : public Imgo::FormatCodecIntProperty {
public:
    TiffIntProperty(int minimum, int maximum, int defaultValue, unsigned nameId, unsigned descriptionId);
    TiffIntProperty* clone() const override;
};

class IMGO_API TiffDoubleProperty : public Imgo::FormatCodecDoubleProperty {
public:
    TiffDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId, unsigned descriptionId);
    TiffDoubleProperty* clone() const override;
};

class IMGO_API TiffStringProperty : public Imgo::FormatCodecStringProperty {
public:
    TiffStringProperty(int maximumBytes, unsigned nameId, unsigned descriptionId);
    TiffStringProperty* clone() const override;
};

// The property set builder adds a density read from a file when both resolutions are above zero.
// For a writer it adds 1.0 x 1.0 in the directory's unit.
class IMGO_API TiffDensity : public Imgo::FormatCodecDensity, public TiffProperty {
public:
    TiffDensity(double x, double y, Units units);
    TiffDensity* clone() const override;
    int valueForm() const override;
    bool write(TIFF* tif) const override;
};

class IMGO_API TiffDataOrganization : public Imgo::FormatCodecDataOrganization, public TiffProperty {
public:
    // An unscoped enum over int, which lets the builder keep its choice in a plain int and hand
    // that on where an Organization is expected.
    enum : int { OneStrip = 0, Tiles = 1, Strips = 2 };
    TiffDataOrganization(Organization organization, int tileMultiple);
    TiffDataOrganization* clone() const override;
    bool setOrganization(Organization organization) override;
    // Square tiles w x w; refused when w < 1, the tile multiple is 1 or w is not a
    // multiple of it (h is not used).
    bool setTileDimensions(int width, int height) override;
    // Withdraws or restores one layout. The builder withdraws layouts before it calls
    // setOrganization, for example one strip for an image above 10 MiB or tiles for 16-bit pixels.
    void allowOrganization(Organization organization, bool allowed);
    int tileMultiple() const { return tileMultiple_; }
    bool write(TIFF* tif) const override;

    // The writer-defaults builder sets the fallback sizes, which callers cannot.
    friend void setTiffOrganizationDefaults(TiffDataOrganization& organization, int rowsPerStrip, int tileEdge);

private:
    // The step that tile edges must follow. The builder passes 16, the multiple TIFF demands: an
    // edge of 256 is accepted and 100 is refused.
    int tileMultiple_;
    // All three flags start true, so a layout is ruled out by an explicit allowOrganization call
    // and not by default.
    bool tilesAllowed_ = true;
    bool stripsAllowed_ = true;
    bool oneStripAllowed_ = true;
};

// Default and current rows per strip (rowsPerStrip > 0) and square tiles (tileEdge > 0).
void setTiffOrganizationDefaults(TiffDataOrganization& organization, int rowsPerStrip, int tileEdge);

// On reading, the type comes from the NewSubfileType bits; a writer's default set starts with
// Attached.
class IMGO_API TiffAssociation : public Imgo::FormatCodecAssociation, public TiffProperty {
public:
    explicit TiffAssociation(AssociationType type);
    TiffAssociation* clone() const override;
    bool write(TIFF* tif) const override;
};

// Takes no argument because its presence in a set is the message: the builder adds it when the
// pixels carry an alpha channel, or as a writer default from 24 bits up.
class IMGO_API TiffTransparency : public Imgo::FormatCodecTransparency, public TiffProperty {
public:
    TiffTransparency();
    TiffTransparency* clone() const override;
    bool write(TIFF* tif) const override;
};

// A single compression scheme, meant as a member of TiffCompression's exclusive set, which is
// where a choice is made.
class IMGO_API TiffCompressionType : public Imgo::FormatCodecPropertyInterface, public TiffProperty {
public:
    // A numbering of its own, not the values of the TIFF Compression tag: no compression is 0 here
    // and 1 in the file, PackBits is 6 here and 32773 there. compressionOf in the builder
    // translates, so never cast a tag value to this type.
    enum Compression : int {
        // Shares the value 0 with getCompressionType's answer for a member that is no compression
        // type, so that result alone cannot tell the two apart.
        None = 0,
        CcittRle = 1,
        CcittRleWord = 2,
        CcittGroup3 = 3,
        CcittGroup4 = 4,
        Lzw = 5,
        PackBits = 6,
        Jpeg = 7,
        Deflate = 8,
    };
    explicit TiffCompressionType(Compression compression);
    TiffCompressionType* clone() const override;
    Compression type() const { return compression_; }
    // Stores nothing: false.
    bool write(TIFF* tif) const override;

private:
    Compression compression_;
};

class IMGO_API TiffCompression : public Imgo::FormatCodecExclusivePropertySetInterface, public TiffProperty {
public:
    using Compression = TiffCompressionType::Compression;
    // The builder passes the pixel's colour bits, not the BitsPerSample tag, as bits, and the
    // scheme found in the directory as current.
    TiffCompression(int bits, unsigned short photometric, unsigned short samplesPerPixel, Compression current, bool,
                    bool lzwAllowed);
    TiffCompression* clone() const override;
    bool selectCompression(Compression compression);
    // The value of member index; 0 when it is not a compression type.
    int getCompressionType(int index) const;
    bool write(TIFF* tif) const override;

private:
    void add(Compression compression, Compression current);
    bool selectedCompressionIs(Compression compression) const;
};

class IMGO_API TiffPhotometricInterpretation : public Imgo::FormatCodecExclusivePropertySetInterface,
                                               public TiffProperty {
public:
    // Equal to the tag's own values 0 and 1. The builder creates this property for those two only;
    // RGB and palette images go without it.
    enum Interpretation : int { MinIsWhite = 0, MinIsBlack = 1 };
    explicit TiffPhotometricInterpretation(Interpretation interpretation);
    TiffPhotometricInterpretation* clone() const override;
    Interpretation photometricInterpretation() const { return interpretation_; }
    bool write(TIFF* tif) const override;

private:
    Interpretation interpretation_;
};

class IMGO_API TiffFillOrder : public Imgo::FormatCodecExclusivePropertySetInterface, public TiffProperty {
public:
    // Counts from 0, whereas the FillOrder tag uses 1 and 2, so the two need translating.
    enum Order : int { MsbFirst = 0, LsbFirst = 1 };
    explicit TiffFillOrder(Order order);
    TiffFillOrder* clone() const override;
    Order fillOrder() const { return order_; }
    bool write(TIFF* tif) const override;

private:
    Order order_;
};

class IMGO_API TiffGrayResponseCurve : public Imgo::FormatCodecPropertyInterface, public TiffProperty {
public:
    TiffGrayResponseCurve();
    TiffGrayResponseCurve* clone() const override;
    virtual int responseLevels() const;
    // Takes no capacity, so nothing in the call bounds the output: size the array from
    // responseLevels() first.
    virtual void getResponseLevels(float* levels) const;
    // Levels are integers scaled by divisor: with hundredths the divisor is 100, and a stored 150
    // stands for 1.50.
    virtual void setResponseLevels(int count, const unsigned short* levels, int divisor);
    virtual int tenthDivisor() const;
    virtual const unsigned short* unscaledData() const;
    // Nothing without levels or with a divisor that is not 10 ... 100000: false.
    bool write(TIFF* tif) const override;

private:
    std::vector<unsigned short> levels_;
    // Starts at 1, outside the range write() accepts, so a curve that was never filled is not
    // stored.
    int divisor_ = 1;
};

class IMGO_API TiffText : public Imgo::FormatCodecStringProperty, public TiffProperty {
public:
    // text may be null: the builder does this in a writer's default set for a text that the
    // directory lacks.
    TiffText(TiffFormatCodec::TiffId id, const Imgo::StringBuffer* text);
    TiffText* clone() const override;
    // Single-byte ASCII texts only.
    bool setValue(const Imgo::StringBuffer& value) override;
    bool write(TIFF* tif) const override;
};

class IMGO_API TiffPrivateTag : public Imgo::FormatCodecPropertyInterface, public TiffProperty {
public:
    // The field type numbers of the TIFF standard, 1 to 12, so a type reported by libtiff in that
    // range can be cast directly.
    enum TiffDataType : int {
        Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SByte = 6,
        Undefined = 7, SShort = 8, SLong = 9, SRational = 10, Float = 11, Double = 12,
    };
    TiffPrivateTag(unsigned short tag, TiffDataType type);
    TiffPrivateTag(const TiffPrivateTag& other);
    TiffPrivateTag* clone() const override;

    unsigned short tagId() const { return tag_; }
    TiffDataType dataType() const { return type_; }
    unsigned numItems() const { return items_; }
    // Bytes, as against the items of numItems(): three Short items occupy 6 bytes.
    unsigned numDataBytes() const;
    bool isValid() const { return valid_; }
    static unsigned bytesPerItem(int type);

    // Copies the value into buffer, at most count items of T; false without a value or
    // buffer, or when count items cannot hold the whole value.
    template <class T>
    bool getValue(T* buffer, unsigned count) const
    {
        // Widened before multiplying: 0x20000000 items of 8 bytes would wrap to 0 in 32 bits and
        // make a large buffer look empty.
        return copyOut(buffer, std::uint64_t(count) * sizeof(T));
    }
    // Stores count items of this tag's type read from values.
    template <class T>
    bool setValue(const T* values, unsigned count)
    {
        // T is dropped here, so the item size follows from the tag's type, not from sizeof(T). The
        // builder relies on this by passing raw bytes as unsigned char with a count of items.
        return store(values, count);
    }
    bool write(TIFF* tif) const override;

private:
    bool copyOut(void* buffer, std::uint64_t capacity) const;
    bool store(const void* values, unsigned count);

    TiffDataType type_;
    unsigned items_ = 0;
    std::vector<unsigned char> bytes_;
    unsigned short tag_;
    // False until a value has been stored, which keeps a new tag apart from one holding an empty
    // value.
    bool valid_ = false;
};

// Created on reading when the directory has both a minimum and a maximum; one alone gives no
// property.
class IMGO_API TiffSampleRange : public Imgo::FormatCodecInclusivePropertySetInterface, public TiffProperty {
public:
    TiffSampleRange();
    TiffSampleRange* clone() const override;
    virtual void getRange(unsigned short& minimum, unsigned short& maximum) const;
    virtual void setRange(unsigned short minimum, unsigned short maximum);
    bool write(TIFF* tif) const override;
};

class IMGO_API TiffPageInformation : public Imgo::FormatCodecInclusivePropertySetInterface, public TiffProperty {
public:
    // Each part is optional: a null name or a page number of -1 marks it as absent, and the bool
    // results of the getters let a caller see that.
    TiffPageInformation(const Imgo::StringBuffer* documentName, const Imgo::StringBuffer* pageName, int pageNumber,
                        int pageCount, const double* x, const double* y);
    TiffPageInformation* clone() const override;
    virtual bool getDocumentName(Imgo::StringBuffer& name) const;
    virtual bool getPageName(Imgo::StringBuffer& name) const;
    virtual bool getPageNumber(int& number) const;
    virtual bool getPosition(double& x, double& y) const;
    bool write(TIFF* tif) const override;
};

class IMGO_API TiffSampleFormatProperty : public Imgo::FormatCodecSampleFormatProperty {
public:
    explicit TiffSampleFormatProperty(SampleFormat format);
    TiffSampleFormatProperty* clone() const override;
    // Introduces a new virtual function instead of overriding one, as this class has no
    // TiffProperty base; code that stores properties through TiffProperty pointers must handle it
    // separately.
    virtual bool write(TIFF* tif) const;
};

class IMGO_API TiffVoidDataProperty : public Imgo::FormatCodecVoidDataProperty {
public:
    TiffVoidDataProperty();
    TiffVoidDataProperty* clone() const override;
    // Short, Int and Float only.
    bool setDataType(DataType type) override;
    virtual bool write(TIFF* tif) const;
};
