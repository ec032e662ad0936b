// The reading side of the GIF codec: the read file, its frame, the transparency
// property and the row iterator, each over a GifDecoder of its own.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/gif/gif_codec.h"
#include "codecs/gif/gif_file.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Serves the first image of a GIF as 8-bit palette rows. The read file holds the stream and lends
// it to the frame, which parses the description once to answer size, palette and property queries.
// Each row iterator parses the file again with its own decoder, so its position is independent of
// the frame's and of other iterators'. Rows are produced by start and then nextRow, and getRow
// only copies the row already decoded. The stream must therefore outlive the frame and its
// iterators.
constexpr unsigned kTransparencyName = 5104;
constexpr unsigned kTransparencyDescription = 5105;

// Imgo exceptions are thrown as heap pointers, so whoever catches one must delete it.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

}  // namespace

// ---- GifTransparency

GifTransparency::GifTransparency(int transparentIndex) : FormatCodecTransparency(PaletteAlphas)
{
    // The alpha table is fully opaque except for one entry: index 3 gives alphas[3] = 0 and 255 in
    // the other 255 places. An index outside 0 to 255, such as the decoder's -1 for none, leaves
    // every entry opaque.
    setUsage(Read);
    setRequired(false);
    setContextSensitive(true);
    loadTexts(kTransparencyName, kTransparencyDescription);
    std::array<unsigned char, 256> alphas;
    alphas.fill(255);
    if (transparentIndex >= 0 && transparentIndex < 256)
        alphas[std::size_t(transparentIndex)] = 0;
    setPaletteAlphas(alphas.data());
}

// ---- GifReadFile

GifReadFile::GifReadFile(const GifFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), ownedStream_(std::make_unique<FormatStreamIo>()),
      correlations_(std::move(correlations))
{
    // The file is opened before stream_ is set, and stream_ is only a borrowed view of
    // ownedStream_.
    ownedStream_->openFile(file_, false);
    stream_ = ownedStream_.get();
}

// The caller keeps ownership of this stream: ownedStream_ stays empty, so the destructor does not
// close it. There are no side file correlations on this path.
GifReadFile::GifReadFile(const GifFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
}

GifReadFile::~GifReadFile()
{
    if (ownedStream_) {
        // An exception leaving a destructor would end the program, so a failed close is swallowed
        // and its heap object freed.
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

const Imgo::ImageFormatCodec* GifReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& GifReadFile::fileSpecifier() const { return file_; }
int GifReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier GifReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int GifReadFile::numFrames() { return 1; }

Imgo::ReadImageFileFrameInterface* GifReadFile::openFrame(int index)
{
    if (index != 0 || stream_ == nullptr)
        return nullptr;
    try {
        // The correlations move into the frame, so a second frame opened from the same read file
        // gets none.
        return new GifReadFileFrame(stream_, std::move(correlations_));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- GifReadFileFrame

GifReadFileFrame::GifReadFileFrame(Imgo::SeekableDataStreamInterface* stream,
                                   std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : decoder_(std::make_unique<GifDecoder>(stream)), correlations_(std::move(correlations)), stream_(stream)
{
    // The decoder has parsed the image descriptor by now, which is what makes the height and width
    // available here. Rows are passed before columns.
    if (correlations_ != nullptr)
        readSideFileCorrelations(*correlations_, decoder_->height(), decoder_->width());
}

GifReadFileFrame::~GifReadFileFrame() = default;

// Rows of a non-interlaced image are decoded as they are asked for, so random access is not
// offered.
bool GifReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int GifReadFileFrame::frameIndex() { return 1; }

void GifReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = decoder_->height();
    columns = decoder_->width();
}

DMA::DataModelType GifReadFileFrame::dataModelType() { return DMA::Palette; }
DMA::BitsPerPixel GifReadFileFrame::bitsPerPixel() { return DMA::Bits8; }
int GifReadFileFrame::bitsUsedPerPixel() { return 8; }
DMA::DataType GifReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields GifReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation GifReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int GifReadFileFrame::numPaletteEntries() { return decoder_->paletteEntries(); }

void GifReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // Copies no more than the table in force holds: a count of 256 on a 16-entry table writes 48
    // bytes and leaves the rest of rgb as it was.
    const int n = std::min(count, decoder_->paletteEntries());
    if (rgb != nullptr && n > 0)
        std::memcpy(rgb, decoder_->palette(), std::size_t(n) * 3);
}

Imgo::RowIteratorInterface* GifReadFileFrame::newRowIterator()
{
    try {
        // The new decoder walks the file from its start again. Sharing the stream works because a
        // decoder seeks to its own position before each refill.
        return new GifRowIterator(stream_);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool GifReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::FormatCodecPropertySetIterator* GifReadFileFrame::newPropertySetIterator()
{
    // Held by a unique_ptr so that an exception while filling it does not leak the set; release
    // then hands it to the caller.
    auto set = std::make_unique<GifPropertySetIterator>();
    if (decoder_->transparentIndex() >= 0) {
        const GifTransparency transparency(decoder_->transparentIndex());
        set->append(&transparency);
    }
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            // Properties of another type and invalid correlations are left out, but each opened
            // property is still closed before the step.
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        // Rewinds the shared iterator so that it is not left at its end.
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* GifReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    if (decoder_->transparentIndex() < 0)
        return nullptr;
    // The property has to be built to learn its name, which comes from the loaded texts. On a
    // mismatch the unique_ptr frees it. Correlations are not searched by name.
    auto transparency = std::make_unique<GifTransparency>(decoder_->transparentIndex());
    return transparency->getName() == name ? transparency.release() : nullptr;
}

FormatCodecPropertyInterface* GifReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Transparency)
        return decoder_->transparentIndex() >= 0 ? new GifTransparency(decoder_->transparentIndex()) : nullptr;
    if (id != FormatCodecPropertyInterface::Correlation || correlations_ == nullptr)
        return nullptr;
    FormatCodecPropertyInterface* copy = nullptr;
    // Stops at the first valid correlation. The clone is independent of the open property, which
    // is closed right after, and it belongs to the caller.
    for (correlations_->start(); !correlations_->endOfList() && copy == nullptr; correlations_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
        if (correlation != nullptr && correlation->isValid())
            copy = correlation->clone();
        correlations_->closeProperty();
    }
    correlations_->start();
    return copy;
}

// ---- GifRowIterator

GifRowIterator::GifRowIterator(Imgo::SeekableDataStreamInterface* stream)
    : decoder_(std::make_unique<GifDecoder>(stream)),
      columns_(decoder_->width()),
      rows_(decoder_->height()),
      row_(std::size_t(decoder_->width()), 255)
{
}

GifRowIterator::~GifRowIterator() = default;

int GifRowIterator::bytesPerRow() { return columns_; }
int GifRowIterator::numRows() { return rows_; }
int GifRowIterator::numColumns() { return columns_; }

void GifRowIterator::start()
{
    currentRow_ = 0;
    // The restart must come before the first readRow: it allocates the decoder's buffers and, for
    // an interlaced image, decodes the whole picture.
    decoder_->restart();
    decoder_->readRow(0, row_.data());
}

bool GifRowIterator::nextRow()
{
    ++currentRow_;
    // A non-interlaced decoder ignores the row number and gives the next stored row, so each step
    // must read exactly once. Past the last row nothing is read, since asking for more pixels than
    // the image has could run out of codes and throw.
    if (currentRow_ < rows_)
        decoder_->readRow(currentRow_, row_.data());
    return true;
}

void GifRowIterator::getRow(Imgo::DataBuffer& row)
{
    // A short destination receives only the left part of the row, and a longer one keeps its
    // remaining bytes.
    const int size = std::min(row.numBytes(), columns_);
    if (row.data() != nullptr && size > 0)
        std::memcpy(row.data(), row_.data(), std::size_t(size));
}

// After this an interlaced image has no pixels to serve until start decodes it again; row_ still
// holds the last row read.
void GifRowIterator::finish() { decoder_->releaseImage(); }
