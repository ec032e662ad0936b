// ReorientFilter: delivers top-down the image whose rows a provider hands out in
// any Orientation, buffering the whole input in pages of the temporary paging file.
#pragma once

#include "image/image_filter.h"
#include "image/orientation.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// Takes ownership of the input. With orientation 0 the input's rows pass through;
// otherwise the constructor reads the whole input into page-sized tiles of the
// session's temporary paging system (so memory stays a band of tiles whatever the
// image size), deletes the input, and the filter then delivers the upright image:
// for orientations 4 to 7 its width is the input's height and the other way round.
// Orientations outside 0 to 7 pass the rows through as 0 does. Paging failures
// throw the paging system's SystemException.
class IMGO_API ReorientFilter : public ImageFilter {
public:
    ReorientFilter(RowProviderInterface* input, Orientation orientation);
    ~ReorientFilter() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
};

}  // namespace Imgo
