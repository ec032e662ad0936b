// The shape shared by the elevation-grid and imagery codecs: their constants, the codec
// answers that follow from them, and the read file, frame and property set bases.
#pragma once

#include <memory>

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "runtime/file_specifier.h"

class CorrelationPropertySetIterator;

namespace Imgo::GridCodec {

// The eleven codecs of this shape, in the order of their table.
enum Which : int {
    AAIGrid,
    BAIGrid,
    Dem,
    Doq,
    Dted,
    Geospot,
    Ecw,
    Jpeg2000,
    FAST,
    NITF,
    MrSid,
    kCount,
};

// How a codec answers isValidFileName.
enum FileNameRule : int {
    NeverValid,       // false
    CreatableFile,    // canCreateFile: the name can be created exclusively
    OwnFileNameTest,  // the codec's own test
};

struct Constants {
    const char* className;
    int registryId;
    unsigned int firstResourceId;
    unsigned int nameId;
    unsigned int descriptionId;
    unsigned int copyrightId;
    // Extension text ids by index; indexes outside take otherId (0: no text). With
    // idPlusIndex the text of index i is extensionIds[0] + i for any i >= 0.
    unsigned int extensionIds[3];
    unsigned int otherId;
    bool idPlusIndex;
    int numExtensions;
    // The three-letter groups isExtensionMatch accepts (null-terminated list).
    const char* matchLetters[4];
    const char* versionRecord;
    ImageFormatCodec::CodecCapability capability;
    ImageFormatCodec::FormatType decodabilityType;
    ImageFormatCodec::FormatOrganization organization;
    ImageFormatCodec::FormatFrameType frameType;
    unsigned int features;  // bit f set: isFormatFeature(f) is true
    FileNameRule fileName;
};

const Constants& constants(Which which);

// The codec answers that follow from a codec's constants.
void libVersionInfo(const Constants& c, unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                    unsigned int& build2, unsigned int& build3);
bool isFeature(const Constants& c, ImageFormatCodec::FormatFeature feature);
// False when the index has no text (text left alone).
bool extensionText(const Constants& c, int index, StringBuffer& text);
bool isExtensionMatch(const Constants& c, const char* extension);
// NeverValid and CreatableFile; a codec with its own test does not ask.
bool isValidFileName(const Constants& c, const FileSpecifier& file);

// The recognition guard: true when the specifier is not a plain, non-empty path, which
// the codec answers NotThisFormat without looking at the disk.
bool refusedBeforeRecognition(const FileSpecifier& file);

// The side-file set of openImage in read mode (world, ".res" and ".tab" entries, their
// files found or not); null only when it cannot be made.
std::unique_ptr<CorrelationPropertySetIterator> newSideFileSet(const ImageFormatCodec& codec,
                                                               const FileSpecifier& image, FindFileInterface* finder);

// The property set of a frame: the codec's properties, then the valid side-file ones.
class PropertySet : public FormatCodecPropertySetIterator {
public:
    PropertySet() = default;
    // Keeps a clone (null is ignored).
    void append(const FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// A read file over one parsed file object. Frames and row iterators borrow from it.
class ReadFile : public ReadImageFileInterface {
public:
    ~ReadFile() override;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    const ImageFormatCodec* formatCodec() const override { return codec_; }
    const FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return 1; }
    FileSpecifier getClosureSetFilename(int index) override;
    // Null outside 0 to numFrames() - 1 and when the codec no longer recognises the file.
    ReadImageFileFrameInterface* openFrame(int index) override;

    CorrelationPropertySetIterator* sideFiles() const { return sideFiles_.get(); }

protected:
    ReadFile(const ImageFormatCodec* codec, const FileSpecifier& file,
             std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    // The frame at a checked index over the parsed file; the caller owns it.
    virtual ReadImageFileFrameInterface* newFrame(int index) = 0;

private:
    const ImageFormatCodec* codec_;
    FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
};

// A frame's property machinery: the derived frame builds its own properties, this base
// adds the side files and answers getProperty from the set built at construction.
class ReadFileFrame : public ReadImageFileFrameInterface {
public:
    ~ReadFileFrame() override;
    ReadFileFrame(const ReadFileFrame&) = delete;
    ReadFileFrame& operator=(const ReadFileFrame&) = delete;

    int frameIndex() override { return 0; }
    using ReadImageFileFrameInterface::getDataSize;
    DataModelAttributes::BitFields bitFields() override { return DataModelAttributes::BitFieldsNotApplicable; }
    Orientation dataOrientation() override { return RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    void getPalette(int /*count*/, unsigned char* /*rgb*/) override {}
    bool isTiled(int /*count*/, const int* /*tileEdges*/) override { return false; }
    // Null for an invalid parsed file; else the codec's properties and then the valid
    // side-file correlations (their files are read once per frame).
    FormatCodecPropertySetIterator* newPropertySetIterator() override;
    // Clones of the first match in the frame's set (codec properties come first).
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) override;

protected:
    explicit ReadFileFrame(CorrelationPropertySetIterator* sideFiles);
    // Called once by the derived constructor, when the parsed file is known.
    void buildPropertySet();
    virtual bool parsedFileValid() const = 0;
    // The codec's own properties of this frame.
    virtual std::unique_ptr<PropertySet> newOwnProperties() = 0;

private:
    CorrelationPropertySetIterator* sideFiles_;
    std::unique_ptr<FormatCodecPropertySetIterator> properties_;
    bool sideFilesRead_ = false;
};

}  // namespace Imgo::GridCodec
