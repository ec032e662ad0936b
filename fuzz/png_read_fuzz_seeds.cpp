// Writes the seed corpus of the PNG fuzz target: every colour type and depth, interlaced
// and not, and a file carrying every ancillary chunk the reader reports.
#include <cstdio>
#include <string>

#include "codecs/png_test_support.h"

// Encodes one small PNG for each listed pair of colour type and bit depth, plain and interlaced,
// then one file assembled chunk by chunk. The first part goes through makeImage and encode; the
// second uses the builder, where the order of calls is the order of chunks in the file.
int main(int argc, char** argv)
{
    using namespace PngTest;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    const struct {
        int colorType;
        int depths[5];
    } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& kind : kinds)
        for (int depth : kind.depths) {
            // Shorter depth lists are padded with zeros by the initialiser. The 15 real depths,
            // each with two interlace settings, give seed0 to seed29.
            if (depth == 0)
                continue;
            for (int interlace : {0, 1}) {
                // A row of 13 pixels does not fill whole bytes at low depths: at 1 bit it takes 2
                // bytes with 3 bits unused.
                Image image = makeImage(13, 9, depth, kind.colorType, interlace);
                if (kind.colorType == 3)
                    image.paletteAlphas = {0, 90};
                writeFile(dir + "/seed" + std::to_string(n++) + ".png", encode(image));
            }
        }
    PngBuilder chunks;
    const Image gray = makeImage(4, 2, 8, 0);
    chunks.ihdr(4, 2, 8, 0)
        .chunk("gAMA", {0, 0, 0xB1, 0x8F})
        .chunk("sRGB", {0})
        .chunk("sBIT", {5})
        .chunk("tRNS", {0, 3})
        .chunk("bKGD", {0, 7})
        .chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1})
        .chunk("sCAL", {1, '2', 0, '3'})
        .chunk("oFFs", {0, 0, 0, 5, 0, 0, 0, 6, 0})
        .text("Comment", "seed")
        .text("Author", "fuzz")
        .itext("Title", "intl")
        .idat(scanlinesOf(gray))
        .iend();
    writeFile(dir + "/chunks.png", chunks.bytes());
    return 0;
}
