// JPEG-compressed NITF image blocks (compression C3 and M3): each block is a JPEG
// stream of its own, decoded with libjpeg into the frame's block layout.
#pragma once

#include "codecs/nitf/nitf_image.h"

class NITFDataSet;

// Output holds NPPBH x NPPBV x outputComponents bytes; answers 2 unless the stream delivers exactly
// outputComponents samples per pixel (1 when a band is picked out of a multi-component stream).
int decodeJPEGBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                    int band, unsigned char* output, int outputComponents);
// The band whose block table entries locate a JPEG block: band-sequential images (IMODE S
// and R) keep one stream per band, the others one stream for all bands, listed under band 0.
inline int jpegTableBand(const NITFImageHeader& image, int band)
{
    return (image.imode == 0 || image.imode == 3) && band >= 0 ? band : 0;
}

// Output holds NPPBH x NPPBV x 3 bytes for a composite frame, NPPBH x NPPBV for a band frame.
int readJPEGBlock(const NITFDataSet& dataSet, int frame, int blockColumn, int blockRow, unsigned char* output);
