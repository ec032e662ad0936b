// ImageFormatCodec: the bodies that every codec shares unless it says otherwise
// (the interface version it was built against).
#include "codec/image_format_codec.h"

namespace Imgo {

void ImageFormatCodec::getApiVersionInfo(unsigned int& major, unsigned int& minor) const
{
    major = 7;
    minor = 0;
}

}  // namespace Imgo
