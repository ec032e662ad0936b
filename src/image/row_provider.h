// RowProviderInterface: the pull interface of every row source (file readers, image
// region readers, constant sources, filters). docs/row-providers.md has the contract.
#pragma once

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class IMGO_API RowProviderInterface {
public:
    virtual ~RowProviderInterface() = default;
    // Writes the next row at the start of a buffer of at least bytesPerRow() bytes.
    virtual void getNextRow(DataBuffer& row) = 0;
    virtual int rowsRemaining() = 0;
    virtual Size size() = 0;
    virtual const DataModel& dataModel() const = 0;
    virtual bool hasSpanInfo() const = 0;
    // The next run of data (first pixel, pixel count) in the row last delivered.
    virtual bool getNextSpan(int& start, int& length) = 0;
    virtual void restartSpans() = 0;
    virtual int numSpans() = 0;
    virtual int bytesPerRow() const = 0;
    virtual bool isValid() const = 0;
};

}  // namespace Imgo
