// The Photoshop document codec: the document's sections are parsed (header, colour-mode
// data, image resources, the layer and mask section, additional blocks) and its merged
// composite image is handed out as one gray or RGB frame. Read only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_property.h"
#include "codec/format_stream_io.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class IMGO_API PsdFormatCodec : public Imgo::ImageFormatCodec {
public:
    PsdFormatCodec() = default;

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
    // 0 when the header checks out (signature, version 1, 1 to 4 channels, depth 1, 8
    // or 16); 2 otherwise. Colour modes without rows are still recognised.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

// The parsed document. Everything but the composite image is read at open; the
// composite is read on demand from the file, which stays open.
class PsdDocument {
public:
    enum Status : int {
        Open = 0,
        AdditionalBlockFailed = 2,
        NotReadable = 3,
        WrongSignature = 5,
    };

    enum Compression : int { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

    struct Header {
        std::uint16_t version = 0;
        std::uint16_t channels = 0;
        std::uint32_t rows = 0;
        std::uint32_t columns = 0;
        std::uint16_t depth = 0;
        std::uint16_t colourMode = 0;
    };

    struct Resource {
        int id = 0;
        std::string name;
        std::uint32_t size = 0;
        std::vector<unsigned char> data;
    };

    struct Resolution {
        bool present = false;
        std::uint32_t horizontal = 0;  // 16.16 fixed point
        std::uint16_t horizontalUnit = 0;
        std::uint16_t widthUnit = 0;
        std::uint32_t vertical = 0;
        std::uint16_t verticalUnit = 0;
        std::uint16_t heightUnit = 0;
    };

    struct VersionInfo {
        bool present = false;
        std::uint32_t version = 0;
        bool flag = false;
        std::u16string writer;
        std::u16string reader;
        std::uint32_t fileVersion = 0;
    };

    struct Channel {
        std::int16_t id = 0;
        std::uint32_t length = 0;
    };

    struct LayerRecord {
        std::int32_t top = 0, left = 0, bottom = 0, right = 0;
        std::vector<Channel> channels;
        char blendKey[4] = {'n', 'o', 'r', 'm'};
        unsigned char opacity = 255;
        unsigned char clipping = 0;
        unsigned char flags = 0;
        bool hasMask = false;
        std::int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
        unsigned char maskColour = 0;
        unsigned char maskFlags = 0;
        std::string name;
        std::uint32_t sectionType = 0;
        std::uint32_t layerId = 0;
        std::u16string unicodeName;
    };

    struct AdditionalBlock {
        char key[4] = {};
        std::uint32_t length = 0;
        std::vector<unsigned char> data;
    };

    // Caps on what counts and sizes from the file may make the parser keep; beyond them
    // the walk stops (or the block is skipped unkept).
    static constexpr std::size_t kMaxResources = 4096;
    static constexpr std::size_t kMaxKeptBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxBlocks = 4096;

    ~PsdDocument();
    PsdDocument(const PsdDocument&) = delete;
    PsdDocument& operator=(const PsdDocument&) = delete;

    // The document of that file, or null when it does not open or its header is not
    // this format's (then the status would be 3 or 5). The later sections' outcomes
    // do not fail the open.
    static PsdDocument* open(const Imgo::FileSpecifier& file);
    // The header alone from a stream at the file's start; false when it is not this
    // format's (status 3 or 5 in status).
    static bool readHeader(Imgo::SeekableDataStreamInterface& stream, Header& header, Status& status);

    Status status() const { return status_; }
    const Header& header() const { return header_; }
    const std::vector<unsigned char>& colourModeData() const { return colourModeData_; }
    const std::vector<Resource>& resources() const { return resources_; }
    const Resolution& resolution() const { return resolution_; }
    const VersionInfo& versionInfo() const { return versionInfo_; }
    int targetLayer() const { return targetLayer_; }
    int layerCount() const { return int(layers_.size()); }
    const LayerRecord* layer(int index) const;
    const std::vector<unsigned char>& globalMask() const { return globalMask_; }
    const std::vector<AdditionalBlock>& additionalBlocks() const { return blocks_; }
    std::uint64_t channelDataStart() const { return channelDataStart_; }
    std::uint64_t channelDataEnd() const { return channelDataEnd_; }
    std::uint64_t compositeStart() const { return compositeStart_; }
    std::uint64_t fileSize() const { return fileSize_; }

    // Pixels per unit (16.16 to float); 0 without the resolution resource.
    double horizontalResolution() const;
    double verticalResolution() const;

    // Bytes of one plane row and of one plane (rows x row bytes); 0 when they do not
    // fit 64 bits.
    std::uint64_t planeRowBytes() const;
    std::uint64_t planeBytes() const;

    // Fills `planeCount` (1 to 4) consecutive planes of planeBytes() each with the
    // composite's channels in order; planes past the channel count are 255. False when
    // the composite is missing, truncated, corrupt or of another compression.
    bool readCompositeImage(unsigned char* planes, int planeCount);
    // The most plane bytes the composite's data could decode to (raw byte for byte, a
    // two-byte PackBits run to 128, deflate about 1032 to one); 0 without a composite.
    std::uint64_t compositeCapacity();

private:
    PsdDocument() = default;

    std::unique_ptr<FormatStreamIo> stream_;
    Status status_ = Open;
    Header header_;
    std::vector<unsigned char> colourModeData_;
    std::vector<Resource> resources_;
    Resolution resolution_;
    VersionInfo versionInfo_;
    int targetLayer_ = -1;
    std::vector<LayerRecord> layers_;
    std::vector<unsigned char> globalMask_;
    std::vector<AdditionalBlock> blocks_;
    std::uint64_t channelDataStart_ = 0;
    std::uint64_t channelDataEnd_ = 0;
    std::uint64_t compositeStart_ = 0;
    std::uint64_t fileSize_ = 0;

    friend class PsdParser;
};

class PsdReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Opens the document; without one there is no frame. The correlation set (the side
    // files found for the file) may be null.
    PsdReadFile(const PsdFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<Imgo::FormatCodecPropertySetIterator> correlations);
    ~PsdReadFile() override;
    PsdReadFile(const PsdReadFile&) = delete;
    PsdReadFile& operator=(const PsdReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

    const PsdDocument* document() const { return document_.get(); }

private:
    const PsdFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> correlations_;
    std::unique_ptr<PsdDocument> document_;
};

class PsdReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Tells the correlations (borrowed, may be null) the frame's size and resolution.
    PsdReadFileFrame(PsdDocument* document, int index, Imgo::FormatCodecPropertySetIterator* correlations);
    ~PsdReadFileFrame() override;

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
    // Null for colour modes without rows and when four planes would pass 4294967295 bytes.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

    double horizontalResolution() const { return horizontal_; }
    double verticalResolution() const { return vertical_; }

private:
    PsdDocument* document_;
    const PsdDocument::Header& header_;
    int index_;
    Imgo::FormatCodecPropertySetIterator* correlations_;
    int rows_ = 0;
    int columns_ = 0;
    int bitsUsed_ = 0;
    double horizontal_ = 0.0;
    double vertical_ = 0.0;
    Imgo::DataModelAttributes::DataModelType modelType_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bits_ = Imgo::DataModelAttributes::Bits8;
};

// Rows of the composite, read whole at start. A region (and an output size, sampled
// to the nearest pixel) limits what getRow delivers. getRow throws
// FormatCodecException "Corrupt image file" (code 8) when the composite could not be
// read, and "Invalid RowIterator dimensions" (code 2) past the last row.
class PsdRowIterator : public Imgo::SubRegionRowIteratorInterface {
public:
    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;
    virtual void setOutputSize(const Imgo::Size& size);
    virtual void clearOutputSize();

protected:
    PsdRowIterator(PsdDocument* document, int rows, int columns, int depth, int planeCount, int samplesPerPixel);

    // One output row from source row `row`, columns picked by columnMap_ (source pixel
    // indexes) or the region's run when it is empty.
    virtual void deliverRow(std::int64_t row, unsigned char* out) = 0;
    // The source columns of a sampled row, for the region and output size as they are.
    void mapColumns();

    PsdDocument* document_;
    int rows_;
    int columns_;
    int depth_;
    int planeCount_;
    int samplesPerPixel_;
    std::uint64_t planeRowBytes_ = 0;
    std::uint64_t planeBytes_ = 0;
    std::vector<unsigned char> planes_;
    std::vector<int> columnMap_;
    bool mapped_ = false;
    bool read_ = false;
    bool failed_ = false;
    int current_ = 0;
    int startRow_ = 0, startColumn_ = 0;
    int endRow_ = 0, endColumn_ = 0;
    bool sized_ = false;
    int outputRows_ = 0, outputColumns_ = 0;
};

class PsdRowIterator24_32 final : public PsdRowIterator {
public:
    PsdRowIterator24_32(PsdDocument* document, int rows, int columns, int depth);

private:
    void deliverRow(std::int64_t row, unsigned char* out) override;
};

class PsdRowIterator_GrayScale final : public PsdRowIterator {
public:
    PsdRowIterator_GrayScale(PsdDocument* document, int rows, int columns, int depth);

private:
    void deliverRow(std::int64_t row, unsigned char* out) override;
};

namespace psd {

// PackBits into [out, outEnd): header n < 128 copies n + 1 bytes, n > 128 repeats the
// next byte 257 - n times, 128 is skipped. Stops when the output is full or the input
// holds no whole run; `in` and `out` are moved on. False when a run reaches past outEnd.
bool expandPackBits(const unsigned char*& in, const unsigned char* inEnd, unsigned char*& out,
                    unsigned char* outEnd);

// Pixels R, G, B, A of four planes at a common offset; 16-bit samples are stored
// big-endian and delivered little-endian. `first` and `count` are pixels of the row.
void interleave8(const unsigned char* const planes[4], unsigned char* out, int first, int count);
void interleave16(const unsigned char* const planes[4], unsigned char* out, int first, int count);

}  // namespace psd
