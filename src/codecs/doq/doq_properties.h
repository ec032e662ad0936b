// The DOQ property classes, the correlation pair, and the property set built from the
// keyword header.
#pragma once

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/data_stream.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/standard_properties.h"
#include "codecs/doq/doq_codec.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Marks every DOQ value property with its DOQ identifier.
class IMGO_API DoqProperty {
public:
    // Being polymorphic lets code that holds a codec property reach this second base with a
    // dynamic_cast and ask for the DOQ id.
    virtual ~DoqProperty();
    virtual DoqFormatCodec::DoqPropertyId getDoqPropertyId() const { return doqId_; }

protected:
    explicit DoqProperty(DoqFormatCodec::DoqPropertyId id) : doqId_(id) {}

private:
    // Fixed at construction; there is no setter, and clones take it over through the copy
    // constructor.
    DoqFormatCodec::DoqPropertyId doqId_;
};

// Name and description texts, usage Read, level ImageLevel, the required flag.
struct DoqPropertyTexts {
    // Number of a text resource, not the text itself. It also serves as the key by which
    // memberNamed finds a member of a set.
    unsigned int name;
    unsigned int description;
    bool required;
    // Set members normally use SetMember here; properties placed directly in the header's set have
    // an id of their own.
    DoqFormatCodec::DoqPropertyId id;
};

// As in the other value classes, one base holds the value and the other the DOQ id. A clone keeps
// both, which the sets rely on when they copy their members.
class IMGO_API DoqStringProperty final : public Imgo::FormatCodecStringProperty, public DoqProperty {
public:
    DoqStringProperty(const Imgo::StringBuffer& text, const DoqPropertyTexts& texts);
    DoqStringProperty* clone() const override;
};

class IMGO_API DoqIntProperty final : public Imgo::FormatCodecIntProperty, public DoqProperty {
public:
    DoqIntProperty(int value, const DoqPropertyTexts& texts);
    DoqIntProperty* clone() const override;
};

class IMGO_API DoqDoubleProperty final : public Imgo::FormatCodecDoubleProperty, public DoqProperty {
public:
    DoqDoubleProperty(double value, const DoqPropertyTexts& texts);
    DoqDoubleProperty* clone() const override;
};

class IMGO_API DoqDateProperty final : public Imgo::FormatCodecDateProperty, public DoqProperty {
public:
    // The day is part of this form; the one below leaves it out for values that have only a year
    // and a month.
    DoqDateProperty(int year, int month, int day, const DoqPropertyTexts& texts);
    DoqDateProperty(int year, int month, const DoqPropertyTexts& texts);
    DoqDateProperty* clone() const override;
};

// One corner of the quadrangle, as a latitude and a longitude in degrees, minutes and seconds.
class IMGO_API DoqInternalLatLong final : public Imgo::FormatCodecLatLonProperty, public DoqProperty {
public:
    DoqInternalLatLong(int latDegrees, unsigned latMinutes, double latSeconds, int lonDegrees, unsigned lonMinutes,
                       double lonSeconds, const DoqPropertyTexts& texts);
    DoqInternalLatLong* clone() const override;
};

// An x, y pair in the header's own coordinates, used for the origin and the corners of a datum.
class IMGO_API DoqCoordinatePair final : public Imgo::FormatCodecPointProperty, public DoqProperty {
public:
    DoqCoordinatePair(double x, double y, const DoqPropertyTexts& texts);
    DoqCoordinatePair* clone() const override;
};

// A DOQ set of members; the members are clones of what was appended.
class IMGO_API DoqPropertySet : public Imgo::FormatCodecInclusivePropertySetInterface, public DoqProperty {
protected:
    // Protected, so a set always comes from a derived class that decides its texts, its id and its
    // members.
    DoqPropertySet(const DoqPropertyTexts& texts);
    DoqPropertySet(const DoqPropertySet& other) = default;
    // Takes a reference so that constructors can pass temporaries; the argument need only live
    // until the call returns.
    void append(const Imgo::FormatCodecPropertyInterface& member) { appendProperty(&member); }
    // A copy of the last member named by resource nameId, or null.
    Imgo::FormatCodecPropertyInterface* memberNamed(unsigned int nameId) const;
};

// Name, optional quadrant, two corners and production date of the sheet. The accessors look
// members up by name and return copies that the caller deletes, or null.
class IMGO_API DoqQuadrangle final : public DoqPropertySet {
public:
    // Edges come as north, south, east, west, each as degrees, minutes and seconds, although the
    // members are stored as northwest and southeast corners.
    DoqQuadrangle(const Imgo::StringBuffer& name, const Imgo::StringBuffer& quadrant, const int& northDegrees,
                  const unsigned& northMinutes, const double& northSeconds, const int& southDegrees,
                  const unsigned& southMinutes, const double& southSeconds, const int& eastDegrees,
                  const unsigned& eastMinutes, const double& eastSeconds, const int& westDegrees,
                  const unsigned& westMinutes, const double& westSeconds, const int& year, const int& month,
                  const int& day);
    DoqQuadrangle* clone() const override;

    Imgo::FormatCodecStringProperty* quadrangleName() const;
    Imgo::FormatCodecStringProperty* quadrant() const;
    Imgo::FormatCodecLatLonProperty* northwestLatLon() const;
    Imgo::FormatCodecLatLonProperty* southeastLatLon() const;
    Imgo::FormatCodecDateProperty* productionDate() const;
};

class IMGO_API DoqStateList final : public DoqPropertySet {
public:
    // The array and its buffers are only read and remain the caller's; they may be freed once the
    // constructor returns.
    DoqStateList(Imgo::StringBuffer** states, int count);
    DoqStateList* clone() const override;
    int numStates() const;
    // A copy for the caller to delete, or null when index is outside 0 to numStates() - 1.
    Imgo::FormatCodecStringProperty* state(int index) const;
};

class IMGO_API DoqNationList final : public DoqPropertySet {
public:
    DoqNationList(Imgo::StringBuffer** nations, int count);
    DoqNationList* clone() const override;
    int numNations() const;
    // Has the same ownership and range rules as DoqStateList::state.
    Imgo::FormatCodecStringProperty* nation(int index) const;
};

// Holds everything the primary and secondary datum have in common. Each accessor returns a new
// copy, so repeated calls give separate objects that must each be deleted.
class IMGO_API DoqDatum : public DoqPropertySet {
public:
    Imgo::FormatCodecStringProperty* horizontalDatum() const;
    Imgo::FormatCodecPointProperty* origin() const;
    Imgo::FormatCodecPointProperty* NWCorner() const;
    Imgo::FormatCodecPointProperty* NECorner() const;
    Imgo::FormatCodecPointProperty* SECorner() const;
    Imgo::FormatCodecPointProperty* SWCorner() const;

protected:
    DoqDatum(const Imgo::StringBuffer& datumText, const double& originX, const double& originY, const double& nwX,
             const double& nwY, const double& neX, const double& neY, const double& seX, const double& seY,
             const double& swX, const double& swY, const DoqPropertyTexts& texts);
};

// The primary (id 2) or secondary (id 3) datum of a header.
class IMGO_API DoqInternalDatum final : public DoqDatum {
public:
    // values are x, y pairs: the origin, then the northwest, northeast, southeast and southwest
    // corners. The array reference makes the compiler reject any length but 10.
    DoqInternalDatum(bool secondary, const Imgo::StringBuffer& datumText, const double (&values)[10]);
    DoqInternalDatum* clone() const override;
};

// One entry of the source image list; it has no accessors of its own, and DoqImageIdList reads its
// members.
class IMGO_API DoqImageId final : public DoqPropertySet {
public:
    DoqImageId(const Imgo::StringBuffer& id, int year, int month, int day);
    DoqImageId* clone() const override;
};

class IMGO_API DoqImageIdList : public DoqPropertySet {
public:
    int numImages() const;
    // Reads the string inside entry index, not the entry itself. The copy is the caller's; a bad
    // index gives null.
    Imgo::FormatCodecStringProperty* imageId(int index) const;
    Imgo::FormatCodecDateProperty* imageDate(int index) const;

protected:
    // Leaves the list empty; the derived class fills it in its constructor body.
    DoqImageIdList();
};

class IMGO_API DoqInternalImageIdList final : public DoqImageIdList {
public:
    // max(idCount, dateCount) entries; a missing trailing id or date repeats the last.
    DoqInternalImageIdList(Imgo::StringBuffer** ids, int idCount, const int* dates, int dateCount);
    DoqInternalImageIdList* clone() const override;
};

// A correlation that can also carry a coordinate system description, which stays absent until it
// is set.
class IMGO_API DoqCorrelation final : public Imgo::FormatCodecCorrelation {
public:
    DoqCorrelation();
    DoqCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override { return hasDescription_; }
    void getCoordinateSystemDescription(Imgo::StringBuffer& text) const override;
    // Copies the text and makes hasCoordinateSystemDescription() true from then on; nothing here
    // resets it.
    void setCoordinateSystemDescription(const Imgo::StringBuffer& text);

private:
    Imgo::StringBuffer description_;
    // Separate from the text, so that a description never set can be told from one that is empty.
    bool hasDescription_ = false;
};

// Holds several placements of the same image; newDoqPropertySet puts the primary one first and the
// secondary one after it.
class IMGO_API DoqCorrelationSet final : public Imgo::FormatCodecCorrelationSet {
public:
    DoqCorrelationSet();
    DoqCorrelationSet* clone() const override;
    // Accepts only DoqCorrelation, which keeps other kinds of property out of the set through this
    // call.
    void append(const DoqCorrelation& correlation) { appendProperty(&correlation); }
};

// Adds nothing to its base; it only gives the header's set a DOQ type of its own.
class DoqPropertySetIterator final : public Imgo::GridCodec::PropertySet {};

// The DOQ properties of the header on stream (empty without one); the caller owns it.
DoqPropertySetIterator* newDoqPropertySet(Imgo::SeekableDataStreamInterface* stream);
