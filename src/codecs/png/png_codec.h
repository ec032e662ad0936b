// The PNG codec's read and write files, frames and row iterators that adapt the PNG
// format layer (png_file.h) to the toolkit's codec interfaces; PngFormatCodec itself is
// declared in png_format_codec.h, which hosts include.
#pragma once

#include <memory>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/write_image_file.h"
#include "codecs/png/png_file.h"
#include "codecs/png/png_format_codec.h"
#include "codecs/png/png_frame_writer.h"
#include "codecs/png/png_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class FormatStreamIo;
class CorrelationPropertySetIterator;
namespace Imgo {
class FormatCodecExternalCorrelationBase;
}
class PngDataStreamSource;

// One opened PNG file or stream: the header is read on construction; the file has one
// frame when that succeeded. A file is opened again for each further pass over its rows;
// a caller's stream gives one pass.
class PngReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Owns the side-file correlations found for the file (null when none were).
    PngReadFile(const PngFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // The stream must be open for reading; it is closed, not deleted, with the read file.
    PngReadFile(const PngFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~PngReadFile() override;
    PngReadFile(const PngReadFile&) = delete;
    PngReadFile& operator=(const PngReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

    PngDecoder& decoder() { return *decoder_; }
    // A decoder of its own over the same file, its header read, for a further pass over
    // the rows; null for a caller's stream (it cannot be read twice) or when the file no
    // longer opens or no longer has that header.
    std::unique_ptr<PngDecoder> newPassDecoder() const;
    // The side-file correlations of the file, or null.
    CorrelationPropertySetIterator* sideFileCorrelations() const { return correlations_.get(); }

private:
    void readHeader();

    const PngFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<PngDataStreamSource> source_;
    std::unique_ptr<PngDecoder> decoder_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// The one frame of a PNG file. Borrows the read file's decoder and side-file
// correlations (each reads its file when the frame is made): delete it first. The
// first row iterator reads through that decoder; later ones get a decoder of their own
// from the read file when it can give one (a file it can open again), else libpng's
// refusal as the codec exception.
class PngReadFileFrame0 final : public Imgo::ReadImageFileFrameInterface {
public:
    explicit PngReadFileFrame0(PngDecoder& decoder, const PngReadFile* file = nullptr);

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::DataModelAttributes::BitFields bitFields() override;
    Imgo::Orientation dataOrientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // A PngInterlacedRowIterator for Adam7 files, else a PngRowIterator. libpng's refusal
    // (a second pass over the same read file, or a decoder broken by an earlier error)
    // throws FormatCodecException "Corrupt image file: <libpng message>", code 8.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    PngDecoder& decoder_;
    const PngFrameInfo& frame_;
    const PngReadFile* file_;
};

// Common body of the two row iterators over a layer row reader. A decoding failure
// leaves as FormatCodecException "Corrupt image file: <libpng message>" (code 8) from
// the getRow of the first row it spoiled and from nextRow, so no caller takes the
// missing rows for the file's. An allocation failure leaves as IMGOException
// "Allocation failed!".
class PngRowIteratorBase : public Imgo::RowIteratorInterface {
public:
    int bytesPerRow() override;
    // Copies the row, at most the buffer's size.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

    // Whether decoding failed, and libpng's message then.
    bool failed() const { return reader_->failed(); }
    const std::string& errorMessage() const { return reader_->errorMessage(); }

protected:
    explicit PngRowIteratorBase(std::unique_ptr<PngDecoder> ownDecoder);
    void setReader(std::unique_ptr<PngRowReader> reader) { reader_ = std::move(reader); }
    PngDecoder* ownDecoder() const { return ownDecoder_.get(); }

private:
    [[noreturn]] void throwFailure() const;

    std::unique_ptr<PngDecoder> ownDecoder_;  // for a further pass; goes after the reader
    std::unique_ptr<PngRowReader> reader_;
    std::unique_ptr<unsigned char[]> scratch_;  // for callers' buffers smaller than a row
};

// Over the given decoder, or over ownDecoder (kept) when there is one.
class PngRowIterator final : public PngRowIteratorBase {
public:
    explicit PngRowIterator(PngDecoder& decoder, std::unique_ptr<PngDecoder> ownDecoder = nullptr);
};

class PngInterlacedRowIterator final : public PngRowIteratorBase {
public:
    explicit PngInterlacedRowIterator(PngDecoder& decoder, std::unique_ptr<PngDecoder> ownDecoder = nullptr);
};

// The toolkit's allocation failure: IMGOException "Allocation failed!".
[[noreturn]] void throwPngAllocationFailed();

// The description of the PNG frame to write.
class PngWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    PngWriteFileFrame();
    // Offers the side-file correlations (world and resource files) to fill, and owns them.
    explicit PngWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~PngWriteFileFrame() override;
    PngWriteFileFrame(const PngWriteFileFrame&) = delete;
    PngWriteFileFrame& operator=(const PngWriteFileFrame&) = delete;

    void setDataSize(int rows, int columns) override;
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // A valid correlation is kept as a copy of the frame's own side-file correlation of
    // the same kind (a world or resource file), else of its world file, with its values.
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override;

    PngFrameWriter& writer() { return writer_; }
    // Writes the side file of every kept valid side-file correlation for an image of that
    // size; FileIOException (code 5) when one cannot be written.
    void writeSideFiles();

private:
    // Whether the correlation names one of the frame's own side files.

    PngFrameWriter writer_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// A PNG file (or caller's stream) being written: one frame at most.
class PngWriteFile final : public Imgo::WriteImageFileInterface {
public:
    // Writing to a path attached later by setFileSpecifier.
    explicit PngWriteFile(const PngFormatCodec* codec);
    // Writing into the caller's stream, which must be open for writing; it is closed
    // after the frame, never deleted.
    PngWriteFile(const PngFormatCodec* codec, Imgo::DataStreamInterface* stream);

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    // Paths only (type 0); the file is created when the frame is written.
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // 0 once written (and for a frame of another codec, a null frame or rows, or a file
    // that holds its frame already: nothing is written then); -1 when the output file
    // cannot be created (an existing file is never replaced); 1 when the rows stopped
    // (nextRow false) before the last one, with no file left behind. Errors of the rows
    // or of libpng throw FormatCodecException (code 3 "RowIterator-Set Parameters
    // mismatch" for rows that do not fit the frame, code 8 "Corrupt image file" for
    // libpng's failures and failed writes); a file this call created is removed then.
    // After the image, the side files of the frame's valid side-file correlations are
    // written (path output only); their failure throws FileIOException (code 5).
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    Imgo::DataStreamInterface* stream_ = nullptr;
    Imgo::FileSpecifier file_;
    const PngFormatCodec* codec_;
    bool written_ = false;
};

// The codec exception for an error of the PNG layer: same code and message.
Imgo::FormatCodecException* newPngCodecException(const PngError& error);
