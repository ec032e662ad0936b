// The GIF codec: recognition of GIF87a and GIF89a, the read file, frame and row iterator
// over GifDecoder, and the transparency of a graphic control extension. Reads only.
#pragma once

#include <memory>
#include <vector>

#include "codec/data_stream.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Declares the chain that takes a GIF from recognition to pixel rows: the codec creates a read
// file, the read file opens frames, and a frame supplies row iterators. The frame and the row
// iterator each own a GifDecoder, while the seekable stream beneath them is passed along as a
// plain pointer. That stream therefore has to outlive every object reading from it. Correlations
// from side files travel the same way by transfer of ownership, from the read file to a frame.
class FormatStreamIo;
class CorrelationPropertySetIterator;
class GifDecoder;

// Has no data members, so one instance carries no state from one call to the next. Everything
// about a particular image lives in the read file it creates.
class IMGO_API GifFormatCodec : public Imgo::ImageFormatCodec {
public:
    GifFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    // These four queries are non-const because they override base functions declared that way;
    // adding const would make them different functions and break the override.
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
    // A reader only: no file name is one it could write.
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    // False for every model and size, in line with writeImage(), which returns null.
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // Differs from the overload below only in the finder used to locate side files; that one
    // passes null instead.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    // A read file over the caller's stream, which must be seekable (it is not owned);
    // any other stream throws Imgo::IMGOException "Bad File name. Cannot open file.".
    virtual Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const;
};

// Palette alphas: 0 at the transparent index, 255 elsewhere. Its clone is a plain
// Imgo::FormatCodecTransparency with the same values.
class IMGO_API GifTransparency final : public Imgo::FormatCodecTransparency {
public:
    // Explicit, so that a plain int is not silently converted into a transparency property.
    explicit GifTransparency(int transparentIndex);
};

// Opens up the base class's appendProperty() so that a frame's property set can be filled from
// outside the class.
class IMGO_API GifPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    GifPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// Works in two modes: over a path, with a stream of its own, or over a stream lent by the caller.
// Copying is disabled because the owned stream and the correlation set have exactly one owner.
class GifReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Opens the path (its stream's Imgo::IMGOException leaves the constructor).
    GifReadFile(const GifFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // The stream is not owned and must stay alive as long as this object and the frames opened
    // from it. No correlations are passed in this mode.
    GifReadFile(const GifFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream);
    // Declared here and defined where FormatStreamIo and CorrelationPropertySetIterator are
    // complete types, because destroying the unique_ptr members needs their full definitions.
    ~GifReadFile() override;
    GifReadFile(const GifReadFile&) = delete;
    GifReadFile& operator=(const GifReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // The first frame takes the side-file set; a frame opened later has none.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const GifFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    // A plain pointer that keeps nothing alive; ownership, where there is any, lies with
    // ownedStream_.
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    // Can be given away once. After the first frame has taken it the pointer is empty, which is
    // why later frames have no correlations.
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// One frame of the file: its size, pixel format, palette and properties, plus the source of row
// iterators.
class GifReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Takes over the correlation set, which may be empty, but only borrows the stream.
    GifReadFileFrame(Imgo::SeekableDataStreamInterface* stream,
                     std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~GifReadFileFrame() override;

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // Overriding this overload alone would hide the base class's other getDataSize() functions
    // from callers, hence the using-declaration above it.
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
    // Separate from the decoder inside each row iterator, so walking the rows does not change the
    // decoding state behind the frame's own answers.
    std::unique_ptr<GifDecoder> decoder_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    Imgo::SeekableDataStreamInterface* stream_;
};

// Delivers the image row by row with a decoder of its own. It is built from the stream alone and
// holds no reference to the frame, but it does need the stream to remain open.
class GifRowIterator final : public Imgo::RowIteratorInterface {
public:
    explicit GifRowIterator(Imgo::SeekableDataStreamInterface* stream);
    ~GifRowIterator() override;

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    // An incomplete type in this header, so the destructor above has to be defined where
    // GifDecoder is known.
    std::unique_ptr<GifDecoder> decoder_;
    // Neither this nor rows_ has a default value, so the constructor must set both before
    // bytesPerRow(), numRows() or numColumns() can be used.
    int columns_;
    int rows_;
    int currentRow_ = 0;
    // Storage for row bytes that belongs to the iterator and is released with it.
    std::vector<unsigned char> row_;
};
