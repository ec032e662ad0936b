// The Landsat 7 FAST codec: the product is opened through any of its band files or its
// header; every band whose data file has a plausible size is one 8-bit gray frame.
#pragma once

#include <memory>

#include "codec/format_stream_io.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/fast/fast_header.h"
#include "runtime/imgo_api.h"

class IMGO_API FASTFormatCodec : public Imgo::ImageFormatCodec {
public:
    FASTFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    // True when the file opens for reading.
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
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
    // The status of the product (0 usable, 1 no band file, 3 wrong band sizes), or 2.
    // Replaces the codec's file finder with finder.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;

    // The name text of FAST ids 1 and 3 to 27; false (text untouched) otherwise.
    virtual bool getFASTPropertyName(int id, Imgo::StringBuffer& text) const;

    // The header of the product an opened file belongs to; kind 0 panchromatic,
    // 1 reflective, 2 thermal.
    bool FindFASTHeaderFile(const Imgo::FileSpecifier& image, Imgo::FileSpecifier& header, int& kind) const;
    // A band data file named in the header: a bare name in the header's own folder.
    bool FindFASTDataFile(const Imgo::FileSpecifier& bandFile, const Imgo::FileSpecifier& header,
                          Imgo::FileSpecifier& found) const;

private:
    mutable Imgo::FindFileInterface* finder_ = nullptr;
};

// The read file resolves the header and every band data file while it is built, so
// the codec's finder is not used again after the constructor.
class IMGO_API FASTReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Throws Imgo::IMGOException* "This frame can't be opened." when the product is not usable.
    FASTReadFile(const FASTFormatCodec* codec, const Imgo::FileSpecifier& file);
    ~FASTReadFile() override;

    const Imgo::ImageFormatCodec* formatCodec() const override { return codec_; }
    const Imgo::FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return frames_ + 1; }
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override { return frames_; }
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;
    const FASTDataSet& dataSet() const { return *dataSet_; }

private:
    const FASTFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    Imgo::FileSpecifier header_;
    std::unique_ptr<FASTDataSet> dataSet_;
    int frames_ = 0;
};

class IMGO_API FASTReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Throws Imgo::IMGOException* "This frame can't be opened." when the band file does not open.
    FASTReadFileFrame(const Imgo::FileSpecifier& bandFile, const FASTDataSet& dataSet, const FASTBand& band,
                      int index);
    ~FASTReadFileFrame() override;

    bool isAccessModeSupported(int mode) override { return mode == 0 || mode == 2; }
    int frameIndex() override { return index_; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override { return 8; }
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::DataModelAttributes::BitFields bitFields() override;
    Imgo::Orientation dataOrientation() override { return Imgo::RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    void getPalette(int /*count*/, unsigned char* /*rgb*/) override {}
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int /*count*/, const int* /*tileEdges*/) override { return false; }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    Imgo::FileSpecifier bandFile_;
    const FASTDataSet* dataSet_;
    const FASTBand* band_;
    int index_;
    std::unique_ptr<FormatStreamIo> stream_;
    int rows_;
    int columns_;
    int bytesPerRow_;
};

class IMGO_API FASTRowIterator : public Imgo::SubRegionRowIteratorInterface {};

class IMGO_API FASTRowIterator_8_8 final : public FASTRowIterator {
public:
    FASTRowIterator_8_8(FormatStreamIo* stream, int rows, int columns, int bytesPerRow);

    int bytesPerRow() override { return bytesPerRow_; }
    // A row past the end of the band file leaves the rest of the buffer as it was.
    void getRow(Imgo::DataBuffer& row) override;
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

private:
    FormatStreamIo* stream_;
    int startRow_ = 0, startColumn_ = 0, endRow_, endColumn_;
    int current_ = 0;
    int width_ = 0;
    int rows_, columns_, bytesPerRow_;
};
