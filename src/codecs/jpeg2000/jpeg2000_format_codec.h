// Jpeg2000FormatCodec, the JPEG 2000 codec of the registry, as a host sees it: no type
// of the imaging kit in its declaration, so that the installed header needs nothing but
// the toolkit's own.
#pragma once

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class IMGO_API Jpeg2000FormatCodec : public Imgo::ImageFormatCodec {
public:
    Jpeg2000FormatCodec();
    ~Jpeg2000FormatCodec() override;
    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // The datum and projection texts (1), Compression and Correlation.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // Decodable when the kit opens the file as JPEG 2000; ECW files are not this codec's.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    // 8-bit gray, and RGB in 32 bits with 24 or 32 used.
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};
