// EXRFormatCodec: what the OpenEXR codec answers about itself, recognition through the
// library, the factories of its read files, and the frame properties.
#include "codecs/exr/exr_codec.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfThreading.h>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/exr/exr_header_check.h"
#include "codecs/exr/exr_read_file.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {
// Answers a host's questions about the codec, tells whether a file can be read, and builds the
// objects that read it. Recognition goes from cheap to costly: four signature bytes, then a walk
// of the header against the file's size, then a trial open by the library. Both openImage forms
// and cloneOpenImage end in openWithSideFiles, which pairs a new read file with its side-file
// correlations. The codec keeps no state between calls, so a successful isDecodableFile leaves
// nothing behind for openImage to reuse.
enum ExrTextIds : unsigned int {
    kExtension = 26100,
    kFormatName = 26102,
    kDescription = 26103,
    kCopyright = 26110,
    kChannelOrderName = 26111,
    kChannelOrderDescription = 26112,
};
}  // namespace

void EXRFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kEXRFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability EXRFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType EXRFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization EXRFormatCodec::getFormatOrganization()
{ return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType EXRFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool EXRFormatCodec::isFormatFeature(FormatFeature feature) const { return feature == HostFeature2; }

bool EXRFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* /*name*/) const
{
    // True for the correlation alone: channel order and the EXRProperty kinds get false here,
    // although the codec defines classes for them.
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int EXRFormatCodec::getNumExtensions() const { return 1; }
// The index is ignored because getNumExtensions gives 1: whatever number is passed, the same text
// is loaded.
void EXRFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void EXRFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void EXRFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void EXRFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability EXRFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    static constexpr unsigned char kMagic[4] = {0x76, 0x2F, 0x31, 0x01};
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        // got is tested before the bytes are: a file of 3 bytes is refused for its length, without
        // comparing the signature.
        unsigned char magic[4] = {};
        int got = 0;
        stream.read(4, magic, got);
        stream.close();
        if (got < 4 || !std::equal(magic, magic + 4, kMagic))
            return NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // The exception arrives as a pointer, so the handler owns it; without the delete, a file
        // refused this way would leak it.
        delete e;
        return NotThisFormat;
    }
    try {
        const std::string path = Imgo::toUtf8(file.string());
        // The overload with an error code reports a failure through error instead of throwing, and
        // the test below looks at error before size is used.
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // Headers the library would trust into huge allocations are not handed to it.
        if (error || !exr::headerFitsFile(path, exr::bufferCap(std::uint64_t(size))))
            return NotThisFormat;
        // The constructor is the test: it reads the header and throws a std::exception for one it
        // cannot accept, which becomes NotThisFormat below. The object is dropped on return.
        Imf::InputFile input(path.c_str(), Imf::globalThreadCount());
        return Decodable;
    } catch (const std::exception&) {
        return NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return NotThisFormat;
    }
}

bool EXRFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

Imgo::ReadImageFileInterface* openWithSideFiles(const EXRFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    return exr::guarded([&] {
        // Held by a unique_ptr until the read file takes over, so an exception in between frees
        // the correlations. finder is null when the call came through the one-argument openImage.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new EXRReadFile(codec, *file, std::move(correlations));
    });
}

}  // namespace

Imgo::ReadImageFileInterface* EXRFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* EXRFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::ReadImageFileInterface* EXRFormatCodec::cloneOpenImage(const Imgo::ReadImageFileInterface* open,
                                                             Imgo::FindFileInterface& finder) const
{
    // The cast gives null both for a null pointer and for another codec's read file, so neither is
    // dereferenced.
    const auto* read = dynamic_cast<const EXRReadFile*>(open);
    if (read == nullptr)
        return nullptr;
    // Only the specifier is taken from the open object: the file is opened anew, with the finder
    // given here.
    const FileSpecifier file = read->fileSpecifier();
    return openWithSideFiles(this, &file, &finder);
}

Imgo::WriteImageFileInterface* EXRFormatCodec::writeImage() const { return nullptr; }

bool EXRFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "exr");
}

// ---- properties

EXRProperty::~EXRProperty() = default;

ExrChannelOrderProperty::ExrChannelOrderProperty() : FormatCodecChannelOrderProperty(Rgb, Rgb)
{
    loadTexts(kChannelOrderName, kChannelOrderDescription);
}

// Goes through the copy constructor, so the default constructor's loadTexts call is not repeated
// for a clone.
ExrChannelOrderProperty* ExrChannelOrderProperty::clone() const { return new ExrChannelOrderProperty(*this); }
