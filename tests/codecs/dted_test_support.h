// A DTED cell writer for the tests: label records with every field the reader parses,
// then one data record per longitude line, each written as raw 16-bit words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/resource_finder.h"
#include "codecs/dted/dted_codec.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace DtedTest {

// The stored word of an elevation: sign bit and magnitude.
inline std::uint16_t signMagnitude(int value)
{
    // -100 becomes 0x8064 and 100 becomes 0x0064. The mask keeps fifteen bits of magnitude, so
    // values must lie within -32767 and 32767 to be stored unchanged.
    return value < 0 ? std::uint16_t(0x8000 | (-value & 0x7FFF)) : std::uint16_t(value & 0x7FFF);
}

// The defaults describe a level 1 cell of one degree at 10 north, 5 west. A test alters the fields
// it is about, fills columns and takes labels() or bytes(). Nothing is checked here, so wrong tags
// and counts can be written on purpose. With columns left empty the counts are written as 0000,
// which the reader refuses.
struct Cell {
    std::vector<std::string> leadingLabels;  // e.g. "VOL", "HDR": 80-byte records before the UHL
    std::string uhlTag = "UHL", dsiTag = "DSI", accTag = "ACC";
    std::string multipleAccuracy = "0";
    std::string security = "U";
    std::string series = "DTED1";
    std::string edition = "01A";
    std::string maintenanceDate = "0102", matchMergeDate = "9912";
    std::string producer = "PIXMERE ";
    std::string productSpecification = "PRF89020B", specificationDate = "0005";
    std::string verticalDatum = "MSL", horizontalDatum = "WGS84";
    std::string compilationDate = "0211";
    std::string originLatitude = "100000.0N", originLongitude = "0050000.0W";
    // The order is south-west, north-west, north-east, south-east, each as latitude and longitude
    // without the tenths that the origin has.
    std::string corners[4][2] = {{"100000N", "0050000W"},
                                 {"110000N", "0050000W"},
                                 {"110000N", "0040000W"},
                                 {"100000N", "0040000W"}};
    std::string orientation = "0000000.0";  // DDD MM SS.S
    // Tenths of a second in four digits: "0300" is 30 seconds.
    std::string latitudeInterval = "0300", longitudeInterval = "0300";
    std::string latitudeLines, longitudeLines;  // empty: the counts of `columns`
    std::string partialCell = "00";
    std::string accuracies[4] = {"0025", "0015", "0010", "0007"};
    std::string outlineFlag = "00";
    // Stored words of each longitude line, south to north.
    std::vector<std::vector<std::uint16_t>> columns;

    // A line of values from a function of (line, post).
    template <class F>
    void fill(int lines, int posts, F value)
    {
        // assign() replaces what an earlier call left, so every line has the same number of posts.
        columns.assign(std::size_t(lines), std::vector<std::uint16_t>(std::size_t(posts)));
        for (int x = 0; x < lines; ++x)
            for (int y = 0; y < posts; ++y)
                columns[std::size_t(x)][std::size_t(y)] = signMagnitude(value(x, y));
    }

    // The text overwrites as many characters as it has, so the record keeps its length and the
    // blanks behind a short text stay. The text must fit its field: a longer one runs into the
    // next field.
    static void put(std::string& record, std::size_t offset, const std::string& text)
    {
        record.replace(offset, text.size(), text);
    }

    static std::string count4(std::size_t n)
    {
        // Pads with zeros to four digits, 3 becoming "0003". More than 9999 would need a fifth
        // digit and spill into the field that follows.
        char text[8];
        std::snprintf(text, sizeof text, "%04zu", n);
        return text;
    }

    // Each record starts as blanks of its fixed length, 80, 648 or 2700, and the fields are laid
    // over it at their offsets. A field that is not written therefore reads as blank.
    std::string labels() const
    {
        std::string out;
        for (const std::string& tag : leadingLabels) {
            std::string label(80, ' ');
            put(label, 0, tag);
            out += label;
        }
        std::string uhl(80, ' ');
        put(uhl, 0, uhlTag + "1");
        // The UHL has the origin without tenths: "0050000.0W" becomes "0050000W".
        put(uhl, 4, originLongitude.substr(0, 7) + originLongitude.back());
        // Latitude gets a leading zero, because this label uses three digits of degrees for both
        // angles: "100000.0N" becomes "0100000N".
        put(uhl, 12, "0" + originLatitude.substr(0, 6) + originLatitude.back());
        put(uhl, 20, longitudeInterval);
        put(uhl, 24, latitudeInterval);
        put(uhl, 28, "0020");
        put(uhl, 32, "U  ");
        put(uhl, 47, longitudeLines.empty() ? count4(columns.size()) : longitudeLines);
        // The test for empty columns must come before columns[0], which does not exist in a cell
        // that was never filled.
        put(uhl, 51, latitudeLines.empty() ? count4(columns.empty() ? 0 : columns[0].size()) : latitudeLines);
        put(uhl, 55, multipleAccuracy);
        out += uhl;

        std::string dsi(648, ' ');
        put(dsi, 0, dsiTag);
        put(dsi, 3, security);
        put(dsi, 59, series);
        put(dsi, 87, edition);
        put(dsi, 90, maintenanceDate);
        put(dsi, 94, matchMergeDate);
        put(dsi, 98, "0000");
        put(dsi, 102, producer);
        put(dsi, 126, productSpecification);
        put(dsi, 135, "01");
        put(dsi, 137, specificationDate);
        put(dsi, 141, verticalDatum);
        put(dsi, 144, horizontalDatum);
        put(dsi, 159, compilationDate);
        put(dsi, 185, originLatitude);
        put(dsi, 194, originLongitude);
        for (int c = 0; c < 4; ++c) {
            // A corner takes 15 bytes, 7 for the latitude and 8 for the longitude. Corner 2 thus
            // starts at 234, with its longitude at 241.
            put(dsi, std::size_t(204 + 15 * c), corners[c][0]);
            put(dsi, std::size_t(211 + 15 * c), corners[c][1]);
        }
        put(dsi, 264, orientation);
        // The DSI puts latitude before longitude, for the intervals and for the line counts below.
        // In the UHL above it is the other way round.
        put(dsi, 273, latitudeInterval);
        put(dsi, 277, longitudeInterval);
        put(dsi, 281, latitudeLines.empty() ? count4(columns.empty() ? 0 : columns[0].size()) : latitudeLines);
        put(dsi, 285, longitudeLines.empty() ? count4(columns.size()) : longitudeLines);
        put(dsi, 289, partialCell);
        out += dsi;

        std::string acc(2700, ' ');
        put(acc, 0, accTag);
        // Four fields of four characters follow the tag, at 3, 7, 11 and 15: absolute horizontal,
        // absolute vertical, relative horizontal and relative vertical.
        for (int i = 0; i < 4; ++i)
            put(acc, std::size_t(3 + 4 * i), accuracies[i]);
        put(acc, 55, outlineFlag);
        out += acc;
        return out;
    }

    // A data record is a marker byte, the record number in three bytes, the line number in two, a
    // latitude count of zero in two, the words and a checksum. That is 12 bytes and two for each
    // post, so 20 for a line of four posts.
    std::string bytes() const
    {
        std::string out = labels();
        for (std::size_t x = 0; x < columns.size(); ++x) {
            out += char(0xAA);
            out += char(0);
            out += char(x >> 8);
            out += char(x & 0xFF);
            out += char(x >> 8);
            out += char(x & 0xFF);
            out += char(0);
            out += char(0);
            for (const std::uint16_t word : columns[x]) {
                // The high byte goes first whatever the byte order of the machine, because the
                // word is split by shifting and not copied from memory.
                out += char(word >> 8);
                out += char(word & 0xFF);
            }
            out.append(4, '\0');  // checksum, not verified
        }
        return out;
    }
};

// The texts of the source tree's string table, for the length of a test.
class ResourceTexts {
public:
    ResourceTexts()
    {
        const std::string source = __FILE__;
        // rfind takes the last "/tests/", so a folder of that name higher up in the path does no
        // harm. The path the compiler puts into __FILE__ has to contain that part.
        const std::string root = source.substr(0, source.rfind("/tests/"));
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(root + "/resources/string_table.txt").c_str());
    }
    // The path is a setting shared by the whole process. It is cleared here, not put back to an
    // earlier value, so two of these objects should not overlap.
    ~ResourceTexts() { ImgoResourceFinder::setResourceFilePath(nullptr); }
    // A copy would clear the path when it is destroyed, while the first object is still in use.
    ResourceTexts(const ResourceTexts&) = delete;
    ResourceTexts& operator=(const ResourceTexts&) = delete;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the bytes as given, and an existing file is replaced. The stream is closed
    // on return, so the content is on its way to the file before a reader opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives a test its own directory and a codec. Data goes from a Cell through write() to a path,
// from there through open() to a file, and through rows() back to elevations that can be compared.
class CellTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }
    std::string write(const std::string& name, const Cell& cell) { return write(name, cell.bytes()); }

    // The raw pointer that openImage() returns is taken over here, so the caller of open() does
    // not have to delete anything.
    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    // Every row of frame 0 in delivery order (one longitude line per row).
    static std::vector<std::int16_t> rows(Imgo::ReadImageFileFrameInterface& frame)
    {
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
        EXPECT_NE(it, nullptr);
        // The expectation above records the failure but does not leave the function, so the null
        // iterator has to be handled here. The caller then sees an empty vector.
        if (!it)
            return {};
        const int n = it->numRows(), width = it->numColumns();
        std::vector<std::int16_t> out(std::size_t(n) * std::size_t(width));
        // start() comes before the first row and finish() after the last one.
        it->start();
        for (int y = 0; y < n; ++y) {
            // The buffer is laid over the row's place in the result, so the samples arrive there
            // without a second copy. This relies on a row being two bytes for each post, 242 for
            // 121 posts.
            Imgo::StaticBuffer buffer(reinterpret_cast<unsigned char*>(out.data() + std::size_t(y) * std::size_t(width)),
                                      it->bytesPerRow());
            it->getRow(buffer);
            it->nextRow();
        }
        it->finish();
        return out;
    }

    ImgoTest::ScratchDirectory dir;
    DtedFormatCodec codec;
};

}  // namespace DtedTest
