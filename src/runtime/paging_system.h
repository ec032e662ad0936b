// Paging-system interfaces: page tables and pages of tile grids, the temporary-file
// paging system's volume operations, and the host's source of further paging space.
#pragma once

#include <cstdint>

#include "runtime/imgo_api.h"

namespace Imgo {

class FileSpecifier;

// A page table handle: the table's index in its paging system (or an address, for
// the file-backed systems); -1 is the invalid handle.
using PageTableHandle = long long;
// A page handle of the temporary paging system: the low 32 bits hold the tile row
// within the table, the high 32 bits the tile column.
using PageHandle = long long;

inline PageHandle makePageHandle(int row, int column)
{
    return PageHandle((std::uint64_t(std::uint32_t(column)) << 32) | std::uint32_t(row));
}
inline int pageHandleRow(PageHandle page) { return int(std::uint32_t(std::uint64_t(page) & 0xFFFFFFFFu)); }
inline int pageHandleColumn(PageHandle page) { return int(std::uint32_t(std::uint64_t(page) >> 32)); }

class IMGO_API PagingSystemInterface {
public:
    virtual ~PagingSystemInterface() = default;
    virtual bool isValidPageTable(const PageTableHandle& table) = 0;
    virtual PageTableHandle invalidPageTable() = 0;
    virtual bool isInvalidPageTable(const PageTableHandle& table) = 0;
    virtual PageTableHandle createPageTable(int rows, int tilesPerRow, int bytesPerTile) = 0;
    // Takes one reference to the page's row.
    virtual PageHandle pageOf(const PageTableHandle& table, int row, int column) = 0;
    // Drops the reference; may free the row's storage and the whole table.
    virtual void releasePage(PageTableHandle& table, PageHandle& page) = 0;
    virtual void readPage(PageTableHandle& table, PageHandle& page, void* buffer) = 0;
    // Reads count pages into consecutive page-sized slots of one buffer.
    virtual void readPages(PageTableHandle& table, int count, const PageHandle* pages, void* buffer) = 0;
    virtual void writePage(PageTableHandle& table, PageHandle& page, const void* buffer) = 0;
    // Stores count pages from consecutive slots of one buffer (note the argument order).
    virtual void writePages(PageTableHandle& table, const PageHandle* pages, int count, const void* buffer) = 0;
};

class AddPagingVolumeInterface;

class IMGO_API TemporaryFilePagingSystemInterface : public PagingSystemInterface {
public:
    // bytes 0 asks for 75% of the free space of the file's disk; index gets the
    // new volume's position. False when the volume could not be made.
    virtual bool addPagingVolume(const FileSpecifier& file, unsigned long long bytes, int& index) = 0;
    virtual bool setPagingVolumeSize(int index, unsigned long long bytes) = 0;
    // Returns the previous callback.
    virtual AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* source) = 0;
};

// Implemented by the host: asked for a further volume when every volume is full.
class IMGO_API AddPagingVolumeInterface {
public:
    virtual ~AddPagingVolumeInterface() = default;
    // True when it has filled in the path and the size of a new volume.
    virtual bool requestPagingVolume(unsigned int bytesNeeded, FileSpecifier& file, unsigned long long& bytes) = 0;
};

}  // namespace Imgo
