// Writes seeds for pict_flic_read_fuzzer into the folder given: pictures with every
// kind of raster operation and animations with every chunk type.
#include <fstream>
#include <string>
#include <vector>

#include "codecs/pict_test_support.h"

using namespace pict_test;

namespace {

// Builds each seed in memory and writes it as one file into a folder that must already exist,
// since ofstream creates no directories. The PICT seeds are put together by the shared test
// helpers from boxes, colours and pixel rows. The FLIC seed is built here from the inside out:
// payloads become chunks, chunks become one frame, and the frame follows a file header. The two
// formats store numbers in opposite byte orders, so FLIC fields go through le16 and PICT opcodes
// through put16.
void save(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               long(bytes.size()));
}

void le16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

Bytes flicChunk(unsigned type, const Bytes& payload)
{
    Bytes c;
    // The size counts the 6 header bytes too, and the zero word after it is its upper half, so a
    // payload must stay under 65530 bytes. A 16-byte payload gives 22, stored as 16 00 00 00 in
    // hex.
    le16(c, unsigned(payload.size()) + 6);
    le16(c, 0);
    le16(c, type);
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
}

Bytes flic(int width, int height, const std::vector<Bytes>& chunks)
{
    Bytes file(128, 0);
    file[4] = 0x12;
    file[5] = 0xAF;
    file[6] = 2;
    // Only the low byte of each dimension is stored, so both must stay below 256.
    file[8] = static_cast<unsigned char>(width);
    file[10] = static_cast<unsigned char>(height);
    Bytes body;
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes frame;
    // The frame's size covers its own 16-byte header plus all chunks, so the body has to be
    // complete before this is written.
    le16(frame, unsigned(body.size()) + 16);
    le16(frame, 0);
    le16(frame, 0xF1FA);
    le16(frame, unsigned(chunks.size()));
    frame.insert(frame.end(), 8, 0);
    file.insert(file.end(), frame.begin(), frame.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string folder = argv[1];
    const Box frame{0, 0, 4, 16};
    const Box half{0, 8, 4, 16};
    const Color red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF}, white{0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<Bytes> pixels(4, Bytes(16, 1));
    pixels[1][3] = 0;
    std::vector<Bytes> halfPixels(4, Bytes(8, 0));
    save(folder, "palette.pct", pictureV2(frame, {pixmapOp(0x98, frame, 8, {red, blue}, frame, frame, 0, pixels)}));
    save(folder, "four_bits_masked.pct",
         pictureV2(frame, {pixmapOp(0x99, frame, 4, {red, blue, white}, frame, frame, 0, pixels)}));
    save(folder, "bitmap.pct", pictureV2(frame, {bitmapOp(frame, frame, frame, 0, pixels)}));
    save(folder, "bitmap_v1.pct", pictureV1(frame, {bitmapOp(frame, frame, frame, 1, pixels, false)}, 1100 - 512));
    save(folder, "two_modes.pct",
         pictureV2(frame, {pixmapOp(0x98, frame, 8, {red, blue}, frame, frame, 0, pixels),
                           pixmapOp(0x98, half, 2, {white, red}, half, half, 33, halfPixels)}));
    std::vector<Bytes> rows16(4, Bytes(32, 0x7C));
    save(folder, "direct16.pct", pictureV2(frame, {directOp(frame, 16, 3, frame, frame, 0, rows16)}));
    std::vector<Bytes> rows32(4, Bytes(48, 0x40));
    save(folder, "direct32.pct", pictureV2(frame, {directOp(frame, 32, 3, frame, frame, 36, rows32)}));
    // Opcodes with payloads of 24, 10 and 6 bytes stand before the bitmap, which is found only if
    // each payload is passed over by its exact length.
    Bytes skips;
    for (unsigned op : {0x0C00u, 0x0001u, 0x00A1u}) {
        put16(skips, op);
        if (op == 0x0C00)
            skips.insert(skips.end(), 24, 0);
        else if (op == 0x0001)
            skips.insert(skips.end(), {0, 10, 0, 0, 0, 0, 0, 4, 0, 16});
        else
            skips.insert(skips.end(), {0, 1, 0, 2, 9, 9});
    }
    save(folder, "opcodes.pct", pictureV2(frame, {skips, bitmapOp(frame, frame, frame, 0, pixels)}));

    Bytes palette;
    le16(palette, 1);
    palette.insert(palette.end(), {0, 2, 10, 20, 30, 40, 50, 60});
    // Four lines of four pixels, each led by a packet count of 1. A positive count repeats one
    // value (4, 7 gives 7 7 7 7), while 0xFC is -4 and copies the four bytes after it.
    Bytes run = {1, 4, 7, 1, 0xFC, 1, 2, 3, 4, 1, 4, 9, 1, 4, 8};
    Bytes fli;
    le16(fli, 1);
    le16(fli, 2);
    fli.insert(fli.end(), {1, 1, 2, 5, 6, 1, 0, 0xFE, 3});
    Bytes flc;
    // Two lines are changed. 0xFFFF is -1 and skips one line, 0x8003 sets the line's last pixel to
    // 3, and the next word counts the packets.
    le16(flc, 2);
    le16(flc, 0xFFFF);
    le16(flc, 0x8003);
    le16(flc, 1);
    flc.insert(flc.end(), {0, 1, 4, 4});
    le16(flc, 1);
    flc.insert(flc.end(), {1, 0xFF, 6, 6});
    save(folder, "all_chunks.flc",
         flic(4, 4, {flicChunk(4, palette), flicChunk(11, palette), flicChunk(15, run), flicChunk(12, fli),
                     flicChunk(7, flc), flicChunk(16, Bytes(16, 3)), flicChunk(13, {}), flicChunk(15, run)}));
    return 0;
}
