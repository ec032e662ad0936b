// The OpenEXR codec (reads only): recognition, the factories of its read files, and the
// properties its frames offer. The library's own types stay in exr_read_file.h.
#pragma once

#include <string>
#include <utility>

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "codec/standard_properties.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"

// Declares a codec that only reads, and the small value objects that describe a frame to the host.
// The codec recognises a file and makes read files for it; it has no data members of its own. The
// classes derived from EXRProperty take their values at construction and offer no setters, so a
// changed value means a new object. EXRPropertySetIterator gathers such properties, together with
// any others of the host's property interface, by cloning them.
class IMGO_API EXRFormatCodec : public Imgo::ImageFormatCodec {
public:
    EXRFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // 0 when the library opens the file, 2 otherwise (also for headers whose sizes the
    // file cannot back); never throws.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // A file the library cannot open throws FormatCodecException "Corrupt image file" (8).
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    // The form for callers without a finder; a null file gives null here, as it does in the
    // overload above.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;

    Imgo::ReadImageFileInterface* cloneOpenImage(const Imgo::ReadImageFileInterface* open,
                                                 Imgo::FindFileInterface& finder) const override;
};

// The kind of each frame property, so that a host can tell them apart without casts.
class IMGO_API EXRProperty {
public:
    // Each class below answers with exactly one of these, so a new property needs a new number
    // here as well as its own override.
    enum Kind : int { FrameType = 0, FrameUsage = 1, DisplayWindow = 2, FrameName = 3, Chromaticities = 4 };
    virtual ~EXRProperty();
    virtual Kind exrPropertyType() const = 0;
};

// Two independent bases meet here: clone() overrides the host's property interface,
// exrPropertyType() overrides EXRProperty. The four property classes that follow have the same
// shape.
class IMGO_API EXRFrameType final : public Imgo::FormatCodecPropertyInterface, public EXRProperty {
public:
    enum ExrFrameType : int {
        PlainImage = 0,
        CubeEnvironmentMap = 1,
        LatLongEnvironmentMap = 2,
        SingleChannel = 3,
    };
    explicit EXRFrameType(ExrFrameType type) : type_(type) {}
    // Makes a separate object on the heap, which the receiver must delete. The narrower return
    // type spares a cast to callers that hold an EXRFrameType.
    EXRFrameType* clone() const override { return new EXRFrameType(*this); }
    Kind exrPropertyType() const override { return FrameType; }
    ExrFrameType frameType() const { return type_; }

private:
    ExrFrameType type_;
};

class IMGO_API EXRFrameUsage final : public Imgo::FormatCodecPropertyInterface, public EXRProperty {
public:
    enum ExrFrameUsage : int { OtherChannel = 0, Colour = 1, Depth = 2 };
    explicit EXRFrameUsage(ExrFrameUsage usage) : usage_(usage) {}
    EXRFrameUsage* clone() const override { return new EXRFrameUsage(*this); }
    Kind exrPropertyType() const override { return FrameUsage; }
    ExrFrameUsage frameUsage() const { return usage_; }

private:
    ExrFrameUsage usage_;
};

class IMGO_API EXRDisplayWindow final : public Imgo::FormatCodecPropertyInterface, public EXRProperty {
public:
    // Stores both corners as given; putting them in order is up to the caller.
    EXRDisplayWindow(const Imgo::Point2d& minimum, const Imgo::Point2d& maximum) : minimum_(minimum), maximum_(maximum) {}
    EXRDisplayWindow* clone() const override { return new EXRDisplayWindow(*this); }
    Kind exrPropertyType() const override { return DisplayWindow; }
    // A reference into this object: code that outlives the property must copy the point.
    const Imgo::Point2d& minimum() const { return minimum_; }
    const Imgo::Point2d& maximum() const { return maximum_; }

private:
    Imgo::Point2d minimum_;
    Imgo::Point2d maximum_;
};

class IMGO_API EXRFrameName final : public Imgo::FormatCodecPropertyInterface, public EXRProperty {
public:
    // Taken by value and then moved, so a temporary string is not copied a second time. An empty
    // name is accepted.
    explicit EXRFrameName(std::string name) : name_(std::move(name)) {}
    EXRFrameName* clone() const override { return new EXRFrameName(*this); }
    Kind exrPropertyType() const override { return FrameName; }
    // Like the window's corners, this refers to the member itself and ends with the property.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class IMGO_API EXRChromaticities final : public Imgo::FormatCodecPropertyInterface, public EXRProperty {
public:
    // One x, y chromaticity coordinate; a default one is 0, 0 rather than indeterminate.
    struct Vector2f {
        float x = 0.0f;
        float y = 0.0f;
    };
    // All four parameters share one type, so the compiler cannot catch a swap: the order is red,
    // green, blue, white.
    EXRChromaticities(Vector2f red, Vector2f green, Vector2f blue, Vector2f white)
        : red_(red), green_(green), blue_(blue), white_(white)
    {
    }
    EXRChromaticities* clone() const override { return new EXRChromaticities(*this); }
    Kind exrPropertyType() const override { return Chromaticities; }
    // Returned by value, so the result stays valid after the property is gone; the same holds for
    // the three below.
    Vector2f red() const { return red_; }
    Vector2f green() const { return green_; }
    Vector2f blue() const { return blue_; }
    Vector2f white() const { return white_; }

private:
    // Members are initialised in this order, which the constructor's list follows.
    Vector2f red_, green_, blue_, white_;
};

// Always red first.
class IMGO_API ExrChannelOrderProperty final : public Imgo::FormatCodecChannelOrderProperty {
public:
    // Takes no argument because the order is fixed; the name and description are loaded during
    // construction.
    ExrChannelOrderProperty();
    ExrChannelOrderProperty* clone() const override;
};

// Since append() stores a clone, the caller keeps ownership of what it passes and may hand in a
// local object.
class IMGO_API EXRPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    EXRPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};
