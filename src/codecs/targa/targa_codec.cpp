// TargaFormatCodec: what the Targa codec answers about itself, recognition, and the
// factories of its read and write files.
#include "codecs/targa/targa_codec.h"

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
// Answers a host's questions about the Targa codec and creates its read and write file objects.
// Recognition opens the file briefly, takes the header and, where possible, the footer, and leaves
// the verdict to targa::recognize; the opening methods here do not repeat that test. The factories
// return null for a missing or unsuitable argument and turn std::bad_alloc into an IMGOException
// pointer, the form of exception used throughout the library. No state is kept between calls in
// these methods.
enum TargaTextIds : unsigned int {
    kFormatName = 13100,
    kDescription = 13101,
    kCopyright = 13102,
    kExtension = 13103,
};
}  // namespace

void TargaFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                         unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kTargaFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability TargaFormatCodec::codecCapability() { return ReadsAndWrites; }
// A Targa header has no signature, and the footer that carries one is optional, so a match rests
// largely on plausible header values.
Imgo::ImageFormatCodec::FormatType TargaFormatCodec::getFormatDecodabilityType() { return WeakRecognition; }
Imgo::ImageFormatCodec::FormatOrganization TargaFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType TargaFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool TargaFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature0 || feature == DataStreams;
}

bool TargaFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                           StringBuffer* /*name*/) const
{
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int TargaFormatCodec::getNumExtensions() const { return 1; }
// There is a single extension, so the index makes no difference.
void TargaFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void TargaFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void TargaFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void TargaFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability TargaFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                             Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    FormatStreamIo stream;
    try {
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        unsigned char header[targa::kHeaderSize];
        unsigned char footer[targa::kFooterSize];
        int got = 0;
        stream.read(targa::kHeaderSize, header, got);
        // A file shorter than the header cannot be Targa. got is also used for the footer below,
        // so it has to be tested before that read.
        if (got != targa::kHeaderSize) {
            stream.close();
            return NotThisFormat;
        }
        // The footer is optional. If the file is too short to step back that far, or the read
        // comes up short, recognition goes on with the header alone and gets a null footer.
        bool haveFooter = stream.seek64(-targa::kFooterSize, Imgo::SeekableDataStreamInterface::FromEnd) >= 0;
        if (haveFooter) {
            stream.read(targa::kFooterSize, footer, got);
            haveFooter = got == targa::kFooterSize;
        }
        // Both buffers are local copies, so the file can be closed before they are judged.
        stream.close();
        switch (targa::recognize(header, haveFooter ? footer : nullptr)) {
        case 0: return Decodable;
        case 1: return RecognisedNotDecodable;
        default: return NotThisFormat;
        }
    } catch (Imgo::IMGOException* e) {
        // A file that is missing or cannot be read is reported as not being Targa; the host gets
        // no exception from recognition.
        delete e;
        return NotThisFormat;
    }
}

bool TargaFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    const auto type = model.dataModelType();
    const int bits = model.bitsUsedPerPixel();
    // Both sides must be 1 to 65534, one less than the format's 16-bit size fields could hold.
    // Depths such as 1 or 16 are refused whatever the data model.
    return size.width >= 1 && size.width <= 65534 && size.height >= 1 && size.height <= 65534 &&
           (type == Imgo::DataModelAttributes::Rgb || type == Imgo::DataModelAttributes::Palette ||
            type == Imgo::DataModelAttributes::Gray) &&
           (bits == 8 || bits == 24 || bits == 32);
}

namespace {

// Throws a heap object by pointer, which the catcher deletes. Being marked noreturn, it lets the
// factories end in a catch block without a return value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Shared by both ways of opening a file by name; they differ only in whether a finder is available
// for the side files, and it is null when there is none.
Imgo::ReadImageFileInterface* openWithSideFiles(const TargaFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The smart pointer holds the side-file iterator until the read file takes it over, so it
        // is released if that allocation fails.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new TargaReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* TargaFormatCodec::openImage(const FileSpecifier* file,
                                                          Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* TargaFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* TargaFormatCodec::writeImage() const
{
    try {
        return new TargaWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool TargaFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "tga");
}

Imgo::ReadImageFileInterface* TargaFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    // The reader needs a stream that can seek. The cast gives null both for a stream that cannot
    // and for a null argument, so one test covers both.
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    if (seekable == nullptr)
        return nullptr;
    try {
        return new TargaReadFile(this, seekable);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// Any stream: the writer needs no seeks (rows go top-down when the stream cannot seek).
Imgo::WriteImageFileInterface* TargaFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        return new TargaWriteFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}
