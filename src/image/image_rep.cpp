// NullImageImp, the body of an empty image, and the reactor's default answer.
#include "image/image_rep.h"

#include "image/row_provider.h"

namespace Imgo {

void ImageReactorInterface::onModified(int, int) {}

NullImageImp::NullImageImp() : model_(DataModelAttributes::NoData, DataModelAttributes::Bits1, 1),
                               clearColor_(DataModelAttributes::PixelGeneric1) {}

NullImageImp::~NullImageImp() = default;

// Empty bodies have no content to compare, so any two are equal. A null argument gives false,
// because the cast of a null pointer is null.
bool NullImageImp::isEqual(const ImageRep* other) const
{
    return dynamic_cast<const NullImageImp*>(other) != nullptr;
}

// Taking over the provider is part of the contract of a write, so it is deleted even though
// nothing is drawn; otherwise pasting into an empty image would leak it.
void NullImageImp::paste(RowProviderInterface* provider, const Offset&, bool) { delete provider; }
void NullImageImp::blend(RowProviderInterface* provider, const Offset&, int, bool) { delete provider; }
void NullImageImp::pasteAsColumns(RowProviderInterface* provider, const Offset&) { delete provider; }

}  // namespace Imgo
