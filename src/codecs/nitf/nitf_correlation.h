// Placing an NITF image on the ground: from ICORDS and the corner coordinates of IGEOLO,
// or from the rational polynomial camera model of the RPC00B extension, with the MGRS
// and geocentric latitude conversions used on the way.
#pragma once

#include "codec/correlation.h"
#include "codecs/nitf/nitf_properties.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

class NITFDataSet;

class IMGO_API NITFCorrelation : public Imgo::FormatCodecGeoCorrelation, public NITFProperty {
public:
    NITFCorrelation();
    ~NITFCorrelation() override;
    NITFCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

    // From IGEOLO: null when the frame has no subheader or the subheader no IGEOLO. A
    // corner that cannot be converted still gives a correlation, one that is not valid.
    static NITFCorrelation* createCorrelation(const NITFDataSet& dataSet, int frame);
    // From RPC00B: null when the frame has no subheader, ICORDS is G, C or D, or the
    // model gives no ground position.
    static NITFCorrelation* createCorrelationRPC00B(const NITFDataSet& dataSet, int frame);

private:
    NITFCorrelation(unsigned int nameId, unsigned int descriptionId, NITFPropertyId id);

    Imgo::StringBuffer description_;
    bool hasDescription_ = false;
};

// The IGEOLO and the RPC00B correlation of one image together.
class IMGO_API NITFCorrelationSet : public Imgo::FormatCodecCorrelationSet {
public:
    NITFCorrelationSet();
    ~NITFCorrelationSet() override;
    NITFCorrelationSet* clone() const override;
    // Keeps a clone (null is ignored).
    void appendProperty(const Imgo::FormatCodecPropertyInterface* property);
};

// Fills `info` from the frame's RPC00B; false when the frame has no valid subheader or
// no RPC00B of at least 1041 bytes. SUCCESS 0 prints "RPC Extension not Populated!\n"
// and still answers true.
bool parseRPC00B(const NITFDataSet& dataSet, int frame, NITFRPC00BInfo& info);
// The ground position of sample 0.5, line NROWS - 1.5; true only for a populated model
// that gives a finite position.
bool rpcGroundPoint(const NITFDataSet& dataSet, int frame, double& longitude, double& latitude, double& height);
// Newton's method on the model at height HEIGHT_OFF from (startLongitude, startLatitude);
// false for a zero scale, a singular step or a result that is not finite.
bool rpcImageToGround(const NITFRPC00BInfo& info, double sample, double line, double startLongitude,
                      double startLatitude, double tolerance, int iterationLimit, double& longitude,
                      double& latitude);

// MGRS lettering of WGS 84. breakMGRSString: zone (0 when absent), three letters (0-25 for
// A-Z), easting and northing in metres; false on a malformed text.
bool breakMGRSString(const char* text, int& zone, int letters[3], double& easting, double& northing);
// The second-letter range and the northing offset of a zone's 100 km lettering.
void getGridValues(int zone, int& secondLetterLow, int& secondLetterHigh, double& patternOffset);
// False for polar (zoneless) or malformed texts; hemisphere 'N' or 'S'.
bool mgrsToUTM(const char* text, int& zone, char& hemisphere, double& easting, double& northing);
// A geocentric latitude in degrees as a geodetic one (WGS 84).
double geocentricToGeodetic(double latitude);
