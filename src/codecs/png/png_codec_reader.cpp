// The reading side of the PNG codec: the read file over a path or a caller's stream,
// its one frame (description, palette, properties) and the two row iterators.
#include "codecs/png/png_codec.h"

#include <algorithm>
#include <cstring>

#include "codec/format_stream_io.h"
#include "codecs/png/png_data_stream.h"
#include "codecs/png/png_frame_properties.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// ---- PngReadFile

PngReadFile::PngReadFile(const PngFormatCodec* codec, const Imgo::FileSpecifier& file)
    : codec_(codec), file_(file), ownedStream_(std::make_unique<FormatStreamIo>())
{
    try {
        ownedStream_->openFile(file_, false);
    } catch (Imgo::IMGOException* e) {
        // A file that cannot be opened gives a read file without frames.
        delete e;
        return;
    }
    stream_ = ownedStream_.get();
    readHeader();
}

PngReadFile::PngReadFile(const PngFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
    readHeader();
}

void PngReadFile::readHeader()
{
    source_ = std::make_unique<PngDataStreamSource>(stream_);
    decoder_ = std::make_unique<PngDecoder>(*source_);
    // A header libpng rejects leaves the file without frames; the error is not kept.
    decoder_->readHeader();
}

PngReadFile::~PngReadFile()
{
    // libpng's structures go before the stream they read from.
    decoder_.reset();
    source_.reset();
    if (stream_ != nullptr) {
        try {
            stream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

const Imgo::ImageFormatCodec* PngReadFile::formatCodec() const
{
    return codec_;
}

const Imgo::FileSpecifier& PngReadFile::fileSpecifier() const
{
    return file_;
}

int PngReadFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier PngReadFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

int PngReadFile::numFrames()
{
    return decoder_ && decoder_->headerRead() ? 1 : 0;
}

Imgo::ReadImageFileFrameInterface* PngReadFile::openFrame(int index)
{
    if (index != 0 || numFrames() == 0)
        return nullptr;
    return new PngReadFileFrame0(*decoder_);
}

// ---- PngReadFileFrame0

PngReadFileFrame0::PngReadFileFrame0(PngDecoder& decoder) : decoder_(decoder), frame_(decoder.frame()) {}

bool PngReadFileFrame0::isAccessModeSupported(int mode)
{
    return mode == SequentialRows;
}

int PngReadFileFrame0::frameIndex()
{
    return 0;
}

void PngReadFileFrame0::getDataSize(int& rows, int& columns)
{
    // libpng keeps both below 2^31.
    rows = static_cast<int>(frame_.height);
    columns = static_cast<int>(frame_.width);
}

DMA::DataModelType PngReadFileFrame0::dataModelType()
{
    return frame_.modelType;
}

DMA::BitsPerPixel PngReadFileFrame0::bitsPerPixel()
{
    return frame_.bitsPerPixel;
}

int PngReadFileFrame0::bitsUsedPerPixel()
{
    return frame_.bitsUsedPerPixel;
}

DMA::DataType PngReadFileFrame0::dataType()
{
    return DMA::UnsignedInteger;
}

DMA::BitFields PngReadFileFrame0::bitFields()
{
    return DMA::BitFieldsNotApplicable;
}

Imgo::Orientation PngReadFileFrame0::dataOrientation()
{
    return Imgo::RowsTopDown;
}

int PngReadFileFrame0::numPaletteEntries()
{
    return frame_.numPaletteEntries();
}

void PngReadFileFrame0::getPalette(int count, unsigned char* rgb)
{
    const int n = std::min(count, frame_.numPaletteEntries());
    if (rgb == nullptr || n <= 0)
        return;
    std::memcpy(rgb, frame_.palette.data(), static_cast<std::size_t>(n) * 3);
}

Imgo::RowIteratorInterface* PngReadFileFrame0::newRowIterator()
{
    try {
        if (frame_.interlaceMethod != 0)
            return new PngInterlacedRowIterator(decoder_);
        return new PngRowIterator(decoder_);
    } catch (const PngError& error) {
        throw newPngCodecException(error);
    }
}

bool PngReadFileFrame0::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return false;
}

Imgo::FormatCodecPropertySetIterator* PngReadFileFrame0::newPropertySetIterator()
{
    return newPngReadPropertySet(decoder_).release();
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(const Imgo::StringBuffer& name)
{
    return newPngReadProperty(decoder_, name).release();
}

FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    // Correlations come from side files, which the codec does not read.
    return newPngReadProperty(decoder_, id).release();
}

// ---- row iterators

PngRowIteratorBase::PngRowIteratorBase(std::unique_ptr<PngRowReader> reader) : reader_(std::move(reader)) {}

int PngRowIteratorBase::bytesPerRow()
{
    return reader_->bytesPerRow();
}

void PngRowIteratorBase::getRow(Imgo::DataBuffer& row)
{
    unsigned char* destination = row.data();
    const int size = row.numBytes();
    const int bytes = reader_->bytesPerRow();
    if (destination == nullptr || size <= 0 || bytes <= 0)
        return;
    if (size >= bytes) {
        reader_->copyRow(destination);
        return;
    }
    // A short buffer gets the start of the row, never more than it holds.
    if (!scratch_)
        scratch_.reset(new unsigned char[static_cast<std::size_t>(bytes)]);
    reader_->copyRow(scratch_.get());
    std::memcpy(destination, scratch_.get(), static_cast<std::size_t>(size));
}

bool PngRowIteratorBase::nextRow()
{
    return reader_->next();
}

int PngRowIteratorBase::numRows()
{
    return reader_->numRows();
}

int PngRowIteratorBase::numColumns()
{
    return reader_->numColumns();
}

void PngRowIteratorBase::start()
{
    reader_->start();
}

void PngRowIteratorBase::finish()
{
    reader_->finish();
}

PngRowIterator::PngRowIterator(PngDecoder& decoder)
    : PngRowIteratorBase(std::make_unique<PngSequentialRowReader>(decoder))
{
}

PngInterlacedRowIterator::PngInterlacedRowIterator(PngDecoder& decoder)
    : PngRowIteratorBase(std::make_unique<PngInterlacedRowReader>(decoder))
{
}
