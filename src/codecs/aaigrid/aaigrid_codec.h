// The Arc/Info ASCII grid codec: one frame of 32-bit integer or float cells placed by
// the grid's lower-left corner, with its read file, frame, row iterator and properties.
#pragma once

#include <memory>
#include <vector>

#include "codec/correlation.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codecs/aaigrid/aaigrid_file.h"
#include "runtime/imgo_api.h"

class IMGO_API AAIGridFormatCodec : public Imgo::ImageFormatCodec {
public:
    AAIGridFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Transparency, Correlation and SampleFormat; VoidData is reported but not claimed.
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

    // Geographic grids (within +-180 by +-90, cells under 1) report degrees. Frames take
    // the flag when they are opened. Both answer the previous or current value.
    bool enableCorrelationUnitsHeuristic(bool enable);
    bool isCorrelationUnitsHeuristicEnabled() const;

private:
    bool unitsHeuristic_ = false;
};

class IMGO_API AAIGridCorrelationProperty final : public Imgo::FormatCodecGeoCorrelation {
public:
    AAIGridCorrelationProperty(const AAIGridHeader& header, bool unitsHeuristic);
    ~AAIGridCorrelationProperty() override;
    AAIGridCorrelationProperty* clone() const override;
};

class IMGO_API AAIGridTransparencyProperty final : public Imgo::FormatCodecTransparency {
public:
    explicit AAIGridTransparencyProperty(std::uint32_t keyColor);
    ~AAIGridTransparencyProperty() override;
    AAIGridTransparencyProperty* clone() const override;
};

class IMGO_API AAIGridSampleFormatProperty final : public Imgo::FormatCodecSampleFormatProperty {
public:
    explicit AAIGridSampleFormatProperty(SampleFormat format);
    ~AAIGridSampleFormatProperty() override;
    AAIGridSampleFormatProperty* clone() const override;
};

class IMGO_API AAIGridVoidDataProperty final : public Imgo::FormatCodecVoidDataProperty {
public:
    explicit AAIGridVoidDataProperty(std::int32_t value);
    explicit AAIGridVoidDataProperty(float value);
    ~AAIGridVoidDataProperty() override;
    AAIGridVoidDataProperty* clone() const override;
};

class AAIGridPropertySetIterator final : public Imgo::GridCodec::PropertySet {};

class AAIGridReadFile final : public Imgo::GridCodec::ReadFile {
public:
    // Parses the file; an unopenable file's exception leaves the constructor.
    AAIGridReadFile(const AAIGridFormatCodec* codec, const Imgo::FileSpecifier& file,
                    std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~AAIGridReadFile() override;

    int numFrames() override { return file_ != nullptr ? 1 : 0; }
    AAIGridFile* gridFile() const { return file_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    const AAIGridFormatCodec* codec_;
    std::unique_ptr<AAIGridFile> file_;
};

class AAIGridReadFileFrame final : public Imgo::GridCodec::ReadFileFrame {
public:
    AAIGridReadFileFrame(AAIGridFile* file, CorrelationPropertySetIterator* sideFiles, bool unitsHeuristic);

    bool isAccessModeSupported(int mode) override;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::RowIteratorInterface* newRowIterator() override;

private:
    bool parsedFileValid() const override { return file_->isValid(); }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;
    bool integerCells() const { return file_->cellType() == AAIGridFile::IntegerCells; }

    AAIGridFile* file_;
    bool unitsHeuristic_;
};

class AAIGridRowIterator final : public Imgo::RowIteratorInterface {
public:
    explicit AAIGridRowIterator(AAIGridFile* file);

    int bytesPerRow() override;
    // Throws FormatCodecException "Corrupt image file" (code 8) for a row the file cannot
    // give; rows past the last are zeros.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    AAIGridFile* file_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool valid_;
    std::vector<std::int32_t> scratch_;  // for a caller's buffer shorter than a row
};
