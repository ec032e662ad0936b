// EXRReadFile, its frames and their row iterators: channel grouping, data models,
// properties, stored-level sizes, and whole-frame decoding through the library.
#include "codecs/exr/exr_read_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfRgbaYca.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTiledRgbaFile.h>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "codecs/exr/exr_header_check.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace exr {

// The match is exact and case-sensitive, so a layered name such as "diffuse.R" is not colour and
// gets a frame of its own. EXRReadFile counts frames with this test and EXRReadFileFrame sorts
// channels with it; a change here moves both together, which keeps frame indices valid.
bool isColourChannel(const std::string& name)
{
    return name == "R" || name == "G" || name == "B" || name == "A" || name == "Y" || name == "RY" || name == "BY";
}

// Throws a pointer to a heap object, as readTiles also does, so a handler has to catch it by
// pointer.
void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// The library's best compression packs about a thousand bytes into one; no file's data
// fills a buffer much larger than that, whatever its data window says.
constexpr std::uint64_t kExpansion = 1100;
// The floor of 64 MiB applies to files up to 61,008 bytes, where 1100 times the size is still
// below it. Small files with very compressible content therefore still open.
constexpr std::uint64_t kMinimumCap = std::uint64_t(64) << 20;
// The ceiling of 16 GiB takes over once a file passes about 15.6 million bytes.
constexpr std::uint64_t kMaximumCap = std::uint64_t(16) << 30;

// Returns a count of elements, not bytes, and 0 for a refusal: an empty side, a product that
// overflows, or a total above the cap. Callers treat 0 as a corrupt file and must test it before
// they size a vector. For example, 1000 rows of 2000 columns at 8 bytes make 16,000,000 bytes,
// which is under the 64 MiB floor, so the result is 2,000,000 for a file of any size.
std::size_t bufferElements(std::int64_t rows, std::int64_t columns, std::int64_t elementBytes,
                           std::uint64_t fileBytes)
{
    std::int64_t elements = 0;
    std::int64_t bytes = 0;
    if (rows <= 0 || columns <= 0 || !Imgo::CheckedSizes::multiply(rows, columns, elements) ||
        !Imgo::CheckedSizes::multiply(elements, elementBytes, bytes))
        return 0;
    return std::uint64_t(bytes) <= bufferCap(fileBytes) ? std::size_t(elements) : 0;
}

// Scales with the file between the two limits: 1,000,000 bytes on disk allow 1,100,000,000 bytes
// in memory. A size of 0, which EXRReadFile stores when the size can't be read, gives the 64 MiB
// floor.
std::uint64_t bufferCap(std::uint64_t fileBytes)
{
    std::uint64_t cap = kMinimumCap;
    std::uint64_t byData = 0;
    if (Imgo::CheckedSizes::checkedMul(fileBytes, kExpansion, byData))
        cap = std::max(cap, byData);
    return std::min(cap, kMaximumCap);
}

namespace {

// The address the library takes as pixel (0, 0) when the first stored pixel, (minX, minY)
// in sampled units, sits at buffer; strides in bytes. Computed on integers: the address
// lies outside the buffer.
template <class T>
T* originOf(T* buffer, std::int64_t minX, std::int64_t minY, std::int64_t xStride, std::int64_t yStride)
{
    // With minX 10, minY 5, an 8-byte pixel and an 800-byte row, the offset is 5 * 800 + 10 * 8 =
    // 4080. The library adds the same 4080 back for pixel (10, 5) and so lands on the first byte
    // of the buffer. A negative minimum moves the origin above the buffer instead; the unsigned
    // subtraction wraps correctly for both signs.
    const std::int64_t offset = minY * yStride + minX * xStride;
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(buffer) - static_cast<std::uintptr_t>(offset));
}

// The byte form for Imf::Slice, which takes a char pointer. The buffer argument may point at one
// component inside the first pixel, as the interleaved float reader does with its slots.
template <class T>
char* originOfBytes(T* buffer, std::int64_t minX, std::int64_t minY, std::int64_t xStride, std::int64_t yStride)
{
    return reinterpret_cast<char*>(originOf(reinterpret_cast<char*>(buffer), minX, minY, xStride, yStride));
}

// Copies the smaller of the two sizes: a short destination gets a truncated row, a longer one
// keeps its old bytes past the end, and a negative size counts as zero.
void copyRow(const void* source, std::size_t bytes, Imgo::DataBuffer& row)
{
    std::memcpy(row.data(), source, std::min<std::size_t>(bytes, std::size_t(std::max(row.numBytes(), 0))));
}

}  // namespace
}  // namespace exr

// ---- EXRReadFile

EXRReadFile::EXRReadFile(const EXRFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
    const std::string path = Imgo::toUtf8(file_.string());
    exr::guarded([&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // A size that can't be read becomes 0 rather than an error here, which leaves the smallest
        // cap in force for the header check and every later decode.
        fileBytes_ = error ? 0 : std::uint64_t(size);
        // This has to come before the InputFile below is constructed, since that constructor
        // already reads the headers and allocates from them.
        if (!exr::headerFitsFile(path, exr::bufferCap(fileBytes_)))
            exr::throwCorrupt();
        inputFile_ = std::make_unique<Imf::InputFile>(path.c_str(), Imf::globalThreadCount());
        // The 0x200 bit of the version field marks a tiled file. Such a file gets a second handle
        // that can report and read its levels; for others tiledFile_ stays null, and the frame and
        // the half-float iterator take null to mean there are no tiles to read.
        if ((inputFile_->version() & 0x200) != 0)
            tiledFile_ = std::make_unique<Imf::TiledInputFile>(inputFile_->fileName(), Imf::globalThreadCount());
        // Both corners of the window are inclusive, hence the + 1: 0 to 1919 is 1920 columns. The
        // sums are widened to 64 bits because the corners may lie anywhere in the int range.
        // EXRReadFileFrame repeats them in int, which relies on the checks made here.
        const Imath::Box2i window = inputFile_->header().dataWindow();
        const std::int64_t width = std::int64_t(window.max.x) - window.min.x + 1;
        const std::int64_t height = std::int64_t(window.max.y) - window.min.y + 1;
        if (!Imgo::CheckedSizes::validDimension(width) || !Imgo::CheckedSizes::validDimension(height))
            exr::throwCorrupt();
        bool colour = false;
        int others = 0;
        const Imf::ChannelList& channels = inputFile_->header().channels();
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            if (exr::isColourChannel(it.name()))
                colour = true;
            else
                ++others;
        }
        // All colour channels together make one frame and each other channel makes one more. A
        // file with R, G, B, A, Z and id has 1 + 2 = 3 frames. With no channels the count is 0 and
        // openFrame returns null for every index.
        numFrames_ = (colour ? 1 : 0) + others;
        return 0;
    });
}

EXRReadFile::~EXRReadFile() = default;

const Imgo::ImageFormatCodec* EXRReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& EXRReadFile::fileSpecifier() const { return file_; }
// An EXR file here stands alone, so its closure set is just itself and the index below is ignored.
int EXRReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier EXRReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int EXRReadFile::numFrames() { return numFrames_; }

// An index out of range gives null, not an exception. The frame keeps a reference to the input
// file and plain pointers to the tiled handle and the correlations, all owned by this object, so
// the reader must outlive its frames and the row iterators made from them.
Imgo::ReadImageFileFrameInterface* EXRReadFile::openFrame(int index)
{
    if (index < 0 || index >= numFrames_)
        return nullptr;
    return exr::guarded([&] {
        return new EXRReadFileFrame(correlations_.get(), index, *inputFile_, tiledFile_.get(), fileBytes_);
    });
}

// ---- EXRReadFileFrame

EXRReadFileFrame::EXRReadFileFrame(CorrelationPropertySetIterator* correlations, int index,
                                   Imf::InputFile& inputFile, Imf::TiledInputFile* tiledFile,
                                   std::uint64_t fileBytes)
    : index_(index), inputFile_(inputFile), tiledFile_(tiledFile), fileBytes_(fileBytes), correlations_(correlations)
{
    const Imf::Header& header = inputFile_.header();
    const Imath::Box2i window = header.dataWindow();
    rows_ = window.max.y - window.min.y + 1;
    columns_ = window.max.x - window.min.x + 1;
    tiled_ = (inputFile_.version() & 0x200) != 0;
    // Sorts the channels into two maps, whose iteration order then decides which channel a frame
    // index means.
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
        if (exr::isColourChannel(it.name())) {
            colourChannels_.emplace(it.name(), it.channel());
            hasColour_ = true;
        } else {
            otherChannels_.emplace(it.name(), it.channel());
        }
    }
    // Where there is colour it takes index 0 and pushes the others up by one: with R, G, B and Z,
    // index 1 advances 0 steps into otherChannels_ and finds Z. Without colour, index 0 is already
    // the first other channel. The advance has no bounds check of its own and depends on the one
    // in openFrame.
    if (hasColour_ && index_ == 0) {
        colourFrame_ = true;
        // The first colour channel's type speaks for the whole frame: it sets the data model here
        // and picks the iterator class in newRowIterator.
        channelName_ = colourChannels_.begin()->first;
        channel_ = colourChannels_.begin()->second;
        // Unsigned-int colour has no model of its own: the library converts it to float.
        const bool half = channel_.type == Imf::HALF;
        modelType_ = half ? DMA::Rgb16f : DMA::Rgb32f;
        // Colour rows have four components whichever channels are stored: 4 * 16 = 64 bits or 4 *
        // 32 = 128. These must agree with the 8 and 16 bytes per pixel in the iterators'
        // bytesPerRow.
        bitsPerPixel_ = half ? DMA::Bits64 : DMA::Bits128;
        bitsUsed_ = half ? 64 : 128;
        dataType_ = half ? DMA::HalfFloat : DMA::Float;
    } else {
        auto it = otherChannels_.begin();
        std::advance(it, hasColour_ ? index_ - 1 : index_);
        channelName_ = it->first;
        channel_ = it->second;
        switch (channel_.type) {
        case Imf::UINT:
            modelType_ = DMA::Gray32i;
            bitsPerPixel_ = DMA::Bits32;
            bitsUsed_ = 32;
            dataType_ = DMA::UnsignedInteger;
            break;
        case Imf::HALF:
            modelType_ = DMA::Gray16f;
            bitsPerPixel_ = DMA::Bits16;
            bitsUsed_ = 16;
            dataType_ = DMA::HalfFloat;
            break;
        default:
            modelType_ = DMA::Gray32f;
            bitsPerPixel_ = DMA::Bits32;
            bitsUsed_ = 32;
            dataType_ = DMA::Float;
            break;
        }
    }
    if (correlations_ != nullptr) {
        // The size and resolution are set before readCorrelation so that the external correlation
        // has them when it reads. Each openProperty is paired with a closeProperty, also when the
        // cast gives null.
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
            if (external != nullptr) {
                external->setImageDimensions(rows_, columns_);
                external->setResolution(Imgo::Vector2d(1.0, 1.0));
                external->setResolutionUnits(static_cast<Imgo::FormatCodecCorrelation::Units>(0));
                external->readCorrelation();
            }
            correlations_->closeProperty();
        }
        // The iterator belongs to the file object and is shared by all its frames, so it is
        // rewound for the next user.
        correlations_->start();
    }
}

// Rows can be read in sequence from any file. Sub-sampled reading needs reduced levels stored in
// the file, so a tiled file with a single level is refused too.
bool EXRReadFileFrame::isAccessModeSupported(int mode)
{
    if (mode == SequentialRows)
        return true;
    if (mode != SubSampledRows || !inputFile_.header().hasTileDescription())
        return false;
    const Imf::LevelMode levels = inputFile_.header().tileDescription().mode;
    return levels == Imf::MIPMAP_LEVELS || levels == Imf::RIPMAP_LEVELS;
}

int EXRReadFileFrame::frameIndex() { return index_; }

void EXRReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType EXRReadFileFrame::dataModelType() { return modelType_; }
DMA::BitsPerPixel EXRReadFileFrame::bitsPerPixel() { return bitsPerPixel_; }
int EXRReadFileFrame::bitsUsedPerPixel() { return bitsUsed_; }
DMA::DataType EXRReadFileFrame::dataType() { return dataType_; }
DMA::BitFields EXRReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }

Imgo::Orientation EXRReadFileFrame::dataOrientation()
{
    return static_cast<Imgo::Orientation>(inputFile_.header().lineOrder() == Imf::DECREASING_Y ? 2 : 0);
}

int EXRReadFileFrame::numPaletteEntries() { return 0; }
void EXRReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}

Imgo::RowIteratorInterface* EXRReadFileFrame::newRowIterator()
{
    // The element type of each channel iterator has to match the pixel type passed with it,
    // because strides are computed from sizeof(T) while the library writes according to the pixel
    // type. Of these iterators only the half-float colour one receives the tiled handle, so only
    // it can read a reduced level.
    return exr::guarded([&]() -> Imgo::RowIteratorInterface* {
        if (colourFrame_) {
            if (channel_.type == Imf::HALF)
                return new EXRRowIteratorRGBA(inputFile_, tiledFile_, rows_, columns_, fileBytes_);
            return new EXRRowIteratorRGBA32f(inputFile_, rows_, columns_, colourChannels_, fileBytes_);
        }
        switch (channel_.type) {
        case Imf::UINT:
            return new EXRChannelRowIterator<unsigned int>(inputFile_, channelName_, channel_.type, rows_, columns_,
                                                           channel_.xSampling, channel_.ySampling, fileBytes_);
        case Imf::HALF:
            return new EXRChannelRowIterator<half>(inputFile_, channelName_, channel_.type, rows_, columns_,
                                                   channel_.xSampling, channel_.ySampling, fileBytes_);
        default:
            return new EXRChannelRowIterator<float>(inputFile_, channelName_, channel_.type, rows_, columns_,
                                                    channel_.xSampling, channel_.ySampling, fileBytes_);
        }
    });
}

// True only for square tiles whose edge is in the caller's list: 128 by 128 tiles match {64, 128},
// while 128 by 64 tiles never match. A null list or a count of zero or less gives false.
bool EXRReadFileFrame::isTiled(int count, const int* tileEdges)
{
    const Imf::Header& header = inputFile_.header();
    if (!header.hasTileDescription() || tileEdges == nullptr)
        return false;
    const Imf::TileDescription& tiles = header.tileDescription();
    if (tiles.xSize != tiles.ySize)
        return false;
    // The sign is tested before the cast; otherwise an edge of -1 would turn into a huge unsigned
    // value and be compared as a tile size.
    return std::any_of(tileEdges, tileEdges + std::max(count, 0),
                       [&](int edge) { return edge >= 0 && unsigned(edge) == tiles.xSize; });
}

Imgo::FormatCodecPropertySetIterator* EXRReadFileFrame::newPropertySetIterator()
{
    return exr::guarded([&] {
        const Imf::Header& header = inputFile_.header();
        // The set stays in a unique_ptr until the return, so an exception while properties are
        // being added frees it. The release at the end hands it to the caller.
        auto set = std::make_unique<EXRPropertySetIterator>();
        EXRFrameType::ExrFrameType type = EXRFrameType::SingleChannel;
        // Only a channel named exactly "Z" counts as depth. For the colour frame this value is
        // replaced below.
        EXRFrameUsage::ExrFrameUsage usage = channelName_ == "Z" ? EXRFrameUsage::Depth : EXRFrameUsage::OtherChannel;
        if (colourFrame_) {
            type = EXRFrameType::PlainImage;
            // A missing attribute, or a value that is neither cube nor latitude-longitude, leaves
            // the frame a plain image.
            if (const auto* envmap = header.findTypedAttribute<Imf::EnvmapAttribute>("envmap")) {
                if (envmap->value() == Imf::ENVMAP_CUBE)
                    type = EXRFrameType::CubeEnvironmentMap;
                else if (envmap->value() == Imf::ENVMAP_LATLONG)
                    type = EXRFrameType::LatLongEnvironmentMap;
            }
            if (const auto* chroma = header.findTypedAttribute<Imf::ChromaticitiesAttribute>("chromaticities")) {
                const Imf::Chromaticities& c = chroma->value();
                const EXRChromaticities property({c.red.x, c.red.y}, {c.green.x, c.green.y}, {c.blue.x, c.blue.y},
                                                 {c.white.x, c.white.y});
                set->append(&property);
            }
            usage = EXRFrameUsage::Colour;
        }
        const EXRFrameType frameType(type);
        const EXRFrameUsage frameUsage(usage);
        set->append(&frameType);
        set->append(&frameUsage);
        if (!colourFrame_) {
            const EXRFrameName name(channelName_);
            set->append(&name);
        }
        // The corners are passed on as the header stores them, with the maximum inclusive; they
        // are not a width and a height.
        const Imath::Box2i display = header.displayWindow();
        const EXRDisplayWindow window(Imgo::Point2d(display.min.x, display.min.y),
                                      Imgo::Point2d(display.max.x, display.max.y));
        set->append(&window);
        const ExrChannelOrderProperty order;
        set->append(&order);
        return static_cast<Imgo::FormatCodecPropertySetIterator*>(set.release());
    });
}

FormatCodecPropertyInterface* EXRReadFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }

// Channel order is the one property served by identifier, as a new object on each call. The others
// are reached through newPropertySetIterator.
FormatCodecPropertyInterface* EXRReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id != FormatCodecPropertyInterface::ChannelOrder)
        return nullptr;
    return exr::guarded([] { return new ExrChannelOrderProperty; });
}

namespace {

// The level pair (first, second) for a reduction ratio over count levels: equal when level
// L halves L times exactly by the ratio, else the first level reduced more than the ratio
// and the one before it; the last level when the ratio passes them all.
void chooseLevels(double ratio, int count, int& first, int& second)
{
    // With five levels, a ratio of 3 passes scales 1 and 2 and stops at 4, giving first 2 and
    // second 1. A ratio of 4 gives 2 for both, and a ratio of 100 runs past scale 16 and gives 4
    // for both. The limit of 62 keeps the shift inside a signed 64-bit value.
    for (int level = 0; level < count && level < 62; ++level) {
        const double scale = double(std::int64_t(1) << level);
        if (scale == ratio) {
            first = second = level;
            return;
        }
        if (scale > ratio) {
            first = level;
            second = std::max(level - 1, 0);
            return;
        }
    }
    first = second = std::max(count - 1, 0);
}

}  // namespace

// Answers with sizes that the file really stores, which setOutputSize can then ask for. For a
// mipmapped 1024 by 768 image and a wanted 300 by 200, the ratios are 3.41 and 3.84; the smaller
// one picks levels 2 and 1, so nearest is 256 by 192 and atLeast is 512 by 384.
bool EXRReadFileFrame::getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                                         Imgo::Size& atLeast)
{
    // If either side is not reduced, or there are no tiles, the full image is the answer.
    if (tiledFile_ == nullptr || wanted.width >= full.width || wanted.height >= full.height) {
        nearest = atLeast = full;
        return true;
    }
    // Zero and negative sizes have to be turned away before the divisions below.
    if (!inputFile_.header().hasTileDescription() || wanted.width <= 0 || wanted.height <= 0)
        return false;
    return exr::guarded([&] {
        const double rx = double(full.width) / wanted.width;
        const double ry = double(full.height) / wanted.height;
        auto width = [&](int level) { return tiledFile_->levelWidth(level); };
        auto height = [&](int level) { return tiledFile_->levelHeight(level); };
        switch (tiledFile_->levelMode()) {
        case Imf::MIPMAP_LEVELS: {
            int first = 0, second = 0;
            // A mipmap has one level number for both axes. Taking the smaller ratio keeps atLeast
            // from falling below the wanted size on the axis that is reduced less.
            chooseLevels(std::min(rx, ry), tiledFile_->numXLevels(), first, second);
            nearest = Imgo::Size(width(first), height(first));
            atLeast = Imgo::Size(width(second), height(second));
            break;
        }
        case Imf::RIPMAP_LEVELS: {
            int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            // A ripmap reduces each axis separately, so width and height get their own levels.
            chooseLevels(rx, tiledFile_->numXLevels(), x1, x2);
            chooseLevels(ry, tiledFile_->numYLevels(), y1, y2);
            nearest = Imgo::Size(width(x1), height(y1));
            atLeast = Imgo::Size(width(x2), height(y2));
            break;
        }
        default:
            nearest = atLeast = full;
            break;
        }
        return true;
    });
}

// ---- EXRRowIteratorRGBA

EXRRowIteratorRGBA::EXRRowIteratorRGBA(Imf::InputFile& inputFile, Imf::TiledInputFile* tiledFile, int rows,
                                       int columns, std::uint64_t fileBytes)
    : inputFile_(inputFile), tiledFile_(tiledFile), rows_(rows), columns_(columns), fileBytes_(fileBytes),
      output_(columns, rows)
{
    // The region's ends are inclusive, so the full region ends at rows_ - 1 and columns_ - 1.
    setFullRegion();
}

EXRRowIteratorRGBA::~EXRRowIteratorRGBA() = default;

// Eight bytes are the four half floats of an Imf::Rgba. The width follows the output size, so ask
// again after setOutputSize or clearOutputSize.
int EXRRowIteratorRGBA::bytesPerRow() { return numColumns() * 8; }
int EXRRowIteratorRGBA::numRows() { return subSampled_ ? output_.height : rows_; }
int EXRRowIteratorRGBA::numColumns() { return subSampled_ ? output_.width : columns_; }

// Decodes the whole frame at once; getRow then only copies from memory. It must run before the
// first row is fetched, and again after a change of output size for the new size to take effect.
void EXRRowIteratorRGBA::start()
{
    exr::guarded([&] {
        pixels_.clear();
        // The buffer's size is zero until the read has finished. If a read leaves by an exception
        // after pixels_ was resized, getRow still finds no rows and doesn't hand out half-filled
        // pixels.
        bufferRows_ = bufferColumns_ = 0;
        if (tiledFile_ != nullptr)
            readTiles();
        else
            readScanLines();
        return 0;
    });
    bufferRows_ = numRows();
    bufferColumns_ = numColumns();
    currentRow_ = 0;
}

void EXRRowIteratorRGBA::readScanLines()
{
    // Opens the file again by name through the library's RGBA interface, which also turns
    // luminance and chroma channels into RGB and supplies missing ones.
    Imf::RgbaInputFile file(inputFile_.fileName(), Imf::globalThreadCount());
    const Imath::Box2i window = file.dataWindow();
    const std::size_t count = exr::bufferElements(rows_, columns_, sizeof(Imf::Rgba), fileBytes_);
    if (count == 0)
        exr::throwCorrupt();
    pixels_.resize(count);
    // The library's strides here count pixels; the origin is computed in bytes.
    file.setFrameBuffer(exr::originOf(pixels_.data(), window.min.x, window.min.y, sizeof(Imf::Rgba),
                                      std::int64_t(columns_) * std::int64_t(sizeof(Imf::Rgba))),
                        1, std::size_t(columns_));
    // Both row bounds are inclusive and in data window coordinates, not counted from 0.
    file.readPixels(window.min.y, window.max.y);
}

void EXRRowIteratorRGBA::readTiles()
{
    Imf::TiledRgbaInputFile file(tiledFile_->fileName(), Imf::globalThreadCount());
    int levelX = 0, levelY = 0;
    int width = columns_, height = rows_;
    if (subSampled_) {
        // Only a stored level serves a reduced size; without one the read fails.
        levelX = levelY = -1;
        // A mipmap level must match in both width and height, since one number serves both axes.
        // For a 1024 by 1024 image, an output of 512 by 256 matches no mipmap level and throws
        // below; in a ripmap the same size is found as level 1 across and level 2 down.
        if (file.levelMode() == Imf::MIPMAP_LEVELS) {
            for (int level = 0; level < file.numLevels(); ++level)
                if (file.levelWidth(level) == output_.width && file.levelHeight(level) == output_.height)
                    levelX = levelY = level;
        } else if (file.levelMode() == Imf::RIPMAP_LEVELS) {
            for (int level = 0; level < file.numXLevels(); ++level)
                if (file.levelWidth(level) == output_.width)
                    levelX = level;
            for (int level = 0; level < file.numYLevels(); ++level)
                if (file.levelHeight(level) == output_.height)
                    levelY = level;
        }
        if (levelX < 0 || levelY < 0)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("No stored level of the output size"),
                                                 Imgo::FormatCodecException::InvalidRowIteratorDimensions);
        width = output_.width;
        height = output_.height;
    }
    const std::size_t count = exr::bufferElements(height, width, sizeof(Imf::Rgba), fileBytes_);
    if (count == 0)
        exr::throwCorrupt();
    pixels_.resize(count);
    // All levels start at the same minimum corner as the full image, so this window gives the
    // right origin for a reduced level as well. Only the row stride has to follow the level's
    // width.
    const Imath::Box2i window = file.dataWindow();
    file.setFrameBuffer(exr::originOf(pixels_.data(), window.min.x, window.min.y, sizeof(Imf::Rgba),
                                      std::int64_t(width) * std::int64_t(sizeof(Imf::Rgba))),
                        1, std::size_t(width));
    // The tile ranges are inclusive, hence the - 1: 16 tiles across are numbered 0 to 15. The
    // counts are taken for the chosen level, as smaller levels have fewer tiles.
    file.readTiles(0, file.numXTiles(levelX) - 1, 0, file.numYTiles(levelY) - 1, levelX, levelY);
}

// Before a successful start, or past the last row, the caller's buffer is left untouched and
// nothing is reported.
void EXRRowIteratorRGBA::getRow(Imgo::DataBuffer& row)
{
    // The size read at start, whatever the output size says since.
    const std::size_t width = std::size_t(bufferColumns_);
    if (pixels_.empty() || currentRow_ < 0 || currentRow_ >= bufferRows_)
        return;
    exr::copyRow(pixels_.data() + std::size_t(currentRow_) * width, width * sizeof(Imf::Rgba), row);
}

// Returns true even past the last row, so a loop has to be bounded by numRows and not by this
// result.
bool EXRRowIteratorRGBA::nextRow()
{
    ++currentRow_;
    return true;
}

void EXRRowIteratorRGBA::finish() {}

void EXRRowIteratorRGBA::setFullRegion()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void EXRRowIteratorRGBA::setRegionStart(int row, int column)
{
    // Positions outside the image move to its nearest edge: with 100 rows, 150 becomes 99 and -5
    // becomes 0. The clamp needs at least one row and one column, which the dimension check in
    // EXRReadFile is there to ensure.
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void EXRRowIteratorRGBA::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

void EXRRowIteratorRGBA::setRegionEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void EXRRowIteratorRGBA::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

// Either side being smaller than the image switches to a reduced read, and readTiles then requires
// a stored level of exactly this size. A size at or above the full one, or one with a zero or
// negative side, means full size.
void EXRRowIteratorRGBA::setOutputSize(const Imgo::Size& size)
{
    output_ = size;
    subSampled_ = size.height < rows_ || size.width < columns_;
    if (size.width <= 0 || size.height <= 0)
        subSampled_ = false;
}

// The flag alone is enough, because output_ is read only while it is set.
void EXRRowIteratorRGBA::clearOutputSize() { subSampled_ = false; }

// ---- EXRRowIteratorRGBA32f

EXRRowIteratorRGBA32f::EXRRowIteratorRGBA32f(Imf::InputFile& inputFile, int rows, int columns,
                                             const exr::ChannelMap& colour, std::uint64_t fileBytes)
    : inputFile_(inputFile), rows_(rows), columns_(columns), colour_(colour), fileBytes_(fileBytes)
{
}

int EXRRowIteratorRGBA32f::bytesPerRow() { return columns_ * 16; }
int EXRRowIteratorRGBA32f::numRows() { return rows_; }
int EXRRowIteratorRGBA32f::numColumns() { return columns_; }

// Reads every colour channel as float into one interleaved buffer, four floats to a pixel. The
// general InputFile interface delivers scan lines from tiled files too, so there is no separate
// tile path here.
void EXRRowIteratorRGBA32f::start()
{
    exr::guarded([&] {
        pixels_.clear();
        const std::size_t count = exr::bufferElements(rows_, columns_, 16, fileBytes_);
        if (count == 0)
            exr::throwCorrupt();
        // The count is in pixels of 16 bytes, so it is multiplied by 4 for floats: 1920 by 1080 is
        // 2,073,600 pixels and 8,294,400 floats. The zeros remain wherever no slice writes, such
        // as a missing blue channel.
        pixels_.assign(count * 4, 0.0f);
        const Imath::Box2i window = inputFile_.header().dataWindow();
        const std::int64_t xStride = 16;
        const std::int64_t yStride = std::int64_t(columns_) * 16;
        struct Slot {
            const char* name;
            int slot;
            double fill;
        };
        // Luminance and chroma borrow the RGB positions: RY in 0, Y in 1 and BY in 2, the order in
        // which getRow reads them back. Alpha fills with 1.0, so an image without it comes out
        // opaque.
        static constexpr Slot kSlots[] = {{"R", 0, 0.0},  {"G", 1, 0.0},  {"B", 2, 0.0}, {"A", 3, 1.0},
                                          {"Y", 1, 0.0},  {"RY", 0, 0.0}, {"BY", 2, 0.0}};
        luminance_ = colour_.count("Y") != 0;
        Imf::FrameBuffer frameBuffer;
        for (const Slot& slot : kSlots) {
            const auto found = colour_.find(slot.name);
            const bool present = found != colour_.end();
            // A slice is made for each stored channel and for alpha in every case. When there is
            // luminance, RY and BY are requested even if absent; the name length of 2 tells them
            // from R and B in the same positions. Their fill of 0 makes a file with only Y come
            // out grey in getRow.
            const bool wanted = present || slot.slot == 3 || (luminance_ && (slot.slot == 0 || slot.slot == 2) &&
                                                              std::strlen(slot.name) == 2);
            if (!wanted)
                continue;
            const int xs = present ? found->second.xSampling : 1;
            const int ys = present ? found->second.ySampling : 1;
            if (xs < 1 || ys < 1)
                exr::throwCorrupt();
            // Sampled channels fill the buffer from its start, one element per sample.
            char* base = exr::originOfBytes(pixels_.data() + slot.slot, window.min.x / xs, window.min.y / ys,
                                            xStride, yStride);
            // The library finds a sample at (x / xs, y / ys) times the strides, so the origin is
            // computed in sampled units as well. With min.x 4 and a sampling of 2, the first
            // sample has index 2, and the 32 bytes this adds cancel the 32 that were subtracted.
            frameBuffer.insert(slot.name, Imf::Slice(Imf::FLOAT, base, std::size_t(xStride), std::size_t(yStride), xs,
                                                     ys, slot.fill));
        }
        // The input file is shared with the other iterators, and each start replaces its frame
        // buffer. Setting it must therefore directly precede the read; slices from an earlier
        // start may point into memory that is gone.
        inputFile_.setFrameBuffer(frameBuffer);
        inputFile_.readPixels(window.min.y, window.max.y);
        const bool red = colour_.count("R") != 0;
        const bool green = colour_.count("G") != 0;
        const bool blue = colour_.count("B") != 0;
        // Missing green or blue is copied from red, so a file with only R becomes grey rather than
        // red. With R and G stored, only blue is copied.
        if (red && (!green || !blue)) {
            float* p = pixels_.data();
            for (std::size_t i = 0; i < count; ++i, p += 4) {
                if (!green)
                    p[1] = p[0];
                if (!blue)
                    p[2] = p[0];
            }
        }
        if (luminance_) {
            // Without the attribute, the library's default chromaticities supply the weights. They
            // are needed only when getRow has to rebuild RGB from luminance.
            Imf::Chromaticities chromaticities;
            if (const auto* attribute =
                    inputFile_.header().findTypedAttribute<Imf::ChromaticitiesAttribute>("chromaticities"))
                chromaticities = attribute->value();
            const Imath::V3f yw = Imf::RgbaYca::computeYw(chromaticities);
            weights_[0] = yw.x;
            weights_[1] = yw.y;
            weights_[2] = yw.z;
        }
        return 0;
    });
    currentRow_ = 0;
}

void EXRRowIteratorRGBA32f::getRow(Imgo::DataBuffer& row)
{
    if (pixels_.empty() || currentRow_ < 0 || currentRow_ >= rows_)
        return;
    const std::size_t width = std::size_t(columns_);
    const float* in = pixels_.data() + std::size_t(currentRow_) * width * 4;
    if (!luminance_) {
        exr::copyRow(in, width * 16, row);
        return;
    }
    // The conversion writes straight into the caller's buffer, so a short row is refused whole
    // here, whereas copyRow above would truncate it.
    if (row.numBytes() < 0 || std::size_t(row.numBytes()) < width * 16)
        return;
    float* out = reinterpret_cast<float*>(row.data());
    const float wr = weights_[0], wg = weights_[1], wb = weights_[2];
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
        const float ry = in[0], y = in[1], by = in[2];
        // With no chroma the pixel is grey and takes y directly, which avoids rounding differences
        // between its components.
        if (ry == 0.0f && by == 0.0f) {
            out[0] = out[1] = out[2] = y;
        } else {
            // Undoes RY = (R - Y) / Y and BY = (B - Y) / Y, then solves the luminance sum for
            // green. With y 0.5, ry 0.2, by -0.4 and, for illustration, weights 0.25, 0.5 and
            // 0.25: r is 0.6, b is 0.3 and green is (0.5 - 0.15 - 0.075) / 0.5 = 0.55.
            const float r = (ry + 1.0f) * y;
            const float b = (by + 1.0f) * y;
            out[0] = r;
            out[2] = b;
            out[1] = (y - r * wr - b * wb) / wg;
        }
        out[3] = in[3];
    }
}

bool EXRRowIteratorRGBA32f::nextRow()
{
    ++currentRow_;
    return true;
}

void EXRRowIteratorRGBA32f::finish() {}

// ---- EXRChannelRowIterator

template <class T>
EXRChannelRowIterator<T>::EXRChannelRowIterator(Imf::InputFile& inputFile, std::string name, Imf::PixelType type,
                                                int rows, int columns, int xSampling, int ySampling,
                                                std::uint64_t fileBytes)
    : inputFile_(inputFile), name_(std::move(name)), type_(type), rows_(rows), columns_(columns),
      xSampling_(xSampling), ySampling_(ySampling), fileBytes_(fileBytes)
{
}

template <class T>
int EXRChannelRowIterator<T>::bytesPerRow()
{
    return columns_ * int(sizeof(T));
}

template <class T>
int EXRChannelRowIterator<T>::numRows()
{
    return rows_;
}

template <class T>
int EXRChannelRowIterator<T>::numColumns()
{
    return columns_;
}

template <class T>
void EXRChannelRowIterator<T>::start()
{
    exr::guarded([&] {
        samples_.clear();
        const std::size_t count = exr::bufferElements(rows_, columns_, sizeof(T), fileBytes_);
        // The sampling factors are divisors below, so they are checked before the origin is
        // computed.
        if (count == 0 || xSampling_ < 1 || ySampling_ < 1)
            exr::throwCorrupt();
        samples_.assign(count, T(0));
        const Imath::Box2i window = inputFile_.header().dataWindow();
        const std::int64_t yStride = std::int64_t(columns_) * std::int64_t(sizeof(T));
        char* base = exr::originOfBytes(samples_.data(), window.min.x / xSampling_, window.min.y / ySampling_,
                                        std::int64_t(sizeof(T)), yStride);
        Imf::FrameBuffer frameBuffer;
        // The slice asks for the channel's own type, so values arrive unconverted and each takes
        // sizeof(T) bytes. Its strides are in bytes.
        frameBuffer.insert(name_, Imf::Slice(type_, base, sizeof(T), std::size_t(yStride), xSampling_, ySampling_, 0.0));
        inputFile_.setFrameBuffer(frameBuffer);
        inputFile_.readPixels(window.min.y, window.max.y);
        return 0;
    });
    currentRow_ = 0;
}

template <class T>
void EXRChannelRowIterator<T>::getRow(Imgo::DataBuffer& row)
{
    if (samples_.empty() || currentRow_ < 0 || currentRow_ >= rows_)
        return;
    // The row offset is multiplied as size_t, since an int product could overflow on a large
    // image.
    const std::size_t width = std::size_t(columns_);
    exr::copyRow(samples_.data() + std::size_t(currentRow_) * width, width * sizeof(T), row);
}

template <class T>
bool EXRChannelRowIterator<T>::nextRow()
{
    ++currentRow_;
    return true;
}

template <class T>
void EXRChannelRowIterator<T>::finish()
{
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here. They match the three cases in newRowIterator; a new pixel type needs an entry
// in both places.
template class EXRChannelRowIterator<unsigned int>;
template class EXRChannelRowIterator<half>;
template class EXRChannelRowIterator<float>;
