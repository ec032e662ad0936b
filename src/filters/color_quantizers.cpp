// Median cut over the 5-5-5 histogram and the colour octree with leaf reduction: both
// read their whole input once, choose the palette, then map colours to its indices.
#include "filters/color_quantizers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "filters/palette_search.h"
#include "image/data_buffer.h"

namespace ImgoFilters {

namespace {

constexpr int kCells = 32768;

// Five top bits per channel, red highest: (200, 100, 50) gives 25 << 10 | 12 << 5 | 6 = 25990. The
// reverse functions return each channel's low end, here 200, 96 and 48.
inline int cellOf(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }
inline int cellRed(int cell) { return (cell >> 10 & 31) << 3; }
inline int cellGreen(int cell) { return (cell >> 5 & 31) << 3; }
inline int cellBlue(int cell) { return (cell & 31) << 3; }

// The input's rows into a buffer that holds at least four bytes per pixel, whatever
// the input reports as its row size: the quantisers take any input as RGBA.
class RgbaRowReader {
public:
    // A null input or one whose row is too large for an int leaves width and height at 0, so
    // callers looping over the height never reach next().
    explicit RgbaRowReader(Imgo::RowProviderInterface* input)
    {
        if (input == nullptr)
            return;
        const Imgo::Size size = input->size();
        width_ = std::max(size.width, 0);
        height_ = std::max(size.height, 0);
        // Computed in long long because four times a large width can exceed int.
        const long long bytes = std::max<long long>(input->bytesPerRow(), 4LL * width_);
        if (bytes > 0x7FFFFFF8LL) {
            width_ = height_ = 0;
            return;
        }
        buffer_.setSize(int(bytes));
        // Bytes that the input does not write in its first row read as 0 instead of leftover
        // memory.
        std::memset(buffer_.data(), 0, size_t(bytes));
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // Advances the input by one row, so it is to be called once per row, in order. The pointer
    // leads into the reader's own buffer, which the next call fills again.
    const unsigned char* next(Imgo::RowProviderInterface* input)
    {
        input->getNextRow(buffer_);
        return buffer_.data();
    }

private:
    Imgo::DataBuffer buffer_;
    int width_ = 0;
    int height_ = 0;
};

// A contiguous range of the cell list. The boxes together cover the list without overlap, and
// count is the sum of the histogram over the range.
struct Box {
    int first;  // positions in the cell list, inclusive
    int last;
    std::uint64_t count;
    // Number of splits between the first box and this one.
    int level;
    int minRed, maxRed, minGreen, maxGreen, minBlue, maxBlue;
};

// Finds the extent of the box per channel, in low ends of cells (0 to 248). The limits start
// inverted so that the first cell sets both; the range must not be empty.
void measure(Box& box, const int* cells)
{
    box.minRed = box.minGreen = box.minBlue = 255;
    box.maxRed = box.maxGreen = box.maxBlue = 0;
    for (int i = box.first; i <= box.last; ++i) {
        const int c = cells[i];
        box.minRed = std::min(box.minRed, cellRed(c));
        box.maxRed = std::max(box.maxRed, cellRed(c));
        box.minGreen = std::min(box.minGreen, cellGreen(c));
        box.maxGreen = std::max(box.maxGreen, cellGreen(c));
        box.minBlue = std::min(box.minBlue, cellBlue(c));
        box.maxBlue = std::max(box.maxBlue, cellBlue(c));
    }
}

// The cell number with the split channel's five bits first.
inline int sortKey(int cell, int channel)
{
    // The other two channels follow as tie-breakers, so distinct cells have distinct keys and the
    // sorted order is fully determined. Cell (25, 12, 6) with channel 1 gives 12 << 10 | 25 << 5 |
    // 6 = 13094.
    const int r = cell >> 10 & 31, g = cell >> 5 & 31, b = cell & 31;
    switch (channel) {
    case 1:
        return g << 10 | r << 5 | b;
    case 2:
        return b << 10 | r << 5 | g;
    default:
        return cell;
    }
}

}  // namespace

// ---- MedianCutQuantize ----

MedianCutQuantize::MedianCutQuantize(Imgo::RowProviderInterface* input, int numColors)
{
    const int wanted = PaletteSearch::clampPaletteSize(numColors);
    // Takes ownership at once, so the input is also freed if an allocation below throws.
    std::unique_ptr<Imgo::RowProviderInterface> owned(input);

    Imgo::DataBuffer histogramBytes(int(sizeof(std::uint32_t)) * kCells);
    auto* histogram = reinterpret_cast<std::uint32_t*>(histogramBytes.data());
    std::memset(histogram, 0, sizeof(std::uint32_t) * kCells);
    {
        RgbaRowReader reader(input);
        width_ = reader.width();
        height_ = reader.height();
        for (int y = 0; y < height_; ++y) {
            const unsigned char* p = reader.next(input);
            for (int x = 0; x < width_; ++x, p += 4)
                ++histogram[cellOf(p[0], p[1], p[2])];
        }
    }
    // All rows are counted by now; the rest works from the histogram alone.
    owned.reset();

    Imgo::DataBuffer cellBytes(int(sizeof(int)) * kCells);
    int* cells = reinterpret_cast<int*>(cellBytes.data());
    int occupied = 0;
    std::uint64_t total = 0;
    for (int c = 0; c < kCells; ++c)
        if (histogram[c] != 0) {
            cells[occupied++] = c;
            total += histogram[c];
        }
    // Without pixels there is nothing to average, so the palette members keep their initial
    // values.
    if (occupied == 0)
        return;

    Box boxes[256];
    int numBoxes = 1;
    boxes[0] = Box{0, occupied - 1, total, 0, 0, 0, 0, 0, 0, 0};
    measure(boxes[0], cells);
    while (numBoxes < wanted) {
        // Picks the box with the fewest splits that still has two cells or more, the earliest on a
        // tie. Boxes are thus split level by level, however many pixels each one holds.
        int chosen = -1;
        for (int k = 0; k < numBoxes; ++k)
            if (boxes[k].last > boxes[k].first && boxes[k].level < 255 &&
                (chosen < 0 || boxes[k].level < boxes[chosen].level))
                chosen = k;
        // Every box is down to one cell or cannot be split further: an input with 5 occupied cells
        // gives at most 5 colours, whatever was wanted.
        if (chosen < 0)
            break;
        Box& box = boxes[chosen];
        const int red = box.maxRed - box.minRed, green = box.maxGreen - box.minGreen,
                  blue = box.maxBlue - box.minBlue;
        // The widest channel is split; on equal widths blue goes before green and green before
        // red.
        const int channel = (blue >= green && blue >= red) ? 2 : (green >= red ? 1 : 0);
        // Only this box's range is reordered, so the positions held by the other boxes stay valid.
        std::sort(cells + box.first, cells + box.last + 1,
                  [channel](int a, int b) { return sortKey(a, channel) < sortKey(b, channel); });
        const std::uint64_t half = box.count / 2;
        std::uint64_t sum = 0;
        int split = box.first;
        // Walks up to the cell where half the pixels are reached, but stops one short of the last
        // so that the upper box gets a cell. Counts 1, 1, 10 have half = 6: the walk ends at the
        // second cell with sum 2, leaving 10 for the upper box.
        for (;;) {
            sum += histogram[cells[split]];
            if (sum >= half || split + 1 == box.last)
                break;
            ++split;
        }
        // Must be built before box.last and box.count are overwritten, as it takes what remains of
        // both.
        Box upper{split + 1, box.last, box.count - sum, box.level + 1, 0, 0, 0, 0, 0, 0};
        box.last = split;
        box.count = sum;
        box.level += 1;
        measure(box, cells);
        measure(upper, cells);
        boxes[numBoxes++] = upper;
    }

    // Exact means over the cells' low ends: single-precision sums over the many cells of a
    // large image drift, and a mean that should be whole can truncate one level low.
    for (int k = 0; k < numBoxes; ++k) {
        std::uint64_t red = 0, green = 0, blue = 0;
        for (int i = boxes[k].first; i <= boxes[k].last; ++i) {
            const int c = cells[i];
            red += std::uint64_t(cellRed(c)) * histogram[c];
            green += std::uint64_t(cellGreen(c)) * histogram[c];
            blue += std::uint64_t(cellBlue(c)) * histogram[c];
            // Only cells that occur in the input get an index here; the others keep their initial
            // entry.
            cellIndex_[c] = static_cast<unsigned char>(k);
        }
        Imgo::RgbColor& colour = palette_[k];
        // The count cannot be 0, as a box holds at least one cell and listed cells have a nonzero
        // histogram.
        colour.red = static_cast<unsigned char>(red / boxes[k].count);
        colour.green = static_cast<unsigned char>(green / boxes[k].count);
        colour.blue = static_cast<unsigned char>(blue / boxes[k].count);
        colour.alpha = 255;
        // 248 is the highest low end, so this mean arises only when the whole box is the top cell.
        // It is raised to 255 so that white stays white.
        if (colour.red == 248 && colour.green == 248 && colour.blue == 248)
            colour.red = colour.green = colour.blue = 255;
    }
    numColors_ = numBoxes;
}

MedianCutQuantize::~MedianCutQuantize() = default;

int MedianCutQuantize::numColors() const { return numColors_; }

// Writes numColors() entries, so out must have room for that many.
void MedianCutQuantize::getColors(Imgo::RgbColor* out) const
{
    if (out != nullptr)
        std::memcpy(out, palette_, sizeof(Imgo::RgbColor) * size_t(numColors_));
}

unsigned char MedianCutQuantize::quantizeColor(Imgo::RgbColor color) const
{
    return cellIndex_[cellOf(color.red, color.green, color.blue)];
}

// ---- OctreeQuantize ----

struct OctreeQuantize::Node {
    int level;
    bool leaf;
    // True while the node is in the reducible_ list of its level, which it joins on getting a
    // second child.
    bool listed;
    // Every pixel that reached the node; 64-bit, as a 4000 x 4000 image passes 2^32 in
    // the root's sums.
    std::uint64_t count;
    // Sums of the pixels that stopped at the node only: those that went on are summed
    // from the subtree when the node becomes a palette colour, so that an insertion
    // touches one set of sums instead of one per level.
    std::uint64_t red, green, blue;
    int index;
    int numChildren;
    // Indexed by one bit of each channel: red counts 4, green 2, blue 1.
    Node* children[8];
    Node* next;
    Node* previous;
    Node* parent;
    // Pixels counted here but not yet in the ancestors' counts, and the next such node.
    std::uint64_t pending;
    Node* nextPending;
};

namespace {

// The node where the last pixels of a colour ended, by the colour's bits above the depth
// limit (which alone choose the path). Valid until the tree is next reduced (epoch).
struct EndCacheEntry {
    std::uint32_t key;
    std::uint32_t epoch;  // 0: empty
    void* end;
};

constexpr int kEndCacheBits = 13;

}  // namespace

// Builds the tree, reducing it whenever there are more leaves than colorLimit_, then numbers the
// palette. A numColors outside 3 to 256 means 256, so asking for 2 gives a limit of 256.
OctreeQuantize::OctreeQuantize(Imgo::RowProviderInterface* input, int numColors)
    : colorLimit_(numColors >= 3 && numColors <= 256 ? numColors : 256)
{
    for (Imgo::RgbColor& c : palette_)
        c = Imgo::RgbColor{0, 0, 0, 255};
    std::unique_ptr<Imgo::RowProviderInterface> owned(input);
    root_ = newNode(0);
    // Turns false when a node cannot be allocated, which ends both loops and discards the tree.
    bool complete = root_ != nullptr;
    // Most pixels follow a path that exists: they are counted where the path ends, and
    // the ancestors' counts catch up before the tree is reduced (reduction compares
    // counts) or read. Without the cache every pixel walks down from the root.
    std::unique_ptr<EndCacheEntry[]> cache(new (std::nothrow) EndCacheEntry[std::size_t(1) << kEndCacheBits]());
    // Starts at 1 because the zeroed cache entries carry epoch 0, which marks them as empty.
    std::uint32_t epoch = 1;
    {
        RgbaRowReader reader(input);
        width_ = reader.width();
        height_ = reader.height();
        for (int y = 0; y < height_ && complete; ++y) {
            const unsigned char* p = reader.next(input);
            // A run of equal pixels adds nodes at most for its first pixel, and nothing
            // is reduced in between, so the rest of the run goes down the path at once.
            for (int x = 0; x < width_ && complete;) {
                const int r = p[4 * x], g = p[4 * x + 1], b = p[4 * x + 2];
                int run = 1;
                while (x + run < width_ && p[4 * (x + run)] == r && p[4 * (x + run) + 1] == g &&
                       p[4 * (x + run) + 2] == b)
                    ++run;
                x += run;
                // Read anew for each run, since a reduction can lower maxDepth_. At depth 5 the
                // shift is 3 and (200, 100, 50) gets the key parts 25, 12 and 6.
                const int shift = 8 - maxDepth_;
                const std::uint32_t key = std::uint32_t((r >> shift) << 16 | (g >> shift) << 8 | (b >> shift));
                EndCacheEntry* entry =
                    cache ? &cache[(key * 2654435761u) >> (32 - kEndCacheBits)] : nullptr;
                // Different keys can share a slot, so the key is compared too; the epoch rejects
                // nodes that a reduction may have deleted.
                if (entry != nullptr && entry->epoch == epoch && entry->key == key) {
                    addAtEnd(static_cast<Node*>(entry->end), r, g, b, std::uint64_t(run));
                    continue;
                }
                // The first pixel goes in alone, so that a reduction it triggers compares the same
                // counts as when pixels are inserted one by one.
                Node* end = insert(r, g, b, 1);
                complete = end != nullptr;
                if (!complete)
                    break;
                if (leafCount_ > colorLimit_) {
                    // Needed before reduce() for two reasons: it compares counts, and it deletes
                    // nodes that could still be on the pending list.
                    flushPending();
                    reduce();
                    // A new epoch invalidates the whole cache without clearing it.
                    if (++epoch == 0 && cache) {  // wrapped: forget every entry
                        for (std::size_t i = 0; i < (std::size_t(1) << kEndCacheBits); ++i)
                            cache[i].epoch = 0;
                        epoch = 1;
                    }
                    // The reduction may have deleted end, so the rest of the run walks down from
                    // the root again.
                    if (run > 1)
                        complete = insert(r, g, b, std::uint64_t(run - 1)) != nullptr;
                    continue;
                }
                if (entry != nullptr)
                    *entry = EndCacheEntry{key, epoch, end};
                if (run > 1)
                    addAtEnd(end, r, g, b, std::uint64_t(run - 1));
            }
        }
    }
    // Subtrees may hold pixels their ancestors have not counted yet, and assignPalette divides by
    // those counts.
    flushPending();
    owned.reset();
    // A partial tree is dropped completely. With root_ null, lookup returns 0 for every colour.
    if (!complete) {
        pending_ = nullptr;
        deleteSubtree(root_);
        root_ = nullptr;
        for (Node*& list : reducible_)
            list = nullptr;
        leafCount_ = 0;
        return;
    }
    assignPalette(root_);
}

OctreeQuantize::~OctreeQuantize() { deleteSubtree(root_); }

OctreeQuantize::Node* OctreeQuantize::newNode(int level)
{
    Node* node = new (std::nothrow) Node{};
    if (node == nullptr)
        return nullptr;
    node->level = level;
    // A node created on the depth limit is a leaf from the start and counts towards the colour
    // limit.
    node->leaf = level >= maxDepth_;
    if (node->leaf)
        ++leafCount_;
    return node;
}

// Frees children first, unlinks listed nodes and keeps leafCount_ in step. It does not touch the
// pending list or the parent's pointer, so callers flush beforehand and clear the pointer
// themselves.
void OctreeQuantize::deleteSubtree(Node* node)
{
    if (node == nullptr)
        return;
    for (Node* child : node->children)
        deleteSubtree(child);
    if (node->listed)
        unlink(node);
    if (node->leaf)
        --leafCount_;
    delete node;
}

void OctreeQuantize::link(Node* node)
{
    Node*& head = reducible_[node->level];
    node->previous = nullptr;
    node->next = head;
    if (head != nullptr)
        head->previous = node;
    head = node;
    node->listed = true;
}

// Only for listed nodes: a null previous is taken to mean the head of the list.
void OctreeQuantize::unlink(Node* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        reducible_[node->level] = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    node->next = node->previous = nullptr;
    node->listed = false;
}

// Adds count pixels of one colour, creating missing nodes, and returns the node where the path
// ends. The counts along the path are raised directly, so nothing becomes pending. On null they
// are already raised, and the tree must be discarded.
OctreeQuantize::Node* OctreeQuantize::insert(int r, int g, int b, std::uint64_t count)
{
    Node* node = root_;
    for (;;) {
        node->count += count;
        // The level test also stops at inner nodes that came to lie on the limit when maxDepth_
        // was lowered.
        if (node->leaf || node->level >= maxDepth_) {
            node->red += std::uint64_t(r) * count;
            node->green += std::uint64_t(g) * count;
            node->blue += std::uint64_t(b) * count;
            return node;
        }
        // Level 0 uses bit 7, level 1 bit 6 and so on. (200, 100, 50) has top bits 1, 0, 0 and
        // goes to child 4, then 1, 1, 0 and goes to child 6.
        const int shift = 7 - node->level;
        const int child = (r >> shift & 1) << 2 | (g >> shift & 1) << 1 | (b >> shift & 1);
        if (node->children[child] == nullptr) {
            Node* created = newNode(node->level + 1);
            if (created == nullptr)
                return nullptr;
            created->parent = node;
            node->children[child] = created;
            ++node->numChildren;
            // One child is not enough: merging a single leaf into its parent would not lower the
            // number of leaves.
            if (node->numChildren >= 2 && !node->listed)
                link(node);
        }
        node = node->children[child];
    }
}

void OctreeQuantize::addAtEnd(Node* end, int r, int g, int b, std::uint64_t count)
{
    end->count += count;
    end->red += std::uint64_t(r) * count;
    end->green += std::uint64_t(g) * count;
    end->blue += std::uint64_t(b) * count;
    // A pending of 0 means the node is not on the list yet, so it is entered once however often it
    // is hit. The root has no ancestors to update.
    if (end->pending == 0 && end->parent != nullptr) {
        end->nextPending = pending_;
        pending_ = end;
    }
    if (end->parent != nullptr)
        end->pending += count;
}

void OctreeQuantize::flushPending()
{
    for (Node* node = pending_; node != nullptr;) {
        // Starts at the parent, because addAtEnd has already raised the node's own count.
        for (Node* up = node->parent; up != nullptr; up = up->parent)
            up->count += node->pending;
        node->pending = 0;
        Node* next = node->nextPending;
        node->nextPending = nullptr;
        node = next;
    }
    pending_ = nullptr;
}

// Turns one node into a leaf: on the deepest level that has a listed node, the one with the fewest
// pixels. Its count stays as it is, since it already includes the subtree.
void OctreeQuantize::reduce()
{
    Node* chosen = nullptr;
    for (int level = maxDepth_ - 1; level >= 0 && chosen == nullptr; --level)
        for (Node* node = reducible_[level]; node != nullptr; node = node->next)
            if (chosen == nullptr || node->count < chosen->count)
                chosen = node;
    if (chosen == nullptr)
        return;
    unlink(chosen);
    std::uint64_t sums[3] = {chosen->red, chosen->green, chosen->blue};
    for (Node*& child : chosen->children) {
        addSubtreeSums(child, sums);
        // Each leaf removed lowers leafCount_ and the merged node adds one back: with three leaf
        // children, 257 goes to 254 and then 255.
        deleteSubtree(child);
        child = nullptr;
    }
    chosen->red = sums[0];
    chosen->green = sums[1];
    chosen->blue = sums[2];
    chosen->numChildren = 0;
    chosen->leaf = true;
    ++leafCount_;
    // Deeper levels had no candidates left, so the tree is capped just below the chosen node: a
    // choice on level 5 under a limit of 8 lowers it to 6. The limit never rises again.
    if (chosen->level < maxDepth_ - 1)
        maxDepth_ = chosen->level + 1;
}

void OctreeQuantize::addSubtreeSums(const Node* node, std::uint64_t sums[3])
{
    if (node == nullptr)
        return;
    sums[0] += node->red;
    sums[1] += node->green;
    sums[2] += node->blue;
    for (const Node* child : node->children)
        addSubtreeSums(child, sums);
}

void OctreeQuantize::assignPalette(Node* node)
{
    // The same stop test as in insert and lookup, so the node that gets an index is the one where
    // a lookup ends.
    if (node->leaf || node->level >= maxDepth_) {
        // Keeps the index within a byte and the palette, and the division below away from zero.
        if (numColors_ < 256 && node->count > 0) {
            // A node on a depth limit set after its subtree grew still holds that subtree.
            std::uint64_t sums[3] = {node->red, node->green, node->blue};
            for (const Node* child : node->children)
                addSubtreeSums(child, sums);
            node->index = numColors_;
            palette_[numColors_] = Imgo::RgbColor{static_cast<unsigned char>(sums[0] / node->count),
                                                  static_cast<unsigned char>(sums[1] / node->count),
                                                  static_cast<unsigned char>(sums[2] / node->count), 255};
            ++numColors_;
        }
        return;
    }
    for (Node* child : node->children)
        if (child != nullptr)
            assignPalette(child);
}

// Follows the same bits as insert down to the node that carries the palette index.
unsigned char OctreeQuantize::lookup(int r, int g, int b) const
{
    const Node* node = root_;
    if (node == nullptr)
        return 0;
    while (!node->leaf && node->level < maxDepth_) {
        const int shift = 7 - node->level;
        const Node* child = node->children[(r >> shift & 1) << 2 | (g >> shift & 1) << 1 | (b >> shift & 1)];
        // The path ends early for a colour the tree has not seen; it gets the nearest palette
        // entry, or 0 when the palette is empty.
        if (child == nullptr)
            return numColors_ > 0 ? PaletteSearch::nearestIndex(palette_, numColors_, r, g, b) : 0;
        node = child;
    }
    return static_cast<unsigned char>(node->index);
}

int OctreeQuantize::numColors() const { return numColors_; }

void OctreeQuantize::getColors(Imgo::RgbColor* out) const
{
    if (out != nullptr)
        std::memcpy(out, palette_, sizeof(Imgo::RgbColor) * size_t(numColors_));
}

unsigned char OctreeQuantize::quantizeColor(Imgo::RgbColor color) const
{
    return lookup(color.red, color.green, color.blue);
}

}  // namespace ImgoFilters
