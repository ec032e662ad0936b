// TiffFormatCodec, the TIFF codec of the registry, as a host sees it: no libtiff type
// in its declaration, so that the installed header needs nothing but the toolkit's own.
#pragma once

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

// Reads TIFF files and callers' seekable streams. The patented-encoding level decides
// LZW: read from level 1, written at level 2.
class IMGO_API TiffFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    enum TiffId : int {
        NoName = 0,
        ByteOrder = 1,
        Photometric = 2,
        Artist = 3,
        Copyright = 4,
        DateTime = 5,
        FillOrder = 6,
        GrayResponse = 7,
        HostComputer = 8,
        ImageDescription = 9,
        Make = 10,
        Model = 11,
        Software = 12,
        CompressionKind = 13,
        PrivateTag = 14,
        SampleRange = 15,
        PageInformation = 16,
    };

    explicit TiffFormatCodec(int level);
    ~TiffFormatCodec() override;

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
    // 0 decodable, 1 a TIFF none of whose directories this codec reads, 2 not a
    // classic TIFF path (BigTIFF included) or a directory of QBTiff's.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    // A new TiffWriteFile.
    Imgo::WriteImageFileInterface* writeImage() const override;
    // After one optional '.', the lower-case letters "tif".
    bool isExtensionMatch(const char* extension) const override;

    virtual bool getTiffPropertyName(TiffId id, Imgo::StringBuffer& name) const;
    virtual int patentedEncodingEnabled() const;

    // A stream that is not seekable throws IMGOException "Non-seekable streaming
    // interface used". TIFF is not written to streams: null.
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;

    void setPathToCsvFiles(const Imgo::StringBuffer& directory);
    void getPathToCsvFiles(Imgo::StringBuffer& directory) const;
    void getPrivateTagName(unsigned short tag, Imgo::StringBuffer& name) const;

    bool lzwReadAllowed() const { return lzwRead_; }

private:
    // The directory walks of isDecodableFile, on a file whose header is TIFF's.
    FormatDecodability decodability(const Imgo::FileSpecifier& file) const;

    bool lzwRead_;
    bool lzwWrite_;
};
