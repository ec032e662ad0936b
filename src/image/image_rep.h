// The body behind an image handle: ImageRep with its operations in slot order,
// ImageImp (the base of the concrete bodies, which the session registers while
// they live), NullImageImp (the body of an empty image) and the tile reactor.
#pragma once

#include "image/data_model.h"
#include "image/image_context.h"
#include "image/orientation.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class FileReadDescriptor;
class RowProviderInterface;

// Told by a tiled image of every tile a write changes.
class IMGO_API ImageReactorInterface {
public:
    virtual ~ImageReactorInterface() = default;
    virtual void onModified(int tileRow, int tileColumn);
};

// Bodies ignore the construct forms they do not support (and answer false);
// the tiled, static and empty bodies document their answers for every slot.
class IMGO_API ImageRep {
public:
    virtual ~ImageRep() = default;
    // From an opened file.
    virtual bool construct(FileReadDescriptor& file, DataModel::TileSize tileSize) = 0;
    // From a provider delivering rows in the given orientation; consumes the provider.
    virtual bool construct(RowProviderInterface* provider, Orientation orientation, DataModel::TileSize tileSize) = 0;
    // Over a caller's buffer.
    virtual bool construct(void* buffer, int bufferBytes, int rowStride, const Size& size, const DataModel* model) = 0;
    // Empty, every pixel the clear colour.
    virtual bool construct(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize) = 0;
    // A copy of another body (tiles shared).
    virtual bool construct(const ImageRep* source) = 0;
    virtual bool isEqual(const ImageRep* other) const = 0;
    virtual const Size& size() const = 0;
    // Tile rows and columns; returns the tile count.
    virtual int numTiles(int& rows, int& columns) const = 0;
    virtual Size tileSize() const = 0;
    virtual const DataModel* dataModel() const = 0;
    // The descriptor of a file-backed image, else null.
    virtual FileReadDescriptor* fileReadDescriptor() const = 0;
    // The value of pixels never written.
    virtual const ImagePixel& clearColor() const = 0;
    virtual void setClearColor(const ImagePixel& color) = 0;
    virtual bool isConstructed() const = 0;
    // Pixels were written since construction.
    virtual bool isModified() const = 0;
    virtual bool hasUserBuffer() const = 0;
    // Reinterprets the pixels with a model of the same storage size.
    virtual void setDataModel(const DataModel& model) = 0;
    virtual void* getUserBuffer() const = 0;
    virtual ImageContextRep* createContext(ImageContext::Access access, const Size& size, const Offset& offset,
                                           int cacheTiles) = 0;
    // A new provider over a region (the caller owns it), rows in the given orientation.
    virtual RowProviderInterface* read(const Size& size, const Offset& offset, Orientation orientation) = 0;
    virtual RowProviderInterface* read(const Size& size, const Offset& offset) = 0;
    // Every pixel back to the clear colour.
    virtual void clear() = 0;
    // Writes the provider's rows at the offset; consumes the provider.
    virtual void paste(RowProviderInterface* provider, const Offset& offset, bool useTransparency) = 0;
    // Blends the provider's rows into an RGB image (opacity 0 to 255); consumes the provider.
    virtual void blend(RowProviderInterface* provider, const Offset& offset, int opacity, bool useTransparency) = 0;
    virtual void addReactor(ImageReactorInterface* reactor) = 0;
    virtual void removeReactor(ImageReactorInterface* reactor) = 0;
    // Turns per-tile locks off or on; returns whether they are off.
    virtual bool setTileLockingDisabled(bool disable) = 0;
};

class IMGO_API ImageImp : public ImageRep, public HeapOperators {
public:
    // The session's index of the body in its image registry.
    virtual int registrationIndex() = 0;
    virtual void setRegistrationIndex(int index) = 0;
    // Drops a context from the image's context list.
    virtual void removeContext(int index) = 0;
    // Paste in which each provider row becomes an image column; consumes the provider.
    virtual void pasteAsColumns(RowProviderInterface* provider, const Offset& offset) = 0;
};

// The body of an empty image: every query answers a null value, writes are ignored.
class IMGO_API NullImageImp : public ImageImp {
public:
    NullImageImp();
    ~NullImageImp() override;

    bool construct(FileReadDescriptor&, DataModel::TileSize) override { return false; }
    bool construct(RowProviderInterface*, Orientation, DataModel::TileSize) override { return false; }
    bool construct(void*, int, int, const Size&, const DataModel*) override { return false; }
    bool construct(const Size&, const DataModel*, ImagePixel, DataModel::TileSize) override { return false; }
    bool construct(const ImageRep*) override { return false; }
    bool isEqual(const ImageRep* other) const override;
    const Size& size() const override { return size_; }
    int numTiles(int&, int&) const override { return 0; }
    Size tileSize() const override { return Size(); }
    const DataModel* dataModel() const override { return &model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return nullptr; }
    const ImagePixel& clearColor() const override { return clearColor_; }
    void setClearColor(const ImagePixel&) override {}
    bool isConstructed() const override { return false; }
    bool isModified() const override { return false; }
    bool hasUserBuffer() const override { return false; }
    void setDataModel(const DataModel&) override {}
    void* getUserBuffer() const override { return nullptr; }
    ImageContextRep* createContext(ImageContext::Access, const Size&, const Offset&, int) override { return nullptr; }
    RowProviderInterface* read(const Size&, const Offset&, Orientation) override { return nullptr; }
    RowProviderInterface* read(const Size&, const Offset&) override { return nullptr; }
    void clear() override {}
    // The writes consume their provider like every body's, and write nothing.
    void paste(RowProviderInterface* provider, const Offset&, bool) override;
    void blend(RowProviderInterface* provider, const Offset&, int, bool) override;
    void addReactor(ImageReactorInterface*) override {}
    void removeReactor(ImageReactorInterface*) override {}
    bool setTileLockingDisabled(bool) override { return false; }
    int registrationIndex() override { return registrationIndex_; }
    void setRegistrationIndex(int index) override { registrationIndex_ = index; }
    void removeContext(int) override {}
    void pasteAsColumns(RowProviderInterface* provider, const Offset&) override;

private:
    int registrationIndex_ = -1;
    Size size_;
    DataModel model_;
    ImagePixel clearColor_;
};

}  // namespace Imgo
