// ReorientFilter: the input is pasted in its orientation into a scratch tiled image
// (whose tiles are pages of the temporary paging system), and the upright image is
// read back through the image's row composer.
#include "codec/reorient_filter.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "image/data_model.h"
#include "image/tile_grid.h"
#include "image/tiled_image.h"

namespace Imgo {

namespace {

// The composer over the buffering image, owning both: the composer goes first,
// since it reads the image's tiles until then.
class BufferedRows : public RowProviderInterface {
public:
    BufferedRows(std::unique_ptr<TiledImage> image, std::unique_ptr<RowProviderInterface> rows)
        : image_(std::move(image)), rows_(std::move(rows)) {}

    void getNextRow(DataBuffer& row) override { rows_->getNextRow(row); }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Size size() override { return rows_->size(); }
    const DataModel& dataModel() const override { return rows_->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override { return rows_->getNextSpan(start, length); }
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return rows_->bytesPerRow(); }
    bool isValid() const override { return rows_->isValid(); }

private:
    std::unique_ptr<TiledImage> image_;
    std::unique_ptr<RowProviderInterface> rows_;
};

// The largest tiles of at most 64 KB the model allows, so that a band of tiles (a
// tile row or column of the upright image) takes a small part of the read-ahead
// budget whatever the image's size; else the smallest allowed tiles of which the
// grid can hold enough. TileAuto when none can: construction then refuses the size.
DataModel::TileSize bufferTileSize(const DataModel& model, const Size& size)
{
    const long long side = std::max(size.width, size.height);
    int small = -1;
    int fitting = -1;
    for (int t = DataModel::Tile64; t <= DataModel::Tile1024; ++t) {
        const long long edge = 64LL << t;
        if (!model.isCompatibleTileSize(DataModel::TileSize(t)) ||
            (side + edge - 1) / edge > TileGrid::kMaxTilesPerSide)
            continue;
        if (fitting < 0)
            fitting = t;
        if (DataModel::bytesPerRow(int(edge), model.bitsPerPixel()) * edge <= 65536)
            small = t;
    }
    return DataModel::TileSize(small >= 0 ? small : fitting >= 0 ? fitting : int(DataModel::TileAuto));
}

// Reads the whole input (which goes with the paste) into a tiled image of the
// upright size; answers the image's rows top-down.
RowProviderInterface* buffered(std::unique_ptr<RowProviderInterface> input, Orientation orientation)
{
    const Size in = input->size();
    const Size upright = int(orientation) >= ColumnsLeftRight ? Size(in.height, in.width) : in;
    const DataModel& model = input->dataModel();
    auto image = std::make_unique<TiledImage>();
    image->constructScratch(upright, &model, ImagePixel(model.pixelType()), bufferTileSize(model, upright));
    image->pasteOriented(input.release(), Offset(0, 0), orientation);
    std::unique_ptr<RowProviderInterface> rows(image->read(upright, Offset(0, 0)));
    return new BufferedRows(std::move(image), std::move(rows));
}

}  // namespace

ReorientFilter::ReorientFilter(RowProviderInterface* input, Orientation orientation)
{
    std::unique_ptr<RowProviderInterface> owned(input);
    const bool turns = orientation >= RowsTopDownMirrored && orientation <= ColumnsRightLeftBottomUp;
    // Invalid and empty inputs have no pixels to move and pass through as they are.
    const bool buffer = input != nullptr && turns && input->isValid() && input->size().width > 0 &&
                        input->size().height > 0;
    RowProviderInterface* source = buffer ? buffered(std::move(owned), orientation) : owned.release();
    RowProviderInterface* connected = source;
    if (!connectInput(connected))
        delete source;
    init(connected != nullptr ? connected->size() : Size());
}

ReorientFilter::~ReorientFilter() = default;

void ReorientFilter::getNextRow(DataBuffer& row) { input(0)->getNextRow(row); }

int ReorientFilter::rowsRemaining() { return input(0)->rowsRemaining(); }

}  // namespace Imgo
