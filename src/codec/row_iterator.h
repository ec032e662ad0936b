// Row iterators of codec frames: top-to-bottom row sources, those limited to a
// rectangle of the frame, and those that also deliver the rectangle scaled down.
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataBuffer;

// Protocol: start, then for each row getRow, with nextRow between rows (not after
// the last), then finish, then deletion.
class IMGO_API RowIteratorInterface {
public:
    virtual ~RowIteratorInterface() = default;
    virtual int bytesPerRow() = 0;
    // Copies the current row to the start of the buffer.
    virtual void getRow(DataBuffer& row) = 0;
    // Advances to (and decodes) the next row; false when it cannot. For the rows a
    // writer pulls, false also asks the writer to stop.
    virtual bool nextRow() = 0;
    // Rows the iterator delivers; -1 (0xFFFFFFFF) when the region cannot be read.
    virtual int numRows() = 0;
    virtual int numColumns() = 0;
    virtual void start() = 0;
    virtual void finish() = 0;
};

// The setters clamp to the frame; afterwards numRows and numColumns describe the region.
class IMGO_API SubRegionRowIteratorInterface : public RowIteratorInterface {
public:
    virtual void setFullRegion() = 0;
    virtual void setRegionStart(int row, int column) = 0;
    virtual void getRegionStart(int& row, int& column) = 0;
    // The last row and column, inclusive.
    virtual void setRegionEnd(int row, int column) = 0;
    virtual void getRegionEnd(int& row, int& column) = 0;
};

class IMGO_API SubSamplingRowIteratorInterface : public SubRegionRowIteratorInterface {
public:
    // Delivers the region scaled to size; numRows and numColumns follow it.
    virtual void setOutputSize(const Size& size) = 0;
    // Back to the region at full resolution.
    virtual void clearOutputSize() = 0;
};

}  // namespace Imgo
