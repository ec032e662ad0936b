// The NITF codec's properties: the framework's property classes joined with NITFProperty,
// which carries the NITF property id, and the readers of the ICHIPB, STDIDC and USE00A
// extensions. Every value comes from an untrusted file.
#pragma once

#include <string>

#include "codec/codec_property.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class NITFDataSet;
class NITFImageHeader;

class IMGO_API NITFProperty {
public:
    enum NITFPropertyId : int {
        NoId = 0,
        FileVersion = 1,
        ComplexityLevel = 2,
        OriginatingStation = 3,
        FileDateTime = 4,
        FileTitle = 5,
        FileBackground = 6,
        OriginatorName = 7,
        OriginatorPhone = 8,
        NumberOfImages = 9,
        BandRepresentation = 10,
        ImageSegmentIndex = 11,
        ImageDateTime = 12,
        ImageIdentifier = 13,
        ImageTitle = 14,
        TargetIdentifier = 15,
        ImageRepresentation = 16,
        ImageCategory = 17,
        NumberOfComments = 18,
        ImageComments = 19,
        ImageMode = 20,
        ImageCompression = 21,
        CompressionRate = 22,
        BlocksPerRow = 23,
        BlocksPerColumn = 24,
        PixelsPerBlockH = 25,
        PixelsPerBlockV = 26,
        ActualBitsPerPixel = 27,
        BitsPerPixel = 28,
        DisplayLevel = 29,
        AttachmentLevel = 30,
        ImageLocation = 31,
        ImageMagnification = 32,
        RPC00B = 33,
        USE00A = 34,
        STDIDC = 35,
        ICHIPB = 36,
        CategoryOption = 37,
        LookupColor = 38,
        VoidDataId = 39,
        CorrelationId = 40,
        RPCCorrelationId = 41,
        SampleFormatId = 42,
        TextSegment = 44,
    };

    explicit NITFProperty(NITFPropertyId id = NoId) : nitfId_(id) {}
    virtual ~NITFProperty();
    virtual NITFPropertyId getNITFPropertyId() const;

private:
    NITFPropertyId nitfId_;
};

// Name and description resource ids of a property id (0 for an id without texts).
unsigned int nitfPropertyNameId(int id);
unsigned int nitfPropertyDescriptionId(int id);
// The name text of the ids the codec answers for by name (1-8, 10, 12-32, 44); false
// and the text left alone for any other id.
bool propertyNameText(int id, Imgo::StringBuffer& text);
// True when `name` equals the name text of one of the ids 1-8, 12-21, 23-32 or 44.
bool matchesPropertyName(const Imgo::StringBuffer& name);

class IMGO_API NITFStringProperty : public Imgo::FormatCodecStringProperty, public NITFProperty {
public:
    // The value is kept as single-byte text, its maximum length its own length.
    NITFStringProperty(NITFPropertyId id, const std::string& value, bool required, PropertyLevel level,
                       int stringType = 0);
    ~NITFStringProperty() override;
    NITFStringProperty* clone() const override;
    int getStringType() const override;

private:
    int stringType_;
};

class IMGO_API NITFIntProperty : public Imgo::FormatCodecIntProperty, public NITFProperty {
public:
    NITFIntProperty(NITFPropertyId id, int value, bool required, PropertyLevel level);
    ~NITFIntProperty() override;
    NITFIntProperty* clone() const override;
};

class IMGO_API NITFDoubleProperty : public Imgo::FormatCodecDoubleProperty, public NITFProperty {
public:
    // A value that is not finite is stored as 0.
    NITFDoubleProperty(NITFPropertyId id, double value, bool required, PropertyLevel level);
    ~NITFDoubleProperty() override;
    NITFDoubleProperty* clone() const override;
};

// A date and time as the header writes it: its first 14 characters read as seven
// two-digit numbers (CCYYMMDDhhmmss for 2.10, DDhhmmssZMONYY for 2.00), and the text.
class IMGO_API NITFDateTimeProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    NITFDateTimeProperty(NITFPropertyId id, const std::string& text, bool required, PropertyLevel level);
    ~NITFDateTimeProperty() override;
    NITFDateTimeProperty* clone() const override;

    // The number at index 0 to 6; 0 outside.
    int number(int index) const { return index >= 0 && index < 7 ? numbers_[index] : 0; }
    const Imgo::StringBuffer& text() const { return text_; }

private:
    int numbers_[7] = {};
    Imgo::StringBuffer text_;
};

// The file's background colour (FBKGC), RGBA with alpha 255.
class IMGO_API NITFFileColorProperty : public Imgo::FormatCodecColorProperty, public NITFProperty {
public:
    NITFFileColorProperty(NITFPropertyId id, int red, int green, int blue, bool required, PropertyLevel level);
    ~NITFFileColorProperty() override;
    NITFFileColorProperty* clone() const override;
};

// A look-up colour of a bitonal band, RGBA with alpha 255.
class IMGO_API NITFColorProperty : public Imgo::FormatCodecColorProperty, public NITFProperty {
public:
    NITFColorProperty(ColorType type, unsigned int nameId, unsigned int descriptionId, int red, int green, int blue);
    ~NITFColorProperty() override;
    NITFColorProperty* clone() const override;
};

class IMGO_API NITFPointProperty : public Imgo::FormatCodecPointProperty, public NITFProperty {
public:
    NITFPointProperty(NITFPropertyId id, int x, int y, bool required, PropertyLevel level);
    ~NITFPointProperty() override;
    NITFPointProperty* clone() const override;
};

// A value-less option of an exclusive set.
class IMGO_API NITFVoidProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    NITFVoidProperty(unsigned int nameId, unsigned int descriptionId);
    ~NITFVoidProperty() override;
    NITFVoidProperty* clone() const override;
};

// The image category (ICAT): the 30 codes as options, the image's own selected.
class IMGO_API NITFExclusivePropertySet : public Imgo::FormatCodecExclusivePropertySetInterface,
                                          public NITFProperty {
public:
    explicit NITFExclusivePropertySet(int selectedIndex);
    ~NITFExclusivePropertySet() override;
    NITFExclusivePropertySet* clone() const override;
};

// The frame an image is attached to (IALVL).
class IMGO_API NITFAttachmentLevel : public Imgo::FormatCodecAssociation, public NITFProperty {
public:
    explicit NITFAttachmentLevel(int frameIndex);
    ~NITFAttachmentLevel() override;
    NITFAttachmentLevel* clone() const override;
};

class IMGO_API NITFSampleFormat : public Imgo::FormatCodecSampleFormatProperty, public NITFProperty {
public:
    explicit NITFSampleFormat(SampleFormat value);
    ~NITFSampleFormat() override;
    NITFSampleFormat* clone() const override;
};

// The pad pixel of a masked image.
class IMGO_API NITFVoidData : public Imgo::FormatCodecVoidDataProperty, public NITFProperty {
public:
    NITFVoidData();
    ~NITFVoidData() override;
    NITFVoidData* clone() const override;
};

// The rational polynomial camera model (RPC00B), filled by parseRPC00B.
struct NITFRPC00BInfo {
    int success = 0;
    double errBias = 0, errRand = 0;
    double lineOff = 0, sampOff = 0, latOff = 0, longOff = 0, heightOff = 0;
    double lineScale = 0, sampScale = 0, latScale = 0, longScale = 0, heightScale = 0;
    double lineNum[20] = {}, lineDen[20] = {}, sampNum[20] = {}, sampDen[20] = {};
};

// The relation of a chip to its full image (ICHIPB), filled by parseICHIPB.
struct NITFICHIPBInfo {
    int xfrmFlag = 0;
    double scaleFactor = 0;
    int anamrphCorr = 0, scanblkNum = 0;
    double opRow11 = 0, opCol11 = 0, opRow12 = 0, opCol12 = 0, opRow21 = 0, opCol21 = 0, opRow22 = 0, opCol22 = 0;
    double fiRow11 = 0, fiCol11 = 0, fiRow12 = 0, fiCol12 = 0, fiRow21 = 0, fiCol21 = 0, fiRow22 = 0, fiCol22 = 0;
    int fiRow = 0, fiCol = 0;
};

struct NITFSTDIDCInfo {
    std::string acquisitionDate, mission, pass;
    int opNum = 0;
    std::string startSegment;
    int reproNum = 0;
    std::string replayRegen;
    int startColumn = 0, startRow = 0;
    std::string endSegment;
    int endColumn = 0, endRow = 0;
    std::string country;
    int wac = 0;
    std::string location;
};

struct NITFUSE00AInfo {
    int angleToNorth = 0;
    double meanGsd = 0;
    int dynamicRange = 0;
    double oblAng = 0, rollAng = 0;
    int nRef = 0, revNum = 0, nSeg = 0, maxLpSeg = 0;
    double sunEl = 0, sunAz = 0;
};

class IMGO_API NITFRPC00BProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    explicit NITFRPC00BProperty(const NITFRPC00BInfo& info);
    ~NITFRPC00BProperty() override;
    NITFRPC00BProperty* clone() const override;
    NITFRPC00BInfo values;
};

class IMGO_API NITFUSE00AProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    // From the name-value list of parseUSE00A.
    explicit NITFUSE00AProperty(char** list);
    ~NITFUSE00AProperty() override;
    NITFUSE00AProperty* clone() const override;
    NITFUSE00AInfo values;
};

class IMGO_API NITFSTDIDCProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    // From the name-value list of parseSTDIDC.
    explicit NITFSTDIDCProperty(char** list);
    ~NITFSTDIDCProperty() override;
    NITFSTDIDCProperty* clone() const override;
    NITFSTDIDCInfo values;
};

class IMGO_API NITFICHIPBProperty : public Imgo::FormatCodecPropertyInterface, public NITFProperty {
public:
    explicit NITFICHIPBProperty(const NITFICHIPBInfo& info);
    ~NITFICHIPBProperty() override;
    NITFICHIPBProperty* clone() const override;
    NITFICHIPBInfo values;
};

class NITFPropertySetIterator : public Imgo::GridCodec::PropertySet {};

// The data of the first TRE tagged `tag` in the image's user-defined TREs, else in its
// extended subheader TREs; null when neither holds one.
const unsigned char* findImageTRE(const NITFImageHeader& image, const char* tag, std::int64_t& length);
// A decimal field of a TRE or header; 0 for text that is no finite number.
double decimalField(const unsigned char* data, std::size_t width);
// False when the frame has no subheader or no ICHIPB as long as its last field. With
// XFRM_FLAG other than 0 it prints "Chip is already de-warpped?\n" and reads nothing more.
bool parseICHIPB(const NITFDataSet& dataSet, int frame, NITFICHIPBInfo& info);
// A new name-value list (the caller destroys it) when the TRE is 89 or 107 bytes long.
char** parseSTDIDC(const NITFDataSet& dataSet, int frame);
char** parseUSE00A(const NITFDataSet& dataSet, int frame);
