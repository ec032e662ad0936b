// What the session takes from the layers above it. The runtime layer sits at the
// bottom and includes nothing above it: these are declared here and defined there.
#pragma once

namespace Imgo {

class FindFileInterface;
class RunTimeInterface;

// The runtime layer of the platform (platform/kernel/posix_runtime.cpp).
RunTimeInterface* createPosixRunTime();
// Deletes the finder the session owns (src/codec/session_codecs.cpp); null is ignored.
void deleteFindFileInterface(FindFileInterface* finder);

}  // namespace Imgo
