// SpotHeader: key lookups, the header's keys and defaults, and the companion files.
#include "codecs/geospot/geospot_header.h"

#include <locale.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codec/format_stream_io.h"
#include "codecs/geospot/geospot_codec.h"
#include "runtime/exceptions.h"

namespace {

// Fills a SpotHeader from the text of a ".hdr" file and then from its companion files. The
// constructor runs the whole job through parse(): key lookups set sizes, layout and sample code,
// the row and file sizes are checked, and only then are the palette, world, rotation and
// projection files looked for. The scan helpers work on NUL-terminated text and leave their output
// untouched on failure, which is how defaults survive a missing key. status_ starts at 2, becomes
// 1 for a recognised header that cannot be decoded, and reaches 0 only at the end of parse().
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares whole words, folding ASCII letters only, so the result does not depend on the process
// locale. The lengths must agree: "ddx" is not "dd".
bool sameWord(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool beginsWithKey(const char* line, const char* key, std::size_t keyLength)
{
    // Stopping at NUL or '\n' keeps the comparison inside the line, so a key never matches across
    // a line break or past the end of the text.
    for (std::size_t i = 0; i < keyLength; ++i)
        if (line[i] == '\0' || line[i] == '\n' || lower(line[i]) != lower(key[i]))
            return false;
    return true;
}

// Where the value of key starts in text, or null. Lines end at '\n'; a line matches when
// it begins with the key in any case. The last line (no '\n') also matches anywhere, in
// the key's own case.
const char* findKey(const char* text, const char* key)
{
    const std::size_t keyLength = std::strlen(key);
    // An empty key would match the start of every line, so it finds nothing.
    if (text == nullptr || keyLength == 0)
        return nullptr;
    const char* match = nullptr;
    const char* line = text;
    for (;;) {
        // Lines are tried from the top and the first match wins; a later repeat of the same key is
        // ignored.
        const char* end = std::strchr(line, '\n');
        if (beginsWithKey(line, key, keyLength)) {
            match = line + keyLength;
            break;
        }
        if (end == nullptr) {
            const char* inside = std::strstr(line, key);
            if (inside != nullptr)
                match = inside + keyLength;
            break;
        }
        // Text that ends in '\n' has no unterminated last line, so the search inside a line does
        // not apply and the key is simply absent.
        if (end[1] == '\0')
            return nullptr;
        line = end + 1;
    }
    if (match == nullptr)
        return nullptr;
    // The character after the key is skipped whatever it is ("NCOLS=10"), then blanks.
    if (*match != '\0')
        ++match;
    while (isBlank(*match))
        ++match;
    return match;
}

// Created once on first use and kept for the life of the process. Numbers are parsed with it so
// that '.' is the decimal point even when the process locale uses a comma, where "0.5" would
// otherwise read as 0.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// "%d": leading white space, a sign and digits; saturated to the int range.
bool scanInteger(const char* p, int& value)
{
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // A sign without a digit after it is no number; value keeps what the caller put there.
    if (*p < '0' || *p > '9')
        return false;
    // Digits stop being added once v reaches 2^40, so v stays below about 1.1e13 and cannot
    // overflow, while the loop still consumes the rest. Twenty nines therefore end up far above
    // the int range and are clamped to 2147483647 below.
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < (1LL << 40))
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    value = int(v);
    return true;
}

// "%lf" in the C locale.
bool scanDouble(const char* p, double& value)
{
    char* end = nullptr;
    const double v = strtod_l(p, &end, cLocale());
    // strtod_l leaves end at p when nothing could be converted; text after a valid number is
    // ignored.
    if (end == p)
        return false;
    value = v;
    return true;
}

bool scanWord(const char* p, std::string& value)
{
    while (isSpace(*p))
        ++p;
    const char* start = p;
    while (*p != '\0' && !isSpace(*p))
        ++p;
    // Success means at least one character, so callers may index word[0] without checking for an
    // empty string.
    if (p == start)
        return false;
    value.assign(start, std::size_t(p - start));
    return true;
}

// Returns 0 for an unknown word, the same value as "not given", so readProjectionFile() may still
// supply the units.
int unitsCode(const std::string& word)
{
    if (sameWord(word, "inches"))
        return 1;
    if (sameWord(word, "feet"))
        return 2;
    if (sameWord(word, "meters"))
        return 3;
    if (sameWord(word, "dd"))
        return 4;
    return 0;
}

// The start of the line after p's ('\0' at the end of the text).
const char* nextLine(const char* p)
{
    const char* end = std::strchr(p, '\n');
    return end != nullptr ? end + 1 : p + std::strlen(p);
}

}  // namespace

// Measures the file by seeking to its end and checks the limit before allocating. An empty file
// succeeds with empty text.
bool readSpotTextFile(const Imgo::FileSpecifier& file, std::uint32_t limit, bool quiet, std::string& text)
{
    FormatStreamIo stream;
    if (quiet) {
        try {
            stream.openFile(file, false);
        } catch (Imgo::IMGOException* e) {
            // Exceptions of this kind are thrown as pointers, so the handler that swallows one
            // must delete it.
            delete e;
            return false;
        }
    } else {
        stream.openFile(file, false);
    }
    stream.open(Imgo::SeekableDataStreamInterface::Read);
    const long long size = stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    if (size < 0 || static_cast<unsigned long long>(size) > limit || stream.seek64(0, Imgo::SeekableDataStreamInterface::FromStart) != 0)
        return false;
    text.assign(std::size_t(size), '\0');
    int got = 0;
    // The narrowing to int holds because callers pass limits of at most 1048576 bytes.
    if (size > 0)
        stream.read(int(size), reinterpret_cast<unsigned char*>(text.data()), got);
    stream.close();
    if (got != size)
        return false;
    return true;
}

SpotHeader::SpotHeader(const GeospotFormatCodec* codec, std::uint64_t dataFileSize,
                       const Imgo::FileSpecifier& headerFile, Imgo::FindFileInterface* finder)
    : codec_(codec), finder_(finder), headerFile_(headerFile)
{
    // Starts as a gray ramp, entry i being (i, i, i), so palette() is filled even when parsing
    // stops early or no colour file exists.
    for (int i = 0; i < 256; ++i)
        palette_[3 * i] = palette_[3 * i + 1] = palette_[3 * i + 2] = static_cast<unsigned char>(i);
    parse(dataFileSize, headerFile);
    // The text serves the key lookups during parse() only, so its memory is given back; the member
    // lookups find nothing afterwards.
    text_.clear();
    text_.shrink_to_fit();
}

SpotHeader::~SpotHeader() = default;

// Has to stay in step with the switch on bits_ in parse(), which assigns these codes: 1 for 8
// bits, 2 and 3 for 16, 4 to 6 for 32.
int SpotHeader::sampleBytes() const
{
    switch (sampleCode_) {
    case 1:
        return 1;
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool SpotHeader::findInteger(const char* text, const char* key, int& value)
{
    const char* at = findKey(text, key);
    return at != nullptr && scanInteger(at, value);
}

bool SpotHeader::findDouble(const char* text, const char* key, double& value)
{
    const char* at = findKey(text, key);
    return at != nullptr && scanDouble(at, value);
}

bool SpotHeader::findWord(const char* text, const char* key, std::string& value)
{
    const char* at = findKey(text, key);
    return at != nullptr && scanWord(at, value);
}

// The code is the position in the table plus one, so "UTM" gives 2, and 0 means unknown.
// Reordering the names would change the codes.
int SpotHeader::projectionCode(const std::string& word)
{
    static const char* const kNames[] = {"Geographic", "UTM", "SPCS", "ALBERS", "OBLIQUE_MERCATOR",
                                         "LAMBERT_AZIMUTHAL"};
    for (int i = 0; i < 6; ++i)
        if (sameWord(word, kNames[i]))
            return i + 1;
    return 0;
}

int SpotHeader::datumCode(const std::string& word)
{
    static const char* const kNames[] = {"NAD83", "NAD27", "WGS72", "WGS84"};
    for (int i = 0; i < 4; ++i)
        if (sameWord(word, kNames[i]))
            return i + 1;
    return 0;
}

// Searches from the header's own path with the caller's finder. Without a codec, a temporary one
// does the same search.
bool SpotHeader::findCompanion(const wchar_t* extension, Imgo::FileSpecifier& found) const
{
    if (codec_ != nullptr)
        return codec_->FindSpotFile(headerFile_, extension, found, finder_);
    const GeospotFormatCodec local;
    return local.FindSpotFile(headerFile_, extension, found, finder_);
}

// Rows of every layout must hold the samples the readers take from them, or a frame
// would read past its row (all sums in 64 bits).
bool SpotHeader::rowLayoutFits() const
{
    // Example for line interleaving: 100 columns of 8-bit samples, 3 bands and K = 4 give the
    // default sizes B = 104 and T = 312. The last band ends at 4 + 2 * 104 + 100 = 312, which just
    // fits. The subtraction bands_ - 1 relies on parse() having already limited bands_ to 1 or 3.
    const std::uint64_t s = std::uint64_t(sampleBytes());
    const std::uint64_t samples = std::uint64_t(columns_) * s;
    const std::uint64_t B = bandRowBytes_, T = totalRowBytes_, K = recordSkipBytes_;
    // Rows and delivered rows (four bytes a pixel at most) are counted in ints.
    constexpr std::uint64_t kIntMax = 0x7fffffff;
    // A negative size in the header was stored as an unsigned value above 0x7fffffff, so it fails
    // here too. The last test limits the width to 536870911 columns.
    if (T > kIntMax || B > kIntMax || std::uint64_t(columns_) * 4 > kIntMax)
        return false;
    switch (layout_) {
    case PixelInterleaved:
        return T >= samples * bands_;
    case BandSequential:
        return B >= samples;
    case LineInterleaved:
    default:
        return B >= samples && T >= K + (bands_ - 1) * B + samples;
    }
}

void SpotHeader::parse(std::uint64_t dataFileSize, const Imgo::FileSpecifier& headerFile)
{
    // An unreadable or oversized header is not an error: the quiet read returns false and status_
    // stays 2.
    if (!readSpotTextFile(headerFile, kMaxHeaderBytes, true, text_))
        return;
    // A Radiance picture's header shares the ".hdr" name; its signature tells it apart.
    if (text_.compare(0, 2, "#?") == 0)
        return;
    // The lookups stop at the first NUL byte, as the text's end.
    text_.resize(std::strlen(text_.c_str()));

    std::string word;
    // Big-endian data is reported as recognised but not decodable before any size is looked at.
    if (findWord("BYTEORDER", word) && sameWord(word, "MOTOROLA")) {
        status_ = 1;
        return;
    }
    int ncols = 0, nrows = 0;
    // These two keys are what identifies the format. Without both, status_ stays 2, whereas
    // present but non-positive values give 1.
    if (!findInteger("NCOLS", ncols) || !findInteger("NROWS", nrows))
        return;
    if (ncols < 1 || nrows < 1) {
        status_ = 1;
        return;
    }
    columns_ = std::uint32_t(ncols);
    rows_ = std::uint32_t(nrows);
    int value = 0;
    bits_ = findInteger("NBITS", value) ? std::uint32_t(value) : 8;
    skipBytes_ = findInteger("SKIPBYTES", value) ? std::uint32_t(value) : 0;
    bands_ = findInteger("NBANDS", value) ? std::uint32_t(value) : 1;
    if (findWord("LAYOUT", word))
        layoutWord_ = word.substr(0, 9);
    // Any word other than "bip" and "bsq", and a missing LAYOUT key, means line interleaving.
    // layoutWord_ is kept because it also forms the world file's extension further down.
    layout_ = sameWord(layoutWord_, "bip") ? PixelInterleaved
              : sameWord(layoutWord_, "bsq") ? BandSequential
                                             : LineInterleaved;
    // Must be read before the band row default, which includes it; the band row size in turn feeds
    // the default total row size.
    recordSkipBytes_ = findInteger("RECORDSKIPBYTES", value) ? std::uint32_t(value) : 0;
    // Defaults in 64 bits; a default that does not fit 32 bits cannot describe a row.
    const std::uint64_t bandBytes = std::uint64_t(columns_) * bits_ / 8 + recordSkipBytes_;
    bandRowBytes_ = findInteger("BANDROWBYTES", value) ? std::uint32_t(value) : std::uint32_t(bandBytes);
    std::uint64_t totalBytes = layout_ == PixelInterleaved ? (std::uint64_t(columns_) * bands_ * bits_ + 7) / 8
                                                           : std::uint64_t(bands_) * bandRowBytes_;
    totalRowBytes_ = findInteger("TOTALROWBYTES", value) ? std::uint32_t(value) : std::uint32_t(totalBytes);
    // Both defaults were narrowed to 32 bits above, so a truncated one must not pass as a
    // plausible small row. The test applies even when the header states the sizes itself.
    const bool defaultsFit = bandBytes <= 0xffffffffu && totalBytes <= 0xffffffffu;
    bandGapBytes_ = findInteger("BANDGAPBYTES", value) ? std::uint32_t(value) : 0;
    // Only the first letter counts, in either case. The cast matters because toupper is undefined
    // for negative char values.
    const char pixelType = findWord("PIXELTYPE", word) ? char(std::toupper(static_cast<unsigned char>(word[0]))) : 'N';
    switch (bits_) {
    case 8:
        sampleCode_ = 1;
        break;
    case 16:
        sampleCode_ = pixelType == 'S' ? 3 : 2;
        break;
    case 32:
        sampleCode_ = pixelType == 'S' ? 5 : pixelType == 'F' ? 6 : 4;
        break;
    default:
        sampleCode_ = 0;
        break;
    }
    // BAND_RGB is consulted for three bands only. One band needs no order, and any other count,
    // zero included, is refused before rowLayoutFits() subtracts one from it.
    if (bands_ == 3) {
        if (findInteger("BAND_RGB", value)) {
            if (value != 1 && value != 123 && value != 3 && value != 321) {
                status_ = 1;
                return;
            }
            bandOrder_ = value;
        }
    } else if (bands_ != 1) {
        status_ = 1;
        return;
    }
    // Only whole 8-, 16- and 32-bit samples have readers, and their rows must hold them.
    if (sampleCode_ == 0 || !defaultsFit || !rowLayoutFits()) {
        status_ = 1;
        return;
    }
    // The bytes the readers reach: every row of every band.
    const std::uint64_t S = skipBytes_, T = totalRowBytes_, B = bandRowBytes_, G = bandGapBytes_;
    // For band-sequential data the gaps can make the file longer than T * rows_. With 10 rows, 3
    // bands, B = 100, G = 50 and T = 300, the first formula gives 3000 bytes and the second 2 *
    // (1000 + 50) + 1000 = 3100, so the larger is kept.
    std::uint64_t expected = T * rows_ + S;
    if (layout_ == BandSequential) {
        const std::uint64_t band = std::uint64_t(rows_) * B;
        const std::uint64_t all = S + (bands_ - 1) * (band + G) + band;
        if (all > expected)
            expected = all;
    }

    correlationFile_ = headerFile;
    if (bits_ == 8) {
        Imgo::FileSpecifier colours;
        // ".clr" is looked for only when no ".pal" is found; a ".pal" without usable entries does
        // not fall back to it.
        const bool found = findCompanion(L".pal", colours) || findCompanion(L".clr", colours);
        if (found && readPaletteFile(colours)) {
            lookupEntries_ = 256;
            // A gray table on a single band stays a lookup table, while one with any coloured
            // entry turns the image into a palette image. With three bands the table remains a
            // lookup either way.
            if (bands_ == 1) {
                bool gray = true;
                for (int i = 0; i < 256 && gray; ++i)
                    gray = palette_[3 * i] == palette_[3 * i + 1] && palette_[3 * i] == palette_[3 * i + 2];
                if (!gray) {
                    paletteEntries_ = 256;
                    lookupEntries_ = 0;
                }
            }
        }
    }
    mapUnits_ = findWord("MAPUNITS", word) ? unitsCode(word) : 0;

    double xdim = 1.0, ydim = 1.0, ulx = 0, uly = 0;
    const bool haveX = findDouble("XDIM", xdim);
    const bool haveY = findDouble("YDIM", ydim);
    const bool haveUlx = findDouble("ULXMAP", ulx);
    const bool haveUly = findDouble("ULYMAP", uly);
    cellWidth_ = xdim;
    cellHeight_ = ydim;
    // ULXMAP and ULYMAP name the centre of the upper-left cell, while the stored point is the
    // outer lower-left corner. With ulx = 100, uly = 200, 4 rows and cells of 10, the corner is
    // 100 - 5 = 95 and 200 - 3.5 * 10 = 165.
    if (haveUlx && haveUly) {
        lowerLeftX_ = ulx - xdim / 2;
        lowerLeftY_ = uly - (double(rows_) - 0.5) * ydim;
    }
    const bool georeferenced = haveX || haveY || (haveUlx && haveUly);

    if (findWord("Projection", word))
        projection_ = projectionCode(word);
    if (findWord("Datum", word))
        datum_ = datumCode(word);
    if (findInteger("Zone", value)) {
        zone_ = value;
        zoneGiven_ = true;
    }

    // The world file is consulted only if the header gave no cell size and no complete corner. Its
    // first extension is made of the layout word's first and last letters and 'W': "bil" gives
    // ".blW", "bsq" gives ".bqW".
    if (!georeferenced) {
        std::wstring extension = L".";
        extension += wchar_t(static_cast<unsigned char>(layoutWord_.empty() ? 'b' : layoutWord_.front()));
        extension += wchar_t(static_cast<unsigned char>(layoutWord_.empty() ? 'l' : layoutWord_.back()));
        extension += L'W';
        Imgo::FileSpecifier world;
        // If the first world file is missing or cannot be parsed, ".wld" is tried.
        // correlationFile_ moves away from the header only after a successful read.
        if ((findCompanion(extension.c_str(), world) && readWorldFile(world)) ||
            (findCompanion(L".wld", world) && readWorldFile(world)))
            correlationFile_ = world;
    }
    Imgo::FileSpecifier side;
    // Read after the world file so that a rotation given here replaces the one computed there. The
    // ".prj" file only fills what the header left open.
    if (findCompanion(L".rep", side))
        readRotationFile(side);
    if (findCompanion(L".prj", side))
        readProjectionFile(side);

    // A data file shorter than the layout requires means that this header does not describe it,
    // hence 2 and not 1.
    status_ = dataFileSize < expected ? 2 : 0;
}

bool SpotHeader::readPaletteFile(const Imgo::FileSpecifier& file)
{
    // Entries that the file does not list keep their gray value.
    for (int i = 0; i < 256; ++i)
        palette_[3 * i] = palette_[3 * i + 1] = palette_[3 * i + 2] = static_cast<unsigned char>(i);
    std::string text;
    if (!readSpotTextFile(file, kMaxCompanionBytes, false, text))
        return false;
    bool any = false;
    const char* p = text.c_str();
    while (*p != '\0') {
        const char* end = nextLine(p);
        if (*p != '!') {
            // Four numbers of this line only.
            const std::string line(p, std::size_t(end - p));
            // The line is copied because scanInteger() skips line breaks as white space and would
            // otherwise borrow numbers from the next line.
            const char* q = line.c_str();
            int v[4];
            int n = 0;
            for (; n < 4; ++n) {
                while (isBlank(*q) || *q == '\r')
                    ++q;
                if (!scanInteger(q, v[n]))
                    break;
                // scanInteger() does not report where it stopped, so q walks over the same sign
                // and digits again.
                if (*q == '+' || *q == '-')
                    ++q;
                while (*q >= '0' && *q <= '9')
                    ++q;
            }
            // The line "5 255 0 0" makes entry 5 pure red, at bytes 15 to 17. Index 0 is not
            // accepted, so entry 0 stays black.
            if (n == 4 && v[0] >= 1 && v[0] <= 255) {
                palette_[3 * v[0]] = static_cast<unsigned char>(v[1]);
                palette_[3 * v[0] + 1] = static_cast<unsigned char>(v[2]);
                palette_[3 * v[0] + 2] = static_cast<unsigned char>(v[3]);
                any = true;
            }
        }
        p = end;
    }
    return any;
}

bool SpotHeader::readWorldFile(const Imgo::FileSpecifier& file)
{
    std::string text;
    if (!readSpotTextFile(file, kMaxCompanionBytes, false, text))
        return false;
    double v[6];
    const char* p = text.c_str();
    for (int i = 0; i < 6; ++i) {
        // All six numbers must be present before any member changes, so a failed read leaves the
        // header's values in place.
        if (*p == '\0' || !scanDouble(p, v[i]))
            return false;
        p = nextLine(p);
    }
    // The lines come in the order A, D, B, E, C, F, for x = A * column + B * row + C and y = D *
    // column + E * row + F, where C and F locate the centre of the first cell.
    const double A = v[0], D = v[1], E = v[3], C = v[4], F = v[5];
    double B = v[2];
    if ((B < 0 && D > 0) || (B > 0 && D < 0))
        B = -B;
    // Half a cell is added to reach outer edges from cell centres. With A = 10, E = -10, B = D =
    // 0, C = 100, F = 200, 5 columns and 4 rows, the lower-left corner is (95, 165), the
    // lower-right (145, 165) and the upper-left (95, 205). The cell size is then 50 / 5 by 40 / 4.
    const double R = double(rows_) - 0.5, K = double(columns_) - 0.5;
    const double llx = R * B - A / 2 + C, lly = R * E - D / 2 + F;
    const double ulx = C - (A + B) / 2, uly = F - (D + E) / 2;
    const double lrx = K * A + R * B + C, lry = K * D + R * E + F;
    const double bottomX = lrx - llx, bottomY = lry - lly;
    const double bottom = std::hypot(bottomX, bottomY);
    lowerLeftX_ = llx;
    lowerLeftY_ = lly;
    cellWidth_ = bottom / double(columns_);
    cellHeight_ = std::hypot(ulx - llx, uly - lly) / double(rows_);
    // Rounding can push the ratio slightly beyond 1, where acos gives NaN, so it is clamped; a
    // zero-length edge counts as unrotated.
    double angle = bottom > 0 ? std::acos(std::fmin(1.0, std::fmax(-1.0, bottomX / bottom))) : 0.0;
    // acos covers 0 to pi only. An edge pointing straight down gives pi / 2, which becomes 3 * pi
    // / 2 here.
    if (bottomY < 0)
        angle = 2 * M_PI - angle;
    rotation_ = angle;
    return true;
}

bool SpotHeader::readRotationFile(const Imgo::FileSpecifier& file)
{
    std::string text;
    if (!readSpotTextFile(file, kMaxCompanionBytes, false, text))
        return false;
    double value = 0;
    // Kept in radians, the unit of the world file's rotation and of the correlation.
    if (findDoubleIn(text, "PIXEL_ROTATION_SIN", value) && value >= -1 && value <= 1) {
        // The sine takes precedence, and the cosine is used only when the sine is missing or out
        // of range. A sine of 0.5 gives about 0.5236.
        rotation_ = std::asin(value);
        return true;
    }
    if (findDoubleIn(text, "PIXEL_ROTATION_COS", value) && value >= -1 && value <= 1) {
        rotation_ = std::acos(value);
        return true;
    }
    return false;
}

bool SpotHeader::readProjectionFile(const Imgo::FileSpecifier& file)
{
    std::string text;
    if (!readSpotTextFile(file, kMaxCompanionBytes, false, text))
        return false;
    text.resize(std::strlen(text.c_str()));
    std::string word;
    // The header has priority. A code of 0 also covers a header word that was not recognised, so
    // this file may replace it.
    if (projection_ == 0 && findWordIn(text, "Projection", word))
        projection_ = projectionCode(word);
    if (datum_ == 0 && findWordIn(text, "Datum", word))
        datum_ = datumCode(word);
    // The zone uses a flag rather than a zero test, since 0 can be a stated value.
    if (!zoneGiven_ && findWordIn(text, "Zone", word)) {
        zone_ = std::atoi(word.c_str());
        zoneGiven_ = true;
    }
    if (mapUnits_ == 0 && findWordIn(text, "Units", word))
        mapUnits_ = unitsCode(word);
    return true;
}
