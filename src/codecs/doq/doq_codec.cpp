// DoqFormatCodec with its read file, frame and the gray and RGB row iterators.
#include "codecs/doq/doq_codec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/doq/doq_header.h"
#include "codecs/doq/doq_properties.h"
#include "image/blitter/rgb_expansion.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Recognises orthophoto files by their keyword header and serves the pixels behind it as gray or
// RGBA rows. openImage gives a DoqReadFile that owns the stream; its frame parses the header in
// its constructor for size, colour model and data offset, and newRowIterator hands these to a gray
// or RGB iterator. File, frame and iterators share that one stream by raw pointer, so the file
// object must outlive the others. Iterators seek before each row instead of relying on the stream
// position. A caller runs start, getRow and nextRow and counts rows with numRows, because nextRow
// does not report the end.
const Grid::Constants& constants() { return Grid::constants(Grid::Doq); }

// Resource ids of the property names, indexed by DoqPropertyId minus 1, so the order must follow
// the enum. SetMember (18) has no entry.
constexpr unsigned int kPropertyNameIds[17] = {16115, 16149, 16151, 16173, 16171, 16175, 16121, 16183, 16145,
                                               16137, 16139, 16141, 16147, 16143, 16135, 16155, 16157};

// Throws a heap-allocated exception by pointer, so whoever catches it must delete it.
[[noreturn]] void corruptFile()
{
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

}  // namespace

// Names a caller gives are compared with the resource texts by what they read, whatever
// the encoding of either.
bool DoqNames::same(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b) { return sameText(a, b); }

// ---- DoqFormatCodec

void DoqFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability DoqFormatCodec::codecCapability() { return constants().capability; }

bool DoqFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType DoqFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization DoqFormatCodec::getFormatOrganization() { return constants().organization; }

Imgo::ImageFormatCodec::FormatFrameType DoqFormatCodec::getFormatFrameType() { return constants().frameType; }

bool DoqFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

// Custom properties are told apart by name alone, so a null name cannot match. The name is
// compared with each of the 17 resource texts in turn.
bool DoqFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                         Imgo::StringBuffer* name) const
{
    if (id == FormatCodecPropertyInterface::Custom) {
        if (name == nullptr)
            return false;
        Imgo::StringBuffer text;
        for (int i = 1; i <= 17; ++i)
            if (getDoqPropertyName(DoqPropertyId(i), text) && DoqNames::same(*name, text))
                return true;
        return false;
    }
    return id >= 2 && id <= 6;
}

int DoqFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void DoqFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void DoqFormatCodec::getFormatName(Imgo::StringBuffer& text) const { Imgo::loadCodecText(constants().nameId, text); }

void DoqFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void DoqFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

// Goes by the header, not by pixel data: a file passes once isValidHeader finds the required
// keywords and the end line. Failing to open, a library exception and lack of memory all give
// NotThisFormat, so probing a foreign file does not throw these at the caller.
Imgo::ImageFormatCodec::FormatDecodability DoqFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        DoqKeywordHeader header(&stream);
        const bool valid = header.isValidHeader();
        stream.close();
        return valid ? Decodable : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // The library throws by pointer; without the delete each rejected file would leak its
        // exception.
        delete e;
    } catch (const std::bad_alloc&) {
    }
    return NotThisFormat;
}

bool DoqFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Shared by both openImage overloads; finder is null for the one without it. A null file or lack
// of memory gives null, while an IMGOException pointer from opening the file passes through to the
// caller.
Imgo::ReadImageFileInterface* openDoq(const DoqFormatCodec* codec, const Imgo::FileSpecifier* file,
                                      Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        return new DoqReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* DoqFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openDoq(this, file, &finder);
}

Imgo::ReadImageFileInterface* DoqFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openDoq(this, file, nullptr);
}

// The codec is read-only: there is no writer, in line with isEncodableImage refusing each image.
Imgo::WriteImageFileInterface* DoqFormatCodec::writeImage() const { return nullptr; }

bool DoqFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

bool DoqFormatCodec::getDoqPropertyName(DoqPropertyId id, Imgo::StringBuffer& text) const
{
    if (id < 1 || id > 17)
        return false;
    // Ids start at 1 and the table at 0, so id 17 reads element 16. The range check above keeps id
    // 18 from reading past the table.
    Imgo::loadCodecText(kPropertyNameIds[id - 1], text);
    return true;
}

// ---- DoqReadFile

DoqReadFile::DoqReadFile(const DoqFormatCodec* codec, const Imgo::FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles))
{
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return;
    stream_.openFile(file, false);
    if (!stream_.open(Imgo::DataStreamInterface::Read))
        frames_ = 0;
}

DoqReadFile::~DoqReadFile() { stream_.close(); }

Imgo::ReadImageFileFrameInterface* DoqReadFile::newFrame(int index)
{
    // The frame borrows the address of stream_, so it must not be used after this file object is
    // destroyed.
    return new DoqReadFileFrame(&stream_, index, sideFiles());
}

// ---- DoqReadFileFrame

DoqReadFileFrame::DoqReadFileFrame(FormatStreamIo* stream, int index, CorrelationPropertySetIterator* sideFiles)
    : ReadFileFrame(sideFiles), stream_(stream), index_(index)
{
    // The header object lives only for this constructor; what the frame needs later is copied into
    // its fields. isValidHeader has to come first because it also sets the offset that
    // dataOffset() returns.
    DoqKeywordHeader header(stream_);
    valid_ = header.isValidHeader();
    // valid_ is kept apart from the size checks: a header can be valid and still leave a frame of
    // 0 by 0 with a Generic model. The column limit of INT_MAX / 4 keeps four output bytes per
    // pixel within an int.
    int rows = 0, columns = 0, bits = 0, content = 0, organization = 0;
    // Sizes past what a 32-bit output row can describe leave the frame without rows.
    if (valid_ && header.getSamplesAndLines(rows, columns) && rows >= 1 && columns >= 1 &&
        columns <= INT_MAX / 4 && header.getInteger(DoqKeywordHeader::kBitsPerPixel, bits) &&
        header.getBandContent(content) && header.getBandOrganization(organization)) {
        rows_ = rows;
        columns_ = columns;
        organization_ = organization;
        pixelSizeSet_ = bits == 8;
        // getBandContent returns a bit set: 1 is black and white, and 14 is 2 + 4 + 8 for red,
        // green and blue together. Other sums, such as 2 for red alone, leave the model Generic
        // and the frame without a row iterator.
        if (content == 1) {
            model_ = DMA::Gray;
        } else if (content == 14) {
            // RGB reports 32 bits whatever BITS_PER_PIXEL says, because the iterator expands three
            // file bytes to four output bytes.
            model_ = DMA::Rgb;
            pixelSizeSet_ = true;
            pixelSize_ = DMA::Bits32;
        }
        if (pixelSizeSet_ && model_ != DMA::Rgb)
            pixelSize_ = DMA::Bits8;
        dataOffset_ = header.dataOffset();
        // The size is taken once and passed to the iterators for their bounds checks. A failed
        // seek gives 0, which makes later row reads fail as corrupt instead of running past the
        // end.
        const long long end = stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
        fileSize_ = end > 0 ? std::uint64_t(end) : 0;
    }
    // Comes last, when the header fields are set. From a base class constructor, virtual calls
    // would not reach this class's parsedFileValid and newOwnProperties.
    buildPropertySet();
}

bool DoqReadFileFrame::isAccessModeSupported(int mode) { return mode == 0 || mode == 2; }

void DoqReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType DoqReadFileFrame::dataModelType() { return model_; }

DMA::BitsPerPixel DoqReadFileFrame::bitsPerPixel()
{
    // Code 0 doubles as "not set".
    return pixelSizeSet_ ? pixelSize_ : DMA::BitsPerPixel(0);
}

int DoqReadFileFrame::bitsUsedPerPixel() { return model_ == DMA::Rgb ? 32 : model_ == DMA::Gray ? 8 : 0; }

DMA::DataType DoqReadFileFrame::dataType() { return DMA::UnsignedInteger; }

// Gray needs no particular band organization, having one band. RGB is served only for organization
// 1, pixel interleaved; line and band interleaved files (2 and 3) give null, as does lack of
// memory.
Imgo::RowIteratorInterface* DoqReadFileFrame::newRowIterator()
{
    try {
        if (model_ == DMA::Gray)
            return new DoqRowIteratorGray(stream_, rows_, columns_, dataOffset_, fileSize_);
        if (model_ == DMA::Rgb && organization_ == 1)
            return new DoqRowIteratorRgbPixelInterleaved(stream_, rows_, columns_, dataOffset_, fileSize_);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

std::unique_ptr<Grid::PropertySet> DoqReadFileFrame::newOwnProperties()
{
    try {
        return std::unique_ptr<Grid::PropertySet>(newDoqPropertySet(stream_));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Takes ownership of set and returns a clone of the first match, or null. The clone belongs to the
// caller and stays usable after the set is gone.
template <class Matches>
FormatCodecPropertyInterface* firstMatch(Imgo::FormatCodecPropertySetIterator* set, Matches matches)
{
    if (set == nullptr)
        return nullptr;
    // Frees the set on each way out, also when matches or clone throws.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> owned(set);
    FormatCodecPropertyInterface* copy = nullptr;
    for (set->start(); !set->endOfList() && copy == nullptr; set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        if (p != nullptr && matches(*p))
            copy = p->clone();
        // Closes the property opened in this pass, matching or not; the clone has to be made
        // before this.
        set->closeProperty();
    }
    return copy;
}

}  // namespace

FormatCodecPropertyInterface* DoqReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    try {
        return firstMatch(newPropertySetIterator(),
                          [&](const FormatCodecPropertyInterface& p) { return DoqNames::same(p.getName(), name); });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FormatCodecPropertyInterface* DoqReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    try {
        return firstMatch(newPropertySetIterator(),
                          [&](const FormatCodecPropertyInterface& p) { return p.getIdentifier() == id; });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- DoqRowIterator

DoqRowIterator::DoqRowIterator(Imgo::SeekableDataStreamInterface* stream, int rows, int columns,
                               std::uint64_t dataOffset, std::uint64_t fileSize, int samples)
    : stream_(stream), rows_(rows), columns_(columns), samples_(samples), dataOffset_(dataOffset), fileSize_(fileSize)
{
    // Starts with the whole image as region. current_ is already 0, so the base iterator is on the
    // first row even before start.
    setFullRegion();
}

// The full image width in bytes, even when the region is narrower, so a buffer of this size holds
// a gray row of whichever region is set.
int DoqRowIterator::bytesPerRow() { return columns_; }

// Stops one past the region: with endRow_ 9, current_ stays at 10 however often it is called. The
// result is true there too, so it cannot end a loop; getRow then leaves the buffer as it was.
bool DoqRowIterator::nextRow()
{
    if (current_ <= endRow_)
        ++current_;
    return true;
}

// Needed after the region's start changes, since setRegionStart does not move current_.
void DoqRowIterator::start() { current_ = startRow_; }

void DoqRowIterator::setFullRegion()
{
    startRow_ = 0;
    startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void DoqRowIterator::setRegionStart(int row, int column)
{
    // Out-of-range values are pulled into the image: with 100 rows, 250 becomes 99 and -5 becomes
    // 0. The inner max keeps the upper bound from dropping below 0, which std::clamp does not
    // allow. Start and end are not checked against each other, so a start past the end gives an
    // empty region.
    startRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    startColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void DoqRowIterator::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

void DoqRowIterator::setRegionEnd(int row, int column)
{
    endRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    endColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void DoqRowIterator::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

// Reads unexpanded file bytes, with no check of current_ against the region; the getRow methods do
// that first. A failure part way can leave out partly filled.
void DoqRowIterator::readRegionRow(unsigned char* out, std::size_t bytes)
{
    // The row stride covers the full image width, not the region. With 1000 RGB columns, data at
    // 1600, row 2 and start column 10, the read begins at 1600 + 6000 + 30 = 7630.
    const std::uint64_t stride = std::uint64_t(columns_) * std::uint64_t(samples_);
    const std::uint64_t at =
        dataOffset_ + stride * std::uint64_t(current_) + std::uint64_t(startColumn_) * std::uint64_t(samples_);
    // The order matters: once at is known to be within the file, fileSize_ - at cannot wrap below
    // zero, and comparing bytes with the difference avoids an overflowing sum. The last test
    // covers the cast to a signed offset.
    if (at > fileSize_ || bytes > fileSize_ - at || at > std::uint64_t(LLONG_MAX))
        corruptFile();
    if (stream_->seek64(static_cast<long long>(at), Imgo::SeekableDataStreamInterface::FromStart) !=
        static_cast<long long>(at))
        corruptFile();
    // The stream reads at most INT_MAX bytes at a time.
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so it repeats until the row is complete; no
    // progress means the file ended early.
    while (done < bytes) {
        const int want = int(std::min<std::size_t>(bytes - done, std::size_t(INT_MAX)));
        int got = 0;
        stream_->read(want, out + done, got);
        if (got <= 0)
            corruptFile();
        done += std::size_t(got);
    }
}

// ---- DoqRowIteratorGray

DoqRowIteratorGray::DoqRowIteratorGray(Imgo::SeekableDataStreamInterface* stream, int rows, int columns,
                                       std::uint64_t dataOffset, std::uint64_t fileSize)
    : DoqRowIterator(stream, rows, columns, dataOffset, fileSize, 1)
{
}

void DoqRowIteratorGray::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    // Returns silently with the buffer untouched, so a row outside the region is not an error,
    // while a file too short for the row throws.
    if (out == nullptr || row.numBytes() <= 0 || numColumns() <= 0 || current_ < startRow_ || current_ > endRow_)
        return;
    readRegionRow(out, std::min(regionBytes(), std::size_t(row.numBytes())));
}

// ---- DoqRowIteratorRgbPixelInterleaved

DoqRowIteratorRgbPixelInterleaved::DoqRowIteratorRgbPixelInterleaved(Imgo::SeekableDataStreamInterface* stream,
                                                                     int rows, int columns,
                                                                     std::uint64_t dataOffset,
                                                                     std::uint64_t fileSize)
    : DoqRowIterator(stream, rows, columns, dataOffset, fileSize, 3)
{
}

// Opens the gate that getRow checks; before start, and again after finish, getRow writes nothing.
void DoqRowIteratorRgbPixelInterleaved::start()
{
    DoqRowIterator::start();
    started_ = true;
}

void DoqRowIteratorRgbPixelInterleaved::finish()
{
    started_ = false;
    // Swapping with an empty vector releases the memory, where clear would keep the capacity.
    std::vector<unsigned char>().swap(packed_);
}

void DoqRowIteratorRgbPixelInterleaved::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    if (!started_ || out == nullptr || row.numBytes() <= 0 || numColumns() <= 0 || current_ < startRow_ ||
        current_ > endRow_)
        return;
    // Only the pixels the caller's buffer holds; the scratch row follows the region,
    // which may have been widened since start.
    const std::size_t pixels = std::min(std::size_t(numColumns()), std::size_t(row.numBytes()) / 4);
    if (pixels == 0)
        return;
    // Counts file bytes, three per pixel against four in the output. A 10-byte buffer holds 2
    // pixels, so 6 bytes are read and 8 written.
    const std::size_t bytes = pixels * 3;
    // The scratch row only grows, and keeps its size until finish, so later rows of the same width
    // need no allocation.
    if (packed_.size() < bytes) {
        // Checked against the file before the scratch row grows.
        const std::uint64_t at = dataOffset_ + std::uint64_t(columns_) * 3 * std::uint64_t(current_) +
                                 std::uint64_t(startColumn_) * 3;
        // The same test as in readRegionRow, made early so that a header claiming a huge width
        // fails as corrupt before memory is reserved for a row the file does not hold.
        if (at > fileSize_ || bytes > fileSize_ - at)
            corruptFile();
        packed_.resize(bytes);
    }
    readRegionRow(packed_.data(), bytes);
    Imgo::Blit::expandRgbToRgba(packed_.data(), out, pixels);
}
