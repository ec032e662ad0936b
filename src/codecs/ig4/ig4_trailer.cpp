// Reading the IG4/RLC trailer and its records: little-endian fields at fixed offsets,
// every offset and count checked against the file before anything is allocated.
#include "codecs/ig4/ig4_trailer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/format_string.h"

namespace ig4 {

namespace {

constexpr unsigned char kSignature[8] = {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};

int i16At(const unsigned char* p)
{
    // The narrowing to a signed type makes bytes FF FF read as -1 and not 65535, so counts read
    // this way can be negative and need a lower bound as well.
    return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
}

std::uint32_t u32At(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

double f64At(const unsigned char* p)
{
    // Assembled from the highest byte down, so the result does not depend on the host's byte
    // order. NaN and infinity pass through unchecked.
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Placement placementAt(const unsigned char* p)
{
    Placement placement;
    placement.x = f64At(p);
    placement.y = f64At(p + 8);
    placement.scale = f64At(p + 16);
    placement.density = f64At(p + 24);
    placement.degrees = f64At(p + 32);
    placement.quarterTurns = i16At(p + 44);
    placement.foreground = i16At(p + 48);
    return placement;
}

}  // namespace

long long fileSize(Imgo::SeekableDataStreamInterface& stream)
{
    // This moves the stream position to the end; readAt does not mind, as it seeks from the start
    // each time.
    return stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
}

bool readAt(Imgo::SeekableDataStreamInterface& stream, long long offset, int bytes, unsigned char* buffer)
{
    if (offset < 0 || stream.seek64(offset, Imgo::SeekableDataStreamInterface::FromStart) != offset)
        return false;
    int done = 0;
    // A stream may deliver fewer bytes than asked for, so reading goes on until all have arrived.
    // On failure the buffer may be partly filled.
    while (done < bytes) {
        int got = 0;
        stream.read(bytes - done, buffer + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool readTrailer(Imgo::SeekableDataStreamInterface& stream, int kind, Trailer& trailer)
{
    // Cleared first and filled only after the last check, so a refused trailer is left with no
    // entries and size 0.
    trailer = Trailer{};
    const long long size = fileSize(stream);
    if (size <= kTrailerBytes)
        return false;
    unsigned char block[kTrailerBytes];
    if (!readAt(stream, size - kTrailerBytes, kTrailerBytes, block))
        return false;
    for (int i = 0; i < 8; ++i)
        if (block[i] != 0)
            return false;
    // The kind word at 26 lies inside the first entry, which starts at 24, so it is tested even
    // when the entry count is 0.
    if (std::memcmp(block + 8, kSignature, 8) != 0 || i16At(block + 26) != kind)
        return false;
    const int count = i16At(block + 22);
    if (count < 0 || count > kMaxEntries)
        return false;
    trailer.fileSize = size;
    trailer.entryCount = count;
    for (int n = 0; n < count; ++n) {
        // Entry 0 starts at 24 and entry 3 at 72. The twentieth ends at 24 + 16 * 20 = 344,
        // exactly the end of the block.
        const unsigned char* e = block + 24 + 16 * n;
        Entry& entry = trailer.entries[std::size_t(n)];
        entry.type = i16At(e);
        entry.recordCount = i16At(e + 6);
        entry.offset = u32At(e + 8);
        entry.length = u32At(e + 12);
    }
    return true;
}

bool readImageInfo(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset, ImageInfoRecord& record)
{
    unsigned char r[kImageInfoBytes];
    if (!readAt(stream, offset, kImageInfoBytes, r))
        return false;
    record.rows = i16At(r + 4);
    record.columns = i16At(r + 6);
    record.placement = placementAt(r + 8);
    return true;
}

bool readImageReference(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset,
                        ImageReferenceRecord& record)
{
    unsigned char r[kImageReferenceBytes];
    if (!readAt(stream, offset, kImageReferenceBytes, r))
        return false;
    record.placement = placementAt(r);
    const char* name = reinterpret_cast<const char*>(r + 56);
    std::size_t length = 0;
    // The name field runs from 56 to the record's end at 200. A name that fills all 144 bytes has
    // no zero byte, hence the length limit.
    while (length < std::size_t(kMaxReferenceName) && name[length] != 0)
        ++length;
    record.name.assign(name, length);
    return true;
}

bool readStripTable(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset, StripTableRecord& record)
{
    unsigned char r[kStripTableBytes];
    if (!readAt(stream, offset, kStripTableBytes, r))
        return false;
    record.stripCount = i16At(r);
    record.rowsPerStrip = i16At(r + 2);
    // All 256 slots are filled whatever the strip count says, ending at 8 + 4 * 256 = 1032; the
    // caller takes as many as it has validated.
    for (int i = 0; i < kMaxStrips; ++i)
        record.offsets[std::size_t(i)] = u32At(r + 8 + 4 * i);
    return true;
}

bool readEditRecords(Imgo::SeekableDataStreamInterface& stream, const Entry& entry, long long fileSize,
                     std::vector<EditRecord>& records)
{
    records.clear();
    // The sum is formed in 64 bits because 32 would wrap: offset 0xFFFFFF00 plus length 0x200
    // would come out as 0x100 and seem to fit.
    if (fileSize < 0 || entry.length > std::uint64_t(fileSize) ||
        std::uint64_t(entry.offset) + entry.length > std::uint64_t(fileSize))
        return false;
    std::vector<unsigned char> block;
    try {
        block.resize(entry.length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!block.empty() && !readAt(stream, entry.offset, int(block.size()), block.data()))
        return false;
    const std::size_t held = block.size() / kEditRecordBytes;
    // The smaller count wins: a block of 400 bytes holds 2 whole records, so a stated 5 becomes 2
    // and the 64 bytes left over are ignored. A negative count gives none.
    const std::size_t count = entry.recordCount < 0 ? 0 : std::min<std::size_t>(std::size_t(entry.recordCount), held);
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned char* r = block.data() + k * kEditRecordBytes;
        const int shape = r[0];
        const int op = r[1];
        // A record of another kind is passed over without failing the block, so the result can
        // hold fewer records than the entry states.
        if ((op != 0 && op != 4) || shape > 4)
            continue;
        EditRecord record;
        record.shape = shape;
        record.operation = op == 4 ? 1 : 0;
        if (shape == 1) {
            record.pointCount = i16At(r + 2);
            // Ten points of two coordinates fill the 20 values exactly. For other shapes
            // pointCount stays 0.
            if (record.pointCount < 1 || record.pointCount > 10)
                continue;
        }
        // All 20 values are read for any shape; the last ends at 8 + 8 * 20 = 168, the record's
        // size.
        for (std::size_t v = 0; v < record.values.size(); ++v)
            record.values[v] = f64At(r + 8 + 8 * v);
        records.push_back(record);
    }
    return true;
}

// Names a caller gives are compared with the resource texts by what they read, whatever
// the encoding of either.
bool sameName(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b) { return sameText(a, b); }

bool isBareFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Both separators are refused on any platform, so "a/b" and "a\b" fail while "a..b" passes.
    return name.find_first_of("/\\") == std::string::npos;
}

}  // namespace ig4
