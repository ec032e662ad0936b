// The filters that image pastes put in front of a provider: KeyColorMapper, which
// turns every transparent value of the provider's model into one key value, and
// InputClipFilter, which cuts a placed provider down to the part inside the target;
// and isRegionInside, which tells whether the cut is needed.
#pragma once

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image_filter.h"
#include "runtime/bounding_box.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class PixelCopier;

class IMGO_API KeyColorMapper : public ImageFilter {
public:
    // Connects the provider in its own model (the filter owns it).
    explicit KeyColorMapper(RowProviderInterface* provider);
    ~KeyColorMapper() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(ImagePixel& pixel) const override;
    // The value transparent pixels carry in the rows, of the provider model's pixel type.
    virtual ImagePixel getKeyColor() const;

    // RGB with 32 bits used, or a palette or gray model with a level of alpha 0.
    static bool hasAlpha(const DataModel* model);

private:
    int height_ = 0;
    int width_ = 0;
    int rowsDelivered_ = 0;
    ImagePixel key_;
    ImagePixel replacement_;
    DataModelAttributes::DataModelType modelType_ = DataModelAttributes::Generic;
    unsigned char table_[256];
    bool active_ = false;
};

class IMGO_API InputClipFilter : public ImageFilter {
public:
    // region is where the provider's rows would land, in the coordinates of bounds; on
    // return it holds the part inside bounds. The filter owns the provider and is not
    // valid when the two do not meet.
    InputClipFilter(const BoundingBox& bounds, RowProviderInterface* provider, BoundingBox& region);
    ~InputClipFilter() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override { return valid_; }
    // The input's spans, moved and cut to the clipped row.
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override;
    int numSpans() override;

private:
    void skipLeadingRows();

    DataBuffer row_;
    PixelCopier* copier_ = nullptr;
    int rowsDelivered_ = 0;
    int height_ = 0;
    int skipPixels_ = 0;
    int width_ = 0;
    int skipRows_ = 0;  // dropped before the first row is delivered
    bool valid_ = false;
};

// True when offset and offset + region - (1, 1) lie within (0, 0)-(image - (1, 1)).
IMGO_API bool isRegionInside(const Size& image, const Size& region, const Offset& offset);

}  // namespace Imgo
