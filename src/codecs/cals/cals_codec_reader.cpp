// The reading side of the CALS codec: the read file, its frame with the header's
// properties, and the row iterator over the CCITT Group 4 decoder.
#include <algorithm>
#include <cstring>
#include <new>

#include "codec/ccitt_decoder.h"
#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/cals/cals_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Exceptions travel as pointers, here and in the catch clauses below, so whoever catches one owns
// it and must delete it; a catch by reference would not match.
[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

}  // namespace

// ---- CalsReadFile

CalsReadFile::CalsReadFile(const CalsFormatCodec* codec, const Imgo::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), ownedStream_(std::make_unique<FormatStreamIo>(file)),
      correlations_(std::move(correlations))
{
    // Later code uses stream_ whichever constructor ran. Here it only aliases the owned stream, so
    // it stays good just as long as this object.
    stream_ = ownedStream_.get();
}

// The caller keeps the stream: ownedStream_ stays empty, so the destructor closes nothing. No
// correlations are handed over either, and the frame takes a null pointer to mean that there are
// none.
CalsReadFile::CalsReadFile(const CalsFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream), callersStream_(true)
{
}

CalsReadFile::~CalsReadFile()
{
    // An exception that leaves a destructor ends the program, so a failed close is swallowed and
    // its exception object deleted.
    if (ownedStream_) {
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

const Imgo::ImageFormatCodec* CalsReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& CalsReadFile::fileSpecifier() const { return file_; }
int CalsReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier CalsReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int CalsReadFile::numFrames() { return 1; }

// Returns null for an index other than 0, a missing stream, a stream that does not open or a
// header without a usable size. The caller owns the frame, but the frame borrows the stream and
// the correlations, so it must not outlive this object.
Imgo::ReadImageFileFrameInterface* CalsReadFile::openFrame(int index)
{
    if (index != 0 || stream_ == nullptr || !stream_->open(Imgo::DataStreamInterface::Read))
        return nullptr;
    std::unique_ptr<CalsReadFileFrame> frame(new CalsReadFileFrame(stream_, correlations_.get()));
    return frame->valid() ? frame.release() : nullptr;
}

// ---- CalsReadFileFrame

CalsReadFileFrame::CalsReadFileFrame(Imgo::DataStreamInterface* stream, CorrelationPropertySetIterator* correlations)
    : stream_(stream), correlations_(correlations)
{
    // A frame opened again reads the header from the start, not from where the last one stopped.
    if (auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream_))
        seekable->seek64(0, Imgo::SeekableDataStreamInterface::FromStart);
    // A short read leaves the rest of the header at its defaults.
    int done = 0;
    // One read may deliver less than was asked for. If the first gives 1000 bytes, the next asks
    // for kBytes - 1000 and stores them from offset 1000.
    while (done < CalsHeader::kBytes) {
        // Cleared on each pass, so a read that leaves it alone ends the loop instead of counting
        // the previous bytes twice.
        int got = 0;
        stream_->read(CalsHeader::kBytes - done, header_.image() + done, got);
        if (got <= 0)
            break;
        done += got;
    }
    // Taken as long long and checked before narrowing, so that an oversized number cannot wrap
    // into a plausible int. A size missing from its record reads as 0 and fails the same check,
    // leaving valid_ unset.
    long long columns = 0, rows = 0;
    header_.size(columns, rows);
    if (columns < 1 || columns > CalsHeader::kMaxSize || rows < 1 || rows > CalsHeader::kMaxSize)
        return;
    columns_ = static_cast<int>(columns);
    rows_ = static_cast<int>(rows);
    // Rounded up to whole bytes: 1728 columns give 216, 1729 give 217.
    bytesPerRow_ = (columns_ + 7) >> 3;
    valid_ = true;
    if (correlations_ != nullptr)
        readSideFileCorrelations(*correlations_, rows_, columns_);
}

CalsReadFileFrame::~CalsReadFileFrame() = default;

bool CalsReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int CalsReadFileFrame::frameIndex() { return 0; }

void CalsReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType CalsReadFileFrame::dataModelType() { return DMA::Bitonal; }
DMA::BitsPerPixel CalsReadFileFrame::bitsPerPixel() { return DMA::Bits1; }
int CalsReadFileFrame::bitsUsedPerPixel() { return 1; }
DMA::DataType CalsReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields CalsReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }

Imgo::Orientation CalsReadFileFrame::dataOrientation()
{
    // The header gives two angles. The second counts only as 90 or not 90, so any other value acts
    // like 270; an unknown first angle falls back to RowsTopDown. The default record "000, 270"
    // thus gives RowsTopDown, and 90 with 90 gives ColumnsLeftRight.
    int pelPath = 0, lineProgression = 0;
    header_.orientation(pelPath, lineProgression);
    const bool ninety = lineProgression == 90;
    switch (pelPath) {
    case 0: return ninety ? Imgo::RowsBottomUp : Imgo::RowsTopDown;
    case 90: return ninety ? Imgo::ColumnsLeftRight : Imgo::ColumnsLeftRightBottomUp;
    case 180: return ninety ? Imgo::RowsTopDownMirrored : Imgo::RowsBottomUpMirrored;
    case 270: return ninety ? Imgo::ColumnsRightLeftBottomUp : Imgo::ColumnsRightLeft;
    default: return Imgo::RowsTopDown;
    }
}

int CalsReadFileFrame::numPaletteEntries() { return 0; }
void CalsReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}

Imgo::RowIteratorInterface* CalsReadFileFrame::newRowIterator()
{
    // The iterator belongs to the caller but borrows the frame's stream. Iterators of one frame
    // share its position, so finish one pass before starting another.
    return new CalsRowIterator(stream_, columns_, rows_);
}

bool CalsReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::FormatCodecPropertySetIterator* CalsReadFileFrame::newPropertySetIterator()
{
    std::unique_ptr<CalsPropertySetIterator> set(cals::newHeaderPropertySet(header_, 8));
    if (correlations_ != nullptr) {
        // Each opened property is closed again, even when it is no correlation or not a valid one;
        // only valid ones enter the set.
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        // The correlation iterator is shared with getProperty, so it is left at its beginning for
        // the next user.
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* CalsReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    return cals::newHeaderProperty(header_, name);
}

FormatCodecPropertyInterface* CalsReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    // The header answers for every identifier but Correlation, and for that one too when the file
    // has no correlations.
    if (id != FormatCodecPropertyInterface::Correlation || correlations_ == nullptr)
        return cals::newHeaderProperty(header_, id);
    FormatCodecPropertyInterface* copy = nullptr;
    // Stops at the first valid correlation. The clone is made while the property is still open and
    // goes to the caller; null means that no valid one was found.
    for (correlations_->start(); !correlations_->endOfList() && copy == nullptr; correlations_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
        if (correlation != nullptr && correlation->isValid())
            copy = correlation->clone();
        correlations_->closeProperty();
    }
    correlations_->start();
    return copy;
}

// ---- CalsRowIterator

CalsRowIterator::CalsRowIterator(Imgo::DataStreamInterface* stream, int columns, int rows)
    : stream_(stream), columns_(columns), rows_(rows), bytesPerRow_((columns + 7) >> 3)
{
}

CalsRowIterator::~CalsRowIterator() = default;

int CalsRowIterator::bytesPerRow() { return bytesPerRow_; }
int CalsRowIterator::numRows() { return rows_; }
int CalsRowIterator::numColumns() { return columns_; }

// Decodes the first row at once, so getRow works straight after start and nextRow is needed only
// from the second row on. Calling it again begins a new pass.
void CalsRowIterator::start()
{
    currentRow_ = 0;
    ended_ = false;
    // The coded rows follow the header directly. A stream that cannot seek is used where it
    // stands, which after the frame's constructor is just behind the header.
    if (auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream_))
        seekable->seek64(CalsHeader::kBytes, Imgo::SeekableDataStreamInterface::FromStart);
    try {
        row_.assign(static_cast<size_t>(bytesPerRow_), 0);
        // A new decoder for each pass: Group 4 codes a row against the one above it, so state left
        // from an earlier pass would spoil the first row.
        decoder_.reset(CCITTDecoder::construct());
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
    decoder_->setup(CCITTDecoder::Group4, 1, 0, columns_);
    decoder_->start(stream_);
    // A first row that the data does not complete, or whose codes are bad, is no image.
    bool decoded = false;
    try {
        decoded = decoder_->decode(row_.data(), bytesPerRow_);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    if (!decoded) {
        // Set before the throw, so that a later nextRow returns false instead of decoding on from
        // damaged data.
        ended_ = true;
        throwCorrupt();
    }
}

void CalsRowIterator::getRow(Imgo::DataBuffer& row)
{
    // Copies the smaller of the two sizes and leaves the rest of a larger buffer as it was. Before
    // start and after finish row_ is empty, so nothing is copied. The position does not move, and
    // a second call gives the same row.
    const int size = std::min(row.numBytes(), bytesPerRow_);
    if (row.data() != nullptr && size > 0 && static_cast<int>(row_.size()) >= size)
        std::memcpy(row.data(), row_.data(), static_cast<size_t>(size));
}

bool CalsRowIterator::nextRow()
{
    // currentRow_ is the index of the row now held. With 3 rows the call succeeds twice, reaching
    // index 2, and then 2 + 1 >= 3 ends the pass without touching the data behind the last row.
    if (ended_ || !decoder_ || currentRow_ + 1 >= rows_)
        return false;
    // A row the data ends in, or whose codes are no Group 4 codes, is a damaged file:
    // "Corrupt image file", not an image that stops early.
    bool decoded = false;
    try {
        decoded = decoder_->decode(row_.data(), bytesPerRow_);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    if (!decoded) {
        ended_ = true;
        throwCorrupt();
    }
    // Counted only after a good decode, so the index always matches the contents of row_.
    ++currentRow_;
    return true;
}

void CalsRowIterator::finish()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. With the
    // decoder gone as well, nextRow returns false until the next start.
    std::vector<unsigned char>().swap(row_);
    decoder_.reset();
}
