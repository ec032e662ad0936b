// ReorientFilter and its paged buffer: the input is stored as it arrives, in square
// tiles that are pages of the temporary paging system, and read back a band of
// tiles (row orientations) or a column of tiles (column orientations) at a time.
#include "codec/reorient_filter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "runtime/exceptions.h"
#include "runtime/paging_system.h"
#include "runtime/session.h"
#include "runtime/string_buffer.h"
#include "runtime/temporary_paging.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

[[noreturn]] void throwAllocationFailed()
{
    throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
}

// A buffer of bytes that must fit a DataBuffer.
void sizeBuffer(DataBuffer& buffer, long long bytes)
{
    if (bytes > INT_MAX)
        throwAllocationFailed();
    buffer.setSize(int(bytes));
    if (bytes > 0)
        std::memset(buffer.data(), 0, std::size_t(bytes));
}

// Copies count pixels of B bytes: source pixel n at src + n x stride bytes goes to
// output pixel x + n x step.
template <int B>
void gatherPixels(const unsigned char* src, std::ptrdiff_t stride, unsigned char* out, long long x, int step,
                  int count)
{
    unsigned char* d = out + x * B;
    if (step == 1 && stride == B) {
        std::memcpy(d, src, std::size_t(count) * B);
        return;
    }
    const std::ptrdiff_t outStep = std::ptrdiff_t(step) * B;
    for (int n = 0; n < count; ++n, src += stride, d += outStep)
        std::memcpy(d, src, B);
}

// The same for one-bit pixels (the first pixel in the most significant bit): source
// pixel n is bit srcBit + n x strideBits of src.
void gatherBits(const unsigned char* src, long long srcBit, long long strideBits, unsigned char* out, long long x,
                int step, int count)
{
    for (int n = 0; n < count; ++n, srcBit += strideBits, x += step) {
        const bool set = (src[srcBit >> 3] >> (7 - (srcBit & 7))) & 1;
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
        if (set)
            out[x >> 3] |= mask;
        else
            out[x >> 3] &= static_cast<unsigned char>(~mask);
    }
}

// Pages taken from the paging system, given back when the holder goes (also when
// a constructor that filled it throws).
class PageStore {
public:
    PageStore() = default;
    ~PageStore()
    {
        for (PageHandle& page : pages)
            paging->releasePage(table, page);
    }
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    PagingSystemInterface* paging = nullptr;
    PageTableHandle table = -1;
    std::vector<PageHandle> pages;  // tile row by tile row
};

// The upright image over the paged copy of a provider's rows.
class PagedOrientedRows : public RowProviderInterface {
public:
    PagedOrientedRows(std::unique_ptr<RowProviderInterface> input, Orientation orientation);

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return outSize_.height - delivered_; }
    Size size() override { return outSize_; }
    const DataModel& dataModel() const override { return *model_; }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = outSize_.width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return DataModel::bytesPerRow(outSize_.width, model_->bitsPerPixel()); }
    bool isValid() const override { return valid_; }

private:
    bool columns() const { return orientation_ >= ColumnsLeftRight; }
    void store(RowProviderInterface& input);
    void loadTiles(int index);
    void copyRun(const unsigned char* src, long long srcPixel, std::ptrdiff_t strideBytes, unsigned char* out,
                 long long x, int step, int count) const;

    std::unique_ptr<DataModel> model_;
    Orientation orientation_;
    Size inSize_;
    Size outSize_;
    int bits_ = 8;
    int edge_ = 128;
    int tileRowBytes_ = 0;
    long long pageBytes_ = 0;
    int tileRows_ = 0;
    int tilesPerRow_ = 0;
    bool valid_ = true;
    int delivered_ = 0;
    int loaded_ = -1;  // band or tile column now in buffer_
    PageStore store_;
    std::vector<PageHandle> run_;
    DataBuffer buffer_;
};

PagedOrientedRows::PagedOrientedRows(std::unique_ptr<RowProviderInterface> input, Orientation orientation)
    : model_(input->dataModel().clone()), orientation_(orientation)
{
    const Size in = input->size();
    inSize_ = Size(std::max(in.width, 0), std::max(in.height, 0));
    outSize_ = columns() ? Size(inSize_.height, inSize_.width) : inSize_;
    bits_ = DataModel::bitsPerPixel(model_->bitsPerPixel());
    // Pages of at most 64 KB: 128-pixel tiles up to 32 bits a pixel, 64 beyond.
    edge_ = bits_ > 32 ? 64 : 128;
    tileRowBytes_ = DataModel::bytesPerRow(edge_, model_->bitsPerPixel());
    pageBytes_ = (long long)edge_ * tileRowBytes_;
    tileRows_ = int(((long long)inSize_.height + edge_ - 1) / edge_);
    tilesPerRow_ = int(((long long)inSize_.width + edge_ - 1) / edge_);
    valid_ = input->isValid();
    if (!valid_ || tileRows_ == 0 || tilesPerRow_ == 0)
        return;
    store(*input);
}

void PagedOrientedRows::store(RowProviderInterface& input)
{
    store_.paging = IMGOSession::instance()->pagingSystem();
    store_.table = store_.paging->createPageTable(tileRows_, tilesPerRow_, int(pageBytes_));
    if (store_.table < 0)
        throw new SystemException(AsciiStringBuffer("Paging file write failed."), SystemException::PagingFileIOFailed);
    // One buffer serves the bands written now and the bands or columns read later.
    const long long band = tilesPerRow_ * pageBytes_;
    const long long column = tileRows_ * pageBytes_;
    sizeBuffer(buffer_, columns() ? std::max(band, column) : band);
    if (columns())
        run_.resize(std::size_t(tileRows_));
    DataBuffer row;
    sizeBuffer(row, std::max<long long>(input.bytesPerRow(), (long long)tilesPerRow_ * tileRowBytes_));
    for (int tileRow = 0; tileRow < tileRows_; ++tileRow) {
        std::memset(buffer_.data(), 0, std::size_t(band));
        for (int line = 0; line < edge_; ++line) {
            const long long r = (long long)tileRow * edge_ + line;
            // Rows an input fails to deliver stay zero.
            if (r >= inSize_.height || input.rowsRemaining() <= 0)
                break;
            input.getNextRow(row);
            for (int k = 0; k < tilesPerRow_; ++k)
                std::memcpy(buffer_.data() + k * pageBytes_ + (long long)line * tileRowBytes_,
                            row.data() + (long long)k * tileRowBytes_, std::size_t(tileRowBytes_));
        }
        const std::size_t first = store_.pages.size();
        for (int k = 0; k < tilesPerRow_; ++k)
            store_.pages.push_back(store_.paging->pageOf(store_.table, tileRow, k));
        store_.paging->writePages(store_.table, store_.pages.data() + first, tilesPerRow_, buffer_.data());
    }
}

void PagedOrientedRows::loadTiles(int index)
{
    if (index == loaded_)
        return;
    if (columns()) {
        for (int r = 0; r < tileRows_; ++r)
            run_[std::size_t(r)] = store_.pages[std::size_t(r) * std::size_t(tilesPerRow_) + std::size_t(index)];
        store_.paging->readPages(store_.table, tileRows_, run_.data(), buffer_.data());
    } else {
        store_.paging->readPages(store_.table, tilesPerRow_,
                                 store_.pages.data() + std::size_t(index) * std::size_t(tilesPerRow_), buffer_.data());
    }
    loaded_ = index;
}

// Source pixel n of a run is pixel srcPixel + n of src when strideBytes is 0 (a run
// along a tile line), else pixel srcPixel of the line n x strideBytes further on.
void PagedOrientedRows::copyRun(const unsigned char* src, long long srcPixel, std::ptrdiff_t strideBytes,
                                unsigned char* out, long long x, int step, int count) const
{
    switch (bits_) {
    case 1:
        // Contiguous one-bit runs start on a byte (tile edges are multiples of 8).
        if (step == 1 && strideBytes == 0 && (srcPixel & 7) == 0 && (x & 7) == 0) {
            std::memcpy(out + (x >> 3), src + (srcPixel >> 3), std::size_t((count + 7) / 8));
            return;
        }
        gatherBits(src, srcPixel, strideBytes == 0 ? 1 : (long long)strideBytes * 8, out, x, step, count);
        return;
    case 8:
        gatherPixels<1>(src + srcPixel, strideBytes == 0 ? 1 : strideBytes, out, x, step, count);
        return;
    case 16:
        gatherPixels<2>(src + srcPixel * 2, strideBytes == 0 ? 2 : strideBytes, out, x, step, count);
        return;
    case 32:
        gatherPixels<4>(src + srcPixel * 4, strideBytes == 0 ? 4 : strideBytes, out, x, step, count);
        return;
    case 64:
        gatherPixels<8>(src + srcPixel * 8, strideBytes == 0 ? 8 : strideBytes, out, x, step, count);
        return;
    default:
        gatherPixels<16>(src + srcPixel * 16, strideBytes == 0 ? 16 : strideBytes, out, x, step, count);
        return;
    }
}

void PagedOrientedRows::getNextRow(DataBuffer& row)
{
    if (delivered_ >= outSize_.height)
        return;
    const int y = delivered_++;
    if (store_.pages.empty()) {
        const int bytes = std::min(row.numBytes(), bytesPerRow());
        if (bytes > 0)
            std::memset(row.data(), 0, std::size_t(bytes));
        return;
    }
    const int width = outSize_.width;
    const unsigned char* tiles = buffer_.data();
    unsigned char* out = row.data();
    // Output pixel x of row y is the input pixel at (row i, column j); the mapping
    // inverts the order in which the input was delivered.
    if (!columns()) {
        const bool bottomUp = orientation_ == RowsBottomUp || orientation_ == RowsBottomUpMirrored;
        const bool mirrored = orientation_ == RowsTopDownMirrored || orientation_ == RowsBottomUpMirrored;
        const int i = bottomUp ? outSize_.height - 1 - y : y;
        loadTiles(i / edge_);
        const long long lineOffset = (long long)(i % edge_) * tileRowBytes_;
        for (int k = 0; k < tilesPerRow_; ++k) {
            const long long j0 = (long long)k * edge_;
            const int count = int(std::min<long long>(edge_, width - j0));
            const unsigned char* src = tiles + k * pageBytes_ + lineOffset;
            copyRun(src, 0, 0, out, mirrored ? width - 1 - j0 : j0, mirrored ? -1 : 1, count);
        }
        return;
    }
    const bool bottomUp = orientation_ == ColumnsLeftRightBottomUp || orientation_ == ColumnsRightLeftBottomUp;
    const bool mirrored = orientation_ == ColumnsRightLeft || orientation_ == ColumnsRightLeftBottomUp;
    const int j = bottomUp ? outSize_.height - 1 - y : y;
    loadTiles(j / edge_);
    const long long pixel = j % edge_;
    for (int r = 0; r < tileRows_; ++r) {
        const long long i0 = (long long)r * edge_;
        const int count = int(std::min<long long>(edge_, width - i0));
        const unsigned char* src = tiles + r * pageBytes_;
        copyRun(src, pixel, tileRowBytes_, out, mirrored ? width - 1 - i0 : i0, mirrored ? -1 : 1, count);
    }
}

}  // namespace

ReorientFilter::ReorientFilter(RowProviderInterface* input, Orientation orientation)
{
    std::unique_ptr<RowProviderInterface> owned(input);
    RowProviderInterface* source = input;
    if (input != nullptr && orientation >= RowsTopDownMirrored && orientation <= ColumnsRightLeftBottomUp) {
        // Reads the whole input now; the input goes when the buffer is filled.
        auto buffered = std::make_unique<PagedOrientedRows>(std::move(owned), orientation);
        source = buffered.release();
    } else {
        owned.release();
    }
    RowProviderInterface* connected = source;
    if (!connectInput(connected))
        delete source;
    init(connected != nullptr ? connected->size() : Size());
}

ReorientFilter::~ReorientFilter() = default;

void ReorientFilter::getNextRow(DataBuffer& row) { input(0)->getNextRow(row); }

int ReorientFilter::rowsRemaining() { return input(0)->rowsRemaining(); }

}  // namespace Imgo
