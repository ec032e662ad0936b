// What pixmere info shows of the codecs' own property classes that carry no texts or no
// value a generic reader can reach (OpenEXR header attributes, DDS texture facts, NITF
// dates), and the stable key of every property for --json.
#pragma once

#include <string>

namespace Imgo {
class FormatCodecPropertyInterface;
}  // namespace Imgo

namespace PixmereTool {

// The name (when the property has none of its own) and the value text of a codec's own
// property class; false for the classes the generic description handles.
bool codecPropertyText(const Imgo::FormatCodecPropertyInterface& property, std::string& name, std::string& value);

// A key for scripts that does not change with the display language: the standard
// property's name ("compression", "density", ...) or, for a codec's own property, the
// codec's identifier of it ("exr.displayWindow", "nitf.12"); "" when there is none.
std::string propertyKey(const Imgo::FormatCodecPropertyInterface& property);

}  // namespace PixmereTool
