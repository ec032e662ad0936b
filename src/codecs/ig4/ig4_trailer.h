// The 344-byte directory block that ends IG4 and RLC files, the fixed-size records it
// points to and the raster-edit records, read into plain structures both codecs share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/data_stream.h"
#include "runtime/string_buffer.h"

namespace ig4 {

inline constexpr int kTrailerBytes = 344;
inline constexpr int kMaxEntries = 20;
inline constexpr int kImageInfoBytes = 208;
inline constexpr int kImageReferenceBytes = 200;
inline constexpr int kStripTableBytes = 1032;
inline constexpr int kMaxStrips = 256;
inline constexpr int kEditRecordBytes = 168;
inline constexpr int kMaxReferenceName = 144;

// The kind word of the first entry.
enum Kind : int { RlcKind = 2, Ig4Kind = 5 };

enum EntryType : int { EndOfData = 1, ImageInfo = 2, StripTable = 3, ImageReference = 4, RasterEdits = 5 };

struct Entry {
    int type = 0;
    int recordCount = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // also the end of the coded data of a type-1 entry
};

struct Trailer {
    long long fileSize = 0;
    int entryCount = 0;
    std::array<Entry, kMaxEntries> entries{};
};

// Reads the last 344 bytes. True for a trailer of that kind: zero bytes, the signature,
// the kind word and an entry count of 0 to 20 (a larger count would place entries past
// the block, so such a trailer is refused).
bool readTrailer(Imgo::SeekableDataStreamInterface& stream, int kind, Trailer& trailer);

// The file size by seeking to the end, or -1.
long long fileSize(Imgo::SeekableDataStreamInterface& stream);

// Exactly `bytes` bytes at `offset`; false on a failed seek or a short read.
bool readAt(Imgo::SeekableDataStreamInterface& stream, long long offset, int bytes, unsigned char* buffer);

// Where an image lies: the fields at 8 to 55 of the information record, or 0 to 47 of
// the reference record.
struct Placement {
    double x = 0;
    double y = 0;
    double scale = 0;
    double density = 0;
    double degrees = 0;
    int quarterTurns = 0;
    int foreground = 0;
};

struct ImageInfoRecord {
    int rows = 0;
    int columns = 0;
    Placement placement;
};

struct ImageReferenceRecord {
    Placement placement;
    std::string name;  // at most 144 bytes, ended by the first zero byte
};

struct StripTableRecord {
    int stripCount = 0;
    int rowsPerStrip = 0;
    std::array<std::uint32_t, kMaxStrips> offsets{};
};

bool readImageInfo(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset, ImageInfoRecord& record);
bool readImageReference(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset,
                        ImageReferenceRecord& record);
// The strip count is not judged here: the IG4 frame validates the table as a whole.
bool readStripTable(Imgo::SeekableDataStreamInterface& stream, std::uint32_t offset, StripTableRecord& record);

// One accepted raster-edit record, shape and operation checked.
struct EditRecord {
    int shape = 0;      // 0 rectangle, 1 polygon, 2 circle, 3 donut, 4 arc
    int operation = 0;  // 0 for operation byte 0, 1 for byte 4
    int pointCount = 0;
    std::array<double, 20> values{};  // the record's f64 from offset 8 on
};

// The records of a type-5 entry that the codecs keep (operation byte 0 or 4, shape 0 to
// 4, polygons of 1 to 10 points). False when the block cannot be read whole: it lies
// past the end of the file or the read is short. The record count is bounded by the
// records the block can hold.
bool readEditRecords(Imgo::SeekableDataStreamInterface& stream, const Entry& entry, long long fileSize,
                     std::vector<EditRecord>& records);

// The name comparison of the IG4 and RLC properties: by their text, whatever the
// character type of each (sameText).
bool sameName(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b);

// A frame reference that may be looked up beside the file: a bare name without
// separators, not empty, not "." or "..". Anything else would let a file name
// another directory or an absolute path.
bool isBareFileName(const std::string& name);

}  // namespace ig4
