// NITFFormatCodec: recognition, names and opening.
#include "codecs/nitf/nitf_codec.h"

#include <cstring>
#include <memory>
#include <new>

#include "codec/grid_codec_skeleton.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_read_file.h"
#include "ecwkit/ncs_kit.h"
#include "runtime/exceptions.h"

using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

const Grid::Constants& constants() { return Grid::constants(Grid::NITF); }

}  // namespace

// Each constructor call starts the kit once and each destructor stops it once. Copying is deleted,
// so a copied object cannot add a shutDown() that has no matching initialise().
NITFFormatCodec::NITFFormatCodec() { EcwKit::initialise(); }

NITFFormatCodec::~NITFFormatCodec() { EcwKit::shutDown(); }

void NITFFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability NITFFormatCodec::codecCapability() { return constants().capability; }

bool NITFFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    // The refusal test runs before the data set is built, so a refused file is never parsed here.
    if (Grid::refusedBeforeRecognition(file))
        return false;
    try {
        const NITFDataSet dataSet(file);
        // header() can be null, so it is tested before its valid flag is read. The test counts
        // image segments, not frames: a file can pass here and still be answered NotThisFormat by
        // isDecodableFile, which asks for numFrames() > 0.
        return dataSet.header() != nullptr && dataSet.header()->valid &&
               dataSet.countSegments(NITFSegmentInfo::Image) > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

Imgo::ImageFormatCodec::FormatType NITFFormatCodec::getFormatDecodabilityType() { return constants().decodabilityType; }

Imgo::ImageFormatCodec::FormatOrganization NITFFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType NITFFormatCodec::getFormatFrameType() { return constants().frameType; }

bool NITFFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

bool NITFFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                          Imgo::StringBuffer* name) const
{
    switch (id) {
    case FormatCodecPropertyInterface::Correlation:
    case FormatCodecPropertyInterface::SampleFormat:
    case FormatCodecPropertyInterface::VoidData:
        return true;
    case FormatCodecPropertyInterface::Custom:
        // Custom properties are told apart only by their name, so a null name answers false and is
        // not dereferenced.
        return name != nullptr && matchesPropertyName(*name);
    default:
        return false;
    }
}

int NITFFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void NITFFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void NITFFormatCodec::getFormatName(Imgo::StringBuffer& text) const { Imgo::loadCodecText(constants().nameId, text); }

void NITFFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void NITFFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

Imgo::ImageFormatCodec::FormatDecodability NITFFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        const NITFDataSet dataSet(file);
        const bool decodable = dataSet.header() != nullptr && dataSet.header()->valid && dataSet.numFrames() > 0;
        return decodable ? Decodable : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // The exception arrives as a pointer, so this handler has to delete it. Both handlers then
        // fall through to NotThisFormat.
        delete e;
    } catch (const std::bad_alloc&) {
    }
    return NotThisFormat;
}

bool NITFFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Both openImage overloads end here; finder is null for the one that takes none. Null is returned
// for a null file or when memory runs out. A refused file still gives a NITFReadFile, but one with
// a null data set.
Imgo::ReadImageFileInterface* openNITF(const NITFFormatCodec* codec, const Imgo::FileSpecifier* file,
                                       Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        std::unique_ptr<CorrelationPropertySetIterator> sideFiles = Grid::newSideFileSet(*codec, *file, finder);
        // A set without properties is dropped, so the reader gets either null or a set with
        // something in it.
        if (sideFiles != nullptr && sideFiles->numProperties() == 0)
            sideFiles.reset();
        std::unique_ptr<NITFDataSet> dataSet;
        if (!Grid::refusedBeforeRecognition(*file))
            dataSet = std::make_unique<NITFDataSet>(*file);
        // Both objects are moved into the reader. The raw pointer returned is the only handle on
        // it, so the caller has to dispose of it.
        return new NITFReadFile(codec, *file, std::move(sideFiles), std::move(dataSet));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* NITFFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openNITF(this, file, &finder);
}

Imgo::ReadImageFileInterface* NITFFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openNITF(this, file, nullptr);
}

// There is no writer, in line with isEncodableImage, which refuses every model and size.
Imgo::WriteImageFileInterface* NITFFormatCodec::writeImage() const { return nullptr; }

bool NITFFormatCodec::isExtensionMatch(const char* extension) const
{
    if (extension == nullptr)
        return false;
    // Only one dot is skipped: ".ntf" and "ntf" match, while "..ntf" leaves ".ntf" and fails.
    if (extension[0] == '.')
        ++extension;
    return std::strcmp(extension, "ntf") == 0;
}

bool NITFFormatCodec::getNITFPropertyName(NITFProperty::NITFPropertyId id, Imgo::StringBuffer& text) const
{
    // Ids 9, 11 and 22 are the gaps between 1 and 28. The && below skips propertyNameText for an
    // unknown id, which is what keeps text unchanged.
    const bool known = (id >= 1 && id <= 8) || id == 10 || (id >= 12 && id <= 21) || (id >= 23 && id <= 28);
    return known && propertyNameText(id, text);
}
