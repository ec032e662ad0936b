// Cell requestors: n x n neighbourhood readers over an image context, one class per
// pixel size. Windows inside the context's region read straight from its tile
// copies; windows at the edge go cell by cell through the context's bounds rules.
#pragma once

#include "image/data_model.h"
#include "image/image_context.h"

namespace Imgo {

class ThreadSafeContextImp;

class CellRequestorImp : public CellRequestor {
public:
    Size size() override { return Size(width_, height_); }
    int bufferSize() override { return width_ * height_ * cellBits_; }

protected:
    CellRequestorImp(ThreadSafeContextImp* context, int n, int cellBits)
        : context_(context), width_(n), height_(n), cellBits_(cellBits), odd_((n & 1) != 0)
    {
    }
    // The window's offsets run from low() to high() in both directions.
    int high() const { return height_ / 2; }
    int low() const { return odd_ ? -high() : 1 - high(); }

    ThreadSafeContextImp* context_;
    int width_;
    int height_;
    int cellBits_;
    bool odd_;
};

// One byte of 0 or 1 per cell, always through the context's get1.
class CellRequestorImp1 : public CellRequestorImp {
public:
    CellRequestorImp1(ThreadSafeContextImp* context, int n) : CellRequestorImp(context, n, 1) {}
    bool requestCells(const Offset& at, void* cells) override;
    int bufferSize() override { return width_ * height_; }
};

// Cells of Bytes bytes (1, 2, 4, 8 or 16).
template <int Bytes>
class CellRequestorImpBytes : public CellRequestorImp {
public:
    CellRequestorImpBytes(ThreadSafeContextImp* context, int n) : CellRequestorImp(context, n, Bytes * 8) {}
    bool requestCells(const Offset& at, void* cells) override;
};

using CellRequestorImp8 = CellRequestorImpBytes<1>;
using CellRequestorImp16 = CellRequestorImpBytes<2>;
using CellRequestorImp32 = CellRequestorImpBytes<4>;
using CellRequestorImp64 = CellRequestorImpBytes<8>;
using CellRequestorImp128 = CellRequestorImpBytes<16>;

// Null for n outside 2 to 10 or an unknown storage size.
CellRequestor* newCellRequestor(ThreadSafeContextImp* context, DataModelAttributes::BitsPerPixel size, int n);

}  // namespace Imgo
