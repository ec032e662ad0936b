// BAIGridDataset: one row of tiles into the band buffer, and grid rows out of it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/ccitt_decoder.h"
#include "codecs/baigrid/baigrid_dataset.h"
#include "runtime/exceptions.h"

namespace {

using Stream = Imgo::SeekableDataStreamInterface;

// Fills out with up to n bytes and returns how many arrived. A short read only makes the loop ask
// again. It stops early when a read delivers nothing, so callers compare the result with n to
// detect truncated data.
std::size_t readAll(FormatStreamIo& stream, unsigned char* out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        // The stream takes an int count, so large requests are cut into pieces of at most 1 GiB.
        const int want = int(std::min<std::size_t>(n - done, std::size_t(1) << 30));
        int got = 0;
        stream.read(want, out + done, got);
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// Each byte is widened before its shift, because a first byte above 127 shifted by 24 would not
// fit a signed int.
inline std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

// Adds a stored offset to the tile minimum in unsigned arithmetic, which wraps where signed
// overflow would be undefined. A minimum of -5 and an offset of 3 give -2.
inline std::int32_t plus(std::int32_t minimum, std::uint32_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(minimum) + value);
}

constexpr std::int32_t kVoid = BAIGridDataset::kVoidMarker;

// Run-length codes into `cells` cells of out; cells no code reaches are left alone. False
// when the codes end, or stop being codes, before the last cell.
bool decodeRuns(int type, std::int32_t minimum, const unsigned char* p, const unsigned char* end,
                std::int32_t* out, std::int64_t cells)
{
    std::int64_t k = 0;
    while (p < end && k < cells) {
        const unsigned int n = *p++;
        std::int64_t count = n;
        std::int32_t value;
        // In these types every marker, even one above 127, is a run length followed by a single
        // value of 4, 2 or 1 bytes. With type 248 and minimum 10, the bytes 05 03 become five
        // cells of 13.
        if (type == 224 || type == 240 || type == 248 || type == 252) {
            const std::ptrdiff_t need = type == 224 ? 4 : type == 240 ? 2 : 1;
            if (end - p < need)
                return false;
            value = plus(minimum, need == 4 ? be32(p) : need == 2 ? be16(p) : *p);
            p += need;
        } else if (n < 128) {
            if (type == 223) {
                // A short marker here is a run of the minimum itself, with no value bytes after
                // it.
                value = minimum;
            } else if (type == 215 || type == 207) {
                if (count > cells - k)
                    return false;
                const std::ptrdiff_t width = type == 215 ? 1 : 2;
                // A short marker here announces n separate values. If the data ends among them,
                // those that arrived are still written before the tile is reported as damaged.
                const std::int64_t have = std::min<std::int64_t>(count, (end - p) / width);
                std::int32_t* at = out + k;
                if (width == 1) {
                    for (std::int64_t i = 0; i < have; ++i)
                        at[i] = plus(minimum, p[i]);
                } else {
                    for (std::int64_t i = 0; i < have; ++i)
                        at[i] = plus(minimum, be16(p + 2 * i));
                }
                p += have * width;
                k += have;
                if (have < count)
                    return false;
                continue;
            } else {
                return false;  // a short marker ends tiles of other types
            }
        } else {
            if (n == 128)
                return false;
            // Long markers count void cells downwards: 255 is one void, 200 is 56 and 129 is 127.
            // No value bytes follow.
            count = 256 - n;
            value = kVoid;
        }
        // A run that would pass the end of the tile is refused before anything is written, which
        // keeps fill_n inside out.
        if (count > cells - k)
            return false;
        std::fill_n(out + k, count, value);
        k += count;
    }
    return k == cells;
}

}  // namespace

bool BAIGridDataset::readGridRow(int row, void* out)
{
    // These cases leave out untouched and return true, since false is kept for damaged tiles.
    if (!valid_ || band_ == nullptr || row < 0 || row >= rows_ || out == nullptr)
        return true;
    const int tileRow = row / tileHeight_;
    if (tileRow != loadedTileRow_) {
        loadTileRow(tileRow);
        // A damaged tile row counts as loaded too. Its flag stays set, so each later row from it
        // also returns false without decoding again.
        loadedTileRow_ = tileRow;
    }
    const std::int32_t* cell = band_.get() + std::int64_t(row % tileHeight_) * bandWidth_;
    const int n = columns_;
    switch (pixelKind_) {
    case Kind8: {
        auto* to = static_cast<unsigned char*>(out);
        for (int x = 0; x < n; ++x)
            to[x] = cell[x] == kVoid ? 255 : static_cast<unsigned char>(cell[x]);
        break;
    }
    case Kind16: {
        auto* to = static_cast<std::uint16_t*>(out);
        for (int x = 0; x < n; ++x)
            to[x] = cell[x] == kVoid ? 0x8000 : static_cast<std::uint16_t>(cell[x]);
        break;
    }
    default:
        // Four-byte kinds need no conversion: the band already holds the integers, or the float
        // bits in host order, with voids in their final form.
        std::memcpy(out, cell, std::size_t(n) * 4);
        break;
    }
    return !loadedTileRowDamaged_;
}

void BAIGridDataset::loadTileRow(int tileRow)
{
    // Voids go in first, so that skipped tiles, tiles with a bad header and the early returns
    // below all leave defined cells instead of the previous tile row.
    std::fill_n(band_.get(), bandWidth_ * tileHeight_, missingCell());
    // Zeroing makes entries beyond the end of a short index read as size 0, so they are treated as
    // tiles without data.
    std::fill(indexBuffer_.begin(), indexBuffer_.end(), 0);
    loadedTileRowDamaged_ = false;
    // The index has its own row stride, indexTilesPerRow_, which need not equal the number of
    // tiles loaded per row.
    const std::uint64_t entry = std::uint64_t(indexTilesPerRow_) * std::uint64_t(tileRow);
    if (entry > (std::uint64_t(1) << 56))
        return;  // beyond any index file
    // Entries of 8 bytes start at byte 100. With 10 index tiles per row, tile row 3 starts at
    // entry 30, byte 340.
    const long long at = 100 + static_cast<long long>(entry) * 8;
    if (index_.seek64(at, Stream::FromStart) != at)
        return;
    readAll(index_, indexBuffer_.data(), indexBuffer_.size());
    for (int t = 0; t < tilesPerRow_; ++t) {
        BAIGridTileRecord& record = records_[std::size_t(t)];
        record = BAIGridTileRecord{};
        // Offsets and sizes are stored in 16-bit units. Widening before doubling keeps offsets
        // beyond 4 GiB intact.
        record.tileOffset = std::int64_t(be32(indexBuffer_.data() + std::size_t(t) * 8)) * 2;
        record.tileSize = std::int64_t(be32(indexBuffer_.data() + std::size_t(t) * 8 + 4)) * 2;
        // A tile of no bytes holds no data (its cells are voids); any other tile must
        // hold its header and its cells.
        if (record.tileSize == 0)
            continue;
        // A bad tile only sets the flag; the remaining tiles are still decoded. decodeTile relies
        // on the record fields that readTileHeader fills, so the order matters.
        if (!readTileHeader(t) || !decodeTile(record, t))
            loadedTileRowDamaged_ = true;
    }
}

bool BAIGridDataset::readTileHeader(int tileColumn)
{
    BAIGridTileRecord& record = records_[std::size_t(tileColumn)];
    // Four header bytes at least; an integer tile also holds its type, m and minimum.
    if (record.tileSize < 4 || tiles_.seek64(record.tileOffset, Stream::FromStart) != record.tileOffset)
        return false;
    unsigned char head[8];
    // The tile repeats its size in its first two bytes, also in 16-bit units, and must agree with
    // the index.
    if (readAll(tiles_, head, 4) != 4 || std::int64_t(be16(head)) * 2 != record.tileSize)
        return false;
    if (cellType_ == FloatCells) {
        // Float data follows the two size bytes directly, so the other two bytes read above are
        // already cell data. decodeTile seeks back to dataOffset and reads them again.
        record.dataOffset = record.tileOffset + 2;
        record.dataSize = record.tileSize;
        return true;
    }
    record.type = head[2];
    const int m = head[3];
    // The limit on m also protects head, which has room for exactly four bytes of minimum.
    if (m > 4 || record.tileSize < 2 + m)
        return false;
    if (readAll(tiles_, head + 4, std::size_t(m)) != std::size_t(m))
        return false;
    const unsigned char* b = head + 4;
    std::uint32_t value = 0;
    for (int i = 0; i < m; ++i)
        value = (value << 8) | b[i];
    // The minimum is a big-endian signed number of m bytes. For m = 2, the bytes FF 38 give 65336
    // - 65536 = -200; with m = 0 it is 0.
    if (m == 4)
        record.minimum = static_cast<std::int32_t>(value);
    else if (m > 0 && b[0] > 127)
        record.minimum = static_cast<std::int32_t>(std::int64_t(value) - (std::int64_t(1) << (8 * m)));
    else
        record.minimum = static_cast<std::int32_t>(value);
    record.dataOffset = record.tileOffset + 4 + m;
    // The tile size leaves out its own two bytes but includes type, m and minimum. With size 10
    // and m = 2, the data is 6 bytes from offset 6.
    record.dataSize = record.tileSize - 2 - m;
    return true;
}

bool BAIGridDataset::decodeTile(const BAIGridTileRecord& record, int tileColumn)
{
    // The data stops where the file does, and no coding needs more than 5 bytes a cell
    // (a 32-bit run of one), so a tile cannot make us read or hold more.
    const std::int64_t cells = std::int64_t(tileWidth_) * tileHeight_;
    const std::int64_t available = std::max<std::int64_t>(0, tileFileSize_ - record.dataOffset);
    const std::int64_t size = std::min({record.dataSize, available, cells * 5 + 64});
    try {
        tileData_.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t got = 0;
    if (size > 0 && tiles_.seek64(record.dataOffset, Stream::FromStart) == record.dataOffset)
        got = readAll(tiles_, tileData_.data(), std::size_t(size));
    const unsigned char* p = tileData_.data();
    const unsigned char* end = p + got;
    std::int32_t* out = tileCells_.data();
    // Cells the data does not reach stay void, and nothing from the previously decoded tile shows
    // through.
    std::fill_n(out, cells, missingCell());
    const std::int32_t minimum = record.minimum;
    // Bytes the cells need, for the codings of fixed width.
    const auto holds = [&](std::int64_t bitsPerCell) { return std::int64_t(got) * 8 >= cells * bitsPerCell; };
    bool whole = true;

    if (cellType_ == FloatCells) {
        whole = holds(32);
        // The count is limited by the bytes that arrived, so a short tile still yields its leading
        // cells while whole reports the damage.
        const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got) / 4);
        for (std::int64_t k = 0; k < n; ++k)
            out[k] = static_cast<std::int32_t>(be32(p + 4 * k));
    } else {
        switch (record.type) {
        // A constant tile needs no data bytes, so whole stays true.
        case 0:
            std::fill_n(out, cells, minimum);
            break;
        case 1: {
            whole = holds(1);
            const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got) * 8);
            for (std::int64_t k = 0; k < n; ++k)
                out[k] = plus(minimum, (p[k >> 3] >> (7 - (k & 7))) & 1u);
            break;
        }
        case 4: {
            whole = holds(4);
            const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got) * 2);
            // The high half of a byte comes first. With minimum 100, byte 3A gives 103 and then
            // 110.
            for (std::int64_t k = 0; k < n; ++k)
                out[k] = plus(minimum, (k & 1) ? (p[k >> 1] & 0x0Fu) : (p[k >> 1] >> 4));
            break;
        }
        case 8: {
            whole = holds(8);
            const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got));
            for (std::int64_t k = 0; k < n; ++k)
                out[k] = plus(minimum, p[k]);
            break;
        }
        case 16: {
            whole = holds(16);
            const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got) / 2);
            for (std::int64_t k = 0; k < n; ++k)
                out[k] = plus(minimum, be16(p + 2 * k));
            break;
        }
        case 32: {
            whole = holds(32);
            const std::int64_t n = std::min<std::int64_t>(cells, std::int64_t(got) / 4);
            for (std::int64_t k = 0; k < n; ++k)
                out[k] = plus(minimum, be32(p + 4 * k));
            break;
        }
        case 255: {
            std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
            bool decoded = false;
            try {
                decoder->setup(CCITTDecoder::Group3OneD, 1, 0, int(cells));
                // The bitmap is reused between tiles, so earlier bits are cleared before decoding.
                std::fill(bitmap_.begin(), bitmap_.end(), 0);
                decoded = decoder->decodeBlock(p, int(got), bitmap_.data(), int(bitmap_.size()));
            } catch (Imgo::IMGOException* e) {
                delete e;
            }
            // A tile whose code ends before its last cell is not written either.
            whole = decoded;
            if (decoded) {
                const unsigned char* bits = bitmap_.data();
                for (std::int64_t k = 0; k < cells; ++k)
                    out[k] = plus(minimum, (bits[k >> 3] >> (7 - (k & 7))) & 1u);
            }
            break;
        }
        default:
            whole = decodeRuns(record.type, minimum, p, end, out, cells);
            break;
        }
    }

    // Rows of the tile into its column of the band.
    std::int32_t* band = band_.get() + std::int64_t(tileColumn) * tileWidth_;
    // The tile is copied even when it is incomplete, so the cells that arrived reach the band.
    // With tiles 256 wide, tile column 2 starts at band cell 512 of each line.
    for (int line = 0; line < tileHeight_; ++line)
        std::memcpy(band + std::int64_t(line) * bandWidth_, out + std::int64_t(line) * tileWidth_,
                    std::size_t(tileWidth_) * 4);
    return whole;
}
