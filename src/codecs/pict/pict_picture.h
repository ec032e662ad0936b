// A QuickDraw picture held in memory: the opcode walk that collects its raster
// operations, and their compositing into one palette or RGB image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/file_specifier.h"

namespace pict {

// The whole file is loaded; larger files are not read.
inline constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 28;
// Frames of more pixels are refused (their planes are not allocated), as are frames of
// more than four times the pixels the operations draw (and 65536).
inline constexpr std::int64_t kMaxPixels = std::int64_t(1) << 24;

struct Rect {
    std::uint16_t top = 0, left = 0, bottom = 0, right = 0;
    int height() const { return int(bottom) - int(top); }
    int width() const { return int(right) - int(left); }
    bool empty() const { return top > bottom || left > right; }
};

// Throws ImageException "The data is corrupted." (code 6).
[[noreturn]] void corrupt();

// Ends the walk: a picture whose operations this codec does not render.
struct Unsupported {};

// The larger top and left, the smaller bottom and right.
Rect intersect(const Rect& a, const Rect& b);

// Big-endian reads over the file's bytes. Reading past the end throws ImageException
// "The data is corrupted." (code 6).
class Cursor {
public:
    Cursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t position() const { return position_; }
    std::size_t size() const { return size_; }
    std::size_t left() const { return size_ - position_; }
    void seek(std::size_t position);
    int byte();
    unsigned u16();
    std::uint32_t u32();
    Rect rect();
    void skip(std::uint64_t n);
    // A u16 size that counts itself, then size - 2 bytes.
    void skipRegion();
    const unsigned char* take(std::size_t n);

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The pixel data of a bitmap or pixel map of bounds w x h: rows of `stride` bytes,
// pixels of up to 8 bits expanded to a byte each. `rowBytes` as the file gives it
// (the pixel map's high bit included), `bits` the pixel size. Throws ImageException
// code 6 for bad packed rows and rows that do not hold the bounds' width.
std::vector<unsigned char> readPixelData(Cursor& in, int w, int h, unsigned rowBytes, int bits, int components,
                                         int& stride);

// One PackBits row of `unit`-byte units into out (capacity bytes); the bytes written.
// Throws ImageException code 6 when a run passes the capacity or the input.
std::size_t unpackBits(const unsigned char* in, std::size_t inSize, int unit, unsigned char* out,
                       std::size_t capacity);

struct RasterRecord {
    Rect source;  // clipped to the bounds
    Rect bounds;
    int stride = 0;
    std::vector<unsigned char> pixels;
    int depth = 8;
    Rect destination;  // clipped to the frame
    std::vector<std::uint16_t> table;  // R, G, B per entry
    int entries = 0;
    int mode = 0;
    int components = 1;
};

}  // namespace pict

class PictPicture {
public:
    // Loads and walks the file; a file that cannot be read gives an invalid picture.
    explicit PictPicture(const Imgo::FileSpecifier& file);

    bool valid() const { return valid_; }
    int rows() const { return int(rows_); }
    int columns() const { return int(columns_); }
    // 8 (palette) or 24 (RGB); 0 before any raster operation.
    int depth() const { return depth_; }
    int paletteEntries() const { return entries_; }
    const std::array<unsigned char, 768>& palette() const { return palette_; }
    int bytesPerRow() const { return depth_ == 8 ? int(columns_) : 4 * int(columns_); }
    // Row r: index bytes, or R, G, B, 255 per pixel. The records are composited at the
    // first call; ImageException code 6 from that reaches the caller.
    void getRow(int r, unsigned char* out, int capacity);

private:
    void build();
    void walk(pict::Cursor& in);
    void rasterOperation(pict::Cursor& in, int opcode);
    void directOperation(pict::Cursor& in);
    void pixelPattern(pict::Cursor& in);
    void record(pict::RasterRecord&& record, const pict::Rect& source, const pict::Rect& destination);
    void check();
    void render();
    void composite(const pict::RasterRecord& record);

    pict::Rect frame_;
    std::vector<unsigned char> bytes_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    int depth_ = 0;
    std::array<unsigned char, 768> palette_{};
    int entries_ = 0;
    std::vector<std::uint16_t> red_, green_, blue_;
    std::vector<unsigned char> indexes_;
    std::vector<pict::RasterRecord> records_;
    bool toRender_ = true;
    bool failed_ = false;
    bool valid_ = true;
    std::array<std::uint16_t, 3> opColor_{};
    bool opColorSet_ = false;
};
