// Row shearers for the sub-pixel step of shears: 8-bit pixels and 32-bit pixels (each byte
// weighted with the same table), for one row at a time or one row of a vertical shear.
#pragma once

#include "image/blitter/pixel_blitter.h"

// Rows of width pixels. Lends its own 1024-byte work area to one allocate() at a time when
// the request fits it and the rows are at most 1024 pixels wide; other requests get heap memory.
class EightBitRowShearer final : public Imgo::RowShearer {
public:
    explicit EightBitRowShearer(int width) : width_(width < 0 ? 0 : width) {}
    void shearRow(void* dst, const void* src, const unsigned char* table) override;
    void shearRows(void* dst, const void* const* rows, const int* rowIndex, const unsigned char* tables,
                   void* carry) override;
    void* allocate(int bytes) override;
    void release(void* block) override;

private:
    static constexpr int kWorkAreaBytes = 1024;
    int width_;
    bool workAreaLent_ = false;
    unsigned char workArea_[kWorkAreaBytes] = {};
};

// Rows of widthBytes bytes (widthBytes / 4 pixels); always allocates from the heap.
class ThirtyTwoBitRowShearer final : public Imgo::RowShearer {
public:
    explicit ThirtyTwoBitRowShearer(int widthBytes) : widthBytes_(widthBytes < 0 ? 0 : widthBytes) {}
    void shearRow(void* dst, const void* src, const unsigned char* table) override;
    void shearRows(void* dst, const void* const* rows, const int* rowIndex, const unsigned char* tables,
                   void* carry) override;
    void* allocate(int bytes) override;
    void release(void* block) override;

private:
    int widthBytes_;
};
