// JfifFormatCodec: what the JPEG codec answers about itself, recognition through the
// buffered file stream, and the factories of its read and write files.
#include "codecs/jfif/jfif_codec.h"

#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/property_texts.h"
#include "codec/side_file_correlations.h"
#include "codecs/jfif/jfif_private.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {

// Answers the toolkit's questions about the JPEG codec, judges from a file's content whether it
// can be decoded, and creates the read and write file objects. Small adapters join toolkit streams
// to the JPEG layer and turn exceptions into return values at that border. Toolkit exceptions are
// thrown as pointers to heap objects, so a handler that ends one must also delete it. The
// factories return null for a null file or stream and report a failed allocation as a toolkit
// exception instead of std::bad_alloc.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// The host's cap on decoding buffers, or 2 GiB without a session.
std::uint64_t decodeMemoryCap()
{
    const Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny();
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    return session != nullptr ? session->decodeBufferLimit() : std::uint64_t(2) << 30;
}

}  // namespace

void throwJfifCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

void throwJfifUnsupported(const std::string& what)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(what.c_str()),
                                         Imgo::FormatCodecException::UnsupportedDataModel);
}

// ---- layer adapters

long JfifStreamSource::read(unsigned char* buffer, long size) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the
    // program. Failure is reported as -1, which keeps it apart from 0, the answer when no bytes
    // were delivered.
    try {
        int got = 0;
        stream_->read(static_cast<int>(size), buffer, got);
        // A negative count from the stream becomes 0, so that it cannot be mistaken for the -1 of
        // a failed read.
        return got < 0 ? 0 : got;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return -1;
    } catch (...) {
        return -1;
    }
}

// Follows the same rule as the read adapter: no exception leaves, and false covers both a refused
// write and a thrown one.
bool JfifStreamSink::write(const unsigned char* data, std::size_t size) noexcept
{
    try {
        return stream_->write(static_cast<int>(size), data);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    } catch (...) {
        return false;
    }
}

// The decoder is built on source_, so the source must be constructed before it and outlive it. A
// null owned pointer means the stream belongs to someone else, and the destructor then closes
// nothing.
JfifInput::JfifInput(std::unique_ptr<FormatStreamIo> owned, Imgo::DataStreamInterface* stream)
    : owned_(std::move(owned)), source_(stream), decoder_(std::make_unique<JfifDecoder>(source_, decodeMemoryCap()))
{
}

JfifInput::~JfifInput()
{
    // The decoder goes first, while the stream it reads through is still open.
    decoder_.reset();
    if (owned_) {
        try {
            owned_->close();
        } catch (Imgo::IMGOException* e) {
            // A failed close is dropped here, since an exception leaving a destructor would
            // terminate the program.
            delete e;
        }
    }
}

// ---- JfifFormatCodec

JfifFormatCodec::~JfifFormatCodec() = default;

void JfifFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kJfifFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability JfifFormatCodec::codecCapability() { return ReadsAndWrites; }

Imgo::ImageFormatCodec::FormatType JfifFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }

Imgo::ImageFormatCodec::FormatOrganization JfifFormatCodec::getFormatOrganization() { return SingleFile; }

Imgo::ImageFormatCodec::FormatFrameType JfifFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool JfifFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature1 || feature == DataStreams;
}

bool JfifFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                          StringBuffer* name) const
{
    switch (id) {
    case Imgo::FormatCodecPropertyInterface::Compression:
    case Imgo::FormatCodecPropertyInterface::Density:
    case Imgo::FormatCodecPropertyInterface::Correlation:
        return true;
    case Imgo::FormatCodecPropertyInterface::Custom:
        // Custom properties share one id and are told apart by name, so a null name can match none
        // of them.
        return name != nullptr && jfifNameIs(*name, JfifTextIds::CommentName);
    default:
        return false;
    }
}

int JfifFormatCodec::getNumExtensions() const { return 2; }

void JfifFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    // Index 0 selects the first text and every other value the second; no index is refused.
    Imgo::loadCodecText(index == 0 ? JfifTextIds::Extension : JfifTextIds::OtherExtension, text);
}

void JfifFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(JfifTextIds::FormatName, text); }

void JfifFormatCodec::getDescriptionText(StringBuffer& text) const
{
    Imgo::loadCodecText(JfifTextIds::Description, text);
}

void JfifFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(JfifTextIds::Copyright, text); }

Imgo::ImageFormatCodec::FormatDecodability JfifFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    // Streams and other kinds of specifier, and paths with under 2 bytes of text, are turned down
    // before any file is opened.
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        // The inner try separates two kinds of failure: a file that cannot be opened is simply not
        // this format, while an exception after the opening counts as damage.
        try {
            stream.openFile(file, false);
        } catch (Imgo::IMGOException* e) {
            delete e;
            return NotThisFormat;
        }
        JfifStreamSource source(&stream);
        const JfifRecognition answer = jfifRecognize(source);
        // Closing happens before the answer is translated, so a close that throws gives
        // DamagedFile even if recognition had found the file decodable.
        stream.close();
        switch (answer) {
        case JfifRecognition::Decodable: return Decodable;
        case JfifRecognition::NotDecodable: return RecognisedNotDecodable;
        case JfifRecognition::Damaged: return DamagedFile;
        default: return NotThisFormat;
        }
    } catch (Imgo::IMGOException* e) {
        delete e;
        return DamagedFile;
    } catch (const std::bad_alloc&) {
        return DamagedFile;
    }
}

bool JfifFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    // Both limits are exclusive: 65534 is the largest width or height accepted and 65535 is
    // refused.
    if (size.width <= 0 || size.height <= 0 || size.width >= 65535 || size.height >= 65535)
        return false;
    using DMA = Imgo::DataModelAttributes;
    const int used = model.bitsUsedPerPixel();
    // RGB must be stored in 32 bits per pixel, of which 24 or 32 are used; packed 24-bit RGB is
    // refused. Gray must be 8 bits with all 8 used, and every other model is rejected.
    if (model.dataModelType() == DMA::Rgb)
        return model.bitsPerPixel() == DMA::Bits32 && (used == 24 || used == 32);
    if (model.dataModelType() == DMA::Gray)
        return model.bitsPerPixel() == DMA::Bits8 && used == 8;
    return false;
}

namespace {

// The read file over the path with the side-file correlations found for it.
Imgo::ReadImageFileInterface* openWithSideFiles(const JfifFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The unique_ptr owns the correlations from the start, so they are freed if creating the
        // read file throws. The finder is null when the caller supplied none.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new JfifReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Does not return, which is why no return statement follows the handler. Only a failed
        // allocation is translated; toolkit exceptions pass through to the caller unchanged.
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* JfifFormatCodec::openImage(const FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* JfifFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

// The new object has no output yet; the caller names the path through setFileSpecifier. It keeps a
// plain pointer to this codec, so the codec must outlive it.
Imgo::WriteImageFileInterface* JfifFormatCodec::writeImage() const
{
    try {
        return new JfifWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool JfifFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "jpg");
}

// When the id is not one of the two known ones, name is left as it was.
bool JfifFormatCodec::getJfifPropertyName(JfifPropertyIdentifier id, StringBuffer& name) const
{
    switch (id) {
    case JfifIds::Comment: Imgo::loadPropertyText(JfifTextIds::CommentName, name); return true;
    case JfifIds::ProgressiveOutput: Imgo::loadPropertyText(JfifTextIds::ProgressiveName, name); return true;
    default: return false;
    }
}

Imgo::ReadImageFileInterface* JfifFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        // No side-file correlations are looked up on this route, as a stream brings no path to
        // search beside.
        return new JfifReadFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* JfifFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        // The stream is fixed at construction here, where the overload without arguments leaves
        // the output to be chosen later.
        return new JfifWriteFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}
