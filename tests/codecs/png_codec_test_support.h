// Helpers of the PNG codec tests: an in-memory data stream that can fail on demand, a row
// iterator over memory rows, and reading a whole frame through the codec interfaces.
#pragma once

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/png/png_codec.h"
#include "image/data_buffer.h"
#include "png_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace PngCodecTest {

using PngTest::Bytes;

// Reads from bytes and collects what is written. Writes fail once failWritesAfter bytes
// have gone through (-1: never); rewind can be made to fail; reads can throw.
class MemoryStream : public Imgo::DataStreamInterface {
public:
    MemoryStream() = default;
    explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}

    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        if (bytes <= 0)
            return;
        if (throwOnRead)
            throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("read failed"));
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(bytes));
        if (n == 0) {
            bytesRead = -1;
            return;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = static_cast<int>(n);
    }
    bool write(int bytes, const unsigned char* buffer) override
    {
        if (bytes < 0)
            return false;
        if (failWritesAfter >= 0 && static_cast<long long>(bytes_.size()) + bytes > failWritesAfter)
            return false;
        bytes_.insert(bytes_.end(), buffer, buffer + bytes);
        return true;
    }
    bool open(int) override { return true; }
    bool rewind() override
    {
        ++rewinds;
        return rewindSucceeds;
    }
    void close() override { ++closes; }

    const Bytes& bytes() const { return bytes_; }

    long long failWritesAfter = -1;
    bool rewindSucceeds = true;
    bool throwOnRead = false;
    int rewinds = 0;
    int closes = 0;

private:
    Bytes bytes_;
    std::size_t position_ = 0;
};

// Rows handed to a writer. nextRow answers false at row stopAt (-1: never).
class MemoryRowIterator : public Imgo::RowIteratorInterface {
public:
    MemoryRowIterator(std::vector<Bytes> rows, int bytesPerRow, int columns)
        : rows_(std::move(rows)), bytesPerRow_(bytesPerRow), columns_(columns)
    {
    }
    int bytesPerRow() override { return bytesPerRow_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        ++gets;
        const Bytes& source = rows_.at(static_cast<std::size_t>(index_));
        std::memcpy(row.data(), source.data(), std::min<std::size_t>(source.size(), std::size_t(row.numBytes())));
    }
    bool nextRow() override
    {
        ++index_;
        ++nexts;
        return index_ != stopAt;
    }
    int numRows() override { return rowsReported >= 0 ? rowsReported : static_cast<int>(rows_.size()); }
    int numColumns() override { return columns_; }
    void start() override
    {
        index_ = 0;
        ++starts;
    }
    void finish() override { ++finishes; }

    int stopAt = -1;
    int rowsReported = -1;
    int starts = 0;
    int gets = 0;
    int nexts = 0;
    int finishes = 0;

private:
    std::vector<Bytes> rows_;
    int bytesPerRow_;
    int columns_;
    int index_ = 0;
};

// A frame as delivered through the codec interfaces.
struct FrameRead {
    int frames = 0;
    int rows = 0;
    int columns = 0;
    Imgo::DataModelAttributes::DataModelType model = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bits = Imgo::DataModelAttributes::Bits8;
    int bitsUsed = 0;
    int bytesPerRow = 0;
    Bytes palette;
    std::vector<Bytes> pixels;  // one entry per row, bytesPerRow bytes
    int nextRowFalse = 0;       // nextRow answers of false between rows
    ImgoTest::Caught failure;   // what start, getRow or nextRow threw, if anything
    int rowsRead = 0;           // rows whose getRow answered before the failure
};

// Opens frame 0, reads every row (getRow into a buffer of bytesPerRow bytes, nextRow
// between rows) and deletes frame and iterator; stops at the first exception. The read
// file stays the caller's.
inline FrameRead readFrame(Imgo::ReadImageFileInterface& file)
{
    FrameRead out;
    out.frames = file.numFrames();
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file.openFrame(0));
    if (!frame)
        return out;
    frame->getDataSize(out.rows, out.columns);
    out.model = frame->dataModelType();
    out.bits = frame->bitsPerPixel();
    out.bitsUsed = frame->bitsUsedPerPixel();
    out.palette.resize(static_cast<std::size_t>(frame->numPaletteEntries()) * 3);
    frame->getPalette(frame->numPaletteEntries(), out.palette.data());
    std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
    if (!rows)
        return out;
    out.bytesPerRow = rows->bytesPerRow();
    Bytes row(static_cast<std::size_t>(out.bytesPerRow));
    Imgo::StaticBuffer buffer(row.data(), out.bytesPerRow);
    out.failure = ImgoTest::catchImgo([&] {
        rows->start();
        for (int y = 0; y < rows->numRows(); ++y) {
            std::fill(row.begin(), row.end(), 0xEE);
            rows->getRow(buffer);
            out.pixels.push_back(row);
            ++out.rowsRead;
            if (y + 1 < rows->numRows() && !rows->nextRow())
                ++out.nextRowFalse;
        }
    });
    rows->finish();
    return out;
}

inline FrameRead readBytes(const Bytes& file)
{
    PngFormatCodec codec;
    MemoryStream stream(file);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    return readFrame(*read);
}

inline FrameRead readPath(const std::string& path)
{
    PngFormatCodec codec;
    const Imgo::FileSpecifier specifier = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&specifier));
    return readFrame(*read);
}

}  // namespace PngCodecTest
