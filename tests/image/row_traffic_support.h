// Helpers of the row-traffic tests: pixel access in stored rows of any depth, a
// reference image written pixel by pixel, the orientation mapping of providers onto
// image regions, and readers that pull a provider into memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/orientation.h"
#include "image/row_provider.h"
#include "runtime/job_manager.h"
#include "runtime/session.h"
#include "runtime/size_offset.h"

namespace ImgoTest {

inline std::uint64_t mixBits(std::uint64_t v)
{
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

inline int bitCount(Imgo::DataModelAttributes::BitsPerPixel bits) { return Imgo::DataModel::bitsPerPixel(bits); }

inline std::uint64_t pixelMask(int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

inline std::uint64_t getPixel(const unsigned char* row, int x, int bits)
{
    if (bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    std::uint64_t v = 0;
    std::memcpy(&v, row + std::size_t(x) * std::size_t(bits / 8), std::size_t(bits / 8));
    return v;
}

inline void setPixel(unsigned char* row, int x, int bits, std::uint64_t v)
{
    if (bits == 1) {
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (x & 7));
        if ((v & 1) != 0)
            row[x >> 3] |= mask;
        else
            row[x >> 3] &= static_cast<unsigned char>(~mask);
        return;
    }
    std::memcpy(row + std::size_t(x) * std::size_t(bits / 8), &v, std::size_t(bits / 8));
}

// Pixels of a whole image kept as stored rows.
class Raster {
public:
    Raster(Imgo::Size size, int bits, std::uint64_t fill = 0) : size_(size), bits_(bits)
    {
        rowBytes_ = std::size_t((static_cast<long long>(size.width) * bits + 63) / 64 * 8);
        bytes_.assign(rowBytes_ * std::size_t(size.height), 0);
        if (fill != 0)
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    set(x, y, fill);
    }
    std::uint64_t at(int x, int y) const { return getPixel(row(y), x, bits_); }
    void set(int x, int y, std::uint64_t v) { setPixel(row(y), x, bits_, v & pixelMask(bits_)); }
    unsigned char* row(int y) { return bytes_.data() + std::size_t(y) * rowBytes_; }
    const unsigned char* row(int y) const { return bytes_.data() + std::size_t(y) * rowBytes_; }
    const Imgo::Size& size() const { return size_; }
    int bits() const { return bits_; }

private:
    Imgo::Size size_;
    int bits_;
    std::size_t rowBytes_ = 0;
    std::vector<unsigned char> bytes_;
};

// The image pixel that output row i, pixel j of a region (x, y, w, h) read in an
// orientation shows, written out from the orientation's definition.
inline Imgo::Offset orientedPixel(Imgo::Orientation o, const Imgo::Offset& at, const Imgo::Size& region, int i, int j)
{
    const int x = at.x, y = at.y, w = region.width, h = region.height;
    switch (int(o)) {
    case 0: return Imgo::Offset(x + j, y + i);
    case 1: return Imgo::Offset(x + w - 1 - j, y + i);
    case 2: return Imgo::Offset(x + j, y + h - 1 - i);
    case 3: return Imgo::Offset(x + w - 1 - j, y + h - 1 - i);
    case 4: return Imgo::Offset(x + i, y + j);
    case 5: return Imgo::Offset(x + w - 1 - i, y + j);
    case 6: return Imgo::Offset(x + i, y + h - 1 - j);
    default: return Imgo::Offset(x + w - 1 - i, y + h - 1 - j);
    }
}

// The provider size that covers a region in an orientation.
inline Imgo::Size providerSizeFor(Imgo::Orientation o, const Imgo::Size& region)
{
    return int(o) < 4 ? region : Imgo::Size(region.height, region.width);
}

// First pixel at which a row differs from the expected one, or -1.
inline int firstDifference(const unsigned char* expected, const unsigned char* actual, int width, int bits)
{
    for (int x = 0; x < width; ++x)
        if (getPixel(expected, x, bits) != getPixel(actual, x, bits))
            return x;
    return -1;
}

// Pulls every row of a provider into a raster of its size; the provider is deleted.
inline Raster drain(Imgo::RowProviderInterface* provider, int bits)
{
    std::unique_ptr<Imgo::RowProviderInterface> owned(provider);
    Raster out(provider->size(), bits);
    Imgo::DataBuffer row(provider->bytesPerRow());
    for (int y = 0; y < out.size().height && provider->rowsRemaining() > 0; ++y) {
        provider->getNextRow(row);
        std::memcpy(out.row(y), row.data(), std::size_t(provider->bytesPerRow()));
    }
    return out;
}

// The position of the first pixel where two rasters differ, as text; empty when equal.
inline std::string rasterDifference(const Raster& expected, const Raster& actual)
{
    if (!(expected.size() == actual.size()))
        return "sizes differ";
    for (int y = 0; y < expected.size().height; ++y) {
        const int x = firstDifference(expected.row(y), actual.row(y), expected.size().width, expected.bits());
        if (x >= 0)
            return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                   std::to_string(expected.at(x, y)) + ", got " + std::to_string(actual.at(x, y));
    }
    return {};
}

// A job that holds one 16 KB page of the read-ahead budget while it lives. With a
// budget of 32 KB this leaves room for one more page: a job that wants a band of three
// or more 16 KB tiles is granted one page, and one of 32 KB tiles two pages outside the
// budget, so bands are read and written chunk by chunk.
class BudgetHolder : public Imgo::Job {
public:
    BudgetHolder()
    {
        Imgo::IMGOSession::instance()->setReadAheadMemory(32);
        manager_ = Imgo::IMGOSession::instance()->jobManager();
        manager_->addJob(this);
        reserveJobMemory();
    }
    ~BudgetHolder() override
    {
        releaseJobMemory();
        manager_->removeJob(this);
    }
    int pageBytes() override { return 16384; }
    std::pair<int, int> readAheadShape() override { return {1, 1}; }
    bool isReversed() override { return false; }
    int position(int& current, int& total) override
    {
        current = 0;
        total = 1;
        return 1;
    }

private:
    Imgo::JobManager* manager_;
};

}  // namespace ImgoTest
