// AAIGridFormatCodec with its read file, frame, row iterator and the four properties.
#include "codecs/aaigrid/aaigrid_codec.h"

#include <cmath>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Exposes ASCII grid files as read-only images of 32-bit integer or float cells. The codec answers
// format queries from the shared constants returned here and opens an AAIGridReadFile, which owns
// the parsed AAIGridFile; its frames and their row iterators borrow that object by raw pointer and
// must not be used after the read file is gone. A frame turns the grid header into properties for
// placement, transparency, sample format and void value, while cells are read one row at a time
// when getRow is called.
const Grid::Constants& constants() { return Grid::constants(Grid::AAIGrid); }

enum TextIds : unsigned int {
    kCorrelationName = 21104,
    kCorrelationDescription = 21105,
    kSampleFormatName = 21106,
    kSampleFormatDescription = 21107,
    kTransparencyName = 21108,
    kTransparencyDescription = 21109,
    kVoidDataName = 21111,
    kVoidDataDescription = 21112,
};

// Cuts toward zero and clamps, because casting a double outside the int32 range is undefined:
// -9999.7 gives -9999, 1e12 gives 2147483647 and NaN gives 0.
std::int32_t truncatedVoid(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // Only values strictly inside the int32 limits get here.
    return static_cast<std::int32_t>(value);
}

// The limit is the largest finite float. A finite double beyond it, such as -1e300, becomes an
// infinity of the same sign instead of going through an undefined narrowing; NaN and infinities
// pass through the cast.
float voidAsFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

}  // namespace

// ---- AAIGridFormatCodec

void AAIGridFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                           unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability AAIGridFormatCodec::codecCapability() { return constants().capability; }

bool AAIGridFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType AAIGridFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization AAIGridFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType AAIGridFormatCodec::getFormatFrameType() { return constants().frameType; }

bool AAIGridFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

// Decides by identifier alone; the name buffer is neither read nor filled.
bool AAIGridFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                             Imgo::StringBuffer* /*name*/) const
{
    return id == FormatCodecPropertyInterface::Transparency || id == FormatCodecPropertyInterface::Correlation ||
           id == FormatCodecPropertyInterface::SampleFormat;
}

int AAIGridFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void AAIGridFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void AAIGridFormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
}

void AAIGridFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void AAIGridFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

// The header is examined only if the common pre-check lets the file through. The finder plays no
// part, so side files cannot influence recognition.
Imgo::ImageFormatCodec::FormatDecodability AAIGridFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                               Imgo::FindFileInterface* /*finder*/)
{
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    return isAsciiGridHeader(file) ? Decodable : NotThisFormat;
}

// Refuses whatever the model or size, in step with writeImage, which returns null.
bool AAIGridFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Shared by both openImage overloads; finder is null when the caller gave none. A null file or
// exhausted memory yields null, while other exceptions reach the caller. The result is owned by
// the caller.
Imgo::ReadImageFileInterface* openGrid(const AAIGridFormatCodec* codec, const Imgo::FileSpecifier* file,
                                       Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        return new AAIGridReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* AAIGridFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                            Imgo::FindFileInterface& finder) const
{
    return openGrid(this, file, &finder);
}

Imgo::ReadImageFileInterface* AAIGridFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openGrid(this, file, nullptr);
}

Imgo::WriteImageFileInterface* AAIGridFormatCodec::writeImage() const { return nullptr; }

bool AAIGridFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// Returns the former setting so that a caller can restore it. A frame copies the flag when it is
// created, so a change affects only frames made afterwards.
bool AAIGridFormatCodec::enableCorrelationUnitsHeuristic(bool enable)
{
    const bool previous = unitsHeuristic_;
    unitsHeuristic_ = enable;
    return previous;
}

bool AAIGridFormatCodec::isCorrelationUnitsHeuristicEnabled() const { return unitsHeuristic_; }

// ---- properties

AAIGridCorrelationProperty::AAIGridCorrelationProperty(const AAIGridHeader& header, bool unitsHeuristic)
{
    loadTexts(kCorrelationName, kCorrelationDescription);
    setInsertionPoint(Imgo::Point3d(header.x, header.y, 0.0));
    setResolution(Imgo::Vector2d(header.cellsize, header.cellsize));
    setRotation(0.0);
    setVerticalUnits(Units(1));
    const double right = header.x + header.cellsize * header.ncols;
    const double top = header.y + header.cellsize * header.nrows;
    // Takes the grid as geographic when its whole extent fits longitude and latitude and a cell is
    // smaller than one unit. Origin (-10, 40) with 40 columns and 20 rows of 0.5 ends at (10, 50)
    // and gets degrees; an origin at x = 500000 does not.
    if (unitsHeuristic && std::fabs(header.x) <= 180 && std::fabs(right) <= 180 && std::fabs(header.y) <= 90 &&
        std::fabs(top) <= 90 && header.cellsize < 1) {
        setResolutionUnits(Degrees);
        setVerticalUnits(Meters);
    }
}

AAIGridCorrelationProperty::~AAIGridCorrelationProperty() = default;
AAIGridCorrelationProperty* AAIGridCorrelationProperty::clone() const { return new AAIGridCorrelationProperty(*this); }

// keyColor is the raw 32-bit pattern of the void cell, for float grids too, not a converted
// number.
AAIGridTransparencyProperty::AAIGridTransparencyProperty(std::uint32_t keyColor) : FormatCodecTransparency(KeyColors)
{
    loadTexts(kTransparencyName, kTransparencyDescription);
    setUsage(Read);
    setRequired(true);
    const unsigned int colors[1] = {keyColor};
    setKeyColors(1, colors);
}

AAIGridTransparencyProperty::~AAIGridTransparencyProperty() = default;
AAIGridTransparencyProperty* AAIGridTransparencyProperty::clone() const
{
    return new AAIGridTransparencyProperty(*this);
}

AAIGridSampleFormatProperty::AAIGridSampleFormatProperty(SampleFormat format)
    : FormatCodecSampleFormatProperty(format, format)
{
    loadTexts(kSampleFormatName, kSampleFormatDescription);
    setUsage(Read);
    setRequired(true);
}

AAIGridSampleFormatProperty::~AAIGridSampleFormatProperty() = default;
AAIGridSampleFormatProperty* AAIGridSampleFormatProperty::clone() const
{
    return new AAIGridSampleFormatProperty(*this);
}

// The argument type selects the stored data type: this overload records Int, the next one Float. A
// double would be ambiguous between them, so callers convert first.
AAIGridVoidDataProperty::AAIGridVoidDataProperty(std::int32_t value)
{
    loadTexts(kVoidDataName, kVoidDataDescription);
    setRequired(true);
    setDataType(Int);
    setValue(int(value));
}

AAIGridVoidDataProperty::AAIGridVoidDataProperty(float value)
{
    loadTexts(kVoidDataName, kVoidDataDescription);
    setRequired(true);
    setDataType(Float);
    setValue(value);
}

AAIGridVoidDataProperty::~AAIGridVoidDataProperty() = default;
AAIGridVoidDataProperty* AAIGridVoidDataProperty::clone() const { return new AAIGridVoidDataProperty(*this); }

// ---- AAIGridReadFile

AAIGridReadFile::AAIGridReadFile(const AAIGridFormatCodec* codec, const Imgo::FileSpecifier& file,
                                 std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles)), codec_(codec), file_(std::make_unique<AAIGridFile>(file))
{
}

AAIGridReadFile::~AAIGridReadFile() = default;

// The index is ignored: each call makes another frame over the same grid, owned by the caller.
Imgo::ReadImageFileFrameInterface* AAIGridReadFile::newFrame(int /*index*/)
{
    return new AAIGridReadFileFrame(file_.get(), sideFiles(), codec_->isCorrelationUnitsHeuristicEnabled());
}

// ---- AAIGridReadFileFrame

AAIGridReadFileFrame::AAIGridReadFileFrame(AAIGridFile* file, CorrelationPropertySetIterator* sideFiles,
                                           bool unitsHeuristic)
    : ReadFileFrame(sideFiles), file_(file), unitsHeuristic_(unitsHeuristic)
{
    // newOwnProperties reads file_ and unitsHeuristic_, so the set is built only after both have
    // been initialised.
    buildPropertySet();
}

bool AAIGridReadFileFrame::isAccessModeSupported(int mode) { return mode == 0; }

// For an invalid file both arguments keep the values they came with, so callers should initialise
// them.
void AAIGridReadFileFrame::getDataSize(int& rows, int& columns)
{
    if (!file_->isValid())
        return;
    rows = file_->header().nrows;
    columns = file_->header().ncols;
}

// integerCells also steers the bit count, the data type and the properties, so the descriptions of
// a frame agree with each other.
DMA::DataModelType AAIGridReadFileFrame::dataModelType() { return integerCells() ? DMA::Gray32i : DMA::Gray32f; }
DMA::BitsPerPixel AAIGridReadFileFrame::bitsPerPixel() { return DMA::Bits32; }
// A signed 32-bit integer has 31 value bits beside its sign, while a float uses all 32.
int AAIGridReadFileFrame::bitsUsedPerPixel() { return integerCells() ? 31 : 32; }
DMA::DataType AAIGridReadFileFrame::dataType() { return integerCells() ? DMA::SignedInteger : DMA::Float; }

// Null for an invalid file, so callers must test the result before pulling rows.
Imgo::RowIteratorInterface* AAIGridReadFileFrame::newRowIterator()
{
    if (!file_->isValid())
        return nullptr;
    return new AAIGridRowIterator(file_);
}

std::unique_ptr<Grid::PropertySet> AAIGridReadFileFrame::newOwnProperties()
{
    auto set = std::make_unique<AAIGridPropertySetIterator>();
    const AAIGridHeader& header = file_->header();
    // The temporary property dies at the end of the statement, so append has to keep a copy of its
    // own; the other calls here rely on the same.
    set->append(std::make_unique<AAIGridCorrelationProperty>(header, unitsHeuristic_).get());
    if (integerCells()) {
        // Transparency and void data share one converted key, so the transparent cell and the
        // reported void value cannot drift apart. A void of -9999 gives the key colour 0xFFFFD8F1.
        const std::int32_t key = truncatedVoid(header.voidValue);
        set->append(std::make_unique<AAIGridTransparencyProperty>(static_cast<std::uint32_t>(key)).get());
        set->append(std::make_unique<AAIGridSampleFormatProperty>(AAIGridSampleFormatProperty::SignedInteger).get());
        set->append(std::make_unique<AAIGridVoidDataProperty>(key).get());
    } else {
        const float key = voidAsFloat(header.voidValue);
        std::uint32_t bits = 0;
        // Copies the bit pattern where a cast would convert the number: -9999 becomes 0xC61C3C00,
        // the pattern a float cell of that value holds.
        std::memcpy(&bits, &key, sizeof bits);
        set->append(std::make_unique<AAIGridTransparencyProperty>(bits).get());
        set->append(std::make_unique<AAIGridSampleFormatProperty>(AAIGridSampleFormatProperty::FloatingPoint).get());
        set->append(std::make_unique<AAIGridVoidDataProperty>(key).get());
    }
    return set;
}

// ---- AAIGridRowIterator

AAIGridRowIterator::AAIGridRowIterator(AAIGridFile* file)
    : file_(file), rows_(file->header().nrows), columns_(file->header().ncols), valid_(file->isValid())
{
}

// Integer and float cells both take 4 bytes, so 10 columns make 40.
int AAIGridRowIterator::bytesPerRow() { return valid_ ? columns_ * 4 : 0; }

// Stops at rows_ and still answers true, so the end of the image is not signalled here; getRow
// delivers zeros from then on. No cell is read in this call.
bool AAIGridRowIterator::nextRow()
{
    if (current_ < rows_)
        ++current_;
    return true;
}

// Does not advance: calling it twice without nextRow reads the same row again.
void AAIGridRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    // An invalid grid or a position past the last row fills the buffer with zeros instead of
    // failing.
    if (!valid_ || columns_ <= 0 || rows_ < 1 || current_ >= rows_) {
        std::memset(out, 0, std::size_t(size));
        return;
    }
    const std::size_t rowBytes = std::size_t(columns_) * 4;
    bool read;
    // A buffer that holds the full row is filled in place, and bytes beyond the row are not set
    // here. A shorter one goes through scratch_, since readRow delivers whole rows: with 10
    // columns, a 16-byte buffer receives the first 4 cells.
    if (std::size_t(size) >= rowBytes) {
        read = file_->readRow(current_, out);
    } else {
        scratch_.resize(std::size_t(columns_));
        read = file_->readRow(current_, scratch_.data());
        if (read)
            std::memcpy(out, scratch_.data(), std::size_t(size));
    }
    // The exception is thrown as a pointer, so handlers must catch FormatCodecException* rather
    // than a reference.
    if (!read)
        throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                             Imgo::FormatCodecException::CorruptFile);
}
