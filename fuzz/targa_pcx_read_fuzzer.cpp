// libFuzzer target for Targa and PCX reading from memory through both codecs: the read
// file over a seekable stream, the frame's description, properties and rows, then the
// frame written back through the same codec when it can write that layout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "codecs/targa/targa_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Larger frames have their description read but no rows decoded. The test is strict, so 1024 by
// 1024 pixels, exactly 1048576, is still read.
constexpr std::uint64_t kMaxPixels = 1u << 20;
// A tighter limit for the second half of the run: 256 by 256 pixels are still written back, 257 by
// 256 are only read.
constexpr std::uint64_t kMaxWrittenPixels = 1u << 16;

// A stream over bytes it owns, with one position shared by reading, writing and seeking. Mode 0
// means closed, and both read and write then refuse.
class SeekableMemory final : public Imgo::SeekableDataStreamInterface {
public:
    explicit SeekableMemory(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        // A count of zero or less returns without touching bytesRead, so the caller keeps whatever
        // value it had put there.
        if (bytes <= 0)
            return;
        // A wrong mode and the end of the data give the same answer, -1. Of 10 bytes with the
        // position at 8, a request for 4 yields 2, and the next one yields -1.
        if (mode_ != Read || position_ >= bytes_.size()) {
            bytesRead = -1;
            return;
        }
        const std::size_t n = std::min(bytes_.size() - position_, std::size_t(bytes));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = int(n);
    }
    bool write(int bytes, const unsigned char* buffer) override
    {
        if (mode_ != Write || bytes < 0)
            return false;
        // The store grows only when the write passes its end. Bytes overwritten after a seek back
        // leave the rest in place, and a gap left by a seek past the end is filled with zeros.
        if (bytes_.size() < position_ + std::size_t(bytes))
            bytes_.resize(position_ + std::size_t(bytes));
        std::memcpy(bytes_.data() + position_, buffer, std::size_t(bytes));
        position_ += std::size_t(bytes);
        return true;
    }
    bool open(int mode) override
    {
        // Opening again in the current mode keeps the position; only a change of mode goes back to
        // the start.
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
    void close() override { mode_ = 0; }
    int seek(int offset, int origin) override { return int(seek64(offset, origin)); }
    long long seek64(long long offset, int origin) override
    {
        // An origin that is neither FromStart nor FromEnd counts from the current position. With
        // 100 bytes, FromEnd and -10 lead to 90.
        const long long base = origin == FromStart ? 0 : origin == FromEnd ? (long long)bytes_.size() : (long long)position_;
        // A target before the start is refused and the position stays. One past the end is
        // accepted: a read there gives -1.
        if (base + offset < 0)
            return -1;
        position_ = std::size_t(base + offset);
        return (long long)position_;
    }

private:
    Bytes bytes_;
    std::size_t position_ = 0;
    int mode_ = 0;
};

// Replays rows that were decoded earlier, so that the writer can pull them like those of any other
// image.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(std::vector<Bytes> rows, int bytesPerRow, int columns)
        : rows_(std::move(rows)), bytesPerRow_(bytesPerRow), columns_(columns)
    {
    }
    int bytesPerRow() override { return bytesPerRow_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        const Bytes& source = rows_.at(index_);
        // The smaller of the two sizes is copied, so a row buffer of another length is neither
        // overrun nor read past; any rest of it keeps its old content.
        std::memcpy(row.data(), source.data(), std::min<std::size_t>(source.size(), std::size_t(row.numBytes())));
    }
    // The index advances even when the answer is false. Three rows give true, true, false.
    bool nextRow() override { return ++index_ < rows_.size(); }
    int numRows() override { return int(rows_.size()); }
    int numColumns() override { return columns_; }
    void start() override { index_ = 0; }
    void finish() override {}

private:
    std::vector<Bytes> rows_;
    int bytesPerRow_;
    int columns_;
    std::size_t index_ = 0;
};

// The codecs throw exceptions by pointer, so the handler must delete them or the fuzzer would
// report a leak. Other exception types pass through and end the run as a finding.
template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void writeBack(const Imgo::ImageFormatCodecStreamingInterface& codec, Imgo::ReadImageFileFrameInterface& frame,
               std::vector<Bytes> rows, int bytesPerRow)
{
    SeekableMemory output({});
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&output));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> description(file->newFrame());
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    description->setDataModelType(frame.dataModelType());
    description->setDataSize(height, width);
    description->setBitsUsedPerPixel(frame.bitsUsedPerPixel());
    // The three extra bytes keep the buffer non-empty for a frame without a palette, and a
    // negative count is taken as 0.
    Bytes palette(static_cast<std::size_t>(std::max(frame.numPaletteEntries(), 0)) * 3 + 3);
    frame.getPalette(frame.numPaletteEntries(), palette.data());
    description->setNumPaletteEntries(frame.numPaletteEntries());
    description->setPalette(palette.data());
    MemoryRows iterator(std::move(rows), bytesPerRow, width);
    file->writeFrame(description.get(), &iterator);
}

void readOne(const Imgo::ImageFormatCodecStreamingInterface& codec, const std::uint8_t* data, std::size_t size)
{
    SeekableMemory input(Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&input));
    // Opening and the description calls below run outside ignoringCodecErrors, so an exception
    // from them is not swallowed.
    if (!file || file->numFrames() == 0)
        return;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return;
    int height = 0, width = 0;
    frame->getDataSize(height, width);
    frame->dataModelType();
    frame->bitsUsedPerPixel();
    frame->dataOrientation();
    Bytes palette(256 * 3);
    frame->getPalette(256, palette.data());
    delete frame->newPropertySetIterator();
    // The caller owns what getProperty returns. Deleting a null pointer does nothing, so an absent
    // property needs no check.
    for (int id = 0; id <= 17; ++id)
        delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
    // Both sides are widened before multiplying: 65535 by 65535 would overflow an int.
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
        return;
    std::vector<Bytes> rows;
    int bytesPerRow = 0;
    // Stays false when the decoding throws or there is no iterator, so a partial set of rows is
    // not written back.
    bool complete = false;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        if (!iterator)
            return;
        bytesPerRow = iterator->bytesPerRow();
        Bytes row(static_cast<std::size_t>(bytesPerRow));
        Imgo::StaticBuffer buffer(row.data(), bytesPerRow);
        iterator->start();
        for (int y = 0; y < iterator->numRows(); ++y) {
            if (y > 0)
                iterator->nextRow();
            iterator->getRow(buffer);
            // The buffer wraps the storage of row, which the next getRow overwrites; push_back
            // therefore keeps a copy.
            rows.push_back(row);
        }
        iterator->finish();
        complete = true;
    });
    if (complete && !rows.empty() && std::uint64_t(width) * std::uint64_t(height) <= kMaxWrittenPixels)
        ignoringCodecErrors([&] { writeBack(codec, *frame, std::move(rows), bytesPerRow); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TargaFormatCodec targa;
    const PcxFormatCodec pcx;
    readOne(targa, data, size);
    readOne(pcx, data, size);
    return 0;
}
