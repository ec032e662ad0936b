// Image contexts: the handle, its exception, creation through the image handle, and
// ThreadSafeContextImp's cells, pixels, row runs and whole tiles over the tile cache.
#include "image/image_context.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "image/blitter/pixel_blitter.h"
#include "image/cell_requestors.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/image_context_imp.h"
#include "image/image_rep.h"
#include "image/static_image.h"
#include "image/tiled_image.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// The default branch serves ImageDeleted and also covers a value outside the enum, so the result
// is not null.
const char* messageOf(ImageContextException::ExceptionType type)
{
    switch (type) {
    case ImageContextException::TileAlreadyAllocated: return "Tile Already Allocated";
    case ImageContextException::ReadOnlyWrite: return "Attempted Write with a ReadOnly Context";
    case ImageContextException::OutOfBounds: return "Out of bounds request";
    default: return "Invalid implementation. The image has been deleted.";
    }
}

// The cell size (a ThreadSafeContextImp::CellSize) of a pixel type; -1 for unknown types.
int cellSizeOf(DMA::PixelType type)
{
    // The results are CellSize values and must stay in step with the case labels in getPixel and
    // putPixel. -1 matches none of them, so getPixel then returns a zeroed pixel and putPixel
    // writes nothing.
    switch (int(type)) {
    case 0: case 6: return 0;
    case 1: case 7: case 8: return 1;
    case 2: case 11: case 12: case 14: case 15: return 2;
    case 3: case 9: case 10: case 13: case 16: case 17: case 24: return 3;
    case 4: case 18: case 19: case 20: case 21: return 4;
    case 5: case 22: case 23: return 5;
    default: return -1;
    }
}

}  // namespace

// ---- exception, interfaces and handle ----

ImageContextException::ImageContextException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
ImageContextException::ImageContextException(const ImageContextException& other)
    : IMGOException(other), type_(other.type_) {}
ImageContextException::~ImageContextException() = default;
ImageContextException::ExceptionType ImageContextException::getExceptionType() const { return type_; }

ImageContextRep::~ImageContextRep() = default;
CellRequestor::~CellRequestor() = default;

ImageContext::~ImageContext()
{
    // The handle owns its body. For a ThreadSafeContextImp this delete is what writes modified
    // tile copies back and takes the context off the image.
    delete rep_;
}

ImageContext* Image::createContext(ImageContext::Access access, const Size& region, const Offset& origin,
                                   int cacheTiles)
{
    if (rep_ == nullptr)
        return nullptr;
    ImageContextRep* body = rep_->createContext(access, region, origin, cacheTiles);
    if (body == nullptr)
        return nullptr;
    // The nothrow form gives null instead of throwing. Until a handle exists nobody owns the body,
    // so a failed allocation has to delete it here.
    auto* handle = new (std::nothrow) ImageContext(body);
    if (handle == nullptr)
        delete body;
    return handle;
}

ImageContext* Image::createContext(ImageContext::Access access, int cacheTiles)
{
    // This check cannot be left to the other overload, because rep_->size() is evaluated before
    // that call.
    if (rep_ == nullptr)
        return nullptr;
    return createContext(access, rep_->size(), Offset(0, 0), cacheTiles);
}

// ---- construction and destruction ----

ThreadSafeContextImp::ThreadSafeContextImp(ImageImp* image, const Size& size, const Offset& origin,
                                           ImageContext::Access access, int cacheTiles)
    : image_(image), pixelType_(image->dataModel()->pixelType()),
      region_(origin.x, origin.y, origin.x + size.width - 1, origin.y + size.height - 1)
{
    const DMA::BitsPerPixel storage = image->dataModel()->bitsPerPixel();
    bits_ = DataModel::bitsPerPixel(storage);

    long long rowBytes = 0;  // bytes of a row that cells may address
    if (auto* still = dynamic_cast<StaticImage*>(image)) {
        // The access argument is not consulted on this branch: a context over a static image is
        // writable whatever was asked for.
        static_ = true;
        userBuffer_ = still->buffer();
        writable_ = true;
        rowBytes = still->rowStride();
        // A static image counts as one endless tile column. In forEachPiece the column then comes
        // out as 0 and a run is handled as a single piece.
        tileWidth_ = INT_MAX;
        tileHeight_ = image->size().height;
        // Rows are addressed by the byte stride, whatever its alignment.
        cache_.setUpStatic(userBuffer_, still->rowStride(), still->rowStride(), image->size().height);
    } else {
        // The unchecked cast relies on an image that is not a StaticImage being a TiledImage.
        tiled_ = static_cast<TiledImage*>(image);
        writable_ = access == ImageContext::ReadWrite;
        int rows = 0, columns = 0;
        image->numTiles(rows, columns);
        tileWidth_ = image->tileSize().width;
        tileHeight_ = image->tileSize().height;
        // This counts full tile columns, so 2 columns with 192-byte tile rows give 384 addressable
        // bytes, even if the region ends earlier.
        rowBytes = static_cast<long long>(columns) * tiled_->bytesPerTileRow();
        cache_.setUpTiled(tiled_, rows, columns, cacheTiles);
    }

    // The order must match CellSize, because the loop index is also the index into cellBoxes_.
    static const int cellBits[6] = {1, 8, 16, 32, 64, 128};
    for (int i = 0; i < 6; ++i) {
        const int c = cellBits[i];
        long long first = 0, width = 0;
        if (c <= bits_) {
            // A pixel holds one or more cells of this size. With 32-bit pixels, origin 10 and
            // width 20, the 8-bit cells start at 40 and number 80, so the box spans 40 to 119.
            first = static_cast<long long>(origin.x) * (bits_ / c);
            width = static_cast<long long>(size.width) * (bits_ / c);
        } else {
            // Here a cell covers several pixels, and k is the smallest shift with 2^k at least
            // ratio. With 8-bit pixels and 32-bit cells, ratio is 4 and k is 2.
            const int ratio = c / bits_;
            int k = 0;
            while ((1 << k) < ratio)
                ++k;
            first = origin.x >> k;
            // Partly covered cells count too: 6 pixels of 8 bits make (6 + 3) >> 2 = 2 cells of 32
            // bits. The exception is 128-bit cells over 64-bit pixels, which round down, so 5
            // pixels give 2 cells.
            width = (c == 128 && bits_ == 64) ? (size.width >> 1) : ((static_cast<long long>(size.width) + ratio - 1) >> k);
        }
        // Cells never reach past what the tile copies (or the caller's rows) hold.
        const long long limit = c == 1 ? rowBytes * 8 : rowBytes / (c / 8);
        // The INT_MAX term keeps the narrowing of last to int in range. If first lies beyond the
        // limit, last falls below it and the box stays a default one.
        const long long last = std::min({first + width - 1, limit - 1, static_cast<long long>(INT_MAX)});
        cellBoxes_[i] = last >= first ? BoundingBox(int(first), region_.minY, int(last), region_.maxY) : BoundingBox();
    }
    // The out-of-bounds colour starts as the image's clear colour. getTile also fills with it when
    // a tile yields no data.
    outColor_ = image->clearColor();
}

ThreadSafeContextImp::~ThreadSafeContextImp()
{
    delete copier_;
    copier_ = nullptr;
    // A tile still held here is dropped without being stored; putTile has to be called first to
    // keep its changes. A held buffer implies a tiled image, since getTile returns early for a
    // static one.
    if (heldBuffer_ != nullptr) {
        tiled_->releaseTileForRead(heldTile_);
        delete heldBuffer_;
        heldBuffer_ = nullptr;
        heldTile_ = nullptr;
    }
    // An exception leaving a destructor would end the program, so whatever flush throws is stopped
    // here. IMGOException arrives as a heap pointer and must be deleted.
    try {
        cache_.flush();
    } catch (IMGOException* e) {
        // A destructor cannot report it; the copies that failed are lost.
        delete e;
    } catch (...) {
    }
    image_->removeContext(contextIndex_);
    // The cache's destructor unregisters its reactor.
}

[[noreturn]] void ThreadSafeContextImp::fail(ImageContextException::ExceptionType type)
{
    // The exception is thrown as a pointer to a heap object, so handlers catch a pointer and
    // delete it.
    throw new ImageContextException(AsciiStringBuffer(messageOf(type)), type);
}

void ThreadSafeContextImp::setOutOfBoundsBehavior(int behavior)
{
    colorOutside_ = behavior == ImageContext::ReturnColor;
    // Because the colour is zeroed on each call, setOutOfBoundsColor must come after this method,
    // not before it.
    std::memset(outColor_.value, 0, sizeof outColor_.value);
}

void ThreadSafeContextImp::flush()
{
    cache_.flush();
}

void ThreadSafeContextImp::ensureCopier()
{
    if (copier_ == nullptr)
        copier_ = PixelCopier::construct(image_->dataModel()->bitsPerPixel(), false, nullptr);
}

// ---- cells ----

void ThreadSafeContextImp::readCellBytes(int x, int y, int cellBytes, void* out)
{
    // cellAddress returns null when the cell crosses a tile edge, and the byte loop below takes
    // over.
    if (const unsigned char* at = cellAddress(x, y, cellBytes, false)) {
        std::memcpy(out, at, std::size_t(cellBytes));
        return;
    }
    // A cell wider than the rest of its tile row continues in the next tile.
    auto* bytes = static_cast<unsigned char*>(out);
    // From here on the position counts bytes. With 14-byte tile rows, the 4-byte cell 3 covers
    // bytes 12 to 15: two from the first tile and two from the next. A one-byte cell cannot
    // straddle, so the lookups in the loop do not return null.
    const long long first = static_cast<long long>(x) * cellBytes;
    for (int i = 0; i < cellBytes; ++i)
        bytes[i] = *cellAddress(int(first + i), y, 1, false);
}

void ThreadSafeContextImp::writeCellBytes(int x, int y, int cellBytes, const void* in)
{
    // Passing true marks the tile copy as modified, which flush needs to write it back. In the
    // split case below, both tiles get marked.
    if (unsigned char* at = cellAddress(x, y, cellBytes, true)) {
        std::memcpy(at, in, std::size_t(cellBytes));
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(in);
    const long long first = static_cast<long long>(x) * cellBytes;
    for (int i = 0; i < cellBytes; ++i)
        *cellAddress(int(first + i), y, 1, true) = bytes[i];
}

int ThreadSafeContextImp::get1(int x, int y)
{
    if (inBox(cellBoxes_[Cell1], x, y)) {
        const unsigned char* byte = cellAddress(x >> 3, y, 1, false);
        // The leftmost pixel is the highest bit. For x = 10 the byte is 1 and the shift is 7 - 2 =
        // 5.
        return (*byte >> (7 - (x & 7))) & 1;
    }
    if (!colorOutside_)
        fail(ImageContextException::OutOfBounds);
    return outColor_.value[0];
}

void ThreadSafeContextImp::put1(int x, int y, int value)
{
    // Writes outside the box throw even when reads there return the colour. Bounds are tested
    // before writability, so a bad position in a read-only context reports OutOfBounds.
    if (!inBox(cellBoxes_[Cell1], x, y))
        fail(ImageContextException::OutOfBounds);
    if (!writable_)
        fail(ImageContextException::ReadOnlyWrite);
    unsigned char* byte = cellAddress(x >> 3, y, 1, true);
    // Only one bit may change, since the other seven belong to neighbouring pixels. For x = 10 the
    // mask is 0x80 >> 2 = 0x20.
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
    if (value != 0)
        *byte |= mask;
    else
        *byte &= static_cast<unsigned char>(~mask);
}

ImagePixel ThreadSafeContextImp::getPixel(int x, int y)
{
    ImagePixel pixel(pixelType_);
    // Value bytes that the cell does not fill stay zero.
    pixel.setToZero();
    switch (cellSizeOf(pixelType_)) {
    case Cell1: pixel.value[0] = static_cast<unsigned char>(get1(x, y)); break;
    case Cell8: pixel.value[0] = get8(x, y); break;
    case Cell16: { const std::uint16_t v = get16(x, y); std::memcpy(pixel.value, &v, sizeof v); break; }
    case Cell32: { const std::uint32_t v = get32(x, y); std::memcpy(pixel.value, &v, sizeof v); break; }
    case Cell64: { const std::uint64_t v = get64(x, y); std::memcpy(pixel.value, &v, sizeof v); break; }
    case Cell128: { const _IMGO_DATA128 v = get128(x, y); std::memcpy(pixel.value, &v, sizeof v); break; }
    default: break;
    }
    return pixel;
}

void ThreadSafeContextImp::putPixel(int x, int y, const ImagePixel& pixel)
{
    switch (cellSizeOf(pixelType_)) {
    case Cell1: put1(x, y, pixel.value[0]); break;
    case Cell8: put8(x, y, pixel.value[0]); break;
    case Cell16: { std::uint16_t v; std::memcpy(&v, pixel.value, sizeof v); put16(x, y, v); break; }
    case Cell32: { std::uint32_t v; std::memcpy(&v, pixel.value, sizeof v); put32(x, y, v); break; }
    case Cell64: { std::uint64_t v; std::memcpy(&v, pixel.value, sizeof v); put64(x, y, v); break; }
    case Cell128: { _IMGO_DATA128 v; std::memcpy(&v, pixel.value, sizeof v); put128(x, y, v); break; }
    default: break;
    }
}

// ---- row runs ----

template <class Fn>
void ThreadSafeContextImp::forEachPiece(int y, int x, int count, bool write, Fn&& fn)
{
    // Nothing is checked here; callers must pass a run that lies inside the region.
    const int tileRow = cache_.rowOf(y);
    int column = x / tileWidth_;
    int start = x - column * tileWidth_;
    int done = 0;
    while (done < count) {
        // With 64-pixel tiles, x = 60 and count = 10, the first piece has start 60 and n = 4, the
        // second start 0, done 4 and n = 6.
        const int n = std::min(count - done, tileWidth_ - start);
        CachedTile* entry = cache_.entry(tileRow, column);
        if (write)
            entry->modified = true;
        fn(entry->data + static_cast<long long>(y - entry->firstRow) * entry->strideBytes, start, done, n);
        done += n;
        start = 0;
        ++column;
    }
}

void ThreadSafeContextImp::getRow(int y, int x, int count, void* pixels)
{
    ensureCopier();
    if (count < 1)
        return;
    // The sum is made in 64 bits so that a large count cannot overflow and pass as inside.
    const bool inside = inBox(region_, x, y) && static_cast<long long>(x) + count - 1 <= region_.maxX;
    if (inside) {
        forEachPiece(y, x, count, false, [&](const unsigned char* row, int start, int done, int n) {
            copier_->copy(pixels, done, row, start, n);
        });
        return;
    }
    if (!colorOutside_)
        fail(ImageContextException::OutOfBounds);
    // A run that is only partly outside also ends up here, so all count pixels get the colour,
    // including those within the region.
    copier_->fill(pixels, 0, outColor_.value, count);
}

void ThreadSafeContextImp::putRow(int y, int x, int count, const void* pixels)
{
    // Tested before the count, so even an empty run throws in a read-only context.
    if (!writable_)
        fail(ImageContextException::ReadOnlyWrite);
    ensureCopier();
    if (count < 1)
        return;
    const long long end = static_cast<long long>(x) + count - 1;
    const bool inside = inBox(region_, x, y) && end <= region_.maxX;
    if (inside) {
        forEachPiece(y, x, count, true, [&](unsigned char* row, int start, int done, int n) {
            copier_->copy(row, start, pixels, done, n);
        });
        return;
    }
    if (!colorOutside_)
        fail(ImageContextException::OutOfBounds);
    // Clipped to the region, every source pixel at its own column.
    if (y < region_.minY || y > region_.maxY)
        return;
    const long long from = std::max<long long>(x, region_.minX);
    const long long to = std::min<long long>(end, region_.maxX);
    if (from > to)
        return;
    // Source pixels left of the region are skipped. For a region of columns 10 to 19, x = 7 and
    // count = 5, from is 10, to is 11 and skip is 3, so source pixels 3 and 4 are written.
    const int skip = int(from - x);
    forEachPiece(y, int(from), int(to - from + 1), true, [&](unsigned char* row, int start, int done, int n) {
        copier_->copy(row, start, pixels, skip + done, n);
    });
}

void ThreadSafeContextImp::setRow(int y, int x, int count, const ImagePixel& value)
{
    if (!writable_)
        fail(ImageContextException::ReadOnlyWrite);
    ensureCopier();
    if (count < 1)
        return;
    const long long end = static_cast<long long>(x) + count - 1;
    // Unlike putRow, a run that leaves the region is not clipped but throws, whatever the
    // out-of-bounds behaviour.
    if (!inBox(region_, x, y) || end > region_.maxX)
        fail(ImageContextException::OutOfBounds);
    forEachPiece(y, x, count, true, [&](unsigned char* row, int start, int, int n) {
        copier_->fill(row, start, value.value, n);
    });
}

// ---- whole tiles ----

bool ThreadSafeContextImp::getTile(int tileRow, int tileColumn, unsigned char*& data)
{
    // The tile coordinates are ignored and nothing is recorded as held, so a following putTile or
    // releaseTile has nothing to do.
    if (static_) {
        data = userBuffer_;
        return true;
    }
    // One tile can be held at a time; putTile or releaseTile must end the previous hold.
    if (heldBuffer_ != nullptr)
        fail(ImageContextException::TileAlreadyAllocated);
    if (tileRow < 0 || tileColumn < 0 || tileRow >= cache_.tileRows() || tileColumn >= cache_.tileColumns())
        fail(ImageContextException::OutOfBounds);
    std::unique_ptr<DataBuffer> buffer(new DataBuffer(tiled_->bytesPerTile()));
    // Pixels written through this context may still sit in cached copies. They must reach the
    // image before the tile is read, or the caller would get old data.
    if (writable_)
        cache_.flush();
    Tile* tile = tiled_->tileForRead(tileRow, tileColumn);
    try {
        if (!tile->readTile(buffer->data())) {
            ensureCopier();
            copier_->fill(buffer->data(), 0, outColor_.value, tileWidth_ * tileHeight_);
        }
    } catch (...) {
        // The held members are not set yet, so nothing else would release the tile. The unique_ptr
        // frees the buffer.
        tiled_->releaseTileForRead(tile);
        throw;
    }
    heldTile_ = tile;
    heldRow_ = tileRow;
    heldColumn_ = tileColumn;
    // A non-null heldBuffer_ is the mark of a held tile, so it is set after every step that can
    // fail.
    heldBuffer_ = buffer.release();
    data = heldBuffer_->data();
    return true;
}

void ThreadSafeContextImp::releaseTile()
{
    if (heldBuffer_ == nullptr)
        return;
    tiled_->releaseTileForRead(heldTile_);
    delete heldBuffer_;
    heldBuffer_ = nullptr;
    heldTile_ = nullptr;
}

bool ThreadSafeContextImp::putTile()
{
    if (heldBuffer_ == nullptr)
        return true;
    // After this throw the tile is still held, and releaseTile or the destructor has to let it go.
    if (!writable_)
        fail(ImageContextException::ReadOnlyWrite);
    tiled_->releaseTileForRead(heldTile_);
    heldTile_ = nullptr;
    // The held state is cleared before writing and the local pointer owns the buffer. If writeTile
    // throws, the buffer is still freed and the destructor does not release the tile again.
    std::unique_ptr<DataBuffer> buffer(heldBuffer_);
    heldBuffer_ = nullptr;
    tiled_->writeTile(heldRow_, heldColumn_, buffer->data());
    return true;
}

bool ThreadSafeContextImp::tileHasData(int tileRow, int tileColumn)
{
    if (static_)
        return true;
    // Coordinates outside the grid give false here, whereas getTile throws for them.
    if (tileRow < 0 || tileColumn < 0 || tileRow >= cache_.tileRows() || tileColumn >= cache_.tileColumns())
        return false;
    Tile* tile = tiled_->tileForRead(tileRow, tileColumn);
    // The answer is taken before the release, while the tile is still held for reading.
    const bool blank = tile->isBlank();
    tiled_->releaseTileForRead(tile);
    return !blank;
}

CellRequestor* ThreadSafeContextImp::constructCellRequestor(int n)
{
    return newCellRequestor(this, image_->dataModel()->bitsPerPixel(), n);
}

}  // namespace Imgo
