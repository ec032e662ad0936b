// The DEM codec's properties: the framework's property classes joined with DemProperty,
// which carries the DEM property id, and DemCorrelation, the placement of record A.
#pragma once

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class DEMDataSet;

class IMGO_API DemProperty {
public:
    using DemPropertyId = int;

    explicit DemProperty(DemPropertyId id) : demId_(id) {}
    virtual ~DemProperty();
    virtual DemPropertyId getDemPropertyId() const;

private:
    DemPropertyId demId_;
};

// A value-less member of an exclusive set.
class IMGO_API DemVoidProperty : public Imgo::FormatCodecPropertyInterface, public DemProperty {
public:
    DemVoidProperty(DemPropertyId id, unsigned nameId, unsigned descriptionId, bool required);
    DemVoidProperty* clone() const override;
};

class IMGO_API DemStringProperty : public Imgo::FormatCodecStringProperty, public DemProperty {
public:
    DemStringProperty(DemPropertyId id, const Imgo::StringBuffer& text, int maximumBytes, bool required);
    DemStringProperty* clone() const override;
};

class IMGO_API DemIntProperty : public Imgo::FormatCodecIntProperty, public DemProperty {
public:
    DemIntProperty(DemPropertyId id, int minimum, int maximum, int value, bool required);
    DemIntProperty* clone() const override;
};

class IMGO_API DemDoubleProperty : public Imgo::FormatCodecDoubleProperty, public DemProperty {
public:
    DemDoubleProperty(DemPropertyId id, double value, bool required);
    DemDoubleProperty* clone() const override;
};

class IMGO_API DemBooleanProperty : public Imgo::FormatCodecBooleanProperty, public DemProperty {
public:
    DemBooleanProperty(DemPropertyId id, bool value, bool required);
    DemBooleanProperty* clone() const override;
};

class IMGO_API DemDateProperty : public Imgo::FormatCodecDateProperty, public DemProperty {
public:
    DemDateProperty(DemPropertyId id, int year, bool required);
    DemDateProperty* clone() const override;
};

class IMGO_API DemPointProperty : public Imgo::FormatCodecPointProperty, public DemProperty {
public:
    DemPointProperty(DemPropertyId id, double x, double y, bool required);
    DemPointProperty* clone() const override;
};

class IMGO_API DemLatLonProperty : public Imgo::FormatCodecLatLonProperty, public DemProperty {
public:
    DemLatLonProperty(DemPropertyId id, bool required);
    DemLatLonProperty* clone() const override;
};

// An exclusive set whose members are DemVoidProperty entries named by resource ids.
class IMGO_API DemExclusivePropertySet : public Imgo::FormatCodecExclusivePropertySetInterface, public DemProperty {
public:
    DemExclusivePropertySet(DemPropertyId id, bool required, const unsigned* entryNameIds, int numEntries,
                            unsigned entryDescriptionId, int selectedIndex);
    DemExclusivePropertySet* clone() const override;
};

// Void elevations (the bit pattern of FLT_MAX) are transparent.
class IMGO_API DemTransparency : public Imgo::FormatCodecTransparency, public DemProperty {
public:
    DemTransparency();
    DemTransparency* clone() const override;
};

// Index or gray 0 (void) is transparent in the rendered frames.
class IMGO_API DemVizTransparency : public Imgo::FormatCodecTransparency, public DemProperty {
public:
    explicit DemVizTransparency(Model model);
    DemVizTransparency* clone() const override;
};

class IMGO_API DemVoidData : public Imgo::FormatCodecVoidDataProperty, public DemProperty {
public:
    DemVoidData();
    DemVoidData* clone() const override;
    // Elevations are floats: only type 3 is accepted, and it changes nothing.
    bool setDataType(DataType type) override;
};

class IMGO_API DemSampleFormat : public Imgo::FormatCodecSampleFormatProperty, public DemProperty {
public:
    explicit DemSampleFormat(SampleFormat format);
    DemSampleFormat* clone() const override;
};

class IMGO_API DemAssociation : public Imgo::FormatCodecAssociation, public DemProperty {
public:
    DemAssociation();
    DemAssociation* clone() const override;
};

// The placement of the grid from record A, with the coordinate-system description.
class IMGO_API DemCorrelation : public Imgo::FormatCodecGeoCorrelation, public DemProperty {
public:
    DemCorrelation();
    DemCorrelation(const DemCorrelation& other);
    DemCorrelation& operator=(const DemCorrelation&) = delete;
    DemCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

    // A new correlation owned by the caller; null when memory runs out.
    static DemCorrelation* createCorrelation(DEMDataSet& dataSet);
    static double conversionValueFromUSSurveyFootToMeters();

private:
    Imgo::StringBuffer coordinateSystem_;
};

class IMGO_API DemPropertySetIterator : public Imgo::FormatCodecPropertySetIterator {
public:
    DemPropertySetIterator();
    DemPropertySetIterator(const DemPropertySetIterator& other);

    friend DemPropertySetIterator* newDemFramePropertySet(DEMDataSet* dataSet, int frameIndex);
    friend DemPropertySetIterator* newDemTemplatePropertySet();
};

// The properties of a frame of the file, in the codec's order (empty without a data set).
DemPropertySetIterator* newDemFramePropertySet(DEMDataSet* dataSet, int frameIndex);
// What the writer offers to be set.
DemPropertySetIterator* newDemTemplatePropertySet();

// The resource id of a DEM property's name (ids 1 to 31; 0 for any other id).
unsigned demPropertyNameId(int demId);
