// SpanFilter: each row's spans rebuilt from the providers in storage kept from row to
// row; ExpandFilter: rows laid out once as a left fill, a copied run and a right fill.
#include "filters/span_filter.h"

#include <algorithm>
#include <climits>

#include "filters/filter_support.h"
#include "image/blitter/pixel_blitter.h"

namespace ImgoFilters {

// ---- SpanFilter ----

SpanFilter::SpanFilter(Imgo::RowProviderInterface* input)
{
    // The parameter hides the inherited input() method, hence the explicit this-> when the
    // connected provider is read back. Negative sizes count as 0, so the run arithmetic never sees
    // a negative width.
    connectInput(input);
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = size.width > 0 ? size.width : 0;
    height_ = size.height > 0 ? size.height : 0;
    init(size);
    entries_.reserve(5);
}

SpanFilter::~SpanFilter() = default;

// Append before the first getNextRow: a provider starts only on the row equal to its offset.y, so
// one appended after that row has passed never takes part.
void SpanFilter::appendSpanProvider(const SpanProviderInterface& provider, const Imgo::Offset& offset,
                                    Operation operation)
{
    Entry entry;
    entry.provider.reset(provider.clone());
    if (entry.provider == nullptr)
        return;
    entry.mode = entry.provider->mode();
    entry.operation = operation;
    entry.offset = offset;
    // One Required entry is enough to turn off the whole-row fallback in getNextRow, for this
    // filter's lifetime.
    if (operation == Required)
        uniteOnly_ = false;
    if (offset.y < 0) {
        // Started at once and stepped so that the filter's row 0 finds it on its row -y.
        entry.provider->begin();
        entry.active = true;
        // begin() already stands on the provider's row 0 and advance() steps once more for the
        // filter's row 0, hence one step fewer. With offset.y = -3, two steps reach row 2 here and
        // advance() moves on to row 3.
        const long long steps = -static_cast<long long>(offset.y) - 1;
        for (long long i = 0; i < steps && entry.active; ++i)
            entry.active = entry.provider->nextRow();
    }
    if (entries_.size() == entries_.capacity())
        entries_.reserve(entries_.size() + 5);
    entries_.push_back(std::move(entry));
}

// Moves the provider to the filter's current row and tells whether it has one there. It must run
// exactly once per entry and row, since a provider can only step forward. After end() the entry
// stays inactive, because rowsDelivered_ has passed its offset.y.
bool SpanFilter::advance(Entry& entry)
{
    if (!entry.active) {
        if (rowsDelivered_ == entry.offset.y) {
            entry.active = true;
            entry.provider->begin();
        }
    } else {
        entry.active = entry.provider->nextRow();
        if (!entry.active)
            entry.provider->end();
    }
    return entry.active;
}

void SpanFilter::gather(Entry& entry, bool seeds, std::vector<Run>& runs)
{
    runs.clear();
    SpanProviderInterface& provider = *entry.provider;
    const int k = provider.numSpans();
    const bool gaps = entry.operation == Gaps;
    long long gapStart = 0;
    bool made = false;
    // Gaps example for a width of 12 and spans 0..2 and 6..9: the first sets gapStart to 2, the
    // second yields run 2..6 and moves gapStart to 9, and the tail after the loop adds 9..11.
    for (int i = 0; i < k; ++i) {
        int sx = 0, sn = 0;
        if (!provider.getNextSpan(sx, sn))
            continue;
        if (sn < 1)
            continue;
        // 64-bit, so that a large span position plus a large offset cannot overflow before
        // clipping.
        long long x = static_cast<long long>(sx) + entry.offset.x;
        long long n = sn;
        if (x + n <= 0 || x >= width_)
            continue;
        // The part left of the row is cut off: x = -3 with n = 10 becomes x = 0 with n = 7.
        if (x < 0) {
            n += x;
            x = 0;
        }
        if (x + n > width_)
            n = width_ - x;
        Run run;
        if (!gaps) {
            run = Run{int(x), int(x + n - 1)};
        } else if (x == 0) {
            gapStart = n - 1;
            continue;
        } else {
            // A gap holds the last pixel of the span before it and the first of this one.
            if (gapStart > x) {
                // This span starts before the previous one ended, so no gap lies between them;
                // only the covered end may move. After 0..5, a span 3..8 moves gapStart from 5 to
                // 8.
                gapStart = std::max(gapStart, x + n - 1);
                continue;
            }
            run = Run{int(gapStart), int(x)};
            gapStart = x + n - 1;
        }
        runs.push_back(run);
        made = true;
        if (run.last >= width_ - 1)
            break;
    }
    if (gaps && gapStart < width_ && (gapStart != 0 || (seeds && !made)))
        runs.push_back(Run{int(gapStart), width_ - 1});
    // Providers of other makes may hand spans out of order; the merges need them sorted.
    if (!std::is_sorted(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; }))
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
}

// Walks both sorted lists once, cutting the current run c against runs[j]. With c = 0..20 and runs
// 2..5 and 9..12, it emits 2..5, continues with c = 6..20, then emits 9..12. The argument must be
// neither runs_ nor scratch_, as both are rewritten.
void SpanFilter::intersectWith(const std::vector<Run>& runs)
{
    // Runs that share only their boundary pixel do not intersect.
    scratch_.clear();
    std::size_t i = 0, j = 0;
    bool haveCurrent = false;
    Run c{0, 0};
    while (true) {
        if (!haveCurrent) {
            if (i == runs_.size())
                break;
            c = runs_[i++];
            haveCurrent = true;
        }
        // Nothing is left to intersect with, so c and the remaining runs of runs_ are dropped.
        if (j == runs.size())
            break;
        const Run& o = runs[j];
        if (c.last <= o.first) {
            haveCurrent = false;
        } else if (c.first >= o.last) {
            ++j;
        } else {
            c.first = std::max(c.first, o.first);
            if (c.last > o.last) {
                scratch_.push_back(Run{c.first, o.last});
                c = Run{o.last + 1, c.last};
                ++j;
            } else {
                // c ends within o, so j stays: o may also overlap the next run of runs_.
                scratch_.push_back(c);
                haveCurrent = false;
            }
        }
    }
    runs_.swap(scratch_);
}

void SpanFilter::uniteWith(const std::vector<Run>& runs)
{
    // Both lists are sorted; overlapping runs merge, runs that merely touch stay apart.
    scratch_.clear();
    std::size_t i = 0, j = 0;
    while (i < runs_.size() || j < runs.size()) {
        const bool takeList = j == runs.size() || (i < runs_.size() && runs_[i].first <= runs[j].first);
        const Run next = takeList ? runs_[i++] : runs[j++];
        // Runs need a common pixel to merge: 0..4 and 4..9 become 0..9, while 0..4 and 5..9 remain
        // two runs.
        if (!scratch_.empty() && next.first <= scratch_.back().last)
            scratch_.back().last = std::max(scratch_.back().last, next.last);
        else
            scratch_.push_back(next);
    }
    runs_.swap(scratch_);
}

void SpanFilter::getNextRow(Imgo::DataBuffer& row)
{
    if (rowsDelivered_ >= height_)
        return;
    input_->getNextRow(row);
    runs_.clear();
    spanIndex_ = 0;
    tookPart_ = false;
    wholeRow_ = false;
    bool empty = false;
    std::size_t i = 0;
    // Seeding: the first provider that takes part forms the list.
    for (; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (advance(entry)) {
            tookPart_ = true;
            if (entry.provider->numSpans() == 0) {
                if (entry.operation == Required && entry.mode == SpanProviderInterface::Unite)
                    runs_.push_back(Run{0, width_ - 1});
            } else {
                gather(entry, true, runs_);
            }
            ++i;
            break;
        }
        // Sticky for the row: once a Required intersecting provider is absent, no other provider
        // can bring pixels back.
        if (entry.operation == Required && entry.mode == SpanProviderInterface::Intersect)
            empty = true;
    }
    for (; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        // advance() comes before the test of empty, so that providers keep in step with the rows
        // even when their spans are not used.
        if (advance(entry)) {
            if (empty)
                continue;
            gather(entry, false, contribution_);
            if (entry.mode == SpanProviderInterface::Intersect)
                intersectWith(contribution_);
            else
                uniteWith(contribution_);
        } else if (entry.operation == Required && entry.mode == SpanProviderInterface::Intersect) {
            empty = true;
        }
    }
    if (empty || width_ <= 0)
        runs_.clear();
    else if (runs_.empty() && !tookPart_ && uniteOnly_)
        wholeRow_ = true;
    // Counted last, because advance() compares rowsDelivered_ with offset.y as the index of the
    // row in progress.
    ++rowsDelivered_;
}

int SpanFilter::rowsRemaining() { return height_ - rowsDelivered_; }

bool SpanFilter::hasSpanInfo() const { return !entries_.empty(); }

bool SpanFilter::getNextSpan(int& x, int& n)
{
    const int count = numSpans();
    if (spanIndex_ >= count) {
        if (spanIndex_ < INT_MAX)
            ++spanIndex_;
        return false;
    }
    if (wholeRow_) {
        x = 0;
        n = width_;
    } else {
        const Run& run = runs_[static_cast<std::size_t>(spanIndex_)];
        // Runs store an inclusive last pixel, spans a count: run 2..6 is handed out as x = 2, n =
        // 5.
        x = run.first;
        n = run.last - run.first + 1;
    }
    ++spanIndex_;
    return true;
}

void SpanFilter::restartSpans() { spanIndex_ = 0; }

int SpanFilter::numSpans() { return wholeRow_ ? 1 : int(runs_.size()); }

// ---- ExpandFilter ----

namespace {

int bitsOf(Imgo::DataModelAttributes::BitsPerPixel size)
{
    static const int bits[] = {1, 8, 16, 32, 64, 128};
    return size >= 0 && size <= 5 ? bits[size] : 0;
}

}  // namespace

ExpandFilter::ExpandFilter(Imgo::RowProviderInterface* input, const Imgo::Offset& offset, const Imgo::Size& size,
                           const Imgo::ImagePixel& fill)
    : offset_(offset), fill_(fill)
{
    connectInput(input);
    input_ = this->input(0);
    inputSize_ = input_->size();
    outputSize_ = Imgo::Size(std::max(size.width, 0), std::max(size.height, 0));
    init(outputSize_);
    const Imgo::DataModel& model = input_->dataModel();
    inputRow_.setSize(input_->bytesPerRow());
    bitsPerPixelCount_ = bitsOf(model.bitsPerPixel());
    copier_.reset(Imgo::PixelCopier::construct(model.bitsPerPixel(), false, nullptr));

    const long long inputWidth = std::max(inputSize_.width, 0);
    const long long inputHeight = std::max(inputSize_.height, 0);
    const long long outputWidth = outputSize_.width;
    // Rows above the window are read and dropped now; a window below the input reads none.
    if (offset.y > 0 && offset.y < inputHeight) {
        // The input can only be read forward, so rows above the window have to be consumed.
        // inputRowsRead_ then equals the first input row getNextRow asks for.
        for (int r = 0; r < offset.y; ++r)
            input_->getNextRow(inputRow_);
        inputRowsRead_ = offset.y;
    }
    // 64-bit, so that negating the smallest int is defined. Example: offset.x = -3, input width
    // 10, output width 20 give a left fill of 3, a copy of 10 to column 3 and a right fill of 7
    // from column 13.
    const long long x = offset.x;
    const long long left = x < 0 ? std::min(-x, outputWidth) : 0;
    const long long outputStart = x < 0 ? -x : 0;
    const long long inputStart = x < 0 ? 0 : x;
    long long copy = 0;
    // The outer max covers a window that ends left of the input: offset.x = -30 with output width
    // 20 leaves -10 columns, so nothing is copied and the left fill takes the whole row.
    if (inputStart < inputWidth)
        copy = std::max(0LL, std::min(inputWidth - inputStart, outputWidth - outputStart));
    leftFill_ = int(left);
    outputStart_ = int(std::min(outputStart, outputWidth));
    inputStart_ = int(std::min(inputStart, inputWidth));
    copyCount_ = int(copy);
    rightStart_ = int(left + copy);
    rightFill_ = int(outputWidth - (left + copy));
}

ExpandFilter::~ExpandFilter() = default;

void ExpandFilter::getNextRow(Imgo::DataBuffer& row)
{
    if (rowsDelivered_ >= outputSize_.height)
        return;
    const long long inputRow = static_cast<long long>(offset_.y) + rowsDelivered_;
    // Counted before the early return below, so rowsRemaining() still falls to 0 when no pixel can
    // be written. That return also keeps a zero bit count out of the division.
    ++rowsDelivered_;
    if (copier_ == nullptr || bitsPerPixelCount_ == 0)
        return;
    // A caller's buffer shorter than a row gets the pixels that fit.
    const long long fits = static_cast<long long>(row.numBytes()) * 8 / bitsPerPixelCount_;
    const int limit = int(std::min<long long>(fits, outputSize_.width));
    // Cuts a stretch to the pixels that fit: with limit 5, a copy of 10 from column 3 shrinks to
    // 2, and a fill starting at column 13 to 0.
    auto clipped = [limit](int start, int count) { return std::max(0, std::min(count, limit - start)); };
    unsigned char* out = row.data();
    if (inputRow >= 0 && inputRow < inputSize_.height && inputRow == inputRowsRead_) {
        // Read even if no column is copied, since inputRowsRead_ must keep matching the next input
        // row.
        input_->getNextRow(inputRow_);
        ++inputRowsRead_;
        if (int n = clipped(0, leftFill_); n > 0)
            copier_->fill(out, 0, fill_.value, n);
        if (int n = clipped(outputStart_, copyCount_); n > 0)
            copier_->copy(out, outputStart_, inputRow_.data(), inputStart_, n);
        if (int n = clipped(rightStart_, rightFill_); n > 0)
            copier_->fill(out, rightStart_, fill_.value, n);
    } else if (limit > 0) {
        copier_->fill(out, 0, fill_.value, limit);
    }
}

int ExpandFilter::rowsRemaining() { return outputSize_.height - rowsDelivered_; }

// Never answers false, so a caller has to stop after numSpans() spans instead of waiting for the
// end.
bool ExpandFilter::getNextSpan(int& x, int& n)
{
    x = 0;
    n = outputSize_.width;
    return true;
}

int ExpandFilter::numSpans() { return 1; }

}  // namespace ImgoFilters
