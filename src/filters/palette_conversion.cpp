// Gray-ramp and quantiser palette filters, and the inverse colour map and exact
// nearest-colour search behind the palette filters.
#include "filters/palette_conversion.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "filters/color_quantizers.h"
#include "filters/filter_support.h"
#include "filters/palette_kernels.h"
#include "filters/palette_search.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"

namespace ImgoFilters {

QuantizeColorInterface::~QuantizeColorInterface() = default;
NearestColorProviderInterface::~NearestColorProviderInterface() = default;

namespace {

// The output palette model is the filter's own clone; key entries are set on it in place.
Imgo::RgbPaletteModel* ownPaletteModel(const Imgo::DataModel& model)
{
    // The cast yields null when the model is not an RGB palette model, so callers must test the
    // result before using it.
    return const_cast<Imgo::RgbPaletteModel*>(dynamic_cast<const Imgo::RgbPaletteModel*>(&model));
}

}  // namespace

// ---- ConvertGrayToPaletted ----

ConvertGrayToPaletted::ConvertGrayToPaletted(Imgo::RowProviderInterface* input, unsigned char low,
                                             unsigned char high, Imgo::RgbColor& first, Imgo::RgbColor& second,
                                             int n)
    : low_(low), high_(high)
{
    connected_ = connectInput(input, Imgo::RgbGrayModel());
    input_ = this->input(0);
    n = PaletteSearch::clampPaletteSize(n);

    // The ramp runs down from `second`: with second 255, first 0 and n 4 the step is 64, giving
    // 255, 191, 127 and 63, and the last entry is then overwritten with `first`. When i is below n
    // the product stays short of the full difference plus one, so truncation keeps each value
    // between the two ends.
    const double stepRed = (double(second.red) - first.red + 1) / n;
    const double stepGreen = (double(second.green) - first.green + 1) / n;
    const double stepBlue = (double(second.blue) - first.blue + 1) / n;
    for (int i = 0; i < n; ++i) {
        palette_[i].red = static_cast<unsigned char>((second.red - int(i * stepRed)) & 0xFF);
        palette_[i].green = static_cast<unsigned char>((second.green - int(i * stepGreen)) & 0xFF);
        palette_[i].blue = static_cast<unsigned char>((second.blue - int(i * stepBlue)) & 0xFF);
        // The last entry is the exception: it is replaced by a whole copy of `first`, alpha
        // included. With n = 1 that copy is the entire palette.
        palette_[i].alpha = 255;
    }
    // The ramp ends on the far colour rather than repeating entry 0.
    palette_[n - 1] = first;

    // The ramp has to be finished by this point, because the output model is constructed from it.
    const Imgo::Size size = input_->size();
    init(size, Imgo::RgbPaletteModel(n, palette_));
    // A negative width becomes 0, so the fill and map counts in getNextRow cannot turn into huge
    // unsigned sizes.
    width_ = size.width > 0 ? size.width : 0;
    rowsRemaining_ = input_->rowsRemaining();

    // With low 50, high 149 and n 4 the window holds 100 levels: level 50 gives 0, level 75 gives
    // 25 * 4 / 100 = 1, and level 149 gives 3.96, cut to 3. The division is reached only when low
    // <= g <= high, so its divisor is at least 1 even if the caller passes low above high.
    for (int g = 0; g < 256; ++g) {
        if (g < low_)
            table_[g] = 0;
        else if (g > high_)
            table_[g] = static_cast<unsigned char>((n - 1) & 0xFF);
        else
            table_[g] = static_cast<unsigned char>(int(double(g - low_) * n / (high_ - low_ + 1)));
    }
}

ConvertGrayToPaletted::~ConvertGrayToPaletted() = default;

void ConvertGrayToPaletted::setKeyColor(int key, int replacement)
{
    key_ = key;
    replacement_ = replacement;
    const auto keyByte = static_cast<unsigned char>(key);
    // Edits the table in place, so a second call starts from what the first one left. With low 50,
    // key 0 and replacement 1, level 20 gives 0 while level 50, which gave 0, now gives 1. Levels
    // above the window keep their index.
    for (int g = 0; g < 256; ++g) {
        if (g < low_)
            table_[g] = keyByte;
        else if (g <= high_ && table_[g] == keyByte)
            table_[g] = static_cast<unsigned char>(replacement);
    }
}

// The gray row is pulled into the caller's own buffer and turned into indices there, one byte for
// one byte. If the pull fails, no mapping is done.
void ConvertGrayToPaletted::getNextRow(Imgo::DataBuffer& row)
{
    if (!FilterSupport::pullRow(*input_, row, rowsRemaining_))
        return;
    unsigned char* out = row.data();
    if (!hasSpanInfo()) {
        PaletteKernels::mapBytes(out, width_, table_);
        return;
    }
    const auto keyByte = static_cast<unsigned char>(key_);
    // `filled` is the first byte not yet final. Gaps are filled between runs instead of clearing
    // the row beforehand, since that would wipe the gray levels still to be mapped. Runs must
    // arrive in ascending order without overlap, or start - filled would go negative. For width 10
    // with runs 2..4 and 7..8, the key goes to 0..1, 5..6 and 9.
    int filled = 0;
    PaletteSearch::forEachSpanRun(*this, width_, [&](int start, int end) {
        std::memset(out + filled, keyByte, size_t(start - filled));
        PaletteKernels::mapBytes(out + start, end - start, table_);
        filled = end;
    });
    // Covers the gap after the last run, or the whole row when there was no run.
    std::memset(out + filled, keyByte, size_t(width_ - filled));
}

int ConvertGrayToPaletted::rowsRemaining() { return rowsRemaining_; }

void ConvertGrayToPaletted::convert(Imgo::ImagePixel& pixel) const
{
    pixel.value[0] = table_[pixel.value[0]];
    pixel.pixelType = Imgo::DataModelAttributes::PixelPalette;
}

void ConvertGrayToPaletted::convertColor(Imgo::ImagePixel& pixel) const
{
    // The base conversion has to come first, because convert() reads value[0] as a gray level and
    // overwrites it with the index.
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

// ---- ConvertRgbToPaletted ----

ConvertRgbToPaletted::ConvertRgbToPaletted(Imgo::RowProviderInterface* input, Imgo::RgbColor const* palette, int n,
                                           QuantizeColorInterface const* quantizer)
    : numColors_(PaletteSearch::clampPaletteSize(n)), quantizer_(quantizer)
{
    // The clamped count is what gets copied, so the caller's array must hold that many entries, at
    // least one even for n = 0. A null palette leaves the entries zeroed.
    if (palette != nullptr)
        std::memcpy(palette_, palette, sizeof(Imgo::RgbColor) * size_t(numColors_));
    connected_ = connectInput(input, FilterSupport::rgbaModel());
    Imgo::RowProviderInterface* source = this->input(0);
    // An input of 24 bits used carries no alpha: its fourth byte says nothing.
    inputHasAlpha_ = source->dataModel().bitsUsedPerPixel() == 32;
    const Imgo::Size size = source->size();
    init(size, Imgo::RgbPaletteModel(numColors_, palette_));
    rowsRemaining_ = source->rowsRemaining();
    const int bufferBytes = PaletteSearch::inputRowBytes(source->bytesPerRow(), size.width, 4);
    // A negative size means no usable row buffer. Clearing connected_ makes isValid() false and
    // getNextRow() return before it touches the unsized buffer.
    if (bufferBytes < 0) {
        connected_ = false;
        return;
    }
    buffer_.setSize(bufferBytes);
    width_ = size.width > 0 ? size.width : 0;
}

ConvertRgbToPaletted::~ConvertRgbToPaletted() = default;

bool ConvertRgbToPaletted::isValid() const { return connected_ && quantizer_ != nullptr && ImageFilter::isValid(); }

void ConvertRgbToPaletted::setPaletteKeyColor(int key, int replacement)
{
    key_ = key;
    replacement_ = replacement;
    keyed_ = true;
    // If the output model is not an RGB palette, only the indices follow the key and no palette
    // entry is marked.
    if (Imgo::RgbPaletteModel* model = ownPaletteModel(dataModel())) {
        model->setTransparent(key);
        model->setOpaque(replacement);
    }
}

void ConvertRgbToPaletted::getNextRow(Imgo::DataBuffer& row)
{
    if (!connected_ || !FilterSupport::pullRow(*input(0), buffer_, rowsRemaining_))
        return;
    const unsigned char* in = buffer_.data();
    unsigned char* out = row.data();
    const auto key = static_cast<unsigned char>(key_);
    const auto replacement = static_cast<unsigned char>(replacement_);

    // The library's own quantisers are read directly; any other costs a call per pixel.
    auto mapRun = [&](const unsigned char* from, unsigned char* to, int count) {
        // The null test must precede the typeid tests, as typeid on a dereferenced null pointer
        // throws. typeid matches the exact class only, so a class derived from one of the
        // library's quantisers goes through the virtual call and its override is honoured.
        if (quantizer_ == nullptr) {
            PaletteKernels::quantizeRun(from, to, count, keyed_, inputHasAlpha_, key, replacement,
                        [](int, int, int, int) -> unsigned char { return 0; });
        } else if (typeid(*quantizer_) == typeid(MedianCutQuantize)) {
            const unsigned char* cells = static_cast<const MedianCutQuantize*>(quantizer_)->cellIndex_;
            PaletteKernels::quantizeRun(from, to, count, keyed_, inputHasAlpha_, key, replacement,
                        [cells](int r, int g, int b, int) { return cells[(r >> 3) << 10 | (g >> 3) << 5 | b >> 3]; });
        } else if (typeid(*quantizer_) == typeid(OctreeQuantize)) {
            const auto* octree = static_cast<const OctreeQuantize*>(quantizer_);
            PaletteKernels::quantizeRun(from, to, count, keyed_, inputHasAlpha_, key, replacement,
                        [octree](int r, int g, int b, int) { return octree->lookup(r, g, b); });
        } else {
            const QuantizeColorInterface* q = quantizer_;
            PaletteKernels::quantizeRun(from, to, count, keyed_, inputHasAlpha_, key, replacement, [q](int r, int g, int b, int a) {
                return q->quantizeColor(Imgo::RgbColor{static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                       static_cast<unsigned char>(b), static_cast<unsigned char>(a)});
            });
        }
    };

    if (!hasSpanInfo()) {
        mapRun(in, out, width_);
        return;
    }
    // Filling everything first works here because the input sits in buffer_, apart from the
    // output. The runs then overwrite their own pixels, and what remains, padding included, keeps
    // the key.
    std::memset(out, key, size_t(std::max(bytesPerRow(), 0)));
    // Input offsets are scaled by four bytes per pixel, output offsets by one.
    PaletteSearch::forEachSpanRun(*this, width_,
                                  [&](int start, int end) { mapRun(in + 4 * start, out + start, end - start); });
}

int ConvertRgbToPaletted::rowsRemaining() { return rowsRemaining_; }

void ConvertRgbToPaletted::convert(Imgo::ImagePixel& pixel) const
{
    // The colour is copied out before value[0] is replaced by the index. The result is the
    // quantiser's own answer: the key and replacement of getNextRow are not applied.
    const Imgo::RgbColor color{pixel.value[0], pixel.value[1], pixel.value[2], pixel.value[3]};
    pixel.value[0] = quantizer_ != nullptr ? quantizer_->quantizeColor(color) : 0;
    pixel.pixelType = Imgo::DataModelAttributes::PixelPalette;
}

void ConvertRgbToPaletted::convertColor(Imgo::ImagePixel& pixel) const
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

// ---- InverseColormap ----

InverseColormap::InverseColormap(Imgo::RgbColor* palette, int n) : numColors_(PaletteSearch::clampPaletteSize(n))
{
    if (palette != nullptr)
        std::memcpy(palette_, palette, sizeof(Imgo::RgbColor) * size_t(numColors_));
    // Every entry against every cell centre, entries in order and a later one taking a
    // cell only when strictly nearer: the lowest index wins ties. The inner loop over
    // blue cells is branch-free, so this is quicker than walking outward from each entry.
    Imgo::DataBuffer distances(int(sizeof(std::uint32_t)) * 32768);
    auto* distance = reinterpret_cast<std::uint32_t*>(distances.data());
    // No real distance comes near this start value (at most 3 * 252 * 252 = 190512), so entry 0
    // claims every cell in the first pass and later entries compete with it.
    for (int cell = 0; cell < 32768; ++cell)
        distance[cell] = 0xFFFFFFFFu;
    for (int i = 0; i < numColors_; ++i) {
        std::uint32_t dr[32], dg[32], db[32];
        for (int c = 0; c < 32; ++c) {
            // Cell c covers channel values 8c to 8c + 7; cell 31 covers 248..255 and is measured
            // from 252. Tabulating the squares per channel leaves only additions for the 32768
            // cells.
            const int centre = 8 * c + 4;
            dr[c] = std::uint32_t((centre - palette_[i].red) * (centre - palette_[i].red));
            dg[c] = std::uint32_t((centre - palette_[i].green) * (centre - palette_[i].green));
            db[c] = std::uint32_t((centre - palette_[i].blue) * (centre - palette_[i].blue));
        }
        const auto index = static_cast<unsigned char>(i);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g) {
                const std::uint32_t base = dr[r] + dg[g];
                // Blue takes the lowest five bits of the cell number, so the 32 blue cells of one
                // red and green pair lie side by side. indexForColor() relies on the same layout.
                std::uint32_t* line = distance + (r << 10 | g << 5);
                unsigned char* cells = table_ + (r << 10 | g << 5);
                for (int b = 0; b < 32; ++b) {
                    const std::uint32_t d = base + db[b];
                    const bool nearer = d < line[b];
                    line[b] = nearer ? d : line[b];
                    cells[b] = nearer ? index : cells[b];
                }
            }
    }
}

InverseColormap::~InverseColormap() = default;

int InverseColormap::getNumColors() const { return numColors_; }

// Points into this object, so it is valid only as long as the colour map lives. Entries from
// getNumColors() up to 255 are zero.
const Imgo::RgbColor* InverseColormap::getColors() const { return palette_; }

unsigned char InverseColormap::indexForColor(Imgo::RgbColor color) const
{
    // Colour (200, 100, 50) falls in cell 25, 12, 6, which is entry 25600 + 384 + 6 = 25990. The
    // answer is the nearest entry to that cell's centre (204, 100, 52), so it can differ from an
    // exact search, and all colours in a cell share it.
    return table_[(color.red >> 3) << 10 | (color.green >> 3) << 5 | color.blue >> 3];
}

unsigned char InverseColormap::indexClosestTo(unsigned char index) const
{
    // Searches the palette itself rather than the table, which holds answers for cell centres and
    // not for entries.
    return PaletteSearch::closestToEntry(palette_, numColors_, index);
}

// ---- NearestNeighborColormap ----

NearestNeighborColormap::NearestNeighborColormap(Imgo::RgbColor* palette, int n)
    : numColors_(PaletteSearch::clampPaletteSize(n))
{
    if (palette != nullptr)
        std::memcpy(palette_, palette, sizeof(Imgo::RgbColor) * size_t(numColors_));
}

NearestNeighborColormap::~NearestNeighborColormap() = default;

unsigned char NearestNeighborColormap::indexForColor(Imgo::RgbColor color) const
{
    // Alpha takes no part in the search. Its cost falls on each call, where InverseColormap pays
    // once in its constructor.
    return PaletteSearch::nearestIndex(palette_, numColors_, color.red, color.green, color.blue);
}

unsigned char NearestNeighborColormap::indexClosestTo(unsigned char index) const
{
    return PaletteSearch::closestToEntry(palette_, numColors_, index);
}

}  // namespace ImgoFilters
