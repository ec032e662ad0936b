/*
 * Reads an NITF file from its header down to its frames and texts. The data set opens a stream and
 * has the file header parsed into name=value fields, a table of segments and pointers to extension
 * records. It then walks that table, reads each image subheader, turns the usable images into
 * frames and, if there are frames, reads the text subheaders. Header fields are read through a
 * bounded Reader, and readAtOffset reports a short read as failure. Image and text objects belong
 * to their segment rows while the frame lists hold row indexes, so rows must keep their order once
 * frames exist.
 */
#include "codecs/nitf/nitf_file.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/nitf/nitf_extension_memo.h"
#include "codecs/nitf/nitf_fields.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_j2k.h"
#include "runtime/exceptions.h"

using NitfFields::Reader;

namespace {

// The entry's separator position when it begins with `name`, otherwise npos.
std::size_t matchEntry(const char* entry, const char* name)
{
    const std::size_t n = std::strlen(name);
    // Testing the separator keeps a name from matching a longer one: NITF_FSDG does not match
    // "NITF_FSDGDT=...". Reading entry[n] stays inside the text, since the n characters before it
    // have matched.
    if (strncasecmp(entry, name, n) == 0 && (entry[n] == '=' || entry[n] == ':'))
        return n;
    return std::string::npos;
}

std::size_t listLength(char** list)
{
    std::size_t n = 0;
    while (list != nullptr && list[n] != nullptr)
        ++n;
    return n;
}

// The copy comes from malloc because entries are released with std::free; new or strdup-like
// mixtures of allocators must not enter these lists.
char* copyText(const std::string& text)
{
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr)
        throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

// Takes over `list` and returns its possibly moved successor, so the caller must store the result.
// A null list starts a new one.
char** addString(char** list, const char* text)
{
    const std::size_t n = listLength(list);
    char* copy = copyText(text);
    // Room for the n old entries, the new one and the closing null. When realloc fails the old
    // block is untouched and still the caller's, so only the copy is freed.
    char** grown = static_cast<char**>(std::realloc(list, (n + 2) * sizeof(char*)));
    if (grown == nullptr) {
        std::free(copy);
        throw std::bad_alloc();
    }
    grown[n] = copy;
    grown[n + 1] = nullptr;
    return grown;
}

// Replaces the first entry of that name, or appends one; a null value removes it. The result must
// replace the caller's pointer, because appending can move the list.
char** setNameValue(char** list, const char* name, const char* value)
{
    const std::size_t n = listLength(list);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = matchEntry(list[i], name);
        if (at == std::string::npos)
            continue;
        if (value != nullptr) {
            // The new text is built before the old one is freed, so a failed allocation leaves the
            // list intact and `value` may point into the entry being replaced. The entry keeps its
            // own separator, '=' or ':'.
            char* text = copyText(std::string(name) + list[i][at] + value);
            std::free(list[i]);
            list[i] = text;
        } else {
            std::free(list[i]);
            // Moves the closing null along with the later entries: with n = 3 and i = 1 two
            // pointers move, list[2] and the null.
            std::memmove(list + i, list + i + 1, (n - i) * sizeof(char*));
        }
        return list;
    }
    if (value == nullptr)
        return list;
    return addString(list, (std::string(name) + "=" + value).c_str());
}

// The result points into the list entry and lasts only until that entry is replaced, removed or
// destroyed. A missing name and an empty value both give "".
const char* fetchNameValue(char** list, const char* name)
{
    if (list == nullptr || name == nullptr)
        return "";
    const std::size_t n = std::strlen(name);
    for (std::size_t i = 0; list[i] != nullptr; ++i)
        if (strncasecmp(list[i], name, n) == 0 && (list[i][n] == '=' || list[i][n] == ':'))
            return list[i] + n + 1;
    return "";
}

void destroyList(char** list)
{
    for (std::size_t i = 0; list != nullptr && list[i] != nullptr; ++i)
        std::free(list[i]);
    std::free(list);
}

// Stores the field without its trailing blanks and NULs, cut to 399 bytes; an all-blank field is
// stored with an empty value. Returns false, with the list unchanged, only when the field passes
// the end of the buffer.
bool extractField(char**& list, const unsigned char* buffer, std::size_t size, std::size_t start,
                  std::size_t width, const char* name)
{
    Reader r{buffer, size};
    std::string value = r.trimmed(start, width);
    if (!r.ok)
        return false;
    if (value.size() > 399)
        value.resize(399);
    list = setNameValue(list, name, value.c_str());
    return true;
}

// Walks records made of a 6-byte tag, a 5-digit size and that many bytes of data. The result
// points into `range`, just past the 11-byte head. `tag` must have all six characters, blank
// padded if need be, since the compared name keeps its blanks. A record of size 0 is found too, so
// test the pointer and not the length.
const unsigned char* findTRE(const unsigned char* range, std::int64_t length, const char* tag,
                             std::int64_t& foundLength)
{
    foundLength = 0;
    if (range == nullptr)
        return nullptr;
    std::int64_t at = 0;
    while (length - at >= 11) {
        Reader r{range + at, std::size_t(length - at)};
        const std::string name = r.raw(0, 6);
        const std::int64_t size = r.number(6, 5);
        if (size < 0 || size > length - at - 11)
            return nullptr;  // a record longer than what remains ends the walk
        if (strncasecmp(name.c_str(), tag, 6) == 0) {
            foundLength = size;
            return range + at + 11;
        }
        // A record of size 8 at offset 0 puts the next head at 19. The size check above keeps `at`
        // from passing `length`.
        at += 11 + size;
    }
    return nullptr;
}

// True only when all bytes were read; after a failure `out` may be partly filled. Zero bytes
// succeed if the seek does.
bool readAtOffset(Imgo::SeekableDataStreamInterface& stream, std::int64_t offset, std::int64_t bytes,
                  unsigned char* out)
{
    if (offset < 0 || bytes < 0 || stream.seek64(offset, 0) != offset)
        return false;
    while (bytes > 0) {
        // The stream counts in int, so large reads go in pieces of at most 1 GiB. A read may also
        // deliver less than asked, and the loop then goes on from there.
        const int chunk = bytes > (1 << 30) ? (1 << 30) : int(bytes);
        int got = 0;
        stream.read(chunk, out, got);
        if (got <= 0)
            return false;
        out += got;
        bytes -= got;
    }
    return true;
}

// Defaulted here and not inline, because destroying the image and text a row owns needs their
// complete types.
NITFSegmentInfo::NITFSegmentInfo(NITFSegmentInfo&&) noexcept = default;
NITFSegmentInfo& NITFSegmentInfo::operator=(NITFSegmentInfo&&) noexcept = default;
NITFSegmentInfo::~NITFSegmentInfo() = default;

// `valid` turns true only after parse has run to its end. A failed parse can leave fields and
// segments partly filled, so test `valid` before using them.
NITFFileHeader::NITFFileHeader(Imgo::SeekableDataStreamInterface& stream)
{
    if (parse(stream))
        valid = true;
}

NITFFileHeader::~NITFFileHeader()
{
    destroyList(fields);
}

namespace {

struct FieldAt {
    const char* name;
    int at200;  // -1: not in 2.00; offsets from 286 on move by the FSDEVT shift
    int at210;  // -1: not in 2.10
    int width;
};

// Widths are those of 2.10; width200 replaces the ones that differ. In 2.00, for example,
// NITF_FSCODE takes 40 bytes from 120, which is why NITF_FSCTLH follows at 160, while in 2.10 its
// 11 bytes from 122 lead to 133.
constexpr FieldAt kFileFields[] = {
    {"NITF_FHDR", 0, 0, 9},        {"NITF_CLEVEL", 9, 9, 2},       {"NITF_STYPE", 11, 11, 4},
    {"NITF_OSTAID", 15, 15, 10},   {"NITF_FDT", 25, 25, 14},       {"NITF_FTITLE", 39, 39, 80},
    {"NITF_FSCLAS", 119, 119, 1},  {"NITF_FSCLSY", -1, 120, 2},    {"NITF_FSCODE", 120, 122, 11},
    {"NITF_FSCTLH", 160, 133, 2},  {"NITF_FSREL", 200, 135, 20},   {"NITF_FSDCTP", -1, 155, 2},
    {"NITF_FSDCDT", -1, 157, 8},   {"NITF_FSDCXM", -1, 165, 4},    {"NITF_FSDG", -1, 169, 1},
    {"NITF_FSDGDT", -1, 170, 8},   {"NITF_FSCLTX", -1, 178, 43},   {"NITF_FSCATP", -1, 221, 1},
    {"NITF_FSCAUT", 240, 222, 40}, {"NITF_FSCRSN", -1, 262, 1},    {"NITF_FSSRDT", -1, 263, 8},
    {"NITF_FSCTLN", 260, 271, 15}, {"NITF_FSDWNG", 280, -1, 6},    {"NITF_FSCOP", 286, 286, 5},
    {"NITF_FSCPYS", 291, 291, 5},  {"NITF_ENCRYP", 296, 296, 1},   {"NITF_ONAME", 297, 300, 24},
    {"NITF_OPHONE", 324, 324, 18},
};

// Widths that differ between the versions (2.00 value; the table holds 2.10's).
int width200(const char* name, int width)
{
    if (std::strcmp(name, "NITF_FSCODE") == 0 || std::strcmp(name, "NITF_FSCTLH") == 0 ||
        std::strcmp(name, "NITF_FSREL") == 0)
        return 40;
    if (std::strcmp(name, "NITF_FSCAUT") == 0 || std::strcmp(name, "NITF_FSCTLN") == 0)
        return 20;
    if (std::strcmp(name, "NITF_ONAME") == 0)
        return 27;
    return width;
}

}  // namespace

bool NITFFileHeader::parse(Imgo::SeekableDataStreamInterface& stream)
{
    unsigned char prefix[9];
    if (!readAtOffset(stream, 0, 9, prefix) || strncasecmp(reinterpret_cast<const char*>(prefix), "NITF02", 6) != 0)
        return false;
    // Another NITF02 version is not refused here: it gets no named fields, and only its image
    // segments are collected.
    const bool v200 = std::memcmp(prefix, "NITF02.00", 9) == 0;
    const bool v210 = std::memcmp(prefix, "NITF02.10", 9) == 0;
    int shift = 0;
    if (v200) {
        unsigned char downgrade[6];
        if (!readAtOffset(stream, 280, 6, downgrade))
            return false;
        // This downgrade value means that a 40-byte field is inserted at 286, so all later offsets
        // move by 40: the header length is then read at 394 instead of 354, and the image count at
        // 400 instead of 360.
        if (std::memcmp(downgrade, "999998", 6) == 0)
            shift = 40;
    }
    unsigned char hlText[6];
    if (!readAtOffset(stream, 354 + shift, 6, hlText))
        return false;
    const std::int64_t hl = Reader{hlText, 6}.number(0, 6);
    // The header length is text from the file, so it is held against the file size before the
    // buffer is sized by it.
    fileSize = stream.seek64(0, 1);
    if (hl < 354 + shift || fileSize < 0 || hl > fileSize)
        return false;
    // userTres and extendedTres will point into this buffer, so it must not be resized once
    // parsing is done.
    buffer.resize(std::size_t(hl));
    if (!readAtOffset(stream, 0, hl, buffer.data()))
        return false;
    std::memcpy(version, buffer.data(), 9);
    version[9] = '\0';
    const unsigned char* b = buffer.data();
    const std::size_t size = buffer.size();

    if (v200 || v210) {
        for (const FieldAt& f : kFileFields) {
            int at = v200 ? f.at200 : f.at210;
            if (at < 0)
                continue;
            int width = v200 ? width200(f.name, f.width) : f.width;
            if (v200 && at >= 286)
                at += shift;
            if (!extractField(fields, b, size, std::size_t(at), std::size_t(width), f.name))
                return false;
        }
        if (v200 && shift != 0 && !extractField(fields, b, size, 286, 40, "NITF_FSDEVT"))
            return false;
        if (v210) {
            if (size < 300)
                return false;
            char text[16];
            // The three bytes become decimal text padded to width three: 0, 128 and 255 give "
            // 0,128,255".
            std::snprintf(text, sizeof text, "%3d,%3d,%3d", b[297], b[298], b[299]);
            fields = setNameValue(fields, "NITF_FBKGC", text);
        }
    }

    // `offset` walks the header text while `running` walks the file, starting right behind the
    // header. Both pass through each collectSegmentInfo call, so the calls must follow the order
    // of the groups in the header; a skipped or swapped group would misplace everything after it.
    std::size_t offset = std::size_t(360 + shift);
    std::uint64_t running = std::uint64_t(hl);
    if (!collectSegmentInfo(offset, NITFSegmentInfo::Image, 6, 10, running))
        return false;
    if (v210) {
        if (!collectSegmentInfo(offset, NITFSegmentInfo::Graphic, 4, 6, running))
            return false;
        offset += 3;  // NUMX
    } else if (v200) {
        if (!collectSegmentInfo(offset, NITFSegmentInfo::Symbol, 4, 6, running) ||
            !collectSegmentInfo(offset, NITFSegmentInfo::Label, 4, 3, running))
            return false;
    }
    if (v200 || v210) {
        if (!collectSegmentInfo(offset, NITFSegmentInfo::Text, 4, 5, running) ||
            !collectSegmentInfo(offset, NITFSegmentInfo::DataExtension, 4, 9, running) ||
            !collectSegmentInfo(offset, NITFSegmentInfo::ReservedExtension, 4, 7, running))
            return false;
    }

    Reader r{b, size};
    const std::int64_t udhdl = r.number(offset, 5);
    if (!r.ok)
        return false;
    offset += 5;
    if (udhdl != 0) {
        // The length counts the 3-digit overflow field as well: 103 means three digits and 100
        // bytes of records. A nonzero length below 3 is therefore malformed, while 0 means neither
        // part is present.
        if (udhdl < 3 || !r.fits(offset, std::size_t(udhdl)))
            return false;
        userOverflow = int(r.number(offset, 3));
        userTres = b + offset + 3;
        userTreLength = udhdl - 3;
        offset += std::size_t(udhdl);
    }
    const std::int64_t xhdl = r.number(offset, 5);
    if (!r.ok)
        return false;
    offset += 5;
    if (xhdl != 0) {
        if (v210) {
            if (xhdl < 3 || !r.fits(offset, std::size_t(xhdl)))
                return false;
            extendedOverflow = int(r.number(offset, 3));
            extendedTres = b + offset + 3;
            extendedTreLength = xhdl - 3;
        } else {
            // Outside 2.10 no overflow field is split off, and the whole length is taken as
            // records.
            if (xhdl < 0 || !r.fits(offset, std::size_t(xhdl)))
                return false;
            extendedTres = b + offset;
            extendedTreLength = xhdl;
        }
    }
    // Both loaders may fail without making the header invalid. The order matters, since the VQ
    // tables are found through the locations loaded first.
    loadLocationTable(stream);
    loadVQTables(stream);
    return true;
}

// Reads a 3-digit count and its rows, and gives each segment its place by adding up lengths. With
// `running` at 400, a header of 439 and data of 1000 bytes, the header starts at 400, the data at
// 839 and the next segment at 1839. These places are not compared with the file size here, so a
// later read can still fail.
bool NITFFileHeader::collectSegmentInfo(std::size_t& offset, std::uint32_t kind, int headerDigits, int dataDigits,
                                        std::uint64_t& running)
{
    Reader r{buffer.data(), buffer.size()};
    const std::int64_t count = r.number(offset, 3);
    if (!r.ok || count < 0)
        return false;
    offset += 3;
    const std::size_t rowBytes = std::size_t(headerDigits + dataDigits);
    if (count == 0)
        return true;
    // Checks all rows at once, so the reads in the loop cannot pass the end. Two image rows take 2
    // * (6 + 10) = 32 bytes.
    if (!r.fits(offset, std::size_t(count) * rowBytes))
        return false;
    for (std::int64_t i = 0; i < count; ++i) {
        NITFSegmentInfo row;
        row.kind = kind;
        row.headerStart = running;
        row.headerLength = r.number(offset, std::size_t(headerDigits));
        row.dataLength = r.number(offset + std::size_t(headerDigits), std::size_t(dataDigits));
        if (row.headerLength < 0 || row.dataLength < 0)
            return false;
        row.dataStart = row.headerStart + std::uint64_t(row.headerLength);
        running = row.dataStart + std::uint64_t(row.dataLength);
        segments.push_back(std::move(row));
        offset += rowBytes;
    }
    return true;
}

// Fills `locations` from the table that the RPFHDR record points to. Unlike the header's text
// digits, these numbers are big-endian binary. Each early return comes before the first push, so
// the list is either complete or empty.
void NITFFileHeader::loadLocationTable(Imgo::SeekableDataStreamInterface& stream)
{
    std::int64_t length = 0;
    const unsigned char* rpf = findTRE(userTres, userTreLength, "RPFHDR", length);
    // The section offset is the four bytes at 44 to 47, hence at least 48.
    if (rpf == nullptr || length < 48)
        return;
    const std::uint32_t section = NitfFields::bigEndian32(rpf + 44);
    if (section == 0)
        return;
    unsigned char countBytes[2];
    if (!readAtOffset(stream, std::int64_t(section) + 6, 2, countBytes))
        return;
    const std::int64_t count = NitfFields::bigEndian16(countBytes);
    const std::int64_t first = std::int64_t(section) + 14;
    // Keeps the allocation within what the file can hold: a section at 1000 with 5 records needs
    // 1014 + 50 = 1064 bytes of file.
    if (count == 0 || first + count * 10 > fileSize)
        return;
    std::vector<unsigned char> records(std::size_t(count * 10));
    if (!readAtOffset(stream, first, count * 10, records.data()))
        return;
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char* p = records.data() + i * 10;
        NITFLocation location;
        location.id = NitfFields::bigEndian16(p);
        location.length = NitfFields::bigEndian32(p + 2);
        location.offset = NitfFields::bigEndian32(p + 6);
        locations.push_back(location);
    }
}

// Gives the first record with that id, as a pointer into `locations` that lasts only while the
// vector is unchanged.
const NITFLocation* NITFFileHeader::findLocation(std::uint32_t id) const
{
    for (const NITFLocation& location : locations)
        if (location.id == id)
            return &location;
    return nullptr;
}

bool NITFFileHeader::loadVQTables(Imgo::SeekableDataStreamInterface& stream)
{
    // The file is tried once; later calls just report the outcome. Testing the first table is
    // enough, because the four are stored together or not at all.
    if (vqTried_)
        return !vqTables[0].empty();
    vqTried_ = true;
    const NITFLocation* lookup = findLocation(132);
    if (lookup == nullptr || lookup->offset == 0)
        return false;
    std::vector<std::uint32_t> tables[4];
    for (int i = 0; i < 4; ++i) {
        unsigned char at[4];
        if (!readAtOffset(stream, std::int64_t(lookup->offset) + 16 + 14 * i, 4, at))
            return false;
        // Table offsets count from the start of the lookup section, not of the file. A table is
        // 4096 words of 4 bytes, or 16384 bytes.
        const std::int64_t where = std::int64_t(lookup->offset) + NitfFields::bigEndian32(at);
        if (where + 16384 > fileSize)
            return false;
        tables[i].resize(4096);
        // The bytes are stored as they lie in the file, without swapping, so the numeric value of
        // a word depends on the machine's byte order.
        if (!readAtOffset(stream, where, 16384, reinterpret_cast<unsigned char*>(tables[i].data())))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        vqTables[i] = std::move(tables[i]);
    return true;
}

NITFText::NITFText(const NITFFileHeader& header, Imgo::SeekableDataStreamInterface& stream, int index)
    : segmentIndex(index)
{
    if (index < 0 || std::size_t(index) >= header.segments.size())
        return;
    const NITFSegmentInfo& row = header.segments[std::size_t(index)];
    if (row.kind != NITFSegmentInfo::Text)
        return;
    // Bounds the allocation below by the file size.
    if (row.headerLength > header.fileSize)
        return;
    buffer.resize(std::size_t(row.headerLength));
    if (!readAtOffset(stream, std::int64_t(row.headerStart), row.headerLength, buffer.data()))
        return;
    Reader r{buffer.data(), buffer.size()};
    const bool v210 = std::strcmp(header.version, "NITF02.10") == 0;
    const bool v200 = std::strcmp(header.version, "NITF02.00") == 0;
    textId = r.trimmed(2, v210 ? 7 : 10);
    title = r.trimmed(26, 80);
    std::size_t formatAt = 274;
    // As in the file header, this value means 40 inserted bytes, which move the format field from
    // 274 to 314.
    if (v200 && r.raw(267, 6) == "999998")
        formatAt = 314;
    const std::string fmt = r.raw(formatAt, 3);
    // `ok` stays false once any read has failed, so this one test covers all the fields above.
    if (!r.ok)
        return;
    const char* kFormats[] = {"MTF", "UT1", "U8S", "JTC", "OTH"};
    // Formats are numbered from 1 in list order, MTF being 1 and OTH 5. An unlisted code leaves
    // `format` at its initial value and the text still valid.
    for (int i = 0; i < 5; ++i)
        if (fmt == kFormats[i])
            format = i + 1;
    dataStart = row.dataStart;
    dataLength = row.dataLength;
    valid = true;
}

NITFText::~NITFText() = default;

// Does not let a stream or memory error out: the handlers drop the header and the frame lists,
// which leaves a data set without frames. After a failed open header_ is null, which is why the
// methods below test it.
NITFDataSet::NITFDataSet(const Imgo::FileSpecifier& file)
{
    try {
        file_ = file;
        io_ = std::make_unique<FormatStreamIo>();
        io_->openFile(file_, false);
        if (!io_->open(1))
            return;
        stream_ = io_.get();
        open();
    } catch (Imgo::IMGOException* e) {
        // The exception is caught by pointer, and the handler deletes it.
        delete e;
        header_.reset();
        frameSegments_.clear();
        frameBands_.clear();
    } catch (const std::bad_alloc&) {
        header_.reset();
        frameSegments_.clear();
        frameBands_.clear();
    }
}

NITFDataSet::~NITFDataSet()
{
    header_.reset();
    if (io_ != nullptr)
        io_->close();
}

// Null for a frame out of range. The lock covers only finding or making the memo, not its
// contents, for which the memo has its own once_flags.
NITFExtensionMemo* NITFDataSet::extensionMemo(int frame) const
{
    if (frame < 0 || frame >= numFrames())
        return nullptr;
    const std::lock_guard<std::mutex> lock(memoLock_);
    if (memos_.empty())
        memos_.resize(std::size_t(numFrames()));
    std::unique_ptr<NITFExtensionMemo>& memo = memos_[std::size_t(frame)];
    if (memo == nullptr)
        memo = std::make_unique<NITFExtensionMemo>();
    return memo.get();
}

bool NITFDataSet::firstNotice(Notice notice) const
{
    std::atomic<bool>& told = notice == Notice::EmptyRpc ? emptyRpcTold_ : dewarpedChipTold_;
    // The exchange tests and sets in one step, so when several threads ask at once only one is
    // told true.
    return !told.exchange(true);
}

void NITFDataSet::open()
{
    auto header = std::make_unique<NITFFileHeader>(*stream_);
    if (!header->valid) {
        header_ = std::move(header);
        return;
    }
    // Set before the loop, because openJ2K looks up the segment row through header_.
    header_ = std::move(header);
    std::vector<NITFSegmentInfo>& rows = header_->segments;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != NITFSegmentInfo::Image)
            continue;
        auto image = std::make_unique<NITFImageHeader>(*header_, *stream_, int(i));
        if (!image->valid || !image->isSupported())
            continue;
        // A trial opening: the view is dropped at once, and an image that cannot be opened gets no
        // frames.
        if (image->isJ2K() && openJ2K(*image) == nullptr)
            continue;
        // A composite image is one frame with band -1; any other gives one frame per band. A
        // composite segment 0 followed by a three-band segment 1 gives segments 0, 1, 1, 1 and
        // bands -1, 0, 1, 2. The two lists must grow together, since a frame number indexes both.
        if (image->isComposite()) {
            frameSegments_.push_back(std::int32_t(i));
            frameBands_.push_back(-1);
        } else {
            for (int b = 0; b < image->bandCount; ++b) {
                frameSegments_.push_back(std::int32_t(i));
                frameBands_.push_back(b);
            }
        }
        rows[i].image = std::move(image);
    }
    // Without a frame the text segments are not read, so their rows keep a null `text`.
    if (frameSegments_.empty())
        return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != NITFSegmentInfo::Text || rows[i].text != nullptr)
            continue;
        auto text = std::make_unique<NITFText>(*header_, *stream_, int(i));
        if (text->valid)
            rows[i].text = std::move(text);
    }
}

const NITFImageHeader* NITFDataSet::imageHeaderOfFrame(int frame) const
{
    if (frame < 0 || frame >= numFrames())
        return nullptr;
    // header_ needs no test here, since the frame lists are filled only after it is set.
    const NITFSegmentInfo& row = header_->segments[std::size_t(frameSegments_[std::size_t(frame)])];
    return row.kind == NITFSegmentInfo::Image ? row.image.get() : nullptr;
}

int NITFDataSet::bandOfFrame(int frame) const
{
    if (frame < 0 || frame >= numFrames())
        return -2;
    return frameBands_[std::size_t(frame)];
}

int NITFDataSet::segmentOfFrame(int frame) const
{
    if (frame < 0 || frame >= numFrames())
        return -1;
    return frameSegments_[std::size_t(frame)];
}

int NITFDataSet::firstFrameOfSegment(int segment) const
{
    for (std::size_t i = 0; i < frameSegments_.size(); ++i)
        if (frameSegments_[i] == segment)
            return int(i);
    // A segment without frames also gives 0, so the result alone does not show that the segment
    // has one.
    return 0;
}

// Counts table rows, including images that gave no frame and texts that could not be read, so the
// count for texts can exceed what listTextSegments returns.
int NITFDataSet::countSegments(std::uint32_t kind) const
{
    if (header_ == nullptr)
        return 0;
    int n = 0;
    for (const NITFSegmentInfo& row : header_->segments)
        if (row.kind == kind)
            ++n;
    return n;
}

const NITFText* NITFDataSet::textOfSegment(int segment) const
{
    if (header_ == nullptr || segment < 0 || std::size_t(segment) >= header_->segments.size())
        return nullptr;
    const NITFSegmentInfo& row = header_->segments[std::size_t(segment)];
    return row.kind == NITFSegmentInfo::Text ? row.text.get() : nullptr;
}

// Writes at most `max` pointers, which stay owned by the data set. A result equal to `max` may
// mean that more texts exist.
int NITFDataSet::listTextSegments(const NITFText** out, int max) const
{
    int n = 0;
    if (header_ == nullptr)
        return 0;
    for (const NITFSegmentInfo& row : header_->segments)
        if (row.kind == NITFSegmentInfo::Text && row.text != nullptr && n < max)
            out[n++] = row.text.get();
    return n;
}

// Returns 0 on success and 2 on failure. `out` must have room for text.dataLength bytes.
int NITFDataSet::readTextData(const NITFText& text, unsigned char* out) const
{
    if (stream_ == nullptr)
        return 2;
    return readAtOffset(*stream_, std::int64_t(text.dataStart), text.dataLength, out) ? 0 : 2;
}

// Takes the image header and not a frame number because open() calls it before the image is stored
// in its row. Each call opens a new view on the file, owned by the caller; null means that it
// could not be opened or is not JPEG 2000.
std::unique_ptr<NITFJ2K> NITFDataSet::openJ2K(const NITFImageHeader& image) const
{
    // openSegment takes a 32-bit offset, so a first block beyond 0xFFFFFFFF is refused instead of
    // being cut to a wrong place.
    if (!image.valid || !image.isJ2K() || image.blockOffsets.empty() ||
        image.blockOffsets[0] == NITFImageHeader::kMissing || image.blockOffsets[0] > 0xFFFFFFFFu)
        return nullptr;
    const NITFSegmentInfo& row = header_->segments[std::size_t(image.segmentIndex)];
    try {
        auto view = std::make_unique<NITFJ2K>();
        CNCSError status;
        view->openSegment(status, file_, std::uint32_t(image.blockOffsets[0]), row.dataLength, false);
        if (status.ok() && view->GetFileType() == EcwKit::FileType::Jpeg2000)
            return view;
        view->close(true);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

std::unique_ptr<NITFJ2K> NITFDataSet::openJ2KForFrame(int frame) const
{
    const NITFImageHeader* image = imageHeaderOfFrame(frame);
    return image == nullptr ? nullptr : openJ2K(*image);
}
