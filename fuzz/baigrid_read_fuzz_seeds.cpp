// Writes the seeds of baigrid_read_fuzzer into the directory given: coverages of 8-bit,
// 16-bit, 32-bit and float cells with run-length, raw, CCITT-free and missing tiles, a
// projection file, a colour map and metadata.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Turns each entry of main's table into one fuzzer input: input() lays out the files of a coverage
// in memory, and append() chains them, each behind its length. Numbers are written high byte
// first. Sizes and offsets in the tile data and its index count 16-bit words, so byte counts are
// halved before they are stored.
void be32(Bytes& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

// Goes through the bit pattern, high word first: 10.0 gives 40 24 and six zero bytes.
void be64(Bytes& out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    be32(out, std::uint32_t(bits >> 32));
    be32(out, std::uint32_t(bits));
}

// Overwrites in place, so out must already hold at + 4 bytes.
void set32(Bytes& out, std::size_t at, std::uint32_t v)
{
    Bytes b;
    be32(b, v);
    std::memcpy(out.data() + at, b.data(), 4);
}

// One coverage before encoding. The number of tiles has to be kept equal to tiles across times
// tiles down by hand, as input() writes one index entry for each element; an empty element stands
// for a missing tile.
struct Seed {
    int cellType;
    double minimum, maximum;
    int columns, rows, tileWidth, tileHeight;
    std::vector<Bytes> tiles;
    std::string prj, clr, metadata;
};

// The length takes two bytes, 308 giving 01 34, and 0xFFFF makes the fuzzer leave the file out, so
// a file must stay below 65535 bytes. An empty text still yields an empty file.
void append(Bytes& out, const Bytes& file)
{
    out.push_back(static_cast<unsigned char>(file.size() >> 8));
    out.push_back(static_cast<unsigned char>(file.size()));
    out.insert(out.end(), file.begin(), file.end());
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes input(const Seed& s)
{
    Bytes header(308, 0);
    std::memcpy(header.data(), "GRID1.2", 8);
    set32(header, 16, std::uint32_t(s.cellType));
    Bytes cell;
    be64(cell, 10.0);
    std::memcpy(header.data() + 256, cell.data(), 8);
    std::memcpy(header.data() + 264, cell.data(), 8);
    // Rounded up: 6 columns in tiles 4 wide need (6 + 3) / 4 = 2 tiles across.
    const int perRow = (s.columns + s.tileWidth - 1) / s.tileWidth;
    set32(header, 288, std::uint32_t(perRow));
    set32(header, 292, std::uint32_t((s.rows + s.tileHeight - 1) / s.tileHeight));
    set32(header, 296, std::uint32_t(s.tileWidth));
    set32(header, 304, std::uint32_t(s.tileHeight));
    Bytes bounds, statistics;
    // The upper corner follows from the cell size of 10 stored in the header: 6 x 5 cells end at
    // 160, 250.
    for (double v : {100.0, 200.0, 100.0 + 10 * s.columns, 200.0 + 10 * s.rows})
        be64(bounds, v);
    for (double v : {s.minimum, s.maximum, 0.0, 1.0})
        be64(statistics, v);
    const unsigned char magic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
    Bytes data(100, 0), index(100, 0);
    std::memcpy(data.data(), magic, 6);
    std::memcpy(index.data(), magic, 6);
    for (Bytes tile : s.tiles) {
        // Lengths are stored in words, so an odd tile gets a zero byte: 5 bytes become 6, or 3
        // words.
        if (tile.size() % 2)
            tile.push_back(0);
        // Taken before the tile is added, so the offset points at the size word in front of it:
        // the first tile is at 100 / 2 = 50, and its 3 words put the next at 54.
        be32(index, tile.empty() ? 0 : std::uint32_t(data.size() / 2));
        be32(index, std::uint32_t(tile.size() / 2));
        if (tile.empty())
            continue;
        data.push_back(static_cast<unsigned char>(tile.size() / 2 >> 8));
        data.push_back(static_cast<unsigned char>(tile.size() / 2));
        data.insert(data.end(), tile.begin(), tile.end());
    }
    set32(data, 24, std::uint32_t(data.size() / 2));
    set32(index, 24, std::uint32_t(index.size() / 2));
    Bytes out;
    // This order must be that of the fuzzer's kFiles, since the stream carries no names.
    for (const Bytes& file : {header, bounds, statistics, data, index, text(s.prj), text(s.clr), text(s.metadata)})
        append(out, file);
    out.push_back(1);  // no vat.adf length: open by hdr.adf
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::vector<Seed> seeds = {
        {1, 0, 254, 6, 5, 4, 2,
         {{223, 1, 5, 0x05, 0xFD}, {215, 0, 0x02, 7, 8, 0xFE, 0x80}, {1, 1, 3, 0xA5}, {},
          {4, 1, 2, 0x3C, 0x12, 0x34, 0x56}, {8, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
         "Projection UTM\nZone 17\nDatum NAD83\nUnits METERS\n", "0 10 20 30\n1 40 50 60\n", ""},
        {1, -5, 300, 4, 2, 4, 2, {{240, 2, 0xFF, 0xFE, 0x03, 0x01, 0x00, 0xFB}}, "Projection GEOGRAPHIC\n", "",
         "<eainfo><detailed><attr/><attr/><attr><attrdomv><edom><edomv>1</edomv><edomvd>A</edomvd></edom>"
         "</attrdomv></attr></detailed><overview><eaover>0 1 0.5 0.000000000001 0 0 1.0000000000"
         "</eaover></overview></eainfo>"},
        {1, -40000, 10, 4, 2, 4, 2, {{224, 4, 0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x05}}, "", "", ""},
        {1, -40000, 10, 8, 4, 4, 2, {{32, 0, 0, 0, 0, 1}, {16, 0, 0, 1}, {207, 0, 0x01, 0x00, 0x01}, {252, 0, 8, 9}},
         "", "", ""},
        {2, -1, 1, 3, 2, 4, 2, {{0x3F, 0xC0, 0, 0, 0xFF, 0x7F, 0xFF, 0xFF, 0xC0, 0, 0, 0}}, "", "", ""},
    };
    int n = 0;
    for (const Seed& s : seeds) {
        const Bytes bytes = input(s);
        std::ofstream(directory + "/seed" + std::to_string(n++), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}
