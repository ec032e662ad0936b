// DDS::DDSFilter: recognition, header and pixel-format lookup, level geometry in
// checked 64-bit arithmetic, and the reading of one level's faces or slices.
#include "codecs/dds/dds_filter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "codec/checked_sizes.h"
#include "runtime/exceptions.h"

namespace DDS {

namespace {

// Reads four bytes, lowest first, on any host and at any alignment: 7C 00 00 00 gives 124. Each
// byte is widened to unsigned before the shift, so a high top byte cannot shift into a sign bit.
std::uint32_t get32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Held as 64 bits so that comparisons with checked 64-bit products are not narrowed.
constexpr std::int64_t kMaxInt = std::numeric_limits<int>::max();

}  // namespace

// Columns are bit count, red, green, blue and alpha mask, then the format code. GetPixelFormat
// searches by the masks and SetHeader by the code, so both must stay unique within the searched
// rows. The RGB rows come first and kRgbTableRows marks where luminance starts; a new row must go
// in its own part, with the row constants adjusted.
const PixelFormat kFormatTable[kFormatTableRows] = {
    {8, 0xE0, 0x1C, 0x3, 0, 7},
    {16, 0xF800, 0x7E0, 0x1F, 0, 8},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0},
    {16, 0xF00, 0xF0, 0xF, 0xF000, 2},
    {16, 0xE0, 0x1C, 0x3, 0xFF00, 5},
    {16, 0xF00, 0xF0, 0xF, 0, 9},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, 10},
    {16, 0xFFFF, 0, 0, 0, 18},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, 12},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, 11},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 6},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 15},
    {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 16},
    {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 17},
    // Luminance: the luminance mask stands in the red column.
    {8, 0xF, 0, 0, 0xF0, 1},
    {16, 0xFF, 0, 0, 0xFF00, 3},
    {8, 0xFF, 0, 0, 0, 13},
    {16, 0xFFFF, 0, 0, 0, 14},
};

// The offsets count from the byte after the four-byte magic, so b must point there and hold
// kHeaderBytes bytes. Nothing is checked here; ReadHeader tests the size fields afterwards.
void Header::parse(const unsigned char* b)
{
    size = get32(b);
    flags = get32(b + 4);
    height = get32(b + 8);
    width = get32(b + 12);
    pitch = get32(b + 16);
    depth = get32(b + 20);
    mipmapCount = get32(b + 24);
    pixelFormatSize = get32(b + 72);
    pixelFlags = get32(b + 76);
    fourCC = get32(b + 80);
    rgbBitCount = get32(b + 84);
    redMask = get32(b + 88);
    greenMask = get32(b + 92);
    blueMask = get32(b + 96);
    alphaMask = get32(b + 100);
    caps = get32(b + 104);
    caps2 = get32(b + 108);
}

void Header::store(unsigned char* b) const
{
    // Clears the ranges that have no field, bytes 28 to 71 and those from 112 on, which would
    // otherwise carry whatever the caller's buffer held. The offsets below must match those in
    // parse.
    std::memset(b, 0, kHeaderBytes);
    put32(b, size);
    put32(b + 4, flags);
    put32(b + 8, height);
    put32(b + 12, width);
    put32(b + 16, pitch);
    put32(b + 20, depth);
    put32(b + 24, mipmapCount);
    put32(b + 72, pixelFormatSize);
    put32(b + 76, pixelFlags);
    put32(b + 80, fourCC);
    put32(b + 84, rgbBitCount);
    put32(b + 88, redMask);
    put32(b + 92, greenMask);
    put32(b + 96, blueMask);
    put32(b + 100, alphaMask);
    put32(b + 104, caps);
    put32(b + 108, caps2);
}

// Says only that the data is stored in blocks, not that it can be decoded. Code 80 is a block
// code, yet blockKind gives None for it.
bool isBlockCode(std::uint32_t code)
{
    return (code >= 70 && code <= 84) || (code >= 94 && code <= 101);
}

// BC1 and BC4 in every variant (typeless, plain, sRGB or signed) store 8 bytes a block.
int blockBytes(std::uint32_t code)
{
    return (code >= 70 && code <= 72) || (code >= 79 && code <= 81) ? 8 : 16;
}

namespace {

// The block kinds with a decoder: the BC1, BC2 and BC3 families (typeless, plain and sRGB
// variants share the stored form).
enum class BlockKind { None, Bc1, Bc2, Bc3 };

// Decides which decoder applies. Open uses it to choose expansion and validateLayout to refuse
// block formats without a decoder, so a new kind also needs a case in DecodeBlocks.
BlockKind blockKind(std::uint32_t code)
{
    if (code >= 70 && code <= 72)
        return BlockKind::Bc1;
    if ((code >= 73 && code <= 75) || code == kFormatDxt3)
        return BlockKind::Bc2;
    if ((code >= 76 && code <= 78) || code == kFormatDxt5)
        return BlockKind::Bc3;
    return BlockKind::None;
}

// The output formats that can be delivered as frames. Codes missing here, such as 80, make
// validateLayout fail even though the header itself was understood.
bool hasFrameLayout(std::uint32_t output)
{
    switch (output) {
    case 13: case 14: case 15: case 16: case 17: case 18: case 20: case 21: case 22: case 23: case 24: return true;
    default: return false;
    }
}

int popCount(std::uint32_t v) { return __builtin_popcount(v); }

}  // namespace

DDSFilter::~DDSFilter()
{
    // An exception leaving a destructor would end the program. It arrives as a pointer, so the
    // handler also has to delete it.
    try {
        stream_.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

bool DDSFilter::IsDDSFile(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return false;
    // A separate stream is used, so testing a file does not disturb one that is already open in a
    // filter.
    FormatStreamIo probe;
    try {
        probe.openFile(file, false);
        if (!probe.open(Imgo::DataStreamInterface::Read))
            return false;
        unsigned char magic[4] = {};
        int got = 0;
        probe.read(4, magic, got);
        const long long length = probe.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
        probe.close();
        // 128 bytes are the magic and the basic header, so at least one byte of data must follow.
        // A file of exactly 128 bytes is not accepted.
        return got == 4 && std::memcmp(magic, "DDS ", 4) == 0 && length > 128;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
}

// The result tells whether the header was accepted, while readable_ records separately whether the
// pixels can be delivered. With a true result and readable_ false, GetImageSize gives 0 and the
// data methods give null.
bool DDSFilter::Open(const Imgo::FileSpecifier& file)
{
    readable_ = false;
    if (!IsDDSFile(file))
        return false;
    file_ = file;
    const bool ok = ReadHeader();
    PixelFormat format;
    GetPixelFormat(format);
    format_ = format;
    blockCompressed_ = isBlockCode(format_.code);
    // Codes up to 12 are packed formats that ConvertPixels widens, and the decodable block kinds
    // go through DecodeBlocks. Both come out as four bytes a pixel; everything else keeps its
    // stored form.
    expanded_ = format_.code <= 12 || blockKind(format_.code) != BlockKind::None;
    // Six bits of caps2 tell which cube faces are stored. A value of 0x0E00 gives 0x03 here, so
    // two faces are present and GetSlices reports 2.
    faceBits_ = imageType_ == 1 ? (header_.caps2 >> 10) & 0x3F : 0;
    faces_ = imageType_ == 1 ? popCount(faceBits_) : 1;
    // This has to come last, because validateLayout reads the format, expansion and face fields
    // set above. It runs while readable_ is still false, so it must not rely on GetImageSize,
    // which would return 0.
    if (ok)
        readable_ = validateLayout();
    return ok;
}

bool DDSFilter::ReadHeader()
{
    try {
        // Releases the stream of a file read earlier, so the filter can be opened again on another
        // one.
        stream_.close();
        stream_.openFile(file_, false);
        if (!stream_.open(Imgo::DataStreamInterface::Read))
            return false;
        fileLength_ = stream_.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
        // The length is kept for the bounds checks in GetEncodedData. Seeking to 4 skips the
        // magic, which IsDDSFile has already compared.
        if (fileLength_ < 0 || stream_.seek64(4, Imgo::SeekableDataStreamInterface::FromStart) != 4)
            return false;
        unsigned char bytes[kHeaderBytes];
        int got = 0;
        stream_.read(kHeaderBytes, bytes, got);
        if (got != kHeaderBytes)
            return false;
        header_.parse(bytes);
        // Cleared for each file, so the flag of an earlier one cannot shift the data offset by 20
        // bytes.
        hasExtended_ = false;
        // The second header follows the first directly, so it can be read without another seek. A
        // file that names it but ends too soon is rejected.
        if ((header_.pixelFlags & kPixelFourCC) != 0 && header_.fourCC == fourCC('D', 'X', '1', '0')) {
            unsigned char more[kExtendedHeaderBytes];
            got = 0;
            stream_.read(kExtendedHeaderBytes, more, got);
            if (got != kExtendedHeaderBytes)
                return false;
            extended_ = {get32(more), get32(more + 4), get32(more + 8), get32(more + 12), get32(more + 16)};
            hasExtended_ = true;
        }
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
    if (header_.size != 124 || header_.pixelFormatSize != 32)
        return false;
    // Type 1 is a cube map, 2 a volume and 0 a plain image. A file with both bits set counts as a
    // cube map.
    imageType_ = (header_.caps2 & kCaps2CubeMap) != 0 ? 1 : (header_.caps2 & kCaps2Volume) != 0 ? 2 : 0;
    if ((header_.pixelFlags & (0x40000 | 0x80000)) != 0)
        return false;
    PixelFormat format;
    GetPixelFormat(format);
    blockCompressed_ = isBlockCode(format.code);
    return true;
}

// Turns the header into one format code, trying the DX10 header first, then the RGB and luminance
// masks, and last the fourCC. On false, format holds its default values, which callers that ignore
// the result then work with.
bool DDSFilter::GetPixelFormat(PixelFormat& format) const
{
    format = PixelFormat{};
    const Header& h = header_;
    const bool fourCCFlag = (h.pixelFlags & kPixelFourCC) != 0;
    // Bit count and all four masks must match exactly. With 32 bits and masks 0xFF0000, 0xFF00,
    // 0xFF, an alpha mask of 0 gives code 12 and one of 0xFF000000 gives code 6. The alpha flag in
    // the header plays no part.
    auto fromTable = [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            const PixelFormat& r = kFormatTable[row];
            if (r.bitCount == h.rgbBitCount && r.redMask == h.redMask && r.greenMask == h.greenMask &&
                r.blueMask == h.blueMask && r.alphaMask == h.alphaMask) {
                format = r;
                return true;
            }
        }
        return false;
    };
    auto set = [&](std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                   std::uint32_t code) {
        format = {bits, r, g, b, a, code};
        return true;
    };
    if (fourCCFlag && h.fourCC == fourCC('D', 'X', '1', '0')) {
        const std::uint32_t dxgi = extended_.dxgiFormat;
        // extended_ may still hold values from an earlier file, so it counts only when this file's
        // second header was read. The upper limit also bounds the open-ended test for 94 and above
        // further down.
        if (!hasExtended_ || dxgi < 1 || dxgi > 99)
            return false;
        // In these wide formats the four middle values are bits per channel and not masks. They
        // must not be fed to code that expects masks.
        if (dxgi == 1 || dxgi == 2)
            return set(128, 32, 32, 32, 32, 22);
        if (dxgi == 9 || dxgi == 10)
            return set(64, 16, 16, 16, 16, 21);
        if (dxgi >= 11 && dxgi <= 14)
            return set(64, 16, 16, 16, 16, 20);
        // The whole group shares one layout of four 8-bit channels with red in the lowest byte, so
        // code 15 stands for each of them and these values are real masks.
        if (dxgi >= 27 && dxgi <= 32)
            return set(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 15);
        if ((dxgi >= 70 && dxgi <= 84) || dxgi >= 94)
            return set(0, 0, 0, 0, 0, dxgi);
        return false;
    }
    if ((h.pixelFlags & kPixelRgb) != 0)
        return fromTable(0, kRgbTableRows);
    // The two parts are searched apart because the same masks can occur in both: 16 bits with red
    // mask 0xFFFF is code 18 under the RGB flag but code 14 under luminance.
    if ((h.pixelFlags & kPixelLuminance) != 0)
        return fromTable(kRgbTableRows, kFormatTableRows);
    if (!fourCCFlag)
        return false;
    switch (h.fourCC) {
    case fourCC('D', 'X', 'T', '1'): return set(4, 0, 0, 0, 0, kFormatBc1);
    case fourCC('D', 'X', 'T', '2'): return set(8, 0, 0, 0, 0, kFormatBc2);
    case fourCC('D', 'X', 'T', '3'): return set(8, 0, 0, 0, 0, kFormatDxt3);
    case fourCC('D', 'X', 'T', '4'): return set(8, 0, 0, 0, 0, kFormatBc3);
    case fourCC('D', 'X', 'T', '5'): return set(8, 0, 0, 0, 0, kFormatDxt5);
    case fourCC('A', 'T', 'I', '1'):
    case fourCC('B', 'C', '4', 'U'): return set(4, 0, 0, 0, 0, 80);
    case fourCC('B', 'C', '4', 'S'): return set(8, 0, 0, 0, 0, 81);
    case fourCC('A', 'T', 'I', '2'):
    case fourCC('B', 'C', '5', 'U'): return set(8, 0, 0, 0, 0, 83);
    case fourCC('B', 'C', '5', 'S'): return set(8, 0, 0, 0, 0, 84);
    // Plain numbers in the fourCC field name formats without masks; numericFourCC in the writer
    // holds the opposite mapping.
    case 36: return set(64, 16, 16, 16, 16, 20);
    case 111: return set(16, 16, 0, 0, 0, 18);
    case 112: return set(32, 16, 16, 0, 0, 105);
    case 113: return set(64, 16, 16, 16, 16, 21);
    case 114: return set(32, 32, 0, 0, 0, 24);
    case 115: return set(64, 32, 32, 0, 0, 23);
    case 116: return set(128, 32, 32, 32, 32, 22);
    default: return false;
    }
}

// The format of what GetImageData returns, not of what is stored. A 16-bit packed file of code 8
// reports 15, since its pixels are widened. Code 105 lies outside the range and becomes unknown,
// which validateLayout then refuses.
std::uint32_t DDSFilter::GetOutputFormat() const
{
    if (expanded_)
        return 15;
    return format_.code >= 13 && format_.code <= 101 ? format_.code : kFormatUnknown;
}

// Header fields are unsigned and unchecked at this point, so they are capped to fit an int;
// 0xFFFFFFFF becomes 2147483647 and not a negative size.
void DDSFilter::GetSize(int& width, int& height, int& depth) const
{
    width = int(std::min<std::uint32_t>(header_.width, std::uint32_t(kMaxInt)));
    height = int(std::min<std::uint32_t>(header_.height, std::uint32_t(kMaxInt)));
    depth = (header_.flags & kFlagDepth) != 0 ? int(std::min<std::uint32_t>(header_.depth, std::uint32_t(kMaxInt))) : 1;
}

// Each level halves the width, rounding down, and never falls below 1: a width of 100 gives 12 at
// level 3 and 1 from level 6 on. Shifting a 32-bit value by 32 or more is undefined, hence the
// guard.
int DDSFilter::GetLevelWidth(int level) const
{
    return int(std::max<std::uint32_t>(1, level < 32 ? header_.width >> level : 0));
}

int DDSFilter::GetLevelHeight(int level) const
{
    return int(std::max<std::uint32_t>(1, level < 32 ? header_.height >> level : 0));
}

// The number of images stacked in one level's data. Cube maps have the same face count at each
// level, while a volume's depth halves, so depth 16 gives 4 slices at level 2.
int DDSFilter::GetSlices(int level) const
{
    if (imageType_ == 1)
        return faces_;
    if (imageType_ == 2) {
        int width = 0, height = 0, depth = 1;
        GetSize(width, height, depth);
        return std::max(1, level < 31 ? depth >> level : 0);
    }
    return 1;
}

// The layout checks that the reading relies on; a file failing them is recognised but
// not delivered. Dimensions within the common caps keep every level size in 64 bits.
bool DDSFilter::validateLayout()
{
    using namespace Imgo::CheckedSizes;
    if (!validDimension(header_.width) || !validDimension(header_.height))
        return false;
    int width = 0, height = 0, depth = 1;
    GetSize(width, height, depth);
    if (imageType_ == 2 && (depth < 1 || depth > kMaxDimension))
        return false;
    // A cube map that marks no face as present has nothing to read.
    if (imageType_ == 1 && faces_ == 0)
        return false;
    // Uncompressed pixels must fill whole bytes, because row sizes are computed with bitCount / 8.
    // Block formats are judged by whether a decoder exists instead.
    if (!hasFrameLayout(GetOutputFormat()) || (!blockCompressed_ && format_.bitCount % 8 != 0) ||
        (!blockCompressed_ && format_.bitCount == 0) || (blockCompressed_ && blockKind(format_.code) == BlockKind::None))
        return false;
    // Levels past the 1 x 1 level (1 x 1 x 1 for a volume) hold no pixels of their own.
    const std::uint32_t chainDepth = imageType_ == 2 ? std::uint32_t(depth) : 1;
    // Counts the levels until all dimensions have shrunk to 1. For 256 x 64 the shift by 8 still
    // leaves a width of 1 and the shift by 9 leaves nothing, so chain is 9.
    int chain = 1;
    while ((header_.width >> chain) != 0 || (header_.height >> chain) != 0 || (chainDepth >> chain) != 0)
        ++chain;
    levels_ = 1;
    // A count of 0 becomes 1 and an excessive one is cut to the chain; 20 claimed levels for 256 x
    // 64 become 9.
    if ((header_.flags & kFlagMipmapCount) != 0)
        levels_ = int(std::clamp<std::uint32_t>(header_.mipmapCount, 1, std::uint32_t(chain)));
    // The faces or slices are stacked into one tall image, so their combined row count has to fit
    // an int as well.
    std::int64_t rows = 0;
    if (!multiply(GetLevelHeight(0), GetSlices(0), rows) || rows > kMaxInt || GetRowBytes(0) > kMaxRowBytes)
        return false;
    // A pitch smaller than a row would read the next row's bytes.
    if (!blockCompressed_ && (header_.flags & kFlagPitch) != 0 &&
        std::int64_t(header_.pitch) < std::int64_t(GetLevelWidth(0)) * (format_.bitCount / 8))
        return false;
    return true;
}

// Distance in bytes between the starts of two stored rows, meaningful for uncompressed data only.
// A 24-bit image 101 pixels wide with a pitch of 304 gives 304 at level 0, not the tight 303;
// level 1 is 50 pixels wide and gives 150.
std::int64_t DDSFilter::storedRowBytes(int level) const
{
    const std::int64_t tight = std::int64_t(GetLevelWidth(level)) * (format_.bitCount / 8);
    // The pitch describes the top level; smaller levels are packed.
    if (level == 0 && (header_.flags & kFlagPitch) != 0)
        return std::max<std::int64_t>(tight, header_.pitch);
    return tight;
}

// Stored bytes of one face or slice at this level, not of the whole level. Zero means the file is
// not readable or the level does not exist, and callers must treat it as no data.
std::int64_t DDSFilter::GetImageSize(int level) const
{
    if (!readable_ || level < 0 || level >= levels_)
        return 0;
    const std::int64_t w = GetLevelWidth(level), h = GetLevelHeight(level);
    // Partly covered blocks are stored whole, so both dimensions round up to multiples of four. A
    // 10 x 6 image with 8-byte blocks takes 3 * 2 * 8 = 48 bytes.
    if (blockCompressed_)
        return ((w + 3) / 4) * ((h + 3) / 4) * blockBytes(format_.code);
    return storedRowBytes(level) * h;
}

// Length of a delivered row, without padding and after any expansion. It does not test readable_,
// which lets validateLayout call it before that flag is set.
std::int64_t DDSFilter::GetRowBytes(int level) const
{
    const std::int64_t w = GetLevelWidth(level);
    return expanded_ ? w * 4 : w * (format_.bitCount / 8);
}

// Bytes of one face with all its levels, which is the step from one cube face to the next.
std::int64_t DDSFilter::chainBytes() const
{
    std::int64_t total = 0;
    for (int l = 0; l < levels_; ++l)
        total += GetImageSize(l);
    return total;
}

// Position in the file of one face or slice at a level, or -1 if the sum overflows. Neither
// argument is range-checked here; GetEncodedData passes only values it has already bounded.
std::int64_t DDSFilter::GetDataOffset(int index, int level) const
{
    using namespace Imgo::CheckedSizes;
    std::int64_t offset = hasExtended_ ? 148 : 128, part = 0;
    // A volume is stored level by level, each with all its slices. With one byte a pixel and 4 x 4
    // x 4, level 0 takes 64 bytes, so slice 1 of level 1 starts at 128 + 64 + 4 = 196.
    if (imageType_ == 2) {
        for (int l = 0; l < level; ++l)
            if (!multiply(GetImageSize(l), GetSlices(l), part) || !add(offset, part, offset))
                return -1;
        if (!multiply(index, GetImageSize(level), part) || !add(offset, part, offset))
            return -1;
        return offset;
    }
    // Cube maps are stored face by face, each with its full chain. With one byte a pixel, 4 x 4
    // and three levels, a face takes 16 + 4 + 1 = 21 bytes, so face 2 at level 1 starts at 128 +
    // 42 + 16 = 186.
    if (!multiply(index, chainBytes(), part) || !add(offset, part, offset))
        return -1;
    for (int l = 0; l < level; ++l)
        if (!add(offset, GetImageSize(l), offset))
            return -1;
    return offset;
}

// Returns the stored bytes of a level with its faces or slices packed one after another, although
// they may lie apart in the file. Any failure gives null, and a partly filled buffer is never
// returned.
std::unique_ptr<unsigned char[]> DDSFilter::GetEncodedData(int level)
{
    if (!readable_ || level < 0 || level >= levels_)
        return nullptr;
    const std::int64_t size = GetImageSize(level);
    const int slices = GetSlices(level);
    std::int64_t total = 0;
    if (!Imgo::CheckedSizes::multiply(size, slices, total) || total <= 0 || total > fileLength_)
        return nullptr;
    // Every slice must lie inside the file before anything is allocated for it.
    for (int k = 0; k < slices; ++k) {
        const std::int64_t at = GetDataOffset(k, level);
        // Comparing the size with the bytes left avoids adding it to the offset, a sum that could
        // overflow.
        if (at < 0 || at > fileLength_ || size > fileLength_ - at)
            return nullptr;
    }
    // The non-throwing form turns a lack of memory into the same null result as a read failure.
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[std::size_t(total)]);
    if (!data)
        return nullptr;
    try {
        if (!stream_.open(Imgo::DataStreamInterface::Read))
            return nullptr;
        for (int k = 0; k < slices; ++k) {
            if (stream_.seek64(GetDataOffset(k, level), Imgo::SeekableDataStreamInterface::FromStart) < 0)
                return nullptr;
            unsigned char* to = data.get() + std::size_t(k) * std::size_t(size);
            std::int64_t left = size;
            while (left > 0) {
                // The read call takes an int length and may deliver less than asked, so the loop
                // goes on from wherever the last read stopped.
                const int want = int(std::min<std::int64_t>(left, 1 << 30));
                int got = 0;
                stream_.read(want, to, got);
                // Without this test a read that makes no progress would keep the loop running
                // forever.
                if (got <= 0)
                    return nullptr;
                to += got;
                left -= got;
            }
        }
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    }
    return data;
}

// Delivers a level in the layout that GetOutputFormat and GetRowBytes describe, with the slices
// stacked and no padding between rows. It builds on GetEncodedData and passes its null on.
std::unique_ptr<unsigned char[]> DDSFilter::GetImageData(int level)
{
    std::unique_ptr<unsigned char[]> raw = GetEncodedData(level);
    if (!raw)
        return nullptr;
    const std::int64_t stored = storedRowBytes(level);
    const std::int64_t delivered = GetRowBytes(level);
    // When nothing has to be decoded and the rows carry no padding, the stored bytes are already
    // the result, which saves a second buffer.
    if (!expanded_ && stored == delivered)
        return raw;
    const int w = GetLevelWidth(level), h = GetLevelHeight(level), slices = GetSlices(level);
    // Input and output step by different amounts: a 4 x 4 slice in 8-byte blocks reads 8 bytes but
    // yields 64.
    const std::size_t inSlice = std::size_t(GetImageSize(level));
    const std::size_t outSlice = std::size_t(delivered) * std::size_t(h);
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[outSlice * std::size_t(slices)]);
    if (!out)
        return nullptr;
    for (int k = 0; k < slices; ++k) {
        const unsigned char* in = raw.get() + std::size_t(k) * inSlice;
        unsigned char* to = out.get() + std::size_t(k) * outSlice;
        if (blockCompressed_) {
            DecodeBlocks(to, in, w, h, format_.code);
        } else if (expanded_) {
            if (!ConvertPixels(to, in, level))
                return nullptr;
        } else {
            // Drops the padding by copying only the delivered part of each stored row, such as 6
            // of every 8 bytes.
            for (int r = 0; r < h; ++r)
                std::memcpy(to + std::size_t(r) * std::size_t(delivered), in + std::size_t(r) * std::size_t(stored),
                            std::size_t(delivered));
        }
    }
    return out;
}

void DDSFilter::DecodeBlocks(unsigned char* output, const unsigned char* input, int w, int h, std::uint32_t code) const
{
    const BlockKind kind = blockKind(code);
    const std::size_t stride = std::size_t(w) * 4;
    // The input advances by whole blocks even where the image ends inside one: a width of 10 needs
    // 3 blocks, so 24 bytes for Bc1 and 48 for the others.
    const std::size_t rowBlocks = std::size_t((w + 3) / 4) * std::size_t(kind == BlockKind::Bc1 ? 8 : 16);
    for (int y = 0; y < h; y += 4) {
        // The last block row may cover fewer than four image rows. For h = 6 the second pass
        // handles 2 rows, yet still consumes a full row of blocks.
        const int rows = std::min(4, h - y);
        unsigned char* out = output + std::size_t(y) * stride;
        switch (kind) {
        case BlockKind::Bc1: decodeBc1BlockRow(input, out, w, rows, stride); break;
        case BlockKind::Bc2: decodeBc2BlockRow(input, out, w, rows, stride); break;
        case BlockKind::Bc3: decodeBc3BlockRow(input, out, w, rows, stride); break;
        // Leaves defined zero bytes for a kind without a decoder. GetImageData does not get here
        // with one, since validateLayout refuses such files.
        case BlockKind::None: std::memset(out, 0, stride * std::size_t(rows)); break;
        }
        input += rowBlocks;
    }
}

// Widens packed pixels to four bytes each. A false result makes GetImageData drop its output
// buffer and return null.
bool DDSFilter::ConvertPixels(unsigned char* output, const unsigned char* input, int level) const
{
    PixelFormat format;
    if (!GetPixelFormat(format))
        return false;
    // The expansion is prepared once from the masks and then used for every row of the slice.
    PackedExpansion expansion;
    if (!expansion.prepare(format))
        return false;
    const int w = GetLevelWidth(level), h = GetLevelHeight(level);
    const std::size_t stored = std::size_t(storedRowBytes(level));
    // Input rows step by the stored length, which at level 0 may include padding, while output
    // rows are always w * 4 bytes apart.
    for (int r = 0; r < h; ++r)
        expansion.expandRow(input + std::size_t(r) * stored, output + std::size_t(r) * std::size_t(w) * 4, w);
    return true;
}

}  // namespace DDS
