// The codec framework's side of file-backed tiled images: FileImageSourceInterface
// over FileReadDescriptor, its FileReadDescriptorImp and the selected frame.
#include "image/file_image_source.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/concurrent_tile_reads.h"
#include "codec/file_read_descriptor.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

namespace Imgo {

namespace {

// Thrown by pointer like the toolkit's other exceptions, so whoever catches it must delete it.
[[noreturn]] void throwReadFailure()
{
    throw new IMGOException(AsciiStringBuffer("Error in reading image rows."));
}

// Null when the descriptor's rep is of another class. The methods below then answer false, null or
// -1 instead of failing, except readTileRows, which throws.
FileReadDescriptorImp* implementationOf(const FileReadDescriptor& file)
{
    return dynamic_cast<FileReadDescriptorImp*>(file.rep());
}

FileReadDescriptor::MethodType methodOf(FileImageSourceInterface::Access access)
{
    switch (access) {
    case FileImageSourceInterface::StoredTiles: return FileReadDescriptor::DirectTileReads;
    case FileImageSourceInterface::SubSampled: return FileReadDescriptor::SubSampledReads;
    case FileImageSourceInterface::SubRegions: return FileReadDescriptor::SubRegionReads;
    }
    // Reached only by a value outside the enumeration.
    return FileReadDescriptor::SequentialRows;
}

// Null also when no frame is current or the current frame does not offer stored tiles; the cast of
// a null frame is null again.
DirectTileReadInterface* storedTilesOf(FileReadDescriptor& file)
{
    FileReadDescriptorImp* imp = implementationOf(file);
    return imp != nullptr ? dynamic_cast<DirectTileReadInterface*>(imp->currentFrame()) : nullptr;
}

// Holds no state of its own: everything a call needs comes from the descriptor passed in, so one
// instance serves all files. A descriptor made by copy is released through destroy.
class CodecFileImageSource final : public FileImageSourceInterface {
public:
    FileReadDescriptor* copy(const FileReadDescriptor& file) override { return new FileReadDescriptor(file); }
    void destroy(FileReadDescriptor* file) override { delete file; }
    void close(const FileReadDescriptor& file) override { file.close(); }
    // A frame that is already selected stays selected; frame 0 is chosen only when the index is
    // negative.
    bool selectFrame(FileReadDescriptor& file) override { return file.selectedFrame() >= 0 || file.setFrame(0); }
    const DataModel& dataModel(const FileReadDescriptor& file) override { return file.dataModel(); }
    Size dataSize(const FileReadDescriptor& file) override
    {
        Size size;
        file.getDataSize(size);
        return size;
    }
    Orientation dataOrientation(const FileReadDescriptor& file) override { return file.dataOrientation(); }
    RowProviderInterface* readRows(FileReadDescriptor& file) override { return file.read(); }
    // Asks which method the descriptor has set, whereas supports asks what its implementation is
    // able to do.
    bool loadsSubSampled(FileReadDescriptor& file) override
    {
        return file.loadMethod() == FileReadDescriptor::SubSampledReads;
    }

    bool isOnFile(const FileReadDescriptor& file) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr && !imp->isStream();
    }
    bool supports(FileReadDescriptor& file, Access access) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr && imp->isLoadMethodSupported(methodOf(access));
    }
    bool hasFrame(FileReadDescriptor& file) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr && imp->currentFrame() != nullptr;
    }
    RowProviderInterface* readRegion(FileReadDescriptor& file, const Size& size, const Offset& offset) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr ? imp->readRegion(size, offset) : nullptr;
    }
    // When there is no implementation to ask, nearest and atLeast are left as they were, so use
    // them only after true.
    bool subSampledSizes(FileReadDescriptor& file, const Size& full, const Size& wanted, Size& nearest,
                         Size& atLeast) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr && imp->getSubSampledSize(full, wanted, nearest, atLeast);
    }
    RowProviderInterface* readSubSampled(FileReadDescriptor& file, const Size& size, const Offset& offset,
                                         const Size& output) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr ? imp->readSubSampled(size, offset, output) : nullptr;
    }
    int storedTileEdge(FileReadDescriptor& file) override
    {
        DirectTileReadInterface* tiles = storedTilesOf(file);
        return tiles != nullptr ? tiles->tileSize() : -1;
    }
    bool readStoredTile(FileReadDescriptor& file, int row, int column, unsigned char* buffer) override
    {
        DirectTileReadInterface* tiles = storedTilesOf(file);
        return tiles != nullptr && tiles->readTile(row, column, buffer);
    }
    // The frame declares this by also implementing ConcurrentTileReads. The answer holds for the
    // current frame only and is false before one is selected.
    bool readsStoredTilesConcurrently(FileReadDescriptor& file) override
    {
        FileReadDescriptorImp* imp = implementationOf(file);
        return imp != nullptr && dynamic_cast<ConcurrentTileReads*>(imp->currentFrame()) != nullptr;
    }
    void readTileRows(FileReadDescriptor& file, int tileRow, int tileColumn, int count, int edge,
                      std::size_t lineBytes, std::size_t tileBytes, unsigned char* buffer) override;
};

// Fills count horizontally adjacent tiles in one pass over the rows they share. The buffer takes
// the tiles one after another, tileBytes apart, each with edge lines of lineBytes. With edge 256,
// tile row 1, tile column 2 and count 3 the region is rows 256 to 511 and columns 512 to 1279.
void CodecFileImageSource::readTileRows(FileReadDescriptor& file, int tileRow, int tileColumn, int count, int edge,
                                        std::size_t lineBytes, std::size_t tileBytes, unsigned char* buffer)
{
    FileReadDescriptorImp* imp = implementationOf(file);
    ReadImageFileFrameInterface* frame = imp != nullptr ? imp->currentFrame() : nullptr;
    if (frame == nullptr)
        throwReadFailure();
    std::unique_ptr<RowIteratorInterface> iterator(frame->newRowIterator());
    // A second view of the same object; the unique_ptr remains the owner.
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
    if (region == nullptr)
        throwReadFailure();

    const int firstRow = edge * tileRow;
    const int firstColumn = edge * tileColumn;
    const int wantedLastRow = firstRow + edge - 1;
    const int wantedLastColumn = firstColumn + edge * count - 1;
    region->setRegionStart(firstRow, firstColumn);
    region->setRegionEnd(wantedLastRow, wantedLastColumn);
    // Preset to the wanted end, then limited to it again below, so that an iterator reporting a
    // larger end cannot push lines past edge and the copies out of the buffer.
    int lastRow = wantedLastRow, lastColumn = wantedLastColumn;
    region->getRegionEnd(lastRow, lastColumn);
    lastRow = std::min(lastRow, wantedLastRow);
    lastColumn = std::min(lastColumn, wantedLastColumn);
    const bool clippedRight = lastColumn < wantedLastColumn;
    const int lines = lastColumn < firstColumn ? 0 : std::max(0, lastRow - firstRow + 1);

    try {
        // The region must be set before this call, because starting prepares the first row; the
        // loop therefore calls nextRow only between rows.
        region->start();
        if (region->numRows() == -1)
            throwReadFailure();
        // Large enough for both sides: the iterator may write its whole bytesPerRow, and the
        // copies read count full tile lines. At 3 bytes per pixel the clipped row above has 488
        // pixels or 1464 bytes, while three tile lines take 2304.
        const std::size_t rowBytes =
            std::max(lineBytes * std::size_t(count), std::size_t(std::max(0, region->bytesPerRow())));
        DataBuffer row{int(rowBytes)};
        for (int line = 0; line < lines; ++line) {
            if (clippedRight)
                std::memset(row.data(), 0, rowBytes);
            // A clipped row may fill only the front of the buffer. The clearing beforehand makes
            // the columns beyond the image zeros rather than leftovers of the previous row.
            region->getRow(row);
            for (int k = 0; k < count; ++k)
                std::memcpy(buffer + std::size_t(k) * tileBytes + std::size_t(line) * lineBytes,
                            row.data() + std::size_t(k) * lineBytes, lineBytes);
            // A row the codec cannot decode must not show up as pixels.
            if (line + 1 < lines && !region->nextRow())
                throwReadFailure();
        }
        region->finish();
        region->setFullRegion();
    } catch (...) {
        // A failure while finishing is dropped so that the first exception is the one that reaches
        // the caller. The buffer may by then hold some of the rows.
        try {
            region->finish();
        } catch (IMGOException* e) {
            delete e;
        }
        throw;
    }
    // The parts of edge tiles outside the image hold zeros.
    for (int k = 0; k < count; ++k)
        for (int line = lines; line < edge; ++line)
            std::memset(buffer + std::size_t(k) * tileBytes + std::size_t(line) * lineBytes, 0, lineBytes);
}

}  // namespace

FileImageSourceInterface& FileImageSourceInterface::codecFramework()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CodecFileImageSource source;
    return source;
}

}  // namespace Imgo
