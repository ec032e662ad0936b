// The USGS DEM codec, read side: recognition by a full parse, the read file of two frames
// (float elevations and an 8-bit gray rendition), their row iterators in column order.
#pragma once

#include <memory>
#include <vector>

#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_properties.h"
#include "runtime/imgo_api.h"

class IMGO_API DemFormatCodec : public Imgo::ImageFormatCodec {
public:
    DemFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Association, transparency, and the DEM properties by name.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // Parses the whole file: decodable when the grid is at least 2 x 2, recognised when
    // record A is valid but the grid is smaller or cannot be computed.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;

    // The name text of DEM property ids 1 to 31; false (text untouched) for other ids.
    virtual bool getDemPropertyName(DemProperty::DemPropertyId id, Imgo::StringBuffer& name) const;
};

class DemReadFile final : public Imgo::GridCodec::ReadFile {
public:
    DemReadFile(const DemFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~DemReadFile() override;

    int numFrames() override { return dataSet_ != nullptr && dataSet_->isValid() ? 2 : 0; }
    DEMDataSet* dataSet() const { return dataSet_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    std::unique_ptr<DEMDataSet> dataSet_;
};

class DemReadFileFrame final : public Imgo::GridCodec::ReadFileFrame {
public:
    DemReadFileFrame(DEMDataSet* dataSet, int index, CorrelationPropertySetIterator* sideFiles);

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override { return index_; }
    // Rows are profiles, columns the cells of a profile column; 1 x 1 without a grid.
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::Orientation dataOrientation() override { return Imgo::ColumnsLeftRightBottomUp; }
    Imgo::RowIteratorInterface* newRowIterator() override;
    // The DEM properties, then the valid side-file correlations, told the image's size
    // (cells high, profiles wide) once per frame.
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;

private:
    bool parsedFileValid() const override { return dataSet_ != nullptr && dataSet_->isValid(); }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;

    DEMDataSet* dataSet_;
    int index_;
    CorrelationPropertySetIterator* sideFiles_;
    bool sideFilesRead_ = false;
};

// Frame 0: one profile per row, as 32-bit float cells from the south; void is FLT_MAX.
class DemRowIteratorData32 final : public Imgo::RowIteratorInterface {
public:
    DemRowIteratorData32(DEMDataSet* dataSet, int rows, int columns);

    int bytesPerRow() override { return columns_ * 4; }
    // A profile that cannot be loaded leaves the buffer as it was.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    DEMDataSet* dataSet_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
    std::vector<float> scratch_;  // for a caller's buffer that is not float-aligned
};

// Frame 1: the same cells as gray bytes, the header's minimum at 50 and its maximum at
// 255; void cells are 0 and every other cell at least 1.
class DemRowIteratorThumb final : public Imgo::RowIteratorInterface {
public:
    DemRowIteratorThumb(DEMDataSet* dataSet, int rows, int columns);

    int bytesPerRow() override { return columns_; }
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    DEMDataSet* dataSet_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
    double minimum_;
    double scale_;
    std::vector<float> elevations_;  // one column, reused for every row
};
