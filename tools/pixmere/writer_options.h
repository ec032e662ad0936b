// The writer choices pixmere convert takes from its options, applied through the properties
// the output codec offers: --quality (an integer quality the codec takes as its compression)
// and --compression (one of the codec's compression choices, by name or number).
#pragma once

#include <string>

namespace Imgo {
class FileWriteDescriptor;
}  // namespace Imgo

namespace PixmereTool {

struct WriterChoices {
    int quality = -1;         // -1: the codec's own
    std::string compression;  // "": the codec's own
};

// "" or why the value of --quality is refused.
std::string parseQuality(const std::string& value, int& quality);

// Applies the choices to the writer's current frame; "" or the reason (a usage error: the
// format has no such setting, or not that value). chosen: the name of the compression chosen
// by --compression, "" without it.
std::string applyWriterChoices(Imgo::FileWriteDescriptor& writer, const std::string& format,
                               const WriterChoices& choices, std::string& chosen);

// The name of the compression the writer's frame has selected; "" when the codec offers no
// choice of compression.
std::string selectedCompression(Imgo::FileWriteDescriptor& writer);

}  // namespace PixmereTool
