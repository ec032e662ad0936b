// Writing JPEG 2000: the write file and frame, and the compressor that feeds the kit's
// encoder one line at a time from the caller's row iterator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/write_image_file.h"
#include "codecs/jpeg2000/jpeg2000_properties.h"
#include "ecwkit/ncs_file_view.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"

class CorrelationPropertySetIterator;
class Jpeg2000FormatCodec;

class Jpeg2000WriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    Jpeg2000WriteFileFrame(const Jpeg2000FormatCodec& codec, const Imgo::FileSpecifier& output);
    ~Jpeg2000WriteFileFrame() override;
    Jpeg2000WriteFileFrame(const Jpeg2000WriteFileFrame&) = delete;
    Jpeg2000WriteFileFrame& operator=(const Jpeg2000WriteFileFrame&) = delete;

    void setDataSize(int rows, int columns) override;
    // Gray and RGB; anything else raises "Unsupported data model".
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    // 8 for gray, 32 for RGB; the model type comes first.
    void setBitsPerPixel(int bits) override;
    // 8 for gray, 24 or 32 for RGB.
    void setBitsUsedPerPixel(int bits) override;
    // No palettes: both raise "Invalid parameter".
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // Keeps compressions, valid correlations and datum or projection texts.
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override { return true; }

    // The kit's record of this frame; datum and projection texts are kept in the strings.
    void fillFileInfo(NCSFileViewFileInfoEx& info, std::string& datum, std::string& projection,
                      NCSFileBandInfo (&bands)[4]);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    int rows_ = 0;
    int columns_ = 0;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    int bits_ = 0;
    int bitsUsed_ = 0;
    Jpeg2000Correlation ownCorrelation_;
    std::unique_ptr<Jpeg2000PropertySetIterator> properties_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
};

class Jpeg2000WriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit Jpeg2000WriteFile(const Jpeg2000FormatCodec* codec);
    ~Jpeg2000WriteFile() override;
    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    // Plain paths only.
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override { return output_; }
    int numClosureSetFiles() override { return 1; }
    Imgo::FileSpecifier getClosureSetFilename(int /*index*/) override { return output_; }
    // Writes the first frame only (0); an encoder failure removes the partial file and
    // raises FormatCodecException.
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    const Jpeg2000FormatCodec* codec_;
    Imgo::FileSpecifier output_;
    bool written_ = false;
};

// The kit's encoder with this system's rows as its line supplier.
class CJp2Compressor : public CNCSJP2FileView {
public:
    CJp2Compressor(const Imgo::FileSpecifier& output, Imgo::RowIteratorInterface* rows, NCSFileViewFileInfoEx* info);
    ~CJp2Compressor() override;
    // False at the first kit step that fails; message() says why.
    bool compress();
    const std::string& message() const { return message_; }
    CNCSError WriteReadLine(std::uint32_t line, std::uint8_t** bandLines) override;

private:
    Imgo::FileSpecifier output_;
    Imgo::RowIteratorInterface* rows_;
    NCSFileViewFileInfoEx* info_;
    std::vector<unsigned char> rowBytes_;
    std::string message_;
};
