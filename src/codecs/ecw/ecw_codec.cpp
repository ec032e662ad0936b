// EcwFormatCodec with its correlation, read file, frame and row iterators.
#include "codecs/ecw/ecw_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/side_file_correlations.h"
#include "ecwkit/ecw_source.h"
#include "ecwkit/ncs_kit.h"
#include "ecwkit/view_source.h"
#include "image/blitter/rgb_expansion.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// The codec's fixed answers, such as its capability, extensions and text ids, come from this one
// record, so the query methods below just forward to it.
const Grid::Constants& constants() { return Grid::constants(Grid::Ecw); }

// Returns a string by value. Callers take c_str() within the same statement, since the pointer
// dies with the temporary.
std::string utf8PathOf(const Imgo::FileSpecifier& file) { return Imgo::toFileName(file.string()); }

// A view and its record; the view is closed by the holder.
struct OpenView {
    // After construction, view and info are either both set or both null, so testing info alone is
    // enough. The record is used only while the holder is alive.
    EcwKit::View* view = nullptr;
    NCSFileViewFileInfoEx* info = nullptr;
    // Reports failure through the null pointers and not by an exception for a failed status.
    explicit OpenView(const Imgo::FileSpecifier& file)
    {
        if (!EcwKit::openView(utf8PathOf(file).c_str(), view).ok()) {
            view = nullptr;
            return;
        }
        // A view without a record is of no use here, so it is closed at once. Clearing the pointer
        // keeps the destructor from closing it a second time.
        if (!EcwKit::viewInfo(view, info).ok() || info == nullptr) {
            info = nullptr;
            EcwKit::closeView(view, true);
            view = nullptr;
        }
    }
    ~OpenView()
    {
        if (view != nullptr)
            EcwKit::closeView(view, true);
    }
    // A copy would hold the same view, and both destructors would close it.
    OpenView(const OpenView&) = delete;
    OpenView& operator=(const OpenView&) = delete;
};

}  // namespace

// ---- EcwFormatCodec

EcwFormatCodec::EcwFormatCodec()
{
    // Each codec object pairs this call with shutDown in its destructor.
    EcwKit::initialise();
    // Fills the factory only when none is set, so one installed earlier stays in use.
    if (EcwKit::ecwSourceFactory() == nullptr)
        EcwKit::setEcwSourceFactory(&EcwKit::openEcwStandIn);
}

EcwFormatCodec::~EcwFormatCodec() { EcwKit::shutDown(); }

void EcwFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability EcwFormatCodec::codecCapability() { return constants().capability; }

bool EcwFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType EcwFormatCodec::getFormatDecodabilityType() { return constants().decodabilityType; }

Imgo::ImageFormatCodec::FormatOrganization EcwFormatCodec::getFormatOrganization() { return constants().organization; }

Imgo::ImageFormatCodec::FormatFrameType EcwFormatCodec::getFormatFrameType() { return constants().frameType; }

bool EcwFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

// Correlation is the one property this codec offers, which agrees with getProperty returning null
// for other identifiers.
bool EcwFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                         Imgo::StringBuffer* /*name*/) const
{
    return id == FormatCodecPropertyInterface::Correlation;
}

int EcwFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void EcwFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void EcwFormatCodec::getFormatName(Imgo::StringBuffer& text) const { Imgo::loadCodecText(constants().nameId, text); }

void EcwFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void EcwFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

// Recognition opens the view and reads its record. One, three or four bands are decodable; a file
// with two or five bands opens properly but is reported as RecognisedNotDecodable. The finder is
// not used, and running out of memory counts as not recognised.
Imgo::ImageFormatCodec::FormatDecodability EcwFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // Comes before the view is opened, so a refused file costs no open.
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        const OpenView opened(file);
        if (opened.info == nullptr)
            return NotThisFormat;
        const unsigned bands = opened.info->bandCount;
        return bands == 1 || bands == 3 || bands == 4 ? Decodable : RecognisedNotDecodable;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

// There is no encoder: this refuses every image, and writeImage returns null to match.
bool EcwFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Shared by both openImage overloads, which differ in whether a finder is passed on to the search
// for side files; without one it is null. The caller owns the result, and null means no file
// specifier or no memory.
Imgo::ReadImageFileInterface* openEcw(const EcwFormatCodec* codec, const Imgo::FileSpecifier* file,
                                      Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The side-file set is built as an argument and moved into the read file, so the
        // correlations found beside the image are available to its frames.
        return new EcwReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* EcwFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openEcw(this, file, &finder);
}

Imgo::ReadImageFileInterface* EcwFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openEcw(this, file, nullptr);
}

Imgo::WriteImageFileInterface* EcwFormatCodec::writeImage() const { return nullptr; }

bool EcwFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// ---- EcwCorrelation

EcwCorrelation::EcwCorrelation(const NCSFileViewFileInfoEx& info)
    : rows_(int(std::min<std::uint32_t>(info.height, 0x7FFFFFFF))),
      columns_(int(std::min<std::uint32_t>(info.width, 0x7FFFFFFF)))
{
    setIdentifier(Correlation);
    setPropertyDataType(Structured);
    setUsage(Read);
    setLevel(ImageLevel);
    loadTexts(2104, 2105);
    // The vertical increment may be negative, depending on the direction of the rows, so its size
    // is used for both the resolution and the corner below. With origin y 5000, 1000 rows and an
    // increment of -2, the lower edge is 5000 - 1000 * 2 = 3000.
    const double cellY = std::fabs(info.fCellIncrementY);
    setResolution(Imgo::Vector2d(info.fCellIncrementX, cellY));
    switch (info.cellUnits) {
    case EcwKit::CellUnits::Meters:
        setResolutionUnits(Meters);
        break;
    case EcwKit::CellUnits::Degrees:
        setResolutionUnits(Degrees);
        break;
    case EcwKit::CellUnits::Feet:
        setResolutionUnits(Feet);
        break;
    // A unit outside the three cases gives a correlation without units, and the resolution keeps
    // the raw numbers.
    default:
        setResolutionUnits(Unitless);
        break;
    }
    // The record holds the upper-left corner; the insertion point is the lower-left one.
    setInsertionPoint(Imgo::Point3d(info.fOriginX, info.fOriginY - double(info.height) * cellY, 0.0));
    // A null pointer is tested before the first character is read, and both null and empty become
    // "Unknown". The projection is treated alike, so a file without either is described as
    // "Unknown Unknown".
    const std::string datum = info.szDatum != nullptr && info.szDatum[0] != '\0' ? info.szDatum : "Unknown";
    const std::string projection =
        info.szProjection != nullptr && info.szProjection[0] != '\0' ? info.szProjection : "Unknown";
    description_.set((datum + " " + projection).c_str());
}

EcwCorrelation::~EcwCorrelation() = default;
EcwCorrelation* EcwCorrelation::clone() const { return new EcwCorrelation(*this); }

void EcwCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

// ---- EcwReadFile

EcwReadFile::EcwReadFile(const EcwFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles))
{
}

EcwReadFile::~EcwReadFile() = default;

// Turns a failed allocation in newFrame into null. Other exceptions pass through.
Imgo::ReadImageFileFrameInterface* EcwReadFile::openFrame(int index)
{
    try {
        return newFrame(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The index is ignored, so every index gives a new frame on the same image.
Imgo::ReadImageFileFrameInterface* EcwReadFile::newFrame(int /*index*/)
{
    return new EcwReadFileFrame(fileSpecifier(), sideFiles());
}

// ---- EcwReadFileFrame

EcwReadFileFrame::EcwReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : file_(file), sideFiles_(sideFiles)
{
    {
        // The view is needed only for its record, and the inner block closes it before the stream
        // below is made. Row iterators open views of their own.
        const OpenView opened(file_);
        const NCSFileViewFileInfoEx* info = opened.info;
        // Width and height are unsigned in the record but int in the frame, so larger values are
        // refused here. The frame is still constructed, but gets no size, pixel layout or
        // correlation from the record.
        if (info != nullptr && info->width <= 0x7FFFFFFFu && info->height <= 0x7FFFFFFFu) {
            // Translates the band count into a pixel layout, and bitsUsed_ later picks the row
            // iterator. Three bands use 24 bits of a 32-bit pixel because rows are delivered
            // expanded to four bytes.
            switch (info->bandCount) {
            case 1:
                model_ = DMA::Gray;
                bits_ = DMA::Bits8;
                bitsUsed_ = 8;
                break;
            case 3:
                model_ = DMA::Rgb;
                bits_ = DMA::Bits32;
                bitsUsed_ = 24;
                break;
            case 4:
                model_ = DMA::Rgb;
                bits_ = DMA::Bits32;
                bitsUsed_ = 32;
                break;
            // Other band counts still get a size and a correlation, but the value 64 matches no
            // row iterator, so such a frame can be queried and not read.
            default:
                model_ = DMA::Generic;
                bits_ = DMA::Bits64;
                bitsUsed_ = 64;
                break;
            }
            width_ = int(info->width);
            height_ = int(info->height);
            correlation_ = std::make_unique<EcwCorrelation>(*info);
            // The argument order is rows, then columns. It follows the size assignment because the
            // correlations are read with the image size.
            if (sideFiles_ != nullptr)
                readSideFileCorrelations(*sideFiles_, height_, width_);
        }
    }
    stream_ = std::make_unique<FormatStreamIo>(file_);
}

EcwReadFileFrame::~EcwReadFileFrame() = default;

bool EcwReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == SequentialRows || mode == SubRegionRows || mode == SubSampledRows;
}

void EcwReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = height_;
    columns = width_;
}

// Returns null for an empty frame or an unsupported band count. The size test also guarantees the
// iterator at least one row and one column, which its clamping relies on. The caller owns the
// iterator.
Imgo::RowIteratorInterface* EcwReadFileFrame::newRowIterator()
{
    if (width_ < 1 || height_ < 1)
        return nullptr;
    switch (bitsUsed_) {
    case 8:
        return new EcwRowIteratorUC_8_8(file_, height_, width_, bitsUsed_);
    case 24:
        return new EcwRowIteratorUC_24_32(file_, height_, width_, bitsUsed_);
    case 32:
        return new EcwRowIteratorUC_32_32(file_, height_, width_, bitsUsed_);
    default:
        return nullptr;
    }
}

// Puts the image's own correlation first and the side-file ones after it, leaving out the invalid
// ones. The caller owns the set.
Imgo::FormatCodecPropertySetIterator* EcwReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<Grid::PropertySet>();
    if (correlation_ != nullptr && correlation_->isValid())
        set->append(correlation_.get());
    if (sideFiles_ != nullptr) {
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            // Each openProperty is matched by a closeProperty in the same pass, and the property
            // is used only between the two. The cast yields null for properties that are not
            // correlations.
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->append(correlation);
            sideFiles_->closeProperty();
        }
    }
    // An empty set is reported as null, so callers must test the pointer; the unique_ptr frees the
    // set.
    if (set->numProperties() == 0)
        return nullptr;
    return set.release();
}

// Gives the first valid correlation in the same order as newPropertySetIterator: the image's own,
// then the side files. The result is a clone that the caller owns.
FormatCodecPropertyInterface* EcwReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id != FormatCodecPropertyInterface::Correlation)
        return nullptr;
    if (correlation_ != nullptr && correlation_->isValid())
        return correlation_->clone();
    if (sideFiles_ == nullptr)
        return nullptr;
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
        if (correlation != nullptr && correlation->isValid()) {
            // Cloned while the property is still open, then closed before the early return, so the
            // open and close calls stay paired.
            FormatCodecPropertyInterface* copy = correlation->clone();
            sideFiles_->closeProperty();
            return copy;
        }
        sideFiles_->closeProperty();
    }
    return nullptr;
}

bool EcwReadFileFrame::getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                                         Imgo::Size& atLeast)
{
    // Both dimensions must shrink. From 1000 by 800, a request for 500 by 400 is granted as it is,
    // while 500 by 800 gets the full size because the height is not smaller. Both results are
    // always equal.
    const bool smaller = wanted.width < full.width && wanted.height < full.height;
    nearest = atLeast = smaller ? wanted : full;
    return true;
}

// ---- EcwRowIteratorUC

EcwRowIteratorUC::EcwRowIteratorUC(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed,
                                   unsigned bandCount)
    : lastColumn_(columns - 1),
      lastRow_(rows - 1),
      rows_(rows),
      columns_(columns),
      bitsUsed_(bitsUsed),
      bands_(new unsigned[bandCount]),
      bandCount_(bandCount)
{
    // Selects the bands in file order, 0 up to bandCount - 1, for the setView call in start.
    for (unsigned b = 0; b < bandCount; ++b)
        bands_[b] = b;
    // A failed open does not throw here. It leaves view_ null, start then does nothing, and the
    // first getRow raises the exception.
    if (!EcwKit::openView(utf8PathOf(file).c_str(), view_).ok())
        view_ = nullptr;
}

EcwRowIteratorUC::~EcwRowIteratorUC()
{
    if (view_ != nullptr)
        EcwKit::closeView(view_, true);
}

// Eight-bit rows take one byte per pixel, 24-bit and 32-bit rows take four: 100 columns at 24 bits
// need 400 bytes. The max keeps a reversed region from giving a negative size.
int EcwRowIteratorUC::bytesPerRow() { return std::max(numColumns(), 0) * (bitsUsed_ == 8 ? 1 : 4); }

// Only counts. The getRow methods take their line from the view without consulting current_, and
// the end of the region is not signalled here.
bool EcwRowIteratorUC::nextRow()
{
    ++current_;
    return true;
}

// Gives -1 after start has found nothing to read. Otherwise an output size takes precedence over
// the region, whose last row is included: rows 10 to 19 are 10 rows.
int EcwRowIteratorUC::numRows()
{
    if (status_ == int(EcwKit::Status::NoRows))
        return -1;
    return hasOutputSize_ ? outputHeight_ : lastRow_ - firstRow_ + 1;
}

int EcwRowIteratorUC::numColumns() { return hasOutputSize_ ? outputWidth_ : lastColumn_ - firstColumn_ + 1; }

// Passes the current region, output size and bands to the view. Region and size setters only store
// values, so a change takes effect at the next start, which has to come before the first getRow.
void EcwRowIteratorUC::start()
{
    current_ = firstRow_;
    // Must be cleared before numRows is called below, since a NoRows left by an earlier start
    // would make it return -1 again.
    status_ = 0;
    if (view_ == nullptr)
        return;
    const int width = numColumns(), height = numRows();
    // Catches a region whose end lies before its start, or an output size below 1, before the
    // values are converted to unsigned.
    if (width < 1 || height < 1) {
        status_ = int(EcwKit::Status::NoRows);
        return;
    }
    // The region is passed twice, as unsigned and as double, followed by nothing else to scale by:
    // the requested width and height alone set the reduction. The status code is kept, and ready
    // refuses rows unless it is 0.
    status_ = EcwKit::setView(view_, bandCount_, bands_.get(), unsigned(firstColumn_), unsigned(firstRow_),
                              unsigned(lastColumn_), unsigned(lastRow_), unsigned(width), unsigned(height),
                              double(firstColumn_), double(firstRow_), double(lastColumn_), double(lastRow_))
                  .code();
}

// Leaves an output size in place; clearOutputSize removes that separately.
void EcwRowIteratorUC::setFullRegion()
{
    firstColumn_ = firstRow_ = 0;
    lastColumn_ = columns_ - 1;
    lastRow_ = rows_ - 1;
}

void EcwRowIteratorUC::setRegionStart(int row, int column)
{
    // Out-of-range positions move to the nearest edge: with 100 rows, 150 becomes 99 and -5
    // becomes 0. This needs rows_ and columns_ of at least 1, as clamp requires a lower bound no
    // higher than the upper one.
    firstRow_ = std::clamp(row, 0, rows_ - 1);
    firstColumn_ = std::clamp(column, 0, columns_ - 1);
}

void EcwRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = firstRow_;
    column = firstColumn_;
}

void EcwRowIteratorUC::setRegionEnd(int row, int column)
{
    // The end is inclusive, and it is not compared with the start here; start deals with a
    // reversed region.
    lastRow_ = std::clamp(row, 0, rows_ - 1);
    lastColumn_ = std::clamp(column, 0, columns_ - 1);
}

void EcwRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = lastRow_;
    column = lastColumn_;
}

// Stored without a check. From here on the size replaces the region's own in numRows and
// numColumns, and so in the row length too.
void EcwRowIteratorUC::setOutputSize(const Imgo::Size& size)
{
    outputWidth_ = size.width;
    outputHeight_ = size.height;
    hasOutputSize_ = true;
}

void EcwRowIteratorUC::clearOutputSize() { hasOutputSize_ = false; }

// Grows packed three-byte pixels to four bytes within the same buffer, so the buffer must hold 4 *
// count bytes although only 3 * count were read.
void EcwRowIteratorUC::expandRgbRow(unsigned char* row, int count)
{
    if (count > 0)
        Imgo::Blit::expandRgbToRgbaInPlace(row, std::size_t(count));
}

// Never returns, so the getRow methods need no else after calling it. The row is cleared first, so
// a caller that handles the error holds zeros and not a half-read line.
void EcwRowIteratorUC::failedRow(Imgo::DataBuffer& row)
{
    if (row.data() != nullptr && row.numBytes() > 0)
        std::memset(row.data(), 0, std::size_t(row.numBytes()));
    // Throws a pointer, so a handler has to catch FormatCodecException* and not a reference.
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

bool EcwRowIteratorUC::ready(const Imgo::DataBuffer& row, int bytesPerPixel)
{
    // A row can be read only with an open view, a successful start and a large enough buffer. The
    // product is formed in 64 bits: 600,000,000 columns at 4 bytes are 2,400,000,000, more than a
    // 32-bit int holds.
    return view_ != nullptr && status_ == 0 && row.data() != nullptr && numColumns() > 0 &&
           std::int64_t(row.numBytes()) >= std::int64_t(numColumns()) * bytesPerPixel;
}

EcwRowIteratorUC_8_8::EcwRowIteratorUC_8_8(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed)
    : EcwRowIteratorUC(file, rows, columns, bitsUsed, 1)
{
}

void EcwRowIteratorUC_8_8::getRow(Imgo::DataBuffer& row)
{
    if (!ready(row, 1))
        failedRow(row);
    // The call takes an array of line pointers, one for each band. With a single band, the address
    // of one pointer serves as that array.
    std::uint8_t* line = row.data();
    if (!EcwKit::readLineBil(view_, &line).ok())
        failedRow(row);
}

EcwRowIteratorUC_24_32::EcwRowIteratorUC_24_32(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed)
    : EcwRowIteratorUC(file, rows, columns, bitsUsed, 3)
{
}

void EcwRowIteratorUC_24_32::getRow(Imgo::DataBuffer& row)
{
    // Asks for four bytes per pixel although three are read, because the expansion below fills the
    // same buffer.
    if (!ready(row, 4))
        failedRow(row);
    if (!EcwKit::readLineRgb(view_, row.data()).ok())
        failedRow(row);
    // Runs only after a successful read, as failedRow has thrown otherwise.
    expandRgbRow(row.data(), numColumns());
}

EcwRowIteratorUC_32_32::EcwRowIteratorUC_32_32(const Imgo::FileSpecifier& file, int rows, int columns, int bitsUsed)
    : EcwRowIteratorUC(file, rows, columns, bitsUsed, 4)
{
}

void EcwRowIteratorUC_32_32::getRow(Imgo::DataBuffer& row)
{
    if (!ready(row, 4))
        failedRow(row);
    // The four bands arrive as one 32-bit word per pixel, which already fills the output layout,
    // so no expansion follows.
    if (!EcwKit::readLineRgba(view_, reinterpret_cast<std::uint32_t*>(row.data())).ok())
        failedRow(row);
}
