// The orthophoto quadrangle codec: one 8-bit gray or pixel-interleaved RGB frame per
// file, read row by row with sub-regions, with its header's properties.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/format_stream_io.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "runtime/imgo_api.h"

class IMGO_API DoqFormatCodec : public Imgo::ImageFormatCodec {
public:
    enum DoqPropertyId : int {
        Quadrangle = 1,
        PrimaryDatum = 2,
        SecondaryDatum = 3,
        NationList = 4,
        StateList = 5,
        HorizontalAccuracy = 6,
        ImageSource = 7,
        SourceImageList = 8,
        SourceDemDate = 9,
        Agency = 10,
        Producer = 11,
        ProductionSystem = 12,
        StandardVersion = 13,
        MetadataDate = 14,
        ProductionDate = 15,
        HorizontalCoordinateSystem = 16,
        CoordinateZone = 17,
        SetMember = 18,
    };

    DoqFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Identifier 0 with the name of a DOQ property, and identifiers 2 to 6.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // The Imgo::IMGOException* of a file that cannot be opened leaves these.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    // The name text of ids 1 to 17; false (text untouched) for any other.
    virtual bool getDoqPropertyName(DoqPropertyId id, Imgo::StringBuffer& text) const;
};

namespace DoqNames {
// Equal texts, whatever the character type of each (sameText).
bool same(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b);
}  // namespace DoqNames

class DoqReadFile final : public Imgo::GridCodec::ReadFile {
public:
    // Opens the file; an unopenable file's exception leaves the constructor.
    DoqReadFile(const DoqFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~DoqReadFile() override;

    int numFrames() override { return frames_; }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    FormatStreamIo stream_;
    int frames_ = 1;
};

class DoqReadFileFrame final : public Imgo::GridCodec::ReadFileFrame {
public:
    DoqReadFileFrame(FormatStreamIo* stream, int index, CorrelationPropertySetIterator* sideFiles);

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override { return index_; }
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::RowIteratorInterface* newRowIterator() override;
    // A fresh set for every lookup, names compared as DoqNames::same does.
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    bool parsedFileValid() const override { return valid_; }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;

    FormatStreamIo* stream_;
    int index_;
    bool valid_ = false;
    int rows_ = 0;
    int columns_ = 0;
    int organization_ = 0;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel pixelSize_ = Imgo::DataModelAttributes::Bits1;
    bool pixelSizeSet_ = false;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t fileSize_ = 0;
};

// Rows of one byte (gray) or three bytes (RGB) per pixel after the header.
class DoqRowIterator : public Imgo::SubRegionRowIteratorInterface {
public:
    int bytesPerRow() override;
    bool nextRow() override;
    int numRows() override { return endRow_ - startRow_ + 1; }
    int numColumns() override { return endColumn_ - startColumn_ + 1; }
    void start() override;
    void finish() override {}
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;

protected:
    DoqRowIterator(Imgo::SeekableDataStreamInterface* stream, int rows, int columns, std::uint64_t dataOffset,
                   std::uint64_t fileSize, int samples);
    // Reads bytes of the current row from the region's start column; throws
    // FormatCodecException "Corrupt image file" when the file ends before them.
    void readRegionRow(unsigned char* out, std::size_t bytes);
    std::size_t regionBytes() const
    {
        return endColumn_ >= startColumn_ ? std::size_t(endColumn_ - startColumn_ + 1) * std::size_t(samples_) : 0;
    }

    Imgo::SeekableDataStreamInterface* stream_;
    int rows_;
    int columns_;
    int samples_;
    std::uint64_t dataOffset_;
    std::uint64_t fileSize_;
    int startRow_ = 0;
    int startColumn_ = 0;
    int endRow_ = 0;
    int endColumn_ = 0;
    int current_ = 0;
};

class DoqRowIteratorGray final : public DoqRowIterator {
public:
    DoqRowIteratorGray(Imgo::SeekableDataStreamInterface* stream, int rows, int columns, std::uint64_t dataOffset,
                       std::uint64_t fileSize);
    void getRow(Imgo::DataBuffer& row) override;
};

// Writes four bytes R, G, B, 255 per pixel.
class DoqRowIteratorRgbPixelInterleaved final : public DoqRowIterator {
public:
    DoqRowIteratorRgbPixelInterleaved(Imgo::SeekableDataStreamInterface* stream, int rows, int columns,
                                      std::uint64_t dataOffset, std::uint64_t fileSize);
    // Four bytes per pixel of the region.
    int bytesPerRow() override { return 4 * std::max(numColumns(), 0); }
    void getRow(Imgo::DataBuffer& row) override;
    void start() override;
    void finish() override;

private:
    std::vector<unsigned char> packed_;
    bool started_ = false;
};
