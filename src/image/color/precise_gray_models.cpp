// The high-precision gray models.
#include "image/color/precise_gray_models.h"

namespace Imgo {

namespace {

// Equal means same model type, same storage bits and same bits used. The DataType is left out, so
// two Gray16i models with 12 bits used are equal even if built with different DataTypes, in line
// with samples being read as unsigned in either case.
bool sameGray(const DataModel& self, const DataModel& other)
{
    // The type test is what separates the integer and floating models: Gray16i at full depth and
    // Gray16f both have 16 bits stored and 16 used, as Gray32i and Gray32f both have 32 and 32.
    return other.dataModelType() == self.dataModelType() && other.bitsPerPixel() == self.bitsPerPixel() &&
           other.bitsUsedPerPixel() == self.bitsUsedPerPixel();
}

// Keeps a depth inside low to high, both ends included. One outside is replaced by otherwise, not
// moved to the nearest end: with 9, 16, 16 a depth of 8 becomes 16, not 9.
int bitsUsedIn(int bitsUsed, int low, int high, int otherwise)
{
    return bitsUsed >= low && bitsUsed <= high ? bitsUsed : otherwise;
}

}  // namespace

// ---- RgbGrayModel16i ----

RgbGrayModel16i::RgbGrayModel16i() : DataModel(Gray16i, UnsignedInteger, Bits16, 16) {}
// 12 stays 12, while 0, 8 or 20 become 16, so bad input never throws here and the model always
// holds 9 to 16.
RgbGrayModel16i::RgbGrayModel16i(DataType dataType, int bitsUsed)
    : DataModel(Gray16i, dataType, Bits16, bitsUsedIn(bitsUsed, 9, 16, 16)) {}
// The class has no fields of its own, so copying the DataModel part is enough; the interface base
// is built afresh.
RgbGrayModel16i::RgbGrayModel16i(const RgbGrayModel16i& other) : DataModel(other), ColorModelInterface() {}
RgbGrayModel16i::~RgbGrayModel16i() = default;
DataModelAttributes::DataModelType RgbGrayModel16i::dataModelType() const { return Gray16i; }
DataModelAttributes::PixelType RgbGrayModel16i::pixelType() const { return PixelGray16i; }
// Goes through the copy constructor because bits used and DataType can differ between instances.
// The caller gets a new heap object.
DataModel* RgbGrayModel16i::clone() const { return new RgbGrayModel16i(*this); }
bool RgbGrayModel16i::operator==(const DataModel& other) const { return sameGray(*this, other); }
bool RgbGrayModel16i::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbGrayModel16f ----

RgbGrayModel16f::RgbGrayModel16f() : DataModel(Gray16f, HalfFloat, Bits16, 16) {}
RgbGrayModel16f::RgbGrayModel16f(const RgbGrayModel16f& other) : DataModel(other), ColorModelInterface() {}
RgbGrayModel16f::~RgbGrayModel16f() = default;
DataModelAttributes::DataModelType RgbGrayModel16f::dataModelType() const { return Gray16f; }
DataModelAttributes::PixelType RgbGrayModel16f::pixelType() const { return PixelGray16f; }
// No constructor of this class takes a setting, so a default-built model stands in for a copy.
DataModel* RgbGrayModel16f::clone() const { return new RgbGrayModel16f(); }
bool RgbGrayModel16f::operator==(const DataModel& other) const { return sameGray(*this, other); }
bool RgbGrayModel16f::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbGrayModel32f ----

RgbGrayModel32f::RgbGrayModel32f() : DataModel(Gray32f, Float, Bits32, 32) {}
RgbGrayModel32f::RgbGrayModel32f(const RgbGrayModel32f& other) : DataModel(other), ColorModelInterface() {}
RgbGrayModel32f::~RgbGrayModel32f() = default;
DataModelAttributes::DataModelType RgbGrayModel32f::dataModelType() const { return Gray32f; }
DataModelAttributes::PixelType RgbGrayModel32f::pixelType() const { return PixelGray32f; }
DataModel* RgbGrayModel32f::clone() const { return new RgbGrayModel32f(); }
bool RgbGrayModel32f::operator==(const DataModel& other) const { return sameGray(*this, other); }
bool RgbGrayModel32f::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- RgbGrayModel32i ----

RgbGrayModel32i::RgbGrayModel32i() : DataModel(Gray32i, UnsignedInteger, Bits32, 32) {}
// The range ends at 31 because 32 is also the fallback: 24 stays 24, 32 gives 32, and 16 or 40
// give 32 too.
RgbGrayModel32i::RgbGrayModel32i(DataType dataType, int bitsUsed)
    : DataModel(Gray32i, dataType, Bits32, bitsUsedIn(bitsUsed, 17, 31, 32)) {}
RgbGrayModel32i::RgbGrayModel32i(const RgbGrayModel32i& other) : DataModel(other), ColorModelInterface() {}
RgbGrayModel32i::~RgbGrayModel32i() = default;
DataModelAttributes::DataModelType RgbGrayModel32i::dataModelType() const { return Gray32i; }
DataModelAttributes::PixelType RgbGrayModel32i::pixelType() const { return PixelGray32i; }
DataModel* RgbGrayModel32i::clone() const { return new RgbGrayModel32i(*this); }
bool RgbGrayModel32i::operator==(const DataModel& other) const { return sameGray(*this, other); }
bool RgbGrayModel32i::operator!=(const DataModel& other) const { return !(*this == other); }

}  // namespace Imgo
