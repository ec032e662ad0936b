// Arc/Info binary grid coverages: the folder of ".adf" files (header, bounds,
// statistics, tile index, projection, colour sources), recognition, and the tile
// decoder that fills one row of tiles at a time. Knows no frames or properties.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/format_stream_io.h"
#include "runtime/file_specifier.h"

// Whether the coverage that the path names (a folder or one of its ".adf" files) has
// the five required files with their magic numbers and lengths. Never throws.
bool isBinaryGridCoverage(const Imgo::FileSpecifier& file);

// The coverage folder of a path: a path ending in ".adf" (any case) loses its last
// component ("." when it has no separator after position 0); any other path is the
// folder itself.
std::u16string coverageFolder(const std::u16string& path);

// The path of a coverage file in folder: folder + "/" + name, or the folder's entry whose
// name differs from it only in ASCII case when no file has the exact name.
std::u16string coverageMember(const std::u16string& folder, const char* name);

// Keyword tables of "prj.adf": the value matches a name when it is, ignoring case, the
// name or a leading part of it; the first match wins, 0 when none.
bool matchesKeyword(std::string_view value, std::string_view name);
int projectionFromName(std::string_view value);
int datumFromName(std::string_view value);
int unitsFromName(std::string_view value);

struct BAIGridProjection {
    enum Kind : int { Other = 0, Geographic = 1, UTM = 2, StatePlane = 3, Albers = 4, ObliqueMercator = 5,
                      LambertAzimuthal = 6 };
    int kind = Other;
    int datum = 0;  // 1 NAD83, 2 NAD27, 3 WGS72, 4 WGS84, 5 Old Hawaii, 6 Puerto Rico
    int units = 0;  // 1 metres, 2 decimal degrees
    bool hasZone = false;
    int zone = 0;
};

struct BAIGridTileRecord {
    std::int64_t dataOffset = 0;  // bytes into "w001001.adf"
    std::int64_t tileOffset = 0;
    std::int64_t tileSize = 0;
    int type = 0;
    std::int32_t minimum = 0;
    std::int64_t dataSize = 0;
};

class BAIGridDataset {
public:
    enum CellType : int { IntegerCells = 1, FloatCells = 2 };
    enum PixelKind : int { Kind8 = 1, Kind16 = 2, Kind32 = 3, KindFloat = 4 };
    // Band cells of void runs and of cells no tile wrote.
    static constexpr std::int32_t kVoidMarker = -2147483647;
    // Limits of a sound coverage: tile sides, cells of one tile, cells of one row of tiles.
    static constexpr std::int64_t kMaxTileSide = 65536;
    static constexpr std::int64_t kMaxTileCells = std::int64_t(1) << 22;
    static constexpr std::int64_t kMaxBandCells = std::int64_t(1) << 26;

    // Reads the coverage. The Imgo::IMGOException* of a required file that cannot be
    // opened leaves the constructor; every other problem leaves the dataset invalid.
    explicit BAIGridDataset(const Imgo::FileSpecifier& file);
    BAIGridDataset(const BAIGridDataset&) = delete;
    BAIGridDataset& operator=(const BAIGridDataset&) = delete;
    ~BAIGridDataset();

    bool isValid() const { return valid_; }
    CellType cellType() const { return cellType_; }
    PixelKind pixelKind() const { return pixelKind_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }
    double xMin() const { return xMin_; }
    double yMin() const { return yMin_; }
    double xMax() const { return xMax_; }
    double yMax() const { return yMax_; }
    double cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double mean() const { return mean_; }
    double standardDeviation() const { return standardDeviation_; }
    double voidValue() const { return voidValue_; }
    const BAIGridProjection* projection() const { return projection_.get(); }
    bool hasColourTable() const { return hasColourTable_; }
    // 256 R, G, B triples; null without a colour table.
    const unsigned char* colourTable() const { return hasColourTable_ ? colourTable_.data() : nullptr; }
    const std::map<std::string, std::string>& descriptions() const { return descriptions_; }
    int numClosureFiles() const { return int(closure_.size()); }
    const Imgo::FileSpecifier& closureFile(int index) const { return closure_[std::size_t(index)]; }

    // Grid row `row` (0 .. rows - 1) into out: columns cells of 1, 2 or 4 bytes by pixel
    // kind (voids 255, 0x8000, the marker, or the float's bits). Loads its tile row when
    // another one is held. Nothing happens for an invalid dataset or a row outside.
    // False when a tile of the row's tile row is damaged (its stored data ends before its
    // cells, breaks its coding or its header): its cells are then voids or the cells that
    // arrived, which are not the grid's.
    bool readGridRow(int row, void* out);

private:
    std::u16string filePath(const char* name) const;
    void addClosure(const std::u16string& path);
    // Opens a required file, adds it to the closure set and reads `size` bytes; false
    // when fewer arrive.
    bool readRequired(const char* name, unsigned char* out, int size);
    void readProjectionFile();
    void noteAttributeTable();
    void deriveValues();
    void findColourSources();
    void readColourMapFile(const std::u16string& path);
    void readMetadataFile(const std::u16string& path);

    // What a cell without data holds: the void marker, or for float grids the bits of
    // the float void (the marker's bits would read as a tiny negative number).
    std::int32_t missingCell() const { return cellType_ == FloatCells ? kFloatVoidBits : kVoidMarker; }
    static constexpr std::int32_t kFloatVoidBits = static_cast<std::int32_t>(0xFF7FFFFFu);

    void loadTileRow(int tileRow);
    bool readTileHeader(int tileColumn);
    // False when the tile's data does not cover its cells.
    bool decodeTile(const BAIGridTileRecord& record, int tileColumn);

    FormatStreamIo tiles_;
    FormatStreamIo index_;
    std::vector<unsigned char> indexBuffer_;
    std::vector<BAIGridTileRecord> records_;
    std::unique_ptr<BAIGridProjection> projection_;
    std::vector<Imgo::FileSpecifier> closure_;
    std::unique_ptr<std::int32_t[]> band_;
    int loadedTileRow_ = -1;
    bool loadedTileRowDamaged_ = false;
    int tilesPerRow_ = 0;
    std::u16string folder_;
    CellType cellType_ = IntegerCells;
    PixelKind pixelKind_ = Kind8;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
    std::uint32_t indexTilesPerRow_ = 0;
    double cellWidth_ = 0;
    double cellHeight_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::int64_t bandWidth_ = 0;
    double xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
    double minimum_ = 0, maximum_ = 0, mean_ = 0, standardDeviation_ = 0;
    double voidValue_ = 0;
    std::vector<unsigned char> colourTable_;
    bool hasColourTable_ = false;
    std::map<std::string, std::string> descriptions_;
    bool valid_ = true;

    std::int64_t tileFileSize_ = 0;
    std::int64_t indexFileSize_ = 0;
    std::vector<unsigned char> tileData_;    // one tile's bytes
    std::vector<std::int32_t> tileCells_;   // one tile's cells before they go to the band
    std::vector<unsigned char> bitmap_;     // a CCITT tile's bits
};
