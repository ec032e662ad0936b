// JPEG-compressed NITF image blocks (compression C3 and M3): each block is a JPEG
// stream of its own, decoded with libjpeg into the frame's block layout.
#pragma once

class NITFDataSet;
class NITFImageHeader;

// Output holds NPPBH x NPPBV x outputComponents bytes; answers 2 unless the stream delivers exactly
// outputComponents samples per pixel (1 when a band is picked out of a multi-component stream).
int decodeJPEGBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                    int band, unsigned char* output, int outputComponents);
// Output holds NPPBH x NPPBV x 3 bytes for a composite frame, NPPBH x NPPBV for a band frame.
int readJPEGBlock(const NITFDataSet& dataSet, int frame, int blockColumn, int blockRow, unsigned char* output);
