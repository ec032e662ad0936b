// The contract of a plug-in codec library: the two functions it exports by name
// and the codes its error entry point is told.
#pragma once

namespace Imgo {
class ImageFormatCodec;
}

// A plug-in library defines, with C linkage and default visibility:
//   Imgo::ImageFormatCodec* External_Codec_EntryPoint();  // its codec, or null; the library keeps it
//   int External_Error_EntryPoint(int code);              // told the outcome; the result is not used
extern "C" {
using ExternalCodecEntryPoint = Imgo::ImageFormatCodec* (*)();
using ExternalErrorEntryPoint = int (*)(int code);
}

namespace Imgo::PluginOutcome {
// The codes given to External_Error_EntryPoint.
inline constexpr int Registered = 0;          // the library stays loaded
inline constexpr int ApiVersionMismatch = 1;  // the codec's API major version is not the session's
inline constexpr int RegistrationRefused = 3; // the session refused the codec
}  // namespace Imgo::PluginOutcome

inline constexpr char kExternalCodecEntryPointName[] = "External_Codec_EntryPoint";
inline constexpr char kExternalErrorEntryPointName[] = "External_Error_EntryPoint";
