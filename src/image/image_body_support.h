// What the image bodies do the same way: the checks of their setters, the conversion
// of a pasted provider to the image's model and the choice of how transparent pixels
// are skipped. Internal to the library.
#pragma once

#include <memory>

#include "image/data_model.h"
#include "image/row_provider.h"

namespace Imgo {

// The setters' checks, throwing ImageException with the operation's name: a clear
// colour of another pixel type than the model's (or no model) is code 4
// (ClearColorType); a replacement model of another storage size code 1
// (IncompatibleModels). replaceDataModel swaps in a clone of the replacement.
void checkClearColor(const DataModel* model, const ImagePixel& color, const char* operation);
void replaceDataModel(DataModel*& model, const DataModel& replacement, const char* operation);

// Puts the provider behind the colour models' conversion to the target model, when
// its own differs, and checks that its pixels then have the target's size; either
// failure throws ImageException code 1 (IncompatibleModels) with the operation's name.
void convertToModel(std::unique_ptr<RowProviderInterface>& provider, const DataModel& target, const char* operation);

// How a transparent paste of the provider skips pixels: RGB with 32 bits used skips
// alpha 0 (key becomes the order-1 RGBA key, for either channel order), bitonal skips
// zero bits (key kept), a gray or palette model with levels of alpha 0 is put behind
// a KeyColorMapper (key becomes its key). False, key kept, when nothing is skipped.
bool keyTransparentPixels(std::unique_ptr<RowProviderInterface>& provider, ImagePixel& key);

}  // namespace Imgo
