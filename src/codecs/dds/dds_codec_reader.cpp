// The reading side of the DDS codec: the read file over its filter, one frame per
// mipmap level (faces and slices stacked) and the row iterator over a level.
#include <algorithm>
#include <cstring>
#include <new>

#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "codecs/dds/dds_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// ---- DDSReadFile

DDSReadFile::DDSReadFile(const DDSFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations)), filter_(std::make_unique<DDS::DDSFilter>())
{
    // The result is not examined here. An unreadable file still makes a valid object, which then
    // reports no frames.
    filter_->Open(file_);
}

DDSReadFile::~DDSReadFile() = default;

const Imgo::ImageFormatCodec* DDSReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& DDSReadFile::fileSpecifier() const { return file_; }
int DDSReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier DDSReadFile::getClosureSetFilename(int /*index*/) { return file_; }

// A file whose pixels cannot be delivered offers no frame.
int DDSReadFile::numFrames() { return filter_->IsReadable() ? std::max(1, filter_->GetMipLevels()) : 0; }

Imgo::ReadImageFileFrameInterface* DDSReadFile::openFrame(int index)
{
    // For an unreadable file numFrames() is 0, so each index ends here.
    if (index < 0 || index >= numFrames())
        return nullptr;
    try {
        return new DDSReadFileFrame(filter_.get(), correlations_.get(), index);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

// ---- DDSReadFileFrame

namespace {

// Translates one output code of the filter into what a frame reports. `order` becomes
// channelOrder_, where 2 means Bgr.
struct FrameLayout {
    std::uint32_t output;
    DMA::DataModelType model;
    DMA::BitsPerPixel bits;
    int bitsUsed;
    DMA::DataType type;
    int channels;
    int order;
};

// Codes 16 and 17 share the layout and differ just in channel order. A code without a row, such as
// 19, leaves the frame at its member defaults, which equal the row for 15. Codes must stay unique,
// because the search runs to the end and the last match would win.
constexpr FrameLayout kFrameLayouts[] = {
    {13, DMA::Gray, DMA::Bits8, 8, DMA::UnsignedInteger, 1, 1},
    {14, DMA::Gray16i, DMA::Bits16, 16, DMA::UnsignedInteger, 1, 1},
    {15, DMA::Rgb, DMA::Bits32, 32, DMA::UnsignedInteger, 4, 1},
    {16, DMA::Rgb10, DMA::Bits32, 32, DMA::UnsignedInteger, 4, 2},
    {17, DMA::Rgb10, DMA::Bits32, 32, DMA::UnsignedInteger, 4, 1},
    {18, DMA::Gray16f, DMA::Bits16, 16, DMA::HalfFloat, 1, 1},
    {20, DMA::Rgb16i, DMA::Bits64, 64, DMA::UnsignedInteger, 4, 1},
    {21, DMA::Rgb16f, DMA::Bits64, 64, DMA::HalfFloat, 4, 1},
    {22, DMA::Rgb32f, DMA::Bits128, 128, DMA::Float, 4, 1},
    {23, DMA::Generic, DMA::Bits64, 64, DMA::Float, 2, 1},
    {24, DMA::Gray32f, DMA::Bits32, 32, DMA::Float, 1, 1},
};

}  // namespace

DDSReadFileFrame::DDSReadFileFrame(DDS::DDSFilter* filter, CorrelationPropertySetIterator* correlations, int level)
    : filter_(filter), correlations_(correlations), level_(level)
{
    columns_ = filter_->GetLevelWidth(level_);
    // Slices or cube faces are stacked below each other, so a level 128 rows high with six faces
    // counts as 768 rows.
    rows_ = filter_->GetLevelHeight(level_) * filter_->GetSlices(level_);
    int width = 0, height = 0, depth = 1;
    filter_->GetSize(width, height, depth);
    // Depth halves with each level but not below one: 8 planes give 2 at level 2, and at level 4
    // the shift gives 0, raised to 1. The limit of 31 avoids a shift as wide as the int, which is
    // undefined.
    depth_ = std::max(1, level_ < 31 ? depth >> level_ : 0);
    const std::uint32_t output = filter_->GetOutputFormat();
    for (const FrameLayout& layout : kFrameLayouts) {
        if (layout.output != output)
            continue;
        modelType_ = layout.model;
        bitsPerPixel_ = layout.bits;
        bitsUsed_ = layout.bitsUsed;
        dataType_ = layout.type;
        channels_ = layout.channels;
        channelOrder_ = layout.order;
    }
    // The list belongs to the read file and is shared by its frames, so opening another frame
    // walks it again with that frame's size. It is rewound afterwards for the next user.
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            // Other kinds of property give null here and are passed over, but they are still
            // closed below before the list steps on.
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
            if (external != nullptr) {
                // Size and resolution are handed over first, so that they are in place when
                // readCorrelation runs.
                external->setImageDimensions(rows_, columns_);
                external->setResolution(Imgo::Vector2d(1.0, 1.0));
                external->setResolutionUnits(static_cast<Imgo::FormatCodecCorrelation::Units>(0));
                external->readCorrelation();
            }
            correlations_->closeProperty();
        }
        correlations_->start();
    }
}

bool DDSReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows || mode == SubRegionRows; }
int DDSReadFileFrame::frameIndex() { return level_; }

void DDSReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

void DDSReadFileFrame::getDataSize(int& rows, int& columns, int& planes)
{
    int width = 0, height = 0, depth = 1;
    filter_->GetSize(width, height, depth);
    columns = columns_;
    planes = depth_;
    // Tests the depth of the file, not of the level, so a volume keeps per-slice rows even at
    // levels shrunk to one plane. A 64 x 64 x 8 volume at level 1 gives 32 rows and 4 planes; a
    // cube map has depth 1 and keeps its faces stacked in the rows.
    rows = depth != 1 ? filter_->GetLevelHeight(level_) : rows_;
}

DMA::DataModelType DDSReadFileFrame::dataModelType() { return modelType_; }
DMA::BitsPerPixel DDSReadFileFrame::bitsPerPixel() { return bitsPerPixel_; }
int DDSReadFileFrame::bitsUsedPerPixel() { return bitsUsed_; }
DMA::DataType DDSReadFileFrame::dataType() { return dataType_; }
DMA::BitFields DDSReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation DDSReadFileFrame::dataOrientation() { return static_cast<Imgo::Orientation>(0); }
int DDSReadFileFrame::numPaletteEntries() { return 0; }
void DDSReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}
bool DDSReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::RowIteratorInterface* DDSReadFileFrame::newRowIterator()
{
    // The iterator uses the filter and not this frame, so it may outlive the frame but not the
    // read file. The caller owns it.
    return new DDSRowIterator(filter_, rows_, columns_, level_);
}

Imgo::FormatCodecChannelOrderProperty::ChannelOrder DDSReadFileFrame::channelOrderValue() const
{
    return channelOrder_ == 2 ? Imgo::FormatCodecChannelOrderProperty::Bgr : Imgo::FormatCodecChannelOrderProperty::Rgb;
}

Imgo::FormatCodecPropertySetIterator* DDSReadFileFrame::newPropertySetIterator()
{
    // The properties appended below are locals that end before the set is returned, so the set has
    // to hold copies.
    auto set = std::make_unique<DDSFormatCodecPropertySetIterator>();
    const DDSImageTypeProperty imageType(filter_->GetImageType());
    set->appendProperty(&imageType);
    if (filter_->IsBlockCompressed()) {
        // Offered for block-compressed files alone, to give access to the stored blocks beside the
        // decoded pixels. It reads through the filter later and so depends on the read file
        // staying open.
        const DDSEncodedDataProperty encoded(filter_);
        set->appendProperty(&encoded);
    }
    if (filter_->GetImageType() == 1) {
        const DDSCubeMap cube(filter_);
        set->appendProperty(&cube);
    }
    // Gray and two-channel layouts have no channel order to report.
    if (channels_ >= 3) {
        const DDSChannelOrderProperty order(channelOrderValue());
        set->appendProperty(&order);
    }
    return set.release();
}

FormatCodecPropertyInterface* DDSReadFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }

FormatCodecPropertyInterface* DDSReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::ChannelOrder)
        return new DDSChannelOrderProperty(channelOrderValue());
    return nullptr;
}

// ---- DDSRowIterator

DDSRowIterator::DDSRowIterator(DDS::DDSFilter* filter, int rows, int columns, int level)
    : filter_(filter), endRow_(rows - 1), endColumn_(columns - 1), level_(level), loadedLevel_(level), rows_(rows),
      columns_(columns)
{
}

int DDSRowIterator::pixelBytes() const
{
    // Taken from level 0 and used for all levels, as they share one output format: 1024 row bytes
    // over 256 columns give 4. Level 0 has to be at least one pixel wide.
    return int(filter_->GetRowBytes(0) / filter_->GetLevelWidth(0));
}

int DDSRowIterator::levelRows(int level) const { return filter_->GetLevelHeight(level) * filter_->GetSlices(level); }

// The level whose width or height is the output size; when none is, the one whose
// width is nearest. Never a level the file does not have.
int DDSRowIterator::chosenLevel() const
{
    if (!outputSizeSet_)
        return level_;
    const int levels = std::max(1, filter_->GetMipLevels());
    int best = level_;
    long long bestDistance = -1;
    // Starts at the frame's own level, so an output size can lead to a smaller level but never to
    // a larger one.
    for (int l = level_; l < levels; ++l) {
        // One matching side is enough, and the first match wins. The height is compared with the
        // stacked rows of all slices.
        if (filter_->GetLevelWidth(l) == outputWidth_ || levelRows(l) == outputHeight_)
            return l;
        const long long distance = std::llabs((long long)filter_->GetLevelWidth(l) - outputWidth_);
        // With widths 256, 128 and 64, a wanted width of 100 is 156, 28 and 36 away and selects
        // 128. The strict comparison keeps the larger level on a tie, as for 96.
        if (bestDistance < 0 || distance < bestDistance) {
            best = l;
            bestDistance = distance;
        }
    }
    return best;
}

// Both ends count, so rows 10 to 19 are 10 rows. The setters do not compare start with end; an end
// before the start gives zero or less, and getRow then copies nothing.
int DDSRowIterator::numRows() { return outputSizeSet_ ? levelRows(chosenLevel()) : endRow_ - startRow_ + 1; }

int DDSRowIterator::numColumns()
{
    return outputSizeSet_ ? filter_->GetLevelWidth(chosenLevel()) : endColumn_ - startColumn_ + 1;
}

int DDSRowIterator::bytesPerRow() { return numColumns() * pixelBytes(); }

void DDSRowIterator::start()
{
    loadedLevel_ = chosenLevel();
    // Frees the old level before the next is loaded, so that two are not held at once. If loading
    // throws, data_ is null and getRow does nothing.
    data_.reset();
    data_ = filter_->GetImageData(loadedLevel_);
    // Thrown as a pointer, so handlers must catch FormatCodecException*.
    if (!data_)
        throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("NULL data"), Imgo::FormatCodecException::CorruptFile);
    currentRow_ = 0;
}

void DDSRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* destination = row.data();
    // In each of these cases the caller's buffer keeps its old contents, and no error is reported.
    if (!data_ || destination == nullptr || currentRow_ >= numRows() || row.numBytes() <= 0 || bytesPerRow() <= 0)
        return;
    // Bounded by the loaded level, whatever setter ran after start.
    const std::size_t levelRowBytes = std::size_t(filter_->GetRowBytes(loadedLevel_));
    const bool whole = outputSizeSet_;
    const std::size_t y = std::size_t(currentRow_) + std::size_t(whole ? 0 : startRow_);
    const std::size_t x = whole ? 0 : std::size_t(startColumn_) * std::size_t(pixelBytes());
    // Must precede the subtraction below, which is unsigned and would wrap to a huge size if x lay
    // beyond the row.
    if (y >= std::size_t(levelRows(loadedLevel_)) || x >= levelRowBytes)
        return;
    // The smallest of three limits. With 1024-byte level rows of 4-byte pixels, a region from
    // column 10 to 109 starts at byte 40 and copies 400 bytes, provided the buffer holds that
    // many; the rest of a longer buffer is not touched.
    const std::size_t size =
        std::min({std::size_t(row.numBytes()), std::size_t(bytesPerRow()), levelRowBytes - x});
    std::memcpy(destination, data_.get() + y * levelRowBytes + x, size);
}

bool DDSRowIterator::nextRow()
{
    // The first row is current right after start, so the sequence is getRow, then nextRow. For
    // three rows this returns true twice, then false, and the position stays on the last row.
    if (currentRow_ + 1 >= numRows())
        return false;
    ++currentRow_;
    return true;
}

// Frees the pixels but keeps region and output size, so start() can load again with the same
// settings.
void DDSRowIterator::finish() { data_.reset(); }

void DDSRowIterator::setFullRegion()
{
    // Leaves an output size in force; clearOutputSize() is needed before the region counts again.
    startRow_ = 0;
    startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void DDSRowIterator::setRegionStart(int row, int column)
{
    // Positions outside the frame are moved to its edge: with 100 rows, 150 becomes 99 and -5
    // becomes 0. std::clamp needs an upper bound not below the lower, hence a frame of at least
    // one row and one column.
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void DDSRowIterator::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

void DDSRowIterator::setRegionEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void DDSRowIterator::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

void DDSRowIterator::setOutputSize(const Imgo::Size& size)
{
    // Kept as given and turned into a level later by chosenLevel(), so numRows() and numColumns()
    // follow at once, but the pixels change only with the next start().
    outputWidth_ = size.width;
    outputHeight_ = size.height;
    outputSizeSet_ = true;
}

// The region set earlier was kept and applies again.
void DDSRowIterator::clearOutputSize() { outputSizeSet_ = false; }
