// Default 64-bit positioning of seekable streams, over their 32-bit seek.
// Offsets that an int cannot hold fail instead of being cut.
#include "codec/data_stream.h"

#include <climits>

namespace Imgo {

long long SeekableDataStreamInterface::seek64(long long offset, int origin)
{
    if (offset < INT_MIN || offset > INT_MAX)
        return -1;
    return seek(static_cast<int>(offset), origin);
}

}  // namespace Imgo
