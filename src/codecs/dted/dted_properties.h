// The DTED codec's properties: the framework's property classes joined with DtedProperty,
// which carries the DTED property id, and DtedCorrelation, the cell's placement in degrees.
#pragma once

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// A forward declaration is enough because this header only passes pointers to the data set.
class DTEDDataSet;

// A second base beside the framework class. It is polymorphic, so code holding a framework
// property can reach the DTED id with a dynamic_cast.
class IMGO_API DtedProperty {
public:
    // The values index the table of text ids in the source file. A new id needs a table entry at
    // the same position, a larger array and a higher upper bound in textsOf, or its texts come
    // back as 0.
    enum DtedPropertyId : int {
        MultipleAccuracy = 1,
        SecurityClassification = 2,
        SeriesDesignator = 3,
        DataEdition = 4,
        MatchMergeVersion = 5,
        MaintenanceDate = 6,
        MatchMergeDate = 7,
        MaintenanceCode = 8,
        ProducerCode = 9,
        ProductSpecification = 10,
        ProductAmendment = 11,
        ProductChange = 12,
        ProductSpecificationDate = 13,
        CompilationDate = 14,
        // Origin precedes the corners here, but follows them in the property set.
        Origin = 15,
        SouthWestCorner = 16,
        NorthWestCorner = 17,
        NorthEastCorner = 18,
        SouthEastCorner = 19,
        HorizontalUnits = 20,
        VerticalUnits = 21,
        Resolution = 22,
        VerticalResolution = 23,
        Orientation = 24,
        LongitudeLines = 25,
        LatitudeLines = 26,
        FullCell = 27,
        PartialCellIndicator = 28,
        AbsoluteHorizontalAccuracy = 29,
        AbsoluteVerticalAccuracy = 30,
        RelativeHorizontalAccuracy = 31,
        RelativeVerticalAccuracy = 32,
        MultipleOutlines = 33,
        OutlineFlag = 34,
        VerticalDatum = 35,
        HorizontalDatum = 36,
        // Shared by all options of the exclusive sets; it has no texts in the table.
        Option = 37,
        TransparencyId = 38,
        CorrelationId = 39,
        SampleFormatId = 40,
        VoidDataId = 41,
    };

    explicit DtedProperty(DtedPropertyId id) : dtedId_(id) {}
    virtual ~DtedProperty();
    virtual DtedPropertyId getDtedPropertyId() const;

private:
    // Set once by the constructor and copied by clone, with no setter.
    DtedPropertyId dtedId_;
};

// The name and description resource ids of a DTED property id (0 and 0 outside 1 to 41).
unsigned int dtedPropertyNameId(int id);
// Returns 0 for Option as well, although 37 lies within the range.
unsigned int dtedPropertyDescriptionId(int id);

// The text must be a non-null, zero-terminated string, since its length is measured.
class IMGO_API DtedStringProperty : public Imgo::FormatCodecStringProperty, public DtedProperty {
public:
    DtedStringProperty(DtedPropertyId id, const char* text, bool required);
    ~DtedStringProperty() override;
    DtedStringProperty* clone() const override;
};

// Also carries codes, such as the partial cell indicator and the outline flag, not only measures
// and counts.
class IMGO_API DtedIntProperty : public Imgo::FormatCodecIntProperty, public DtedProperty {
public:
    DtedIntProperty(DtedPropertyId id, int value, bool required);
    ~DtedIntProperty() override;
    DtedIntProperty* clone() const override;
};

// Holds values already converted to their reported unit; the orientation, for example, is divided
// by 3600 before it gets here.
class IMGO_API DtedDoubleProperty : public Imgo::FormatCodecDoubleProperty, public DtedProperty {
public:
    DtedDoubleProperty(DtedPropertyId id, double value, bool required);
    ~DtedDoubleProperty() override;
    DtedDoubleProperty* clone() const override;
};

class IMGO_API DtedBooleanProperty : public Imgo::FormatCodecBooleanProperty, public DtedProperty {
public:
    DtedBooleanProperty(DtedPropertyId id, bool value, bool required);
    ~DtedBooleanProperty() override;
    DtedBooleanProperty* clone() const override;
};

// Day 0 stands for a month without a day; month 0 with day -1 stands for a year alone. Readers
// must expect these values and not treat each date as a full calendar day.
class IMGO_API DtedDateProperty : public Imgo::FormatCodecDateProperty, public DtedProperty {
public:
    DtedDateProperty(DtedPropertyId id, int year, int month, int day, bool required);
    ~DtedDateProperty() override;
    DtedDateProperty* clone() const override;
};

// Starts without a position from its creator, who sets latitude and longitude afterwards.
class IMGO_API DtedLatLonProperty : public Imgo::FormatCodecLatLonProperty, public DtedProperty {
public:
    DtedLatLonProperty(DtedPropertyId id, bool required);
    ~DtedLatLonProperty() override;
    DtedLatLonProperty* clone() const override;
};

// Used for the post spacing, with the longitude interval as x and the latitude interval as y, both
// in arc-seconds.
class IMGO_API DtedPointProperty : public Imgo::FormatCodecPointProperty, public DtedProperty {
public:
    DtedPointProperty(DtedPropertyId id, double x, double y, bool required);
    ~DtedPointProperty() override;
    DtedPointProperty* clone() const override;
};

// A value-less option of an exclusive set.
class IMGO_API DtedVoidProperty : public Imgo::FormatCodecPropertyInterface, public DtedProperty {
public:
    DtedVoidProperty(unsigned int nameId, unsigned int descriptionId, bool required);
    ~DtedVoidProperty() override;
    DtedVoidProperty* clone() const override;
};

// Builds one DtedVoidProperty for each name id and then selects one of them by index. The id array
// is only read during construction.
class IMGO_API DtedExclusivePropertySet : public Imgo::FormatCodecExclusivePropertySetInterface, public DtedProperty {
public:
    DtedExclusivePropertySet(DtedPropertyId id, const unsigned int* optionNameIds, int numOptions,
                             unsigned int optionDescriptionId, int selectedIndex, bool required);
    ~DtedExclusivePropertySet() override;
    DtedExclusivePropertySet* clone() const override;
};

// -32767 (void posts) is the key colour.
class IMGO_API DtedTransparency : public Imgo::FormatCodecTransparency, public DtedProperty {
public:
    DtedTransparency();
    ~DtedTransparency() override;
    DtedTransparency* clone() const override;
};

// Reports the same -32767 as DtedTransparency, here as a signed short instead of a key colour.
class IMGO_API DtedVoidData : public Imgo::FormatCodecVoidDataProperty, public DtedProperty {
public:
    DtedVoidData();
    ~DtedVoidData() override;
    DtedVoidData* clone() const override;
};

// Says that posts are signed integers, which is why -32767 can serve as a post value.
class IMGO_API DtedSampleFormat : public Imgo::FormatCodecSampleFormatProperty, public DtedProperty {
public:
    DtedSampleFormat();
    ~DtedSampleFormat() override;
    DtedSampleFormat* clone() const override;
};

// A default-constructed object has units and pixel type but no placement; createCorrelation
// supplies the rest from a cell's header.
class IMGO_API DtedCorrelation : public Imgo::FormatCodecGeoCorrelation, public DtedProperty {
public:
    DtedCorrelation();
    ~DtedCorrelation() override;
    DtedCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    // Copies the stored text without looking at hasDescription_, so callers ask
    // hasCoordinateSystemDescription first.
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

    // A new correlation owned by the caller; null for no data set or when memory runs out.
    static DtedCorrelation* createCorrelation(const DTEDDataSet* dataSet);

private:
    // Written by createCorrelation, the static member that has access to it, and copied by clone.
    Imgo::StringBuffer description_;
    // Turns true once createCorrelation has filled description_, for known and unknown datums
    // alike.
    bool hasDescription_ = false;
};

// Adds nothing to the general property set; it gives the DTED set a type of its own.
class DtedPropertySetIterator : public Imgo::GridCodec::PropertySet {};

// The properties of a cell in the codec's order (empty without a valid data set); the
// caller owns the set.
DtedPropertySetIterator* newDtedPropertySet(const DTEDDataSet* dataSet);
