// Jpeg2000FormatCodec with its read file, frame and row iterators.
#include "codecs/jpeg2000/jpeg2000_codec.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"
#include "codecs/jpeg2000/jpeg2000_georef_boxes.h"
#include "codecs/jpeg2000/jpeg2000_writer.h"
#include "ecwkit/ncs_kit.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Reads JPEG 2000 files through the ECW kit and answers the toolkit's questions about the format.
// The codec recognises a file by opening it with the kit, and hands out a read file whose single
// frame opens the kit file again, derives the pixel model from its bands and collects georeference
// properties. The frame then picks a row iterator by bits used. The iterator borrows the frame's
// kit file, sets a view over the chosen region in start, and reads that view line by line, so
// start must come before getRow and the frame must outlive its iterators.
const Grid::Constants& constants() { return Grid::constants(Grid::Jpeg2000); }

// Null and RAW in any letter case count as no datum or projection. An empty string does not: the
// frame gives it a text of the codec's instead.
bool isRaw(const char* text) { return text == nullptr || strcasecmp(text, "RAW") == 0; }

// The kit's file on the path of a specifier; null when it does not open.
std::unique_ptr<CNCSFile> openKitFile(const Imgo::FileSpecifier& file)
{
    auto kitFile = std::make_unique<CNCSFile>();
    const std::u16string path = SideFiles::pathText(file);
    if (!kitFile->Open(path.c_str(), false, false).ok())
        return nullptr;
    return kitFile;
}

// Clones the first valid correlation in the set, or the first valid one called *name when a name
// is given; null if there is none. The caller owns the clone. The copy is made while the property
// is still open, and both paths close what openProperty opened, so an added early exit must close
// it as well.
template <typename Property>
Property* validCorrelationClone(CorrelationPropertySetIterator* set, const Imgo::StringBuffer* name)
{
    if (set == nullptr)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        if (correlation != nullptr && correlation->isValid() && (name == nullptr || correlation->getName() == *name)) {
            Property* copy = correlation->clone();
            set->closeProperty();
            return copy;
        }
        set->closeProperty();
    }
    return nullptr;
}

}  // namespace

// ---- Jpeg2000FormatCodec

Jpeg2000FormatCodec::Jpeg2000FormatCodec()
{
    // The kit is initialised before its georeference settings are made. The destructor's shutDown
    // is the counterpart of this call.
    EcwKit::initialise();
    EcwKit::setGeorefSources(EcwKit::kDefaultGeorefSources);
    EcwKit::setGeorefBoxReader(&readJpeg2000GeorefBox);
}

Jpeg2000FormatCodec::~Jpeg2000FormatCodec() { EcwKit::shutDown(); }

void Jpeg2000FormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                            unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability Jpeg2000FormatCodec::codecCapability() { return constants().capability; }

bool Jpeg2000FormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType Jpeg2000FormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization Jpeg2000FormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType Jpeg2000FormatCodec::getFormatFrameType() { return constants().frameType; }

bool Jpeg2000FormatCodec::isFormatFeature(FormatFeature feature) const
{
    return Grid::isFeature(constants(), feature);
}

// The name is ignored, so the answer depends on the identifier alone.
bool Jpeg2000FormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                              Imgo::StringBuffer* /*name*/) const
{
    return id == 1 || id == FormatCodecPropertyInterface::Compression ||
           id == FormatCodecPropertyInterface::Correlation;
}

int Jpeg2000FormatCodec::getNumExtensions() const { return constants().numExtensions; }

void Jpeg2000FormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void Jpeg2000FormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
}

void Jpeg2000FormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void Jpeg2000FormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

// Opening is not enough to accept a file: the type the kit reports must be JPEG 2000 as well. The
// cheap refusal comes first so that unsuitable files never reach the kit. Running out of memory is
// answered as NotThisFormat; other exceptions pass through.
Imgo::ImageFormatCodec::FormatDecodability Jpeg2000FormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                                Imgo::FindFileInterface* /*finder*/)
{
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        const std::unique_ptr<CNCSFile> kitFile = openKitFile(file);
        if (kitFile == nullptr)
            return NotThisFormat;
        // Asked before Close, while the file is still open.
        const bool jpeg2000 = kitFile->GetFileType() == EcwKit::FileType::Jpeg2000;
        kitFile->Close(true);
        return jpeg2000 ? Decodable : NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

// Narrower than what can be read: RGB must sit in 32-bit pixels with 24 or 32 bits used, and gray
// must be 8 bits. The 16-bit gray model that a frame may report is therefore refused here.
bool Jpeg2000FormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    if (size.width <= 0 || size.height <= 0 || size.width == 2147483647 || size.height == 2147483647)
        return false;
    if (model.dataModelType() == DMA::Rgb)
        return model.bitsPerPixel() == DMA::Bits32 && (model.bitsUsedPerPixel() == 24 || model.bitsUsedPerPixel() == 32);
    if (model.dataModelType() == DMA::Gray)
        return model.bitsPerPixel() == DMA::Bits8 && model.bitsUsedPerPixel() == 8;
    return false;
}

namespace {

// Shared by both openImage overloads; the one without a finder passes null. A null file or
// exhausted memory gives null, while other exceptions pass through. A result that is not null does
// not prove that the image is readable, because a frame that cannot open its kit file only shows
// this by delivering no row iterator.
Imgo::ReadImageFileInterface* openJpeg2000(const Jpeg2000FormatCodec* codec, const Imgo::FileSpecifier* file,
                                           Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        return new Jpeg2000ReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* Jpeg2000FormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                             Imgo::FindFileInterface& finder) const
{
    return openJpeg2000(this, file, &finder);
}

Imgo::ReadImageFileInterface* Jpeg2000FormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openJpeg2000(this, file, nullptr);
}

// Answers null, not an exception, when there is no memory for the object.
Imgo::WriteImageFileInterface* Jpeg2000FormatCodec::writeImage() const
{
    return new (std::nothrow) Jpeg2000WriteFile(this);
}

bool Jpeg2000FormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// ---- Jpeg2000ReadFile

Jpeg2000ReadFile::Jpeg2000ReadFile(const Jpeg2000FormatCodec* codec, const Imgo::FileSpecifier& file,
                                   std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles))
{
}

Jpeg2000ReadFile::~Jpeg2000ReadFile() = default;

// The format has one image per file here, so only index 0 gives a frame. The frame keeps a plain
// pointer to the read file's side file set and does not own it, so the read file has to outlive
// the frame.
Imgo::ReadImageFileFrameInterface* Jpeg2000ReadFile::newFrame(int index)
{
    if (index != 0)
        return nullptr;
    return new Jpeg2000ReadFileFrame(fileSpecifier(), sideFiles());
}

// ---- Jpeg2000ReadFileFrame

Jpeg2000ReadFileFrame::Jpeg2000ReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* sideFiles)
    : file_(file), sideFiles_(sideFiles)
{
    kitFile_ = openKitFile(file_);
    NCSFileViewFileInfoEx* info = kitFile_ != nullptr ? kitFile_->GetFileInfo() : nullptr;
    // Sizes are kept as int, so anything above 0x7FFFFFFF is treated like a file that did not
    // open. open_ then stays unset, which makes newRowIterator answer null, and the side files are
    // not read.
    if (info == nullptr || info->width > 0x7FFFFFFFu || info->height > 0x7FFFFFFFu) {
        if (kitFile_ != nullptr)
            kitFile_->Close(true);
        kitFile_.reset();
        return;
    }
    open_ = true;
    // The largest bit depth of any band, or 0 if the kit gives no band array. The cases below rely
    // on this: a depth above 8 proves that info->bands is not null.
    int deepest = 0;
    for (unsigned b = 0; b < info->bandCount && info->bands != nullptr; ++b)
        deepest = std::max(deepest, int(info->bands[b].bits));
    switch (info->bandCount) {
    case 1:
        // A single 12-bit band becomes Gray16i with 16 bits used. A band of 8 bits, or one deeper
        // than 16, falls through to the 8-bit gray model below.
        if (deepest > 8 && deepest <= 16) {
            // Elevations and other deep gray data keep their values.
            model_ = DMA::Gray16i;
            bits_ = DMA::Bits16;
            bitsUsed_ = 16;
            if (info->bands[0].isSigned != 0)
                dataType_ = DMA::SignedInteger;
            break;
        }
        model_ = DMA::Gray;
        bits_ = DMA::Bits8;
        bitsUsed_ = 8;
        break;
    case 3:
    case 4:
        // The fourth band counts as alpha only if its description is exactly Alpha and no band is
        // deeper than 8 bits. Four 16-bit bands are therefore delivered as 24-bit colour.
        model_ = DMA::Rgb;
        bits_ = DMA::Bits32;
        // A fourth band the file defines as opacity is the pixels' alpha; any other
        // fourth band is not delivered.
        bitsUsed_ = info->bandCount == 4 && info->bands != nullptr && deepest <= 8 &&
                            std::strcmp(info->bands[3].description, "Alpha") == 0
                        ? 32
                        : 24;
        break;
    default:
        // Other band counts, such as 2 or 5, still report a size and properties, but 64 bits used
        // matches no iterator, so no rows can be read.
        model_ = DMA::Generic;
        bits_ = DMA::Bits64;
        bitsUsed_ = 64;
        break;
    }
    width_ = int(info->width);
    height_ = int(info->height);
    // Tells the user about lost precision. Three 12-bit bands get the note "12-bit samples
    // delivered as their top 8 bits". Gray16i keeps its depth and Generic delivers no rows, so
    // neither gets one.
    if (deepest > 8 && bitsUsed_ != 16 && model_ != DMA::Generic) {
        const std::string note = std::to_string(deepest) + "-bit samples delivered as their top 8 bits";
        narrowed_ = std::make_unique<Jpeg2000StringProperty>(Imgo::makeStringBuffer(note),
                                                             Jpeg2000StringProperty::Narrowed);
    }
    if (EcwKit::hasGeoreference(*info)) {
        correlation_ = std::make_unique<Jpeg2000Correlation>(info);
        // Datum and projection are reported only for a file that has a georeference. An empty name
        // is replaced by a text of the codec's, so the property still appears.
        if (!isRaw(info->szDatum)) {
            Imgo::StringBuffer text;
            if (info->szDatum[0] != '\0')
                text = Imgo::makeStringBuffer(Imgo::toUtf16(Imgo::makeStringBuffer(std::string(info->szDatum))));
            else
                Imgo::loadCodecText(17115, text);
            datum_ = std::make_unique<Jpeg2000StringProperty>(text, Jpeg2000StringProperty::Datum);
        }
        if (!isRaw(info->szProjection)) {
            Imgo::StringBuffer text;
            if (info->szProjection[0] != '\0')
                text = Imgo::makeStringBuffer(Imgo::toUtf16(Imgo::makeStringBuffer(std::string(info->szProjection))));
            else
                Imgo::loadCodecText(17116, text);
            projection_ = std::make_unique<Jpeg2000StringProperty>(text, Jpeg2000StringProperty::Projection);
        }
    }
    // Comes last because the side files are read against the final height and width, passed in
    // that order.
    if (sideFiles_ != nullptr)
        readSideFileCorrelations(*sideFiles_, height_, width_);
}

Jpeg2000ReadFileFrame::~Jpeg2000ReadFileFrame()
{
    // Row iterators hold a plain pointer to this file, so none may be used once the frame is gone.
    if (kitFile_ != nullptr)
        kitFile_->Close(true);
}

bool Jpeg2000ReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == SequentialRows || mode == SubRegionRows || mode == SubSampledRows;
}

void Jpeg2000ReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = height_;
    columns = width_;
}

// The bits used decide the iterator class: 8, 16, and 24 or 32. A frame that failed to open, is
// empty or is Generic gives null. The size check also guarantees rows and columns of at least 1,
// which the clamping in the region setters needs.
Imgo::RowIteratorInterface* Jpeg2000ReadFileFrame::newRowIterator()
{
    if (!open_ || width_ < 1 || height_ < 1)
        return nullptr;
    if (bitsUsed_ == 8)
        return new Jpeg2000RowIteratorUC_8_8(kitFile_.get(), height_, width_, bitsUsed_);
    if (bitsUsed_ == 16)
        return new Jpeg2000RowIteratorUC_16_16(kitFile_.get(), height_, width_, bitsUsed_);
    if (bitsUsed_ == 24 || bitsUsed_ == 32)
        return new Jpeg2000RowIteratorUC_24_32(kitFile_.get(), height_, width_, bitsUsed_);
    return nullptr;
}

// The file's own correlation comes before those from side files, and only valid ones are listed.
// The caller owns the returned set.
Imgo::FormatCodecPropertySetIterator* Jpeg2000ReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<Jpeg2000PropertySetIterator>();
    if (correlation_ != nullptr && correlation_->isValid())
        set->appendProperty(correlation_.get());
    set->appendProperty(datum_.get());
    set->appendProperty(projection_.get());
    set->appendProperty(narrowed_.get());
    if (sideFiles_ != nullptr) {
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (correlation != nullptr && correlation->isValid())
                set->appendProperty(correlation);
            sideFiles_->closeProperty();
        }
    }
    return set.release();
}

// Searches only the side files, and answers null if no valid correlation there has this name.
FormatCodecPropertyInterface* Jpeg2000ReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    return validCorrelationClone<FormatCodecPropertyInterface>(sideFiles_, &name);
}

FormatCodecPropertyInterface* Jpeg2000ReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id != FormatCodecPropertyInterface::Correlation)
        return nullptr;
    // A valid correlation from inside the file wins over side files, which serve only as a
    // fallback.
    if (correlation_ != nullptr && correlation_->isValid())
        return correlation_->clone();
    return validCorrelationClone<FormatCodecPropertyInterface>(sideFiles_, nullptr);
}

// The view can be scaled to any smaller size, so nothing is rounded to fixed steps. For a 1000 x
// 800 image, 500 x 400 is answered as it is, but 500 x 800 gives the full size, because both sides
// must be smaller.
bool Jpeg2000ReadFileFrame::getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                                              Imgo::Size& atLeast)
{
    const bool smaller = wanted.width < full.width && wanted.height < full.height;
    nearest = atLeast = smaller ? wanted : full;
    return true;
}

// ---- Jpeg2000RowIteratorUC

Jpeg2000RowIteratorUC::Jpeg2000RowIteratorUC(CNCSFile* file, int rows, int columns, int bitsUsed, unsigned bandCount)
    : file_(file),
      lastColumn_(columns - 1),
      lastRow_(rows - 1),
      rows_(rows),
      columns_(columns),
      bitsUsed_(bitsUsed),
      bands_(new std::uint32_t[bandCount]),
      bandCount_(bandCount)
{
    // Selects the bands 0 to bandCount - 1 in file order; start passes this list to SetView.
    for (unsigned b = 0; b < bandCount; ++b)
        bands_[b] = b;
}

Jpeg2000RowIteratorUC::~Jpeg2000RowIteratorUC() = default;

// 24-bit rows also take 4 bytes a pixel: 100 columns need 400 bytes.
int Jpeg2000RowIteratorUC::bytesPerRow() { return numColumns() * (bitsUsed_ == 8 ? 1 : bitsUsed_ == 16 ? 2 : 4); }

// Does not check for the end, so callers must count against numRows. It does not move the kit
// either: getRow passes no row number and takes the view's next line, so each row has to be
// fetched once and in order.
bool Jpeg2000RowIteratorUC::nextRow()
{
    ++current_;
    return true;
}

// Region bounds are inclusive, so rows 10 to 19 make 10. An output size replaces the region's own
// size.
int Jpeg2000RowIteratorUC::numRows() { return hasOutputSize_ ? outputHeight_ : lastRow_ - firstRow_ + 1; }

int Jpeg2000RowIteratorUC::numColumns() { return hasOutputSize_ ? outputWidth_ : lastColumn_ - firstColumn_ + 1; }

// Fixes the region and output size for the rows that follow, so it must be called again after
// either changes. viewSet_ is cleared first, so if the size is unusable or SetView fails, getRow
// reports an error and does not read from an older view.
void Jpeg2000RowIteratorUC::start()
{
    current_ = firstRow_;
    viewSet_ = false;
    const int width = numColumns(), height = numRows();
    if (file_ == nullptr || width < 1 || height < 1)
        return;
    // The kit scales the inclusive region to width x height: columns 0 to 999 with an output width
    // of 250 give rows of 250 pixels.
    viewSet_ = file_->SetView(bandCount_, bands_.get(), std::uint32_t(width), std::uint32_t(height), firstColumn_,
                              firstRow_, lastColumn_, lastRow_)
                   .ok();
}

void Jpeg2000RowIteratorUC::setFullRegion()
{
    firstColumn_ = firstRow_ = 0;
    lastColumn_ = columns_ - 1;
    lastRow_ = rows_ - 1;
}

// Takes row before column, and pulls values outside the image to its edge: with 100 rows, row 150
// becomes 99. An end that lies before the start is not corrected.
void Jpeg2000RowIteratorUC::setRegionStart(int row, int column)
{
    firstRow_ = std::clamp(row, 0, rows_ - 1);
    firstColumn_ = std::clamp(column, 0, columns_ - 1);
}

void Jpeg2000RowIteratorUC::getRegionStart(int& row, int& column)
{
    row = firstRow_;
    column = firstColumn_;
}

void Jpeg2000RowIteratorUC::setRegionEnd(int row, int column)
{
    lastRow_ = std::clamp(row, 0, rows_ - 1);
    lastColumn_ = std::clamp(column, 0, columns_ - 1);
}

void Jpeg2000RowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = lastRow_;
    column = lastColumn_;
}

// numRows and numColumns follow at once, but the kit's view changes only at the next start.
// Buffers sized for the old width may then be too small.
void Jpeg2000RowIteratorUC::setOutputSize(const Imgo::Size& size)
{
    outputWidth_ = size.width;
    outputHeight_ = size.height;
    hasOutputSize_ = true;
}

void Jpeg2000RowIteratorUC::clearOutputSize() { hasOutputSize_ = false; }

// Never returns, and getRow relies on that by having no return after the call. The row is blanked
// first so that a caller who handles the exception does not show stale bytes. The exception is
// thrown as a pointer, so it must be caught as one.
void Jpeg2000RowIteratorUC::failedRow(Imgo::DataBuffer& row)
{
    if (row.data() != nullptr && row.numBytes() > 0)
        std::memset(row.data(), 0, std::size_t(row.numBytes()));
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

bool Jpeg2000RowIteratorUC::rowFits(const Imgo::DataBuffer& row, int bytesPerPixel)
{
    // The product is formed in 64 bits: 600000000 columns of 4 bytes make 2400000000, which an int
    // cannot hold.
    return row.data() != nullptr && numColumns() > 0 &&
           std::int64_t(row.numBytes()) >= std::int64_t(numColumns()) * bytesPerPixel;
}

Jpeg2000RowIteratorUC_8_8::Jpeg2000RowIteratorUC_8_8(CNCSFile* file, int rows, int columns, int bitsUsed)
    : Jpeg2000RowIteratorUC(file, rows, columns, bitsUsed, 1)
{
}

void Jpeg2000RowIteratorUC_8_8::getRow(Imgo::DataBuffer& row)
{
    if (!viewSet_ || !rowFits(row, 1))
        failedRow(row);
    std::uint8_t* line = row.data();
    // The kit takes an array with one line pointer per band; with a single band, the address of
    // line serves as that array.
    if (!file_->ReadLineBIL(&line).ok())
        failedRow(row);
}

Jpeg2000RowIteratorUC_16_16::Jpeg2000RowIteratorUC_16_16(CNCSFile* file, int rows, int columns, int bitsUsed)
    : Jpeg2000RowIteratorUC(file, rows, columns, bitsUsed, 1)
{
}

void Jpeg2000RowIteratorUC_16_16::getRow(Imgo::DataBuffer& row)
{
    // Checks for 2 bytes a pixel, since the kit writes a full line without being told the buffer's
    // size.
    if (!viewSet_ || !rowFits(row, 2))
        failedRow(row);
    // The toolkit's 16-bit gray rows hold native 16-bit values, as the kit writes them.
    std::uint16_t* line = reinterpret_cast<std::uint16_t*>(row.data());
    if (!file_->ReadLineBIL16(&line).ok())
        failedRow(row);
}

// Asks for four bands only when the fourth is alpha, so another kind of fourth band is never part
// of the view.
Jpeg2000RowIteratorUC_24_32::Jpeg2000RowIteratorUC_24_32(CNCSFile* file, int rows, int columns, int bitsUsed)
    : Jpeg2000RowIteratorUC(file, rows, columns, bitsUsed, bitsUsed == 32 ? 4 : 3)
{
}

void Jpeg2000RowIteratorUC_24_32::getRow(Imgo::DataBuffer& row)
{
    if (!viewSet_ || !rowFits(row, 4))
        failedRow(row);
    // The buffer is at least numColumns 32-bit pixels; the kit writes them byte-wise.
    static_assert(sizeof(std::uint32_t) == 4);
    std::uint32_t* line = reinterpret_cast<std::uint32_t*>(row.data());
    if (!file_->ReadLineRGBA(line).ok())
        failedRow(row);
    if (bitsUsed_ == 32)
        return;  // the kit put the alpha band's values in
    // Without an alpha band the pixels are made opaque: the fourth byte of each, at offsets 3, 7,
    // 11 and so on, is set to 255. Only numColumns pixels are touched, so spare bytes at the end
    // of the buffer keep their values.
    unsigned char* p = row.data();
    const int width = numColumns();
    for (int i = 0; i < width; ++i)
        p[4 * i + 3] = 255;
}
