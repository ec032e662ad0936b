// The shared structured properties: identities set by each constructor, the value rules
// of data organisation, transparency, void data, lat/lon and points, and deep clones.
#include "codec/standard_properties.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace Imgo {

// ---- FormatCodecDensity

FormatCodecDensity::FormatCodecDensity(const double& defaultX, const double& defaultY, Units defaultUnits)
    : defaultX_(defaultX), defaultY_(defaultY), x_(defaultX), y_(defaultY),
      defaultUnits_(defaultUnits), units_(defaultUnits)
{
    // The current density starts equal to the defaults, so getValues() and getUnits() answer
    // before a setter has run. Setters change only the current members; getDefaultValue() and
    // getDefaultUnits() keep giving the constructor's arguments.
    setIdentifier(FormatCodecPropertyInterface::Density);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

bool FormatCodecDensity::getDefaultValue(double& x, double& y) const
{
    x = defaultX_;
    y = defaultY_;
    return true;
}

// Accepts every pair, including zero, negative and NaN, because no format limit is known at this
// level. A codec that can store only some densities overrides this method.
bool FormatCodecDensity::setValues(double x, double y)
{
    x_ = x;
    y_ = y;
    return true;
}

bool FormatCodecDensity::getValues(double& x, double& y) const
{
    x = x_;
    y = y_;
    return true;
}

bool FormatCodecDensity::getDefaultUnits(Units& units) const
{
    units = defaultUnits_;
    return true;
}

bool FormatCodecDensity::getUnits(Units& units) const
{
    units = units_;
    return true;
}

// Changes the unit without converting the values: 300, 300 with PerInch becomes 300, 300 with
// PerCentimeter, not 118. A caller that wants the same physical density must convert and call
// setValues() too.
bool FormatCodecDensity::setUnits(Units units)
{
    units_ = units;
    return true;
}

// ---- FormatCodecDataOrganization

FormatCodecDataOrganization::FormatCodecDataOrganization(Organization organization)
    : defaultOrganization_(organization), organization_(organization)
{
    setIdentifier(FormatCodecPropertyInterface::DataOrganization);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

// The copy constructor carries over both the set sizes and the defaults. A derived class must
// override clone() itself, otherwise its copies are plain objects of this class and lose the
// derived part.
FormatCodecDataOrganization* FormatCodecDataOrganization::clone() const
{
    return new FormatCodecDataOrganization(*this);
}

FormatCodecDataOrganization::Organization FormatCodecDataOrganization::getOrganization() const
{
    return organization_;
}

bool FormatCodecDataOrganization::setOrganization(Organization organization)
{
    organization_ = organization;
    return true;
}

// Resolves each size on its own: a set value of at least 1 wins, otherwise the default is given.
// Both start at -1, so with neither set the caller receives -1 and still gets true. With defaults
// 256 x 256 and a set size of 64 x 32, the answer is 64 x 32.
bool FormatCodecDataOrganization::getTileDimensions(int& width, int& height) const
{
    width = tileWidth_ >= 1 ? tileWidth_ : defaultTileWidth_;
    height = tileHeight_ >= 1 ? tileHeight_ : defaultTileHeight_;
    return true;
}

bool FormatCodecDataOrganization::setTileDimensions(int width, int height)
{
    // Both sizes are checked before either is stored, so a refused call such as (64, 0) leaves the
    // earlier pair whole and width and height are always set together.
    if (width < 1 || height < 1)
        return false;
    tileWidth_ = width;
    tileHeight_ = height;
    return true;
}

bool FormatCodecDataOrganization::getRowsPerStrip(int& rows) const
{
    rows = rowsPerStrip_ >= 1 ? rowsPerStrip_ : defaultRowsPerStrip_;
    return true;
}

// A refused value keeps the earlier one. Since values below 1 are not taken, this setter cannot
// return the property to its "not set" state.
bool FormatCodecDataOrganization::setRowsPerStrip(int rows)
{
    if (rows < 1)
        return false;
    rowsPerStrip_ = rows;
    return true;
}

// Gives derived codecs a fallback without marking the size as set, so a value from
// setRowsPerStrip() still wins whichever call comes first. Zero and negative values are ignored
// without notice.
void FormatCodecDataOrganization::setDefaultRowsPerStrip(int rows)
{
    if (rows > 0)
        defaultRowsPerStrip_ = rows;
}

void FormatCodecDataOrganization::setDefaultTileDimensions(int width, int height)
{
    // The pair is taken whole or not at all: (128, 0) leaves both earlier defaults in place.
    if (width >= 1 && height >= 1) {
        defaultTileWidth_ = width;
        defaultTileHeight_ = height;
    }
}

// ---- FormatCodecAssociation

FormatCodecAssociation::FormatCodecAssociation(AssociationType type, int frameIndex)
    : type_(type), frameIndex_(frameIndex)
{
    setIdentifier(FormatCodecPropertyInterface::Association);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecAssociation* FormatCodecAssociation::clone() const { return new FormatCodecAssociation(*this); }
FormatCodecAssociation::AssociationType FormatCodecAssociation::getType() const { return type_; }

// Leaves the frame index as it is. When a new type relates to a different frame,
// setAssociatedFrameIndex() has to be called as well.
bool FormatCodecAssociation::setType(AssociationType type)
{
    type_ = type;
    return true;
}

int FormatCodecAssociation::associatedTo() const { return frameIndex_; }

// The index is stored without a range check, as the number of frames is not known here.
bool FormatCodecAssociation::setAssociatedFrameIndex(int frameIndex)
{
    frameIndex_ = frameIndex;
    return true;
}

// ---- FormatCodecTransparency

namespace {

// One alpha byte for each value of an 8-bit index or gray level. The alpha getters and setters
// copy exactly this many bytes, so the caller's buffer must hold all 256.
constexpr int kAlphaTableSize = 256;

}  // namespace

FormatCodecTransparency::FormatCodecTransparency(Model model)
    : model_(model), keyColorBits_(model == KeyColors ? 24 : 0)
{
    // The model is fixed from here on, as no setter changes it. A KeyColors property starts with
    // the 3-byte colour width, so its RgbColor getter succeeds on the still empty list; the other
    // models report 0 bits.
    setIdentifier(FormatCodecPropertyInterface::Transparency);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecTransparency::FormatCodecTransparency(const FormatCodecTransparency& other) = default;

// The byte vector is copied with the object, so a clone and its source can be changed
// independently.
FormatCodecTransparency* FormatCodecTransparency::clone() const { return new FormatCodecTransparency(*this); }
FormatCodecTransparency::Model FormatCodecTransparency::getTransparencyModel() const { return model_; }
// The count is shared with the alpha tables: after setPaletteAlphas() or setGrayAlphas() has
// stored a table, this answers 256.
int FormatCodecTransparency::numKeyColors() const { return numEntries_; }
int FormatCodecTransparency::keyColorComponentBits() const { return keyColorBits_; }

// Common path of the four setKeyColors() overloads. It replaces the whole list and records the
// colour width, which later decides which getter may read it. Two colours of 3 bytes give 6 data
// bytes, 2 entries and 24 bits. An empty list is valid and clears the earlier colours.
bool FormatCodecTransparency::storeKeyColors(int count, const void* colors, int bytesPerColor)
{
    if (model_ != KeyColors)
        return false;
    // A negative count is treated as an empty list. This must come before the size test and the
    // cast to size_t, where a negative number would turn into a huge one.
    if (count < 0)
        count = 0;
    // A count whose byte size leaves the 32-bit byte count, or colours that are not
    // there, are refused rather than read past the caller's buffer.
    if (count > INT_MAX / bytesPerColor || (count > 0 && colors == nullptr))
        return false;
    // The limit above keeps this product within int, so the later cast to numDataBytes_ loses
    // nothing. For 8-byte colours the largest accepted count is 2147483647 / 8 = 268435455.
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(bytesPerColor);
    // The new bytes are built aside and swapped in afterwards. If the allocation throws, the old
    // list and its counts are still consistent, and the source may even point into the current
    // data.
    std::vector<unsigned char> copy(bytes);
    // An empty list may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes > 0)
        std::memcpy(copy.data(), colors, bytes);
    data_.swap(copy);
    numEntries_ = count;
    numDataBytes_ = static_cast<int>(bytes);
    keyColorBits_ = bytesPerColor * 8;
    return true;
}

// Copies the raw list only when the asked width equals the stored one; nothing is converted
// between widths. A list set through the unsigned short overload holds 16-bit colours, so asking
// for 32 bits fails. An empty list answers false here, unlike in the RgbColor overload.
bool FormatCodecTransparency::copyKeyColors(void* colors, int bits) const
{
    if (model_ != KeyColors || numEntries_ < 1 || keyColorBits_ != bits || colors == nullptr)
        return false;
    // Writes the whole list, so the caller must have sized the buffer from numKeyColors() and the
    // colour width: 5 colours of 16 bits need 10 bytes.
    std::memcpy(colors, data_.data(), static_cast<size_t>(numDataBytes_));
    return true;
}

bool FormatCodecTransparency::getKeyColors(std::uint64_t* colors) const { return copyKeyColors(colors, 64); }
bool FormatCodecTransparency::getKeyColors(unsigned int* colors) const { return copyKeyColors(colors, 32); }
bool FormatCodecTransparency::getKeyColors(unsigned short* colors) const { return copyKeyColors(colors, 16); }
// The byte overload stands for 24 bits, not 8, because one colour is three consecutive bytes.
bool FormatCodecTransparency::getKeyColors(unsigned char* colors) const { return copyKeyColors(colors, 24); }

bool FormatCodecTransparency::getKeyColors(RgbColor* colors) const
{
    if (model_ != KeyColors || keyColorBits_ != 24)
        return false;
    // The empty list is answered before the pointer is looked at, so a caller with no colours may
    // pass null and still get true.
    if (numEntries_ < 1)
        return true;
    if (colors == nullptr)
        return false;
    // An RgbColor is four bytes red, green, blue, alpha.
    unsigned char* out = reinterpret_cast<unsigned char*>(colors);
    const unsigned char* in = data_.data();
    // The two pointers advance at different rates, 3 bytes in and 4 bytes out. Colour 2 is
    // therefore read at offset 6 and written at offset 8.
    for (int i = 0; i < numEntries_; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
    }
    return true;
}

// Each overload passes its colour size in bytes, and storeKeyColors() turns it into the bit width
// that the getter of the same element type asks for: 8 bytes here become 64 bits.
bool FormatCodecTransparency::setKeyColors(int count, const std::uint64_t* colors)
{
    return storeKeyColors(count, colors, 8);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned int* colors)
{
    return storeKeyColors(count, colors, 4);
}

bool FormatCodecTransparency::setKeyColors(int count, const unsigned short* colors)
{
    return storeKeyColors(count, colors, 2);
}

// The count is in colours, not bytes: a count of 4 reads 12 bytes from the caller's buffer.
bool FormatCodecTransparency::setKeyColors(int count, const unsigned char* colors)
{
    return storeKeyColors(count, colors, 3);
}

// Shared by both alpha setters. The model test keeps a palette table out of a gray property and
// the reverse; a refused call leaves the stored table untouched.
bool FormatCodecTransparency::storeAlphas(Model model, const unsigned char* alphas)
{
    if (model_ != model || alphas == nullptr)
        return false;
    data_.assign(alphas, alphas + kAlphaTableSize);
    numEntries_ = kAlphaTableSize;
    // This count also marks that a table is present. It starts at 0, and copyAlphas() refuses to
    // copy until it is 256.
    numDataBytes_ = kAlphaTableSize;
    return true;
}

bool FormatCodecTransparency::copyAlphas(Model model, unsigned char* alphas) const
{
    // A table is there only once a setter stored one; before that nothing is copied.
    if (model_ != model || alphas == nullptr || numDataBytes_ != kAlphaTableSize)
        return false;
    std::memcpy(alphas, data_.data(), kAlphaTableSize);
    return true;
}

bool FormatCodecTransparency::getPaletteAlphas(unsigned char* alphas) const { return copyAlphas(PaletteAlphas, alphas); }
bool FormatCodecTransparency::setPaletteAlphas(const unsigned char* alphas) { return storeAlphas(PaletteAlphas, alphas); }
bool FormatCodecTransparency::getGrayAlphas(unsigned char* alphas) const { return copyAlphas(GrayAlphas, alphas); }
bool FormatCodecTransparency::setGrayAlphas(const unsigned char* alphas) { return storeAlphas(GrayAlphas, alphas); }

// ---- FormatCodecColorProperty

FormatCodecColorProperty::FormatCodecColorProperty(ColorType type)
    : color_(DataModelAttributes::PixelGeneric1), type_(type)
{
    // Only the type is known at construction. Until setColor() is called, getColor() returns the
    // pixel built from PixelGeneric1.
    setIdentifier(FormatCodecPropertyInterface::Color);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecColorProperty* FormatCodecColorProperty::clone() const { return new FormatCodecColorProperty(*this); }
ImagePixel FormatCodecColorProperty::getColor() const { return color_; }
FormatCodecColorProperty::ColorType FormatCodecColorProperty::getType() const { return type_; }

// Colour and type are replaced together, so a call can also turn a foreground property into a
// background one. To change only the colour, pass getType() back.
bool FormatCodecColorProperty::setColor(ImagePixel color, ColorType type)
{
    color_ = color;
    type_ = type;
    return true;
}

// ---- FormatCodecChannelOrderProperty

FormatCodecChannelOrderProperty::FormatCodecChannelOrderProperty(ChannelOrder defaultValue, ChannelOrder value)
    : default_(defaultValue), value_(value)
{
    // The one-argument constructor delegates here with the same order twice, so default and
    // current value then agree.
    setIdentifier(FormatCodecPropertyInterface::ChannelOrder);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecChannelOrderProperty::FormatCodecChannelOrderProperty(ChannelOrder value)
    : FormatCodecChannelOrderProperty(value, value)
{
}

FormatCodecChannelOrderProperty* FormatCodecChannelOrderProperty::clone() const
{
    return new FormatCodecChannelOrderProperty(*this);
}

bool FormatCodecChannelOrderProperty::getValue(ChannelOrder& value) const
{
    value = value_;
    return true;
}

bool FormatCodecChannelOrderProperty::getDefaultValue(ChannelOrder& value) const
{
    value = default_;
    return true;
}

// Only the current order changes; getDefaultValue() still gives the one from construction.
bool FormatCodecChannelOrderProperty::setValue(ChannelOrder value)
{
    value_ = value;
    return true;
}

// ---- FormatCodecSampleFormatProperty

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(SampleFormat defaultValue, SampleFormat value)
    : default_(defaultValue), value_(value)
{
    // As with the channel order, the one-argument constructor arrives here with the default equal
    // to the value.
    setIdentifier(FormatCodecPropertyInterface::SampleFormat);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecSampleFormatProperty::FormatCodecSampleFormatProperty(SampleFormat value)
    : FormatCodecSampleFormatProperty(value, value)
{
}

FormatCodecSampleFormatProperty* FormatCodecSampleFormatProperty::clone() const
{
    return new FormatCodecSampleFormatProperty(*this);
}

bool FormatCodecSampleFormatProperty::getValue(SampleFormat& value) const
{
    value = value_;
    return true;
}

bool FormatCodecSampleFormatProperty::getDefaultValue(SampleFormat& value) const
{
    value = default_;
    return true;
}

// Records how samples are to be read and converts nothing; the default stays available through
// getDefaultValue().
bool FormatCodecSampleFormatProperty::setValue(SampleFormat value)
{
    value_ = value;
    return true;
}

// ---- FormatCodecVoidDataProperty

FormatCodecVoidDataProperty::FormatCodecVoidDataProperty()
{
    // Unlike the other properties here, this one declares its data type as Unspecified, since the
    // kind of number is known only once setDataType() is called. Its own type_ starts at None,
    // which no getter or setter accepts.
    setIdentifier(FormatCodecPropertyInterface::VoidData);
    setPropertyDataType(Unspecified);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
}

FormatCodecVoidDataProperty* FormatCodecVoidDataProperty::clone() const
{
    return new FormatCodecVoidDataProperty(*this);
}

// Has to be called before setValue(), because each overload works only when type_ already names
// its own kind. With type Float, setValue(1.0f) succeeds while setValue(1.0) is a double and is
// refused.
bool FormatCodecVoidDataProperty::setDataType(DataType type)
{
    type_ = type;
    return true;
}

namespace {

// The value field holds one number of the property's type in its leading bytes.
template <class T>
bool readValue(FormatCodecVoidDataProperty::DataType held, FormatCodecVoidDataProperty::DataType wanted,
               const unsigned char* field, T& value)
{
    static_assert(sizeof(T) <= 8);
    if (held != wanted)
        return false;
    // Copying bytes avoids reading the char array through a pointer to another type, which would
    // break the aliasing and perhaps the alignment rules. On a refused call the caller's variable
    // is left as it was.
    std::memcpy(&value, field, sizeof(T));
    return true;
}

// Counterpart of readValue(): the number goes to the start of the field in the machine's own byte
// order, where readValue() picks it up with the same type.
template <class T>
bool writeValue(FormatCodecVoidDataProperty::DataType held, FormatCodecVoidDataProperty::DataType wanted,
                unsigned char* field, T value)
{
    static_assert(sizeof(T) <= 8);
    if (held != wanted)
        return false;
    // The full field is cleared first so that no bytes of an earlier, longer value stay behind a
    // shorter one. A 2-byte short leaves the other 6 bytes zero.
    std::memset(field, 0, 8);
    std::memcpy(field, &value, sizeof(T));
    return true;
}

}  // namespace

bool FormatCodecVoidDataProperty::getValue(short& value) const { return readValue(type_, Short, value_, value); }
bool FormatCodecVoidDataProperty::getValue(int& value) const { return readValue(type_, Int, value_, value); }
bool FormatCodecVoidDataProperty::getValue(float& value) const { return readValue(type_, Float, value_, value); }
bool FormatCodecVoidDataProperty::getValue(double& value) const { return readValue(type_, Double, value_, value); }
bool FormatCodecVoidDataProperty::setValue(short value) { return writeValue(type_, Short, value_, value); }
bool FormatCodecVoidDataProperty::setValue(int value) { return writeValue(type_, Int, value_, value); }
bool FormatCodecVoidDataProperty::setValue(float value) { return writeValue(type_, Float, value_, value); }
bool FormatCodecVoidDataProperty::setValue(double value) { return writeValue(type_, Double, value_, value); }

// ---- FormatCodecLatLonProperty

namespace {

constexpr double kArcSecondsPerDegree = 3600.0;
constexpr double kArcSecondLimit = 1296000.0;  // 360 degrees

// Minutes are unsigned, so only their upper bound needs a test. A NaN in seconds fails both
// comparisons and is refused. The largest accepted input, 359 degrees 59 minutes and just under 60
// seconds, stays below the 1296000 limit of the arc-second form.
bool validDms(int degrees, unsigned minutes, double seconds)
{
    return degrees >= -359 && degrees <= 359 && minutes < 60 && seconds >= 0.0 && seconds < 60.0;
}

double dmsToArcSeconds(int degrees, unsigned minutes, double seconds)
{
    const double whole = degrees * kArcSecondsPerDegree;
    const double rest = minutes * 60.0 + seconds;
    // Minutes and seconds carry no sign of their own, so they must move away from zero with the
    // degrees. For -45, 30, 45 this gives -162000 - 1845 = -163845; adding the rest would give
    // -160155, a position nearer zero.
    return degrees < 0 ? whole - rest : whole + rest;
}

// Splits arc seconds into the three parts by truncating toward zero, the reverse of
// dmsToArcSeconds(). For -163845 the quotient -45.51 gives -45 degrees, the remainder -1845 gives
// -30 signed minutes, and what is left is 45 seconds, so the result is -45, 30, 45.
void arcSecondsToDms(double v, int& degrees, unsigned& minutes, double& seconds)
{
    degrees = static_cast<int>(std::trunc(v / kArcSecondsPerDegree));
    const double signedMinutes = std::trunc((v - degrees * kArcSecondsPerDegree) / 60.0);
    // The absolute value is taken before the cast because converting a negative double to unsigned
    // is undefined.
    minutes = static_cast<unsigned>(std::fabs(signedMinutes));
    // Uses the signed minutes, not the unsigned result, so that both parts are taken off in the
    // direction of v before the sign is dropped.
    seconds = std::fabs(v - (degrees * kArcSecondsPerDegree + signedMinutes * 60.0));
}

}  // namespace

FormatCodecLatLonProperty::FormatCodecLatLonProperty()
{
    setIdentifier(FormatCodecPropertyInterface::LatLon);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecLatLonProperty* FormatCodecLatLonProperty::clone() const { return new FormatCodecLatLonProperty(*this); }

bool FormatCodecLatLonProperty::getDegreesMinutesSeconds(int& latDegrees, unsigned& latMinutes, double& latSeconds,
                                                         int& lonDegrees, unsigned& lonMinutes,
                                                         double& lonSeconds) const
{
    // The flag is needed because 0, 0 is a valid position and cannot stand for "not set". The
    // caller's variables are left alone on failure.
    if (!hasValue_)
        return false;
    arcSecondsToDms(latitude_, latDegrees, latMinutes, latSeconds);
    arcSecondsToDms(longitude_, lonDegrees, lonMinutes, lonSeconds);
    return true;
}

bool FormatCodecLatLonProperty::getDecimalDegrees(double& lat, double& lon) const
{
    if (!hasValue_)
        return false;
    lat = latitude_ / kArcSecondsPerDegree;
    lon = longitude_ / kArcSecondsPerDegree;
    return true;
}

bool FormatCodecLatLonProperty::getArcSeconds(double& lat, double& lon) const
{
    if (!hasValue_)
        return false;
    lat = latitude_;
    lon = longitude_;
    return true;
}

bool FormatCodecLatLonProperty::setDegreesMinutesSeconds(int latDegrees, unsigned latMinutes, double latSeconds,
                                                         int lonDegrees, unsigned lonMinutes, double lonSeconds)
{
    // Both coordinates are checked before either is stored, so a bad longitude cannot leave a new
    // latitude beside an old longitude.
    if (!validDms(latDegrees, latMinutes, latSeconds) || !validDms(lonDegrees, lonMinutes, lonSeconds))
        return false;
    latitude_ = dmsToArcSeconds(latDegrees, latMinutes, latSeconds);
    longitude_ = dmsToArcSeconds(lonDegrees, lonMinutes, lonSeconds);
    hasValue_ = true;
    return true;
}

bool FormatCodecLatLonProperty::setDecimalDegrees(double lat, double lon)
{
    // "Inside" tests, so a NaN is refused.
    if (!(lat > -360.0 && lat < 360.0 && lon > -360.0 && lon < 360.0))
        return false;
    // All three setters convert to arc seconds, so any getter can follow any setter. A latitude of
    // 48.5 is kept as 174600 and comes back as 48 degrees, 30 minutes, 0 seconds.
    latitude_ = lat * kArcSecondsPerDegree;
    longitude_ = lon * kArcSecondsPerDegree;
    hasValue_ = true;
    return true;
}

bool FormatCodecLatLonProperty::setArcSeconds(double lat, double lon)
{
    // Written as "inside" tests too, so NaN and infinities fail. The limits themselves are
    // excluded: 1296000 is refused.
    if (!(lat > -kArcSecondLimit && lat < kArcSecondLimit && lon > -kArcSecondLimit && lon < kArcSecondLimit))
        return false;
    latitude_ = lat;
    longitude_ = lon;
    hasValue_ = true;
    return true;
}

// ---- FormatCodecPointProperty

FormatCodecPointProperty::FormatCodecPointProperty()
{
    // No point is set yet, so the form is still open and the first setPoint() of any overload
    // decides it.
    setIdentifier(FormatCodecPropertyInterface::Point);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y) : FormatCodecPointProperty()
{
    // The delegated constructor has finished by now with hasValue_ false, so store() cannot refuse
    // and its answer needs no check. The point's form is fixed from construction.
    store(x, y, 0.0, TwoD, IntegerPoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y, const int& z)
    : FormatCodecPointProperty()
{
    store(x, y, z, ThreeD, IntegerPoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y) : FormatCodecPointProperty()
{
    store(x, y, 0.0, TwoD, DoublePoint);
}

FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y, const double& z)
    : FormatCodecPointProperty()
{
    store(x, y, z, ThreeD, DoublePoint);
}

FormatCodecPointProperty* FormatCodecPointProperty::clone() const { return new FormatCodecPointProperty(*this); }

bool FormatCodecPointProperty::matches(PointGeometry geometry, PointType type) const
{
    return geometry_ == geometry && type_ == type;
}

// Common path of the constructors and all setPoint() overloads. The first stored point fixes
// geometry and type; later ones may change the coordinates but not the form. After setPoint(3, 4),
// setPoint(5, 6) succeeds, while setPoint(5.0, 6.0) and setPoint(5, 6, 7) return false and keep 3,
// 4.
bool FormatCodecPointProperty::store(double x, double y, double z, PointGeometry geometry, PointType type)
{
    if (hasValue_ && !matches(geometry, type))
        return false;
    x_ = x;
    y_ = y;
    z_ = z;
    geometry_ = geometry;
    type_ = type;
    hasValue_ = true;
    return true;
}

namespace {

// Integer points are stored as doubles that came from ints, so the truncation fits.
int truncated(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

// The types of the caller's variables choose the overload, and it answers only for exactly that
// form. An integer point is not given out as doubles, nor a 3D point as its first two coordinates.
// Callers can ask getGeometry() and getPointType() first.
bool FormatCodecPointProperty::getPoint(int& x, int& y, int& z) const
{
    if (!hasValue_ || !matches(ThreeD, IntegerPoint))
        return false;
    x = truncated(x_);
    y = truncated(y_);
    z = truncated(z_);
    return true;
}

bool FormatCodecPointProperty::getPoint(int& x, int& y) const
{
    if (!hasValue_ || !matches(TwoD, IntegerPoint))
        return false;
    x = truncated(x_);
    y = truncated(y_);
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y, double& z) const
{
    if (!hasValue_ || !matches(ThreeD, DoublePoint))
        return false;
    x = x_;
    y = y_;
    z = z_;
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y) const
{
    if (!hasValue_ || !matches(TwoD, DoublePoint))
        return false;
    x = x_;
    y = y_;
    return true;
}

bool FormatCodecPointProperty::setPoint(int x, int y, int z) { return store(x, y, z, ThreeD, IntegerPoint); }
// The unused third coordinate is stored as 0.0; the 2D getters do not give it out.
bool FormatCodecPointProperty::setPoint(int x, int y) { return store(x, y, 0.0, TwoD, IntegerPoint); }
bool FormatCodecPointProperty::setPoint(double x, double y, double z) { return store(x, y, z, ThreeD, DoublePoint); }
bool FormatCodecPointProperty::setPoint(double x, double y) { return store(x, y, 0.0, TwoD, DoublePoint); }
// Before a point is set this gives TwoD, and getPointType() gives DoublePoint. Only a successful
// getPoint() shows that a point is there.
FormatCodecPointProperty::PointGeometry FormatCodecPointProperty::getGeometry() const { return geometry_; }
FormatCodecPointProperty::PointType FormatCodecPointProperty::getPointType() const { return type_; }

// ---- Multispectral descriptors

FormatCodecMultispectralReferenceName::FormatCodecMultispectralReferenceName(const StringBuffer& name)
    : FormatCodecStringProperty(name, 0)
{
    // Runs after the string base is constructed, so this identifier and level replace whatever the
    // base has set. The level is FileLevel because the name belongs to the file and not to one
    // frame.
    setIdentifier(FormatCodecPropertyInterface::MultispectralReferenceName);
    setLevel(FileLevel);
}

FormatCodecMultispectralReferenceName* FormatCodecMultispectralReferenceName::clone() const
{
    return new FormatCodecMultispectralReferenceName(*this);
}

FormatCodecMultispectralBandName::FormatCodecMultispectralBandName(int bandIndex, const FileSpecifier& file,
                                                                   const StringBuffer& name)
    : bandIndex_(bandIndex), file_(file), bandName_(name)
{
    // Index, file and name are given once here and have no setters; a different band needs a new
    // property.
    setIdentifier(FormatCodecPropertyInterface::MultispectralBandName);
    setPropertyDataType(Structured);
    setLevel(ImageLevel);
}

FormatCodecMultispectralBandName* FormatCodecMultispectralBandName::clone() const
{
    return new FormatCodecMultispectralBandName(*this);
}

bool FormatCodecMultispectralBandName::getFile(FileSpecifier& file) const
{
    file = file_;
    return true;
}

bool FormatCodecMultispectralBandName::getBandName(StringBuffer& name) const
{
    name = bandName_;
    return true;
}

FormatCodecMultispectralBucket::FormatCodecMultispectralBucket(int bucketNum, int numBuckets,
                                                               const StringBuffer& name)
    : bucketNum_(bucketNum), numBuckets_(numBuckets), bucketName_(name)
{
    // Sits at GroupLevel, as it describes a group of frames. The number and the count are stored
    // as given and are not checked against each other, here or in their setters.
    setIdentifier(FormatCodecPropertyInterface::MultispectralBucket);
    setPropertyDataType(Structured);
    setLevel(GroupLevel);
}

FormatCodecMultispectralBucket* FormatCodecMultispectralBucket::clone() const
{
    return new FormatCodecMultispectralBucket(*this);
}

bool FormatCodecMultispectralBucket::getBucketName(StringBuffer& name) const
{
    name = bucketName_;
    return true;
}

bool FormatCodecMultispectralBucket::setBucketName(const StringBuffer& name)
{
    bucketName_ = name;
    return true;
}

// ---- FormatCodecThumbnailInfo

FormatCodecThumbnailInfo::FormatCodecThumbnailInfo()
{
    // Uses the Custom identifier instead of one of its own, so the identifier alone does not tell
    // this property from other custom ones.
    setIdentifier(Custom);
    setPropertyDataType(Structured);
    setUsage(ReadWrite);
    setLevel(ImageLevel);
}

bool FormatCodecThumbnailInfo::isRequired() const { return false; }

}  // namespace Imgo
