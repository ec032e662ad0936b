// Writes seed files for bmp_read_fuzzer into the directory given: one small file of
// each header kind, bit count and compression the reader takes.
#include <cstdio>
#include <string>

#include "codecs/bmp_test_support.h"

using BmpTest::Layout;

namespace {

// One Layout per bit count is saved, changed and saved again, with copies for the variants that
// need other headers; the two run-length files follow with hand-written streams. BmpTest::build
// turns a Layout into the file's bytes. A file that cannot be opened is skipped without a message.
void save(const std::string& dir, const std::string& name, const Layout& layout)
{
    const BmpTest::Bytes bytes = BmpTest::build(layout);
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Rows are padded to 4 bytes: 9 pixels of 24 bits take (216 + 31) / 32 * 4 = 28. The fill keeps
// the low byte of i * 37, so byte 7 is 259 - 256 = 3.
BmpTest::Bytes rows(int width, int height, int bits)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    BmpTest::Bytes out(stride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 37);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        Layout l;
        l.width = 9;
        l.height = 3;
        l.bitCount = bits;
        if (bits <= 8)
            l.palette = BmpTest::grayPalette(1 << bits, 255 / ((1 << bits) - 1));
        l.pixels = rows(9, 3, bits);
        save(dir, "plain" + std::to_string(bits) + ".bmp", l);
        // A negative height marks rows stored from the top down; the pixel bytes stay the same.
        l.height = -3;
        save(dir, "topdown" + std::to_string(bits) + ".bmp", l);
        if (bits == 8 || bits == 24) {
            Layout core = l;
            // l has height -3 by now, and the 12-byte header holds only unsigned sizes, so the
            // copy goes back to 3.
            core.height = 3;
            core.headerSize = 12;
            save(dir, "core" + std::to_string(bits) + ".bmp", core);
        }
        if (bits == 16 || bits == 32) {
            Layout m = l;
            m.height = 3;
            m.compression = 3;
            m.masks = bits == 16 ? std::vector<std::uint32_t>{0xF800, 0x7E0, 0x1F}
                                 : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF};
            save(dir, "masks" + std::to_string(bits) + ".bmp", m);
            m.headerSize = 124;
            save(dir, "v5masks" + std::to_string(bits) + ".bmp", m);
        }
    }
    Layout rle8;
    rle8.width = 6;
    rle8.height = 3;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = BmpTest::grayPalette(256, 1);
    rle8.pixels = {6, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 2, 1, 2, 4, 0, 0, 0, 1};
    save(dir, "rle8.bmp", rle8);
    // Keeps the 6 x 3 size of rle8 and replaces what depends on the depth.
    Layout rle4 = rle8;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.palette = BmpTest::grayPalette(16, 17);
    rle4.pixels = {6, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 2, 1, 1, 2, 0x33, 0, 1};
    save(dir, "rle4.bmp", rle4);
    return 0;
}
