// BmpFormatCodec: what the BMP codec answers about itself, recognition through the
// buffered file stream, the factories of its read and write files, and its properties.
#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/property_texts.h"
#include "codec/side_file_correlations.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;
using DMA = Imgo::DataModelAttributes;

namespace {

// The exception is thrown as a pointer, so whoever catches it owns it and must delete it, as
// isDecodableFile does. Because the function cannot return, make and openWithSideFiles may end in
// their catch blocks without a return value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Builds a T from the forwarded arguments and turns a std::bad_alloc, from the new itself or from
// T's constructor, into the toolkit's own exception. Other exceptions pass through unchanged. The
// caller owns the result, which is never null.
template <class T, class... Args>
T* make(Args&&... args)
{
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

// Thrown as a pointer like the allocation failure. The row iterators call it when a seek or read
// falls short and when a run-length row does not decode.
void throwBmpCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// ---- stream source

BmpStreamSource::BmpStreamSource(Imgo::SeekableDataStreamInterface* stream) : stream_(stream) {}

// Returns the number of bytes read, which is less than asked only when the stream stops giving
// data. Callers therefore compare the result with the requested count to detect a short file.
long BmpStreamSource::read(unsigned char* buffer, long bytes)
{
    long total = 0;
    while (total < bytes) {
        // The stream counts in int while this interface counts in long, so a larger request is
        // split into pieces of at most INT_MAX bytes.
        const long chunk = std::min<long>(bytes - total, INT_MAX);
        int got = 0;
        stream_->read(static_cast<int>(chunk), buffer + total, got);
        // A partial read is not the end: the loop goes on until a read yields nothing.
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

// Succeeds only when the stream reports landing exactly on the offset.
bool BmpStreamSource::seek(std::uint64_t offset)
{
    // The stream takes a signed position, so larger values are refused before the cast. This also
    // catches a negative row offset that BmpRowIteratorUC::getRow has cast to unsigned, since it
    // arrives here as a huge number.
    if (offset > std::uint64_t(LLONG_MAX))
        return false;
    return stream_->seek64(static_cast<long long>(offset), Imgo::SeekableDataStreamInterface::FromStart) ==
           static_cast<long long>(offset);
}

// Measures by seeking to the end, then puts the stream back where it was so that a read in
// progress can go on. When the current position could not be found out, nothing is restored.
std::int64_t BmpStreamSource::length()
{
    const long long here = stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromCurrent);
    const long long end = stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    if (here >= 0)
        stream_->seek64(here, Imgo::SeekableDataStreamInterface::FromStart);
    return end;
}

// ---- codec

void BmpFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kBmpFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability BmpFormatCodec::codecCapability()
{
    return ReadsAndWrites;
}

Imgo::ImageFormatCodec::FormatType BmpFormatCodec::getFormatDecodabilityType()
{
    return RecognisedByContent;
}

Imgo::ImageFormatCodec::FormatOrganization BmpFormatCodec::getFormatOrganization()
{
    return SingleFile;
}

Imgo::ImageFormatCodec::FormatFrameType BmpFormatCodec::getFormatFrameType()
{
    return IndependentFrames;
}

bool BmpFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature0 || feature == DataStreams;
}

// Read frames also hand out a channel order property, which is not counted here. The name argument
// is left untouched.
bool BmpFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* /*name*/) const
{
    return id == Imgo::FormatCodecPropertyInterface::Density ||
           id == Imgo::FormatCodecPropertyInterface::Correlation;
}

// Must agree with getExtensionText, which tells the indexes 0, 1 and 2 apart.
int BmpFormatCodec::getNumExtensions() const
{
    return 3;
}

// Index 1 gives the "dib" text and index 2 the "bmp" text. Index 0 and any value out of range fall
// back to the general extension text, so no index fails.
void BmpFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    const unsigned id = index == 1 ? BmpTextIds::ExtensionDib
                        : index == 2 ? BmpTextIds::ExtensionBmp
                                     : BmpTextIds::Extension;
    Imgo::loadCodecText(id, text);
}

void BmpFormatCodec::getFormatName(StringBuffer& text) const
{
    Imgo::loadCodecText(BmpTextIds::FormatName, text);
}

void BmpFormatCodec::getDescriptionText(StringBuffer& text) const
{
    Imgo::loadCodecText(BmpTextIds::Description, text);
}

void BmpFormatCodec::getCopyrightText(StringBuffer& text) const
{
    const unsigned char none[1] = {0};
    text.set(1, none, StringBuffer::Ascii);
}

// Judges the file by its headers through BmpFormat::readHeader and leaves nothing open after a
// normal return from it. A file that cannot be opened or read is answered as not this format
// instead of raising an error.
Imgo::ImageFormatCodec::FormatDecodability BmpFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        BmpStreamSource source(&stream);
        BmpFormat::Header header;
        const BmpFormat::Status status = BmpFormat::readHeader(source, header);
        stream.close();
        // Truncated is always reported as damaged here, yet BmpReadFile::openFrame still opens
        // such a file when only its rows are short.
        switch (status) {
        case BmpFormat::Decodable: return Decodable;
        case BmpFormat::NotDecodable: return RecognisedNotDecodable;
        case BmpFormat::Truncated: return DamagedFile;
        default: return NotThisFormat;
        }
    } catch (Imgo::IMGOException* e) {
        // The exception came as a pointer and ends here, so it has to be freed before the method
        // falls through to NotThisFormat.
        delete e;
    } catch (const std::bad_alloc&) {
    }
    return NotThisFormat;
}

// The model must describe pixels as they lie in memory, with the used bits giving the depth.
// Four-bit gray, for example, passes as 8 bits per pixel with 4 used, while 4 bits per pixel with
// 4 used is refused.
bool BmpFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    // Empty and negative sizes are refused, and so is INT_MAX itself: the largest accepted edge is
    // INT_MAX - 1.
    if (size.width <= 0 || size.height <= 0 || size.width >= INT_MAX || size.height >= INT_MAX)
        return false;
    const int used = model.bitsUsedPerPixel();
    switch (model.dataModelType()) {
    case DMA::Rgb: return model.bitsPerPixel() == DMA::Bits32 && (used == 24 || used == 32);
    // Palette shares the gray rule below. One used bit is accepted only for the bitonal model.
    case DMA::Palette:
    case DMA::Gray: return model.bitsPerPixel() == DMA::Bits8 && (used == 2 || used == 4 || used == 8);
    case DMA::Bitonal: return model.bitsPerPixel() == DMA::Bits1 && used == 1;
    default: return false;
    }
}

namespace {

// The read file over the path with the side-file correlations (world, ".res", ".tab")
// found for it.
Imgo::ReadImageFileInterface* openWithSideFiles(const BmpFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The image itself is not opened here, since BmpReadFile only stores the specifier. A path
        // that does not open therefore shows up later, in openFrame.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new BmpReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* BmpFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* BmpFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

// Without a stream argument BmpWriteFile gets a null stream, which marks it as writing to a path.
Imgo::WriteImageFileInterface* BmpFormatCodec::writeImage() const
{
    return make<BmpWriteFile>(this);
}

// Only a file opened from a path can be cloned; anything else gives null. The clone shares nothing
// with the open file, because its side files are looked up again through the finder.
Imgo::ReadImageFileInterface* BmpFormatCodec::cloneOpenImage(const Imgo::ReadImageFileInterface* open,
                                                             Imgo::FindFileInterface& finder) const
{
    if (open == nullptr || open->fileSpecifier().type() != FileSpecifier::FilePath)
        return nullptr;
    const FileSpecifier copy(open->fileSpecifier());
    return openImage(&copy, finder);
}

bool BmpFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "bmp") || Imgo::extensionBeginsWith(extension, "dib");
}

Imgo::ReadImageFileInterface* BmpFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    // The cast gives null both for a null stream and for one that cannot seek, so a single test
    // covers the two. The stream stays the caller's and must outlive the read file, its frames and
    // their row iterators.
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    if (seekable == nullptr)
        return nullptr;
    return make<BmpReadFile>(this, seekable);
}

Imgo::WriteImageFileInterface* BmpFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    // A null stream has to be stopped here, because BmpWriteFile would take it as a request to
    // write to a path.
    if (stream == nullptr)
        return nullptr;
    return make<BmpWriteFile>(this, stream);
}

// ---- properties

BmpDensityProperty::BmpDensityProperty() : BmpDensityProperty(0.0, 0.0) {}

BmpDensityProperty::BmpDensityProperty(double x, double y) : FormatCodecDensity(0.0, 0.0, PerCentimeter)
{
    setUsage(ReadWrite);
    // BmpReadFileFrame::getProperty compares a requested name with this same text id, so the two
    // must change together.
    loadTexts(BmpTextIds::Density, BmpTextIds::Density);
    setValues(x, y);
}

BmpDensityProperty* BmpDensityProperty::clone() const
{
    return new BmpDensityProperty(*this);
}

// Any other unit is refused before the base class is asked, so the values stay per centimetre. The
// read frame depends on this when it divides pixels per metre by 100.
bool BmpDensityProperty::setUnits(Units units)
{
    return units == PerCentimeter && FormatCodecDensity::setUnits(units);
}

int BmpDensityProperty::valueForm() const
{
    return 3;
}

BmpChannelOrderProperty::BmpChannelOrderProperty(ChannelOrder value) : FormatCodecChannelOrderProperty(Rgb, value)
{
    loadTexts(BmpTextIds::ChannelOrderName, BmpTextIds::ChannelOrderDescription);
}

BmpChannelOrderProperty* BmpChannelOrderProperty::clone() const
{
    return new BmpChannelOrderProperty(*this);
}
