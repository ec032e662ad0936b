// DtedFormatCodec with its read file, frame and row iterator.
#include "codecs/dted/dted_codec.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/format_string.h"
#include "runtime/text_encoding.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Presents a DTED elevation cell to the imaging framework as a read-only image with at most one
// frame. Answers about the format itself come from one shared set of constants, while both
// openImage overloads go through openCell to a read file that owns the parsed data set. The read
// file passes a plain pointer to that data set to its frame, and the frame passes it on to its row
// iterators, so the read file must outlive them. Labels are parsed on opening, but elevations are
// read only when getRow asks for a row, through a record cache that the iterators share.
const Grid::Constants& constants() { return Grid::constants(Grid::Dted); }

}  // namespace

// ---- DtedFormatCodec

void DtedFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability DtedFormatCodec::codecCapability() { return constants().capability; }

bool DtedFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType DtedFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization DtedFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType DtedFormatCodec::getFormatFrameType() { return constants().frameType; }

bool DtedFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

bool DtedFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                          Imgo::StringBuffer* name) const
{
    switch (id) {
    case FormatCodecPropertyInterface::Transparency:
    case FormatCodecPropertyInterface::Correlation:
    case FormatCodecPropertyInterface::SampleFormat:
        return true;
    // Custom properties are told apart by name alone, so this case leaves the switch and goes on
    // to the name comparison below.
    case FormatCodecPropertyInterface::Custom:
        break;
    default:
        return false;
    }
    if (name == nullptr)
        return false;
    // The texts are loaded afresh on every call, and an id whose text cannot be loaded is skipped
    // rather than ending the search.
    for (int dtedId = 1; dtedId <= 36; ++dtedId) {
        Imgo::StringBuffer text;
        if (Imgo::loadCodecText(dtedPropertyNameId(dtedId), text) && stringBuffersMatch(text, *name))
            return true;
    }
    return false;
}

int DtedFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void DtedFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void DtedFormatCodec::getFormatName(Imgo::StringBuffer& text) const { Imgo::loadCodecText(constants().nameId, text); }

void DtedFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void DtedFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

Imgo::ImageFormatCodec::FormatDecodability DtedFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    // The DtedReadFile constructor applies the same test. Keep the two in step, or a file could be
    // reported decodable and then open with no frames.
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        // Building the data set parses the labels and reads no elevation record. A cell cut off
        // after its labels is therefore still Decodable, and the loss shows only in getRow.
        const DTEDDataSet cell(file);
        return cell.isValid() ? Decodable : NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool DtedFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

Imgo::ReadImageFileInterface* openCell(const DtedFormatCodec* codec, const Imgo::FileSpecifier* file,
                                       Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // A file that is not a usable cell still gives an object here, one whose numFrames is 0.
        // Null means only that no file was named or memory ran out. The finder is null when the
        // overload without one was called.
        return new DtedReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* DtedFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openCell(this, file, &finder);
}

Imgo::ReadImageFileInterface* DtedFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openCell(this, file, nullptr);
}

// Agrees with isEncodableImage, which refuses every image.
Imgo::WriteImageFileInterface* DtedFormatCodec::writeImage() const { return nullptr; }

bool DtedFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// ---- DtedReadFile

DtedReadFile::DtedReadFile(const DtedFormatCodec* codec, const Imgo::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles))
{
    // Leaving here keeps dataSet_ null, so the file has no frames and its closure set is the cell
    // alone.
    if (Grid::refusedBeforeRecognition(file))
        return;
    dataSet_ = std::make_unique<DTEDDataSet>(file);
    if (dataSet_->isValid())
        companions_ = dataSet_->companionFiles(file);
}

DtedReadFile::~DtedReadFile() = default;

Imgo::FileSpecifier DtedReadFile::getClosureSetFilename(int index)
{
    if (index == 0)
        return fileSpecifier();
    // Companions are numbered from 1 because index 0 is the cell. With only ".avg" and ".max"
    // found, index 2 gives companions_[1], the ".max" file.
    if (index >= 1 && index <= int(companions_.size()))
        return companions_[std::size_t(index - 1)];
    return Imgo::FileSpecifier();
}

Imgo::ReadImageFileFrameInterface* DtedReadFile::newFrame(int /*index*/)
{
    return new DtedReadFileFrame(dataSet_.get(), sideFiles());
}

// ---- DtedReadFileFrame

DtedReadFileFrame::DtedReadFileFrame(DTEDDataSet* dataSet, CorrelationPropertySetIterator* sideFiles)
    : ReadFileFrame(sideFiles), dataSet_(dataSet)
{
    // Called from this body rather than left to the base constructor, because only here is
    // dataSet_ set and do virtual calls reach this class's overrides, such as newOwnProperties,
    // which needs dataSet_.
    buildPropertySet();
}

bool DtedReadFileFrame::isAccessModeSupported(int mode) { return mode == 0; }

void DtedReadFileFrame::getDataSize(int& rows, int& columns)
{
    int latitudeLines = -1, longitudeLines = -1;
    if (dataSet_ != nullptr)
        dataSet_->getGridSize(latitudeLines, longitudeLines);
    // The two counts change places because a file record is one longitude line and becomes one
    // image row. A cell with 601 longitude lines of 1201 posts gives 601 rows and 1201 columns.
    rows = longitudeLines;
    columns = latitudeLines;
    // An invalid data set reports -1 for both counts and a null one leaves the initial -1, so
    // either ends up as 1 x 1.
    if (rows < 1 || columns < 1)
        rows = columns = 1;
}

// This and the next three answers describe one 2-byte signed sample per post. They must agree with
// bytesPerRow and with the 16-bit values getRow copies.
DMA::DataModelType DtedReadFileFrame::dataModelType() { return DMA::Gray16i; }
DMA::BitsPerPixel DtedReadFileFrame::bitsPerPixel() { return DMA::Bits16; }
int DtedReadFileFrame::bitsUsedPerPixel() { return 16; }
DMA::DataType DtedReadFileFrame::dataType() { return DMA::SignedInteger; }

Imgo::RowIteratorInterface* DtedReadFileFrame::newRowIterator()
{
    int rows = 0, columns = 0;
    getDataSize(rows, columns);
    // getDataSize never gives less than 1, so an iterator made here is empty only when the data
    // set is null.
    return new DtedRowIteratorData16(dataSet_, rows, columns);
}

std::unique_ptr<Grid::PropertySet> DtedReadFileFrame::newOwnProperties()
{
    return std::unique_ptr<Grid::PropertySet>(newDtedPropertySet(dataSet_));
}

// ---- DtedRowIteratorData16

DtedRowIteratorData16::DtedRowIteratorData16(DTEDDataSet* dataSet, int rows, int columns)
    : dataSet_(dataSet), rows_(rows), columns_(columns), empty_(dataSet == nullptr || rows < 1 || columns < 1)
{
    // Keeps the reported size positive: an empty iterator has one row of 2 bytes.
    if (empty_)
        rows_ = columns_ = 1;
}

bool DtedRowIteratorData16::nextRow()
{
    // The end of the image is not signalled here. Callers count rows with numRows, and getRow does
    // nothing once current_ has passed the last one.
    ++current_;
    return true;
}

void DtedRowIteratorData16::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    if (empty_) {
        std::memset(out, 0, std::size_t(size));
        return;
    }
    if (current_ < 0 || current_ >= rows_)
        return;  // past the frame: no image row to deliver
    // Asking for a row reads all unread records before it as well. After start() the earlier rows
    // come from the data set's cache, not from the file.
    const DTEDDataRecord* record = dataSet_->getDataRecord(current_);
    std::size_t written = 0;
    if (record != nullptr && record->isValid() && record->elevations() != nullptr) {
        const std::size_t bytes = std::size_t(record->numElevations()) * 2;
        // The copy is limited by both sides, so a short buffer takes only the first posts of the
        // line and a long one is completed below.
        written = bytes < std::size_t(size) ? bytes : std::size_t(size);
        std::memcpy(out, record->elevations(), written);
    } else {
        // Records are read in file order, so when the first cannot be read none can: the
        // cell holds no elevations at all.
        const DTEDDataRecord* first = dataSet_->getDataRecord(0);
        // Only an unreadable first record is an error. If record 0 is good and a later one is cut
        // short, that row is delivered entirely as void. The exception is thrown as a pointer, so
        // whoever catches it has to delete it.
        if (first == nullptr || !first->isValid())
            throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                                 Imgo::FormatCodecException::CorruptFile);
    }
    // Posts no record supplies are void, never what the caller's buffer held.
    const std::int16_t voidValue = -32767;
    // With 1201 posts, 2402 bytes are copied, and a buffer of 2408 bytes then gets three void
    // values. The values are copied bytewise because the buffer has no promised 16-bit alignment.
    for (std::size_t at = written; at + 2 <= std::size_t(size); at += 2)
        std::memcpy(out + at, &voidValue, 2);
}
