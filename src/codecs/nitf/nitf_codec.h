// The NITF codec: recognises NITF 2.00 and 2.10 files, opens them as NITFReadFile objects
// and names the properties of their frames. Read only.
#pragma once

#include "codec/image_format_codec.h"
#include "codecs/nitf/nitf_properties.h"
#include "runtime/imgo_api.h"

class IMGO_API NITFFormatCodec : public Imgo::ImageFormatCodec {
public:
    // The JPEG 2000 kit is initialised here and shut down by the destructor.
    NITFFormatCodec();
    ~NITFFormatCodec() override;
    NITFFormatCodec(const NITFFormatCodec&) = delete;
    NITFFormatCodec& operator=(const NITFFormatCodec&) = delete;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    // A valid header and at least one image segment, decodable or not.
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Identifier 0 with the name of an NITF property, and Correlation, SampleFormat and VoidData.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    // Decodable with a valid header and at least one frame; never "recognised but not decodable".
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    // "ntf" after an optional '.', lower case only.
    bool isExtensionMatch(const char* extension) const override;
    // The name text of ids 1-8, 10, 12-21 and 23-28; false (text untouched) for any other.
    virtual bool getNITFPropertyName(NITFProperty::NITFPropertyId id, Imgo::StringBuffer& text) const;
};
