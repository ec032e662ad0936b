// Band layout of a region and band reads into a job's grant, for the row composers
// and the decomposers.
#include "image/tile_bands.h"

#include <algorithm>
#include <cstddef>

#include "image/tile_grid.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace Imgo {

// Requires edge, length and count of at least 1 and coordinates that are not negative, since the
// tile indexes come from truncating division. With edge 256, along 300 and length 500, the last
// pixel is 799, so the band covers tiles 1 to 3: offset is 44, extent is 800 % 256 = 32, and
// countIn gives 212 + 256 + 32 = 500.
BandLayout BandLayout::of(int edge, int along, int length, int across, int count)
{
    BandLayout layout;
    layout.edge = edge;
    layout.firstTile = along / edge;
    layout.tilesPerBand = (along + length - 1) / edge - layout.firstTile + 1;
    layout.firstBand = across / edge;
    layout.bands = (across + count - 1) / edge - layout.firstBand + 1;
    layout.offset = along % edge;
    // The end is exclusive, so a remainder of 0 means the region stops on a tile border and uses
    // its last tile to the edge; keeping the 0 would make countIn lose that tile.
    const int end = (along + length) % edge;
    layout.extent = end == 0 ? edge : end;
    return layout;
}

std::atomic<unsigned long long> BandTraffic::bytesRead{0};
std::atomic<unsigned long long> BandTraffic::bytesWritten{0};

void BandTraffic::reset()
{
    bytesRead = 0;
    bytesWritten = 0;
}

BandSpill::~BandSpill()
{
    try {
        // Exceptions are thrown as pointers, so the one caught here must be deleted, and it may
        // not leave a destructor.
        release();
    } catch (IMGOException* e) {
        delete e;
    }
}

void BandSpill::start(int lines, int pages, int pageBytes)
{
    release();
    PagingSystemInterface* system = IMGOSession::instance()->pagingSystem();
    if (system == nullptr)
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    const PageTableHandle table = system->createPageTable(lines, pages, pageBytes);
    if (!system->isValidPageTable(table))
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    // One reference per line keeps its storage until release.
    for (int r = 0; r < lines; ++r)
        system->pageOf(table, r, 0);
    // The members are set only once the table is valid and its lines are referenced, so a failed
    // start leaves the spill inactive.
    system_ = system;
    table_ = table;
    lines_ = lines;
    pageBytes_ = pageBytes;
    pages_.resize(std::size_t(std::max(lines, pages)));
}

// Needs a started spill and a count within the larger of its lines and pages, because pages_ is
// scratch space that only start and gather size.
void BandSpill::write(int line, int first, int count, const void* buffer)
{
    if (count < 1)
        return;
    for (int k = 0; k < count; ++k)
        pages_[std::size_t(k)] = makePageHandle(line, first + k);
    system_->writePages(table_, pages_.data(), count, buffer);
    // The cast comes first so that the product is computed in 64 bits.
    BandTraffic::bytesWritten += (unsigned long long)count * unsigned(pageBytes_);
}

void BandSpill::read(int line, int first, int count, void* buffer)
{
    if (count < 1)
        return;
    for (int k = 0; k < count; ++k)
        pages_[std::size_t(k)] = makePageHandle(line, first + k);
    system_->readPages(table_, count, pages_.data(), buffer);
    BandTraffic::bytesRead += (unsigned long long)count * unsigned(pageBytes_);
}

void BandSpill::gather(int first, int count, int firstLine, int lines, void* buffer)
{
    const std::size_t pages = std::size_t(lines) * std::size_t(count);
    if (pages < 1)
        return;
    if (pages_.size() < pages)
        pages_.resize(pages);
    for (int r = 0; r < lines; ++r)
        for (int k = 0; k < count; ++k)
            pages_[std::size_t(r) * std::size_t(count) + std::size_t(k)] = makePageHandle(firstLine + r, first + k);
    system_->readPages(table_, int(pages), pages_.data(), buffer);
    BandTraffic::bytesRead += (unsigned long long)pages * unsigned(pageBytes_);
}

void BandSpill::release()
{
    if (system_ == nullptr)
        return;
    PagingSystemInterface* system = system_;
    // Cleared before the pages go back, so a release that throws is not repeated by the
    // destructor.
    system_ = nullptr;
    for (int r = 0; r < lines_; ++r) {
        // Gives back the reference that start took through page 0 of each line.
        PageHandle page = makePageHandle(r, 0);
        system->releasePage(table_, page);
    }
    table_ = -1;
    lines_ = 0;
}

Job::Grant* checkedGrant(Job::Grant* grant)
{
    if (grant == nullptr || grant->buffer == nullptr || grant->pageCount < 1)
        throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
    return grant;
}

void TileBandReader::read(TiledImage& image, Job& job, bool alongRow, int line, int first, int count,
                          std::vector<char>* unfilled)
{
    if (count < 1)
        return;
    if (std::size_t(count) > tiles_.size()) {
        tiles_.resize(std::size_t(count));
        pages_.resize(std::size_t(count));
    }
    // Read locks in row-major order: along a tile row, or down a tile column.
    int locked = 0;
    // locked counts only the tiles already obtained, so when the fifth request throws, exactly
    // four are released.
    auto releaseAll = [&] {
        for (int i = 0; i < locked; ++i)
            image.releaseTileForRead(tiles_[std::size_t(i)]);
        locked = 0;
    };
    try {
        for (; locked < count; ++locked)
            tiles_[std::size_t(locked)] =
                alongRow ? image.tileForRead(line, first + locked) : image.tileForRead(first + locked, line);
        const std::size_t pageBytes = std::size_t(image.bytesPerTile());
        auto slot = [&](int i) { return static_cast<unsigned char*>(job.grant().buffer) + std::size_t(i) * pageBytes; };
        for (int i = 0; i < count;) {
            Tile* tile = tiles_[std::size_t(i)];
            if (tile->isBlank()) {
                // A blank tile skipped here keeps its nonzero entry, which tells the caller that
                // the slot holds no pixels yet.
                if (unfilled == nullptr || (*unfilled)[std::size_t(i)] == 0)
                    image.fillWithClearColor(slot(i), int(pageBytes));
                ++i;
                continue;
            }
            if (unfilled != nullptr)
                (*unfilled)[std::size_t(i)] = 0;
            PagingSystemInterface* system = tile->pagingSystem();
            PageTableHandle table = tile->table();
            int run = 0;
            // The first pass compares tile i with itself, so run is at least 1 and the outer loop
            // advances. Stored, stored, blank, stored in one table gives a read of two pages, a
            // fill, then a read of one.
            while (i + run < count) {
                Tile* next = tiles_[std::size_t(i + run)];
                if (next->isBlank() || next->pagingSystem() != system || next->table() != table)
                    break;
                pages_[std::size_t(i + run)] = next->page();
                ++run;
            }
            // The entry of the run's first tile was cleared above, so this starts at 1.
            if (unfilled != nullptr)
                for (int k = 1; k < run; ++k)
                    (*unfilled)[std::size_t(i + k)] = 0;
            system->readPages(table, run, &pages_[std::size_t(i)], slot(i));
            BandTraffic::bytesRead += (unsigned long long)run * pageBytes;
            i += run;
        }
    } catch (...) {
        releaseAll();
        throw;
    }
    releaseAll();
}

}  // namespace Imgo
