// The Radiance HDR codec (reads only): recognition, the read file, its one frame of 32-bit
// float RGB and the row iterator over the decoded picture.
#pragma once

#include <memory>
#include <vector>

#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

namespace hdr {
// Declares the chain that takes a Radiance file to pixels. The codec answers questions about the
// format and opens an HDRReadFile, which owns the parsed header and the correlations. A frame and
// a row iterator keep just a reference to the header they are given, so its owner has to outlive
// them. The row iterator decodes the whole picture in start() and hands out rows of floats from
// memory afterwards, so start() comes before the first getRow().
class HdrHeader;
}

class CorrelationPropertySetIterator;

// Has no data members of its own, so one codec object can serve several files.
class IMGO_API HDRFormatCodec : public Imgo::ImageFormatCodec {
public:
    HDRFormatCodec() = default;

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
    // 2 without the "#?" signature, 1 when the header, format or orientation is refused, 0 otherwise.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

// Always red first.
class IMGO_API HdrChannelOrderProperty final : public Imgo::FormatCodecChannelOrderProperty {
public:
    HdrChannelOrderProperty();
    // The covariant return type lets code that holds the concrete class copy it without a cast.
    HdrChannelOrderProperty* clone() const override;
};

// Not copyable: the header and the correlations have this one owner, and a frame refers to the
// header by address.
class HDRReadFile final : public Imgo::ReadImageFileInterface {
public:
    HDRReadFile(const HDRFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // HdrHeader is just forward-declared in this header, and unique_ptr can delete it only where
    // the full type is known, so the destructor's body belongs in a source file.
    ~HDRReadFile() override;
    HDRReadFile(const HDRReadFile&) = delete;
    HDRReadFile& operator=(const HDRReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Null for a header that did not parse: such a file has no frame to read.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    // Not owned: the codec must outlive the files it opens.
    const HDRFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    // Held on the heap, so its address stays the same for as long as the read file lives.
    std::unique_ptr<hdr::HdrHeader> header_;
    bool readable_ = false;
};

class HDRReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    HDRReadFileFrame(const hdr::HdrHeader& header, int index, CorrelationPropertySetIterator* correlations);

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // Overriding one overload hides the base's others of that name; the using-declaration above
    // keeps them callable.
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
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    const hdr::HdrHeader& header_;
    int index_;
    // Borrowed, unlike the unique_ptr in HDRReadFile: the frame must not delete it.
    CorrelationPropertySetIterator* correlations_;
    // Neither rows_ nor columns_ has a default value, so a constructor has to set both.
    int rows_;
    int columns_;
};

class HDRRowIterator final : public Imgo::RowIteratorInterface {
public:
    HDRRowIterator(const hdr::HdrHeader& header, int index);

    int bytesPerRow() override;
    // Serves pixels decoded by start(); image_ is empty until that has succeeded.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    // Decodes the whole picture; a line that cannot be read throws FormatCodecException
    // "Corrupt image file" (8) and leaves no image.
    void start() override;
    void finish() override;

private:
    const hdr::HdrHeader& header_;
    // Three floats, or 12 bytes, for each pixel of the picture. At the limit of 2^28 pixels that
    // is 3,221,225,472 bytes, more than a 32-bit int holds, so sizes and offsets into it need a
    // wider type.
    std::vector<float> image_;
    int currentRow_ = 0;
    // A 100-pixel row of float RGB needs at least 1200 bytes.
    int bytesPerRow_;
    int index_;
};
