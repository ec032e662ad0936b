// HeapOperators: class-level allocation through the session's general allocator,
// read at each call so that a replaced allocator takes effect at once.
#include "runtime/heap_operators.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "runtime/session.h"

namespace Imgo {

void* HeapOperators::operator new(std::size_t bytes)
{
    IMGOSession* session = IMGOSession::instance();
    if (bytes > UINT_MAX)
        throw std::bad_alloc();
    void* block = session->allocateMemory(unsigned(bytes == 0 ? 1 : bytes));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* HeapOperators::operator new[](std::size_t bytes)
{
    return operator new(bytes);
}

void HeapOperators::operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (IMGOSession* session = IMGOSession::instanceIfAny())
        session->freeMemory(block);
    else
        std::free(block);  // the session is gone: its default allocator was malloc
}

void HeapOperators::operator delete[](void* block) noexcept
{
    operator delete(block);
}

}  // namespace Imgo
