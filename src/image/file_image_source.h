// Imgo::FileImageSourceInterface: what file-backed tiled images and the paging systems
// that read their tiles use of the file they come from. The image model knows the
// read descriptor only by name and includes nothing of the codec framework, which
// implements this over the descriptor, its frames and their row iterators
// (src/codec/file_image_source.cpp).
#pragma once

#include <cstddef>

#include "image/orientation.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataModel;
class FileReadDescriptor;
class RowProviderInterface;

class FileImageSourceInterface {
public:
    // The ways of reading a frame besides all its rows in sequence.
    enum Access : int {
        StoredTiles,  // the codec copies the file's own tiles
        SubSampled,
        SubRegions,
    };

    // The codec framework's implementation, one for the process.
    static FileImageSourceInterface& codecFramework();

    // A second descriptor on the same file, codec and frame, with the copy
    // constructor's exceptions; the caller gives it back to destroy.
    virtual FileReadDescriptor* copy(const FileReadDescriptor& file) = 0;
    virtual void destroy(FileReadDescriptor* file) = 0;
    virtual void close(const FileReadDescriptor& file) = 0;
    // Selects frame 0 when none is selected; false when there is no frame to read.
    virtual bool selectFrame(FileReadDescriptor& file) = 0;
    virtual const DataModel& dataModel(const FileReadDescriptor& file) = 0;
    virtual Size dataSize(const FileReadDescriptor& file) = 0;
    virtual Orientation dataOrientation(const FileReadDescriptor& file) = 0;
    // A new provider over all rows of the selected frame, or null.
    virtual RowProviderInterface* readRows(FileReadDescriptor& file) = 0;
    // The descriptor's own load method is sub-sampled reads.
    virtual bool loadsSubSampled(FileReadDescriptor& file) = 0;

    // The rest reads only through the codec framework's descriptors; any other
    // answers false, -1 or null.
    // The descriptor is the framework's and reads a file, not a caller's stream.
    virtual bool isOnFile(const FileReadDescriptor& file) = 0;
    virtual bool supports(FileReadDescriptor& file, Access access) = 0;
    // The selected frame can be had (opening the file when needed).
    virtual bool hasFrame(FileReadDescriptor& file) = 0;
    // A new provider over a rectangle of the selected frame, or null.
    virtual RowProviderInterface* readRegion(FileReadDescriptor& file, const Size& size, const Offset& offset) = 0;
    // The frame's reduced levels nearest to wanted for an image of size full: the one
    // nearest and the smallest not below it; false when the frame has no levels.
    virtual bool subSampledSizes(FileReadDescriptor& file, const Size& full, const Size& wanted, Size& nearest,
                                 Size& atLeast) = 0;
    // A new provider over a rectangle delivered at the output size, or null; throws when
    // the frame's rows cannot be sub-sampled. Callers test isValid() on the result.
    virtual RowProviderInterface* readSubSampled(FileReadDescriptor& file, const Size& size, const Offset& offset,
                                                 const Size& output) = 0;
    // The edge of the file's stored tiles; -1 when the frame does not hand them out.
    virtual int storedTileEdge(FileReadDescriptor& file) = 0;
    // One stored tile into buffer; false when the codec cannot deliver it.
    virtual bool readStoredTile(FileReadDescriptor& file, int row, int column, unsigned char* buffer) = 0;
    // readStoredTile may be called on the descriptor from several threads at once.
    virtual bool readsStoredTilesConcurrently(FileReadDescriptor& file) = 0;
    // count tiles of edge x edge pixels side by side in one tile row, each tileBytes
    // long in buffer with lines of lineBytes, read through the frame's sub-region
    // rows; the parts outside the image hold zeros. A frame that cannot read regions,
    // or a row it cannot decode, throws IMGOException "Error in reading image rows.".
    virtual void readTileRows(FileReadDescriptor& file, int tileRow, int tileColumn, int count, int edge,
                              std::size_t lineBytes, std::size_t tileBytes, unsigned char* buffer) = 0;

protected:
    ~FileImageSourceInterface() = default;
};

}  // namespace Imgo
