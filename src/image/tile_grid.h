// The tile grid of a tiled image: Tile, the record saying where one tile's pixels
// live (a page of a paging system, or nowhere while blank), and TileGrid, the
// table of shared, copy-on-write tile records with their per-tile locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/data_model.h"
#include "runtime/paging_system.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataBuffer;
class MutexLock;
class ReadManyWriteOneLock;
class RunTimeInterface;

// One tile. Records are blocks of a process-wide fixed-block allocator. The share
// and pin counts are changed under the grid mutex of the grids that share the
// record (scratch grids have none and stay on one thread).
class Tile {
public:
    // A record at (row, column): no lock, one share, blank, no store. Throws
    // IMGOException "Allocation failed!" when no block is left.
    static Tile* allocateTile(int row, int column);
    static void freeTile(Tile* tile);

    void position(int& row, int& column) const
    {
        row = row_;
        column = column_;
    }
    int row() const { return row_; }
    int column() const { return column_; }
    void addShare() { ++shares_; }
    void dropShare()
    {
        if (shares_ > 0)
            --shares_;
    }
    int shareCount() const { return shares_; }
    bool isBlank() const { return blank_; }
    // Changes the flag only while the record is not shared.
    void setBlank(bool blank)
    {
        if (shares_ < 2)
            blank_ = blank;
    }
    void setStore(PagingSystemInterface* system, PageTableHandle table, PageHandle page)
    {
        system_ = system;
        table_ = table;
        page_ = page;
    }
    void getStore(PagingSystemInterface*& system, PageTableHandle& table, PageHandle& page) const
    {
        system = system_;
        table = table_;
        page = page_;
    }
    PagingSystemInterface* pagingSystem() const { return system_; }
    PageTableHandle table() const { return table_; }
    PageHandle page() const { return page_; }
    void destroyLock();
    // Reads the stored page into the buffer and answers true; a blank tile answers
    // false and leaves the buffer alone.
    bool readTile(DataBuffer& buffer);
    bool readTile(void* bytes);

private:
    friend class TileGrid;
    Tile() = default;

    PageTableHandle table_ = -1;
    PageHandle page_ = 0;
    PagingSystemInterface* system_ = nullptr;
    ReadManyWriteOneLock* lock_ = nullptr;  // made on first use, under the grid mutex
    std::uint16_t row_ = 0;
    std::uint16_t column_ = 0;
    std::int16_t shares_ = 1;
    // Lock holders that may still reach the record after their grid let go of it.
    std::int16_t pins_ = 0;
    bool blank_ = true;
};

class TileGrid {
public:
    // Tile positions are 16-bit: grids of more tile rows or columns are refused.
    static constexpr int kMaxTilesPerSide = 65535;

    TileGrid() = default;
    ~TileGrid();
    TileGrid(const TileGrid&) = delete;
    TileGrid& operator=(const TileGrid&) = delete;

    // The construct forms throw ImageConstructionException "TiledImage::construct"
    // code 2 for more than 65,535 tile rows or columns, code 5 when no page table
    // (or no tile array) can be had, and SystemException "Invalid Page Volume"
    // without a temporary paging system. A failed construct leaves the grid empty.
    // Blank tiles over a new table of the temporary paging system, with tile locks.
    void construct(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits);
    // Stored tiles whose pages are those of a file-backed paging system. On failure
    // no page of the table has been taken.
    void constructOver(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits,
                       PagingSystemInterface* source, PageTableHandle table);
    // No grid mutex and no tile locks: for private images confined to one thread.
    void constructScratch(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits);
    // Shares the source's tile records (copy-on-write) and its grid mutex.
    void copyFrom(TileGrid& source);
    // Drops this grid's share of every tile; the last grid releases the pages.
    void destroy();

    bool isConstructed() const { return tiles_ != nullptr; }
    void getPagingSystemAndTable(PagingSystemInterface*& system, PageTableHandle& table) const
    {
        system = pagingSystem_;
        table = writeTable_;
    }
    PagingSystemInterface* sourcePagingSystem() const { return sourcePagingSystem_; }
    PageTableHandle sourceTable() const { return sourceTable_; }
    // width = tiles per row, height = tile rows; returns the tile count.
    int dimensions(Size& columnsAndRows) const
    {
        columnsAndRows = Size(tilesPerRow_, tileRows_);
        return tileCount_;
    }
    int tileRows() const { return tileRows_; }
    int tilesPerRow() const { return tilesPerRow_; }
    int tileCount() const { return tileCount_; }
    int tileEdge() const { return edge_; }
    int bytesPerTile() const { return bytesPerTile_; }
    bool tileLocking() const { return tileLocking_; }
    // Only grids with a grid mutex can lock their tiles; change it only while no tile
    // lock is held.
    void setTileLocking(bool on) { tileLocking_ = on && mutex_ != nullptr; }

    Tile* tileAt(int row, int column) const { return tiles_[index(row, column)].load(std::memory_order_acquire); }

    // Per-tile locking; each does nothing while tile locking is off. The lock forms
    // return the record they locked, which is the grid's current record for that
    // position, and which stays valid until it is unlocked.
    Tile* lockTileRead(int row, int column);
    Tile* lockTileWrite(int row, int column);
    void unlockTileRead(Tile* tile);
    void unlockTileWrite(Tile* tile);
    void unlockTileRead(int row, int column);
    void unlockTileWrite(int row, int column);

    // Copy-on-write of a shared record, called with its write lock held: the grid
    // gets a new record (stored, in the grid's write table) and the lock moves to it.
    void unshareTile(Tile*& tile);
    // Stores one tile, or makes it blank when the buffer is null. The position form
    // takes the tile's write lock itself; the record form expects the caller to hold
    // it (when tile locking is on) and updates the caller's pointer on copy-on-write.
    void putTile(int row, int column, const void* buffer);
    void putTile(Tile*& tile, const void* buffer);
    // Stores count tiles to the right of (row form) or below (column form) a tile,
    // from consecutive tile-sized slots of one buffer, one paging request per run of
    // tiles in the same page table. Positions must lie inside the grid.
    void writeTileRow(int row, int column, int count, const void* buffer);
    void writeTileColumn(int row, int column, int count, const void* buffer);
    // Brings every tile still held by a file-backed source paging system into the
    // temporary paging system.
    void moveSourcePagesToTemporary();

    // Shared grid mutexes alive in the process (for tests of their release).
    static int liveGridMutexes();

private:
    struct SharedMutex;

    int index(int row, int column) const { return row * tilesPerRow_ + column; }
    void layOut(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits);
    void allocateArray();
    void makeMutex();
    void populate(PagingSystemInterface* system, PageTableHandle table, bool blank);
    void discardTemporaryTable(PageTableHandle table);
    void constructTemporary(const Size& size, DataModel::TileSize tileSize, DataModelAttributes::BitsPerPixel bits,
                            bool scratch);
    void ensureWriteTable();
    void takeWritePage(Tile* tile);
    void moveToWriteTable(Tile* tile);
    Tile* lockTile(int row, int column, bool write);
    void unlockTile(Tile* tile, bool write);
    void unpin(Tile* tile);
    void freeRecord(Tile* tile);
    void writeTiles(int row, int column, int count, bool alongRow, const void* buffer);
    void moveDirectReadPages();
    void moveDelayLoadPages();
    MutexLock* mutex() const;

    std::atomic<Tile*>* tiles_ = nullptr;
    DataModel::TileSize tileSize_ = DataModel::Tile256;
    int edge_ = 0;
    int bytesPerTile_ = 0;
    int tileCount_ = 0;
    int tileRows_ = 0;
    int tilesPerRow_ = 0;
    PagingSystemInterface* pagingSystem_ = nullptr;
    PageTableHandle writeTable_ = -1;
    PagingSystemInterface* sourcePagingSystem_ = nullptr;
    PageTableHandle sourceTable_ = -1;
    SharedMutex* mutex_ = nullptr;
    RunTimeInterface* runtime_ = nullptr;
    bool tileLocking_ = true;
};

}  // namespace Imgo
