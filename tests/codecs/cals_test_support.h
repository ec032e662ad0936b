// Helpers of the CALS codec tests: hand-built headers, generated bitonal pages, a
// memory stream that can refuse writes, row iterators over pages, and read-back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "codec/row_iterator.h"
#include "codecs/cals/cals_codec.h"
#include "image/data_buffer.h"
#include "support/session_fixture.h"

namespace CalsTest {

using Bytes = std::vector<unsigned char>;

// Makes the pages, headers and streams that the CALS tests feed to the codec, and collects what
// comes back. A page is packed one bit per pixel, leftmost pixel in the high bit, with each row
// rounded up to whole bytes, so 9 pixels take 2. To write, writePage wraps a page in PageRows and
// passes it to a new write file on a stream or path. To read, readRows drives a frame's row
// iterator and gathers the rows in a ReadBack.
inline int stride(int width) { return (width + 7) / 8; }

// A 2048-byte header: each given record (1-based) holds its text, space-filled.
inline Bytes header(const std::map<int, std::string>& records)
{
    Bytes bytes(2048, ' ');
    // Record n starts at byte 128 * (n - 1), so record 9 is at 1024 and 16 is the last that fits.
    // The copy does not cut text at 128 bytes, so callers keep each text within its record.
    for (const auto& [record, text] : records)
        std::copy(text.begin(), text.end(), bytes.begin() + 128 * (record - 1));
    return bytes;
}

// Each argument replaces the whole text of its record, label included, so a test can spoil one
// record and keep the rest valid. Records not listed stay blank.
inline Bytes typicalHeader(const std::string& size = "rpelcnt: 000016, 000004", const std::string& type = "rtype: 1",
                           const std::string& orientation = "rorient: 000, 270")
{
    return header({{1, "srcdocid: NONE"}, {2, "dstdocid: NONE"}, {7, type}, {8, orientation}, {9, size},
                   {10, "rdensty: 0300"}});
}

// The file must hold at least 128 * number bytes. The trailing spaces are kept, so the result
// compares directly with padded().
inline std::string record(const Bytes& file, int number)
{
    return std::string(file.begin() + 128 * (number - 1), file.begin() + 128 * number);
}

// A record as the writer makes it: the text and spaces up to 128 bytes.
inline std::string padded(const std::string& text) { return text + std::string(128 - text.size(), ' '); }

// A file that cannot be opened gives an empty result, not an error.
inline Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before a
// caller reads it.
inline void writeAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A xorshift step: a given seed yields the same pages on every run. State 1 becomes 270369; state
// 0 would stay 0 forever.
inline uint32_t nextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Only sets bits, so the page must start zeroed. With x = 10 it sets 0x20 in the row's second
// byte.
inline void setPixel(Bytes& page, int width, int x, int y)
{
    page[static_cast<size_t>(y) * stride(width) + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// Lines of text-like glyphs: strokes and bars of a few pixels on a white page with margins.
inline Bytes textPage(int width, int height, uint32_t seed)
{
    Bytes page(static_cast<size_t>(stride(width)) * height, 0);
    // The added constant keeps seed 0 from producing the zero state, in which nextRandom is stuck.
    uint32_t state = seed * 2654435761u + 7;
    // Glyphs are 7 by 12 pixels and are drawn only where they fit whole, so a page under 17 rows
    // or 12 columns stays white.
    for (int top = 4; top + 12 < height; top += 16) {
        for (int left = 3; left + 8 < width; left += 9 + static_cast<int>(nextRandom(state) % 4)) {
            const uint32_t glyph = nextRandom(state);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 7; ++x) {
                    // Bit 0 of glyph gives the stem, bits 1 to 4 the bars at rows 0, 3, 6 and 9,
                    // and bit 6 the right edge from row 4 down. For example, 0x43 draws the stem,
                    // the top bar and the right edge.
                    const bool stem = (glyph & 1) && x < 2;
                    const bool bar = ((glyph >> (1 + y / 3)) & 1) && y % 3 == 0;
                    const bool bowl = (glyph & 64) && (x == 6) && y > 3;
                    if (stem || bar || bowl)
                        setPixel(page, width, left + x, top + y);
                }
        }
    }
    return page;
}

// Noise of the given density (in 1/1000) with runs of every length.
inline Bytes randomPage(int width, int height, uint32_t seed, int density)
{
    Bytes page(static_cast<size_t>(stride(width)) * height, 0);
    uint32_t state = seed * 2246822519u + 3;
    for (int y = 0; y < height; ++y) {
        int colour = 0;
        for (int x = 0; x < width; ++x) {
            // Density is the chance of a colour change at a pixel, not the share of black: 0
            // leaves the page white, and 1000 alternates from a black first pixel, giving 0xAA
            // bytes.
            if (static_cast<int>(nextRandom(state) % 1000) < density)
                colour ^= 1;
            if (colour)
                setPixel(page, width, x, y);
        }
    }
    return page;
}

// Rows of a page; the bits past the width can be set to show that they are no pixels.
class PageRows final : public Imgo::RowIteratorInterface {
public:
    PageRows(Bytes page, int width, int height, bool dirtyPadding = false, int stopAfter = -1)
        : page_(std::move(page)), width_(width), height_(height), stopAfter_(stopAfter)
    {
        // With width 10 the mask is 0x3F, the six unused bits of the second byte. A width
        // divisible by 8 must be skipped, since the mask would then be 0xFF and blacken eight real
        // pixels.
        if (dirtyPadding && width % 8)
            for (int y = 0; y < height; ++y)
                page_[static_cast<size_t>(y + 1) * stride(width) - 1] |= static_cast<unsigned char>(0xFF >> (width % 8));
    }
    int bytesPerRow() override { return stride(width_); }
    void getRow(Imgo::DataBuffer& row) override
    {
        const int n = std::min(row.numBytes(), stride(width_));
        std::memcpy(row.data(), page_.data() + static_cast<size_t>(current_) * stride(width_), static_cast<size_t>(n));
    }
    // With stopAfter 2, rows 0 and 1 are delivered and the next call fails, while numRows still
    // reports the full height. Row 0 needs no call, so 0 and 1 act alike.
    bool nextRow() override
    {
        if (stopAfter_ >= 0 && current_ + 1 >= stopAfter_)
            return false;
        ++current_;
        return current_ < height_;
    }
    int numRows() override { return height_; }
    int numColumns() override { return width_; }
    void start() override
    {
        current_ = 0;
        ++starts;
    }
    void finish() override { ++finishes; }
    int starts = 0;
    int finishes = 0;

private:
    Bytes page_;
    int width_, height_, current_ = 0, stopAfter_;
};

// A seekable memory stream; writes fail once `writeLimit` bytes would be passed.
class MemoryStream final : public Imgo::SeekableDataStreamInterface {
public:
    explicit MemoryStream(Bytes bytes = {}, long long writeLimit = -1)
        : bytes_(std::move(bytes)), writeLimit_(writeLimit)
    {
    }
    void read(int count, unsigned char* buffer, int& got) override
    {
        got = 0;
        if (mode_ != Read || count <= 0 || position_ >= bytes_.size())
            return;
        // The position may lie past the end after a seek; the test above catches that before this
        // unsigned subtraction could wrap.
        const size_t n = std::min(bytes_.size() - position_, static_cast<size_t>(count));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        got = static_cast<int>(n);
    }
    bool write(int count, const unsigned char* buffer) override
    {
        if (mode_ != Write || count < 0)
            return false;
        // A write is refused whole: at position 2000 with limit 2048, 100 bytes store nothing,
        // while 48 succeed.
        if (writeLimit_ >= 0 && static_cast<long long>(position_) + count > writeLimit_)
            return false;
        // Grows but never shrinks, so going back to patch a header keeps the data behind it.
        if (bytes_.size() < position_ + static_cast<size_t>(count))
            bytes_.resize(position_ + static_cast<size_t>(count));
        std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
        position_ += static_cast<size_t>(count);
        return true;
    }
    bool open(int mode) override
    {
        // Opening again in the same mode keeps the position; a change of mode goes back to byte 0.
        // The contents survive either way, even when opening for writing.
        if (mode_ != mode) {
            mode_ = mode;
            position_ = 0;
        }
        return true;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override
    {
        mode_ = 0;
        ++closes;
    }
    int seek(int offset, int origin) override { return static_cast<int>(seek64(offset, origin)); }
    // A target before the start returns -1 and leaves the position alone; one past the end is
    // accepted. Any origin other than start or end counts from the current position.
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0 : origin == FromEnd ? static_cast<long long>(bytes_.size())
                                                                           : static_cast<long long>(position_);
        if (base + offset < 0)
            return -1;
        position_ = static_cast<size_t>(base + offset);
        return static_cast<long long>(position_);
    }
    const Bytes& bytes() const { return bytes_; }
    int closes = 0;

private:
    Bytes bytes_;
    size_t position_ = 0;
    int mode_ = 0;
    long long writeLimit_;
};

// A stream that reads forward only, as a pipe would.
class ForwardStream final : public Imgo::DataStreamInterface {
public:
    explicit ForwardStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int count, unsigned char* buffer, int& got) override
    {
        got = 0;
        if (!open_ || count <= 0 || position_ >= bytes_.size())
            return;
        const size_t n = std::min(bytes_.size() - position_, static_cast<size_t>(count));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        got = static_cast<int>(n);
    }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int mode) override
    {
        // Reopening does not go back: bytes already read stay consumed, so a reader must manage in
        // a single pass.
        open_ = mode == Read;
        return open_;
    }
    bool rewind() override { return false; }
    void close() override { open_ = false; }

private:
    Bytes bytes_;
    size_t position_ = 0;
    bool open_ = false;
};

// What a read gives: the rows delivered before nextRow answered false, and whether
// every row came.
struct ReadBack {
    std::vector<Bytes> rows;
    bool complete = false;
    Bytes page() const
    {
        Bytes out;
        for (const Bytes& r : rows)
            out.insert(out.end(), r.begin(), r.end());
        return out;
    }
};

inline ReadBack readRows(Imgo::ReadImageFileFrameInterface& frame)
{
    ReadBack back;
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
    Imgo::DataBuffer row(it->bytesPerRow());
    it->start();
    back.complete = true;
    for (int r = 0; r < it->numRows(); ++r) {
        // The first row is ready after start(), so n rows take n - 1 calls of nextRow.
        if (r > 0 && !it->nextRow()) {
            back.complete = false;
            break;
        }
        // The fill makes bytes that getRow leaves unwritten show up as 0xA5 instead of repeating
        // the previous row.
        std::memset(row.data(), 0xA5, static_cast<size_t>(row.numBytes()));
        it->getRow(row);
        back.rows.emplace_back(row.data(), row.data() + row.numBytes());
    }
    it->finish();
    return back;
}

// Writes a page through a new write file on the stream (or the path when stream is null).
inline int writePage(const CalsFormatCodec& codec, const Bytes& page, int width, int height,
                     Imgo::DataStreamInterface* stream, const std::string& path = {})
{
    std::unique_ptr<Imgo::WriteImageFileInterface> file(stream ? codec.writeImage(stream) : codec.writeImage());
    if (!stream)
        file->setFileSpecifier(ImgoTest::pathSpecifier(path));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(Imgo::DataModelAttributes::Bitonal);
    frame->setDataSize(height, width);
    // Padding bits are set on purpose, so pages whose width is not a multiple of 8 test that the
    // writer ignores them.
    PageRows rows(page, width, height, true);
    return file->writeFrame(frame.get(), &rows);
}

}  // namespace CalsTest
