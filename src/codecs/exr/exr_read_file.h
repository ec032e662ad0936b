// The reading side of the OpenEXR codec: the open file, its frames (the colour channels
// together, then one frame per other channel) and the row iterators over the library.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgba.h>
#include <OpenEXR/ImfTiledInputFile.h>

#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/exr/exr_codec.h"
#include "runtime/file_specifier.h"

class CorrelationPropertySetIterator;

namespace exr {

using ChannelMap = std::map<std::string, Imf::Channel>;

// Whether a channel name belongs to the colour frame.
bool isColourChannel(const std::string& name);

// Throws FormatCodecException "Corrupt image file" (8) for whatever f throws that is not
// one of the toolkit's own exceptions: the library's and the standard library's stay inside.
[[noreturn]] void throwCorrupt();

template <class F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const Iex::BaseExc&) {
        throwCorrupt();
    } catch (const std::exception&) {
        throwCorrupt();
    }
}

// The largest buffer the data of a file of fileBytes can fill.
std::uint64_t bufferCap(std::uint64_t fileBytes);

// Pixels of a frame buffer of rows x columns elements of elementBytes each; 0 when the
// product leaves the cap for the file (the data of a file of fileBytes can fill no more).
std::size_t bufferElements(std::int64_t rows, std::int64_t columns, std::int64_t elementBytes,
                           std::uint64_t fileBytes);

}  // namespace exr

class EXRReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Opens the file through the library; its exceptions leave as "Corrupt image file".
    EXRReadFile(const EXRFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~EXRReadFile() override;
    EXRReadFile(const EXRReadFile&) = delete;
    EXRReadFile& operator=(const EXRReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const EXRFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::unique_ptr<Imf::InputFile> inputFile_;
    std::unique_ptr<Imf::TiledInputFile> tiledFile_;
    std::uint64_t fileBytes_ = 0;
    int numFrames_ = 0;
};

class EXRReadFileFrame final : public Imgo::ReadImageFileFrameInterface, public Imgo::SubSamplingInterface {
public:
    EXRReadFileFrame(CorrelationPropertySetIterator* correlations, int index, Imf::InputFile& inputFile,
                     Imf::TiledInputFile* tiledFile, std::uint64_t fileBytes);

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
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                           Imgo::Size& atLeast) override;

private:
    int index_;
    Imf::InputFile& inputFile_;
    Imf::TiledInputFile* tiledFile_;
    std::uint64_t fileBytes_;
    exr::ChannelMap colourChannels_;
    exr::ChannelMap otherChannels_;
    std::string channelName_;
    Imf::Channel channel_;
    CorrelationPropertySetIterator* correlations_;
    int rows_ = 0;
    int columns_ = 0;
    int bitsUsed_ = 0;
    bool tiled_ = false;
    bool hasColour_ = false;
    bool colourFrame_ = false;
    Imgo::DataModelAttributes::DataModelType modelType_ = Imgo::DataModelAttributes::Rgb16f;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Imgo::DataModelAttributes::Bits64;
    Imgo::DataModelAttributes::DataType dataType_ = Imgo::DataModelAttributes::HalfFloat;
};

// Half colour: the library's RGBA interface (which also turns luminance-chroma into RGB),
// whole image or one stored level of a tiled multi-level file.
class EXRRowIteratorRGBA final : public Imgo::SubSamplingRowIteratorInterface {
public:
    EXRRowIteratorRGBA(Imf::InputFile& inputFile, Imf::TiledInputFile* tiledFile, int rows, int columns,
                       std::uint64_t fileBytes);
    ~EXRRowIteratorRGBA() override;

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
    void setOutputSize(const Imgo::Size& size) override;
    void clearOutputSize() override;

private:
    void readScanLines();
    void readTiles();

    Imf::InputFile& inputFile_;
    Imf::TiledInputFile* tiledFile_;
    int rows_;
    int columns_;
    std::uint64_t fileBytes_;
    Imgo::Size output_;
    bool subSampled_ = false;
    int startRow_ = 0, startColumn_ = 0, endRow_ = 0, endColumn_ = 0;
    std::vector<Imf::Rgba> pixels_;
    int bufferRows_ = 0;
    int bufferColumns_ = 0;
    int currentRow_ = 0;
};

// Float (or unsigned-int) colour through float slices; luminance-chroma is turned into RGB
// row by row with the weights of the file's chromaticities.
class EXRRowIteratorRGBA32f final : public Imgo::RowIteratorInterface {
public:
    EXRRowIteratorRGBA32f(Imf::InputFile& inputFile, int rows, int columns, const exr::ChannelMap& colour,
                          std::uint64_t fileBytes);

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    Imf::InputFile& inputFile_;
    int rows_;
    int columns_;
    exr::ChannelMap colour_;
    std::uint64_t fileBytes_;
    std::vector<float> pixels_;
    bool luminance_ = false;
    float weights_[3] = {0.0f, 0.0f, 0.0f};
    int currentRow_ = 0;
};

// One channel of any other name, as stored.
template <class T>
class EXRChannelRowIterator final : public Imgo::RowIteratorInterface {
public:
    EXRChannelRowIterator(Imf::InputFile& inputFile, std::string name, Imf::PixelType type, int rows, int columns,
                          int xSampling, int ySampling, std::uint64_t fileBytes);

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    Imf::InputFile& inputFile_;
    std::string name_;
    Imf::PixelType type_;
    int rows_;
    int columns_;
    int xSampling_;
    int ySampling_;
    std::uint64_t fileBytes_;
    std::vector<T> samples_;
    int currentRow_ = 0;
};
