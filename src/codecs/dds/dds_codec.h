// The DDS codec: recognition, the read file with one frame per mipmap level, the row
// iterator over a level's delivered pixels, and the single-frame writer.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codec_exceptions.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/write_image_file.h"
#include "codecs/dds/dds_filter.h"
#include "codecs/dds/dds_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Declares the objects through which a host reads and writes DDS files. The codec creates a read
// file, which owns the filter and the correlations and lends both to its frames; a frame in turn
// lends the filter to its row iterators. Frames and iterators must therefore be gone before their
// read file is. Pixels flow from the filter into an iterator's buffer at start and leave it row by
// row. On the writing side, a frame gathers the description and properties, and writeFrame
// receives it together with a source of rows.
class CorrelationPropertySetIterator;

// Adds no data members, so one codec can serve many files. Those files keep a plain pointer to it,
// and the codec has to outlive them.
class IMGO_API DDSFormatCodec : public Imgo::ImageFormatCodec {
public:
    DDSFormatCodec() = default;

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
};

// Sole owner of the open filter, shared by the frames of all levels. Copying is ruled out because
// the frames hold addresses of what this object owns.
class DDSReadFile final : public Imgo::ReadImageFileInterface {
public:
    DDSReadFile(const DDSFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // Defined in the source file because CorrelationPropertySetIterator is incomplete here, and
    // the unique_ptr needs the full type to delete it.
    ~DDSReadFile() override;
    DDSReadFile(const DDSReadFile&) = delete;
    DDSReadFile& operator=(const DDSReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    // The closure set is the DDS file itself, whatever index is asked for.
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Gives null for an index outside 0 to numFrames() - 1. The caller owns the frame.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const DDSFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::unique_ptr<DDS::DDSFilter> filter_;
};

// Describes one mipmap level. The constructor works out the layout once, and most queries then
// answer from the fields without going back to the filter.
class DDSReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    DDSReadFileFrame(DDS::DDSFilter* filter, CorrelationPropertySetIterator* correlations, int level);

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    // For a volume this reports the height of one slice and the number of planes, while the
    // overload without planes reports all slices stacked as rows.
    void getDataSize(int& rows, int& columns, int& planes) override;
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
    // Finds nothing by name and returns null; the channel order is available by identifier.
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    Imgo::FormatCodecChannelOrderProperty::ChannelOrder channelOrderValue() const;

    // Borrowed from the read file, like the correlations, and not freed by the frame.
    DDS::DDSFilter* filter_;
    CorrelationPropertySetIterator* correlations_;
    int level_;
    // Already multiplied by the number of slices: six cube faces of 128 rows make 768.
    int rows_ = 1;
    int columns_ = 1;
    // Planes of this level, not of the whole file, and at least 1.
    int depth_ = 1;
    // From here on the defaults describe four-channel, 32-bit unsigned RGB. They stay in force
    // when the filter's output code has no entry in the layout table.
    int bitsUsed_ = 32;
    int channels_ = 4;
    Imgo::DataModelAttributes::DataModelType modelType_ = Imgo::DataModelAttributes::Rgb;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Imgo::DataModelAttributes::Bits32;
    Imgo::DataModelAttributes::DataType dataType_ = Imgo::DataModelAttributes::UnsignedInteger;
    // 2 stands for Bgr; other values are reported as Rgb.
    int channelOrder_ = 1;
};

// Holds one level's delivered pixels between start and finish. The region is in the
// frame's rows and columns; with an output size the nearest level is delivered whole.
class DDSRowIterator final : public Imgo::SubSamplingRowIteratorInterface {
public:
    // The region starts out as the whole frame, and `level` is both the level delivered by default
    // and the largest one an output size can select.
    DDSRowIterator(DDS::DDSFilter* filter, int rows, int columns, int level);

    int bytesPerRow() override;
    // Copies from the buffer loaded by start(); before start and after finish it leaves the row
    // untouched.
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
    // While an output size is set, the region is ignored. Call start() again after a change, since
    // the level is loaded there.
    void setOutputSize(const Imgo::Size& size) override;
    void clearOutputSize() override;

private:
    int pixelBytes() const;
    int levelRows(int level) const;
    int chosenLevel() const;

    DDS::DDSFilter* filter_;
    // Holds the whole level, all slices included, even when the region is small. Null outside
    // start and finish.
    std::unique_ptr<unsigned char[]> data_;
    int startRow_ = 0;
    int startColumn_ = 0;
    // Inclusive, so a frame of 256 rows begins with 255 here.
    int endRow_;
    int endColumn_;
    int level_;
    // The level that data_ really holds. It can differ from chosenLevel() when the output size
    // changes after start, so getRow takes its bounds from this one.
    int loadedLevel_;
    // Counted from the start of the region, not from the top of the level.
    int currentRow_ = 0;
    int rows_;
    int columns_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    // Width and height above mean something only while this is true; clearing the output size
    // resets just this flag.
    bool outputSizeSet_ = false;
};

// Carries its own property set and model type. properties() returns a reference into the frame, so
// changes made through it stay with the frame and the reference ends with it.
class DDSWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    DDSWriteFileFrame() = default;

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

    Imgo::DataModelAttributes::DataModelType modelType() const { return modelType_; }
    DDSFormatCodecPropertySetIterator& properties() { return properties_; }

private:
    // Generic until a model type has been set.
    Imgo::DataModelAttributes::DataModelType modelType_ = Imgo::DataModelAttributes::Generic;
    DDSFormatCodecPropertySetIterator properties_;
};

// Not copyable, so a single object keeps the state flags for its output file.
class DDSWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit DDSWriteFile(const DDSFormatCodec* codec);
    ~DDSWriteFile() override;
    DDSWriteFile(const DDSWriteFile&) = delete;
    DDSWriteFile& operator=(const DDSWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    const DDSFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    bool written_ = false;
    bool created_ = false;
};

namespace DDS {

// Has no state: the results of SetHeader come back through its reference parameters. In the DDS
// format a DX10 header follows the basic one, which is why useExtended is reported along with both
// structures.
class DDSWriter {
public:
    // The header for one stored layout; block codes get the FourCC the reader knows
    // ("DXT1", "DXT3", "DXT5") or, for the other block kinds, a DX10 header.
    static void SetHeader(Header& header, ExtendedHeader& extended, bool& useExtended, int imageType,
                          std::uint32_t code, int width, int height, int depth, int mipCount,
                          std::uint32_t dataSize, std::uint32_t pitch);
    // Bytes per pixel of an uncompressed layout the writer stores; 0 for block codes.
    static int PixelBytes(std::uint32_t code);
};

}  // namespace DDS
