// The writing side of a codec: an image file (or stream) being written and the
// description of one frame to write into it.
#pragma once

#include "codec/codec_property.h"
#include "image/data_model.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

namespace Imgo {

class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowIteratorInterface;
class StringBuffer;
class WriteImageFileFrameInterface;

// Made by the codec's writeImage, owned by the caller. The output file is attached
// with setFileSpecifier (streaming codecs get theirs at creation).
class IMGO_API WriteImageFileInterface {
public:
    virtual ~WriteImageFileInterface() = default;
    // A new frame description owned by the caller, filled before writeFrame.
    virtual WriteImageFileFrameInterface* newFrame() = 0;
    virtual const ImageFormatCodec* formatCodec() const = 0;
    // Attaches the output file; false when it cannot be written.
    virtual bool setFileSpecifier(const FileSpecifier& file) = 0;
    virtual const FileSpecifier& fileSpecifier() const = 0;
    // The files written: 1 for single-file formats.
    virtual int numClosureSetFiles() = 0;
    virtual FileSpecifier getClosureSetFilename(int index) = 0;
    // Writes one whole frame, pulling every row from rows (start, getRow, nextRow
    // between rows, finish); a nextRow answering false stops the write. The answer
    // is the codec's own status and its meaning differs between codecs: some answer
    // the number of frames written so far, others 0 on success and -1 when the
    // output file cannot be opened; failures during the write are thrown. The
    // write descriptor passes it on (a cancelled write answers 0 there).
    virtual int writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) = 0;
};

// What the caller sets before writeFrame: size, pixel layout, palette, properties.
class IMGO_API WriteImageFileFrameInterface {
public:
    virtual ~WriteImageFileFrameInterface() = default;
    virtual void setDataSize(int rows, int columns) = 0;
    virtual void setDataModelType(DataModelAttributes::DataModelType type) = 0;
    // In bits (1, 8, 16, 32, 64 or 128), not the BitsPerPixel index.
    virtual void setBitsPerPixel(int bits) = 0;
    virtual void setBitsUsedPerPixel(int bits) = 0;
    virtual void setNumPaletteEntries(int count) = 0;
    // Reads numPaletteEntries 3-byte R, G, B triples.
    virtual void setPalette(const unsigned char* rgb) = 0;
    // A new set of the frame's current properties, owned by the caller.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    // A new copy of the named property (or the one with that identifier), owned by
    // the caller; null when the frame has none.
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) = 0;
    // Keeps a clone of the property when the codec accepts it.
    virtual bool setProperty(const FormatCodecPropertyInterface* property) = 0;
    // Back to the codec's default property set.
    virtual void resetProperties() = 0;
    // True when every property the codec requires has been set.
    virtual bool requiredPropertiesSet() = 0;
};

}  // namespace Imgo
