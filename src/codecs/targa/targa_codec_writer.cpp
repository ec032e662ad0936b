// The writing side of the Targa codec: uncompressed type 1, 2 and 3 files, bottom-left
// origin, with the footer (and the extension area when the pixels carry alpha).
#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/targa/targa_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Throws a heap object by pointer, as IMGO handlers expect; the catcher deletes it.
[[noreturn]] void throwCodec(const char* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

// Sets the fields of a color-mapped image together, since they only make sense as a group. The map
// is always 256 entries of 24 bits, 768 bytes, however few entries the caller supplied.
void becomePalette(targa::Header& h)
{
    h.imageType = 1;
    h.colorMapType = 1;
    h.colorMapLength = 256;
    h.colorMapEntryBits = 24;
    h.depth = 8;
}

}  // namespace

// ---- TargaWriteFileFrame

TargaWriteFileFrame::TargaWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations))
{
}

TargaWriteFileFrame::~TargaWriteFileFrame() = default;

// Values outside 1 to 65534 are ignored and the earlier value stays, since the 16-bit fields would
// wrap: 70000 would be stored as 4464. writeFrame later catches a size that differs from the
// iterator's.
void TargaWriteFileFrame::setDataSize(int rows, int columns)
{
    if (rows >= 1 && rows <= 65534)
        header_.height = static_cast<std::uint16_t>(rows);
    if (columns >= 1 && columns <= 65534)
        header_.width = static_cast<std::uint16_t>(columns);
}

// Rewrites the header fields that depend on the model, so switching from Palette to Rgb or Gray
// also drops the color map. An unknown type throws before modelType_ changes.
void TargaWriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    switch (type) {
    case DMA::Rgb:
        header_.imageType = 2;
        header_.colorMapType = 0;
        header_.colorMapLength = 0;
        header_.colorMapEntryBits = 0;
        // A descriptor that already announces 8 alpha bits keeps the pixel at 32 bits when Rgb is
        // set again.
        header_.depth = (header_.descriptor & 8) != 0 ? 32 : 24;
        break;
    case DMA::Palette: becomePalette(header_); break;
    case DMA::Gray:
        header_.imageType = 3;
        header_.colorMapType = 0;
        header_.colorMapLength = 0;
        header_.colorMapEntryBits = 0;
        header_.depth = 8;
        header_.descriptor = 0;
        break;
    default: throwCodec("Invalid Color Model", Imgo::FormatCodecException::InvalidParameter);
    }
    modelType_ = type;
}

// Only validates; nothing is stored. RGB needs 32 because rows are delivered as four bytes per
// pixel, while the other models need 8. With no model set yet, either value passes.
void TargaWriteFileFrame::setBitsPerPixel(int bits)
{
    const bool ok = modelType_ == 0 ? (bits == 8 || bits == 32) : modelType_ == DMA::Rgb ? bits == 32 : bits == 8;
    if (!ok)
        throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::UnsupportedDataModel);
}

void TargaWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    // Cleared before the check, so a rejected value also leaves the frame without alpha.
    alpha_ = false;
    const bool ok = modelType_ == 0              ? (bits == 8 || bits == 24 || bits == 32)
                    : modelType_ == DMA::Rgb ? (bits == 24 || bits == 32)
                                                 : bits == 8;
    if (!ok)
        throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::UnsupportedDataModel);
    alpha_ = bits == 32;
    // 32 bits used are RGBA: the alpha channel is written whatever properties follow.
    if (alpha_ && modelType_ == DMA::Rgb) {
        // Descriptor and depth change together, so the header never announces alpha bits with
        // 24-bit pixels here. This needs the Rgb model to be set already; before that, only alpha_
        // records the choice.
        header_.descriptor = 8;
        header_.depth = 32;
    }
}

// Must precede setPalette, which copies as many entries as are set here. Counts outside 1 to 256
// keep the earlier value.
void TargaWriteFileFrame::setNumPaletteEntries(int count)
{
    if (count >= 1 && count <= 256)
        paletteEntries_ = count;
}

void TargaWriteFileFrame::setPalette(const unsigned char* rgb)
{
    // Entries past the supplied ones are written as black. With 16 entries, 48 bytes are copied
    // and the other 720 stay zero.
    palette_.fill(0);
    if (rgb != nullptr)
        std::memcpy(palette_.data(), rgb, std::size_t(paletteEntries_) * 3);
    // Supplying a palette turns the image into a color-mapped one, even if another model was
    // chosen before.
    if (header_.imageType != 1)
        becomePalette(header_);
}

Imgo::FormatCodecPropertySetIterator* TargaWriteFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<TargaPropertySetIterator>();
    if (alpha_) {
        const TargaTransparency transparency;
        set->append(&transparency);
    }
    appendSideFileCorrelations(correlations_.get(), *set);
    return set.release();
}

FormatCodecPropertyInterface* TargaWriteFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }

FormatCodecPropertyInterface* TargaWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return id == FormatCodecPropertyInterface::Transparency && alpha_ ? new TargaTransparency : nullptr;
}

// Returns whether the property was taken up. Placements go to the side-file set; transparency
// counts only as an alpha channel on a frame with 32 used bits. A null property fails both casts
// and gives false.
bool TargaWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property))
        return takePlacement(correlations_.get(), *correlation);
    const auto* transparency = dynamic_cast<const Imgo::FormatCodecTransparency*>(property);
    if (transparency != nullptr && alpha_ &&
        transparency->getTransparencyModel() == Imgo::FormatCodecTransparency::AlphaChannel) {
        header_.descriptor = 8;
        // Only RGB pixels have room for an alpha byte, so the other types keep their depth.
        if (header_.imageType == 2)
            header_.depth = 32;
        return true;
    }
    return false;
}

void TargaWriteFileFrame::resetProperties() {}
bool TargaWriteFileFrame::requiredPropertiesSet() { return true; }

void TargaWriteFileFrame::writeSideFiles(int rows, int columns)
{
    writeSideFileCorrelations(correlations_.get(), rows, columns, 8);
}

// ---- TargaWriteFile

TargaWriteFile::TargaWriteFile(const TargaFormatCodec* codec) : codec_(codec) {}

// The caller keeps ownership of the stream; with one given, writeFrame creates no file.
TargaWriteFile::TargaWriteFile(const TargaFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
}

TargaWriteFile::~TargaWriteFile()
{
    if (ownedStream_) {
        try {
            // Finishes the created file; errors are swallowed because a destructor must not throw.
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

// Side files need a path to sit beside, so a frame for a caller's stream gets no set. The path
// therefore has to be set before the frame is made. The caller owns the frame.
Imgo::WriteImageFileFrameInterface* TargaWriteFile::newFrame()
{
    std::unique_ptr<CorrelationPropertySetIterator> correlations;
    if (stream_ == nullptr && file_.type() == Imgo::FileSpecifier::FilePath && codec_ != nullptr)
        correlations = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::WriteCorrelations,
                                                                        *codec_, file_, nullptr);
    return new TargaWriteFileFrame(std::move(correlations));
}

const Imgo::ImageFormatCodec* TargaWriteFile::formatCodec() const { return codec_; }

bool TargaWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    // The file is created when the frame is written.
    return true;
}

const Imgo::FileSpecifier& TargaWriteFile::fileSpecifier() const { return file_; }
int TargaWriteFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier TargaWriteFile::getClosureSetFilename(int /*index*/) { return file_; }

namespace {

void writeAll(Imgo::DataStreamInterface* stream, const unsigned char* bytes, std::size_t size)
{
    // Turns a failed write into an exception, so writeFrame needs no test after each call. An
    // empty block never reaches the stream.
    if (size > 0 && !stream->write(int(size), bytes))
        throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
}

}  // namespace

// Writes header, color map, pixels, optional extension area and footer in that order, then the
// side files. Any failure throws, so 1 is the only value returned. Neither the frame nor the
// iterator is deleted.
int TargaWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    if (frame == nullptr || rows == nullptr)
        throwCodec("NULL parameter", Imgo::FormatCodecException::GeneralFailure);
    auto* targaFrame = dynamic_cast<TargaWriteFileFrame*>(frame);
    if (targaFrame == nullptr)
        throwCodec("Invalid Frame Attributes", Imgo::FormatCodecException::GeneralFailure);
    if (rows->numColumns() <= 0 || rows->numRows() <= 0)
        throwCodec("Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    const targa::Header& h = targaFrame->header();
    // The header goes out before any row is read, so both sizes must agree up front.
    if (rows->numColumns() != h.width || rows->numRows() != h.height)
        throwCodec("RowIterator-Set Parameters mismatch", Imgo::FormatCodecException::RowIteratorParametersMismatch);
    if (h.imageType == 0 || h.width < 1 || h.width > 65534 || h.height < 1 || h.height > 65534)
        throwCodec("Parameters Set mismatch", Imgo::FormatCodecException::ParametersSetMismatch);
    if (written_)
        throwCodec("Targa does not support multiple frames", Imgo::FormatCodecException::SingleFrameOnly);
    // Set after the checks, so a call they reject may be repeated with corrected arguments.
    written_ = true;
    if (stream_ == nullptr && file_.type() == Imgo::FileSpecifier::FilePath) {
        auto stream = std::make_unique<FormatStreamIo>();
        stream->openFile(file_, true);
        ownedStream_ = std::move(stream);
        stream_ = ownedStream_.get();
    }
    if (stream_ == nullptr || !stream_->open(Imgo::DataStreamInterface::Write))
        throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);

    // A stream that cannot seek gets the rows in delivered order: top-left origin.
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream_);
    // A copy, so the origin bit affects only the header bytes and the caller's frame stays as it
    // was.
    targa::Header stored = h;
    if (seekable == nullptr)
        stored.descriptor |= 0x20;
    unsigned char headerBytes[targa::kHeaderSize];
    stored.store(headerBytes);
    writeAll(stream_, headerBytes, sizeof headerBytes);
    if (h.imageType == 1) {
        unsigned char map[768];
        const auto& palette = targaFrame->palette();
        // Targa stores blue, green, red. For entry 2, palette bytes 6, 7, 8 land in map bytes 8,
        // 7, 6.
        for (int i = 0; i < 256; ++i) {
            map[i * 3] = palette[std::size_t(i) * 3 + 2];
            map[i * 3 + 1] = palette[std::size_t(i) * 3 + 1];
            map[i * 3 + 2] = palette[std::size_t(i) * 3];
        }
        writeAll(stream_, map, std::size_t(h.colorMapBytes()));
    }
    // Positions use 64 bits because the largest image, 65534 by 65534 at four bytes per pixel,
    // passes 17 thousand million bytes.
    const long long pixelOffset = h.pixelOffset();
    const int bytesPerPixel = h.depth / 8;
    const std::size_t storedRow = std::size_t(h.width) * std::size_t(bytesPerPixel);
    const int columns = h.width;
    // Sized for what the loops below read, even if the iterator reports less. An RGB row of 100
    // columns needs 400 bytes here and 300 or 400 in the stored row.
    const int delivered = std::max(rows->bytesPerRow(), columns * (h.imageType == 2 ? 4 : 1));
    std::vector<unsigned char> inputBytes(static_cast<std::size_t>(delivered));
    Imgo::StaticBuffer input(inputBytes.data(), delivered);
    std::vector<unsigned char> out(storedRow);
    rows->start();
    for (int r = 0; r < h.height; ++r) {
        // start already stands on row 0, so nextRow is first called for row 1.
        if (r > 0 && !rows->nextRow())
            break;
        rows->getRow(input);
        const unsigned char* s = input.data();
        unsigned char* d = out.data();
        // Drops the fourth byte of each delivered pixel and swaps red and blue; the 32-bit branch
        // keeps that byte as alpha.
        if (bytesPerPixel == 3) {
            for (int c = 0; c < columns; ++c, s += 4, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        } else if (bytesPerPixel == 4) {
            for (int c = 0; c < columns; ++c, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        } else {
            // Palette indices and gray values are one byte per pixel in both layouts.
            std::memcpy(d, s, storedRow);
        }
        // The first image row goes into the last slot: bottom-left origin.
        const long long slot = pixelOffset + (long long)(h.height - 1 - r) * (long long)storedRow;
        // With 3 rows of 300 bytes, row 0 goes to pixelOffset + 600, row 1 to pixelOffset + 300
        // and row 2 to pixelOffset. Without seeking, the rows simply follow one another.
        if (seekable != nullptr && seekable->seek64(slot, Imgo::SeekableDataStreamInterface::FromStart) < 0)
            throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
        writeAll(stream_, out.data(), storedRow);
    }
    rows->finish();
    // The last row written is the first in the file, so the position must move past all the pixels
    // before the trailer, or the trailer would overwrite them.
    const long long end = pixelOffset + (long long)h.height * (long long)storedRow;
    if (seekable != nullptr && seekable->seek64(end, Imgo::SeekableDataStreamInterface::FromStart) < 0)
        throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
    unsigned char footer[targa::kFooterSize] = {};
    // Tests the frame's alpha bits, not the origin bit that may have been added to the stored
    // header.
    if ((h.descriptor & 8) != 0) {
        unsigned char extension[targa::kExtensionSize] = {};
        extension[0] = static_cast<unsigned char>(targa::kExtensionSize & 0xFF);
        extension[1] = static_cast<unsigned char>(targa::kExtensionSize >> 8);
        extension[469] = ' ';
        extension[494] = 4;
        writeAll(stream_, extension, sizeof extension);
        // The footer holds the extension area's position, low byte first: an end of 0x12C12 gives
        // 12 2C 01 00. Without alpha these bytes stay zero, meaning there is no such area.
        footer[0] = static_cast<unsigned char>(end);
        footer[1] = static_cast<unsigned char>(end >> 8);
        footer[2] = static_cast<unsigned char>(end >> 16);
        footer[3] = static_cast<unsigned char>(end >> 24);
    }
    // Copies the 17 visible characters of the signature; its closing zero comes from the zeroed
    // array.
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 17);
    writeAll(stream_, footer, sizeof footer);
    stream_->rewind();
    // Comes last, so a failed image write leaves no side files from this call.
    targaFrame->writeSideFiles(h.height, h.width);
    return 1;
}
