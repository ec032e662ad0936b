// The CALS type 1 raster codec: recognition, the read file, frame and row iterator over
// the CCITT Group 4 decoder, the header's properties and the writer over the encoder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/codec_property.h"
#include "codec/data_stream.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "codecs/cals/cals_header.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class CCITTDecoder;
class CorrelationPropertySetIterator;
class FormatStreamIo;

class IMGO_API CalsFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    CalsFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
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
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    // 1-bit images of 1 to 999999 rows and columns (the header's six digits).
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

// One text record. Its clone is the base's (a plain string property).
class IMGO_API CalsStringProperty final : public Imgo::FormatCodecStringProperty {
public:
    CalsStringProperty(CalsHeader::Record record, const std::string& value);
    // Single-byte texts of more than one byte that fit the record; false keeps the value.
    bool setValue(const Imgo::StringBuffer& value) override;

private:
    CalsHeader::Record record_;
};

class IMGO_API CalsDensityProperty final : public Imgo::FormatCodecDensity {
public:
    CalsDensityProperty();
    CalsDensityProperty* clone() const override;
    // Equal whole numbers from 0 to 9999 only; anything else answers false and changes nothing.
    bool setValues(double x, double y) override;
    bool setUnits(Units units) override;
    int valueForm() const override;
    int density() const { return density_; }

private:
    friend struct CalsHeaderProperties;

    int density_ = 200;
};

class IMGO_API CalsCompatabilityProperty final : public Imgo::FormatCodecBooleanProperty {
public:
    CalsCompatabilityProperty();
    CalsCompatabilityProperty* clone() const override;
};

class IMGO_API CalsPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    explicit CalsPropertySetIterator(int capacity) : FormatCodecPropertySetIterator(capacity) {}
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

namespace cals {

// The header's properties: the seven texts and the density (required), in a set of
// the given capacity.
CalsPropertySetIterator* newHeaderPropertySet(const CalsHeader& header, int capacity);
// The text or density property of that name, or null.
Imgo::FormatCodecPropertyInterface* newHeaderProperty(const CalsHeader& header, const Imgo::StringBuffer& name);
// The density for Density, null for any other identifier.
Imgo::FormatCodecPropertyInterface* newHeaderProperty(const CalsHeader& header,
                                                      Imgo::FormatCodecPropertyInterface::PropertyIdentifier id);
// The single-byte text of a property name or value (up to its terminator).
std::string singleByteText(const Imgo::StringBuffer& text);

// The encoder's output buffer for rows of that width: twice the width, as the flush
// threshold of half the width assumes, and room for the end sequence of narrow images.
int encoderBufferBytes(int columns);
// Codes every row of the iterator as one Group 4 stream (end sequence included) into
// the stream, through an output buffer of bufferBytes bytes flushed whenever more than
// columns / 2 bytes are pending. Throws FormatCodecException "buffer overflow in
// writing cals" (code 5) when a row does not fit the buffer and "Write file error"
// (code 0) when a write fails; false when the iterator asked to stop.
bool writeImageData(Imgo::DataStreamInterface& stream, Imgo::RowIteratorInterface& rows, int columns, int rowCount,
                    int bufferBytes);

}  // namespace cals

class CalsReadFile final : public Imgo::ReadImageFileInterface {
public:
    CalsReadFile(const CalsFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> correlations);
    CalsReadFile(const CalsFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~CalsReadFile() override;
    CalsReadFile(const CalsReadFile&) = delete;
    CalsReadFile& operator=(const CalsReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Null for an index other than 0 and for a header whose size is not 1 to 999999
    // rows and columns.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const CalsFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    bool callersStream_ = false;
};

class CalsReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Reads the header from the stream; valid() tells whether it describes an image.
    CalsReadFileFrame(Imgo::DataStreamInterface* stream, CorrelationPropertySetIterator* correlations);
    ~CalsReadFileFrame() override;

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::DataModelAttributes::BitFields bitFields() override;
    Imgo::Orientation dataOrientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

    bool valid() const { return valid_; }
    const CalsHeader& header() const { return header_; }

private:
    Imgo::DataStreamInterface* stream_;
    CorrelationPropertySetIterator* correlations_;
    CalsHeader header_;
    int rows_ = 0;
    int columns_ = 0;
    int bytesPerRow_ = 0;
    bool valid_ = false;
};

class CalsRowIterator final : public Imgo::RowIteratorInterface {
public:
    CalsRowIterator(Imgo::DataStreamInterface* stream, int columns, int rows);
    ~CalsRowIterator() override;

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    // False once the data ends before the row is complete or holds a bad code.
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    // Throws the decoder's exception, or FormatCodecException "Corrupt image file"
    // (code 8) when the data ends inside the first row.
    void start() override;
    void finish() override;

private:
    Imgo::DataStreamInterface* stream_;
    int columns_;
    int rows_;
    int currentRow_ = 0;
    int bytesPerRow_;
    std::vector<unsigned char> row_;
    std::unique_ptr<CCITTDecoder> decoder_;
    bool ended_ = false;
};

class CalsWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    explicit CalsWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~CalsWriteFileFrame() override;

    // Throws FormatCodecException "Invalid parameter" (code 6) outside 0 to 999999.
    void setDataSize(int rows, int columns) override;
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override;

    const CalsHeader& header() const { return header_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool compatibility() const { return compatibility_; }
    void writeSideFiles();

private:
    CalsHeader header_;
    int columns_ = 1;
    int rows_ = 1;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    bool compatibility_ = false;
};

class CalsWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit CalsWriteFile(const CalsFormatCodec* codec);
    CalsWriteFile(const CalsFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~CalsWriteFile() override;
    CalsWriteFile(const CalsWriteFile&) = delete;
    CalsWriteFile& operator=(const CalsWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // 1 when the whole frame was written; 0 when the row iterator asked to stop (a file
    // this object created is then removed). Failures throw FormatCodecException.
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    const CalsFormatCodec* codec_;
    bool written_ = false;
    bool callersStream_ = false;
};
