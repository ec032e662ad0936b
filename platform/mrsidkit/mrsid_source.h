// The seam between a kit reader and what answers for the file behind it: the signature
// stand-in by default, an in-memory double in tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mrsidkit/mrsid_kit.h"

namespace MrSidKit {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual PixelProperties pixelProperties() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // 1 / 2^L for a file of L reduction levels.
    virtual double minMagnification() const = 0;
    virtual bool isGeoCoordImplicit() const = 0;
    virtual GeoCoord geoCoord() const = 0;
    // The clipped scene's pixels into the buffer's planes; false when they cannot be read.
    virtual bool readScene(const Scene& scene, SceneBuffer& buffer) const = 0;
};

// Opens a source for a path, or answers null (the reader then fails to initialise).
using SourceFactory = std::function<std::unique_ptr<ImageSource>(const std::string& utf8Path)>;

// Replaces the factory of every later initialise; null restores the signature stand-in.
void setSourceFactory(SourceFactory factory);

// The stand-in: a file that begins with the format's signature opens with colour space 0
// and data type 0 and no pixels; every other file does not open.
std::unique_ptr<ImageSource> openSignatureSource(const std::string& utf8Path);

}  // namespace MrSidKit
