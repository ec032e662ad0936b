// The properties of DDS frames: the image type, the reference to a file being read
// (cube map, stored level data) and the channel order, and the set that holds them.
#pragma once

#include <cstdint>

#include "codec/codec_property.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"

class DDSEncodedDataProperty;

namespace DDS {
class DDSFilter;
// Bytes of all faces or slices that the last GetEncodedData handed out.
long long heldEncodedBytes(const DDSEncodedDataProperty& property);
}

class IMGO_API DDSCustomProperties {
public:
    virtual ~DDSCustomProperties() = default;
    virtual int customPropertyType() const = 0;
};

// 0 texture, 1 cube map, 2 volume texture.
class IMGO_API DDSImageTypeProperty final : public Imgo::FormatCodecPropertyInterface, public DDSCustomProperties {
public:
    explicit DDSImageTypeProperty(int imageType = 0) : imageType_(imageType) {}
    DDSImageTypeProperty* clone() const override { return new DDSImageTypeProperty(*this); }
    int customPropertyType() const override { return 0; }
    int imageType() const { return imageType_; }

private:
    int imageType_;
};

// Refers to the filter of a file being read: usable only while that read file lives.
class IMGO_API DDSCubeMap final : public Imgo::FormatCodecPropertyInterface, public DDSCustomProperties {
public:
    explicit DDSCubeMap(const DDS::DDSFilter* filter) : filter_(filter) {}
    DDSCubeMap* clone() const override { return new DDSCubeMap(*this); }
    int customPropertyType() const override { return 1; }
    const DDS::DDSFilter* filter() const { return filter_; }

private:
    const DDS::DDSFilter* filter_;
};

// The stored data of a file being read, for copying it unchanged; refers to the
// filter, so it is usable only while that read file lives.
class IMGO_API DDSEncodedDataProperty final : public Imgo::FormatCodecPropertyInterface, public DDSCustomProperties {
public:
    explicit DDSEncodedDataProperty(const DDS::DDSFilter* filter);
    DDSEncodedDataProperty* clone() const override { return new DDSEncodedDataProperty(*this); }
    int customPropertyType() const override { return 3; }

    // All faces or slices of the level as stored, allocated with new unsigned char[]
    // and owned by the caller; null when the file cannot supply them.
    void* GetEncodedData(int level);
    int GetImageSize(int level);
    int MipLevels() const;

    std::uint32_t formatCode() const { return code_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }

private:
    friend long long DDS::heldEncodedBytes(const DDSEncodedDataProperty& property);

    const DDS::DDSFilter* filter_;
    std::uint32_t code_ = 117;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 1;
    int lastSize_ = 0;
    void* lastData_ = nullptr;
    long long lastDataBytes_ = 0;
};

class IMGO_API DDSChannelOrderProperty final : public Imgo::FormatCodecChannelOrderProperty {
public:
    explicit DDSChannelOrderProperty(ChannelOrder value);
    DDSChannelOrderProperty* clone() const override { return new DDSChannelOrderProperty(getValue()); }
};

class IMGO_API DDSFormatCodecPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    DDSFormatCodecPropertySetIterator() = default;
    DDSFormatCodecPropertySetIterator(const DDSFormatCodecPropertySetIterator& other)
        : Imgo::FormatCodecPropertySetIterator(other)
    {
    }
    // Keeps a clone (null is ignored).
    using Imgo::FormatCodecPropertySetIterator::appendProperty;
};
