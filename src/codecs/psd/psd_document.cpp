// PsdDocument: the walk over the document's sections and the reading of the composite
// image (raw, PackBits, and ZIP with or without prediction). Every length from the file
// is checked against the end of its section and of the file before it is followed or
// kept.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "codec/checked_sizes.h"
#include "codecs/psd/psd_codec.h"
#include "runtime/exceptions.h"

namespace {

using Origin = Imgo::SeekableDataStreamInterface;

// Reads through the stream, knowing its position and the file's size, so that every
// length can be checked before it is followed.
class Cursor {
public:
    // The cursor counts from 0 wherever the stream itself stands, so the first call on a new
    // cursor should be seek(); open() seeks to 26 and the composite readers to compositeStart_
    // before they read.
    Cursor(Imgo::SeekableDataStreamInterface& stream, std::uint64_t size) : stream_(stream), size_(size) {}

    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t left() const { return position_ < size_ ? size_ - position_ : 0; }

    // Moves the stream and then position_, so a failed seek leaves position_ at its old value. The
    // end of the file itself is a valid target. The second limit is there because seek64 takes a
    // signed offset.
    bool seek(std::uint64_t to)
    {
        if (to > size_ || to > std::uint64_t(std::numeric_limits<long long>::max()))
            return false;
        if (stream_.seek64(static_cast<long long>(to), Origin::FromStart) != static_cast<long long>(to))
            return false;
        position_ = to;
        return true;
    }
    // The test against left() comes first, which also keeps position_ + bytes from wrapping for a
    // huge length.
    bool skip(std::uint64_t bytes) { return bytes <= left() && seek(position_ + bytes); }

    // All or nothing for the caller: the stream may deliver fewer bytes than asked, so the loop
    // goes on until `bytes` have arrived. On failure position_ still counts what was read, so it
    // stays in step with the stream.
    bool read(std::uint64_t bytes, unsigned char* out)
    {
        while (bytes > 0) {
            // The stream's read takes an int, so a plane larger than 1 GiB is fetched in pieces
            // that fit one.
            const int ask = int(std::min<std::uint64_t>(bytes, 1u << 30));
            int got = 0;
            stream_.read(ask, out, got);
            if (got <= 0)
                return false;
            position_ += std::uint64_t(got);
            out += got;
            bytes -= std::uint64_t(got);
        }
        return true;
    }
    // Up to `bytes`; how many arrived.
    std::uint64_t readSome(std::uint64_t bytes, unsigned char* out)
    {
        std::uint64_t done = 0;
        while (done < bytes) {
            const int ask = int(std::min<std::uint64_t>(bytes - done, 1u << 30));
            int got = 0;
            stream_.read(ask, out + done, got);
            if (got <= 0)
                break;
            done += std::uint64_t(got);
        }
        position_ += done;
        return done;
    }
    // The integer readers below assemble big-endian values byte by byte, independent of the host's
    // order, and leave the argument untouched when the bytes are not there.
    bool u8(unsigned& v)
    {
        unsigned char b = 0;
        if (!read(1, &b))
            return false;
        v = b;
        return true;
    }
    bool u16(unsigned& v)
    {
        unsigned char b[2];
        if (!read(2, b))
            return false;
        v = unsigned(b[0]) << 8 | b[1];
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        unsigned char b[4];
        if (!read(4, b))
            return false;
        v = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        return true;
    }
    // Signed because layer and mask rectangles may lie above or left of the canvas: the bytes FF
    // FF FF F6 give -10.
    bool i32(std::int32_t& v)
    {
        std::uint32_t u = 0;
        if (!u32(u))
            return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    // Fills exactly four characters with no terminator, so tags have to be compared with memcmp
    // over 4 bytes and not as C strings.
    bool tag(char out[4]) { return read(4, reinterpret_cast<unsigned char*>(out)); }

private:
    Imgo::SeekableDataStreamInterface& stream_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

bool is8bim(const char t[4]) { return std::memcmp(t, "8BIM", 4) == 0; }

// Bytes of a vector that the document keeps, within the running total cap.
bool mayKeep(std::size_t& kept, std::uint64_t bytes)
{
    // `kept` stays at or below the cap, so the subtraction cannot wrap, whereas adding `bytes`
    // first could. A refusal leaves the total unchanged, so a smaller block that follows may still
    // fit.
    if (bytes > PsdDocument::kMaxKeptBytes - kept)
        return false;
    kept += std::size_t(bytes);
    return true;
}

}  // namespace

// The section walk; a friend of the document that fills it.
class PsdParser {
public:
    PsdParser(PsdDocument& document, Cursor& cursor) : doc_(document), in_(cursor) {}

    // The sections have no index and must be walked in file order, each starting where the last
    // one ended. When one of the first two fails, layerAndMask() is not reached and
    // compositeStart_ keeps the end of the file that open() gave it, so no composite is read.
    void parseAfterHeader()
    {
        if (!colourModeData() || !resources())
            return;
        layerAndMask();
    }

private:
    // Reads `bytes` into a kept vector, or skips them when the cap is reached.
    bool keep(std::uint64_t bytes, std::vector<unsigned char>& into)
    {
        // Checked before the resize, so a false length cannot cause an allocation larger than the
        // rest of the file.
        if (bytes > in_.left())
            return false;
        // Reaching the cap is not an error: the bytes are passed over, `into` stays empty and the
        // walk continues. A Resource or AdditionalBlock may therefore declare a length while its
        // data is empty.
        if (!mayKeep(kept_, bytes))
            return in_.skip(bytes);
        into.resize(std::size_t(bytes));
        return in_.read(bytes, into.data());
    }

    bool colourModeData()
    {
        std::uint32_t length = 0;
        return in_.u32(length) && keep(length, doc_.colourModeData_);
    }

    // u8 length and characters, padded to an even count with the length byte.
    bool pascalString(std::string& text, std::uint64_t end)
    {
        unsigned length = 0;
        if (!in_.u8(length))
            return false;
        // `padded` counts the bytes after the length byte. Length 0 gives 1, so an empty name
        // takes 2 bytes in all; length 3 gives 3, since 1 + 3 is already even; length 4 gives 5.
        const unsigned padded = (length + 1) % 2 == 1 ? length + 1 : length;
        if (in_.position() + padded > end)
            return false;
        text.resize(length);
        if (length > 0 && !in_.read(length, reinterpret_cast<unsigned char*>(text.data())))
            return false;
        return in_.skip(padded - length);
    }

    // A u32 count and that many UTF-16 characters, within the block.
    bool unicodeString(std::u16string& text, std::uint64_t end)
    {
        std::uint32_t count = 0;
        // The count is widened to 64 bits before doubling, as 0x80000000 * 2 would be 0 in 32
        // bits. Once it has passed, reserve() below is bounded by the size of the block.
        if (!in_.u32(count) || in_.position() > end || std::uint64_t(count) * 2 > end - in_.position())
            return false;
        text.clear();
        text.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            unsigned c = 0;
            if (!in_.u16(c))
                return false;
            text.push_back(static_cast<char16_t>(c));
        }
        return true;
    }

    // Walks the image resources. Only a section that runs past the file or a failed read of a
    // signature or of the length stops the parse; a damaged resource merely ends the loop, and the
    // final seek takes the walk to the next section.
    bool resources()
    {
        std::uint32_t length = 0;
        if (!in_.u32(length))
            return false;
        const std::uint64_t end = in_.position() + length;
        if (end > in_.size())
            return false;
        while (in_.position() + 4 <= end) {
            char signature[4];
            if (!in_.tag(signature))
                return false;
            if (!is8bim(signature)) {
                // Steps back over the four bytes that were not a signature, so that the position
                // again marks the end of the last resource understood.
                in_.seek(in_.position() - 4);
                break;
            }
            if (!resource(end))
                break;
        }
        // Whatever the walk met, the next section follows the declared length.
        return in_.seek(end);
    }

    // Reads one resource after its signature: id, name, size, then the data. Three ids are
    // interpreted into their own fields and do not appear in resources_; the others are kept as
    // raw bytes.
    bool resource(std::uint64_t sectionEnd)
    {
        unsigned id = 0;
        std::string name;
        std::uint32_t size = 0;
        if (!in_.u16(id) || !pascalString(name, sectionEnd) || !in_.u32(size))
            return false;
        // Data of odd size is followed by one pad byte that `size` does not count: 5 bytes of data
        // occupy 6. The sum is made in 64 bits so that a size of 0xFFFFFFFF does not wrap to 0.
        const std::uint64_t padded = std::uint64_t(size) + (size & 1u);
        const std::uint64_t start = in_.position();
        if (start > sectionEnd || padded > sectionEnd - start)
            return false;
        const std::uint64_t end = start + padded;
        switch (id) {
        // The interpreters get the end without the pad byte, so they cannot take padding for a
        // field.
        case 1005: resolution(start + size); break;
        case 1024: {
            unsigned target = 0;
            if (size >= 2 && in_.u16(target))
                doc_.targetLayer_ = int(target);
            break;
        }
        case 1057: versionInfo(start + size); break;
        default:
            // Resources past the limit are not an error; the seek at the end of the method passes
            // over them.
            if (doc_.resources_.size() < PsdDocument::kMaxResources) {
                PsdDocument::Resource kept;
                kept.id = int(id);
                kept.name = std::move(name);
                kept.size = size;
                if (!keep(size, kept.data))
                    return false;
                doc_.resources_.push_back(std::move(kept));
            }
            break;
        }
        // Goes to the declared end however much a case consumed, so a short, long or partly
        // understood resource does not shift the ones after it.
        return in_.seek(end);
    }

    void resolution(std::uint64_t end)
    {
        PsdDocument::Resolution r;
        unsigned hu = 0, wu = 0, vu = 0, heu = 0;
        // The 16 bytes are two groups of a u32 value and two u16 units (4 + 2 + 2 each). They are
        // collected in a local and stored at the end, so the document does not show a half-read
        // resolution.
        if (in_.position() + 16 > end || !in_.u32(r.horizontal) || !in_.u16(hu) || !in_.u16(wu) ||
            !in_.u32(r.vertical) || !in_.u16(vu) || !in_.u16(heu))
            return;
        r.horizontalUnit = std::uint16_t(hu);
        r.widthUnit = std::uint16_t(wu);
        r.verticalUnit = std::uint16_t(vu);
        r.heightUnit = std::uint16_t(heu);
        r.present = true;
        doc_.resolution_ = r;
    }

    void versionInfo(std::uint64_t end)
    {
        PsdDocument::VersionInfo v;
        unsigned flag = 0;
        // The fixed part is 5 bytes, a u32 and one byte. The two strings that follow vary in
        // length and check themselves against `end`, and the last u32 needs its own check because
        // its place depends on them.
        if (in_.position() + 5 > end || !in_.u32(v.version) || !in_.u8(flag))
            return;
        v.flag = flag == '1';
        if (!unicodeString(v.writer, end) || !unicodeString(v.reader, end))
            return;
        if (in_.position() + 4 > end || !in_.u32(v.fileVersion))
            return;
        v.present = true;
        doc_.versionInfo_ = std::move(v);
    }

    // Returns nothing because a failure here does not make the document unusable: the layers may
    // be missing or incomplete, but once the length has been read the composite can still be
    // found.
    void layerAndMask()
    {
        std::uint32_t length = 0;
        if (!in_.u32(length))
            return;
        // The length does not include its own four bytes. With the field at offset 1000 and a
        // length of 500, the section covers 1004 to 1503 and the composite starts at 1504.
        const std::uint64_t end = in_.position() + length;
        // The composite follows the section's declared length, whatever is inside.
        doc_.compositeStart_ = end;
        // compositeStart_ has been set by now and may lie past the end of the file; in that case
        // the seek in readCompositeImage() fails, as does the one in compositeCapacity().
        if (length == 0 || end > in_.size())
            return;
        std::uint32_t infoLength = 0;
        if (!in_.u32(infoLength))
            return;
        const std::uint64_t infoEnd = in_.position() + infoLength;
        if (infoEnd > end)
            return;
        if (infoLength > 0 && !layerInfo(infoEnd, doc_.layers_))
            return;
        // layerInfo() stops after the records, so this seek is what passes over the channel data
        // and any padding up to the global mask.
        if (!in_.seek(infoEnd))
            return;
        std::uint32_t maskLength = 0;
        if (in_.position() + 4 > end || !in_.u32(maskLength))
            return;
        if (maskLength > end - in_.position())
            return;
        if (maskLength <= length) {
            if (!keep(maskLength, doc_.globalMask_))
                return;
        } else if (!in_.skip(maskLength)) {
            return;
        }
        // Passing a block list and no layer selects the document mode of additionalBlocks():
        // blocks are stored, and Lr16 or Lr32 may supply the layers.
        additionalBlocks(end, &doc_.blocks_, nullptr);
    }

    // Layer count and records, then the channel data skipped.
    bool layerInfo(std::uint64_t end, std::vector<PsdDocument::LayerRecord>& layers)
    {
        unsigned word = 0;
        if (!in_.u16(word))
            return false;
        // The count is a signed 16-bit value and its sign is not part of the number of records:
        // 0xFFFD reads as -3 and means three layers here. Widening to int first keeps the negation
        // of -32768 in range.
        int count = static_cast<std::int16_t>(word);
        if (count < 0)
            count = -count;
        // A record takes at least 30 bytes: no more can be in the section.
        if (std::uint64_t(count) * 30 > end - std::min(end, in_.position()))
            return false;
        // Records are appended as they are read, so when one fails the list keeps those before it,
        // and the channel data range below is not updated.
        layers.clear();
        layers.reserve(std::size_t(count));
        std::uint64_t channelBytes = 0;
        for (int i = 0; i < count; ++i) {
            PsdDocument::LayerRecord record;
            if (!layerRecord(record, end))
                return false;
            for (const PsdDocument::Channel& c : record.channels)
                channelBytes += c.length;
            layers.push_back(std::move(record));
        }
        // The pixel data of all layers follows the last record, in one piece. Its size is the sum
        // of the channel lengths gathered above, which is why the range can be set only after the
        // loop.
        doc_.channelDataStart_ = in_.position();
        doc_.channelDataEnd_ = in_.position() + channelBytes;
        return true;
    }

    bool layerRecord(PsdDocument::LayerRecord& r, std::uint64_t end)
    {
        unsigned channels = 0;
        if (!in_.i32(r.top) || !in_.i32(r.left) || !in_.i32(r.bottom) || !in_.i32(r.right) || !in_.u16(channels))
            return false;
        // A channel entry is 6 bytes, a u16 id and a u32 length. 100 channels need 600 bytes, and
        // a record with fewer left in its section is refused before the vector is resized. The
        // min() keeps the subtraction from wrapping when the position is past `end`.
        if (std::uint64_t(channels) * 6 > end - std::min(end, in_.position()))
            return false;
        r.channels.resize(channels);
        for (PsdDocument::Channel& c : r.channels) {
            unsigned id = 0;
            if (!in_.u16(id) || !in_.u32(c.length))
                return false;
            // Ids are signed: 0xFFFF is stored as -1, not as 65535.
            c.id = static_cast<std::int16_t>(id);
        }
        char signature[4];
        if (!in_.tag(signature))
            return false;
        if (is8bim(signature) && !in_.tag(r.blendKey))
            return false;
        unsigned opacity = 0, clipping = 0, flags = 0, filler = 0;
        std::uint32_t extra = 0;
        if (!in_.u8(opacity) || !in_.u8(clipping) || !in_.u8(flags) || !in_.u8(filler) || !in_.u32(extra))
            return false;
        r.opacity = static_cast<unsigned char>(opacity);
        r.clipping = static_cast<unsigned char>(clipping);
        r.flags = static_cast<unsigned char>(flags);
        // `extra` covers everything from here to the end of the record. Each part below is held to
        // extraEnd, so that one layer cannot read into the next.
        const std::uint64_t extraEnd = in_.position() + extra;
        if (extraEnd > end)
            return false;
        // Mask data, blending ranges, name, then additional blocks to the record's end.
        std::uint32_t maskLength = 0;
        if (!in_.u32(maskLength) || maskLength > extraEnd - std::min(extraEnd, in_.position()))
            return false;
        const std::uint64_t maskEnd = in_.position() + maskLength;
        // 18 bytes are four i32 edges, a colour and a flags byte. Shorter mask data, including the
        // usual length of 0, leaves hasMask as it was; in longer data the rest is passed over by
        // the seek to maskEnd.
        if (maskLength >= 18) {
            unsigned colour = 0, maskFlags = 0;
            if (!in_.i32(r.maskTop) || !in_.i32(r.maskLeft) || !in_.i32(r.maskBottom) || !in_.i32(r.maskRight) ||
                !in_.u8(colour) || !in_.u8(maskFlags))
                return false;
            r.maskColour = static_cast<unsigned char>(colour);
            r.maskFlags = static_cast<unsigned char>(maskFlags);
            r.hasMask = true;
        }
        std::uint32_t rangesLength = 0;
        if (!in_.seek(maskEnd) || !in_.u32(rangesLength) ||
            rangesLength > extraEnd - std::min(extraEnd, in_.position()) || !in_.skip(rangesLength))
            return false;
        if (!pascalStringPadded4(r.name, extraEnd))
            return false;
        additionalBlocks(extraEnd, nullptr, &r);
        // The next record starts at extraEnd even if the blocks stopped early, so an unknown or
        // broken block costs this layer its remaining blocks and not the whole list.
        return in_.seek(extraEnd);
    }

    // The layer name: u8 length and characters, padded to a multiple of 4 bytes.
    bool pascalStringPadded4(std::string& text, std::uint64_t end)
    {
        unsigned length = 0;
        if (!in_.u8(length))
            return false;
        // `total` includes the length byte. For a name of 5 characters it is (5 + 4) / 4 * 4 = 8,
        // so 7 bytes follow the length byte: 5 characters and 2 of padding.
        const unsigned total = (length + 1 + 3) / 4 * 4;
        if (in_.position() + total - 1 > end)
            return false;
        text.resize(length);
        if (length > 0 && !in_.read(length, reinterpret_cast<unsigned char*>(text.data())))
            return false;
        return in_.skip(total - 1 - length);
    }

    // "8BIM" (or "8B64") blocks to `end`: kept in `blocks`, or interpreted for `layer`.
    void additionalBlocks(std::uint64_t end, std::vector<PsdDocument::AdditionalBlock>* blocks,
                          PsdDocument::LayerRecord* layer)
    {
        // 12 bytes are the smallest block: signature, key and length, 4 each. Fewer than that
        // before `end` are taken as padding.
        while (in_.position() + 12 <= end) {
            char signature[4];
            PsdDocument::AdditionalBlock block;
            if (!in_.tag(signature))
                return;
            if (!is8bim(signature) && std::memcmp(signature, "8B64", 4) != 0) {
                in_.seek(in_.position() - 4);
                return;
            }
            if (!in_.tag(block.key) || !in_.u32(block.length))
                return;
            // Two lengths are in play: block.length is the declared one and bounds the data, while
            // `length` is the distance to the next block. For document blocks at depth 16 it is
            // rounded up to a multiple of 4, so 10 bytes of data advance by 12.
            std::uint64_t length = block.length;
            if (blocks != nullptr && doc_.header_.depth == 16)
                length = (length + 3) / 4 * 4;
            const std::uint64_t start = in_.position();
            // The loop condition has ensured that start is not past `end`, so the subtraction
            // cannot wrap. An overlong block ends the walk in both modes, but the document's
            // status reports it only for its own blocks.
            if (length > end - start) {
                if (blocks != nullptr)
                    doc_.status_ = PsdDocument::AdditionalBlockFailed;
                return;
            }
            if (layer != nullptr) {
                layerBlock(*layer, block, start + block.length);
            } else if (std::memcmp(block.key, "Lr16", 4) == 0 || std::memcmp(block.key, "Lr32", 4) == 0) {
                // Layers from the ordinary layer section take precedence; these blocks are used
                // when that section gave none. The result is not checked, since the seek below
                // continues at the next block either way.
                if (doc_.layers_.empty())
                    layerInfo(start + length, doc_.layers_);
            } else if (blocks->size() < PsdDocument::kMaxBlocks) {
                // A false here means that the bytes could not be read. A block over the memory cap
                // comes back as true with empty data and is still listed.
                if (!keep(block.length, block.data)) {
                    doc_.status_ = PsdDocument::AdditionalBlockFailed;
                    return;
                }
                blocks->push_back(std::move(block));
            }
            if (!in_.seek(start + length))
                return;
        }
    }

    void layerBlock(PsdDocument::LayerRecord& layer, const PsdDocument::AdditionalBlock& block, std::uint64_t end)
    {
        // The block holds a type in its first 4 bytes and, from 12 bytes up, a signature and a
        // blend key. That key replaces the one from the layer record, so the block has to be
        // handled after the record's fixed fields.
        if (std::memcmp(block.key, "lsct", 4) == 0 || std::memcmp(block.key, "lsdk", 4) == 0) {
            std::uint32_t type = 0;
            if (block.length >= 4 && in_.u32(type))
                layer.sectionType = type;
            char signature[4];
            if (block.length >= 12 && in_.tag(signature) && is8bim(signature))
                in_.tag(layer.blendKey);
        } else if (std::memcmp(block.key, "lyid", 4) == 0) {
            std::uint32_t id = 0;
            if (block.length >= 4 && in_.u32(id))
                layer.layerId = id;
        } else if (std::memcmp(block.key, "luni", 4) == 0) {
            std::u16string name;
            // Parsed into a local first, so a string that overruns the block leaves the layer
            // without a partial name.
            if (unicodeString(name, end))
                layer.unicodeName = std::move(name);
        }
    }

    PsdDocument& doc_;
    Cursor& in_;
    std::size_t kept_ = 0;
};

// ---- PsdDocument

PsdDocument::~PsdDocument()
{
    if (stream_ != nullptr) {
        try {
            // An exception leaving a destructor would end the program, so one from close() is
            // caught here. IMGOException is thrown by pointer, which makes the catcher responsible
            // for deleting it, as in the other handlers of this file.
            stream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

// Reads the fixed 26 bytes from the stream's current position, which must be the start of the
// file. `status` tells a file of another kind or version (WrongSignature) from one that is too
// short or has unsupported values (NotReadable).
bool PsdDocument::readHeader(Imgo::SeekableDataStreamInterface& stream, Header& header, Status& status)
{
    unsigned char b[26];
    int done = 0;
    while (done < 26) {
        int got = 0;
        stream.read(26 - done, b + done, got);
        if (got <= 0) {
            status = NotReadable;
            return false;
        }
        done += got;
    }
    const auto be16 = [&](int at) { return std::uint16_t(b[at] << 8 | b[at + 1]); };
    const auto be32 = [&](int at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               b[at + 3];
    };
    header.version = be16(4);
    header.channels = be16(12);
    header.rows = be32(14);
    header.columns = be32(18);
    header.depth = be16(22);
    header.colourMode = be16(24);
    // The signature is judged before the other fields, as their values mean nothing in a file of
    // another format.
    if (std::memcmp(b, "8BPS", 4) != 0 || header.version != 1) {
        status = WrongSignature;
        return false;
    }
    const bool depthKnown = header.depth == 1 || header.depth == 8 || header.depth == 16;
    // Sizes past the common cap (far beyond the format's own 30,000) are not read.
    const bool sized = Imgo::CheckedSizes::validDimension(header.rows) &&
                       Imgo::CheckedSizes::validDimension(header.columns);
    // The limit of four channels matches readCompositeImage(), which takes at most four planes. A
    // file with more is refused here.
    if (header.channels < 1 || header.channels > 4 || !depthKnown || !sized) {
        status = NotReadable;
        return false;
    }
    status = Open;
    return true;
}

// Returns a document that the caller owns, or null when the file cannot be opened or its header is
// refused. Damage after the header does not lead to null: the parser keeps what it had read up to
// there.
PsdDocument* PsdDocument::open(const Imgo::FileSpecifier& file)
{
    try {
        std::unique_ptr<PsdDocument> doc(new PsdDocument);
        doc->stream_ = std::make_unique<FormatStreamIo>();
        doc->stream_->openFile(file, false);
        if (!doc->stream_->open(Imgo::DataStreamInterface::Read))
            return nullptr;
        // The size comes from seeking to the end, and the stream must then go back to the start
        // because readHeader() does not seek.
        const long long size = doc->stream_->seek64(0, Origin::FromEnd);
        if (size < 26 || doc->stream_->seek64(0, Origin::FromStart) != 0)
            return nullptr;
        doc->fileSize_ = std::uint64_t(size);
        if (!readHeader(*doc->stream_, doc->header_, doc->status_))
            return nullptr;
        Cursor cursor(*doc->stream_, doc->fileSize_);
        // The stream is already at 26 after the header, but the new cursor still counts from 0.
        // The seek brings the two together before lengths are checked against position_.
        cursor.seek(26);
        // Without a layer section length the composite cannot be found.
        doc->compositeStart_ = doc->fileSize_;
        PsdParser(*doc, cursor).parseAfterHeader();
        return doc.release();
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const PsdDocument::LayerRecord* PsdDocument::layer(int index) const
{
    if (index < 0 || index >= layerCount())
        return nullptr;
    // Points into layers_, so it is valid for as long as the document lives.
    return &layers_[std::size_t(index)];
}

double PsdDocument::horizontalResolution() const
{
    // The stored value is 16.16 fixed point: 4718592 / 65536 = 72. The unit fields are not
    // applied, and 0 means that the file gave no resolution.
    return resolution_.present ? resolution_.horizontal / 65536.0 : 0.0;
}

double PsdDocument::verticalResolution() const
{
    return resolution_.present ? resolution_.vertical / 65536.0 : 0.0;
}

std::uint64_t PsdDocument::planeRowBytes() const
{
    // Rows are padded to whole bytes. Ten columns at depth 1 take (10 + 7) / 8 = 2 bytes; at depth
    // 16 they take 20.
    return (std::uint64_t(header_.columns) * header_.depth + 7) / 8;
}

std::uint64_t PsdDocument::planeBytes() const
{
    std::uint64_t bytes = 0;
    // 0 stands for an overflow as well as for an empty image. readCompositeImage() refuses both
    // with one test.
    return __builtin_mul_overflow(planeRowBytes(), std::uint64_t(header_.rows), &bytes) ? 0 : bytes;
}

namespace psd {

// Expands runs until the output is full or the input holds no further whole run, and moves `in`
// and `out` to where it stopped. True therefore does not mean that the output is full: the caller
// compares `out` and supplies more input. False means that a run would pass outEnd.
bool expandPackBits(const unsigned char*& in, const unsigned char* inEnd, unsigned char*& out,
                    unsigned char* outEnd)
{
    const unsigned char* p = in;
    unsigned char* o = out;
    while (o < outEnd && p < inEnd) {
        const unsigned n = *p;
        if (n < 128) {
            // Control bytes 0 to 127 announce n + 1 literal bytes: 2 is followed by 3 bytes to
            // copy. Nothing is consumed if they have not all arrived, so the run can be retried
            // whole after a refill.
            const std::size_t count = n + 1u;
            if (std::size_t(inEnd - p) < count + 1)
                break;
            if (std::size_t(outEnd - o) < count) {
                in = p;
                out = o;
                return false;
            }
            std::memcpy(o, p + 1, count);
            o += count;
            p += count + 1;
        } else if (n > 128) {
            // Control bytes 129 to 255 repeat the next byte 257 - n times: 254 gives 3 copies, 129
            // gives 128.
            const std::size_t count = 257u - n;
            if (inEnd - p < 2)
                break;
            if (std::size_t(outEnd - o) < count) {
                in = p;
                out = o;
                return false;
            }
            std::memset(o, p[1], count);
            o += count;
            p += 2;
        } else {
            // 128 is a no-op in PackBits and takes just its own byte.
            ++p;
        }
    }
    in = p;
    out = o;
    return true;
}

}  // namespace psd

namespace {

// The compressed data through a window that always holds a whole PackBits run while
// the file has one.
class Window {
public:
    explicit Window(Cursor& in) : in_(in), buffer_(kSize) {}

    const unsigned char* begin() const { return buffer_.data() + at_; }
    const unsigned char* end() const { return buffer_.data() + filled_; }
    // `p` must come from begin() of the current fill. A refill moves the bytes, so older pointers
    // then refer to other data.
    void consumedTo(const unsigned char* p) { at_ = std::size_t(p - buffer_.data()); }

    // Keeps the unread tail and reads more; false when nothing more came.
    bool refill()
    {
        if (eof_)
            return false;
        // What remains is at most the start of one run, under 129 bytes, so there is room for new
        // data behind it. memmove is needed because the two ranges may overlap.
        const std::size_t tail = filled_ - at_;
        std::memmove(buffer_.data(), buffer_.data() + at_, tail);
        at_ = 0;
        filled_ = tail;
        const std::uint64_t got = in_.readSome(kSize - tail, buffer_.data() + tail);
        filled_ += std::size_t(got);
        if (got == 0)
            eof_ = true;
        return got > 0;
    }

private:
    static constexpr std::size_t kSize = 1 << 16;
    Cursor& in_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    bool eof_ = false;
};

bool readPackBits(Cursor& in, unsigned char* out, std::uint64_t planeBytes, int planes)
{
    // One window serves all planes, because what it read past the end of one channel is the start
    // of the next.
    Window window(in);
    for (int k = 0; k < planes; ++k) {
        unsigned char* o = out + std::uint64_t(k) * planeBytes;
        unsigned char* const planeEnd = o + planeBytes;
        while (o < planeEnd) {
            const unsigned char* p = window.begin();
            // A run past the plane's end is corrupt data, not more pixels.
            if (!psd::expandPackBits(p, window.end(), o, planeEnd))
                return false;
            window.consumedTo(p);
            if (o < planeEnd && !window.refill())
                return false;
        }
    }
    return true;
}

// One zlib stream of the channels in order, or one per channel back to back.
bool readZip(Cursor& in, unsigned char* out, std::uint64_t total)
{
    // The zeroed struct matters: inflateInit reads the allocator pointers and the input fields,
    // and null allocators select zlib's own.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<unsigned char> input(1 << 16);
    std::uint64_t produced = 0;
    bool ok = true;
    bool ended = false;
    while (produced < total) {
        if (z.avail_in == 0) {
            const std::uint64_t got = in.readSome(input.size(), input.data());
            if (got == 0) {
                ok = false;
                break;
            }
            z.next_in = input.data();
            z.avail_in = uInt(got);
        }
        // The previous stream ended before all planes were filled, so the next one starts right
        // behind it. inflateReset leaves next_in and avail_in alone, and the input already
        // buffered is carried over.
        if (ended) {
            if (inflateReset(&z) != Z_OK) {
                ok = false;
                break;
            }
            ended = false;
        }
        // avail_out is a 32-bit count and the total may exceed it, so the output is offered in
        // pieces of at most 1 GiB.
        const std::uint64_t room = std::min<std::uint64_t>(total - produced, 1u << 30);
        z.next_out = out + produced;
        z.avail_out = uInt(room);
        const int result = inflate(&z, Z_SYNC_FLUSH);
        produced += room - z.avail_out;
        if (result == Z_STREAM_END) {
            ended = true;
        } else if (result != Z_OK) {
            // Errors leave by break and not by return, so that inflateEnd() below releases zlib's
            // state.
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    return ok && produced == total;
}

// Undoes the prediction: each sample of a row holds its difference to the one before.
void unpredict(unsigned char* plane, std::uint64_t rows, std::uint64_t rowBytes, int depth)
{
    for (std::uint64_t r = 0; r < rows; ++r) {
        unsigned char* p = plane + r * rowBytes;
        if (depth == 8) {
            // Sums wrap modulo 256: stored bytes 10, 5, 255 become 10, 15, 14. Each row starts
            // afresh with an absolute first sample.
            for (std::uint64_t i = 1; i < rowBytes; ++i)
                p[i] = static_cast<unsigned char>(p[i] + p[i - 1]);
        } else if (depth == 16) {
            // 16-bit samples are big-endian and must be summed as whole values, as a carry from
            // the low byte has to reach the high one: 0x00FF followed by a difference of 1 gives
            // 0x0100. They are written back big-endian.
            unsigned previous = unsigned(p[0]) << 8 | p[1];
            for (std::uint64_t i = 2; i + 1 < rowBytes; i += 2) {
                previous = (previous + (unsigned(p[i]) << 8 | p[i + 1])) & 0xFFFFu;
                p[i] = static_cast<unsigned char>(previous >> 8);
                p[i + 1] = static_cast<unsigned char>(previous);
            }
        }
    }
}

}  // namespace

// Fills `planes` with planeCount planes of planeBytes() each, one after another; the caller must
// have allocated that much, since no size is passed. After a false return the buffer may be partly
// written.
bool PsdDocument::readCompositeImage(unsigned char* planes, int planeCount)
{
    if (stream_ == nullptr || planes == nullptr || planeCount < 1 || planeCount > 4)
        return false;
    const std::uint64_t plane = planeBytes();
    if (plane == 0)
        return false;
    // The file may have fewer channels than the caller asks for, or more. Extra channels are left
    // unread, and missing planes are filled at the end.
    const int stored = std::min<int>(planeCount, header_.channels);
    try {
        Cursor in(*stream_, fileSize_);
        unsigned compression = 0;
        if (!in.seek(compositeStart_) || !in.u16(compression))
            return false;
        bool ok = false;
        switch (compression) {
        case Raw: ok = in.read(plane * std::uint64_t(stored), planes); break;
        case PackBits:
            // The table of packed row lengths has a u16 for each row of every channel in the file,
            // including channels not read here. It is skipped because the runs are followed
            // without it.
            ok = in.skip(std::uint64_t(header_.rows) * header_.channels * 2) &&
                 readPackBits(in, planes, plane, stored);
            break;
        case Zip:
        case ZipPredicted:
            ok = readZip(in, planes, plane * std::uint64_t(stored));
            if (ok && compression == ZipPredicted) {
                // The prediction is undone after inflating is complete, plane by plane, because it
                // runs along rows and does not depend on how the data was split into streams.
                for (int k = 0; k < stored; ++k)
                    unpredict(planes + std::uint64_t(k) * plane, header_.rows, planeRowBytes(), header_.depth);
            }
            break;
        default: return false;
        }
        if (!ok)
            return false;
        // With 3 stored channels and 4 planes asked for, the fourth becomes 0xFF throughout.
        if (stored < planeCount)
            std::memset(planes + plane * std::uint64_t(stored), 0xFF, plane * std::uint64_t(planeCount - stored));
        return true;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// An upper bound on the bytes that the composite data in the file could expand to, found without
// decoding. It lets a caller compare the size claimed by the header with what the file can supply;
// 0 means no readable composite.
std::uint64_t PsdDocument::compositeCapacity()
{
    if (stream_ == nullptr)
        return 0;
    try {
        Cursor in(*stream_, fileSize_);
        unsigned compression = 0;
        if (!in.seek(compositeStart_) || !in.u16(compression))
            return 0;
        const std::uint64_t left = in.left();
        switch (compression) {
        case Raw: return left;
        case PackBits: {
            const std::uint64_t table = std::uint64_t(header_.rows) * header_.channels * 2;
            // Two packed bytes give at most 128 bytes. With 1000 bytes after the table the bound
            // is 500 * 128 + 128 = 64128, the last 128 covering the remainder of the division.
            return left > table ? (left - table) / 2 * 128 + 128 : 0;
        }
        case Zip:
        // Deflate cannot expand by more than about 1032 to 1. Below 2^50 the product stays within
        // 64 bits; above it the largest value stands for no limit.
        case ZipPredicted: return left < (std::uint64_t(1) << 50) ? left * 1032 + 4096 : std::uint64_t(-1);
        default: return 0;
        }
    } catch (Imgo::IMGOException* e) {
        delete e;
        return 0;
    }
}
