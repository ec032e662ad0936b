// CalsFormatCodec: what the CALS codec answers about itself, recognition by the header's
// records, and the factories of its read and write files.
#include "codecs/cals/cals_codec.h"

#include <cstring>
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

// Answers a host's questions about the CALS format and creates the objects that read and write it.
// Recognition opens a file, checks the opening identifier and the raster type in its 128-byte
// records, and reports the result as a decodability value without building a read file. The
// openImage and writeImage overloads do no parsing here: they construct a CalsReadFile or
// CalsWriteFile, passing this codec along, and turn std::bad_alloc into the toolkit's own
// exception. The codec keeps no state between calls. The numbers below are text resource ids,
// passed to loadCodecText for names, descriptions and extensions.
enum CalsTextIds : unsigned int {
    kFirstExtension = 1100,
    kFormatName = 1105,
    kDescription = 1116,
    kCopyright = 1117,
    kLastExtension = 1118,
};

// Throws a heap-allocated exception by pointer, so a handler must catch IMGOException* and delete
// it, as isDecodableFile does. Being noreturn lets the factories end in a call to it without
// returning a value.
[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

// Reads exactly 128 bytes; false on a short read.
bool readRecord(Imgo::DataStreamInterface& stream, unsigned char* record)
{
    // A stream may deliver a record in pieces, for example 100 bytes and then 28, so reading goes
    // on until all 128 are there.
    int done = 0;
    while (done < CalsHeader::kRecordBytes) {
        // Starting from 0 means a read that leaves the count untouched ends the loop as a failure
        // instead of repeating forever.
        int got = 0;
        stream.read(CalsHeader::kRecordBytes - done, record + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Compares only the keyword's own length, because a record has no terminator. The match is
// case-sensitive, and the keyword must not be longer than a record.
bool begins(const unsigned char* record, const char* keyword)
{
    return std::memcmp(record, keyword, std::strlen(keyword)) == 0;
}

Imgo::ImageFormatCodec::FormatDecodability recognise(FormatStreamIo& stream)
{
    using Codec = Imgo::ImageFormatCodec;
    unsigned char record[CalsHeader::kRecordBytes];
    // The identifier may be in the first or the second record: when the first is not srcdocid, the
    // next one read must be dstdocid.
    if (!readRecord(stream, record) || !begins(record, "srcdocid:")) {
        if (!readRecord(stream, record) || !begins(record, "dstdocid:"))
            return Codec::NotThisFormat;
    }
    // Seeking from the start makes the position independent of whether one or two records were
    // consumed above.
    if (stream.seek64(CalsHeader::kRecordBytes * CalsHeader::RType, Imgo::SeekableDataStreamInterface::FromStart) < 0 ||
        !readRecord(stream, record) || !begins(record, "rtype:"))
        return Codec::NotThisFormat;
    // The value begins after the six characters of "rtype:", leaving 122 bytes to parse. Type 1 is
    // decodable; another number still counts as CALS, but not as something this codec can decode.
    return CalsHeader::numberAt(record + 6, CalsHeader::kRecordBytes - 6) == 1 ? Codec::Decodable
                                                                             : Codec::RecognisedNotDecodable;
}

// Shared by both file overloads of openImage; finder is null when the caller supplied none.
Imgo::ReadImageFileInterface* openWithSideFiles(const CalsFormatCodec* codec, const FileSpecifier* file,
                                                Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        // The unique_ptr holds the correlations until the read file takes them over, so they are
        // released if allocating that object fails.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, finder));
        return new CalsReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

}  // namespace

void CalsFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kCalsFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability CalsFormatCodec::codecCapability() { return ReadsAndWrites; }
Imgo::ImageFormatCodec::FormatType CalsFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization CalsFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType CalsFormatCodec::getFormatFrameType() { return IndependentFrames; }

bool CalsFormatCodec::isFormatFeature(FormatFeature feature) const
{
    // DataStreams is claimed because openImage and writeImage also have overloads taking a stream;
    // the two must stay in step.
    return feature == HostFeature0 || feature == DataStreams;
}

bool CalsFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                          StringBuffer* name) const
{
    using Property = Imgo::FormatCodecPropertyInterface;
    if (id == Property::Density || id == Property::Correlation)
        return true;
    // Custom properties are told apart by name alone, so without a usable name the answer is no.
    if (id != Property::Custom || name == nullptr || name->numDataBytes() < 3)
        return false;
    // kUsedRecords serves as the "no such record" answer, so any other result means the name
    // belongs to a header record.
    return CalsHeader::recordNamed(cals::singleByteText(*name)) != CalsHeader::kUsedRecords;
}

int CalsFormatCodec::getNumExtensions() const { return 6; }

// Indices 1 to 4 give ids 1101 to 1104. Index 5 jumps to 1118, since 1105 is already the format
// name, and index 0 or anything out of range falls back to 1100. Adding an extension means
// changing getNumExtensions too.
void CalsFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    const unsigned int id = index >= 1 && index <= 4 ? kFirstExtension + unsigned(index)
                            : index == 5            ? kLastExtension
                                                    : kFirstExtension;
    Imgo::loadCodecText(id, text);
}

void CalsFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void CalsFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void CalsFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability CalsFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                            Imgo::FindFileInterface* /*finder*/)
{
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2)
        return NotThisFormat;
    // Failures while probing count as "not this format", so a host can go on to try other codecs.
    // The toolkit's exception arrives as a pointer and is deleted here.
    try {
        FormatStreamIo stream;
        stream.openFile(file, false);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return NotThisFormat;
        const FormatDecodability answer = recognise(stream);
        stream.close();
        return answer;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool CalsFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const
{
    // The limits keep both dimensions within what the header can store, and a zero or negative
    // size is refused.
    return model.bitsPerPixel() == Imgo::DataModelAttributes::Bits1 && size.width >= 1 &&
           size.width <= CalsHeader::kMaxSize && size.height >= 1 && size.height <= CalsHeader::kMaxSize;
}

Imgo::ReadImageFileInterface* CalsFormatCodec::openImage(const FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    return openWithSideFiles(this, file, &finder);
}

Imgo::ReadImageFileInterface* CalsFormatCodec::openImage(const FileSpecifier* file) const
{
    return openWithSideFiles(this, file, nullptr);
}

Imgo::WriteImageFileInterface* CalsFormatCodec::writeImage() const
{
    try {
        return new CalsWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool CalsFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "cal") || Imgo::extensionBeginsWith(extension, "gp4");
}

Imgo::ReadImageFileInterface* CalsFormatCodec::openImage(Imgo::DataStreamInterface* stream) const
{
    // A null stream yields null, not an exception, just as a null file does in the file overloads.
    if (stream == nullptr)
        return nullptr;
    try {
        return new CalsReadFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* CalsFormatCodec::writeImage(Imgo::DataStreamInterface* stream) const
{
    if (stream == nullptr)
        return nullptr;
    try {
        return new CalsWriteFile(this, stream);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}
