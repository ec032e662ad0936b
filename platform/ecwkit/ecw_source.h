// The ECW source of the stand-in kit: recognises ECW files by their signature and
// reports what it cannot know. No ECW decoder is available, so the record holds no
// bands and every read fails; tests register a double in its place.
#pragma once

#include <memory>
#include <string>

#include "ecwkit/view_source.h"

namespace EcwKit {

// True for the first bytes of an ECW file (its version-2 header: 0x65 0x02).
bool isEcwSignature(const unsigned char* bytes, std::size_t size);

// Opens ECW-signature files (0 bands, every read fails); others fail with UnknownFileType.
std::unique_ptr<ViewSource> openEcwStandIn(const std::string& path, CNCSError& status);

}  // namespace EcwKit
