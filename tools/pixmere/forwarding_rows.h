// Rows of another provider, owned and handed on unchanged but for what a subclass changes:
// the base of the host's own row steps (watching the reader, relabelling, offsets).
#pragma once

#include <memory>

#include "image/row_provider.h"

namespace PixmereTool {

class ForwardingRows : public Imgo::RowProviderInterface {
public:
    explicit ForwardingRows(Imgo::RowProviderInterface* rows) : rows_(rows) {}
    void getNextRow(Imgo::DataBuffer& row) override { rows_->getNextRow(row); }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Imgo::Size size() override { return rows_->size(); }
    const Imgo::DataModel& dataModel() const override { return rows_->dataModel(); }
    bool hasSpanInfo() const override { return rows_->hasSpanInfo(); }
    bool getNextSpan(int& start, int& length) override { return rows_->getNextSpan(start, length); }
    void restartSpans() override { rows_->restartSpans(); }
    int numSpans() override { return rows_->numSpans(); }
    int bytesPerRow() const override { return rows_->bytesPerRow(); }
    bool isValid() const override { return rows_->isValid(); }

protected:
    std::unique_ptr<Imgo::RowProviderInterface> rows_;
};

}  // namespace PixmereTool
