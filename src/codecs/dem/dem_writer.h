// The USGS DEM writer: one frame of 32-bit float elevations written as one profile per
// image column, placed by a DemCorrelation, assembled in a DEMBuilder.
#pragma once

#include <memory>
#include <string>

#include "codec/correlation.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/write_image_file.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_properties.h"
#include "runtime/file_specifier.h"

class CorrelationPropertySetIterator;
class DemFormatCodec;

// Record A as the writer fills it: each setter records that its field was given.
class DEMHeaderBuilder : public DEMHeader {
public:
    DEMHeaderBuilder(int columns);

    bool setName(const std::string& text);
    bool setReferenceSystem(int system, int zone);
    bool setPlanimetricUnits(int units);
    bool setElevationUnits(int units);
    bool setCorner(int index, double x, double y);
    bool setResolution(double x, double y);
    bool setZResolution(double z);
    bool setMinMax(float minimum, float maximum);
    bool setHorizontalDatum(int datum);
    bool setVerticalDatum(int datum);
    bool setPercentVoid(int percent);
    // Everything but the elevation range set: true, and the header is valid.
    bool finish();
    bool placementComplete() const;

private:
    bool nameSet_ = false;
    bool systemSet_ = false;
    bool planimetricSet_ = false;
    bool elevationSet_ = false;
    bool cornerSet_[4] = {};
    bool rangeSet_ = false;
    bool resolutionSet_ = false;
    bool zSet_ = false;
};

// One column of the image as a profile, all void until set.
class DEMProfileBuilder : public DEMProfile {
public:
    DEMProfileBuilder(const DEMDataSet* dataSet, int column, int count);

    void setStart(double x, double y);
    void setElevation(int index, float value);
    // Range and local datum so that every stored integer lies in -9998 .. 999999.
    bool finish();
    long long voidCount() const { return voids_; }

private:
    bool started_ = false;
    long long voids_ = 0;
};

class DEMBuilder : public DEMDataSet {
public:
    // One profile of `rows` elevations per column; not ready when that cannot be held.
    DEMBuilder(int columns, int rows);

    DEMHeaderBuilder& headerBuilder() { return *static_cast<DEMHeaderBuilder*>(header_.get()); }
    DEMProfileBuilder* profileBuilder(int index);
    void setVoidValue(float value);
    bool finish();

private:
    bool ready_ = false;
    float voidValue_ = FLT_MAX;
    bool voidSet_ = false;
};

class DemWriteFileFrame final : public Imgo::WriteImageFileFrameInterface {
public:
    DemWriteFileFrame(const DemFormatCodec& codec, const Imgo::FileSpecifier& file);
    ~DemWriteFileFrame() override;

    void setDataSize(int rows, int columns) override;
    void setDataModelType(Imgo::DataModelAttributes::DataModelType type) override;
    void setBitsPerPixel(int bits) override;
    void setBitsUsedPerPixel(int bits) override;
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override;
    void resetProperties() override;
    bool requiredPropertiesSet() override;

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The data set of the last build, valid when it succeeded.
    DEMBuilder* builder() const { return builder_.get(); }
    bool buildDem(Imgo::RowIteratorInterface& rows);
    void writeSideFiles();

private:
    const Imgo::FormatCodecPropertyInterface* findDemProperty(int demId) const;
    bool applyCorrelation();

    int rows_ = 0;
    int columns_ = 0;
    std::unique_ptr<DEMBuilder> builder_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
    std::unique_ptr<Imgo::GridCodec::PropertySet> properties_;
};

class DemWriteFile final : public Imgo::WriteImageFileInterface {
public:
    explicit DemWriteFile(const DemFormatCodec* codec);
    ~DemWriteFile() override;

    Imgo::WriteImageFileFrameInterface* newFrame() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override;
    const Imgo::FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return 1; }
    Imgo::FileSpecifier getClosureSetFilename(int /*index*/) override { return file_; }
    // Throws Imgo::FormatCodecException for the errors of the frame, the rows and the
    // build; a file that cannot be written is "Could not build DEM" and leaves no file.
    int writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows) override;

private:
    const DemFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    bool written_ = false;
};
