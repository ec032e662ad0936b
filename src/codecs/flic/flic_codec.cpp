// FlicFormatCodec and its read file, frame and row iterator: the header, the replay of
// the first frame's chunks and the rows of the resulting palette image.
#include "codecs/flic/flic_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {

enum FlicTextIds : unsigned int {
    kFormatName = 3100,
    kDescription = 3101,
    kCopyright = 3102,
    kExtension = 3103,
    kSecondExtension = 3104,
};

// The file header is read whole, though only the frame count at offset 6, the columns at 8 and the
// rows at 10 are used. The first chunk starts right after it, at offset 128.
constexpr int kHeaderSize = 128;
constexpr int kChunkHeaderSize = 6;
// Counts the 6-byte chunk header as well, so adding it to a frame chunk's start lands on the first
// chunk nested in the frame.
constexpr int kFrameHeaderSize = 16;
constexpr int kFrameChunk = 0xF1FA;
// More than any chunk of a frame of kMaxPixels needs.
constexpr long long kMaxChunkBytes = 1LL << 30;

// The codes are those stored in the chunk headers. A type not listed here is stepped over by its
// size and changes nothing in the picture.
enum ChunkType : int {
    DeltaFlc = 7,
    Color256 = 4,
    Color64 = 11,
    DeltaFli = 12,
    Black = 13,
    ByteRun = 15,
    Copy = 16,
};

// The bytes are put together one by one, so neither the host's byte order nor the pointer's
// alignment matters: 0x11 0xAF gives 0xAF11. The shifts work on unsigned values, so a high top
// byte cannot overflow a signed int.
unsigned le16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// Reads up to n bytes; answers how many arrived.
int readSome(Imgo::SeekableDataStreamInterface& stream, int n, unsigned char* out)
{
    int done = 0;
    // A single read may deliver fewer bytes than asked, so reading goes on until n is reached. A
    // read that delivers nothing ends the loop, and callers take a result below n as a short or
    // failing file.
    while (done < n) {
        int got = 0;
        stream.read(n - done, out + done, got);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// Reads through a chunk's bytes; past the end every read answers false.
class ChunkReader {
public:
    // Keeps pointers into the caller's bytes and copies nothing, so the buffer has to outlive the
    // reader.
    ChunkReader(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}
    bool byte(int& value)
    {
        if (p_ >= end_)
            return false;
        value = *p_++;
        return true;
    }
    bool word(unsigned& value)
    {
        // Both bytes must be there. With a single byte left the read fails and that byte stays
        // unread.
        if (end_ - p_ < 2)
            return false;
        value = le16(p_);
        p_ += 2;
        return true;
    }
    std::size_t left() const { return std::size_t(end_ - p_); }
    const unsigned char* at() const { return p_; }
    // Clamped to the bytes left, so p_ never passes end_ and left(), an unsigned difference,
    // cannot wrap to a huge number.
    void advance(std::size_t n) { p_ += std::min(n, left()); }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

// Each packet skips some palette entries and then sets a run of them. scale brings the stored
// range to 8 bits: Color256 passes 1, Color64 passes 4, so a 6-bit 63 becomes 252.
bool applyColors(flic::Canvas& canvas, ChunkReader& in, int scale)
{
    unsigned packets = 0;
    if (!in.word(packets))
        return false;
    int index = 0;
    for (unsigned k = 0; k < packets; ++k) {
        int skip = 0, count = 0;
        if (!in.byte(skip) || !in.byte(count))
            return false;
        // The skip counts from the end of the previous packet, not from entry 0. After a packet
        // that set entries 0 to 9, a skip of 5 goes on at entry 15.
        index += skip;
        // The count is one byte and cannot hold 256, so 0 stands for the full palette.
        if (count == 0)
            count = 256;
        // An overlong packet stops at entry 255; its remaining colours are not read.
        const int stored = std::max(0, std::min(count, 256 - index));
        for (int i = 0; i < stored; ++i) {
            for (int c = 0; c < 3; ++c) {
                int v = 0;
                if (!in.byte(v))
                    return false;
                canvas.palette[(index + i) * 3 + c] = static_cast<unsigned char>(v * scale);
            }
        }
        index += count;
    }    return true;
}

// Rebuilds every row from run-length packets, top to bottom. The sign of a packet's count means
// the opposite of what it means in the two delta decoders: here a negative count copies bytes and
// a positive one repeats a byte.
bool applyByteRun(flic::Canvas& canvas, ChunkReader& in)
{
    const int width = canvas.columns;
    // The whole picture is marked before the first write, so a later Black chunk clears it all
    // even when the data ends halfway.
    canvas.touch(0, canvas.rows);
    for (int y = 0; y < canvas.rows; ++y) {
        unsigned char* row = canvas.pixels + std::size_t(y) * std::size_t(width);
        int ignored = 0;
        // The row's leading byte is read only to step over it. The row ends when width pixels are
        // covered, whatever that byte says.
        if (!in.byte(ignored))
            return false;
        int x = 0;
        while (x < width) {
            int c = 0;
            if (!in.byte(c))
                return false;
            // The byte is taken as signed: 0xFB is -5 and copies the next five bytes, while 0x05
            // repeats the next byte five times.
            const int count = static_cast<signed char>(c);
            if (count < 0) {
                const int n = -count;
                const int kept = std::min(n, width - x);
                const int available = int(std::min<std::size_t>(std::size_t(kept), in.left()));
                std::memcpy(row + x, in.at(), std::size_t(available));
                // Steps over all n bytes although only those inside the row were copied; otherwise
                // the surplus would be read as the next row's packets.
                in.advance(std::size_t(n));
                if (available < kept)
                    return false;
                x += n;
            } else {
                int v = 0;
                if (!in.byte(v))
                    return false;
                std::memset(row + x, v, std::size_t(std::min(count, width - x)));
                // A count of 0 leaves x where it is but has used up two bytes, so the loop still
                // ends, at the latest when the data runs out.
                x += count;
            }
        }
    }    return true;
}

bool applyDeltaFli(flic::Canvas& canvas, ChunkReader& in)
{
    unsigned first = 0, lines = 0;
    if (!in.word(first) || !in.word(lines))
        return false;
    const int width = canvas.columns;
    for (unsigned line = 0; line < lines; ++line) {
        const std::int64_t y = std::int64_t(first) + line;
        if (y >= canvas.rows)
            return true;  // lines past the last row write nothing
        canvas.touch(int(y), int(y) + 1);
        unsigned char* row = canvas.pixels + std::size_t(y) * std::size_t(width);
        int packets = 0;
        if (!in.byte(packets))
            return false;
        int x = 0;
        for (int k = 0; k < packets; ++k) {
            int skip = 0, c = 0;
            if (!in.byte(skip) || !in.byte(c))
                return false;
            x += skip;
            // A negative size repeats one byte, others copy that many: 0xFD is -3 and writes the
            // next byte three times, 0x03 copies three bytes.
            const int size = static_cast<signed char>(c);
            const int n = size < 0 ? -size : size;
            // Becomes 0 once skips have carried x past the right edge. The packet writes nothing
            // then, but its bytes are still consumed so that the next one is read from the right
            // place.
            const int kept = std::max(0, std::min(n, width - x));
            if (size < 0) {
                int v = 0;
                if (!in.byte(v))
                    return false;
                if (kept > 0)
                    std::memset(row + x, v, std::size_t(kept));
            } else {
                const int available = int(std::min<std::size_t>(std::size_t(kept), in.left()));
                if (available > 0)
                    std::memcpy(row + x, in.at(), std::size_t(available));
                // Tested against n, not kept: literal bytes missing from the data count as a cut
                // chunk even where they would fall outside the row. The bytes that are there have
                // already been copied.
                if (in.left() < std::size_t(n))
                    return false;
                in.advance(std::size_t(n));
            }
            x += n;
        }
    }    return true;
}

// Works on 16-bit units: each line opens with one or more words, and packet counts are in pairs of
// pixels. y carries on from line to line, so skipped rows add up.
bool applyDeltaFlc(flic::Canvas& canvas, ChunkReader& in)
{
    unsigned lines = 0;
    if (!in.word(lines))
        return false;
    const int width = canvas.columns;
    std::int64_t y = 0;
    for (unsigned line = 0; line < lines; ++line) {
        unsigned word = 0;
        // The top two bits tell the words apart. Row skips and last-pixel words may come in any
        // number before the word with both bits clear, which is the packet count and ends the
        // loop.
        for (;;) {
            if (!in.word(word))
                return false;
            if ((word & 0xC000) == 0)
                break;
            if ((word & 0xC000) == 0xC000) {
                // For example 0xFFFE gives 0x10000 - 0xFFFE = 2 rows to skip.
                y += 0x10000 - word;  // -(word as a signed 16-bit number) rows
            } else if ((word & 0xC000) == 0x8000) {
                // A skip word may already have moved y below the picture, so the row is checked
                // here too. The low byte sets the row's last pixel, which pairs counted from the
                // left edge cannot reach alone when the width is odd.
                if (y < canvas.rows && width > 0) {
                    canvas.touch(int(y), int(y) + 1);
                    canvas.pixels[std::size_t(y) * std::size_t(width) + std::size_t(width - 1)] =
                        static_cast<unsigned char>(word & 0xFF);
                }
            } else {
                return false;  // 0x4000 words are not defined: damaged data
            }
        }
        if (y >= canvas.rows)
            return true;  // lines past the last row write nothing
        canvas.touch(int(y), int(y) + 1);
        unsigned char* row = canvas.pixels + std::size_t(y) * std::size_t(width);
        std::int64_t x = 0;
        for (unsigned k = 0; k < word; ++k) {
            int skip = 0, c = 0;
            if (!in.byte(skip) || !in.byte(c))
                return false;
            x += skip;
            const int count = static_cast<signed char>(c);
            if (count >= 0) {
                // The count is in pairs: 3 copies six bytes.
                const std::size_t bytes = std::size_t(count) * 2;
                if (in.left() < bytes)
                    return false;
                const std::int64_t kept = std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t(bytes), width - x));
                if (kept > 0)
                    std::memcpy(row + x, in.at(), std::size_t(kept));
                in.advance(bytes);
                x += std::int64_t(bytes);
            } else {
                int a = 0, b = 0;
                if (!in.byte(a) || !in.byte(b))
                    return false;
                // A negative count repeats the pair a, b: 0xFE is -2 and writes a b a b, four
                // pixels.
                const std::int64_t end = x + 2 * std::int64_t(-count);
                for (; x < end && x < width; x += 2) {
                    row[x] = static_cast<unsigned char>(a);
                    // On an odd width the last pair may straddle the right edge; its second pixel
                    // is dropped.
                    if (x + 1 < width)
                        row[x + 1] = static_cast<unsigned char>(b);
                }
                // The loop may stop early at the right edge, so x is set to the packet's full end,
                // from which the next skip counts.
                x = end;
            }
        }
        ++y;
    }    return true;
}

}  // namespace

namespace flic {

// Runs one chunk's payload, without its 6-byte header, through the decoder for its type. Whatever
// was decoded before the data ran out stays on the canvas. Unlisted types succeed and change
// nothing.
bool applyChunk(Canvas& canvas, int type, const unsigned char* data, std::size_t size)
{
    ChunkReader in(data, size);
    const std::size_t total = std::size_t(canvas.rows) * std::size_t(canvas.columns);
    switch (type) {
    case Color256: return applyColors(canvas, in, 1);
    case Color64: return applyColors(canvas, in, 4);
    case Black:
        // Clearing only the touched rows gives a black picture because the pixels start out zeroed
        // and each decoder calls touch before it writes. A new decoder that leaves out touch would
        // leave its rows standing here.
        if (canvas.dirtyFirst < canvas.dirtyEnd)
            std::memset(canvas.pixels + std::size_t(canvas.dirtyFirst) * std::size_t(canvas.columns), 0,
                        std::size_t(canvas.dirtyEnd - canvas.dirtyFirst) * std::size_t(canvas.columns));
        canvas.dirtyFirst = canvas.dirtyEnd = 0;
        return true;
    case ByteRun: return applyByteRun(canvas, in);
    case Copy:
        canvas.touch(0, canvas.rows);
        // Skipped for an empty chunk, whose data pointer may be null. Bytes beyond the picture's
        // size are ignored, while too few count as cut short.
        if (size > 0)
            std::memcpy(canvas.pixels, data, std::min(total, size));
        return size >= total;
    case DeltaFli: return applyDeltaFli(canvas, in);
    case DeltaFlc: return applyDeltaFlc(canvas, in);
    default: return true;
    }
}

}  // namespace flic

// ---- FlicFormatCodec

void FlicFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kFlicFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability FlicFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType FlicFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization FlicFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType FlicFormatCodec::getFormatFrameType() { return IndependentFrames; }
bool FlicFormatCodec::isFormatFeature(FormatFeature feature) const { return feature == HostFeature0; }

bool FlicFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier /*id*/,
                                          StringBuffer* /*name*/) const
{
    return false;
}

int FlicFormatCodec::getNumExtensions() const { return 2; }

void FlicFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    // Index 1 gives the second extension, all other values the first.
    Imgo::loadCodecText(index == 1 ? kSecondExtension : kExtension, text);
}

void FlicFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void FlicFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void FlicFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability FlicFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        unsigned char head[6];
        const int got = readSome(stream, 6, head);
        stream.close();
        const unsigned magic = le16(head + 4);
        return got == 6 && (magic == 0xAF11 || magic == 0xAF12) ? Decodable : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return NotThisFormat;
    }
}

bool FlicFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size /*size*/) const
{
    return model.bitsPerPixel() == DMA::Bits8;
}

namespace {

// Turns std::bad_alloc into the library's own exception, thrown as a pointer like the others, so
// callers need only one kind of handler.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Shared by both openImage overloads; the one without a finder passes null. The side-file
// correlations are gathered first and handed over to the new FlicReadFile, which owns them from
// then on.
Imgo::ReadImageFileInterface* openWithSideFiles(const FlicFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new FlicReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* FlicFormatCodec::openImage(const FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* FlicFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* FlicFormatCodec::writeImage() const { return nullptr; }

bool FlicFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "flc");
}

// ---- FlicReadFile

FlicReadFile::FlicReadFile(const FlicFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
    // Only the frame count is taken here. A file that fails to open or is shorter than its header
    // still gives an object, with a count of 0, since the exception ends here.
    try {
        FormatStreamIo stream;
        stream.openFile(file_, false);
        unsigned char header[kHeaderSize];
        if (stream.open(Imgo::DataStreamInterface::Read) && readSome(stream, kHeaderSize, header) == kHeaderSize)
            frames_ = int(le16(header + 6));
        stream.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

FlicReadFile::~FlicReadFile() = default;

const Imgo::ImageFormatCodec* FlicReadFile::formatCodec() const { return codec_; }
const FileSpecifier& FlicReadFile::fileSpecifier() const { return file_; }
int FlicReadFile::numClosureSetFiles() { return 1; }
FileSpecifier FlicReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int FlicReadFile::numFrames() { return frames_; }

Imgo::ReadImageFileFrameInterface* FlicReadFile::openFrame(int index)
{
    if (index != 0)
        return nullptr;
    try {
        // The frame gets a plain pointer to the correlations, which stay owned by this object, so
        // the pointer is valid only as long as the file object lives.
        auto frame = std::make_unique<FlicReadFileFrame>(file_, index, correlations_.get());
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        // The constructor records an oversized picture's dimensions but allocates no pixels, so
        // the refusal happens here; the unique_ptr frees the frame. The product is taken in 64
        // bits because two 16-bit sides can exceed an int.
        if (std::int64_t(rows) * columns > FlicReadFileFrame::kMaxPixels)
            return nullptr;
        return frame.release();
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- FlicReadFileFrame

FlicReadFileFrame::FlicReadFileFrame(const FileSpecifier& file, int index,
                                     CorrelationPropertySetIterator* correlations)
    : correlations_(correlations), index_(index)
{
    FormatStreamIo stream;
    stream.openFile(file, false);
    unsigned char header[kHeaderSize];
    if (!stream.open(Imgo::DataStreamInterface::Read) || readSome(stream, kHeaderSize, header) != kHeaderSize)
        return;
    columns_ = int(le16(header + 8));
    rows_ = int(le16(header + 10));
    if (std::int64_t(rows_) * columns_ > kMaxPixels)
        return;
    // The zero fill is more than a default: Black chunks clear only touched rows and rely on the
    // others being 0 already.
    pixels_.assign(std::size_t(rows_) * std::size_t(columns_), 0);
    // With no rows or no columns there is nothing to replay, and newRowIterator then reports 0
    // rows.
    if (pixels_.empty())
        return;
    const long long fileSize = stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    flic::Canvas canvas{rows_, columns_, pixels_.data(), palette_.data()};
    // The chunks are read in order, those of a frame chunk as the chunks after its
    // header; the replay stops where the frame after the wanted one begins. Each chunk
    // moves on by at least its header, so the file's size bounds the walk.
    long long position = kHeaderSize;
    // Starts at -1 so that the first frame chunk makes it 0. For index_ 0 the second frame chunk
    // makes it 1 and ends the replay.
    int frame = -1;
    std::vector<unsigned char> data;
    while (position + kChunkHeaderSize <= fileSize) {
        unsigned char chunk[kFrameHeaderSize];
        // Seeks to an absolute position for every chunk, so it does not matter where reading the
        // previous payload left the stream.
        if (stream.seek64(position, Imgo::SeekableDataStreamInterface::FromStart) != position ||
            readSome(stream, kChunkHeaderSize, chunk) != kChunkHeaderSize)
            break;
        const unsigned long long size = le32(chunk);
        const int type = int(le16(chunk + 4));
        if (type == kFrameChunk) {
            if (++frame > index_)
                break;
            // Steps over the frame header only, not the frame's whole size, so the nested chunks
            // come up next in this same loop.
            position += kFrameHeaderSize;
            continue;
        }
        // A size below the chunk's own header would move position too little, and a size of 0
        // would repeat the same chunk forever.
        if (size < kChunkHeaderSize)
            break;
        // The announced size is not allowed to drive the allocation: the payload is cut to what
        // the file still holds and to kMaxChunkBytes, which also keeps it within an int for
        // readSome. A chunk of size 1000 with 500 bytes left after its header gets 500, not 994,
        // and marks the frame damaged.
        const long long payload = std::min<long long>(
            {(long long)size - kChunkHeaderSize, fileSize - position - kChunkHeaderSize, kMaxChunkBytes});
        // Other types are not even read, so one that the file cuts short does not damage the
        // frame.
        if (type == Color256 || type == Color64 || type == Black || type == ByteRun || type == Copy ||
            type == DeltaFli || type == DeltaFlc) {
            data.resize(std::size_t(payload));
            const int got = readSome(stream, int(payload), data.data());
            // A chunk the file cuts short, or whose data ends before its pixels or colours
            // do, leaves the frame unfinished.
            if (payload < (long long)size - kChunkHeaderSize || got < payload ||
                !flic::applyChunk(canvas, type, data.data(), std::size_t(got)))
                damaged_ = true;
        }
        // Moves by the announced size rather than by the bytes decoded, so a decoder that stops
        // early or leaves padding does not shift the next chunk.
        position += (long long)size;
    }
    stream.close();
}

FlicReadFileFrame::~FlicReadFileFrame() = default;

bool FlicReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int FlicReadFileFrame::frameIndex() { return index_; }

void FlicReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType FlicReadFileFrame::dataModelType() { return DMA::Palette; }
DMA::BitsPerPixel FlicReadFileFrame::bitsPerPixel() { return DMA::Bits8; }
int FlicReadFileFrame::bitsUsedPerPixel() { return 8; }
DMA::DataType FlicReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields FlicReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation FlicReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int FlicReadFileFrame::numPaletteEntries() { return 256; }

void FlicReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // count is in entries of three bytes. More than 256 is cut to the palette's size; zero, a
    // negative count or a null buffer copies nothing.
    const int n = std::min(count, 256);
    if (rgb != nullptr && n > 0)
        std::memcpy(rgb, palette_.data(), std::size_t(n) * 3);
}

Imgo::RowIteratorInterface* FlicReadFileFrame::newRowIterator()
{
    // Damage found during the replay is reported only here, so a damaged frame still opens and
    // answers its size and palette.
    if (damaged_)
        throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                             Imgo::FormatCodecException::CorruptFile);
    // The iterator reads straight from pixels_, so the frame has to outlive it.
    return new FlicRowIterator(pixels_.data(), pixels_.empty() ? 0 : rows_, columns_);
}

bool FlicReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }
Imgo::FormatCodecPropertySetIterator* FlicReadFileFrame::newPropertySetIterator() { return new FlicPropertySetIterator; }
Imgo::FormatCodecPropertyInterface* FlicReadFileFrame::getProperty(const StringBuffer& /*name*/) { return nullptr; }

Imgo::FormatCodecPropertyInterface* FlicReadFileFrame::getProperty(
    Imgo::FormatCodecPropertyInterface::PropertyIdentifier /*id*/)
{
    return nullptr;
}

// ---- FlicRowIterator

FlicRowIterator::FlicRowIterator(const unsigned char* pixels, int rows, int columns)
    : pixels_(pixels), row_(pixels), rows_(rows), columns_(columns)
{
}

// One byte per pixel and no padding, so the column count is also the distance between rows.
int FlicRowIterator::bytesPerRow() { return columns_; }
int FlicRowIterator::numRows() { return rows_; }
int FlicRowIterator::numColumns() { return columns_; }

// Rewinds the pointer and the counter together; getRow copies from the one and checks its range
// with the other.
void FlicRowIterator::start()
{
    row_ = pixels_;
    current_ = 0;
}

void FlicRowIterator::getRow(Imgo::DataBuffer& row)
{
    // A shorter buffer gets the left part of the row, and in a longer one the rest is left
    // untouched. Past the last row nothing is copied.
    const int n = std::min(row.numBytes(), columns_);
    if (current_ < rows_ && row.data() != nullptr && n > 0)
        std::memcpy(row.data(), row_, std::size_t(n));
}

bool FlicRowIterator::nextRow()
{
    ++current_;
    // row_ stays on the last row once the rows run out, so it never points outside the pixels,
    // while current_ goes on counting and stops getRow. The result is true even then, so callers
    // must count rows with numRows.
    if (current_ < rows_)
        row_ += columns_;
    return true;
}

void FlicRowIterator::finish() {}
