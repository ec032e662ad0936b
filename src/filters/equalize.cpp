// Equalize: the cumulative table once at construction, then one table pass per row.
#include "filters/equalize.h"

#include <algorithm>

#include "filters/color_adjust_kernels.h"
#include "filters/filter_support.h"

namespace InternalFilters {

namespace {

using DMA = Imgo::DataModelAttributes;

// The table starts as the identity, so each early return leaves a usable mapping that changes
// nothing.
void buildTable(int n, const unsigned int* histogram, unsigned char* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    if (histogram == nullptr || n <= 0)
        return;
    const int used = std::min(n, 256);
    // 64 bits wide, because the sum of up to 256 counters can exceed what one unsigned int holds.
    unsigned long long total = 0;
    for (int i = 0; i < used; ++i)
        total += histogram[i];
    if (total == 0)
        return;
    // c is the running share of the pixels. Counts 1, 1, 2 with n = 3 give shares 0.25, 0.5 and
    // 1.0, hence entries 63, 127 and 255; the entries from 3 on are then set to 255.
    double c = 0.0;
    for (int i = 0; i < used; ++i) {
        c += static_cast<double>(histogram[i]) / static_cast<double>(total);
        table[i] = FilterSupport::clampToByte(FilterSupport::truncToInt64(c * 255.0));
    }
    // Every count lies at or below the last entry given.
    for (int i = used; i < 256; ++i)
        table[i] = 255;
}

// Picks a table for each of the bytes 0 to 2; Red gives the histogram's table for byte 0 and the
// identity for the other two. False means an unknown channel, and the callers then leave the
// pixels alone.
bool channelTables(Equalize::Channel channel, const unsigned char* table, const unsigned char* identity,
                   const unsigned char** tables)
{
    tables[0] = tables[1] = tables[2] = identity;
    if (channel == Equalize::All)
        tables[0] = tables[1] = tables[2] = table;
    else if (channel >= Equalize::Red && channel <= Equalize::Blue)
        tables[channel] = table;
    else
        return false;
    return true;
}

struct Identity {
    unsigned char t[256];
    Identity()
    {
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i);
    }
};

const unsigned char* identityTable()
{
    // Built on the first call and kept until the program ends, so the pointer handed out stays
    // valid.
    static const Identity identity;
    return identity.t;
}

}  // namespace

// in_ is set only after the input is connected. A null in_ therefore marks the invalid filter, and
// getNextRow and convertColor test for it.
Equalize::Equalize(Imgo::RowProviderInterface* input, Channel channel, int n, unsigned int* histogram)
    : channel_(channel)
{
    buildTable(n, histogram, table_);
    if (input == nullptr)
        return;
    const Imgo::DataModel& model = input->dataModel();
    const bool gray = model.dataModelType() == DMA::Gray;
    if (!gray && !FilterSupport::hasFourByteRgbPixels(model))
        return;
    inputType_ = model.dataModelType();
    if (!connectInput(input))
        return;
    in_ = input;
    const Imgo::Size size = in_->size();
    init(size);
    width_ = std::max(size.width, 0);
    height_ = std::max(size.height, 0);
    remaining_ = height_;
}

Equalize::~Equalize() = default;

int Equalize::rowsRemaining()
{
    return remaining_;
}

void Equalize::getNextRow(Imgo::DataBuffer& row)
{
    if (in_ == nullptr || !FilterSupport::pullRow(*in_, row, remaining_))
        return;
    const auto& kernels = ColorAdjustKernels::activeKernels();
    // Gray rows go through the table whatever channel_ says, as they have a single value per
    // pixel.
    if (inputType_ == DMA::Gray) {
        kernels.lookupGray(row.data(), width_, table_);
        return;
    }
    const unsigned char* tables[3];
    if (channelTables(channel_, table_, identityTable(), tables))
        kernels.lookupFourByte(row.data(), width_, tables);
}

void Equalize::convertColor(Imgo::ImagePixel& pixel) const
{
    // The base class goes first and the table is applied to its result. For colours value[3] is
    // not mapped.
    ImageFilter::convertColor(pixel);
    if (in_ == nullptr)
        return;
    if (inputType_ == DMA::Gray) {
        pixel.value[0] = table_[pixel.value[0]];
        return;
    }
    const unsigned char* tables[3];
    if (channelTables(channel_, table_, identityTable(), tables))
        for (int i = 0; i < 3; ++i)
            pixel.value[i] = tables[i][pixel.value[i]];
}

void Equalize::equalizePalette(Channel channel, int n, unsigned int* histogram, int count, Imgo::RgbColor* palette)
{
    if (palette == nullptr || count <= 0)
        return;
    unsigned char table[256];
    buildTable(n, histogram, table);
    const unsigned char* tables[3];
    // The palette is changed in place, its colours treated as a row of four-byte pixels. count is
    // the number of colours, while n is the length of the histogram.
    if (channelTables(channel, table, identityTable(), tables))
        ColorAdjustKernels::activeKernels().lookupFourByte(reinterpret_cast<unsigned char*>(palette), count, tables);
}

}  // namespace InternalFilters
