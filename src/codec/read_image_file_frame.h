// One frame of an opened image file, as the image model reads it, and the second
// bases of frames stored in square tiles or able to deliver reduced sizes.
#pragma once

#include "image/orientation.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class RowIteratorInterface;

// The codec framework declares the frame's other operations here as well.
class IMGO_API ReadImageFileFrameInterface {
public:
    virtual ~ReadImageFileFrameInterface() = default;
    // Access modes: 0 sequential rows, 1 direct tile reads, 2 sub-region rows,
    // 3 sub-sampled rows.
    virtual bool isAccessModeSupported(int mode) = 0;
    // The order in which the frame delivers its rows; 0 is top-down.
    virtual Orientation dataOrientation() = 0;
    // A new iterator over the whole frame, owned by the caller, or null. Frames that
    // allow sub-region reads return a SubRegionRowIteratorInterface.
    virtual RowIteratorInterface* newRowIterator() = 0;
};

class IMGO_API DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface() = default;
    // Edge of the frame's stored square tiles; 0 when they are not square.
    virtual int tileSize() = 0;
    // Copies one stored tile (tile row first) into a buffer of one tile; on failure
    // the buffer is zeroed and the answer is false.
    virtual bool readTile(int tileRow, int tileColumn, unsigned char* buffer) = 0;
};

class IMGO_API SubSamplingInterface {
public:
    virtual ~SubSamplingInterface() = default;
    // Two sizes at which the frame can deliver an area of size full near wanted;
    // both are full when wanted is not smaller than full.
    virtual bool getSubSampledSize(const Size& full, const Size& wanted, Size& nearest, Size& atLeast) = 0;
};

}  // namespace Imgo
