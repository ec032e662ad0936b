// CalsHeader: the 2048-byte text header of a CALS type 1 raster file (sixteen
// 128-byte records) with its parsing and formatting; knows no toolkit types.
#pragma once

#include <array>
#include <string>
#include <string_view>

class CalsHeader {
public:
    static constexpr int kRecordBytes = 128;
    static constexpr int kBytes = 16 * kRecordBytes;
    // Number fields hold this many digits; larger values are refused, not cut.
    static constexpr int kMaxSize = 999999;
    static constexpr int kMaxDensity = 9999;

    // The used records in file order (record n + 1 at offset 128 x n).
    enum Record : int {
        SrcDocId,
        DstDocId,
        TxtFilId,
        FigId,
        SrcGph,
        DocCls,
        RType,
        ROrient,
        RPelCnt,
        RDensty,
        Notes,
        kUsedRecords
    };

    // The defaults: every text "NONE", raster type 1, orientation 000, 270, size
    // 000001, 000001, density 0300.
    CalsHeader();

    static const char* keyword(Record record);
    // The record whose keyword is `name` exactly, or kUsedRecords.
    static Record recordNamed(std::string_view name);
    static bool isTextRecord(Record record);

    unsigned char* image() { return image_.data(); }
    const unsigned char* image() const { return image_.data(); }

    // The value after the record's first ':' without the spaces around it (empty when
    // the record has no ':'), up to a zero byte.
    std::string text(Record record) const;
    // Rewrites the record as keyword, space, value and space fill. False (record kept)
    // when that takes more than 127 bytes; trailing spaces of the value do not count.
    bool setText(Record record, std::string_view value);

    int density() const;
    bool setDensity(int density);
    void orientation(int& pelPath, int& lineProgression) const;
    bool setOrientation(int pelPath, int lineProgression);
    // Columns after the ':', rows after the first ','; saturated, not range checked.
    void size(long long& columns, long long& rows) const;
    // False, and the record unchanged, unless both lie from 1 to kMaxSize.
    bool setSize(int columns, int rows);
    int rasterType() const;

    // The integer (as atoi reads it, saturated) after the first `mark` of a record,
    // or 0 when the record has none.
    long long numberAfter(Record record, char mark) const;
    // The same from the start of a record's bytes, as the recognition reads the type.
    static long long numberAt(const unsigned char* bytes, int count);

private:
    bool writeRecord(Record record, std::string_view value);
    unsigned char* recordBytes(Record r) { return image_.data() + kRecordBytes * static_cast<int>(r); }
    const unsigned char* recordBytes(Record r) const { return image_.data() + kRecordBytes * static_cast<int>(r); }

    std::array<unsigned char, kBytes> image_;
};
