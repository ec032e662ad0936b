// The seed fill and the copy, cut and fill selectors, over an in-memory image context
// that records what the selectors ask of it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "filters/pixel_selectors.h"

namespace {

using ImgoFilters::ExplodeSelect;
using PixelType = Imgo::DataModelAttributes::PixelType;

// Pixels of a fixed byte size in a plain array.
class ArrayContextRep : public Imgo::ImageContextRep {
public:
    // The vector starts out zeroed, so a pixel that nothing has written reads as 0. The byte size
    // is given apart from the type, and the caller has to keep the two consistent.
    ArrayContextRep(PixelType type, int bytesPerPixel, int width, int height)
        : type_(type), bytes_(bytesPerPixel), width_(width), data_(std::size_t(bytesPerPixel) * width * height)
    {
    }
    PixelType getPixelType() const override { return type_; }
    void setOutOfBoundsBehavior(int) override {}
    void setOutOfBoundsColor(const Imgo::ImagePixel&) override {}
    // The accessors by bit width are stubs: reads give 0 and writes are dropped. A selector that
    // went through them would leave the array unchanged and fail the comparisons; the pixel and
    // row calls below do the real work.
    int get1(int, int) override { return 0; }
    std::uint8_t get8(int, int) override { return 0; }
    std::uint16_t get16(int, int) override { return 0; }
    std::uint32_t get32(int, int) override { return 0; }
    std::uint64_t get64(int, int) override { return 0; }
    Imgo::_IMGO_DATA128 get128(int, int) override { return {}; }
    void put1(int, int, int) override {}
    void put8(int, int, std::uint8_t) override {}
    void put16(int, int, std::uint16_t) override {}
    void put32(int, int, std::uint32_t) override {}
    void put64(int, int, std::uint64_t) override {}
    void put128(int, int, Imgo::_IMGO_DATA128) override {}
    void flush() override { ++flushes; }
    Imgo::ImagePixel getPixel(int x, int y) override
    {
        Imgo::ImagePixel pixel(type_);
        // Just bytes_ bytes are copied from the array, so the rest of the value is cleared first
        // to keep it defined.
        pixel.setToZero();
        std::memcpy(pixel.value, at(x, y), std::size_t(bytes_));
        return pixel;
    }
    void putPixel(int x, int y, const Imgo::ImagePixel& pixel) override
    {
        std::memcpy(at(x, y), pixel.value, std::size_t(bytes_));
    }
    // Row calls take y before x, the reverse of getPixel and putPixel. There is no range check, so
    // x + count must stay within the width or the copy runs on into the next row.
    void getRow(int y, int x, int count, void* pixels) override
    {
        std::memcpy(pixels, at(x, y), std::size_t(count) * bytes_);
    }
    void putRow(int y, int x, int count, const void* pixels) override
    {
        std::memcpy(at(x, y), pixels, std::size_t(count) * bytes_);
    }
    void setRow(int y, int x, int count, const Imgo::ImagePixel& value) override
    {
        for (int i = 0; i < count; ++i)
            putPixel(x + i, y, value);
    }
    // Answering false tells a caller that no tile is available, which leaves it the pixel and row
    // calls.
    bool getTile(int, int, unsigned char*&) override { return false; }
    void releaseTile() override {}
    bool putTile() override { return false; }
    bool tileHasData(int, int) override { return false; }
    Imgo::CellRequestor* constructCellRequestor(int) override { return nullptr; }

    // With one byte per pixel and a width of 9, pixel (2, 1) is at offset 11. Coordinates are not
    // checked.
    unsigned char* at(int x, int y) { return &data_[(std::size_t(y) * width_ + x) * bytes_]; }
    int flushes = 0;

private:
    PixelType type_;
    int bytes_;
    int width_;
    std::vector<unsigned char> data_;
};

struct ArrayContext {
    // Members are initialised in the order of their declaration, so rep has to be declared before
    // context, which is built from it. Tests use rep to look at the bytes and the counter behind
    // the context.
    ArrayContext(PixelType type, int bytesPerPixel, int width, int height)
        : rep(new ArrayContextRep(type, bytesPerPixel, width, height)), context(rep)
    {
    }
    ArrayContextRep* rep;
    Imgo::ImageContext context;
};

Imgo::ImagePixel pixelOf(PixelType type, unsigned char byte, int bytes)
{
    Imgo::ImagePixel pixel(type);
    pixel.setToZero();
    // Just the bytes of this pixel size get the value; the rest of the pixel stays zero.
    std::memset(pixel.value, byte, std::size_t(bytes));
    return pixel;
}

// A mask of '#' (the region) and '.' rows; the fill selector marks selected pixels.
struct MaskFill : ImgoFilters::FillPixelSelectorBase {
    // The fill value 2 differs from the zeroed background, and filledPixels looks for exactly this
    // value.
    MaskFill(ArrayContext& image, std::vector<std::string> rows)
        : FillPixelSelectorBase(&image.context, pixelOf(Imgo::DataModelAttributes::PixelGeneric8, 2, 1)),
          mask(std::move(rows))
    {
    }
    bool isSelectable(int x, int y) override
    {
        ++asked;
        // A pixel that is already selected has to be refused, or the fill could take it again. The
        // mask is read without a range check, so the box given to ExplodeSelect must lie within
        // the mask.
        return mask[std::size_t(y)][std::size_t(x)] == '#' && !isSelected(x, y);
    }
    void setSelected(int y, int x, int n) override
    {
        // The run is recorded as y, x and length before the base class gets it and does the
        // filling, so tests can examine how the region was divided up.
        runs.push_back({y, x, n});
        FillPixelSelectorBase::setSelected(y, x, n);
    }
    std::vector<std::string> mask;
    std::vector<std::vector<int>> runs;
    long long asked = 0;
};

std::set<std::pair<int, int>> filledPixels(ArrayContext& image, int width, int height)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (*image.rep->at(x, y) == 2)
                out.insert({x, y});
    return out;
}

// The reference answer: a plain breadth-first search with a queue, which shares no code with the
// selector under test.
std::set<std::pair<int, int>> breadthFirst(const std::vector<std::string>& mask, int x0, int y0, bool diagonal,
                                           const Imgo::BoundingBox& box)
{
    std::set<std::pair<int, int>> seen;
    auto inside = [&](int x, int y) {
        // The box is tested before the mask, so neighbours at -1 or beyond the edge never reach
        // the lookup as long as the box lies within the mask.
        return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY && mask[y][x] == '#';
    };
    if (!inside(x0, y0))
        return seen;
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    seen.insert({x0, y0});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Skips the pixel itself and, for four-way connection, the four corners, where
                // both offsets are non-zero.
                if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0))
                    continue;
                // A pixel is marked when it is queued and not when it is taken out, so it enters
                // the queue once even if several neighbours reach it.
                if (inside(x + dx, y + dy) && seen.insert({x + dx, y + dy}).second)
                    queue.push_back({x + dx, y + dy});
            }
    }
    return seen;
}

// A plus of five pixels around (2, 1) and a block of four from (3, 3) to (4, 4). They touch just
// at the corner between (2, 2) and (3, 3), so connectivity decides between 5 and 9 pixels.
const std::vector<std::string> kPlusAndDiagonal = {
    "..#......",
    ".###.....",
    "..#......",
    "...##....",
    "...##....",
    ".........",
};

TEST(ExplodeSelectTest, SeedsConnectivityAndTheBox)
{
    struct Case {
        const char* name;
        Imgo::Offset seed;
        ExplodeSelect::Type type;
        Imgo::BoundingBox box;
        bool answer;
        std::size_t pixels;
    };
    // Both ends of a box are inclusive, so {0, 0, 8, 5} is the whole 9 by 6 mask. In the last case
    // columns 2..8 and rows 1..3 leave (2, 1), (3, 1) and (2, 2) of the plus and (3, 3) and (4, 3)
    // of the block, five in total.
    const Case cases[] = {
        {"an unselectable seed", {0, 0}, ExplodeSelect::EightConnected, {0, 0, 8, 5}, false, 0},
        {"a seed outside the box", {2, 1}, ExplodeSelect::EightConnected, {3, 0, 8, 5}, false, 0},
        {"diagonal neighbours join with type 1", {2, 1}, ExplodeSelect::EightConnected, {0, 0, 8, 5}, true, 9},
        {"and not with type 0", {2, 1}, ExplodeSelect::FourConnected, {0, 0, 8, 5}, true, 5},
        {"other types act as 0", {2, 1}, ExplodeSelect::Type(7), {0, 0, 8, 5}, true, 5},
        {"the box cuts the region", {2, 1}, ExplodeSelect::FourConnected, {2, 0, 8, 5}, true, 4},
        {"the box cuts both regions", {2, 1}, ExplodeSelect::EightConnected, {2, 1, 8, 3}, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayContext image(Imgo::DataModelAttributes::PixelGeneric8, 1, 9, 6);
        MaskFill selector(image, kPlusAndDiagonal);
        ExplodeSelect select(&selector, c.box);
        EXPECT_EQ(select.select(c.seed, c.type), c.answer);
        // One flush is expected per select call, including the calls that answer false and fill
        // nothing.
        EXPECT_EQ(image.rep->flushes, 1);
        const auto filled = filledPixels(image, 9, 6);
        EXPECT_EQ(filled.size(), c.pixels);
        EXPECT_EQ(filled, breadthFirst(kPlusAndDiagonal, c.seed.x, c.seed.y, c.type == ExplodeSelect::EightConnected,
                                       c.box));
    }
}

TEST(ExplodeSelectTest, RandomMasksMatchABreadthFirstFill)
{
    std::mt19937 random(109);
    for (int round = 0; round < 120; ++round) {
        // Widths run from 5 to 41 and heights from 4 to 26, with different cycle lengths so that
        // the shapes vary between rounds.
        const int width = 5 + round % 37, height = 4 + round % 23;
        // The share of region pixels goes from 0.45 to 0.77 in five steps, from scattered pieces
        // to large areas with holes.
        std::bernoulli_distribution set(0.45 + (round % 5) * 0.08);
        std::vector<std::string> mask(std::size_t(height), std::string(std::size_t(width), '.'));
        for (std::string& row : mask)
            for (char& c : row)
                c = set(random) ? '#' : '.';
        const Imgo::Offset seed(int(random() % unsigned(width)), int(random() % unsigned(height)));
        // The seed is forced into the region, since select is asserted to answer true below.
        mask[std::size_t(seed.y)][std::size_t(seed.x)] = '#';
        const bool diagonal = round % 2 == 1;
        // Every third round uses the whole image, the others a window clipped to it. A seed at (2,
        // 1) in a large image gives columns 0..11 and rows 0..8. The seed is inside the box in
        // either case.
        const Imgo::BoundingBox box = round % 3 == 0 ? Imgo::BoundingBox(0, 0, width - 1, height - 1)
                                                     : Imgo::BoundingBox(std::max(0, seed.x - 6), std::max(0, seed.y - 4),
                                                                         std::min(width - 1, seed.x + 9),
                                                                         std::min(height - 1, seed.y + 7));
        const auto expected = breadthFirst(mask, seed.x, seed.y, diagonal, box);
        // 0 leaves the cell size as it is by default and 3 sets cells of 3 by 3. The filled region
        // must be the same for both.
        for (const int cell : {0, 3}) {
            ArrayContext image(Imgo::DataModelAttributes::PixelGeneric8, 1, width, height);
            MaskFill selector(image, mask);
            ExplodeSelect select(&selector, box);
            if (cell > 0)
                select.setCellSize({cell, cell});
            ASSERT_TRUE(select.select(seed, diagonal ? ExplodeSelect::EightConnected : ExplodeSelect::FourConnected));
            ASSERT_EQ(filledPixels(image, width, height), expected) << "round " << round << " cell " << cell;
            // Each pixel is reported once.
            std::size_t reported = 0;
            // The filled set equals the expected one, so if the run lengths add up to its size as
            // well, no two runs overlap.
            for (const auto& run : selector.runs)
                reported += std::size_t(run[2]);
            ASSERT_EQ(reported, expected.size()) << "round " << round;
        }
    }
}

TEST(ExplodeSelectTest, CellsSplitRunsButNotTheRegion)
{
    const std::vector<std::string> bar = {"################", "################"};
    // Fills the bar from a seed inside it and returns the number of runs and the longest of them.
    // The total of 32 pixels is checked here, so it holds for each cell size tried.
    auto runsWith = [&](Imgo::Size cell, bool setCell) {
        ArrayContext image(Imgo::DataModelAttributes::PixelGeneric8, 1, 16, 2);
        MaskFill selector(image, bar);
        ExplodeSelect select(&selector, {0, 0, 15, 1});
        if (setCell)
            select.setCellSize(cell);
        EXPECT_TRUE(select.select({6, 0}, ExplodeSelect::FourConnected));
        EXPECT_EQ(filledPixels(image, 16, 2).size(), 32u);
        std::size_t longest = 0;
        for (const auto& run : selector.runs)
            longest = std::max(longest, std::size_t(run[2]));
        return std::make_pair(selector.runs.size(), longest);
    };
    EXPECT_EQ(runsWith({}, false), std::make_pair(std::size_t(2), std::size_t(16)));
    const auto cells = runsWith({4, 4}, true);
    // Cells four wide cut each row of 16 into four runs, and two rows make eight. The seed at x =
    // 6 is in the middle of a cell, yet the runs still end at the cell borders.
    EXPECT_EQ(cells.first, 8u);
    EXPECT_EQ(cells.second, 4u);
    // A 0 side leaves cells off, without a division by it.
    EXPECT_EQ(runsWith({0, 4}, true), std::make_pair(std::size_t(2), std::size_t(16)));
    EXPECT_EQ(runsWith({4, 0}, true), std::make_pair(std::size_t(2), std::size_t(16)));
}

// Selects every pixel of a rectangle that its own test allows.
template <class Base>
struct RectangleSelector : Base {
    template <class... Arguments>
    explicit RectangleSelector(int x0, int x1, Arguments... arguments) : Base(arguments...), from(x0), to(x1)
    {
    }
    // Base is a template parameter, so this-> is needed for isSelected to be looked up in it. Just
    // the columns are limited here; the rows are bounded by the box given to ExplodeSelect.
    bool isSelectable(int x, int y) override { return x >= from && x <= to && !this->isSelected(x, y); }
    int from, to;
};

TEST(PixelSelectorsTest, CopyMovesTheRunsBytesByPixelType)
{
    struct Case {
        PixelType type;
        int bytes;
    };
    // The pixel types are given as numbers, each with the byte size that its array uses.
    const Case cases[] = {{PixelType(14), 2}, {PixelType(15), 2}, {PixelType(24), 4}, {PixelType(1), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        ArrayContext source(c.type, c.bytes, 10, 3), destination(c.type, c.bytes, 10, 3);
        // The values differ between pixels and between the bytes of one pixel. None is 0 even
        // after the cast, as x = 9, y = 2, b = 3 gives 330 - 256 = 74, so a 0 in the destination
        // means that the byte was not copied.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x)
                for (int b = 0; b < c.bytes; ++b)
                    source.rep->at(x, y)[b] = static_cast<unsigned char>(1 + x + 10 * y + 100 * b);
        RectangleSelector<ImgoFilters::CopyPixelSelectorBase> selector(
            2, 6, &source.context, &destination.context, pixelOf(c.type, 0, c.bytes));
        ExplodeSelect select(&selector, {0, 0, 9, 2});
        ASSERT_TRUE(select.select({4, 1}, ExplodeSelect::FourConnected));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x) {
                // The seed is in row 1, and columns 2..6 are open in the three rows, so the fill
                // has to spread up and down and copy all of them.
                const bool inside = x >= 2 && x <= 6;
                for (int b = 0; b < c.bytes; ++b)
                    ASSERT_EQ(destination.rep->at(x, y)[b], inside ? source.rep->at(x, y)[b] : 0) << x << "," << y;
            }
        // Both images take part in a copy, so each must be flushed once.
        EXPECT_EQ(source.rep->flushes, 1);
        EXPECT_EQ(destination.rep->flushes, 1);
    }
}

TEST(PixelSelectorsTest, CutLeavesTheFillInTheSourceAndTheOldPixelsInTheDestination)
{
    const PixelType type = Imgo::DataModelAttributes::PixelType(24);
    ArrayContext source(type, 4, 8, 4), destination(type, 4, 8, 4);
    // The values run from 10 to 41, apart from both the fill 0xEE and the empty destination's 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            std::memset(source.rep->at(x, y), 10 + x + 8 * y, 4);
    const Imgo::ImagePixel fill = pixelOf(type, 0xEE, 4);
    RectangleSelector<ImgoFilters::CutPixelSelectorBase> selector(1, 5, &source.context, fill, &destination.context);
    ExplodeSelect select(&selector, {0, 0, 7, 3});
    ASSERT_TRUE(select.select({3, 2}, ExplodeSelect::EightConnected));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 5;
            const unsigned char old = static_cast<unsigned char>(10 + x + 8 * y);
            // The four bytes of a pixel are equal, so comparing the last one also shows that the
            // full pixel size was moved.
            EXPECT_EQ(source.rep->at(x, y)[3], inside ? 0xEE : old) << x << "," << y;
            // The old pixels have to be copied out before the fill goes in; the other way round
            // the destination would receive 0xEE.
            EXPECT_EQ(destination.rep->at(x, y)[3], inside ? old : 0) << x << "," << y;
        }
}

}  // namespace
