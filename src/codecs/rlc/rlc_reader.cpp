// The reading side of the RLC codec: the frame list with its referenced files, the
// frames, the run-list row iterator and the trailer's properties.
#include <algorithm>
#include <cstring>
#include <new>
#include <numbers>

#include "codec/codec_exceptions.h"
#include "codec/find_file_interface.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/rlc/rlc_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Turns the header, run lists and optional trailer of an RLC stream into frames, rows and
// properties. Opening a file builds the frame list once; each slot pairs a file with the index of
// the trailer entry that describes it. A frame takes its size from the 4-byte header of the stream
// its pixels come from, and its properties from the trailer of the file that lists it. Row
// iterators work on their frame's stream and share its position, so start must come before the
// first getRow, and rows are then read strictly in order. Failures while opening end in an empty
// or shortened frame list or a null frame, whereas getRow throws.
constexpr int kMaxSide = 32767;

[[noreturn]] void throwCodec(const char16_t* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(message), type);
}

[[noreturn]] void throwOutOfBound()
{
    throwCodec(u"RlcRowIteratorUC_1_1::Invalid Row -- out of buffer bound", Imgo::FormatCodecException::GeneralFailure);
}

// The frame's destructor calls this too, where an exception that escaped would end the program.
// Exceptions here are thrown as pointers, so the catcher has to delete them.
void closeQuietly(Imgo::SeekableDataStreamInterface& stream)
{
    try {
        stream.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

// Rows and columns of the header, both as read (0 when the file is too short).
bool readHeader(Imgo::SeekableDataStreamInterface& stream, int& rows, int& columns)
{
    unsigned char header[4];
    if (!ig4::readAt(stream, 0, 4, header))
        return false;
    // Big-endian words: bytes 01 90 06 C0 give 400 rows of 1728 columns. A short file returns
    // before this, so the callers' initial zeros stay in place.
    rows = (header[0] << 8) | header[1];
    columns = (header[2] << 8) | header[3];
    return true;
}

// Whether the file is an RLC file by this codec's recognition.
bool isRlcFile(const FileSpecifier& file)
{
    RlcFormatCodec codec;
    // Only a full match counts. A file recognised as RLC whose run lists fail the test is turned
    // down as well.
    return codec.isDecodableFile(file, nullptr) == Imgo::ImageFormatCodec::Decodable;
}

}  // namespace

namespace rlc {

void setBitRun(unsigned char* row, int first, int end)
{
    // An empty run leaves before the row is touched. getRow depends on this, as it can pass a null
    // row together with an empty run.
    if (first >= end)
        return;
    const int firstByte = first >> 3;
    const int lastByte = (end - 1) >> 3;
    const auto firstMask = static_cast<unsigned char>(0xFFu >> (first & 7));
    // The first mask keeps the bits from the run's start rightwards, the last mask those up to its
    // end. For pixels 3 to 12 (first 3, end 13) byte 0 gets 0x1F and byte 1 gets 0xF8.
    const auto lastMask = static_cast<unsigned char>(0xFFu << (7 - ((end - 1) & 7)));
    if (firstByte == lastByte) {
        // A run inside one byte needs both limits at once: first 2 and end 5 give 0x3F & 0xF8 =
        // 0x38, which is pixels 2, 3 and 4.
        row[firstByte] |= static_cast<unsigned char>(firstMask & lastMask);
        return;
    }
    row[firstByte] |= firstMask;
    if (lastByte - firstByte > 1)
        std::memset(row + firstByte + 1, 0xFF, std::size_t(lastByte - firstByte - 1));
    row[lastByte] |= lastMask;
}

}  // namespace rlc

// ---- properties

RlcCorrelation::RlcCorrelation(const ig4::Placement& placement, int columns, int rows)
{
    loadTexts(12104, 12105);
    // Density is in pixels per inch and resolution in inches per pixel, so 200 becomes 0.005. A
    // density of 0 would divide by zero and falls back to 1.
    const double resolution = placement.density != 0 ? 1.0 / placement.density : 1.0;
    setResolution(Imgo::Vector2d(resolution, resolution));
    setResolutionUnits(Inches);
    setScale(Imgo::Vector2d(placement.scale, placement.scale));
    const double pi = std::numbers::pi;
    const double rotation = placement.degrees * pi / 180.0 + placement.quarterTurns * pi / 2.0;
    setRotation(rotation);
    // Extent of the unrotated image in inches: 1728 columns at density 200 and scale 1 are 8.64
    // wide, and 400 rows are 2 high.
    const double width = columns * resolution * placement.scale;
    const double height = rows * resolution * placement.scale;
    Imgo::Point3d point(placement.x, placement.y, 0.0);
    // These are exact comparisons of doubles. With degrees at 0, quarterTurns of 1, 2 and 3
    // produce precisely these values; an angle that differs in the last bit leaves the point where
    // the record put it. In the example above a half turn moves it by 8.64 in x and 2 in y.
    if (rotation == pi / 2) {
        point.x += height;
    } else if (rotation == pi) {
        point.x += width;
        point.y += height;
    } else if (rotation == 4.71238898038469) {
        point.y += width;
    }
    setInsertionPoint(point);
    setValid(true);
}

RlcCorrelation* RlcCorrelation::clone() const { return new RlcCorrelation(*this); }

RlcDensity::RlcDensity(double density) : FormatCodecDensity(0.0, 0.0, PerInch)
{
    setIdentifier(FormatCodecPropertyInterface::Density);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(12122, 12123);
    FormatCodecDensity::setValues(density, density);
    FormatCodecDensity::setUnits(PerInch);
}

RlcDensity* RlcDensity::clone() const { return new RlcDensity(*this); }
int RlcDensity::valueForm() const { return 2; }

RlcForegroundColor::RlcForegroundColor(int color)
    : FormatCodecColorProperty(Foreground), RlcProperty(RlcFormatCodec::ForegroundColorId)
{
    setIdentifier(FormatCodecPropertyInterface::Color);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(12108, 12109);
    Imgo::ImagePixel pixel(DMA::PixelPalette);
    pixel.setToZero();
    // The colour is a palette index held in the first component, cut to its low 8 bits: 511 is
    // stored as 255. The other components stay zero.
    pixel.value[0] = static_cast<unsigned char>(color & 0xFF);
    setColor(pixel, Foreground);
}

RlcForegroundColor* RlcForegroundColor::clone() const { return new RlcForegroundColor(*this); }

RlcImageReference::RlcImageReference(const std::string& name)
    : FormatCodecStringProperty(Imgo::makeStringBuffer(name, Imgo::StringBuffer::Ascii), int(name.size())),
      RlcProperty(RlcFormatCodec::ImageReferenceId)
{
    setIdentifier(FormatCodecPropertyInterface::Custom);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(12106, 12107);
    setValue(Imgo::makeStringBuffer(name, Imgo::StringBuffer::Ascii));
}

RlcImageReference* RlcImageReference::clone() const { return new RlcImageReference(*this); }

RlcPropertySetIterator::RlcPropertySetIterator(Imgo::SeekableDataStreamInterface& stream, int entryIndex,
                                               bool firstFrame)
{
    int rows = 0, columns = 0;
    ig4::Trailer trailer;
    // A stream without a readable header or trailer gives an empty set, not an error, so a plain
    // RLC file simply has no trailer properties.
    if (!readHeader(stream, rows, columns) || !ig4::readTrailer(stream, ig4::RlcKind, trailer))
        return;
    if (entryIndex >= 0 && entryIndex < trailer.entryCount) {
        const ig4::Entry& entry = trailer.entries[std::size_t(entryIndex)];
        if (entry.type == ig4::ImageInfo) {
            ig4::ImageInfoRecord record;
            if (ig4::readImageInfo(stream, entry.offset, record)) {
                // The temporary that owns each property is destroyed at the end of its statement,
                // so append must be done with the pointer by then.
                append(std::make_unique<RlcCorrelation>(record.placement, record.columns, record.rows).get());
                append(std::make_unique<RlcDensity>(record.placement.density).get());
                append(std::make_unique<RlcForegroundColor>(record.placement.foreground).get());
            }
        } else if (entry.type == ig4::ImageReference) {
            ig4::ImageReferenceRecord record;
            if (ig4::readImageReference(stream, entry.offset, record)) {
                append(std::make_unique<RlcCorrelation>(record.placement, columns, rows).get());
                append(std::make_unique<RlcDensity>(record.placement.density).get());
                append(std::make_unique<RlcImageReference>(record.name).get());
                append(std::make_unique<RlcForegroundColor>(record.placement.foreground).get());
            }
        }
    }
    if (!firstFrame)
        return;
    // Raster edits are collected from the whole trailer and not just from this frame's entry. Each
    // matching entry whose records can be read adds one property; one that cannot be read is
    // passed over.
    for (int n = 0; n < trailer.entryCount; ++n) {
        const ig4::Entry& entry = trailer.entries[std::size_t(n)];
        std::vector<ig4::EditRecord> records;
        if (entry.type == ig4::RasterEdits && ig4::readEditRecords(stream, entry, trailer.fileSize, records))
            append(ig4::makeRasterEdits<RlcEditFamily>(records).get());
    }
}

// ---- RlcReadFile

RlcReadFile::RlcReadFile(const RlcFormatCodec* codec, const FileSpecifier& file, Imgo::FindFileInterface* finder,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), finder_(finder), file_(file), correlations_(std::move(correlations))
{
    // This stream serves only to build the list; frames open their own later. If opening fails the
    // list stays empty, and numFrames reports 0 in place of an exception.
    try {
        FormatStreamIo stream;
        stream.openFile(file_, false);
        buildFrameList(stream);
        closeQuietly(stream);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

// The caller keeps ownership of the stream: it is neither closed nor deleted here, and it must
// outlive this object and the frames opened from it. A null stream gives an object without frames.
RlcReadFile::RlcReadFile(const RlcFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
    if (stream_ == nullptr)
        return;
    try {
        buildFrameList(*stream_);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

RlcReadFile::~RlcReadFile() = default;

void RlcReadFile::buildFrameList(Imgo::SeekableDataStreamInterface& stream)
{
    if (!stream.open(Imgo::DataStreamInterface::Read))
        return;
    const auto add = [this](const FileSpecifier& file, int entry) {
        // The frame list has room for 20 frames; later entries add none.
        if (int(frameFiles_.size()) >= kMaxFrames)
            return;
        // The two vectors are parallel and must grow together, because openFrame uses one index
        // for both.
        frameFiles_.push_back(file);
        frameEntries_.push_back(entry);
    };
    ig4::Trailer trailer;
    if (!ig4::readTrailer(stream, ig4::RlcKind, trailer)) {
        // Without a trailer the file is a single frame. Its entry number 0 is harmless, since the
        // property reader finds no trailer either and stops before using it.
        add(file_, 0);
        return;
    }
    for (int n = 0; n < trailer.entryCount; ++n) {
        const ig4::Entry& entry = trailer.entries[std::size_t(n)];
        if (entry.type == ig4::ImageInfo) {
            // The stored number is the entry's position in the trailer, which can differ from the
            // frame number: the entries image, raster edits, image give frames 0 and 1 with
            // entries 0 and 2.
            add(file_, n);
        } else if (entry.type == ig4::ImageReference) {
            ig4::ImageReferenceRecord record;
            FileSpecifier found;
            // Testing for room first saves reading the record and searching for its file once the
            // list is full. A reference that cannot be resolved takes no slot, so later frames
            // move up by one.
            if (int(frameFiles_.size()) < kMaxFrames && ig4::readImageReference(stream, entry.offset, record) &&
                resolveReference(record.name, found))
                add(found, n);
        }
    }
}

bool RlcReadFile::resolveReference(const std::string& name, FileSpecifier& found)
{
    // This check comes before the name is joined to a folder or handed to the finder, so neither
    // ever works with a refused name.
    if (!ig4::isBareFileName(name))
        return false;
    if (file_.type() == FileSpecifier::FilePath && file_.string().numDataBytes() > 0) {
        const std::string path = Imgo::toFileName(file_.string());
        const std::size_t slash = path.rfind('/');
        // The folder keeps its slash: "/scans/a.rlc" with the name "b.rlc" gives "/scans/b.rlc". A
        // path without a slash gives an empty folder and so a relative name.
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const FileSpecifier beside(Imgo::makeStringBuffer(folder + name, Imgo::StringBuffer::MultiByte),
                                   FileSpecifier::FilePath);
        // The candidate is opened and must pass recognition. A missing file or one of another
        // format falls through to the finder, which gets the bare name and this file as context.
        if (isRlcFile(beside)) {
            found = beside;
            return true;
        }
    }
    if (finder_ == nullptr)
        return false;
    const FileSpecifier wanted(Imgo::makeStringBuffer(name, Imgo::StringBuffer::MultiByte), FileSpecifier::FilePath);
    return finder_->findImageFile(codec_, file_, wanted, found);
}

const Imgo::ImageFormatCodec* RlcReadFile::formatCodec() const { return codec_; }
const FileSpecifier& RlcReadFile::fileSpecifier() const { return file_; }
// The closure set is the frame list itself, so a file that supplies several frames is reported
// once for each of them.
int RlcReadFile::numClosureSetFiles() { return numFrames(); }

FileSpecifier RlcReadFile::getClosureSetFilename(int index)
{
    if (index < 0 || index >= numFrames())
        return FileSpecifier();
    return frameFiles_[std::size_t(index)];
}

int RlcReadFile::numFrames() { return int(frameFiles_.size()); }

Imgo::ReadImageFileFrameInterface* RlcReadFile::openFrame(int index)
{
    if (index < 0 || index >= numFrames())
        return nullptr;
    const int entry = frameEntries_[std::size_t(index)];
    try {
        std::unique_ptr<RlcReadFileFrame> frame;
        // With a caller's stream every frame reads that one stream. With files, only frame 0
        // receives the side-file correlations; later frames get null and carry trailer properties
        // alone.
        if (stream_ != nullptr)
            frame = std::make_unique<RlcReadFileFrame>(index, entry, file_, file_, stream_, correlations_.get());
        else if (index > 0)
            frame = std::make_unique<RlcReadFileFrame>(index, entry, frameFiles_[std::size_t(index)], file_, nullptr,
                                                       nullptr);
        else
            frame = std::make_unique<RlcReadFileFrame>(index, entry, file_, file_, nullptr, correlations_.get());
        // A frame that could not be opened or has a size out of range is destroyed here, and the
        // caller sees null. Otherwise ownership passes to the caller.
        return frame->valid() ? frame.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- RlcReadFileFrame

RlcReadFileFrame::RlcReadFileFrame(int index, int entryIndex, const FileSpecifier& frameFile,
                                   const FileSpecifier& trailerFile, Imgo::SeekableDataStreamInterface* stream,
                                   CorrelationPropertySetIterator* correlations)
    : index_(index), entryIndex_(entryIndex), trailerFile_(trailerFile), stream_(stream), correlations_(correlations)
{
    try {
        if (stream_ == nullptr) {
            ownedStream_ = std::make_unique<FormatStreamIo>();
            ownedStream_->openFile(frameFile, false);
            stream_ = ownedStream_.get();
        }
        // Leaving here, or through the catch below, keeps valid_ false, which is how a failed
        // constructor reports itself to openFrame.
        if (!stream_->open(Imgo::DataStreamInterface::Read) || !readHeader(*stream_, rows_, columns_))
            return;
        stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromStart);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return;
    }
    // The header words can reach 65535, so 0 and anything from 32768 up are refused. The side
    // files are read only after this, with a size known to be in range.
    valid_ = rows_ >= 1 && rows_ <= kMaxSide && columns_ >= 1 && columns_ <= kMaxSide;
    if (valid_ && correlations_ != nullptr)
        readSideFileCorrelations(*correlations_, rows_, columns_);
}

RlcReadFileFrame::~RlcReadFileFrame()
{
    // Only a stream the frame opened itself is closed; a caller's stream stays open.
    if (ownedStream_)
        closeQuietly(*ownedStream_);
}

bool RlcReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int RlcReadFileFrame::frameIndex() { return index_; }

void RlcReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType RlcReadFileFrame::dataModelType() { return DMA::Bitonal; }
DMA::BitsPerPixel RlcReadFileFrame::bitsPerPixel() { return DMA::Bits1; }
int RlcReadFileFrame::bitsUsedPerPixel() { return 1; }
DMA::DataType RlcReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields RlcReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation RlcReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int RlcReadFileFrame::numPaletteEntries() { return 0; }
void RlcReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}
bool RlcReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::RowIteratorInterface* RlcReadFileFrame::newRowIterator()
{
    try {
        // Iterators of one frame share its stream and its read position, so two of them cannot be
        // used in turns: each would continue where the other stopped.
        return new RlcRowIteratorUC_1_1(stream_, rows_, columns_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::FormatCodecPropertySetIterator* RlcReadFileFrame::newPropertySetIterator()
{
    std::unique_ptr<RlcPropertySetIterator> set;
    if (ownedStream_ == nullptr) {
        // A caller's stream: read where the rows are read, and leave its position as it was.
        const long long position = stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromCurrent);
        set = std::make_unique<RlcPropertySetIterator>(*stream_, entryIndex_, index_ == 0);
        // Putting the position back lets a row iteration in progress go on with its next row. A
        // negative position means it could not be determined, so there is nothing to return to.
        if (position >= 0)
            stream_->seek64(position, Imgo::SeekableDataStreamInterface::FromStart);
    } else {
        // The trailer describing this frame is in the file that lists the frames.
        try {
            // A second stream is used because the trailer may be in another file than the pixels,
            // and because the frame's own stream must not move under a running row iterator.
            FormatStreamIo stream;
            stream.openFile(trailerFile_, false);
            if (stream.open(Imgo::DataStreamInterface::Read))
                set = std::make_unique<RlcPropertySetIterator>(stream, entryIndex_, index_ == 0);
            closeQuietly(stream);
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
        // The file could not be opened or reading it threw. An empty set still lets the side-file
        // correlations below be added.
        if (set == nullptr)
            set = std::make_unique<RlcPropertySetIterator>();
    }
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            // Entries that are not correlations or not valid are skipped. The append has to come
            // before closeProperty, which ends the use of the opened property.
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        // The iterator is shared with the read file, so it is rewound for its next user.
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* RlcReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        // The property belongs to the set, which is destroyed on return. The caller therefore gets
        // a clone and owns it.
        if (p != nullptr && ig4::sameName(p->getName(), name))
            return p->clone();
    }
    return nullptr;
}

FormatCodecPropertyInterface* RlcReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    // The whole set is built afresh for each lookup, as in the lookup by name, and again only a
    // clone may leave the method.
    const FormatCodecPropertyInterface* p = set->openProperty(id);
    return p != nullptr ? p->clone() : nullptr;
}

// ---- RlcRowIteratorUC_1_1

RlcRowIteratorUC_1_1::RlcRowIteratorUC_1_1(Imgo::SeekableDataStreamInterface* stream, int rows, int columns)
    : stream_(stream), rows_(rows), columns_(columns), bytesPerRow_((columns + 7) / 8)
{
    // Exactly enough for the longest row getRow accepts plus the next row's count. At 1727 columns
    // that is 864 runs of 4 bytes and 2 more, 3458 bytes, and (1727 + 2) * 2 is the same.
    runs_.resize((std::size_t(columns_) + 2) * 2);
    stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromStart);
}

int RlcRowIteratorUC_1_1::bytesPerRow() { return bytesPerRow_; }
int RlcRowIteratorUC_1_1::numRows() { return rows_; }
int RlcRowIteratorUC_1_1::numColumns() { return columns_; }

void RlcRowIteratorUC_1_1::start()
{
    currentRow_ = 0;
    // -1 means that the count of the coming row is still in the stream. The constructor leaves 0
    // here and the stream at offset 0, so without start the first row would be taken as empty and
    // header bytes read as a count.
    nextCount_ = -1;
    stream_->seek64(4, Imgo::SeekableDataStreamInterface::FromStart);
}

bool RlcRowIteratorUC_1_1::nextRow()
{
    // Only the row number moves, not the stream. Calling this without getRow puts the two out of
    // step, and the next getRow would decode the skipped row. The result is true even past the
    // last row; getRow checks the range.
    ++currentRow_;
    return true;
}

void RlcRowIteratorUC_1_1::finish() {}

bool RlcRowIteratorUC_1_1::readExactly(int bytes, unsigned char* buffer)
{
    int done = 0;
    // One read may deliver fewer bytes than asked, so it is repeated until the request is filled;
    // a read that yields nothing means the data has ended. A request for 0 bytes succeeds without
    // reading, as happens for an empty last row.
    while (done < bytes) {
        int got = 0;
        stream_->read(bytes - done, buffer + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

void RlcRowIteratorUC_1_1::getRow(Imgo::DataBuffer& row)
{
    if (currentRow_ < 0 || currentRow_ >= rows_)
        throwCodec(u"Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    // Normally the previous call has already read this row's count along with its own runs. Only
    // the first row after start fetches it separately.
    int count = nextCount_;
    if (count < 0) {
        unsigned char word[2];
        if (!readExactly(2, word))
            throwCodec(u"Corrupt image file", Imgo::FormatCodecException::CorruptFile);
        count = (word[0] << 8) | word[1];
    }
    // Cleared before anything below can throw, so that a count already used is not taken for
    // another row.
    nextCount_ = -1;
    // The run buffer holds (columns + 1) / 2 pairs and the next count: no valid row has more.
    if (count > (columns_ + 1) / 2)
        throwOutOfBound();
    unsigned char* out = row.data();
    // A null buffer counts as 0 bytes, so any run with pixels in it is rejected below while a row
    // without runs passes.
    const int outBytes = out == nullptr ? 0 : row.numBytes();
    // Runs only set bits, so the pixels between them have to be cleared first.
    if (outBytes > 0)
        std::memset(out, 0, std::size_t(outBytes));
    const bool last = currentRow_ >= rows_ - 1;
    // One read fetches the runs and the count of the following row: 3 runs take 14 bytes. No count
    // follows the last row, so there only the 12 bytes of its runs are read.
    const int bytes = 4 * count + (last ? 0 : 2);
    if (!readExactly(bytes, runs_.data()))
        throwCodec(u"Corrupt image file", Imgo::FormatCodecException::CorruptFile);
    const unsigned char* p = runs_.data();
    if (!last)
        nextCount_ = (p[4 * count] << 8) | p[4 * count + 1];
    for (int k = count - 1; k >= 0; --k) {
        const int a = (p[4 * k] << 8) | p[4 * k + 1];
        const int b = (p[4 * k + 2] << 8) | p[4 * k + 3];
        // a <= b keeps the run from being reversed, and b <= columns_ keeps its start from going
        // negative. The order of the runs is not checked; overlapping ones merely set the same
        // bits again.
        if (a > b || b > columns_)
            throwOutOfBound();
        // Run limits are distances from the right edge. In a row of 1728 columns the pair 100, 228
        // covers pixels 1500 to 1627.
        const int first = columns_ - b;
        const int end = columns_ - a;
        // The caller's buffer may be shorter than the row, so the end is checked before each
        // write: 216 bytes hold pixels up to 1727. An empty run writes nothing and needs no room.
        if (first < end && end > outBytes * 8)
            throwOutOfBound();
        rlc::setBitRun(out, first, end);
    }
}
