// HDRFormatCodec and its read file, frame and row iterator: recognition by the header,
// one frame of float RGB, the picture decoded at start and served row by row.
#include "codecs/hdr/hdr_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/codec_exceptions.h"
#include "codec/external_correlation.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/hdr/hdr_file.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// Recognises HDR files and turns their one picture into rows of four floats per pixel. The read
// file parses the header when it is constructed, and a header that fails to parse shows up later
// as a null frame. The frame answers queries from the header and fills in the side file
// correlations. No pixels are decoded until the row iterator's start, which opens a stream of its
// own, decodes every line into memory and closes the stream again. After that getRow copies the
// current row, nextRow moves on, and finish drops the picture.
enum HdrTextIds : unsigned int {
    kExtension = 29100,
    kSecondExtension = 29101,
    kFormatName = 29102,
    kDescription = 29103,
    kCopyright = 29104,
    kChannelOrderName = 29105,
    kChannelOrderDescription = 29106,
};

// Called where std::bad_alloc is caught, so callers of those methods see an Imgo exception
// instead. It is thrown as a heap pointer that the catcher must delete.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// The single error for whatever stops start from producing a complete picture, from an empty size
// to a bad scan line.
[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

}  // namespace

void HDRFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kHDRFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability HDRFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType HDRFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization HDRFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType HDRFormatCodec::getFormatFrameType() { return IndependentFrames; }
bool HDRFormatCodec::isFormatFeature(FormatFeature feature) const { return feature == HostFeature2; }

// The answer rests on the identifier alone and agrees with the frame's getProperty, which creates
// a property for ChannelOrder and nothing else.
bool HDRFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* /*name*/) const
{
    return id == FormatCodecPropertyInterface::ChannelOrder;
}

int HDRFormatCodec::getNumExtensions() const { return 2; }

// Valid indexes are 0 and 1, matching getNumExtensions; for another index text is left unchanged.
void HDRFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    if (index == 0)
        Imgo::loadCodecText(kExtension, text);
    else if (index == 1)
        Imgo::loadCodecText(kSecondExtension, text);
}

void HDRFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void HDRFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void HDRFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability HDRFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    try {
        // The signature decides whether the file is this format at all, and only then does the
        // full header parse decide whether it can be decoded. A file with the signature but an
        // unusable header is RecognisedNotDecodable. Running out of memory is answered as
        // NotThisFormat rather than thrown.
        if (!hdr::hasSignature(file))
            return NotThisFormat;
        hdr::HdrHeader header;
        return header.parse(file) ? Decodable : RecognisedNotDecodable;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool HDRFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    // Consistent with writeImage, which returns null: this codec only reads.
    return false;
}

namespace {

Imgo::ReadImageFileInterface* openWithSideFiles(const HDRFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    // A null file gives a null result, not an exception.
    if (file == nullptr)
        return nullptr;
    try {
        // The unique_ptr owns the correlations until the read file takes them over, so they are
        // freed if its allocation fails.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new HDRReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* HDRFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    // The header names no other file: the finder serves the side files only.
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* HDRFormatCodec::openImage(const FileSpecifier* file) const
{
    // Without a finder, the null pointer is passed on to the side file lookup.
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* HDRFormatCodec::writeImage() const { return nullptr; }

bool HDRFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "hdr");
}

// ---- HdrChannelOrderProperty

HdrChannelOrderProperty::HdrChannelOrderProperty() : FormatCodecChannelOrderProperty(Rgb, Rgb)
{
    loadTexts(kChannelOrderName, kChannelOrderDescription);
}

HdrChannelOrderProperty* HdrChannelOrderProperty::clone() const { return new HdrChannelOrderProperty(*this); }

// ---- HDRReadFile

HDRReadFile::HDRReadFile(const HDRFormatCodec* codec, const FileSpecifier& file,
                         std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations)), header_(std::make_unique<hdr::HdrHeader>())
{
    // The result is kept rather than thrown, so a file with a bad header still opens and can
    // report its name; openFrame then returns null.
    readable_ = header_->parse(file_);
}

HDRReadFile::~HDRReadFile() = default;

const Imgo::ImageFormatCodec* HDRReadFile::formatCodec() const { return codec_; }
const FileSpecifier& HDRReadFile::fileSpecifier() const { return file_; }
int HDRReadFile::numClosureSetFiles() { return 1; }
FileSpecifier HDRReadFile::getClosureSetFilename(int /*index*/) { return file_; }
int HDRReadFile::numFrames() { return 1; }

Imgo::ReadImageFileFrameInterface* HDRReadFile::openFrame(int index)
{
    if (index != 0 || !readable_)
        return nullptr;
    try {
        // The frame gets a raw pointer while the read file keeps ownership of the correlations, so
        // the read file must outlive its frames.
        return new HDRReadFileFrame(*header_, index, correlations_.get());
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- HDRReadFileFrame

HDRReadFileFrame::HDRReadFileFrame(const hdr::HdrHeader& header, int index,
                                   CorrelationPropertySetIterator* correlations)
    : header_(header), index_(index), correlations_(correlations), rows_(header.height), columns_(header.width)
{
    if (correlations_ != nullptr) {
        for (correlations_->start(); !correlations_->endOfList(); correlations_->step()) {
            // Only external correlations need filling in here. Properties of another type fail the
            // cast and are skipped, but they are closed like the rest.
            auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(correlations_->openProperty());
            if (external != nullptr) {
                // Image size, resolution and units are set on the correlation before
                // readCorrelation is called.
                external->setImageDimensions(rows_, columns_);
                external->setResolution(Imgo::Vector2d(1.0, 1.0));
                external->setResolutionUnits(static_cast<Imgo::FormatCodecCorrelation::Units>(0));
                external->readCorrelation();
            }
            correlations_->closeProperty();
        }
        // Back to the first property, so that the shared iterator is not left at its end.
        correlations_->start();
    }
}

bool HDRReadFileFrame::isAccessModeSupported(int mode) { return mode == SequentialRows; }
int HDRReadFileFrame::frameIndex() { return index_; }

void HDRReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType HDRReadFileFrame::dataModelType() { return DMA::Rgb32f; }
// A pixel takes four 32-bit floats, 128 bits, of which the three colours use 96. The row
// iterator's 16 bytes per pixel and the layout written by getRow must stay in step with these two
// values.
DMA::BitsPerPixel HDRReadFileFrame::bitsPerPixel() { return DMA::Bits128; }
int HDRReadFileFrame::bitsUsedPerPixel() { return 96; }
DMA::DataType HDRReadFileFrame::dataType() { return DMA::Float; }
DMA::BitFields HDRReadFileFrame::bitFields() { return DMA::BitFieldsNotApplicable; }
Imgo::Orientation HDRReadFileFrame::dataOrientation() { return static_cast<Imgo::Orientation>(0); }
int HDRReadFileFrame::numPaletteEntries() { return 0; }
void HDRReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}

Imgo::RowIteratorInterface* HDRReadFileFrame::newRowIterator()
{
    try {
        // Creating the iterator decodes nothing; damaged pixel data is first noticed in its start.
        return new HDRRowIterator(header_, index_);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool HDRReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }
// The channel order can be had only by its identifier: this set and the lookup by name both give
// null.
Imgo::FormatCodecPropertySetIterator* HDRReadFileFrame::newPropertySetIterator() { return nullptr; }
FormatCodecPropertyInterface* HDRReadFileFrame::getProperty(const StringBuffer& /*name*/) { return nullptr; }

FormatCodecPropertyInterface* HDRReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id != FormatCodecPropertyInterface::ChannelOrder)
        return nullptr;
    try {
        // Each call makes a new property, which the caller owns.
        return new HdrChannelOrderProperty;
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- HDRRowIterator

HDRRowIterator::HDRRowIterator(const hdr::HdrHeader& header, int index)
    : header_(header), bytesPerRow_(header.width * 16), index_(index)
{
}

// Sixteen bytes for each pixel, so a width of 100 gives 1600. This is also the smallest buffer
// getRow will fill.
int HDRRowIterator::bytesPerRow() { return bytesPerRow_; }
int HDRRowIterator::numRows() { return header_.height; }
int HDRRowIterator::numColumns() { return header_.width; }

void HDRRowIterator::start()
{
    // Drops the picture of an earlier start first, so two are not held at once. Clearing alone
    // would keep the vector's capacity, hence the request to shrink.
    image_.clear();
    image_.shrink_to_fit();
    currentRow_ = 0;
    const int width = header_.width;
    const int height = header_.height;
    if (width <= 0 || height <= 0)
        throwCorrupt();
    // A stream local to this call means that iterators do not disturb each other's position.
    FormatStreamIo stream(header_.file);
    if (!stream.open(Imgo::DataStreamInterface::Read))
        throwCorrupt();
    // Stays false if the seek below does not land exactly on the data offset, so that case ends in
    // the same error as a bad line.
    bool decoded = false;
    try {
        if (stream.seek64(header_.dataOffset, Imgo::SeekableDataStreamInterface::FromStart) == header_.dataOffset) {
            // Grown line by line: a truncated file costs no more memory than its lines.
            std::vector<unsigned char> line(std::size_t(width) * 4);
            hdr::ByteReader reader(stream);
            // Set before the loop because the loop condition tests it; the first line that cannot
            // be read turns it false and ends the decoding.
            decoded = true;
            for (int y = 0; y < height && decoded; ++y) {
                decoded = hdr::readScanLine(reader, width, line.data());
                if (decoded) {
                    // Room for three floats per pixel is added only once the line has been read.
                    image_.resize(image_.size() + std::size_t(width) * 3);
                    // The target is computed after the resize, since growing the vector may move
                    // its storage. With a width of 4, the third line grows it from 24 to 36 floats
                    // and is written from offset 24.
                    hdr::rgbeToFloat(line.data(), width, image_.data() + image_.size() - std::size_t(width) * 3);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory takes the same way out as bad data, so the stream is still closed
        // and the partial picture freed.
        decoded = false;
    }
    // Closed before the check below, which may leave by throwing.
    stream.close();
    if (!decoded) {
        // A partial picture is never kept: with image_ empty, getRow writes nothing.
        image_.clear();
        image_.shrink_to_fit();
        throwCorrupt();
    }
}

void HDRRowIterator::getRow(Imgo::DataBuffer& row)
{
    const int width = header_.width;
    // Without a decoded picture, with the position past the last row, or with a buffer shorter
    // than a full row, the destination is left untouched. Nothing is copied in part.
    if (image_.empty() || currentRow_ < 0 || currentRow_ >= header_.height || row.numBytes() < bytesPerRow_)
        return;
    const float* in = image_.data() + std::size_t(currentRow_) * std::size_t(width) * 3;
    float* out = reinterpret_cast<float*>(row.data());
    // The picture is stored with three floats per pixel but handed out with four, so the two
    // pointers advance at different rates.
    for (int x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        // The fourth float has no source in the picture and is a constant.
        out[3] = 1.0f;
    }
}

bool HDRRowIterator::nextRow()
{
    // Only the position moves, as the picture is already in memory. The result is true even past
    // the last row, so callers must count rows with numRows.
    ++currentRow_;
    return true;
}

void HDRRowIterator::finish()
{
    // Gives up the decoded picture; getRow does nothing from here until start decodes it again.
    image_.clear();
    image_.shrink_to_fit();
}
