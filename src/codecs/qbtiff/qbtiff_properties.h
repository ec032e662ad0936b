// What a QBTiff frame reports beyond its pixels. Each property class is its TIFF twin
// (codecs/tiff/tiff_properties.h) with this codec's texts and usage Read; the set is
// built from the TIFF directory set with QBTiff's own answers where the two differ.
#pragma once

#include <tiffio.h>

#include <memory>

#include "codec/codec_property.h"
#include "codecs/qbtiff/qbtiff_codec.h"
#include "codecs/tiff/geotiff.h"
#include "codecs/tiff/tiff_properties.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class IMGO_API QBTiffVoidProperty : public TiffVoidProperty {
public:
    QBTiffVoidProperty(unsigned nameId, unsigned descriptionId);
    explicit QBTiffVoidProperty(const TiffVoidProperty& twin);
    QBTiffVoidProperty* clone() const override;
};

class IMGO_API QBTiffIntProperty : public TiffIntProperty {
public:
    QBTiffIntProperty(int minimum, int maximum, int defaultValue, unsigned nameId, unsigned descriptionId);
    explicit QBTiffIntProperty(const TiffIntProperty& twin);
    QBTiffIntProperty* clone() const override;
};

class IMGO_API QBTiffDoubleProperty : public TiffDoubleProperty {
public:
    QBTiffDoubleProperty(double minimum, double maximum, double defaultValue, unsigned nameId,
                         unsigned descriptionId);
    explicit QBTiffDoubleProperty(const TiffDoubleProperty& twin);
    QBTiffDoubleProperty* clone() const override;
};

class IMGO_API QBTiffStringProperty : public TiffStringProperty {
public:
    QBTiffStringProperty(int maximumBytes, unsigned nameId, unsigned descriptionId);
    explicit QBTiffStringProperty(const TiffStringProperty& twin);
    QBTiffStringProperty* clone() const override;
};

class IMGO_API QBTiffDensity : public TiffDensity {
public:
    QBTiffDensity(double x, double y, Units units);
    explicit QBTiffDensity(const TiffDensity& twin);
    QBTiffDensity* clone() const override;
};

class IMGO_API QBTiffTransparency : public TiffTransparency {
public:
    QBTiffTransparency();
    QBTiffTransparency* clone() const override;
};

class IMGO_API QBTiffPhotometricInterpretation : public TiffPhotometricInterpretation {
public:
    explicit QBTiffPhotometricInterpretation(Interpretation interpretation);
    explicit QBTiffPhotometricInterpretation(const TiffPhotometricInterpretation& twin);
    QBTiffPhotometricInterpretation* clone() const override;
};

class IMGO_API QBTiffCompressionType : public TiffCompressionType {
public:
    explicit QBTiffCompressionType(Compression compression);
    explicit QBTiffCompressionType(const TiffCompressionType& twin);
    QBTiffCompressionType* clone() const override;
};

// Never lists LZW: the codec reads uncompressed bands only.
class IMGO_API QBTiffCompression : public TiffCompression {
public:
    QBTiffCompression(int bits, unsigned short photometric, unsigned short samplesPerPixel, Compression current);
    explicit QBTiffCompression(const TiffCompression& twin);
    QBTiffCompression* clone() const override;
};

class IMGO_API QBTiffDataOrganization : public TiffDataOrganization {
public:
    QBTiffDataOrganization(Organization organization, int tileMultiple);
    explicit QBTiffDataOrganization(const TiffDataOrganization& twin);
    QBTiffDataOrganization* clone() const override;
};

class IMGO_API QBTiffFillOrder : public TiffFillOrder {
public:
    explicit QBTiffFillOrder(Order order);
    explicit QBTiffFillOrder(const TiffFillOrder& twin);
    QBTiffFillOrder* clone() const override;
};

class IMGO_API QBTiffGrayResponseCurve : public TiffGrayResponseCurve {
public:
    QBTiffGrayResponseCurve();
    explicit QBTiffGrayResponseCurve(const TiffGrayResponseCurve& twin);
    QBTiffGrayResponseCurve* clone() const override;
};

class IMGO_API QBTiffText : public TiffText {
public:
    QBTiffText(QBTiffFormatCodec::TiffId id, const Imgo::StringBuffer* text);
    explicit QBTiffText(const TiffText& twin);
    QBTiffText* clone() const override;
};

class IMGO_API QBTiffPrivateTag : public TiffPrivateTag {
public:
    QBTiffPrivateTag(unsigned short tag, TiffDataType type);
    explicit QBTiffPrivateTag(const TiffPrivateTag& twin);
    QBTiffPrivateTag* clone() const override;
};

class IMGO_API QBTiffSampleRange : public TiffSampleRange {
public:
    QBTiffSampleRange();
    explicit QBTiffSampleRange(const TiffSampleRange& twin);
    QBTiffSampleRange* clone() const override;
};

class IMGO_API QBTiffSampleFormatProperty : public TiffSampleFormatProperty {
public:
    explicit QBTiffSampleFormatProperty(SampleFormat format);
    explicit QBTiffSampleFormatProperty(const TiffSampleFormatProperty& twin);
    QBTiffSampleFormatProperty* clone() const override;
};

class IMGO_API QBTiffVoidDataProperty : public TiffVoidDataProperty {
public:
    QBTiffVoidDataProperty();
    explicit QBTiffVoidDataProperty(const TiffVoidDataProperty& twin);
    QBTiffVoidDataProperty* clone() const override;
};

class IMGO_API QBTiffAssociation : public TiffAssociation {
public:
    explicit QBTiffAssociation(AssociationType type);
    QBTiffAssociation* clone() const override;
};

class IMGO_API QBTiffPageInformation : public TiffPageInformation {
public:
    QBTiffPageInformation(const Imgo::StringBuffer* documentName, const Imgo::StringBuffer* pageName, int pageNumber,
                          int pageCount, const double* x, const double* y);
    explicit QBTiffPageInformation(const TiffPageInformation& twin);
    QBTiffPageInformation* clone() const override;
};

// The image's companion "XML" file, whole, as a UTF-8 text. Valid only when the file
// could be read completely; a file above kMaximumBytes is not read at all.
class IMGO_API QBTIFFExternalMetaData : public Imgo::FormatCodecStringProperty {
public:
    static constexpr long long kMaximumBytes = 64ll << 20;

    explicit QBTIFFExternalMetaData(const Imgo::FileSpecifier& image);
    QBTIFFExternalMetaData* clone() const override;
    int maximumStringBytes() const override;
    int getStringType() const override;
    bool hasValidMetaData() const { return valid_; }
    const Imgo::FileSpecifier& imageFile() const { return image_; }

    // The companion's path: the image's path with the extension "XML".
    static Imgo::FileSpecifier companionOf(const Imgo::FileSpecifier& image);

private:
    Imgo::FileSpecifier image_;
    bool valid_ = false;
    int maximumBytes_ = 2;
    int stringType_ = 0;
};

// GeoTIFFUtils for QBTiff directories: the same readings under the same process-wide
// lock (libgeotiff's state is shared by both codecs). The CSV directory is accepted and
// not used.
class QBGeoTIFFUtils : public GeoTIFFUtils {
public:
    QBGeoTIFFUtils(TIFF* tif, const Imgo::StringBuffer& csvDirectory, bool writeOnDestruction);
    QBGeoTIFFUtils(TIFF* tif, bool writeOnDestruction);
};

// The GeoTIFF correlation of a QBTiff directory: GeoTiffCorrelation's readings with
// this codec's texts; never written.
class IMGO_API QBGeoTiffCorrelation : public GeoTiffCorrelation {
public:
    QBGeoTiffCorrelation(void* tif, const Imgo::StringBuffer& csvDirectory, bool writeMode);
    QBGeoTiffCorrelation(void* tif, bool writeMode);
    QBGeoTiffCorrelation* clone() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;
    bool write(void* tif) const = delete;

private:
    void relabel();
};

class IMGO_API QBTiffFormatCodecPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    QBTiffFormatCodecPropertySetIterator() = default;
    void add(const Imgo::FormatCodecPropertyInterface& property) { appendProperty(&property); }
};

// The set (owned by the caller) of the directory the handle is on, ending with the
// companion metadata of the image when it can be read.
QBTiffFormatCodecPropertySetIterator* newQBTiffPropertySet(TIFF* tif, const Imgo::FileSpecifier& image);

// The frame's set: the directory's, the byte-order text, the GeoTIFF correlation when
// valid and the valid side-file correlations (sideFiles may be null).
QBTiffFormatCodecPropertySetIterator* newQBTiffFramePropertySet(TIFF* tif, const Imgo::FileSpecifier& image,
                                                                const Imgo::ImageFormatCodec* codec,
                                                                Imgo::FormatCodecPropertySetIterator* sideFiles);

// With the codec's CSV directory when codec is a QBTiffFormatCodec.
QBGeoTiffCorrelation* newQBGeoTiffCorrelation(TIFF* tif, const Imgo::ImageFormatCodec* codec, bool writeMode);

// The private-tag handling of the TIFF frame, giving QBTiffPrivateTag.
bool isPrivateTagName(const Imgo::StringBuffer& name);
int privateTagNumber(const Imgo::StringBuffer& name);
QBTiffPrivateTag* newPrivateTagProperty(TIFF* tif, int tag);
// The tag of that name from the first directory of the image, or null.
QBTiffPrivateTag* readPrivateTagByName(const Imgo::FileSpecifier& image, const Imgo::StringBuffer& name);
