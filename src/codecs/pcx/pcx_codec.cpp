// PcxFormatCodec: what the PCX codec answers about itself, recognition, and the
// factories of its read and write files.
#include "codecs/pcx/pcx_codec.h"

#include <memory>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {
// Ids handed to loadCodecText, one each for getExtensionText, getFormatName and
// getDescriptionText. They are numbers only; the words themselves are looked up at call time.
enum PcxTextIds : unsigned int {
    kExtension = 8100,
    kFormatName = 8101,
    kDescription = 8102,
};
}  // namespace

void PcxFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                         unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kPcxFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability PcxFormatCodec::codecCapability() { return ReadsAndWrites; }
Imgo::ImageFormatCodec::FormatType PcxFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization PcxFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType PcxFormatCodec::getFormatFrameType() { return IndependentFrames; }

// Two features are claimed; any other value, including one added to the enum later, answers false.
bool PcxFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature0 || feature == DataStreams;
}

// Only the id decides the answer. The name buffer is never filled, so a caller must not read it
// after a true answer.
bool PcxFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                           StringBuffer* /*name*/) const
{
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int PcxFormatCodec::getNumExtensions() const { return 1; }
// The index is ignored because getNumExtensions answers 1; any index gives the same text.
void PcxFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void PcxFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void PcxFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void PcxFormatCodec::getCopyrightText(StringBuffer& text) const
{
    text.set(1, reinterpret_cast<const unsigned char*>(""), StringBuffer::Ascii);
}

// Tells three cases apart. A file that cannot be opened or whose header does not fit is
// NotThisFormat, while a fitting header with another bit count is RecognisedNotDecodable. For
// example, version 5 with 2 bits is recognised but not decodable, and version 4 is refused
// whatever its bits.
Imgo::ImageFormatCodec::FormatDecodability PcxFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                             Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    FormatStreamIo stream;
    try {
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        pcx::Header header;
        const bool read = pcx::readHeader(&stream, header);
        // Closed before any check, so every return below leaves the stream closed. The header is a
        // local object and is still readable afterwards.
        stream.close();
        const int v = header.version();
        // The read result is tested first: after a failed read the values taken from the header, v
        // included, play no part in the answer.
        if (!read || header.manufacturer() != 10 || (v != 0 && v != 2 && v != 3 && v != 5))
            return NotThisFormat;
        const int bits = header.bits();
        return bits == 1 || bits == 4 || bits == 8 || bits == 24 ? Decodable : RecognisedNotDecodable;
    } catch (Imgo::IMGOException* e) {
        // Exceptions of this library are thrown as pointers, so whoever catches one must delete
        // it. Here a failure to open or read simply means the file is not recognised.
        delete e;
        return NotThisFormat;
    }
}

bool PcxFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    using DMA = Imgo::DataModelAttributes;
    // Both sides must lie in 1 to 65536. PCX stores inclusive 16-bit edges, so the largest span is
    // 65535 - 0 + 1 = 65536.
    if (size.width < 1 || size.width > 65536 || size.height < 1 || size.height > 65536)
        return false;
    const auto type = model.dataModelType();
    // Palette and gray need all 8 bits of the byte in use, so gray with 4 used bits in 8 is
    // refused. Bitonal needs exactly 1 bit, and every other model, true colour included, ends as
    // false.
    if (type == DMA::Palette || type == DMA::Gray)
        return model.bitsPerPixel() == DMA::Bits8 && model.bitsUsedPerPixel() == 8;
    return type == DMA::Bitonal && model.bitsPerPixel() == DMA::Bits1 && model.bitsUsedPerPixel() == 1;
}

namespace {

// Being noreturn, it lets the catch blocks below end without a return value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Shared by both file overloads of openImage; finder is null when the caller gave none. Only
// bad_alloc is turned into an IMGOException, and other exceptions pass through unchanged.
Imgo::ReadImageFileInterface* openWithSideFiles(const PcxFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // Held in a unique_ptr so that the set is freed if creating the read file throws.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new PcxReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* PcxFormatCodec::openImage(const FileSpecifier* file,
                                                          Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* PcxFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* PcxFormatCodec::writeImage() const
{
    try {
        return new PcxWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool PcxFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "pcx");
}

Imgo::ReadImageFileInterface* PcxFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    // The cast gives null both for a null stream and for one that cannot seek, so the single test
    // below covers both.
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    if (seekable == nullptr)
        return nullptr;
    try {
        return new PcxReadFile(this, seekable);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// Any stream: the writer needs no seeks (it writes in order).
Imgo::WriteImageFileInterface* PcxFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    // As in the other factories, running out of memory reaches the caller as an IMGOException
    // pointer and not as bad_alloc.
    try {
        return new PcxWriteFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}
