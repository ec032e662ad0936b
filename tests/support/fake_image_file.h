// A fake image file behind the codec framework's descriptor interfaces: a
// descriptor implementation, frames (optionally stored in square tiles) and a
// sub-region row iterator, all over generated pixels, counting what they are asked.
#pragma once


#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "codec/codec_exceptions.h"
#include "codec/concurrent_tile_reads.h"
#include "codec/file_read_descriptor.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "support/codec_doubles.h"
#include "support/test_providers.h"

namespace ImgoTest {

// What every descriptor on the file (and its copies) shares.
struct FakeFile {
    // The bit depth is fixed here, through the model, and decides both the pixel formula and the
    // bytes per pixel. The remaining members are plain settings a test changes before or during
    // use.
    FakeFile(Imgo::Size s, Imgo::DataModelAttributes::BitsPerPixel bits = Imgo::DataModelAttributes::Bits8)
        : size(s), model(new Imgo::DataModel(Imgo::DataModelAttributes::UnsignedInteger, bits,
                                             Imgo::DataModel::bitsPerPixel(bits)))
    {
    }

    // The pixel at (x, y): 8-bit files give (x + 3y) mod 256, 32-bit files y << 16 | x.
    std::uint32_t pixel(int x, int y) const
    {
        // Pixel (5, 2) is 0x00020005, so a wrong value tells which pixel was read instead. This
        // holds while x stays below 65536; beyond that it would run into the bits of y.
        if (model->bitsPerPixel() == Imgo::DataModelAttributes::Bits32)
            return (std::uint32_t(y) << 16) | std::uint32_t(x);
        // Wraps at 256: pixel (250, 3) is 259 & 0xFF = 3.
        return std::uint32_t(x + 3 * y) & 0xFF;
    }
    int pixelBytes() const { return model->bitsPerPixel() == Imgo::DataModelAttributes::Bits32 ? 4 : 1; }
    // index is the position in the destination row and x, y the place in the image. They differ
    // for a sub-region or tile, whose first column is not column 0 of the image.
    void putPixel(unsigned char* row, int index, int x, int y) const
    {
        const std::uint32_t v = pixel(x, y);
        // Copies the leading bytes of the value, which for 8-bit files is the wanted low byte on a
        // little-endian machine.
        std::memcpy(row + std::size_t(index) * std::size_t(pixelBytes()), &v, std::size_t(pixelBytes()));
    }

    Imgo::Size size;
    std::unique_ptr<Imgo::DataModel> model;
    Imgo::Orientation orientation = Imgo::RowsTopDown;
    int frames = 1;
    bool subRegion = true;
    bool subSampled = false;
    bool stream = false;
    int storedTileEdge = 0;  // frames stored in square tiles of this edge; 0: not tiled
    bool concurrentTileReads = false;  // tiled frames say readTile may run on several threads
    // Runs without tileMutex held, so with concurrent reads several threads may be inside it at
    // once and it has to do its own locking.
    std::function<void()> onTileRead;  // called inside readTile, before the pixels
    std::mutex tileMutex;              // guards tilesRead
    bool tileReadFails = false;
    bool numRowsFails = false;
    // The row asked for is at least 1, since it follows a current row of 0 or more, so the default
    // of -1 matches none.
    int nextRowFailsAtRow = -1;  // nextRow answers false when asked to reach this row
    bool readThrows = false;     // the whole-frame read throws a codec exception

    // These counters are plain integers. Of them, only tilesRead is changed under a lock.
    int iteratorsMade = 0;
    int rowsDecoded = 0;
    int tilesRead = 0;
    int wholeReads = 0;
    int closes = 0;
    int descriptorsAlive = 0;
};

// The region's two corners are both inclusive. The iterator keeps a reference to the file, which
// therefore has to outlive it.
class FakeRegionIterator : public Imgo::SubRegionRowIteratorInterface {
public:
    explicit FakeRegionIterator(FakeFile& file) : file_(file) { setFullRegion(); }

    int bytesPerRow() override { return Imgo::DataModel::bytesPerRow(numColumns(), file_.model->bitsPerPixel()); }
    void getRow(Imgo::DataBuffer& row) override
    {
        // The region's first column goes to the start of the buffer, so the row needs bytes for
        // the region's width only.
        for (int x = c0_; x <= c1_; ++x)
            file_.putPixel(row.data(), x - c0_, x, current_);
    }
    bool nextRow() override
    {
        // The failure comes before the move, so the current row and the count of decoded rows stay
        // as they were. The region's last row is not checked here: callers stop by numRows.
        if (current_ + 1 == file_.nextRowFailsAtRow)
            return false;
        ++current_;
        ++file_.rowsDecoded;
        return true;
    }
    // Rows 2 to 5 make 4 rows. A simulated failure is reported as -1.
    int numRows() override { return file_.numRowsFails ? -1 : r1_ - r0_ + 1; }
    int numColumns() override { return c1_ - c0_ + 1; }
    void start() override
    {
        // Starting already counts the first row as decoded, so reading n rows by start and n - 1
        // calls of nextRow adds n to rowsDecoded.
        current_ = r0_;
        ++file_.rowsDecoded;
    }
    void finish() override {}
    void setFullRegion() override
    {
        r0_ = c0_ = 0;
        r1_ = file_.size.height - 1;
        c1_ = file_.size.width - 1;
    }
    void setRegionStart(int row, int column) override
    {
        // Positions outside the image move to its edge: row 150 of a 100-row image becomes 99.
        // Start and end are limited separately, so their order is left to the caller, and the
        // image needs at least one row and column.
        r0_ = std::clamp(row, 0, file_.size.height - 1);
        c0_ = std::clamp(column, 0, file_.size.width - 1);
    }
    void getRegionStart(int& row, int& column) override
    {
        row = r0_;
        column = c0_;
    }
    void setRegionEnd(int row, int column) override
    {
        r1_ = std::clamp(row, 0, file_.size.height - 1);
        c1_ = std::clamp(column, 0, file_.size.width - 1);
    }
    void getRegionEnd(int& row, int& column) override
    {
        row = r1_;
        column = c1_;
    }

private:
    FakeFile& file_;
    int r0_ = 0, c0_ = 0, r1_ = 0, c1_ = 0, current_ = 0;
};

class FakeFrame : public FrameDouble {
public:
    explicit FakeFrame(FakeFile& file) : FrameDouble(file.size.height, file.size.width), file_(file) {}
    bool isAccessModeSupported(int mode) override
    {
        // The answers come from the file's settings at the moment of the call, so a test can
        // change them after the frame was made.
        switch (mode) {
        case 0: return true;
        case 1: return file_.storedTileEdge > 0;
        case 2: return file_.subRegion;
        case 3: return file_.subSampled;
        default: return false;
        }
    }
    Imgo::Orientation dataOrientation() override { return file_.orientation; }
    Imgo::RowIteratorInterface* newRowIterator() override
    {
        ++file_.iteratorsMade;
        // The frame keeps no pointer to the iterator; releasing it is up to the caller.
        return new FakeRegionIterator(file_);
    }

protected:
    FakeFile& file_;
};

class FakeTiledFrame : public FakeFrame, public Imgo::DirectTileReadInterface {
public:
    using FakeFrame::FakeFrame;
    int tileSize() override { return file_.storedTileEdge; }
    bool readTile(int tileRow, int tileColumn, unsigned char* buffer) override
    {
        const int edge = file_.storedTileEdge;
        const std::size_t rowBytes = std::size_t(edge) * std::size_t(file_.pixelBytes());
        // Clearing comes first, so that a failed read and the parts of a tile outside the image
        // both leave zeros. With a width of 100 and an edge of 64, tile column 1 spans x 64-127,
        // of which 36 columns hold pixels.
        std::memset(buffer, 0, rowBytes * std::size_t(edge));
        if (file_.onTileRead)
            file_.onTileRead();
        if (file_.tileReadFails)
            return false;
        {
            // The lock covers the counter alone, so the callback and the pixel loop can run on
            // several threads at the same time.
            std::lock_guard<std::mutex> lock(file_.tileMutex);
            ++file_.tilesRead;
        }
        for (int line = 0; line < edge; ++line) {
            const int y = tileRow * edge + line;
            for (int i = 0; i < edge; ++i) {
                const int x = tileColumn * edge + i;
                if (x < file_.size.width && y < file_.size.height)
                    file_.putPixel(buffer + std::size_t(line) * rowBytes, i, x, y);
            }
        }
        return true;
    }
};

// Adds no behaviour: the extra base class is what marks its tiles as readable from several
// threads.
class FakeConcurrentTiledFrame final : public FakeTiledFrame, public Imgo::ConcurrentTileReads {
public:
    using FakeTiledFrame::FakeTiledFrame;
};

class FakeDescriptor : public Imgo::FileReadDescriptorImp {
public:
    explicit FakeDescriptor(std::shared_ptr<FakeFile> file) : file_(std::move(file))
    {
        ++file_->descriptorsAlive;
        // Taken once at construction, so the file's stream setting has to be made before the
        // descriptor.
        streamFlag_ = file_->stream ? 1 : 0;
    }
    ~FakeDescriptor() override
    {
        // The framework's destructor deletes what is left in frame_.
        delete frame_;
        // Cleared so that the base destructor, which runs next, does not delete the frame a second
        // time.
        frame_ = nullptr;
        --file_->descriptorsAlive;
    }

    // Takes over the selected frame number and opens a frame of its own, so two descriptors share
    // the file but not a frame. The cast requires the other descriptor to be of this class.
    void construct(const Imgo::FileReadDescriptorRep* other) override
    {
        selected_ = static_cast<const FakeDescriptor*>(other)->selected_;
        open();
    }
    void open() override
    {
        // Does nothing when a frame is already open, none is selected or the file is a stream, so
        // it can be called repeatedly. An edge of 0 gives a plain frame; otherwise the concurrency
        // setting picks the tiled type.
        if (frame_ == nullptr && selected_ >= 0 && !file_->stream)
            frame_ = file_->storedTileEdge <= 0     ? new FakeFrame(*file_)
                     : file_->concurrentTileReads ? new FakeConcurrentTiledFrame(*file_)
                                                  : new FakeTiledFrame(*file_);
    }
    void close() override
    {
        // The selection is kept, so a later open() makes the frame again. The counter also goes up
        // when nothing was open.
        delete frame_;
        frame_ = nullptr;
        ++file_->closes;
    }
    void getDataSize(Imgo::Size& size) override { size = file_->size; }
    Imgo::Orientation dataOrientation() override { return file_->orientation; }
    const Imgo::DataModel& dataModel() override { return *file_->model; }
    int selectedFrame() override { return selected_; }
    bool setFrame(int index) override
    {
        // A refused index leaves the earlier selection and its frame in place.
        if (index < 0 || index >= file_->frames)
            return false;
        selected_ = index;
        if (file_->stream)  // a stream's frame stays open for good
            frame_ = frame_ != nullptr ? frame_ : new FakeFrame(*file_);
        open();
        return true;
    }
    Imgo::FileReadDescriptor::MethodType loadMethod() override
    {
        // The order matters when several settings are on: a stream wins over sub-sampling, and
        // sub-sampling over stored tiles.
        if (file_->stream)
            return Imgo::FileReadDescriptor::DataStream;
        if (file_->subSampled)
            return Imgo::FileReadDescriptor::SubSampledReads;
        if (file_->storedTileEdge > 0)
            return Imgo::FileReadDescriptor::DirectTileReads;
        return Imgo::FileReadDescriptor::SequentialRows;
    }
    Imgo::RowProviderInterface* read() override
    {
        // Counted before the possible throw, so a failed attempt shows in wholeReads too.
        ++file_->wholeReads;
        // The exception is thrown as a pointer, so a handler has to catch the pointer type to
        // receive it.
        if (file_->readThrows)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                                 Imgo::FormatCodecException::CorruptFile);
        // The row function holds its own shared reference, so the pixels can still be generated
        // after this descriptor is gone.
        std::shared_ptr<FakeFile> file = file_;
        return new GeneratedRows(*file_->model, file_->size, [file](int row, unsigned char* bytes, int) {
            for (int x = 0; x < file->size.width; ++x)
                file->putPixel(bytes, x, x, row);
        });
    }
    // The new instance shares the file but starts without a selected frame; construct() or
    // setFrame() has to follow before it has one.
    Imgo::FileReadDescriptorImp* newInstance() const override { return new FakeDescriptor(file_); }

private:
    std::shared_ptr<FakeFile> file_;
    int selected_ = -1;
};

// A descriptor handle on a fake file with its first frame selected.
inline std::unique_ptr<Imgo::FileReadDescriptor> openFake(const std::shared_ptr<FakeFile>& file, bool select = true)
{
    auto descriptor = std::make_unique<Imgo::FileReadDescriptor>(new FakeDescriptor(file));
    // Without this call the selection stays at -1 and open() makes no frame, which is the state a
    // test gets by passing false.
    if (select)
        descriptor->setFrame(0);
    return descriptor;
}

}  // namespace ImgoTest
