// Cell requestors: windows inside the region are copied a row at a time from the
// context's tile copies; the others cell by cell through the context's reads.
#include "image/cell_requestors.h"

#include <cstring>

#include "image/image_context_imp.h"

namespace Imgo {

namespace {

// Reads one cell through the context getter of matching width. The value goes out by memcpy
// because out points into a packed byte buffer with no promised alignment for wider types.
template <int Bytes>
void readThroughContext(ThreadSafeContextImp* context, int x, int y, unsigned char* out)
{
    if constexpr (Bytes == 1) {
        *out = context->get8(x, y);
    } else if constexpr (Bytes == 2) {
        const std::uint16_t v = context->get16(x, y);
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (Bytes == 4) {
        const std::uint32_t v = context->get32(x, y);
        std::memcpy(out, &v, sizeof v);
    } else if constexpr (Bytes == 8) {
        const std::uint64_t v = context->get64(x, y);
        std::memcpy(out, &v, sizeof v);
    } else {
        const _IMGO_DATA128 v = context->get128(x, y);
        std::memcpy(out, &v, sizeof v);
    }
}

// Sizes other than 1, 2, 4 and 8 fall through to Cell128, matching the last branch of
// readThroughContext.
constexpr ThreadSafeContextImp::CellSize cellSizeOfBytes(int bytes)
{
    return bytes == 1   ? ThreadSafeContextImp::Cell8
           : bytes == 2 ? ThreadSafeContextImp::Cell16
           : bytes == 4 ? ThreadSafeContextImp::Cell32
           : bytes == 8 ? ThreadSafeContextImp::Cell64
                        : ThreadSafeContextImp::Cell128;
}

}  // namespace

// Writes the window row by row, top to bottom, one byte per cell. For n = 3 the offsets run from
// -1 to 1; for n = 4 from -1 to 2, so an even window reaches one cell further right and down than
// left and up.
bool CellRequestorImp1::requestCells(const Offset& at, void* cells)
{
    auto* out = static_cast<unsigned char*>(cells);
    const int lo = low(), hi = high();
    for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx)
            *out++ = static_cast<unsigned char>(context_->get1(at.x + dx, at.y + dy) & 1);
    return true;
}

// Fills cells in row order by one of three routes: the context's getters when the window leaves
// the box, one tile lookup when it lies within a single tile, or a walk row by row when it crosses
// a tile border. The output layout is the same for all three, so a change to one must keep the
// others in step.
template <int Bytes>
bool CellRequestorImpBytes<Bytes>::requestCells(const Offset& at, void* cells)
{
    auto* out = static_cast<unsigned char*>(cells);
    const int lo = low(), hi = high();
    const BoundingBox& box = context_->cellBox(cellSizeOfBytes(Bytes));
    // The edges are summed in 64 bits so that the test against the box compares true positions
    // even where at.x + hi would pass the int range.
    const long long left = static_cast<long long>(at.x) + lo, right = static_cast<long long>(at.x) + hi;
    const long long top = static_cast<long long>(at.y) + lo, bottom = static_cast<long long>(at.y) + hi;
    // The box limits are inclusive: a window whose right edge equals maxX still takes the direct
    // route.
    if (left < box.minX || right > box.maxX || top < box.minY || bottom > box.maxY) {
        for (int dy = lo; dy <= hi; ++dy)
            for (int dx = lo; dx <= hi; ++dx, out += Bytes)
                readThroughContext<Bytes>(context_, at.x + dx, at.y + dy, out);
        return true;
    }
    ContextTileCache& cache = context_->cache();
    const long long firstByte = left * Bytes;
    const long long endByte = (right + 1) * Bytes;
    const int firstColumn = cache.columnOfByte(firstByte);
    // endByte is one past the window, so the last byte is tested instead; otherwise a window
    // ending exactly at a tile border would seem to cross it. With 4-byte cells and left = 9,
    // right = 11, the bytes run from 36 to 47.
    const bool oneTile = cache.columnOfByte(endByte - 1) == firstColumn;
    const int width = width_;
    if (oneTile && cache.rowOf(int(top)) == cache.rowOf(int(bottom))) {
        // The whole window in one tile copy: one lookup, rows a stride apart.
        CachedTile* entry = cache.entry(cache.rowOf(int(top)), firstColumn);
        // firstByte counts from the image's x = 0, not from the tile's left edge, so rowStart has
        // to be a base that takes such offsets.
        const unsigned char* from = entry->rowStart(int(top)) + firstByte;
        for (int y = int(top); y <= int(bottom); ++y, from += entry->strideBytes) {
            const unsigned char* cell = from;
            for (int i = 0; i < width; ++i, out += Bytes, cell += Bytes)
                std::memcpy(out, cell, Bytes);
        }
        return true;
    }
    // The tile is looked up again for each row, since the window may pass into the next tile row
    // part way down.
    for (int y = int(top); y <= int(bottom); ++y) {
        if (oneTile) {
            CachedTile* entry = cache.entry(cache.rowOf(y), firstColumn);
            const unsigned char* from = entry->rowStart(y) + firstByte;
            // Cell by cell: fixed-size copies the compiler turns into plain moves.
            for (int i = 0; i < width; ++i, out += Bytes, from += Bytes)
                std::memcpy(out, from, Bytes);
            continue;
        }
        // The window crosses a tile border: each cell from its own copy.
        for (long long x = left; x <= right; ++x, out += Bytes) {
            // A null address means no direct copy can be used for this cell, so the getter
            // supplies it and the output position stays in step.
            if (const unsigned char* cell = context_->cellAddress(int(x), y, Bytes, false))
                std::memcpy(out, cell, Bytes);
            else
                readThroughContext<Bytes>(context_, int(x), y, out);
        }
    }
    return true;
}

// The template's requestCells is defined in this source file, so these instantiations are what
// other files link against; a new cell size needs its own line here.
template class CellRequestorImpBytes<1>;
template class CellRequestorImpBytes<2>;
template class CellRequestorImpBytes<4>;
template class CellRequestorImpBytes<8>;
template class CellRequestorImpBytes<16>;

CellRequestor* newCellRequestor(ThreadSafeContextImp* context, DataModelAttributes::BitsPerPixel size, int n)
{
    // Rejected before anything is allocated. On success the caller owns the new requestor.
    if (n < 2 || n > 10)
        return nullptr;
    switch (size) {
    case DataModelAttributes::Bits1: return new CellRequestorImp1(context, n);
    case DataModelAttributes::Bits8: return new CellRequestorImp8(context, n);
    case DataModelAttributes::Bits16: return new CellRequestorImp16(context, n);
    case DataModelAttributes::Bits32: return new CellRequestorImp32(context, n);
    case DataModelAttributes::Bits64: return new CellRequestorImp64(context, n);
    case DataModelAttributes::Bits128: return new CellRequestorImp128(context, n);
    default: return nullptr;
    }
}

}  // namespace Imgo
