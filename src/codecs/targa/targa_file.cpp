// Targa header, footer and colour-map parsing and the row decoders.
#include "codecs/targa/targa_file.h"

#include <algorithm>
#include <cstring>

#include "image/image_exceptions.h"

namespace targa {

namespace {

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: p[3] << 24 on a promoted int would reach the sign bit
// once the byte is 0x80 or more.
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Reads exactly size bytes at offset; false on a short read.
bool readAt(Imgo::SeekableDataStreamInterface* stream, long long offset, int origin, unsigned char* out, int size)
{
    if (stream->seek64(offset, origin) < 0)
        return false;
    // One read may deliver less than asked, so the loop goes on from done until size bytes are in.
    // After a short read, out may already hold part of the data.
    int done = 0;
    while (done < size) {
        int got = 0;
        stream->read(size - done, out + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

}  // namespace

// Declared noreturn, so the call below must not come back: nextByte() and decodeRow() go straight
// on to buffer_ after it.
void throwTruncated()
{
    Imgo::throwConstructionException("Image::Image", Imgo::ImageConstructionException::StorageUnavailable);
}

Header Header::parse(const unsigned char* b)
{
    Header h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.firstEntry = u16(b + 3);
    h.colorMapLength = u16(b + 5);
    h.colorMapEntryBits = b[7];
    h.width = u16(b + 12);
    h.height = u16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

// The reverse of parse(), low byte first. b needs room for kHeaderSize bytes. Bytes 8 to 11 have
// no field in Header and go out as zero, whatever a parsed file held there.
void Header::store(unsigned char* b) const
{
    std::memset(b, 0, kHeaderSize);
    b[0] = idLength;
    b[1] = colorMapType;
    b[2] = imageType;
    b[3] = static_cast<unsigned char>(firstEntry);
    b[4] = static_cast<unsigned char>(firstEntry >> 8);
    b[5] = static_cast<unsigned char>(colorMapLength);
    b[6] = static_cast<unsigned char>(colorMapLength >> 8);
    b[7] = colorMapEntryBits;
    b[12] = static_cast<unsigned char>(width);
    b[13] = static_cast<unsigned char>(width >> 8);
    b[14] = static_cast<unsigned char>(height);
    b[15] = static_cast<unsigned char>(height >> 8);
    b[16] = depth;
    b[17] = descriptor;
}

// The signature follows eight bytes of offsets. Comparing 16 bytes leaves out the constant's
// terminating zero and the footer's last two bytes.
bool isFooter(const unsigned char* footer)
{
    return footer != nullptr && std::memcmp(footer + 8, kFooterSignature, 16) == 0;
}

// A footer settles the format, so the checks that can answer 2 run just without one; with it, an
// unusual header drops to 1 at worst. Type 10 has base type 2: with an otherwise sane header and
// no footer, depth 24 gives 0 and depth 8 gives 2.
int recognize(const unsigned char* headerBytes, const unsigned char* footer)
{
    const Header h = Header::parse(headerBytes);
    const int bytesPerPixel = (h.depth == 15 ? 16 : h.depth) / 8;
    int type = h.baseType();
    if (!isFooter(footer)) {
        // Interleaved rows are recognised but not decoded; only an otherwise sane header
        // says so, or any text whose 18th byte has a high bit would pass for Targa.
        const bool sane = h.colorMapType < 2 && h.width != 0 && h.height != 0 && bytesPerPixel >= 1 &&
                          bytesPerPixel <= 4 && h.colorMapEntryBits % 8 == 0;
        if (!sane)
            return 2;
        if ((h.descriptor & 0xC0) != 0)
            return 1;
        if (type == 1 || type == 3) {
            if (bytesPerPixel != 1)
                return 2;
        } else if (type == 2) {
            if (bytesPerPixel <= 1)
                return 2;
        } else {
            return 2;
        }
    }
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return 1;
    if (type == 1)
        return h.colorMapLength >= 1 && h.colorMapLength <= 256 ? 0 : 1;
    return type == 2 || type == 3 ? 0 : 1;
}

// valid stays false until the last step, so an early return leaves a description that
// rowsDecodable() refuses. The stream pointer is kept for RowDecoder, so the stream must live as
// long as rows are read.
bool FileDescription::read(Imgo::SeekableDataStreamInterface* input)
{
    stream = input;
    valid = false;
    unsigned char bytes[kHeaderSize];
    if (!readAt(stream, 0, Imgo::SeekableDataStreamInterface::FromStart, bytes, kHeaderSize))
        return false;
    header = Header::parse(bytes);
    pixelOffset = header.pixelOffset();
    unsigned char footer[kFooterSize];
    hasExtension = false;
    attributesType = 0;
    // Footer and extension are optional: a failure here is no error and leaves hasExtension false.
    // The footer's first four bytes give the extension's offset, zero meaning none, and the
    // attributes type is the last of its 495 bytes.
    if (readAt(stream, -kFooterSize, Imgo::SeekableDataStreamInterface::FromEnd, footer, kFooterSize) &&
        isFooter(footer) && u32(footer) > 0) {
        unsigned char extension[kExtensionSize];
        if (readAt(stream, u32(footer), Imgo::SeekableDataStreamInterface::FromStart, extension, kExtensionSize)) {
            hasExtension = true;
            attributesType = extension[494];
        }
    }
    const Header& h = header;
    if (h.width == 0 || h.height == 0)
        return false;
    const int depth = h.depth == 15 ? 16 : h.depth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return false;
    storedRowBytes = std::uint32_t(h.width) * std::uint32_t(depth / 8);
    const int type = h.baseType();
    paletteEntries = 0;
    bool mapAlpha = false;
    palette.fill(0);
    paletteAlphas.fill(255);
    if (type == 1) {
        const int entryBits = h.colorMapEntryBits;
        if (h.colorMapLength == 0 || (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32))
            return false;
        const int entryBytes = (entryBits + 7) / 8;
        // Rows are delivered as one-byte indexes, so at most 256 entries are kept. pixelOffset
        // still counts the whole map: 300 entries of 24 bits and no id put the pixels at 18 + 900
        // = 918, while 768 bytes are read here.
        paletteEntries = std::min<int>(h.colorMapLength, 256);
        std::vector<unsigned char> map(std::size_t(paletteEntries) * entryBytes);
        if (!readAt(stream, kHeaderSize + h.idLength, Imgo::SeekableDataStreamInterface::FromStart, map.data(),
                    int(map.size())))
            return false;
        for (int i = 0; i < paletteEntries; ++i) {
            const unsigned char* e = map.data() + std::size_t(i) * entryBytes;
            unsigned char* rgb = palette.data() + i * 3;
            // Two-byte entries pack five bits a channel, red highest: 0x7C00 splits into 31, 0, 0
            // and becomes 255, 0, 0. Longer entries are stored blue first, hence the swap; a
            // fourth byte replaces the preset alpha of 255.
            if (entryBytes == 2) {
                const unsigned w = u16(e);
                rgb[0] = expand5(w >> 10);
                rgb[1] = expand5(w >> 5);
                rgb[2] = expand5(w);
            } else {
                rgb[0] = e[2];
                rgb[1] = e[1];
                rgb[2] = e[0];
                if (entryBytes == 4)
                    paletteAlphas[std::size_t(i)] = e[3];
            }
        }
        mapAlpha = entryBytes == 4;
        modelType = 2;
    } else if (type == 2) {
        if (depth == 8)
            return false;
        modelType = 1;
    } else if (type == 3) {
        if (depth != 8 && depth != 16)
            return false;
        modelType = depth == 16 ? 1 : 3;
    } else {
        return false;
    }
    const bool colour = type == 2 || (type == 3 && depth == 16);
    alpha = mapAlpha || (colour && (depth > 24 || h.descriptor == 8 || (hasExtension && attributesType == 4)));
    runLength = h.runLength();
    direct = !runLength && (depth == 8 || depth == 32);
    valid = true;
    return true;
}

// A palette file with pixels wider than 8 bits passes read() but fails here. Ask before decoding:
// convert() would write four bytes a pixel, while deliveredBytesPerRow() counts one for a palette.
bool FileDescription::rowsDecodable() const
{
    if (!valid)
        return false;
    return modelType == 1 || header.depth == 8;
}

// ---- RowDecoder

namespace {
constexpr std::size_t kInputBufferSize = 4096;
}

RowDecoder::RowDecoder(const FileDescription& file)
    : file_(file), bytesPerPixel_((file.header.depth == 15 ? 16 : file.header.depth) / 8)
{
}

// Must run before the first decodeRow() and again after finish(), since it allocates both buffers.
// Resetting eof_ and pendingCount_ lets decoding restart at the first row with no packet left over
// from an earlier pass.
void RowDecoder::start()
{
    if (!file_.stream->rewind() ||
        file_.stream->seek64(file_.pixelOffset, Imgo::SeekableDataStreamInterface::FromStart) < 0)
        throwTruncated();
    stored_.assign(file_.storedRowBytes, 0);
    buffer_.assign(kInputBufferSize, 0);
    position_ = end_ = 0;
    eof_ = false;
    pendingCount_ = 0;
}

void RowDecoder::finish()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(buffer_);
    std::vector<unsigned char>().swap(stored_);
    position_ = end_ = 0;
}

// Overwrites the buffer, so it is called once all buffered bytes are used. An end_ of 0 afterwards
// tells the caller that the data has ended, and eof_ keeps later calls from reading the stream
// again.
void RowDecoder::fill()
{
    position_ = 0;
    end_ = 0;
    if (eof_)
        return;
    int got = 0;
    file_.stream->read(int(buffer_.size()), buffer_.data(), got);
    if (got <= 0) {
        eof_ = true;
        return;
    }
    end_ = std::size_t(got);
}

unsigned char RowDecoder::nextByte()
{
    if (position_ >= end_) {
        fill();
        if (end_ == 0)
            throwTruncated();
    }
    return buffer_[position_++];
}

void RowDecoder::readPixel(unsigned char* pixel)
{
    for (int i = 0; i < bytesPerPixel_; ++i)
        pixel[i] = nextByte();
}

// Writes one byte a pixel for indexes and gray and four for colour, so out needs
// deliveredBytesPerRow() bytes. Colour is stored blue first and turned into RGBA.
void RowDecoder::convert(const unsigned char* s, unsigned char* out, int count) const
{
    switch (bytesPerPixel_) {
    case 1:
        if (file_.modelType == 2) {
            // Indexes past the colour map become entry 0.
            const int entries = file_.paletteEntries;
            for (int i = 0; i < count; ++i)
                out[i] = s[i] < entries ? s[i] : 0;
        } else {
            std::memcpy(out, s, std::size_t(count));
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i, s += 2, out += 4) {
            const unsigned w = unsigned(s[0]) | (unsigned(s[1]) << 8);
            out[0] = expand5(w >> 10);
            out[1] = expand5(w >> 5);
            out[2] = expand5(w);
            out[3] = 255;
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i, s += 3, out += 4) {
            out[0] = s[2];
            out[1] = s[1];
            out[2] = s[0];
            out[3] = 255;
        }
        break;
    default:
        for (int i = 0; i < count; ++i, s += 4, out += 4) {
            out[0] = s[2];
            out[1] = s[1];
            out[2] = s[0];
            out[3] = file_.alpha ? s[3] : 255;
        }
        break;
    }
}

// position_ and the pending packet carry over from call to call, so a row can't be skipped without
// decoding it. The row is collected in stored_ before convert() runs, so a throw leaves out
// untouched.
void RowDecoder::decodeRow(unsigned char* out)
{
    const int width = file_.header.width;
    unsigned char* stored = stored_.data();
    if (!file_.runLength) {
        std::size_t done = 0;
        // A row may span several buffers: with 4096 bytes buffered and 6000 in a row, the first
        // copy takes 4096 and the next, after fill(), up to 1904.
        while (done < stored_.size()) {
            if (position_ >= end_) {
                fill();
                if (end_ == 0)
                    throwTruncated();
            }
            const std::size_t n = std::min(stored_.size() - done, end_ - position_);
            std::memcpy(stored + done, buffer_.data() + position_, n);
            position_ += n;
            done += n;
        }
    } else {
        const int bpp = bytesPerPixel_;
        int column = 0;
        while (column < width) {
            if (pendingCount_ == 0) {
                const unsigned char h = nextByte();
                // The low seven bits hold the count less one: 0x83 is one pixel repeated 4 times,
                // 0x02 is three pixels stored in full.
                pendingCount_ = (h & 0x7F) + 1;
                pendingRun_ = (h & 0x80) != 0;
                if (pendingRun_)
                    readPixel(pendingValue_.data());
            }
            // With a width of 10, a run of 15 that starts at column 0 fills this row and leaves
            // pendingCount_ at 5. The limit also keeps p inside stored_.
            const int n = std::min(pendingCount_, width - column);
            unsigned char* p = stored + std::size_t(column) * bpp;
            if (pendingRun_) {
                for (int i = 0; i < n; ++i, p += bpp)
                    std::memcpy(p, pendingValue_.data(), std::size_t(bpp));
            } else {
                for (int i = 0; i < n; ++i, p += bpp)
                    readPixel(p);
            }
            pendingCount_ -= n;
            column += n;
        }
    }
    convert(stored, out, width);
}

}  // namespace targa
