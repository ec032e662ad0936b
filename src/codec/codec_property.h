// The typed property model of the codecs: the abstract property, the integer, double,
// string, boolean and date bases, inclusive and exclusive member sets, and property sets.
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// One fact a codec reports about a file or accepts for writing. Properties are
// polymorphic values: they are copied only through clone(), and containers own clones.
class IMGO_API FormatCodecPropertyInterface {
public:
    enum PropertyIdentifier : int {
        Custom = 0,  // a codec's own property
        Compression = 2,
        Density = 3,
        DataOrganization = 4,
        Association = 5,
        Transparency = 6,
        Correlation = 7,
        Color = 8,
        MultispectralReferenceName = 9,
        MultispectralBandName = 10,
        MultispectralBucket = 11,
        LatLon = 12,
        Point = 13,
        SampleFormat = 14,
        VoidData = 15,
        CorrelationSet = 16,
        ChannelOrder = 17,
    };

    enum PropertyDataType : int {
        Unspecified = 0,
        NoValue = 1,  // carries nothing but its name
        Boolean = 2,
        Int = 3,
        Double = 4,
        String = 5,
        InclusiveSet = 6,
        ExclusiveSet = 7,
        Date = 8,
        Structured = 9,  // a class with its own accessors
    };

    enum PropertyUsage : int {
        UsageNotSet = -1,
        Read = 1,
        ReadWrite = 2,
        Write = 3,
    };

    enum PropertyLevel : int {
        LevelNotSet = -1,
        ImageLevel = 1,
        GroupLevel = 2,
        FileLevel = 3,
    };

    virtual ~FormatCodecPropertyInterface();
    // A new copy of the most derived class, owned by the caller.
    virtual FormatCodecPropertyInterface* clone() const = 0;
    virtual PropertyIdentifier getIdentifier() const;
    virtual PropertyDataType getDataType() const;
    virtual bool isRequired() const;
    virtual bool isContextSensitive() const;
    virtual const StringBuffer& getDescription() const;
    virtual const StringBuffer& getName() const;
    virtual PropertyUsage getUsage() const;
    virtual PropertyLevel getLevel() const;

    // Resource ids the name and description were loaded from (0: none).
    unsigned int nameResourceId() const { return nameId_; }
    unsigned int descriptionResourceId() const { return descriptionId_; }

protected:
    FormatCodecPropertyInterface();
    FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other);
    FormatCodecPropertyInterface& operator=(const FormatCodecPropertyInterface& other);

    void setIdentifier(PropertyIdentifier identifier) { identifier_ = identifier; }
    void setPropertyDataType(PropertyDataType type) { dataType_ = type; }
    void setRequired(bool required) { required_ = required; }
    void setContextSensitive(bool sensitive) { contextSensitive_ = sensitive; }
    void setName(const StringBuffer& name) { name_ = name; }
    void setDescription(const StringBuffer& description) { description_ = description; }
    void setUsage(PropertyUsage usage) { usage_ = usage; }
    void setLevel(PropertyLevel level) { level_ = level; }
    // Loads the name and the description from the resource texts and keeps their ids.
    void loadTexts(unsigned int nameId, unsigned int descriptionId);

private:
    PropertyIdentifier identifier_ = Custom;
    PropertyDataType dataType_ = Unspecified;
    bool required_ = false;
    bool contextSensitive_ = false;
    StringBuffer name_;
    StringBuffer description_;
    PropertyUsage usage_ = UsageNotSet;
    PropertyLevel level_ = LevelNotSet;
    unsigned int nameId_ = 0;
    unsigned int descriptionId_ = 0;
};

// The typed bases set their data type and image level; identifier, usage and texts
// are the codec subclass's to set.

class IMGO_API FormatCodecIntProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecIntProperty(int minimum, int maximum, int defaultValue);
    FormatCodecIntProperty* clone() const override;
    virtual bool getDefaultValue(int& value) const;
    virtual int getValue() const;
    // Accepts minimum <= value <= maximum; otherwise false and the value is kept.
    virtual bool setValue(int value);
    virtual bool getPropertyLimits(int& minimum, int& maximum) const;

private:
    int value_;
    int default_;
    int maximum_;
    int minimum_;
};

class IMGO_API FormatCodecDoubleProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecDoubleProperty(const double& minimum, const double& maximum, const double& defaultValue);
    FormatCodecDoubleProperty* clone() const override;
    virtual bool getDefaultValue(double& value) const;
    // Accepts minimum <= value <= maximum (so never a NaN); otherwise false and the value is kept.
    virtual bool setValue(const double& value);
    virtual bool getValue(double& value) const;
    virtual bool getPropertyLimits(double& minimum, double& maximum) const;

private:
    double default_;
    double maximum_;
    double minimum_;
    double value_;
};

class IMGO_API FormatCodecStringProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecStringProperty(const StringBuffer& defaultValue, int maximumBytes);
    FormatCodecStringProperty* clone() const override;
    virtual bool getDefaultValue(StringBuffer& value) const;
    virtual bool getValue(StringBuffer& value) const;
    // Stores a copy of any length (the maximum is advice for the format's writer);
    // answers whether the stored text holds any character.
    virtual bool setValue(const StringBuffer& value);
    virtual int maximumStringBytes() const;
    virtual int getStringType() const;

private:
    StringBuffer default_;
    StringBuffer value_;
    int maximumBytes_;
    int stringType_ = 0;
};

class IMGO_API FormatCodecBooleanProperty : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecBooleanProperty(bool defaultValue);
    FormatCodecBooleanProperty* clone() const override;
    bool getDefaultValue(bool& value) const;
    bool getValue(bool& value) const;
    bool setValue(bool value);

private:
    bool default_;
    bool value_;
};

class IMGO_API FormatCodecDateProperty : public FormatCodecPropertyInterface {
public:
    enum DateType : int {
        YearMonthDay = 0,
        YearMonth = 1,
        YearOnly = 2,
    };

    // Month below 1 with day below 1 makes a year-only date, day 0 a year-and-month date.
    FormatCodecDateProperty(const int& year, const int& month, const int& day);
    // Month below 1 makes a year-only date; the day is -1.
    FormatCodecDateProperty(const int& year, const int& month);
    // Month and day are -1.
    explicit FormatCodecDateProperty(const int& year);
    FormatCodecDateProperty* clone() const override;

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    DateType dateType() const { return dateType_; }
    bool hasMonth() const { return dateType_ < YearOnly; }
    bool hasDay() const { return dateType_ == YearMonthDay; }

private:
    DateType dateType_;
    int year_;
    int month_;
    int day_;
};

// A property whose value is a group of member properties, all of which apply.
// The set owns clones of its members; every set is a codec's subclass.
class IMGO_API FormatCodecInclusivePropertySetInterface : public FormatCodecPropertyInterface {
public:
    ~FormatCodecInclusivePropertySetInterface() override;
    virtual int getNumProperties() const;
    // The member itself, still owned by the set; null outside 0 to count - 1.
    virtual FormatCodecPropertyInterface* getProperty(int index) const;

protected:
    FormatCodecInclusivePropertySetInterface();
    explicit FormatCodecInclusivePropertySetInterface(int capacity);
    FormatCodecInclusivePropertySetInterface(const FormatCodecInclusivePropertySetInterface& other);
    FormatCodecInclusivePropertySetInterface& operator=(const FormatCodecInclusivePropertySetInterface&) = delete;

    // Stores a clone (null is ignored), growing the array by at least 10 entries when full.
    void appendProperty(const FormatCodecPropertyInterface* property);
    // Replaces the member at index with a clone, or appends when index is the count and
    // there is room; anything else is ignored. Never grows the array.
    void setProperty(int index, const FormatCodecPropertyInterface* property);
    int capacity() const { return capacity_; }

private:
    FormatCodecPropertyInterface** members_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

// A group of members of which one is chosen: the selected index names it.
class IMGO_API FormatCodecExclusivePropertySetInterface : public FormatCodecInclusivePropertySetInterface {
public:
    virtual int getDefaultPropertyIndex() const;
    virtual int getSelectedIndex() const;
    // Stored unchecked; readers take the member with getProperty, which answers null
    // for an index that is not a member.
    virtual void setSelectedIndex(int index);

protected:
    FormatCodecExclusivePropertySetInterface();
    explicit FormatCodecExclusivePropertySetInterface(int capacity);
    FormatCodecExclusivePropertySetInterface(const FormatCodecExclusivePropertySetInterface& other);

    void setDefaultPropertyIndex(int index) { defaultIndex_ = index; }

private:
    int defaultIndex_ = 0;
    int selectedIndex_ = 0;
};

// The properties of a frame, read with a cursor: start; while !endOfList: openProperty,
// use it (still owned by the set), closeProperty, step; then delete the set, which deletes
// every property in it. Each codec derives its own set and fills it in its constructor.
class IMGO_API FormatCodecPropertySetIterator {
public:
    virtual ~FormatCodecPropertySetIterator();
    virtual void start();
    virtual void step();
    virtual bool endOfList() const;
    virtual int numProperties() const;
    // The first held property with that identifier, or null; the cursor does not move.
    virtual FormatCodecPropertyInterface* openProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const;
    // The property at the cursor, or null at the end.
    virtual FormatCodecPropertyInterface* openProperty() const;
    virtual void closeProperty();

protected:
    FormatCodecPropertySetIterator();
    explicit FormatCodecPropertySetIterator(int capacity);
    // Same count and capacity, every held property cloned, cursor at the start.
    FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other);
    FormatCodecPropertySetIterator& operator=(const FormatCodecPropertySetIterator&) = delete;

    void appendProperty(const FormatCodecPropertyInterface* property);
    void setProperty(int index, const FormatCodecPropertyInterface* property);
    int capacity() const { return capacity_; }

private:
    FormatCodecPropertyInterface** properties_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int cursor_ = 0;
};

}  // namespace Imgo
