// Row iterators of NITF frames: uncompressed and bit-packed bands and composite colour
// over any sub-region, JPEG and VQ images one block row at a time, and JPEG 2000
// segments through the frame's kit view.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/row_iterator.h"
#include "image/data_model.h"

class NITFDataSet;
class NITFImageHeader;
class NITFJ2K;

// The whole frame, rows from the top. A block row is decoded when a row of it is asked
// for, so rows asked out of order are still right.
class NITFRowIterator : public Imgo::RowIteratorInterface {
public:
    ~NITFRowIterator() override;

    // Whether a block row of the image, at bytesPerPixel, may be held: within the row
    // cap and within what the segment's data can plausibly decode to.
    static bool blockRowAllowed(const NITFDataSet& dataSet, const NITFImageHeader& image, int bytesPerPixel);

    int bytesPerRow() override { return bytesPerRow_; }
    // A block that cannot be decoded throws FormatCodecException (corrupt file); a
    // block the mask leaves out leaves its pixels of the row untouched.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override;
    void finish() override {}

protected:
    NITFRowIterator(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                    Imgo::DataModelAttributes::DataModelType model, Imgo::DataModelAttributes::BitsPerPixel bits,
                    int bytesPerPixel, int blockBytesPerPixel);
    // Decodes block column c of the current block row into block(c); answers the
    // status of the block readers.
    virtual int decodeBlock(int blockColumn) = 0;
    // Copies the present blocks' pixels of the row.
    virtual void copyRow(unsigned char* output) = 0;
    unsigned char* block(int blockColumn);
    bool present(int blockColumn) const { return present_[std::size_t(blockColumn)] != 0; }

    const NITFDataSet& dataSet_;
    const NITFImageHeader& image_;
    int frame_;
    int band_;
    int rows_, columns_;
    int current_ = 0;
    int bytesPerRow_;
    Imgo::DataModelAttributes::DataModelType model_;
    Imgo::DataModelAttributes::BitsPerPixel bits_;
    int blockBytesPerPixel_;
    std::int64_t blockBytes_;
    std::vector<unsigned char> blockRow_;
    std::vector<unsigned char> present_;
    int blockRowIndex_ = -1;
    bool blockRowFailed_ = false;
};

// A sub-region of the frame; starts with the whole frame.
class NITFRowIteratorUC : public Imgo::SubRegionRowIteratorInterface {
public:
    ~NITFRowIteratorUC() override;

    int bytesPerRow() override;
    bool nextRow() override;
    int numRows() override { return lastRow_ - firstRow_ + 1; }
    int numColumns() override { return lastColumn_ - firstColumn_ + 1; }
    void start() override { current_ = firstRow_; }
    void finish() override {}
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;

protected:
    NITFRowIteratorUC(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                      Imgo::DataModelAttributes::DataModelType model, Imgo::DataModelAttributes::BitsPerPixel bits,
                      int bitsPerOutputPixel);
    // The output buffer when it holds a whole row and the current row is in the region.
    unsigned char* rowOutput(Imgo::DataBuffer& row);

    int firstRow_ = 0, lastRow_ = 0, firstColumn_ = 0, lastColumn_ = 0;
    int frame_;
    int rows_, columns_;
    int bitsPerOutputPixel_;
    const NITFDataSet& dataSet_;
    const NITFImageHeader& image_;
    int band_;
    Imgo::DataModelAttributes::DataModelType model_;
    Imgo::DataModelAttributes::BitsPerPixel bits_;
    int current_ = 0;
    std::vector<unsigned char> scratch_;
};

class NITFRowIteratorUC_1Bit_Uncompressed final : public NITFRowIteratorUC {
public:
    NITFRowIteratorUC_1Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                        int band);
    void getRow(Imgo::DataBuffer& row) override;
};

// Whole-byte words (1, 2, 4 or 8 bytes) in host order.
class NITFRowIteratorUC_Words : public NITFRowIteratorUC {
public:
    void getRow(Imgo::DataBuffer& row) override;

protected:
    using NITFRowIteratorUC::NITFRowIteratorUC;
};

class NITFRowIteratorUC_8Bit_Uncompressed final : public NITFRowIteratorUC_Words {
public:
    NITFRowIteratorUC_8Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                        int band, Imgo::DataModelAttributes::DataModelType model);
};

class NITFRowIteratorUC_12Bit_Uncompressed final : public NITFRowIteratorUC {
public:
    NITFRowIteratorUC_12Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                         int band, Imgo::DataModelAttributes::DataModelType model);
    void getRow(Imgo::DataBuffer& row) override;

private:
    std::vector<unsigned char> packed_;
};

class NITFRowIteratorUC_16Bit_Uncompressed final : public NITFRowIteratorUC_Words {
public:
    NITFRowIteratorUC_16Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                         int band, Imgo::DataModelAttributes::DataModelType model);
};

class NITFRowIteratorUC_32Bit_Uncompressed final : public NITFRowIteratorUC_Words {
public:
    NITFRowIteratorUC_32Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                         int band, Imgo::DataModelAttributes::DataModelType model);
};

class NITFRowIteratorUC_64Bit_Uncompressed final : public NITFRowIteratorUC_Words {
public:
    NITFRowIteratorUC_64Bit_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                         int band);
};

class NITFRowIteratorUC_32_RGB_Uncompressed final : public NITFRowIteratorUC {
public:
    NITFRowIteratorUC_32_RGB_Uncompressed(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame);
    void getRow(Imgo::DataBuffer& row) override;

private:
    std::vector<unsigned char> planes_;
};

class NITFRowIterator_JPEG_8_MONO final : public NITFRowIterator {
public:
    NITFRowIterator_JPEG_8_MONO(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                                Imgo::DataModelAttributes::DataModelType model);

private:
    int decodeBlock(int blockColumn) override;
    void copyRow(unsigned char* output) override;
};

class NITFRowIterator_JPEG_8_RGB final : public NITFRowIterator {
public:
    NITFRowIterator_JPEG_8_RGB(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame);

private:
    int decodeBlock(int blockColumn) override;
    void copyRow(unsigned char* output) override;
};

class NITFRowIterator_VQ_8 final : public NITFRowIterator {
public:
    NITFRowIterator_VQ_8(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                         Imgo::DataModelAttributes::DataModelType model);

private:
    int decodeBlock(int blockColumn) override;
    void copyRow(unsigned char* output) override;
};

// JPEG 2000 rows through the frame's view (not owned); the region is set on the view
// at start.
class NITFRowIteratorUC_J2K : public NITFRowIteratorUC {
public:
    void start() override;

protected:
    NITFRowIteratorUC_J2K(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                          Imgo::DataModelAttributes::DataModelType model, Imgo::DataModelAttributes::BitsPerPixel bits,
                          int bitsPerOutputPixel, NITFJ2K* view);
    // Throws FormatCodecException (corrupt file) with the row zeroed.
    [[noreturn]] void failedRow(unsigned char* output);
    // The view reads forward and the frame's tile reads set it too: a row asked again or
    // out of order, or a view moved since, starts it over. The row to read next from it.
    int viewLineFor(int row);

    NITFJ2K* view_;
    std::uint32_t bandCount_ = 1;
    std::uint32_t bandList_[3] = {0, 0, 0};
    bool viewSet_ = false;
    int linesRead_ = 0;
    std::uint64_t viewsSetAtStart_ = 0;
};

class NITFRowIteratorUC_J2K_8_MONO final : public NITFRowIteratorUC_J2K {
public:
    NITFRowIteratorUC_J2K_8_MONO(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame, int band,
                                 Imgo::DataModelAttributes::DataModelType model, NITFJ2K* view);
    void getRow(Imgo::DataBuffer& row) override;
};

class NITFRowIteratorUC_J2K_32_RGB final : public NITFRowIteratorUC_J2K {
public:
    NITFRowIteratorUC_J2K_32_RGB(const NITFDataSet& dataSet, const NITFImageHeader& image, int frame,
                                 NITFJ2K* view);
    void getRow(Imgo::DataBuffer& row) override;
};
