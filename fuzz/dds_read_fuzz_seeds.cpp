// Writes seed files for dds_read_fuzzer into the directory given: small textures of each
// kind the reader delivers (packed, luminance, numeric FourCC, DX10, BC1/2/3; mipmap
// chains, cube maps and volumes).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the lowest byte first: 0x1007 becomes 07 10 00 00. The vector is not grown, so at + 4
// must lie within it.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Puts the first character in the lowest byte, so put32 writes the letters in reading order:
// "DXT1" becomes 0x31545844. The casts through uint8_t keep a negative char from spreading into
// the higher bytes.
std::uint32_t code(const char* s)
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// The defaults describe an 8 by 8 texture without mipmaps. A negative dxgi means that no extended
// header is written, and dataBytes has to be set by hand to match the size, format and levels.
struct Seed {
    std::uint32_t width = 8, height = 8, flags = 0x1007, depth = 0, mipmaps = 0;
    std::uint32_t pixelFlags = 0, fourCC = 0, bits = 0, masks[4] = {}, caps2 = 0;
    int dxgi = -1;
    std::size_t dataBytes = 0;
};

void save(const std::string& dir, const std::string& name, const Seed& s)
{
    // 4 bytes of magic and the 124 bytes whose size is stored at offset 4. Zero filling leaves
    // every field not set below at 0.
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 8, s.flags);
    put32(b, 12, s.height);
    put32(b, 16, s.width);
    put32(b, 24, s.depth);
    put32(b, 28, s.mipmaps);
    put32(b, 76, 32);
    put32(b, 80, s.pixelFlags);
    put32(b, 84, s.fourCC);
    put32(b, 88, s.bits);
    for (int i = 0; i < 4; ++i)
        put32(b, 92 + 4 * std::size_t(i), s.masks[i]);
    put32(b, 108, 0x1000);
    put32(b, 112, s.caps2);
    // The extended header adds 20 bytes between the main header and the data, so it must be in
    // place before the data is appended.
    if (s.dxgi >= 0) {
        b.resize(148, 0);
        put32(b, 128, std::uint32_t(s.dxgi));
        put32(b, 132, 3);
        put32(b, 140, 1);
    }
    // The product alone would repeat every 256 bytes; the shifted term adds 32 by then, so byte
    // 256 is 32 where byte 0 is 0.
    for (std::size_t i = 0; i < s.dataBytes; ++i)
        b.push_back(static_cast<unsigned char>(i * 37 + (i >> 3)));
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    struct Packed {
        const char* name;
        std::uint32_t flags, bits, r, g, b, a;
    } const packed[] = {
        {"rgba32", 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {"bgra32", 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {"bgr24", 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {"rgb565", 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
        {"argb1555", 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {"argb4444", 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {"rgb332", 0x40, 8, 0xE0, 0x1C, 0x3, 0},
        {"a2r10", 0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
        {"r16f", 0x40, 16, 0xFFFF, 0, 0, 0},
        {"l8", 0x20000, 8, 0xFF, 0, 0, 0},
        {"a4l4", 0x20001, 8, 0xF, 0, 0, 0xF0},
        {"l16", 0x20000, 16, 0xFFFF, 0, 0, 0},
    };
    // Each entry gives two files, one with a single level and one with a full chain, from the same
    // Seed changed in between.
    for (const Packed& p : packed) {
        Seed s;
        s.pixelFlags = p.flags;
        s.bits = p.bits;
        s.masks[0] = p.r;
        s.masks[1] = p.g;
        s.masks[2] = p.b;
        s.masks[3] = p.a;
        // 8 by 8 is 64 pixels: 192 bytes at 24 bits.
        s.dataBytes = 64 * p.bits / 8;
        save(dir, std::string(p.name) + ".dds", s);
        s.flags |= 0x20000;
        s.mipmaps = 4;
        // The levels hold 64 + 16 + 4 + 1 = 85 pixels, down to 1 by 1: 255 bytes at 24 bits.
        s.dataBytes = 85 * p.bits / 8;
        save(dir, std::string(p.name) + "_mips.dds", s);
    }
    // Here the FourCC field holds a plain number, not four letters. The data allows 16 bytes for
    // each of the 16 pixels, so narrower formats have bytes left over.
    for (const std::uint32_t numeric : {36u, 111u, 113u, 114u, 115u, 116u}) {
        Seed s;
        s.pixelFlags = 4;
        s.fourCC = numeric;
        s.width = s.height = 4;
        s.dataBytes = 16 * 16;
        save(dir, "fourcc" + std::to_string(numeric) + ".dds", s);
    }
    for (const char* block : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"}) {
        Seed s;
        s.pixelFlags = 4;
        s.fourCC = code(block);
        s.width = 10;
        s.height = 6;
        const std::size_t unit = block[3] == '1' ? 8 : 16;
        // Blocks cover 4 by 4 pixels and partial ones count whole, so 10 by 6 needs 3 by 2 blocks:
        // 48 bytes for DXT1, 96 for the others.
        s.dataBytes = 6 * unit;
        save(dir, std::string(block) + ".dds", s);
        s.caps2 = 0x200 | 0xFC00;
        s.width = s.height = 8;
        s.flags |= 0x20000;
        s.mipmaps = 4;
        // Six faces, each with levels of 4, 1, 1 and 1 blocks; the 2 by 2 and 1 by 1 levels still
        // take a whole block. DXT1 comes to 336 bytes.
        s.dataBytes = 6 * (4 + 1 + 1 + 1) * unit;
        save(dir, std::string(block) + "_cube.dds", s);
    }
    for (const int dxgi : {28, 2, 10, 12, 71, 72, 74, 77, 98}) {
        Seed s;
        s.pixelFlags = 4;
        s.fourCC = code("DX10");
        s.dxgi = dxgi;
        s.width = s.height = 4;
        s.dataBytes = 256;
        save(dir, "dx10_" + std::to_string(dxgi) + ".dds", s);
    }
    Seed volume;
    volume.pixelFlags = 0x20000;
    volume.bits = 8;
    volume.masks[0] = 0xFF;
    volume.width = volume.height = 4;
    volume.caps2 = 0x200000;
    volume.flags |= 0x800000 | 0x20000;
    volume.depth = 4;
    volume.mipmaps = 3;
    // One byte per voxel, with depth halving along with width and height: 4 cubed, 2 cubed and 1.
    volume.dataBytes = 64 + 8 + 1;
    save(dir, "volume.dds", volume);
    return 0;
}
