// The structured properties every codec shares: density, data organisation, association,
// transparency, colour, channel order, sample format, void data, lat/lon, point and the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/codec_property.h"
#include "image/data_model.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// Four bytes red, green, blue, alpha; defined with the colour models. Only pointers
// to it are used here.
struct RgbColor;

// Pixel density. Codecs derive from it to restrict what their format can store and
// to say in valueForm() which kind of values it takes.
class IMGO_API FormatCodecDensity : public FormatCodecPropertyInterface {
public:
    enum Units : int {
        NoUnits = 0,        // the two values give only the aspect ratio
        PerCentimeter = 1,
        PerInch = 2,
    };

    FormatCodecDensity(const double& defaultX, const double& defaultY, Units defaultUnits);
    FormatCodecDensity* clone() const override = 0;
    virtual bool getDefaultValue(double& x, double& y) const;
    virtual bool setValues(double x, double y);
    virtual bool getValues(double& x, double& y) const;
    virtual bool getDefaultUnits(Units& units) const;
    virtual bool getUnits(Units& units) const;
    virtual bool setUnits(Units units);
    // 0 one whole number for both axes, 1 whole numbers, 2 the raster-edit form, 3 any real values.
    virtual int valueForm() const = 0;

private:
    double defaultX_;
    double defaultY_;
    double x_;
    double y_;
    Units defaultUnits_;
    Units units_;
};

// Strip or tile layout. Sizes below 1 mean "not set", in which case the default answers.
class IMGO_API FormatCodecDataOrganization : public FormatCodecPropertyInterface {
public:
    // Values are defined by the codecs that use the property.
    using Organization = int;

    FormatCodecDataOrganization* clone() const override;
    virtual Organization getOrganization() const;
    virtual bool setOrganization(Organization organization);
    virtual bool getTileDimensions(int& width, int& height) const;
    // Needs both at least 1.
    virtual bool setTileDimensions(int width, int height);
    virtual bool getRowsPerStrip(int& rows) const;
    // Needs rows at least 1.
    virtual bool setRowsPerStrip(int rows);

protected:
    explicit FormatCodecDataOrganization(Organization organization);
    void setDefaultRowsPerStrip(int rows);
    void setDefaultTileDimensions(int width, int height);

private:
    int tileWidth_ = -1;
    int defaultTileWidth_ = -1;
    int tileHeight_ = -1;
    int defaultTileHeight_ = -1;
    int rowsPerStrip_ = -1;
    int defaultRowsPerStrip_ = -1;
    Organization defaultOrganization_;
    Organization organization_;
};

// How a frame relates to another frame of the file.
class IMGO_API FormatCodecAssociation : public FormatCodecPropertyInterface {
public:
    enum AssociationType : int {
        ReducedResolution = 0,  // a reduced-resolution copy of another frame
        Page = 1,
        Mask = 2,               // a transparency mask
        Attached = 3,           // attached to the frame whose index the property carries
    };

    FormatCodecAssociation* clone() const override;
    virtual AssociationType getType() const;
    virtual bool setType(AssociationType type);
    virtual int associatedTo() const;
    virtual bool setAssociatedFrameIndex(int frameIndex);

protected:
    FormatCodecAssociation(AssociationType type, int frameIndex);

private:
    AssociationType type_;
    int frameIndex_;
};

// Which pixels are transparent. Setters act only in their own model (and are ignored in
// another); getters copy into a buffer the caller sizes: 256 bytes for alpha tables,
// the colour count times the colour's size for key colours.
class IMGO_API FormatCodecTransparency : public FormatCodecPropertyInterface {
public:
    enum Model : int {
        AlphaChannel = 0,   // the pixels carry alpha; no data
        PaletteAlphas = 1,  // one alpha byte per palette index
        GrayAlphas = 2,     // one alpha byte per gray level
        KeyColors = 3,      // a list of colours that are transparent
    };

    FormatCodecTransparency* clone() const override;
    virtual Model getTransparencyModel() const;
    virtual int numKeyColors() const;
    // Bits of one stored key colour: 24 (given as bytes), 16, 32 or 64.
    virtual int keyColorComponentBits() const;
    virtual bool getKeyColors(std::uint64_t* colors) const;
    virtual bool getKeyColors(unsigned int* colors) const;
    virtual bool getKeyColors(unsigned short* colors) const;
    // Expands each 3-byte colour to four bytes (alpha 0); true also without colours.
    virtual bool getKeyColors(RgbColor* colors) const;
    // Three bytes per colour.
    virtual bool getKeyColors(unsigned char* colors) const;
    virtual bool setKeyColors(int count, const std::uint64_t* colors);
    virtual bool setKeyColors(int count, const unsigned int* colors);
    virtual bool setKeyColors(int count, const unsigned short* colors);
    // Three bytes per colour.
    virtual bool setKeyColors(int count, const unsigned char* colors);
    virtual bool getPaletteAlphas(unsigned char* alphas) const;
    virtual bool setPaletteAlphas(const unsigned char* alphas);
    virtual bool getGrayAlphas(unsigned char* alphas) const;
    virtual bool setGrayAlphas(const unsigned char* alphas);

protected:
    explicit FormatCodecTransparency(Model model);
    FormatCodecTransparency(const FormatCodecTransparency& other);

private:
    bool storeKeyColors(int count, const void* colors, int bytesPerColor);
    bool copyKeyColors(void* colors, int bits) const;
    bool storeAlphas(Model model, const unsigned char* alphas);
    bool copyAlphas(Model model, unsigned char* alphas) const;

    Model model_;
    int numEntries_ = 0;
    int numDataBytes_ = 0;
    int keyColorBits_;
    std::vector<unsigned char> data_;
};

// A special colour of the image: a foreground or background colour.
class IMGO_API FormatCodecColorProperty : public FormatCodecPropertyInterface {
public:
    enum ColorType : int {
        Foreground = 1,
        Background = 2,
    };

    explicit FormatCodecColorProperty(ColorType type);
    FormatCodecColorProperty* clone() const override;
    virtual ImagePixel getColor() const;
    virtual ColorType getType() const;
    virtual bool setColor(ImagePixel color, ColorType type);

private:
    ImagePixel color_;
    ColorType type_;
};

// Whether RGB pixels come red first or blue first.
class IMGO_API FormatCodecChannelOrderProperty : public FormatCodecPropertyInterface {
public:
    enum ChannelOrder : int {
        Rgb = 0,
        Bgr = 1,
    };

    FormatCodecChannelOrderProperty* clone() const override;
    ChannelOrder getValue() const { return value_; }
    bool getValue(ChannelOrder& value) const;
    bool getDefaultValue(ChannelOrder& value) const;
    bool setValue(ChannelOrder value);

protected:
    FormatCodecChannelOrderProperty(ChannelOrder defaultValue, ChannelOrder value);
    explicit FormatCodecChannelOrderProperty(ChannelOrder value);

private:
    ChannelOrder default_;
    ChannelOrder value_;
};

class IMGO_API FormatCodecSampleFormatProperty : public FormatCodecPropertyInterface {
public:
    enum SampleFormat : int {
        UnsignedInteger = 0,
        SignedInteger = 1,
        FloatingPoint = 2,
    };

    FormatCodecSampleFormatProperty* clone() const override;
    SampleFormat getValue() const { return value_; }
    bool getValue(SampleFormat& value) const;
    bool getDefaultValue(SampleFormat& value) const;
    bool setValue(SampleFormat value);

protected:
    FormatCodecSampleFormatProperty(SampleFormat defaultValue, SampleFormat value);
    explicit FormatCodecSampleFormatProperty(SampleFormat value);

private:
    SampleFormat default_;
    SampleFormat value_;
};

// The no-data value of the pixels. Each getter and setter acts only when the data
// type is its own.
class IMGO_API FormatCodecVoidDataProperty : public FormatCodecPropertyInterface {
public:
    enum DataType : int {
        None = 0,  // no value yet
        Short = 1,
        Int = 2,
        Float = 3,
        Double = 4,
    };

    FormatCodecVoidDataProperty* clone() const override;
    virtual bool setDataType(DataType type);
    DataType dataType() const { return type_; }
    bool getValue(short& value) const;
    bool getValue(int& value) const;
    bool getValue(float& value) const;
    bool getValue(double& value) const;
    bool setValue(short value);
    bool setValue(int value);
    bool setValue(float value);
    bool setValue(double value);

protected:
    FormatCodecVoidDataProperty();

private:
    DataType type_ = None;
    unsigned char value_[8] = {};
};

// A geographic position, kept in arc seconds. Getters write only once a value is set.
class IMGO_API FormatCodecLatLonProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecLatLonProperty* clone() const override;
    virtual bool getDegreesMinutesSeconds(int& latDegrees, unsigned& latMinutes, double& latSeconds,
                                          int& lonDegrees, unsigned& lonMinutes, double& lonSeconds) const;
    virtual bool getDecimalDegrees(double& lat, double& lon) const;
    virtual bool getArcSeconds(double& lat, double& lon) const;
    // Degrees -359 to 359, minutes below 60, seconds in [0, 60); a negative degree
    // makes the whole coordinate negative.
    virtual bool setDegreesMinutesSeconds(int latDegrees, unsigned latMinutes, double latSeconds,
                                          int lonDegrees, unsigned lonMinutes, double lonSeconds);
    // Both strictly between -360 and 360.
    virtual bool setDecimalDegrees(double lat, double lon);
    // Both strictly between -1,296,000 and 1,296,000.
    virtual bool setArcSeconds(double lat, double lon);

protected:
    FormatCodecLatLonProperty();

private:
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    bool hasValue_ = false;
};

// A point of two or three coordinates, integer or double. Once a point is set, only
// setters and getters of its own form (geometry and type) succeed.
class IMGO_API FormatCodecPointProperty : public FormatCodecPropertyInterface {
public:
    enum PointGeometry : int {
        TwoD = 0,
        ThreeD = 1,
    };

    enum PointType : int {
        DoublePoint = 0,
        IntegerPoint = 1,
    };

    FormatCodecPointProperty* clone() const override;
    virtual bool getPoint(int& x, int& y, int& z) const;
    virtual bool getPoint(int& x, int& y) const;
    virtual bool getPoint(double& x, double& y, double& z) const;
    virtual bool getPoint(double& x, double& y) const;
    virtual bool setPoint(int x, int y, int z);
    virtual bool setPoint(int x, int y);
    virtual bool setPoint(double x, double y, double z);
    virtual bool setPoint(double x, double y);
    virtual PointGeometry getGeometry() const;
    virtual PointType getPointType() const;

protected:
    FormatCodecPointProperty();
    FormatCodecPointProperty(const int& x, const int& y);
    FormatCodecPointProperty(const int& x, const int& y, const int& z);
    FormatCodecPointProperty(const double& x, const double& y);
    FormatCodecPointProperty(const double& x, const double& y, const double& z);

private:
    bool store(double x, double y, double z, PointGeometry geometry, PointType type);
    bool matches(PointGeometry geometry, PointType type) const;

    double x_ = 0.0;
    double y_ = 0.0;
    double z_ = 0.0;
    bool hasValue_ = false;
    PointGeometry geometry_ = TwoD;
    PointType type_ = DoublePoint;
};

// The name of the reference a multispectral file belongs to (a file-level text).
class IMGO_API FormatCodecMultispectralReferenceName : public FormatCodecStringProperty {
public:
    FormatCodecMultispectralReferenceName* clone() const override;

protected:
    explicit FormatCodecMultispectralReferenceName(const StringBuffer& name);
};

// One band of a multispectral image: its index, file and name.
class IMGO_API FormatCodecMultispectralBandName : public FormatCodecPropertyInterface {
public:
    FormatCodecMultispectralBandName* clone() const override;
    int getBandIndex() const { return bandIndex_; }
    bool getFile(FileSpecifier& file) const;
    bool getBandName(StringBuffer& name) const;

protected:
    FormatCodecMultispectralBandName(int bandIndex, const FileSpecifier& file, const StringBuffer& name);

private:
    int bandIndex_;
    FileSpecifier file_;
    StringBuffer bandName_;
};

// The group of frames a multispectral frame belongs to.
class IMGO_API FormatCodecMultispectralBucket : public FormatCodecPropertyInterface {
public:
    FormatCodecMultispectralBucket* clone() const override;
    int getBucketNum() const { return bucketNum_; }
    void setBucketNum(int bucketNum) { bucketNum_ = bucketNum; }
    int getNumBuckets() const { return numBuckets_; }
    void setNumBuckets(int numBuckets) { numBuckets_ = numBuckets; }
    bool getBucketName(StringBuffer& name) const;
    bool setBucketName(const StringBuffer& name);

protected:
    FormatCodecMultispectralBucket(int bucketNum, int numBuckets, const StringBuffer& name);

private:
    int bucketNum_;
    int numBuckets_;
    StringBuffer bucketName_;
};

// What a codec knows about the thumbnails of a file; codecs derive from it.
class IMGO_API FormatCodecThumbnailInfo : public FormatCodecPropertyInterface {
public:
    FormatCodecThumbnailInfo* clone() const override = 0;
    bool isRequired() const override;
    bool dataModelMustMatch() const { return false; }
    void getThumbnailSizes(const Size& /*full*/, const Size& /*smallest*/, const Size& /*largest*/) const {}

protected:
    FormatCodecThumbnailInfo();
};

}  // namespace Imgo
