// The TIFF format layer over libtiff: header recognition, the directory test, the
// description of one frame derived from a directory's tags, and the row and tile
// decoding that the codec's frames and iterators hand out. Knows no toolkit object;
// the codec (tiff_codec.h) adapts it.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// libtiff's message handlers replaced, once per process, by ones that print nothing:
// failures are seen only in libtiff's return values.
void tiffSilenceHandlers();

struct TiffCloser {
    void operator()(TIFF* tif) const
    {
        if (tif != nullptr)
            TIFFClose(tif);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A file opened by libtiff from its system name, or null.
TiffHandle tiffOpenFile(const std::string& fileName, const char* mode);

// The 8-byte header: 0 classic TIFF, 1 BigTIFF, 2 anything else.
enum TiffHeaderKind { TiffClassic = 0, TiffBig = 1, TiffNotTiff = 2 };
TiffHeaderKind tiffHeaderKind(const unsigned char* header, int length);

// Directories looked at in one file (bounded, so that a file with a huge chain of
// directories cannot hold the caller for long).
inline constexpr int kTiffMaxDirectories = 4096;

// Whether the description of the directory the handle is on opens with the band list
// of a QBTiff file.
bool tiffHasBandListDescription(TIFF* tif);

// The frames a directory yields (0 when this codec cannot read it). Strict mode also
// refuses reduced-resolution images; otherCodec is set for QBTiff's band-list files.
int tiffDirectoryFrames(TIFF* tif, int index, bool strict, bool lzwRead, bool& otherCodec);
// The same for the directory the handle is on.
int tiffCurrentDirectoryFrames(TIFF* tif, bool strict, bool lzwRead, bool& otherCodec);
// Calls visit(index) with the handle on each directory in turn (at most
// kTiffMaxDirectories) until it answers false.
void tiffEachDirectory(TIFF* tif, const std::function<bool(int)>& visit);

// Delivered layout of a frame's rows (also of readTile's tile rows).
enum class TiffRowKind {
    None,       // no iterator serves the frame
    Bits1,      // 1-bit rows, 1 = black
    Bits8,      // one byte per pixel (band sample), inverted for min-is-white
    Packed8,    // 2- or 4-bit samples expanded to bytes
    Packed16,   // other bit counts up to 16 unpacked into 16-bit samples
    Sample16,   // 16-bit band sample per pixel
    Sample32,   // 32-bit band sample per pixel
    Rgba8,      // 4 bytes per pixel from 3 or more 8-bit samples
    Rgba16,     // four 16-bit values per pixel
    Rgba32f,    // four floats per pixel
    RgbaImage,  // libtiff's RGBA readers (separated and YCbCr without JPEG)
};

// One frame of a directory: the values the frame reports and what its decoding needs.
struct TiffFrameInfo {
    int directory = 0;
    int band = 0;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t sampleFormat = 1;
    std::uint16_t photometric = 0;
    std::uint16_t planar = 1;
    std::uint16_t compression = 1;
    std::vector<std::uint16_t> extraSamples;
    int colourSamples = 1;  // samples per pixel minus extra samples
    int alphaKind = 3;      // 3 none, 1 associated, 2 unassociated, 0 unspecified
    int alphaSample = -1;   // index of the alpha sample in a pixel, or -1

    int modelType = 0;      // Imgo::DataModelAttributes::DataModelType values
    int bitsPerPixel = 1;   // BitsPerPixel index
    int bitsUsed = 8;
    int dataType = 0;       // DataType values (1 and 2 for gray 16-bit frames)
    bool minIsWhite = false;
    bool bigStrips = false;
    bool jpegAsRgb = false; // YCbCr JPEG decoded to RGB by libtiff

    bool tiled = false;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    std::uint32_t tilesAcross = 0;
    std::uint32_t tilesDown = 0;
    std::uint64_t tileBytes = 0;
    std::uint32_t rowsPerStrip = 0;  // clamped to 1 ... rows
    std::uint64_t stripBytes = 0;    // delivered row bytes x rows per strip, 64-bit

    int paletteEntries = 0;
    const std::uint16_t* red = nullptr;  // libtiff's colour map, valid while the handle
    const std::uint16_t* green = nullptr;// stays on the directory
    const std::uint16_t* blue = nullptr;
    int orientationTag = 1;
    bool bitonalColours = false;     // a 1-bit palette: its two colours, a clear bit's first
    unsigned char bitonalRgb[6] = {};

    TiffRowKind rowKind = TiffRowKind::None;
    std::uint64_t outputRowBytes = 0;    // of a whole row
    bool ownFile = false;   // the handle reads a file of its own (not a caller's stream)
};

// Reads the directory's tags into info (the handle is left on the directory). False
// when the frame cannot be read: the directory does not exist, or its tags describe
// nothing this layer can deliver safely.
bool tiffReadFrameInfo(TIFF* tif, int directory, int band, TiffFrameInfo& info);

// The two colours of the 1-bit palette directory the handle is on, red, green and blue
// bytes, in the order the delivered bits mean them: colour 0 is that of a clear bit. A
// colour map whose entry 0 is black is delivered inverted (a set bit black, as bitonal
// rows without colours are), so its two entries come swapped; inverted tells which.
// False when the directory has no colour map.
bool tiffBitonalColours(TIFF* tif, unsigned char rgb[6], bool& inverted);

// Bytes of a delivered row of width pixels for the frame's bits-per-pixel class.
std::uint64_t tiffDeliveredRowBytes(const TiffFrameInfo& info, std::uint64_t width);

// Converts count pixels of one decoded contiguous scanline (samples interleaved, as
// libtiff decodes them) into the frame's delivered layout.
void tiffConvertRow(const TiffFrameInfo& info, const unsigned char* scanline, std::uint32_t count,
                    unsigned char* out);

// Decodes the frame's rows in order (strips, tiles, planes, or scanlines for strips
// too big to hold), each as one contiguous scanline. Buffers are capped by cap bytes.
class TiffRowDecoder {
public:
    TiffRowDecoder(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap);
    // False when the buffers would pass the cap or cannot be made.
    bool prepare();
    // The scanline of row (rows asked in ascending order), or null when libtiff fails.
    const unsigned char* row(std::uint32_t row);
    // Row r (ascending) converted into the delivered layout at out (a whole row); false
    // when libtiff fails.
    bool convertRow(std::uint32_t row, unsigned char* out);
    // Pixels first ... first + count - 1 of row r (rows in any order) converted to the
    // delivered layout at out, the first pixel first (1-bit rows shifted to start at
    // the byte's high bit); for the layouts of whole bytes per pixel and 1-bit rows.
    bool convertRegion(std::uint32_t row, std::uint32_t first, std::uint32_t count, unsigned char* out);
    // For RgbaImage frames: the delivered RGBA row, or null.
    std::uint64_t scanlineBytes() const { return scanlineBytes_; }

private:
    bool loadStrip(std::uint32_t strip);
    bool loadTileRow(std::uint32_t tileRow);
    bool loadRgbaBlock(std::uint32_t row);
    bool rgbaRowsStored(std::uint32_t row, std::uint32_t rows) const;

    TIFF* tif_;
    const TiffFrameInfo& info_;
    std::uint64_t cap_;
    std::uint64_t scanlineBytes_ = 0;
    bool scanlineMode_ = false;
    std::vector<unsigned char> block_;      // strip(s), a row of tiles, or RGBA rows
    std::vector<unsigned char> scanline_;   // assembled row
    std::uint32_t blockFirst_ = 0;          // first image row held in block_
    std::uint32_t blockRows_ = 0;           // rows held (0: nothing)
    std::uint64_t planeBytes_ = 0;          // bytes of one plane's part of block_
    std::uint64_t tileRowBytes_ = 0;        // bytes of one row of one tile (one plane)
    TIFFRGBAImage rgba_{};
    bool rgbaBegun_ = false;
    // Uncompressed strips of a file whose stored bytes are the scanlines: rows are read
    // in place from a read-only mapping of the file (null when not mapped).
    bool sliceable_ = false;  // tile rows convert slice by slice into the output
    const unsigned char* mapped_ = nullptr;
    std::uint64_t mappedBytes_ = 0;
    void mapFile();
    const unsigned char* mappedRow(std::uint32_t row) const;

public:
    ~TiffRowDecoder();
    TiffRowDecoder(const TiffRowDecoder&) = delete;
    TiffRowDecoder& operator=(const TiffRowDecoder&) = delete;
};

// One stored tile in the delivered layout (rows top-down, tileWidth x tileLength
// pixels); false (buffer zeroed) on failure.
bool tiffReadTile(TIFF* tif, const TiffFrameInfo& info, std::uint32_t tileRow, std::uint32_t tileColumn,
                  unsigned char* buffer, std::uint64_t cap);

// Whether stored strip or tile `index` has an entry libtiff can read from: a non-zero
// offset and byte count lying inside the file. libtiff leaves the entries a short
// StripOffsets or TileOffsets array lacks at 0, so such a strip would decode the file's
// header as pixels.
bool tiffStrileStored(TIFF* tif, std::uint32_t index);

// The private-tag name's number, or 0 when the name is not one.
int tiffPrivateTagNumber(const char* name, std::size_t length);
