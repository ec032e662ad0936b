// HeapOperators: base class whose class-level new and delete take memory from the
// session's current general allocator (image bodies, contexts, descriptors, ...).
#pragma once

#include <cstddef>

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API HeapOperators {
public:
    // Throws std::bad_alloc when the allocator has no memory, and the session's
    // settings exception when there is no session.
    static void* operator new(std::size_t bytes);
    static void* operator new[](std::size_t bytes);
    // Through the general allocator current at that moment.
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
};

}  // namespace Imgo
