// Placement, no-data value and side files carried across a conversion (see carry_over.h).
#include "carry_over.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/external_correlation.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codec/standard_properties.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace PixmereTool {

namespace {

using Property = Imgo::FormatCodecPropertyInterface;

// A writer that throws on a property simply does not take it.
bool offer(Imgo::FileWriteDescriptor& writer, const Property* property)
{
    try {
        return writer.setProperty(property);
    } catch (Imgo::IMGOException* e) {
        // The exception arrives by pointer, so the one who catches it owns it; without the delete
        // each refused property would leak one.
        delete e;
        return false;
    }
}

// The first valid correlation and the first no-data value of the frame, as clones.
void findCarried(Imgo::FileReadDescriptor& image, std::unique_ptr<Imgo::FormatCodecCorrelation>& correlation,
                 std::unique_ptr<Imgo::FormatCodecVoidDataProperty>& voidData)
{
    // A frame that gives no iterator leaves both results as they came in, so a null result
    // afterwards simply means nothing to carry.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(image.newPropertySetIterator());
    if (set == nullptr)
        return;
    // A member is used only between openProperty and closeProperty, which is why the results are
    // clones the caller owns and not pointers into the set.
    for (set->start(); !set->endOfList(); set->step()) {
        const Property* property = set->openProperty();
        if (property == nullptr)
            break;
        const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        // The null test makes the first match win. An invalid correlation is passed over without
        // ending the search, so a valid one further on is still found.
        if (correlation == nullptr && c != nullptr && c->isValid())
            correlation.reset(c->clone());
        const auto* v = dynamic_cast<const Imgo::FormatCodecVoidDataProperty*>(property);
        if (voidData == nullptr && v != nullptr && v->dataType() != Imgo::FormatCodecVoidDataProperty::None)
            voidData.reset(v->clone());
        set->closeProperty();
    }
}

// The two sides may be of different classes, so the values go over one by one, each read into a
// local and set from it. What every correlation has comes first; the geographic part follows only
// when both sides have one.
void copyPlacement(const Imgo::FormatCodecCorrelation& from, Imgo::FormatCodecCorrelation& to)
{
    Imgo::Point3d insertion;
    from.getInsertionPoint(insertion);
    to.setInsertionPoint(insertion);
    Imgo::Vector2d vector;
    from.getScale(vector);
    to.setScale(vector);
    from.getResolution(vector);
    to.setResolution(vector);
    double rotation = 0;
    from.getRotation(rotation);
    to.setRotation(rotation);
    // Rotation and units start with defined values, so a getter that leaves its argument alone
    // does not hand an undefined one to the setter.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    from.getResolutionUnits(units);
    to.setResolutionUnits(units);
    const auto* geoFrom = dynamic_cast<const Imgo::FormatCodecGeoCorrelation*>(&from);
    auto* geoTo = dynamic_cast<Imgo::FormatCodecGeoCorrelation*>(&to);
    if (geoFrom == nullptr || geoTo == nullptr)
        return;
    Imgo::FormatCodecGeoCorrelation::PixelType pixelType = Imgo::FormatCodecGeoCorrelation::PixelIsArea;
    geoFrom->getPixelType(pixelType);
    geoTo->setPixelType(pixelType);
    int code = 0;
    // The codes and the vertical units are set only where the source has them, else the target
    // keeps its own. The locals are shared: without the tests, a missing vertical code could be
    // written with the horizontal code still held in code, and missing vertical units with the
    // resolution units.
    if (geoFrom->hasHorizontalEPSGCode()) {
        geoFrom->getHorizontalEPSGCode(code);
        geoTo->setHorizontalEPSGCode(code);
    }
    if (geoFrom->hasVerticalEPSGCode()) {
        geoFrom->getVerticalEPSGCode(code);
        geoTo->setVerticalEPSGCode(code);
    }
    if (geoFrom->hasVerticalUnits()) {
        geoFrom->getVerticalUnits(units);
        geoTo->setVerticalUnits(units);
    }
    Imgo::Size size;
    geoFrom->getImageSize(size);
    geoTo->setImageSize(size);
}

// The writer's correlation property (its own kind) and the correlation members of its
// property set, in that order, as clones.
std::vector<std::unique_ptr<Imgo::FormatCodecCorrelation>> writerCorrelations(Imgo::FileWriteDescriptor& writer)
{
    std::vector<std::unique_ptr<Imgo::FormatCodecCorrelation>> out;
    std::unique_ptr<Property> own(writer.getProperty(Property::Correlation));
    if (auto* c = dynamic_cast<Imgo::FormatCodecCorrelation*>(own.get())) {
        // Released before out takes it, so the object has one owner at a time. Where the cast
        // fails, own keeps the property and deletes it at the end.
        own.release();
        out.emplace_back(c);
    }
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(writer.newPropertySetIterator());
    if (set == nullptr)
        return out;
    for (set->start(); !set->endOfList(); set->step()) {
        const Property* property = set->openProperty();
        if (property == nullptr)
            break;
        // Cloned because the set shows its members read-only and closes them right after, while
        // callers write a placement into the result and offer it back to the writer.
        if (const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property))
            out.emplace_back(c->clone());
        set->closeProperty();
    }
    return out;
}

// The world file among the writer's side-file correlations.
bool intoWorldFile(Imgo::FileWriteDescriptor& writer, const Imgo::FormatCodecCorrelation& source)
{
    for (auto& member : writerCorrelations(writer)) {
        const auto* external = dynamic_cast<const Imgo::FormatCodecExternalCorrelationBase*>(member.get());
        if (external == nullptr)
            continue;
        Imgo::StringBuffer extension;
        external->getFileExtension(extension);
        const std::string text = Imgo::toUtf8(extension);
        // A world file is told by the last letter of its extension, w in either case, as in tfw or
        // jgw. The empty text is ruled out first because back() needs a character.
        if (text.empty() || (text.back() != 'w' && text.back() != 'W'))
            continue;
        // The first world file decides: a refusal by the writer is the result, and no later member
        // is tried.
        copyPlacement(source, *member);
        return offer(writer, member.get());
    }
    return false;
}

// The no-data value in the writer's own property: the source's type where the writer
// takes it, else the nearest type that holds the value exactly.
bool carryVoidData(Imgo::FileWriteDescriptor& writer, const Imgo::FormatCodecVoidDataProperty& source)
{
    using V = Imgo::FormatCodecVoidDataProperty;
    // own keeps the property alive and target only looks into it, so target must not outlive this
    // function or be deleted. A writer without such a property ends the attempt here.
    std::unique_ptr<Property> own(writer.getProperty(Property::VoidData));
    auto* target = dynamic_cast<V*>(own.get());
    if (target == nullptr)
        return false;
    // All four types meet in a double, which holds every short, int and float exactly, so the
    // comparisons below judge the source's value and not a rounded one.
    double value = 0;
    short s = 0;
    int i = 0;
    float f = 0;
    switch (source.dataType()) {
    case V::Short: source.getValue(s); value = s; break;
    case V::Int: source.getValue(i); value = i; break;
    case V::Float: source.getValue(f); value = f; break;
    case V::Double: source.getValue(value); break;
    default: return false;
    }
    // The source's type is tried first, then the types from narrow to wide. For a Double of 70000
    // whose writer refuses Double, Short fails (clamped to 32767), and Int is the next type that
    // holds it. The source's type turns up a second time in the list, which costs only another
    // refusal.
    const V::DataType order[] = {source.dataType(), V::Short, V::Int, V::Float, V::Double};
    for (V::DataType type : order) {
        bool exact = false;
        switch (type) {
        // Clamping comes before the cast because an out-of-range double has no defined conversion
        // to an integer; it also makes such a value fail the comparison. -9999 comes back equal
        // and passes, 40000 comes back as 32767 and 0.5 as 0, so both fail.
        case V::Short: exact = value == double(short(std::clamp(value, -32768.0, 32767.0))); break;
        case V::Int: exact = value == double(int(std::clamp(value, -2147483648.0, 2147483647.0))); break;
        // The range is tested before the cast for the same reason. A double of 0.5 survives the
        // trip through float and passes; a double of 0.1 comes back as a different number and
        // fails.
        case V::Float: exact = std::isfinite(value) && std::fabs(value) <= 3.4028234663852886e38 && value == double(float(value)); break;
        case V::Double: exact = true; break;
        default: break;
        }
        if (!exact || !target->setDataType(type))
            continue;
        // The casts choose the setValue overload that belongs to the type just set; a plain
        // setValue(value) would hand over a double whatever the type.
        bool set = false;
        switch (type) {
        case V::Short: set = target->setValue(short(value)); break;
        case V::Int: set = target->setValue(int(value)); break;
        case V::Float: set = target->setValue(float(value)); break;
        default: set = target->setValue(value); break;
        }
        // A refusal at any of the three steps, type, value or writer, moves on to the next type;
        // only a property the writer has taken ends the search with true.
        if (set && offer(writer, target))
            return true;
    }
    return false;
}

// Erases the first entry of that name and no other, so a second refused property of the same name
// stays listed.
void drop(std::vector<std::string>& refused, const Property& property)
{
    const std::string name = Imgo::toUtf8(property.getName());
    const auto at = std::find(refused.begin(), refused.end(), name.empty() ? "(unnamed)" : name);
    if (at != refused.end())
        refused.erase(at);
}

// Must build the name as drop does, with the same "(unnamed)" fallback, or an entry found here
// could not be removed there.
bool wasRefused(const std::vector<std::string>& refused, const Property& property)
{
    const std::string name = Imgo::toUtf8(property.getName());
    return std::find(refused.begin(), refused.end(), name.empty() ? "(unnamed)" : name) != refused.end();
}

// The name of a temporary output without the output's extension, which it carries: its
// side files are this name with their own extensions.
std::string baseOf(const std::string& temporary, const std::string& output)
{
    std::string base = std::filesystem::path(temporary).filename().string();
    const std::string extension = std::filesystem::path(output).extension().string();
    // For the temporary tmp1.tif of map.tif this leaves tmp1. The size must be strictly larger, so
    // a name that is nothing but the extension is not cut down to an empty base.
    if (!extension.empty() && base.size() > extension.size() &&
        base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
        base.resize(base.size() - extension.size());
    return base;
}

// The side files of a temporary output.
std::vector<std::filesystem::path> sideFilesOf(const std::string& temporary, const std::string& output)
{
    std::vector<std::filesystem::path> out;
    const std::filesystem::path path(temporary);
    // The dot belongs to the prefix: with base tmp1 it matches tmp1.tfw but not tmp12.tfw, which
    // belongs to another output.
    const std::string prefix = baseOf(temporary, output) + ".";
    const std::string own = path.filename().string();
    // A base of no or one character makes a prefix such as ".", which would match every hidden
    // file of the folder. Since callers rename or delete what is found, nothing is returned then.
    if (temporary.empty() || prefix.size() < 3)
        return out;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code error;
    // The error_code forms are used so that a folder that cannot be listed ends the loop with what
    // was found so far instead of throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The temporary output matches its own prefix and has to be left out, since
        // removeSideFiles deletes the whole list.
        if (name != own && name.compare(0, prefix.size(), prefix) == 0)
            out.push_back(it->path());
    }
    return out;
}

}  // namespace

bool hasPlacement(Imgo::FileReadDescriptor& image)
{
    // Goes through findCarried as carryOver does, so both agree on what counts as a placement; the
    // no-data value found along the way is dropped.
    std::unique_ptr<Imgo::FormatCodecCorrelation> correlation;
    std::unique_ptr<Imgo::FormatCodecVoidDataProperty> voidData;
    findCarried(image, correlation, voidData);
    return correlation != nullptr;
}

bool sideFilesNameable(const std::string& output)
{
    // The temporary output keeps extensions of up to 16 characters (output_file.cpp).
    const std::string extension = std::filesystem::path(output).filename().extension().string();
    // The size counts the dot: ".tif" is 4. A name without an extension gives 0 and one ending in
    // a bare dot gives 1, and both are turned down.
    return extension.size() >= 2 && extension.size() <= 16;
}

void carryOver(Imgo::FileReadDescriptor& image, Imgo::FileWriteDescriptor& writer, bool sideFiles,
               bool worldFileToo, bool samplesKept, std::vector<std::string>& refused, int& copied)
{
    std::unique_ptr<Imgo::FormatCodecCorrelation> correlation;
    std::unique_ptr<Imgo::FormatCodecVoidDataProperty> voidData;
    findCarried(image, correlation, voidData);
    if (correlation != nullptr) {
        bool carried = false;
        // A correlation the writer took as it was is not placed a second time. Otherwise the
        // writer's own kinds are tried in the order of writerCorrelations, and the first one it
        // takes ends the loop.
        if (wasRefused(refused, *correlation)) {
            for (auto& member : writerCorrelations(writer)) {
                if (!sideFiles && dynamic_cast<const Imgo::FormatCodecExternalCorrelationBase*>(member.get()) != nullptr)
                    continue;
                copyPlacement(*correlation, *member);
                if (offer(writer, member.get())) {
                    carried = true;
                    break;
                }
            }
        }
        // intoWorldFile stands left of the || so that it runs even when carried is already true;
        // the other way round, the world file would be skipped whenever a member had been taken.
        if (worldFileToo && sideFiles)
            carried = intoWorldFile(writer, *correlation) || carried;
        // Tested again because a world file may also be written for a correlation that was never
        // refused; that one has no entry to drop and does not raise copied.
        if (carried && wasRefused(refused, *correlation)) {
            drop(refused, *correlation);
            ++copied;
        }
    }
    // carryVoidData comes last in the condition because it changes the writer, which must not
    // happen unless the samples are kept and the value was refused.
    if (voidData != nullptr && samplesKept && wasRefused(refused, *voidData) && carryVoidData(writer, *voidData)) {
        drop(refused, *voidData);
        ++copied;
    }
}

std::string moveSideFiles(const std::string& temporary, const std::string& output)
{
    const std::filesystem::path target(output);
    const std::string stem = target.stem().string();
    // With temporary tmp1.tif and output map.tif, skip is 4, so tmp1.tfw becomes map.tfw and
    // tmp1.tif.aux.xml becomes map.tif.aux.xml: what follows the base is kept whole.
    const std::size_t skip = baseOf(temporary, output).size();
    for (const std::filesystem::path& side : sideFilesOf(temporary, output)) {
        const std::string name = side.filename().string();
        const std::filesystem::path renamed = target.parent_path() / (stem + name.substr(skip));
        if (std::rename(side.c_str(), renamed.c_str()) != 0) {
            // errno is saved first because the remove that follows may overwrite it, and the
            // message has to give the reason of the rename.
            const int error = errno;
            std::remove(side.c_str());
            return "cannot name the side file " + renamed.string() + ": " + std::strerror(error);
        }
    }
    return {};
}

void removeSideFiles(const std::string& temporary, const std::string& output)
{
    // Failures are ignored, as the write has failed already and its reason is the one to report.
    // The temporary output itself is not in the list and is left to the caller.
    for (const std::filesystem::path& side : sideFilesOf(temporary, output))
        std::remove(side.c_str());
}

}  // namespace PixmereTool
