// PngFormatCodec, the PNG codec of the registry, and its property identifiers, as a host
// sees them: no libpng type in the declarations, so that the installed header needs
// nothing but the toolkit's own.
#pragma once

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// The codec's own property identifiers (PngFormatCodec::PngIdentifier).
struct PngIds {
    enum PngIdentifier : int {
        Gamma = 0,
        Scale = 1,
        PageOffset = 2,
        SRGB = 3,
        Histogram = 4,
        GraySignificantBits = 5,
        TextAuthor = 6,
        TextDescription = 7,
        TextCopyright = 8,
        TextCreationTime = 9,
        TextSoftware = 10,
        TextDisclaimer = 11,
        TextWarning = 12,
        TextSource = 13,
        TextComment = 14,
        TextTitle = 15,
        Interlacing = 16,
    };
    static constexpr int kLast = Interlacing;
};

// Reads and writes PNG files and callers' streams. Files given by path have their side
// files (world, resource and TAB files) read, and world and resource files written.
class IMGO_API PngFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    using PngIdentifier = PngIds::PngIdentifier;

    PngFormatCodec() = default;
    ~PngFormatCodec() override;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    // The host's feature 0 and data streams.
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    // libpng's own notice, as single-byte text with its terminator.
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // 0 decodable, 1 a compression or filter method other than 0, 2 not a readable PNG
    // path, 3 a PNG whose header libpng rejects.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // A read file over the path; it has no frame when the file cannot be opened or its
    // header cannot be read. Null only for a null specifier.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    // After one optional '.', the letters "png" (what follows is not looked at).
    bool isExtensionMatch(const char* extension) const override;

    // The codec's own properties: 0 to 16; the name text of one (false above 16).
    virtual bool isSupportedProperty(PngIdentifier id) const;
    virtual bool getPngPropertyName(PngIdentifier id, Imgo::StringBuffer& name) const;

    // Streaming base: the stream stays the caller's (it is closed when the read or
    // write file is done with it, never deleted). Null for a null stream.
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};
