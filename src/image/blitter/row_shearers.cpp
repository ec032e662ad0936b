// The 8-bit and 32-bit row shearers: each output pixel is p - T[p] + the part its right
// neighbour (or, for vertical shears, the row above) passed on, T[v] being v x the fraction.
#include "image/blitter/row_shearers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/blitter/blit_kernels.h"

namespace {

using Imgo::Blit::Byte;
using Imgo::Blit::load;
using Imgo::Blit::store;

// The pixel with each of its four bytes replaced by its table entry.
inline std::uint32_t weighted(std::uint32_t p, const Byte* table)
{
    Byte b[4];
    std::memcpy(b, &p, 4);
    b[0] = table[b[0]];
    b[1] = table[b[1]];
    b[2] = table[b[2]];
    b[3] = table[b[3]];
    std::uint32_t t;
    std::memcpy(&t, b, 4);
    return t;
}

void* heapBlock(int bytes)
{
    if (bytes < 0)
        return nullptr;
    return new unsigned char[bytes > 0 ? bytes : 1]();
}

}  // namespace

void EightBitRowShearer::shearRow(void* dst, const void* src, const unsigned char* table)
{
    // Right to left, reading each source pixel before its output is written, so dst may
    // be the source itself or the source shifted right.
    const Byte* in = static_cast<const Byte*>(src);
    Byte* out = static_cast<Byte*>(dst);
    unsigned carry = 0;
    for (int i = width_ - 1; i >= 0; --i) {
        const unsigned p = in[i];
        const unsigned t = table[p];
        out[i] = Byte(p - t + carry);
        carry = t;
    }
}

void EightBitRowShearer::shearRows(void* dst, const void* const* rows, const int* rowIndex,
                                   const unsigned char* tables, void* carry)
{
    Byte* out = static_cast<Byte*>(dst);
    Byte* carried = static_cast<Byte*>(carry);
    for (int x = 0; x < width_; ++x) {
        const unsigned p = static_cast<const Byte*>(rows[rowIndex[x]])[x];
        const unsigned t = tables[std::size_t(x) * 256 + p];
        out[x] = Byte(p - t + carried[x]);
        carried[x] = Byte(t);
    }
}

void* EightBitRowShearer::allocate(int bytes)
{
    if (bytes >= 0 && bytes <= kWorkAreaBytes && width_ <= kWorkAreaBytes && !workAreaLent_) {
        workAreaLent_ = true;
        std::memset(workArea_, 0, sizeof workArea_);
        return workArea_;
    }
    return heapBlock(bytes);
}

void EightBitRowShearer::release(void* block)
{
    if (block == workArea_)
        workAreaLent_ = false;
    else
        delete[] static_cast<unsigned char*>(block);
}

void ThirtyTwoBitRowShearer::shearRow(void* dst, const void* src, const unsigned char* table)
{
    const Byte* in = static_cast<const Byte*>(src);
    Byte* out = static_cast<Byte*>(dst);
    std::uint32_t carry = 0;
    for (int i = widthBytes_ / 4 - 1; i >= 0; --i) {
        const std::uint32_t p = load<std::uint32_t>(in + std::size_t(i) * 4);
        const std::uint32_t t = weighted(p, table);
        store(out + std::size_t(i) * 4, std::uint32_t(p - t + carry));
        carry = t;
    }
}

void ThirtyTwoBitRowShearer::shearRows(void* dst, const void* const* rows, const int* rowIndex,
                                       const unsigned char* tables, void* carry)
{
    Byte* out = static_cast<Byte*>(dst);
    Byte* carried = static_cast<Byte*>(carry);
    const int pixels = widthBytes_ / 4;
    for (int x = 0; x < pixels; ++x) {
        const std::size_t at = std::size_t(x) * 4;
        const std::uint32_t p = load<std::uint32_t>(static_cast<const Byte*>(rows[rowIndex[x]]) + at);
        const std::uint32_t t = weighted(p, tables + std::size_t(x) * 256);
        store(out + at, std::uint32_t(p - t + load<std::uint32_t>(carried + at)));
        store(carried + at, t);
    }
}

void* ThirtyTwoBitRowShearer::allocate(int bytes) { return heapBlock(bytes); }

void ThirtyTwoBitRowShearer::release(void* block) { delete[] static_cast<unsigned char*>(block); }
