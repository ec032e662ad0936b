// Randomized cross-check of every blitter engine against a plain per-pixel loop written here:
// every storage size and mode, random rows, positions (unaligned bits) and counts (0 and 1 often).
// Buffers are sized exactly, so the sanitizer build also catches reads and writes past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "blitter_reference.h"
#include "image/blitter/bit_runs.h"
#include "image/blitter/pixel_blitter.h"

using namespace Imgo;
using namespace BlitterRef;
using BPP = DataModelAttributes::BitsPerPixel;

namespace {

// Trials per combination of size, mode and key setup. Tests with fewer combinations multiply it: 4
// * 120 = 480 for the blenders and the scanner, 12 * 120 = 1440 for the bit-run functions.
constexpr int kTrials = 120;

// Each test builds its own generator from a constant seed, so its data does not depend on which
// other tests ran before it. Adding, removing or reordering a draw shifts every later draw in that
// test.
class Random {
public:
    explicit Random(unsigned seed) : gen_(seed) {}
    // Both ends are included, and lo must not exceed hi because the distribution requires it.
    // Callers therefore keep their upper bounds from falling below the lower ones.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    bool chance(int percent) { return range(0, 99) < percent; }
    unsigned char byte() { return static_cast<unsigned char>(range(0, 255)); }
    // Counts up to max, with 0 and 1 drawn often.
    int count(int max)
    {
        // Returning here keeps the range(0, max) call below valid, and it also means that an index
        // at the very end of a row gives an empty run.
        if (max <= 0)
            return 0;
        // Picks 0 and 1 each take a tenth of the draws, on top of what the plain range yields.
        // Returning 1 cannot exceed max, since max is at least 1 at this point.
        const int pick = range(0, 9);
        if (pick == 0)
            return 0;
        if (pick == 1)
            return 1;
        return range(0, max);
    }
    // Bytes past the pixel's size stay zero. A one-bit pixel is held as 0 or 1 in p[0], not as a
    // packed bit.
    Pixel pixel(int size)
    {
        Pixel p{};
        if (size == 0)
            p[0] = static_cast<unsigned char>(range(0, 1));
        else
            for (int i = 0; i < pixelBytes(size); ++i)
                p[i] = byte();
        return p;
    }

private:
    std::mt19937 gen_;
};

// What a transparent engine skips: zero bits, pixels equal to a key, or alpha 0.
struct Transparency {
    // ZeroBits goes with one-bit rows. Alpha reads p[3], so it is paired with the 4-byte size 3.
    enum Kind { Opaque, ZeroBits, Keyed, Alpha } kind = Opaque;
    // Used by skips() just for Keyed, but randomRow plants it in rows of every multi-bit size, so
    // it also shapes the data under the other rules.
    Pixel key{};

    bool skips(const Pixel& p, int size) const
    {
        switch (kind) {
        case Opaque: return false;
        case ZeroBits: return p[0] == 0;
        case Keyed: return samePixel(p, key, size);
        case Alpha: return p[3] == 0;
        }
        return false;
    }
};

// Rows whose pixels often equal the key, have alpha 0, or (one bit) come in runs.
Bytes randomRow(Random& rng, int size, long pixels, const Transparency& t)
{
    Bytes row(rowBytes(size, pixels));
    if (size == 0) {
        long i = 0;
        // Noisy rows draw each bit anew. The others draw runs of 1 to 12 bits, or now and then up
        // to 90, which is long enough to fill a whole 64-bit word. Neighbouring runs may draw the
        // same bit and merge.
        const bool noisy = rng.chance(30);
        while (i < pixels) {
            const int bit = rng.range(0, 1);
            const long run = noisy ? 1 : rng.range(1, rng.chance(20) ? 90 : 12);
            // The second condition cuts the last run at the row's end, so a drawn run of 90 in a
            // 20-pixel row writes 20 bits.
            for (long k = 0; k < run && i < pixels; ++k, ++i)
                setPixel(row.data(), 0, i, Pixel{static_cast<unsigned char>(bit)});
        }
        return row;
    }
    for (long i = 0; i < pixels; ++i) {
        // About 30% of the pixels are then replaced by the key. At size 3, a fifth of the rest get
        // alpha 0, which is about 14% of the row. Purely random 4-byte pixels would almost never
        // match a key, leaving the skipping paths untested.
        Pixel p = rng.pixel(size);
        if (rng.chance(30))
            p = t.key;
        else if (size == 3 && rng.chance(20))
            p[3] = 0;
        setPixel(row.data(), size, i, p);
    }
    return row;
}

// The transparent setups worth trying at a size, keyed as the copier factory keys them.
struct KeyCase {
    const char* name;
    bool transparent;
    // Its address is handed to the factories even when transparent is false, so it has to be a
    // valid object in the opaque case too.
    ImagePixel key;
    Transparency copierRule;
    // Kept apart from copierRule because the two kinds of engine can read the same key
    // differently, as the 16-bit key at size 1 shows.
    Transparency splitterRule;
};

// The opaque case comes first at every size. Size 0 then adds zero bits, size 1 two keyed cases,
// size 3 a keyed and an alpha case, and the other sizes one keyed case. The key value is drawn
// from rng, so each call gives a fresh one.
std::vector<KeyCase> keyCases(int size, Random& rng)
{
    std::vector<KeyCase> cases;
    Transparency opaque;
    cases.push_back({"opaque", false, ImagePixel(), opaque, opaque});
    if (size == 0) {
        Transparency zeros{Transparency::ZeroBits, {}};
        cases.push_back({"zero bits", true, ImagePixel(), zeros, zeros});
        return cases;
    }
    // The size number is used directly as the pixel type, so the generic cases depend on the two
    // enumerations agreeing for these numbers.
    ImagePixel generic(static_cast<DataModelAttributes::PixelType>(size));
    const Pixel value = rng.pixel(size);
    std::copy(value.begin(), value.end(), generic.value);
    Transparency keyed{Transparency::Keyed, value};
    if (size == 1) {
        // Copiers key on byte 0 only for 8-bit pixel types; splitters always do.
        ImagePixel gray(DataModelAttributes::PixelGray8);
        gray.value[0] = value[0];
        cases.push_back({"gray key", true, gray, keyed, keyed});
        // A 16-bit key type on a one-byte size separates the two engines: the splitter rule
        // carries the drawn value, while the copier rule carries an empty Pixel, so their expected
        // results differ for the same ImagePixel.
        ImagePixel wide(DataModelAttributes::PixelGeneric16);
        wide.value[0] = value[0];
        cases.push_back({"16-bit key", true, wide, Transparency{Transparency::Keyed, Pixel{}}, keyed});
        return cases;
    }
    cases.push_back({"generic key", true, generic, keyed, keyed});
    if (size == 3) {
        // With this pixel type the expected rule looks at alpha and ignores the key's colour. The
        // key is still planted in rows, where a pixel equal to it is skipped if its own alpha byte
        // is 0.
        ImagePixel rgba(DataModelAttributes::PixelRgba8Order1);
        std::copy(value.begin(), value.end(), rgba.value);
        Transparency alpha{Transparency::Alpha, value};
        cases.push_back({"RGBA key", true, rgba, alpha, alpha});
    }
    return cases;
}

// Builds the trace text that identifies a failing trial. The blender test passes its opacity in
// the mode position.
std::string where(int size, const char* what, int mode, int trial)
{
    std::ostringstream s;
    s << what << ", size " << size << ", mode " << mode << ", trial " << trial;
    return s.str();
}

}  // namespace

// Works out the expected row one pixel at a time on a copy of the destination, then compares whole
// buffers. A changed bit or pixel before or after the run therefore fails as surely as a wrong one
// inside it.
TEST(BlitterCrossCheckTest, CopierCopyAndFill)
{
    Random rng(101);
    for (int size = 0; size <= 5; ++size) {
        // The loop keeps the returned vector alive until it ends, so kc and the key inside it
        // outlive the copier built from them.
        for (const KeyCase& kc : keyCases(size, rng)) {
            // The factory returns a raw pointer that the caller owns. One copier then serves all
            // the trials, so anything left over from an earlier copy or fill would show up in a
            // later one.
            std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(size), kc.transparent, &kc.key));
            ASSERT_NE(copier, nullptr);
            for (int trial = 0; trial < kTrials; ++trial) {
                SCOPED_TRACE(where(size, kc.name, 0, trial));
                const long width = rng.range(0, 150);
                const Bytes src = randomRow(rng, size, width, kc.copierRule);
                // May equal width, which is one past the last pixel. With width 40 and srcIndex
                // 40, count(0) gives 0, so the engine is asked for an empty run at the row's end.
                const int srcIndex = rng.range(0, int(width));
                const int count = rng.count(int(width) - srcIndex);
                // Up to 70, so one-bit runs begin at every bit offset and also beyond the first 64
                // bits.
                const int dstIndex = rng.range(0, 70);
                // When the extra draw is 0, the run ends on the buffer's last pixel and an overrun
                // leaves the buffer. Otherwise the spare pixels reveal it in the comparison.
                const long dstPixels = dstIndex + count + rng.range(0, 9);
                Bytes dst = randomRow(rng, size, dstPixels, kc.copierRule);
                Bytes expected = dst;
                for (int k = 0; k < count; ++k) {
                    const Pixel p = getPixel(src.data(), size, srcIndex + k);
                    if (!kc.copierRule.skips(p, size))
                        setPixel(expected.data(), size, dstIndex + k, p);
                }
                copier->copy(dst.data(), dstIndex, src.data(), srcIndex, count);
                ASSERT_EQ(dst, expected);

                // Fills write every pixel, transparent or not.
                const Pixel value = rng.pixel(size);
                // Continues from the copy's result instead of a new row, since dst now holds that
                // result as well.
                for (int k = 0; k < count; ++k)
                    setPixel(expected.data(), size, dstIndex + k, value);
                copier->fill(dst.data(), dstIndex, value.data(), count);
                ASSERT_EQ(dst, expected);
            }
        }
    }
}

// Source and destination runs lie in the same row and may overlap in either direction, coincide or
// be apart. This holds transparent copies to the same read-before-write result as opaque ones.
TEST(BlitterCrossCheckTest, CopierOverlappingRanges)
{
    Random rng(102);
    for (int size = 0; size <= 5; ++size) {
        for (const KeyCase& kc : keyCases(size, rng)) {
            std::unique_ptr<PixelCopier> copier(PixelCopier::construct(BPP(size), kc.transparent, &kc.key));
            for (int trial = 0; trial < kTrials; ++trial) {
                SCOPED_TRACE(where(size, kc.name, 0, trial));
                // At least one pixel, because both indexes are drawn from 0 to pixels - 1.
                const long pixels = rng.range(1, 120);
                Bytes row = randomRow(rng, size, pixels, kc.copierRule);
                const int srcIndex = rng.range(0, int(pixels) - 1);
                const int dstIndex = rng.range(0, int(pixels) - 1);
                // Bounded by the larger index so that both runs fit. With 20 pixels, source 5 and
                // destination 12, at most 8 pixels are copied.
                const int count = rng.count(int(pixels) - std::max(srcIndex, dstIndex));
                // As if the source run were read before anything is written.
                std::vector<Pixel> run;
                for (int k = 0; k < count; ++k)
                    run.push_back(getPixel(row.data(), size, srcIndex + k));
                Bytes expected = row;
                // The skip test must look at the saved run. Pixels already written in the row
                // could otherwise be taken for source pixels.
                for (int k = 0; k < count; ++k)
                    if (!kc.copierRule.skips(run[k], size))
                        setPixel(expected.data(), size, dstIndex + k, run[k]);
                copier->copy(row.data(), dstIndex, row.data(), srcIndex, count);
                ASSERT_EQ(row, expected);
            }
        }
    }
}

// Writes a row of source pixels down a single column of the destination and checks the entire
// tile, so writes into neighbouring columns are noticed.
TEST(BlitterCrossCheckTest, ColumnCopier)
{
    Random rng(103);
    for (int size = 0; size <= 5; ++size) {
        for (int mode = 0; mode <= 3; ++mode) {
            std::unique_ptr<PixelColumnCopier> copier(PixelColumnCopier::construct(BPP(size), mode));
            for (int trial = 0; trial < kTrials; ++trial) {
                SCOPED_TRACE(where(size, "column copy", mode, trial));
                const long width = rng.range(0, 60);
                const Bytes src = randomRow(rng, size, width, Transparency());
                const int srcIndex = rng.range(0, int(width));
                const int count = rng.count(int(width) - srcIndex);
                const int column = rng.range(0, 20);
                // Row distance: bytes for one-bit, pixels otherwise.
                const int stride = size == 0 ? column / 8 + rng.range(1, 4) : column + rng.range(1, 4);
                // Both layouts leave room for the column. For one-bit tiles and column 20, the
                // smallest stride is 20 / 8 + 1 = 3 bytes, or 24 bits. Otherwise the stride
                // exceeds the column by at least one pixel.
                const long rowPixels = size == 0 ? stride * 8L : stride;
                const int row = rng.range(0, 5);
                // The tile stops after the last row written. With row 0 and count 0 it holds no
                // pixels at all, so the engine has nothing it may touch.
                Bytes dst = randomRow(rng, size, (row + count) * rowPixels, Transparency());
                Bytes expected = dst;
                for (int k = 0; k < count; ++k) {
                    // Mode 2 reads forward, the other modes backward within the run itself. With
                    // srcIndex 5 and count 3, mode 2 reads 5, 6, 7 and the others read 7, 6, 5.
                    // The splitters differ: they mirror over the width of the whole row.
                    const int from = mode == 2 ? srcIndex + k : srcIndex + count - 1 - k;
                    setPixel(expected.data(), size, (row + k) * rowPixels + column, getPixel(src.data(), size, from));
                }
                // The layout has to be set before copyColumn, which receives just the row and the
                // run. It changes with each trial, so the copier must not hold on to an earlier
                // one.
                copier->setLayout(stride, column);
                copier->copyColumn(dst.data(), row, src.data(), srcIndex, count);
                ASSERT_EQ(dst, expected);
            }
        }
    }
}

// A source row split over consecutive tile rows in pieces, plain or mirrored as a whole.
TEST(BlitterCrossCheckTest, RowSplitters)
{
    Random rng(104);
    for (int size = 0; size <= 5; ++size) {
        for (const KeyCase& kc : keyCases(size, rng)) {
            for (int mode : {0, 1}) {
                std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(size), mode, kc.transparent, &kc.key));
                for (int trial = 0; trial < kTrials; ++trial) {
                    SCOPED_TRACE(where(size, kc.name, mode, trial));
                    const int width = rng.range(0, 200);
                    const Bytes src = randomRow(rng, size, width, kc.splitterRule);
                    // The splitter gets the whole row and its width once, before the pieces,
                    // because a mirrored position can only be worked out from the full width.
                    splitter->setSource(src.data(), width);
                    int srcIndex = rng.range(0, width);
                    while (srcIndex <= width && !HasFailure()) {
                        // Pieces are at most 70 pixels, so a wide row takes several split calls
                        // and any position the splitter keeps between them is exercised.
                        const int count = rng.count(std::min(width - srcIndex, 70));
                        const int dstIndex = rng.range(0, 40);
                        // Every piece goes to a new tile at a new index. What links the calls is
                        // the source row alone.
                        Bytes tile = randomRow(rng, size, dstIndex + count + rng.range(0, 9), kc.splitterRule);
                        Bytes expected = tile;
                        for (int k = 0; k < count; ++k) {
                            // Mirroring spans the row, not the piece. With width 10, srcIndex 2
                            // and count 3, mode 1 reads 7, 6, 5, and the piece that starts at 5
                            // goes on from pixel 4.
                            const int from = mode == 0 ? srcIndex + k : width - 1 - srcIndex - k;
                            const Pixel p = getPixel(src.data(), size, from);
                            if (!kc.splitterRule.skips(p, size))
                                setPixel(expected.data(), size, dstIndex + k, p);
                        }
                        splitter->split(tile.data(), dstIndex, srcIndex, count);
                        ASSERT_EQ(tile, expected) << "srcIndex " << srcIndex << " count " << count;
                        // At the row's end the count is 0, so that position is tried once with an
                        // empty piece before the loop stops.
                        if (count == 0 && srcIndex == width)
                            break;
                        // After an empty piece the start moves on by one pixel, which guarantees
                        // progress. The next piece then begins one pixel further than the last one
                        // ended, so the splitter has to follow srcIndex and not a running total.
                        srcIndex += std::max(count, 1);
                    }
                }
            }
        }
    }
}

// Covers splitting down a tile column, and writing a second row into the neighbouring column in
// the same pass where the engine offers it.
TEST(BlitterCrossCheckTest, ColumnSplitters)
{
    Random rng(105);
    for (int size = 0; size <= 5; ++size) {
        for (const KeyCase& kc : keyCases(size, rng)) {
            for (int mode : {2, 3}) {
                std::unique_ptr<RowSplitter> splitter(RowSplitter::construct(BPP(size), mode, kc.transparent, &kc.key));
                auto* pair = dynamic_cast<ColumnSplitter*>(splitter.get());
                // Pins down which engines can write two columns: the opaque ones for pixels of a
                // byte or more. One-bit and transparent splitters must not offer it. The pointer
                // is borrowed, and splitter keeps ownership.
                ASSERT_EQ(pair != nullptr, size > 0 && !kc.transparent);
                for (int trial = 0; trial < kTrials; ++trial) {
                    SCOPED_TRACE(where(size, kc.name, mode, trial));
                    const int width = rng.range(0, 70);
                    const Bytes src = randomRow(rng, size, width, kc.splitterRule);
                    const Bytes second = randomRow(rng, size, width, kc.splitterRule);
                    // Starting at column 1, with a stride at least 2 larger, keeps the columns on
                    // both sides inside the row. Column 1 with stride 3 has neighbours 0 and 2.
                    const int column = rng.range(1, 20);
                    const int stride = column + rng.range(2, 9);  // pixels; one-bit rows round up to bytes
                    // A one-bit stride of 13 pixels becomes (13 + 7) / 8 = 2 bytes, so rows lie 16
                    // bits apart.
                    const long rowPixels = size == 0 ? (stride + 7) / 8 * 8L : stride;
                    // 99 stands for no second row. Of the drawn sides, 1 and 2 mean the column to
                    // the right, while -1 and 0 mean the one to the left.
                    const int side = pair != nullptr && rng.chance(50) ? rng.range(-1, 2) : 99;
                    // The order is source, layout, then the optional second row, repeated for
                    // every trial. A trial without a second row may follow one that had it, and
                    // then expects the neighbouring column untouched, so the earlier pointer must
                    // not linger.
                    splitter->setSource(src.data(), width);
                    splitter->setLayout(stride, column);
                    if (side != 99)
                        pair->setSecondary(second.data(), side);
                    const int srcIndex = rng.range(0, width);
                    const int count = rng.count(width - srcIndex);
                    const int row = rng.range(0, 4);
                    Bytes tile = randomRow(rng, size, (row + count) * rowPixels, kc.splitterRule);
                    Bytes expected = tile;
                    for (int k = 0; k < count; ++k) {
                        const int from = mode == 2 ? srcIndex + k : width - 1 - srcIndex - k;
                        const long at = (row + k) * rowPixels + column;
                        const Pixel p = getPixel(src.data(), size, from);
                        if (!kc.splitterRule.skips(p, size))
                            setPixel(expected.data(), size, at, p);
                        // Written without a skip test, because a second row is only set for opaque
                        // engines.
                        if (side != 99)
                            setPixel(expected.data(), size, at + (side >= 1 ? 1 : -1),
                                     getPixel(second.data(), size, from));
                    }
                    // In the column modes the second argument is the first tile row. In the row
                    // modes it is the pixel index within the tile row.
                    splitter->split(tile.data(), row, srcIndex, count);
                    ASSERT_EQ(tile, expected);
                }
            }
        }
    }
}

// An output row stitched from several tiles in sequence after one setDestination.
TEST(BlitterCrossCheckTest, Stitchers)
{
    Random rng(106);
    for (int size = 0; size <= 5; ++size) {
        for (int mode = 0; mode <= 3; ++mode) {
            std::unique_ptr<RowStitcher> stitcher(RowStitcher::construct(BPP(size), mode));
            auto* pair = dynamic_cast<ColumnStitcher*>(stitcher.get());
            for (int trial = 0; trial < kTrials; ++trial) {
                SCOPED_TRACE(where(size, "stitch", mode, trial));
                // At least 3 columns, so that an index from 1 to tileWidth - 2 exists and has a
                // neighbour on each side.
                const int tileWidth = rng.range(3, 40);
                const int tileRows = rng.range(3, 40);
                const int tileRowBytes = int(rowBytes(size, tileWidth) + std::size_t(rng.range(0, 3)));
                // Row distance counted in whole pixels. With 4-byte pixels and tileRowBytes 23
                // this is 23 / 4 = 5, so the rows are expected 20 bytes apart and the remainder is
                // dropped. For one-bit tiles every spare byte adds 8 pixels.
                const long tilePixelsPerRow = size == 0 ? tileRowBytes * 8L : tileRowBytes / pixelBytes(size);
                const bool columns = mode >= 2;
                const int index = columns ? rng.range(1, tileWidth - 2) : rng.range(0, tileRows - 1);
                const int along = columns ? tileRows : tileWidth;  // pixels available in the tile row or column
                const int position = rng.range(0, 30);
                std::vector<Bytes> tiles;
                std::vector<int> offsets, counts;
                int total = 0;
                for (int t = rng.range(1, 4); t > 0; --t) {
                    tiles.push_back(randomRow(rng, size, tileRows * tilePixelsPerRow, Transparency()));
                    // May equal the tile's full extent. The count is then 0, and that tile must
                    // leave the output position where it was.
                    offsets.push_back(rng.range(0, along));
                    counts.push_back(rng.count(along - offsets.back()));
                    total += counts.back();
                }
                Bytes out = randomRow(rng, size, position + total + rng.range(0, 9), Transparency());
                Bytes out2 = out;
                const int side = pair != nullptr && rng.chance(50) ? rng.range(-1, 2) : 99;
                Bytes expected = out, expected2 = out2;
                // Modes 0 and 2 fill upward from position, modes 1 and 3 downward from the far
                // end. With position 4 and counts 3 and 2, the backward start is 4 + 5 - 1 = 8:
                // the first tile fills 8, 7, 6 and the second 5, 4.
                long at = (mode == 0 || mode == 2) ? position : position + total - 1;
                const long step = (mode == 0 || mode == 2) ? 1 : -1;
                for (std::size_t t = 0; t < tiles.size(); ++t) {
                    for (int k = 0; k < counts[t]; ++k, at += step) {
                        // A column stitcher moves one tile row for each output pixel and stays in
                        // column index. A row stitcher stays in row index and moves along it.
                        const long from = columns ? (offsets[t] + k) * tilePixelsPerRow + index
                                                  : index * tilePixelsPerRow + offsets[t] + k;
                        setPixel(expected.data(), size, at, getPixel(tiles[t].data(), size, from));
                        if (side != 99)
                            setPixel(expected2.data(), size, at,
                                     getPixel(tiles[t].data(), size, from + (side >= 1 ? 1 : -1)));
                    }
                }
                stitcher->setStart(tileRowBytes, index);
                // Needs the total over all tiles in advance, since the backward modes start at the
                // far end. The second destination is set after it and before the first stitch, and
                // the tiles must come in order because each call continues where the last stopped.
                stitcher->setDestination(out.data(), position, total);
                if (side != 99)
                    pair->setSecondary(out2.data(), side);
                for (std::size_t t = 0; t < tiles.size(); ++t)
                    stitcher->stitch(tiles[t].data(), offsets[t], counts[t]);
                ASSERT_EQ(out, expected);
                // Checked even when no second row was set. Then out2 must be unchanged, which
                // catches a pointer kept from an earlier trial.
                ASSERT_EQ(out2, expected2);
            }
        }
    }
}

// A block of neighbouring tile columns turned in one pass: each output row against the
// same column read pixel by pixel. Blocks start on any bit and run either way, rows come
// in runs that are and are not multiples of eight, over several tiles.
TEST(BlitterCrossCheckTest, ColumnStitcherBlocks)
{
    Random rng(108);
    for (int size = 0; size <= 5; ++size) {
        for (int mode : {2, 3}) {
            std::unique_ptr<RowStitcher> base(RowStitcher::construct(BPP(size), mode));
            auto* stitcher = dynamic_cast<ColumnStitcher*>(base.get());
            // Column modes must give a ColumnStitcher at every size, one-bit included.
            ASSERT_NE(stitcher, nullptr);
            for (int trial = 0; trial < kTrials; ++trial) {
                SCOPED_TRACE(where(size, "block", mode, trial));
                const int tileWidth = rng.range(2, 90);
                const int tileRows = rng.range(1, 40);
                const int tileRowBytes = int(rowBytes(size, tileWidth) + std::size_t(rng.range(0, 3)));
                const long tilePixelsPerRow = size == 0 ? tileRowBytes * 8L : tileRowBytes / pixelBytes(size);
                const int side = rng.chance(50) ? 1 : rng.range(-1, 0);
                const int index = rng.range(0, tileWidth - 1);
                // Columns available on the chosen side. With tileWidth 10 and index 7 there are 2
                // to the right and 7 to the left.
                const int room = side >= 1 ? tileWidth - 1 - index : index;
                // Stays 0 when index is at the tile's edge, and is capped at the most columns a
                // block may have.
                const int extra = std::min(room == 0 ? 0 : rng.range(1, room), ColumnStitcher::kMaxBlock);
                const int position = rng.range(0, 30);
                std::vector<Bytes> tiles;
                std::vector<int> offsets, counts;
                int total = 0;
                for (int t = rng.range(1, 3); t > 0; --t) {
                    tiles.push_back(randomRow(rng, size, tileRows * tilePixelsPerRow, Transparency()));
                    offsets.push_back(rng.range(0, tileRows - 1));
                    // Nearly a third of the runs reach the bottom of the tile, so reads past its
                    // last row are likely to be caught. The tile buffer ends there.
                    counts.push_back(rng.chance(30) ? tileRows - offsets.back() : rng.count(tileRows - offsets.back()));
                    total += counts.back();
                }
                const int width = position + total + rng.range(0, 9);
                const std::ptrdiff_t blockRowBytes = std::ptrdiff_t(rowBytes(size, width)) + rng.range(0, 5);
                Bytes out = randomRow(rng, size, width, Transparency());
                // The block's rows: blockRowBytes apart, whatever lies between them kept.
                Bytes block(std::size_t(blockRowBytes) * std::size_t(std::max(extra, 1)));
                // Random contents make stray writes visible, both in the gaps between block rows
                // and in the pixels around each run.
                for (unsigned char& b : block)
                    b = rng.byte();
                Bytes expected = out, expectedBlock = block;
                const int step = side >= 1 ? 1 : -1;
                long at = mode == 2 ? position : position + total - 1;
                for (std::size_t t = 0; t < tiles.size(); ++t) {
                    for (int k = 0; k < counts[t]; ++k, at += mode == 2 ? 1 : -1) {
                        const long row = (offsets[t] + k) * tilePixelsPerRow;
                        setPixel(expected.data(), size, at, getPixel(tiles[t].data(), size, row + index));
                        // Block row e - 1 takes the column e steps away from index. With index 7,
                        // side -1 and extra 3, rows 0, 1 and 2 receive columns 6, 5 and 4, all at
                        // the same output position as the main row.
                        for (int e = 1; e <= extra; ++e)
                            setPixel(expectedBlock.data() + std::ptrdiff_t(e - 1) * blockRowBytes, size, at,
                                     getPixel(tiles[t].data(), size, row + index + step * e));
                    }
                }
                stitcher->setStart(tileRowBytes, index);
                stitcher->setDestination(out.data(), position, total);
                // Comes after setDestination and before the first stitch. With no extra columns it
                // is not called, and the stitcher must then write the main row alone, even if the
                // previous trial had a block.
                if (extra > 0)
                    stitcher->setBlock(block.data(), blockRowBytes, extra, side);
                for (std::size_t t = 0; t < tiles.size(); ++t)
                    stitcher->stitch(tiles[t].data(), offsets[t], counts[t]);
                ASSERT_EQ(out, expected);
                ASSERT_EQ(block, expectedBlock);
            }
        }
    }
}

// Compares the copying, filling and splitting forms of the blender with blendPixelRef on 4-byte
// pixels, including opacities outside 0 to 255.
TEST(BlitterCrossCheckTest, Blenders)
{
    Random rng(107);
    const Transparency alpha{Transparency::Alpha, {}};
    for (bool transparent : {false, true}) {
        for (int trial = 0; trial < 4 * kTrials; ++trial) {
            static const int kEdges[] = {0, 1, 127, 128, 254, 255};
            // The first six trials take the edge values. Later ones draw from -300 to 600, so
            // about two thirds lie outside the byte range and go to the engine and the reference
            // alike.
            const int opacity = trial < 6 ? kEdges[trial] : rng.range(-300, 600);
            SCOPED_TRACE(where(3, transparent ? "transparent blend" : "blend", opacity, trial));
            // No key is passed, so a transparent blender can go by the source's alpha only.
            std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(opacity, transparent, nullptr));
            const int width = rng.range(0, 100);
            const Bytes src = randomRow(rng, 3, width, alpha);
            const int srcIndex = rng.range(0, width);
            const int count = rng.count(width - srcIndex);
            const int dstIndex = rng.range(0, 30);
            Bytes dst = randomRow(rng, 3, dstIndex + count + rng.range(0, 5), alpha);
            Bytes expected = dst;
            for (int k = 0; k < count; ++k) {
                const unsigned char* s = src.data() + 4 * (srcIndex + k);
                if (!(transparent && s[3] == 0))
                    blendPixelRef(expected.data() + 4 * (dstIndex + k), s, opacity);
            }
            blender->copy(dst.data(), dstIndex, src.data(), srcIndex, count);
            ASSERT_EQ(dst, expected);

            const Pixel value = rng.pixel(3);
            // Fills blend every pixel even when the blender is transparent and the value's alpha
            // is 0. The skip rule applies to copies and splits.
            for (int k = 0; k < count; ++k)
                blendPixelRef(expected.data() + 4 * (dstIndex + k), value.data(), opacity);
            blender->fill(dst.data(), dstIndex, value.data(), count);
            ASSERT_EQ(dst, expected);

            for (int mode : {0, 1}) {
                std::unique_ptr<RowSplitter> splitter(RowSplitter::constructBlender(mode, opacity, transparent, nullptr));
                // No spare pixels here: the tile ends with the run, so a blender that handles
                // several pixels at once must not write past a partial block.
                Bytes tile = randomRow(rng, 3, dstIndex + count, alpha);
                Bytes want = tile;
                for (int k = 0; k < count; ++k) {
                    const int from = mode == 0 ? srcIndex + k : width - 1 - srcIndex - k;
                    const unsigned char* s = src.data() + 4 * from;
                    if (!(transparent && s[3] == 0))
                        blendPixelRef(want.data() + 4 * (dstIndex + k), s, opacity);
                }
                splitter->setSource(src.data(), width);
                splitter->split(tile.data(), dstIndex, srcIndex, count);
                ASSERT_EQ(tile, want) << "mode " << mode;
            }
        }
    }
}

// Every opacity (and the clamped ones just outside) against every source and destination
// byte value, through each blending form, at row lengths that leave partial blocks.
TEST(BlitterCrossCheckTest, BlendersAtEveryOpacity)
{
    for (int opacity = -1; opacity <= 256; ++opacity) {
        SCOPED_TRACE("opacity " + std::to_string(opacity));
        Bytes src(256 * 4), base(256 * 4);
        for (int k = 0; k < 256; ++k) {
            // The first three channels each take all 256 values, since multiplying by 7 modulo 256
            // repeats none. Alpha is 0 at every multiple of 5, so skipped and blended pixels
            // alternate within any block of several pixels.
            const unsigned char s[4] = {static_cast<unsigned char>(k), static_cast<unsigned char>(255 - k),
                                        static_cast<unsigned char>(k * 7), static_cast<unsigned char>(k % 5 ? k : 0)};
            const unsigned char d[4] = {static_cast<unsigned char>(k * 3), static_cast<unsigned char>(k),
                                        static_cast<unsigned char>(255 - k * 11), static_cast<unsigned char>(k + 1)};
            std::copy(s, s + 4, src.begin() + 4 * k);
            std::copy(d, d + 4, base.begin() + 4 * k);
        }
        for (bool transparent : {false, true}) {
            // In blocks of 4 pixels these counts leave 0, 3 and 1 over, and in blocks of 8 they
            // leave 0, 7 and 5. Pixels after the count must keep their base values, which the full
            // comparison checks.
            for (int count : {256, 255, 253}) {
                Bytes expected = base;
                for (int k = 0; k < count; ++k)
                    if (!(transparent && src[4 * k + 3] == 0))
                        blendPixelRef(expected.data() + 4 * k, src.data() + 4 * k, opacity);
                std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(opacity, transparent, nullptr));
                Bytes viaCopier = base;
                blender->copy(viaCopier.data(), 0, src.data(), 0, count);
                ASSERT_EQ(viaCopier, expected) << "copier, transparent " << transparent << ", count " << count;
                std::unique_ptr<RowSplitter> splitter(RowSplitter::constructBlender(0, opacity, transparent, nullptr));
                Bytes viaSplitter = base;
                splitter->setSource(src.data(), 256);
                splitter->split(viaSplitter.data(), 0, 0, count);
                ASSERT_EQ(viaSplitter, expected) << "splitter, transparent " << transparent << ", count " << count;
            }
        }
        // Blending a row onto itself.
        std::unique_ptr<PixelCopier> blender(PixelCopier::constructBlender(opacity, false, nullptr));
        // The reference reads its source from the untouched src, while the engine reads and writes
        // the same buffer. Each pixel's bytes must therefore be loaded before its result is
        // stored.
        Bytes self = src, expected = src;
        for (int k = 0; k < 256; ++k)
            blendPixelRef(expected.data() + 4 * k, src.data() + 4 * k, opacity);
        blender->copy(self.data(), 0, self.data(), 0, 256);
        ASSERT_EQ(self, expected);
    }
}

// Runs five bit functions on the same random runs and compares each with a bit-by-bit result, then
// walks the source with nextBitRun.
TEST(BlitterCrossCheckTest, BitRunFunctions)
{
    Random rng(108);
    for (int trial = 0; trial < 12 * kTrials; ++trial) {
        SCOPED_TRACE(where(0, "bit runs", 0, trial));
        const int srcPosition = rng.range(0, 40);
        // Most runs are up to 40 bits, where the first and last partial bytes matter most. Nearly
        // a third may reach 400, enough for many whole words in between.
        const int count = rng.count(rng.chance(30) ? 400 : 40);
        const int dstPosition = rng.range(0, 40);
        const Bytes src = randomRow(rng, 0, srcPosition + count, Transparency());
        const Bytes dst = randomRow(rng, 0, dstPosition + count, Transparency());

        Bytes copied = dst, ored = dst, reversed = dst, orReversed = dst, set = dst;
        Bytes wantCopy = dst, wantOr = dst, wantRev = dst, wantOrRev = dst, wantSet = dst;
        const int value = rng.range(0, 1);
        for (int k = 0; k < count; ++k) {
            const Pixel forward = getPixel(src.data(), 0, srcPosition + k);
            // Reversal is within the run: with srcPosition 2 and count 5, destination bits 0 to 4
            // of the run take source bits 6, 5, 4, 3, 2.
            const Pixel backward = getPixel(src.data(), 0, srcPosition + count - 1 - k);
            setPixel(wantCopy.data(), 0, dstPosition + k, forward);
            setPixel(wantRev.data(), 0, dstPosition + k, backward);
            // Only ones are written, so a zero in the source leaves the destination bit as it was.
            if (forward[0])
                setPixel(wantOr.data(), 0, dstPosition + k, forward);
            if (backward[0])
                setPixel(wantOrRev.data(), 0, dstPosition + k, backward);
            setPixel(wantSet.data(), 0, dstPosition + k, Pixel{static_cast<unsigned char>(value)});
        }
        copyBits(copied.data(), dstPosition, src.data(), srcPosition, count);
        // orBitRuns takes the source first and the destination second, the reverse of the other
        // functions here. Both are byte pointers with a position, so swapped arguments can easily
        // go unnoticed.
        orBitRuns(src.data(), srcPosition, ored.data(), dstPosition, count);
        copyBitsReversed(reversed.data(), dstPosition, src.data(), srcPosition, count);
        orBitsReversed(orReversed.data(), dstPosition, src.data(), srcPosition, count);
        // Any nonzero value has to set ones, so values from 1 to 255 stand in for 1.
        setBits(set.data(), value ? rng.range(1, 255) : 0, dstPosition, count);
        ASSERT_EQ(copied, wantCopy);
        ASSERT_EQ(ored, wantOr);
        ASSERT_EQ(reversed, wantRev);
        ASSERT_EQ(orReversed, wantOrRev);
        ASSERT_EQ(set, wantSet);

        // Runs read back in steps cover the bits exactly.
        BitCursor cursor{src.data() + srcPosition / 8, srcPosition % 8};
        int at = 0;
        while (at < count) {
            // A random cap may cut a run short. Ten equal bits with a max of 4 give 4, and the
            // next call must carry on with the same bit value.
            const int max = rng.range(1, count - at);
            int bit = -1;
            const int length = nextBitRun(cursor, bit, max);
            int expectedLength = 0;
            const int first = getPixel(src.data(), 0, srcPosition + at)[0];
            while (expectedLength < max && getPixel(src.data(), 0, srcPosition + at + expectedLength)[0] == first)
                ++expectedLength;
            ASSERT_EQ(length, expectedLength) << "at " << at;
            ASSERT_EQ(bit, first);
            at += length;
            // The cursor must come back normalised, with its bit from 0 to 7. Advancing 3 bits
            // from position 13 gives byte 2, bit 0, not byte 1, bit 8. After the last run it may
            // point just past the row.
            ASSERT_EQ(cursor.byte - src.data(), (srcPosition + at) / 8);
            ASSERT_EQ(cursor.bit, (srcPosition + at) % 8);
        }
    }
}

TEST(BlitterCrossCheckTest, Scanner)
{
    Random rng(109);
    for (int trial = 0; trial < 4 * kTrials; ++trial) {
        SCOPED_TRACE(where(0, "scanner", 0, trial));
        // Width 0 is included: the scanner is then built and given a row, but not queried.
        const int width = rng.range(0, 300);
        const Bytes row = randomRow(rng, 0, width, Transparency());
        std::unique_ptr<BitonalScanner> scanner(BitonalScanner::construct(width));
        scanner->setRow(row.data());
        // Queries move left to right in steps of 1 to 25, so they may land in the same run again
        // or jump over several. The answer is measured from x, not from where the run began.
        for (int x = rng.range(0, 5); x < width; x += rng.range(1, 25)) {
            int runEnd = x;
            const int bit = getPixel(row.data(), 0, x)[0];
            while (runEnd < width && getPixel(row.data(), 0, runEnd)[0] == bit)
                ++runEnd;
            int value = -1;
            ASSERT_EQ(scanner->runAt(x, value), runEnd - x) << "x " << x;
            ASSERT_EQ(value, bit) << "x " << x;
        }
    }
}

// Checks the horizontal and the vertical shear with one object per trial. Both split a pixel into
// a part that stays and a weighted part that moves on to a neighbour.
TEST(BlitterCrossCheckTest, Shearers)
{
    // Pixels as words: a byte, or a 32-bit value whose arithmetic wraps modulo 2^32.
    const auto word = [](const unsigned char* p, int b) {
        // Assembled byte by byte with the first byte lowest, so the reference gives the same
        // result on any host. Bytes 01 02 00 00 become 0x0201.
        std::uint32_t v = 0;
        for (int c = 0; c < b; ++c)
            v |= std::uint32_t(p[c]) << (8 * c);
        return v;
    };
    const auto put = [](unsigned char* p, int b, std::uint32_t v) {
        for (int c = 0; c < b; ++c)
            p[c] = static_cast<unsigned char>(v >> (8 * c));
    };
    // Looks up each byte in the table separately, so weighting one channel cannot spill into
    // another.
    const auto weighted = [](std::uint32_t v, int b, const unsigned char* table) {
        std::uint32_t t = 0;
        for (int c = 0; c < b; ++c)
            t |= std::uint32_t(table[(v >> (8 * c)) & 0xFF]) << (8 * c);
        return t;
    };
    Random rng(110);
    for (int size : {1, 3}) {
        const int b = pixelBytes(size);
        const std::uint32_t mask = size == 1 ? 0xFFu : 0xFFFFFFFFu;
        for (int trial = 0; trial < kTrials; ++trial) {
            SCOPED_TRACE(where(size, "shear", 0, trial));
            const int pixels = rng.range(0, 80);
            // The length is given in pixels for the one-byte size but in bytes for the 4-byte
            // size, so 80 pixels are passed as 80 and as 320.
            std::unique_ptr<RowShearer> shearer(RowShearer::construct(BPP(size), size == 1 ? pixels : pixels * b, false));
            // Below 1, so a table entry never exceeds its index. Subtracting the weighted pixel
            // from the pixel then borrows nothing between channels.
            const double fraction = rng.range(0, 999) / 1000.0;
            unsigned char table[256];
            for (int v = 0; v < 256; ++v)
                table[v] = static_cast<unsigned char>(v * fraction);
            const Bytes src = randomRow(rng, size, pixels, Transparency());
            Bytes expected(src.size());
            for (int i = 0; i < pixels; ++i) {
                const std::uint32_t p = word(src.data() + i * b, b);
                // The part that comes in from the right-hand neighbour. At fraction 0.25, a pixel
                // of 200 keeps 200 - 50 = 150 and gains 25 from a neighbour of 100, giving 175.
                // The last pixel has no neighbour and gains 0.
                const std::uint32_t next = i + 1 < pixels ? weighted(word(src.data() + (i + 1) * b, b), b, table) : 0;
                put(expected.data() + i * b, b, (p - weighted(p, b, table) + next) & mask);
            }
            Bytes dst(src.size());
            shearer->shearRow(dst.data(), src.data(), table);
            ASSERT_EQ(dst, expected);

            // Vertical shear rows: per-column tables and source rows, carries kept between calls.
            std::vector<Bytes> rows;
            for (int r = 0; r < 3; ++r)
                rows.push_back(randomRow(rng, size, pixels, Transparency()));
            const void* rowPointers[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
            // One spare entry, like the spare byte in tables, keeps the vector from being empty
            // when pixels is 0.
            std::vector<int> rowIndex(std::size_t(pixels) + 1);
            Bytes tables(std::size_t(pixels) * 256 + 1);
            for (int x = 0; x < pixels; ++x) {
                // Each column picks its own source row among the three pointers, and its table
                // starts at x * 256.
                rowIndex[x] = rng.range(0, 2);
                const double f = rng.range(0, 999) / 1000.0;
                for (int v = 0; v < 256; ++v)
                    tables[std::size_t(x) * 256 + v] = static_cast<unsigned char>(v * f);
            }
            // Starts with random bytes instead of weights from a previous row, so sums can
            // overflow. At one byte, 200 left plus a carry of 100 is 300, which wraps to 44. At
            // four bytes the excess moves into the next channel, and the engine must match that
            // too.
            Bytes carry = randomRow(rng, size, pixels, Transparency());
            Bytes wantCarry = carry;
            for (int call = 0; call < 3; ++call) {
                Bytes want(src.size()), got(src.size());
                for (int x = 0; x < pixels; ++x) {
                    const std::uint32_t p = word(rows[rowIndex[x]].data() + x * b, b);
                    const std::uint32_t t = weighted(p, b, tables.data() + std::size_t(x) * 256);
                    // The old carry has to be read before the next statement replaces it with this
                    // pixel's weight. In the other order the pixel would get its own weight back
                    // and come out unchanged.
                    put(want.data() + x * b, b, (p - t + word(wantCarry.data() + x * b, b)) & mask);
                    put(wantCarry.data() + x * b, b, t);
                }
                shearer->shearRows(got.data(), rowPointers, rowIndex.data(), tables.data(), carry.data());
                ASSERT_EQ(got, want) << "call " << call;
                // The carry buffer belongs to the caller and is updated in place. Checking it
                // after each call shows whether a wrong row came from this call or from a carry
                // left by the one before.
                ASSERT_EQ(carry, wantCarry) << "call " << call;
            }
        }
    }
}
