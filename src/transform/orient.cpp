// Orient buffers its input in a static or a scratch tiled image and reads it back
// through the image's own oriented reader; DeadmanImageRowProvider ties an image's
// life to its reader's.
#include "transform/orient.h"

#include <new>
#include <utility>

#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/image_rep.h"
#include "image/static_image.h"
#include "image/tiled_image.h"

namespace Imgo {

namespace {

// The oriented reader of the buffer image, owning the reader, the image and the
// static image's pixels. Connected as the filter's input, it goes with the filter
// and deletes them in that order: nothing reads the image after it is gone.
class BufferReader : public RowProviderInterface {
public:
    // A tiled image arrives here with null pixels, as only the static image reads from a buffer
    // allocated outside it.
    BufferReader(std::unique_ptr<unsigned char[]> pixels, std::unique_ptr<ImageRep> image,
                 std::unique_ptr<RowProviderInterface> reader)
        : pixels_(std::move(pixels)), image_(std::move(image)), reader_(std::move(reader)) {}
    ~BufferReader() override
    {
        reader_.reset();
        image_.reset();
        pixels_.reset();
    }

    // Rows come back already oriented, so size, row count and stride are the reader's too and
    // describe the turned raster, not the stored one.
    void getNextRow(DataBuffer& row) override { reader_->getNextRow(row); }
    int rowsRemaining() override { return reader_->rowsRemaining(); }
    Size size() override { return reader_->size(); }
    const DataModel& dataModel() const override { return reader_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    // Spans carry no information here: the row counts as one span, and restarting has nothing to
    // rewind.
    bool getNextSpan(int& start, int& length) override { return reader_->getNextSpan(start, length); }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return reader_->bytesPerRow(); }
    bool isValid() const override { return reader_->isValid(); }

private:
    // Declared in order of dependence, pixels first: the image may point into them and the reader
    // into the image. A new member that the reader uses belongs above it.
    std::unique_ptr<unsigned char[]> pixels_;
    std::unique_ptr<ImageRep> image_;
    std::unique_ptr<RowProviderInterface> reader_;
};

}  // namespace

Orient::Orient(RowProviderInterface* input, Orientation orientation)
{
    // Holds the input until paste or the pass-through branch releases it, so an exception thrown
    // while the buffer is being set up still deletes it.
    std::unique_ptr<RowProviderInterface> owned(input);
    // Orientation 0 is left out because a row chain already delivers it.
    const bool turns = orientation >= RowsTopDownMirrored && orientation <= ColumnsRightLeftBottomUp;
    const Size in = input != nullptr ? input->size() : Size();
    RowProviderInterface* source = nullptr;
    if (turns && input != nullptr && input->isValid() && in.width > 0 && in.height > 0) {
        const DataModel& model = input->dataModel();
        int edge = 256;
        int unused = 0;
        DataModel::tileSize(model.defaultTileSize(), edge, unused);
        // The division is done in double so that a fraction of a tile counts. With an edge of 256,
        // a width of 512 gives exactly 2.0 and stays static, while 513 gives about 2.004 and goes
        // to the tiled image; integer division would give 2 for both.
        tiled_ = double(in.width) / edge > kStaticTilesPerSide || double(in.height) / edge > kStaticTilesPerSide;
        // pixels is declared before image so that, if a later step throws, the image is destroyed
        // before the memory it was constructed over.
        std::unique_ptr<unsigned char[]> pixels;
        std::unique_ptr<ImageRep> image;
        if (tiled_) {
            auto scratch = std::make_unique<TiledImage>();
            scratch->constructScratch(in, &model, ImagePixel(model.pixelType()).setToZero(), DataModel::TileAuto);
            image = std::move(scratch);
        } else {
            const int stride = input->bytesPerRow();
            const long long bytes = static_cast<long long>(stride) * in.height;
            // The nothrow form returns null when memory runs out, which lets the failure leave as
            // the image layer's exception instead of std::bad_alloc.
            pixels.reset(new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]);
            if (!pixels)
                throwConstructionException("Orient: out of memory", ImageConstructionException::StorageUnavailable);
            auto buffer = std::make_unique<StaticImage>();
            buffer->construct(pixels.get(), static_cast<int>(bytes), stride, in, &model);
            image = std::move(buffer);
        }
        // The whole input is drawn through here, so the cost of the chain above falls in the
        // constructor and not in the first getNextRow. The paste must come before the read below,
        // which hands out what was stored.
        image->paste(owned.release(), Offset(0, 0), false);
        std::unique_ptr<RowProviderInterface> reader(image->read(in, Offset(0, 0), orientation));
        if (!reader)
            throwImageException("Orient: no reader", ImageException::NotSupported);
        // From here one object owns reader, image and pixels, so the filter can treat the buffer
        // like a plain input.
        source = new BufferReader(std::move(pixels), std::move(image), std::move(reader));
        buffered_ = true;
    } else {
        source = owned.release();
    }
    RowProviderInterface* connected = source;
    if (!connectInput(connected))
        delete source;
    // Rows and size are taken from what was connected, not from in: a 300 x 200 input in
    // orientation 4 is announced as 200 x 300 with 300 rows. Without a connection both are empty.
    rowsRemaining_ = connected != nullptr ? connected->rowsRemaining() : 0;
    init(connected != nullptr ? connected->size() : Size());
}

Orient::~Orient() = default;

// The turning was done in the constructor, so this only forwards, buffered or not. The count is
// not checked: callers stop when rowsRemaining() reaches 0.
void Orient::getNextRow(DataBuffer& row)
{
    input(0)->getNextRow(row);
    --rowsRemaining_;
}

// ---- DeadmanImageRowProvider ----

DeadmanImageRowProvider::DeadmanImageRowProvider(Image* image)
    : none_(DataModelAttributes::UnsignedInteger, DataModelAttributes::Bits8, 8)
{
    if (image == nullptr)
        return;
    // The image is deleted on each early return and if read throws. It moves to image_ only once a
    // reader exists, so image_ and reader_ are either both set or both null, which the other
    // methods rely on.
    std::unique_ptr<Image> owned(image);
    ImageRep* body = image->imageRep();
    if (body == nullptr || !body->isConstructed())
        return;
    reader_ = body->read(body->size(), Offset(0, 0));
    if (reader_ != nullptr)
        image_ = owned.release();
}

DeadmanImageRowProvider::~DeadmanImageRowProvider()
{
    // The reader goes first because it reads from the image.
    delete reader_;
    delete image_;
}

void DeadmanImageRowProvider::getNextRow(DataBuffer& row)
{
    // Without a reader the caller's row is left as it was.
    if (reader_ != nullptr)
        reader_->getNextRow(row);
}

int DeadmanImageRowProvider::rowsRemaining() { return reader_ != nullptr ? reader_->rowsRemaining() : 0; }

Size DeadmanImageRowProvider::size() { return reader_ != nullptr ? reader_->size() : Size(); }

const DataModel& DeadmanImageRowProvider::dataModel() const
{
    // The reference points into the image or into this object, so it must not be used after the
    // provider is deleted.
    return image_ != nullptr ? *image_->imageRep()->dataModel() : none_;
}

// Reports the full width on each call and keeps no position, so a caller must not loop until it
// returns false.
bool DeadmanImageRowProvider::getNextSpan(int& start, int& length)
{
    if (reader_ == nullptr)
        return false;
    start = 0;
    length = reader_->size().width;
    return true;
}

int DeadmanImageRowProvider::bytesPerRow() const { return reader_ != nullptr ? reader_->bytesPerRow() : 0; }

bool DeadmanImageRowProvider::isValid() const { return reader_ != nullptr && reader_->isValid(); }

}  // namespace Imgo
