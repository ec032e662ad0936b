// The BMP codec: BmpFormatCodec and the read and write files, frames, row iterators
// and properties that adapt the BMP format layer (bmp_file.h) to the codec interfaces.
#pragma once

#include <memory>
#include <vector>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "codec/data_stream.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "codecs/bmp/bmp_file.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class CorrelationPropertySetIterator;
namespace Imgo {
class FormatCodecCorrelation;
}  // namespace Imgo

namespace BmpTextIds {
constexpr unsigned Extension = 101;
constexpr unsigned ExtensionDib = 102;
constexpr unsigned ExtensionBmp = 103;
constexpr unsigned FormatName = 104;
constexpr unsigned Description = 105;
constexpr unsigned Density = 106;
constexpr unsigned ChannelOrderName = 108;
constexpr unsigned ChannelOrderDescription = 109;
}  // namespace BmpTextIds

// Reads BMP files (1, 4, 8, 16, 24 and 32 bits, uncompressed, RLE8, RLE4 and bit
// fields) and writes uncompressed 1-, 2-, 4-, 8- and 24-bit files, on paths and on
// callers' seekable streams.
class IMGO_API BmpFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Density and Correlation.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // 0 decodable, 1 a BMP this codec cannot decode, 2 not a BMP, 3 shorter than its
    // headers, palette or (uncompressed) rows require.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    Imgo::ReadImageFileInterface* cloneOpenImage(const Imgo::ReadImageFileInterface* open,
                                                 Imgo::FindFileInterface& finder) const override;
    // "bmp" or "dib" after one optional '.'.
    bool isExtensionMatch(const char* extension) const override;

    // Reading needs a seekable stream (null otherwise); writing takes any stream.
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

// Pixels per centimetre (the file keeps pixels per metre).
class IMGO_API BmpDensityProperty final : public Imgo::FormatCodecDensity {
public:
    BmpDensityProperty();
    BmpDensityProperty(double x, double y);
    BmpDensityProperty* clone() const override;
    // Per centimetre only.
    bool setUnits(Units units) override;
    int valueForm() const override;
};

// Bgr for 16-bit frames (blue in the low bits), else Rgb.
class IMGO_API BmpChannelOrderProperty final : public Imgo::FormatCodecChannelOrderProperty {
public:
    explicit BmpChannelOrderProperty(ChannelOrder value = Rgb);
    BmpChannelOrderProperty* clone() const override;
};

class IMGO_API BmpPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    BmpPropertySetIterator() = default;
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// The file layer's source over a toolkit stream.
class BmpStreamSource final : public BmpFormat::Source {
public:
    explicit BmpStreamSource(Imgo::SeekableDataStreamInterface* stream);
    long read(unsigned char* buffer, long bytes) override;
    bool seek(std::uint64_t offset) override;
    std::int64_t length() override;

private:
    Imgo::SeekableDataStreamInterface* stream_;
};

class BmpReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Owns the side-file correlations found for the path (null when none were).
    BmpReadFile(const BmpFormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    BmpReadFile(const BmpFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream);
    ~BmpReadFile() override;
    BmpReadFile(const BmpReadFile&) = delete;
    BmpReadFile& operator=(const BmpReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // The one frame, or null when its headers are damaged, truncated or not decodable.
    // The frame gets its own copy of the side-file correlations, read for its size and
    // density, so that it may outlive the read file.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const BmpFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
};

class BmpReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Takes the stream (owned when owns), the checked header and the side-file
    // correlations (null when there are none), which it reads.
    BmpReadFileFrame(Imgo::SeekableDataStreamInterface* stream, bool owns, BmpFormat::Header header,
                     std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~BmpReadFileFrame() override;
    BmpReadFileFrame(const BmpReadFileFrame&) = delete;
    BmpReadFileFrame& operator=(const BmpReadFileFrame&) = delete;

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
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

    int deliveredBytesPerRow() const { return deliveredBytes_; }

private:
    bool hasDensity() const { return header_.pixelsPerMetreX > 0; }
    BmpDensityProperty* newDensity() const;
    void readCorrelations();
    // Calls visit with each valid side-file correlation until it answers false.
    template <typename Visit>
    void forEachValidCorrelation(Visit visit) const;

    Imgo::SeekableDataStreamInterface* stream_;
    bool ownsStream_;
    BmpStreamSource source_;
    BmpFormat::Header header_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    int deliveredBytes_ = 0;
};

// Uncompressed rows, read afresh from the file at each getRow: stored rows from the last
// to the first, within the region. A short read throws "Corrupt image file", code 8.
class BmpRowIteratorUC : public Imgo::SubRegionRowIteratorInterface {
public:
    enum Kind { Bits1, Bits1Inverted, Bits1To8, Bits2, Bits4, Bits8, Bits16, Bits24, Bits32 };

    BmpRowIteratorUC(Imgo::SeekableDataStreamInterface* stream, const BmpFormat::Header& header, int deliveredBytes,
                     Kind kind);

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
    void region(int& startByte, int& bytes) const;

    Imgo::SeekableDataStreamInterface* stream_;
    Kind kind_;
    int rows_;
    int columns_;
    int deliveredBytes_;
    std::int64_t lastRowPosition_;
    std::int64_t stride_;
    bool set555_;
    bool alpha_;  // 32-bit pixels keep their stored alpha
    unsigned char nibbles_[16];
    unsigned char crumbs_[4];
    int startRow_ = 0, startColumn_ = 0, endRow_, endColumn_;
    int currentRow_ = 0;
    std::vector<unsigned char> scratch_;
    std::vector<unsigned char> stored_;
};

// RLE8 and RLE4 rows in stored order (the frame reports bottom-up delivery). Damaged
// data throws "Corrupt image file", code 8.
class BmpRLERowIterator final : public Imgo::RowIteratorInterface {
public:
    BmpRLERowIterator(Imgo::SeekableDataStreamInterface* stream, const BmpFormat::Header& header, int deliveredBytes);

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    void decode();

    BmpStreamSource source_;
    BmpFormat::RleDecoder decoder_;
    int rows_;
    int columns_;
    int deliveredBytes_;
    unsigned char nibbles_[16];
    bool rle4_;
    int current_ = 0;
};

class BmpWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    BmpWriteFileFrame();
    // Offers the side-file correlations (world and resource files) named after the
    // output path to fill, and owns them.
    explicit BmpWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~BmpWriteFileFrame() override;
    BmpWriteFileFrame(const BmpWriteFileFrame&) = delete;
    BmpWriteFileFrame& operator=(const BmpWriteFileFrame&) = delete;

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
    // A density, or a valid correlation: its values are kept in a copy of the frame's
    // own side-file correlation of the same kind (else the world file), replacing an
    // earlier one for that file. Without side files (stream output) a valid correlation
    // answers true and is dropped.
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    // The density back to none and the kept correlations dropped.
    void resetProperties() override;
    bool requiredPropertiesSet() override;

    // Writes the side file of every kept correlation; FileIOException when one cannot be written.
    void writeSideFiles();

    // What writeFrame reads.
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int bitCount() const { return bitCount_; }
    int paletteEntries() const { return paletteEntries_; }
    int coloursUsed() const { return coloursUsed_; }
    const unsigned char* palette() const { return palette_; }
    std::int32_t pixelsPerMetreX() const { return ppmX_; }
    std::int32_t pixelsPerMetreY() const { return ppmY_; }
    bool consistent() const;

private:
    void buildGrayPalette();

    int rows_ = 0;
    int columns_ = 0;
    int bitCount_ = 0;
    std::uint32_t coloursUsed_ = 0;
    std::int32_t ppmX_ = 0;
    std::int32_t ppmY_ = 0;
    unsigned char palette_[256 * 4] = {};  // blue, green, red, 255
    int bitsPerPixel_ = 0;
    int paletteEntries_ = 0;
    Imgo::DataModelAttributes::DataModelType type_ = Imgo::DataModelAttributes::Generic;
    bool typeSet_ = false;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    std::vector<std::unique_ptr<Imgo::FormatCodecCorrelation>> kept_;
};

class BmpWriteFile final : public Imgo::WriteImageFileInterface {
public:
    // A caller's stream that cannot seek gets the rows top row first (a negative
    // height), the order in which they arrive.
    explicit BmpWriteFile(const BmpFormatCodec* codec, Imgo::DataStreamInterface* stream = nullptr);
    ~BmpWriteFile() override;
    BmpWriteFile(const BmpWriteFile&) = delete;
    BmpWriteFile& operator=(const BmpWriteFile&) = delete;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // 1 (the frames written) when written; 0 when the rows stopped early (no file is
    // left); -1 when the caller's stream refuses to open. On a path the side files of
    // the frame's correlations follow the image, so a failed image leaves none. The checks throw
    // FormatCodecException with the shared messages and codes.
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    void writeRows(Imgo::DataStreamInterface& out, const BmpWriteFileFrame& frame, Imgo::RowIteratorInterface& rows);

    Imgo::FileSpecifier file_;
    Imgo::DataStreamInterface* stream_;
    const BmpFormatCodec* codec_;
    bool written_ = false;
    bool created_ = false;
};

// "Corrupt image file", code 8.
[[noreturn]] void throwBmpCorrupt();
