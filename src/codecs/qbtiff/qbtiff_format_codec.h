// QBTiffFormatCodec, the QBTiff codec of the registry, as a host sees it: no libtiff
// type in its declaration, so that the installed header needs nothing but the toolkit's own.
#pragma once

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "codecs/tiff/tiff_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Found by content only: no extension is claimed.
class IMGO_API QBTiffFormatCodec : public Imgo::ImageFormatCodec {
public:
    // The same kinds as the TIFF codec's; the names come from this codec's texts.
    using TiffId = TiffFormatCodec::TiffId;

    QBTiffFormatCodec();
    ~QBTiffFormatCodec() override;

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
    // 0 when some directory passes the strict test, else 2 (1 is never answered).
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;

    virtual bool getTiffPropertyName(TiffId id, Imgo::StringBuffer& name) const;

    // The codec's own CSV directory, kept apart from the TIFF codec's.
    void setPathToCsvFiles(const Imgo::StringBuffer& directory);
    void getPathToCsvFiles(Imgo::StringBuffer& directory) const;
    void getPrivateTagName(unsigned short tag, Imgo::StringBuffer& name) const;
};
