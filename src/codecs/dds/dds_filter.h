// DDS::DDSFilter: the texture file's header, its pixel-format lookup, the sizes and
// offsets of levels, faces and slices, and the reading and expansion of one level.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/format_stream_io.h"
#include "runtime/file_specifier.h"

namespace DDS {

inline constexpr int kHeaderBytes = 124;
inline constexpr int kExtendedHeaderBytes = 20;

// Header flags.
inline constexpr std::uint32_t kFlagCaps = 0x1;
inline constexpr std::uint32_t kFlagHeight = 0x2;
inline constexpr std::uint32_t kFlagWidth = 0x4;
inline constexpr std::uint32_t kFlagPitch = 0x8;
inline constexpr std::uint32_t kFlagPixelFormat = 0x1000;
inline constexpr std::uint32_t kFlagMipmapCount = 0x20000;
inline constexpr std::uint32_t kFlagLinearSize = 0x80000;
inline constexpr std::uint32_t kFlagDepth = 0x800000;
// Pixel-format flags.
inline constexpr std::uint32_t kPixelAlpha = 0x1;
inline constexpr std::uint32_t kPixelFourCC = 0x4;
inline constexpr std::uint32_t kPixelRgb = 0x40;
inline constexpr std::uint32_t kPixelLuminance = 0x20000;
// caps2.
inline constexpr std::uint32_t kCaps2CubeMap = 0x200;
inline constexpr std::uint32_t kCaps2Volume = 0x200000;

// Format codes that name something other than a layout of the tables.
inline constexpr std::uint32_t kFormatBc1 = 71;
inline constexpr std::uint32_t kFormatBc2 = 74;
inline constexpr std::uint32_t kFormatBc3 = 77;
inline constexpr std::uint32_t kFormatBc4 = 80;
inline constexpr std::uint32_t kFormatDxt3 = 100;
inline constexpr std::uint32_t kFormatDxt5 = 101;
inline constexpr std::uint32_t kFormatUnknown = 117;

constexpr std::uint32_t fourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// The fields of the 124-byte header that follows the magic (offsets from the file's start).
struct Header {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitch = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipmapCount = 0;
    std::uint32_t pixelFormatSize = 0;
    std::uint32_t pixelFlags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;

    void parse(const unsigned char* bytes);       // the 124 bytes after the magic
    void store(unsigned char* bytes) const;       // 124 bytes, reserved words zero
};

struct ExtendedHeader {
    std::uint32_t dxgiFormat = 0;
    std::uint32_t resourceDimension = 0;
    std::uint32_t miscFlag = 0;
    std::uint32_t arraySize = 0;
    std::uint32_t miscFlags2 = 0;
};

// What the pixel-format lookup yields; for numeric FourCCs the mask fields carry channel widths.
struct PixelFormat {
    std::uint32_t bitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t code = kFormatUnknown;
};

// The RGB table (rows 0 to 13) followed by the luminance table (rows 14 to 17).
inline constexpr int kRgbTableRows = 14;
inline constexpr int kFormatTableRows = 18;
extern const PixelFormat kFormatTable[kFormatTableRows];

bool isBlockCode(std::uint32_t code);
// Bytes of one 4x4 block of a block code.
int blockBytes(std::uint32_t code);

// Kernels over plain buffers. One row of 4x4 blocks: `blocks` is the stored block row,
// `out` the first of `rows` (1 to 4) output rows of `width` RGBA pixels, `stride` bytes apart.
void decodeBc1BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride);
void decodeBc2BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride);
void decodeBc3BlockRow(const unsigned char* blocks, unsigned char* out, int width, int rows, std::size_t stride);
// The alpha values of an interpolated alpha block's endpoints.
void alphaPalette(unsigned a0, unsigned a1, unsigned char values[8]);

// Expansion of packed pixels by their masks: per-channel tables built once per slice.
struct PackedExpansion {
    std::uint32_t mask[4] = {};    // R, G, B, A
    unsigned shift[4] = {};
    unsigned char table[4][256] = {};
    bool constant[4] = {};         // no mask: the byte is 255
    int pixelBytes = 0;

    // False when a mask wider than 8 bits would need more than the table.
    bool prepare(const PixelFormat& format);
    void expandRow(const unsigned char* in, unsigned char* out, int width) const;
};

class DDSFilter {
public:
    DDSFilter() = default;
    DDSFilter(const DDSFilter&) = delete;
    DDSFilter& operator=(const DDSFilter&) = delete;
    ~DDSFilter();

    bool Open(const Imgo::FileSpecifier& file);
    bool IsDDSFile(const Imgo::FileSpecifier& file);
    bool ReadHeader();
    bool GetPixelFormat(PixelFormat& format) const;

    std::uint32_t GetFormat() const { return format_.code; }
    std::uint32_t GetOutputFormat() const;
    void GetSize(int& width, int& height, int& depth) const;
    int GetMipLevels() const { return levels_; }
    int GetSlices(int level) const;
    std::int64_t GetImageSize(int level) const;
    std::int64_t GetRowBytes(int level) const;
    // -1 when the offset does not fit 64 bits.
    std::int64_t GetDataOffset(int index, int level) const;
    // All faces or slices of the level: as stored, or as delivered; null when the file
    // cannot supply them (or the level is not one of the file's).
    std::unique_ptr<unsigned char[]> GetEncodedData(int level);
    std::unique_ptr<unsigned char[]> GetImageData(int level);

    // Whether the codec can deliver the pixels: a layout with a frame description,
    // dimensions within the caps, a pitch no smaller than a row, a face to show.
    bool IsReadable() const { return readable_; }
    int GetImageType() const { return imageType_; }
    bool IsBlockCompressed() const { return blockCompressed_; }
    bool IsExpanded() const { return expanded_; }
    // Face-present bits of caps2 (+X first), for cube maps.
    std::uint32_t GetFaceBits() const { return faceBits_; }
    const Header& GetHeader() const { return header_; }
    const Imgo::FileSpecifier& GetFileSpecifier() const { return file_; }
    // Columns and rows of one face or slice of a level.
    int GetLevelWidth(int level) const;
    int GetLevelHeight(int level) const;

    void DecodeBlocks(unsigned char* output, const unsigned char* input, int w, int h, std::uint32_t code) const;
    bool ConvertPixels(unsigned char* output, const unsigned char* input, int level) const;

private:
    bool validateLayout();
    std::int64_t storedRowBytes(int level) const;
    std::int64_t chainBytes() const;

    Header header_;
    ExtendedHeader extended_;
    bool hasExtended_ = false;
    FormatStreamIo stream_;
    Imgo::FileSpecifier file_;
    std::int64_t fileLength_ = 0;
    PixelFormat format_;
    int imageType_ = 0;
    std::uint32_t faceBits_ = 0;
    int faces_ = 1;
    int levels_ = 1;
    bool blockCompressed_ = false;
    bool expanded_ = false;
    bool readable_ = false;
};

}  // namespace DDS
