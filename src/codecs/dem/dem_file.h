// The model of a USGS DEM file shared by its reader, writer and colour rows: record A
// (and record C) as DEMHeader, each record B as a lazily read DEMProfile, DEMDataSet.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "runtime/file_specifier.h"

namespace DemRecords {

inline constexpr int kRecordBytes = 1024;

// Reads the next logical record into a 1024-byte buffer: line breaks before it are
// skipped, a line break ends it early (the rest is blank) and the stream is left just
// after that break. False when nothing could be read.
bool readDemRecord(Imgo::SeekableDataStreamInterface& stream, char* record);

// Reads the file's last record (record C) into a 1024-byte buffer, blank-filled, and
// restores the stream position. False when the file is shorter than one record.
bool readLastDemRecord(Imgo::SeekableDataStreamInterface& stream, char* record);

}  // namespace DemRecords

// Record A of a DEM file, with record C when the accuracy code announces it. Fields are
// kept in record order; optional ones carry a presence flag.
class DEMHeader {
public:
    // Caps on what record A may declare: the profile count and a profile's length.
    static constexpr std::int64_t kMaxProfiles = std::int64_t(1) << 24;

    DEMHeader();
    virtual ~DEMHeader();

    // Reads record A at the stream's position (and record C from the end of the file).
    // Valid only when every check passed.
    bool readRecords(Imgo::SeekableDataStreamInterface& stream);
    // Parses record A from a 1024-byte buffer; record C is then not read.
    bool parseRecordA(const char* record);
    void parseRecordC(const char* record);
    // Record A as 1024 characters of the same layout the reader takes (nothing for an
    // invalid header), and the same written to a stream.
    bool formatRecordA(char* record) const;
    bool writeRecordA(Imgo::SeekableDataStreamInterface& stream) const;

    bool isValid() const { return valid_; }
    bool hasVoidInformation() const;
    // 2 when a percent of the cells or more is void, OR bit 0 of the suspect and void flag.
    int voidCode() const;
    // rows x columns of profiles.
    std::int64_t numProfiles() const { return std::int64_t(rows) * columns; }

    std::string fileName;
    std::string freeText;
    // South-east corner: numbers when seCornerNumeric, else the 26 characters as text.
    bool seCornerNumeric = false;
    int seLongitudeDegrees = 0;
    int seLongitudeMinutes = 0;
    double seLongitudeSeconds = 0.0;
    int seLatitudeDegrees = 0;
    int seLatitudeMinutes = 0;
    double seLatitudeSeconds = 0.0;
    std::string seCornerText;
    bool hasProcessCode = false;
    char processCode = ' ';
    char filler = ' ';
    bool hasSectionalIndicator = false;
    std::string sectionalIndicator;
    bool hasOriginCode = false;
    std::string originCode;
    bool hasLevelCode = false;
    int levelCode = 0;
    int elevationPattern = 1;
    int referenceSystem = 0;
    int zone = 0;
    double projectionParameters[15] = {};
    int planimetricUnits = 3;
    int elevationUnits = 2;
    int numberOfSides = 4;
    // South-west, north-west, north-east, south-east: (x, y) each.
    double corners[4][2] = {};
    float minimumElevation = FLT_MAX;
    float maximumElevation = FLT_MAX;
    double angle = 0.0;
    int accuracyCode = 0;
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    float resolutionZ = 0.0f;
    int rows = 0;
    int columns = 0;
    bool hasLargestContour = false;
    int largestContourInterval = 0;
    int largestContourUnits = 2;
    bool hasSmallestContour = false;
    int smallestContourInterval = 0;
    int smallestContourUnits = 2;
    bool hasSourceDate = false;
    int sourceDate = 0;
    bool hasRevisionDate = false;
    int revisionDate = 0;
    bool hasInspectionFlag = false;
    char inspectionFlag = ' ';
    bool hasValidationFlag = false;
    int validationFlag = 0;
    bool hasSuspectVoidFlag = false;
    int suspectVoidFlag = 0;
    bool hasVerticalDatum = false;
    int verticalDatum = 1;
    bool hasHorizontalDatum = false;
    int horizontalDatum = 1;
    bool hasDataEdition = false;
    int dataEdition = 0;
    bool hasPercentVoid = false;
    int percentVoid = 0;
    bool hasEdgeMatch = false;
    int edgeMatch[4] = {};
    bool hasVerticalDatumShift = false;
    float verticalDatumShift = 0.0f;

    // The first 144 characters of record A, trailing blanks removed (the coordinates of
    // the SDTS variant cut out): the geo description.
    std::string headerText;
    // From one elevation of a profile to the next.
    double profileStepX = 0.0;
    double profileStepY = 0.0;
    // Record C: datum statistics, then DEM statistics (RMSE x, y, z and sample size).
    bool hasDatumStatistics = false;
    int datumStatistics[4] = {};
    bool hasDemStatistics = false;
    int demStatistics[4] = {};

protected:
    bool valid_ = false;

private:
    bool parseSdtsCorner();
};

class DEMDataSet;

// One record B: a south-to-north column of elevations, read on demand.
class DEMProfile {
public:
    explicit DEMProfile(const DEMDataSet* dataSet);
    virtual ~DEMProfile();
    DEMProfile(const DEMProfile&) = delete;
    DEMProfile& operator=(const DEMProfile&) = delete;

    // Reads the profile at the stream's position and leaves the stream where the next
    // profile starts. `scratch` is a buffer the caller keeps between profiles;
    // `fileSize` bounds what is read. False leaves the profile unloaded.
    bool readRecord(Imgo::SeekableDataStreamInterface& stream, std::vector<char>& scratch, long long fileSize);
    // Record B in 1024-byte blocks (146 elevations in the first, 170 in each further one);
    // nothing for an unloaded profile.
    bool writeRecord(Imgo::SeekableDataStreamInterface& stream) const;

    bool isLoaded() const { return loaded_; }
    // A loaded profile whose elevations end (a blank field, or the end of the file) before
    // its m x n: the cells past the end are the file's damage, not void.
    bool isCutShort() const { return loaded_ && elevations_.size() < static_cast<std::size_t>(numElevations()); }
    int rowId() const { return rowId_; }
    int columnId() const { return columnId_; }
    int m() const { return m_; }
    int n() const { return n_; }
    int numElevations() const { return m_ * n_; }
    double x() const { return x_; }
    double y() const { return y_; }
    float localDatum() const { return localDatum_; }
    float minimumElevation() const { return minimum_; }
    float maximumElevation() const { return maximum_; }

    // The void value outside 0 .. m x n - 1 and for cells the file leaves void.
    float getElevation(int index) const;
    bool isVoid(int index) const;
    void getPosition(int index, double& x, double& y) const;
    // Cells 0 .. cells - 1 of a grid column whose cell firstCell holds elevation 0: the
    // profile's elevations where it has them, its void value elsewhere.
    void copyCells(float* out, int cells, int firstCell) const;
    void setVoidValue(float value);
    float voidValue() const { return hasVoidOverride_ ? voidOverride_ : FLT_MAX; }

protected:
    const DEMDataSet* dataSet_;
    int cursor_ = 0;
    int rowId_ = 0;
    int columnId_ = 0;
    int m_ = 0;
    int n_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
    float localDatum_ = 0.0f;
    float minimum_ = FLT_MAX;
    float maximum_ = FLT_MAX;
    // Elevations 0 (south) upwards; past the end of the vector the profile is void, so
    // a hostile count costs no memory the file's bytes do not fill.
    std::vector<float> elevations_;
    double currentX_ = DBL_MAX;
    double currentY_ = DBL_MAX;
    float currentValue_ = FLT_MAX;
    float voidOverride_ = FLT_MAX;
    bool hasVoidOverride_ = false;
    bool loaded_ = false;
};

// One open DEM file: record A, the profiles as they are reached, and the grid they span.
class DEMDataSet {
public:
    static constexpr float kVoidValue = FLT_MAX;

    // Opens the file and reads record A; any failure leaves the data set invalid.
    explicit DEMDataSet(const Imgo::FileSpecifier& file);
    // The same over a stream the data set then owns (a file already open, or memory).
    explicit DEMDataSet(std::unique_ptr<Imgo::SeekableDataStreamInterface> stream);
    virtual ~DEMDataSet();
    DEMDataSet(const DEMDataSet&) = delete;
    DEMDataSet& operator=(const DEMDataSet&) = delete;

    bool isValid() const { return valid_; }
    const DEMHeader* header() const { return header_.get(); }

    // Record A and every profile in order; false when invalid or a write fails.
    bool write(Imgo::SeekableDataStreamInterface& stream);
    // Writes a new file (an existing one is not touched); false on any failure.
    bool save(const Imgo::FileSpecifier& file);
    int numProfiles() const { return valid_ ? static_cast<int>(header_->numProfiles()) : 0; }

    // Loads every profile up to index in file order; null when invalid, out of range,
    // unreadable or out of memory.
    const DEMProfile* getProfile(int index);
    // Loads the profile at the cursor when missing and moves the cursor on.
    bool nextProfile();
    int profileCursor() const { return cursor_; }
    void setProfileCursor(int cursor) { cursor_ = cursor; }

    // Cells per profile column and number of profiles; both -1 when they cannot be computed.
    void getGridSize(int& cellsPerColumn, int& profiles);
    // (x0, y0, x1, y1) of the grid; DBL_MAX for all four without a grid size.
    void getExtent(double& x0, double& y0, double& x1, double& y1);
    // The cell of the profile's column that holds its first elevation (the grid size
    // must be known; 0 otherwise).
    int firstCellOf(const DEMProfile& profile) const;

protected:
    // A data set without a file, for the writer's builder.
    DEMDataSet() = default;

    std::unique_ptr<Imgo::SeekableDataStreamInterface> stream_;
    std::unique_ptr<DEMHeader> header_;
    long long fileSize_ = 0;
    std::vector<std::unique_ptr<DEMProfile>> profiles_;
    std::vector<char> scratch_;
    bool loadFailed_ = false;
    int cursor_ = 0;
    bool gridComputed_ = false;
    bool gridFailed_ = false;
    int cellsPerColumn_ = -1;
    int gridProfiles_ = -1;
    double originX_ = 0.0;
    double originY_ = 0.0;
    bool valid_ = false;

private:
    void open();
    bool loadNext();
};
