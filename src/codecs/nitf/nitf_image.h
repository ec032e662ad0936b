// The subheader of one NITF image segment: size, pixel type and representation, bands
// and their lookup tables, blocking and the offset of every block of every band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/data_stream.h"

class NITFFileHeader;

class NITFBandInfo {
public:
    NITFBandInfo();
    virtual ~NITFBandInfo();

    std::string irepBand;
    std::string subCategory;
    int luts = 0;
    int lutEntries = 0;
    std::uint64_t lutOffset = 0;
    std::vector<unsigned char> lut;  // 768 bytes: three tables of 256
};

class NITFImageHeader {
public:
    static constexpr std::uint64_t kMissing = ~std::uint64_t(0);
    // Most block table entries a subheader may ask for.
    static constexpr std::uint64_t kMaxBlocks = std::uint64_t(1) << 22;

    NITFImageHeader(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream, int segmentIndex);
    NITFImageHeader(const NITFImageHeader&) = delete;
    NITFImageHeader& operator=(const NITFImageHeader&) = delete;
    virtual ~NITFImageHeader();

    bool isSupported() const;
    bool isComposite() const;
    bool isJ2K() const;
    // (band x NBPC + block row) x NBPR + block column; kMissing when out of range.
    std::uint64_t blockOffset(int band, int blockRow, int blockColumn) const;

    bool valid = false;
    int segmentIndex = -1;
    std::vector<unsigned char> buffer;
    int red = -1, green = -1, blue = -1, luma = -1, chromaBlue = -1, chromaRed = -1;
    int rows = 0, columns = 0;
    int bitsPerPixel = 0, bandCount = 0;
    std::vector<NITFBandInfo> bands;
    int imode = 1;  // S 0, B 1, P 2, R 3
    char imodeChar = 'B';
    int blocksPerRow = 0, blocksPerColumn = 0, pixelsPerBlockH = 0, pixelsPerBlockV = 0;
    int pvtype = 0;   // INT 0, B 1, SI 2, R 3, C 4
    int irep = 0;     // MONO 0, RGB 1, RGB/LUT 2, MULTI 3, NODISPLY 4, NVECTOR 5, POLAR 6, VPH 7, YCbCr601 8
    std::string irepText;
    int icat = 0;
    int actualBitsPerPixel = 0;
    int icords = 0;   // none 0, U 1, G 2, C 3, N 4, S 5, D 6
    bool hasIgeolo = false;
    std::string igeolo;
    int commentCount = 0;
    std::string comments;
    std::string ic;
    std::string comrat;
    int padBits = 0;
    unsigned char padValue[8] = {};
    int displayLevel = 1, attachmentLevel = 0, locationRow = 0, locationColumn = 0;
    double magnification = 1.0;
    std::int64_t userTreLength = 0;
    int userOverflow = 0;
    const unsigned char* userTres = nullptr;
    std::int64_t extendedTreLength = 0;
    int extendedOverflow = 0;
    const unsigned char* extendedTres = nullptr;
    // Bytes, or bits when NBPP is not a multiple of 8.
    std::int64_t wordSize = 0, pixelOffset = 0, lineOffset = 0, blockOffsetStep = 0, bandOffset = 0;
    bool bitUnits = false;
    std::vector<std::uint64_t> blockOffsets;
    char** fields = nullptr;

private:
    bool parse(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream);
    bool layBlocks(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream,
                   std::uint64_t start, std::int64_t dataLength);
    bool readMaskTable(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream,
                       std::uint64_t start);
    void scanJpegBlocks(Imgo::SeekableDataStreamInterface& stream, std::uint64_t start, std::int64_t dataLength);
};
