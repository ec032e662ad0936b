// The reading side of the TIFF codec: the read file over a path or a seekable stream,
// its frames (description, palette, orientation, direct tile reads) and the row iterator.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "codec/codec_exceptions.h"
#include "codec/data_stream.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_property_set.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/locked_slot_array.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// libtiff procedures over a caller's seekable stream.
struct TiffStreamClient {
    // Borrowed: streamClose leaves it open, so whoever opened the stream closes it, after the TIFF
    // handle is gone.
    Imgo::SeekableDataStreamInterface* stream = nullptr;
};

namespace {

// The flag picks the message alone. Exceptions here are thrown as pointers from new, so a handler
// has to catch the pointer type and delete it, as the stream callbacks below do.
[[noreturn]] void throwInvalid(bool streamFrame)
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(streamFrame ? u"Invalid TIFF file parameter"
                                                                     : u"Invalid TIFF file tag parameter"));
}

[[noreturn]] void throwNonSeekable()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Non-seekable streaming interface used"));
}

[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// The process-wide lock of direct tile reads and iterator creation.
std::atomic<Imgo::MutexLock*>& tiffLockSlot()
{
    // One slot for the process: newRowIterator and the shared-handle path of readTile both lock
    // through it, so they exclude each other across frames, not just within one.
    static std::atomic<Imgo::MutexLock*> slot{nullptr};
    return slot;
}

// Asked anew for each iterator and tile, so a changed session limit takes effect with the next
// one. Without a session the cap is 2 GiB (2ull << 30 = 2147483648 bytes).
std::uint64_t decodeCap()
{
    const Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny();
    return session != nullptr ? session->decodeBufferLimit() : (2ull << 30);
}

extern "C" {
// Collects partial reads until size bytes have arrived. At the end of the stream libtiff gets the
// shorter count, which it takes as a truncated read.
tmsize_t streamRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* client = static_cast<TiffStreamClient*>(handle);
    tmsize_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The stream's exceptions must not cross libtiff's frames: they end the read.
    try {
        while (total < size) {
            // The stream counts in int, so one request is held to 1 GiB; a 3 GiB read takes at
            // least three rounds.
            const int ask = static_cast<int>(std::min<tmsize_t>(size - total, 1 << 30));
            int got = 0;
            client->stream->read(ask, bytes + total, got);
            // Zero or less ends the read. A count above the request is not added, as it would move
            // the next write past the end of the buffer.
            if (got <= 0 || got > ask)
                break;
            total += got;
        }
    } catch (Imgo::IMGOException* e) {
        // The handler owns the thrown object. Bytes gathered before the exception are given up:
        // the result is -1, not a short count.
        delete e;
        return -1;
    }
    return total;
}

tmsize_t streamWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* client = static_cast<TiffStreamClient*>(handle);
    if (size < 0 || size > 0x7FFFFFFF)
        return -1;
    try {
        // The stream reports success or failure of the whole write, so the answer is the full size
        // or -1, with no partial counts.
        return client->stream->write(static_cast<int>(size), static_cast<const unsigned char*>(buffer)) ? size : -1;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return -1;
    }
}

// Translates libtiff's whence into the stream's origin; a value other than SEEK_CUR and SEEK_END
// counts from the start.
toff_t streamSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* client = static_cast<TiffStreamClient*>(handle);
    int origin = Imgo::SeekableDataStreamInterface::FromStart;
    if (whence == SEEK_CUR)
        origin = Imgo::SeekableDataStreamInterface::FromCurrent;
    else if (whence == SEEK_END)
        origin = Imgo::SeekableDataStreamInterface::FromEnd;
    // toff_t is unsigned while the stream's offset is signed: anything above the signed 64-bit
    // maximum would turn negative in the cast below.
    if (offset > 0x7FFFFFFFFFFFFFFFull)
        return static_cast<toff_t>(-1);
    try {
        return static_cast<toff_t>(client->stream->seek64(static_cast<long long>(offset), origin));
    } catch (Imgo::IMGOException* e) {
        delete e;
        return static_cast<toff_t>(-1);
    }
}

int streamClose(thandle_t)
{
    // The stream is closed by its read file or frame.
    return 0;
}

// Measures by seeking to the end and then back to the saved position, as libtiff may be in the
// middle of a read. tiffStrileStored also takes its file size from here, so a failure, reported as
// 0, makes strips and tiles count as not stored.
toff_t streamSize(thandle_t handle)
{
    auto* client = static_cast<TiffStreamClient*>(handle);
    try {
        const long long at = client->stream->seek64(0, Imgo::SeekableDataStreamInterface::FromCurrent);
    const long long end = client->stream->seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
        client->stream->seek64(at, Imgo::SeekableDataStreamInterface::FromStart);
        return end < 0 ? 0 : static_cast<toff_t>(end);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return 0;
    }
}

int streamMap(thandle_t, void** base, toff_t* size)
{
    *base = nullptr;
    *size = 0;
    // Zero tells libtiff that there is no mapping, and it goes on with streamRead.
    return 0;
}

void streamUnmap(thandle_t, void*, toff_t) {}
}

// The handle keeps the address of client for its callbacks, so the client has to outlive the
// handle and stay where it is.
TiffHandle openOnStream(TiffStreamClient& client)
{
    // Comes before the open because opening for reading parses the first directory at once, and
    // this call also runs geoTiffRegisterTags.
    tiffSilenceHandlers();
    // The m in the mode turns off libtiff's own memory mapping.
    return TiffHandle(TIFFClientOpen("TIFF_STREAM", "rm", &client, streamRead, streamWrite, streamSeek, streamClose,
                                     streamSize, streamMap, streamUnmap));
}

// A null stream fails the cast too and ends in the same exception.
Imgo::SeekableDataStreamInterface* seekable(Imgo::DataStreamInterface* stream)
{
    auto* result = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    if (result == nullptr)
        throwNonSeekable();
    return result;
}

}  // namespace

// ---- TiffReadFile

TiffReadFile::TiffReadFile(const TiffFormatCodec* codec, const Imgo::FileSpecifier& file,
                           Imgo::FindFileInterface* finder)
    : codec_(codec), file_(file)
{
    // Any other kind of specifier leaves the object with no frames: numFrames gives 0 and
    // openFrame null.
    if (file_.type() != Imgo::FileSpecifier::FilePath)
        return;
    // This handle serves the scan alone and closes with the constructor; a frame opens one of its
    // own.
    TiffHandle tif = tiffOpenFile(Imgo::toFileName(file_.string()), "rm");
    if (tif)
        scan(tif.get());
    if (total_ > 0)
        correlations_.reset(newSideFileCorrelations(*codec_, file_, finder));
}

TiffReadFile::TiffReadFile(const TiffFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
    // Declared before the handle, which holds its address, so it is destroyed after it.
    TiffStreamClient client;
    client.stream = seekable(stream);
    if (!stream->open(Imgo::DataStreamInterface::Read))
        return;
    {
        // The inner block ends the TIFF handle before the stream is closed, since libtiff may
        // still call the stream while closing.
        TiffHandle tif = openOnStream(client);
        if (tif)
            scan(tif.get());
    }
    stream->close();
}

// Fills two parallel vectors and skips directories without readable frames, so a position in them
// is not a directory number. Directories with 1, 0 and 3 frames give directories_ {0, 2},
// frameCounts_ {1, 3} and total_ 4.
void TiffReadFile::scan(TIFF* tif)
{
    tiffEachDirectory(tif, [&](int d) {
        bool other = false;
        // Not strict: reduced-resolution directories count as frames as well.
        const int k = tiffCurrentDirectoryFrames(tif, false, codec_->lzwReadAllowed(), other);
        if (k > 0) {
            directories_.push_back(d);
            frameCounts_.push_back(k);
            total_ += k;
        }
        return true;
    });
}

TiffReadFile::~TiffReadFile() = default;

const Imgo::ImageFormatCodec* TiffReadFile::formatCodec() const
{
    return codec_;
}

const Imgo::FileSpecifier& TiffReadFile::fileSpecifier() const
{
    return file_;
}

int TiffReadFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier TiffReadFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

int TiffReadFile::numFrames()
{
    return total_;
}

// Returns a new frame that the caller owns, or null for an index out of range. A frame that cannot
// be read throws from its constructor.
Imgo::ReadImageFileFrameInterface* TiffReadFile::openFrame(int index)
{
    if (total_ < 1 || index < 0 || index >= total_)
        return nullptr;
    int first = 0;
    std::size_t e = 0;
    // Finds the directory entry that holds the index. With frame counts {1, 3} and index 2, first
    // becomes 1 and e becomes 1, so the frame is band 2 - 1 = 1 of the second entry.
    while (e < frameCounts_.size() && first + frameCounts_[e] <= index)
        first += frameCounts_[e++];
    try {
        if (stream_ != nullptr)
            return new TiffReadFileFrame(codec_, stream_, directories_[e], index - first, index);
        // Held in a unique_ptr so that an exception while the side files are read does not leak
        // the frame.
        auto frame = std::make_unique<TiffReadFileFrame>(codec_, file_, directories_[e], index - first, index);
        if (correlations_ != nullptr) {
            // Side files are read here and not in the constructor because they need the frame's
            // size.
            const TiffFrameInfo& info = frame->info();
            readSideFileCorrelations(*correlations_, static_cast<int>(std::min<std::uint32_t>(info.rows, 0x7FFFFFFF)),
                                     static_cast<int>(std::min<std::uint32_t>(info.columns, 0x7FFFFFFF)));
            // The frame gets a bare pointer; the read file keeps ownership.
            frame->setSideFileCorrelations(correlations_.get());
        }
        return frame.release();
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

// ---- TiffReadFileFrame

TiffReadFileFrame::TiffReadFileFrame(const TiffFormatCodec* codec, const Imgo::FileSpecifier& file, int directory,
                                     int band, int frameIndex)
    : codec_(codec), file_(file), frameIndex_(frameIndex)
{
    // Without a path, or when the open fails, tif_ stays empty and readHeader throws.
    if (file_.type() == Imgo::FileSpecifier::FilePath)
        tif_ = tiffOpenFile(Imgo::toFileName(file_.string()), "rm");
    info_.directory = directory;
    info_.band = band;
    readHeader(false);
}

TiffReadFileFrame::TiffReadFileFrame(const TiffFormatCodec* codec, Imgo::DataStreamInterface* stream, int directory,
                                     int band, int frameIndex)
    : codec_(codec), frameIndex_(frameIndex)
{
    // On the heap, so that the address given to libtiff stays fixed for the frame's life.
    client_ = std::make_unique<TiffStreamClient>();
    client_->stream = seekable(stream);
    if (stream->open(Imgo::DataStreamInterface::Read)) {
        // Set only after the open succeeded, so that readHeader and the destructor close no stream
        // that this frame did not open.
        stream_ = stream;
        tif_ = openOnStream(*client_);
    }
    info_.directory = directory;
    info_.band = band;
    readHeader(true);
}

void TiffReadFileFrame::readHeader(bool streamFrame)
{
    const int directory = info_.directory;
    const int band = info_.band;
    if (!tif_ || !tiffReadFrameInfo(tif_.get(), directory, band, info_)) {
        // The destructor does not run when a constructor throws, so the stream has to be closed
        // here. The handle goes first because it may still call the stream.
        tif_.reset();
        if (stream_ != nullptr)
            stream_->close();
        throwInvalid(streamFrame);
    }
    // Set after tiffReadFrameInfo, which resets the whole structure. It lets readTile open handles
    // of its own and lets the row decoder map the file.
    info_.ownFile = !streamFrame;
}

TiffReadFileFrame::~TiffReadFileFrame()
{
    // Same order as in readHeader: handle first, then the stream under it.
    tif_.reset();
    if (stream_ != nullptr)
        stream_->close();
}

bool TiffReadFileFrame::isAccessModeSupported(int mode)
{
    if (mode == SequentialRows)
        return true;
    // A frame over a stream offers sequential rows and nothing else.
    if (stream_ != nullptr)
        return false;
    // tileSize reports a single edge, so tiles that are not square cannot be offered.
    if (mode == DirectTileReads)
        return info_.tiled && info_.tileWidth == info_.tileLength && info_.rowKind != TiffRowKind::None;
    // 32-bit samples are served by a rectangle iterator too, but not offered as such.
    if (mode != SubRegionRows || !servedInRegions(info_) || info_.rowKind == TiffRowKind::Sample32)
        return false;
    // Only strips small enough to read whole: the largest of the nominal strip and every
    // stored strip's byte count.
    std::uint64_t largest = info_.outputRowBytes * info_.rowsPerStrip;
    // rowsPerStrip is clamped to the row count, so equality means one strip, judged by its nominal
    // size alone.
    if (info_.rowsPerStrip < info_.rows) {
        std::uint64_t* counts = nullptr;
        // The array belongs to libtiff and is not freed here.
        if (TIFFGetField(tif_.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) && counts != nullptr)
            for (std::uint32_t i = 0, n = TIFFNumberOfStrips(tif_.get()); i < n; ++i)
                largest = std::max(largest, counts[i]);
    }
    // 0xA00000 is 10 MiB (10485760 bytes): strips of 1000 rows of 10000 bytes pass, strips of 1100
    // such rows do not.
    return largest <= 0xA00000;
}

// Uncompressed strip frames of whole-byte samples, 1-bit rows and 8-bit RGB.
bool TiffReadFileFrame::servedInRegions(const TiffFrameInfo& f)
{
    if (f.tiled || f.compression != COMPRESSION_NONE)
        return false;
    // newRowIterator chooses TiffRowIteratorUC by this same test, so what is offered as
    // sub-regions and what is built stay in step.
    switch (f.rowKind) {
    case TiffRowKind::Bits1: return f.samplesPerPixel == 1;
    case TiffRowKind::Bits8: return f.bitsUsed == 8 && !f.bigStrips;
    case TiffRowKind::Sample16:
    case TiffRowKind::Sample32: return true;
    case TiffRowKind::Rgba8: return f.photometric == PHOTOMETRIC_RGB && f.sampleFormat == 1 && !f.bigStrips;
    default: return false;
    }
}

int TiffReadFileFrame::frameIndex()
{
    return frameIndex_;
}

void TiffReadFileFrame::getDataSize(int& rows, int& columns)
{
    // The casts cannot turn negative: tiffReadFrameInfo refuses sizes above 0x7FFFFFFE.
    rows = static_cast<int>(info_.rows);
    columns = static_cast<int>(info_.columns);
}

DMA::DataModelType TiffReadFileFrame::dataModelType()
{
    // The numbers set in tiffReadFrameInfo are cast straight to this enumeration, so the two have
    // to change together.
    return static_cast<DMA::DataModelType>(info_.modelType);
}

DMA::BitsPerPixel TiffReadFileFrame::bitsPerPixel()
{
    return static_cast<DMA::BitsPerPixel>(info_.bitsPerPixel);
}

int TiffReadFileFrame::bitsUsedPerPixel()
{
    return info_.bitsUsed;
}

DMA::DataType TiffReadFileFrame::dataType()
{
    return static_cast<DMA::DataType>(info_.dataType);
}

DMA::BitFields TiffReadFileFrame::bitFields()
{
    return DMA::BitFieldsNotApplicable;
}

Imgo::Orientation TiffReadFileFrame::dataOrientation()
{
    {
        // Geo-referencing that mirrors the raster decides the orientation over the tag.
        GeoTIFFUtils geo(tif_.get(), false);
        if (geo.isCorrelationValid()) {
            const bool x = geo.isXFlipped(), y = geo.isYFlipped();
            // Mirroring in x alone gives 1 and in y alone 2, the values the table below holds for
            // tags 2 and 4.
            return static_cast<Imgo::Orientation>(x && !y ? 1 : y && !x ? 2 : 0);
        }
    }
    // Indexed by the tag's value, 1 to 8; entry 0 is filler, and a tag out of range is taken as 0.
    static constexpr int map[9] = {0, 0, 1, 3, 2, 4, 5, 7, 6};
    const int tag = info_.orientationTag;
    return static_cast<Imgo::Orientation>(tag >= 1 && tag <= 8 ? map[tag] : 0);
}

int TiffReadFileFrame::numPaletteEntries()
{
    // A 1-bit palette is bitonal with its two colours, so that a copy can keep them.
    if (info_.modelType == DMA::Bitonal)
        return info_.bitonalColours ? 2 : 0;
    // A palette that tiffReadFrameInfo recognised as a gray ramp has model 3 by now and reports no
    // entries.
    return info_.modelType == 2 && info_.paletteEntries > 2 ? info_.paletteEntries : 0;
}

// Writes three bytes an entry for the smaller of count and the palette's size, and leaves the rest
// of the buffer alone.
void TiffReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (rgb != nullptr && info_.modelType == DMA::Bitonal && info_.bitonalColours) {
        // The clamp turns a negative count into 0 and holds the copy to the two colours, 6 bytes.
        std::memcpy(rgb, info_.bitonalRgb, std::size_t(std::clamp(count, 0, 2)) * 3);
        return;
    }
    if (rgb == nullptr || info_.red == nullptr)
        return;
    const int n = std::min(count, info_.paletteEntries);
    bool lowBytes = true;
    // Looks at the whole palette, not just the entries asked for, so that the scale does not
    // depend on count.
    for (int i = 0; i < info_.paletteEntries && lowBytes; ++i)
        lowBytes = info_.red[i] <= 255 && info_.green[i] <= 255 && info_.blue[i] <= 255;
    // 16-bit entries keep their high byte, 0xFFFF becoming 255; a palette whose largest value is
    // 200 is taken as 8-bit already.
    const int shift = lowBytes ? 0 : 8;
    for (int i = 0; i < n; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(info_.red[i] >> shift);
        rgb[3 * i + 1] = static_cast<unsigned char>(info_.green[i] >> shift);
        rgb[3 * i + 2] = static_cast<unsigned char>(info_.blue[i] >> shift);
    }
}

Imgo::RowIteratorInterface* TiffReadFileFrame::newRowIterator()
{
    // Held until return, so preparing an iterator does not overlap a tile read on a shared handle.
    Imgo::LazyMutexLockGuard guard(tiffLockSlot());
    // 1-bit gray with extra samples is read when the samples are interleaved; in planes of
    // their own it is refused with the reason, not with no rows.
    if (info_.rowKind == TiffRowKind::None && info_.modelType == DMA::Bitonal && info_.samplesPerPixel > 1)
        throw new Imgo::FormatCodecException(
            Imgo::AsciiStringBuffer("1-bit samples with extra samples in separate planes are not supported"),
            Imgo::FormatCodecException::UnsupportedDataModel);
    if (info_.rowKind == TiffRowKind::None)
        return nullptr;
    try {
        const std::uint64_t cap = decodeCap();
        if (servedInRegions(info_)) {
            auto iterator = std::make_unique<TiffRowIteratorUC>(tif_.get(), info_, cap);
            // A failed prepare destroys the iterator and the caller gets null, not an exception.
            return iterator->prepare() ? iterator.release() : nullptr;
        }
        // CCITT strips too big to decode whole go row by row through the toolkit's decoder.
        if (TiffRowIterator1BitCCITT::serves(info_) &&
            (info_.bigStrips || TIFFVStripSize64(tif_.get(), info_.rowsPerStrip) > cap)) {
            // The decoder keeps two rows of changes (an int a pixel each) and the row.
            const std::uint64_t needed = (std::uint64_t(info_.columns) + 4) * 8 + info_.outputRowBytes * 2;
            // For 1728 columns this is (1728 + 4) * 8 + 216 * 2 = 14288 bytes.
            return needed <= cap ? new TiffRowIterator1BitCCITT(tif_.get(), info_) : nullptr;
        }
        // The iterator works on the frame's handle without owning it, so it must not outlive the
        // frame.
        auto iterator = std::make_unique<TiffRowIterator>(tif_.get(), info_, cap);
        if (!iterator->prepare())
            return nullptr;
        return iterator.release();
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

bool TiffReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return TIFFIsTiled(tif_.get()) != 0;
}

Imgo::FormatCodecPropertySetIterator* TiffReadFileFrame::newPropertySetIterator()
{
    try {
        return newTiffFramePropertySet(tif_.get(), codec_, sideFiles_);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    if (name.type() != Imgo::StringBuffer::Ascii || name.data() == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(name.data());
    // The length stops at the first zero byte or at the end of the data, so the name need not be
    // terminated.
    const int tag = tiffPrivateTagNumber(text, ::strnlen(text, static_cast<std::size_t>(name.numDataBytes())));
    // A name that is no private tag gives 0 and is looked up among the frame's properties.
    if (tag <= 0)
        return firstProperty([&name](const FormatCodecPropertyInterface& property) {
            return stringBuffersMatch(property.getName(), name);
        });
    // The frame's own directory holds its private tags (its handle stays on it).
    try {
        return tiffReadPrivateTag(tif_.get(), tag);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return firstProperty([id](const FormatCodecPropertyInterface& property) { return property.getIdentifier() == id; });
}

// A clone of the first property of a fresh property set that matches, or null.
FormatCodecPropertyInterface* TiffReadFileFrame::firstProperty(
    const std::function<bool(const FormatCodecPropertyInterface&)>& match)
{
    try {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newTiffFramePropertySet(tif_.get(), codec_, sideFiles_));
        for (set->start(); !set->endOfList(); set->step()) {
            const FormatCodecPropertyInterface* property = set->openProperty();
            // The set ends with this scope, so the caller gets a copy of its own.
            if (property != nullptr && match(*property))
                return property->clone();
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

// Zero stands for strips and for tiles that are not square.
int TiffReadFileFrame::tileSize()
{
    return info_.tiled && info_.tileWidth == info_.tileLength ? static_cast<int>(info_.tileWidth) : 0;
}

bool TiffReadFileFrame::readTile(int tileRow, int tileColumn, unsigned char* buffer)
{
    // Negative indices are caught before the casts below would turn them into huge ones. The tile
    // comes out blank, as tiffReadTile leaves it for indices past the last tile.
    if (tileRow < 0 || tileColumn < 0) {
        if (buffer != nullptr && info_.tiled)
            std::memset(buffer, 0, tiffDeliveredRowBytes(info_, info_.tileWidth) * info_.tileLength);
        return false;
    }
    const auto row = static_cast<std::uint32_t>(tileRow);
    const auto column = static_cast<std::uint32_t>(tileColumn);
    // A handle of its own decodes without the process-wide lock: libtiff keeps all
    // decoding state in the handle.
    if (std::unique_ptr<TileReader> reader = info_.ownFile ? takeTileReader() : nullptr) {
        const bool ok = tiffReadTile(reader->tif.get(), reader->info, row, column, buffer, decodeCap());
        // Given back after a failed decode as well; a reader kept out would still count as open
        // and could leave other threads waiting.
        giveBackTileReader(std::move(reader));
        return ok;
    }
    // The frame's own handle is shared with its other calls.
    Imgo::LazyMutexLockGuard guard(tiffLockSlot());
    return tiffReadTile(tif_.get(), info_, row, column, buffer, decodeCap());
}

namespace {

// Handles a frame opens for tile reads at most; a thread beyond waits for one.
int maxTileReaders()
{
    // hardware_concurrency may answer 0 when it does not know; the clamp makes that 2, and 64
    // cores give 16.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 2u, 16u));
}

// The reader's handle found the directory the frame was made from.
bool sameTileLayout(const TiffFrameInfo& a, const TiffFrameInfo& b)
{
    // The file is opened again by name and may have been replaced meanwhile; another layout would
    // not fit the buffer the caller sized from the frame.
    return a.rows == b.rows && a.columns == b.columns && a.tiled == b.tiled && a.tileWidth == b.tileWidth &&
           a.tileLength == b.tileLength && a.tileBytes == b.tileBytes && a.rowKind == b.rowKind &&
           a.samplesPerPixel == b.samplesPerPixel && a.bitsPerSample == b.bitsPerSample &&
           a.sampleFormat == b.sampleFormat && a.photometric == b.photometric && a.planar == b.planar &&
           a.compression == b.compression && a.jpegAsRgb == b.jpegAsRgb && a.minIsWhite == b.minIsWhite &&
           a.outputRowBytes == b.outputRowBytes && a.paletteEntries == b.paletteEntries;
}

}  // namespace

// Hands out an idle reader if there is one, opens a new one below the limit, and otherwise waits.
// Null sends readTile to the frame's shared handle.
std::unique_ptr<TiffReadFileFrame::TileReader> TiffReadFileFrame::takeTileReader()
{
    {
        std::unique_lock<std::mutex> lock(readersMutex_);
        for (;;) {
            if (!idleReaders_.empty()) {
                std::unique_ptr<TileReader> reader = std::move(idleReaders_.back());
                idleReaders_.pop_back();
                return reader;
            }
            // One failed open is final for the frame: later calls reuse idle readers but open no
            // more.
            if (readersFailed_)
                return nullptr;
            if (openReaders_ < maxTileReaders())
                break;
            // The wait releases the mutex, and the loop checks everything again, so a spurious
            // wakeup does no harm.
            readerReturned_.wait(lock);
        }
        // The place is taken while the mutex is still held, so threads opening at the same time
        // cannot pass the limit together.
        ++openReaders_;
    }
    // Opened outside the frame's lock: it reads the file's header and directory.
    std::unique_ptr<TileReader> reader = openTileReader();
    if (reader == nullptr) {
        std::lock_guard<std::mutex> lock(readersMutex_);
        --openReaders_;
        readersFailed_ = true;
        // Wakes all waiters, because each has to see readersFailed_ and may have to return null.
        readerReturned_.notify_all();
    }
    return reader;
}

void TiffReadFileFrame::giveBackTileReader(std::unique_ptr<TileReader> reader)
{
    std::lock_guard<std::mutex> lock(readersMutex_);
    idleReaders_.push_back(std::move(reader));
    // One returned reader serves one waiter.
    readerReturned_.notify_one();
}

std::unique_ptr<TiffReadFileFrame::TileReader> TiffReadFileFrame::openTileReader() const
{
    try {
        auto reader = std::make_unique<TileReader>();
        reader->tif = tiffOpenFile(Imgo::toFileName(file_.string()), "rm");
        if (!reader->tif || !tiffReadFrameInfo(reader->tif.get(), info_.directory, info_.band, reader->info) ||
            !sameTileLayout(reader->info, info_))
            return nullptr;
        // After tiffReadFrameInfo, which clears the field.
        reader->info.ownFile = true;
        return reader;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- TiffRowIterator

TiffRowIterator::TiffRowIterator(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap)
    : info_(info), decoder_(tif, info, cap)
{
}

int TiffRowIterator::bytesPerRow()
{
    return static_cast<int>(info_.outputRowBytes);
}

// Does not move on: the same row can be fetched again until nextRow or start.
void TiffRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* destination = row.data();
    const int size = row.numBytes();
    if (destination != nullptr && std::uint64_t(size) >= info_.outputRowBytes) {
        if (!decoder_.convertRow(row_, destination))
            throwCorrupt();
        return;
    }
    // A short buffer gets the start of the row, never more than it holds.
    try {
        // convertRow writes a full row of outputRowBytes, so a short destination needs this
        // detour.
        scratch_.resize(info_.outputRowBytes);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
    // Decoded even when the destination is null, so corrupt data is still reported.
    if (!decoder_.convertRow(row_, scratch_.data()))
        throwCorrupt();
    if (destination != nullptr && size > 0)
        std::memcpy(destination, scratch_.data(), static_cast<std::size_t>(size));
}

bool TiffRowIterator::nextRow()
{
    // On the last row this returns false and stays there; after start, a frame of 5 rows gives
    // true four times.
    if (row_ + 1 >= info_.rows)
        return false;
    ++row_;
    return true;
}

int TiffRowIterator::numRows()
{
    return static_cast<int>(info_.rows);
}

int TiffRowIterator::numColumns()
{
    return static_cast<int>(info_.columns);
}

void TiffRowIterator::start()
{
    // Only the position goes back; a block the decoder still holds is used again if it contains
    // row 0.
    row_ = 0;
}

void TiffRowIterator::finish() {}
