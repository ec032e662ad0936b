// The PNG codec's property classes: one per ancillary chunk (gAMA, sCAL, oFFs, sRGB, hIST,
// sBIT, the texts, the interlace method) and the PNG forms of compression, density,
// transparency and background, each able to put its value into libpng's header.
#pragma once

#include <png.h>

#include <vector>

#include "codec/codec_property.h"
#include "codec/standard_properties.h"
#include "codecs/png/png_format_codec.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Resource text ids of the codec (block 11100).
namespace PngTextIds {
constexpr unsigned FormatName = 11100;
constexpr unsigned Description = 11101;
constexpr unsigned Extension = 11102;
constexpr unsigned TransparencyName = 11103;
constexpr unsigned DensityName = 11107;
constexpr unsigned BackgroundName = 11135;
constexpr unsigned CompressionName = 11173;
}  // namespace PngTextIds

// Name text id of a PngIdentifier (0 for values outside 0 to 16).
unsigned pngPropertyNameId(int pngId);
// Loads that name; false for values outside 0 to 16.
bool pngPropertyName(int pngId, Imgo::StringBuffer& name);
// Whether name equals (same character type and bytes) the loaded text of id.
bool pngNameIs(const Imgo::StringBuffer& name, unsigned textId);
// Standard identifiers 2, 3, 6, 7 and 8; for 0, whether name is one of the codec's own names.
bool pngIsSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id, const Imgo::StringBuffer* name);

// Second base of the codec's own properties.
class IMGO_API PngCustomProperty {
public:
    virtual ~PngCustomProperty();
    virtual bool writeBefore() const;
    // Puts the value into libpng's information structure. Runs under the writer's error
    // guard: implementations keep no object with a destructor alive across libpng calls.
    virtual bool write(png_structp png, png_infop info) = 0;
    PngIds::PngIdentifier pngId() const { return pngId_; }

protected:
    PngCustomProperty(PngIds::PngIdentifier id, bool writeBefore);
    PngCustomProperty(const PngCustomProperty&) = default;

private:
    PngIds::PngIdentifier pngId_;
    bool writeBefore_;
};

// Members of the structured PNG properties.
class IMGO_API PngIntegerProperty : public Imgo::FormatCodecIntProperty {
public:
    PngIntegerProperty(int minimum, int maximum, int defaultValue, unsigned nameId, unsigned descriptionId);
    PngIntegerProperty* clone() const override;
};

class IMGO_API PngDoubleProperty : public Imgo::FormatCodecDoubleProperty {
public:
    PngDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId, unsigned descriptionId);
    PngDoubleProperty* clone() const override;
};

// One choice of an enumeration: it carries nothing but its name.
class IMGO_API PngVoidProperty : public Imgo::FormatCodecPropertyInterface {
public:
    PngVoidProperty(unsigned nameId, unsigned descriptionId);
    PngVoidProperty* clone() const override;
};

class IMGO_API PngEnumProperty : public Imgo::FormatCodecExclusivePropertySetInterface {
public:
    PngEnumProperty(unsigned nameId, unsigned descriptionId);
    PngEnumProperty* clone() const override;
    void addChoice(const Imgo::FormatCodecPropertyInterface& choice) { appendProperty(&choice); }
};

class IMGO_API PngGamma : public Imgo::FormatCodecDoubleProperty, public PngCustomProperty {
public:
    PngGamma();
    PngGamma(png_structp png, png_infop info);
    PngGamma* clone() const override;
    bool write(png_structp png, png_infop info) override;
};

// Physical scale: members width, height (PngDoubleProperty) and unit (PngEnumProperty:
// 0 unknown, 1 metre, 2 radian).
class IMGO_API PngScale : public Imgo::FormatCodecInclusivePropertySetInterface, public PngCustomProperty {
public:
    PngScale();
    PngScale(png_structp png, png_infop info);
    PngScale* clone() const override;
    bool write(png_structp png, png_infop info) override;

private:
    void build(double width, double height, int unit);
};

// Image position on the page: members x, y (PngIntegerProperty) and unit
// (PngEnumProperty: 0 pixels, 1 micrometres).
class IMGO_API PngPageOffset : public Imgo::FormatCodecInclusivePropertySetInterface, public PngCustomProperty {
public:
    PngPageOffset();
    PngPageOffset(png_structp png, png_infop info);
    PngPageOffset* clone() const override;
    bool write(png_structp png, png_infop info) override;

private:
    void build(int x, int y, int unit);
};

// The sRGB rendering intent, chosen among four choices in chunk order.
class IMGO_API PngSRGB : public Imgo::FormatCodecExclusivePropertySetInterface, public PngCustomProperty {
public:
    PngSRGB();
    PngSRGB(png_structp png, png_infop info);
    PngSRGB* clone() const override;
    // Also stores the rendering intent for 0 to 3.
    void setSelectedIndex(int index) override;
    int renderingIntent() const { return intent_; }
    bool write(png_structp png, png_infop info) override;

private:
    void build();
    int intent_ = 0;
};

// Palette-entry frequencies. Clones keep their entries.
class IMGO_API PngHistogram : public Imgo::FormatCodecPropertyInterface, public PngCustomProperty {
public:
    PngHistogram();
    // The hIST chunk itself is not read: the property holds no entries.
    PngHistogram(png_structp png, png_infop info);
    PngHistogram* clone() const override;
    int numEntries() const { return static_cast<int>(entries_.size()); }
    // Copies min(count, numEntries) entries out; answers how many.
    int getHistogram(int count, unsigned short* frequencies) const;
    // Replaces the entries by the first count (at most 256, one per palette entry).
    void setHistogram(int count, const unsigned short* frequencies);
    bool write(png_structp png, png_infop info) override;

private:
    void build();
    std::vector<unsigned short> entries_;
};

class IMGO_API PngGraySignificantBits : public Imgo::FormatCodecIntProperty, public PngCustomProperty {
public:
    PngGraySignificantBits();
    PngGraySignificantBits(png_structp png, png_infop info);
    PngGraySignificantBits* clone() const override;
    bool write(png_structp png, png_infop info) override;

private:
    void build();
};

class IMGO_API PngText : public Imgo::FormatCodecStringProperty, public PngCustomProperty {
public:
    enum Keyword : int {
        Title = 0,
        Author = 1,
        Description = 2,
        Copyright = 3,
        CreationTime = 4,
        Software = 5,
        Disclaimer = 6,
        Warning = 7,
        Source = 8,
        Comment = 9,
    };

    PngText(const Imgo::StringBuffer& defaultText, int maximumBytes, Keyword keyword);
    PngText* clone() const override;
    // The chunk keyword ("Title", ..., "Comment"); null above 9.
    static const char* getString(Keyword keyword);
    // The keyword whose string equals key; false when none does.
    static bool findKeyword(const char* key, Keyword& keyword);
    static PngIds::PngIdentifier identifierOf(Keyword keyword);
    void getKeyword(const char*& keyword) const { keyword = getString(keyword_); }
    Keyword keyword() const { return keyword_; }
    // Writes single-byte text only, as one zTXt entry.
    bool write(png_structp png, png_infop info) override;

private:
    Keyword keyword_;
    std::vector<char> terminated_;  // the value handed to libpng, with its terminator
};

class IMGO_API PngInterlacing : public Imgo::FormatCodecBooleanProperty, public PngCustomProperty {
public:
    explicit PngInterlacing(bool interlaced = false);
    PngInterlacing* clone() const override;
    bool write(png_structp png, png_infop info) override;
};

// One zlib compression level offered by PngCompression.
class IMGO_API PngCompressionType : public Imgo::FormatCodecPropertyInterface {
public:
    enum Compression : int {
        Level0 = 0,
        Level1 = 1,
        Level3 = 3,
        Level6 = 6,
        Level9 = 9,
    };

    explicit PngCompressionType(Compression compression);
    PngCompressionType* clone() const override;
    Compression type() const { return compression_; }

private:
    Compression compression_;
};

class IMGO_API PngCompression : public Imgo::FormatCodecExclusivePropertySetInterface {
public:
    explicit PngCompression(PngCompressionType::Compression level = PngCompressionType::Level6);
    PngCompression* clone() const override;
    bool selectCompression(PngCompressionType::Compression level);
    // Level of the member at index; 6 when that is not a PngCompressionType.
    PngCompressionType::Compression getCompressionType(int index) const;
    // Sets libpng's compression level; answers false (it puts no chunk into the header).
    bool write(png_structp png, png_infop info);
};

class IMGO_API PngDensity : public Imgo::FormatCodecDensity {
public:
    PngDensity();
    PngDensity(png_structp png, png_infop info);
    PngDensity* clone() const override;
    int valueForm() const override { return 3; }

private:
    void build();
};

class IMGO_API PngTransparency : public Imgo::FormatCodecTransparency {
public:
    // The model that suits a PNG colour type.
    explicit PngTransparency(int pngColorType);
    // From the file's tRNS chunk and colour type.
    PngTransparency(png_structp png, png_infop info);
    PngTransparency(const PngTransparency& other);
    PngTransparency* clone() const override;
    static Model modelFor(int pngColorType);

private:
    void build();
};

class IMGO_API PngBackground : public Imgo::FormatCodecColorProperty {
public:
    PngBackground();
    PngBackground(png_structp png, png_infop info);
    PngBackground* clone() const override;

private:
    void build();
};

// Writers of the standard properties, which use only the standard bases' fields (so
// properties copied from another codec's frame are written too). They run under the
// writer's error guard.
bool pngWriteDensity(png_structp png, png_infop info, const Imgo::FormatCodecDensity& density);
bool pngWriteTransparency(png_structp png, png_infop info, const Imgo::FormatCodecTransparency& transparency);

// Whether a 1-bit palette image (count PLTE entries, RGB bytes) is delivered with its
// bits inverted: when it has two entries and the first is black, so that a set bit is
// black as in bitonal rows without colours. Its first two entries, and their alphas,
// are then delivered swapped.
bool pngBitonalPaletteInverted(const unsigned char* palette, int count);
bool pngWriteBackground(png_structp png, png_infop info, const Imgo::FormatCodecColorProperty& background);

// The property set of a PNG frame; it adds nothing to the shared set but public appends.
class IMGO_API PngPropertySetIterator : public Imgo::FormatCodecPropertySetIterator {
public:
    PngPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};
