// A small NITF 2.00 / 2.10 writer for the tests: a file header with its segment tables
// and TRE areas, image subheaders with every field the parser reads, text segments, and
// a hook on each header's bytes for damaged files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace NitfTest {

// Zero-filled decimal, so digits(42, 5) is "00042". The width is a minimum: a larger number keeps
// all its digits and would shift every field appended after it.
inline std::string digits(long long value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", width, value);
    return text;
}

// The result has exactly the given width: short text is filled with spaces and long text is cut,
// so the fields that follow keep their offsets.
inline std::string padded(const std::string& text, std::size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Overwrites in place and does not move later bytes. Writing past the end grows the string with
// spaces first, so fields may be set in any order.
inline void put(std::string& bytes, std::size_t at, const std::string& text)
{
    if (bytes.size() < at + text.size())
        bytes.resize(at + text.size(), ' ');
    bytes.replace(at, text.size(), text);
}

// One TRE record: tag, five-digit length, data.
inline std::string tre(const std::string& tag, const std::string& data)
{
    return padded(tag, 6) + digits(static_cast<long long>(data.size()), 5) + data;
}

// The entry count and table bytes reach the subheader only for 1 to 3 tables; otherwise just the
// digit of luts is written.
struct Band {
    std::string irepBand = "";
    int luts = 0;
    int lutEntries = 0;
    std::string lutData;  // luts x lutEntries bytes
};

// The defaults form a plain 4 x 6 image of 8 bits in one block. The fields are independent: a test
// that changes rows or columns also sets the grid and block sizes, and data is written as it
// stands, without a check against them.
struct Image {
    long long rows = 4, columns = 6;
    std::string pvtype = "INT", irep = "MONO", icat = "VIS", abpp = "08";
    char icords = ' ';
    std::string ic = "NC", comrat = "    ";
    std::vector<Band> bands{Band{}};
    bool xbands = false;
    long long bandCountField = -1;  // written in place of the real count when not -1
    char imode = 'B';
    long long nbpr = 1, nbpc = 1, nppbh = 6, nppbv = 4;
    int nbpp = 8;
    std::string imag = "1.0 ";
    std::string udid;  // TRE bytes after UDOFL; empty: UDIDL 0
    std::string ixsh;  // TRE bytes after IXSOFL
    std::string isctln = "";
    bool downgrade = false;  // 2.00: ISDWNG "999998" and ISDEVT
    std::string data;
    // Runs last on the finished subheader. File::bytes() measures the subheader afterwards, so a
    // hook that changes its length still leaves a matching length in the file header.
    std::function<void(std::string&)> damage;

    std::string subheader(bool v200) const
    {
        // With a downgrade event a 2.00 subheader has 40 more bytes, and each offset after that
        // field is moved by d. For 2.10 d stays 0 even when downgrade is set.
        const int d = v200 && downgrade ? 40 : 0;
        // The fixed part ends with the byte at 370 + d. Everything from ICORDS on is appended, as
        // its place depends on the optional fields before it.
        std::string h(371 + d, ' ');
        put(h, 0, "IM");
        put(h, 2, padded("IMAGE01", 10));
        put(h, 12, "20260101120000");
        put(h, 123, "U");
        if (v200) {
            put(h, 264, padded(isctln, 20));
            put(h, 284, downgrade ? "999998" : "      ");
            if (downgrade)
                put(h, 290, padded("DEVENT", 40));
            put(h, 290 + d, "0");
        } else {
            put(h, 275, padded(isctln, 15));
            put(h, 290, "0");
        }
        put(h, 291 + d, padded("SOURCE", 42));
        put(h, 333 + d, digits(rows, 8));
        put(h, 341 + d, digits(columns, 8));
        put(h, 349 + d, padded(pvtype, 3));
        put(h, 352 + d, padded(irep, 8));
        put(h, 360 + d, padded(icat, 8));
        put(h, 368 + d, abpp);
        put(h, 370 + d, "R");
        h += icords;
        if (icords != ' ')
            h += std::string(60, '0');
        h += "0";  // NICOM
        h += ic;
        // The uncompressed codes, "NC" and "NM", begin with 'N' and carry no compression rate
        // field.
        if (ic[0] != 'N')
            h += comrat;
        const long long count = bandCountField >= 0 ? bandCountField : static_cast<long long>(bands.size());
        // One digit holds up to 9 bands. Beyond that a 0 is followed by a five-digit count, so 40
        // bands are written "000040"; xbands forces this form for small counts too.
        if (xbands || count > 9)
            h += "0" + digits(count, 5);
        else
            h += digits(count, 1);
        // Goes over the real bands whatever the count field says, so bandCountField can make the
        // two disagree.
        for (const Band& b : bands) {
            h += padded(b.irepBand, 2) + padded("", 6) + "N" + "   " + digits(b.luts, 1);
            if (b.luts >= 1 && b.luts <= 3)
                h += digits(b.lutEntries, 5) + b.lutData;
        }
        h += "0";
        h += imode;
        h += digits(nbpr, 4) + digits(nbpc, 4) + digits(nppbh, 4) + digits(nppbv, 4) + digits(nbpp, 2);
        h += "001000" + digits(0, 10) + imag;
        // The length includes the 3 overflow digits after it: 20 bytes of TRE data give "00023",
        // "000" and the data. Without data only the zero length is written, with no overflow
        // field.
        if (udid.empty())
            h += "00000";
        else
            h += digits(static_cast<long long>(udid.size() + 3), 5) + "000" + udid;
        if (ixsh.empty())
            h += "00000";
        else
            h += digits(static_cast<long long>(ixsh.size() + 3), 5) + "000" + ixsh;
        if (damage)
            damage(h);
        return h;
    }
};

struct Text {
    std::string id = "TXT01";
    std::string title = "A TITLE";
    std::string format = "UT1";
    std::string data = "HELLO WORLD";

    std::string subheader(bool v200) const
    {
        std::string h(v200 ? 277 : 282, ' ');
        put(h, 0, "TE");
        put(h, 2, padded(id, v200 ? 10 : 7));
        put(h, 26, padded(title, 80));
        put(h, 274, format);
        h += "00000";  // TXSHDL
        return h;
    }
};

// v200 is passed on to every subheader so that the whole file has one version, while downgrade
// here affects the file header alone; each image has its own.
struct File {
    bool v200 = false;
    bool downgrade = false;  // 2.00: FSDWNG "999998" and FSDEVT
    std::vector<Image> images;
    std::vector<Text> texts;
    std::string udhd;  // TRE bytes after UDHOFL
    std::string xhd;   // TRE bytes (after XHDLOFL in 2.10)
    std::string title = "PIXMERE TEST";
    std::function<void(std::string&)> damage;  // on the finished file header

    std::string bytes() const
    {
        const int shift = v200 && downgrade ? 40 : 0;
        std::string h(360 + shift, ' ');
        put(h, 0, v200 ? "NITF02.00" : "NITF02.10");
        put(h, 9, "03");
        put(h, 11, "BF01");
        put(h, 15, padded("STATION", 10));
        put(h, 25, "20260101120000");
        put(h, 39, padded(title, 80));
        put(h, 119, "U");
        if (v200) {
            put(h, 260, padded("CTRL", 20));
            put(h, 280, downgrade ? "999998" : "      ");
            if (downgrade)
                put(h, 286, padded("DEVENT", 40));
            put(h, 286 + shift, "00000000000");
            put(h, 297 + shift, padded("ORIGINATOR", 27));
        } else {
            put(h, 271, padded("CTRL", 15));
            put(h, 286, "0000000000");
            put(h, 296, "0");
            // The three bytes of the background colour are binary values, unlike the text digits
            // around them.
            h[297] = char(10);
            h[298] = char(20);
            h[299] = char(30);
            put(h, 300, padded("ORIGINATOR", 24));
        }
        // The subheaders are built first because the file header lists their lengths ahead of the
        // segments.
        std::vector<std::string> imageHeaders, textHeaders;
        for (const Image& i : images)
            imageHeaders.push_back(i.subheader(v200));
        for (const Text& t : texts)
            textHeaders.push_back(t.subheader(v200));
        h.resize(360 + shift - 0);
        h += digits(static_cast<long long>(images.size()), 3);
        // One entry for each image: the subheader length in 6 digits and the data length in 10. A
        // reader finds the segments by adding these up, so they must be in the order in which the
        // body is written.
        for (std::size_t i = 0; i < images.size(); ++i)
            h += digits(static_cast<long long>(imageHeaders[i].size()), 6) + digits(static_cast<long long>(images[i].data.size()), 10);
        h += "000";  // graphics or symbols
        if (v200)
            h += "000";  // labels
        else
            h += "000";  // NUMX
        h += digits(static_cast<long long>(texts.size()), 3);
        for (std::size_t i = 0; i < texts.size(); ++i)
            h += digits(static_cast<long long>(textHeaders[i].size()), 4) + digits(static_cast<long long>(texts[i].data.size()), 5);
        h += "000000";  // NUMDES, NUMRES
        if (udhd.empty())
            h += "00000";
        else
            h += digits(static_cast<long long>(udhd.size() + 3), 5) + "000" + udhd;
        // Version 2.00 has no overflow field here, so 20 bytes are written as "00020" and the
        // data, against "00023", "000" and the data in 2.10.
        if (xhd.empty())
            h += "00000";
        else if (v200)
            h += digits(static_cast<long long>(xhd.size()), 5) + xhd;
        else
            h += digits(static_cast<long long>(xhd.size() + 3), 5) + "000" + xhd;
        // The header length can be known only once every part is appended. It replaces six blanks
        // at 354, so writing it does not change the length it states.
        put(h, 354 + shift, digits(static_cast<long long>(h.size()), 6));
        std::string body;
        for (std::size_t i = 0; i < images.size(); ++i)
            body += imageHeaders[i] + images[i].data;
        for (std::size_t i = 0; i < texts.size(); ++i)
            body += textHeaders[i] + texts[i].data;
        std::string out = h + body;
        // The total file length goes into its 12 blanks for the same reason, after the body has
        // been joined on.
        put(out, 342 + shift, digits(static_cast<long long>(out.size()), 12));
        // The hook gets the bytes of the whole file, with the file header at the start, so it can
        // also cut or alter segments. It runs after the lengths are set, and they are not
        // recomputed.
        if (damage)
            damage(out);
        return out;
    }
};

}  // namespace NitfTest

// ---- geo-referencing and extension fixtures

namespace NitfTest {

// ICORDS and the 60 IGEOLO characters (four corners: UL, UR, LR, LL) of a 2.10 image.
inline void setCorners(Image& image, char icords, const std::string& igeolo)
{
    // icords must not be a blank, since subheader() leaves room for the corners only when it is
    // set.
    image.icords = icords;
    auto previous = image.damage;
    // Offset 372 is the byte after ICORDS in a subheader without the downgrade field. An earlier
    // hook is kept by value and runs after the corners are in place, so it can still damage them.
    image.damage = [previous, igeolo](std::string& h) {
        put(h, 372, padded(igeolo, 60));
        if (previous)
            previous(h);
    };
}

// An RPC00B model; the coefficients are indexed 0-19 in the extension's term order.
struct Rpc {
    int success = 1;
    double lineOff = 0, sampOff = 0, latOff = 0, longOff = 0, heightOff = 0;
    double lineScale = 1, sampScale = 1, latScale = 1, longScale = 1, heightScale = 1;
    double lineNum[20] = {}, lineDen[20] = {}, sampNum[20] = {}, sampDen[20] = {};

    // A number too wide for its field loses its last characters instead of moving the fields
    // behind it. A latitude of 12.5 becomes "+12.5000", exactly 8 characters.
    std::string field(const char* format, double value, std::size_t width) const
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return padded(text, width);
    }

    // The 1041 data bytes of the extension.
    std::string data() const
    {
        // The success digit and two 7-character values take 15 bytes, the ten offsets and scales
        // 66, and the 80 coefficients of 12 characters 960, which makes 1041.
        std::string d = digits(success, 1) + "0001.00" + "0001.00";
        d += field("%06.0f", lineOff, 6) + field("%05.0f", sampOff, 5) + field("%+08.4f", latOff, 8) +
             field("%+09.4f", longOff, 9) + field("%+05.0f", heightOff, 5) + field("%06.0f", lineScale, 6) +
             field("%05.0f", sampScale, 5) + field("%+08.4f", latScale, 8) + field("%+09.4f", longScale, 9) +
             field("%+05.0f", heightScale, 5);
        // The order of the sets is part of the format. "%+.5E" gives 12 characters for a two-digit
        // exponent, as in +1.00000E+00.
        for (const double* set : {lineNum, lineDen, sampNum, sampDen})
            for (int k = 0; k < 20; ++k)
                d += field("%+.5E", set[k], 12);
        return d;
    }
};

}  // namespace NitfTest

#include "codec/resource_finder.h"
#include "runtime/text_encoding.h"

namespace NitfTest {

// The texts of the source tree's string table, for the length of a test, so that
// property names and coordinate-system descriptions are real texts.
class ResourceTexts {
public:
    ResourceTexts()
    {
        const std::string source = __FILE__;
        // Cuts the compile-time path of this header at the last "/tests/", so the path given to
        // the compiler must contain that part. A file under /src/tests/codecs gives the root /src.
        const std::string root = source.substr(0, source.rfind("/tests/"));
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(root + "/resources/string_table.txt").c_str());
    }
    ~ResourceTexts() { ImgoResourceFinder::setResourceFilePath(nullptr); }
    // Copying is ruled out because the destructor of a copy would reset the path while the first
    // object is still in use.
    ResourceTexts(const ResourceTexts&) = delete;
    ResourceTexts& operator=(const ResourceTexts&) = delete;
};

}  // namespace NitfTest

// ---- GDAL as the oracle of pixels

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace NitfTest {

// True when the shell can start gdal_translate and it exits with 0, so a test can find out whether
// the comparison is possible.
inline bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

inline bool runQuietly(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What GDAL reads from a file: its ENVI copy, band-sequential, little-endian like this host.
struct GdalRaster {
    int width = 0, height = 0, bands = 0, sampleBytes = 0;
    std::string data;
    // The samples of one band lie row after row, and the bands follow one another. With width 4,
    // height 3 and 2-byte samples, band 1, x = 2, y = 1 is at ((3 + 1) x 4 + 2) x 2 = byte 36. The
    // arguments are not checked against the sizes.
    const unsigned char* sample(int band, int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(data.data()) +
               ((std::size_t(band) * std::size_t(height) + std::size_t(y)) * std::size_t(width) + std::size_t(x)) *
                   std::size_t(sampleBytes);
    }
};

// gdal_translate -of ENVI of path to out.raw and out.hdr; width 0 when that failed.
inline GdalRaster gdalDecode(const std::string& path, const std::string& out)
{
    GdalRaster r;
    if (!runQuietly("gdal_translate -q -of ENVI '" + path + "' '" + out + ".raw'"))
        return r;
    std::istringstream header(readFileBytes(out + ".hdr"));
    // Stays 0 when the header names no type, which leads to a sample size of 0 and so to the
    // failure result.
    int type = 0;
    for (std::string line; std::getline(header, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        // ENVI headers may put spaces between the key and '=', and these must go before the key is
        // compared.
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        // atoi skips the space after '=' and gives 0 for text that is not a number; such values do
        // no harm under keys that are not read below.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "samples")
            r.width = value;
        else if (key == "lines")
            r.height = value;
        else if (key == "bands")
            r.bands = value;
        else if (key == "data type")
            type = value;
    }
    // ENVI data types: 1 byte, 2 and 12 16-bit, 3, 4 and 13 32-bit, 5 double.
    r.sampleBytes = type == 1 ? 1 : type == 2 || type == 12 ? 2 : type == 3 || type == 4 || type == 13 ? 4 : type == 5 ? 8 : 0;
    r.data = readFileBytes(out + ".raw");
    // An unknown type, a missing file or a size that does not match the header all end as width 0.
    // For other results, sample() stays inside data as long as its arguments are within the stated
    // sizes.
    if (r.sampleBytes == 0 ||
        r.data.size() != std::size_t(r.width) * std::size_t(r.height) * std::size_t(r.bands) * std::size_t(r.sampleBytes))
        r.width = 0;
    return r;
}

}  // namespace NitfTest
