// PictPicture: the opcode walk over the file's bytes, the decoding of bitmaps, pixel
// maps and direct pixel maps, and the compositing of their records with the transfer
// modes into palette indexes or 16-bit RGB planes.
#include "codecs/pict/pict_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/checked_sizes.h"
#include "codec/format_stream_io.h"
#include "image/image_exceptions.h"
#include "runtime/text_encoding.h"

namespace pict {

namespace {

}  // namespace

// Parses a QuickDraw picture held whole in memory and composites its raster operations into one
// image. The constructor loads the file and calls build(), where walk() steps through the opcodes
// and record() stores each decoded bitmap; check() then settles size, depth and palette.
// Compositing waits for the first getRow(), whose render() uses up the records, so later rows are
// only copied out. Format errors in parsing end in valid_ being false, while errors in compositing
// reach the caller. The walk has to size each opcode exactly, since one wrong skip would make all
// that follows unreadable.
void corrupt()
{
    Imgo::throwImageException("The data is corrupted.", Imgo::ImageException::CorruptData);
}

Rect intersect(const Rect& a, const Rect& b)
{
    // Rectangles that do not meet give an inverted result: rows 0 to 10 and 20 to 30 yield top 20
    // and bottom 10. record() therefore asks empty() before using it.
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

void Cursor::seek(std::size_t position)
{
    if (position > size_)
        corrupt();
    position_ = position;
}

int Cursor::byte()
{
    if (position_ >= size_)
        corrupt();
    return data_[position_++];
}

unsigned Cursor::u16()
{
    // Big-endian, like u32(): the bytes 0x01 0x2C read as 300.
    const unsigned char* p = take(2);
    return unsigned(p[0]) << 8 | p[1];
}

std::uint32_t Cursor::u32()
{
    const unsigned char* p = take(4);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

Rect Cursor::rect()
{
    Rect r;
    r.top = std::uint16_t(u16());
    r.left = std::uint16_t(u16());
    r.bottom = std::uint16_t(u16());
    r.right = std::uint16_t(u16());
    return r;
}

void Cursor::skip(std::uint64_t n)
{
    // The length stays 64 bits wide until it is known to fit, and it is compared with what is left
    // instead of being added to the position, so a huge one cannot wrap round.
    if (n > left())
        corrupt();
    position_ += std::size_t(n);
}

void Cursor::skipRegion()
{
    // The size word counts itself: a region of size 10 has 8 more bytes.
    const unsigned size = u16();
    if (size < 2)
        corrupt();
    skip(size - 2);
}

const unsigned char* Cursor::take(std::size_t n)
{
    if (n > left())
        corrupt();
    const unsigned char* p = data_ + position_;
    position_ += n;
    return p;
}

// Expands PackBits data in units of 1 or 2 bytes and returns the number of bytes written. A flag
// of 0x80 or more repeats the next unit 257 - flag times; a lower one copies flag + 1 units. With
// 2-byte units, 0xFE turns one unit into 6 bytes, and 0x02 copies 6 bytes as they are.
std::size_t unpackBits(const unsigned char* in, std::size_t inSize, int unit, unsigned char* out,
                       std::size_t capacity)
{
    const std::size_t u = std::size_t(unit);
    std::size_t i = 0, o = 0;
    while (i < inSize) {
        const int flag = in[i++];
        if (flag >= 0x80) {
            const std::size_t count = std::size_t(257 - flag) * u;
            if (inSize - i < u || capacity - o < count)
                corrupt();
            for (std::size_t k = 0; k < count; k += u)
                std::memcpy(out + o + k, in + i, u);
            i += u;
            o += count;
        } else {
            const std::size_t count = std::size_t(flag + 1) * u;
            if (inSize - i < count || capacity - o < count)
                corrupt();
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        }
    }
    return o;
}

// Returns h rows end to end, stride bytes each: one index byte per pixel up to 8 bits, 2 bytes per
// pixel at 16, and 4 times w at 32, where a row holds its components one plane after another. The
// cursor ends just past the last row, which is what lets walk() go on to the next opcode.
std::vector<unsigned char> readPixelData(Cursor& in, int w, int h, unsigned rowBytes, int bits, int components,
                                         int& stride)
{
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32)
        throw Unsupported{};
    if (w < 0 || h < 0)
        corrupt();
    const int unit = bits == 16 ? 2 : 1;
    stride = bits <= 8 ? w : bits == 16 ? 2 * w : 4 * w;
    // For indexed operations the row word may carry its high bit, the mark of a pixel map, so it
    // is masked off. Direct ones pass 0 and take the row length from stride.
    std::size_t bytesPerLine = bits <= 8 ? (rowBytes & 0x7FFF) : rowBytes;
    if (bytesPerLine == 0)
        bytesPerLine = std::size_t(stride);
    // The bytes a row must deliver: its pixels, or for 32 bits the component planes.
    std::size_t needed = bits <= 8 ? (std::size_t(w) * std::size_t(bits) + 7) / 8 : std::size_t(stride);
    // Three components need 30 bytes for 10 pixels although stride is 40; the last quarter of the
    // row stays zero.
    if (bits == 32 && components == 3)
        needed = 3 * std::size_t(w);
    std::int64_t total = 0;
    // Packed rows expand at most 128 units per 2 bytes of input; a larger image
    // cannot be filled by what is left of the file.
    const std::int64_t fillable = std::int64_t(in.left()) * 128 + 4096;
    // Tested before the allocation below: with 1000 bytes left in the file, at most 132096 bytes
    // of pixels are accepted.
    if (!Imgo::CheckedSizes::multiply(std::int64_t(h), std::int64_t(stride), total) || total > kMaxFileBytes ||
        total > fillable)
        corrupt();
    std::vector<unsigned char> pixels(std::size_t(total), 0);
    // The 100 spare bytes tolerate rows that unpack to a little more than their stated length; the
    // surplus is not used.
    std::vector<unsigned char> line(bytesPerLine + 100);
    for (int y = 0; y < h; ++y) {
        const unsigned char* source;
        std::size_t got;
        // Rows shorter than 8 bytes are stored unpacked and carry no byte count.
        if (bytesPerLine < 8) {
            source = in.take(bytesPerLine);
            got = bytesPerLine;
        } else {
            // Real writers use a byte count up to 250 bytes per line at every depth.
            const std::size_t length = bytesPerLine <= 250 ? std::size_t(in.byte()) : std::size_t(in.u16());
            if (length > bytesPerLine + 100)
                corrupt();
            const unsigned char* packed = in.take(length);
            got = unpackBits(packed, length, unit, line.data(), line.size());
            source = line.data();
        }
        if (got < needed)
            corrupt();
        unsigned char* out = pixels.data() + std::size_t(y) * std::size_t(stride);
        if (bits >= 8) {
            if (stride > 0)
                std::memcpy(out, source, std::min(needed, std::size_t(stride)));
        } else {
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the high bits: at 2 bits per pixel, byte 0x1B gives
                // 0, 1, 2, 3, the second of them by a shift of 4.
                const int shift = 8 - bits * (x % perByte + 1);
                out[x] = static_cast<unsigned char>((source[x / perByte] >> shift) & mask);
            }
        }
    }
    return pixels;
}

}  // namespace pict

using pict::Cursor;
using pict::RasterRecord;
using pict::Rect;

namespace {

// A colour table: u32 seed, u16 flags, u16 size, size + 1 entries of value, R, G, B.
// Entries are placed by value unless the flags' high bit says by their order.
void readColorTable(Cursor& in, std::vector<std::uint16_t>& table, int& entries)
{
    in.u32();
    const unsigned flags = in.u16();
    const unsigned size = in.u16();
    const unsigned count = size + 1;
    // Each entry takes 8 bytes, so a size of 255 means 256 entries and 2048 bytes. Tested before
    // the table is allocated.
    if (std::uint64_t(count) * 8 > in.left())
        pict::corrupt();
    table.assign(std::size_t(count) * 3, 0);
    entries = int(count);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned value = in.u16();
        // Slots that no entry names stay black, and of two entries with the same value the later
        // one holds.
        const unsigned place = (flags & 0x8000) != 0 ? i : value;
        const unsigned r = in.u16(), g = in.u16(), b = in.u16();
        if (place > size)
            throw pict::Unsupported{};
        table[place * 3] = std::uint16_t(r);
        table[place * 3 + 1] = std::uint16_t(g);
        table[place * 3 + 2] = std::uint16_t(b);
    }
}

struct PixelMap {
    Rect bounds;
    unsigned packType = 0;
    unsigned pixelType = 0;
    int pixelSize = 0;
    int components = 0;
    int componentSize = 0;
};

// Consumes exactly 44 bytes in file order, so fields that are not kept still have to be read. The
// row word ahead of them is left to the caller.
PixelMap readPixelMap(Cursor& in)
{
    PixelMap map;
    map.bounds = in.rect();
    in.u16();  // version
    map.packType = in.u16();
    in.u32();  // pack size
    in.u32();  // resolutions
    in.u32();
    map.pixelType = in.u16();
    map.pixelSize = int(in.u16());
    map.components = int(in.u16());
    map.componentSize = int(in.u16());
    in.u32();  // plane bytes
    in.u32();  // table handle
    in.u32();  // reserved
    return map;
}

bool indexedMapValid(const PixelMap& map)
{
    return map.pixelType == 0 && map.components == 1 && map.pixelSize == map.componentSize;
}

void checkBounds(const Rect& bounds)
{
    // Zero width or height passes; only inverted bounds fail, before width() and height() serve as
    // sizes.
    if (bounds.bottom < bounds.top || bounds.right < bounds.left)
        pict::corrupt();
}

}  // namespace

PictPicture::PictPicture(const Imgo::FileSpecifier& file)
{
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (stream.open(Imgo::DataStreamInterface::Read)) {
            const long long size = stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
            // A file shorter than the preamble or above the limit leaves bytes_ empty, which
            // build() takes as invalid.
            if (size >= 512 && size <= pict::kMaxFileBytes &&
                stream.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) == 0) {
                bytes_.resize(std::size_t(size));
                std::size_t done = 0;
                while (done < bytes_.size()) {
                    int got = 0;
                    stream.read(int(std::min<std::size_t>(bytes_.size() - done, 1 << 20)), bytes_.data() + done, got);
                    if (got <= 0)
                        break;
                    done += std::size_t(got);
                }
                if (done != bytes_.size())
                    bytes_.clear();
            }
            stream.close();
        }
    } catch (Imgo::IMGOException* e) {
        // Only library exceptions stop here. A bad_alloc from resizing bytes_ leaves the
        // constructor, and the codec's methods deal with it.
        delete e;
        bytes_.clear();
    }
    build();
}

void PictPicture::build()
{
    if (bytes_.empty()) {
        valid_ = false;
        return;
    }
    bool walked = false;
    try {
        Cursor in(bytes_.data(), bytes_.size());
        in.seek(512);
        walk(in);
        walked = true;
    } catch (Imgo::IMGOException* e) {
        delete e;
        valid_ = false;
    } catch (const pict::Unsupported&) {
        valid_ = false;
    } catch (const std::bad_alloc&) {
        valid_ = false;
    }
    if (walked && valid_)
        check();
    if (!valid_)
        records_.clear();
}

void PictPicture::walk(Cursor& in)
{
    const unsigned pictureSize = in.u16();
    if (pictureSize > bytes_.size()) {
        valid_ = false;
        return;
    }
    frame_ = in.rect();
    if (frame_.bottom <= frame_.top || frame_.right <= frame_.left) {
        valid_ = false;
        return;
    }
    int b = in.byte();
    while (b == 0)
        b = in.byte();
    if (b != 0x11) {
        valid_ = false;
        return;
    }
    const int version = in.byte();
    if (version == 2) {
        if (in.byte() != 0xFF) {
            valid_ = false;
            return;
        }
    } else if (version != 1) {
        valid_ = false;
        return;
    }
    // The walk succeeds only on reaching opcode 0xFF; data that runs out first throws and makes
    // the picture invalid.
    for (;;) {
        unsigned op;
        if (version == 1) {
            op = unsigned(in.byte());
        } else {
            // Version 2 opcodes start at even offsets. The preamble's 512 bytes are even, so file
            // offsets can be tested directly. An opcode with an odd number of data bytes is
            // followed by one pad byte.
            if ((in.position() & 1) != 0)
                in.skip(1);
            op = in.u16();
        }
        if (op == 0xFF)
            return;
        if (op >= 0x8000 && op <= 0x80FF)
            continue;
        if (op >= 0x8100) {
            in.skip(in.u32());
            continue;
        }
        // The high byte counts 2-byte words of data: 0x0200 carries 4 bytes, and 0x0C00 its 24.
        if (op >= 0x100) {
            if (op == 0x0C00)
                in.skip(24);
            else
                in.skip(2 * (op >> 8));
            continue;
        }
        switch (op) {
        case 0x00: case 0x17: case 0x18: case 0x19: case 0x1C: case 0x1E:
            break;
        case 0x01: {
            const unsigned size = in.u16();
            if (size == 10)
                in.rect();
            else if (size < 2)
                pict::corrupt();
            else
                in.skip(size - 2);
            break;
        }
        case 0x04: case 0x11:
            in.skip(1);
            break;
        case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23:
            in.skip(2);
            break;
        case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21:
            in.skip(4);
            break;
        case 0x1F:  // op colour
            // Braced initialisers are evaluated in order, so the three words are read as stored.
            // One colour is kept, and compositing runs after the walk, so the last one in the file
            // holds for all records.
            opColor_ = {std::uint16_t(in.u16()), std::uint16_t(in.u16()), std::uint16_t(in.u16())};
            opColorSet_ = true;
            break;
        case 0x1A: case 0x1B: case 0x1D: case 0x22:
            in.skip(6);
            break;
        case 0x02: case 0x09: case 0x0A: case 0x10: case 0x20:
            in.skip(8);
            break;
        case 0x12: case 0x13: case 0x14:
            pixelPattern(in);
            break;
        case 0x28:
            in.skip(4);
            in.skip(unsigned(in.byte()));
            break;
        case 0x29: case 0x2A:
            in.skip(1);
            in.skip(unsigned(in.byte()));
            break;
        case 0x2B:
            in.skip(2);
            in.skip(unsigned(in.byte()));
            break;
        case 0x90: case 0x91: case 0x98: case 0x99:
            rasterOperation(in, int(op));
            break;
        case 0x9A:
            directOperation(in);
            break;
        case 0xA0:
            in.u16();
            break;
        case 0xA1:
            in.u16();
            in.skip(in.u16());
            break;
        default:
            if ((op >= 0x38 && op <= 0x3F) || (op >= 0x48 && op <= 0x4F) || (op >= 0x58 && op <= 0x5F) ||
                (op >= 0x78 && op <= 0x7F) || (op >= 0x88 && op <= 0x8F) || (op >= 0xB0 && op <= 0xCF))
                break;
            if ((op >= 0x30 && op <= 0x37) || (op >= 0x40 && op <= 0x47) || (op >= 0x50 && op <= 0x57)) {
                in.skip(8);
            } else if (op >= 0x60 && op <= 0x67) {
                in.skip(12);
            } else if (op >= 0x68 && op <= 0x6F) {
                in.skip(4);
            } else if ((op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x87)) {
                // These sizes include their own word, unlike the plain 16-bit lengths of the next
                // branch.
                in.skipRegion();
            } else if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
                       (op >= 0x9B && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
                in.skip(in.u16());
            } else {  // D0-FE
                in.skip(in.u32());
            }
            break;
        }
    }
}

void PictPicture::pixelPattern(Cursor& in)
{
    const unsigned type = in.u16();
    if (type == 2) {
        in.skip(14);
        return;
    }
    if (type != 1)
        throw pict::Unsupported{};
    in.skip(8);
    const unsigned rowBytes = in.u16();
    const PixelMap map = readPixelMap(in);
    if (!indexedMapValid(map))
        throw pict::Unsupported{};
    checkBounds(map.bounds);
    std::vector<std::uint16_t> table;
    int entries = 0;
    readColorTable(in, table, entries);
    int stride = 0;
    // Decoded only to move past it: packed rows carry their lengths one by one, so the end cannot
    // be known beforehand. The pixels are thrown away.
    pict::readPixelData(in, map.bounds.width(), map.bounds.height(), rowBytes, map.pixelSize, 1, stride);
}

void PictPicture::rasterOperation(Cursor& in, int opcode)
{
    const bool masked = opcode == 0x91 || opcode == 0x99;
    const unsigned rowBytes = in.u16();
    RasterRecord r;
    Rect source, destination;
    int bits = 1;
    // The high bit of the row word tells a pixel map from a plain bitmap, and the order of fields
    // differs: a pixel map and its colour table come before the rectangles.
    if ((rowBytes & 0x8000) == 0) {
        r.bounds = in.rect();
        source = in.rect();
        destination = in.rect();
        r.mode = int(in.u16());
        if (masked)
            in.skipRegion();
        // A bitmap brings no table of its own: bit 0 is white, bit 1 black.
        r.table = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0};
        r.entries = 2;
    } else {
        const PixelMap map = readPixelMap(in);
        if (!indexedMapValid(map))
            throw pict::Unsupported{};
        r.bounds = map.bounds;
        bits = map.pixelSize;
        readColorTable(in, r.table, r.entries);
        source = in.rect();
        destination = in.rect();
        r.mode = int(in.u16());
        if (masked)
            in.skipRegion();
    }
    checkBounds(r.bounds);
    r.pixels = pict::readPixelData(in, r.bounds.width(), r.bounds.height(), rowBytes, bits, 1, r.stride);
    // One bit per pixel in the file still means 8 here, since readPixelData() spreads such indexes
    // to a byte each.
    r.depth = 8;
    r.components = 1;
    record(std::move(r), source, destination);
}

void PictPicture::directOperation(Cursor& in)
{
    in.skip(4);
    in.u16();  // row bytes: the pixel size gives the row
    const PixelMap map = readPixelMap(in);
    RasterRecord r;
    r.bounds = map.bounds;
    const Rect source = in.rect();
    const Rect destination = in.rect();
    r.mode = int(in.u16());
    checkBounds(r.bounds);
    if (map.pixelSize != 16 && map.pixelSize != 32)
        throw pict::Unsupported{};
    // composite() finds the colour planes by the component count, and it knows the layouts for 3
    // and 4 only.
    if (map.pixelSize == 32 && map.components != 3 && map.components != 4)
        throw pict::Unsupported{};
    r.pixels = pict::readPixelData(in, r.bounds.width(), r.bounds.height(), 0, map.pixelSize, map.components,
                                   r.stride);
    r.depth = map.pixelSize;
    r.components = map.components;
    record(std::move(r), source, destination);
}

void PictPicture::record(RasterRecord&& r, const Rect& source, const Rect& destination)
{
    // The source is held to the pixels that exist and the destination to the frame; composite()
    // relies on this for its offsets. An operation left with nothing makes the whole picture
    // corrupt.
    r.source = pict::intersect(source, r.bounds);
    r.destination = pict::intersect(destination, frame_);
    if (r.source.empty() || r.destination.empty())
        pict::corrupt();
    // Only a lone indexed record can stay at 8 bits. A second one may bring another colour table,
    // so two or more are mixed in RGB.
    if (records_.empty())
        depth_ = r.depth <= 8 && r.components < 2 ? 8 : 24;
    else
        depth_ = 24;
    records_.push_back(std::move(r));
}

void PictPicture::check()
{
    if (records_.empty()) {
        valid_ = false;
        return;
    }
    for (const RasterRecord& r : records_) {
        // Operations that scale or shift sideways are refused, because composite() copies pixel
        // for pixel. Heights may differ; the smaller one is then used.
        if (r.source.left != r.destination.left || r.source.right != r.destination.right) {
            valid_ = false;
            return;
        }
    }
    // The planes are allocated for the frame: it must be mostly drawn by the records.
    const std::int64_t pixels = std::int64_t(frame_.width()) * frame_.height();
    std::int64_t drawn = 0;
    for (const RasterRecord& r : records_)
        drawn += std::int64_t(r.destination.width()) * r.destination.height();
    // A frame of 1000 by 1000 needs at least 233616 drawn pixels, while one of up to 65536 pixels
    // passes the second test however little is drawn. Overlapping records count twice.
    if (pixels > pict::kMaxPixels || pixels > 4 * drawn + 65536) {
        valid_ = false;
        return;
    }
    columns_ = std::uint32_t(frame_.width());
    rows_ = std::uint32_t(frame_.height());
    // A single palette operation in a transfer mode other than copy combines colours:
    // the picture is then rendered in RGB.
    if (depth_ == 8 && (records_.front().mode & ~64) != 0)
        depth_ = 24;
    // Comes after the depth is settled, as only an 8-bit picture gets a palette. Indexes are
    // single bytes, hence at most 256 entries, and each 16-bit colour keeps its high byte: 0x8000
    // becomes 0x80.
    if (depth_ == 8) {
        const RasterRecord& last = records_.back();
        entries_ = std::min(last.entries, 256);
        for (int i = 0; i < entries_; ++i)
            for (int c = 0; c < 3; ++c)
                palette_[std::size_t(i * 3 + c)] = static_cast<unsigned char>(last.table[std::size_t(i * 3 + c)] >> 8);
    }
}

namespace {

using Color = std::array<std::uint32_t, 3>;

bool isBlack(const Color& c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }
bool isWhite(const Color& c) { return c[0] == 0xFFFF && c[1] == 0xFFFF && c[2] == 0xFFFF; }

// The transfer modes other than copy; D is changed in place.
void transfer(int mode, const Color& s, Color& d, const Color& w)
{
    const Color black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    switch (mode) {
    case 1: if (isBlack(s)) d = black; break;
    // The mask drops the high bits that ~ sets: a black source inverts d, a white one leaves it.
    case 2: for (int c = 0; c < 3; ++c) d[c] = (d[c] ^ ~s[c]) & 0xFFFF; break;
    case 3: if (isBlack(s)) d = white; break;
    case 4: if (isWhite(s)) d = black; else if (isBlack(s)) d = white; break;
    case 5: if (isWhite(s)) d = black; break;
    case 6: for (int c = 0; c < 3; ++c) d[c] ^= s[c]; break;
    case 7: if (isWhite(s)) d = white; break;
    case 32:
        // A blend weighted by w: 0x8000 takes half of each, so d 0xFFFF and s 0 give 0x7FFF. The
        // largest product, 65536 * 65535, still fits 32 bits.
        for (int c = 0; c < 3; ++c)
            d[c] = ((65536 - w[c]) * d[c] / 65536 + w[c] * s[c] / 65536) & 0xFFFF;
        break;
    case 33: for (int c = 0; c < 3; ++c) d[c] = std::min(d[c] + s[c], w[c]); break;
    case 34: for (int c = 0; c < 3; ++c) d[c] = (d[c] + s[c]) & 0xFFFF; break;
    case 35:
        // Compared as signed numbers, because d - s would wrap below zero in unsigned; the result
        // never falls under w.
        for (int c = 0; c < 3; ++c)
            d[c] = std::int64_t(d[c]) - std::int64_t(s[c]) < std::int64_t(w[c]) ? w[c] : d[c] - s[c];
        break;
    case 36: if (!isWhite(s)) d = s; break;
    case 37: for (int c = 0; c < 3; ++c) d[c] = std::max(d[c], s[c]); break;
    case 38: for (int c = 0; c < 3; ++c) d[c] = (d[c] - s[c]) & 0xFFFF; break;
    case 39: for (int c = 0; c < 3; ++c) d[c] = std::min(d[c], s[c]); break;
    default: d = isBlack(s) ? black : white; break;
    }
}

}  // namespace

void PictPicture::render()
{
    // Cleared first, so that a failed render is not started again by the next row.
    toRender_ = false;
    const std::size_t n = std::size_t(rows_) * std::size_t(columns_);
    try {
        if (depth_ == 8) {
            indexes_.assign(n, 0);
        } else {
            // What no operation covers stays white, the colour a picture is drawn on.
            red_.assign(n, 0xFFFF);
            green_.assign(n, 0xFFFF);
            blue_.assign(n, 0xFFFF);
        }
    } catch (const std::bad_alloc&) {
        records_.clear();
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
    // Moving the records into a local frees their pixels when this function ends, by return or by
    // throw.
    std::vector<RasterRecord> records = std::move(records_);
    records_.clear();
    try {
        for (const RasterRecord& r : records)
            composite(r);
    } catch (Imgo::IMGOException*) {
        // No row of a picture that failed to render is delivered.
        failed_ = true;
        indexes_ = {};
        red_ = green_ = blue_ = {};
        // The exception travels on by pointer and so is not deleted here; failed_ makes later
        // getRow() calls fail too.
        throw;
    }
}

void PictPicture::composite(const RasterRecord& r)
{
    // Offsets into the record's pixels and the image: bounds from 20 and a source from 25 give sx
    // 5, while a frame from 10 and a destination from 25 give dx 15.
    const int sy = r.source.top - r.bounds.top, sx = r.source.left - r.bounds.left;
    const int dy = r.destination.top - frame_.top, dx = r.destination.left - frame_.left;
    const int height = std::min({r.source.height(), r.destination.height(), int(rows_) - dy});
    const int width = std::min({r.source.width(), r.destination.width(), int(columns_) - dx});
    const int mode = r.mode & ~64;
    const std::size_t columns = columns_;
    // Used for 32-bit rows: 10 pixels give a stride of 40 and planes 10 bytes apart. With four
    // components the first plane is passed over, so red starts at 10; with three it starts at 0.
    const int quarter = r.stride / 4;
    const int first = r.components == 4 ? 1 : 0;
    // The weight of the blend in mode 32, the ceiling in 33 and the floor in 35. Without an op
    // colour the blend is even, and the two limits sit at the ends of the range, where they hold
    // nothing back.
    Color w{0x8000, 0x8000, 0x8000};
    if (opColorSet_)
        w = {opColor_[0], opColor_[1], opColor_[2]};
    else if (mode == 33)
        w = {0xFFFF, 0xFFFF, 0xFFFF};
    else if (mode == 35)
        w = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = r.pixels.data() + std::size_t(sy + y) * std::size_t(r.stride);
        const std::size_t at = std::size_t(dy + y) * columns + std::size_t(dx);
        if (depth_ == 8) {
            unsigned char* out = indexes_.data() + at;
            for (int x = 0; x < width; ++x) {
                const unsigned char index = row[sx + x];
                if (index >= entries_)
                    pict::corrupt();
                out[x] = index;
            }
            continue;
        }
        std::uint16_t* red = red_.data() + at;
        std::uint16_t* green = green_.data() + at;
        std::uint16_t* blue = blue_.data() + at;
        for (int x = 0; x < width; ++x) {
            Color s;
            if (r.depth == 8) {
                const unsigned index = row[sx + x];
                if (int(index) >= r.entries)
                    pict::corrupt();
                s = {r.table[index * 3], r.table[index * 3 + 1], r.table[index * 3 + 2]};
            } else if (r.depth == 16) {
                const unsigned b0 = row[2 * (sx + x)], b1 = row[2 * (sx + x) + 1];
                // Five bits per colour, moved to the top of 16: the bytes 0x7C 0x00 give red
                // 0xF800 and no green or blue.
                s = {(b0 & 0x7C) << 9, ((b0 & 0x03) << 14 | (b1 & 0xE0) << 6) & 0xFFFF, (b1 & 0x1F) << 11};
            } else {
                const unsigned char* p = row + sx + x;
                s = {std::uint32_t(p[first * quarter]) << 8, std::uint32_t(p[(first + 1) * quarter]) << 8,
                     std::uint32_t(p[(first + 2) * quarter]) << 8};
            }
            if (mode == 0) {
                red[x] = std::uint16_t(s[0]);
                green[x] = std::uint16_t(s[1]);
                blue[x] = std::uint16_t(s[2]);
                continue;
            }
            Color d{red[x], green[x], blue[x]};
            transfer(mode, s, d, w);
            red[x] = std::uint16_t(d[0]);
            green[x] = std::uint16_t(d[1]);
            blue[x] = std::uint16_t(d[2]);
        }
    }
}

void PictPicture::getRow(int r, unsigned char* out, int capacity)
{
    if (failed_)
        pict::corrupt();
    if (toRender_ && valid_)
        render();
    const int bytes = std::min(capacity, bytesPerRow());
    // A null buffer, no room or a row outside the image is no error; out stays untouched.
    if (out == nullptr || bytes <= 0 || r < 0 || std::uint32_t(r) >= rows_)
        return;
    const std::size_t at = std::size_t(r) * std::size_t(columns_);
    if (depth_ == 8) {
        if (indexes_.empty())
            std::memset(out, 0, std::size_t(bytes));
        else
            std::memcpy(out, indexes_.data() + at, std::size_t(bytes));
        return;
    }
    // Whole pixels only: a capacity of 10 bytes holds 2. The high bytes of the planes go out as
    // red, green and blue, followed by a constant 255.
    const int pixels = bytes / 4;
    for (int x = 0; x < pixels; ++x) {
        const bool drawn = !red_.empty();
        out[4 * x] = drawn ? static_cast<unsigned char>(red_[at + std::size_t(x)] >> 8) : 0;
        out[4 * x + 1] = drawn ? static_cast<unsigned char>(green_[at + std::size_t(x)] >> 8) : 0;
        out[4 * x + 2] = drawn ? static_cast<unsigned char>(blue_[at + std::size_t(x)] >> 8) : 0;
        out[4 * x + 3] = 255;
    }
}
