// PngFormatCodec: what the PNG codec answers about itself, recognition of PNG files
// through the buffered file stream, and the factories of its read and write files.
#include "codecs/png/png_codec.h"

#include <cstring>
#include <memory>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/png/png_data_stream.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

PngFormatCodec::~PngFormatCodec() = default;

void PngFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kPngFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability PngFormatCodec::codecCapability()
{
    return ReadsAndWrites;
}

Imgo::ImageFormatCodec::FormatType PngFormatCodec::getFormatDecodabilityType()
{
    return RecognisedByContent;
}

Imgo::ImageFormatCodec::FormatOrganization PngFormatCodec::getFormatOrganization()
{
    return SingleFile;
}

Imgo::ImageFormatCodec::FormatFrameType PngFormatCodec::getFormatFrameType()
{
    return IndependentFrames;
}

bool PngFormatCodec::isFormatFeature(FormatFeature feature) const
{
    // Any feature other than these two is answered false, so a new capability has to be added here
    // before callers can see it.
    return feature == HostFeature0 || feature == DataStreams;
}

bool PngFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* name) const
{
    return pngIsSupportedProperty(id, name);
}

int PngFormatCodec::getNumExtensions() const
{
    return 1;
}

// The index is ignored because getNumExtensions reports a single extension; a second one would
// need a choice made here.
void PngFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const
{
    Imgo::loadCodecText(PngTextIds::Extension, text);
}

void PngFormatCodec::getFormatName(StringBuffer& text) const
{
    Imgo::loadCodecText(PngTextIds::FormatName, text);
}

void PngFormatCodec::getDescriptionText(StringBuffer& text) const
{
    Imgo::loadCodecText(PngTextIds::Description, text);
}

void PngFormatCodec::getCopyrightText(StringBuffer& text) const
{
    const char* notice = pngCopyrightText();
    // strlen must not be given a null pointer, so a missing notice becomes an empty string.
    if (notice == nullptr)
        notice = "";
    // The length includes the terminating zero: a notice of 3 characters is set as 4 bytes, an
    // empty one as 1.
    text.set(static_cast<int>(std::strlen(notice) + 1), reinterpret_cast<const unsigned char*>(notice),
             StringBuffer::Ascii);
}

Imgo::ImageFormatCodec::FormatDecodability PngFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // Only path specifiers are probed. A path of fewer than 2 bytes has no room for a character
    // and a terminator, so it is turned down before any file is touched.
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    // The buffered stream opens regular files only, without blocking on FIFOs.
    FormatStreamIo stream;
    // A file that cannot be opened is answered as another format instead of raising an error.
    // Toolkit exceptions are thrown by pointer, so the handler has to delete the one it swallows.
    // Only the opening is covered; an exception from the recognition below reaches the caller.
    try {
        stream.openFile(file, false);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return NotThisFormat;
    }
    // The source keeps working through the local stream, so it is declared after it and destroyed
    // before it.
    PngDataStreamSource source(&stream);
    const PngDecodability answer = pngRecognize(source);
    stream.close();
    switch (answer) {
    case PngDecodable: return Decodable;
    case PngRecognisedNotDecodable: return RecognisedNotDecodable;
    case PngCorruptHeader: return DamagedFile;
    // Every answer without a case of its own counts as not being this format.
    default: return NotThisFormat;
    }
}

bool PngFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    // Only the model type and the dimensions decide; other attributes of the model, such as its
    // bits per pixel, are not consulted. Width goes before height here, unlike the rows-first
    // order of setDataSize.
    return pngIsEncodableImage(model.dataModelType(), size.width, size.height);
}

namespace {

// The read file over the path with the side-file correlations found for it.
Imgo::ReadImageFileInterface* openWithSideFiles(const PngFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // Holding the correlations in a unique_ptr frees them if creating the read file throws;
        // otherwise ownership moves into it. The finder is null when openImage was called without
        // one.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new PngReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Callers expect the toolkit's exception, so bad_alloc is translated. The function never
        // returns, which is why no return follows; other exceptions pass through unchanged.
        throwPngAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* PngFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* PngFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* PngFormatCodec::writeImage() const
{
    try {
        // No output path exists yet: the caller attaches one with setFileSpecifier before
        // writeFrame.
        return new PngWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwPngAllocationFailed();
    }
}

bool PngFormatCodec::isExtensionMatch(const char* extension) const
{
    return pngIsExtensionMatch(extension);
}

bool PngFormatCodec::isSupportedProperty(PngIdentifier id) const
{
    // Both ends are included, so identifiers must stay contiguous from 0 and kLast must move when
    // one is appended.
    return id >= 0 && id <= PngIds::kLast;
}

bool PngFormatCodec::getPngPropertyName(PngIdentifier id, StringBuffer& name) const
{
    return pngPropertyName(id, name);
}

Imgo::ReadImageFileInterface* PngFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        // Without a path there are no side files to look for, and newPassDecoder gives null, so
        // the rows can be read once only.
        return new PngReadFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwPngAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* PngFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        return new PngWriteFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwPngAllocationFailed();
    }
}

// Returns a heap object for the caller to throw by pointer; whoever catches it deletes it. The
// code is cast unchanged, so PngError codes must keep the numeric values of ExceptionType: an
// error with code 8 leaves as exception type 8.
Imgo::FormatCodecException* newPngCodecException(const PngError& error)
{
    return new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(error.message().c_str()),
                                          static_cast<Imgo::FormatCodecException::ExceptionType>(error.code()));
}
