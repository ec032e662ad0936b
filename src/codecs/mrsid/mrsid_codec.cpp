// MrSidFormatCodec with its read file, frame, row iterator and properties.
#include "codecs/mrsid/mrsid_codec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "codec/grid_codec_skeleton.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "mrsidkit/mrsid_kit.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;
namespace Kit = MrSidKit;

namespace {

// Reads MrSID images through the kit and offers them as frames, properties and rows. A read file
// owns the kit reader and the side file set; its frames borrow both and its row iterators borrow
// the reader, so they must not outlive the file. A frame maps the kit's colour space to a model
// and pixel size, and this decides whether a row iterator can be made. The iterator reads whole
// strips on demand and hands out single rows, each pass beginning with start(). Side file walks
// share one cursor, which is rewound afterwards.
const Grid::Constants& constants() { return Grid::constants(Grid::MrSid); }

// Text numbers passed to loadTexts by the correlation and sample format constructors.
enum TextIds : unsigned int {
    kCorrelationName = 9104,
    kCorrelationDescription = 9105,
    kSampleFormatName = 9106,
    kSampleFormatDescription = 9107,
};

// Strips hold up to this many bytes of delivered rows, and at least kMinStripRows rows.
constexpr std::size_t kStripBytes = 209715200;
// The floor wins over the byte limit for very wide rows, because start() applies it after
// dividing; only the number of rows left in the pass can lower it again.
constexpr int kMinStripRows = 10;

// Compares the bare suffix without its dot, in any mix of upper and lower case.
bool isSuffixSid(const std::string& suffix)
{
    if (suffix.size() != 3)
        return false;
    std::string lower = suffix;
    // Lowers only A to Z by hand, so the result does not depend on the locale.
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return lower == "sid";
}

// Null when the kit does not open the file.
Kit::MrSIDImageReader* openReader(const std::string& path)
{
    Kit::MrSIDImageReader* reader = Kit::MrSIDImageReader::create();
    if (reader == nullptr)
        return nullptr;
    // A reader that was created but could not be initialised is released here, so callers get
    // either a usable reader or null.
    if (reader->initialize(Kit::FileSpec(path), false, 1, 3) != Kit::StatusSuccess) {
        Kit::MrSIDImageReader::release(reader);
        return nullptr;
    }
    return reader;
}

// Lets a unique_ptr give the reader back through the kit's own release function and not through
// delete.
struct ReaderRelease {
    void operator()(Kit::MrSIDImageReader* reader) const { Kit::MrSIDImageReader::release(reader); }
};

// The frame constructor and readStrip must be able to handle whatever is called Decodable here, so
// extend them along with this switch.
Imgo::ImageFormatCodec::FormatDecodability decodability(const Kit::PixelProperties& p)
{
    using D = Imgo::ImageFormatCodec;
    switch (p.colorSpace) {
    case Kit::ColorSpaceGray:
        // Gray is the one colour space taken at 16 bits; a 16-bit RGB file is recognised but not
        // decodable.
        return p.dataType == Kit::DataTypeUint8 || p.dataType == Kit::DataTypeUint16 ? D::Decodable
                                                                                    : D::RecognisedNotDecodable;
    case Kit::ColorSpaceRgb:
    case Kit::ColorSpaceRgba:
        return p.dataType == Kit::DataTypeUint8 && p.numBandsWithoutAlpha == 3 ? D::Decodable
                                                                              : D::RecognisedNotDecodable;
    case Kit::ColorSpaceMultiband:
    case Kit::ColorSpaceMultibandAlpha:
        // The number of bands is not checked, since interleave copes with fewer than three by
        // repeating band 0.
        return p.dataType == Kit::DataTypeUint8 ? D::Decodable : D::RecognisedNotDecodable;
    default:
        return D::RecognisedNotDecodable;
    }
}

// Common to both openImage forms; finder is null when the caller has none. The read file is
// returned even if the kit could not open the path, and then it is openFrame that answers null.
Imgo::ReadImageFileInterface* openMrSid(const MrSidFormatCodec* codec, const Imgo::FileSpecifier* file,
                                        Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        return new MrSidReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// ---- MrSidFormatCodec

void MrSidFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                         unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability MrSidFormatCodec::codecCapability() { return constants().capability; }

bool MrSidFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType MrSidFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization MrSidFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType MrSidFormatCodec::getFormatFrameType() { return constants().frameType; }

bool MrSidFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

// Answers by identifier only; the name is not looked at.
bool MrSidFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                           Imgo::StringBuffer* /*name*/) const
{
    return id == FormatCodecPropertyInterface::Correlation;
}

int MrSidFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void MrSidFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void MrSidFormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
    // Keeps the format from showing up without a name when no text was loaded.
    if (Imgo::toUtf16(text).empty())
        text = Imgo::makeStringBuffer(u"MrSID");
}

void MrSidFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void MrSidFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

Imgo::ImageFormatCodec::FormatDecodability MrSidFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                             Imgo::FindFileInterface* /*finder*/)
{
    // Cheap refusals come first: this check, then the suffix, and only then is the file opened by
    // the kit. A MrSID file with another extension is therefore reported as NotThisFormat.
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        const std::string path = Imgo::toUtf8(file.string());
        if (!isSuffixSid(Kit::FileSpec(path).suffix()))
            return NotThisFormat;
        // The owning pointer releases the reader on every way out, including an exception from the
        // calls that follow.
        std::unique_ptr<Kit::MrSIDImageReader, ReaderRelease> reader(openReader(path));
        if (!reader)
            return NotThisFormat;
        return decodability(reader->pixelProperties());
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool MrSidFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

Imgo::ReadImageFileInterface* MrSidFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                          Imgo::FindFileInterface& finder) const
{
    return openMrSid(this, file, &finder);
}

Imgo::ReadImageFileInterface* MrSidFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openMrSid(this, file, nullptr);
}

// The codec only reads, in line with isEncodableImage answering false for every image.
Imgo::WriteImageFileInterface* MrSidFormatCodec::writeImage() const { return nullptr; }

bool MrSidFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// ---- properties

MrSidSampleFormat::MrSidSampleFormat(int value)
    : FormatCodecSampleFormatProperty(SampleFormat(value), SampleFormat(value))
{
    loadTexts(kSampleFormatName, kSampleFormatDescription);
    setUsage(Read);
}

MrSidSampleFormat::~MrSidSampleFormat() = default;
MrSidSampleFormat* MrSidSampleFormat::clone() const { return new MrSidSampleFormat(*this); }

MrSidCorrelation::MrSidCorrelation(const Kit::MrSIDImageReader* reader) : reader_(reader)
{
    loadTexts(kCorrelationName, kCorrelationDescription);
    setUsage(Read);
    // Implicit coordinates do not come from real geo-referencing data, so the property is marked
    // invalid and the frame leaves it out in favour of side files.
    if (reader == nullptr || reader->isGeoCoordImplicit()) {
        setValid(false);
        return;
    }
    rows_ = reader->height();
    columns_ = reader->width();
    const Kit::GeoCoord geo = reader->geoCoord();
    // The signs are dropped because the formula below already assumes y falling from row to row.
    // With centre (500, 1000), 100 rows and a resolution of 2 both ways, the corner is x = 500 - 1
    // = 499 and y = 1000 - 99.5 * 2 = 801.
    const double rx = std::fabs(geo.xResolution);
    const double ry = std::fabs(geo.yResolution);
    // (x, y) is the upper-left pixel's centre; the insertion point is the lower-left outer corner.
    setInsertionPoint(Imgo::Point3d(geo.x - rx * 0.5, geo.y - (double(rows_) - 0.5) * ry, 0.0));
    setResolution(Imgo::Vector2d(rx, ry));
    setRotation(geo.xRotation);
    setScale(Imgo::Vector2d(1.0, 1.0));
    // The resolution is passed on as a bare number; no unit is taken from the reader.
    setResolutionUnits(Unitless);
    setValid(true);
}

MrSidCorrelation::MrSidCorrelation(const MrSidCorrelation& other) = default;
MrSidCorrelation::~MrSidCorrelation() = default;
MrSidCorrelation* MrSidCorrelation::clone() const { return new MrSidCorrelation(*this); }

// ---- read file

MrSidReadFile::MrSidReadFile(const MrSidFormatCodec* codec, const Imgo::FileSpecifier& file,
                             std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : codec_(codec), file_(file), sideFiles_(std::move(sideFiles))
{
    // Stays null when the kit cannot open the file; the constructor itself reports nothing.
    reader_ = openReader(Imgo::toUtf8(file.string()));
}

// Frames and iterators keep plain pointers to this reader, so they have to be gone before the file
// is destroyed.
MrSidReadFile::~MrSidReadFile() { Kit::MrSIDImageReader::release(reader_); }

Imgo::FileSpecifier MrSidReadFile::getClosureSetFilename(int /*index*/) { return file_; }

// The index is ignored and each call gives a new frame on the same reader. All frames of a file
// also share one side file set.
Imgo::ReadImageFileFrameInterface* MrSidReadFile::openFrame(int /*index*/)
{
    if (reader_ == nullptr)
        return nullptr;
    try {
        return new MrSidReadFileFrame(reader_, sideFiles_.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- frame

MrSidReadFileFrame::MrSidReadFileFrame(const Kit::MrSIDImageReader* reader, CorrelationPropertySetIterator* sideFiles)
    : reader_(reader), sideFiles_(sideFiles)
{
    const Kit::PixelProperties p = reader->pixelProperties();
    // bitsUsed_ is what newRowIterator goes by later: 8, 16, 24 and 32 can be read, while the 0
    // and 64 set below for other layouts make it return null.
    switch (p.colorSpace) {
    case Kit::ColorSpaceGray:
        if (p.dataType == Kit::DataTypeUint8) {
            bitsUsed_ = 8, model_ = DMA::Gray, bitsPerPixel_ = DMA::Bits8;
        } else if (p.dataType == Kit::DataTypeUint16) {
            bitsUsed_ = 16, model_ = DMA::Gray16i, bitsPerPixel_ = DMA::Bits16;
        } else {
            bitsUsed_ = 0, model_ = DMA::Generic, bitsPerPixel_ = DMA::Bits1;
        }
        break;
    // Multiband images are shown as RGB. Pixels take 32 bits with 24 in use, so the fourth byte
    // carries no data.
    case Kit::ColorSpaceRgb:
    case Kit::ColorSpaceMultiband:
        bitsUsed_ = 24, model_ = DMA::Rgb, bitsPerPixel_ = DMA::Bits32;
        break;
    case Kit::ColorSpaceRgba:
    // Here the fourth byte is alpha, hence 32 bits used in the same 32-bit pixel.
    case Kit::ColorSpaceMultibandAlpha:
        bitsUsed_ = 32, model_ = DMA::Rgb, bitsPerPixel_ = DMA::Bits32;
        break;
    default:
        bitsUsed_ = 64, model_ = DMA::Generic, bitsPerPixel_ = DMA::Bits64;
        break;
    }
    // Every frame lets the side files learn the image size and read themselves.
    if (sideFiles_ != nullptr) {
        readSideFileCorrelations(*sideFiles_, reader->height(), reader->width());
        // Leaves the shared cursor at the beginning, where each later walk also puts it back.
        sideFiles_->start();
    }
}

MrSidReadFileFrame::~MrSidReadFileFrame() = default;

void MrSidReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = reader_->height();
    columns = reader_->width();
}

// Gray with 16 bits is the one case that carries a sample format property; both property methods
// ask this.
bool MrSidReadFileFrame::isGray16() const
{
    const Kit::PixelProperties p = reader_->pixelProperties();
    return p.colorSpace == Kit::ColorSpaceGray && p.dataType == Kit::DataTypeUint16;
}

// Returns null for layouts without a row form and for rows too long for an int: 600,000,000
// columns at 4 bytes would need 2,400,000,000 bytes, above the limit of 2,147,483,647.
Imgo::RowIteratorInterface* MrSidReadFileFrame::newRowIterator()
{
    int bits = 0;
    if (bitsUsed_ == 8)
        bits = 8;
    else if (bitsUsed_ == 16)
        bits = 16;
    else if (bitsUsed_ == 24 || bitsUsed_ == 32)
        bits = 32;
    else
        return nullptr;
    // bytesPerRow answers an int.
    if (reader_->width() < 0 || reader_->height() < 0 ||
        std::int64_t(reader_->width()) * (bits / 8) > std::int64_t(INT_MAX))
        return nullptr;
    try {
        return new MrSidRowIteratorUC(reader_, bits);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Collects the file's own correlation first, then the sample format, then the valid side file
// correlations. The caller owns the set, which is returned standing at its start.
Imgo::FormatCodecPropertySetIterator* MrSidReadFileFrame::newPropertySetIterator()
{
    try {
        auto set = std::make_unique<MrSidPropertySetIterator>();
        const MrSidCorrelation own(reader_);
        // An image without explicit coordinates adds nothing here, so a side file's correlation
        // can come first.
        if (own.isValid())
            set->append(&own);
        if (isGray16())
            set->append(std::make_unique<MrSidSampleFormat>(0).get());
        if (sideFiles_ != nullptr) {
            for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
                const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
                if (c != nullptr && c->isValid())
                    set->append(c);
                // Closes every opened entry, including those that were skipped, before the cursor
                // moves on.
                sideFiles_->closeProperty();
            }
            sideFiles_->start();
        }
        set->start();
        return set.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FormatCodecPropertyInterface* MrSidReadFileFrame::getProperty(const Imgo::StringBuffer& /*name*/) { return nullptr; }

// The image's own correlation wins over side files, and among those the first valid one is taken.
// The result is a new object that the caller must delete.
FormatCodecPropertyInterface* MrSidReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    try {
        if (id == FormatCodecPropertyInterface::SampleFormat)
            return isGray16() ? new MrSidSampleFormat(0) : nullptr;
        if (id != FormatCodecPropertyInterface::Correlation)
            return nullptr;
        auto own = std::make_unique<MrSidCorrelation>(reader_);
        if (own->isValid())
            return own.release();
        if (sideFiles_ == nullptr)
            return nullptr;
        FormatCodecPropertyInterface* copy = nullptr;
        // The walk ends as soon as a copy has been made, so later side files are not opened.
        for (sideFiles_->start(); !sideFiles_->endOfList() && copy == nullptr; sideFiles_->step()) {
            const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
            // A clone is returned because the entry belongs to the side file set, which the frame
            // goes on using.
            if (c != nullptr && c->isValid())
                copy = c->clone();
            sideFiles_->closeProperty();
        }
        sideFiles_->start();
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool MrSidReadFileFrame::getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& region,
                                           Imgo::Size& output)
{
    // A wanted size that is not smaller both ways, or not positive, gets the full size. Past this
    // point q is above 1 and its divisor is not zero.
    if (wanted.width >= full.width || wanted.height >= full.height || wanted.height <= 0 || wanted.width <= 0) {
        region = output = full;
        return true;
    }
    const double q = double(full.height) / double(wanted.height);
    // The number of power-of-two levels including full size. The limit of 30 keeps the shift below
    // within 32 bits.
    const int n = std::clamp(Kit::levelOfMagnification(reader_->minMagnification()), 0, 30) + 1;
    // Only the height ratio is compared. For a full size of 1000 x 800, wanted 250 x 200 gives q =
    // 4 and matches at k = 2. Wanted 300 x 300 gives q = 2.67, so k = 2 is the first above it:
    // region 250 x 200, output 500 x 400.
    for (int k = 0; k < n; ++k) {
        const double f = double(1u << k);
        if (f == q) {
            region = output = wanted;
            return true;
        }
        if (f > q) {
            region = Imgo::Size(full.width >> k, full.height >> k);
            // k is at least 1 here, because q is above 1 and f is 1 at k = 0, so the shift by k -
            // 1 is never negative.
            output = Imgo::Size(full.width >> (k - 1), full.height >> (k - 1));
            return true;
        }
    }
    // Reached when the wanted size lies beyond the deepest level. With n = 4, a 1000 x 800 image
    // gives 125 x 100.
    region = output = Imgo::Size(full.width >> (n - 1), full.height >> (n - 1));
    return true;
}

// ---- row iterator

MrSidRowIteratorUC::MrSidRowIteratorUC(const Kit::MrSIDImageReader* reader, int bits)
    : reader_(reader), frameRows_(reader->height()), frameColumns_(reader->width()), bits_(bits)
{
    // Without a region set by the caller, a pass covers the whole frame.
    setFullRegion();
}

MrSidRowIteratorUC::~MrSidRowIteratorUC() = default;

// The region's end is inclusive, so rows 10 to 19 make 10; an end before the start counts as 0.
// With subsampling the output height counts instead.
int MrSidRowIteratorUC::numRows()
{
    if (subSampling_)
        return outputWidth_ > 0 && outputHeight_ > 0 ? outputHeight_ : 0;
    return std::max(0, endRow_ - startRow_ + 1);
}

int MrSidRowIteratorUC::numColumns()
{
    if (subSampling_)
        return outputWidth_ > 0 && outputHeight_ > 0 ? outputWidth_ : 0;
    return std::max(0, endColumn_ - startColumn_ + 1);
}

// Multiplies in 64 bits: 100,000,000 columns times 32 bits is more than an int holds, though the
// resulting 400,000,000 bytes fit.
int MrSidRowIteratorUC::bytesPerRow() { return int(std::int64_t(numColumns()) * bits_ / 8); }

// Uses the column count fixed by start(), so changing the region or output size during a pass does
// not shift the rows within the strip.
std::size_t MrSidRowIteratorUC::rowBytes() const { return std::size_t(passColumns_) * std::size_t(bits_ / 8); }

void MrSidRowIteratorUC::setFullRegion()
{
    startRow_ = startColumn_ = 0;
    endRow_ = frameRows_ - 1;
    endColumn_ = frameColumns_ - 1;
}

void MrSidRowIteratorUC::setRegionStart(int row, int column)
{
    // The inner max keeps the upper limit from falling to -1 on an empty frame, since std::clamp
    // needs its limits in order.
    startRow_ = std::clamp(row, 0, std::max(0, frameRows_ - 1));
    startColumn_ = std::clamp(column, 0, std::max(0, frameColumns_ - 1));
}

void MrSidRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

// The end is limited to the frame but not compared with the start; a reversed region simply yields
// no rows or columns.
void MrSidRowIteratorUC::setRegionEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, std::max(0, frameRows_ - 1));
    endColumn_ = std::clamp(column, 0, std::max(0, frameColumns_ - 1));
}

void MrSidRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

void MrSidRowIteratorUC::setOutputSize(const Imgo::Size& size)
{
    outputWidth_ = size.width;
    outputHeight_ = size.height;
    // Both sides must be smaller than the frame. Asking a 1000 x 800 frame for 1000 x 400 leaves
    // subsampling off, and the region is read at full size.
    subSampling_ = size.width < frameColumns_ && size.height < frameRows_;
}

// The stored output size stays behind but is ignored while the flag is off.
void MrSidRowIteratorUC::clearOutputSize() { subSampling_ = false; }

namespace {

// The power of two nearest to r (ties to the larger); 1 for r below 1.
long long nearestPowerOfTwo(long long r)
{
    if (r <= 1)
        return 1;
    long long below = 1;
    while (below * 2 <= r)
        below *= 2;
    const long long above = below == r ? below : below * 2;
    // For 5 the neighbours are 4 and 8 and 4 is nearer; for 3 they are 2 and 4, a tie that goes to
    // 4. An exact power makes both equal.
    return (r - below < above - r) ? below : above;
}

}  // namespace

// Fixes level, size and strip height for one pass and allocates the strip, but reads no pixels
// yet. Region and output size must be set before this call.
void MrSidRowIteratorUC::start()
{
    // Drops the state of an earlier pass, and leaves the iterator inactive if this method returns
    // early.
    finish();
    level_ = 0;
    const int maxLevel = std::clamp(Kit::levelOfMagnification(reader_->minMagnification()), 0, 30);
    const int rows = numRows();
    const int columns = numColumns();
    if (subSampling_ && rows > 0) {
        // The rounded ratio of region rows to output rows. 800 rows into 300 give 2.67, rounded to
        // 3, which becomes 4 and so level 2.
        const long long r = (long long)(double(endRow_ - startRow_ + 1) / double(outputHeight_) + 0.5);
        const long long p = nearestPowerOfTwo(r);
        // The deepest level is the fallback when the image has no level as small as the ratio asks
        // for.
        level_ = maxLevel;
        for (int k = 0; k <= maxLevel; ++k)
            if ((1ll << k) == p) {
                level_ = k;
                break;
            }
    }
    factor_ = 1 << level_;
    // With subsampling, scene positions count in pixels of the reduced level: start row 400 at
    // factor 4 becomes row 100.
    currentRow_ = subSampling_ ? startRow_ / factor_ : startRow_;
    passColumns_ = columns;
    passRows_ = rows;
    delivered_ = 0;
    rowInStrip_ = 0;
    failed_ = false;
    // No width or no height: nothing to deliver and nothing to divide by.
    if (rows <= 0 || columns <= 0)
        return;
    const std::size_t perRow = rowBytes();
    // 10,000 columns at 4 bytes take 40,000 bytes per row, so 5242 rows fit; an image of 3000 rows
    // then gets one strip of 3000. At 10,000,000 columns only 5 would fit, and the floor raises
    // this to 10.
    std::size_t height = kStripBytes / perRow;
    height = std::max<std::size_t>(height, kMinStripRows);
    height = std::min<std::size_t>(height, std::size_t(passRows_));
    stripHeight_ = int(height);
    try {
        strip_.assign(perRow * height, 0xFF);
        scene_ = std::make_unique<Kit::Scene>(startColumn_ / factor_, currentRow_, passColumns_, stripHeight_,
                                              1.0 / double(factor_));
    } catch (const std::bad_alloc&) {
        // No strip: the rows read as zeros and the iterator reports the failure.
        std::vector<unsigned char>().swap(strip_);
        // active_ is still false here, and this pair of flags is what makes getRow hand out zeros.
        failed_ = true;
        return;
    }
    // The first read waits for the first getRow. Both flags are set last, so a failed allocation
    // never leaves an active pass without a strip.
    wantStrip_ = true;
    active_ = true;
}

void MrSidRowIteratorUC::finish()
{
    scene_.reset();
    // Swapping with an empty vector gives the memory back, whereas clear() would keep up to 200 MB
    // allocated.
    std::vector<unsigned char>().swap(strip_);
    active_ = false;
    wantStrip_ = false;
}

namespace {

// The top 8 bits of sample i of a plane.
inline unsigned char sampleByte(const unsigned char* plane, std::size_t i, int sampleBytes)
{
    // Samples of any size other than one byte are read as 16 bits, so 0xABCD gives 0xAB. The copy
    // by memcpy avoids an unaligned read.
    if (sampleBytes == 1)
        return plane[i];
    std::uint16_t v;
    std::memcpy(&v, plane + 2 * i, 2);
    return (unsigned char)(v >> 8);
}

}  // namespace

// Turns separate band planes into pixels. It writes only as many pixels as the buffer has samples,
// so the rest of the strip keeps the fill that readStrip put there.
void MrSidRowIteratorUC::interleave(const Kit::SceneBuffer& buffer, bool withAlpha, unsigned char* out,
                                    std::size_t stride) const
{
    const std::size_t samples = buffer.numSamples();
    const std::size_t cols = std::size_t(buffer.columns());
    const int bands = buffer.numBands();
    const int sb = buffer.sampleBytes();
    const unsigned char* first = buffer.plane(0);
    if (first == nullptr || samples == 0)
        return;
    if (!withAlpha) {
        // (0, 1, 2), or band 0 three times; a fourth byte stays 0xFF.
        const unsigned char* b = bands >= 3 ? buffer.plane(1) : first;
        const unsigned char* c = bands >= 3 ? buffer.plane(2) : first;
        const std::size_t px = bits_ == 32 ? 4 : 3;
        for (std::size_t i = 0; i < samples; ++i) {
            // Sample i belongs to row i / cols and column i % cols: with 100 columns, sample 250
            // goes to row 2, column 50. Rows are stride bytes apart even when the buffer is
            // narrower than the strip.
            unsigned char* o = out + (i / cols) * stride + (i % cols) * px;
            o[0] = sampleByte(first, i, sb), o[1] = sampleByte(b, i, sb), o[2] = sampleByte(c, i, sb);
        }
        return;
    }
    // (2, 1, 0, last), or (0, 0, 0, last) below four bands.
    const unsigned char* last = buffer.plane(bands - 1);
    // The band count decides once for all three colours, so a pixel never mixes real bands with
    // repeated ones.
    const unsigned char* r = bands >= 4 ? buffer.plane(2) : first;
    const unsigned char* g = bands >= 4 ? buffer.plane(1) : first;
    const unsigned char* b = bands >= 4 ? buffer.plane(0) : first;
    for (std::size_t i = 0; i < samples; ++i) {
        unsigned char* o = out + (i / cols) * stride + (i % cols) * 4;
        o[0] = sampleByte(r, i, sb), o[1] = sampleByte(g, i, sb), o[2] = sampleByte(b, i, sb);
        o[3] = sampleByte(last, i, sb);
    }
}

void MrSidRowIteratorUC::readStrip()
{
    rowInStrip_ = 0;
    // Cleared before the read, so a strip that fails is not tried again for each of its rows.
    wantStrip_ = false;
    // Rows and columns the clipped scene does not cover read as the first strip's fill.
    std::fill(strip_.begin(), strip_.end(), (unsigned char)0xFF);
    // The scene can reach past the right or lower edge of the image, and only the part inside is
    // asked for. The buffer takes the clipped size while the strip keeps its own stride.
    const Kit::Scene clipped = scene_->clippedTo(*reader_);
    const Kit::PixelProperties p = reader_->pixelProperties();
    bool ok = true;
    if (!clipped.empty()) {
        Kit::SceneBuffer buffer(p, clipped.width(), clipped.height());
        ok = Kit::read(*reader_, clipped, buffer) == Kit::StatusSuccess;
        if (ok) {
            const std::size_t stride = rowBytes();
            unsigned char* out = strip_.data();
            const std::size_t cols = std::size_t(buffer.columns());
            const int bands = buffer.numBands();
            // Multiband data may have any number of bands, so it goes through interleave and its
            // band choice rather than the kit's export.
            if (p.colorSpace == Kit::ColorSpaceMultiband || p.colorSpace == Kit::ColorSpaceMultibandAlpha) {
                interleave(buffer, p.colorSpace == Kit::ColorSpaceMultibandAlpha, out, stride);
            } else if (bits_ == 32) {
                buffer.exportBands(out, 4, stride, 0, 1);
            } else {
                // The packed form is used only if the buffer's columns with all their bands fit
                // one strip row; for 16-bit gray at full width that is 1 * 2 * cols, exactly the
                // stride. Otherwise just the bytes of one output pixel are exported.
                const std::size_t packed = std::size_t(bands) * std::size_t(buffer.sampleBytes());
                if (packed * cols <= stride)
                    buffer.exportPacked(out, stride);
                else
                    buffer.exportBands(out, std::size_t(bits_ / 8), stride, 0, bits_ / 8);
            }
        }
    }
    if (!ok) {
        // A strip the kit could not read is zeros, never the previous strip's pixels.
        std::fill(strip_.begin(), strip_.end(), (unsigned char)0);
        // Stays set until the next start(), so nextRow reports the failure on every later step.
        failed_ = true;
    }
    // Moves on after a failed read too, so the next strip still matches the rows being delivered.
    scene_->moveDown(stripHeight_);
}

// Copies the current row without moving on, so calling it twice gives the same row; only nextRow
// advances.
void MrSidRowIteratorUC::getRow(Imgo::DataBuffer& row)
{
    if (!active_) {
        // Zeros are given only after start() ran out of memory; an iterator that was not started
        // or had nothing to deliver leaves the caller's buffer untouched.
        if (failed_ && row.numBytes() > 0)
            std::memset(row.data(), 0, std::min<std::size_t>(rowBytes(), std::size_t(row.numBytes())));
        return;
    }
    if (delivered_ >= passRows_)
        return;
    try {
        if (wantStrip_)
            readStrip();
    } catch (const std::bad_alloc&) {
        // Memory ran out before readStrip reached its own move, so the steps it left undone are
        // repeated here: clear the strip, note the failure and move the scene down.
        std::fill(strip_.begin(), strip_.end(), (unsigned char)0);
        failed_ = true;
        wantStrip_ = false;
        scene_->moveDown(stripHeight_);
    }
    // Copies no more than the shorter of the two rows and treats a negative buffer size as 0;
    // further bytes in the caller's buffer keep their content.
    const std::size_t bytes = std::min<std::size_t>(rowBytes(), std::size_t(std::max(0, row.numBytes())));
    if (bytes > 0)
        std::memcpy(row.data(), strip_.data() + std::size_t(rowInStrip_) * rowBytes(), bytes);
}

// Advances the row counters without reading. The kit is called only by the next getRow, so
// skipping the rows of a strip without fetching one also leaves scene_ unmoved.
bool MrSidRowIteratorUC::nextRow()
{
    if (!active_ || delivered_ >= passRows_)
        return false;
    ++delivered_;
    ++rowInStrip_;
    ++currentRow_;
    // With a strip of 10 rows, the tenth step lands here and asks for a new strip, and the row
    // index within it returns to 0.
    if (rowInStrip_ >= stripHeight_) {
        rowInStrip_ = 0;
        wantStrip_ = true;
    }
    // A strip is loaded in getRow, so its failure comes to light here, on the step after the first
    // row taken from it.
    return !failed_;
}
