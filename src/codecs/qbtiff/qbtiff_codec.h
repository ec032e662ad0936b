// The QBTiff codec: multi-band images stored as planar, uncompressed TIFF whose
// description opens with a band list. Read only; every band of every directory is a
// gray frame of its own. Built on the TIFF codec's libtiff layer (codecs/tiff);
// QBTiffFormatCodec itself is declared in qbtiff_format_codec.h, which hosts include.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_file.h"
#include "codecs/qbtiff/qbtiff_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class CorrelationPropertySetIterator;

// Whether the directory of that index is a QBTiff directory; strict mode also refuses
// reduced-resolution images. Leaves the handle on the directory.
bool isQBTiffDirectory(TIFF* tif, int directory, bool strict);
// The same test of the directory the handle is on.
bool isQBTiffCurrentDirectory(TIFF* tif, bool strict);

// The leading run of QBTiff directories: one frame per band. Holds no handle after
// construction; each frame opens its own.
class QBTiffReadFile final : public Imgo::ReadImageFileInterface {
public:
    // Takes the side-file correlations (may be null).
    QBTiffReadFile(const Imgo::ImageFormatCodec* codec, const Imgo::FileSpecifier& file,
                   std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~QBTiffReadFile() override;
    QBTiffReadFile(const QBTiffReadFile&) = delete;
    QBTiffReadFile& operator=(const QBTiffReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Null outside 0 to numFrames - 1, and when the frame's directory can no longer be
    // read (the file changed or went away after opening).
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const QBTiffFormatCodec* codec_;
    std::vector<int> directories_;
    std::vector<int> bands_;
    int frameCount_ = 0;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// One band of one directory, with its own libtiff handle on that directory.
class QBTiffReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Check ready() before use: false when the directory cannot be read as QBTiff.
    QBTiffReadFileFrame(const QBTiffFormatCodec* codec, const Imgo::FileSpecifier& file, QBTiffReadFile* readFile,
                        CorrelationPropertySetIterator* sideFiles, int directory, int band);
    ~QBTiffReadFileFrame() override;
    QBTiffReadFileFrame(const QBTiffReadFileFrame&) = delete;
    QBTiffReadFileFrame& operator=(const QBTiffReadFileFrame&) = delete;

    bool ready() const { return tif_ != nullptr; }

    bool isAccessModeSupported(int mode) override;
    // The directory's index in the file.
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
    // A sub-region iterator for 8- and 16-bit bands; null otherwise. The iterator uses
    // the frame's handle and must be deleted before the frame.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    template <class Match>
    Imgo::FormatCodecPropertyInterface* firstProperty(const Match& match);

    Imgo::FileSpecifier file_;
    const QBTiffFormatCodec* codec_;
    QBTiffReadFile* readFile_;
    TiffHandle tif_;
    CorrelationPropertySetIterator* sideFiles_;
    int directory_;
    int band_;
    int rows_ = 0;
    int columns_ = 0;
    int bitsUsed_ = 8;
    int subRegion_ = 1;
    std::uint16_t sampleFormat_ = 1;
    std::uint16_t samplesPerPixel_ = 1;
    std::uint16_t bitsPerSample_ = 8;
    Imgo::DataModelAttributes::DataModelType modelType_;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_;
};

// Rows of one band of an uncompressed planar directory, limited to a region (inclusive
// corners, clamped to the frame). Delivers the region's samples at the start of the row.
class QBTiffRowIteratorUC : public Imgo::SubRegionRowIteratorInterface {
public:
    ~QBTiffRowIteratorUC() override;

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

protected:
    // The scanline buffer is sized by libtiff for the band's plane.
    QBTiffRowIteratorUC(TIFF* tif, int band, int rows, int columns, int sampleBytes);

private:
    int startColumn_ = 0, startRow_ = 0, endColumn_ = 0, endRow_ = 0;
    int row_ = 0;
    int rows_;
    int columns_;
    TIFF* tif_;
    std::vector<unsigned char> scanline_;
    std::size_t scanlineSize_ = 0;
    int bytesPerRow_;
    std::vector<std::uint16_t> extraSamples_;
    std::uint16_t samplesPerPixel_ = 1;
    std::uint16_t extraCount_ = 0;
    std::size_t regionOffset_ = 0;
    std::size_t regionBytes_ = 0;
    int band_;
    int sampleBytes_;
};

class QBTiffRowIteratorUC8Bit final : public QBTiffRowIteratorUC {
public:
    QBTiffRowIteratorUC8Bit(TIFF* tif, int band, int rows, int columns);
};

// 16-bit samples in the host's byte order (libtiff swaps big-endian files).
class QBTiffRowIteratorUC16Bit final : public QBTiffRowIteratorUC {
public:
    QBTiffRowIteratorUC16Bit(TIFF* tif, int band, int rows, int columns);
};
