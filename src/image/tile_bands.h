// Band traffic shared by the row composers and the decomposers: the tile layout of
// a region along its bands, and reading a run of a band's tiles into a job's grant.
#pragma once

#include <atomic>
#include <vector>

#include "runtime/job_manager.h"
#include "runtime/paging_system.h"

namespace Imgo {

class Tile;
class TiledImage;

// Where a region lies in the tile grid, seen along its bands: a band is one tile row
// (row traffic) or one tile column (column traffic) of the region.
struct BandLayout {
    int tilesPerBand = 0;  // tiles of one band the region covers
    int bands = 0;         // bands the region covers
    int firstTile = 0;     // first tile of a band (tile column for rows, tile row for columns)
    int firstBand = 0;     // first band (tile row for rows, tile column for columns)
    int offset = 0;        // first pixel in the band's first tile
    int extent = 0;        // pixels used of its last tile: a whole tile at a border, never 0
    int edge = 0;          // tile edge

    // A band runs across [along, along + length) and the bands cover [across, across + count).
    static BandLayout of(int edge, int along, int length, int across, int count);

    // The first pixel of tile t of a band, its pixel count and how many region pixels
    // lie before it along the band.
    int startIn(int t) const { return t == 0 ? offset : 0; }
    int countIn(int t) const { return (t == tilesPerBand - 1 ? extent : edge) - startIn(t); }
    int pixelsBefore(int t) const { return t == 0 ? 0 : edge - offset + (t - 1) * edge; }
};

// Reads count tiles of one band into consecutive page slots of the job's grant, under
// the tiles' read locks: blank tiles become the clear colour, stored tiles are read in
// runs sharing a paging system and page table. The slots are taken from the grant as
// it stands at each step, since a read served by read-ahead hands the job another
// buffer. alongRow: tiles (line, first + i), else (first + i, line).
class TileBandReader {
public:
    explicit TileBandReader(int maxTiles) : tiles_(std::size_t(maxTiles)), pages_(std::size_t(maxTiles)) {}

    // unfilled: when given, entry i not 0 lets a blank tile i go without its clear
    // colour (the caller overwrites all of it); on return entry i is 1 only for the
    // blank tiles left so.
    void read(TiledImage& image, Job& job, bool alongRow, int line, int first, int count,
              std::vector<char>* unfilled = nullptr);

private:
    std::vector<Tile*> tiles_;
    std::vector<PageHandle> pages_;
};

// Bytes that band traffic (tile runs read and stored, spilled rows) moves through
// paging systems: tests and benchmarks compare them with the image's size.
struct BandTraffic {
    static std::atomic<unsigned long long> bytesRead;
    static std::atomic<unsigned long long> bytesWritten;
    static void reset();
};

// The rows of one band kept in the session's paging file while the budget cannot hold
// the band, so that a band is read (or written) once rather than once per row. The
// spill is a page table of lines of pages, each line stored in one piece: a line is
// written or read with one request, and pages of several lines are read in one batch.
// Composers keep one line per tile, a page per tile row (the tile's page is written
// whole); decomposers one line per provider row, cut into pages of one tile row.
class BandSpill {
public:
    BandSpill() = default;
    ~BandSpill();
    BandSpill(const BandSpill&) = delete;
    BandSpill& operator=(const BandSpill&) = delete;

    // Makes room for lines x pages pages of pageBytes (any earlier band is released).
    void start(int lines, int pages, int pageBytes);
    // Stores pages [first, first + count) of a line from consecutive slots.
    void write(int line, int first, int count, const void* buffer);
    // Reads pages [first, first + count) of a line into consecutive slots.
    void read(int line, int first, int count, void* buffer);
    // Reads pages [first, first + count) of lines [firstLine, firstLine + lines), line
    // after line, into consecutive slots: one call, one request per line.
    void gather(int first, int count, int firstLine, int lines, void* buffer);
    // Gives the band's pages back.
    void release();
    bool active() const { return system_ != nullptr; }

private:
    PagingSystemInterface* system_ = nullptr;
    PageTableHandle table_ = -1;
    int lines_ = 0;
    int pageBytes_ = 0;
    std::vector<PageHandle> pages_;
};

// The grant a job works with, or an exception when the manager handed none over.
Job::Grant* checkedGrant(Job::Grant* grant);

}  // namespace Imgo
