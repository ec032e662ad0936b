// Imgo::BlankSource: a row provider of one constant pixel.
#pragma once

#include "image/data_model.h"
#include "image/row_provider.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class PixelCopier;

// Every row is width copies of the pixel, in a clone of the model. Rows asked for
// after the last are still delivered; rowsRemaining() does not go below 0.
class IMGO_API BlankSource : public RowProviderInterface {
public:
    BlankSource(Size size, ImagePixel pixel, const DataModel& model);
    ~BlankSource() override;
    BlankSource(const BlankSource&) = delete;
    BlankSource& operator=(const BlankSource&) = delete;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel& dataModel() const override;
    bool hasSpanInfo() const override;
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override;
    int numSpans() override;
    int bytesPerRow() const override;
    bool isValid() const override;

private:
    int width_;
    int rowsRemaining_;
    int bytesPerRow_;
    Size size_;
    DataModel* model_;
    PixelCopier* copier_;
    ImagePixel pixel_;
};

}  // namespace Imgo
