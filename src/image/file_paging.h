// The paging systems that take a tiled image's tiles straight from its file:
// DelayLoadPageSystem (tiles read through the frame's sub-region rows on first use,
// optionally cached in the temporary paging system) and DirectReadPagingSystem
// (stored tiles of the file's own tile size copied by the codec).
#pragma once

#include <atomic>

#include "image/data_model.h"
#include "runtime/paging_system.h"
#include "runtime/size_offset.h"

namespace Imgo {

class FileReadDescriptor;
class MutexLock;
class TemporaryFilePagingSystemInterface;

// Page tables of both systems are records owned by the system, named by their
// address, and freed when the last referenced page is released; a page handle is
// the tile's index (tile row x tiles per row + tile column). Reads through one
// table are serialised, because codec frames are not safe to call from several
// threads at once.
class DelayLoadPageSystem final : public PagingSystemInterface {
public:
    explicit DelayLoadPageSystem(TemporaryFilePagingSystemInterface* temporary);
    ~DelayLoadPageSystem() override;
    DelayLoadPageSystem(const DelayLoadPageSystem&) = delete;
    DelayLoadPageSystem& operator=(const DelayLoadPageSystem&) = delete;

    // A table over a copy of the descriptor (which must be the codec framework's
    // implementation with a frame); the invalid handle when it cannot be made. With
    // caching, tiles read from the file are kept in the temporary paging system.
    PageTableHandle newDelayLoadTable(const FileReadDescriptor& file, DataModel::TileSize tileSize,
                                      const Size& size, DataModelAttributes::BitsPerPixel bits, bool caching);

    // The table's caching flag: only caching tables take writes.
    bool isValidPageTable(const PageTableHandle& table) override;
    PageTableHandle invalidPageTable() override;
    bool isInvalidPageTable(const PageTableHandle& table) override;
    PageTableHandle createPageTable(int rows, int tilesPerRow, int bytesPerTile) override;
    PageHandle pageOf(const PageTableHandle& table, int row, int column) override;
    void releasePage(PageTableHandle& table, PageHandle& page) override;
    // Failed file reads throw IMGOException "Error in reading image rows.".
    void readPage(PageTableHandle& table, PageHandle& page, void* buffer) override;
    void readPages(PageTableHandle& table, int count, const PageHandle* pages, void* buffer) override;
    void writePage(PageTableHandle& table, PageHandle& page, const void* buffer) override;
    void writePages(PageTableHandle& table, const PageHandle* pages, int count, const void* buffer) override;

    // Frees a table none of whose pages is referenced (an image that failed to
    // take it); other tables are left alone.
    void discardTable(PageTableHandle& table);
    PageTableHandle cacheTableOf(const PageTableHandle& table);
    // Makes sure the tile is in the cache (reading it through the scratch buffer of
    // one tile), hands its cache page over to the caller and forgets the tile.
    void takeCachedPage(PageTableHandle& table, PageHandle& page, void* scratch, PageHandle& cachePage);

    // Inspection, for tests.
    bool isPageCached(const PageTableHandle& table, const PageHandle& page);
    static int liveTables();

private:
    struct Table;
    Table* tableOf(const PageTableHandle& handle) const;
    void readFromFile(Table& table, int tileRow, int tileColumn, int count, unsigned char* buffer);
    void forget(Table& table, PageHandle page);

    TemporaryFilePagingSystemInterface* temporary_;
};

// Direct reads through one table are serialised too, unless the frame takes tile
// reads from several threads at once.
class DirectReadPagingSystem final : public PagingSystemInterface {
public:
    DirectReadPagingSystem() = default;
    ~DirectReadPagingSystem() override = default;
    DirectReadPagingSystem(const DirectReadPagingSystem&) = delete;
    DirectReadPagingSystem& operator=(const DirectReadPagingSystem&) = delete;

    // A table over a copy of the descriptor, whose frame must read stored tiles; the
    // invalid handle when it cannot be made.
    PageTableHandle newDirectReadTable(const FileReadDescriptor& file, DataModel::TileSize tileSize,
                                       const Size& size, DataModelAttributes::BitsPerPixel bits);

    // Always false: the system stores nothing, so written tiles move elsewhere.
    bool isValidPageTable(const PageTableHandle& table) override;
    PageTableHandle invalidPageTable() override;
    bool isInvalidPageTable(const PageTableHandle& table) override;
    PageTableHandle createPageTable(int rows, int tilesPerRow, int bytesPerTile) override;
    PageHandle pageOf(const PageTableHandle& table, int row, int column) override;
    void releasePage(PageTableHandle& table, PageHandle& page) override;
    // A tile the codec cannot deliver throws IMGOException "Error in reading image rows.".
    void readPage(PageTableHandle& table, PageHandle& page, void* buffer) override;
    void readPages(PageTableHandle& table, int count, const PageHandle* pages, void* buffer) override;
    void writePage(PageTableHandle& table, PageHandle& page, const void* buffer) override;
    void writePages(PageTableHandle& table, const PageHandle* pages, int count, const void* buffer) override;

    void discardTable(PageTableHandle& table);
    static int liveTables();

private:
    struct Table;
    Table* tableOf(const PageTableHandle& handle) const;
};

}  // namespace Imgo
