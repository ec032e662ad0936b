// The properties of a FAST frame: the header's fields as typed properties, each class
// joined with FASTCustomProperty, which carries its FAST id, and FASTCorrelation.
#pragma once

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/standard_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class FASTDataSet;

class IMGO_API FASTCustomProperty {
public:
    enum FASTPropertyId : int {
        NoFASTId = 0,
        BandType = 1,
        BandFilename = 2,
        ReqId = 3,
        LocationFirst = 4,
        AcquisitionDateFirst = 5,
        LookAngle = 6,
        LocationLast = 7,
        ProductType = 8,
        ProductSize = 9,
        TypeOfProcessing = 10,
        Resampling = 11,
        Bias = 12,
        Gain = 13,
        MapProjectionType = 14,
        Ellipsoid = 15,
        Datum = 16,
        USGSParams = 17,
        ZoneNum = 18,
        CenterPixelNumber = 19,
        CenterLineNumber = 20,
        Offset = 21,
        OrientationAngle = 22,
        SunElevationAngle = 23,
        SunAzimuthAngle = 24,
        CorrelationId = 25,
        RadiometricRecord = 26,
        SampleFormatId = 27,
    };

    explicit FASTCustomProperty(FASTPropertyId id) : fastId_(id) {}
    virtual ~FASTCustomProperty();
    FASTPropertyId getFASTId() const;

private:
    FASTPropertyId fastId_;
};

// Loads the name text of ids 1 to 27 and answers 1; 0 for other ids.
int loadFASTPropertyName(FASTCustomProperty::FASTPropertyId id, Imgo::StringBuffer& text);
// Whether the id's name text equals name; false when the id has no text.
bool matchesFASTPropertyName(FASTCustomProperty::FASTPropertyId id, const Imgo::StringBuffer& name);

// The shared shapes of the family; each named class below fixes its id.
class IMGO_API FASTStringValue : public Imgo::FormatCodecStringProperty, public FASTCustomProperty {
public:
    FASTStringValue(FASTPropertyId id, const Imgo::StringBuffer& text, int maximumBytes, bool required);
    ~FASTStringValue() override;
};

class IMGO_API FASTIntValue : public Imgo::FormatCodecIntProperty, public FASTCustomProperty {
public:
    FASTIntValue(FASTPropertyId id, int value);
    ~FASTIntValue() override;
};

class IMGO_API FASTDoubleValue : public Imgo::FormatCodecDoubleProperty, public FASTCustomProperty {
public:
    FASTDoubleValue(FASTPropertyId id, double value, bool required);
    ~FASTDoubleValue() override;
};

// A set of value-less members, one per code, with the code's member selected.
class IMGO_API FASTCodeSet : public Imgo::FormatCodecExclusivePropertySetInterface, public FASTCustomProperty {
public:
    FASTCodeSet(FASTPropertyId id, unsigned int firstMemberId, int members, int selected);
    ~FASTCodeSet() override;
};

class IMGO_API FASTVoidProperty final : public Imgo::FormatCodecPropertyInterface, public FASTCustomProperty {
public:
    FASTVoidProperty(unsigned int nameId, unsigned int descriptionId);
    ~FASTVoidProperty() override;
    FASTVoidProperty* clone() const override;
};

#define FAST_PROPERTY_CLASS(Name, Base, Arg)                                  \
    class IMGO_API Name final : public Base {                                 \
    public:                                                                   \
        explicit Name(Arg value);                                             \
        ~Name() override;                                                     \
        Name* clone() const override;                                         \
    }

FAST_PROPERTY_CLASS(FASTBandType, FASTCodeSet, char);
FAST_PROPERTY_CLASS(FASTBandFilenameProperty, FASTStringValue, Imgo::StringBuffer&);
FAST_PROPERTY_CLASS(FASTReqId, FASTStringValue, const char*);
FAST_PROPERTY_CLASS(FASTLocationFirst, FASTStringValue, const char*);
FAST_PROPERTY_CLASS(FASTLookAngle, FASTDoubleValue, double);
FAST_PROPERTY_CLASS(FASTLocationLast, FASTStringValue, const char*);
FAST_PROPERTY_CLASS(FASTProductType, FASTCodeSet, int);
FAST_PROPERTY_CLASS(FASTProductSize, FASTCodeSet, int);
FAST_PROPERTY_CLASS(FASTTypeOfProcessing, FASTCodeSet, int);
FAST_PROPERTY_CLASS(FASTResampling, FASTCodeSet, int);
FAST_PROPERTY_CLASS(FASTBias, FASTDoubleValue, double);
FAST_PROPERTY_CLASS(FASTGain, FASTDoubleValue, double);
FAST_PROPERTY_CLASS(FASTMapProjectionType, FASTCodeSet, int);
FAST_PROPERTY_CLASS(FASTEllipsoid, FASTStringValue, const char*);
FAST_PROPERTY_CLASS(FASTDatum, FASTStringValue, const char*);
FAST_PROPERTY_CLASS(FASTZoneNum, FASTIntValue, int);
FAST_PROPERTY_CLASS(FASTCenterPixelNumber, FASTIntValue, int);
FAST_PROPERTY_CLASS(FASTCenterLineNumber, FASTIntValue, int);
FAST_PROPERTY_CLASS(FASTOffset, FASTIntValue, int);
FAST_PROPERTY_CLASS(FASTOrientationAngle, FASTDoubleValue, double);
FAST_PROPERTY_CLASS(FASTSunElevationAngle, FASTDoubleValue, double);
FAST_PROPERTY_CLASS(FASTSunAzimuthAngle, FASTDoubleValue, double);

#undef FAST_PROPERTY_CLASS

class IMGO_API FASTAcquisitionDateFirst final : public Imgo::FormatCodecDateProperty, public FASTCustomProperty {
public:
    FASTAcquisitionDateFirst(const int& year, const int& month, const int& day);
    ~FASTAcquisitionDateFirst() override;
    FASTAcquisitionDateFirst* clone() const override;
};

// The 15 projection parameters as the header writes them.
class IMGO_API FASTUSGSParams final : public Imgo::FormatCodecPropertyInterface, public FASTCustomProperty {
public:
    // Fifteen consecutive texts of 25 bytes each.
    explicit FASTUSGSParams(const char* parameters);
    ~FASTUSGSParams() override;
    FASTUSGSParams* clone() const override;
    // Text number index for 0 to 14, an empty text otherwise.
    const char* getUSGSParam(int index) const;

private:
    char parameters_[15][25];
};

class IMGO_API FASTSampleFormat final : public Imgo::FormatCodecSampleFormatProperty, public FASTCustomProperty {
public:
    FASTSampleFormat();
    ~FASTSampleFormat() override;
    FASTSampleFormat* clone() const override;
};

class IMGO_API FASTCorrelation final : public Imgo::FormatCodecGeoCorrelation, public FASTCustomProperty {
public:
    // The placement of frame n of a data set.
    FASTCorrelation(const FASTDataSet& dataSet, int frame);
    ~FASTCorrelation() override;
    FASTCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override { return true; }
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

private:
    Imgo::StringBuffer description_;
};

class FASTPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    ~FASTPropertySetIterator() override;
    void append(const Imgo::FormatCodecPropertyInterface& property) { appendProperty(&property); }
};

// The properties of accepted band frame of the data set, in the codec's order; null for a
// frame outside the accepted bands. The caller owns the set.
FASTPropertySetIterator* newFASTPropertySetIterator(const Imgo::FileSpecifier& bandFile, const FASTDataSet& set,
                                                    int frame);
