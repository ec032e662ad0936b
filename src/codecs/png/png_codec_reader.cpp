// The reading side of the PNG codec: the read file over a path or a caller's stream,
// its one frame (description, palette, properties) and the two row iterators.
#include "codecs/png/png_codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/png/png_data_stream.h"
#include "codecs/png/png_frame_properties.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// Opens a PNG path or stream, reads its header at once and presents the result as a file of one
// frame, or of none when the open or the header fails. The frame answers for size, palette and
// properties from the decoder the read file owns, and its iterators pull rows from that same
// decoder. Those rows can be claimed once, so a repeated pass over a path opens the file again
// with a decoder the iterator owns. Frames point back into the read file, which must outlive them.
// Toolkit exceptions travel as pointers, so whoever swallows one deletes it.
void throwPngAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

namespace {

// The host's cap on whole-image buffers, or the layer's default without a session.
std::uint64_t decodeBufferCap()
{
    // Looked up once per read file, in readHeader; decoders for further passes copy the value from
    // the first one, so a limit changed in between does not reach them.
    const Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny();
    return session != nullptr ? session->decodeBufferLimit() : kPngDefaultImageBufferCap;
}

// A file of its own for a further pass: the stream and the source over it.
class OwnedFileSource final : public PngSource {
public:
    explicit OwnedFileSource(std::unique_ptr<FormatStreamIo> stream) : stream_(std::move(stream)), source_(stream_.get())
    {
    }
    ~OwnedFileSource() override
    {
        // An exception leaving a destructor would end the program, so a failed close is swallowed
        // here and its exception object deleted.
        try {
            stream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
    long read(unsigned char* buffer, long size) noexcept override { return source_.read(buffer, size); }
    bool seek(std::uint64_t offset) noexcept override { return source_.seek(offset); }
    std::uint64_t bytesLeft() noexcept override { return source_.bytesLeft(); }

private:
    // Must stay declared before source_, which is built from stream_.get(): members are
    // initialised in declaration order and destroyed in reverse, so the source never outlives its
    // stream.
    std::unique_ptr<FormatStreamIo> stream_;
    PngDataStreamSource source_;
};

// Runs a codec entry point with foreign failures made the toolkit's: the layer's errors
// as the codec exception, an exhausted allocator as "Allocation failed!".
template <class Call>
auto codecCall(Call&& call) -> decltype(call())
{
    // Toolkit exceptions raised inside the call match none of these handlers and pass through
    // unchanged. length_error is included because standard containers throw it, not bad_alloc, for
    // a size beyond their maximum.
    try {
        return call();
    } catch (const PngError& error) {
        throw newPngCodecException(error);
    } catch (const std::bad_alloc&) {
        throwPngAllocationFailed();
    } catch (const std::length_error&) {
        throwPngAllocationFailed();
    }
}

}  // namespace

// ---- PngReadFile

PngReadFile::PngReadFile(const PngFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec),
      file_(file),
      ownedStream_(std::make_unique<FormatStreamIo>()),
      correlations_(std::move(correlations))
{
    try {
        ownedStream_->openFile(file_, false);
    } catch (Imgo::IMGOException* e) {
        // A file that cannot be opened gives a read file without frames.
        delete e;
        return;
    }
    // Set only once the open has succeeded: the destructor closes whatever stream_ points to, and
    // a null stream_ tells it that there is nothing to close.
    stream_ = ownedStream_.get();
    readHeader();
}

PngReadFile::PngReadFile(const PngFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
    readHeader();
}

void PngReadFile::readHeader()
{
    codecCall([this] {
        // The decoder keeps reading through the source, so the source is made first and held as a
        // member beside it. The buffer cap is in place before any byte is parsed.
        source_ = std::make_unique<PngDataStreamSource>(stream_);
        decoder_ = std::make_unique<PngDecoder>(*source_);
        decoder_->setImageBufferCap(decodeBufferCap());
        // A header libpng rejects leaves the file without frames; the error is not kept.
        decoder_->readHeader();
    });
}

std::unique_ptr<PngDecoder> PngReadFile::newPassDecoder() const
{
    // Null means that no further pass is possible. A caller's stream has no ownedStream_ and ends
    // here, since there is no path to open again.
    if (!ownedStream_ || !decoder_ || !decoder_->headerRead())
        return nullptr;
    auto stream = std::make_unique<FormatStreamIo>();
    try {
        // A second open gives the pass its own read position, so it cannot disturb a decoder that
        // is still halfway through its rows.
        stream->openFile(file_, false);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    }
    auto decoder = std::make_unique<PngDecoder>(std::make_unique<OwnedFileSource>(std::move(stream)));
    decoder->setImageBufferCap(decoder_->imageBufferCap());
    if (!decoder->readHeader())
        return nullptr;
    // The file changed under the read file: its frame no longer describes these rows.
    const PngFrameInfo& was = decoder_->frame();
    const PngFrameInfo& now = decoder->frame();
    // Callers size their buffers from the first header. If the file was 100 pixels wide and is now
    // 200, the new rows would not fit that description, so the pass is given up; a changed palette
    // would likewise give the same indices other colours.
    if (now.width != was.width || now.height != was.height || now.bitDepth != was.bitDepth ||
        now.colorType != was.colorType || now.interlaceMethod != was.interlaceMethod || now.palette != was.palette)
        return nullptr;
    return decoder;
}

PngReadFile::~PngReadFile()
{
    // libpng's structures go before the stream they read from.
    decoder_.reset();
    source_.reset();
    // Reached for a caller's stream as well as for the file's own: both are closed here, but only
    // the owned one is also deleted, by its unique_ptr.
    if (stream_ != nullptr) {
        try {
            stream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

const Imgo::ImageFormatCodec* PngReadFile::formatCodec() const
{
    return codec_;
}

const Imgo::FileSpecifier& PngReadFile::fileSpecifier() const
{
    return file_;
}

int PngReadFile::numClosureSetFiles()
{
    // Only the image itself is counted; side files with correlations are not part of this set, and
    // the index of the next method is ignored.
    return 1;
}

Imgo::FileSpecifier PngReadFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

int PngReadFile::numFrames()
{
    // This is where a failed open or a rejected header becomes visible, since neither of them
    // makes the constructor throw.
    return decoder_ && decoder_->headerRead() ? 1 : 0;
}

Imgo::ReadImageFileFrameInterface* PngReadFile::openFrame(int index)
{
    if (index != 0 || numFrames() == 0)
        return nullptr;
    auto* frame = new PngReadFileFrame0(*decoder_, this);
    // The side files are read now because the header has just supplied the image size they are
    // given, rows before columns. A file built over a caller's stream has no correlation set and
    // skips this.
    if (correlations_ != nullptr) {
        const PngFrameInfo& info = decoder_->frame();
        readSideFileCorrelations(*correlations_, int(info.height), int(info.width));
    }
    return frame;
}

// ---- PngReadFileFrame0

PngReadFileFrame0::PngReadFileFrame0(PngDecoder& decoder, const PngReadFile* file)
    : decoder_(decoder), frame_(decoder.frame()), file_(file)
{
}

bool PngReadFileFrame0::isAccessModeSupported(int mode)
{
    return mode == SequentialRows;
}

int PngReadFileFrame0::frameIndex()
{
    return 0;
}

void PngReadFileFrame0::getDataSize(int& rows, int& columns)
{
    // libpng keeps both below 2^31.
    rows = static_cast<int>(frame_.height);
    columns = static_cast<int>(frame_.width);
}

DMA::DataModelType PngReadFileFrame0::dataModelType()
{
    return frame_.modelType;
}

DMA::BitsPerPixel PngReadFileFrame0::bitsPerPixel()
{
    return frame_.bitsPerPixel;
}

int PngReadFileFrame0::bitsUsedPerPixel()
{
    return frame_.bitsUsedPerPixel;
}

DMA::DataType PngReadFileFrame0::dataType()
{
    return DMA::UnsignedInteger;
}

DMA::BitFields PngReadFileFrame0::bitFields()
{
    return DMA::BitFieldsNotApplicable;
}

Imgo::Orientation PngReadFileFrame0::dataOrientation()
{
    return Imgo::RowsTopDown;
}

int PngReadFileFrame0::numPaletteEntries()
{
    return frame_.numPaletteEntries();
}

void PngReadFileFrame0::getPalette(int count, unsigned char* rgb)
{
    // Counts are in entries of three bytes. With count 300 and a palette of 256 entries, n is 256
    // and 768 bytes are copied; the rest of the caller's buffer is left as it was.
    const int n = std::min(count, frame_.numPaletteEntries());
    if (rgb == nullptr || n <= 0)
        return;
    std::memcpy(rgb, frame_.palette.data(), static_cast<std::size_t>(n) * 3);
}

Imgo::RowIteratorInterface* PngReadFileFrame0::newRowIterator()
{
    return codecCall([this]() -> Imgo::RowIteratorInterface* {
        // libpng hands out the rows once: a further pass reads the file again. Without a
        // file to reopen (a caller's stream) libpng's own refusal of the pass is reported.
        std::unique_ptr<PngDecoder> own;
        // The first iterator takes the shared decoder. When a later one gets no decoder from
        // newPassDecoder, own stays null and the iterator falls back to the shared one, whose
        // refusal then reaches the caller.
        if (decoder_.rowsClaimed() && file_ != nullptr)
            own = file_->newPassDecoder();
        if (frame_.interlaceMethod != 0)
            return new PngInterlacedRowIterator(decoder_, std::move(own));
        return new PngRowIterator(decoder_, std::move(own));
    });
}

bool PngReadFileFrame0::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return false;
}

namespace {

// The first valid correlation of the side-file set, still owned by the set.
template <typename Visit>
void forEachValidCorrelation(const PngReadFile* file, Visit visit)
{
    CorrelationPropertySetIterator* set = file != nullptr ? file->sideFileCorrelations() : nullptr;
    if (set == nullptr)
        return;
    // The visitor answers true to go on and false to stop. Entries that are not correlations, or
    // not valid ones, are passed over without asking it.
    for (set->start(); !set->endOfList(); set->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        set->closeProperty();
        if (correlation != nullptr && correlation->isValid() && !visit(*correlation))
            break;
    }
    // The set and its cursor are shared by all frames of the read file, so it is left rewound for
    // the next user.
    set->start();
}

}  // namespace

Imgo::FormatCodecPropertySetIterator* PngReadFileFrame0::newPropertySetIterator()
{
    std::unique_ptr<PngPropertySetIterator> set = newPngReadPropertySet(decoder_);
    forEachValidCorrelation(file_, [&set](const Imgo::FormatCodecCorrelation& correlation) {
        set->append(&correlation);
        return true;
    });
    return set.release();
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(const Imgo::StringBuffer& name)
{
    return newPngReadProperty(decoder_, name).release();
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Correlation) {
        FormatCodecPropertyInterface* copy = nullptr;
        // The set keeps its correlation and the caller gets a clone to own; answering false ends
        // the walk at the first valid one. Without any, the result stays null.
        forEachValidCorrelation(file_, [&copy](const Imgo::FormatCodecCorrelation& correlation) {
            copy = correlation.clone();
            return false;
        });
        return copy;
    }
    return newPngReadProperty(decoder_, id).release();
}

// ---- row iterators

PngRowIteratorBase::PngRowIteratorBase(std::unique_ptr<PngDecoder> ownDecoder) : ownDecoder_(std::move(ownDecoder))
{
}

void PngRowIteratorBase::throwFailure() const
{
    const std::string& message = reader_->errorMessage();
    throw newPngCodecException(
        PngError(PngError::CorruptImageFile, message.empty() ? std::string("Corrupt image file") : message));
}

int PngRowIteratorBase::bytesPerRow()
{
    return reader_->bytesPerRow();
}

void PngRowIteratorBase::getRow(Imgo::DataBuffer& row)
{
    unsigned char* destination = row.data();
    const int size = row.numBytes();
    const int bytes = reader_->bytesPerRow();
    // Checked before the destination, so a row that failed to decode is reported even to a caller
    // passing a null or empty buffer.
    if (reader_->rowFailed())
        throwFailure();
    if (destination == nullptr || size <= 0 || bytes <= 0)
        return;
    if (size >= bytes) {
        reader_->copyRow(destination);
        return;
    }
    // A short buffer gets the start of the row, never more than it holds.
    codecCall([&] {
        // Allocated at the first short buffer and kept for the following rows.
        if (!scratch_)
            scratch_.reset(new unsigned char[static_cast<std::size_t>(bytes)]);
    });
    // copyRow takes no size and writes a full row, hence the detour: for a row of 300 bytes and a
    // buffer of 100, all 300 land in scratch_ and the first 100 go on.
    reader_->copyRow(scratch_.get());
    std::memcpy(destination, scratch_.get(), static_cast<std::size_t>(size));
}

bool PngRowIteratorBase::nextRow()
{
    if (reader_->next())
        return true;
    // The reader answers false both at the end of the rows and on an error; only the error may
    // throw, so that false means a normal end to the caller.
    if (reader_->failed())
        throwFailure();
    return false;
}

int PngRowIteratorBase::numRows()
{
    return reader_->numRows();
}

int PngRowIteratorBase::numColumns()
{
    return reader_->numColumns();
}

void PngRowIteratorBase::start()
{
    codecCall([this] { reader_->start(); });
}

void PngRowIteratorBase::finish()
{
    reader_->finish();
}

PngRowIterator::PngRowIterator(PngDecoder& decoder, std::unique_ptr<PngDecoder> passDecoder)
    : PngRowIteratorBase(std::move(passDecoder))
{
    // The base class already holds the pass decoder by now, so the reader's reference stays good
    // as long as the iterator lives. With the shared decoder it is the read file that has to stay
    // alive.
    PngDecoder& source = ownDecoder() != nullptr ? *ownDecoder() : decoder;
    setReader(std::make_unique<PngSequentialRowReader>(source));
}

PngInterlacedRowIterator::PngInterlacedRowIterator(PngDecoder& decoder, std::unique_ptr<PngDecoder> passDecoder)
    : PngRowIteratorBase(std::move(passDecoder))
{
    PngDecoder& source = ownDecoder() != nullptr ? *ownDecoder() : decoder;
    setReader(std::make_unique<PngInterlacedRowReader>(source));
}
