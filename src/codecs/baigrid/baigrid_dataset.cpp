// BAIGridDataset: the coverage files, the derived size and kind, and the colour sources.
#include "codecs/baigrid/baigrid_dataset.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/exceptions.h"
#include "runtime/ezxml.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

using Stream = Imgo::SeekableDataStreamInterface;

// Wraps a UTF-16 path for the stream API. The POSIX and stdio calls below take the form made by
// systemName instead.
Imgo::FileSpecifier specifierOf(const std::u16string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(path), Imgo::FileSpecifier::FilePath);
}

std::string systemName(const std::u16string& path) { return Imgo::toFileName(Imgo::makeStringBuffer(path)); }

// Returns the number of bytes obtained, which is less than n at the end of the data or on a failed
// read. Callers compare the result with the size they need to detect a short file.
std::size_t readFully(FormatStreamIo& stream, unsigned char* out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        // The stream counts in int, so a request is capped at 1 GiB and larger sizes take several
        // passes. A short read is not an error either, as the loop asks again for the rest.
        const int want = int(std::min<std::size_t>(n - done, std::size_t(1) << 30));
        int got = 0;
        stream.read(want, out + done, got);
        // Without this exit a stream that delivers nothing more would keep the loop running
        // forever.
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// Big-endian, independent of the host's byte order: 00 00 01 2C gives 1 * 256 + 44 = 300. The
// first byte is widened before the shift because a value of 128 or more would not fit a signed int
// after moving 24 bits.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

double beDouble(const unsigned char* p)
{
    // The high word comes first, so 3F F0 followed by six zero bytes gives 1.0. The bits are
    // copied with memcpy because reading them through a cast pointer would break the aliasing
    // rules.
    const std::uint64_t bits = (std::uint64_t(be32(p)) << 32) | be32(p + 4);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ASCII letters alone are folded, so the result does not depend on the locale and is defined for
// negative char values, unlike that of std::tolower.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool endsWithAdf(const std::u16string& path)
{
    if (path.size() < 4)
        return false;
    const char16_t* tail = path.data() + path.size() - 4;
    return tail[0] == u'.' && (tail[1] == u'a' || tail[1] == u'A') && (tail[2] == u'd' || tail[2] == u'D') &&
           (tail[3] == u'f' || tail[3] == u'F');
}

// Opens a file for reading; false (nothing thrown) when it cannot be opened.
bool tryOpen(FormatStreamIo& stream, const std::u16string& path)
{
    try {
        stream.openFile(specifierOf(path), false);
    } catch (Imgo::IMGOException* e) {
        // The exception is thrown as a heap pointer, so whoever catches it must delete it.
        // Optional files and the recognition test come through here, while the constructor calls
        // openFile directly and lets the exception out for required files.
        delete e;
        return false;
    }
    return stream.open(Imgo::DataStreamInterface::Read);
}

// True when the file holds at least `need` bytes and its first `size` bytes equal the magic. With
// size 0 the magic may be null and the test is purely one of length. `need` must cover `size` and
// must not exceed the 32 bytes of the local buffer.
bool fileStartsWith(const std::u16string& path, const unsigned char* magic, std::size_t size, std::size_t need)
{
    FormatStreamIo stream;
    if (!tryOpen(stream, path))
        return false;
    unsigned char bytes[32];
    const bool ok = readFully(stream, bytes, need) == need && (size == 0 || std::memcmp(bytes, magic, size) == 0);
    stream.close();
    return ok;
}

// Runs of separators count as one and empty tokens are never produced: "a  b " split on a space
// gives "a" and "b". The tokens are views into `text`, so its storage must outlive them.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.find(text[i]) != std::string_view::npos)
            ++i;
        const std::size_t start = i;
        while (i < text.size() && separators.find(text[i]) == std::string_view::npos)
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// The C library's atoi over a token that is not NUL-terminated.
int tokenAtoi(std::string_view token)
{
    const std::string text(token);
    return std::atoi(text.c_str());
}

// Copies the token for the same reason as tokenAtoi. Text that does not start with a number yields
// 0, not an error.
double tokenAtof(std::string_view token)
{
    const std::string text(token);
    return std::atof(text.c_str());
}

// Maps a fraction of 0 to 1 onto a byte, truncating: 0.5 gives 127.5 and so 127.
unsigned char colourByte(double fraction)
{
    const double v = fraction * 255.0;
    // Written as a negated comparison so that NaN also ends here. Converting NaN or an
    // out-of-range value to unsigned char would be undefined.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<unsigned char>(v);
}

// Names of the regular files with data in a folder, in the order the file system lists them.
std::vector<std::string> listNonEmptyFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened counts as an empty one, so the search for colour sources goes
    // on without an error.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is listed. The type test also
        // drops the "." and ".." entries and subfolders.
        if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Unlike listNonEmptyFiles this accepts an empty file, so a required member of zero length is
// still found by name and fails later, when its bytes are read.
bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::u16string coverageMember(const std::u16string& folder, const char* name)
{
    const std::u16string exact = folder + u"/" + std::u16string(name, name + std::strlen(name));
    // The exact name wins over any other spelling, and the folder is not scanned when it exists.
    if (fileExists(systemName(exact)))
        return exact;
    // Coverages copied from case-blind file systems often name their files HDR.ADF,
    // W001001.ADF, ...: take the folder's entry that differs only in ASCII case.
    DIR* dir = ::opendir(systemName(folder).c_str());
    if (dir == nullptr)
        return exact;
    std::u16string found;
    const std::size_t length = std::strlen(name);
    while (const dirent* entry = ::readdir(dir)) {
        const char* candidate = entry->d_name;
        if (std::strlen(candidate) != length)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i)
            same = lower(candidate[i]) == lower(name[i]);
        // The entry must be a regular file, so a folder that happens to be called HDR.ADF does not
        // end the scan. The first match in directory order is taken.
        if (same && fileExists(systemName(folder) + "/" + candidate)) {
            found = folder + u"/" + std::u16string(candidate, candidate + length);
            break;
        }
    }
    ::closedir(dir);
    // When nothing matches, the plain lower-case path is returned. The caller then fails on
    // opening it, and any error concerns the expected name.
    return found.empty() ? exact : found;
}

// A coverage may be named by its folder or by one of its .adf members: "/data/dem/hdr.adf" and
// "/data/dem" both give "/data/dem", and a bare "hdr.adf" gives the current folder.
std::u16string coverageFolder(const std::u16string& path)
{
    if (!endsWithAdf(path))
        return path;
    for (std::size_t i = path.size() - 1; i > 0; --i) {
        if (path[i] == u'/' || path[i] == u'\\')
            return path.substr(0, i);
    }
    return u".";
}

// Checks the five required files without building a dataset, and stops at the first that does not
// fit. Missing files give false, not an exception, since fileStartsWith opens them through
// tryOpen.
bool isBinaryGridCoverage(const Imgo::FileSpecifier& file)
{
    static const unsigned char kHeaderMagic[8] = {'G', 'R', 'I', 'D', '1', '.', '2', 0};
    static const unsigned char kTileMagic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
    try {
        const std::u16string folder = coverageFolder(Imgo::toUtf16(file.string()));
        const auto named = [&](const char* name) { return coverageMember(folder, name); };
        // The bounds and statistics files have no signature to compare, so they are tested for the
        // 32 bytes, four doubles, that the constructor reads from each. The tile and index files
        // share one signature.
        return fileStartsWith(named("hdr.adf"), kHeaderMagic, 8, 8) &&
               fileStartsWith(named("dblbnd.adf"), nullptr, 0, 32) &&
               fileStartsWith(named("sta.adf"), nullptr, 0, 32) &&
               fileStartsWith(named("w001001.adf"), kTileMagic, 6, 8) &&
               fileStartsWith(named("w001001x.adf"), kTileMagic, 6, 8);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// True when `value` is a prefix of `name`, ignoring ASCII case, so abbreviations are accepted:
// "geo" matches "Geographic", but "Geographical" does not. The argument order matters, the text
// from the file comes first.
bool matchesKeyword(std::string_view value, std::string_view name)
{
    // An empty value would be a prefix of every name, so it is refused here.
    if (value.empty() || value.size() > name.size())
        return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (lower(value[i]) != lower(name[i]))
            return false;
    }
    return true;
}

namespace {

struct NameCode {
    const char* name;
    int code;
};

// The first matching row wins, which makes the table order part of the result when an abbreviation
// fits several names. Code 0 stands for no match and must not be given to a row.
template <std::size_t N>
int lookUp(std::string_view value, const NameCode (&table)[N])
{
    for (const NameCode& row : table) {
        if (matchesKeyword(value, row.name))
            return row.code;
    }
    return 0;
}

}  // namespace

int projectionFromName(std::string_view value)
{
    static const NameCode kTable[] = {{"LAMBERT_AZIMUTHAL", 6}, {"OBLIQUE_MERCATOR", 5}, {"ALBERS", 4},
                                      {"UTM", 2},               {"SPCS", 3},             {"Geographic", 1}};
    return lookUp(value, kTable);
}

int datumFromName(std::string_view value)
{
    // Values arrive as single words, so the names with spaces are matched by their first word:
    // "Old" gives 5 and "Puerto" gives 6. An ambiguous "WGS" gives 3, the earlier of the two rows.
    static const NameCode kTable[] = {{"NAD83", 1}, {"NAD27", 2},           {"WGS72", 3},
                                      {"WGS84", 4}, {"Old Hawaii Datum", 5}, {"Puerto Rico Datum", 6}};
    return lookUp(value, kTable);
}

int unitsFromName(std::string_view value)
{
    static const NameCode kTable[] = {{"METERS", 1}, {"dd", 2}};
    return lookUp(value, kTable);
}

// ---- BAIGridDataset

BAIGridDataset::BAIGridDataset(const Imgo::FileSpecifier& file)
{
    // Running out of memory while converting the path leaves an invalid dataset, not an exception.
    // The return comes before any file is opened.
    try {
        folder_ = coverageFolder(Imgo::toUtf16(file.string()));
    } catch (const std::bad_alloc&) {
        valid_ = false;
        return;
    }
    const std::u16string tilePath = filePath("w001001.adf");
    // The stream stays open as a member for the life of the dataset. openFile is called without a
    // handler, so its exception leaves the constructor. A false result from open merely marks the
    // dataset invalid.
    tiles_.openFile(specifierOf(tilePath), false);
    if (!tiles_.open(Imgo::DataStreamInterface::Read)) {
        valid_ = false;
        return;
    }
    addClosure(tilePath);
    // A failed seek reports a negative position, which is stored as size 0.
    tileFileSize_ = std::max<long long>(0, tiles_.seek64(0, Stream::FromEnd));

    unsigned char header[308];
    // A short header clears valid_ but does not end the constructor. The remaining files are still
    // visited, so they join the closure list too.
    if (readRequired("hdr.adf", header, int(sizeof header))) {
        // Any cell type code other than 2 is treated as integer.
        cellType_ = be32(header + 16) == 2 ? FloatCells : IntegerCells;
        cellWidth_ = beDouble(header + 256);
        cellHeight_ = beDouble(header + 264);
        indexTilesPerRow_ = be32(header + 288);
        const std::uint32_t width = be32(header + 296), height = be32(header + 304);
        // The sides are compared while still unsigned, because a large value could turn negative
        // in the conversion to int. An oversized side becomes -1, which deriveValues rejects
        // together with 0.
        tileWidth_ = width <= std::uint32_t(kMaxTileSide) ? int(width) : -1;
        tileHeight_ = height <= std::uint32_t(kMaxTileSide) ? int(height) : -1;
    } else {
        valid_ = false;
    }
    unsigned char bounds[32];
    // The bounds are stored as lower x, lower y, upper x, upper y, with 8 bytes each.
    if (readRequired("dblbnd.adf", bounds, 32)) {
        xMin_ = beDouble(bounds);
        yMin_ = beDouble(bounds + 8);
        xMax_ = beDouble(bounds + 16);
        yMax_ = beDouble(bounds + 24);
    } else {
        valid_ = false;
    }
    unsigned char statistics[32];
    if (readRequired("sta.adf", statistics, 32)) {
        minimum_ = beDouble(statistics);
        maximum_ = beDouble(statistics + 8);
        mean_ = beDouble(statistics + 16);
        standardDeviation_ = beDouble(statistics + 24);
    } else {
        valid_ = false;
    }
    const std::u16string indexPath = filePath("w001001x.adf");
    index_.openFile(specifierOf(indexPath), false);
    addClosure(indexPath);
    unsigned char length[4];
    // The four bytes at offset 24 are read as a length test: the index must reach at least 28
    // bytes.
    if (!index_.open(Imgo::DataStreamInterface::Read) || index_.seek64(24, Stream::FromStart) != 24 ||
        readFully(index_, length, 4) != 4)
        valid_ = false;
    indexFileSize_ = std::max<long long>(0, index_.seek64(0, Stream::FromEnd));

    // deriveValues has to come last. It needs the header, bounds, statistics and index size, and
    // it does nothing once a step before it has cleared valid_.
    readProjectionFile();
    noteAttributeTable();
    deriveValues();
}

BAIGridDataset::~BAIGridDataset()
{
    index_.close();
    tiles_.close();
}

std::u16string BAIGridDataset::filePath(const char* name) const { return coverageMember(folder_, name); }

void BAIGridDataset::addClosure(const std::u16string& path) { closure_.push_back(specifierOf(path)); }

// Fills `out` with the first `size` bytes of a required member. An exception from openFile passes
// through before the file joins the closure list. A file that opens but is too short is listed and
// gives false.
bool BAIGridDataset::readRequired(const char* name, unsigned char* out, int size)
{
    const std::u16string path = filePath(name);
    FormatStreamIo stream;
    stream.openFile(specifierOf(path), false);
    addClosure(path);
    const bool ok = stream.open(Imgo::DataStreamInterface::Read) && readFully(stream, out, std::size_t(size)) ==
                                                                         std::size_t(size);
    stream.close();
    return ok;
}

// The projection file is optional: when it cannot be opened, projection_ stays null and the
// dataset remains valid. A file that opens but cannot be read in full, or exceeds 16 MiB, makes
// the dataset invalid.
void BAIGridDataset::readProjectionFile()
{
    const std::u16string path = filePath("prj.adf");
    FormatStreamIo stream;
    if (!tryOpen(stream, path))
        return;
    addClosure(path);
    const long long size = stream.seek64(0, Stream::FromEnd);
    if (size < 0 || stream.seek64(0, Stream::FromStart) != 0 || size > (1 << 24)) {
        valid_ = false;
        return;
    }
    std::string text(std::size_t(size), '\0');
    if (readFully(stream, reinterpret_cast<unsigned char*>(text.data()), text.size()) != text.size()) {
        valid_ = false;
        return;
    }
    stream.close();
    // Created before any keyword is looked up, so a file without known keywords still yields a
    // projection with its default fields.
    projection_ = std::make_unique<BAIGridProjection>();
    // The text ends at its first NUL byte, as the header tokenizer of the ASCII grid reads it.
    const std::string_view words(text.c_str());
    // The tokens point into `text`, which therefore must stay unchanged until the last lookup.
    const std::vector<std::string_view> tokens = splitOn(words, " \n\r\t");
    const auto valueOf = [&](std::string_view keyword, std::string_view& value) {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // Keywords follow the same prefix rule as values, so "Proj" is found as "Projection".
            // The first matching token decides, and the token after it is the value. For
            // "Projection UTM Zone 17" the lookups give kind 2 and zone 17.
            if (matchesKeyword(tokens[i], keyword)) {
                if (i + 1 >= tokens.size())
                    return false;
                value = tokens[i + 1];
                return true;
            }
        }
        return false;
    };
    std::string_view value;
    if (valueOf("Projection", value))
        projection_->kind = projectionFromName(value);
    if (valueOf("Datum", value))
        projection_->datum = datumFromName(value);
    if (valueOf("Zone", value)) {
        // A zone of 0 can be a parsed value, so hasZone records separately that the keyword was
        // present.
        projection_->zone = tokenAtoi(value);
        projection_->hasZone = true;
    }
    if (valueOf("Units", value))
        projection_->units = unitsFromName(value);
}

// The table's contents are not read here. Being able to open the file is enough to list it in the
// closure set.
void BAIGridDataset::noteAttributeTable()
{
    const std::u16string path = filePath("vat.adf");
    FormatStreamIo stream;
    if (tryOpen(stream, path))
        addClosure(path);
}

void BAIGridDataset::deriveValues()
{
    if (!valid_)
        return;
    // Bounds and cell sizes must describe at least one cell of each dimension and at
    // most what an int counts; tiles must fit the band limits.
    const bool finite = std::isfinite(xMin_) && std::isfinite(yMin_) && std::isfinite(xMax_) &&
                        std::isfinite(yMax_) && std::isfinite(cellWidth_) && std::isfinite(cellHeight_);
    // The negated comparisons and the int64 product keep this test itself free of overflow.
    // Passing it also guarantees that the divisions by cell and tile size below have positive
    // divisors.
    if (!finite || tileWidth_ <= 0 || tileHeight_ <= 0 || !(cellWidth_ > 0) || !(cellHeight_ > 0) ||
        std::int64_t(tileWidth_) * tileHeight_ > kMaxTileCells) {
        valid_ = false;
        return;
    }
    // Integer grids get the narrowest kind whose range holds the statistics and still leaves one
    // value free for void: 0 to 254 keeps 255, and -32767 to 32767 keeps -32768. A minimum of -5
    // with a maximum of 200 therefore gives Kind16. NaN statistics fail both range tests and give
    // Kind32.
    if (cellType_ == FloatCells)
        pixelKind_ = KindFloat;
    else if (minimum_ >= 0 && maximum_ <= 254)
        pixelKind_ = Kind8;
    else if (minimum_ >= -32767 && maximum_ <= 32767)
        pixelKind_ = Kind16;
    else
        pixelKind_ = Kind32;
    // Indexed by pixelKind_, so the order of the entries must follow the numeric values of the
    // kinds.
    static const double kVoids[] = {0, 255.0, -32768.0, -2147483647.0, -3.4028234663852886e+38};
    voidValue_ = kVoids[pixelKind_];

    // Half a cell is added before truncating, so rounding errors in the bounds do not lose a
    // column: a width of 99.9999 with cells of 10 gives 10.49999 and so 10, where plain truncation
    // would give 9.
    const double columns = std::trunc((xMax_ - xMin_ + cellWidth_ * 0.5) / cellWidth_);
    const double rows = std::trunc((yMax_ - yMin_ + cellHeight_ * 0.5) / cellHeight_);
    // The range is checked while the counts are still doubles, because converting a double that
    // does not fit into int is undefined.
    if (!(columns >= 1 && columns <= 2147483647.0 && rows >= 1 && rows <= 2147483647.0)) {
        valid_ = false;
        return;
    }
    columns_ = int(columns);
    rows_ = int(rows);
    // Rounds up so that a partly used last tile counts: 1000 columns with tiles 256 wide give 1255
    // / 256 = 4 tiles and a band 1024 cells wide. The band is thus padded beyond columns_.
    const std::int64_t tilesPerRow = (std::int64_t(columns_) + tileWidth_ - 1) / tileWidth_;
    bandWidth_ = tilesPerRow * tileWidth_;
    // The index must hold a whole row of tiles for the band to be worth its memory.
    if (bandWidth_ * tileHeight_ > kMaxBandCells || tilesPerRow * 8 > indexFileSize_) {
        valid_ = false;
        return;
    }
    tilesPerRow_ = int(tilesPerRow);
    // All working memory is for a single row of tiles: one record and 8 index bytes per tile, the
    // band of cells, and one tile with a bitmap of one bit per cell, rounded up to whole bytes (10
    // cells take 2).
    try {
        records_.assign(std::size_t(tilesPerRow_), BAIGridTileRecord{});
        band_.reset(new std::int32_t[std::size_t(bandWidth_) * std::size_t(tileHeight_)]);
        indexBuffer_.assign(std::size_t(tilesPerRow_) * 8, 0);
        tileCells_.assign(std::size_t(tileWidth_) * std::size_t(tileHeight_), kVoidMarker);
        bitmap_.assign((tileCells_.size() + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        valid_ = false;
        band_.reset();
        return;
    }
    // No tile row has this number, so it marks the band as not yet loaded. The band's cells are
    // uninitialised at this point and must not be read before a row has been loaded.
    loadedTileRow_ = -1;
    findColourSources();
}

// Looks in the coverage folder and, if that has no colour map, in its parent. A colour map takes
// precedence over Metadata.xml, and the metadata is not consulted even when the map turns out to
// hold no usable line.
void BAIGridDataset::findColourSources()
{
    std::u16string colourMap, metadata;
    const auto examine = [&](const std::u16string& prefix) {
        const std::string folder = systemName(prefix);
        for (const std::string& name : listNonEmptyFiles(folder)) {
            // Five characters are the least for a name with something before ".clr". The check
            // also keeps the substr below within the string.
            if (name.size() < 5)
                continue;
            const std::string_view tail = std::string_view(name).substr(name.size() - 4);
            const std::u16string path = prefix + u"/" + Imgo::toUtf16(Imgo::makeStringBuffer(name));
            if ((tail == ".CLR" || tail == ".clr") && fileExists(folder + "/" + name)) {
                colourMap = path;
                return;
            }
            // The scan goes on after this match because a colour map may still follow. When the
            // parent is examined too, its Metadata.xml replaces the one found here.
            if (name == "Metadata.xml" && fileExists(folder + "/" + name))
                metadata = path;
        }
    };
    try {
        examine(folder_);
        if (colourMap.empty())
            examine(folder_ + u"/..");
        if (!colourMap.empty()) {
            readColourMapFile(colourMap);
            addClosure(colourMap);
        } else if (!metadata.empty()) {
            readMetadataFile(metadata);
            addClosure(metadata);
        }
    } catch (const std::bad_alloc&) {
        // Colours and descriptions are optional, so running out of memory drops them and leaves
        // the dataset valid.
        hasColourTable_ = false;
        descriptions_.clear();
    }
}

// Each usable line is "index red green blue", split on spaces. Indices without a line stay black,
// and a later line for the same index replaces an earlier one. Without any usable line no colour
// table is set.
void BAIGridDataset::readColourMapFile(const std::u16string& path)
{
    std::FILE* file = std::fopen(systemName(path).c_str(), "r");
    if (file == nullptr)
        return;
    std::vector<unsigned char> table(256 * 3, 0);
    bool any = false;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::vector<std::string_view> tokens = splitOn(line, " ");
        if (tokens.size() < 4 || tokens[0][0] == '#')
            continue;
        // The cast turns a negative index into a large number, so the single comparison below
        // rejects both ends of the range.
        const auto index = static_cast<unsigned int>(tokenAtoi(tokens[0]));
        if (index > 255)
            continue;
        // Components keep their low 8 bits and are not clamped: 300 becomes 44. This differs from
        // colourByte, which limits to 255.
        for (int c = 0; c < 3; ++c)
            table[index * 3 + unsigned(c)] = static_cast<unsigned char>(tokenAtoi(tokens[std::size_t(c) + 1]) & 0xFF);
        any = true;
    }
    std::fclose(file);
    if (any) {
        colourTable_ = std::move(table);
        hasColourTable_ = true;
    }
}

// Takes colours and value descriptions from the <eainfo> element of the metadata. Every way out
// before the end leaves both unset without touching valid_, since this source is optional.
void BAIGridDataset::readMetadataFile(const std::u16string& path)
{
    FormatStreamIo stream;
    if (!tryOpen(stream, path))
        return;
    const long long size = stream.seek64(0, Stream::FromEnd);
    if (size <= 0 || size > (1 << 26) || stream.seek64(0, Stream::FromStart) != 0)
        return;
    std::string bytes(std::size_t(size), '\0');
    // Trims the buffer to what was really read, so a short read leaves no trailing zero bytes to
    // search.
    bytes.resize(readFully(stream, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));
    stream.close();
    // Just this element is cut out, so the parser does not have to deal with the rest of the
    // document.
    const std::size_t begin = bytes.find("<eainfo>");
    const std::size_t endTag = bytes.find("</eainfo>");
    if (begin == std::string::npos || endTag == std::string::npos)
        return;
    const std::size_t end = endTag + std::strlen("</eainfo>");
    // Catches a closing tag that stands before the opening one, where the length below would wrap
    // around.
    if (end <= begin)
        return;
    std::string text = bytes.substr(begin, end - begin);
    // ezxml works in place: it modifies `text` and its nodes point into it. The buffer must
    // therefore outlive `root`, and whatever is kept has to be copied before ezxml_free.
    ezxml_t root = ezxml_parse_str(text.data(), text.size());
    if (root == nullptr)
        return;

    std::map<std::string, std::string> found;
    // The ezxml lookups accept null and return null, so a missing level needs no test of its own.
    // Index 2 selects the third "attr" element.
    ezxml_t attr = ezxml_idx(ezxml_child(ezxml_child(root, "detailed"), "attr"), 2);
    if (ezxml_t domain = ezxml_child(attr, "attrdomv")) {
        for (ezxml_t edom = ezxml_child(domain, "edom"); edom != nullptr; edom = ezxml_next(edom)) {
            const ezxml_t code = ezxml_child(edom, "edomv");
            const ezxml_t description = ezxml_child(edom, "edomvd");
            // emplace keeps the first description when a code occurs twice. A missing child is
            // stored as an empty string.
            found.emplace(code != nullptr ? code->txt : "", description != nullptr ? description->txt : "");
        }
    }

    std::vector<unsigned char> table(256 * 3, 0);
    bool any = false;
    const ezxml_t overview = ezxml_child(ezxml_child(root, "overview"), "eaover");
    // The colour list begins at the first '0' in the text, which serves as the index of the first
    // entry. Words before it are skipped.
    const char* start = overview != nullptr ? std::strchr(overview->txt, '0') : nullptr;
    if (start != nullptr) {
        const std::vector<std::string_view> tokens = splitOn(start, " ");
        // One leading index plus three tokens per colour means the count must leave remainder 1
        // when divided by 3: two colours take 7 tokens.
        if (tokens.size() >= 4 && tokens.size() % 3 == 1 && tokenAtoi(tokens[0]) == 0) {
            int index = 0;
            for (std::size_t k = 0; k < tokens.size() / 3; ++k) {
                if (index < 0 || index > 255)
                    break;
                // The blue value and the next index are written without a space between them, blue
                // taking 11 characters. "0.1234567891" splits into 0.123456789, stored as 31, and
                // the next index 1.
                const std::string_view blue = tokens[3 * k + 3];
                unsigned char* entry = table.data() + std::size_t(index) * 3;
                entry[0] = colourByte(tokenAtof(tokens[3 * k + 1]));
                entry[1] = colourByte(tokenAtof(tokens[3 * k + 2]));
                entry[2] = colourByte(tokenAtof(blue.substr(0, 11)));
                any = true;
                // A blue token with nothing after its 11 characters, as in the last colour,
                // carries no index, and the index falls back to 0.
                index = blue.size() > 11 ? tokenAtoi(blue.substr(11)) : 0;
            }
        }
    }
    ezxml_free(root);
    // Descriptions are kept just when colours were found as well, so metadata without a usable
    // colour list contributes neither.
    if (any) {
        colourTable_ = std::move(table);
        hasColourTable_ = true;
        descriptions_ = std::move(found);
    }
}
