// BitwiseCombine and BlendedCombine: rows of both inputs into their own buffers, then
// one word or byte loop into the caller's buffer.
#include "filters/combine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "filters/filter_support.h"
#include "image/color/gray_models.h"

namespace ImgoFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// Op is a template parameter so that each operation gets its own loop; combineRow picks the
// operation once per chunk instead of once per word.
template <typename Op>
void combineWords(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n, Op op)
{
    for (int i = 0; i < n; ++i)
        out[i] = op(a[i], b[i]);
}

// Words go through memcpy'd locals so that byte buffers of any alignment are read safely.
void combineRow(int method, unsigned char* out, const unsigned char* a, const unsigned char* b, int words)
{
    // The three buffers of 256 words (1024 bytes each) live on the stack, so a row of any length
    // is handled without allocating.
    constexpr int kChunk = 256;
    std::uint32_t wa[kChunk], wb[kChunk], wo[kChunk];
    // The last chunk may be short: 600 words run as 256, 256 and 88.
    for (int done = 0; done < words; done += kChunk) {
        const int n = std::min(kChunk, words - done);
        const size_t bytes = size_t(n) * 4;
        std::memcpy(wa, a + size_t(done) * 4, bytes);
        std::memcpy(wb, b + size_t(done) * 4, bytes);
        switch (method) {
        case BitwiseCombine::Or: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return x | y; }); break;
        case BitwiseCombine::OrNot: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return x | ~y; }); break;
        case BitwiseCombine::And: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return x & y; }); break;
        case BitwiseCombine::AndNot: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return x & ~y; }); break;
        case BitwiseCombine::Nor: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return ~(x | y); }); break;
        case BitwiseCombine::Xor: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return x ^ y; }); break;
        case BitwiseCombine::Xnor: combineWords(wo, wa, wb, n, [](std::uint32_t x, std::uint32_t y) { return ~(x ^ y); }); break;
        // An unknown method leaves before the copy back, so nothing of the caller's row is
        // written.
        default: return;
        }
        std::memcpy(out + size_t(done) * 4, wo, bytes);
    }
}

// Row a of the table holds a's share of every byte b, truncated: t[128][255] is 128, and
// t[128][128] is 64 (64.25 cut down). A filter with a fixed weight needs just one row for each
// input.
struct ProductTable {
    unsigned char t[256][256];
    ProductTable()
    {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // The nudge keeps exact products exact (T[255][b] = b) where the quotients round down.
                const double v = ((b / 255.0) * (a / 255.0)) * 255.0 + 1e-9;
                t[a][b] = static_cast<unsigned char>(std::clamp(static_cast<int>(v), 0, 255));
            }
    }
};

// Built once; nothing else is shared between filters.
const ProductTable& products()
{
    // A function-local static is built on the first call, with concurrent first calls made to
    // wait, and lives until the program ends. BlendedCombine can therefore keep plain pointers
    // into its rows.
    static const ProductTable table;
    return table;
}

// Each product is truncated before the sum, so with weight 128 two equal bytes of 100 give 50 + 49
// = 99. At full scale the two shares add up to exactly 255, because the weights do.
void blendBytes(unsigned char* out, const unsigned char* a, const unsigned char* b, int n, const unsigned char* tw,
                const unsigned char* tc)
{
    for (int i = 0; i < n; ++i) {
        const int v = tw[a[i]] + tc[b[i]];
        out[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
}

// n counts pixels here, not bytes: each pixel is four bytes apart and its first three go through
// the same two table rows.
void blendPixels(unsigned char* out, const unsigned char* a, const unsigned char* b, int n, const unsigned char* tw,
                 const unsigned char* tc)
{
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int v = tw[a[4 * i + k]] + tc[b[4 * i + k]];
            out[4 * i + k] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
}

// The smaller width and the smaller height win separately: 100 x 80 with 60 x 90 gives 60 x 80. A
// negative extent counts as 0, which makes a filter with no rows.
Imgo::Size intersection(Imgo::RowProviderInterface& a, Imgo::RowProviderInterface& b)
{
    const Imgo::Size sa = a.size(), sb = b.size();
    return Imgo::Size(std::max(0, std::min(sa.width, sb.width)), std::max(0, std::min(sa.height, sb.height)));
}

}  // namespace

// The order matters. The first input must be connected before its model can be the target for the
// second, and the sizes are read from the connected inputs. An early return leaves valid_ false
// and rowsRemaining_ at 0, so getNextRow does nothing.
BitwiseCombine::BitwiseCombine(Imgo::RowProviderInterface* first, Imgo::RowProviderInterface* second, Method method)
    : method_(method)
{
    if (first == nullptr || second == nullptr || !connectInput(first))
        return;
    first_ = input(0);
    std::unique_ptr<Imgo::DataModel> model(first_->dataModel().clone());
    if (!connectInput(second, *model))
        return;
    // Rows must come from input(1), the provider as connected, since the second input may have
    // been converted to the model.
    second_ = input(1);
    const Imgo::Size size = intersection(*first_, *second_);
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    init(size, *model);
    firstRow_.setSize(first_->bytesPerRow());
    secondRow_.setSize(second_->bytesPerRow());
    // The shortest of the output row and the two input rows sets the word count, so no buffer is
    // overrun when the widths differ: rows of 12, 12 and 16 bytes give 3 words.
    const int common = std::min({bytesPerRow(), firstRow_.numBytes(), secondRow_.numBytes()});
    wordsPerRow_ = common / 4;
    valid_ = true;
}

BitwiseCombine::~BitwiseCombine() = default;

void BitwiseCombine::getNextRow(Imgo::DataBuffer& row)
{
    if (!valid_ || rowsRemaining_ <= 0)
        return;
    // Both inputs advance together, once per output row, which keeps their rows aligned.
    first_->getNextRow(firstRow_);
    second_->getNextRow(secondRow_);
    --rowsRemaining_;
    // The caller's buffer may be shorter than the row prepared for, so its own size limits the
    // words once more.
    combineRow(method_, row.data(), firstRow_.data(), secondRow_.data(), std::min(wordsPerRow_, row.numBytes() / 4));
}

int BitwiseCombine::rowsRemaining() { return rowsRemaining_; }

bool BitwiseCombine::isValid() const { return valid_ && ImageFilter::isValid(); }

const unsigned char (&BlendedCombine::productTable())[256][256] { return products().t; }

BlendedCombine::BlendedCombine(Imgo::RowProviderInterface* first, Imgo::RowProviderInterface* second,
                               unsigned char weight)
{
    if (first == nullptr || second == nullptr)
        return;
    const DMA::DataModelType firstType = first->dataModel().dataModelType();
    const DMA::DataModelType secondType = second->dataModel().dataModelType();
    enum { Own, Rgba, Gray, None } common = Own;
    // The first input's type picks the model that both sides are brought to. Palette indices and
    // packed or wide channels cannot be blended byte by byte, so those types go to RGBA. Gray
    // gives way to RGBA when the second input is Rgb or Palette, which keeps the second's colour.
    switch (firstType) {
    case DMA::Palette:
    case DMA::Rgb5b:
    case DMA::Rgb10:
    case DMA::Rgb16i:
    case DMA::Rgb16f:
    case DMA::Rgb32f: common = Rgba; break;
    case DMA::Gray: common = (secondType == DMA::Rgb || secondType == DMA::Palette) ? Rgba : Own; break;
    // One-bit pixels have no bytes to blend, so a bitonal first input is never kept in its own
    // model. The range test depends on the enumerators from Rgb5b to Rgb32f standing next to each
    // other.
    case DMA::Bitonal:
        if (secondType == DMA::Gray || secondType == DMA::Bitonal)
            common = Gray;
        else if (secondType == DMA::Rgb || secondType == DMA::Palette ||
                 (secondType >= DMA::Rgb5b && secondType <= DMA::Rgb32f))
            common = Rgba;
        else
            common = None;
        break;
    default: common = Own; break;
    }
    if (common == None)
        return;

    bool connected = false;
    if (common == Rgba)
        connected = connectInput(first, FilterSupport::rgbaModel());
    else if (common == Gray)
        connected = connectInput(first, Imgo::RgbGrayModel());
    else
        connected = connectInput(first);
    if (!connected)
        return;
    first_ = input(0);
    std::unique_ptr<Imgo::DataModel> model(first_->dataModel().clone());
    // The layout is judged on the model after connection, because a conversion may have changed
    // it. This comes before the second input is connected, so an unsupported layout leaves that
    // one with the caller.
    if (model->dataModelType() == DMA::Gray && model->bitsPerPixel() == DMA::Bits8)
        bytesPerPixel_ = 1;
    else if (model->bitsPerPixel() == DMA::Bits32)
        bytesPerPixel_ = 4;
    else
        return;  // no byte layout the blend knows (16-bit gray and the like)
    if (!connectInput(second, *model))
        return;
    second_ = input(1);
    const Imgo::Size size = intersection(*first_, *second_);
    width_ = size.width;
    height_ = size.height;
    rowsRemaining_ = height_;
    init(size, *model);
    firstRow_.setSize(first_->bytesPerRow());
    secondRow_.setSize(second_->bytesPerRow());
    // The two weights add up to 255. With weight 64, bytes 200 and 100 give t[64][200] = 50 and
    // t[191][100] = 74, so 124.
    weightRow_ = products().t[weight];
    complementRow_ = products().t[255 - weight];
    valid_ = true;
}

BlendedCombine::~BlendedCombine() = default;

void BlendedCombine::getNextRow(Imgo::DataBuffer& row)
{
    if (!valid_ || rowsRemaining_ <= 0)
        return;
    first_->getNextRow(firstRow_);
    second_->getNextRow(secondRow_);
    --rowsRemaining_;
    // The blend is limited by the pixel width as well as by the shortest buffer, so unlike
    // BitwiseCombine it does not work on row padding.
    const int bytes = std::min({row.numBytes(), firstRow_.numBytes(), secondRow_.numBytes()});
    const int n = FilterSupport::pixelsThatFit(width_, bytes, bytesPerPixel_);
    if (bytesPerPixel_ == 1)
        blendBytes(row.data(), firstRow_.data(), secondRow_.data(), n, weightRow_, complementRow_);
    else
        blendPixels(row.data(), firstRow_.data(), secondRow_.data(), n, weightRow_, complementRow_);
}

int BlendedCombine::rowsRemaining() { return rowsRemaining_; }

bool BlendedCombine::isValid() const { return valid_ && ImageFilter::isValid(); }

}  // namespace ImgoFilters
