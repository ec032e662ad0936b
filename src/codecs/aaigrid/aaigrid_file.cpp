// AAIGridFile: header parse, the cell-type scan and row reading over a chunk buffer,
// numbers parsed in place with std::from_chars.
#include "codecs/aaigrid/aaigrid_file.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"

namespace {

// Recognition and parsing both look at this many leading bytes, so they see the same header
// tokens. The first data line has to begin within them too, because parse searches for it in the
// same block.
constexpr std::size_t kHeaderBytes = 1024;
// The longest cell value in bytes. Both value readers keep to it: 498 bytes pass and a 499th makes
// the read fail.
constexpr std::size_t kMaxValue = 498;
constexpr std::size_t kChunk = 256 * 1024;

// Cells are split on the six whitespace characters of the C locale. Header tokens are split on
// four of them, so a vertical tab or form feed stays inside a header token but separates cells.
inline bool isCellSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isTokenDelimiter(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads up to n bytes from the stream's current position; the count read.
std::size_t readFully(FormatStreamIo& stream, char* out, std::size_t n)
{
    // One read may return fewer bytes than asked for, so the loop goes on until n bytes are in or
    // a read brings nothing. A negative count ends it just like the end of the file.
    std::size_t done = 0;
    while (done < n) {
        int got = 0;
        // The request is capped at 2^30 bytes so that it fits the stream's int count.
        const std::size_t want = std::min<std::size_t>(n - done, 1u << 30);
        stream.read(int(want), reinterpret_cast<unsigned char*>(out + done), got);
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// The value token after a key, or an empty view when the key or its value is missing.
std::string_view valueOf(const std::vector<std::string_view>& tokens, const char* key)
{
    const int at = findHeaderKey(tokens, key);
    // A key that is the last token has no value. The tokenizer drops empty tokens, so an empty
    // view can only mean that something is missing.
    if (at < 0 || std::size_t(at) + 1 >= tokens.size())
        return {};
    return tokens[std::size_t(at) + 1];
}

bool hasKey(const std::vector<std::string_view>& tokens, const char* key) { return !valueOf(tokens, key).empty(); }

locale_t cLocale()
{
    // Created on the first call and kept for the life of the process. It fixes the decimal point
    // as '.' whatever locale the program has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

float toFloat(double value)
{
    // Converting a finite double beyond the float range is undefined in C++, so such values become
    // infinities here: 1e39 gives +inf and -1e39 gives -inf. NaN and infinities take the plain
    // cast.
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

std::vector<std::string_view> tokenizeString(const char* text, std::size_t size)
{
    // The views point into the caller's text, so that buffer must outlive the returned vector.
    std::vector<std::string_view> tokens;
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    if (end == nullptr)
        end = text + size;
    const char* p = text;
    while (p < end) {
        while (p < end && isTokenDelimiter(*p))
            ++p;
        const char* start = p;
        while (p < end && !isTokenDelimiter(*p))
            ++p;
        if (p > start)
            tokens.emplace_back(start, std::size_t(p - start));
    }
    return tokens;
}

int findHeaderKey(const std::vector<std::string_view>& tokens, const char* key)
{
    const std::size_t keyLength = std::strlen(key);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        // Longer tokens cannot match. Skipping them also keeps key[k] below from reading past the
        // end of the key.
        if (token.size() > keyLength)
            continue;
        bool matches = true;
        for (std::size_t k = 0; k < token.size() && matches; ++k) {
            const unsigned char c = static_cast<unsigned char>(token[k]);
            const unsigned char folded = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
            const unsigned char want = static_cast<unsigned char>(key[k]);
            const unsigned char wantFolded = want >= 'A' && want <= 'Z' ? static_cast<unsigned char>(want + 32) : want;
            // Bytes above 127 never match, so letter folding stays an ASCII matter whatever the
            // file's encoding.
            matches = c <= 127 && folded == wantFolded;
        }
        if (matches)
            return int(i);
    }
    return -1;
}

bool isAsciiGridHeader(const Imgo::FileSpecifier& file)
{
    char head[kHeaderBytes];
    std::size_t got = 0;
    // Runtime exceptions are thrown as pointers, so the handler owns the object and deletes it. A
    // stream that does not open leaves got at 0, which yields no tokens and the answer false.
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (stream.open(Imgo::DataStreamInterface::Read))
            got = readFully(stream, head, kHeaderBytes);
        stream.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A grid shorter than the 1024 bytes looked at (a 1 x 1 grid takes a few dozen) is
    // judged on the bytes it has.
    try {
        const std::vector<std::string_view> tokens = tokenizeString(head, got);
        // Each key must also have a token after it. This test accepts a header with both the
        // corner and the centre pair, while parse takes exactly one, so a recognized file can
        // still turn out invalid.
        return hasKey(tokens, "ncols") && hasKey(tokens, "nrows") && hasKey(tokens, "cellsize") &&
               ((hasKey(tokens, "xllcorner") && hasKey(tokens, "yllcorner")) ||
                (hasKey(tokens, "xllcenter") && hasKey(tokens, "yllcenter")));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::int32_t gridAtoi(const char* text, std::size_t size)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // Digits stop adding once the value passes 2^32, which keeps the 64-bit sum from overflowing
    // while the rest are still skipped. "99999999999" stops at 9999999999 and is then clamped to
    // 2147483647.
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= std::int64_t(1) << 32)
            value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double gridAtof(const char* text, std::size_t size)
{
    const char* p = text;
    const char* end = text + size;
    // std::from_chars accepts no leading '+', so it is stepped over. When a second sign follows,
    // as in "+-5", it stays and the text reads as 0.
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+')
        ++p;
    double value = 0;
    const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    const char* digits = p < end && (*p == '-') ? p + 1 : p;
    // With the general format, from_chars would read "0x1F" as 0 and stop at the x, where strtod
    // gives 31. The prefix is therefore looked for separately, after any minus sign.
    const bool hex = end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (r.ec == std::errc() && !hex)
        return value;
    if (r.ec == std::errc::invalid_argument && !hex)
        return 0.0;
    // Out of range or hexadecimal: the C library decides (overflow, underflow, hex).
    char copy[kMaxValue + 2];
    // The view has no terminating NUL, so strtod needs a copy. At most 499 bytes are taken, which
    // leaves room for the NUL in the 500-byte array; longer header tokens are cut.
    const std::size_t n = std::min<std::size_t>(size, kMaxValue + 1);
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return strtod_l(copy, nullptr, cLocale());
}

// ---- AAIGridFile

AAIGridFile::AAIGridFile(const Imgo::FileSpecifier& file)
{
    // Outside the try block, so an exception from opening leaves the constructor. Inside it only a
    // failed allocation is caught, which turns the object into an invalid file.
    stream_.openFile(file, false);
    try {
        parse();
    } catch (const std::bad_alloc&) {
        valid_ = false;
        rowStarts_.clear();
        rowStarts_.shrink_to_fit();
        stream_.close();
    }
}

AAIGridFile::~AAIGridFile()
{
    // A destructor must not let an exception out, so one thrown while closing is deleted here.
    try {
        stream_.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void AAIGridFile::parse()
{
    // Every early return in this method leaves valid_ false. It becomes true only through the cell
    // scan at the very end.
    if (!stream_.open(Imgo::DataStreamInterface::Read))
        return;
    // The end position is the file size, used below to bound the number of cells. The second seek
    // puts the stream back before the header is read.
    const long long size = stream_.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    if (size < 0 || stream_.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) != 0)
        return;
    char head[kHeaderBytes];
    const std::size_t headBytes = readFully(stream_, head, kHeaderBytes);
    const std::vector<std::string_view> tokens = tokenizeString(head, headBytes);
    const std::string_view ncols = valueOf(tokens, "ncols");
    const std::string_view nrows = valueOf(tokens, "nrows");
    const std::string_view cellsize = valueOf(tokens, "cellsize");
    if (ncols.empty() || nrows.empty() || cellsize.empty())
        return;
    header_.ncols = gridAtoi(ncols.data(), ncols.size());
    header_.nrows = gridAtoi(nrows.data(), nrows.size());
    header_.cellsize = gridAtof(cellsize.data(), cellsize.size());

    // Exactly one of the corner and centre pairs places the grid.
    bool placed = false;
    const std::string_view xCorner = valueOf(tokens, "xllcorner"), yCorner = valueOf(tokens, "yllcorner");
    if (!xCorner.empty() && !yCorner.empty()) {
        header_.x = gridAtof(xCorner.data(), xCorner.size());
        header_.y = gridAtof(yCorner.data(), yCorner.size());
    } else {
        // Each missing pair flips the flag. One missing pair leaves it true; none missing gives no
        // flip and both missing give two, so either case ends false and the grid is refused.
        placed = !placed;
    }
    const std::string_view xCentre = valueOf(tokens, "xllcenter"), yCentre = valueOf(tokens, "yllcenter");
    if (!xCentre.empty() && !yCentre.empty()) {
        // The centre pair names the middle of the lower-left cell, so half a cell is taken off to
        // reach the corner: centre 10.5 with cell size 1 gives 10.
        header_.x = gridAtof(xCentre.data(), xCentre.size()) - header_.cellsize * 0.5;
        header_.y = gridAtof(yCentre.data(), yCentre.size()) - header_.cellsize * 0.5;
    } else {
        placed = !placed;
    }
    if (!placed)
        return;

    const std::string_view nodata = valueOf(tokens, "NODATA_value");
    if (!nodata.empty()) {
        header_.voidValue = gridAtof(nodata.data(), nodata.size());
        // The void value is kept as text as well, because the cell scan compares spellings, not
        // numbers.
        voidText_.assign(nodata);
    } else if (!tokens.empty()) {
        // Without a NODATA key the void number keeps its default and the void text is the header's
        // first token. When that is "ncols", no numeric cell equals it and the first cell decides
        // the type.
        voidText_.assign(tokens.front());
    }

    // Row 0 starts at the first line that does not begin with a keyword.
    const char* nul = static_cast<const char*>(std::memchr(head, '\0', headBytes));
    const std::size_t limit = nul != nullptr ? std::size_t(nul - head) : headBytes;
    std::uint64_t dataStart = 0;
    // The search begins at offset 2, so 0 can never be a real start. It stands for "not found"
    // here and for "not known" in the row table.
    for (std::size_t i = 2; i < limit && dataStart == 0; ++i)
        if ((head[i - 1] == '\n' || head[i - 2] == '\n') && !isAsciiLetter(static_cast<unsigned char>(head[i])))
            dataStart = i;

    // Sizes come from the file: a grid must have cells, its rows must fit the row
    // iterator's int sizes, and the cells claimed must fit the bytes that follow the
    // header (each value takes a byte and a separator), so the row table is bounded
    // by the file's size.
    const std::int64_t rows = header_.nrows, columns = header_.ncols;
    if (rows < 1 || columns < 1 || columns > std::numeric_limits<int>::max() / 4 || dataStart == 0)
        return;
    const std::uint64_t dataBytes = std::uint64_t(size) - dataStart;
    const std::uint64_t cells = std::uint64_t(rows) * std::uint64_t(columns);
    // The last value needs no separator, so n cells take at least 2n - 1 bytes. "1 2 3" has 5
    // bytes and (5 + 1) / 2 allows exactly 3 cells.
    if (cells > (dataBytes + 1) / 2)
        return;

    buffer_.reset(new char[kChunk]);
    spill_.reserve(kMaxValue + 1);
    // Narrow grids keep the start of every few rows only, so that the table never holds
    // more bytes than the rows it indexes.
    stride_ = columns >= 4 ? 1 : int((4 + columns - 1) / columns);
    // An entry takes 8 bytes, as much as the shortest text of four cells. One column gives stride
    // 4, two or three give 2; ten rows of one column need (10 + 3) / 4 = 3 entries, for rows 0, 4
    // and 8.
    rowStarts_.assign(std::size_t((rows + stride_ - 1) / stride_), 0);
    recordStart(0, dataStart);
    // The stream now stands behind the header block. An empty window at offset 0 cannot contain
    // dataStart, which is at least 2, so seekTo really moves the stream.
    bufferStart_ = 0;
    cursor_ = filled_ = 0;
    if (!seekTo(dataStart))
        return;
    valid_ = scanCellType();
}

bool AAIGridFile::scanCellType()
{
    const int rows = header_.nrows, columns = header_.ncols;
    for (int r = 0; r < rows; ++r) {
        // The start is known even for rows the table skips, because finishing the previous row
        // recorded it as the next one.
        if (!seekTo(knownStart(r)))
            return false;
        for (int c = 0; c < columns; ++c) {
            std::string_view value;
            if (!nextValue(value))
                return false;
            // The first cell not spelled like the void text settles the type for the whole grid.
            // With void text "-9999", the row "-9999 -9999 3.5" gives float cells because of the
            // point.
            if (value != voidText_) {
                cellType_ = value.find('.') != std::string_view::npos ? FloatCells : IntegerCells;
                return true;
            }
        }
        if (r + 1 < rows)
            recordStart(r + 1, position());
    }
    return false;  // nothing but void cells
}

std::uint64_t AAIGridFile::knownStart(int row) const
{
    // The latest recorded start is asked first, since the table holds only multiples of stride_.
    // This is what lets narrow grids be read in order without parsing rows twice.
    if (row == nextRow_ && nextRowStart_ != 0)
        return nextRowStart_;
    if (row < 0 || row >= header_.nrows || row % stride_ != 0)
        return 0;
    return rowStarts_[std::size_t(row / stride_)];
}

void AAIGridFile::recordStart(int row, std::uint64_t start)
{
    // The recorded offset lies just behind the previous row's last value. The whitespace before
    // the new row is skipped when its first value is read.
    nextRow_ = row;
    nextRowStart_ = start;
    if (row % stride_ == 0)
        rowStarts_[std::size_t(row / stride_)] = start;
}

// The table may be unsized or emptied when the file is invalid, so it must not be indexed then.
std::uint64_t AAIGridFile::rowStart(int row) const { return valid_ ? knownStart(row) : 0; }

bool AAIGridFile::readRow(int row, void* cells)
{
    if (!valid_ || row < 0 || row >= header_.nrows)
        return false;
    // Row 0 was recorded while opening, so the backward search always ends. With stride 4 and only
    // row 4 known, a request for row 6 parses rows 4 and 5 without storing them, then reads row 6.
    if (row != 0 && knownStart(row) == 0) {
        int known = row - 1;
        while (known > 0 && knownStart(known) == 0)
            --known;
        for (int r = known; r < row; ++r)
            if (!parseRow(r, nullptr))
                return false;
    }
    return parseRow(row, cells);
}

bool AAIGridFile::parseRow(int row, void* cells)
{
    const std::uint64_t start = knownStart(row);
    if (start == 0 || !seekTo(start))
        return false;
    const int columns = header_.ncols;
    std::string_view value;
    // Rows are counted in values, not in line breaks, so a row may span several lines. Skipping
    // one therefore still means stepping over each of its values.
    if (cells == nullptr) {
        for (int c = 0; c < columns; ++c)
            if (!nextValue(value))
                return false;
    } else if (cellType_ == IntegerCells) {
        auto* out = static_cast<std::int32_t*>(cells);
        for (int c = 0; c < columns; ++c) {
            if (!nextValue(value))
                return false;
            out[c] = gridAtoi(value.data(), value.size());
        }
    } else {
        auto* out = static_cast<float*>(cells);
        for (int c = 0; c < columns; ++c) {
            if (!nextValue(value))
                return false;
            out[c] = toFloat(gridAtof(value.data(), value.size()));
        }
    }
    // The last row has no successor to record. On a failure above nothing is recorded, though
    // cells already converted stay in the caller's buffer.
    if (row + 1 < header_.nrows)
        recordStart(row + 1, position());
    ++rowsParsed_;
    return true;
}

bool AAIGridFile::seekTo(std::uint64_t offset)
{
    // An offset inside the window, its end included, only moves the cursor. That works because the
    // stream always stands at bufferStart_ + filled_, where the next refill continues.
    if (offset >= bufferStart_ && offset <= bufferStart_ + filled_) {
        cursor_ = std::size_t(offset - bufferStart_);
        return true;
    }
    if (offset > std::uint64_t(std::numeric_limits<long long>::max()) ||
        stream_.seek64(static_cast<long long>(offset), Imgo::SeekableDataStreamInterface::FromStart) !=
            static_cast<long long>(offset))
        return false;
    bufferStart_ = offset;
    cursor_ = filled_ = 0;
    return true;
}

bool AAIGridFile::refill()
{
    // The window moves on by the old fill count, so this must come before filled_ is overwritten.
    // Callers refill only when the cursor has reached the end.
    bufferStart_ += filled_;
    cursor_ = 0;
    filled_ = readFully(stream_, buffer_.get(), kChunk);
    return filled_ > 0;
}

inline bool AAIGridFile::nextValue(std::string_view& value)
{
    const char* data = buffer_.get();
    std::size_t p = cursor_;
    while (p < filled_ && isCellSpace(data[p]))
        ++p;
    const std::size_t start = p;
    while (p < filled_ && !isCellSpace(data[p]))
        ++p;
    // Even a value that ends exactly at the buffer's edge goes the slow way, since its next byte
    // may continue it.
    if (p == filled_) {  // the buffer ends inside the gap or the value
        cursor_ = start;
        return nextValueSlow(value);
    }
    if (p - start > kMaxValue)
        return false;
    // The view points into the chunk buffer and holds only until the next value is read, as a
    // refill overwrites it.
    value = std::string_view(data + start, p - start);
    cursor_ = p;
    return true;
}

// A value that the buffer's end cuts: the rest comes from the next chunks. A value
// ended by the end of the file counts (files need not end with a line break).
bool AAIGridFile::nextValueSlow(std::string_view& value)
{
    spill_.clear();
    bool inValue = false;
    for (;;) {
        if (cursor_ == filled_ && !refill())
            break;
        const char c = buffer_[cursor_];
        if (isCellSpace(c)) {
            // The cursor stays on the whitespace, as it does in nextValue, so position() means the
            // same after either path.
            if (inValue)
                break;
            ++cursor_;
            continue;
        }
        inValue = true;
        // Tested before the byte is added, so 498 bytes are kept and one more fails.
        if (spill_.size() == kMaxValue)
            return false;
        spill_.push_back(c);
        ++cursor_;
    }
    if (spill_.empty())
        return false;
    value = spill_;
    return true;
}
