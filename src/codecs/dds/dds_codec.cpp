// DDSFormatCodec: what the DDS codec answers about itself, recognition, the factories
// of its read and write files, and the DDS property classes.
#include "codecs/dds/dds_codec.h"

#include <memory>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/side_file_correlations.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::StringBuffer;

namespace {
// Answers the host's questions about the DDS format, tests whether a file can be delivered and
// creates the objects that read and write one. Recognition opens the file through a temporary
// filter, while opening builds the side file correlations first and hands them to a new read file.
// Running out of memory means "not this format" in the test but a thrown IMGOException in the
// factories. The property classes at the end take codes, sizes and encoded bytes from a borrowed
// filter and remember the last results.
enum DDSTextIds : unsigned int {
    kExtension = 28100,
    kFormatName = 28102,
    kDescription = 28103,
    kCopyright = 28104,
    kChannelOrderName = 28105,
    kChannelOrderDescription = 28106,
};

[[noreturn]] void throwAllocationFailed()
{
    // The exception is thrown as a pointer, so a handler must catch IMGOException*; a catch by
    // reference does not match.
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}
}  // namespace

void DDSFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                       unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kDDSFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability DDSFormatCodec::codecCapability() { return ReadsAndWrites; }
Imgo::ImageFormatCodec::FormatType DDSFormatCodec::getFormatDecodabilityType() { return RecognisedByContent; }
Imgo::ImageFormatCodec::FormatOrganization DDSFormatCodec::getFormatOrganization() { return SingleFile; }
Imgo::ImageFormatCodec::FormatFrameType DDSFormatCodec::getFormatFrameType() { return MipmapLevels; }

bool DDSFormatCodec::isFormatFeature(FormatFeature feature) const
{
    return feature == HostFeature3 || feature == HostFeature4;
}

bool DDSFormatCodec::isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                                         StringBuffer* /*name*/) const
{
    return id == Imgo::FormatCodecPropertyInterface::Correlation;
}

int DDSFormatCodec::getNumExtensions() const { return 1; }
void DDSFormatCodec::getExtensionText(int /*index*/, StringBuffer& text) const { Imgo::loadCodecText(kExtension, text); }
void DDSFormatCodec::getFormatName(StringBuffer& text) const { Imgo::loadCodecText(kFormatName, text); }
void DDSFormatCodec::getDescriptionText(StringBuffer& text) const { Imgo::loadCodecText(kDescription, text); }
void DDSFormatCodec::getCopyrightText(StringBuffer& text) const { Imgo::loadCodecText(kCopyright, text); }

Imgo::ImageFormatCodec::FormatDecodability DDSFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                           Imgo::FindFileInterface* /*finder*/)
{
    // The filter lives for this call alone, and its destructor runs on each way out. Exceptions
    // other than bad_alloc travel on to the caller.
    try {
        DDS::DDSFilter filter;
        if (!filter.Open(file))
            return NotThisFormat;
        const std::uint32_t code = filter.GetFormat();
        // Codes 102 to 117 are turned down even when the filter calls the file readable; 101 or
        // 118 depends on IsReadable alone.
        if ((code >= 102 && code <= 117) || !filter.IsReadable())
            return RecognisedNotDecodable;
        return Decodable;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool DDSFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size /*size*/) const
{
    // The model types are matched as bare numbers, so 2, 4, 6 and those above 12 are refused, and
    // a new type stays refused until it is listed. The size plays no part.
    switch (model.dataModelType()) {
    case 0: case 1: case 3: case 5: case 7: case 8: case 9: case 10: case 11: case 12: return true;
    default: return false;
    }
}

namespace {

// Serves both openImage overloads, neither of which uses a finder. The caller owns the returned
// file, which keeps the codec pointer; a null file specifier gives null.
Imgo::ReadImageFileInterface* openDDS(const DDSFormatCodec* codec, const FileSpecifier* file)
{
    if (file == nullptr)
        return nullptr;
    try {
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*codec, *file, nullptr));
        return new DDSReadFile(codec, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        // Does not return, which is why no return statement follows the handler.
        throwAllocationFailed();
    }
}

}  // namespace

Imgo::ReadImageFileInterface* DDSFormatCodec::openImage(const FileSpecifier* file,
                                                        Imgo::FindFileInterface& /*finder*/) const
{
    return openDDS(this, file);
}

Imgo::ReadImageFileInterface* DDSFormatCodec::openImage(const FileSpecifier* file) const
{
    return openDDS(this, file);
}

Imgo::WriteImageFileInterface* DDSFormatCodec::writeImage() const
{
    try {
        return new DDSWriteFile(this);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool DDSFormatCodec::isExtensionMatch(const char* extension) const
{
    return Imgo::extensionBeginsWith(extension, "dds");
}

// ---- properties

DDSEncodedDataProperty::DDSEncodedDataProperty(const DDS::DDSFilter* filter) : filter_(filter)
{
    // Code and size are read once, here. Without a filter the members keep their initial values
    // and the methods below answer from what was last remembered.
    if (filter_ != nullptr) {
        code_ = filter_->GetFormat();
        filter_->GetSize(width_, height_, depth_);
    }
}

void* DDSEncodedDataProperty::GetEncodedData(int level)
{
    if (filter_ == nullptr)
        return lastData_;
    // The filter reads through its stream; the property only hands the bytes on.
    std::unique_ptr<unsigned char[]> data = const_cast<DDS::DDSFilter*>(filter_)->GetEncodedData(level);
    // Has to come before release(), which empties the pointer tested here. Six slices of 1024
    // bytes are recorded as 6144; a level that gives no data records 0 and returns null.
    lastDataBytes_ = data ? filter_->GetImageSize(level) * filter_->GetSlices(level) : 0;
    lastData_ = data.release();
    return lastData_;
}

int DDSEncodedDataProperty::GetImageSize(int level)
{
    // Covers a single slice, unlike the byte count kept by GetEncodedData.
    if (filter_ != nullptr)
        lastSize_ = int(filter_->GetImageSize(level));
    return lastSize_;
}

int DDSEncodedDataProperty::MipLevels() const { return filter_ != nullptr ? filter_->GetMipLevels() : 1; }

DDSChannelOrderProperty::DDSChannelOrderProperty(ChannelOrder value) : FormatCodecChannelOrderProperty(Rgb, value)
{
    loadTexts(kChannelOrderName, kChannelOrderDescription);
}

// Tells the length of the buffer that the last GetEncodedData call returned, so it has to be asked
// after that call and before one for another level.
long long DDS::heldEncodedBytes(const DDSEncodedDataProperty& property) { return property.lastDataBytes_; }
