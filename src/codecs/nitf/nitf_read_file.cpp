#include "codecs/nitf/nitf_read_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_blocks.h"
#include "codecs/nitf/nitf_jpeg.h"
#include "codecs/nitf/nitf_property_set.h"
#include "codecs/nitf/nitf_row_iterators.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

using Imgo::DataModelAttributes;

// ---- NITFReadFile

NITFReadFile::NITFReadFile(const Imgo::ImageFormatCodec* codec, const Imgo::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> sideFiles,
                           std::unique_ptr<NITFDataSet> dataSet)
    : ReadFile(codec, file, std::move(sideFiles)), dataSet_(std::move(dataSet))
{
    frameCount_ = dataSet_ != nullptr ? dataSet_->numFrames() : 0;
}

NITFReadFile::~NITFReadFile() = default;

// The data set holds the file open and parsed, so frames are made from it directly.
Imgo::ReadImageFileFrameInterface* NITFReadFile::openFrame(int index)
{
    if (index < 0 || index >= frameCount_)
        return nullptr;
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
    if (image_ == nullptr)
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("This frame can't be opened."));
    rows_ = image_->rows;
    columns_ = image_->columns;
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
    case DirectTileReads:
        return image_->pixelsPerBlockH == image_->pixelsPerBlockV && image_->pixelsPerBlockH <= 1024;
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
    return nullptr;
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
    if (buffer == nullptr)
        return false;
    return readTileOf(tileRow, tileColumn, buffer);
}

bool NITFReadFileFrame::readTileOf(int /*tileRow*/, int /*tileColumn*/, unsigned char* /*buffer*/)
{
    return false;
}

std::unique_ptr<Imgo::GridCodec::PropertySet> NITFReadFileFrame::newOwnProperties()
{
    auto set = std::make_unique<Imgo::GridCodec::PropertySet>();
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> own(::buildPropertySet(dataSet_, frame_));
    if (own == nullptr)
        return set;
    for (own->start(); !own->endOfList(); own->step()) {
        set->append(own->openProperty());
        own->closeProperty();
    }
    return set;
}
