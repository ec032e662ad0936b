// DemFormatCodec with its read file, two frames and their row iterators.
#include "codecs/dem/dem_codec.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/dem/dem_writer.h"
#include "image/data_buffer.h"
#include "runtime/string_buffer.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Recognises DEM elevation files and presents one as images: frame 0 carries elevations as 32-bit
// floats, a higher index an 8-bit gray preview. The codec answers many queries from one shared
// constants record and creates the read and write files. A read file owns the parsed data set and
// lends it to its frames, which lend it to their row iterators, so neither may outlive the read
// file. Both iterators fetch one profile per image row through columnOf, which throws on a profile
// that is cut short.
const Grid::Constants& constants()
{
    return Grid::constants(Grid::Dem);
}

}  // namespace

// ---- DemFormatCodec

void DemFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability DemFormatCodec::codecCapability()
{
    return constants().capability;
}

bool DemFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType DemFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization DemFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType DemFormatCodec::getFormatFrameType()
{
    return constants().frameType;
}

bool DemFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return Grid::isFeature(constants(), feature);
}

bool DemFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                         Imgo::StringBuffer* name) const
{
    if (id == FormatCodecPropertyInterface::Association || id == FormatCodecPropertyInterface::Transparency)
        return true;
    if (id != FormatCodecPropertyInterface::Custom || name == nullptr)
        return false;
    // Custom properties are matched by text, trying each id in turn; ids without a name make
    // getDemPropertyName return false and are passed over.
    for (int demId = 1; demId <= 31; ++demId) {
        Imgo::StringBuffer text;
        if (getDemPropertyName(demId, text) && stringBuffersMatch(text, *name))
            return true;
    }
    return false;
}

int DemFormatCodec::getNumExtensions() const
{
    return constants().numExtensions;
}

void DemFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void DemFormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
}

void DemFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void DemFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

Imgo::ImageFormatCodec::FormatDecodability DemFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // This test comes first so that a refused file is never parsed.
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        DEMDataSet dataSet(file);
        if (!dataSet.isValid())
            return NotThisFormat;
        int cells = 0, profiles = 0;
        dataSet.getGridSize(cells, profiles);
        // A valid file needs at least two cells and two profiles to count as decodable; a grid of
        // 500 by 1 is recognised but not offered for decoding.
        return cells > 1 && profiles > 1 ? Decodable : RecognisedNotDecodable;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool DemFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    // INT_MAX is refused along with empty sizes, so a size that passes has a definite, positive
    // width and height.
    if (size.width < 1 || size.height < 1 || size.width == INT_MAX || size.height == INT_MAX)
        return false;
    const DMA::DataModelType type = model.dataModelType();
    // Only 32-bit float pixels are accepted, matching what frame 0 delivers; Generic is let in
    // because the bit depth and data type are checked separately.
    return (type == DMA::Generic || type == DMA::Gray32f) && model.bitsPerPixel() == DMA::Bits32 &&
           model.dataType() == DMA::Float;
}

namespace {

Imgo::ReadImageFileInterface* openDem(const DemFormatCodec* codec, const Imgo::FileSpecifier* file,
                                      Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // Running out of memory while building the read file or its side-file set is reported as
        // null, the same result as for a missing file specifier. Other exceptions pass through to
        // the caller.
        return new DemReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* DemFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openDem(this, file, &finder);
}

Imgo::ReadImageFileInterface* DemFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openDem(this, file, nullptr);
}

Imgo::WriteImageFileInterface* DemFormatCodec::writeImage() const
{
    try {
        return new DemWriteFile(this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool DemFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

bool DemFormatCodec::getDemPropertyName(DemProperty::DemPropertyId id, Imgo::StringBuffer& name) const
{
    const unsigned nameId = demPropertyNameId(id);
    // Id 0 from the lookup means that the property has no name; the caller's buffer is then left
    // untouched.
    if (nameId == 0)
        return false;
    Imgo::loadCodecText(nameId, name);
    return true;
}

// ---- DemReadFile

DemReadFile::DemReadFile(const DemFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles))
{
    // Only a specifier that holds a path is parsed. For the other kinds dataSet_ stays null, and
    // the frames are handed that null pointer.
    if (file.type() == Imgo::FileSpecifier::FilePath)
        dataSet_ = std::make_unique<DEMDataSet>(file);
}

DemReadFile::~DemReadFile() = default;

Imgo::ReadImageFileFrameInterface* DemReadFile::newFrame(int index)
{
    return new DemReadFileFrame(dataSet_.get(), index, sideFiles());
}

// ---- DemReadFileFrame

// The base keeps no side files: this frame gives them its own image size.
DemReadFileFrame::DemReadFileFrame(DEMDataSet* dataSet, int index, CorrelationPropertySetIterator* sideFiles)
    : ReadFileFrame(nullptr), dataSet_(dataSet), index_(index), sideFiles_(sideFiles)
{
    // Runs in the body, once dataSet_, index_ and sideFiles_ have their values.
    buildPropertySet();
}

bool DemReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == 0;
}

void DemReadFileFrame::getDataSize(int& rows, int& columns)
{
    // The -1 values survive when the file did not parse, which sends both that case and an empty
    // grid to the 1 by 1 fallback below.
    int cells = -1, profiles = -1;
    if (parsedFileValid())
        dataSet_->getGridSize(cells, profiles);
    if (cells < 1 || profiles < 1) {
        rows = 1;
        columns = 1;
        return;
    }
    // A profile becomes an image row and its cells become the columns: 300 cells by 200 profiles
    // give an image 300 wide and 200 high.
    rows = profiles;
    columns = cells;
}

DMA::DataModelType DemReadFileFrame::dataModelType()
{
    // Index 0 is the elevation frame and anything above it the preview. The bit depth methods and
    // newRowIterator make the same split, and all must agree or the buffers will not fit the rows
    // written.
    return index_ < 1 ? DMA::Gray32f : DMA::Gray;
}

DMA::BitsPerPixel DemReadFileFrame::bitsPerPixel()
{
    return index_ < 1 ? DMA::Bits32 : DMA::Bits8;
}

int DemReadFileFrame::bitsUsedPerPixel()
{
    return index_ < 1 ? 32 : 8;
}

DMA::DataType DemReadFileFrame::dataType()
{
    return DMA::Float;
}

Imgo::RowIteratorInterface* DemReadFileFrame::newRowIterator()
{
    if (!parsedFileValid())
        return nullptr;
    int cells = 0, profiles = 0;
    // The grid size arrives as cells, then profiles, while the iterators take rows first, so the
    // two are swapped in the constructor calls.
    dataSet_->getGridSize(cells, profiles);
    try {
        if (index_ < 1)
            return new DemRowIteratorData32(dataSet_, profiles, cells);
        return new DemRowIteratorThumb(dataSet_, profiles, cells);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::FormatCodecPropertySetIterator* DemReadFileFrame::newPropertySetIterator()
{
    if (!parsedFileValid())
        return nullptr;
    // The frame's own properties go in first and side-file correlations are appended after them.
    // The caller owns the released set.
    std::unique_ptr<Grid::PropertySet> set = newOwnProperties();
    if (sideFiles_ == nullptr)
        return set.release();
    // Side files are read on the first request only. The flag is set last, so if reading throws,
    // the next request tries again.
    if (!sideFilesRead_) {
        int cells = 0, profiles = 0;
        dataSet_->getGridSize(cells, profiles);
        // External correlations must be told that rows run top-down before
        // readSideFileCorrelations uses them; entries of other kinds are skipped. Each opened
        // property is closed before stepping on.
        for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(sideFiles_->openProperty());
            if (external != nullptr)
                external->setOrientation(Imgo::RowsTopDown);
            sideFiles_->closeProperty();
        }
        readSideFileCorrelations(*sideFiles_, cells, profiles);
        sideFilesRead_ = true;
    }
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(sideFiles_->openProperty());
        // A side-file correlation that did not become valid is left out of the result without an
        // error.
        if (correlation != nullptr && correlation->isValid())
            set->append(correlation);
        sideFiles_->closeProperty();
    }
    // Both sets are rewound: the shared one for its next user, the new one so that the caller
    // starts at its first property.
    sideFiles_->start();
    set->start();
    return set.release();
}

std::unique_ptr<Grid::PropertySet> DemReadFileFrame::newOwnProperties()
{
    auto set = std::make_unique<Grid::PropertySet>();
    const std::unique_ptr<DemPropertySetIterator> own(newDemFramePropertySet(dataSet_, index_));
    for (own->start(); !own->endOfList(); own->step())
        set->append(own->openProperty());
    return set;
}

// ---- row iterators

namespace {

// A column of cells for row r (profile r); false when the profile cannot be loaded. A
// profile cut short is "Corrupt image file".
bool columnOf(DEMDataSet* dataSet, int row, float* cells, int count)
{
    const DEMProfile* profile = dataSet->getProfile(row);
    if (profile == nullptr || !profile->isLoaded())
        return false;
    // Tested before any cell is copied, so a damaged profile raises an error instead of delivering
    // a partial row.
    if (profile->isCutShort())
        throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                             Imgo::FormatCodecException::CorruptFile);
    profile->copyCells(cells, count, dataSet->firstCellOf(*profile));
    return true;
}

}  // namespace

DemRowIteratorData32::DemRowIteratorData32(DEMDataSet* dataSet, int rows, int columns)
    : dataSet_(dataSet), rows_(rows), columns_(columns), empty_(rows < 1 || columns < 1)
{
    // An empty grid acts as one cell, in step with the 1 by 1 size that getDataSize reports.
    if (empty_)
        rows_ = columns_ = 1;
}

bool DemRowIteratorData32::nextRow()
{
    // The position stops at rows_ and the result stays true, so the end of the image is not
    // signalled here; getRow past the last row simply writes nothing.
    if (current_ < rows_)
        ++current_;
    return true;
}

void DemRowIteratorData32::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    // Without a grid there is no profile to ask for, so the whole buffer is zeroed, including
    // bytes beyond one cell.
    if (empty_) {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return;
    }
    if (current_ >= rows_)
        return;
    // Only whole cells of the caller's buffer are written, never more than a row.
    const int cells = std::min(size / 4, columns_);
    // Writing floats through a misaligned pointer is undefined, so the direct path is taken only
    // for a suitably aligned buffer; otherwise the row goes through scratch_ and is copied as
    // bytes. If the profile cannot be loaded, columnOf returns false without touching the buffer.
    if ((reinterpret_cast<std::uintptr_t>(out) % alignof(float)) == 0) {
        columnOf(dataSet_, current_, reinterpret_cast<float*>(out), cells);
        return;
    }
    scratch_.resize(static_cast<std::size_t>(cells));
    if (columnOf(dataSet_, current_, scratch_.data(), cells))
        std::memcpy(out, scratch_.data(), static_cast<std::size_t>(cells) * sizeof(float));
}

DemRowIteratorThumb::DemRowIteratorThumb(DEMDataSet* dataSet, int rows, int columns)
    : dataSet_(dataSet), rows_(rows), columns_(columns), empty_(rows < 1 || columns < 1)
{
    // This has to come before the resize below, because a negative column count would turn into a
    // huge size.
    if (empty_)
        rows_ = columns_ = 1;
    const DEMHeader* header = dataSet->header();
    // Without a header both limits are 0, which makes the scale 0 and selects the flat case in
    // getRow.
    minimum_ = header != nullptr ? static_cast<double>(header->minimumElevation) : 0.0;
    const double maximum = header != nullptr ? static_cast<double>(header->maximumElevation) : 0.0;
    // The elevation range is spread over grays 50 to 255, which is 205 steps. A minimum of 100 and
    // a maximum of 510 give a scale of 2, so elevation 300 becomes 50 + 100 = 150.
    scale_ = (maximum - minimum_) / (255.0 - 50.0);
    elevations_.resize(static_cast<std::size_t>(columns_));
}

bool DemRowIteratorThumb::nextRow()
{
    if (current_ < rows_)
        ++current_;
    return true;
}

void DemRowIteratorThumb::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    if (empty_) {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return;
    }
    if (current_ >= rows_)
        return;
    // The preview has one byte per cell, so the byte count is also the cell limit; capping it at
    // columns_ keeps the copy inside elevations_.
    const int cells = std::min(size, columns_);
    if (!columnOf(dataSet_, current_, elevations_.data(), cells))
        return;
    const float* in = elevations_.data();
    // A zero range would divide by zero below, so every cell that is not void gets the base gray
    // 50.
    const bool flat = !(scale_ != 0.0);
    for (int i = 0; i < cells; ++i) {
        // Gray 0 is reserved for void cells, and they are tested before scaling so that the marker
        // value is never treated as an elevation.
        if (in[i] == DEMDataSet::kVoidValue) {
            out[i] = 0;
            continue;
        }
        if (flat) {
            out[i] = 50;
            continue;
        }
        // Below the header's minimum stays above the void byte.
        const double gray = 50.0 + std::floor((static_cast<double>(in[i]) - minimum_) / scale_);
        // The range is limited before the cast, since converting an out-of-range double to a byte
        // is undefined. With minimum 100 and scale 2, elevation 90 gives 45, while 0 gives gray 0
        // and is raised to 1. The negated test also sends NaN to 1.
        out[i] = !(gray >= 1.0) ? 1 : gray >= 255.0 ? 255 : static_cast<unsigned char>(gray);
    }
}
