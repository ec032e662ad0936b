// The JPEG 2000 codec: one frame of 8-bit gray or RGB pixels read through the imaging
// kit at full or reduced size over any rectangle, and writes through its encoder.
// Jpeg2000FormatCodec itself is declared in jpeg2000_format_codec.h, which hosts include.
#pragma once

#include <memory>

#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codecs/jpeg2000/jpeg2000_format_codec.h"
#include "codecs/jpeg2000/jpeg2000_properties.h"
#include "ecwkit/ncs_file_view.h"
#include "runtime/imgo_api.h"

class CorrelationPropertySetIterator;

class Jpeg2000ReadFile final : public Imgo::GridCodec::ReadFile {
public:
    Jpeg2000ReadFile(const Jpeg2000FormatCodec* codec, const Imgo::FileSpecifier& file,
                     std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~Jpeg2000ReadFile() override;
    int numFrames() override { return 1; }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;
};

class Jpeg2000ReadFileFrame final : public Imgo::ReadImageFileFrameInterface, public Imgo::SubSamplingInterface {
public:
    Jpeg2000ReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles);
    ~Jpeg2000ReadFileFrame() override;
    Jpeg2000ReadFileFrame(const Jpeg2000ReadFileFrame&) = delete;
    Jpeg2000ReadFileFrame& operator=(const Jpeg2000ReadFileFrame&) = delete;

    // Rows, sub-regions and sub-sampled rows; no tiles.
    bool isAccessModeSupported(int mode) override;
    int frameIndex() override { return 0; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bits_; }
    int bitsUsedPerPixel() override { return bitsUsed_; }
    Imgo::DataModelAttributes::DataType dataType() override { return dataType_; }
    Imgo::DataModelAttributes::BitFields bitFields() override
    {
        return Imgo::DataModelAttributes::BitFieldsNotApplicable;
    }
    Imgo::Orientation dataOrientation() override { return Imgo::RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    void getPalette(int /*count*/, unsigned char* /*rgb*/) override {}
    // Borrows the frame's open file: delete it before the frame.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int /*count*/, const int* /*tileEdges*/) override { return false; }
    // The file's correlation, datum and projection, then the valid side-file correlations.
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    // A valid side-file correlation of that name.
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    // Correlation only: the file's own, else the first valid side-file one.
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // The full size unless both wanted sides are smaller; then the wanted size.
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                           Imgo::Size& atLeast) override;

private:
    Imgo::FileSpecifier file_;
    CorrelationPropertySetIterator* sideFiles_;
    std::unique_ptr<Jpeg2000Correlation> correlation_;
    std::unique_ptr<Jpeg2000StringProperty> datum_;
    std::unique_ptr<Jpeg2000StringProperty> projection_;
    std::unique_ptr<Jpeg2000StringProperty> narrowed_;
    Imgo::DataModelAttributes::DataType dataType_ = Imgo::DataModelAttributes::UnsignedInteger;
    int width_ = 0;
    int height_ = 0;
    int bitsUsed_ = 0;
    Imgo::DataModelAttributes::DataModelType model_ = static_cast<Imgo::DataModelAttributes::DataModelType>(0);
    Imgo::DataModelAttributes::BitsPerPixel bits_ = static_cast<Imgo::DataModelAttributes::BitsPerPixel>(0);
    std::unique_ptr<CNCSFile> kitFile_;
    bool open_ = false;
};

// The region and output size of a JPEG 2000 read; rows come from the frame's file.
class Jpeg2000RowIteratorUC : public Imgo::SubSamplingRowIteratorInterface {
public:
    ~Jpeg2000RowIteratorUC() override;
    Jpeg2000RowIteratorUC(const Jpeg2000RowIteratorUC&) = delete;
    Jpeg2000RowIteratorUC& operator=(const Jpeg2000RowIteratorUC&) = delete;

    // numColumns x 4 for RGB, x 2 for 16-bit gray, numColumns for 8-bit gray.
    int bytesPerRow() override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override {}
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;
    void setOutputSize(const Imgo::Size& size) override;
    void clearOutputSize() override;

protected:
    Jpeg2000RowIteratorUC(CNCSFile* file, int rows, int columns, int bitsUsed, unsigned bandCount);
    // Zeroes the row and raises the read failure (rows missing from the file).
    [[noreturn]] static void failedRow(Imgo::DataBuffer& row);
    // The buffer can take numColumns pixels of the given bytes each.
    bool rowFits(const Imgo::DataBuffer& row, int bytesPerPixel);

    CNCSFile* file_;
    int firstColumn_ = 0;
    int firstRow_ = 0;
    int lastColumn_;
    int lastRow_;
    int current_ = 0;
    int rows_;
    int columns_;
    int bitsUsed_;
    std::unique_ptr<std::uint32_t[]> bands_;
    unsigned bandCount_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool hasOutputSize_ = false;
    bool viewSet_ = false;
};

class Jpeg2000RowIteratorUC_8_8 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_8_8(CNCSFile* file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};

// One band of 9 to 16 bits as 16-bit gray: unsigned values as stored, signed ones as
// two's complement.
class Jpeg2000RowIteratorUC_16_16 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_16_16(CNCSFile* file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};

class Jpeg2000RowIteratorUC_24_32 final : public Jpeg2000RowIteratorUC {
public:
    Jpeg2000RowIteratorUC_24_32(CNCSFile* file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};
