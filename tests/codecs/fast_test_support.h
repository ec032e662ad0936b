// A FAST product writer for the tests: the three fixed-column header records with every
// field the reader parses, and raw band files of P x L bytes beside the header.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/resource_finder.h"
#include "codecs/fast/fast_codec.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"
#include "support/session_fixture.h"

namespace FastTest {

// Builds a FAST product from plain fields: header() lays the fields out at fixed offsets in a
// blank 4608-byte text, and writeProduct stores that text together with the band files. A test
// changes the fields first, then calls placeCorners if all five corners need map coordinates, and
// writes the product last. placeCorners does not touch the header itself; it queues patches, which
// header() applies after everything else. The band bytes come from a formula in pixel(), so a test
// can work out what a reader should return.
struct Product {
    std::string requestId = "REQ0001", firstLocation = "190/032", date = "20000229", lookAngle = "0.00";
    std::string lastLocation = "190/032", productType = "MAP ORIENTED", productSize = "FULL SCENE";
    std::string processing = "SYSTEMATIC", resampling = "CC";
    // The header states lines and rows together as "LINES PER BAND =lines/rows". Band files are
    // sized by lines, while placeCorners measures the height by rows, so a test that wants a
    // consistent product sets both.
    int pixels = 100, lines = 50, rows = 50;
    std::string pixelSize = "30.00", bands = "123";
    std::vector<std::string> names = {"band1.dat", "band2.dat", "band3.dat"};
    std::string revision = "REV         L7A";
    std::string radiometricOrder = "BIASES AND GAINS IN ASCENDING BAND NUMBER ORDER   ";
    std::string projection = "UTM", ellipsoid = "WGS84", datum = "WGS84";
    int zone = 33;
    std::string lowerLeftEasting = "500000.000", lowerLeftNorthing = "4000000.000";
    std::string upperLeftLongitude = "0150000.0000W";  // DDDMMSS.SSSSH
    // Bytes written over the finished header: (offset, text).
    std::vector<std::pair<int, std::string>> patches;

    // Overwrites as many characters as the value has, so the columns after it keep their place as
    // long as the value ends inside the text. A value longer than its field runs into the next
    // one, and whichever is put later wins.
    static void put(std::string& text, int at, const std::string& value)
    {
        text.replace(std::size_t(at), value.size(), value);
    }
    // Right-aligns the value with blanks: number(100, 5) gives two blanks and "100". The value
    // must not have more than width characters, because the blank count is an unsigned difference.
    static std::string number(int value, int width)
    {
        std::string s = std::to_string(value);
        return std::string(std::size_t(width) - s.size(), ' ') + s;
    }

    // Corner eastings and northings of pixel centres 30 m apart, the lower-left one at (e, n).
    void placeCorners(double e, double n)
    {
        // Distances run between pixel centres, so 100 pixels span 99 steps: from e = 500000 the
        // right edge is 502970, and 50 rows put the top 1470 above n. Set pixels and rows before
        // the call.
        const double right = e + 30.0 * (pixels - 1), top = n + 30.0 * (rows - 1);
        const double xy[5][2] = {{e, top}, {right, top}, {right, n}, {e, n}, {(e + right) / 2, (n + top) / 2}};
        // Same order and offsets as cornerAt in header(): upper left, upper right, lower right,
        // lower left, centre. The two tables have to change together.
        const int cornerAt[5] = {565, 645, 725, 805, 889};
        for (int i = 0; i < 5; ++i) {
            char text[40];
            // Thirteen characters at offset 27 end at 39, which leaves column 40 blank before the
            // northing at 41.
            std::snprintf(text, sizeof text, "%13.3f", xy[i][0]);
            patches.push_back({3072 + cornerAt[i] + 27, text});
            std::snprintf(text, sizeof text, "%13.3f", xy[i][1]);
            patches.push_back({3072 + cornerAt[i] + 41, text});
        }
    }

    std::string header() const
    {
        // Three records of 1536 bytes, starting at 0, 1536 and 3072. Fields that are not put stay
        // blank.
        std::string text(4608, ' ');
        put(text, 0, "REQ ID =" + requestId);
        put(text, 28, " LOC =" + firstLocation);
        put(text, 51, " ACQUISITION DATE =" + date);
        put(text, 80, "SATELLITE =LANDSAT7");
        put(text, 101, " SENSOR =ETM+");
        put(text, 120, " SENSOR MODE =NORMAL");
        put(text, 140, " LOOK ANGLE =" + lookAngle);
        put(text, 183, " LOCATION =" + lastLocation);
        put(text, 640, "PRODUCT TYPE =" + productType);
        put(text, 672, " PRODUCT SIZE =" + productSize);
        put(text, 720, "TYPE OF PROCESSING =" + processing);
        put(text, 751, " RESAMPLING =" + resampling);
        put(text, 824, " PIXELS PER LINE =" + number(pixels, 5));
        put(text, 847, " LINES PER BAND =" + number(lines, 5) + "/" + number(rows, 5));
        put(text, 919, " REC SIZE  =" + number(pixels, 6));
        put(text, 940, " PIXEL SIZE =" + pixelSize);
        put(text, 960, "OUTPUT BITS PER PIXEL = 8");
        put(text, 985, " ACQUIRED BITS PER PIXEL = 8");
        put(text, 1040, "BANDS PRESENT =" + bands);
        // Offsets of the names themselves; "FILENAME =" has ten characters and therefore starts
        // ten earlier. Names after the ninth get no header field.
        static const int at[9] = {1130, 1169, 1210, 1249, 1290, 1329, 1370, 1409, 1450};
        for (std::size_t i = 0; i < names.size() && i < 9; ++i)
            put(text, at[i] - 10, "FILENAME =" + names[i]);
        put(text, 1520, revision);
        put(text, 1536, radiometricOrder);
        // Eight pairs of numbers, 80 bytes apart, with values that tell the bands and the two
        // columns apart: k = 3 gives 3.5 at 1776 and 30.25 at 1801.
        for (int k = 1; k <= 8; ++k) {
            put(text, 1536 + 80 * k, std::to_string(k) + ".5");   // first number
            put(text, 1536 + 80 * k + 25, std::to_string(k * 10) + ".25");
        }
        const int g = 3072;
        put(text, g, "GEOMETRIC DATA MAP PROJECTION =" + projection);
        put(text, g + 35, " ELLIPSOID =" + ellipsoid);
        put(text, g + 65, " DATUM =" + datum);
        // The fifteen positions get the distinct texts P0 to P14, so a field taken from the wrong
        // column shows.
        for (int i = 0; i < 15; ++i) {
            static const int p[15] = {109, 134, 160, 185, 210, 240, 265, 290, 320, 345, 370, 400, 425, 450, 480};
            put(text, g + p[i], "P" + std::to_string(i));
        }
        put(text, g + 505, "USGS MAP ZONE =" + number(zone, 6));
        const char* labels[5] = {"UL =", "UR =", "LR =", "LL =", "CENTER ="};
        const int keyAt[5] = {560, 640, 720, 800, 880}, cornerAt[5] = {565, 645, 725, 805, 889};
        for (int i = 0; i < 5; ++i) {
            put(text, g + keyAt[i], labels[i]);
            // All corners share one longitude and latitude. The 13-character longitude, a blank
            // and the 12-character latitude end just before the easting at offset 27.
            put(text, g + cornerAt[i], upperLeftLongitude + " 400000.0000N");
            // Index 3 is the lower-left corner. The others keep blank map coordinates unless
            // patches fill them.
            if (i == 3) {
                put(text, g + cornerAt[i] + 27, lowerLeftEasting);
                put(text, g + cornerAt[i] + 41, lowerLeftNorthing);
            }
        }
        put(text, g + 944, "   50    25");
        put(text, g + 960, "OFFSET =  -100 ORIENTATION ANGLE =  0.00");
        put(text, g + 1040, "SUN ELEVATION ANGLE =45.0 SUN AZIMUTH ANGLE =120.0");
        // Applied last and in order, so a patch overrides any field above and a later patch
        // overrides an earlier one.
        for (const auto& [at, bytes] : patches)
            put(text, at, bytes);
        return text;
    }
};

// Points the resource lookups at the source tree's string table.
class ResourceTexts {
public:
    ResourceTexts()
    {
        const std::string source = __FILE__;
        // Cuts at the last "/tests/", so __FILE__ must hold a path with that directory in it; the
        // string table is looked up from the part before.
        const std::string root = source.substr(0, source.rfind("/tests/"));
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(root + "/resources/string_table.txt").c_str());
    }
    ~ResourceTexts() { ImgoResourceFinder::setResourceFilePath(nullptr); }
    ResourceTexts(const ResourceTexts&) = delete;
    ResourceTexts& operator=(const ResourceTexts&) = delete;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before a reader opens the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Band b's pixel (r, c).
inline unsigned char pixel(int band, int r, int c) { return static_cast<unsigned char>(band * 50 + r * 7 + c * 3); }

// A negative size means the full pixels x lines. A smaller size cuts the data short, and a larger
// one leaves zero bytes after the last pixel.
inline std::string bandBytes(const Product& p, int band, long long size = -1)
{
    std::string bytes(std::size_t(size < 0 ? static_cast<long long>(p.pixels) * p.lines : size), '\0');
    for (int r = 0; r < p.lines; ++r)
        for (int c = 0; c < p.pixels; ++c)
            if (std::size_t(r) * std::size_t(p.pixels) + std::size_t(c) < bytes.size())
                bytes[std::size_t(r) * std::size_t(p.pixels) + std::size_t(c)] = char(pixel(band, r, c));
    return bytes;
}

// The header as <base>_HRF.FST and every named band file of the product.
inline std::string writeProduct(const ImgoTest::ScratchDirectory& dir, const Product& p,
                                const std::string& base = "L71xyz")
{
    const std::string header = dir.file(base + "_HRF.FST");
    writeFile(header, p.header());
    // The pixel formula gets the position in names, not the digit in bands: for bands "4" the
    // single file holds the pixels of band 0.
    for (std::size_t i = 0; i < p.names.size(); ++i)
        writeFile(dir.file(p.names[i]), bandBytes(p, int(i)));
    return header;
}

}  // namespace FastTest
