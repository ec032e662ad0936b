// Row providers for tests: a provider of generated rows over any data model, with
// optional spans, that counts what it delivers.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "image/data_model.h"
#include "image/row_provider.h"

namespace ImgoTest {

// Rows come from fill(rowIndex, bytes, bytesPerRow); by default every byte of row r is r.
class GeneratedRows : public Imgo::RowProviderInterface {
public:
    using Fill = std::function<void(int row, unsigned char* bytes, int bytesPerRow)>;

    GeneratedRows(const Imgo::DataModel& model, Imgo::Size size, Fill fill = {})
        : model_(model.clone()), size_(size), remaining_(size.height), fill_(std::move(fill))
    {
        if (!fill_)
            fill_ = [](int row, unsigned char* bytes, int n) { std::memset(bytes, row & 0xFF, size_t(n)); };
    }

    void getNextRow(Imgo::DataBuffer& row) override
    {
        fill_(size_.height - remaining_, row.data(), bytesPerRow());
        --remaining_;
        ++rowsDelivered;
        span_ = 0;
    }
    int rowsRemaining() override { return remaining_; }
    Imgo::Size size() override { return size_; }
    const Imgo::DataModel& dataModel() const override { return *model_; }
    bool hasSpanInfo() const override { return !spans.empty(); }
    bool getNextSpan(int& start, int& length) override
    {
        if (spans.empty()) {
            if (span_++ > 0)
                return false;
            start = 0;
            length = size_.width;
            return true;
        }
        if (span_ >= spans.size())
            return false;
        start = spans[span_].first;
        length = spans[span_].second;
        ++span_;
        return true;
    }
    void restartSpans() override
    {
        span_ = 0;
        ++restarts;
    }
    int numSpans() override { return spans.empty() ? 1 : int(spans.size()); }
    int bytesPerRow() const override { return Imgo::DataModel::bytesPerRow(size_.width, model_->bitsPerPixel()); }
    bool isValid() const override { return valid; }

    // Spans (start, length) reported for every row; empty means no span information.
    std::vector<std::pair<int, int>> spans;
    bool valid = true;
    int rowsDelivered = 0;
    int restarts = 0;

private:
    std::unique_ptr<Imgo::DataModel> model_;
    Imgo::Size size_;
    int remaining_;
    Fill fill_;
    size_t span_ = 0;
};

}  // namespace ImgoTest
