// How one pixel is stored: DataModelAttributes (the query interface and the shared
// enumerations), the generic DataModel every colour model derives from, and ImagePixel.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API DataModelAttributes {
public:
    enum DataModelType : int {
        Generic = 0,
        Rgb = 1,
        Palette = 2,
        Gray = 3,
        Bitonal = 4,
        Rgb5b = 5,
        Rgb10 = 6,
        Rgb16i = 7,
        Rgb16f = 8,
        Rgb32f = 9,
        Gray16i = 10,
        Gray16f = 11,
        Gray32f = 12,
        Gray32i = 13,
    };

    // Storage size of a pixel, as an index: 1, 8, 16, 32, 64 or 128 bits.
    enum BitsPerPixel : int {
        Bits1 = 0,
        Bits8 = 1,
        Bits16 = 2,
        Bits32 = 3,
        Bits64 = 4,
        Bits128 = 5,
    };

    enum PixelType : int {
        PixelGeneric1 = 0,
        PixelGeneric8 = 1,
        PixelGeneric16 = 2,
        PixelGeneric32 = 3,
        PixelGeneric64 = 4,
        PixelGeneric128 = 5,
        PixelBitonal = 6,
        PixelGray8 = 7,
        PixelPalette = 8,
        PixelRgba8Order1 = 9,
        PixelRgba8Order2 = 10,
        PixelGray16i = 11,
        PixelGray16f = 12,
        PixelGray32f = 13,
        PixelRgb5bOrder1 = 14,
        PixelRgb5bOrder2 = 15,
        PixelRgb10Order1 = 16,
        PixelRgb10Order2 = 17,
        PixelRgba16iOrder1 = 18,
        PixelRgba16iOrder2 = 19,
        PixelRgba16fOrder1 = 20,
        PixelRgba16fOrder2 = 21,
        PixelRgba32fOrder1 = 22,
        PixelRgba32fOrder2 = 23,
        PixelGray32i = 24,
    };

    enum DataType : int {
        NoData = 0,
        UnsignedInteger = 3,
        SignedInteger = 4,
        HalfFloat = 5,
        Float = 6,
        PackedBitFields = 7,
    };

    enum ChannelOrder : int {
        OrderNotApplicable = 0,
        OrderRGBA = 1,  // byte 0 of a 32-bit value is red
        OrderBGRA = 2,
    };

    enum BitFields : int {
        BitFieldsNotApplicable = 0,
        BitFields555 = 1,  // one-bit alpha in bit 15
        BitFields565 = 2,
    };

    virtual BitsPerPixel bitsPerPixel() const = 0;
    virtual int bitsUsedPerPixel() const = 0;
    virtual DataModelType dataModelType() const = 0;
    virtual PixelType pixelType() const = 0;
    virtual DataType dataType() const = 0;
    virtual BitFields bitFields() const = 0;
    virtual ChannelOrder channelOrder() const = 0;

protected:
    virtual ~DataModelAttributes() = default;
};

class IMGO_API DataModel : public DataModelAttributes {
public:
    enum TileSize : int {
        Tile64 = 0,
        Tile128 = 1,
        Tile256 = 2,
        Tile512 = 3,
        Tile1024 = 4,
        TileAuto = 5,      // let the image choose
        TileAutoAlt = 6,   // treated as 5
    };

    DataModel(DataType dataType, BitsPerPixel bitsPerPixel, int bitsUsed);

    BitsPerPixel bitsPerPixel() const override;
    int bitsUsedPerPixel() const override;
    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    DataType dataType() const override;
    BitFields bitFields() const override;
    ChannelOrder channelOrder() const override;
    ~DataModel() override;
    virtual DataModel* clone() const;
    virtual TileSize defaultTileSize() const;
    virtual bool isCompatibleTileSize(TileSize size) const;
    virtual bool isCompatibleDataSize(BitsPerPixel size) const;
    virtual bool operator==(const DataModel& other) const;
    virtual bool operator!=(const DataModel& other) const;

    // Bits of a BitsPerPixel index (1 to 128; unknown values give 8).
    static int bitsPerPixel(BitsPerPixel size);
    // Bytes of one stored row: always a multiple of 8 (unknown sizes give 0).
    static int bytesPerRow(int width, BitsPerPixel size);
    // Edge of a square tile; TileAuto and unknown values leave width and height as they are.
    static void tileSize(TileSize size, int& width, int& height);
    // The default tile size of a storage size.
    static TileSize defaultTileSizeFor(BitsPerPixel size);

protected:
    DataModel(DataModelType modelType, DataType dataType, BitsPerPixel bitsPerPixel);
    DataModel(DataModelType modelType, DataType dataType, BitsPerPixel bitsPerPixel, int bitsUsed);
    DataModel(const DataModel& other) = default;
    // Models are cloned, never default-built or assigned: both throw
    // IMGOException "Unsupported Constructor".
    DataModel();
    DataModel& operator=(const DataModel& other);

private:
    DataModelType modelType_;
    BitsPerPixel bitsPerPixelIndex_;
    DataType dataType_;
    int bitsPerPixelCount_;
    int bitsUsed_;
    TileSize defaultTileSize_;
};

// One pixel value of any type: the value sits little-endian in the leading bytes.
struct IMGO_API ImagePixel {
    using PixelType = DataModelAttributes::PixelType;

    explicit ImagePixel(PixelType type = DataModelAttributes::PixelGeneric8);

    bool operator==(const ImagePixel& other) const;
    bool operator!=(const ImagePixel& other) const { return !(*this == other); }

    // Zeroes the bytes the type uses (1 to 16) and returns the pixel.
    ImagePixel& setToZero();

    // Number of leading value bytes a pixel type uses (0 for unknown types).
    static int valueBytes(PixelType type);

    unsigned char value[16];
    PixelType pixelType;
};

}  // namespace Imgo
