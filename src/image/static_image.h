// Imgo::StaticImage, the image body over a buffer that the caller owns (rows top
// first, one row stride apart), and Imgo::StaticImageRowComposer, its region reader.
#pragma once

#include <memory>

#include "image/image_rep.h"
#include "image/orientation.h"
#include "image/row_provider.h"
#include "runtime/bounding_box.h"
#include "runtime/locked_slot_array.h"

namespace Imgo {

class RowStitcher;

class StaticImage : public ImageImp {
public:
    StaticImage();
    // Deletes the model and the context list, never the caller's buffer.
    ~StaticImage() override;
    StaticImage(const StaticImage&) = delete;
    StaticImage& operator=(const StaticImage&) = delete;

    bool construct(FileReadDescriptor&, DataModel::TileSize) override { return false; }
    bool construct(RowProviderInterface*, Orientation, DataModel::TileSize) override { return false; }
    // ImageConstructionException "TiledImage::construct..." with code 7 (no buffer),
    // 2 (size not positive), 6 (stride below one row of pixels) or 5 (buffer below
    // height x stride bytes).
    bool construct(void* buffer, int bufferBytes, int rowStride, const Size& size, const DataModel* model) override;
    bool construct(const Size&, const DataModel*, ImagePixel, DataModel::TileSize) override { return false; }
    bool construct(const ImageRep*) override { return false; }

    bool isEqual(const ImageRep* other) const override;
    const Size& size() const override { return size_; }
    int numTiles(int& rows, int& columns) const override;
    // One tile spanning the stride: (stride in pixels, height).
    Size tileSize() const override;
    const DataModel* dataModel() const override { return model_; }
    FileReadDescriptor* fileReadDescriptor() const override { return nullptr; }
    const ImagePixel& clearColor() const override { return clearColor_; }
    // ImageException "StaticImage::setClearColor" code 4 for a colour of another pixel type.
    void setClearColor(const ImagePixel& color) override;
    bool isConstructed() const override { return buffer_ != nullptr; }
    bool isModified() const override { return false; }
    bool hasUserBuffer() const override { return true; }
    // ImageException "StaticImage::setDataModel" code 1 for a model of another storage size.
    void setDataModel(const DataModel& model) override;
    void* getUserBuffer() const override { return buffer_; }
    // Contexts over a static image are writable whatever the access.
    ImageContextRep* createContext(ImageContext::Access access, const Size& size, const Offset& offset,
                                   int cacheTiles) override;
    // A region not inside the image throws ImageException "Image::read: Region Out Of
    // Bounds" code 0.
    RowProviderInterface* read(const Size& size, const Offset& offset, Orientation orientation) override;
    RowProviderInterface* read(const Size& size, const Offset& offset) override;
    // Fills each row's pixels, never the stride padding after them.
    void clear() override;
    // The writes consume the provider; its model is converted to the image's
    // (ImageException "StaticImage::paste" / "StaticImage::blend" code 1 when it
    // cannot be) and the part outside the image is cut off. Transparency as for
    // tiled images: RGBA with 32 bits used skips alpha 0, bitonal skips zero bits,
    // gray and palette models skip their transparent levels.
    void paste(RowProviderInterface* provider, const Offset& offset, bool useTransparency) override;
    // ImageException "StaticImage:blend" code 3 unless the image is RGB.
    void blend(RowProviderInterface* provider, const Offset& offset, int opacity, bool useTransparency) override;
    // ImageException "StaticImage::addReactor" / "StaticImage::removeReactor" code 2.
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool setTileLockingDisabled(bool) override { return false; }
    int registrationIndex() override { return registrationIndex_; }
    void setRegistrationIndex(int index) override { registrationIndex_ = index; }
    void removeContext(int index) override;
    // Provider row i becomes image column offset.x + i, its first pixel at the
    // bottom, from image row offset.y down (as a tiled image writes it); what lies
    // outside the image is cut off.
    void pasteAsColumns(RowProviderInterface* provider, const Offset& offset) override;
    // Bottom-up paste: provider row r goes to image row height - 1 - offset.y - r.
    void pasteOriented(RowProviderInterface* provider, const Offset& offset, bool useTransparency);

    unsigned char* buffer() const { return buffer_; }
    int rowStride() const { return rowStride_; }

private:
    enum class Write { Paste, BottomUp, Blend };
    // Converts, places and keys the provider; false when nothing of it lands in the image.
    bool prepare(std::unique_ptr<RowProviderInterface>& provider, Offset& at, bool& transparent, ImagePixel& key,
                 const char* operation, bool place);
    void writeRows(std::unique_ptr<RowProviderInterface> provider, const Offset& at, Write kind, int opacity,
                   bool transparent, const ImagePixel& key);
    unsigned char* row(int y) const { return buffer_ + static_cast<long long>(y) * rowStride_; }

    unsigned char* buffer_ = nullptr;
    Size size_;
    ImagePixel clearColor_;
    DataModel* model_ = nullptr;
    int rowStride_ = 0;
    int registrationIndex_ = -1;
    LockedSlotArray contexts_;
};

// Delivers a region of a static image in any of the eight orientations, straight
// from the caller's buffer.
class StaticImageRowComposer : public RowProviderInterface {
public:
    // An orientation outside 0 to 7 gives an empty (0 x 0) output.
    StaticImageRowComposer(StaticImage* image, const Size& size, const Offset& offset, Orientation orientation);
    ~StaticImageRowComposer() override;
    StaticImageRowComposer(const StaticImageRowComposer&) = delete;
    StaticImageRowComposer& operator=(const StaticImageRowComposer&) = delete;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override { return rowsTotal_ - rowsDelivered_; }
    Size size() override { return Size(rowLength_, rowsTotal_); }
    const DataModel& dataModel() const override { return *image_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = rowLength_;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return outputBytesPerRow_; }
    bool isValid() const override { return image_ != nullptr && stitcher_ != nullptr; }

private:
    StaticImage* image_;
    BoundingBox region_;
    int rowLength_ = 0;
    int rowsTotal_ = 0;
    int rowsDelivered_ = 0;
    int start_ = 0;  // source row (row modes) or column (column modes) of the next output row
    int step_ = 1;
    int fixed_ = 0;  // first column (row modes) or row (column modes) read for every output row
    int stride_ = 0;
    int outputBytesPerRow_ = 0;
    int mode_ = 0;
    RowStitcher* stitcher_ = nullptr;
};

}  // namespace Imgo
