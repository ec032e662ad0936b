// The generic data model, its size tables and ImagePixel.
#include "image/data_model.h"

#include <climits>
#include <cstring>

#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

namespace Imgo {

namespace {

// Both ends are included. The comparison in isCompatibleTileSize relies on the TileSize values
// growing with the tile edge.
struct TileRange {
    DataModel::TileSize first;
    DataModel::TileSize last;
};

// Compatible tile sizes per storage size (1, 8, 16, 32, 64, 128 bits).
constexpr TileRange kCompatibleTiles[6] = {
    {DataModel::Tile512, DataModel::Tile1024}, {DataModel::Tile128, DataModel::Tile1024},
    {DataModel::Tile128, DataModel::Tile512},  {DataModel::Tile64, DataModel::Tile1024},
    {DataModel::Tile64, DataModel::Tile256},   {DataModel::Tile64, DataModel::Tile128},
};

// Indexed by BitsPerPixel like the table above, so both must keep six entries in enum order;
// Bits64 (4), for example, gives Tile128.
constexpr DataModel::TileSize kDefaultTiles[6] = {
    DataModel::Tile512, DataModel::Tile256, DataModel::Tile256,
    DataModel::Tile256, DataModel::Tile128, DataModel::Tile64,
};

// Guards the six-entry tables: a value cast from a plain integer must pass here before it is used
// as an index.
bool isKnownSize(int size) { return size >= 0 && size <= 5; }

[[noreturn]] void throwUnsupportedConstructor()
{
    throw new IMGOException(AsciiStringBuffer("Unsupported Constructor"));
}

}  // namespace

DataModel::DataModel(DataType dataType, BitsPerPixel bitsPerPixel, int bitsUsed)
    : DataModel(Generic, dataType, bitsPerPixel, bitsUsed) {}

// Without an explicit count the pixel uses all its storage bits, so Bits32 gives 32 bits used.
DataModel::DataModel(DataModelType modelType, DataType dataType, BitsPerPixel bitsPerPixel)
    : DataModel(modelType, dataType, bitsPerPixel, DataModel::bitsPerPixel(bitsPerPixel)) {}

DataModel::DataModel(DataModelType modelType, DataType dataType, BitsPerPixel bitsPerPixel, int bitsUsed)
    : modelType_(modelType),
      bitsPerPixelIndex_(bitsPerPixel),
      dataType_(dataType),
      bitsPerPixelCount_(DataModel::bitsPerPixel(bitsPerPixel)),
      bitsUsed_(bitsUsed),
      defaultTileSize_(defaultTileSizeFor(bitsPerPixel)) {}

// The const-free members still get plain values first; the body then throws, so no default-built
// model ever reaches a caller.
DataModel::DataModel()
    : modelType_(Generic), bitsPerPixelIndex_(Bits8), dataType_(NoData), bitsPerPixelCount_(8), bitsUsed_(8),
      defaultTileSize_(Tile256)
{
    throwUnsupportedConstructor();
}

DataModel& DataModel::operator=(const DataModel&)
{
    throwUnsupportedConstructor();
}

DataModel::~DataModel() = default;

DataModelAttributes::BitsPerPixel DataModel::bitsPerPixel() const { return bitsPerPixelIndex_; }
int DataModel::bitsUsedPerPixel() const { return bitsUsed_; }
DataModelAttributes::DataModelType DataModel::dataModelType() const { return modelType_; }

DataModelAttributes::PixelType DataModel::pixelType() const
{
    // Valid because the six generic pixel types carry the same numbers, 0 to 5, as the storage
    // sizes. Reordering either enum would break the cast.
    return static_cast<PixelType>(bitsPerPixelIndex_);
}

DataModelAttributes::DataType DataModel::dataType() const { return dataType_; }
DataModelAttributes::BitFields DataModel::bitFields() const { return BitFieldsNotApplicable; }
DataModelAttributes::ChannelOrder DataModel::channelOrder() const { return OrderNotApplicable; }

DataModel* DataModel::clone() const
{
    // The caller owns the result. The default tile size is not passed on but worked out again from
    // the storage size, which gives the same value.
    return new DataModel(modelType_, dataType_, bitsPerPixelIndex_, bitsUsed_);
}

DataModel::TileSize DataModel::defaultTileSize() const { return defaultTileSize_; }

bool DataModel::isCompatibleTileSize(TileSize size) const
{
    // The size limits also turn away TileAuto and TileAutoAlt, which name no real edge. The
    // storage check has to come before the table is indexed.
    if (!isKnownSize(bitsPerPixelIndex_) || size < Tile64 || size > Tile1024)
        return false;
    const TileRange& range = kCompatibleTiles[bitsPerPixelIndex_];
    // For 16-bit pixels the range is Tile128 to Tile512, so Tile1024 is refused although 8-bit
    // pixels accept it.
    return size >= range.first && size <= range.last;
}

bool DataModel::isCompatibleDataSize(BitsPerPixel size) const { return size == bitsPerPixelIndex_; }

bool DataModel::operator==(const DataModel& other) const
{
    // The other model is asked through its virtual getters, so its overrides count. The data type
    // takes no part: two models that differ only there compare equal.
    return modelType_ == other.dataModelType() && bitsPerPixelIndex_ == other.bitsPerPixel() &&
           bitsUsed_ == other.bitsUsedPerPixel();
}

bool DataModel::operator!=(const DataModel& other) const { return !(*this == other); }

int DataModel::bitsPerPixel(BitsPerPixel size)
{
    static constexpr int kBits[6] = {1, 8, 16, 32, 64, 128};
    return isKnownSize(size) ? kBits[size] : 8;
}

int DataModel::bytesPerRow(int width, BitsPerPixel size)
{
    if (width <= 0 || !isKnownSize(size))
        return 0;
    // Computed in 64 bits because 16 bytes per pixel would overflow an int from a width of
    // 134217728 on.
    const long long w = width;
    long long bytes = 0;
    switch (size) {
    case Bits1: bytes = (w + 7) / 8; break;
    case Bits8: bytes = w; break;
    case Bits16: bytes = 2 * w; break;
    case Bits32: bytes = 4 * w; break;
    case Bits64: bytes = 8 * w; break;
    case Bits128: bytes = 16 * w; break;
    }
    // Rounds up to the next multiple of 8: three 32-bit pixels take 12 bytes and give 16, and 65
    // one-bit pixels take 9 bytes and also give 16.
    bytes = (bytes + 7) & ~7LL;
    // No row of a real image comes near this; clamp rather than wrap.
    if (bytes > (INT_MAX & ~7))
        bytes = INT_MAX & ~7;
    return static_cast<int>(bytes);
}

void DataModel::tileSize(TileSize size, int& width, int& height)
{
    if (size < Tile64 || size > Tile1024)
        return;
    // The enum value is the power of two above 64: Tile256 is 2, and 64 << 2 is 256.
    width = height = 64 << size;
}

DataModel::TileSize DataModel::defaultTileSizeFor(BitsPerPixel size)
{
    // An unknown storage size is recorded as 8 bits, so it gets the 8-bit default.
    return isKnownSize(size) ? kDefaultTiles[size] : Tile256;
}

// ---- ImagePixel ----

ImagePixel::ImagePixel(PixelType type) : value{}, pixelType(type) {}

bool ImagePixel::operator==(const ImagePixel& other) const
{
    // All 16 bytes are compared, including those past the width of the type. The constructor
    // starts them all at zero, so code that fills in a value should leave the unused ones alone.
    return pixelType == other.pixelType && std::memcmp(value, other.value, sizeof value) == 0;
}

int ImagePixel::valueBytes(PixelType type)
{
    // Indexed by PixelType, so the order must follow the enum: PixelRgba16iOrder1 is 18 and gives
    // 8 bytes. A new pixel type needs a new entry and a higher limit below.
    static constexpr unsigned char kWidth[25] = {1, 1, 2, 4, 8, 16, 1, 1, 1, 4, 4, 2, 2,
                                                 4, 2, 2, 4, 4, 8, 8, 8, 8, 16, 16, 4};
    return (type >= 0 && type <= 24) ? kWidth[type] : 0;
}

ImagePixel& ImagePixel::setToZero()
{
    // Only the leading bytes the type uses are cleared; for an unknown type the length is 0 and
    // nothing changes.
    std::memset(value, 0, static_cast<size_t>(valueBytes(pixelType)));
    return *this;
}

}  // namespace Imgo
