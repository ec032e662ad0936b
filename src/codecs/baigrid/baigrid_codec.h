// The Arc/Info binary grid codec: one frame of 8-bit gray or palette, 16-bit or 32-bit
// integer, or float cells of a coverage folder, with its placement, statistics, void
// value, colour table and value descriptions as properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codec/codec_property.h"
#include "codec/correlation.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codecs/baigrid/baigrid_dataset.h"
#include "runtime/imgo_api.h"

class IMGO_API BAIGridFormatCodec : public Imgo::ImageFormatCodec {
public:
    BAIGridFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Id 0 with the name of the minimum, maximum, mean or standard deviation; else
    // Transparency, Correlation and SampleFormat (VoidData is reported but not claimed).
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // The Imgo::IMGOException* of a required file that cannot be opened leaves these.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

class IMGO_API BAIGridCorrelationProperty final : public Imgo::FormatCodecGeoCorrelation {
public:
    explicit BAIGridCorrelationProperty(const BAIGridDataset& dataset);
    ~BAIGridCorrelationProperty() override;
    BAIGridCorrelationProperty* clone() const override;
    bool hasCoordinateSystemDescription() const override { return hasDescription_; }
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

private:
    Imgo::StringBuffer description_;
    bool hasDescription_ = false;
};

class IMGO_API BAIGridTransparencyProperty final : public Imgo::FormatCodecTransparency {
public:
    // An alpha table for 8-bit grids (palette alphas with a colour table), else the key
    // colour of the void value.
    explicit BAIGridTransparencyProperty(const BAIGridDataset& dataset);
    ~BAIGridTransparencyProperty() override;
    BAIGridTransparencyProperty* clone() const override;
};

class IMGO_API BAIGridVoidDataProperty final : public Imgo::FormatCodecVoidDataProperty {
public:
    explicit BAIGridVoidDataProperty(const BAIGridDataset& dataset);
    ~BAIGridVoidDataProperty() override;
    BAIGridVoidDataProperty* clone() const override;
};

class IMGO_API BAIGridSampleFormatProperty final : public Imgo::FormatCodecSampleFormatProperty {
public:
    explicit BAIGridSampleFormatProperty(SampleFormat format);
    ~BAIGridSampleFormatProperty() override;
    BAIGridSampleFormatProperty* clone() const override;
};

// The four statistics of "sta.adf": identifier 0, value, bounds and default all equal.
class IMGO_API BAIGridMinValueProperty final : public Imgo::FormatCodecDoubleProperty {
public:
    explicit BAIGridMinValueProperty(double value);
    ~BAIGridMinValueProperty() override;
    BAIGridMinValueProperty* clone() const override;
};

class IMGO_API BAIGridMaxValueProperty final : public Imgo::FormatCodecDoubleProperty {
public:
    explicit BAIGridMaxValueProperty(double value);
    ~BAIGridMaxValueProperty() override;
    BAIGridMaxValueProperty* clone() const override;
};

class IMGO_API BAIGridMeanValueProperty final : public Imgo::FormatCodecDoubleProperty {
public:
    explicit BAIGridMeanValueProperty(double value);
    ~BAIGridMeanValueProperty() override;
    BAIGridMeanValueProperty* clone() const override;
};

class IMGO_API BAIGridStdDevProperty final : public Imgo::FormatCodecDoubleProperty {
public:
    explicit BAIGridStdDevProperty(double value);
    ~BAIGridStdDevProperty() override;
    BAIGridStdDevProperty* clone() const override;
};

// The coverage has a colour table.
class IMGO_API BAIGridBooleanProperty final : public Imgo::FormatCodecBooleanProperty {
public:
    BAIGridBooleanProperty();
    ~BAIGridBooleanProperty() override;
    BAIGridBooleanProperty* clone() const override;
};

// One value description: name and description the code, value the text.
class IMGO_API BAIGridStringProperty final : public Imgo::FormatCodecStringProperty {
public:
    BAIGridStringProperty(const std::string& code, const std::string& text);
    ~BAIGridStringProperty() override;
    BAIGridStringProperty* clone() const override;
};

// The value descriptions, one BAIGridStringProperty per code in code order.
class IMGO_API BAIGridInclusivePropertySet final : public Imgo::FormatCodecInclusivePropertySetInterface {
public:
    explicit BAIGridInclusivePropertySet(const BAIGridDataset& dataset);
    ~BAIGridInclusivePropertySet() override;
    BAIGridInclusivePropertySet* clone() const override;

private:
    BAIGridInclusivePropertySet(const BAIGridInclusivePropertySet& other) = default;
};

class BAIGridPropertySetIterator final : public Imgo::GridCodec::PropertySet {};

class BAIGridReadFile final : public Imgo::GridCodec::ReadFile {
public:
    // Reads the coverage; a required file's exception leaves the constructor.
    BAIGridReadFile(const BAIGridFormatCodec* codec, const Imgo::FileSpecifier& file,
                    std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~BAIGridReadFile() override;

    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override { return dataset_ != nullptr ? 1 : 0; }
    // Frame 0 of a valid coverage; recognition is not run again.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;
    BAIGridDataset* dataset() const { return dataset_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    std::unique_ptr<BAIGridDataset> dataset_;
};

class BAIGridReadFileFrame final : public Imgo::GridCodec::ReadFileFrame {
public:
    BAIGridReadFileFrame(BAIGridDataset* dataset, CorrelationPropertySetIterator* sideFiles);

    bool isAccessModeSupported(int mode) override;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bits_; }
    int bitsUsedPerPixel() override { return bitsUsed_; }
    Imgo::DataModelAttributes::DataType dataType() override { return dataType_; }
    int numPaletteEntries() override { return paletteEntries_; }
    void getPalette(int count, unsigned char* rgb) override;
    Imgo::RowIteratorInterface* newRowIterator() override;

private:
    bool parsedFileValid() const override { return dataset_->isValid(); }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;

    BAIGridDataset* dataset_;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Gray;
    Imgo::DataModelAttributes::BitsPerPixel bits_ = Imgo::DataModelAttributes::Bits8;
    int bitsUsed_ = 8;
    Imgo::DataModelAttributes::DataType dataType_ = Imgo::DataModelAttributes::SignedInteger;
    int paletteEntries_ = 0;
    std::unique_ptr<unsigned char[]> palette_;
};

class BAIGridRowIterator final : public Imgo::RowIteratorInterface {
public:
    explicit BAIGridRowIterator(BAIGridDataset* dataset);

    int bytesPerRow() override;
    // Rows outside the grid are zeros; a caller's buffer shorter than a row gets its start.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    BAIGridDataset* dataset_;
    int current_ = 0;
    int rows_;
    int columns_;
    int kind_;
    bool valid_;
    std::unique_ptr<unsigned char[]> scratch_;
};
