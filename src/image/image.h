// Imgo::Image, the value-like handle through which the host and every subsystem
// hold an image: it chooses, builds, registers and owns one body.
#pragma once

#include "image/data_model.h"
#include "image/image_context.h"
#include "image/orientation.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class FileReadDescriptor;
class ImageRep;
class RowProviderInterface;

class IMGO_API Image {
public:
    // An empty image.
    Image();
    // A tiled image over an opened file; construction errors pass through and leave
    // nothing behind.
    Image(FileReadDescriptor& file, DataModel::TileSize tileSize);
    // Tiled copies share the tiles (copy-on-write); an empty image gives an empty
    // one; other bodies throw ImageConstructionException "Image::Image" code 3.
    Image(const Image& other);
    // An empty tiled image of the clear colour.
    Image(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize);
    // A tiled image filled from a provider delivering rows in the given
    // orientation; the image consumes the provider.
    Image(RowProviderInterface* provider, Orientation orientation, DataModel::TileSize tileSize);
    Image(RowProviderInterface* provider, DataModel::TileSize tileSize);
    // A static image over the caller's buffer, which the caller keeps.
    Image(void* buffer, int bufferBytes, int rowStride, const Size& size, const DataModel* model);
    ~Image();

    // Tiled or empty sources only: any other body throws
    // ImageConstructionException "Image::operator=" code 3 and leaves this image as
    // it was. A source without a body leaves this one without a body too.
    Image& operator=(const Image& other);
    // The body becomes a tiled image filled from the provider (top-down rows).
    Image& operator=(RowProviderInterface* provider);
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }

    // A new context (the caller owns it) over a region, or over the whole image;
    // defined with the image contexts.
    ImageContext* createContext(ImageContext::Access access, const Size& region, const Offset& origin,
                                int cacheTiles);
    ImageContext* createContext(ImageContext::Access access, int cacheTiles);
    void* getUserBuffer() const;
    // An empty image throws ImageException "Attempted access of a non-constructed
    // image" code 5; the provider is consumed either way.
    void paste(RowProviderInterface* provider, const Offset& offset, bool useTransparency);

    ImageRep* imageRep() const { return rep_; }

protected:
    // Adopts a constructed body and registers it (for bodies built elsewhere).
    explicit Image(ImageRep* body);

private:
    // Registers a freshly constructed body; deletes it when construct threw.
    template <class Build>
    static ImageRep* build(ImageRep* body, Build&& construct);
    void replaceBody(ImageRep* body);

    ImageRep* rep_ = nullptr;
};

}  // namespace Imgo
