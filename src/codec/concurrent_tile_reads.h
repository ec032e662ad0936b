// A second base of frames whose DirectTileReadInterface::readTile may be called from
// several threads at once: the paging system that reads their tiles then lets its
// callers decode side by side instead of one after the other. Internal to the library.
#pragma once

namespace Imgo {

class ConcurrentTileReads {
public:
    virtual ~ConcurrentTileReads() = default;
};

}  // namespace Imgo
