// Palettes of at most 256 colours chosen for an RGB image, and the colour-to-index maps
// that go with them: median cut over a 15-bit histogram, and a colour octree.
#pragma once

#include <cstdint>

#include "filters/palette_conversion.h"
#include "image/color/color_model.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace ImgoFilters {

// Reads the whole input (four bytes R, G, B, A per pixel) and deletes it in the constructor.
class IMGO_API MedianCutQuantize : public QuantizeColorInterface {
public:
    // numColors is kept in 1..256.
    MedianCutQuantize(Imgo::RowProviderInterface* input, int numColors);
    ~MedianCutQuantize() override;
    MedianCutQuantize(const MedianCutQuantize&) = delete;
    MedianCutQuantize& operator=(const MedianCutQuantize&) = delete;

    int numColors() const;
    void getColors(Imgo::RgbColor* out) const;
    // The index of the colour's 5-5-5 cell; 0 for a cell the image did not use.
    unsigned char quantizeColor(Imgo::RgbColor color) const override;

private:
    friend class ConvertRgbToPaletted;

    unsigned char cellIndex_[32768] = {};
    Imgo::RgbColor palette_[256] = {};
    int numColors_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Reads the whole input (four bytes R, G, B, A per pixel) and deletes it in the constructor.
class IMGO_API OctreeQuantize : public QuantizeColorInterface {
public:
    // numColors outside 3..256 stands for 256.
    OctreeQuantize(Imgo::RowProviderInterface* input, int numColors);
    ~OctreeQuantize() override;
    OctreeQuantize(const OctreeQuantize&) = delete;
    OctreeQuantize& operator=(const OctreeQuantize&) = delete;

    int numColors() const;
    void getColors(Imgo::RgbColor* out) const;
    unsigned char quantizeColor(Imgo::RgbColor color) const override;

private:
    friend class ConvertRgbToPaletted;
    struct Node;

    Node* newNode(int level);
    void deleteSubtree(Node* node);
    static void addSubtreeSums(const Node* node, std::uint64_t sums[3]);
    Node* insert(int r, int g, int b, std::uint64_t count);
    void addAtEnd(Node* end, int r, int g, int b, std::uint64_t count);
    void flushPending();
    void reduce();
    void assignPalette(Node* node);
    void link(Node* node);
    void unlink(Node* node);
    unsigned char lookup(int r, int g, int b) const;

    int maxDepth_ = 8;
    int leafCount_ = 0;
    Node* reducible_[8] = {};
    int numColors_ = 0;
    int height_ = 0;
    int width_ = 0;
    int colorLimit_;
    Node* root_ = nullptr;
    Node* pending_ = nullptr;  // nodes whose count has not reached their ancestors yet
    Imgo::RgbColor palette_[256];
};

}  // namespace ImgoFilters
