// Ig4FormatCodec: what the IG4 codec answers about itself, recognition by the trailer,
// and the factory of its read file.
#include "codecs/ig4/ig4_codec.h"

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

// Answers the host's questions about the IG4 format from constants and loaded texts, recognises
// files, and creates their read objects. Recognition opens the file and accepts it when
// ig4::readTrailer finds the trailer; failures there become NotThisFormat instead of exceptions.
// Both openImage overloads meet in openWithSideFiles, which collects the side-file correlations
// and hands them to a new Ig4ReadFile. Opening does not repeat the recognition step, so a returned
// read file is no proof that the file is IG4.
enum Ig4TextIds : unsigned int {
    kFormatName = 6100,
    kDescription = 6101,
    kCopyright = 6102,
    kExtension = 6103,
};

// Names of the properties 1 to 7, by id.
constexpr unsigned int kPropertyNames[] = {6106, 6108, 6110, 6112, 6114, 6116, 6118};

}  // namespace

bool Ig4FormatCodec::getIg4PropertyName(int id, StringBuffer& text)
{
    if (id < 1 || id > 7)
        return false;
    // Ids start at 1 and the table at 0: id 3 takes entry 2, which is 6110. That number is also
    // kRectangleName in Ig4EditFamily, so the two lists have to change together.
    Imgo::loadCodecText(kPropertyNames[id - 1], text);
    return true;
}

void Ig4FormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kIg4FormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability Ig4FormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType Ig4FormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization Ig4FormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType Ig4FormatCodec::getFormatFrameType() { return IndependentFrames; }
bool Ig4FormatCodec::isFormatFeature(FormatFeature feature) const { return feature == HostFeature0; }

bool Ig4FormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* name) const
{
    // For any id but Custom the name is ignored, and Correlation is the one accepted.
    if (id != Imgo::FormatCodecPropertyInterface::Custom)
        return id == Imgo::FormatCodecPropertyInterface::Correlation;
    // Custom covers all the codec's own properties, so without a name there is nothing to tell
    // them apart.
    if (name == nullptr)
        return false;
    // Compares with the loaded names one by one; the bounds must match the ids that
    // getIg4PropertyName accepts.
    for (int propertyId = 1; propertyId <= 7; ++propertyId) {
        StringBuffer text;
        if (getIg4PropertyName(propertyId, text) && ig4::sameName(*name, text))
            return true;
    }
    return false;
}

int Ig4FormatCodec::getNumExtensions() const { return 1; }
// There is one extension, so the index makes no difference.
void Ig4FormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void Ig4FormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void Ig4FormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void Ig4FormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability Ig4FormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // Turned down before any stream is opened.
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() <= 1)
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        ig4::Trailer trailer;
        // Just the yes or no is used here; the trailer's contents are dropped.
        const bool found = ig4::readTrailer(stream, ig4::Ig4Kind, trailer);
        stream.close();
        return found ? Decodable : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // Thrown by pointer, so the handler has to delete it.
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same answer as a foreign file, so NotThisFormat does not
        // prove that the trailer is absent.
        return NotThisFormat;
    }
}

bool Ig4FormatCodec::isValidFileName(const Imgo::FileSpecifier& /*file*/) const { return false; }

bool Ig4FormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// A null finder stands for the overload without one. A null file gives a null result, which
// callers must check for.
Imgo::ReadImageFileInterface* openWithSideFiles(const Ig4FormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The smart pointer frees the correlations if creating the read file throws.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new Ig4ReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Callers of openImage then get a failed allocation as an IMGOException pointer, the form
        // the handler above catches, and not as std::bad_alloc.
        throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
    }
}

}  // namespace

Imgo::ReadImageFileInterface* Ig4FormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* Ig4FormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

// Null because the codec does not write; callers must test the result before using it.
Imgo::WriteImageFileInterface* Ig4FormatCodec::writeImage() const { return nullptr; }

bool Ig4FormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "ig4");
}
