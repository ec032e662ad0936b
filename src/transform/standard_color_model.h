// Imgo::convertToStandardColorModel: the view's conversion of generic-data results.
#pragma once

#include "image/row_provider.h"

namespace Imgo {

// A provider of a generic model that is also a colour model becomes a conversion
// to the first of bitonal, gray, a 256-entry palette and RGB that the model can
// convert to (the converter takes it over); anything else comes back as it is.
RowProviderInterface* convertToStandardColorModel(RowProviderInterface* provider);

}  // namespace Imgo
