// Affine rendering by inverse mapping. Each output row is sampled into one row
// buffer by a plain-pointer gather over the source's tiles (held in a small cache
// of whole tiles, or the static image's own buffer), expanded to RGBA when the
// source is a wide RGB model, and written with one putRow.
#include "transform/affine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/image_context.h"
#include "image/image_exceptions.h"
#include "image/image_rep.h"
#include "image/static_image.h"
#include "image/tiled_image.h"
#include "transform/orient.h"
#include "transform/pixel_expansions.h"
#include "transform/standard_color_model.h"

namespace Imgo {

namespace {

// Renders an image through an affine placement and adapts row providers to the standard colour
// models. applyAffine creates the result image, derives the matrix from output to source
// coordinates and lets render fill the result strip by strip. For each pixel a gather function
// finds the nearest source pixel and asks SourceTiles for its tile, which comes from a cache or is
// the static image's buffer. The finished image then passes to a row provider, which
// convertToStandardColorModel may wrap unless raw data was asked for. The bottom-up paste stands
// apart and writes straight into a static image with a user buffer.
bool isWideRgb(const DataModel& model)
{
    const DataModelAttributes::DataModelType type = model.dataModelType();
    // A range test, so it depends on the order of the enumerators: any type declared between Rgb5b
    // and Rgb32f counts as wide RGB and takes the 32-bit path in render and applyAffine.
    return type >= DataModelAttributes::Rgb5b && type <= DataModelAttributes::Rgb32f;
}

// Whole source tiles by tile row and column, the least recently used going first.
// A static image is one tile: its buffer, read in place.
class SourceTiles {
public:
    // An image that is neither tiled nor static leaves both pointers null; usable() is then false
    // and render treats every pixel as lying outside.
    explicit SourceTiles(ImageRep* body) : tiled_(dynamic_cast<TiledImage*>(body))
    {
        if (tiled_ != nullptr) {
            const Size tile = tiled_->tileSize();
            // The gather loops divide by the tile edge with these shifts and multiply back with
            // them, which is exact only for edges that are powers of two.
            shiftX_ = log2(tile.width);
            shiftY_ = log2(tile.height);
            stride_ = tiled_->bytesPerTileRow();
            int rows = 0;
            int columns = 0;
            tiled_->numTiles(rows, columns);
            // Enough for every tile one output row crosses at any angle, within 256 MiB.
            const long long wanted = 2LL * (rows + columns) + 4;
            // With tiles of 262144 bytes 1024 are affordable; a source of 10 by 10 tiles wants 44,
            // so the capacity is 44. The floor of 8 tiles holds even when they take more than the
            // 256 MiB, and the inner max keeps a zero tile size from dividing by zero.
            const long long affordable = std::max(8LL, (256LL << 20) / std::max(1, tiled_->bytesPerTile()));
            capacity_ = static_cast<int>(std::min(wanted, affordable));
        } else if (auto* still = dynamic_cast<StaticImage*>(body)) {
            staticBuffer_ = still->buffer();
            stride_ = still->rowStride();
        }
    }

    bool usable() const { return tiled_ != nullptr || staticBuffer_ != nullptr; }
    int shiftX() const { return shiftX_; }
    int shiftY() const { return shiftY_; }
    int stride() const { return stride_; }

    // The pointer stays good until a later call reuses its slot, so a caller keeps only the latest
    // one. Growth of entries_ does not move the pixels, since each entry owns a separate heap
    // block.
    const unsigned char* tile(int row, int column)
    {
        if (tiled_ == nullptr)
            return staticBuffer_;
        // The casts through 32 bits keep the column out of the row's half of the key: row 2,
        // column 3 gives 0x200000003.
        const std::uint64_t key = std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
        const auto found = index_.find(key);
        ++clock_;
        if (found != index_.end()) {
            entries_[found->second].used = clock_;
            return entries_[found->second].pixels.get();
        }
        int slot = 0;
        if (static_cast<int>(entries_.size()) < capacity_) {
            entries_.push_back(Entry{});
            slot = static_cast<int>(entries_.size()) - 1;
            entries_[slot].pixels.reset(new unsigned char[static_cast<size_t>(tiled_->bytesPerTile())]);
        } else {
            // The clock moves on at each lookup, so no two entries share a time and the smallest
            // one is the least recently used. The scan is linear, but it runs only on a miss with
            // a full cache.
            for (int i = 1; i < static_cast<int>(entries_.size()); ++i)
                if (entries_[i].used < entries_[slot].used)
                    slot = i;
            // The old key must leave the index before the slot is refilled, or a later lookup of
            // that tile would find another tile's pixels.
            index_.erase(entries_[slot].key);
        }
        Entry& entry = entries_[slot];
        tiled_->readTile(row, column, entry.pixels.get());
        entry.key = key;
        entry.used = clock_;
        index_[key] = slot;
        return entry.pixels.get();
    }

private:
    // The floor of the base-2 logarithm: 256 gives 8, and an edge of 1 or less gives 0.
    static int log2(int edge)
    {
        int shift = 0;
        while ((1 << (shift + 1)) <= edge)
            ++shift;
        return shift;
    }

    struct Entry {
        std::unique_ptr<unsigned char[]> pixels;
        std::uint64_t key = 0;
        std::uint64_t used = 0;
    };

    TiledImage* tiled_;
    const unsigned char* staticBuffer_ = nullptr;
    // A static image's one tile is wider and higher than any image.
    int shiftX_ = 30;
    int shiftY_ = 30;
    int stride_ = 0;
    int capacity_ = 1;
    std::uint64_t clock_ = 0;
    std::vector<Entry> entries_;
    std::unordered_map<std::uint64_t, int> index_;
};

// The inverse map of one output row: source (u, v) = (a x + b + c, d x + e + f),
// summed in the order a point is transformed.
struct RowMap {
    // b and e already hold the matrix term times y, so only a x and d x change along a row.
    // Folding b + c into one number beforehand could round differently and pick another source
    // pixel at a boundary.
    double a, b, c, d, e, f;
    int sourceWidth, sourceHeight;
    bool empty;  // a degenerate placement shows nothing
};

// Samples pixels first to end - 1 of B bytes into the row out; clear holds the pixel
// for outside.
template <int B>
void gatherRow(SourceTiles& tiles, const RowMap& map, int first, int end, const unsigned char* clear,
               unsigned char* out)
{
    const int shiftX = tiles.shiftX();
    const int shiftY = tiles.shiftY();
    const int stride = tiles.stride();
    const double width = map.sourceWidth;
    const double height = map.sourceHeight;
    // Tile rows and columns are never negative here, so -1 makes the first pixel inside the source
    // fetch its tile.
    int lastRow = -1;
    int lastColumn = -1;
    const unsigned char* tile = nullptr;
    for (int x = first; x < end; ++x) {
        unsigned char* dst = out + static_cast<std::ptrdiff_t>(x) * B;
        // The added half makes the later cast round to the nearest source pixel: with a = 0.5 and
        // no offset, x = 3 gives 2.0 and column 2, while x = 2 gives 1.5 and column 1.
        const double u = map.a * x + map.b + map.c + 0.5;
        const double v = map.d * x + map.e + map.f + 0.5;
        // The cast below truncates toward zero, so values between -1 and 0 still belong to pixel
        // 0; for a width of 100, -0.7 reads column 0, 99.9 reads column 99 and 100.0 is outside.
        // Written as a negated test, it also sends NaN to the clear pixel, and it keeps values
        // that do not fit an int away from the cast.
        if (map.empty || !(u > -1.0 && u < width && v > -1.0 && v < height)) {
            std::memcpy(dst, clear, B);
            continue;
        }
        const int su = static_cast<int>(u);
        const int sv = static_cast<int>(v);
        const int row = sv >> shiftY;
        const int column = su >> shiftX;
        // Neighbouring pixels mostly share a tile; remembering it saves a hash lookup per pixel.
        if (row != lastRow || column != lastColumn) {
            tile = tiles.tile(row, column);
            lastRow = row;
            lastColumn = column;
        }
        const int tx = su - (column << shiftX);
        const int ty = sv - (row << shiftY);
        std::memcpy(dst, tile + static_cast<std::ptrdiff_t>(ty) * stride + static_cast<std::ptrdiff_t>(tx) * B, B);
    }
}

// One-bit rows: pixel 0 in the top bit of byte 0; the row was cleared before.
void gatherBits(SourceTiles& tiles, const RowMap& map, int first, int end, int clearBit, unsigned char* out)
{
    const int shiftX = tiles.shiftX();
    const int shiftY = tiles.shiftY();
    const int stride = tiles.stride();
    int lastRow = -1;
    int lastColumn = -1;
    const unsigned char* tile = nullptr;
    for (int x = first; x < end; ++x) {
        const double u = map.a * x + map.b + map.c + 0.5;
        const double v = map.d * x + map.e + map.f + 0.5;
        int bit = clearBit;
        // The same bounds as in gatherRow; the two must change together or bitonal images would
        // get other edges than the rest.
        if (!map.empty && u > -1.0 && u < map.sourceWidth && v > -1.0 && v < map.sourceHeight) {
            const int su = static_cast<int>(u);
            const int sv = static_cast<int>(v);
            const int row = sv >> shiftY;
            const int column = su >> shiftX;
            if (row != lastRow || column != lastColumn) {
                tile = tiles.tile(row, column);
                lastRow = row;
                lastColumn = column;
            }
            const int tx = su - (column << shiftX);
            const int ty = sv - (row << shiftY);
            // Pixel 10 of a tile row is in byte 1, shifted down by 5. The shift binds tighter than
            // the mask, so one bit remains.
            bit = tile[static_cast<std::ptrdiff_t>(ty) * stride + tx / 8] >> (7 - tx % 8) & 1;
        }
        if (bit != 0)
            out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

using Gather = void (*)(SourceTiles&, const RowMap&, int, int, const unsigned char*, unsigned char*);

// Null for every other size. One-bit images go to gatherBits instead; for any further size render
// samples nothing and writes the zeros the strip was created with.
Gather gatherFor(DataModelAttributes::BitsPerPixel size)
{
    switch (size) {
    case DataModelAttributes::Bits8: return gatherRow<1>;
    case DataModelAttributes::Bits16: return gatherRow<2>;
    case DataModelAttributes::Bits32: return gatherRow<4>;
    case DataModelAttributes::Bits64: return gatherRow<8>;
    case DataModelAttributes::Bits128: return gatherRow<16>;
    default: return nullptr;
    }
}

// The whole result, in strips of rows from the top. Each strip is sampled in short
// runs of columns across all its rows, so that the source pixels in use (a small
// rotated block) stay in the caches; then its rows are expanded and written.
void render(ImageRep* source, ImageContext& target, const Size& output, const Matrix2d& m, bool degenerate)
{
    constexpr int kStripRows = 32;
    constexpr int kRunPixels = 128;
    const DataModel& model = *source->dataModel();
    SourceTiles tiles(source);
    const bool wide = isWideRgb(model);
    const bool bits = model.bitsPerPixel() == DataModelAttributes::Bits1;
    const int sourceRowBytes = DataModel::bytesPerRow(output.width, model.bitsPerPixel());
    std::vector<unsigned char> strip(static_cast<size_t>(sourceRowBytes) * kStripRows + 16);
    std::vector<unsigned char> expanded(
        wide ? static_cast<size_t>(DataModel::bytesPerRow(output.width, DataModelAttributes::Bits32)) : 0);
    const ImagePixel& clear = source->clearColor();
    const Gather gather = gatherFor(model.bitsPerPixel());
    RowMap maps[kStripRows];
    for (int top = 0; top < output.height; top += kStripRows) {
        const int rows = std::min(kStripRows, output.height - top);
        for (int r = 0; r < rows; ++r) {
            const int y = top + r;
            // Everything that depends on y is worked out once per row here and reused by all runs
            // of columns. A degenerate matrix or an unusable source sets empty, which fills the
            // row with the clear pixel.
            maps[r] = RowMap{m.m[0], m.m[1] * y, m.m[2], m.m[3], m.m[4] * y, m.m[5], source->size().width,
                             source->size().height, degenerate || !tiles.usable()};
        }
        // gatherBits only sets bits, so those of the previous strip would show through. The byte
        // gathers overwrite each pixel and need no clearing.
        if (bits)
            std::memset(strip.data(), 0, strip.size());
        // An output 300 pixels wide is sampled in the runs 0 to 127, 128 to 255 and 256 to 299,
        // each down all rows of the strip before the next begins.
        for (int first = 0; first < output.width; first += kRunPixels) {
            const int end = std::min(output.width, first + kRunPixels);
            for (int r = 0; r < rows; ++r) {
                unsigned char* row = strip.data() + static_cast<size_t>(r) * sourceRowBytes;
                if (bits)
                    gatherBits(tiles, maps[r], first, end, clear.value[0] & 1, row);
                else if (gather != nullptr)
                    gather(tiles, maps[r], first, end, clear.value, row);
            }
        }
        for (int r = 0; r < rows; ++r) {
            const unsigned char* row = strip.data() + static_cast<size_t>(r) * sourceRowBytes;
            // The result of a wide RGB source was created with a 32-bit model in applyAffine, so
            // its rows must have that layout before putRow. The outside pixels are expanded along
            // with the others.
            if (wide) {
                expandRgbRow(model, row, expanded.data(), output.width);
                row = expanded.data();
            }
            target.putRow(top + r, 0, output.width, row);
        }
    }
    target.flush();
}

}  // namespace

// Returns a provider the caller owns, or null for bad arguments, an unconstructed source or
// result, a failed allocation or an invalid provider.
RowProviderInterface* applyAffine(const Image* image, const Size& output, const Point2d& origin,
                                  const Vector2d& xAxis, const Vector2d& yAxis, bool rawData)
{
    if (image == nullptr || output.width < 1 || output.height < 1)
        return nullptr;
    ImageRep* source = image->imageRep();
    if (source == nullptr || !source->isConstructed() || source->dataModel() == nullptr)
        return nullptr;
    const DataModel& model = *source->dataModel();
    std::unique_ptr<Image> result;
    try {
        // This choice must match the one in render, which expands rows under the same test;
        // otherwise putRow would get rows of the wrong pixel size.
        if (isWideRgb(model)) {
            const RgbModel rgba(32);
            result = std::make_unique<Image>(output, &rgba, ImagePixel(rgba.pixelType()).setToZero(),
                                             DataModel::TileAuto);
        } else {
            result = std::make_unique<Image>(output, &model, source->clearColor(), DataModel::TileAuto);
        }
    } catch (ImageConstructionException* e) {
        // The exception is thrown as a pointer, so the handler has to delete it.
        delete e;
        return nullptr;
    } catch (std::bad_alloc&) {
        return nullptr;
    }
    if (result->imageRep() == nullptr || !result->imageRep()->isConstructed())
        return nullptr;

    const Size size = source->size();
    Matrix2d from;
    from.setCoordSystem(origin, xAxis, yAxis);
    // Parallel or zero-length axes span no area and have no inverse; render then ignores m and
    // writes only clear pixels.
    const bool degenerate = !from.isInvertible();
    Matrix2d m;
    // Maps output to source coordinates. With a 200 by 100 source, origin (10, 20) and axes (400,
    // 0) and (0, 200), output point (210, 120) lands on source point (100, 50).
    m.setToAlignCoordSys(origin, xAxis, yAxis, Point2d(0.0, 0.0), Vector2d(size.width, 0.0),
                         Vector2d(0.0, size.height));

    int tileRows = 0;
    int tileColumns = 0;
    result->imageRep()->numTiles(tileRows, tileColumns);
    std::unique_ptr<ImageContext> target(result->createContext(ImageContext::ReadWrite, std::max(1, tileColumns)));
    if (!target)
        return nullptr;
    // Exceptions other than bad_alloc pass on to the caller. The context is declared after the
    // image, so it is destroyed first on every way out.
    try {
        render(source, *target, output, m, degenerate);
    } catch (std::bad_alloc&) {
        return nullptr;
    }
    // The context refers to the image, so it has to end before the image is given to the provider.
    target.reset();

    auto provider = std::make_unique<DeadmanImageRowProvider>(result.release());
    if (!provider->isValid())
        return nullptr;
    if (rawData)
        return provider.release();
    return convertToStandardColorModel(provider.release());
}

bool bufferedImageBottomUpPaste(Image* image, RowProviderInterface* provider, const Offset& offset,
                                bool useTransparency)
{
    if (image == nullptr || provider == nullptr)
        return false;
    ImageRep* body = image->imageRep();
    if (body == nullptr || !body->isConstructed() || !body->hasUserBuffer() || !provider->isValid())
        return false;
    // Only a static image has one buffer to paste into. On each false return neither the provider
    // nor the image has been changed.
    auto* still = dynamic_cast<StaticImage*>(body);
    if (still == nullptr)
        return false;
    still->pasteOriented(provider, offset, useTransparency);
    return true;
}

RowProviderInterface* convertToStandardColorModel(RowProviderInterface* provider)
{
    // Only Generic models are converted; a provider of any other type, and a null one, comes back
    // as it is.
    if (provider == nullptr || provider->dataModel().dataModelType() != DataModelAttributes::Generic)
        return provider;
    const auto* colors = dynamic_cast<const ColorModelInterface*>(&provider->dataModel());
    if (colors == nullptr)
        return provider;
    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbPaletteModel palette(256);
    const RgbModel rgb;
    // The order decides: the first model the source can convert to wins, so one that fits both
    // gray and RGB becomes gray.
    const ColorModelInterface* candidates[] = {&bitonal, &gray, &palette, &rgb};
    for (const ColorModelInterface* candidate : candidates) {
        if (!colors->canConvertTo(candidate))
            continue;
        RowProviderInterface* converted = colors->getModelConversionTo(candidate, provider);
        // A failed conversion ends the search with the original provider; later candidates are not
        // tried. Callers go on with the returned pointer, which may be the one they passed.
        return converted != nullptr ? converted : provider;
    }
    return provider;
}

}  // namespace Imgo
