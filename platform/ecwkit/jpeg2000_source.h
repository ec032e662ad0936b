// JPEG 2000 decoding for the kit's views, over OpenJPEG. The image is decoded in
// strips of whole tile rows (split further when a tile row would exceed the memory
// limit) and only the strips that the view's rows fall in; a view smaller than its
// region is decoded at the deepest power-of-two reduction that still covers it and
// sampled to the exact size.
//
// Samples become 8-bit by one rule: a signed component is first offset by
// 2^(precision-1); precisions above 8 keep their top 8 bits (v >> (precision - 8)),
// precisions below 8 are stretched to 0..255 (v x 255 / (2^precision - 1)); values
// outside the precision clamp. The 16-bit lines keep components of up to 16 bits whole:
// unsigned values as they are, signed ones as two's complement. Sub-sampled components are repeated over the cells
// they cover, and sYCC files become RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ecwkit/view_source.h"

class CNCSJPCFileIOStream;

namespace EcwKit {

// The most memory one strip's decode may take (bytes); the fuzz target lowers it.
void setDecodeMemoryLimit(std::int64_t bytes);
std::int64_t decodeMemoryLimit();
// OpenJPEG's worker threads per decoder; 0 (the default) takes the processor count, at most 8.
void setDecodeThreads(int threads);
// Width x height x components above this are refused before any decoding.
inline constexpr std::int64_t kMaxImageSamples = std::int64_t(1) << 36;

// Reads the header of the codestream at stream position 0 (JP2 boxes or a raw
// codestream). The stream is borrowed and must outlive the source. worldFile, when
// not empty, names a ".j2w" file whose origin and cell sizes fill the record.
std::unique_ptr<ViewSource> openJpeg2000(CNCSJPCFileIOStream& stream, const std::string& worldFile,
                                         CNCSError& status);

}  // namespace EcwKit
