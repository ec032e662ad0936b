// The header walk: attribute by attribute, with every size checked against the file.
#include "codecs/exr/exr_header_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/checked_sizes.h"

namespace exr {
namespace {

// Walks an OpenEXR header before the library sees it, and refuses one whose declared sizes the
// file could not back. Reader supplies the bytes and keeps its position within the file's length;
// headerFitsFile loops over parts and, inside them, over attributes, collecting in a Part the few
// values that decide chunk count and chunk size. Those are then weighed against the file size and
// the caller's bufferCap. Each value must be read or skipped to its exact end, since the next
// attribute name starts there. A refusal is a plain false, without a reason.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// position_ never exceeds size_, as it moves only after a checked read or skip has succeeded.
// After a false the file's own position may differ from position_, so the walk must stop there.
class Reader {
public:
    Reader(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    bool bytes(void* out, std::size_t count)
    {
        if (position_ + count > size_ || std::fread(out, 1, count, file_) != count)
            return false;
        position_ += count;
        return true;
    }
    bool int32(std::int32_t& value)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        // Built from the lowest byte up, whatever the host's byte order. Widening to unsigned
        // first keeps the shift by 24 out of the sign bit. FF FF FF FF gives -1, which
        // headerFitsFile refuses as a size.
        value = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                             std::uint32_t(b[3]) << 24);
        return true;
    }
    // A zero-ended text of at most limit characters.
    bool text(std::string& out, std::size_t limit)
    {
        out.clear();
        while (true) {
            char c = 0;
            if (!bytes(&c, 1))
                return false;
            if (c == '\0')
                return true;
            // Tested after the zero, so a text of exactly limit characters passes: with limit 31,
            // the 32nd byte may be the zero but nothing else.
            if (out.size() >= limit)
                return false;
            out.push_back(c);
        }
    }
    bool skip(std::uint64_t count)
    {
        // Compares with what is left, so no sum can wrap; this relies on position_ staying within
        // size_. The test is needed because fseek can succeed beyond the end of a file.
        if (count > size_ - position_ || std::fseek(file_, long(count), SEEK_CUR) != 0)
            return false;
        position_ += count;
        return true;
    }
    std::uint64_t size() const { return size_; }

private:
    std::FILE* file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

// Starts at the highest byte: 10 27 00 00 becomes 0x2710, or 10000. There is no bounds check, so
// the caller must know that four bytes exist from at onwards.
std::int32_t int32At(const std::vector<unsigned char>& v, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | v[at + std::size_t(i)];
    return std::int32_t(value);
}

// Decoded lines per chunk of each compression (unknown ones are refused).
int linesPerChunk(int compression)
{
    switch (compression) {
    case 0: case 1: case 2: return 1;     // none, RLE, ZIPS
    case 3: case 5: return 16;            // ZIP, PXR24
    case 4: case 6: case 7: case 8: return 32;  // PIZ, B44, B44A, DWAA
    case 9: return 256;                   // DWAB
    // 0 is the refusal, and headerFitsFile must test for it before it divides by the line count.
    default: return 0;
    }
}

// The library reads these types by their own length, whatever size the file gives: a
// different size would leave it reading the rest of the header out of step with ours.
int fixedSize(const std::string& type)
{
    static const struct {
        const char* name;
        int size;
    } kTypes[] = {
        {"box2i", 16},  {"box2f", 16},   {"chromaticities", 32}, {"compression", 1}, {"double", 8},
        {"envmap", 1},  {"float", 4},    {"int", 4},             {"keycode", 28},    {"lineOrder", 1},
        {"m33f", 36},   {"m33d", 72},    {"m44f", 64},           {"m44d", 128},      {"rational", 8},
        {"tiledesc", 9}, {"timecode", 8}, {"v2i", 8},            {"v2f", 8},         {"v2d", 16},
        {"v3i", 12},    {"v3f", 12},     {"v3d", 24},            {"deepImageState", 1},
    };
    for (const auto& t : kTypes)
        if (type == t.name)
            return t.size;
    // A type outside the table has no length to hold the file to, so the caller takes the stated
    // size as it is.
    return -1;
}

// What one part's header declares. Maximum -1 under minimum 0 gives an empty window until a
// dataWindow is read, and a part without a compression attribute counts as uncompressed. With
// 64-bit fields, max - min + 1 can reach 4294967296 without overflow.
struct Part {
    bool window = false, channels = false, tiled = false;
    std::int64_t minX = 0, minY = 0, maxX = -1, maxY = -1;
    std::int64_t pixelBytes = 0;
    int compression = 0;
    std::int64_t tileX = 0, tileY = 0;
};

// Each entry is a zero-ended name and 16 bytes, with the type at 0 and the samplings at 8 and 12.
// A single channel R takes 2 + 16 bytes, so at becomes 18, the terminator lies there, and the
// value must be 19 bytes long. An empty value fails, since 0 + 1 is not 0.
bool readChannels(const std::vector<unsigned char>& v, Part& part)
{
    std::size_t at = 0;
    while (at < v.size() && v[at] != 0) {
        const void* end = std::memchr(v.data() + at, 0, v.size() - at);
        if (end == nullptr)
            return false;
        at = std::size_t(static_cast<const unsigned char*>(end) - v.data()) + 1;
        if (at + 16 > v.size())
            return false;
        const std::int32_t type = int32At(v, at);
        const std::int32_t xSampling = int32At(v, at + 8), ySampling = int32At(v, at + 12);
        if (type < 0 || type > 2 || xSampling < 1 || ySampling < 1)
            return false;
        // Type 1 is a 16-bit half; 0 and 2 are a 32-bit integer and a float. Three half channels
        // make 6. Sampling is not divided out, so a subsampled channel counts in full.
        part.pixelBytes += type == 1 ? 2 : 4;
        at += 16;
    }
    // The library reads the list up to its terminator, which must be the value's last byte.
    part.channels = true;
    return at + 1 == v.size();
}

}  // namespace

bool headerFitsFile(const std::string& path, std::uint64_t bufferCap)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file.get());
    if (end < 8 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    Reader in(file.get(), std::uint64_t(end));
    unsigned char start[8];
    if (!in.bytes(start, 8) || start[0] != 0x76 || start[1] != 0x2F || start[2] != 0x31 || start[3] != 0x01)
        return false;
    // Both flags sit in the second byte of the version field, after the four signature bytes. Long
    // names raise the limit for attribute names and type names alike.
    const bool longNames = (start[5] & 0x04) != 0;
    const bool multiPart = (start[5] & 0x10) != 0;
    const std::size_t nameLimit = longNames ? 255 : 31;
    // Runs on across the parts, since their offset tables must fit in the same file together.
    std::uint64_t chunks = 0;
    int parts = 0;
    while (true) {
        Part part;
        std::string name, type;
        bool any = false;
        while (true) {
            if (!in.text(name, nameLimit))
                return false;
            if (name.empty())
                break;
            std::int32_t size = 0;
            // Bounding size by the file's length comes before the vector below is made, so a small
            // file cannot ask for a large allocation.
            if (!in.text(type, nameLimit) || !in.int32(size) || size < 0 || std::uint64_t(size) > in.size())
                return false;
            any = true;
            const int fixed = fixedSize(type);
            if (fixed >= 0 && size != fixed)
                return false;
            // chlist and preview are picked by type, whatever the attribute is called, because the
            // library parses a value by its type.
            const bool wanted = name == "dataWindow" || name == "channels" || name == "compression" ||
                                name == "tiles" || type == "chlist" || type == "preview";
            if (!wanted) {
                if (!in.skip(std::uint64_t(size)))
                    return false;
                continue;
            }
            std::vector<unsigned char> value(static_cast<std::size_t>(size));
            if (!in.bytes(value.data(), value.size()))
                return false;
            if (name == "dataWindow" && type == "box2i" && size == 16) {
                part.window = true;
                part.minX = int32At(value, 0);
                part.minY = int32At(value, 4);
                part.maxX = int32At(value, 8);
                part.maxY = int32At(value, 12);
            } else if (type == "chlist") {
                // A separate Part takes the result, so a list under another name is checked
                // without changing this part's pixel size.
                Part list;
                if (!readChannels(value, list))
                    return false;
                if (name == "channels") {
                    part.channels = true;
                    part.pixelBytes = list.pixelBytes;
                }
            } else if (type == "preview") {
                // Width and height, then 4 bytes a pixel: the library allocates by the first two.
                std::uint64_t pixels = 0;
                // pixels is bounded before it is multiplied by 4, so the product cannot wrap. A
                // 100 x 50 preview has 5000 pixels and needs a size of 20008.
                if (size < 8 ||
                    !Imgo::CheckedSizes::checkedMulAdd(std::uint32_t(int32At(value, 0)), std::uint32_t(int32At(value, 4)), 0,
                                                       pixels) ||
                    pixels > std::uint64_t(size) || pixels * 4 != std::uint64_t(size) - 8)
                    return false;
            } else if (name == "compression" && size == 1) {
                part.compression = value[0];
            } else if (name == "tiles" && type == "tiledesc" && size == 9) {
                part.tiled = true;
                part.tileX = std::uint32_t(int32At(value, 0));
                part.tileY = std::uint32_t(int32At(value, 4));
            }
        }
        if (!any)  // the empty header that ends a multi-part file's list
            break;
        // Both corners belong to the window: 0 to 1919 is 1920 columns.
        const std::int64_t width = part.maxX - part.minX + 1, height = part.maxY - part.minY + 1;
        const int lines = linesPerChunk(part.compression);
        if (!part.window || !part.channels || lines == 0 || !Imgo::CheckedSizes::validDimension(width) ||
            !Imgo::CheckedSizes::validDimension(height))
            return false;
        std::uint64_t chunkBytes = 0;
        if (part.tiled) {
            if (part.tileX < 1 || part.tileY < 1)
                return false;
            // Rounds up, as a partly filled tile still takes a chunk: 1920 x 1080 in 64 x 64 tiles
            // gives 30 * 17 = 510.
            chunks += std::uint64_t((width + part.tileX - 1) / part.tileX) * std::uint64_t((height + part.tileY - 1) / part.tileY);
            if (!Imgo::CheckedSizes::checkedMulAdd(std::uint64_t(part.tileX) * std::uint64_t(part.tileY),
                                                   std::uint64_t(part.pixelBytes), 0, chunkBytes))
                return false;
        } else {
            // 1080 lines at 16 to a chunk give 1095 / 16 = 68 chunks, the last with 8 lines, so
            // the file needs at least 544 bytes for the table. At 1920 columns and 6 bytes a
            // pixel, a chunk decodes to 184320 bytes, the figure held against bufferCap.
            chunks += std::uint64_t((height + lines - 1) / lines);
            if (!Imgo::CheckedSizes::checkedMulAdd(std::uint64_t(width) * std::uint64_t(lines),
                                                   std::uint64_t(part.pixelBytes), 0, chunkBytes))
                return false;
        }
        // Each chunk has an 8-byte entry in its part's offset table.
        if (chunks > in.size() / 8 || chunkBytes > bufferCap)
            return false;
        if (!multiPart || ++parts > 1024)
            break;
    }
    return true;
}

}  // namespace exr
