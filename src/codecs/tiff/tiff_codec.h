// The TIFF codec's read file, frames and row iterator that adapt the TIFF format layer
// (tiff_file.h) to the toolkit's codec interfaces; TiffFormatCodec itself is declared
// in tiff_format_codec.h, which hosts include.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "codec/ccitt_decoder.h"
#include "codec/codec_property.h"
#include "codec/concurrent_tile_reads.h"
#include "codec/find_file_interface.h"
#include "codec/format_string.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/tiff/tiff_file.h"
#include "codecs/tiff/tiff_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Whether the name is one of the codec's own property names (kinds 2 to 15 but 13), by the
// codec's texts: TIFF's and the codecs built on it answer their own.
template <class Codec> bool namesTiffProperty(const Codec& codec, const Imgo::StringBuffer& name)
{
    for (int kind = 2; kind <= 15; ++kind) {
        if (kind == 13)
            continue;
        Imgo::StringBuffer text;
        if (codec.getTiffPropertyName(static_cast<TiffFormatCodec::TiffId>(kind), text) && stringBuffersMatch(text, name))
            return true;
    }
    return false;
}

class TiffFormatCodecPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    TiffFormatCodecPropertySetIterator() = default;
    void add(const Imgo::FormatCodecPropertyInterface& property) { appendProperty(&property); }
};

// One TIFF file or seekable stream: its accepted directories and the frames each
// yields. Holds no libtiff handle after construction; frames open their own.
class CorrelationPropertySetIterator;

class TiffReadFile final : public Imgo::ReadImageFileInterface {
public:
    // finder (may be null) helps find the side files of the geo-referencing.
    TiffReadFile(const TiffFormatCodec* codec, const Imgo::FileSpecifier& file,
                 Imgo::FindFileInterface* finder = nullptr);
    TiffReadFile(const TiffFormatCodec* codec, Imgo::DataStreamInterface* stream);
    ~TiffReadFile() override;
    TiffReadFile(const TiffReadFile&) = delete;
    TiffReadFile& operator=(const TiffReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    void scan(TIFF* tif);

    const TiffFormatCodec* codec_;
    std::vector<int> directories_;
    std::vector<int> frameCounts_;
    int total_ = 0;
    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;  // side files; null for streams
};

// One frame: a directory, or one band of a several-band gray directory. Keeps its
// own libtiff handle on its directory for its whole life. Frames on a file read tiles
// through further handles of their own, one per reading thread at a time, so that
// several threads decode its tiles at once.
class TiffReadFileFrame final : public Imgo::ReadImageFileFrameInterface,
                                public Imgo::DirectTileReadInterface,
                                public Imgo::ConcurrentTileReads {
public:
    // Throw IMGOException "Invalid TIFF file tag parameter" (file) or "Invalid TIFF
    // file parameter" (stream) when the frame cannot be read.
    TiffReadFileFrame(const TiffFormatCodec* codec, const Imgo::FileSpecifier& file, int directory, int band,
                      int frameIndex);
    TiffReadFileFrame(const TiffFormatCodec* codec, Imgo::DataStreamInterface* stream, int directory, int band,
                      int frameIndex);
    ~TiffReadFileFrame() override;
    TiffReadFileFrame(const TiffReadFileFrame&) = delete;
    TiffReadFileFrame& operator=(const TiffReadFileFrame&) = delete;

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
    // Null when no row layout serves the frame; a decoding failure throws
    // FormatCodecException "Corrupt image file" (code 8) from the row it spoiled.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

    int tileSize() override;
    bool readTile(int tileRow, int tileColumn, unsigned char* buffer) override;

    const TiffFrameInfo& info() const { return info_; }
    // Whether the frame's rows come from TiffRowIteratorUC.
    static bool servedInRegions(const TiffFrameInfo& info);
    // The read file's side-file correlations, borrowed (file frames only).
    void setSideFileCorrelations(CorrelationPropertySetIterator* correlations) { sideFiles_ = correlations; }
    TIFF* handle() const { return tif_.get(); }

private:
    void readHeader(bool streamFrame);
    Imgo::FormatCodecPropertyInterface* firstProperty(
        const std::function<bool(const Imgo::FormatCodecPropertyInterface&)>& match);

    // A libtiff handle of the frame's file on the frame's directory, with that
    // directory's description, lent to one tile read at a time.
    struct TileReader {
        TiffHandle tif;
        TiffFrameInfo info;
    };
    std::unique_ptr<TileReader> takeTileReader();
    void giveBackTileReader(std::unique_ptr<TileReader> reader);
    std::unique_ptr<TileReader> openTileReader() const;

    const TiffFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* stream_ = nullptr;
    std::unique_ptr<struct TiffStreamClient> client_;
    TiffHandle tif_;
    int frameIndex_;
    TiffFrameInfo info_;
    CorrelationPropertySetIterator* sideFiles_ = nullptr;
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<TileReader>> idleReaders_;
    int openReaders_ = 0;
    bool readersFailed_ = false;  // a handle could not be opened: the shared one serves
};

// Rows of a frame, top-down, in the frame's delivered layout: whole strips, rows of
// tiles, scanlines of big strips or libtiff's RGBA readers, by the frame's layout.
class TiffRowIterator final : public Imgo::RowIteratorInterface {
public:
    TiffRowIterator(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap);
    bool prepare() { return decoder_.prepare(); }

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    const TiffFrameInfo& info_;
    TiffRowDecoder decoder_;
    std::uint32_t row_ = 0;
    std::vector<unsigned char> scratch_;
};

// Rows of a rectangle of an uncompressed strip frame (1-bit, 8-bit, 16-bit and 32-bit
// samples, 8-bit RGB): only the strips of the rectangle's rows are read, and each row
// holds the rectangle's pixels from its first column on.
class TiffRowIteratorUC final : public Imgo::SubRegionRowIteratorInterface {
public:
    TiffRowIteratorUC(TIFF* tif, const TiffFrameInfo& info, std::uint64_t cap);
    bool prepare() { return decoder_.prepare(); }

    // A whole row's bytes: enough for every region.
    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;

private:
    const TiffFrameInfo& info_;
    TiffRowDecoder decoder_;
    std::uint32_t firstRow_ = 0, firstColumn_ = 0, lastRow_ = 0, lastColumn_ = 0;
    std::uint32_t row_ = 0;
    std::vector<unsigned char> scratch_;
};

// The raw bytes of one strip as the CCITT decoder's input.
class TiffCCITTStream final : public DecodeBlockStream {
public:
    TiffCCITTStream(const unsigned char* data, int size) : DecodeBlockStream(data, size), size_(size) {}
    // Only for reading, and only a block that holds something.
    bool open(int mode) override { return size_ > 0 && DecodeBlockStream::open(mode); }

private:
    int size_;
};

// 1-bit rows of CCITT-compressed strips (Compression 2, 3, 4 and 32771) decoded row by
// row from each strip's raw bytes by the toolkit's own CCITT decoder: for strips too big
// to decode whole.
class TiffRowIterator1BitCCITT final : public Imgo::RowIteratorInterface {
public:
    TiffRowIterator1BitCCITT(TIFF* tif, const TiffFrameInfo& info);
    ~TiffRowIterator1BitCCITT() override;
    TiffRowIterator1BitCCITT(const TiffRowIterator1BitCCITT&) = delete;
    TiffRowIterator1BitCCITT& operator=(const TiffRowIterator1BitCCITT&) = delete;
    // The frames this iterator serves.
    static bool serves(const TiffFrameInfo& info);

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    void loadStrip(std::uint32_t strip);
    void decodeRow();

    TIFF* tif_;
    const TiffFrameInfo& info_;
    std::unique_ptr<CCITTDecoder> decoder_;
    std::vector<unsigned char> raw_;
    std::unique_ptr<TiffCCITTStream> stream_;
    std::vector<unsigned char> current_;  // the decoded current row
    std::uint64_t rowBytes_;
    std::uint32_t row_ = 0;       // the row held in current_
    bool decoded_ = false;        // current_ holds row_
    std::uint32_t nextDecoded_ = 0;  // the row the decoder gives next
    std::uint64_t fileSize_ = 0;
};
