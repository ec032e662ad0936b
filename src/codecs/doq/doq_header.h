// DoqKeywordHeader: the keyword lines at the start of an orthophoto quadrangle file.
// Every question rescans the lines from the start; the reader keeps the bytes it last
// read, so the header object must not outlive reads of the stream by others.
#pragma once

#include <cstdint>

#include "codec/data_stream.h"
#include "runtime/string_buffer.h"

class DoqKeywordHeader {
public:
    enum : int {
        kUnknownLine = 0,
        kBegin = 1,
        kEnd = 2,
        kQuadrangleName = 3,
        kQuadrant = 4,
        kWestLongitude = 5,
        kEastLongitude = 6,
        kNorthLatitude = 7,
        kSouthLatitude = 8,
        kProductionDate = 9,
        kRasterOrder = 10,
        kBandOrganization = 11,
        kBandContent = 12,
        kBitsPerPixel = 13,
        kSamplesAndLines = 14,
        kHorizontalDatum = 15,
        kHorizontalCoordinateSystem = 16,
        kCoordinateZone = 17,
        kHorizontalUnits = 18,
        kHorizontalResolution = 19,
        kSecondaryHorizontalDatum = 20,
        kXYOrigin = 21,
        kSecondaryXYOrigin = 22,
        kNation = 23,
        kState = 24,
        kNWQuadCornerXY = 25,
        kNEQuadCornerXY = 26,
        kSEQuadCornerXY = 27,
        kSWQuadCornerXY = 28,
        kSecondaryNWQuadXY = 29,
        kSecondaryNEQuadXY = 30,
        kSecondarySEQuadXY = 31,
        kSecondarySWQuadXY = 32,
        kRmseXY = 33,
        kImageSource = 34,
        kSourceImageId = 35,
        kSourceImageDate = 36,
        kSourceDemDate = 37,
        kAgency = 38,
        kProducer = 39,
        kProductionSystem = 40,
        kCompression = 41,
        kStandardVersion = 42,
        kMetadataDate = 43,
        kDataFileSize = 44,
        kByteCount = 45,
        kBlankLine = 47,
    };

    static constexpr int kWindow = 100;     // bytes read for one line
    static constexpr int kLineBytes = 81;   // line text with its terminator

    explicit DoqKeywordHeader(Imgo::SeekableDataStreamInterface* stream) : stream_(stream) {}

    bool isValidHeader();
    // First byte after the end line and its terminators (0 before isValidHeader found it).
    std::uint64_t dataOffset() const { return dataOffset_; }

    // The line at position into text (81 bytes); advances position past the line and
    // its terminators. False (position unchanged, text empty) when there is no line.
    bool readLine(std::uint64_t& position, char* text);
    static int keywordId(const char* text);

    bool getText(int id, Imgo::StringBuffer& value);
    bool getInteger(int id, int& value);
    bool getIntegerPair(int id, int& first, int& second);
    bool getDate(int id, int& year, int& month, int& day);
    bool getReal(int id, double& value);
    bool getRealPair(int id, double& x, double& y);
    bool getDegreesMinutesSeconds(int id, int& degrees, unsigned& minutes, double& seconds);
    bool countKeyword(int id, int& count);
    // New buffers (the caller's) for the first count lines of keyword id, in order.
    bool getTextList(int id, Imgo::StringBuffer** items, int count);
    bool getDateList(int id, int* triples, int count);
    // 1 pixel-interleaved ("BIP", "SINGLE FILE"), 2 "BIL", 3 "BSQ"; 0 and false otherwise.
    bool getBandOrganization(int& organization);
    // OR of 1 BLACK&WHITE, 2 RED, 4 GREEN, 8 BLUE over every BAND_CONTENT line.
    bool getBandContent(int& content);

    bool getSamplesAndLines(int& rows, int& columns)
    {
        return getIntegerPair(kSamplesAndLines, columns, rows);
    }

private:
    // The first line of keyword id from position 0.
    bool findLine(int id, char* text);
    // The next line of keyword id from position; false at the end line or the end.
    bool nextLine(int id, std::uint64_t& position, char* text);

    // Points window at kWindow bytes from position; false when the file has fewer.
    bool windowAt(std::uint64_t position, const unsigned char*& window);

    Imgo::SeekableDataStreamInterface* stream_;
    std::uint64_t dataOffset_ = 0;
    // The bytes last read, so that rescans of a header do not go back to the file.
    static constexpr int kCacheBytes = 4096;
    unsigned char cache_[kCacheBytes];
    std::uint64_t cacheStart_ = 0;
    int cacheBytes_ = 0;
};

namespace DoqText {
// The text value of a keyword line: after the keyword and blanks, a quoted run or a
// run up to the next blank; the line's closing '*' ends it too. False when it is empty.
bool value(const char* line, const char*& begin, const char*& end);
}  // namespace DoqText
