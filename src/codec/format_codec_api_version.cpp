// FormatCodecApiVersionInterface: the interface version (7.0) that every codec
// module built with these headers reports.
#include "codec/format_codec_api_version.h"

namespace Imgo {

int FormatCodecApiVersionInterface::majorVersion() const { return 7; }
int FormatCodecApiVersionInterface::minorVersion() const { return 0; }

}  // namespace Imgo
