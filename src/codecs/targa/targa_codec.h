// The Targa codec: recognition, the read file, frame and row iterator over targa_file,
// and the writer of uncompressed files.
#pragma once

#include <array>
#include <memory>

#include "codec/codec_exceptions.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "codecs/targa/targa_file.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Reads a Targa file as a single frame of rows and writes a single uncompressed frame, over a file
// path or a stream the caller supplies. On reading, the stream is parsed into one
// targa::FileDescription; the frame and its row iterators refer to that object, so the read file
// must outlive them. A pass runs start, getRow, then nextRow and getRow for the later rows, and
// finish, which closes the shared stream. On writing, the frame's setters build a targa::Header,
// and writeFrame checks it against the row iterator before it writes a byte.
class FormatStreamIo;
class CorrelationPropertySetIterator;

// Holds no data members of its own, and the calls that open or create an image are const, so one
// codec object can serve several files. Read and write files keep a plain pointer to it, so it
// must outlive them.
class IMGO_API TargaFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    TargaFormatCodec() = default;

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
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

// Both sides hand this out when a pixel uses 32 bits, which is how callers learn that the fourth
// byte carries alpha.
class IMGO_API TargaTransparency final : public Imgo::FormatCodecTransparency {
public:
    TargaTransparency();
    TargaTransparency* clone() const override;
};

// Collects clones, so a caller may append a property that lives on the stack and let it go at
// once.
class IMGO_API TargaPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    TargaPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

class TargaReadFile final : public Imgo::ReadImageFileInterface {
public:
    TargaReadFile(const TargaFormatCodec* codec, const Imgo::FileSpecifier& file,
                  std::unique_ptr<CorrelationPropertySetIterator> correlations);
    TargaReadFile(const TargaFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream);
    ~TargaReadFile() override;
    TargaReadFile(const TargaReadFile&) = delete;
    TargaReadFile& operator=(const TargaReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    // Not owned.
    const TargaFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    // Set only by the path constructor. It stays empty for a caller's stream, which is how the
    // destructor knows whether there is something to close.
    std::unique_ptr<FormatStreamIo> ownedStream_;
    // The stream in use: either ownedStream_ or the caller's. Null means that opening failed, and
    // then the file reports no frames.
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    // Moved into the first frame opened and null from then on.
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    // Filled once in the constructor. Frames and iterators hold references to it, so it must not
    // be replaced or moved while they exist.
    targa::FileDescription description_;
};

class TargaReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    TargaReadFileFrame(const targa::FileDescription& description,
                       std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~TargaReadFileFrame() override;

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

private:
    // Belongs to the TargaReadFile that opened this frame.
    const targa::FileDescription& description_;
    // Null for a frame over a caller's stream and for a second frame of the same file, so it is
    // tested before use.
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// Keeps exactly one decoded row at a time; getRow copies it out and may be repeated without moving
// on.
class TargaRowIterator final : public Imgo::RowIteratorInterface {
public:
    explicit TargaRowIterator(const targa::FileDescription& description);
    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    const targa::FileDescription& description_;
    int rows_;
    int columns_;
    int bytesPerRow_;
    // Zero-based index of the row held in row_. It reaches rows_ once nextRow is called on the
    // last row.
    int currentRow_ = 0;
    // Holds bytesPerRow_ bytes, zero until start decodes the first row.
    std::unique_ptr<unsigned char[]> row_;
    targa::RowDecoder decoder_;
};

// Gathers the header and palette through its setters and writes no pixels itself.
// TargaWriteFile::writeFrame accepts frames of this type alone, because it reads header() and
// palette() from them.
class TargaWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    explicit TargaWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~TargaWriteFileFrame() override;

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

    const targa::Header& header() const { return header_; }
    const std::array<unsigned char, 768>& palette() const { return palette_; }
    // The side files of the frame's own set that were given values.
    void writeSideFiles(int rows, int columns);

private:
    // Number of entries setPalette copies, so it has to be set before the palette is.
    int paletteEntries_ = 0;
    // 256 entries of red, green, blue in that order; writeFrame swaps them to the file's order.
    std::array<unsigned char, 768> palette_{};
    // Edited step by step by the setters; an imageType of 0 makes writeFrame refuse the frame.
    targa::Header header_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    // The DataModelType last accepted, or 0 while none is set. The bit depth checks are looser as
    // long as it is 0.
    int modelType_ = 0;
    // True after 32 used bits were accepted. It decides whether a transparency property is offered
    // and accepted.
    bool alpha_ = false;
};

class TargaWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit TargaWriteFile(const TargaFormatCodec* codec);
    TargaWriteFile(const TargaFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~TargaWriteFile() override;
    TargaWriteFile(const TargaWriteFile&) = delete;
    TargaWriteFile& operator=(const TargaWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    Imgo::FileSpecifier file_;
    const TargaFormatCodec* codec_;
    // Created by writeFrame for a path target and closed by the destructor.
    std::unique_ptr<FormatStreamIo> ownedStream_;
    // The caller's stream, or ownedStream_ once writeFrame has created the file. Null before that
    // for a path target.
    Imgo::DataStreamInterface* stream_ = nullptr;
    // Set as soon as the checks in writeFrame pass, so an attempt that fails later also uses up
    // the one frame.
    bool written_ = false;
};
