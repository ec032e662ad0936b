// RlcFormatCodec: what the RLC codec answers about itself, recognition by the run
// test, and the factories of its read files.
#include "codecs/rlc/rlc_codec.h"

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

enum RlcTextIds : unsigned int {
    kFormatName = 12100,
    kDescription = 12101,
    kCopyright = 12102,
    kExtension = 12103,
};

// Looked up by property id minus one, so the order of entries is the mapping: id 1 gives 12108 and
// id 2 gives 12106. The eight entries match the 1 to 8 range used by getRlcPropertyName and
// isSupportedProperty; change all three together.
constexpr unsigned int kPropertyNames[] = {12108, 12106, 12110, 12112, 12114, 12116, 12118, 12120};

// Reads a big-endian word: bytes 0x01 0x2C give 300. When the stream ends early it returns false
// and leaves value as it was.
bool readU16(Imgo::SeekableDataStreamInterface& stream, unsigned& value)
{
    unsigned char b[2];
    int done = 0;
    // A read may deliver one byte only, so the loop asks for the rest until both are in.
    while (done < 2) {
        int got = 0;
        stream.read(2 - done, b + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    value = unsigned(b[0] << 8 | b[1]);
    return true;
}

}  // namespace

namespace rlc {

// Expects the stream at its start, because it reads strictly forward: row count, column count,
// then for each row a run count followed by that many start/end pairs. The position is not
// restored afterwards.
bool passesRunTest(Imgo::SeekableDataStreamInterface& stream, long long size, bool trailerFlag)
{
    unsigned word = 0;
    if (!readU16(stream, word))
        return false;
    // The signed cast turns words from 0x8000 up into negative numbers, so the test below rejects
    // them along with zero.
    const int rows = static_cast<std::int16_t>(word);
    // Even a blank row takes its two-byte run count, so 100 rows cannot fit in fewer than 200
    // bytes.
    if (rows < 1 || size < 2LL * rows)
        return false;
    if (!readU16(stream, word))
        return false;
    const int columns = static_cast<std::int16_t>(word);
    // The upper bound is on the whole stream size: with 99 columns and 10 rows, anything above
    // 2000 bytes is turned down.
    if (columns < 1 || size > (columns + 1LL) * rows * 2)
        return false;
    // Without a trailer every row is checked. With one, a leading part is enough: 80 rows are all
    // checked, 403 rows give 100, and 2000 rows give 500.
    int checked = rows;
    if (trailerFlag) {
        const int limit = rows < 404 ? 100 : rows / 4;
        checked = std::min(limit, rows);
    }
    // More runs than the row can hold would not fit the row iterator's run buffer.
    const unsigned maxRuns = unsigned(columns + 1) / 2;
    for (int r = 0; r < checked; ++r) {
        unsigned count = 0;
        // A count of zero is a blank row and passes, unless it is the only row checked, which
        // would leave nothing to judge by. For the upper limit, 5 columns allow 3 runs and 4
        // columns allow 2.
        if (!readU16(stream, count) || (count == 0 && checked == 1) || count > maxRuns)
            return false;
        unsigned previous = 0;
        for (unsigned k = 0; k < count; ++k) {
            unsigned a = 0, b = 0;
            // Positions may not go backwards within a row, but touching runs and a position equal
            // to columns are accepted. With 10 columns, 0-3 then 3-10 passes, while 0-5 then 4-8
            // fails.
            if (!readU16(stream, a) || a < previous || a > unsigned(columns))
                return false;
            if (!readU16(stream, b) || b < a || b > unsigned(columns))
                return false;
            previous = b;
        }
    }
    return true;
}

}  // namespace rlc

// Ids outside 1 to 8 return false and leave text untouched.
bool RlcFormatCodec::getRlcPropertyName(int id, StringBuffer& text)
{
    if (id < 1 || id > 8)
        return false;
    Imgo::loadCodecText(kPropertyNames[id - 1], text);
    return true;
}

void RlcFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kRlcFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability RlcFormatCodec::codecCapability() { return Reads; }
Imgo::ImageFormatCodec::FormatType RlcFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization RlcFormatCodec::getFormatOrganization() { return FileSet; }
Imgo::ImageFormatCodec::FormatFrameType RlcFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool RlcFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature0 || feature == HostFeature4;
}

// For ids other than Custom the name plays no part and only Correlation is supported. A Custom
// property is known by its name alone, which must match one of the eight loaded texts, so a null
// name is refused.
bool RlcFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* name) const
{
    if (id != Imgo::FormatCodecPropertyInterface::Custom)
        return id == Imgo::FormatCodecPropertyInterface::Correlation;
    if (name == nullptr)
        return false;
    for (int propertyId = 1; propertyId <= 8; ++propertyId) {
        StringBuffer text;
        if (getRlcPropertyName(propertyId, text) && ig4::sameName(*name, text))
            return true;
    }
    return false;
}

int RlcFormatCodec::getNumExtensions() const { return 1; }
// The index is ignored because there is just one extension to give.
void RlcFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void RlcFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void RlcFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void RlcFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

// The content decides, not the file name. DamagedFile is returned only when a trailer was found
// but the run test fails; a file that cannot be opened or read ends as NotThisFormat.
Imgo::ImageFormatCodec::FormatDecodability RlcFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() == 0 || file.string().isZero())
        return NotThisFormat;
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        const long long size = ig4::fileSize(stream);
        // Four bytes hold just the row and column counts, so a file needs more than that to
        // contain any row.
        if (size <= 4 || stream.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) != 0)
            return NotThisFormat;
        ig4::Trailer trailer;
        const bool trailerFlag = ig4::readTrailer(stream, ig4::RlcKind, trailer);
        // Looking for the trailer can move the stream, and passesRunTest reads from wherever it
        // stands, so it must be rewound here.
        if (stream.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) != 0)
            return NotThisFormat;
        const bool passed = rlc::passesRunTest(stream, size, trailerFlag);
        stream.close();
        return passed ? Decodable : trailerFlag ? DamagedFile : NotThisFormat;
    } catch (Imgo::IMGOException* e) {
        // These exceptions are thrown as pointers, so whoever stops one has to delete it.
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool RlcFormatCodec::isValidFileName(const Imgo::FileSpecifier& /*file*/) const { return false; }

bool RlcFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Turns std::bad_alloc into the exception type callers handle. Being noreturn, it lets the catch
// blocks below end without a return value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Shared by both file overloads of openImage; finder is null when the caller gave none. A null
// file gives null, not an exception.
Imgo::ReadImageFileInterface* openWithSideFiles(const RlcFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The unique_ptr owns the correlations until the read file takes them over, so they are
        // freed if creating that object fails.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new RlcReadFile(codec, *file, finder, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* RlcFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* RlcFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* RlcFormatCodec::writeImage() const { return nullptr; }

bool RlcFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "rlc");
}

// Needs a seekable stream; any other, or a null one, gives null. No side-file correlations are
// gathered on this path, since there is no file specifier to find them by.
Imgo::ReadImageFileInterface* RlcFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream);
    if (seekable == nullptr)
        return nullptr;
    try {
        return new RlcReadFile(this, seekable);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* RlcFormatCodec::writeImage(Imgo::DataStreamInterface* /*stream*/) const
{
    return nullptr;
}
