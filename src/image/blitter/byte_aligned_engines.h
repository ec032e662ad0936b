// Blitter engines for pixels of 8, 16, 32, 64 and 128 bits: one template per engine kind over
// the pixel width B, and the named engine classes of each width that the factories hand out.
#pragma once

#include <cstddef>

#include "image/blitter/blit_kernels.h"
#include "image/blitter/pixel_blitter.h"

namespace Imgo::Blit {

// Gives each way of moving pixels between rows and tiles its own class template, then derives
// named final classes from them by macro for the five widths. An engine's mode and skip test are
// fixed at construction, while rows, layout and positions arrive through setters before the call
// that moves pixels. The engines keep plain pointers to the caller's rows and tiles and own none
// of that memory. Stitchers change their cursor as they work, so one object serves one destination
// at a time.
template <int B>
class BytePixelCopier : public PixelCopier {
public:
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;
    void fill(void* dst, int dstIndex, const void* value, int count) override;
};

// Writes source pixels unless Skip calls them transparent; fill writes every pixel.
template <int B, class Skip>
class ByteTransparentPixelCopier : public BytePixelCopier<B> {
public:
    // The run function is picked once, from the SIMD level active at this moment; a later change
    // of level does not reach an existing copier.
    explicit ByteTransparentPixelCopier(const Skip& skip) : skip_(skip), run_(keyedRunFor<B, Skip>(Simd::active()))
    {
    }
    void copy(void* dst, int dstIndex, const void* src, int srcIndex, int count) override;

private:
    // Held by value, since the named classes pass a temporary that is gone once construction ends.
    Skip skip_;
    KeyedRunFn<B, Skip> run_;
};

// Writes a run of source pixels down one tile column. setLayout must come first: with the initial
// stride of 0, every pixel of the run would land on the same spot.
template <int B>
class ByteColumnPixelCopier : public PixelColumnCopier {
public:
    // Mode 2 keeps the source order; any other mode reverses the run.
    explicit ByteColumnPixelCopier(int mode) : mode_(mode) {}
    void setLayout(int stride, int column) override;
    void copyColumn(void* dst, int row, const void* src, int srcIndex, int count) override;

private:
    int mode_;
    int stride_ = 0;
    int column_ = 0;
};

// Row splitters: mode 0 copies in one block, any other mode mirrors the whole source row.
template <int B>
class ByteRowSplitter : public RowSplitter {
public:
    explicit ByteRowSplitter(int mode) : mode_(mode) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

protected:
    // Protected rather than private because the transparent splitter's own split reads these three
    // fields.
    int mode_;
    const Byte* source_ = nullptr;
    // Source row length in pixels, used only to find the mirrored position, width_ - 1 - srcIndex.
    int width_ = 0;
};

// Transparent row splitters use the same positions as the plain ones, mirrored included.
template <int B, class Skip>
class ByteTransparentRowSplitter : public ByteRowSplitter<B> {
public:
    ByteTransparentRowSplitter(int mode, const Skip& skip)
        : ByteRowSplitter<B>(mode), skip_(skip), run_(keyedRunFor<B, Skip>(Simd::active()))
    {
    }
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

private:
    Skip skip_;
    // Serves mode 0 only; mirrored splits do not go through it.
    KeyedRunFn<B, Skip> run_;
};

// Column splitters write down tile column `column` of a tile whose rows are `stride` pixels
// long: source order in mode 2, mirrored in mode 3; optionally a second row beside it.
template <int B>
class ByteColumnRowSplitter : public ColumnSplitter {
public:
    explicit ByteColumnRowSplitter(int mode) : mode_(mode) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;
    // Call after setSource, which forgets the second row. One split then fills two neighbouring
    // tile columns in a single pass down the tile.
    void setSecondary(const void* row, int side) override;

private:
    int mode_;
    const Byte* source_ = nullptr;
    int width_ = 0;
    // Tile row length in pixels; split multiplies it by B to get the byte step.
    int stride_ = 0;
    int column_ = 0;
    // Null means that split writes one column.
    const Byte* secondary_ = nullptr;
    // 1 or more puts the second row in the column to the right, anything less in the column to the
    // left.
    int side_ = 1;
};

// Derives from RowSplitter, not ColumnSplitter, so it has no second row and a caller must split
// each column separately. It also keeps no run function, because the run functions take no step
// between destination pixels, which a column needs.
template <int B, class Skip>
class ByteTransparentColumnRowSplitter : public RowSplitter {
public:
    ByteTransparentColumnRowSplitter(int mode, const Skip& skip) : mode_(mode), skip_(skip) {}
    void setSource(const void* row, int width) override;
    void setLayout(int stride, int column) override;
    void split(void* dst, int dstIndex, int srcIndex, int count) override;

private:
    int mode_;
    Skip skip_;
    const Byte* source_ = nullptr;
    int width_ = 0;
    int stride_ = 0;
    int column_ = 0;
};

// Joins pieces of one tile row after another into an output row, from left to right.
template <int B>
class ByteLeftRightRowStitcher : public RowStitcher {
public:
    void setStart(int tileRowBytes, int index) override;
    // count is ignored here: the cursor starts at position and moves right.
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;

private:
    Byte* output_ = nullptr;
    std::ptrdiff_t position_ = 0;
    // Pixels from the start of a tile to the chosen tile row; stitch adds its offset to this.
    std::ptrdiff_t start_ = 0;
};

// Builds a mirrored output row: the first tile pixel given lands at the right end, and later ones
// go further left.
template <int B>
class ByteRightLeftRowStitcher : public RowStitcher {
public:
    void setStart(int tileRowBytes, int index) override;
    // count must be the total of the stitches to come, since it fixes the right end. With position
    // 0 and count 10, stitches of 6 and 4 fill pixels 9 to 4 and then 3 to 0.
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;

private:
    Byte* output_ = nullptr;
    std::ptrdiff_t position_ = 0;  // the next output pixel, moving left
    std::ptrdiff_t start_ = 0;
};

// Turns tile columns into output rows. The order is setStart, setDestination, then setSecondary or
// setBlock if wanted, then one stitch per tile; the block has to come after setDestination, which
// clears it.
template <int B>
class ByteColumnRowStitcher : public ColumnStitcher {
public:
    explicit ByteColumnRowStitcher(int mode) : mode_(mode) {}
    void setStart(int tileRowBytes, int index) override;
    void setDestination(void* row, int position, int count) override;
    void stitch(const void* tile, int offset, int count) override;
    void setSecondary(void* row, int side) override;
    // rowBytes is in bytes, so the block's rows may be padded. Row 0 takes the column next to the
    // main one, row 1 the column after that, moving away towards side.
    void setBlock(void* rows, std::ptrdiff_t rowBytes, int count, int side) override;

private:
    int mode_;
    Byte* output_ = nullptr;
    // Next output pixel, shared by the main row and the block rows; it moves right in mode 2 and
    // left otherwise.
    std::ptrdiff_t position_ = 0;
    int stride_ = 0;
    int column_ = 0;
    Byte* secondary_ = nullptr;  // the block's first row
    std::ptrdiff_t blockRowBytes_ = 0;
    // Extra rows besides output_, from 0 to kMaxBlock; 0 selects the single-column path.
    int blockCount_ = 0;
    int side_ = 1;
};

}  // namespace Imgo::Blit

// The named engines of each pixel width (Prefix x class kind); the 32-bit family also has the
// RGBA engines that treat alpha 0 as transparent.
#define IMGO_BYTE_ALIGNED_ENGINES(Prefix, B)                                                          \
    class Prefix##PixelCopier final : public Imgo::Blit::BytePixelCopier<B> {};                     \
    class Prefix##TransparentPixelCopier final                                                       \
        : public Imgo::Blit::ByteTransparentPixelCopier<B, Imgo::Blit::KeyedSkip<B>> {              \
    public:                                                                                          \
        explicit Prefix##TransparentPixelCopier(const unsigned char* key)                           \
            : ByteTransparentPixelCopier(Imgo::Blit::KeyedSkip<B>(key)) {}                           \
    };                                                                                               \
    class Prefix##ColumnPixelCopier final : public Imgo::Blit::ByteColumnPixelCopier<B> {           \
    public:                                                                                          \
        using ByteColumnPixelCopier::ByteColumnPixelCopier;                                          \
    };                                                                                               \
    class Prefix##RowSplitter final : public Imgo::Blit::ByteRowSplitter<B> {                       \
    public:                                                                                          \
        using ByteRowSplitter::ByteRowSplitter;                                                      \
    };                                                                                               \
    class Prefix##TransparentRowSplitter final                                                       \
        : public Imgo::Blit::ByteTransparentRowSplitter<B, Imgo::Blit::KeyedSkip<B>> {              \
    public:                                                                                          \
        Prefix##TransparentRowSplitter(int mode, const unsigned char* key)                          \
            : ByteTransparentRowSplitter(mode, Imgo::Blit::KeyedSkip<B>(key)) {}                     \
    };                                                                                               \
    class Prefix##ColumnRowSplitter final : public Imgo::Blit::ByteColumnRowSplitter<B> {           \
    public:                                                                                          \
        using ByteColumnRowSplitter::ByteColumnRowSplitter;                                          \
    };                                                                                               \
    class Prefix##TransparentColumnRowSplitter final                                                 \
        : public Imgo::Blit::ByteTransparentColumnRowSplitter<B, Imgo::Blit::KeyedSkip<B>> {        \
    public:                                                                                          \
        Prefix##TransparentColumnRowSplitter(int mode, const unsigned char* key)                    \
            : ByteTransparentColumnRowSplitter(mode, Imgo::Blit::KeyedSkip<B>(key)) {}               \
    };                                                                                               \
    class Prefix##LeftRightRowStitcher final : public Imgo::Blit::ByteLeftRightRowStitcher<B> {};   \
    class Prefix##RightLeftRowStitcher final : public Imgo::Blit::ByteRightLeftRowStitcher<B> {};   \
    class Prefix##ColumnRowStitcher final : public Imgo::Blit::ByteColumnRowStitcher<B> {           \
    public:                                                                                          \
        using ByteColumnRowStitcher::ByteColumnRowStitcher;                                          \
    };

// Each line defines ten classes, such as EightBitPixelCopier, in the global namespace. The width
// must be one that byte_aligned_engines.cpp instantiates, or the program will not link.
IMGO_BYTE_ALIGNED_ENGINES(EightBit, 1)
IMGO_BYTE_ALIGNED_ENGINES(SixteenBit, 2)
IMGO_BYTE_ALIGNED_ENGINES(ThirtyTwoBit, 4)
IMGO_BYTE_ALIGNED_ENGINES(SixtyFourBit, 8)
IMGO_BYTE_ALIGNED_ENGINES(OneTwentyEightBit, 16)

#undef IMGO_BYTE_ALIGNED_ENGINES

class RgbaTransparentPixelCopier final
    : public Imgo::Blit::ByteTransparentPixelCopier<4, Imgo::Blit::AlphaSkip> {
public:
    // Takes no key, unlike the other transparent copiers, because the test looks at the pixel's
    // own alpha.
    RgbaTransparentPixelCopier() : ByteTransparentPixelCopier(Imgo::Blit::AlphaSkip{}) {}
};

// Transparent RGBA pastes into tiles skip what the RGBA copier skips (alpha 0), so tiled and
// buffer images agree on which pixels a transparent paste leaves alone.
class RgbaTransparentRowSplitter final
    : public Imgo::Blit::ByteTransparentRowSplitter<4, Imgo::Blit::AlphaSkip> {
public:
    explicit RgbaTransparentRowSplitter(int mode) : ByteTransparentRowSplitter(mode, Imgo::Blit::AlphaSkip{}) {}
};

class RgbaTransparentColumnRowSplitter final
    : public Imgo::Blit::ByteTransparentColumnRowSplitter<4, Imgo::Blit::AlphaSkip> {
public:
    // Mode 2 keeps source order and any other mode mirrors the row, as in the keyed column
    // splitter it shares its code with.
    explicit RgbaTransparentColumnRowSplitter(int mode)
        : ByteTransparentColumnRowSplitter(mode, Imgo::Blit::AlphaSkip{}) {}
};
