/*
 * Opens the frames of a parsed NITF data set and gives their pixels by two routes: row iterators,
 * chosen by compression and pixel size, and direct reads of one block as a tile. The frame's
 * constructor settles the image, the band and the pixel format, and both routes follow these; a
 * negative band stands for the composite colour image. Frames refer to the read file's data set
 * without owning it, so the read file must outlive them. A JPEG 2000 frame has one view, shared by
 * its tile reads and row iterators, which set it anew for their own regions.
 */
#include "codecs/nitf/nitf_read_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/checked_sizes.h"
#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_blocks.h"
#include "codecs/nitf/nitf_jpeg.h"
#include "codecs/nitf/nitf_property_set.h"
#include "codecs/nitf/nitf_row_iterators.h"
#include "image/blitter/rgb_expansion.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

using Imgo::DataModelAttributes;

// ---- NITFReadFile

NITFReadFile::NITFReadFile(const Imgo::ImageFormatCodec* codec, const Imgo::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> sideFiles,
                           std::unique_ptr<NITFDataSet> dataSet)
    : ReadFile(codec, file, std::move(sideFiles)), dataSet_(std::move(dataSet))
{
    // The parameter has been moved from by now, so the member is tested. A null data set gives 0
    // frames, and openFrame() then refuses each index before newFrame() could dereference it.
    frameCount_ = dataSet_ != nullptr ? dataSet_->numFrames() : 0;
}

NITFReadFile::~NITFReadFile() = default;

// The data set holds the file open and parsed, so frames are made from it directly.
Imgo::ReadImageFileFrameInterface* NITFReadFile::openFrame(int index)
{
    if (index < 0 || index >= frameCount_)
        return nullptr;
    // Only a lack of memory becomes null. The IMGOException of a frame without a subheader passes
    // through to the caller.
    try {
        return newFrame(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::ReadImageFileFrameInterface* NITFReadFile::newFrame(int index)
{
    return new NITFReadFileFrame(*dataSet_, index, sideFiles(), fileSpecifier());
}

// ---- NITFReadFileFrame

NITFReadFileFrame::NITFReadFileFrame(const NITFDataSet& dataSet, int frame, CorrelationPropertySetIterator* sideFiles,
                                     const Imgo::FileSpecifier& file)
    : ReadFileFrame(sideFiles),
      dataSet_(dataSet),
      image_(dataSet.imageHeaderOfFrame(frame)),
      band_(dataSet.bandOfFrame(frame)),
      frame_(frame),
      frameCount_(dataSet.numFrames()),
      file_(file)
{
    // This stands before the first use of image_; the initialisers only store the pointer. The
    // exception is thrown as a pointer, so a handler has to catch IMGOException*.
    if (image_ == nullptr)
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("This frame can't be opened."));
    rows_ = image_->rows;
    columns_ = image_->columns;
    // The format describes the pixels as handed out, not as stored: 12-bit samples are unpacked to
    // 16 bits, and composite 8-bit bands become 4 bytes a pixel.
    switch (image_->bitsPerPixel) {
    case 1:
        model_ = DataModelAttributes::Bitonal;
        bits_ = DataModelAttributes::Bits1;
        break;
    case 8:
        bits_ = band_ < 0 ? DataModelAttributes::Bits32 : DataModelAttributes::Bits8;
        model_ = band_ < 0                  ? DataModelAttributes::Rgb
                 : numPaletteEntries() > 0 ? DataModelAttributes::Palette
                                            : DataModelAttributes::Gray;
        break;
    case 12:
    case 16:
        model_ = image_->pvtype == 3 ? DataModelAttributes::Gray16f : DataModelAttributes::Gray16i;
        bits_ = DataModelAttributes::Bits16;
        break;
    case 32:
        model_ = image_->pvtype == 3 ? DataModelAttributes::Gray32f : DataModelAttributes::Gray32i;
        bits_ = DataModelAttributes::Bits32;
        break;
    default:
        model_ = DataModelAttributes::Generic;
        bits_ = DataModelAttributes::Bits64;
        break;
    }
    // For other compressions view_ stays null; newRowIterator() and readJ2KBlock() test it before
    // use.
    if (image_->isJ2K())
        view_ = dataSet_.openJ2KForFrame(frame_);
    buildPropertySet();
}

NITFReadFileFrame::~NITFReadFileFrame() = default;

bool NITFReadFileFrame::isAccessModeSupported(int mode)
{
    switch (mode) {
    case SequentialRows: return true;
    case SubRegionRows: return image_->ic[0] == 'N' || image_->isJ2K();
    case DirectTileReads: {
        const NITFImageHeader& image = *image_;
        // The 1024 limit is applied only in this answer; isTiled(), tileSize() and readTile() ask
        // for square blocks alone.
        if (image.pixelsPerBlockH != image.pixelsPerBlockV || image.pixelsPerBlockH > 1024)
            return false;
        // VQ blocks that cannot be expanded are not offered as tiles either.
        const bool vq = image.ic.size() == 2 && image.ic[0] != 'N' && image.ic[1] == '4';
        return !vq || canDecodeVQ(dataSet_, image);
    }
    default: return false;
    }
}

void NITFReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

int NITFReadFileFrame::bitsUsedPerPixel()
{
    return band_ < 0 ? 24 : image_->actualBitsPerPixel;
}

DataModelAttributes::DataType NITFReadFileFrame::dataType()
{
    switch (image_->pvtype) {
    case 2: return DataModelAttributes::SignedInteger;
    case 3: return DataModelAttributes::Float;
    default: return DataModelAttributes::UnsignedInteger;
    }
}

int NITFReadFileFrame::numPaletteEntries()
{
    if (band_ < 0 || band_ >= image_->bandCount || std::size_t(band_) >= image_->bands.size())
        return 0;
    const NITFBandInfo& band = image_->bands[std::size_t(band_)];
    if (band.luts < 1 || band.luts > 3)
        return 0;
    return band.lutEntries;
}

void NITFReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    const int entries = numPaletteEntries();
    if (rgb == nullptr || entries == 0)
        return;
    // The lookup table lies as three planes of 256 bytes, however many entries are in use, while
    // the output is interleaved. Entry 5 comes from bytes 5, 261 and 517 and goes to rgb[15],
    // rgb[16] and rgb[17].
    const std::vector<unsigned char>& lut = image_->bands[std::size_t(band_)].lut;
    // A table holds 256 entries: the rest of a longer request is left alone.
    const int n = std::min(count, 256);
    for (int i = 0; i < n; ++i) {
        rgb[3 * i] = lut[std::size_t(i)];
        rgb[3 * i + 1] = lut[std::size_t(256 + i)];
        rgb[3 * i + 2] = lut[std::size_t(512 + i)];
    }
}

Imgo::RowIteratorInterface* NITFReadFileFrame::newRowIterator()
{
    const NITFImageHeader& image = *image_;
    const std::string& ic = image.ic;
    const bool composite = band_ < 0;
    const int nbpp = image.bitsPerPixel;
    if (ic.size() != 2 || image.bitsPerPixel < 1)
        return nullptr;
    if (ic[0] != 'N') {
        if (ic[1] == '3' && nbpp == 8 && image.imode != 3) {
            // The iterator allocates a whole row of decoded blocks at its first row, so the size
            // is checked against the limit here. A composite block decodes to 3 bytes a pixel, a
            // single band to 1.
            if (!NITFRowIterator::blockRowAllowed(dataSet_, image, composite ? 3 : 1))
                return nullptr;
            if (composite)
                return new NITFRowIterator_JPEG_8_RGB(dataSet_, image, frame_);
            return new NITFRowIterator_JPEG_8_MONO(dataSet_, image, frame_, band_, model_);
        }
        if (ic[1] == '4' && nbpp == 8 && image.bandCount == 1 && image.imode == 1) {
            // VQ blocks expand to 256 x 256 pixels through the four tables: nothing else
            // can be decoded.
            if (!canDecodeVQ(dataSet_, image) || !NITFRowIterator::blockRowAllowed(dataSet_, image, 1))
                return nullptr;
            return new NITFRowIterator_VQ_8(dataSet_, image, frame_, band_, model_);
        }
        // The iterators borrow the frame's view and do not own it, so they must not be used after
        // the frame is gone.
        if (image.isJ2K() && view_ != nullptr) {
            std::int64_t rowBytes = 0;
            if (!Imgo::CheckedSizes::validDimension(columns_) ||
                !Imgo::CheckedSizes::rowBytes(columns_, composite ? 32 : 8, 8, rowBytes))
                return nullptr;
            if (composite)
                return new NITFRowIteratorUC_J2K_32_RGB(dataSet_, image, frame_, view_.get());
            return new NITFRowIteratorUC_J2K_8_MONO(dataSet_, image, frame_, band_, model_, view_.get());
        }
        return nullptr;
    }
    // The caller sizes its row from bytesPerRow: refuse rows no buffer can hold.
    std::int64_t rowBytes = 0;
    if (!Imgo::CheckedSizes::validDimension(columns_) ||
        !Imgo::CheckedSizes::rowBytes(columns_, composite ? 32 : std::max(nbpp, 8), 8, rowBytes))
        return nullptr;
    switch (nbpp) {
    case 1: return new NITFRowIteratorUC_1Bit_Uncompressed(dataSet_, image, frame_, band_);
    case 8:
        // Uncompressed colour comes from R, G and B bands only: a YCbCr601 image has no
        // rows to give rather than rows left empty.
        if (composite && (image.red < 0 || image.green < 0 || image.blue < 0))
            return nullptr;
        if (composite)
            return new NITFRowIteratorUC_32_RGB_Uncompressed(dataSet_, image, frame_);
        return new NITFRowIteratorUC_8Bit_Uncompressed(dataSet_, image, frame_, band_, model_);
    case 12: return new NITFRowIteratorUC_12Bit_Uncompressed(dataSet_, image, frame_, band_, model_);
    case 16: return new NITFRowIteratorUC_16Bit_Uncompressed(dataSet_, image, frame_, band_, model_);
    case 32: return new NITFRowIteratorUC_32Bit_Uncompressed(dataSet_, image, frame_, band_, model_);
    case 64: return new NITFRowIteratorUC_64Bit_Uncompressed(dataSet_, image, frame_, band_);
    default: return nullptr;
    }
}

bool NITFReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return image_->pixelsPerBlockH == image_->pixelsPerBlockV;
}

int NITFReadFileFrame::tileSize()
{
    return image_->pixelsPerBlockH == image_->pixelsPerBlockV ? image_->pixelsPerBlockH : 0;
}

bool NITFReadFileFrame::readTile(int tileRow, int tileColumn, unsigned char* buffer)
{
    const NITFImageHeader& image = *image_;
    if (buffer == nullptr || image.pixelsPerBlockH != image.pixelsPerBlockV)
        return false;
    const std::int64_t pixels = std::int64_t(image.pixelsPerBlockH) * image.pixelsPerBlockV;
    // The size in bits of the buffer the caller must supply, by the format handed out. A 256 x 256
    // tile takes 8,192 bytes at 1 bit, 131,072 at 12 bits (unpacked to 16) and 262,144 for a
    // composite frame.
    const std::int64_t tileBits =
        pixels * (image.bitsPerPixel == 1 ? 1 : image.bitsPerPixel == 12 ? 16 : band_ < 0 ? 32 : image.bitsPerPixel);
    // Starting from failure makes a tile position outside the block grid end like a failed read,
    // with a cleared buffer.
    int status = NITFBlockFailed;
    if (tileRow >= 0 && tileRow < image.blocksPerColumn && tileColumn >= 0 && tileColumn < image.blocksPerRow) {
        try {
            status = readBlock(tileRow, tileColumn, buffer);
        } catch (const std::bad_alloc&) {
            status = NITFBlockFailed;
        }
    }
    // The block may have been partly written before the failure, as when a later JPEG 2000 line
    // cannot be read, so the whole tile is cleared. A missing block is not a failure and keeps the
    // caller's bytes.
    if (status == NITFBlockFailed) {
        std::memset(buffer, 0, std::size_t((tileBits + 7) / 8));
        return false;
    }
    return true;
}

int NITFReadFileFrame::readBlock(int tileRow, int tileColumn, unsigned char* buffer)
{
    const NITFImageHeader& image = *image_;
    const std::string& ic = image.ic;
    const bool composite = band_ < 0;
    const int h = image.pixelsPerBlockH, v = image.pixelsPerBlockV;
    const std::size_t pixels = std::size_t(h) * std::size_t(v);
    if (ic.size() != 2)
        return NITFBlockFailed;
    if (ic[0] != 'N') {
        if (ic[1] == '3' && image.bitsPerPixel == 8 && image.imode != 3) {
            if (image.blockOffset(jpegTableBand(image, band_), tileRow, tileColumn) == NITFImageHeader::kMissing)
                return NITFBlockMissing;
            if (!composite) {
                const int status = readJPEGBlock(dataSet_, frame_, tileColumn, tileRow, buffer);
                // The JPEG reader has its own codes: 0 for a block read, 1 for a missing one,
                // anything else for a failure.
                return status == 0 ? NITFBlockRead : status == 1 ? NITFBlockMissing : NITFBlockFailed;
            }
            // Colour blocks decode to packed RGB first, so the limit is checked at 3 bytes a pixel
            // before tilePlanes_ grows. A 256 x 256 block needs 196,608 bytes there and fills
            // 262,144 in the caller's buffer.
            if (!NITFRowIterator::blockRowAllowed(dataSet_, image, 3))
                return NITFBlockFailed;
            if (tilePlanes_.size() < pixels * 3)
                tilePlanes_.resize(pixels * 3);
            const int status = readJPEGBlock(dataSet_, frame_, tileColumn, tileRow, tilePlanes_.data());
            if (status != 0)
                return status == 1 ? NITFBlockMissing : NITFBlockFailed;
            Imgo::Blit::expandRgbToRgba(tilePlanes_.data(), buffer, pixels);
            return NITFBlockRead;
        }
        if (ic[1] == '4' && image.bitsPerPixel == 8 && image.bandCount == 1 && image.imode == 1)
            return readVQBlock(dataSet_, image, tileColumn, tileRow, buffer);
        if (image.isJ2K())
            return readJ2KBlock(tileRow, tileColumn, buffer);
        return NITFBlockFailed;
    }
    if (composite)
        return readFrameBlock(dataSet_, image, tileColumn, tileRow, -1, buffer, tilePlanes_, tileScratch_);
    if (image.bitsPerPixel == 1)
        return readBitBlock(dataSet_, image, tileColumn, tileRow, band_, buffer, tileScratch_);
    if (image.bitsPerPixel == 12) {
        if (image.blockOffset(band_, tileRow, tileColumn) == NITFImageHeader::kMissing)
            return NITFBlockMissing;
        // The packed block is read from the file, so it is no larger than the file.
        const std::size_t packedBytes = (pixels * 12 + 7) / 8;
        const NITFFileHeader* header = dataSet_.header();
        if (header == nullptr || std::int64_t(packedBytes) > header->fileSize)
            return NITFBlockFailed;
        // The packed form of a 256 x 256 block takes 98,304 bytes against 131,072 unpacked, so it
        // is read aside and not into the caller's buffer. The vector only grows and is kept for
        // the next tile.
        if (tilePlanes_.size() < packedBytes)
            tilePlanes_.resize(packedBytes);
        const int status = readBitBlock(dataSet_, image, tileColumn, tileRow, band_, tilePlanes_.data(), tileScratch_);
        // Unpacking only after a full read keeps the caller's buffer untouched for a missing
        // block.
        if (status == NITFBlockRead)
            unpack12(tilePlanes_.data(), std::int64_t(pixels), buffer);
        return status;
    }
    return readFrameBlock(dataSet_, image, tileColumn, tileRow, band_, buffer, tilePlanes_, tileScratch_);
}

int NITFReadFileFrame::readJ2KBlock(int tileRow, int tileColumn, unsigned char* buffer)
{
    const NITFImageHeader& image = *image_;
    if (view_ == nullptr)
        return NITFBlockFailed;
    const int h = image.pixelsPerBlockH, v = image.pixelsPerBlockV;
    const int x0 = tileColumn * h, y0 = tileRow * v;
    // Blocks at the right and bottom edges are cut to the image; the rest of their
    // tile is left as it is.
    const int width = std::min(h, columns_ - x0), height = std::min(v, rows_ - y0);
    if (width < 1 || height < 1)
        return NITFBlockMissing;
    const bool composite = band_ < 0;
    std::uint32_t bands[3] = {std::uint32_t(band_), 0, 0};
    // Three bands are asked for in the order red, green, blue, or luma, chroma blue, chroma red
    // when irep is not 1. NITFRowIteratorUC_J2K lists them the same way, so tiles and rows agree
    // in colour.
    if (composite) {
        const bool rgb = image.irep == 1;
        bands[0] = std::uint32_t(rgb ? image.red : image.luma);
        bands[1] = std::uint32_t(rgb ? image.green : image.chromaBlue);
        bands[2] = std::uint32_t(rgb ? image.blue : image.chromaRed);
    }
    // The last corner is inclusive, and the output size equals the region, so nothing is scaled.
    // This moves the view away from any row iterator on the same frame; the iterator notices by
    // the count from viewsSet() and sets its own region again.
    if (!view_->SetView(composite ? 3 : 1, bands, std::uint32_t(width), std::uint32_t(height), x0, y0,
                        x0 + width - 1, y0 + height - 1)
             .ok())
        return NITFBlockFailed;
    for (int y = 0; y < height; ++y) {
        if (composite) {
            unsigned char* line = buffer + std::size_t(y) * std::size_t(h) * 4;
            if (!view_->ReadLineRGBA(reinterpret_cast<std::uint32_t*>(line)).ok())
                return NITFBlockFailed;
            for (int x = 0; x < width; ++x)
                line[4 * x + 3] = 255;
        } else {
            std::uint8_t* line = buffer + std::size_t(y) * std::size_t(h);
            // The kit takes one line pointer for each band; with a single band the address of one
            // pointer is enough.
            if (!view_->ReadLineBIL(&line).ok())
                return NITFBlockFailed;
        }
    }
    return NITFBlockRead;
}

std::unique_ptr<Imgo::GridCodec::PropertySet> NITFReadFileFrame::newOwnProperties()
{
    auto set = std::make_unique<Imgo::GridCodec::PropertySet>();
    // The leading :: names the free function; without it the call would find the inherited member
    // that the constructor uses.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> own(::buildPropertySet(dataSet_, frame_));
    if (own == nullptr)
        return set;
    for (own->start(); !own->endOfList(); own->step()) {
        set->append(own->openProperty());
        own->closeProperty();
    }
    return set;
}
