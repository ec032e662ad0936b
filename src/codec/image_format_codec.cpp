// ImageFormatCodec: the bodies that every codec shares unless it says otherwise,
// and the helpers codecs use for their version record, extensions and texts.
#include "codec/image_format_codec.h"

#include "codec/format_stream_io.h"
#include "codec/read_image_file_frame.h"
#include "codec/resource_finder.h"
#include "runtime/file_specifier.h"

namespace Imgo {

void ImageFormatCodec::getApiVersionInfo(unsigned int& major, unsigned int& minor) const
{
    major = 7;
    minor = 0;
}

bool ImageFormatCodec::isValidFileName(const FileSpecifier& file) const
{
    return canCreateFile(file);
}

ReadImageFileInterface* ImageFormatCodec::cloneOpenImage(const ReadImageFileInterface* open,
                                                         FindFileInterface& finder) const
{
    if (open == nullptr)
        return nullptr;
    const FileSpecifier copy(open->fileSpecifier());
    return openImage(&copy, finder);
}

namespace {

// One decimal field of a version record, up to its comma or the end. Digits past
// what an unsigned int holds saturate rather than wrap.
unsigned int readField(const char*& p)
{
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= 0xFFFFFFFFull)
            value = value * 10 + unsigned(*p - '0');
        ++p;
    }
    while (*p != '\0' && *p != ',')
        ++p;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(value);
}

}  // namespace

void readCodecLibVersion(const char* record, unsigned int& codecMajor, unsigned int& codecMinor,
                         unsigned int& build1, unsigned int& build2, unsigned int& build3)
{
    unsigned int* const out[5] = {&codecMajor, &codecMinor, &build1, &build2, &build3};
    for (unsigned int* value : out)
        *value = 0;
    if (record == nullptr)
        return;
    const char* p = record;
    for (int commas = 0; commas < 3; ++p) {
        if (*p == '\0')
            return;
        if (*p == ',')
            ++commas;
    }
    for (int i = 0; i < 5; ++i) {
        *out[i] = readField(p);
        if (*p != ',')
            return;
        ++p;
    }
}

bool extensionBeginsWith(const char* extension, const char* letters)
{
    if (extension == nullptr || letters == nullptr)
        return false;
    if (*extension == '.')
        ++extension;
    // Stops at the first difference, so a short extension is never read past its end.
    for (; *letters != '\0'; ++letters, ++extension)
        if (*extension != *letters)
            return false;
    return true;
}

unsigned int extensionTextId(int index, const unsigned int* ids, int count)
{
    if (ids == nullptr || count <= 0)
        return 0;
    return index >= 0 && index < count ? ids[index] : ids[0];
}

bool loadCodecText(unsigned int id, StringBuffer& text)
{
    return ImgoResourceFinder::formatLoadString(id, text);
}

}  // namespace Imgo
