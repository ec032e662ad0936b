// Arc/Info ASCII grid files: the keyword header, recognition, and the cells read row by
// row from a chunk buffer. Knows no frames or properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/format_stream_io.h"

namespace Imgo {
class FileSpecifier;
}

// Whitespace-separated tokens of text up to its first NUL byte (space, LF, CR and tab;
// empty tokens dropped).
std::vector<std::string_view> tokenizeString(const char* text, std::size_t size);

// The index of the first token that the key begins with (ASCII letters compared without
// case, so "NODATA" finds "NODATA_value" and "ncolsx" does not find "ncols"); -1 when
// none.
int findHeaderKey(const std::vector<std::string_view>& tokens, const char* key);

// Whether the first 1024 bytes of the file (all of a shorter file) name ncols, nrows,
// cellsize and a lower-left corner or centre pair. Unreadable files answer false.
bool isAsciiGridHeader(const Imgo::FileSpecifier& file);

// Numbers of headers and cells as the C library reads them in the C locale: leading
// digits only, saturated to 32 bits ("12.7" is 12), and the longest decimal prefix.
std::int32_t gridAtoi(const char* text, std::size_t size);
double gridAtof(const char* text, std::size_t size);

struct AAIGridHeader {
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    double x = 0;  // lower-left corner of the grid
    double y = 0;
    double cellsize = 0;
    double voidValue = -9999.0;
};

// The open file with its header and the starts of the rows met so far (64-bit offsets;
// grids under four columns keep every few rows' start). Rows read in order take one
// pass; a row whose start is known is reached by one seek, any other by parsing on from
// the nearest known row before it.
class AAIGridFile {
public:
    enum CellType : int {
        IntegerCells = 1,
        FloatCells = 2,
    };

    // Opens and parses the file; the Imgo::IMGOException* of an unopenable file leaves
    // the constructor, every other problem leaves the file invalid.
    explicit AAIGridFile(const Imgo::FileSpecifier& file);
    AAIGridFile(const AAIGridFile&) = delete;
    AAIGridFile& operator=(const AAIGridFile&) = delete;
    ~AAIGridFile();

    bool isValid() const { return valid_; }
    const AAIGridHeader& header() const { return header_; }
    CellType cellType() const { return cellType_; }

    // Row `row` as ncols 32-bit cells (signed integers or floats) into cells, or only
    // parsed when cells is null. Rows before it whose starts are unknown are parsed on
    // the way. False outside the grid or when the file ends or holds an over-long value.
    bool readRow(int row, void* cells);

    // For tests: a row's known start (0: not yet known) and how many rows were parsed.
    std::uint64_t rowStart(int row) const;
    std::uint64_t rowsParsed() const { return rowsParsed_; }

private:
    void parse();
    bool scanCellType();
    bool parseRow(int row, void* cells);
    bool seekTo(std::uint64_t offset);
    bool refill();
    // The next whitespace-delimited value (at most kMaxValue bytes); false at the end
    // of the file before one starts or on an over-long value.
    bool nextValue(std::string_view& value);
    bool nextValueSlow(std::string_view& value);
    std::uint64_t position() const { return bufferStart_ + cursor_; }
    // The start of a row when the table or the last parse knows it, else 0.
    std::uint64_t knownStart(int row) const;
    void recordStart(int row, std::uint64_t start);

    FormatStreamIo stream_;
    AAIGridHeader header_;
    std::vector<std::uint64_t> rowStarts_;  // rows 0, stride_, 2 x stride_, ...
    int stride_ = 1;
    int nextRow_ = -1;  // the row after the last one parsed, and its start
    std::uint64_t nextRowStart_ = 0;
    std::string voidText_;
    CellType cellType_ = IntegerCells;
    bool valid_ = false;
    std::uint64_t rowsParsed_ = 0;

    std::unique_ptr<char[]> buffer_;
    std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::size_t cursor_ = 0;
    std::size_t filled_ = 0;
    std::string spill_;  // a value that runs over the end of the buffer
};
