// GifFormatCodec: what the GIF codec answers about itself, recognition, and the
// factories of its read files (paths and the caller's seekable streams).
#include "codecs/gif/gif_codec.h"

#include <cstring>
#include <memory>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {
// Answers the host's questions about the GIF codec, recognises files by their six-byte signature
// and creates the read files. Both path-based openImage() calls go through openWithSideFiles(),
// which collects the correlations from side files and hands them to a GifReadFile; the
// stream-based call has no path and skips that step. The descriptive texts are loaded by the
// identifiers below. Errors leave as Imgo::IMGOException pointers, and the writing queries answer
// false or null.
enum GifTextIds : unsigned int {
    kFormatName = 5100,
    kDescription = 5101,
    kCopyright = 5102,
    kExtension = 5103,
};

// Marked noreturn so that the functions calling it from a catch block need no return value after
// it. The exception is thrown as a pointer, which whoever catches it has to delete.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

Imgo::ReadImageFileInterface* openWithSideFiles(const GifFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    // A null path yields a null read file, not an exception.
    if (file == nullptr)
        return nullptr;
    try {
        // The set is held by a unique_ptr until the read file takes it over, so it is released if
        // creating the read file fails. finder is null when the caller used the overload without
        // one.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new GifReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Only a failed allocation is translated; an Imgo::IMGOException from opening the file
        // passes through unchanged.
        throwAllocationFailed();
    }
}

}  // namespace

void GifFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kGifFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability GifFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType GifFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization GifFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType GifFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool GifFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature0 || feature == DataStreams;
}

bool GifFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* /*name*/) const
{
    // Correlation is the one property reported, whatever name is asked for.
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int GifFormatCodec::getNumExtensions() const { return 1; }
// The index is ignored because getNumExtensions() reports a single extension.
void GifFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void GifFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void GifFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void GifFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

// Decides by content alone, with its own short-lived stream; the file's extension and the finder
// play no part.
Imgo::ImageFormatCodec::FormatDecodability GifFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // Anything that is not a path, or whose string is shorter than two bytes, is turned down
    // before a stream is opened.
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        unsigned char signature[6];
        int done = 0;
        // A read may deliver fewer bytes than requested, so it is repeated for the remainder:
        // after 4 bytes the next call asks for 2 at offset 4. A count of zero or less ends the
        // loop.
        while (done < 6) {
            int got = 0;
            stream.read(6 - done, signature + done, got);
            if (got <= 0)
                break;
            done += got;
        }
        stream.close();
        // The length is tested first because a file under six bytes leaves part of signature
        // unset.
        if (done == 6 && (std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0))
            return Decodable;
        return NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // Recognition answers a question, so a file that fails to open or read is simply not this
        // format. The caught pointer is deleted here because nobody else will see it.
        delete e;
        return NotThisFormat;
    } catch (const std::exception&) {
        return NotThisFormat;
    }
}

bool GifFormatCodec::isValidFileName(const Imgo::FileSpecifier& /*file*/) const { return false; }

bool GifFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

Imgo::ReadImageFileInterface* GifFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* GifFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* GifFormatCodec::writeImage() const { return nullptr; }

bool GifFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "gif");
}

Imgo::ReadImageFileInterface* GifFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    // dynamic_cast returns null for a null stream as well, so that case raises the same exception
    // as a stream that cannot seek.
    if (seekable == nullptr)
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Bad File name. Cannot open file."));
    try {
        // The read file borrows the stream and gets no side-file correlations, since there is no
        // path to search from.
        return new GifReadFile(this, seekable);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}
