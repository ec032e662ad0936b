// The JPEG codec: JfifFormatCodec and the read and write files, frames and row iterators
// that adapt the JPEG format layer (jfif_file.h) to the toolkit's codec interfaces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/write_image_file.h"
#include "codecs/jfif/jfif_properties.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class CorrelationPropertySetIterator;
class FormatStreamIo;
class JfifInput;

namespace Imgo {
class FormatCodecExternalCorrelationBase;
}

// Reads and writes JPEG (JFIF) files and callers' streams: gray, RGB/YCbCr and
// CMYK/YCCK frames, delivered as 8-bit gray or 32-bit RGB rows; frames also decode at
// 1/2, 1/4 and 1/8 of their size. Files given by path have their side files (world,
// resource and TAB files) read, and paths written get world and resource files.
class IMGO_API JfifFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    using JfifPropertyIdentifier = JfifIds::JfifPropertyIdentifier;

    JfifFormatCodec() = default;
    ~JfifFormatCodec() override;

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
    // 0 decodable, 1 tables only or arithmetic coding, 2 not a readable JPEG path, 3 a file
    // that fails after its frame header.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    // After one optional '.', the letters "jpg".
    bool isExtensionMatch(const char* extension) const override;

    // 0 the comment's name, 1 the progressive output's; false for other values.
    virtual bool getJfifPropertyName(JfifPropertyIdentifier id, Imgo::StringBuffer& name) const;

    // Streaming base: the stream stays the caller's (never deleted).
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

// One opened JPEG file or stream; it always has one frame (over a file that cannot be
// opened, a frame of -1 x -1 and data model 0).
class JfifReadFile final : public Imgo::ReadImageFileInterface {
public:
    JfifReadFile(const JfifFormatCodec* codec, const Imgo::FileSpecifier& file);
    // Owns the side-file correlations found for the file (null when none were).
    JfifReadFile(const JfifFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // The stream must be open for reading.
    JfifReadFile(const JfifFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~JfifReadFile() override;
    JfifReadFile(const JfifReadFile&) = delete;
    JfifReadFile& operator=(const JfifReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Frame 0; a header that libjpeg rejects throws FormatCodecException "Corrupt image
    // file", code 8.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const JfifFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    bool isStream_ = false;
};

// The one frame. Each frame reads its own copy of the file (a caller's stream is
// rewound for each further pass); the first row iterator takes over the decoder that
// read the header. It borrows the read file's side-file correlations, whose files it
// reads once the header gives the image size: delete it before the read file.
class JfifReadFileFrame final : public Imgo::ReadImageFileFrameInterface, public Imgo::SubSamplingInterface {
public:
    JfifReadFileFrame(const Imgo::FileSpecifier& file, Imgo::DataStreamInterface* stream,
                      CorrelationPropertySetIterator* correlations = nullptr);
    ~JfifReadFileFrame() override;
    JfifReadFileFrame(const JfifReadFileFrame&) = delete;
    JfifReadFileFrame& operator=(const JfifReadFileFrame&) = delete;

    // Sequential and sub-sampled rows (whose iterators also read sub-regions).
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
    // A JfifRowIterator; null for a frame that cannot be read (no file, unknown colours).
    // A header that no longer reads throws "Corrupt image file", code 8.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    // The frame's own properties, then the side-file correlations that were read.
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    // Density (3) from the header; a correlation (7) from the first side file read.
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // The sizes of 1/1, 1/2, 1/4 and 1/8 decoding (libjpeg's rounding up).
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                           Imgo::Size& atLeast) override;

private:
    std::unique_ptr<JfifInput> openInput();
    void analyse();
    // Tells the side files the image size and the header's density, and reads them.
    void readSideFiles(unsigned xDensity, unsigned yDensity, int densityUnit);
    // The side-file correlations once this frame has read them, else null.
    CorrelationPropertySetIterator* sideFilesRead() const { return sideFilesRead_ ? correlations_ : nullptr; }

    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* callerStream_;
    CorrelationPropertySetIterator* correlations_;
    int rows_ = -1;
    int columns_ = -1;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bits_ = Imgo::DataModelAttributes::BitsPerPixel(0);
    int bitsUsed_ = 0;
    int jpegColorSpace_ = 0;
    JfifPropertySetIterator properties_;
    std::unique_ptr<JfifInput> input_;  // the decoder that read the header, until an iterator takes it
    bool sideFilesRead_ = false;
};

// Rows of a frame, whole or a region, at full size or scaled. Decoding failures leave
// start and nextRow as FormatCodecException "Corrupt image file" (code 8).
class JfifRowIterator final : public Imgo::SubSamplingRowIteratorInterface {
public:
    explicit JfifRowIterator(std::unique_ptr<JfifInput> input);
    ~JfifRowIterator() override;
    JfifRowIterator(const JfifRowIterator&) = delete;
    JfifRowIterator& operator=(const JfifRowIterator&) = delete;

    int bytesPerRow() override;
    // Past the last row the buffer is zero-filled.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    // Decodes what is left; errors are swallowed.
    void finish() override;
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;
    void setOutputSize(const Imgo::Size& size) override;
    void clearOutputSize() override;

private:
    [[noreturn]] void throwCorrupt();
    void decodeUpTo(int scaledRow);
    void convertCmyk(int lines);
    // The decoded scanline that output row outputRow is taken from.
    int scaledRowOf(int outputRow) const;
    int outputHeightUsed() const;

    std::unique_ptr<JfifInput> input_;
    int fullColumns_;
    int fullRows_;
    int pixelBytes_;  // 1 gray, 4 RGB
    bool cmyk_;
    int regionTop_ = 0, regionLeft_ = 0, regionBottom_, regionRight_;
    int outputWidth_ = 0, outputHeight_ = 0;  // 0: the region's size
    bool started_ = false;
    bool finished_ = false;
    // The pass: scale, the decoded image's width, the buffered scanlines.
    int denominator_ = 1;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    int decodedBytesPerLine_ = 0;
    std::vector<unsigned char> lines_;
    int firstBufferedLine_ = 0;  // scaled row of lines_[0]
    int bufferedLines_ = 0;
    int nextScaledLine_ = 0;     // the decoder's next scanline
    int currentRow_ = 0;         // output row
    bool direct_ = false;        // output pixels are decoded pixels at an offset
    int directOffset_ = 0;       // byte offset of the region inside a decoded line
    std::vector<int> columnMap_;  // decoded column of each output column
};

// The description of the JPEG frame to write.
class JfifWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    // Without side files (output to a caller's stream).
    JfifWriteFileFrame();
    // Offers the side-file correlations (world and resource files) to fill, and owns them.
    explicit JfifWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~JfifWriteFileFrame() override;

    void setDataSize(int rows, int columns) override;
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    // Gray and 8, RGB and 32, or before the model is set 8 or 32; otherwise
    // FormatCodecException "Invalid bits used per pixel", code 7.
    void setBitsPerPixel(int bits) override;
    // Gray and 8, RGB and 24 or 32, or before the model is set 8, 24 or 32.
    void setBitsUsedPerPixel(int bits) override;
    // Always FormatCodecException "Invalid parameter", code 6.
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // Compression and density (ids 2 and 3), the codec's own properties and valid
    // correlations (id 7). A correlation's values go into a copy of the frame's own side
    // file of its kind (the world file for other kinds), never into the file it came from.
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override;
    // Writes the side file of every kept valid correlation of the frame's own for the
    // written image; FileIOException (code 5) when one cannot be written.
    void writeSideFiles();

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    int colorSpace() const { return colorSpace_; }  // 0 not set, 1 gray, 2 RGB
    const JfifPropertySetIterator& properties() const { return *properties_; }

private:
    unsigned width_ = 0;
    unsigned height_ = 0;
    int colorSpace_ = 0;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::unique_ptr<JfifPropertySetIterator> properties_;

};

// A JPEG file (or caller's stream) being written: one frame at most.
class JfifWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit JfifWriteFile(const JfifFormatCodec* codec);
    // The stream must be open for writing; it is closed after the frame, never deleted.
    JfifWriteFile(const JfifFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~JfifWriteFile() override;
    JfifWriteFile(const JfifWriteFile&) = delete;
    JfifWriteFile& operator=(const JfifWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    // Paths only (type 0); the file is created at once.
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // 0 once written (and, writing nothing, for a frame of another codec, null rows or a
    // file written already); 1 when the rows stopped (nextRow false) early. Rows that do
    // not fit the frame throw FormatCodecException "RowIterator-Set Parameters mismatch"
    // (code 3); libjpeg's errors and failed writes "Corrupt image file" (code 8). Side
    // files follow a written image given by path, so a failed image leaves none.
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    const JfifFormatCodec* codec_;
    bool written_ = false;
};

// "Corrupt image file", code 8.
[[noreturn]] void throwJfifCorrupt();
// "arithmetic-coded JPEG is not supported": a variant the decoder does not read.
[[noreturn]] void throwJfifUnsupported(const std::string& what);
