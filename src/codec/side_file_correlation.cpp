// SideFileCorrelation: the lookup of a side file beside its image, the naming of one for
// writing, and setters that mark a correlation for writing; and the property set that
// codecs build from the three kinds.
#include <memory>
#include <typeinfo>

#include "codec/find_file_interface.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;

SideFileCorrelation::SideFileCorrelation(unsigned int nameId, unsigned int descriptionId,
                                         const Imgo::ImageFormatCodec* codec, Imgo::FindFileInterface* finder)
    : codec_(codec), finder_(finder)
{
    loadTexts(nameId, descriptionId);
    setValid(false);
}

void SideFileCorrelation::setInsertionPoint(const Imgo::Point3d& point)
{
    FormatCodecCorrelation::setInsertionPoint(point);
    setValid(true);
}

void SideFileCorrelation::setScale(const Imgo::Vector2d& scale)
{
    FormatCodecCorrelation::setScale(scale);
    setValid(true);
}

void SideFileCorrelation::setRotation(const double& rotation)
{
    FormatCodecCorrelation::setRotation(rotation);
    setValid(true);
}

void SideFileCorrelation::setResolution(const Imgo::Vector2d& resolution)
{
    FormatCodecCorrelation::setResolution(resolution);
    setValid(true);
}

void SideFileCorrelation::setResolutionUnits(Units units)
{
    FormatCodecCorrelation::setResolutionUnits(units);
    setValid(true);
}

void SideFileCorrelation::locateByExtension(const FileSpecifier& image, const char16_t* extension)
{
    setExtensionField(Imgo::makeStringBuffer(std::u16string_view(extension)));
    setValid(false);
    FileSpecifier found;
    if (finder_ != nullptr) {
        if (!SideFiles::askFinder(*finder_, codec_, image, extension, found))
            return;
    } else {
        if (image.type() != FileSpecifier::FilePath)
            return;
        const std::u16string path = SideFiles::pathText(image);
        if (path.empty())
            return;
        found = SideFiles::pathSpecifier(SideFiles::withExtension(path, extension));
    }
    setSideFile(found);
    regeneratePathAndNameFromFileSpec();
    setValid(Imgo::isReadableFile(found));
}

void SideFileCorrelation::nameForWriting(const FileSpecifier& image, const char16_t* extension)
{
    setValid(false);
    if (image.type() != FileSpecifier::FilePath || image.string().numDataBytes() <= 2)
        return;
    const std::u16string path = SideFiles::pathText(image);
    if (path.empty())
        return;
    setSideFile(SideFiles::pathSpecifier(SideFiles::withExtension(path, extension)));
    regeneratePathAndNameFromFileSpec();
}

CorrelationPropertySetIterator::CorrelationPropertySetIterator(Mode mode, const Imgo::ImageFormatCodec& codec,
                                                               const FileSpecifier& image,
                                                               Imgo::FindFileInterface* finder)
{
    if (mode == ReadCorrelations) {
        appendProperty(std::make_unique<FormatCodecWorldCorrelation>(codec, image, finder).get());
        appendProperty(std::make_unique<FormatCodecResourceCorrelation>(codec, image, finder).get());
        appendProperty(std::make_unique<FormatCodecTabCorrelation>(codec, image, finder).get());
    } else {
        appendProperty(std::make_unique<FormatCodecWorldCorrelation>(image).get());
        appendProperty(std::make_unique<FormatCodecResourceCorrelation>(image).get());
    }
}

CorrelationPropertySetIterator* newSideFileCorrelations(const Imgo::ImageFormatCodec& codec,
                                                        const FileSpecifier& image, Imgo::FindFileInterface* finder)
{
    auto set = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::ReadCorrelations,
                                                                codec, image, finder);
    // A correlation invalid now never becomes valid by reading, so a set without a
    // valid member has nothing to offer.
    for (set->start(); !set->endOfList(); set->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        set->closeProperty();
        if (correlation != nullptr && correlation->isValid()) {
            set->start();
            return set.release();
        }
    }
    return nullptr;
}

void readSideFileCorrelations(Imgo::FormatCodecPropertySetIterator& set, int rows, int columns)
{
    for (set.start(); !set.endOfList(); set.step()) {
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(set.openProperty());
        if (external != nullptr) {
            external->setImageDimensions(rows, columns);
            external->readCorrelation();
        }
        set.closeProperty();
    }
    set.start();
}

const Imgo::FormatCodecCorrelation* firstSideFileCorrelation(Imgo::FormatCodecPropertySetIterator* set)
{
    if (set == nullptr)
        return nullptr;
    const Imgo::FormatCodecCorrelation* first = nullptr;
    for (set->start(); !set->endOfList() && first == nullptr; set->step()) {
        first = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        set->closeProperty();
    }
    set->start();
    return first;
}

namespace {

// The member of the set of the correlation's kind, else its first correlation.
Imgo::FormatCodecCorrelation* memberFor(Imgo::FormatCodecPropertySetIterator* set,
                                        const Imgo::FormatCodecCorrelation& correlation)
{
    if (set == nullptr)
        return nullptr;
    Imgo::FormatCodecCorrelation* same = nullptr;
    Imgo::FormatCodecCorrelation* first = nullptr;
    for (set->start(); !set->endOfList() && same == nullptr; set->step()) {
        auto* member = dynamic_cast<Imgo::FormatCodecCorrelation*>(set->openProperty());
        set->closeProperty();
        if (member != nullptr && first == nullptr)
            first = member;
        if (member != nullptr && typeid(*member) == typeid(correlation))
            same = member;
    }
    set->start();
    return same != nullptr ? same : first;
}

void copyPlacement(const Imgo::FormatCodecCorrelation& values, Imgo::FormatCodecCorrelation& target)
{
    Imgo::Point3d insertion;
    Imgo::Vector2d vector;
    double rotation = 0;
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    values.getInsertionPoint(insertion);
    target.setInsertionPoint(insertion);
    values.getScale(vector);
    target.setScale(vector);
    values.getResolution(vector);
    target.setResolution(vector);
    values.getRotation(rotation);
    target.setRotation(rotation);
    values.getResolutionUnits(units);
    target.setResolutionUnits(units);
}

}  // namespace

const Imgo::FormatCodecCorrelation* ownSideFileFor(Imgo::FormatCodecPropertySetIterator* set,
                                                   const Imgo::FormatCodecCorrelation& correlation)
{
    return memberFor(set, correlation);
}

bool takePlacement(Imgo::FormatCodecPropertySetIterator* set, const Imgo::FormatCodecCorrelation& correlation)
{
    if (!correlation.isValid())
        return false;
    Imgo::FormatCodecCorrelation* own = memberFor(set, correlation);
    if (own == nullptr)
        return false;
    copyPlacement(correlation, *own);
    return true;
}

void writeSideFileCorrelations(Imgo::FormatCodecPropertySetIterator* set, int rows, int columns, int bits)
{
    if (set == nullptr)
        return;
    for (set->start(); !set->endOfList(); set->step()) {
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelationBase*>(set->openProperty());
        set->closeProperty();
        if (external == nullptr || !external->isValid())
            continue;
        external->setImageDimensions(rows, columns);
        external->setImageBitsPerPixel(bits);
        external->writeCorrelation();
    }
    set->start();
}

std::unique_ptr<Imgo::FormatCodecCorrelation> withPlacementOf(const Imgo::FormatCodecCorrelation& own,
                                                              const Imgo::FormatCodecCorrelation& values)
{
    std::unique_ptr<Imgo::FormatCodecCorrelation> copy(own.clone());
    copyPlacement(values, *copy);
    return copy;
}

bool isOwnSideFile(Imgo::FormatCodecPropertySetIterator* set, const Imgo::FormatCodecExternalCorrelationBase& correlation)
{
    if (set == nullptr)
        return false;
    Imgo::FileSpecifier file;
    correlation.getFileSpecifier(file);
    bool own = false;
    for (set->start(); !set->endOfList() && !own; set->step()) {
        const auto* member = dynamic_cast<const Imgo::FormatCodecExternalCorrelationBase*>(set->openProperty());
        set->closeProperty();
        Imgo::FileSpecifier ours;
        if (member != nullptr) {
            member->getFileSpecifier(ours);
            own = file.type() == ours.type() && Imgo::toUtf16(file.string()) == Imgo::toUtf16(ours.string());
        }
    }
    set->start();
    return own;
}
