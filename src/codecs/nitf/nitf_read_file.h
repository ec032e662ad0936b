// The read side of the NITF codec: the read file over a parsed data set and one frame
// per (image segment, band) or composite colour image, with direct reads of square
// blocks as tiles.
#pragma once

#include <memory>
#include <vector>

#include "codec/grid_codec_skeleton.h"
#include "codec/read_image_file_frame.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "runtime/imgo_api.h"

class CorrelationPropertySetIterator;

class IMGO_API NITFReadFile final : public Imgo::GridCodec::ReadFile {
public:
    // Owns the side-file set (may be null) and the data set.
    NITFReadFile(const Imgo::ImageFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> sideFiles, std::unique_ptr<NITFDataSet> dataSet);
    ~NITFReadFile() override;

    int numFrames() override { return frameCount_; }
    // A new frame for 0 <= index < numFrames(), else null. Throws IMGOException
    // "This frame can't be opened." for a frame without an image subheader.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;
    const NITFDataSet* dataSet() const { return dataSet_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    std::unique_ptr<NITFDataSet> dataSet_;
    int frameCount_ = 0;
};

class IMGO_API NITFReadFileFrame final : public Imgo::GridCodec::ReadFileFrame, public Imgo::DirectTileReadInterface {
public:
    // Throws IMGOException "This frame can't be opened." when the frame has no subheader.
    NITFReadFileFrame(const NITFDataSet& dataSet, int frame, CorrelationPropertySetIterator* sideFiles,
                      const Imgo::FileSpecifier& file);
    ~NITFReadFileFrame() override;

    // Rows always; sub-regions for uncompressed and JPEG 2000 images; tiles for square
    // blocks of at most 1024 pixels.
    bool isAccessModeSupported(int mode) override;
    int frameIndex() override { return frame_; }
    using ReadFileFrame::getDataSize;
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bits_; }
    // 24 for a composite frame, else ABPP.
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // Null when the image's compression or pixel size has no reader.
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;

    // NPPBH when the blocks are square, else 0.
    int tileSize() override;
    // The block as NPPBH x NPPBV pixels of the frame's format. True also for a block the
    // mask leaves out (the buffer untouched); false for other compressions, a failed
    // seek or a short read (the buffer zeroed).
    bool readTile(int tileRow, int tileColumn, unsigned char* buffer) override;

private:
    bool parsedFileValid() const override { return image_ != nullptr; }
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;
    // The tile readers answer the block readers' status (nitf_blocks.h).
    int readBlock(int tileRow, int tileColumn, unsigned char* buffer);
    int readJ2KBlock(int tileRow, int tileColumn, unsigned char* buffer);

    const NITFDataSet& dataSet_;
    const NITFImageHeader* image_;
    int band_;
    int rows_ = 0, columns_ = 0;
    int frame_;
    int frameCount_;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bits_ = Imgo::DataModelAttributes::Bits8;
    Imgo::FileSpecifier file_;
    std::unique_ptr<NITFJ2K> view_;
    // Tile reads that pass through planes or a packed form, and gathered file bytes.
    std::vector<unsigned char> tilePlanes_;
    std::vector<unsigned char> tileScratch_;
};
