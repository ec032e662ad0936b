// FindFileInterface: the host's finder of companion files (side files, referenced
// image files) of an image; the session owns the one installed.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class FileSpecifier;
class ImageFormatCodec;
class StringBuffer;

class IMGO_API FindFileInterface {
public:
    virtual ~FindFileInterface() = default;
    // True when found names the companion file called wanted of the image.
    virtual bool findFile(const ImageFormatCodec* codec, const FileSpecifier& image, const StringBuffer& wanted,
                          FileSpecifier& found) = 0;
    // True when found names the image file that wanted refers to.
    virtual bool findImageFile(const ImageFormatCodec* codec, const FileSpecifier& image, const FileSpecifier& wanted,
                               FileSpecifier& found) = 0;
};

}  // namespace Imgo
