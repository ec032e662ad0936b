// Jpeg2000WriteFile, Jpeg2000WriteFileFrame and CJp2Compressor.
#include "codecs/jpeg2000/jpeg2000_writer.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/row_iterator.h"
#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Turns a frame's settings and a caller's row iterator into one JPEG 2000 file. The frame collects
// size, model, bit depths and properties; writeFrame has it fill the kit's record and hands that
// record to a CJp2Compressor, which runs the kit's steps in order and supplies pixel lines on
// request. The record points into strings and a band array owned by writeFrame, so these must
// outlive the compressor. The data model must be set before the bit depths, since the depth checks
// depend on it.
[[noreturn]] void raise(const char16_t* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(std::u16string_view(message)), type);
}

// Shared by both bit depth setters, so a wrong depth and a depth set before its model raise the
// same error.
[[noreturn]] void badBits() { raise(u"Invalid bits used per pixel", Imgo::FormatCodecException::UnsupportedDataModel); }

}  // namespace

// ---- Jpeg2000WriteFileFrame

Jpeg2000WriteFileFrame::Jpeg2000WriteFileFrame(const Jpeg2000FormatCodec& codec, const Imgo::FileSpecifier& output)
    : properties_(std::make_unique<Jpeg2000PropertySetIterator>()),
      sideFiles_(std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::WriteCorrelations,
                                                                  codec, output, nullptr))
{
}

Jpeg2000WriteFileFrame::~Jpeg2000WriteFileFrame() = default;

// Takes the values unchecked; fillFileInfo later turns a negative size into 0 for the record.
void Jpeg2000WriteFileFrame::setDataSize(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

void Jpeg2000WriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    // model_ starts as Generic, which neither depth setter accepts, so this call has to come
    // before them.
    if (type != DMA::Rgb && type != DMA::Gray)
        raise(u"Unsupported data model", Imgo::FormatCodecException::UnsupportedDataModel);
    model_ = type;
}

void Jpeg2000WriteFileFrame::setBitsPerPixel(int bits)
{
    if (!((model_ == DMA::Gray && bits == 8) || (model_ == DMA::Rgb && bits == 32)))
        badBits();
    bits_ = bits;
}

void Jpeg2000WriteFileFrame::setBitsUsedPerPixel(int bits)
{
    // For RGB the pixel still takes 32 bits; this number tells whether the fourth byte counts. 24
    // leads to three bands in fillFileInfo and 32 to four.
    if (!((model_ == DMA::Gray && bits == 8) || (model_ == DMA::Rgb && (bits == 24 || bits == 32))))
        badBits();
    bitsUsed_ = bits;
}

void Jpeg2000WriteFileFrame::setNumPaletteEntries(int /*count*/)
{
    raise(u"Invalid parameter", Imgo::FormatCodecException::InvalidParameter);
}

void Jpeg2000WriteFileFrame::setPalette(const unsigned char* /*rgb*/)
{
    raise(u"Invalid parameter", Imgo::FormatCodecException::InvalidParameter);
}

// Builds a new set on each call, as a template of what may be written: the frame's own
// correlation, the compression choices and the side file correlations. It does not show what
// setProperty has stored in properties_. The caller owns the result.
Imgo::FormatCodecPropertySetIterator* Jpeg2000WriteFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<Jpeg2000PropertySetIterator>();
    if (ownCorrelation_.isValid())
        set->appendProperty(&ownCorrelation_);
    const Jpeg2000Compression compression;
    set->appendProperty(&compression);
    if (sideFiles_ != nullptr) {
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            // Entries that are not correlations give null here and are left out, but closeProperty
            // still runs for them so that each open has its close.
            const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
            if (correlation != nullptr)
                set->appendProperty(correlation);
            sideFiles_->closeProperty();
        }
    }
    return set.release();
}

FormatCodecPropertyInterface* Jpeg2000WriteFileFrame::getProperty(const Imgo::StringBuffer& /*name*/)
{
    return nullptr;
}

// Answers with new default objects that the caller must delete, not with the properties stored
// earlier. Changes to them take effect only once they are passed to setProperty.
FormatCodecPropertyInterface* Jpeg2000WriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Compression)
        return new Jpeg2000Compression(Jpeg2000CompressionType::Lossless);
    if (id == FormatCodecPropertyInterface::Correlation)
        return new Jpeg2000Correlation();
    return nullptr;
}

// Returns true even for a null or dropped property, so the result does not tell whether anything
// was kept.
bool Jpeg2000WriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return true;
    const int id = property->getIdentifier();
    bool keep = false;
    if (id == FormatCodecPropertyInterface::Compression) {
        // Accepted by identifier alone; fillFileInfo checks the class later and passes over
        // anything that is not a Jpeg2000Compression.
        keep = true;
    } else if (id == FormatCodecPropertyInterface::Correlation) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        keep = correlation != nullptr && correlation->isValid();
    } else if (id == 1) {
        // The reader's note on narrowed samples says nothing of the file written.
        const auto* text = dynamic_cast<const Jpeg2000StringProperty*>(property);
        keep = property->getDataType() == FormatCodecPropertyInterface::String && text != nullptr &&
               text->typeId() != Jpeg2000StringProperty::Narrowed;
    }
    // Nothing already stored is replaced. When two properties of one kind are kept, the loop in
    // fillFileInfo lets the later one win.
    if (keep)
        properties_->appendProperty(property);
    return true;
}

void Jpeg2000WriteFileFrame::resetProperties() { properties_ = std::make_unique<Jpeg2000PropertySetIterator>(); }

// Besides filling the record, this writes any valid external correlations held in properties_, so
// calling it has an effect on disk. The record ends up pointing at the caller's datum, projection
// and bands; they must stay alive and unchanged while the record is in use.
void Jpeg2000WriteFileFrame::fillFileInfo(NCSFileViewFileInfoEx& info, std::string& datum, std::string& projection,
                                          NCSFileBandInfo (&bands)[4])
{
    const Jpeg2000Compression* compression = nullptr;
    const Imgo::FormatCodecCorrelation* geometry = nullptr;
    const Jpeg2000StringProperty* datumProperty = nullptr;
    const Jpeg2000StringProperty* projectionProperty = nullptr;
    // One pass sorts the kept properties by identifier and then by class. Each pointer is
    // overwritten on a further match, so the last property of a kind decides.
    for (properties_->start(); !properties_->endOfList(); properties_->step()) {
        FormatCodecPropertyInterface* property = properties_->openProperty();
        const int id = property != nullptr ? property->getIdentifier() : -1;
        if (id == FormatCodecPropertyInterface::Compression) {
            if (const auto* c = dynamic_cast<const Jpeg2000Compression*>(property))
                compression = c;
        } else if (id == FormatCodecPropertyInterface::Correlation) {
            // The codec's own correlation supplies the geometry inside the file. An external one
            // is written to its own place instead and never becomes the geometry.
            if (const auto* c = dynamic_cast<const Jpeg2000Correlation*>(property)) {
                geometry = c;
            } else if (auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(property)) {
                // Image size and depth are handed over before isValid is asked and before writing,
                // so both work with the values of this frame.
                external->setImageDimensions(rows_, columns_);
                external->setImageBitsPerPixel(bitsUsed_);
                if (external->isValid())
                    external->writeCorrelation();
            }
        } else if (id == 1) {
            // Every text that is not a projection lands in the datum slot. That holds because
            // setProperty has already turned away the Narrowed kind.
            if (const auto* text = dynamic_cast<const Jpeg2000StringProperty*>(property))
                (text->typeId() == Jpeg2000StringProperty::Projection ? projectionProperty : datumProperty) = text;
        }
        properties_->closeProperty();
    }
    // Without a stored correlation the frame's own default one is used, so the code below needs no
    // null checks.
    if (geometry == nullptr)
        geometry = &ownCorrelation_;

    Imgo::Point3d insertion;
    geometry->getInsertionPoint(insertion);
    Imgo::Vector2d resolution;
    geometry->getResolution(resolution);
    // Units and rotation start with defined values, so the tests below never read an uninitialised
    // variable.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    geometry->getResolutionUnits(units);
    double rotation = 0;
    geometry->getRotation(rotation);

    switch (units) {
    case Imgo::FormatCodecCorrelation::Feet:
        info.cellUnits = EcwKit::CellUnits::Feet;
        break;
    case Imgo::FormatCodecCorrelation::Degrees:
        info.cellUnits = EcwKit::CellUnits::Degrees;
        break;
    // Unitless is recorded as Meters, as the units switch here has no separate case for it.
    default:
        info.cellUnits = EcwKit::CellUnits::Meters;
        break;
    }
    // The record's origin is the upper-left corner with y growing downwards; the
    // insertion point is the lower-left one. Untouched defaults keep (0, 0) and (1, 1),
    // which readers take as no geo-referencing.
    const bool defaults = insertion.x == 0 && insertion.y == 0 && resolution.x == 1 && resolution.y == 1 &&
                          rotation == 0 && units != Imgo::FormatCodecCorrelation::Degrees &&
                          units != Imgo::FormatCodecCorrelation::Feet;
    info.fOriginX = insertion.x;
    info.fCellIncrementX = resolution.x;
    // Feet or Degrees count as real geo-referencing even with corner (0, 0) and resolution (1, 1),
    // so such a frame takes the other branch and gets a shifted origin.
    if (defaults) {
        info.fOriginY = insertion.y;
        info.fCellIncrementY = resolution.y;
    } else {
        // The inverse of what Jpeg2000Correlation does when reading. Insertion y 900, 200 rows and
        // resolution 0.5 give an origin of 1000 and an increment of -0.5, from which the reader
        // gets 900 again.
        info.fOriginY = insertion.y + double(rows_) * std::fabs(resolution.y);
        info.fCellIncrementY = -std::fabs(resolution.y);
    }
    info.fCWRotationDegrees = rotation;
    // A direct cast would turn -1 into 4294967295, so anything not positive becomes 0.
    info.width = std::uint32_t(columns_ > 0 ? columns_ : 0);
    info.height = std::uint32_t(rows_ > 0 ? rows_ : 0);
    // Gray is the only model tested; any other value is described as RGB.
    if (model_ == DMA::Gray) {
        info.bandCount = 1;
        info.colorSpace = EcwKit::ColorSpace::Greyscale;
        bands[0] = NCSFileBandInfo{8, 0, "Grayscale"};
    } else {
        // 32 bits used is real alpha: it goes into a fourth band rather than being dropped.
        info.bandCount = bitsUsed_ == 32 ? 4 : 3;
        info.colorSpace = EcwKit::ColorSpace::Rgb;
        // All four entries are filled whether or not alpha is used; bandCount tells how many of
        // them count.
        bands[0] = NCSFileBandInfo{8, 0, "Red"};
        bands[1] = NCSFileBandInfo{8, 0, "Green"};
        bands[2] = NCSFileBandInfo{8, 0, "Blue"};
        bands[3] = NCSFileBandInfo{8, 0, "Alpha"};
    }
    info.bands = bands;
    info.cellType = 0;
    Imgo::StringBuffer value;
    datum = datumProperty != nullptr && datumProperty->getValue(value) ? Imgo::toUtf8(value) : std::string("RAW");
    projection =
        projectionProperty != nullptr && projectionProperty->getValue(value) ? Imgo::toUtf8(value) : std::string("RAW");
    // An empty text is replaced too, because isRaw on the reading side accepts only a null pointer
    // or "RAW" as meaning no system.
    if (datum.empty())
        datum = "RAW";
    if (projection.empty())
        projection = "RAW";
    // The pointers are taken after the last assignment to either string, since a later change
    // could move the characters.
    info.szDatum = datum.c_str();
    info.szProjection = projection.c_str();
    // Indexed by the compression choice, so the order must follow the enum: Ratio10 has value 2
    // and finds 10.
    static constexpr std::uint16_t kRates[4] = {1, 4, 10, 25};
    info.compressionRate = 1;
    // With no compression property kept, the rate stays 1, the same as for Lossless.
    if (compression != nullptr) {
        const int choice = compression->getCompressionType(compression->getSelectedIndex());
        info.compressionRate = kRates[choice >= 0 && choice < 4 ? choice : 0];
    }
}

// ---- Jpeg2000WriteFile

Jpeg2000WriteFile::Jpeg2000WriteFile(const Jpeg2000FormatCodec* codec) : codec_(codec) {}

Jpeg2000WriteFile::~Jpeg2000WriteFile() = default;

// The frame is built from output_ as it stands now, so setFileSpecifier has to come first. codec_
// is dereferenced and must not be null.
Imgo::WriteImageFileFrameInterface* Jpeg2000WriteFile::newFrame()
{
    try {
        return new Jpeg2000WriteFileFrame(*codec_, output_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const Imgo::ImageFormatCodec* Jpeg2000WriteFile::formatCodec() const { return codec_; }

bool Jpeg2000WriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    // A refused specifier leaves the earlier output_ in place.
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    output_ = file;
    return true;
}

// Returns 0 whether it wrote the frame or ignored the call, so only an exception tells of a
// failure.
int Jpeg2000WriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    auto* jpeg2000Frame = dynamic_cast<Jpeg2000WriteFileFrame*>(frame);
    if (jpeg2000Frame == nullptr || rows == nullptr || written_)
        return 0;
    // Set before the encoding starts, so a failed attempt also uses up the one frame; a second
    // call returns 0 without touching the file.
    written_ = true;
    NCSFileViewFileInfoEx info;
    std::string datum, projection;
    NCSFileBandInfo bands[4];
    std::string failure;
    try {
        jpeg2000Frame->fillFileInfo(info, datum, projection, bands);
        // The compressor lives inside the try block, so its destructor has finished the row
        // iterator before the output file is removed below.
        CJp2Compressor compressor(output_, rows, &info);
        // An empty failure text means success further down, so an encoder that gives no message
        // needs the stock one.
        if (!compressor.compress())
            failure = compressor.message().empty() ? std::string("JPEG 2000 encoding failed") : compressor.message();
    } catch (const std::bad_alloc&) {
        failure = "Out of memory";
    }
    if (!failure.empty()) {
        ::unlink(Imgo::toFileName(output_.string()).c_str());
        // The exception is thrown as a pointer, like those from raise, so a handler must catch
        // FormatCodecException* and not a reference.
        throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(std::u16string(u"Could not write JPEG 2000 file: ") +
                                                                     Imgo::toUtf16(Imgo::makeStringBuffer(failure))),
                                             Imgo::FormatCodecException::GeneralFailure);
    }
    return 0;
}

// ---- CJp2Compressor

CJp2Compressor::CJp2Compressor(const Imgo::FileSpecifier& output, Imgo::RowIteratorInterface* rows,
                               NCSFileViewFileInfoEx* info)
    : output_(output), rows_(rows), info_(info)
{
    // Starts the iterator here and finishes it in the destructor, so the pair also holds when a
    // kit step fails. rows_ must not be null, which writeFrame checks beforehand.
    rows_->start();
}

CJp2Compressor::~CJp2Compressor() { rows_->finish(); }

bool CJp2Compressor::compress()
{
    // Each later step runs only while status is ok, so the message kept at the end belongs to the
    // first step that failed.
    CNCSError status = SetFileInfo(*info_);
    if (status.ok()) {
        // Kept in a local variable so that the pointer passed to Open stays valid during the call.
        const std::u16string path = SideFiles::pathText(output_);
        status = Open(path.c_str(), false, true);
    }
    if (status.ok())
        status = Write();
    if (status.ok())
        status = Close(true);
    message_ = status.message();
    return status.ok();
}

// Supplies one line to the encoder. The iterator only moves forward and line is used just to spot
// the last row, so the lines must be asked for in ascending order, each of them once.
CNCSError CJp2Compressor::WriteReadLine(std::uint32_t line, std::uint8_t** bandLines)
{
    const int bytes = rows_->bytesPerRow();
    const std::uint32_t width = info_->width;
    // Three and four band images both read four bytes per pixel; only the number of bands filled
    // differs.
    const bool rgb = info_->bandCount >= 3;
    const bool alpha = info_->bandCount == 4;
    // A width of 100 needs at least 400 bytes per row for RGB and 100 for gray. The product is
    // formed in 64 bits so that a huge width cannot wrap round and pass the test.
    if (bytes < 0 || std::uint64_t(bytes) < std::uint64_t(width) * (rgb ? 4u : 1u))
        return CNCSError(EcwKit::Status::InvalidParameter, "Rows are shorter than the image width");
    // Grows when needed and is kept between lines, so usually only the first line allocates.
    if (rowBytes_.size() < std::size_t(bytes))
        rowBytes_.resize(std::size_t(bytes));
    Imgo::StaticBuffer row(rowBytes_.data(), bytes);
    rows_->getRow(row);
    const unsigned char* p = rowBytes_.data();
    if (!rgb) {
        // Gray rows hold one byte per sample, so width bytes are the whole line; further bytes in
        // the row are ignored.
        std::memcpy(bandLines[0], p, width);
    } else {
        std::uint8_t* r = bandLines[0];
        std::uint8_t* g = bandLines[1];
        std::uint8_t* b = bandLines[2];
        for (std::uint32_t i = 0; i < width; ++i, p += 4) {
            r[i] = p[0];
            g[i] = p[1];
            b[i] = p[2];
        }
        // The fourth band line is touched only when the record announced four bands. The pointer
        // is set back to the row's start for this second pass.
        if (alpha) {
            std::uint8_t* a = bandLines[3];
            p = rowBytes_.data();
            for (std::uint32_t i = 0; i < width; ++i, p += 4)
                a[i] = p[3];
        }
    }
    // No step past the last row; a refused step means the caller stopped the write.
    if (line + 1 < info_->height && !rows_->nextRow())
        return CNCSError(EcwKit::Status::ReadFailed, "Writing was stopped");
    return CNCSError();
}
