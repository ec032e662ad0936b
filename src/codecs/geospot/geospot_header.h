// The ".hdr" text header of a band-interleaved raster and its companion files (colour
// table, world file, ".rep" rotation, ".prj" coordinate system), parsed into one object.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

namespace Imgo {
class FindFileInterface;
}
class GeospotFormatCodec;

class SpotHeader {
public:
    enum Layout : int {
        LineInterleaved = 0,   // "bil" and every other word
        PixelInterleaved = 1,  // "bip"
        BandSequential = 2,    // "bsq"
    };

    static constexpr std::uint32_t kMaxHeaderBytes = 20480;
    static constexpr std::uint32_t kMaxCompanionBytes = 1048576;

    // Parses the header file and its companions. Only a companion file that was found
    // readable and then cannot be opened raises (the stream's Imgo::IMGOException*).
    SpotHeader(const GeospotFormatCodec* codec, std::uint64_t dataFileSize, const Imgo::FileSpecifier& headerFile,
               Imgo::FindFileInterface* finder);
    SpotHeader(const SpotHeader&) = delete;
    SpotHeader& operator=(const SpotHeader&) = delete;
    ~SpotHeader();

    // 0 decodable, 1 recognised but not decodable, 2 not this format.
    int status() const { return status_; }
    std::uint32_t columns() const { return columns_; }
    std::uint32_t rows() const { return rows_; }
    std::uint32_t bits() const { return bits_; }
    std::uint32_t bands() const { return bands_; }
    double lowerLeftX() const { return lowerLeftX_; }
    double lowerLeftY() const { return lowerLeftY_; }
    double cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    double rotation() const { return rotation_; }  // radians
    int mapUnits() const { return mapUnits_; }
    std::uint32_t bandRowBytes() const { return bandRowBytes_; }
    std::uint32_t totalRowBytes() const { return totalRowBytes_; }
    std::uint32_t skipBytes() const { return skipBytes_; }
    std::uint32_t recordSkipBytes() const { return recordSkipBytes_; }
    std::uint32_t bandGapBytes() const { return bandGapBytes_; }
    int sampleCode() const { return sampleCode_; }
    // Bytes of one sample by sample code (0 for code 0).
    int sampleBytes() const;
    int bandOrder() const { return bandOrder_; }
    int paletteEntries() const { return paletteEntries_; }
    int lookupEntries() const { return lookupEntries_; }
    const std::string& layoutWord() const { return layoutWord_; }
    Layout layout() const { return layout_; }
    // 256 x (R, G, B).
    const unsigned char* palette() const { return palette_; }
    int projectionCode() const { return projection_; }
    int datumCode() const { return datum_; }
    bool zoneGiven() const { return zoneGiven_; }
    int zone() const { return zone_; }
    const Imgo::FileSpecifier& correlationFile() const { return correlationFile_; }

    // Key lookups over a NUL-terminated text (see the .cpp for the matching rules).
    static bool findInteger(const char* text, const char* key, int& value);
    static bool findDouble(const char* text, const char* key, double& value);
    static bool findWord(const char* text, const char* key, std::string& value);

    static int projectionCode(const std::string& word);
    static int datumCode(const std::string& word);

private:
    void parse(std::uint64_t dataFileSize, const Imgo::FileSpecifier& headerFile);
    bool rowLayoutFits() const;
    bool findInteger(const char* key, int& value) const { return findInteger(text_.c_str(), key, value); }
    bool findDouble(const char* key, double& value) const { return findDouble(text_.c_str(), key, value); }
    bool findWord(const char* key, std::string& value) const { return findWord(text_.c_str(), key, value); }
    bool findWordIn(const std::string& text, const char* key, std::string& value) const
    {
        return findWord(text.c_str(), key, value);
    }
    bool findDoubleIn(const std::string& text, const char* key, double& value) const
    {
        return findDouble(text.c_str(), key, value);
    }
    bool readPaletteFile(const Imgo::FileSpecifier& file);
    bool readWorldFile(const Imgo::FileSpecifier& file);
    bool readRotationFile(const Imgo::FileSpecifier& file);
    bool readProjectionFile(const Imgo::FileSpecifier& file);
    bool findCompanion(const wchar_t* extension, Imgo::FileSpecifier& found) const;

    const GeospotFormatCodec* codec_;
    Imgo::FindFileInterface* finder_;
    Imgo::FileSpecifier headerFile_;
    std::string text_;  // the header's text while parsing
    int status_ = 2;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    std::uint32_t bits_ = 8;
    std::uint32_t bands_ = 1;
    double lowerLeftX_ = 0;
    double lowerLeftY_ = 0;
    double cellWidth_ = 1.0;
    double cellHeight_ = 1.0;
    double rotation_ = 0;
    int mapUnits_ = 0;
    std::uint32_t bandRowBytes_ = 0;
    std::uint32_t totalRowBytes_ = 0;
    std::uint32_t skipBytes_ = 0;
    std::uint32_t recordSkipBytes_ = 0;
    std::uint32_t bandGapBytes_ = 0;
    int sampleCode_ = 0;
    int bandOrder_ = 1;
    int paletteEntries_ = 0;
    int lookupEntries_ = 0;
    std::string layoutWord_ = "bil";
    Layout layout_ = LineInterleaved;
    unsigned char palette_[256 * 3];
    int projection_ = 0;
    int datum_ = 0;
    bool zoneGiven_ = false;
    int zone_ = 0;
    Imgo::FileSpecifier correlationFile_;
};

// Reads a companion file whole into text (NUL-terminated by std::string). False when it
// cannot be opened (only when `quiet`; otherwise the stream's exception leaves), is larger
// than limit, or reads short.
bool readSpotTextFile(const Imgo::FileSpecifier& file, std::uint32_t limit, bool quiet, std::string& text);
