// ReadImageFileFrameInterface: the shared body of the three-argument data size,
// for the frames of one plane.
#include "codec/read_image_file_frame.h"

namespace Imgo {

void ReadImageFileFrameInterface::getDataSize(int& rows, int& columns, int& planes)
{
    getDataSize(rows, columns);
    planes = 1;
}

}  // namespace Imgo
