#include "codecs/nitf/nitf_jpeg.h"

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"

int decodeJPEGBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                    int band, unsigned char* output, int outputComponents)
{
    (void)dataSet; (void)image; (void)blockColumn; (void)blockRow; (void)band; (void)output;
    (void)outputComponents;
    return 2;
}

int readJPEGBlock(const NITFDataSet& dataSet, int frame, int blockColumn, int blockRow, unsigned char* output)
{
    (void)dataSet; (void)frame; (void)blockColumn; (void)blockRow; (void)output;
    return 2;
}
