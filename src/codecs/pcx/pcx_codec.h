// The PCX codec: recognition, the read file, frame and row iterators over pcx_file, the
// density property, and the writer of run-length coded version-5 files.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "codecs/pcx/pcx_file.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Declares the PCX classes from the codec object down to single rows. For reading, PcxFormatCodec
// makes a PcxReadFile, which opens a PcxReadFileFrame holding the header and palette, and
// PcxRowIteratorUC turns the run-length coded lines into pixel rows. For writing, a
// PcxWriteFileFrame gathers size, model, palette and properties through its setters, and must be
// filled before it goes to PcxWriteFile::writeFrame with an iterator that supplies the rows.
// Throughout, a unique_ptr marks a stream or side-file set the object owns, and a plain pointer
// marks one it only uses.
class FormatStreamIo;
class CorrelationPropertySetIterator;

// Has no fields of its own: each answer comes from constants or from the arguments. The two base
// interfaces are why openImage and writeImage exist both for files and for streams.
class IMGO_API PcxFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    PcxFormatCodec() = default;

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
    // The file overloads answer null for a null file. The object is created with new and handed
    // over as a plain pointer, so the caller has to release it.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

class IMGO_API PcxDensityProperty final : public Imgo::FormatCodecDensity {
public:
    PcxDensityProperty();
    PcxDensityProperty* clone() const override;
    // Whole numbers only; anything else answers false and changes nothing.
    bool setValues(double x, double y) override;
    bool getUnits(Units& units) const override;
    bool setUnits(Units units) override;
    int valueForm() const override;
    int horizontal() const { return horizontal_; }
    int vertical() const { return vertical_; }

private:
    // Both start at 0, which densityOffered treats as no density when it stands in a header.
    // Sixteen bits hold 0 to 65535, a narrower range than the doubles setValues accepts as
    // arguments.
    std::uint16_t horizontal_ = 0;
    std::uint16_t vertical_ = 0;
};

// Adds no storage: the list of properties lives in the base class, and append only passes the
// property on.
class IMGO_API PcxPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    PcxPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// Has two sources, one per constructor: a path with its side-file set, or a seekable stream
// supplied by the caller.
class PcxReadFile final : public Imgo::ReadImageFileInterface {
public:
    PcxReadFile(const PcxFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    PcxReadFile(const PcxFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream);
    ~PcxReadFile() override;
    // Copying is ruled out because correlations_ has a single owner.
    PcxReadFile(const PcxReadFile&) = delete;
    PcxReadFile& operator=(const PcxReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const PcxFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    // Stays null unless a constructor sets it; the path constructor is given no stream to put
    // here.
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    // Only the path constructor is handed a set, so code using this must allow for null.
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

class PcxReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Reads the header and palette from stream (owned when ownedStream is set).
    PcxReadFileFrame(std::unique_ptr<FormatStreamIo> ownedStream, Imgo::SeekableDataStreamInterface* stream,
                     std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // Declared here and defined elsewhere because FormatStreamIo and
    // CorrelationPropertySetIterator are only forward declared. A unique_ptr can delete its object
    // only where the full type is known.
    ~PcxReadFileFrame() override;

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // Declaring this override would hide the base's other getDataSize overloads; the using line
    // above keeps them callable on this type.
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

    // A constructor returns nothing, so the outcome of reading the header is kept in valid_, which
    // starts false. Ask this before relying on the size or palette.
    bool valid() const { return valid_; }

private:
    // Both directions must be positive. A header with 300 across and 0 down therefore offers no
    // density at all, not half of one.
    bool densityOffered() const { return header_.horizontalDpi() > 0 && header_.verticalDpi() > 0; }
    PcxDensityProperty* newDensity() const;

    std::unique_ptr<FormatStreamIo> ownedStream_;
    // Frees nothing. ownedStream_ is declared before it, so the owner is initialised first and is
    // destroyed after all the members that follow.
    Imgo::SeekableDataStreamInterface* stream_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    // Kept after construction because densityOffered reads the resolution from it on each call.
    pcx::Header header_;
    int bits_ = 0;
    int rows_ = 0;
    int columns_ = 0;
    int paletteEntries_ = 0;
    int modelType_ = 0;
    // 256 entries of 3 bytes, so entry i starts at 3 * i and the last, 255, at 765. It starts
    // zeroed, so unread entries are black.
    std::array<unsigned char, 768> palette_{};
    bool vgaPalette_ = false;
    long long dataEnd_ = -1;  // where a marked VGA palette starts, or -1
    bool valid_ = false;
};

// One iterator for every bit layout; the layout picks the kernel once, at construction.
class PcxRowIteratorUC : public Imgo::RowIteratorInterface {
public:
    enum Layout : int { Planar, OneBit, FourBits, EightBits, TwentyFourBits };

    // dataEnd: the stream offset where the pixel data must end, or -1 (the stream's end).
    PcxRowIteratorUC(Layout layout, const pcx::Header& header, Imgo::SeekableDataStreamInterface* stream,
                     bool gray, const std::array<unsigned char, 768>& palette, long long dataEnd = -1);
    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    void decodeRow(unsigned char* out);

    Layout layout_;
    // Belongs together with the decoder's place in the stream: changing one without the other
    // would pair a row number with another row's pixels.
    int currentRow_ = 0;
    int rows_;
    int columns_;
    // The stored size of one plane's line, padding included, as PCX counts it. With 3 planes of
    // 102 bytes, one picture row takes 306 decoded bytes. It is not interchangeable with
    // bytesPerRow_, the size of a row handed out.
    int bytesPerLine_;
    int bytesPerRow_;
    int planes_;
    // Run-length coded lines differ in length, so a row's offset cannot be worked out from its
    // number. Reaching a row means decoding those before it.
    pcx::LineDecoder decoder_;
    std::vector<unsigned char> lines_;
    std::vector<unsigned char> row_;
    // One entry for each value a byte can have, so indexing with an unsigned char cannot leave the
    // table.
    std::array<unsigned char, 256> map_{};
};

// A holder of settings: the setters may be called in stages, and the accessors below give the
// writer the collected result.
class PcxWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    explicit PcxWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~PcxWriteFileFrame() override;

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

    // Gives a changeable reference, unlike palette(). Edits through it alter the frame's own
    // header and remain for later use of the frame.
    pcx::Header& header() { return header_; }
    const std::array<unsigned char, 768>& palette() const { return palette_; }
    int paletteEntries() const { return paletteEntries_; }
    int modelType() const { return modelType_; }
    // The side files of the frame's own set that were given values.
    void writeSideFiles(int rows, int columns, int bits);

private:
    std::array<unsigned char, 768> palette_{};
    pcx::Header header_;
    // Starts at the full 256 entries, which matches the 768 bytes of palette_ (256 * 3). The bit
    // count and model type start at 0 instead, until they are set.
    int paletteEntries_ = 256;
    int bitsPerPixel_ = 0;
    int modelType_ = 0;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// The order of use is to choose the target by setFileSpecifier or the stream constructor, take a
// frame from newFrame, fill it, then call writeFrame.
class PcxWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit PcxWriteFile(const PcxFormatCodec* codec);
    PcxWriteFile(const PcxFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~PcxWriteFile() override;
    // Two copies would write to the same stream, and ownedStream_ cannot have two owners.
    PcxWriteFile(const PcxWriteFile&) = delete;
    PcxWriteFile& operator=(const PcxWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    Imgo::FileSpecifier file_;
    const PcxFormatCodec* codec_;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    // The plain stream interface is enough because the file is written front to back. It does not
    // own its target; ownedStream_ is there for a stream this object must free.
    Imgo::DataStreamInterface* stream_ = nullptr;
    // Kept on the file and not on a frame, so it outlasts each frame and carries over between
    // writeFrame calls.
    bool written_ = false;
};
