// The property model: field handling of the abstract property, the typed bases' value
// rules, and the owned, growable pointer arrays behind member sets and property sets.
#include "codec/codec_property.h"

#include <algorithm>
#include <climits>
#include <new>

#include "codec/property_texts.h"

namespace Imgo {

namespace {

using Property = FormatCodecPropertyInterface;

// The trailing parentheses in the new expression set every slot to null. The helpers below depend
// on that: slots from count up to capacity are null, so deleting one does nothing.
Property** newEmptyArray(int capacity)
{
    // A zero or negative capacity yields a null array; the first append then allocates one.
    if (capacity <= 0)
        return nullptr;
    return new Property* [static_cast<size_t>(capacity)]();
}

// Releases the properties and then the array that held them. Only the first count slots are
// visited, since those beyond hold nothing; a null array with count 0 passes through harmlessly.
void deleteArray(Property** array, int count)
{
    for (int i = 0; i < count; ++i)
        delete array[i];
    delete[] array;
}

// A deep copy of another container's array; on a failed clone nothing is left behind.
Property** cloneArray(Property* const* source, int count, int capacity)
{
    // Allocated before the try block: if this throws, there is nothing to clean up yet.
    Property** array = newEmptyArray(capacity);
    try {
        for (int i = 0; i < count; ++i)
            if (source[i] != nullptr)
                array[i] = source[i]->clone();
    } catch (...) {
        // Covering the full count is correct even after a partial copy. If the clone for slot 3 of
        // 5 throws, slots 0 to 2 are deleted and slots 3 and 4 are still null.
        deleteArray(array, count);
        throw;
    }
    // The array has the source's capacity and not just its count, because the copy constructors
    // take over capacity_ unchanged.
    return array;
}

// Stores a clone, so the caller keeps ownership of its argument, and a null argument is ignored.
// The array, count and capacity are references because growing replaces the container's own
// fields.
void appendTo(Property**& array, int& count, int& capacity, const Property* property)
{
    if (property == nullptr)
        return;
    if (count >= capacity) {
        // Grow by at least ten entries; the old array goes only once the new one holds
        // every pointer, so a failed allocation leaves the container as it was.
        if (capacity > INT_MAX - 10)
            throw std::bad_alloc();
        // An empty container of capacity 0 grows to 10, a full one of 10 grows to 20. While count
        // does not exceed capacity the first operand decides; the second guarantees room for the
        // new entry in any case.
        const int grown = std::max(capacity + 10, count + 1);
        Property** larger = newEmptyArray(grown);
        std::copy(array, array + count, larger);
        // Frees the pointer array alone. The properties now belong to the larger array, so
        // deleteArray here would destroy them.
        delete[] array;
        array = larger;
        capacity = grown;
    }
    // The count goes up only after the clone succeeded. If clone throws, the slot stays null and
    // the container still reports its former entries, perhaps with more capacity.
    array[count] = property->clone();
    ++count;
}

// Replaces an entry, or appends when index equals count, but never grows the array. With count 3
// and capacity 10, index 3 stores a fourth entry; with capacity 3 the same call is silently
// ignored, as are null properties and indexes outside 0 to count.
void replaceIn(Property** array, int& count, int capacity, int index, const Property* property)
{
    if (property == nullptr || index < 0 || index > count || index >= capacity)
        return;
    // Cloning comes before the delete so that a failed clone leaves the old entry in place, and so
    // that passing the very property stored in this slot works.
    Property* copy = property->clone();
    delete array[index];
    array[index] = copy;
    if (index == count)
        ++count;
}

}  // namespace

// ---- FormatCodecPropertyInterface

FormatCodecPropertyInterface::FormatCodecPropertyInterface() = default;
// Copies the fields only; the set class below adds the cloning of its members in its own copy
// constructor.
FormatCodecPropertyInterface::FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other) = default;
FormatCodecPropertyInterface& FormatCodecPropertyInterface::operator=(const FormatCodecPropertyInterface& other) = default;
FormatCodecPropertyInterface::~FormatCodecPropertyInterface() = default;

FormatCodecPropertyInterface::PropertyIdentifier FormatCodecPropertyInterface::getIdentifier() const
{
    return identifier_;
}

FormatCodecPropertyInterface::PropertyDataType FormatCodecPropertyInterface::getDataType() const
{
    return dataType_;
}

bool FormatCodecPropertyInterface::isRequired() const { return required_; }
bool FormatCodecPropertyInterface::isContextSensitive() const { return contextSensitive_; }
// This and getName return references into the property, so they last only as long as it does, and
// a later loadTexts changes what they refer to.
const StringBuffer& FormatCodecPropertyInterface::getDescription() const { return description_; }
const StringBuffer& FormatCodecPropertyInterface::getName() const { return name_; }
FormatCodecPropertyInterface::PropertyUsage FormatCodecPropertyInterface::getUsage() const { return usage_; }
FormatCodecPropertyInterface::PropertyLevel FormatCodecPropertyInterface::getLevel() const { return level_; }

// Remembers both ids and fetches the texts at once, so the getters answer stored strings and do no
// lookup.
void FormatCodecPropertyInterface::loadTexts(unsigned int nameId, unsigned int descriptionId)
{
    nameId_ = nameId;
    descriptionId_ = descriptionId;
    loadPropertyText(nameId, name_);
    loadPropertyText(descriptionId, description_);
}

// ---- FormatCodecIntProperty

FormatCodecIntProperty::FormatCodecIntProperty(int minimum, int maximum, int defaultValue)
    : value_(defaultValue), default_(defaultValue), maximum_(maximum), minimum_(minimum)
{
    // The typed constructors each record their own data type tag, which getDataType later reports.
    // The default is stored as given, so keeping it between minimum and maximum is up to the
    // caller.
    setPropertyDataType(Int);
    setLevel(ImageLevel);
}

// The copy includes the current value, not just the default. The caller owns the result; the
// containers below rely on this to hold independent copies.
FormatCodecIntProperty* FormatCodecIntProperty::clone() const { return new FormatCodecIntProperty(*this); }

bool FormatCodecIntProperty::getDefaultValue(int& value) const
{
    value = default_;
    return true;
}

int FormatCodecIntProperty::getValue() const { return value_; }

// Both limits are allowed values. With limits 1 and 100, 100 is stored, while 101 returns false
// and leaves the previous value.
bool FormatCodecIntProperty::setValue(int value)
{
    if (value < minimum_ || value > maximum_)
        return false;
    value_ = value;
    return true;
}

bool FormatCodecIntProperty::getPropertyLimits(int& minimum, int& maximum) const
{
    minimum = minimum_;
    maximum = maximum_;
    return true;
}

// ---- FormatCodecDoubleProperty

FormatCodecDoubleProperty::FormatCodecDoubleProperty(const double& minimum, const double& maximum,
                                                     const double& defaultValue)
    : default_(defaultValue), maximum_(maximum), minimum_(minimum), value_(defaultValue)
{
    setPropertyDataType(Double);
    setLevel(ImageLevel);
}

FormatCodecDoubleProperty* FormatCodecDoubleProperty::clone() const { return new FormatCodecDoubleProperty(*this); }

bool FormatCodecDoubleProperty::getDefaultValue(double& value) const
{
    value = default_;
    return true;
}

// The limits are inclusive and a refused value leaves the old one in place.
bool FormatCodecDoubleProperty::setValue(const double& value)
{
    // Written as two "inside" tests so that a NaN fails both and is refused.
    if (!(minimum_ <= value && value <= maximum_))
        return false;
    value_ = value;
    return true;
}

bool FormatCodecDoubleProperty::getValue(double& value) const
{
    value = value_;
    return true;
}

bool FormatCodecDoubleProperty::getPropertyLimits(double& minimum, double& maximum) const
{
    minimum = minimum_;
    maximum = maximum_;
    return true;
}

// ---- FormatCodecStringProperty

FormatCodecStringProperty::FormatCodecStringProperty(const StringBuffer& defaultValue, int maximumBytes)
    : default_(defaultValue), value_(defaultValue), maximumBytes_(maximumBytes)
{
    setPropertyDataType(String);
    setLevel(ImageLevel);
}

FormatCodecStringProperty* FormatCodecStringProperty::clone() const { return new FormatCodecStringProperty(*this); }

bool FormatCodecStringProperty::getDefaultValue(StringBuffer& value) const
{
    value = default_;
    return true;
}

bool FormatCodecStringProperty::getValue(StringBuffer& value) const
{
    value = value_;
    return true;
}

// Unlike the numeric setters, this one assigns first and judges afterwards, so a false result does
// not mean that the old text was kept.
bool FormatCodecStringProperty::setValue(const StringBuffer& value)
{
    value_ = value;
    return !value_.isZero();
}

// Reports the limit given to the constructor. setValue does not consult it, so a caller bound by
// the limit has to measure its text itself.
int FormatCodecStringProperty::maximumStringBytes() const { return maximumBytes_; }
int FormatCodecStringProperty::getStringType() const { return stringType_; }

// ---- FormatCodecBooleanProperty

FormatCodecBooleanProperty::FormatCodecBooleanProperty(bool defaultValue)
    : default_(defaultValue), value_(defaultValue)
{
    setPropertyDataType(Boolean);
    setLevel(ImageLevel);
}

FormatCodecBooleanProperty* FormatCodecBooleanProperty::clone() const { return new FormatCodecBooleanProperty(*this); }

bool FormatCodecBooleanProperty::getDefaultValue(bool& value) const
{
    value = default_;
    return true;
}

bool FormatCodecBooleanProperty::getValue(bool& value) const
{
    value = value_;
    return true;
}

bool FormatCodecBooleanProperty::setValue(bool value)
{
    value_ = value;
    return true;
}

// ---- FormatCodecDateProperty

FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month, const int& day)
    : dateType_(YearMonthDay), year_(year), month_(month), day_(day)
{
    setPropertyDataType(Date);
    setLevel(ImageLevel);
    // The date starts as a full one and is narrowed here: 1999, 0, 0 becomes YearOnly, 1999, 5, 0
    // becomes YearMonth, and 1999, 5, 12 stays YearMonthDay. The year-only test must come first,
    // since a day of 0 would also satisfy the second one.
    if (month < 1 && day < 1)
        dateType_ = YearOnly;
    else if (day == 0)
        dateType_ = YearMonth;
}

// The day is stored as -1 because none was given. A month below 1 makes the date YearOnly, though
// month_ keeps the number passed in.
FormatCodecDateProperty::FormatCodecDateProperty(const int& year, const int& month)
    : dateType_(month < 1 ? YearOnly : YearMonth), year_(year), month_(month), day_(-1)
{
    setPropertyDataType(Date);
    setLevel(ImageLevel);
}

FormatCodecDateProperty::FormatCodecDateProperty(const int& year)
    : dateType_(YearOnly), year_(year), month_(-1), day_(-1)
{
    setPropertyDataType(Date);
    setLevel(ImageLevel);
}

FormatCodecDateProperty* FormatCodecDateProperty::clone() const { return new FormatCodecDateProperty(*this); }

// ---- FormatCodecInclusivePropertySetInterface

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface()
{
    setPropertyDataType(InclusiveSet);
    setLevel(ImageLevel);
}

// A negative capacity is stored as 0, matching the null array that newEmptyArray returns for it.
FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(int capacity)
    : members_(newEmptyArray(capacity)), capacity_(std::max(capacity, 0))
{
    setPropertyDataType(InclusiveSet);
    setLevel(ImageLevel);
}

// Members are cloned, so the two sets share no property and each destructor deletes its own.
FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(
    const FormatCodecInclusivePropertySetInterface& other)
    : FormatCodecPropertyInterface(other),
      members_(cloneArray(other.members_, other.count_, other.capacity_)),
      count_(other.count_),
      capacity_(other.capacity_)
{
}

FormatCodecInclusivePropertySetInterface::~FormatCodecInclusivePropertySetInterface()
{
    deleteArray(members_, count_);
}

int FormatCodecInclusivePropertySetInterface::getNumProperties() const { return count_; }

// The set keeps ownership of the result. The pointer survives appends, because growth moves only
// the pointer array, but it dangles once setProperty replaces that entry or the set is destroyed.
FormatCodecPropertyInterface* FormatCodecInclusivePropertySetInterface::getProperty(int index) const
{
    return (index >= 0 && index < count_) ? members_[index] : nullptr;
}

// To change a member after appending it, go through getProperty; the object passed in here is no
// longer connected to the set.
void FormatCodecInclusivePropertySetInterface::appendProperty(const FormatCodecPropertyInterface* property)
{
    appendTo(members_, count_, capacity_, property);
}

void FormatCodecInclusivePropertySetInterface::setProperty(int index, const FormatCodecPropertyInterface* property)
{
    replaceIn(members_, count_, capacity_, index, property);
}

// ---- FormatCodecExclusivePropertySetInterface

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface()
{
    // The base constructor has already tagged the object InclusiveSet, so this overwrites the tag;
    // the level set by the base stays.
    setPropertyDataType(ExclusiveSet);
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(int capacity)
    : FormatCodecInclusivePropertySetInterface(capacity)
{
    setPropertyDataType(ExclusiveSet);
}

// The defaulted copy calls the base's copy constructor, which clones the members, and then copies
// both indexes.
FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(
    const FormatCodecExclusivePropertySetInterface& other) = default;

int FormatCodecExclusivePropertySetInterface::getDefaultPropertyIndex() const { return defaultIndex_; }
int FormatCodecExclusivePropertySetInterface::getSelectedIndex() const { return selectedIndex_; }
// The index is not compared with the member count. Given one out of range,
// getProperty(getSelectedIndex()) answers null.
void FormatCodecExclusivePropertySetInterface::setSelectedIndex(int index) { selectedIndex_ = index; }

// ---- FormatCodecPropertySetIterator

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator() = default;

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(int capacity)
    : properties_(newEmptyArray(capacity)), capacity_(std::max(capacity, 0))
{
}

// The cursor is not taken over from the source, so call start() before walking the copy.
FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other)
    : properties_(cloneArray(other.properties_, other.count_, other.capacity_)),
      count_(other.count_),
      capacity_(other.capacity_)
{
}

FormatCodecPropertySetIterator::~FormatCodecPropertySetIterator()
{
    deleteArray(properties_, count_);
}

// A walk is start(), then openProperty() and step() until endOfList() is true.
void FormatCodecPropertySetIterator::start() { cursor_ = 0; }

// The cursor stops at count_, which is what lets endOfList test for equality.
void FormatCodecPropertySetIterator::step()
{
    if (cursor_ < count_)
        ++cursor_;
}

// Appending after the end was reached makes this false again, with the cursor on the new entry: at
// cursor 3 of 3, one append gives 3 of 4.
bool FormatCodecPropertySetIterator::endOfList() const { return cursor_ == count_; }
int FormatCodecPropertySetIterator::numProperties() const { return count_; }

// Searches from the front without moving the cursor. Where several entries have the same
// identifier, the first one wins.
FormatCodecPropertyInterface* FormatCodecPropertySetIterator::openProperty(
    FormatCodecPropertyInterface::PropertyIdentifier id) const
{
    for (int i = 0; i < count_; ++i)
        if (properties_[i] != nullptr && properties_[i]->getIdentifier() == id)
            return properties_[i];
    return nullptr;
}

FormatCodecPropertyInterface* FormatCodecPropertySetIterator::openProperty() const
{
    return cursor_ < count_ ? properties_[cursor_] : nullptr;
}

// Nothing to release, as openProperty hands out the stored property itself and not a copy.
void FormatCodecPropertySetIterator::closeProperty() {}

void FormatCodecPropertySetIterator::appendProperty(const FormatCodecPropertyInterface* property)
{
    appendTo(properties_, count_, capacity_, property);
}

// Can replace an entry or fill the slot just past the last one, but only within the present
// capacity; appendProperty is the call that grows the list.
void FormatCodecPropertySetIterator::setProperty(int index, const FormatCodecPropertyInterface* property)
{
    replaceIn(properties_, count_, capacity_, index, property);
}

}  // namespace Imgo
