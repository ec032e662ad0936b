// The property set of an NITF frame: file and image header fields, the TRE-based
// properties, text segments, the pad pixel and the correlations, in the codec's order.
#include "codecs/nitf/nitf_property_set.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codecs/nitf/nitf_correlation.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_properties.h"

using Imgo::FormatCodecPropertyInterface;
using P = NITFProperty;

namespace {

constexpr auto kFile = FormatCodecPropertyInterface::FileLevel;
constexpr auto kImage = FormatCodecPropertyInterface::ImageLevel;

// Header numbers are held wider than the int a property stores, so a value out of range saturates
// and does not wrap: 3000000000 becomes 2147483647. The lower limit is written as a subtraction
// because 2147483648 is no int literal.
int clampedInt(long long v)
{
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483647LL - 1)
        return -2147483647 - 1;
    return int(v);
}

int intOfText(const char* text)
{
    return clampedInt(static_cast<long long>(decimalField(reinterpret_cast<const unsigned char*>(text),
                                                          std::strlen(text))));
}

// Only the end is trimmed; leading blanks stay. A field made of nothing but padding becomes empty,
// which is how fill recognises an absent compression rate.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The pad value as an integer of its byte count (host order), sign-extended for SI.
long long padInteger(const NITFImageHeader& image, int bytes, bool isSigned)
{
    // Goes from the last byte to the first, so the byte at index 0 ends up lowest: the bytes 34 12
    // (hex) give 0x1234.
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | image.padValue[i];
    // Copies the sign bit into the bytes above: a single byte FF becomes -1 when signed and stays
    // 255 otherwise. Eight bytes are left out because their sign bit is already in place and a
    // shift by 64 would be undefined.
    if (isSigned && bytes < 8 && (v >> (8 * bytes - 1)) != 0)
        v |= ~std::uint64_t(0) << (8 * bytes);
    return static_cast<long long>(v);
}

void appendPadPixel(NITFPropertySetIterator& set, const NITFImageHeader& image)
{
    // Without pad bits no property is added, so its absence means that the image has no pad value.
    if (image.padBits <= 0)
        return;
    // Rounds up to whole bytes: 8 bits need 1, 12 bits need 2.
    const int bytes = (image.padBits + 7) / 8;
    const bool isInt = image.pvtype == 0, isSigned = image.pvtype == 2, isReal = image.pvtype == 3;
    NITFVoidData pad;
    if (bytes <= 2) {
        if (!isInt && !isSigned)
            return;
        pad.setDataType(Imgo::FormatCodecVoidDataProperty::Short);
        // The cast selects the setValue overload, which has to agree with the data type set just
        // before. The same pairing holds in each branch below.
        pad.setValue(static_cast<short>(padInteger(image, bytes, isSigned)));
    } else if (bytes <= 4) {
        if (isInt || isSigned) {
            pad.setDataType(Imgo::FormatCodecVoidDataProperty::Int);
            pad.setValue(static_cast<int>(padInteger(image, bytes, isSigned)));
        } else if (isReal && bytes == 4) {
            float f = 0;
            // Copying the bytes gives the float its exact bit pattern without any demand on the
            // alignment of padValue.
            std::memcpy(&f, image.padValue, 4);
            pad.setDataType(Imgo::FormatCodecVoidDataProperty::Float);
            pad.setValue(f);
        } else {
            return;
        }
    } else {
        // More than four bytes always end up as a double, so integers beyond 2^53 may be rounded.
        pad.setDataType(Imgo::FormatCodecVoidDataProperty::Double);
        if (isReal && bytes == 8) {
            double d = 0;
            std::memcpy(&d, image.padValue, 8);
            pad.setValue(d);
        } else {
            pad.setValue(static_cast<double>(padInteger(image, bytes, isSigned)));
        }
    }
    set.append(&pad);
}

// Takes no frame: the text segments belong to the file, so the set of every frame gets all of
// them. The caller must have made sure that the header exists.
void appendTextSegments(NITFPropertySetIterator& set, const NITFDataSet& dataSet)
{
    const NITFFileHeader* header = dataSet.header();
    for (const NITFSegmentInfo& row : header->segments) {
        if (row.kind != NITFSegmentInfo::Text || row.text == nullptr || !row.text->valid)
            continue;
        const NITFText& text = *row.text;
        if (text.textId.empty())
            continue;
        // The value is built as id, line break, title, line break, data. If the data is empty, too
        // long or cannot be read, the property is still added with the first two parts.
        std::string value = text.textId + "\r\n" + text.title + "\r\n";
        // The data cannot be longer than the file that holds it.
        if (text.dataLength > 0 && text.dataLength <= header->fileSize) {
            // The length comes from the file, so the test above caps this allocation at the file's
            // size.
            std::vector<unsigned char> data(std::size_t(text.dataLength));
            if (dataSet.readTextData(text, data.data()) == 0)
                value.append(reinterpret_cast<const char*>(data.data()), data.size());
        }
        set.append(std::make_unique<NITFStringProperty>(P::TextSegment, value, false, kFile, 1).get());
    }
}

// Either correlation can be missing. With only one, that one is added. With both, the RPC00B one
// is added by itself and then a set holding the corner one followed by the RPC00B one. With
// neither, nothing is added.
void appendCorrelations(NITFPropertySetIterator& set, const NITFDataSet& dataSet, int frame)
{
    const std::unique_ptr<NITFCorrelation> rpc(NITFCorrelation::createCorrelationRPC00B(dataSet, frame));
    const std::unique_ptr<NITFCorrelation> corners(NITFCorrelation::createCorrelation(dataSet, frame));
    if (rpc != nullptr)
        set.append(rpc.get());
    if (corners == nullptr)
        return;
    if (rpc == nullptr) {
        set.append(corners.get());
        return;
    }
    NITFCorrelationSet both;
    both.appendProperty(corners.get());
    both.appendProperty(rpc.get());
    set.append(&both);
}

void fill(NITFPropertySetIterator& set, const NITFDataSet& dataSet, int frame, const NITFImageHeader& image)
{
    const NITFFileHeader& header = *dataSet.header();
    // The property is destroyed when this lambda returns, so the set must keep its own copy and
    // not the pointer. The other helpers go through here.
    const auto add = [&set](std::unique_ptr<FormatCodecPropertyInterface> property) { set.append(property.get()); };
    const auto text = [&](P::NITFPropertyId id, const std::string& value, bool required,
                          FormatCodecPropertyInterface::PropertyLevel level) {
        add(std::make_unique<NITFStringProperty>(id, value, required, level));
    };
    const auto number = [&](P::NITFPropertyId id, long long value, FormatCodecPropertyInterface::PropertyLevel level) {
        add(std::make_unique<NITFIntProperty>(id, clampedInt(value), true, level));
    };
    const auto fileField = [&header](const char* name) { return std::string(fetchNameValue(header.fields, name)); };
    const auto imageField = [&image](const char* name) { return std::string(fetchNameValue(image.fields, name)); };

    // The version array may be filled to its end without a terminator, so the length is bounded by
    // its size.
    text(P::FileVersion, std::string(header.version, strnlen(header.version, sizeof header.version)), true, kFile);
    number(P::ComplexityLevel, intOfText(fetchNameValue(header.fields, "NITF_CLEVEL")), kFile);
    text(P::OriginatingStation, fileField("NITF_OSTAID"), true, kFile);
    add(std::make_unique<NITFDateTimeProperty>(P::FileDateTime, fileField("NITF_FDT"), true, kFile));
    const std::string background = fileField("NITF_FBKGC");
    int red = 0, green = 0, blue = 0;
    // All three numbers must be read: "10,20,30" gives a colour, while "10,20" adds no background
    // property.
    if (!background.empty() && std::sscanf(background.c_str(), "%d,%d,%d", &red, &green, &blue) == 3)
        add(std::make_unique<NITFFileColorProperty>(P::FileBackground, red, green, blue, true, kFile));
    text(P::OriginatorName, fileField("NITF_ONAME"), true, kFile);
    text(P::OriginatorPhone, fileField("NITF_OPHONE"), true, kFile);
    number(P::NumberOfImages, dataSet.countSegments(NITFSegmentInfo::Image), kFile);

    const int band = dataSet.bandOfFrame(frame);
    // Both limits guard the index into bands. A frame that stands for no single band reports the
    // representation of the whole image instead.
    const bool bandFrame = band >= 0 && band < int(image.bands.size());
    text(P::BandRepresentation, bandFrame ? image.bands[std::size_t(band)].irepBand : image.irepText, true, kImage);
    number(P::ImageSegmentIndex, image.segmentIndex, kImage);
    add(std::make_unique<NITFDateTimeProperty>(P::ImageDateTime, imageField("NITF_IDATIM"), true, kImage));
    text(P::ImageIdentifier, imageField("NITF_IID1"), true, kImage);
    text(P::ImageTitle, imageField("NITF_IID2"), true, kImage);
    text(P::TargetIdentifier, imageField("NITF_TGTID"), true, kImage);
    text(P::ImageRepresentation, image.irepText, true, kImage);
    add(std::make_unique<NITFExclusivePropertySet>(image.icat));
    number(P::NumberOfComments, image.commentCount, kImage);
    if (image.commentCount > 0)
        text(P::ImageComments, image.comments, false, kImage);
    text(P::ImageCompression, image.ic, true, kImage);
    const std::string comrat = trimmed(image.comrat);
    if (!comrat.empty())
        text(P::CompressionRate, comrat, false, kImage);
    number(P::BlocksPerRow, image.blocksPerRow, kImage);
    number(P::BlocksPerColumn, image.blocksPerColumn, kImage);
    number(P::PixelsPerBlockH, image.pixelsPerBlockH, kImage);
    number(P::PixelsPerBlockV, image.pixelsPerBlockV, kImage);
    number(P::ActualBitsPerPixel, image.actualBitsPerPixel, kImage);
    number(P::BitsPerPixel, image.bitsPerPixel, kImage);
    number(P::DisplayLevel, image.displayLevel, kImage);
    int attachedTo = 0;
    // Turns the attachment level into a frame index: the first frame whose segment number equals
    // the level is taken. Level 0, or a level that no frame matches, leaves frame 0.
    if (image.attachmentLevel != 0)
        for (int f = 0; f < dataSet.numFrames(); ++f)
            if (dataSet.segmentOfFrame(f) == image.attachmentLevel) {
                attachedTo = f;
                break;
            }
    add(std::make_unique<NITFAttachmentLevel>(attachedTo));
    add(std::make_unique<NITFPointProperty>(P::ImageLocation, image.locationColumn, image.locationRow, true, kImage));
    add(std::make_unique<NITFDoubleProperty>(P::ImageMagnification, image.magnification, true, kImage));
    text(P::ImageMode, std::string(1, image.imodeChar), true, kImage);

    // A frame that is no band frame borrows the table of the first band, and an image without
    // bands has none.
    const NITFBandInfo* lutBand = bandFrame ? &image.bands[std::size_t(band)]
                                            : (image.bands.empty() ? nullptr : &image.bands[0]);
    // The table is three runs of 256 entries, red, green and blue, hence the 768. Entry 0 is at 0,
    // 256 and 512 and becomes the background; entry 1 is at 1, 257 and 513 and becomes the
    // foreground.
    if (image.bitsPerPixel == 1 && image.irep == 2 && lutBand != nullptr && lutBand->lutEntries == 2 &&
        lutBand->lut.size() >= 768) {
        const auto& lut = lutBand->lut;
        add(std::make_unique<NITFColorProperty>(Imgo::FormatCodecColorProperty::Background, 24162, 24163, lut[0],
                                                lut[256], lut[512]));
        add(std::make_unique<NITFColorProperty>(Imgo::FormatCodecColorProperty::Foreground, 24164, 24165, lut[1],
                                                lut[257], lut[513]));
    }
    using SF = Imgo::FormatCodecSampleFormatProperty;
    // A pvtype outside 0 to 3 gets no sample format property.
    if (image.pvtype == 0 || image.pvtype == 1)
        add(std::make_unique<NITFSampleFormat>(SF::UnsignedInteger));
    else if (image.pvtype == 2)
        add(std::make_unique<NITFSampleFormat>(SF::SignedInteger));
    else if (image.pvtype == 3)
        add(std::make_unique<NITFSampleFormat>(SF::FloatingPoint));
    appendPadPixel(set, image);

    if (char** use00a = parseUSE00A(dataSet, frame)) {
        // Takes over the list before the property is built, so destroyList runs even if that
        // allocation throws. The same is done for STDIDC below.
        const std::unique_ptr<char*, void (*)(char**)> owned(use00a, destroyList);
        add(std::make_unique<NITFUSE00AProperty>(use00a));
    }
    if (char** stdidc = parseSTDIDC(dataSet, frame)) {
        const std::unique_ptr<char*, void (*)(char**)> owned(stdidc, destroyList);
        add(std::make_unique<NITFSTDIDCProperty>(stdidc));
    }
    NITFICHIPBInfo chip;
    if (parseICHIPB(dataSet, frame, chip))
        add(std::make_unique<NITFICHIPBProperty>(chip));
    appendTextSegments(set, dataSet);
    NITFRPC00BInfo rpc;
    if (parseRPC00B(dataSet, frame, rpc))
        add(std::make_unique<NITFRPC00BProperty>(rpc));
    appendCorrelations(set, dataSet, frame);
}

}  // namespace

// The caller owns the returned set. Null stands for a frame without a subheader, a file without a
// header or a lack of memory.
Imgo::FormatCodecPropertySetIterator* buildPropertySet(const NITFDataSet& dataSet, int frame)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    if (image == nullptr || dataSet.header() == nullptr)
        return nullptr;
    try {
        auto set = std::make_unique<NITFPropertySetIterator>();
        fill(*set, dataSet, frame, *image);
        set->start();
        return set.release();
    } catch (const std::bad_alloc&) {
        // The half-filled set is freed by its unique_ptr on the way here. Other exceptions are
        // passed on to the caller.
        return nullptr;
    }
}
