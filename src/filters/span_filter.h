// SpanFilter, which passes rows through and attaches spans combined from clip shapes,
// and ExpandFilter, which places its input in a larger (or smaller) canvas of a fill pixel.
#pragma once

#include <memory>
#include <vector>

#include "filters/span_providers.h"
#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {
class PixelCopier;
}

namespace ImgoFilters {

class IMGO_API SpanFilter : public Imgo::ImageFilter {
public:
    // Gaps: the provider gives the gaps between its spans (the outside of its shape);
    // Required: its spans, and a row it does not reach (intersecting) is empty; any other
    // value: its spans.
    enum Operation : int { Gaps = 0, Required = 1, Spans = 2 };

    explicit SpanFilter(Imgo::RowProviderInterface* input);
    ~SpanFilter() override;

    // Keeps a clone of the provider, whose row 0, column 0 lies at `offset` of the rows.
    // Providers are combined in the order appended, each by its Mode (Intersect, or unite).
    void appendSpanProvider(const SpanProviderInterface& provider, const Imgo::Offset& offset, Operation operation);

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& x, int& n) override;
    void restartSpans() override;
    int numSpans() override;

private:
    struct Entry {
        std::unique_ptr<SpanProviderInterface> provider;
        int mode = 0;
        int operation = 0;
        Imgo::Offset offset;
        bool active = false;
    };
    struct Run {
        int first;
        int last;
    };

    bool advance(Entry& entry);
    // The provider's spans on this row, moved, cut to the row and turned into runs.
    void gather(Entry& entry, bool seeds, std::vector<Run>& runs);
    void intersectWith(const std::vector<Run>& runs);
    void uniteWith(const std::vector<Run>& runs);

    Imgo::RowProviderInterface* input_ = nullptr;
    std::vector<Entry> entries_;
    // Storage kept from row to row: the row's runs, a provider's contribution, merge scratch.
    std::vector<Run> runs_;
    std::vector<Run> contribution_;
    std::vector<Run> scratch_;
    bool wholeRow_ = true;
    int spanIndex_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowsDelivered_ = 0;
    bool uniteOnly_ = true;
    bool tookPart_ = false;
};

class IMGO_API ExpandFilter : public Imgo::ImageFilter {
public:
    // The window of `size` whose top-left corner lies at `offset` of the input; whatever
    // lies outside the input is `fill`. Offsets far outside the input give rows of fill.
    ExpandFilter(Imgo::RowProviderInterface* input, const Imgo::Offset& offset, const Imgo::Size& size,
                 const Imgo::ImagePixel& fill);
    ~ExpandFilter() override;

    void getNextRow(Imgo::DataBuffer& row) override;
    int rowsRemaining() override;
    // Always the whole row.
    bool getNextSpan(int& x, int& n) override;
    int numSpans() override;

private:
    Imgo::RowProviderInterface* input_ = nullptr;
    Imgo::Offset offset_;
    Imgo::Size outputSize_;
    Imgo::Size inputSize_;
    int rowsDelivered_ = 0;
    int inputRowsRead_ = 0;
    int leftFill_ = 0;
    int outputStart_ = 0;
    int inputStart_ = 0;
    int copyCount_ = 0;
    int rightStart_ = 0;
    int rightFill_ = 0;
    int bitsPerPixelCount_ = 0;
    Imgo::ImagePixel fill_;
    Imgo::DataBuffer inputRow_;
    std::unique_ptr<Imgo::PixelCopier> copier_;
};

}  // namespace ImgoFilters
