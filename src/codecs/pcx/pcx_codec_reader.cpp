// The reading side of the PCX codec: the read file, its frame, the density property
// and the row iterator.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/pcx/pcx_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

// ---- PcxDensityProperty

PcxDensityProperty::PcxDensityProperty() : FormatCodecDensity(0.0, 0.0, PerCentimeter)
{
    setIdentifier(FormatCodecPropertyInterface::Density);
    setUsage(ReadWrite);
    loadTexts(8103, 8104);
}

PcxDensityProperty* PcxDensityProperty::clone() const { return new PcxDensityProperty(*this); }

// Takes the pair whole or not at all: the range and whole-number test runs first, then the base
// class must accept the values, and only then do the 16-bit copies change. A refused call leaves
// horizontal_ and vertical_ as they were.
bool PcxDensityProperty::setValues(double x, double y)
{
    // The range test is written as a negated conjunction so that NaN, which fails every
    // comparison, is refused too. 300 passes, while 72.5, -1 and 65536 do not. This also keeps the
    // casts to 16 bits below within range.
    if (!(x >= 0 && x <= 65535 && y >= 0 && y <= 65535) || std::floor(x) != x || std::floor(y) != y)
        return false;
    if (!FormatCodecDensity::setValues(x, y))
        return false;
    horizontal_ = static_cast<std::uint16_t>(x);
    vertical_ = static_cast<std::uint16_t>(y);
    return true;
}

// The unit is fixed, since the header fields behind this property hold dots per inch. setUnits
// accepts that unit alone and converts nothing.
bool PcxDensityProperty::getUnits(Units& units) const
{
    units = PerInch;
    return true;
}

bool PcxDensityProperty::setUnits(Units units) { return units == PerInch; }
int PcxDensityProperty::valueForm() const { return 1; }

// ---- PcxReadFile

PcxReadFile::PcxReadFile(const PcxFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
}

// The stream stays the caller's: it is held as a plain pointer, and neither this object nor its
// frame closes it.
PcxReadFile::PcxReadFile(const PcxFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
}

PcxReadFile::~PcxReadFile() = default;

const Imgo::ImageFormatCodec* PcxReadFile::formatCodec() const { return codec_; }
const Imgo::FileSpecifier& PcxReadFile::fileSpecifier() const { return file_; }
int PcxReadFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier PcxReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int PcxReadFile::numFrames() { return 1; }

// Returns null when the stream does not open, the header is not PCX or the frame finds the layout
// unusable. On success the caller owns the frame. The index is ignored because numFrames reports
// one frame.
Imgo::ReadImageFileFrameInterface* PcxReadFile::openFrame(int /*index*/)
{
    std::unique_ptr<FormatStreamIo> owned;
    Imgo::SeekableDataStreamInterface* stream = stream_;
    // A stream handed to the constructor is used directly. Otherwise one is opened on the file for
    // this frame, and the unique_ptr releases it on each early return below.
    if (stream == nullptr) {
        owned = std::make_unique<FormatStreamIo>();
        owned->openFile(file_, false);
        stream = owned.get();
    }
    if (!stream->open(Imgo::DataStreamInterface::Read))
        return nullptr;
    pcx::Header header;
    if (!pcx::readHeader(stream, header) || !header.isPcx())
        return nullptr;
    // Ownership of the stream and of the correlations passes to the frame here. After this
    // correlations_ is empty, so a later openFrame would build a frame without correlations.
    auto frame = std::make_unique<PcxReadFileFrame>(std::move(owned), stream, std::move(correlations_));
    if (!frame->valid())
        return nullptr;
    return frame.release();
}

// ---- PcxReadFileFrame

PcxReadFileFrame::PcxReadFileFrame(std::unique_ptr<FormatStreamIo> ownedStream,
                                   Imgo::SeekableDataStreamInterface* stream,
                                   std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : ownedStream_(std::move(ownedStream)), stream_(stream), correlations_(std::move(correlations))
{
    // Each early return in this constructor leaves the frame without valid_ set, which is how
    // openFrame learns that the header cannot be used.
    if (!pcx::readHeader(stream_, header_) || !header_.isPcx() || !header_.isSane())
        return;
    bits_ = header_.bits();
    rows_ = header_.rows();
    columns_ = header_.columns();
    const unsigned char* map = header_.colorMap();
    switch (bits_) {
    case 1:
        modelType_ = DMA::Bitonal;
        paletteEntries_ = 2;
        std::memcpy(palette_.data(), map, 6);
        // Two equal colours would make the image a single flat colour, so the second entry is
        // moved away from the first. The subtraction wraps in a byte: with both entries at 0,0,0
        // the second becomes 255,255,255, black against white.
        if (std::memcmp(map, map + 3, 3) == 0)
            for (int c = 0; c < 3; ++c)
                palette_[std::size_t(3 + c)] = static_cast<unsigned char>(map[c] - 1);
        break;
    case 2:
    case 3:
    case 4:
        // The entry count follows the depth: 2 bits give 4 entries, 3 give 8 and 4 give 16.
        // Sixteen entries of three bytes take the 48 bytes of the header's colour map.
        paletteEntries_ = 1 << bits_;
        std::memcpy(palette_.data(), map, std::size_t(paletteEntries_) * 3);
        break;
    case 8:
        paletteEntries_ = 256;
        if (header_.version() == 5) {
            unsigned char vga[769];
            int done = 0;
            // 769 bytes are one marker byte and 256 entries of three bytes. A negative seek result
            // skips the reading, so done stays 0 and no VGA palette is recorded.
            const long long paletteAt = stream_->seek64(-769, Imgo::SeekableDataStreamInterface::FromEnd);
            if (paletteAt >= 0) {
                // One read may deliver fewer bytes than asked for, so the loop collects until all
                // 769 are there. got is cleared before each call, and a read that delivers nothing
                // ends the loop.
                while (done < 769) {
                    int got = 0;
                    stream_->read(769 - done, vga + done, got);
                    if (got <= 0)
                        break;
                    done += got;
                }
            }
            // Only a complete tail counts as a palette. The copy starts at vga + 1 to step over
            // the marker, and the marker's value matters only for the end of the pixel data below.
            vgaPalette_ = done == 769;
            if (vgaPalette_)
                std::memcpy(palette_.data(), vga + 1, 768);
            // Behind its marker the palette is not pixel data: lines that would run into
            // it end early.
            if (vgaPalette_ && vga[0] == 0x0C)
                dataEnd_ = paletteAt;
        } else {
            // Before version 5 there is no palette at the end of the file, so only the first 16
            // entries can be filled, from the 48 bytes in the header.
            std::memcpy(palette_.data(), map, 48);
        }
        break;
    case 24:
        // 24 bits are accepted only as three planes, because the row iterator builds each pixel
        // from separate red, green and blue lines.
        if (header_.planes() != 3)
            return;
        modelType_ = DMA::Rgb;
        break;
    default: return;
    }
    // Zero means that the switch has not settled the model. Bitonal and RGB are set there, so only
    // indexed depths reach the choice between gray and palette.
    if (modelType_ == 0) {
        bool gray = header_.paletteInfo() == 2;
        // A header that declares gray is believed without looking at the colours. Otherwise the
        // image is gray only if entry i is exactly (i, i, i) for each entry in use; one differing
        // component makes it a palette image.
        if (!gray) {
            gray = true;
            for (int i = 0; i < paletteEntries_ && gray; ++i)
                gray = palette_[std::size_t(i) * 3] == i && palette_[std::size_t(i) * 3 + 1] == i &&
                       palette_[std::size_t(i) * 3 + 2] == i;
        }
        modelType_ = gray ? DMA::Gray : DMA::Palette;
    }
    valid_ = true;
    // Correlations that come from outside the image cannot know its size or density, so these are
    // supplied before readCorrelation runs. Other kinds of correlation are opened and closed
    // unchanged.
    if (correlations_ != nullptr) {
        const double h = header_.horizontalDpi(), v = header_.verticalDpi();
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
            if (external != nullptr) {
                external->setImageDimensions(rows_, columns_);
                // The resolution is the size of a pixel in inches, the inverse of the density: 300
                // dots per inch become 1/300. If either density is 0, both directions fall back to
                // 1, which avoids dividing by zero.
                external->setResolution(h != 0 && v != 0 ? Imgo::Vector2d(1.0 / h, 1.0 / v) : Imgo::Vector2d(1, 1));
                external->setResolutionUnits(Imgo::FormatCodecCorrelation::Inches);
                external->readCorrelation();
            }
            correlations_->closeProperty();
        }
        // The iterator is shared by the property methods below, so each walk puts it back to the
        // start when it is done.
        correlations_->start();
    }
}

PcxReadFileFrame::~PcxReadFileFrame()
{
    // Only a stream opened by openFrame is closed here. The library throws exceptions as pointers,
    // so the handler deletes the object, and it lets nothing leave the destructor, which would end
    // the program.
    if (ownedStream_) {
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

bool PcxReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int PcxReadFileFrame::frameIndex() { return 1; }

void PcxReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType PcxReadFileFrame::dataModelType() { return static_cast<DMA::DataModelType>(modelType_); }

// This is the depth of the rows as delivered, not as stored. Indexed pixels of 2 to 8 bits come
// out as one byte each and 24-bit pixels as four bytes, while bitsUsedPerPixel reports the stored
// depth.
DMA::BitsPerPixel PcxReadFileFrame::bitsPerPixel()
{
    return bits_ == 1 ? DMA::Bits1 : bits_ == 24 ? DMA::Bits32 : DMA::Bits8;
}

int PcxReadFileFrame::bitsUsedPerPixel() { return bits_; }
DMA::DataType PcxReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields PcxReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation PcxReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int PcxReadFileFrame::numPaletteEntries() { return paletteEntries_; }

void PcxReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // The copy is limited by both the caller's count and the entries in use, so rgb needs room for
    // count * 3 bytes at most. A null buffer or a count of 0 or less copies nothing.
    const int n = std::min(count, paletteEntries_);
    if (rgb != nullptr && n > 0)
        std::memcpy(rgb, palette_.data(), std::size_t(n) * 3);
}

// Picks the decoding layout from planes and depth, or returns null if there is none. The iterator
// belongs to the caller but reads through this frame's stream, so with an owned stream it must not
// be used after the frame is gone.
Imgo::RowIteratorInterface* PcxReadFileFrame::newRowIterator()
{
    using Layout = PcxRowIteratorUC::Layout;
    Layout layout;
    const int planes = header_.planes();
    // Planes are tested before depth because the total alone is ambiguous: four bits may be four
    // planes of one bit or one plane of packed nibbles. Three-plane 24-bit images are left to
    // their own layout further down.
    if (planes >= 2 && bits_ != 24) {
        if (header_.bitsPerPixel() != 1)
            return nullptr;  // planes of more than one bit are not decoded
        layout = PcxRowIteratorUC::Planar;
    } else if (bits_ == 1) {
        layout = PcxRowIteratorUC::OneBit;
    } else if (bits_ == 4) {
        layout = PcxRowIteratorUC::FourBits;
    } else if (bits_ == 8) {
        layout = PcxRowIteratorUC::EightBits;
    } else if (bits_ == 24) {
        layout = PcxRowIteratorUC::TwentyFourBits;
    } else {
        return nullptr;
    }
    return new PcxRowIteratorUC(layout, header_, stream_, modelType_ == DMA::Gray, palette_, dataEnd_);
}

bool PcxReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

PcxDensityProperty* PcxReadFileFrame::newDensity() const
{
    auto* density = new PcxDensityProperty;
    density->setValues(header_.horizontalDpi(), header_.verticalDpi());
    return density;
}

Imgo::FormatCodecPropertySetIterator* PcxReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<PcxPropertySetIterator>();
    if (densityOffered()) {
        std::unique_ptr<PcxDensityProperty> density(newDensity());
        set->append(density.get());
    }
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            correlations_->closeProperty();
        }
        correlations_->start();
    }
    return set.release();
}

FormatCodecPropertyInterface* PcxReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    if (!densityOffered())
        return nullptr;
    // The property is built first because its name comes from the object itself. If the name
    // differs, the unique_ptr frees it; otherwise the caller owns the result.
    std::unique_ptr<PcxDensityProperty> density(newDensity());
    return density->getName() == name ? density.release() : nullptr;
}

FormatCodecPropertyInterface* PcxReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Density)
        return densityOffered() ? newDensity() : nullptr;
    if (id != FormatCodecPropertyInterface::Correlation || correlations_ == nullptr)
        return nullptr;
    FormatCodecPropertyInterface* copy = nullptr;
    // Stops at the first valid correlation. The clone is made before closeProperty, so the result
    // does not depend on the property staying open, and the caller owns it.
    for (correlations_->start(); !correlations_->endOfList() && copy == nullptr; correlations_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(correlations_->openProperty());
        if (correlation != nullptr && correlation->isValid())
            copy = correlation->clone();
        correlations_->closeProperty();
    }
    correlations_->start();
    return copy;
}

// ---- PcxRowIteratorUC

PcxRowIteratorUC::PcxRowIteratorUC(Layout layout, const pcx::Header& header, Imgo::SeekableDataStreamInterface* stream,
                                   bool gray, const std::array<unsigned char, 768>& palette, long long dataEnd)
    : layout_(layout),
      rows_(header.rows()),
      columns_(header.columns()),
      bytesPerLine_(header.bytesPerLine()),
      planes_(header.planes()),
      decoder_(stream, header.bytesPerLine(), header.encoding() == 1)
{
    // Sizes of a delivered row: 10 columns take 2 bytes in OneBit, 40 in TwentyFourBits and 10 in
    // the other layouts.
    switch (layout_) {
    case OneBit: bytesPerRow_ = (columns_ + 7) / 8; break;
    case TwentyFourBits: bytesPerRow_ = columns_ * 4; break;
    default: bytesPerRow_ = columns_; break;
    }
    // map_ starts as the identity, so palette indexes pass through unchanged and only gray images
    // get a different table.
    for (int i = 0; i < 256; ++i)
        map_[std::size_t(i)] = static_cast<unsigned char>(i);
    // Spreads 16 gray levels over the full byte range: 0 stays 0, 8 becomes 136 and 15 becomes
    // 255.
    if (gray && layout_ == FourBits)
        for (int i = 0; i < 16; ++i)
            map_[std::size_t(i)] = static_cast<unsigned char>(i * 17);
    // Gray pixels are delivered as intensities, not indexes, so each index is replaced by the red
    // component of its palette entry.
    if (gray && layout_ == EightBits)
        for (int i = 0; i < 256; ++i)
            map_[std::size_t(i)] = palette[std::size_t(i) * 3];
    // lines_ holds the encoded lines that make up one row, one per plane, each bytesPerLine_ long.
    // Plane p therefore starts at p * bytesPerLine_, which decodeRow relies on.
    const int linePlanes = layout_ == Planar ? planes_ : layout_ == TwentyFourBits ? 3 : 1;
    lines_.assign(std::size_t(linePlanes) * std::size_t(bytesPerLine_), 0);
    row_.assign(std::size_t(bytesPerRow_), 0);
    decoder_.setDataEnd(dataEnd);
}

int PcxRowIteratorUC::bytesPerRow() { return bytesPerRow_; }
int PcxRowIteratorUC::numRows() { return rows_; }
int PcxRowIteratorUC::numColumns() { return columns_; }

void PcxRowIteratorUC::start()
{
    currentRow_ = 0;
    decoder_.start();
}

// Moves only the counter; the decoding happens in getRow. Rows are read in file order, so a caller
// asks for each row once and takes the number of rows from numRows.
bool PcxRowIteratorUC::nextRow()
{
    ++currentRow_;
    return true;
}

void PcxRowIteratorUC::finish() {}

void PcxRowIteratorUC::getRow(Imgo::DataBuffer& row)
{
    decodeRow(row_.data());
    // The row is decoded in full into row_ first, so a smaller caller's buffer gets a truncated
    // row while the decoder still consumes the whole line.
    const int size = std::min(row.numBytes(), bytesPerRow_);
    if (row.data() != nullptr && size > 0)
        std::memcpy(row.data(), row_.data(), std::size_t(size));
}

void PcxRowIteratorUC::decodeRow(unsigned char* out)
{
    unsigned char* line = lines_.data();
    const std::size_t bpl = std::size_t(bytesPerLine_);
    switch (layout_) {
    case Planar: {
        const int n = (columns_ + 7) / 8;
        // All planes of a row are stored one after the other, so every one must be decoded before
        // the first pixel can be put together.
        for (int p = 0; p < planes_; ++p)
            decoder_.decodeLine(line + std::size_t(p) * bpl, n);
        for (int c = 0; c < columns_; ++c) {
            // The leftmost pixel is the highest bit of a byte. Column 10 is in byte 1 at shift 5,
            // and plane p supplies bit p of the index: ones in planes 0 and 3 alone give 1 + 8 =
            // 9.
            const int shift = 7 - (c & 7);
            unsigned value = 0;
            for (int p = 0; p < planes_; ++p)
                value |= unsigned((line[std::size_t(p) * bpl + std::size_t(c >> 3)] >> shift) & 1) << p;
            out[c] = static_cast<unsigned char>(value);
        }
        break;
    }
    case OneBit:
        decoder_.decodeLine(out, bytesPerRow_);
        // Inverts every bit, so a stored 1 is delivered as 0. The writer inverts its bitonal rows
        // in the same way, which makes the two sides agree.
        for (int i = 0; i < bytesPerRow_; ++i)
            out[i] = static_cast<unsigned char>(~out[i]);
        break;
    case FourBits: {
        const int n = (columns_ + 1) / 2;
        decoder_.decodeLine(line, n);
        for (int c = 0; c < columns_; ++c) {
            const unsigned char b = line[c >> 1];
            // Even columns are in the high nibble and odd ones in the low. The byte 0x3A gives 3,
            // then 10, each passed through map_.
            out[c] = map_[(c & 1) == 0 ? b >> 4 : b & 15];
        }
        break;
    }
    case EightBits:
        decoder_.decodeLine(out, columns_);
        for (int c = 0; c < columns_; ++c)
            out[c] = map_[out[c]];
        break;
    case TwentyFourBits:
        for (int p = 0; p < 3; ++p)
            decoder_.decodeLine(line + std::size_t(p) * bpl, columns_);
        for (int c = 0; c < columns_; ++c) {
            // Interleaves the three plane lines into four-byte pixels, with the fourth byte fixed
            // at 255. Column 2 is written to out[8] through out[11].
            out[c * 4] = line[c];
            out[c * 4 + 1] = line[bpl + std::size_t(c)];
            out[c * 4 + 2] = line[2 * bpl + std::size_t(c)];
            out[c * 4 + 3] = 255;
        }
        break;
    }
}
