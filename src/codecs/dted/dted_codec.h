// The DTED codec: one frame of signed 16-bit elevations per cell, delivered one
// longitude line (south to north) per row, with the level-0 companions in the closure set.
#pragma once

#include <memory>
#include <vector>

#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codecs/dted/dted_file.h"
#include "codecs/dted/dted_properties.h"
#include "runtime/imgo_api.h"

class IMGO_API DtedFormatCodec : public Imgo::ImageFormatCodec {
public:
    DtedFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Transparency, Correlation and SampleFormat, and by name the DTED properties 1 to 36;
    // VoidData is reported but not claimed.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // Decodable when the labels parse; never "recognised but not decodable".
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

class DtedReadFile final : public Imgo::GridCodec::ReadFile {
public:
    DtedReadFile(const DtedFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~DtedReadFile() override;

    // The cell, then its level-0 companions in the order ".avg", ".min", ".max".
    int numClosureSetFiles() override { return 1 + int(companions_.size()); }
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override { return dataSet_ != nullptr && dataSet_->isValid() ? 1 : 0; }
    DTEDDataSet* dataSet() const { return dataSet_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    std::unique_ptr<DTEDDataSet> dataSet_;
    std::vector<Imgo::FileSpecifier> companions_;
};

class DtedReadFileFrame final : public Imgo::GridCodec::ReadFileFrame {
public:
    DtedReadFileFrame(DTEDDataSet* dataSet, CorrelationPropertySetIterator* sideFiles);

    // Rows only: no sub-regions.
    bool isAccessModeSupported(int mode) override;
    // Rows are the longitude lines, columns the posts of each.
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    // Each row is an image column, west to east, running from south to north.
    Imgo::Orientation dataOrientation() override { return Imgo::ColumnsLeftRightBottomUp; }
    Imgo::RowIteratorInterface* newRowIterator() override;

private:
    bool parsedFileValid() const override { return dataSet_ != nullptr && dataSet_->isValid(); }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;

    DTEDDataSet* dataSet_;
};

class DtedRowIteratorData16 final : public Imgo::RowIteratorInterface {
public:
    // Rows or columns below 1 make an empty 1 x 1 image of zeros.
    DtedRowIteratorData16(DTEDDataSet* dataSet, int rows, int columns);

    int bytesPerRow() override { return columns_ * 2; }
    // A record the file cannot give leaves the buffer as it was.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    DTEDDataSet* dataSet_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
};
