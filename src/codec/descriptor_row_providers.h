// The adapters between codec row iterators and row providers that the descriptors
// hand out: ReadRowProviderImp (a frame's rows as a provider) and
// RowProviderToRowIterator (a provider's rows for a codec's writer, with progress).
#pragma once

#include <new>
#include <stdexcept>

#include "codec/row_iterator.h"
#include "image/data_buffer.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class DataModel;

// The toolkit's allocation failure: IMGOException "Allocation failed!".
[[noreturn]] void throwDescriptorAllocationFailed();

// Runs a descriptor entry point so that an exhausted allocator (in a codec or here)
// leaves as the toolkit's allocation failure, not as a foreign exception.
template <class Call>
auto withAllocationFailure(Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        throwDescriptorAllocationFailed();
    } catch (const std::length_error&) {
        throwDescriptorAllocationFailed();
    }
}

// The rows of a codec row iterator, top to bottom, in the model given. Construction
// starts the iterator (decoding the first row); deletion finishes and deletes it, so
// the provider must go before the frame and read file it reads through.
class IMGO_API ReadRowProviderImp : public RowProviderInterface {
public:
    // Owns the iterator from then on (also when the constructor throws); keeps a
    // clone of the model.
    ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model);
    ~ReadRowProviderImp() override;
    ReadRowProviderImp(const ReadRowProviderImp&) = delete;
    ReadRowProviderImp& operator=(const ReadRowProviderImp&) = delete;

    void getNextRow(DataBuffer& row) override;
    // -1 when the iterator cannot read its region.
    int rowsRemaining() override;
    Size size() override;
    const DataModel& dataModel() const override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    // False without an iterator or when the iterator cannot read its region.
    bool isValid() const override;

    // True once the iterator's nextRow answered false before the last row: its decoder
    // gave up (a damaged or cut file), and the rows after that one are not the file's.
    bool decodingStopped() const { return decodingStopped_; }

private:
    void initialise(const DataModel* model);
    void nextRow(DataBuffer& row);

    RowIteratorInterface* iterator_;
    DataModel* model_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    int rowsRemaining_ = 0;
    bool decodingStopped_ = false;
    // Rows of iterators that write more than the caller's buffer holds (an iterator
    // whose rows are wider than its region, say) pass through here.
    int iteratorBytes_ = 0;
    DataBuffer scratch_;
};

// A row provider seen as a row iterator by a codec's writeFrame. Owns the provider
// until finish(). nextRow reports progress to the session's progress callback, if the
// host installed one: after every row for images of fewer than 100 rows, else after
// every second row; the callback's false answers are passed on (the writer stops).
class IMGO_API RowProviderToRowIterator : public RowIteratorInterface {
public:
    explicit RowProviderToRowIterator(RowProviderInterface* rows);
    ~RowProviderToRowIterator() override;
    RowProviderToRowIterator(const RowProviderToRowIterator&) = delete;
    RowProviderToRowIterator& operator=(const RowProviderToRowIterator&) = delete;

    // The packed bytes of one row: (width x bits per pixel + 7) / 8.
    int bytesPerRow() override;
    void getRow(DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

    // True once the progress callback asked to stop.
    bool wasCancelled() const { return cancelled_; }

private:
    RowProviderInterface* rows_;
    DataBuffer row_;
    int bytesPerRow_ = 0;
    int numRows_ = 0;
    int numColumns_ = 0;
    int rowIndex_ = -1;
    int progressStep_ = 0;
    int progressCounter_ = 0;
    bool lastAnswer_ = true;
    bool cancelled_ = false;
};

}  // namespace Imgo
