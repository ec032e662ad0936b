// DataBuffer, the owned byte buffer that carries one row or tile (its bytes come
// from the session's allocator), and StaticBuffer, which wraps someone else's memory.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API DataBuffer {
public:
    DataBuffer();
    // Throws IMGOException "Allocation failed!" (UTF-16) when no memory is left.
    explicit DataBuffer(int bytes);
    DataBuffer(const DataBuffer& other);

    virtual ~DataBuffer();
    virtual int numBytes() const;
    virtual const unsigned char* data() const;
    virtual unsigned char* data();
    // Releases the old bytes and holds `bytes` new ones (contents undefined).
    virtual void setSize(int bytes);
    virtual DataBuffer& operator=(const DataBuffer& other);

protected:
    // For StaticBuffer: adopt memory without owning it.
    void adopt(unsigned char* bytes, int size)
    {
        bytes_ = bytes;
        size_ = size;
    }
    void forget()
    {
        bytes_ = nullptr;
        size_ = 0;
    }

private:
    void release();
    void allocate(int bytes);

    int size_ = 0;
    unsigned char* bytes_ = nullptr;
};

// A buffer over memory that belongs to someone else (a caller's image buffer):
// it is never returned to the allocator. Resizing or assigning it lets go of that
// memory (without freeing it) and gives the buffer bytes of its own, which it frees.
class IMGO_API StaticBuffer : public DataBuffer {
public:
    StaticBuffer(unsigned char* bytes, int size) { adopt(bytes, size); }
    ~StaticBuffer() override
    {
        if (!owning_)
            forget();
    }
    StaticBuffer(const StaticBuffer&) = delete;
    StaticBuffer& operator=(const StaticBuffer&) = delete;
    void setSize(int bytes) override
    {
        letGo();
        DataBuffer::setSize(bytes);
    }
    DataBuffer& operator=(const DataBuffer& other) override
    {
        if (&other == this)
            return *this;
        letGo();
        return DataBuffer::operator=(other);
    }

private:
    void letGo()
    {
        if (!owning_)
            forget();
        owning_ = true;
    }
    bool owning_ = false;
};

}  // namespace Imgo
