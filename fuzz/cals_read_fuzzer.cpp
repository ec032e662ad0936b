// libFuzzer target for CALS reading from memory: the read file over a seekable stream,
// the frame's description and properties, every row, then the rows written back
// through the writer and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/cals/cals_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Rows of all-white images still cost a row each: cap the work, not just the data.
constexpr std::uint64_t kMaxPixels = 1u << 22;
// Half a million pixels may still be read, but the round trip below also keeps the written file
// and a second copy of the page, so it has the lower limit. The test is for more than the limit:
// 512 by 512 is exactly 1 << 18 and still goes through.
constexpr std::uint64_t kMaxWrittenPixels = 1u << 18;

// One position serves both reading and writing, and the mode decides which of the two works. The
// bytes outlive close(), which lets the fuzz target collect what the writer produced.
class SeekableMemory final : public Imgo::SeekableDataStreamInterface {
public:
    explicit SeekableMemory(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int count, unsigned char* buffer, int& got) override
    {
        got = 0;
        if (mode_ != Read || count <= 0 || position_ >= bytes_.size())
            return;
        // A request past the end is cut short rather than refused: with 10 bytes, position 8 and
        // count 5, got becomes 2. At the end, or in another mode, got stays 0.
        const std::size_t n = std::min(bytes_.size() - position_, std::size_t(count));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        got = int(n);
    }
    bool write(int count, const unsigned char* buffer) override
    {
        if (mode_ != Write || count < 0)
            return false;
        // Grows only when the write passes the end, so overwriting earlier bytes keeps what
        // follows them. With 10 bytes, 3 written at position 4 leave the size at 10; after a seek
        // past the end, resize fills the gap with zeros.
        if (bytes_.size() < position_ + std::size_t(count))
            bytes_.resize(position_ + std::size_t(count));
        std::memcpy(bytes_.data() + position_, buffer, std::size_t(count));
        position_ += std::size_t(count);
        return true;
    }
    bool open(int mode) override
    {
        // Opening again in the current mode keeps the position; a change of mode starts at 0.
        // Opening for writing does not drop bytes already held.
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
        const long long base = origin == FromStart ? 0 : origin == FromEnd ? (long long)bytes_.size() : (long long)position_;
        // A target before the start is refused and leaves the position as it was. One past the end
        // is accepted: a read there gets 0 bytes. Offset -4 from the end of 10 bytes gives 6.
        if (base + offset < 0)
            return -1;
        position_ = std::size_t(base + offset);
        return (long long)position_;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t position_ = 0;
    int mode_ = 0;
};

// Feeds a packed one-bit page to the writer. It holds a reference, so the page must outlive it and
// contain rows times bytesPerRow() bytes; getRow does not check this.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(const Bytes& page, int rows, int columns) : page_(page), rows_(rows), columns_(columns) {}
    // Rounds up to whole bytes: 13 columns take 2.
    int bytesPerRow() override { return (columns_ + 7) / 8; }
    void getRow(Imgo::DataBuffer& row) override
    {
        std::memcpy(row.data(), page_.data() + std::size_t(index_) * std::size_t(bytesPerRow()),
                    std::size_t(std::min(row.numBytes(), bytesPerRow())));
    }
    // Advances before comparing, so three rows give true, true, false.
    bool nextRow() override { return ++index_ < rows_; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { index_ = 0; }
    void finish() override {}

private:
    const Bytes& page_;
    int rows_;
    int columns_;
    int index_ = 0;
};

// Every row the frame delivers; false when the rows stopped early or threw.
bool readPage(Imgo::ReadImageFileFrameInterface& frame, Bytes& page)
{
    // Codec exceptions are thrown as pointers, so the handler has to delete them. Rows appended
    // before a throw or an early stop remain in page, which is why callers look at the result
    // first.
    try {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
        if (!iterator)
            return false;
        const int bytesPerRow = iterator->bytesPerRow();
        Imgo::DataBuffer row(bytesPerRow);
        iterator->start();
        bool complete = true;
        for (int y = 0; y < iterator->numRows(); ++y) {
            // start() already stands on the first row, so n rows need n - 1 advances.
            if (y > 0 && !iterator->nextRow()) {
                complete = false;
                break;
            }
            iterator->getRow(row);
            page.insert(page.end(), row.data(), row.data() + bytesPerRow);
        }
        iterator->finish();
        return complete;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
}

}  // namespace

// Rejected input is a normal outcome and returns 0. Once a page has been read completely, any
// failure to write it or read it back traps, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CalsFormatCodec codec;
    SeekableMemory input(Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&input));
    if (!file)
        return 0;
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return 0;
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    frame->dataOrientation();
    // The result is discarded because building it is the exercise; deleting a null property has no
    // effect.
    delete frame->newPropertySetIterator();
    for (const char* name : {"srcdocid:", "figid:", "notes:", "rdensty:", "rtype:"})
        delete frame->getProperty(Imgo::AsciiStringBuffer(name));
    delete frame->getProperty(Imgo::FormatCodecPropertyInterface::Density);
    // Multiplied in 64 bits, since 70000 by 70000 would wrap in 32. The check precedes the first
    // row read.
    if (std::uint64_t(rows) * std::uint64_t(columns) > kMaxPixels)
        return 0;
    Bytes page;
    // readPage comes first in the condition, so pages between the two limits are still read in
    // full.
    if (!readPage(*frame, page) || std::uint64_t(rows) * std::uint64_t(columns) > kMaxWrittenPixels)
        return 0;

    // What was read is written and must read back the same.
    SeekableMemory output({});
    try {
        // The writer is destroyed at the end of this block, before the output bytes are copied for
        // rereading.
        std::unique_ptr<Imgo::WriteImageFileInterface> out(codec.writeImage(&output));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> description(out->newFrame());
        description->setDataModelType(Imgo::DataModelAttributes::Bitonal);
        description->setDataSize(rows, columns);
        MemoryRows source(page, rows, columns);
        if (out->writeFrame(description.get(), &source) != 1)
            __builtin_trap();
    } catch (Imgo::IMGOException* e) {
        delete e;
        __builtin_trap();
    }
    SeekableMemory again(output.bytes());
    std::unique_ptr<Imgo::ReadImageFileInterface> reread(codec.openImage(&again));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> reframe(reread ? reread->openFrame(0) : nullptr);
    Bytes second;
    // Whole bytes are compared, so at 13 columns the 3 unused bits of each row must match too.
    if (!reframe || !readPage(*reframe, second) || second != page)
        __builtin_trap();
    return 0;
}
