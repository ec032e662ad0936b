// PictFormatCodec and its read file, frame and row iterator: recognition by the
// header's quick test and a full walk, and the frame over a parsed PictPicture.
#include "codecs/pict/pict_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/correlation.h"
#include "codec/external_correlation.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/pict/pict_picture.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {

// Recognises PICT files and serves their single image through the codec interfaces.
// isDecodableFile() runs a cheap header test before a full parse; openImage() only gathers
// side-file correlations, and the parse for reading happens in openFrame(). The frame owns the
// parsed picture and answers from it, while its row iterators borrow that picture. Correlations
// belong to the read file and are walked through one shared iterator, which the property methods
// rewind when done. Memory shortage while opening becomes the library's own heap-allocated
// exception.
enum PictTextIds : unsigned int {
    kFormatName = 10100,
    kDescription = 10101,
    kCopyright = 10102,
    kExtension = 10103,
    kSecondExtension = 10104,
};

// The header's test: size word, frame and version bytes after the 512-byte preamble.
bool passesQuickTest(FormatStreamIo& stream)
{
    // Files of 1024 bytes or less are refused, so the 512 bytes read below lie wholly inside the
    // file.
    const long long size = stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    if (size <= 1024 || stream.seek64(512, Imgo::SeekableDataStreamInterface::FromStart) != 512)
        return false;
    unsigned char b[512];
    int done = 0;
    while (done < 512) {
        int got = 0;
        stream.read(512 - done, b + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    const auto u16 = [&](int at) { return unsigned(b[at]) << 8 | b[at + 1]; };
    const unsigned pictureSize = u16(0);
    // The frame is stored as top, left, bottom, right at offsets 2, 4, 6 and 8; an empty or
    // inverted one fails.
    if (pictureSize > size || u16(2) >= u16(6) || u16(4) >= u16(8))
        return false;
    int at = 10;
    // Version 1: in a file of 1600 bytes the size word must be 1600 or 1088.
    if (b[at] == 0x11 && b[at + 1] == 0x01)
        // The size word counts the picture without the preamble; some writers count the
        // whole file.
        return pictureSize == size || pictureSize == size - 512;
    // Version 2 opcodes are two bytes wide, so a zero byte comes ahead of 0x11. The bound is
    // tested before b[at] here and in the return, so a block of zeros ends the scan at 512 without
    // a read past it.
    while (at < 512 && b[at] == 0)
        ++at;
    return at + 3 <= 512 && b[at] == 0x11 && b[at + 1] == 0x02 && b[at + 2] == 0xFF;
}

[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

Imgo::ReadImageFileInterface* openWithSideFiles(const PictFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The unique_ptr holds the set until the read file takes it over, so it is not leaked if
        // an allocation throws. The picture itself is not parsed yet.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new PictReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// The set's properties, every one copied.
class PictPropertySet final : public Imgo::FormatCodecPropertySetIterator {
public:
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

}  // namespace

// ---- PictFormatCodec

void PictFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kPictFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability PictFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType PictFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization PictFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType PictFormatCodec::getFormatFrameType() { return IndependentFrames; }
bool PictFormatCodec::isFormatFeature(FormatFeature feature) const { return feature == HostFeature0; }

bool PictFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                          StringBuffer* /*name*/) const
{
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int PictFormatCodec::getNumExtensions() const { return 2; }

void PictFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    // Index 0 gives the first extension and any other index the second; there is no range check.
    Imgo::loadCodecText(index == 0 ? kExtension : kSecondExtension, text);
}

void PictFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void PictFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void PictFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability PictFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        const bool passed = passesQuickTest(stream);
        // Closed first, because PictPicture opens the same file again through a stream of its own.
        stream.close();
        if (!passed)
            return NotThisFormat;
        // PictPicture takes in its own stream and format errors and reports them by valid(), so a
        // file that passed the quick test but fails there is recognised yet not decodable.
        const PictPicture picture(file);
        return picture.valid() ? Decodable : RecognisedNotDecodable;
    } catch (Imgo::IMGOException* e) {
        // Library exceptions are thrown by pointer, so the handler that ends one has to delete it.
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        return RecognisedNotDecodable;
    }
}

bool PictFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

Imgo::ReadImageFileInterface* PictFormatCodec::openImage(const FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* PictFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* PictFormatCodec::writeImage() const { return nullptr; }

bool PictFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "pct");
}

// ---- PictReadFile

PictReadFile::PictReadFile(const PictFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
}

// Defined here, where the types that the header only forward-declares are complete; unique_ptr
// needs that to delete its object.
PictReadFile::~PictReadFile() = default;

const Imgo::ImageFormatCodec* PictReadFile::formatCodec() const { return codec_; }
const FileSpecifier& PictReadFile::fileSpecifier() const { return file_; }
int PictReadFile::numClosureSetFiles() { return 1; }
FileSpecifier PictReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int PictReadFile::numFrames() { return 1; }

Imgo::ReadImageFileFrameInterface* PictReadFile::openFrame(int index)
{
    // Only index 0 exists. Each call parses the file anew, so two frames hold separate pictures
    // but share one correlation set.
    if (index != 0)
        return nullptr;
    try {
        return new PictReadFileFrame(std::make_unique<PictPicture>(file_), correlations_.get());
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- PictReadFileFrame

PictReadFileFrame::PictReadFileFrame(std::unique_ptr<PictPicture> picture,
                                     CorrelationPropertySetIterator* correlations)
    : picture_(std::move(picture)), correlations_(correlations)
{
    // Reading the correlations takes the picture's size, which is known only once the picture is
    // parsed. The parameter has been moved from by now, so the member is used.
    if (correlations_ != nullptr)
        readSideFileCorrelations(*correlations_, picture_->rows(), picture_->columns());
}

PictReadFileFrame::~PictReadFileFrame() = default;

bool PictReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int PictReadFileFrame::frameIndex() { return 1; }

void PictReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = picture_->rows();
    columns = picture_->columns();
}

// The depth is 8 or 24; the 24-bit case is delivered in 32-bit pixels whose fourth byte is 255.
DMA::DataModelType PictReadFileFrame::dataModelType() { return picture_->depth() == 8 ? DMA::Palette : DMA::Rgb; }
DMA::BitsPerPixel PictReadFileFrame::bitsPerPixel() { return picture_->depth() == 8 ? DMA::Bits8 : DMA::Bits32; }
int PictReadFileFrame::bitsUsedPerPixel() { return picture_->depth(); }
DMA::DataType PictReadFileFrame::dataType() { return DMA::UnsignedInteger; }
DMA::BitFields PictReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation PictReadFileFrame::dataOrientation() { return Imgo::RowsTopDown; }
int PictReadFileFrame::numPaletteEntries() { return picture_->paletteEntries(); }

void PictReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // A null buffer or a count outside 1 to paletteEntries() leaves rgb untouched. Otherwise 3
    // bytes per entry are written: 16 entries need 48.
    if (rgb != nullptr && count >= 1 && count <= picture_->paletteEntries())
        std::memcpy(rgb, picture_->palette().data(), std::size_t(count) * 3);
}

// Iterators share the frame's picture, so they must not outlive the frame, and the compositing
// done for one serves the others.
Imgo::RowIteratorInterface* PictReadFileFrame::newRowIterator() { return new PictRowIterator(picture_.get()); }
bool PictReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

Imgo::FormatCodecPropertySetIterator* PictReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<PictPropertySet>();
    if (correlations_ != nullptr) {
        // Each property can be closed right after append() because the set keeps copies. The
        // rewind afterwards leaves the shared iterator ready for the next walk. Without
        // correlations the caller still gets a set, an empty one.
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            set->append(correlations_->openProperty());
            correlations_->closeProperty();
        }
        correlations_->start();
    }
    return set.release();
}

namespace {

// A clone of the first valid correlation of the set that the name test accepts.
Imgo::FormatCodecPropertyInterface* firstValidCorrelation(CorrelationPropertySetIterator* set,
                                                          const StringBuffer* name)
{
    if (set == nullptr)
        return nullptr;
    Imgo::FormatCodecPropertyInterface* copy = nullptr;
    // On a match the property is still closed and the set stepped once more before the loop ends;
    // start() below undoes that. The clone is the caller's to keep, and null means no match.
    for (set->start(); !set->endOfList() && copy == nullptr; set->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        if (correlation != nullptr && correlation->isValid() && (name == nullptr || correlation->getName() == *name))
            copy = correlation->clone();
        set->closeProperty();
    }
    set->start();
    return copy;
}

}  // namespace

Imgo::FormatCodecPropertyInterface* PictReadFileFrame::getProperty(const StringBuffer& name)
{
    return firstValidCorrelation(correlations_, &name);
}

Imgo::FormatCodecPropertyInterface* PictReadFileFrame::getProperty(
    Imgo::FormatCodecPropertyInterface::PropertyIdentifier /*id*/)
{
    // Correlations are the only properties here, so the identifier is not consulted and the first
    // valid one is returned.
    return firstValidCorrelation(correlations_, nullptr);
}

// ---- PictRowIterator

PictRowIterator::PictRowIterator(PictPicture* picture) : picture_(picture) {}

int PictRowIterator::bytesPerRow() { return picture_->bytesPerRow(); }
int PictRowIterator::numRows() { return picture_->rows(); }
int PictRowIterator::numColumns() { return picture_->columns(); }
void PictRowIterator::start() { current_ = 0; }

void PictRowIterator::getRow(Imgo::DataBuffer& row)
{
    // Rows are picked by current_ alone, so calling this twice without nextRow() yields the same
    // row.
    picture_->getRow(current_, row.data(), row.numBytes());
}

bool PictRowIterator::nextRow()
{
    // True is returned even past the last row, so callers have to count to numRows(). A getRow()
    // beyond it writes nothing.
    ++current_;
    return true;
}

void PictRowIterator::finish() {}
