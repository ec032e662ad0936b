// The PICT codec: QuickDraw pictures (versions 1 and 2) whose bitmap, pixel map and
// direct pixel map operations are composited into one palette or RGB image. Read only.
#pragma once

#include <memory>

#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Lays out the chain of objects that reads a PICT file: the codec opens a read file, the read file
// opens a frame, and the frame hands out row iterators. The read file owns the side-file
// correlations and the frame owns the parsed picture; the other links are plain borrowed pointers.
// Objects therefore have to be let go in the order iterator, frame, read file, codec. The two
// types declared first stay incomplete here, which is why the classes holding them by unique_ptr
// define their destructors in the source file.
class CorrelationPropertySetIterator;
class PictPicture;

class IMGO_API PictFormatCodec : public Imgo::ImageFormatCodec {
public:
    PictFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // 2 when the header's quick test fails, 1 when the picture does not survive the
    // opcode walk and its checks, 0 otherwise.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // The finder goes to the side-file search; the overload without one passes null instead. Both
    // return null for a null file.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    // Null, in keeping with isEncodableImage(), which is false for every model.
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

class PictReadFile final : public Imgo::ReadImageFileInterface {
public:
    PictReadFile(const PictFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~PictReadFile() override;
    // Frames keep a pointer to this object's correlations, so they stay with a single owner.
    PictReadFile(const PictReadFile&) = delete;
    PictReadFile& operator=(const PictReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Frame 0 parses the picture, valid or not.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const PictFormatCodec* codec_;
    // A copy, so the caller's specifier may go away before openFrame() parses the file.
    Imgo::FileSpecifier file_;
    // Shared by the frames opened from this file, which thereby share its position too.
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

class PictReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    PictReadFileFrame(std::unique_ptr<PictPicture> picture, CorrelationPropertySetIterator* correlations);
    ~PictReadFileFrame() override;

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // The using line above keeps the base's other getDataSize() overloads visible; this override
    // alone would hide them.
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::DataModelAttributes::BitFields bitFields() override;
    Imgo::Orientation dataOrientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    // Both forms return a clone for the caller to keep, or null when no valid correlation matches.
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    std::unique_ptr<PictPicture> picture_;
    // Borrowed from the read file and possibly null, so each use has to allow for that.
    CorrelationPropertySetIterator* correlations_;
};

class PictRowIterator final : public Imgo::RowIteratorInterface {
public:
    explicit PictRowIterator(PictPicture* picture);

    int bytesPerRow() override;
    // The first row composites the picture; ImageException "The data is corrupted."
    // (code 6) from that reaches the caller.
    void getRow(Imgo::DataBuffer& row) override;
    // Only moves on and returns true; numRows() is what ends a loop over the rows.
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    PictPicture* picture_;
    // The row getRow() delivers, counted from 0. start() sets it back without compositing again.
    int current_ = 0;
};
