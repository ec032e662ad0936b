// The 8-bit gray and the bitonal models.
#include "image/color/gray_models.h"

#include <cstring>

#include "runtime/string_buffer.h"

namespace Imgo {

BitonalModelException::BitonalModelException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
BitonalModelException::BitonalModelException(const BitonalModelException& other)
    : IMGOException(other), type_(other.type_) {}
BitonalModelException::~BitonalModelException() = default;
BitonalModelException::ExceptionType BitonalModelException::getExceptionType() const { return type_; }

// ---- RgbGrayModel ----

RgbGrayModel::RgbGrayModel() : RgbGrayModel(Gray, Bits8) {}

// Sets the whole alpha table to 255, so entries are opaque until changed.
RgbGrayModel::RgbGrayModel(DataModelType type, BitsPerPixel bitsPerPixel) : RgbModel(type, bitsPerPixel)
{
    std::memset(alpha_, 255, sizeof alpha_);
}

RgbGrayModel::RgbGrayModel(const RgbGrayModel& other) : RgbModel(other)
{
    std::memcpy(alpha_, other.alpha_, sizeof alpha_);
}

RgbGrayModel::~RgbGrayModel() = default;

DataModelAttributes::DataModelType RgbGrayModel::dataModelType() const { return Gray; }
DataModelAttributes::PixelType RgbGrayModel::pixelType() const { return PixelGray8; }

// Starts from a default 8-bit gray model and carries over just the alpha table. A derived model
// with another type or more state must override this, as BitonalModel does.
DataModel* RgbGrayModel::clone() const
{
    auto* copy = new RgbGrayModel();
    std::memcpy(copy->alpha_, alpha_, sizeof alpha_);
    return copy;
}

// Compares type and bit sizes; the alpha tables take no part, so two gray models that differ in
// alpha alone are equal.
bool RgbGrayModel::operator==(const DataModel& other) const
{
    return other.dataModelType() == Gray && other.bitsPerPixel() == bitsPerPixel() &&
           other.bitsUsedPerPixel() == bitsUsedPerPixel();
}

bool RgbGrayModel::operator!=(const DataModel& other) const { return !(*this == other); }

// ---- BitonalModel ----

BitonalModel::BitonalModel() : RgbGrayModel(Bitonal, Bits1), entries_{}, count_(0) {}

// Delegating first means the early return leaves a valid empty palette with count_ 0. Otherwise
// count_ becomes 2: a single colour is paired with opaque white, and with count = 5 the entries
// after the second are ignored.
BitonalModel::BitonalModel(int count, const RgbColor* entries) : BitonalModel()
{
    // A missing colour array is read as no entries.
    if (count < 1 || entries == nullptr)
        return;
    entries_[0] = entries[0];
    entries_[1] = count == 1 ? RgbColor{255, 255, 255, 255} : entries[1];
    count_ = 2;
}

// The alpha table comes across through the RgbGrayModel copy, so just the two colours and the
// count are added here.
BitonalModel::BitonalModel(const BitonalModel& other)
    : RgbGrayModel(other), entries_{other.entries_[0], other.entries_[1]}, count_(other.count_) {}

BitonalModel::~BitonalModel() = default;

DataModelAttributes::DataModelType BitonalModel::dataModelType() const { return Bitonal; }
DataModelAttributes::PixelType BitonalModel::pixelType() const { return PixelBitonal; }

// count_ is 0 or 2, so the constructor rebuilds the same palette without adding white. It also
// resets alpha to 255, which is why both alpha entries are copied afterwards.
DataModel* BitonalModel::clone() const
{
    auto* copy = new BitonalModel(count_, entries_);
    copy->setAlpha(0, alpha(0));
    copy->setAlpha(1, alpha(1));
    return copy;
}

// Palette colours are not compared: a black and white model equals a red and blue one of the same
// bit sizes.
bool BitonalModel::operator==(const DataModel& other) const
{
    return other.dataModelType() == Bitonal && other.bitsPerPixel() == bitsPerPixel() &&
           other.bitsUsedPerPixel() == bitsUsedPerPixel();
}

bool BitonalModel::operator!=(const DataModel& other) const { return !(*this == other); }

int BitonalModel::numEntries() const { return count_; }

// The count is checked before anything is written, so a failed call leaves out untouched. An empty
// palette accepts 0 and throws for 1; a negative count copies nothing. The exception is thrown by
// pointer, and out must have room for count colours.
void BitonalModel::getEntries(int count, RgbColor* out) const
{
    if (count > count_)
        throw new BitonalModelException(AsciiStringBuffer("Attempt to get invalid palette entries"),
                                        BitonalModelException::InvalidEntries);
    for (int i = 0; i < count; ++i)
        out[i] = entries_[i];
}

}  // namespace Imgo
