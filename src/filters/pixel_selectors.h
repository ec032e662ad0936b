// Region selection: ExplodeSelect, a span seed fill from a seed pixel inside a bounding
// box, asks a PixelSelectorInterface which pixels join and tells it, run by run, which
// were selected. Three partial selectors copy, cut or fill the runs through image contexts;
// the host completes them with isSelectable.
#pragma once

#include <vector>

#include "image/data_model.h"
#include "image/image_context.h"
#include "runtime/bounding_box.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace ImgoFilters {

class IMGO_API PixelSelectorInterface {
public:
    virtual ~PixelSelectorInterface();
    // Whether pixel (x, y) belongs to the region and is not selected yet; answering
    // true for a selected pixel would keep the fill going.
    virtual bool isSelectable(int x, int y) = 0;
    // The n pixels of row y from column x are selected.
    virtual void setSelected(int y, int x, int n) = 0;
    // Ends a selection.
    virtual void flush() = 0;
};

// Copies the selected runs from source to destination; a destination pixel that differs
// from the background counts as selected. The contexts stay the caller's.
class IMGO_API CopyPixelSelectorBase : public PixelSelectorInterface {
public:
    CopyPixelSelectorBase(Imgo::ImageContext* source, Imgo::ImageContext* destination, Imgo::ImagePixel background);
    ~CopyPixelSelectorBase() override;
    void setSelected(int y, int x, int n) override;
    void flush() override;
    virtual bool isSelected(int x, int y);

private:
    Imgo::ImageContext* source_;
    Imgo::ImageContext* destination_;
    Imgo::ImagePixel background_;
    std::vector<unsigned char> buffer_;
};

// Copies the selected runs to destination, then fills them with the fill pixel in the
// source; a source pixel equal to the fill counts as selected.
class IMGO_API CutPixelSelectorBase : public PixelSelectorInterface {
public:
    CutPixelSelectorBase(Imgo::ImageContext* source, Imgo::ImagePixel fill, Imgo::ImageContext* destination);
    ~CutPixelSelectorBase() override;
    void setSelected(int y, int x, int n) override;
    void flush() override;
    virtual bool isSelected(int x, int y);

private:
    Imgo::ImageContext* source_;
    Imgo::ImageContext* destination_;
    Imgo::ImagePixel fill_;
    Imgo::DataModelAttributes::PixelType pixelType_;
    std::vector<unsigned char> buffer_;
};

// Fills the selected runs; a pixel equal to the fill counts as selected.
class IMGO_API FillPixelSelectorBase : public PixelSelectorInterface {
public:
    FillPixelSelectorBase(Imgo::ImageContext* context, Imgo::ImagePixel fill);
    ~FillPixelSelectorBase() override;
    void setSelected(int y, int x, int n) override;
    void flush() override;
    virtual bool isSelected(int x, int y);

private:
    Imgo::ImageContext* context_;
    Imgo::ImagePixel fill_;
};

class IMGO_API ExplodeSelect {
public:
    // 1 joins diagonal neighbours (8-connected); any other value 4-connected.
    enum Type : int { FourConnected = 0, EightConnected = 1 };

    // The selector stays the caller's; the box is inclusive.
    ExplodeSelect(PixelSelectorInterface* selector, Imgo::BoundingBox box);
    virtual ~ExplodeSelect();

    // Runs are split where they cross from one cell of width x height pixels into the
    // next (the region is the same); a width or height of 0 (or below) leaves cells off.
    void setCellSize(Imgo::Size size);
    // Selects the region holding seed; false, after one flush(), when the seed is not
    // selectable or lies outside the box.
    bool select(Imgo::Offset seed, Type type);

private:
    PixelSelectorInterface* selector_;
    Imgo::BoundingBox box_;
    int cellWidth_ = 0;
};

}  // namespace ImgoFilters
