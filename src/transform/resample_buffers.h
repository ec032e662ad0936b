// Typed arrays of the resamplers (contributor pools, tap tables, accumulators) held in
// DataBuffers, so they come from the session's allocator and fail like other buffers.
#pragma once

#include <climits>
#include <cstddef>

#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace Imgo {

template <class T>
class TypedArray {
public:
    TypedArray() = default;
    explicit TypedArray(std::size_t count) { resize(count); }
    void resize(std::size_t count)
    {
        if (count > std::size_t(INT_MAX) / sizeof(T))
            throw new IMGOException(makeStringBuffer(u"Allocation failed!"));
        buffer_.setSize(int(count * sizeof(T)));
        count_ = count;
    }
    T* data() { return reinterpret_cast<T*>(buffer_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(buffer_.data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return count_; }

private:
    DataBuffer buffer_;
    std::size_t count_ = 0;
};

}  // namespace Imgo
