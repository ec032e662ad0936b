// CountDataFilter and CountDataUsage: span by span counting loops over a row's bytes.
#include "filters/count_data.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "filters/channel_filters.h"
#include "filters/filter_support.h"
#include "image/data_buffer.h"

namespace InternalFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// Adds to whatever the 256 counters hold already, so repeated calls for spans and rows build up
// one histogram.
void countBytes(const unsigned char* p, int n, unsigned int* h)
{
    for (int i = 0; i < n; ++i)
        ++h[p[i]];
}

// A null lum leaves luminance out, which is how the filter with three histograms calls this. The
// fourth byte of a pixel is stepped over and has no counter of its own.
void countChannels(const unsigned char* p, int n, unsigned int* r, unsigned int* g, unsigned int* b,
                   unsigned int* lum)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char* px = p + 4 * i;
        ++r[px[0]];
        ++g[px[1]];
        ++b[px[2]];
        if (lum != nullptr)
            ++lum[FilterSupport::luminance(px)];
    }
}

// Counts pixels that differ from the key in any of their four bytes; answers how many.
int countChannelsSkipping(const unsigned char* p, int n, unsigned int* r, unsigned int* g, unsigned int* b,
                          unsigned int* lum, const unsigned char* key)
{
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char* px = p + 4 * i;
        // All four bytes must match, so alpha takes part: with the key 255, 0, 0, 0 a pixel 255,
        // 0, 0, 255 is still counted.
        if (px[0] == key[0] && px[1] == key[1] && px[2] == key[2] && px[3] == key[3])
            continue;
        ++r[px[0]];
        ++g[px[1]];
        ++b[px[2]];
        ++lum[FilterSupport::luminance(px)];
        ++counted;
    }
    return counted;
}

// Limits a span to pixels [0, limit).
bool clipSpan(int& x, int& n, int limit)
{
    // The part left of the image is cut off by adding the negative x to n: x = -3, n = 10 becomes
    // x = 0, n = 7.
    if (x < 0) {
        n += x;
        x = 0;
    }
    // Tested after the left cut, which can bring n down to 0 or below. Past this point x lies in
    // [0, limit), so limit - x is at least 1 and cannot overflow; with limit 8, the span x = 5, n
    // = 10 keeps 3 pixels.
    if (x >= limit || n <= 0)
        return false;
    n = std::min(n, limit - x);
    return true;
}

// Pulls every row of input (at most the rows it announced at the start), reporting
// progress, and hands each span of each row to `count`.
template <typename CountSpan>
void pullAndCount(Imgo::RowProviderInterface& input, int bytesPerPixel, Imgo::ProgressCallbackInterface* progress,
                  CountSpan countSpan)
{
    // Read before the first row is pulled, because it serves both as the loop bound and as the
    // fixed total for progress reports.
    const int total = input.rowsRemaining();
    // 1000 rows give a report every 10 rows, 250 rows one every 2, and 60 rows one for each row.
    const int step = total > 100 ? total / 100 : 1;
    const int width = std::max(0, input.size().width);
    Imgo::DataBuffer row(input.bytesPerRow());
    // Bounded by the buffer as well as by the width, so that a span cannot lead the counting loop
    // past the row's bytes: 40 bytes of four-byte pixels allow 10 pixels even if the width is 12.
    const int limit = std::min(width, row.numBytes() / bytesPerPixel);
    int rowsDone = 0;
    int sinceReport = 0;
    while (rowsDone < total && input.rowsRemaining() > 0) {
        input.getNextRow(row);
        ++rowsDone;
        // The report comes before the row's spans are counted, so a row whose report answers false
        // is pulled but adds nothing to the histograms.
        if (progress != nullptr && ++sinceReport >= step) {
            sinceReport = 0;
            if (!progress->progress(rowsDone, total))
                return;
        }
        const int spans = input.numSpans();
        for (int s = 0; s < spans; ++s) {
            int x = 0, n = 0;
            // A span that cannot be fetched, or that lies wholly outside the limit, is skipped and
            // the remaining spans still count.
            if (input.getNextSpan(x, n) && clipSpan(x, n, limit))
                countSpan(row.data() + size_t(x) * size_t(bytesPerPixel), n);
        }
        input.restartSpans();
    }
}

}  // namespace

// ---- CountDataFilter ----

CountDataFilter::CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const values)
{
    counts_[0] = values;
    histograms_ = 1;
    if (values != nullptr)
        setUp(input, DMA::Bits8);
}

// counts_[3] keeps its null initialiser here, and countChannels takes that as the sign to leave
// luminance out.
CountDataFilter::CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const red,
                                 unsigned int* const green, unsigned int* const blue)
{
    counts_[0] = red;
    counts_[1] = green;
    counts_[2] = blue;
    histograms_ = 3;
    if (red != nullptr && green != nullptr && blue != nullptr)
        setUp(input, DMA::Bits32);
}

CountDataFilter::CountDataFilter(Imgo::RowProviderInterface* input, unsigned int* const red,
                                 unsigned int* const green, unsigned int* const blue, unsigned int* const luminance)
{
    counts_[0] = red;
    counts_[1] = green;
    counts_[2] = blue;
    counts_[3] = luminance;
    histograms_ = 4;
    if (red != nullptr && green != nullptr && blue != nullptr && luminance != nullptr)
        setUp(input, DMA::Bits32);
}

void CountDataFilter::setUp(Imgo::RowProviderInterface* input, DMA::BitsPerPixel required)
{
    // Connecting is the last test, so a null input or one of the wrong depth is turned down before
    // anything is attached. valid_ then stays false and getNextRow does nothing.
    if (input == nullptr || input->dataModel().bitsPerPixel() != required || !connectInput(input))
        return;
    input_ = this->input(0);
    const Imgo::Size size = input_->size();
    width_ = std::max(0, size.width);
    rowsRemaining_ = size.height;
    init(size);
    valid_ = true;
}

CountDataFilter::~CountDataFilter() = default;

void CountDataFilter::getNextRow(Imgo::DataBuffer& row)
{
    if (!valid_ || !FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    const int bytesPerPixel = histograms_ == 1 ? 1 : 4;
    // Worked out for each row, since the buffer is the caller's and its size may differ between
    // calls.
    const int limit = std::min(width_, row.numBytes() / bytesPerPixel);
    const int spans = input_->numSpans();
    for (int s = 0; s < spans; ++s) {
        int x = 0, n = 0;
        if (!input_->getNextSpan(x, n) || !clipSpan(x, n, limit))
            continue;
        const unsigned char* p = row.data() + size_t(x) * size_t(bytesPerPixel);
        if (histograms_ == 1)
            countBytes(p, n, counts_[0]);
        else
            countChannels(p, n, counts_[0], counts_[1], counts_[2], counts_[3]);
    }
    // Counting has used up the input's spans; they are rewound so that they can be walked again
    // from the first.
    input_->restartSpans();
}

int CountDataFilter::rowsRemaining() { return rowsRemaining_; }

bool CountDataFilter::isValid() const { return valid_; }

// ---- CountDataUsage ----

void CountDataUsage::data8Usage(Imgo::RowProviderInterface* input, unsigned int* const histogram, int& count,
                                Imgo::ProgressCallbackInterface* progress)
{
    if (histogram == nullptr)
        return;
    // Cleared ahead of the input tests, so a refused input still leaves a histogram of zeros.
    std::memset(histogram, 0, 256 * sizeof(unsigned int));
    if (input == nullptr || input->dataModel().bitsPerPixel() != DMA::Bits8)
        return;
    // Taken over only once the depth is accepted. From here the input is deleted on every way out,
    // including a stop by the progress callback.
    std::unique_ptr<Imgo::RowProviderInterface> owned(input);
    count = 0;
    pullAndCount(*input, 1, progress, [&](const unsigned char* p, int n) {
        countBytes(p, n, histogram);
        count += n;
    });
}

void CountDataUsage::rgbaChannelUsage(Imgo::RowProviderInterface* input, unsigned int* const red,
                                      unsigned int* const green, unsigned int* const blue,
                                      unsigned int* const luminance, bool skipKey, Imgo::RgbColor key, int& count,
                                      Imgo::ProgressCallbackInterface* progress)
{
    count = 0;
    if (input == nullptr || red == nullptr || green == nullptr || blue == nullptr || luminance == nullptr)
        return;
    const DMA::DataModelType type = input->dataModel().dataModelType();
    std::unique_ptr<Imgo::RowProviderInterface> owned;
    if (type == DMA::Rgb && input->dataModel().bitsPerPixel() == DMA::Bits32) {
        owned.reset(input);
    } else if (type == DMA::Palette) {
        // A palette input is promoted so that the histograms describe colours and not palette
        // indices.
        const Imgo::RgbModel rgba = FilterSupport::rgbaModel();
        auto wrapper = std::make_unique<ImgoFilters::PromoteDataModel>(input, &rgba);
        if (!wrapper->isValid() || !FilterSupport::hasFourByteRgbPixels(wrapper->dataModel()))
            return;  // an input the wrapper could not take stays the caller's
        owned = std::move(wrapper);
    } else {
        return;
    }
    // Placed after the input is accepted, since a refused one must leave the histograms as they
    // were.
    for (unsigned int* h : {red, green, blue, luminance})
        std::memset(h, 0, 256 * sizeof(unsigned int));
    // Laid out in the byte order of the pixels, red first, for the bytewise comparison in
    // countChannelsSkipping.
    const unsigned char keyBytes[4] = {key.red, key.green, key.blue, key.alpha};
    pullAndCount(*owned, 4, progress, [&](const unsigned char* p, int n) {
        if (skipKey) {
            // Only pixels that passed the key test are added, so count grows in step with each of
            // the four histograms.
            count += countChannelsSkipping(p, n, red, green, blue, luminance, keyBytes);
        } else {
            countChannels(p, n, red, green, blue, luminance);
            count += n;
        }
    });
}

}  // namespace InternalFilters
