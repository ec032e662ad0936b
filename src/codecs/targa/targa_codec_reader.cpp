// The reading side of the Targa codec: the read file over a path or a caller's
// stream, its one frame and the row iterator.
#include <algorithm>
#include <cstring>
#include <new>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/targa/targa_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// ---- TargaTransparency

TargaTransparency::TargaTransparency() : FormatCodecTransparency(AlphaChannel)
{
    setUsage(ReadWrite);
    setContextSensitive(true);
    loadTexts(13104, 13105);
}

TargaTransparency* TargaTransparency::clone() const { return new TargaTransparency(*this); }

// ---- TargaReadFile

namespace {

// The read file's stream over its path. A row pass closes it at its end; opening it for
// reading again opens the file again, for the next frame or pass.
class PathStream final : public FormatStreamIo {
public:
    explicit PathStream(const Imgo::FileSpecifier& file) : file_(file) {}
    // Tries the plain open first and reopens the file only if that fails, so a stream that is
    // still open costs no second file open. Other modes than Read are not retried. The result is
    // false on failure, never an exception from openFile, so callers need just one test.
    bool open(int mode) override
    {
        if (FormatStreamIo::open(mode))
            return true;
        if (mode != Read)
            return false;
        try {
            openFile(file_, false);
        } catch (Imgo::IMGOException* e) {
            // IMGO exceptions are thrown as pointers to heap objects, so whoever catches one has
            // to delete it.
            delete e;
            return false;
        }
        return FormatStreamIo::open(mode);
    }

private:
    Imgo::FileSpecifier file_;
};

}  // namespace

// An openFile failure leaves the constructor as an exception, while a failed open leaves a usable
// object without frames.
TargaReadFile::TargaReadFile(const TargaFormatCodec* codec, const Imgo::FileSpecifier& file,
                             std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), ownedStream_(std::make_unique<PathStream>(file)), correlations_(std::move(correlations))
{
    ownedStream_->openFile(file_, false);
    if (!ownedStream_->open(Imgo::DataStreamInterface::Read))
        return;
    // Assigned only after the open succeeded, since numFrames and openFrame take a null stream_ as
    // the sign of failure.
    stream_ = ownedStream_.get();
    description_.read(stream_);
}

// The stream stays the caller's: the destructor does not close it, though finishing a row pass
// does. file_ and the side-file set stay empty.
TargaReadFile::TargaReadFile(const TargaFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
    if (!stream_->open(Imgo::DataStreamInterface::Read)) {
        stream_ = nullptr;
        return;
    }
    description_.read(stream_);
}

TargaReadFile::~TargaReadFile()
{
    if (ownedStream_) {
        try {
            // A destructor must not let an exception out, or the program terminates, so a failure
            // to close is dropped here.
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

const Imgo::ImageFormatCodec* TargaReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& TargaReadFile::fileSpecifier() const { return file_; }
int TargaReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier TargaReadFile::getClosureSetFilename(int /*index*/) { return file_; }

int TargaReadFile::numFrames()
{
    return stream_ != nullptr && description_.valid ? 1 : 0;
}

Imgo::ReadImageFileFrameInterface* TargaReadFile::openFrame(int index)
{
    if (index != 0 || numFrames() == 0)
        return nullptr;
    // An earlier row pass may have closed the stream, so it is opened again for this frame. On a
    // path this can reopen the file.
    if (!stream_->open(Imgo::DataStreamInterface::Read))
        return nullptr;
    // The first frame takes the side-file set; a further one reads none.
    auto* frame = new TargaReadFileFrame(description_, std::move(correlations_));
    return frame;
}

// ---- TargaReadFileFrame

TargaReadFileFrame::TargaReadFileFrame(const targa::FileDescription& description,
                                       std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : description_(description), correlations_(std::move(correlations))
{
    if (correlations_ != nullptr) {
        // Reads the side files once, at construction, so later property queries work on loaded
        // values. Each openProperty is paired with a closeProperty before the step.
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
            if (external != nullptr) {
                // Height comes first, then width. Size, resolution and units are all handed over
                // before readCorrelation runs.
                external->setImageDimensions(description_.header.height, description_.header.width);
                external->setResolution(Imgo::Vector2d(1.0, 1.0));
                external->setResolutionUnits(static_cast<Imgo::FormatCodecCorrelation::Units>(4));
                external->readCorrelation();
            }
            correlations_->closeProperty();
        }
        // Leaves the cursor at the first element again; the other walks over this set end the same
        // way.
        correlations_->start();
    }
}

TargaReadFileFrame::~TargaReadFileFrame() = default;

bool TargaReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int TargaReadFileFrame::frameIndex() { return 0; }

void TargaReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = description_.header.height;
    columns = description_.header.width;
}

DMA::DataModelType TargaReadFileFrame::dataModelType()
{
    return static_cast<DMA::DataModelType>(description_.modelType);
}

// This is the delivered size, not the stored one: RGB rows come out with four bytes per pixel even
// if the file stores fewer.
DMA::BitsPerPixel TargaReadFileFrame::bitsPerPixel()
{
    return description_.modelType == DMA::Rgb ? DMA::Bits32 : DMA::Bits8;
}

// Tells how many of the delivered bits matter. Depth 32 gives 32, depth 24 gives 32 only when the
// description has alpha set, and any other RGB depth, such as 16, gives 24.
int TargaReadFileFrame::bitsUsedPerPixel()
{
    if (description_.modelType != DMA::Rgb)
        return 8;
    const int depth = description_.header.depth;
    if (depth == 32 || (depth == 24 && description_.alpha))
        return 32;
    return 24;
}

DMA::DataType TargaReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields TargaReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }

// Bits 4 and 5 of the descriptor name the corner where the stored rows begin. A descriptor of 0x20
// gives index 2 and so orientation 0, for top-left; a descriptor of 0 gives orientation 2, for
// bottom-left.
Imgo::Orientation TargaReadFileFrame::dataOrientation()
{
    static constexpr int kOrientations[4] = {2, 3, 0, 1};
    return static_cast<Imgo::Orientation>(kOrientations[(description_.header.descriptor >> 4) & 3]);
}

int TargaReadFileFrame::numPaletteEntries() { return description_.paletteEntries; }

void TargaReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // Caps the copy at 256 entries, or 768 bytes, whatever the caller asks for. The rgb buffer
    // must hold three bytes for each entry requested up to that cap.
    const int n = std::min(count, 256);
    if (rgb == nullptr || n <= 0)
        return;
    std::memcpy(rgb, description_.palette.data(), std::size_t(n) * 3);
}

// Returns null when the description says its rows cannot be decoded, so callers must test the
// result. The new iterator belongs to the caller.
Imgo::RowIteratorInterface* TargaReadFileFrame::newRowIterator()
{
    if (!description_.rowsDecodable())
        return nullptr;
    return new TargaRowIterator(description_);
}

bool TargaReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::FormatCodecPropertySetIterator* TargaReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<TargaPropertySetIterator>();
    if (bitsUsedPerPixel() == 32) {
        const TargaTransparency transparency;
        // append clones, so the local object may go out of scope right after.
        set->append(&transparency);
    }
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            // Side files that gave no valid placement are left out. The clone is taken before
            // closeProperty ends access to the element.
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* TargaReadFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }

// Returns a new object that the caller owns, or null. For Correlation it is a clone of the first
// valid entry in the set.
FormatCodecPropertyInterface* TargaReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Transparency)
        return bitsUsedPerPixel() == 32 ? new TargaTransparency : nullptr;
    if (id != FormatCodecPropertyInterface::Correlation || correlations_ == nullptr)
        return nullptr;
    FormatCodecPropertyInterface* copy = nullptr;
    // The copy test ends the walk at the first match, but the step still runs once after it, hence
    // the start below.
    for (correlations_->start(); !correlations_->endOfList() && copy == nullptr; correlations_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
        if (correlation != nullptr && correlation->isValid())
            copy = correlation->clone();
        correlations_->closeProperty();
    }
    correlations_->start();
    return copy;
}

// ---- TargaRowIterator

TargaRowIterator::TargaRowIterator(const targa::FileDescription& description)
    : description_(description),
      rows_(description.header.height),
      columns_(description.header.width),
      bytesPerRow_(description.deliveredBytesPerRow()),
      row_(new unsigned char[std::size_t(description.deliveredBytesPerRow())]()),
      decoder_(description)
{
}

int TargaRowIterator::bytesPerRow() { return bytesPerRow_; }
int TargaRowIterator::numRows() { return rows_; }
int TargaRowIterator::numColumns() { return columns_; }

void TargaRowIterator::start()
{
    // Reopens the stream that finish closed, so one iterator can make several passes. Failure is
    // thrown because start has no result to return.
    if (!description_.stream->open(Imgo::DataStreamInterface::Read))
        targa::throwTruncated();
    currentRow_ = 0;
    decoder_.start();
    // Decodes row 0 at once, so getRow is valid straight after start and nextRow is first needed
    // for row 1.
    decoder_.decodeRow(row_.get());
}

bool TargaRowIterator::nextRow()
{
    ++currentRow_;
    // With 3 rows, calls one and two decode rows 1 and 2; a third decodes nothing and row_ keeps
    // row 2.
    if (currentRow_ < rows_)
        decoder_.decodeRow(row_.get());
    return true;
}

void TargaRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* destination = row.data();
    // Copies no more than the smaller of the two sizes: a 100-byte buffer gets the first 100 bytes
    // of a 120-byte row, and a larger buffer keeps its tail unchanged.
    const int size = std::min(row.numBytes(), bytesPerRow_);
    if (destination != nullptr && size > 0)
        std::memcpy(destination, row_.get(), std::size_t(size));
}

// The stream is closed until the next start, which opens it again.
void TargaRowIterator::finish()
{
    decoder_.finish();
    // The stream is shared by the iterators of this file, so two passes must not overlap:
    // finishing one closes the stream under the other.
    description_.stream->close();
}
