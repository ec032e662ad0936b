// The reading side of a codec: an opened image file, one frame of it, and the
// second bases of frames stored in square tiles or able to deliver reduced sizes.
#pragma once

#include "codec/codec_property.h"
#include "image/data_model.h"
#include "image/orientation.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class ReadImageFileFrameInterface;
class RowIteratorInterface;
class StringBuffer;

// An image file (or stream) opened by a codec; owned by the caller. Frames and row
// iterators made from it hold references into it and are deleted first.
class IMGO_API ReadImageFileInterface {
public:
    virtual ~ReadImageFileInterface() = default;
    // The codec that opened the file.
    virtual const ImageFormatCodec* formatCodec() const = 0;
    // The opened file; an Unspecified specifier for a file opened on a stream.
    virtual const FileSpecifier& fileSpecifier() const = 0;
    // The files that make up the image: 1 for single-file formats.
    virtual int numClosureSetFiles() = 0;
    virtual FileSpecifier getClosureSetFilename(int index) = 0;
    virtual int numFrames() = 0;
    // A new frame owned by the caller, or null when index is not a frame of the file.
    virtual ReadImageFileFrameInterface* openFrame(int index) = 0;
};

// One frame (image) of an opened file; must not outlive its read file. Use for
// reading: the description from dataModelType to getPalette, then newRowIterator.
class IMGO_API ReadImageFileFrameInterface {
public:
    // Argument of isAccessModeSupported.
    enum AccessMode : int {
        SequentialRows = 0,   // every frame
        DirectTileReads = 1,  // the frame is also a DirectTileReadInterface
        SubRegionRows = 2,    // its iterators are SubRegionRowIteratorInterfaces
        SubSampledRows = 3,   // its iterators are SubSamplingRowIteratorInterfaces
    };

    virtual ~ReadImageFileFrameInterface() = default;
    virtual bool isAccessModeSupported(int mode) = 0;
    // An index the frame reports about itself (each codec says which).
    virtual int frameIndex() = 0;
    // Rows and columns of the two-argument form and one plane; frames of several
    // planes override it.
    virtual void getDataSize(int& rows, int& columns, int& planes);
    virtual void getDataSize(int& rows, int& columns) = 0;
    // The delivered pixels.
    virtual DataModelAttributes::DataModelType dataModelType() = 0;
    virtual DataModelAttributes::BitsPerPixel bitsPerPixel() = 0;
    virtual int bitsUsedPerPixel() = 0;
    virtual DataModelAttributes::DataType dataType() = 0;
    // Of 16-bit RGB frames; BitFieldsNotApplicable otherwise.
    virtual DataModelAttributes::BitFields bitFields() = 0;
    // The order in which the frame delivers its rows; 0 is top-down.
    virtual Orientation dataOrientation() = 0;
    // Of palette and bitonal frames.
    virtual int numPaletteEntries() = 0;
    // Copies count entries as 3-byte R, G, B triples.
    virtual void getPalette(int count, unsigned char* rgb) = 0;
    // A new iterator over the whole frame, owned by the caller, or null. Frames that
    // allow sub-region reads return a SubRegionRowIteratorInterface.
    virtual RowIteratorInterface* newRowIterator() = 0;
    // True when the frame is stored in tiles; a codec may also require square tiles
    // whose edge is one of the count given edges.
    virtual bool isTiled(int count, const int* tileEdges) = 0;
    // A new set of the frame's properties (its own and its valid side-file
    // correlations), owned by the caller.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    // A new copy of the named property (or the one with that identifier), owned by
    // the caller; null when the frame has none.
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) = 0;
};

class IMGO_API DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface() = default;
    // Edge of the frame's stored square tiles; 0 when they are not square.
    virtual int tileSize() = 0;
    // Copies one stored tile (tile row first), in the frame's delivered pixel layout,
    // into a buffer of one tile; on failure the buffer is zeroed and the answer is false.
    virtual bool readTile(int tileRow, int tileColumn, unsigned char* buffer) = 0;
};

class IMGO_API SubSamplingInterface {
public:
    virtual ~SubSamplingInterface() = default;
    // Two sizes at which the frame can deliver an area of size full near wanted:
    // nearest, the largest deliverable size not above wanted, and atLeast, the
    // smallest not below it (to be resampled down). Both are full when wanted is not
    // smaller than full; a frame that delivers any size answers wanted twice.
    virtual bool getSubSampledSize(const Size& full, const Size& wanted, Size& nearest, Size& atLeast) = 0;
};

}  // namespace Imgo
