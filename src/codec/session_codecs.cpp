// The session's codec registry (registration by API version, growing by ten), the
// lookup of the codec that reads a file and the deletion of the finder it owns: the
// parts of the session that need the codec classes.
#include <unistd.h>

#include <cwctype>
#include <string>
#include <vector>

#include "codec/find_file_interface.h"
#include "codec/format_codec_api_version.h"
#include "codec/format_stream_io.h"
#include "codec/image_format_codec.h"
#include "runtime/exceptions.h"
#include "runtime/file_reference.h"
#include "runtime/file_specifier.h"
#include "runtime/locks.h"
#include "runtime/session.h"
#include "runtime/session_services.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

namespace Imgo {

namespace {

using Decodability = ImageFormatCodec::FormatDecodability;

// The extension of a path, lower-cased and as single-byte (multibyte) text.
std::string lowerCaseExtension(const FileSpecifier& file)
{
    const std::u16string path = toUtf16(file.string());
    WideChar extension[kSplitPathPartSize] = {};
    splitFilePath(path.c_str(), nullptr, nullptr, nullptr, extension);
    std::u16string lowered;
    for (const WideChar* c = extension; *c != 0; ++c) {
        WideChar unit = *c;
        if (unit >= u'A' && unit <= u'Z')
            unit = WideChar(unit - u'A' + u'a');
        else if (unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF))
            unit = WideChar(std::towlower(wint_t(unit)));
        lowered.push_back(unit);
    }
    StringBuffer wide = makeStringBuffer(lowered);
    StringBuffer narrow;
    StringBuffer::convertString(wide, narrow, StringBuffer::Ascii);
    return toUtf8(narrow);
}

// Asks a codec; an IMGOException* it throws is deleted and the codec skipped.
bool ask(const ImageFormatCodec* codec, const FileSpecifier& file, FindFileInterface* finder, Decodability& answer)
{
    try {
        answer = const_cast<ImageFormatCodec*>(codec)->isDecodableFile(file, finder);
        return true;
    } catch (IMGOException* e) {
        delete e;
        return false;
    }
}

bool formatTypeIs(const ImageFormatCodec* codec, ImageFormatCodec::FormatType type)
{
    try {
        return const_cast<ImageFormatCodec*>(codec)->getFormatDecodabilityType() == type;
    } catch (IMGOException* e) {
        delete e;
        return false;
    }
}

}  // namespace

void deleteFindFileInterface(FindFileInterface* finder)
{
    delete finder;
}

bool IMGOSession::isCompatibleCodecApi(const FormatCodecApiVersionInterface* version)
{
    return version != nullptr && version->majorVersion() == int(kCodecApiMajorVersion);
}

bool IMGOSession::registerFormatCodec(const ImageFormatCodec* codec)
{
    if (codec == nullptr)
        return false;
    unsigned int major = 0;
    unsigned int minor = 0;
    codec->getApiVersionInfo(major, minor);
    if (major != kCodecApiMajorVersion)
        return false;
    MutexLockGuard guard(sessionLock_);
    if (numCodecs_ == codecCapacity_) {
        auto** grown = new const ImageFormatCodec*[std::size_t(codecCapacity_ + 10)];
        for (int i = 0; i < numCodecs_; ++i)
            grown[i] = codecs_[i];
        delete[] codecs_;
        codecs_ = grown;
        codecCapacity_ += 10;
    }
    codecs_[numCodecs_++] = codec;
    return true;
}

int IMGOSession::numFormatCodecs()
{
    MutexLockGuard guard(sessionLock_);
    return numCodecs_;
}

int IMGOSession::formatCodecCapacity()
{
    MutexLockGuard guard(sessionLock_);
    return codecCapacity_;
}

const ImageFormatCodec* IMGOSession::formatCodec(int index)
{
    MutexLockGuard guard(sessionLock_);
    if (index < 0 || index >= numCodecs_)
        return nullptr;
    return codecs_[index];
}

bool IMGOSession::isReadableFile(const FileSpecifier& file)
{
    return Imgo::isReadableFile(file);
}

bool IMGOSession::extractFileReference(const FileSpecifier& reference, int component, FileSpecifier& file,
                                       int& frame)
{
    return Imgo::extractFileReference(reference, component, file, frame);
}

int IMGOSession::numComponentsInReference(const FileSpecifier& reference)
{
    // Unlike the exported form, a specifier that is no reference counts no component here.
    if (reference.type() != FileSpecifier::FileReference)
        return 0;
    return Imgo::numComponentsInReference(reference);
}

Decodability IMGOSession::findFormatCodec(const FileSpecifier& file, const ImageFormatCodec*& found)
{
    std::vector<const ImageFormatCodec*> codecs;
    FindFileInterface* finder = nullptr;
    {
        MutexLockGuard guard(sessionLock_);
        codecs.assign(codecs_, codecs_ + numCodecs_);
        finder = finder_;
    }
    if (file.type() != FileSpecifier::FilePath || codecs.empty())
        return ImageFormatCodec::NotThisFormat;
    const std::string extension = lowerCaseExtension(file);
    Decodability answer = ImageFormatCodec::NotThisFormat;

    // Extension pass: the first matching codec that answers ends it.
    for (const ImageFormatCodec* codec : codecs) {
        bool matches = false;
        try {
            matches = codec->isExtensionMatch(extension.c_str());
        } catch (IMGOException* e) {
            delete e;
            continue;
        }
        if (!matches || !ask(codec, file, finder, answer))
            continue;
        if (answer != ImageFormatCodec::NotThisFormat) {
            found = codec;
            return answer;
        }
        break;
    }
    // Content pass over the codecs that recognise their files by content.
    for (const ImageFormatCodec* codec : codecs) {
        if (!formatTypeIs(codec, ImageFormatCodec::RecognisedByContent) || !ask(codec, file, finder, answer))
            continue;
        if (answer != ImageFormatCodec::NotThisFormat) {
            found = codec;
            return answer;
        }
    }
    // Codecs without a reliable signature: first one that can decode, then one that
    // at least recognises the file.
    for (const Decodability wanted : {ImageFormatCodec::Decodable, ImageFormatCodec::RecognisedNotDecodable}) {
        for (const ImageFormatCodec* codec : codecs) {
            if (!formatTypeIs(codec, ImageFormatCodec::WeakRecognition) || !ask(codec, file, finder, answer))
                continue;
            if (answer == wanted) {
                found = codec;
                return answer;
            }
        }
    }
    return ImageFormatCodec::NotThisFormat;
}

}  // namespace Imgo
