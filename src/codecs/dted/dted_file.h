// DTEDDataSet: a DTED cell's label records (UHL, DSI, ACC) parsed when it is built, and
// its elevation records (one per longitude line) read lazily, strictly in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class FormatStreamIo;

// A YYMM field: two-digit year as written, no century; day is always -1.
struct DTEDDate {
    int year = 0;
    int month = 0;
    int day = -1;
};

// A DDDMMSSH-style field. hemisphere: 'W' 1, 'E' 2, 'N' 3, 'S' 4, other 0.
struct DTEDAngle {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    int hemisphere = 0;

    // Negative for west and south.
    double secondsOfArc() const;
};

// A (longitude, latitude) pair in seconds of arc.
struct DTEDArcPoint {
    double longitude = 0.0;
    double latitude = 0.0;
};

class DTEDHeader {
public:
    enum Corner : int { SouthWest = 0, NorthWest = 1, NorthEast = 2, SouthEast = 3 };

    bool valid = false;

    // UHL (of these only the multiple accuracy flag is used further on).
    DTEDAngle uhlLongitudeOrigin;
    DTEDAngle uhlLatitudeOrigin;
    double uhlLongitudeInterval = 0.0;  // seconds
    double uhlLatitudeInterval = 0.0;
    int uhlAbsoluteVerticalAccuracy = 0;
    char uhlSecurityCode[4] = {};
    int uhlLongitudeLines = 0;
    int uhlLatitudePoints = 0;
    char uhlMultipleAccuracy[2] = {};

    // DSI text fields keep their full width, blanks included.
    char securityClassification[2] = {};
    char seriesDesignator[6] = {};
    char dataEdition[4] = {};  // offset 87, three characters
    char matchMergeVersion[2] = {};
    DTEDDate maintenanceDate;
    DTEDDate matchMergeDate;
    char maintenanceCode[5] = {};
    char producerCode[9] = {};
    char productSpecification[10] = {};
    char productAmendment[2] = {};
    char productChange[2] = {};
    DTEDDate productSpecificationDate;
    char verticalDatum[4] = {};
    char horizontalDatum[6] = {};
    DTEDDate compilationDate;
    DTEDAngle originLatitude;
    DTEDAngle originLongitude;
    DTEDAngle cornerLatitude[4];
    DTEDAngle cornerLongitude[4];
    int orientationDegrees = 0;
    int orientationMinutes = 0;
    double orientationSeconds = 0.0;

    DTEDArcPoint origin;
    DTEDArcPoint corners[4];
    double orientation = 0.0;        // seconds of arc
    double latitudeInterval = 0.0;   // seconds (DSI offset 273)
    double longitudeInterval = 0.0;  // seconds (DSI offset 277)
    int latitudeLines = 0;           // elevations per record
    int longitudeLines = 0;          // records
    int partialCellIndicator = 0;
    bool fullCell = false;

    // ACC; an accuracy whose field is not a number is absent and stays 0.
    int absoluteHorizontalAccuracy = 0;
    int absoluteVerticalAccuracy = 0;
    int relativeHorizontalAccuracy = 0;
    int relativeVerticalAccuracy = 0;
    bool hasAbsoluteHorizontalAccuracy = false;
    bool hasAbsoluteVerticalAccuracy = false;
    bool hasRelativeHorizontalAccuracy = false;
    bool hasRelativeVerticalAccuracy = false;
    int accuracyOutlineFlag = 0;
    bool multipleOutlines = false;
};

class DTEDDataRecord {
public:
    // -32767 when the record holds no elevations or i is outside 0 .. L - 1.
    std::int16_t elevation(int i) const;
    // The L elevations, south to north (null while the record has none).
    const std::int16_t* elevations() const { return elevations_.empty() ? nullptr : elevations_.data(); }
    int numElevations() const { return int(elevations_.size()); }
    bool isValid() const { return valid_; }

    std::uint32_t blockCount = 0;
    int longitudeCount = 0;
    int latitudeCount = 0;

private:
    friend class DTEDDataSet;
    bool valid_ = false;
    std::vector<std::int16_t> elevations_;
};

class DTEDDataSet {
public:
    static constexpr int kLabelBytes = 80;
    static constexpr int kDsiBytes = 648;
    static constexpr int kAccBytes = 2700;
    // The DSI line counts are four-digit fields.
    static constexpr int kMaxLines = 9999;

    // Opens and parses the labels; never throws.
    explicit DTEDDataSet(const Imgo::FileSpecifier& file);
    ~DTEDDataSet();
    DTEDDataSet(const DTEDDataSet&) = delete;
    DTEDDataSet& operator=(const DTEDDataSet&) = delete;

    // UHL, DSI and ACC were all read, and the line counts are 1 to 9999.
    bool isValid() const { return valid_; }
    // -1 and -1 for an invalid data set.
    void getGridSize(int& latitudeLines, int& longitudeLines) const;
    // Outer edges of the posts in seconds of arc; FLT_MAX for all four when invalid.
    void getExtents(double& xMin, double& yMin, double& xMax, double& yMax) const;
    // Reads every unread record up to index first. Null for an invalid data set or an
    // index outside 0 .. longitude lines - 1; a short record is returned not valid.
    const DTEDDataRecord* getDataRecord(int index);
    const DTEDHeader& header() const { return *header_; }
    // Records read from the file so far.
    int numRecordsRead() const { return int(records_.size()); }

    // The level-0 ".avg", ".min" and ".max" files beside a "DTED0" cell that can be read.
    std::vector<Imgo::FileSpecifier> companionFiles(const Imgo::FileSpecifier& cell) const;

private:
    bool readLabels();
    void readNextRecord();

    bool valid_ = false;
    std::unique_ptr<FormatStreamIo> stream_;
    std::unique_ptr<DTEDHeader> header_;
    std::vector<std::unique_ptr<DTEDDataRecord>> records_;
    std::vector<unsigned char> raw_;  // one record's bytes
};

// Turns sign-and-magnitude big-endian 16-bit posts into signed integers.
void decodeDtedElevations(const unsigned char* in, int count, std::int16_t* out);
