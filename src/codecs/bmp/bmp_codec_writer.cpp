// The writing side of the BMP codec: the frame description and the write file that
// stores it as an uncompressed bitmap with a 40-byte information header, or, for RGB
// frames whose alpha is used, as 32-bit bit-field pixels with an alpha mask.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "codec/format_stream_io.h"
#include "codec/property_texts.h"
#include "codec/side_file_correlations.h"
#include "codecs/bmp/bmp_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecException;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Throws a pointer to a heap object, so a handler has to catch FormatCodecException*; a catch by
// reference does not match it.
[[noreturn]] void fail(const char* message, FormatCodecException::ExceptionType code)
{
    throw new FormatCodecException(Imgo::AsciiStringBuffer(message), code);
}

[[noreturn]] void invalidBits()
{
    fail("Invalid Bits Per Pixel", FormatCodecException::ExceptionType(7));
}

// Depth 1 is left out because bitonal frames have their own branches, with a fixed depth and a
// fixed two-entry palette.
bool paletteBits(int bits)
{
    return bits == 2 || bits == 4 || bits == 8;
}

// Pixels per centimetre (or inch) to the file's pixels per metre; false when it does not fit.
bool toPixelsPerMetre(double value, Imgo::FormatCodecDensity::Units units, std::int32_t& ppm)
{
    // 300 per centimetre becomes 30000 per metre, while 300 per inch becomes 300 * 100 / 2.54,
    // about 11811.02. Any other unit has no conversion to a length and is refused.
    double perMetre = value * 100.0;
    if (units == Imgo::FormatCodecDensity::PerInch)
        perMetre = value * 100.0 / 2.54;
    else if (units != Imgo::FormatCodecDensity::PerCentimeter)
        return false;
    // Written as a negated comparison so that NaN is refused along with negative values. The upper
    // bound keeps the cast below within the 32-bit signed range.
    if (!(perMetre >= 0.0) || perMetre + 0.5 >= 2147483647.0)
        return false;
    // Adding a half before the cast rounds to the nearest integer: 72 per inch is about 2834.65
    // and is stored as 2835. ppm is written only on success.
    ppm = static_cast<std::int32_t>(perMetre + 0.5);
    return true;
}

}  // namespace

// ---- BmpWriteFileFrame

BmpWriteFileFrame::BmpWriteFileFrame() = default;

BmpWriteFileFrame::BmpWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations))
{
}

BmpWriteFileFrame::~BmpWriteFileFrame() = default;

void BmpWriteFileFrame::setDataSize(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

// Needs bitCount_ settled first, because the number of entries and the step between grays both
// follow from it. It sets coloursUsed_ too, which decides how many palette bytes writeRows puts in
// the file.
void BmpWriteFileFrame::buildGrayPalette()
{
    // 2^bits entries, so that every pixel value of the frame names one.
    const int bits = bitCount_ == 0 ? 8 : bitCount_;
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        // Spreads the entries evenly from 0 to 255: at 2 bits they are 0, 85, 170 and 255, and at
        // 4 bits entry 5 is 5 * 255 / 15 = 85. readHeader looks for these same steps when it
        // decides that a palette is gray.
        const auto v = static_cast<unsigned char>(i * 255 / (entries - 1));
        unsigned char* e = palette_ + 4 * i;
        e[0] = e[1] = e[2] = v;
        e[3] = 255;
    }
    paletteEntries_ = entries;
    coloursUsed_ = static_cast<std::uint32_t>(entries);
}

// The depth may be given before or after the type. A depth that came first is checked here, or
// replaced where the type dictates it; one that comes later is checked in setBitsUsedPerPixel.
void BmpWriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    switch (type) {
    case DMA::Rgb:
        // A depth of 32 set earlier means that alpha is wanted and is kept. Any other earlier
        // value, including none, turns into 24.
        if (bitCount_ != 32)
            bitCount_ = 24;
        break;
    case DMA::Palette:
        if (bitCount_ == 0)
            bitCount_ = 8;
        else if (!paletteBits(bitCount_))
            invalidBits();
        break;
    case DMA::Gray:
        if (bitCount_ == 0)
            bitCount_ = 8;
        else if (!paletteBits(bitCount_))
            invalidBits();
        buildGrayPalette();
        break;
    case DMA::Bitonal: {
        // Whatever depth was set earlier is overridden. Entry 0 is white and entry 1 is black, so
        // a 0 bit stands for white, and readHeader reports such a palette as BitsAsStored.
        bitCount_ = 1;
        const unsigned char white[4] = {255, 255, 255, 255};
        const unsigned char black[4] = {0, 0, 0, 255};
        std::memcpy(palette_, white, 4);
        std::memcpy(palette_ + 4, black, 4);
        paletteEntries_ = 2;
        coloursUsed_ = 2;
        break;
    }
    default: invalidBits();
    }
    // Reached only when the switch did not throw, so a refused depth leaves the former type in
    // place.
    type_ = type;
    typeSet_ = true;
}

// Does not touch bitCount_, which is the depth that consistent() checks and writeRows stores.
void BmpWriteFileFrame::setBitsPerPixel(int bits)
{
    bitsPerPixel_ = bits;
}

// Throws for a depth that the chosen type cannot store.
void BmpWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    if (bits == 16)
        invalidBits();
    // Without a type there is nothing to check against, so the value is held as it is. Calling
    // this with 24 and then choosing Palette therefore throws from setDataModelType, not from
    // here.
    if (!typeSet_) {
        bitCount_ = bits;
        return;
    }
    switch (type_) {
    case DMA::Rgb:
        if (bits != 24 && bits != 32)
            invalidBits();
        // 32 bits used means real alpha: it is kept, not dropped.
        bitCount_ = bits;
        break;
    case DMA::Palette:
        if (!paletteBits(bits))
            invalidBits();
        bitCount_ = bits;
        break;
    case DMA::Gray:
        if (!paletteBits(bits))
            invalidBits();
        bitCount_ = bits;
        // The palette has to follow the depth: going from 8 to 4 bits replaces 256 entries by 16,
        // and the old ones would no longer match the pixel values.
        buildGrayPalette();
        break;
    case DMA::Bitonal:
        if (bits != 1)
            invalidBits();
        break;
    default: invalidBits();
    }
}

// Must come before setPalette, which copies as many entries as are set here. A count outside 1 to
// 256 is ignored without an error and the former count stays.
void BmpWriteFileFrame::setNumPaletteEntries(int count)
{
    if (count >= 1 && count <= 256)
        paletteEntries_ = count;
}

// rgb must hold three bytes for each of the paletteEntries_ entries. They are turned round to
// blue, green, red, the order in which the file stores them. A null pointer changes nothing.
void BmpWriteFileFrame::setPalette(const unsigned char* rgb)
{
    if (rgb == nullptr)
        return;
    for (int i = 0; i < paletteEntries_; ++i) {
        unsigned char* e = palette_ + 4 * i;
        e[0] = rgb[3 * i + 2];
        e[1] = rgb[3 * i + 1];
        e[2] = rgb[3 * i];
        e[3] = 255;
    }
    // consistent() refuses a palette frame while this is 0, so a palette frame cannot be written
    // before its colours are given.
    coloursUsed_ = static_cast<std::uint32_t>(paletteEntries_);
}

// Ownership of the returned iterator goes to the caller through release(). The density is listed
// even when both values are 0.
Imgo::FormatCodecPropertySetIterator* BmpWriteFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<BmpPropertySetIterator>();
    // The frame keeps whole pixels per metre and hands out pixels per centimetre, so 11811 comes
    // back as 118.11.
    const BmpDensityProperty density(ppmX_ / 100.0, ppmY_ / 100.0);
    set->append(&density);
    appendSideFileCorrelations(correlations_.get(), *set);
    return set.release();
}

// Returns a new object that the frame keeps no pointer to, or null when the name is not that of
// the density text.
FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    Imgo::StringBuffer text;
    Imgo::loadPropertyText(BmpTextIds::Density, text);
    return text == name ? new BmpDensityProperty(ppmX_ / 100.0, ppmY_ / 100.0) : nullptr;
}

FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Density)
        return new BmpDensityProperty(ppmX_ / 100.0, ppmY_ / 100.0);
    if (id == FormatCodecPropertyInterface::Correlation) {
        // The frame keeps its own correlation and hands out a clone, or null when it has no side
        // file.
        const Imgo::FormatCodecCorrelation* first = firstSideFileCorrelation(correlations_.get());
        return first != nullptr ? first->clone() : nullptr;
    }
    return nullptr;
}

// Takes correlations and densities and returns false for other properties. A correlation is only
// kept here; its file is written by writeSideFiles, once the image is complete.
bool BmpWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property != nullptr && property->getIdentifier() == FormatCodecPropertyInterface::Correlation) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        if (correlation == nullptr || !correlation->isValid())
            return false;
        const Imgo::FormatCodecCorrelation* own = ownSideFileFor(correlations_.get(), *correlation);
        // A caller's stream has no side files: the correlation is taken and has no effect,
        // so that copying a source's properties still succeeds.
        if (own == nullptr)
            return true;
        // The values go into this frame's own side file, never into the file a correlation
        // read elsewhere came from (a copied world file must not overwrite its source).
        std::unique_ptr<Imgo::FormatCodecCorrelation> copy;
        try {
            copy = withPlacementOf(*own, *correlation);
            // One kept correlation per side file: a later one for the same file replaces it.
            for (auto& kept : kept_) {
                // The dynamic class tells which side file a correlation belongs to, so two objects
                // of the same class count as the same file and the later one wins.
                if (typeid(*kept) == typeid(*copy)) {
                    kept = std::move(copy);
                    return true;
                }
            }
            kept_.push_back(std::move(copy));
        } catch (const std::bad_alloc&) {
            throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
        }
        return true;
    }
    // Any codec's density in per-centimetre or per-inch units is taken, so that
    // conversions keep it.
    const auto* density = dynamic_cast<const Imgo::FormatCodecDensity*>(property);
    if (density == nullptr)
        return false;
    double x = 0, y = 0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    // Both values are converted into locals first, so when the second one does not fit, the frame
    // keeps its former pair unchanged.
    std::int32_t px = 0, py = 0;
    if (!density->getValues(x, y) || !density->getUnits(units) || !toPixelsPerMetre(x, units, px) ||
        !toPixelsPerMetre(y, units, py))
        return false;
    ppmX_ = px;
    ppmY_ = py;
    return true;
}

// Dropping the kept correlations also means that writeSideFiles has nothing to write until new
// ones are set.
void BmpWriteFileFrame::resetProperties()
{
    ppmX_ = ppmY_ = 0;
    kept_.clear();
}

// writeFrame calls this after the image has been closed, and only for output to a path.
void BmpWriteFileFrame::writeSideFiles()
{
    for (const auto& kept : kept_) {
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(kept.get());
        if (external == nullptr || !kept->isValid())
            continue;
        // Size and depth are handed over just before writing, because a correlation may have been
        // set before the frame's final dimensions were known. The depth is the stored one, not the
        // one given to setBitsPerPixel.
        external->setImageDimensions(rows_, columns_);
        external->setImageBitsPerPixel(bitCount_);
        external->writeCorrelation();
    }
}

bool BmpWriteFileFrame::requiredPropertiesSet()
{
    return true;
}

// The setters may be called in different orders and do not see the whole picture, so writeFrame
// relies on this check before a byte is written. writeRows does its size arithmetic on the
// strength of it.
bool BmpWriteFileFrame::consistent() const
{
    if (rows_ < 1 || columns_ < 1 || !typeSet_)
        return false;
    std::int64_t stride = 0, image = 0;
    // The file size has to fit the header's 32-bit field, so the pixel data must leave room for 54
    // header bytes and the largest palette, 256 entries of 4 bytes.
    if (!BmpFormat::storedStride(columns_, std::max(bitCount_, 1), stride) ||
        !Imgo::CheckedSizes::multiply(stride, rows_, image) || image > 0xFFFFFFFFLL - 54 - 1024)
        return false;
    switch (type_) {
    case DMA::Rgb: return (bitCount_ == 24 || bitCount_ == 32) && paletteEntries_ == 0;
    // A palette frame needs its palette: readers take a missing one as 2^bits entries.
    case DMA::Palette: return paletteBits(bitCount_) && coloursUsed_ >= 1 && paletteEntries_ <= (1 << bitCount_);
    case DMA::Gray: return paletteBits(bitCount_);
    case DMA::Bitonal: return bitCount_ == 1 && paletteEntries_ == 2;
    default: return false;
    }
}

// ---- BmpWriteFile

BmpWriteFile::BmpWriteFile(const BmpFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : stream_(stream), codec_(codec)
{
}

BmpWriteFile::~BmpWriteFile()
{
    // A partial or empty output does not survive a failed write.
    if (created_ && !written_)
        ::unlink(Imgo::toFileName(file_.string()).c_str());
}

// The path is read at this moment: a frame made before setFileSpecifier gave one has no
// correlations, and setting a path later does not add them. The caller receives a raw pointer that
// this object does not keep.
Imgo::WriteImageFileFrameInterface* BmpWriteFile::newFrame()
{
    try {
        // Side files are named after the output path; a caller's stream has none.
        if (stream_ == nullptr && file_.type() == Imgo::FileSpecifier::FilePath && codec_ != nullptr)
            return new BmpWriteFileFrame(std::make_unique<CorrelationPropertySetIterator>(
                CorrelationPropertySetIterator::WriteCorrelations, *codec_, file_, nullptr));
        return new BmpWriteFileFrame;
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

const Imgo::ImageFormatCodec* BmpWriteFile::formatCodec() const
{
    return codec_;
}

bool BmpWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& BmpWriteFile::fileSpecifier() const
{
    return file_;
}

int BmpWriteFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier BmpWriteFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

// Returns 1 for a complete image, 0 when there is no output path or the rows ended early, and -1
// when the caller's stream does not open. Wrong arguments and write errors throw.
int BmpWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    if (frame == nullptr || rows == nullptr)
        fail("NULL parameter", FormatCodecException::GeneralFailure);
    auto* bmp = dynamic_cast<BmpWriteFileFrame*>(frame);
    if (bmp == nullptr)
        fail("Invalid Frame Attributes", FormatCodecException::GeneralFailure);
    if (!bmp->requiredPropertiesSet())
        fail("Required Properties Not Set", FormatCodecException::RequiredPropertiesNotSet);
    if (rows->numColumns() <= 0 || rows->numRows() <= 0)
        fail("Invalid RowIterator dimensions", FormatCodecException::InvalidRowIteratorDimensions);
    if (rows->numColumns() != bmp->columns() || rows->numRows() != bmp->rows())
        fail("RowIterator-Set Parameters mismatch", FormatCodecException::RowIteratorParametersMismatch);
    // All checks up to the one below run before any output is opened, so a refused frame does not
    // touch an existing file.
    if (!bmp->consistent())
        fail("Parameters Set mismatch", FormatCodecException::ParametersSetMismatch);
    // Only a complete image sets written_, so a frame whose rows ended early does not block
    // another call.
    if (written_)
        fail("BMP does not support multiple frames", FormatCodecException::SingleFrameOnly);
    std::unique_ptr<FormatStreamIo> owned;
    Imgo::DataStreamInterface* out = stream_;
    if (out == nullptr) {
        if (file_.type() != Imgo::FileSpecifier::FilePath)
            return 0;
        owned = std::make_unique<FormatStreamIo>();
        owned->openFile(file_, true);  // its IMGOException passes to the caller
        created_ = true;
        out = owned.get();
    } else if (!out->open(Imgo::DataStreamInterface::Write)) {
        return -1;
    }
    try {
        writeRows(*out, *bmp, *rows);
    } catch (...) {
        // The output is closed on the failure path too. Deleting the partial file is left to the
        // destructor.
        out->close();
        throw;
    }
    out->close();
    // Side files follow the image, so a failed or stopped image leaves none behind.
    if (written_ && stream_ == nullptr)
        bmp->writeSideFiles();
    return written_ ? 1 : 0;
}

// Expects a frame that passed consistent() and an opened stream. It writes headers, palette and
// rows in that order and leaves closing to writeFrame.
void BmpWriteFile::writeRows(Imgo::DataStreamInterface& out, const BmpWriteFileFrame& frame,
                             Imgo::RowIteratorInterface& rows)
{
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(&out);
    const int bits = frame.bitCount();
    const int columns = frame.columns();
    const int height = frame.rows();
    std::int64_t stride = 0;
    // The result can be ignored because consistent() has already computed the same stride
    // successfully.
    BmpFormat::storedStride(columns, bits, stride);
    const std::uint32_t palette = frame.coloursUsed() * 4;
    const int headerBytes = bits == 32 ? BmpFormat::kAlphaHeadersBytes : 54;
    // A 4-bit gray frame has 16 colours and so 64 palette bytes, which puts its pixels at 54 + 64
    // = 118.
    const std::uint32_t dataOffset = static_cast<std::uint32_t>(headerBytes) + palette;
    const auto imageSize = static_cast<std::uint32_t>(stride * height);
    // Bitmaps normally store the bottom row first, but rows arrive top first. With a seekable
    // stream each row is placed from the end backwards; without one the rows are written as they
    // come and a negative height marks them as top-down.
    const std::int32_t storedHeight = seekable != nullptr ? height : -height;
    unsigned char headers[BmpFormat::kAlphaHeadersBytes];
    if (bits == 32)
        BmpFormat::putAlphaHeaders(headers, columns, storedHeight, imageSize, dataOffset + imageSize,
                                   frame.pixelsPerMetreX(), frame.pixelsPerMetreY());
    else
        BmpFormat::putHeaders(headers, columns, storedHeight, bits, imageSize, dataOffset + imageSize, dataOffset,
                              frame.pixelsPerMetreX(), frame.pixelsPerMetreY(), frame.coloursUsed());
    auto writeOrFail = [&out](int bytes, const unsigned char* data) {
        if (!out.write(bytes, data))
            fail("Corrupt image file", FormatCodecException::CorruptFile);
    };
    writeOrFail(headerBytes, headers);
    if (palette != 0)
        writeOrFail(static_cast<int>(palette), frame.palette());

    // Input row: 1-bit rows packed, 2- to 8-bit rows one byte per pixel, 24- and 32-bit rows RGBA.
    const std::int64_t inputBytes = bits == 1 ? (columns + 7) / 8 : bits >= 24 ? 4LL * columns : columns;
    const std::int64_t outputBytes = bits == 1 ? (columns + 7) / 8
                                     : bits == 2 ? (columns + 3) / 4
                                     : bits == 4 ? (columns + 1) / 2
                                     : bits == 8 ? columns
                                     : bits == 24 ? 3LL * columns
                                                  : 4LL * columns;
    // One buffer receives the input row, is packed in place and is written with its padding, so it
    // needs the largest of the three sizes. Ten pixels at 2 bits take 10 bytes as input but 4 as a
    // stored row.
    const std::int64_t size = std::max({stride, inputBytes, std::int64_t(rows.bytesPerRow())});
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
    unsigned char* row = bytes.data();
    Imgo::StaticBuffer buffer(row, static_cast<int>(size));
    // 24-bit rows are converted into a row of their own (one byte of slack for the kernel).
    std::vector<unsigned char> converted(bits == 24 ? static_cast<std::size_t>(stride) + 1 : 0);
    unsigned char* stored = bits == 24 ? converted.data() : row;
    rows.start();
    bool complete = true;
    try {
        for (int r = 0; r < height; ++r) {
            // start() already stands on the first row, so nextRow() is called from the second on.
            // When it returns false the image is incomplete, written_ stays false and the
            // destructor removes a file created here.
            if (r > 0 && !rows.nextRow()) {
                complete = false;
                break;
            }
            std::memset(row, 0, static_cast<std::size_t>(size));
            rows.getRow(buffer);
            switch (bits) {
            case 2: BmpFormat::pack2Bit(row, columns); break;
            case 4: BmpFormat::pack4Bit(row, columns); break;
            case 24: BmpFormat::rgbaToBgr(row, stored, columns); break;
            case 32: BmpFormat::rgbaToBgra(row, columns); break;
            // Rows of 1 and 8 bits already have the stored layout.
            default: break;
            }
            // Packing in place leaves old pixels behind the packed bytes. Five pixels at 4 bits
            // pack into 3 bytes of a 4-byte stride, and the fourth byte would still hold pixel 3.
            if (outputBytes < stride)
                std::memset(stored + outputBytes, 0, static_cast<std::size_t>(stride - outputBytes));
            // The first image row is the last stored one.
            const long long offset = dataOffset + static_cast<long long>(height - 1 - r) * stride;
            // With 3 rows, a stride of 16 and data at 54, the first row goes to 54 + 2 * 16 = 86
            // and the last to 54. A seek that ends anywhere else counts as a failed write.
            if (seekable != nullptr && seekable->seek64(offset, Imgo::SeekableDataStreamInterface::FromStart) != offset)
                fail("Corrupt image file", FormatCodecException::CorruptFile);
            writeOrFail(static_cast<int>(stride), stored);
        }
    } catch (...) {
        // finish() has to match start() on the failure path as well.
        rows.finish();
        throw;
    }
    rows.finish();
    written_ = complete;
}
