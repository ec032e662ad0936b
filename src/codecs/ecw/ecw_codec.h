// The ECW codec: one frame of 8-bit gray, RGB or RGBA pixels read through the kit's
// view calls at full or reduced size over any rectangle. It writes nothing.
#pragma once

#include <memory>

#include "codec/correlation.h"
#include "codec/format_stream_io.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "runtime/imgo_api.h"

class CorrelationPropertySetIterator;
// The kit's record and view, named only: the installed header needs no kit header.
struct NCSFileViewFileInfoEx;
namespace EcwKit {
struct View;
}

class IMGO_API EcwFormatCodec : public Imgo::ImageFormatCodec {
public:
    // Initialises the kit; installs the ECW stand-in when no ECW source is registered.
    EcwFormatCodec();
    ~EcwFormatCodec() override;
    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Correlation only.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // 0 for 1, 3 or 4 bands; 1 for other band counts; 2 when the kit cannot open it.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

// Where an ECW image lies, from the kit's record.
class IMGO_API EcwCorrelation : public Imgo::FormatCodecCorrelation {
public:
    explicit EcwCorrelation(const NCSFileViewFileInfoEx& info);
    ~EcwCorrelation() override;
    EcwCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override { return true; }
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

private:
    Imgo::AsciiStringBuffer description_;
    int rows_ = 0;
    int columns_ = 0;
};

class EcwReadFile final : public Imgo::GridCodec::ReadFile {
public:
    EcwReadFile(const EcwFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~EcwReadFile() override;
    int numFrames() override { return 1; }
    // The one frame, whatever the index and whatever the file's band count: a file the
    // kit cannot open, or one with no deliverable bands, gives a frame without rows.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;
};

class EcwReadFileFrame final : public Imgo::ReadImageFileFrameInterface, public Imgo::SubSamplingInterface {
public:
    // Raises the stream's exception when the file cannot be opened for reading.
    EcwReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles);
    ~EcwReadFileFrame() override;
    EcwReadFileFrame(const EcwReadFileFrame&) = delete;
    EcwReadFileFrame& operator=(const EcwReadFileFrame&) = delete;

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override { return 0; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bits_; }
    int bitsUsedPerPixel() override { return bitsUsed_; }
    Imgo::DataModelAttributes::DataType dataType() override { return Imgo::DataModelAttributes::UnsignedInteger; }
    Imgo::DataModelAttributes::BitFields bitFields() override
    {
        return Imgo::DataModelAttributes::BitFieldsNotApplicable;
    }
    Imgo::Orientation dataOrientation() override { return Imgo::RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    void getPalette(int /*count*/, unsigned char* /*rgb*/) override {}
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int /*count*/, const int* /*tileEdges*/) override { return false; }
    // Null when there is nothing to report.
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& /*name*/) override { return nullptr; }
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                           Imgo::Size& atLeast) override;

private:
    Imgo::FileSpecifier file_;
    CorrelationPropertySetIterator* sideFiles_;
    std::unique_ptr<EcwCorrelation> correlation_;
    int width_ = 0;
    int height_ = 0;
    int bitsUsed_ = 0;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bits_ = static_cast<Imgo::DataModelAttributes::BitsPerPixel>(0);
    std::unique_ptr<FormatStreamIo> stream_;
};

// A read over an own kit view.
class EcwRowIteratorUC : public Imgo::SubSamplingRowIteratorInterface {
public:
    ~EcwRowIteratorUC() override;
    EcwRowIteratorUC(const EcwRowIteratorUC&) = delete;
    EcwRowIteratorUC& operator=(const EcwRowIteratorUC&) = delete;

    // numColumns x 4 for RGB and RGBA, numColumns for gray.
    int bytesPerRow() override;
    bool nextRow() override;
    // -1 when the last set view held no rows.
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

    // Widens count R, G, B pixels at the start of row into R, G, B, 255, in place.
    static void expandRgbRow(unsigned char* row, int count);

protected:
    EcwRowIteratorUC(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed, unsigned bandCount);
    [[noreturn]] static void failedRow(Imgo::DataBuffer& row);
    bool ready(const Imgo::DataBuffer& row, int bytesPerPixel);

    EcwKit::View* view_ = nullptr;
    int firstColumn_ = 0;
    int firstRow_ = 0;
    int lastColumn_;
    int lastRow_;
    int current_ = 0;
    int rows_;
    int columns_;
    int bitsUsed_;
    std::unique_ptr<unsigned[]> bands_;
    unsigned bandCount_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool hasOutputSize_ = false;
    int status_ = 0;
};

class EcwRowIteratorUC_8_8 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_8_8(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};

class EcwRowIteratorUC_24_32 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_24_32(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};

class EcwRowIteratorUC_32_32 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_32_32(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed);
    void getRow(Imgo::DataBuffer& row) override;
};
