#include "filters/pixel_selectors.h"

#include <algorithm>

namespace ImgoFilters {

namespace {

// Bytes of n pixels of a pixel type; 0 for a type without a layout.
long long runBytes(Imgo::DataModelAttributes::PixelType type, long long n)
{
    switch (int(type)) {
    case 0: case 6:
        return (n + 7) / 8;
    case 1: case 7: case 8:
        return n;
    case 2: case 11: case 12: case 14: case 15:
        return 2 * n;
    case 3: case 9: case 10: case 13: case 16: case 17: case 24:
        return 4 * n;
    case 4: case 18: case 19: case 20: case 21:
        return 8 * n;
    case 5: case 22: case 23:
        return 16 * n;
    default:
        return 0;
    }
}

}  // namespace

PixelSelectorInterface::~PixelSelectorInterface() = default;

// ---- Copy ----

CopyPixelSelectorBase::CopyPixelSelectorBase(Imgo::ImageContext* source, Imgo::ImageContext* destination,
                                             Imgo::ImagePixel background)
    : source_(source), destination_(destination), background_(background)
{
}

CopyPixelSelectorBase::~CopyPixelSelectorBase() = default;

bool CopyPixelSelectorBase::isSelected(int x, int y)
{
    return destination_->getPixel(x, y) != background_;
}

void CopyPixelSelectorBase::setSelected(int y, int x, int n)
{
    if (n <= 0)
        return;
    const long long bytes = runBytes(source_->getPixelType(), n);
    if (bytes <= 0)
        return;
    // The buffer is kept between runs: a fill reports many short ones.
    if ((long long)buffer_.size() < std::max(bytes, 8ll))
        buffer_.resize(std::size_t(std::max(bytes, 8ll)));
    source_->getRow(y, x, n, buffer_.data());
    destination_->putRow(y, x, n, buffer_.data());
}

void CopyPixelSelectorBase::flush()
{
    source_->flush();
    destination_->flush();
}

// ---- Cut ----

CutPixelSelectorBase::CutPixelSelectorBase(Imgo::ImageContext* source, Imgo::ImagePixel fill,
                                           Imgo::ImageContext* destination)
    : source_(source), destination_(destination), fill_(fill), pixelType_(source->getPixelType())
{
}

CutPixelSelectorBase::~CutPixelSelectorBase() = default;

bool CutPixelSelectorBase::isSelected(int x, int y)
{
    return source_->getPixel(x, y) == fill_;
}

void CutPixelSelectorBase::setSelected(int y, int x, int n)
{
    if (n <= 0)
        return;
    const long long bytes = runBytes(pixelType_, n);
    if (bytes > 0) {
        if ((long long)buffer_.size() < bytes)
            buffer_.resize(std::size_t(bytes));
        source_->getRow(y, x, n, buffer_.data());
        destination_->putRow(y, x, n, buffer_.data());
    }
    source_->setRow(y, x, n, fill_);
}

void CutPixelSelectorBase::flush()
{
    source_->flush();
    destination_->flush();
}

// ---- Fill ----

FillPixelSelectorBase::FillPixelSelectorBase(Imgo::ImageContext* context, Imgo::ImagePixel fill)
    : context_(context), fill_(fill)
{
}

FillPixelSelectorBase::~FillPixelSelectorBase() = default;

bool FillPixelSelectorBase::isSelected(int x, int y)
{
    return context_->getPixel(x, y) == fill_;
}

void FillPixelSelectorBase::setSelected(int y, int x, int n)
{
    if (n > 0)
        context_->setRow(y, x, n, fill_);
}

void FillPixelSelectorBase::flush()
{
    context_->flush();
}

// ---- ExplodeSelect ----

ExplodeSelect::ExplodeSelect(PixelSelectorInterface* selector, Imgo::BoundingBox box) : selector_(selector), box_(box)
{
}

ExplodeSelect::~ExplodeSelect() = default;

void ExplodeSelect::setCellSize(Imgo::Size size)
{
    // A zero side would be divided by: cells stay off.
    cellWidth_ = size.width > 0 && size.height > 0 ? size.width : 0;
}

bool ExplodeSelect::select(Imgo::Offset seed, Type type)
{
    const Imgo::BoundingBox box = box_;
    const bool inside = seed.x >= box.minX && seed.x <= box.maxX && seed.y >= box.minY && seed.y <= box.maxY;
    if (selector_ == nullptr)
        return false;
    if (!inside || !selector_->isSelectable(seed.x, seed.y)) {
        selector_->flush();
        return false;
    }
    const int reach = type == EightConnected ? 1 : 0;
    const long long cell = cellWidth_;
    auto cellOf = [cell](int x) { return cell > 0 ? (x >= 0 ? x / cell : (x + 1) / cell - 1) : 0; };

    // Pixels still to look at, each the start of a possible run. The stack is explicit so
    // large regions need no deep recursion; each entry stands for a run start found next
    // to a selected run, so it never holds more entries than the box has pixels per run.
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack;
    stack.push_back({seed.x, seed.y});
    // Pushes the start of every selectable run in row y between columns from and to.
    auto pushRuns = [&](int y, long long from, long long to) {
        if (y < box.minY || y > box.maxY)
            return;
        from = std::max<long long>(from, box.minX);
        to = std::min<long long>(to, box.maxX);
        bool inRun = false;
        for (long long x = from; x <= to; ++x) {
            const bool selectable = selector_->isSelectable(int(x), y);
            if (selectable && (!inRun || (x > from && cellOf(int(x)) != cellOf(int(x - 1)))))
                stack.push_back({int(x), y});
            inRun = selectable;
        }
    };
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        if (!selector_->isSelectable(s.x, s.y))
            continue;
        const long long home = cellOf(s.x);
        int left = s.x, right = s.x;
        while (left > box.minX && cellOf(left - 1) == home && selector_->isSelectable(left - 1, s.y))
            --left;
        while (right < box.maxX && cellOf(right + 1) == home && selector_->isSelectable(right + 1, s.y))
            ++right;
        selector_->setSelected(s.y, left, right - left + 1);
        // Across a cell boundary the run goes on in the next cell.
        if (left > box.minX && cellOf(left - 1) != home)
            stack.push_back({left - 1, s.y});
        if (right < box.maxX && cellOf(right + 1) != home)
            stack.push_back({right + 1, s.y});
        if (s.y < box.maxY)
            pushRuns(s.y + 1, (long long)left - reach, (long long)right + reach);
        if (s.y > box.minY)
            pushRuns(s.y - 1, (long long)left - reach, (long long)right + reach);
    }
    selector_->flush();
    return true;
}

}  // namespace ImgoFilters
