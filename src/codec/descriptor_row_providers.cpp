// ReadRowProviderImp and RowProviderToRowIterator: the row adapters of the read and
// write descriptors.
#include "codec/descriptor_row_providers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "image/data_model.h"
#include "runtime/exceptions.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace Imgo {

void throwDescriptorAllocationFailed()
{
    throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
}

namespace {

// Images with at least this many rows report progress every second row.
constexpr int kRowsForSparseProgress = 100;

// (width x bits + 7) / 8 without overflow; rows that do not fit an int are refused
// by answering the largest row a buffer can hold.
int packedRowBytes(int width, int bits)
{
    if (width <= 0 || bits <= 0)
        return 0;
    const long long bytes = ((long long)width * bits + 7) / 8;
    return bytes > INT_MAX ? INT_MAX : int(bytes);
}

}  // namespace

ReadRowProviderImp::ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model)
    : iterator_(iterator)
{
    try {
        withAllocationFailure([&] { initialise(model); });
    } catch (...) {
        // The destructor does not run for a half-built provider; it owns the iterator.
        delete model_;
        delete iterator_;
        throw;
    }
}

void ReadRowProviderImp::initialise(const DataModel* model)
{
    model_ = model != nullptr ? model->clone() : new DataModel(DataModelAttributes::NoData,
                                                               DataModelAttributes::Bits8, 0);
    if (iterator_ == nullptr)
        return;
    width_ = iterator_->numColumns();
    height_ = iterator_->numRows();
    iterator_->start();
    rowsRemaining_ = iterator_->numRows();
    bytesPerRow_ = DataModel::bytesPerRow(width_, model_->bitsPerPixel());
    iteratorBytes_ = iterator_->bytesPerRow();
}

ReadRowProviderImp::~ReadRowProviderImp()
{
    delete model_;
    if (iterator_ != nullptr) {
        try {
            iterator_->finish();
        } catch (IMGOException* e) {
            delete e;
        }
        delete iterator_;
    }
}

void ReadRowProviderImp::getNextRow(DataBuffer& row)
{
    withAllocationFailure([&] { nextRow(row); });
}

void ReadRowProviderImp::nextRow(DataBuffer& row)
{
    if (iterator_ == nullptr || rowsRemaining_ <= 0)
        return;
    if (iteratorBytes_ > row.numBytes()) {
        // Never let an iterator write past the caller's buffer.
        if (scratch_.numBytes() < iteratorBytes_)
            scratch_.setSize(iteratorBytes_);
        iterator_->getRow(scratch_);
        if (row.numBytes() > 0)
            std::memcpy(row.data(), scratch_.data(), std::size_t(row.numBytes()));
    } else {
        iterator_->getRow(row);
    }
    --rowsRemaining_;
    if (rowsRemaining_ > 0 && !iterator_->nextRow())
        decodingStopped_ = true;
}

int ReadRowProviderImp::rowsRemaining() { return rowsRemaining_; }
Size ReadRowProviderImp::size() { return Size(width_, height_); }
const DataModel& ReadRowProviderImp::dataModel() const { return *model_; }
bool ReadRowProviderImp::hasSpanInfo() const { return false; }

bool ReadRowProviderImp::getNextSpan(int& start, int& length)
{
    start = 0;
    length = width_;
    return true;
}

void ReadRowProviderImp::restartSpans() {}
int ReadRowProviderImp::numSpans() { return 1; }
int ReadRowProviderImp::bytesPerRow() const { return bytesPerRow_; }
bool ReadRowProviderImp::isValid() const { return iterator_ != nullptr && height_ >= 0 && rowsRemaining_ >= 0; }

RowProviderToRowIterator::RowProviderToRowIterator(RowProviderInterface* rows) : rows_(rows)
{
    if (rows_ == nullptr)
        return;
    try {
        const Size size = rows_->size();
        numRows_ = std::max(size.height, 0);
        numColumns_ = std::max(size.width, 0);
        bytesPerRow_ = packedRowBytes(numColumns_, DataModel::bitsPerPixel(rows_->dataModel().bitsPerPixel()));
        // The provider fills its own bytesPerRow; getRow hands out the packed part of it.
        row_.setSize(std::max(rows_->bytesPerRow(), bytesPerRow_));
    } catch (...) {
        delete rows_;
        throw;
    }
    progressStep_ = numRows_ < kRowsForSparseProgress ? 0 : 1;
}

RowProviderToRowIterator::~RowProviderToRowIterator() { delete rows_; }

int RowProviderToRowIterator::bytesPerRow() { return bytesPerRow_; }

void RowProviderToRowIterator::getRow(DataBuffer& row)
{
    const int bytes = std::min(bytesPerRow_, row.numBytes());
    if (bytes > 0)
        std::memcpy(row.data(), row_.data(), std::size_t(bytes));
}

bool RowProviderToRowIterator::nextRow()
{
    // A writer that asks for more rows than there are gets no stale repeats.
    if (rows_ == nullptr || rowIndex_ + 1 >= numRows_)
        return false;
    ++rowIndex_;
    rows_->getNextRow(row_);
    IMGOSession* session = IMGOSession::instanceIfAny();
    if (session != nullptr && session->hasProgressCallback()) {
        ++progressCounter_;
        if (progressCounter_ > progressStep_) {
            lastAnswer_ = session->progressCallback()->progress(rowIndex_, numRows_);
            progressCounter_ = 0;
            if (!lastAnswer_)
                cancelled_ = true;
        }
    }
    return lastAnswer_;
}

int RowProviderToRowIterator::numRows() { return numRows_; }
int RowProviderToRowIterator::numColumns() { return numColumns_; }

void RowProviderToRowIterator::start()
{
    rowIndex_ = 0;
    if (rows_ != nullptr && numRows_ > 0)
        rows_->getNextRow(row_);
}

void RowProviderToRowIterator::finish()
{
    delete rows_;
    rows_ = nullptr;
}

}  // namespace Imgo
