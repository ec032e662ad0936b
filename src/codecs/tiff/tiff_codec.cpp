// TiffFormatCodec: what the TIFF codec answers about itself, recognition of TIFF files
// through the buffered file stream and libtiff, and the factories of its read files.
#include "codecs/tiff/tiff_codec.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/format_string.h"
#include "codecs/tiff/tiff_writer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {

// Guards the buffer that csvDirectory() returns. Both accessors of the path take this lock, and
// any new use of the buffer must take it too.
std::mutex& csvMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One buffer for the whole process, built on first use: a path set through one codec object is
// what every other codec object reads back.
StringBuffer& csvDirectory()
{
    static StringBuffer directory;
    return directory;
}

// Text ids indexed by the numeric TiffId, 0 to 16. A zero marks an id that is accepted but has no
// text, as for 0, 13 and 16; id 2 gives text 14133.
constexpr unsigned kPropertyNameIds[17] = {0,     14171, 14133, 14147, 14149, 14161, 14139, 14145, 14151,
                                           14153, 14155, 14157, 14159, 0,     14175, 14180, 0};

// Throws a pointer, so a handler must catch IMGOException* and delete it. Being noreturn, it lets
// the factories end their catch blocks without a return value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

}  // namespace

// Level 0 turns both LZW flags off, 1 allows reading only and 2 allows reading and writing. The
// write test is an exact match, so a level of 3 gives reading only.
TiffFormatCodec::TiffFormatCodec(int level) : lzwRead_(level >= 1), lzwWrite_(level == 2)
{
    tiffSilenceHandlers();
}

TiffFormatCodec::~TiffFormatCodec() = default;

void TiffFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kTiffFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability TiffFormatCodec::codecCapability()
{
    return ReadsAndWrites;
}

Imgo::ImageFormatCodec::FormatType TiffFormatCodec::getFormatDecodabilityType()
{
    return static_cast<FormatType>(0);
}

Imgo::ImageFormatCodec::FormatOrganization TiffFormatCodec::getFormatOrganization()
{
    return static_cast<FormatOrganization>(0);
}

Imgo::ImageFormatCodec::FormatFrameType TiffFormatCodec::getFormatFrameType()
{
    return static_cast<FormatFrameType>(0);
}

bool TiffFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return static_cast<int>(feature) < 7;
}

// Identifiers 2 to 6 are accepted without looking at the name. Identifier 0 is decided by the
// name, which must then be non-null, and every other identifier is refused even when a name is
// given.
bool TiffFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                          StringBuffer* name) const
{
    const int value = static_cast<int>(id);
    if (value >= 2 && value <= 6)
        return true;
    if (value != 0 || name == nullptr)
        return false;
    return namesTiffProperty(*this, *name);
}

int TiffFormatCodec::getNumExtensions() const
{
    return 2;
}

void TiffFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    Imgo::loadCodecText(index == 1 ? 14104 : 14103, text);
}

void TiffFormatCodec::getFormatName(StringBuffer& text) const
{
    Imgo::loadCodecText(14100, text);
}

void TiffFormatCodec::getDescriptionText(StringBuffer& text) const
{
    Imgo::loadCodecText(14101, text);
}

void TiffFormatCodec::getCopyrightText(StringBuffer& text) const
{
    Imgo::loadCodecText(14102, text);
}

// Runs the cheap tests first: a file path of at least two bytes, then the eight-byte header, and
// only then a walk through the directories with libtiff. The finder is not used.
Imgo::ImageFormatCodec::FormatDecodability TiffFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    unsigned char header[8] = {};
    int got = 0;
    {
        // The enclosing block ends the stream's life before decodability() opens the same file
        // again through libtiff.
        FormatStreamIo stream;
        try {
            stream.openFile(file, false);
            stream.read(8, header, got);
            stream.close();
        } catch (Imgo::IMGOException* e) {
            // The exception arrives as a pointer that this handler owns. A file that cannot be
            // opened or read is reported as another format, not as an error.
            delete e;
            return NotThisFormat;
        }
    }
    if (tiffHeaderKind(header, got) != TiffClassic)
        return NotThisFormat;
    try {
        return decodability(file);
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

// Counts frames over the directories in up to two passes. A directory that sets the other flag
// makes the answer NotThisFormat, whatever was counted; otherwise one frame is enough for
// Decodable, and none gives RecognisedNotDecodable.
Imgo::ImageFormatCodec::FormatDecodability TiffFormatCodec::decodability(const FileSpecifier& file) const
{
    TiffHandle tif = tiffOpenFile(Imgo::toFileName(file.string()), "r");
    if (!tif)
        return NotThisFormat;
    int frames = 0;
    bool other = false;
    tiffEachDirectory(tif.get(), [&](int) {
        const int k = tiffCurrentDirectoryFrames(tif.get(), true, lzwRead_, other);
        if (k > 0)
            frames += k;
        return !other;
    });
    // Runs only when the first pass counted nothing, so no frame is counted twice. Directories
    // giving 0 and 3 frames in the first pass skip this one and end as Decodable.
    if (!other && frames == 0) {
        tiffEachDirectory(tif.get(), [&](int) {
            // A fresh flag for each directory, merged with or, so that a later directory cannot
            // clear what an earlier one set.
            bool flag = false;
            const int k = tiffCurrentDirectoryFrames(tif.get(), false, lzwRead_, flag);
            other = other || flag;
            if (k > 0)
                frames += k;
            return true;
        });
    }
    if (other)
        return NotThisFormat;
    return frames >= 1 ? Decodable : RecognisedNotDecodable;
}

bool TiffFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    if (size.width < 1 || size.height < 1 || size.width > 2147483646 || size.height > 2147483646)
        return false;
    struct Row {
        int type, bits, dataType;
    };
    // Each row is one accepted combination of the enums' numeric values, and all three must match:
    // type 1 passes only with bits 3 and data type 3. Renumbering those enums would silently
    // change what is accepted.
    static constexpr Row rows[] = {{4, 0, 3},  {3, 1, 3},  {2, 1, 3},  {1, 3, 3},  {0, 2, 3},
                                   {0, 3, 6},  {0, 2, 4},  {0, 3, 4},  {10, 2, 3}, {10, 2, 4},
                                   {10, 2, 1}, {10, 2, 2}, {13, 3, 3}, {13, 3, 4}, {12, 3, 6},
                                   {7, 4, 3},  {8, 4, 5},  {9, 5, 6}};
    for (const Row& row : rows)
        if (row.type == int(model.dataModelType()) && row.bits == int(model.bitsPerPixel()) &&
            row.dataType == int(model.dataType()))
            return true;
    return false;
}

Imgo::ReadImageFileInterface* TiffFormatCodec::openImage(const FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    if (file == nullptr)
        return nullptr;
    try {
        // Only running out of memory is translated into the toolkit's exception; whatever else the
        // constructor throws reaches the caller unchanged.
        return new TiffReadFile(this, *file, &finder);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::ReadImageFileInterface* TiffFormatCodec::openImage(const FileSpecifier* file) const
{
    if (file == nullptr)
        return nullptr;
    try {
        return new TiffReadFile(this, *file);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* TiffFormatCodec::writeImage() const
{
    try {
        return new TiffWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool TiffFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "tif");
}

bool TiffFormatCodec::getTiffPropertyName(TiffId id, StringBuffer& name) const
{
    const int value = static_cast<int>(id);
    if (value < 0 || value > 16)
        return false;
    // An id without a text still returns true and leaves name as the caller passed it, so a caller
    // that compares the result should pass a fresh buffer.
    if (kPropertyNameIds[value] != 0)
        Imgo::loadCodecText(kPropertyNameIds[value], name);
    return true;
}

// Gives back the constructor's level for 0, 1 and 2.
int TiffFormatCodec::patentedEncodingEnabled() const
{
    return lzwWrite_ ? 2 : (lzwRead_ ? 1 : 0);
}

Imgo::ReadImageFileInterface* TiffFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        return new TiffReadFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* TiffFormatCodec::writeImage(Imgo::DataStreamInterface* /*stream*/) const
{
    // Writing to a stream is always refused with null, whatever the argument, so callers must test
    // the result.
    return nullptr;
}

void TiffFormatCodec::setPathToCsvFiles(const StringBuffer& directory)
{
    std::lock_guard<std::mutex> lock(csvMutex());
    csvDirectory() = directory;
}

void TiffFormatCodec::getPathToCsvFiles(StringBuffer& directory) const
{
    std::lock_guard<std::mutex> lock(csvMutex());
    // Assigned while the lock is held, so no reference to the shared buffer leaves this file.
    directory = csvDirectory();
}

void TiffFormatCodec::getPrivateTagName(unsigned short tag, StringBuffer& name) const
{
    char text[80];
    // Pads the tag to five digits, so 700 ends in 00700. The largest tag, 65535, also has five,
    // which makes at most 23 characters plus the terminator.
    std::snprintf(text, sizeof text, "$TIFF_Private_Tag#%05d", static_cast<int>(tag));
    name = Imgo::AsciiStringBuffer(text);
}
