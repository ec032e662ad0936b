// ReorientFilter: delivers top-down the image whose rows a provider hands out in
// any Orientation, buffering the whole input in a tiled image paged to the
// temporary paging system.
#pragma once

#include "image/image_filter.h"
#include "image/orientation.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Takes ownership of the input. With orientation 0 the input's rows pass through;
// otherwise the constructor pastes the whole input in its orientation into a scratch
// tiled image of the upright size (deleting the input) and the filter then delivers
// that image's rows through its row composer, so memory stays within the read-ahead
// budget whatever the image size. For orientations 4 to 7 its width is the input's
// height and the other way round. Orientations outside 0 to 7, invalid inputs and
// empty ones pass the rows through as 0 does. An upright size the tile grid cannot
// hold throws the tiled image's ImageConstructionException ("TiledImage::construct",
// code 2) before any row is read; paging failures throw the paging system's
// SystemException, and the input's own exceptions reach the caller.
class IMGO_API ReorientFilter : public ImageFilter {
public:
    ReorientFilter(RowProviderInterface* input, Orientation orientation);
    ~ReorientFilter() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
};

}  // namespace Imgo
