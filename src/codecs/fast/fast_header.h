// A Landsat 7 product in FAST format: the fixed-column header's three records and the
// data set that parses them and checks the band data files beside the header.
#pragma once

#include <vector>

#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class FASTFormatCodec;

// One band of the header: its letter, its data file name as the header gives it and,
// for accepted bands, the data file that was found when the product was checked.
struct FASTBand {
    char letter = 0;
    Imgo::FileSpecifier file;
    Imgo::FileSpecifier resolved;
};

class IMGO_API FASTHeader {
public:
    static constexpr int kRecordSize = 1536;

    FASTHeader();
    virtual ~FASTHeader();
    virtual int validate(const Imgo::FileSpecifier& header, const FASTFormatCodec& codec);
    virtual bool parse() = 0;
    // Copies the record at the offset of a text of at least offset + kRecordSize bytes.
    bool load(const char* text, int offset);

protected:
    // The field's bytes, terminated; trimmed drops trailing blanks.
    void field(int at, int length, char* out, bool trimmed = true) const;
    bool keyword(int at, const char* text) const;
    int intField(int at, int length) const;
    double doubleField(int at, int length) const;

    char record_[kRecordSize];
};

class IMGO_API AdmHeader : public FASTHeader {
public:
    ~AdmHeader() override;
    int validate(const Imgo::FileSpecifier& header, const FASTFormatCodec& codec) override;
    bool parse() override;

    char requestId[21] = {};
    char firstLocation[18] = {};
    char acquisitionDate[9] = {};
    double lookAngle = 0;
    char lastLocation[18] = {};
    int productType = 0;
    int productSize = 0;
    int processingType = 0;
    int resampling = 0;
    int pixelsPerLine = 0;
    int linesPerBand = 0;
    int imageRows = 0;
    double pixelSize = 0;
    int outputBits = 0;
    int acquiredBits = 0;
    int bandCount = 0;
    std::vector<FASTBand> present;
    std::vector<FASTBand> accepted;
    int acceptedCount = 0;

private:
    bool parseFields();
};

class IMGO_API RadioHeader : public FASTHeader {
public:
    struct Entry {
        double bias = 0;
        double gain = 0;
    };
    ~RadioHeader() override;
    bool parse() override;

    Entry entries[8];
};

class IMGO_API GeoHeader : public FASTHeader {
public:
    struct Corner {
        double longitude = 0;
        double latitude = 0;
        double easting = 0;
        double northing = 0;
    };
    enum CornerIndex : int { UpperLeft, UpperRight, LowerRight, LowerLeft, Center };

    ~GeoHeader() override;
    bool parse() override;

    int projection = 30;
    char ellipsoid[19] = {};
    char datum[7] = {};
    char parameters[15][25] = {};
    int zone = 0;
    Corner corners[5];
    int centerPixel = 0;
    int centerLine = 0;
    int offset = 0;
    double orientationAngle = 0;
    double sunElevation = 0;
    double sunAzimuth = 0;

private:
    Corner corner(int at) const;
};

class IMGO_API FASTDataSet {
public:
    enum Status : int { Usable = 0, NoBandFile = 1, NotFAST = 2, WrongBandSize = 3 };
    static constexpr long long kMaxHeaderBytes = 5000;

    FASTDataSet(const FASTFormatCodec& codec, const Imgo::FileSpecifier& header, int kind);
    // The same checks over a header text in memory (the band files are looked up beside
    // the header specifier).
    FASTDataSet(const FASTFormatCodec& codec, const Imgo::FileSpecifier& header, int kind, const char* text,
                long long size);
    FASTDataSet(const FASTDataSet&) = delete;
    FASTDataSet& operator=(const FASTDataSet&) = delete;

    int status() const { return status_; }
    int kind() const { return kind_; }
    const Imgo::FileSpecifier& headerFile() const { return header_; }
    const AdmHeader& adm() const { return adm_; }
    const RadioHeader& radio() const { return radio_; }
    const GeoHeader& geo() const { return geo_; }

    bool getBiasAndGain(int frame, double& bias, double& gain) const;
    int datumCode(int frame) const;
    int projectionKind(int frame) const;

private:
    void parseText(const char* text, long long size);

    const FASTFormatCodec* codec_;
    Imgo::FileSpecifier header_;
    int kind_;
    AdmHeader adm_;
    RadioHeader radio_;
    GeoHeader geo_;
    bool parsed_ = false;
    int status_ = NotFAST;
};
