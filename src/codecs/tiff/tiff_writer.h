// The TIFF writer: TiffWriteFile stores one directory per frame through libtiff;
// TiffWriteFileFrame chooses the pixel tags by data model and lets the caller's TIFF
// properties write theirs.
#pragma once

#include <tiffio.h>

#include <memory>

#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "codecs/tiff/tiff_codec.h"
#include "runtime/file_specifier.h"

class CorrelationPropertySetIterator;

class TiffWriteFileFrame;

// Creates its file exclusively and removes it again when it is destroyed without a
// frame written whole; a file it did not create is never touched.
class TiffWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit TiffWriteFile(const Imgo::ImageFormatCodec* codec);
    ~TiffWriteFile() override;
    TiffWriteFile(const TiffWriteFile&) = delete;
    TiffWriteFile& operator=(const TiffWriteFile&) = delete;

    // Null when no file is open. A frame must not outlive this file.
    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    // False for a specifier that is not a path, an existing file, or a second file.
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // Answers the number of frames written; a frame whose size differs from the rows',
    // a failed write or a request to stop leaves the count unchanged, and a file with
    // a failed frame is removed when this object is destroyed. A write the system
    // refuses for want of room (ENOSPC, EFBIG) throws FormatCodecException code 0 with
    // the system's text ("No space left on device", "File too large").
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    const Imgo::ImageFormatCodec* codecBase_;
    const TiffFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    int framesWritten_ = 0;
    TIFF* tif_ = nullptr;
    int fd_ = -1;
    int writeError_ = 0;  // errno of the first write the system refused, or 0
    bool created_ = false;
    bool failed_ = false;

    friend struct TiffWriteFileIo;
};

class TiffWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    TiffWriteFileFrame(const TiffFormatCodec* codec, TIFF* tif, CorrelationPropertySetIterator* correlations,
                       bool lzwWrite);
    ~TiffWriteFileFrame() override;
    TiffWriteFileFrame(const TiffWriteFileFrame&) = delete;
    TiffWriteFileFrame& operator=(const TiffWriteFileFrame&) = delete;

    void setDataSize(int rows, int columns) override;
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override;

    // The pixels of the frame; false when any write failed or the rows asked to stop.
    bool write(Imgo::RowIteratorInterface& rows);
    // The side-file correlations set on the frame, once its directory is written.
    void writeSideFiles();
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    void writeBasicTags();
    void writePixelTags();
    bool setSampleFormat(Imgo::FormatCodecSampleFormatProperty::SampleFormat format);
    std::uint16_t bitonalPhotometric() const;
    void chooseDefaults();
    bool writeTiles(Imgo::RowIteratorInterface& rows, std::uint64_t inputBytes);
    bool writeStrips(Imgo::RowIteratorInterface& rows, std::uint64_t inputBytes);
    void prepare(unsigned char* row) const;
    int usedBits() const;
    std::uint64_t rowBytes(std::uint64_t pixels) const;

    const TiffFormatCodec* codec_;
    TIFF* tif_;
    int rows_ = 0;
    int columns_ = 0;
    int bitsPerPixel_ = 0;
    int bitsUsed_ = 0;
    int paletteEntries_ = 0;
    int modelType_ = 0;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::unique_ptr<TiffFormatCodecPropertySetIterator> sideFiles_;
    bool tiled_ = false;
    bool lzwWrite_;
    bool basicTagsWritten_ = false;
    bool organisationSet_ = false;
    bool compressionSet_ = false;
    // The pixel tags the data model gives, fixed with the basic tags.
    std::uint16_t photometric_ = 0;
    std::uint16_t bits_ = 1;
    std::uint16_t samples_ = 1;
    std::uint16_t sampleFormat_ = 1;
    std::uint16_t extraSample_ = 0;
    bool formatChoosable_ = false;
    // A bitonal frame's colours, bit 0's first, when the caller gave two.
    unsigned char bitonalRgb_[6] = {};
    bool bitonalColours_ = false;
};
