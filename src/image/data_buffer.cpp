// DataBuffer: row and tile bytes taken from the session's current allocator.
#include "image/data_buffer.h"

#include <cstring>

#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

// Thrown as a pointer, so a handler has to catch IMGOException* and delete it, as the destructor
// of TiledImageDecomposer does.
[[noreturn]] void throwAllocationFailed()
{
    throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
}

}  // namespace

DataBuffer::DataBuffer() = default;

DataBuffer::DataBuffer(int bytes)
{
    allocate(bytes);
}

DataBuffer::DataBuffer(const DataBuffer& other)
{
    // An empty source leaves the new buffer as its member initialisers made it, with no bytes and
    // size 0, so memcpy is never given a null pointer.
    if (other.size_ < 1)
        return;
    allocate(other.size_);
    std::memcpy(bytes_, other.bytes_, static_cast<size_t>(other.size_));
}

DataBuffer::~DataBuffer()
{
    release();
}

int DataBuffer::numBytes() const { return size_; }
const unsigned char* DataBuffer::data() const { return bytes_; }
unsigned char* DataBuffer::data() { return bytes_; }

void DataBuffer::release()
{
    if (bytes_ != nullptr)
        IMGOSession::instance()->freeMemory(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

void DataBuffer::allocate(int bytes)
{
    // Both fields are cleared before the request, so when it throws out of setSize or an
    // assignment the object is left a valid empty buffer and its destructor frees nothing twice.
    size_ = 0;
    bytes_ = nullptr;
    if (bytes < 1)
        return;
    void* block = IMGOSession::instance()->allocateMemory(static_cast<unsigned int>(bytes));
    if (block == nullptr)
        throwAllocationFailed();
    bytes_ = static_cast<unsigned char*>(block);
    size_ = bytes;
}

void DataBuffer::setSize(int bytes)
{
    release();
    allocate(bytes);
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other)
{
    // The second test covers two objects over the same bytes, for example a StaticBuffer wrapping
    // this buffer's data: release() would free the very bytes that memcpy reads next.
    if (this == &other || (bytes_ != nullptr && bytes_ == other.bytes_))
        return *this;
    release();
    if (other.size_ < 1)
        return *this;
    allocate(other.size_);
    std::memcpy(bytes_, other.bytes_, static_cast<size_t>(other.size_));
    return *this;
}

}  // namespace Imgo
