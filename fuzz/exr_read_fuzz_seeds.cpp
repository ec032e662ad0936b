// Writes the seeds of exr_read_fuzzer into the directory given: small files the OpenEXR
// library writes, of every compression, scan lines and tiles, levels, and channel groups.
#include <cstdio>
#include <string>

#include "codecs/exr_test_support.h"

// Nine compressions are each combined with four kinds of layout, giving 36 numbered files. Kind 0
// is plain scan lines, kinds 1 and 2 are tiles with mipmap and ripmap levels, and kind 3 is scan
// lines with luminance and chroma channels and a shifted origin. The size has to be final before
// the channels are made, since each channel's samples are generated from the pixel count.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    using namespace ExrTest;
    const std::string directory = argv[1];
    int n = 0;
    const Imf::Compression compressions[] = {Imf::NO_COMPRESSION, Imf::RLE_COMPRESSION,  Imf::ZIPS_COMPRESSION,
                                             Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION,  Imf::PXR24_COMPRESSION,
                                             Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION};
    for (const Imf::Compression compression : compressions) {
        for (int kind = 0; kind < 4; ++kind) {
            Layout l;
            l.width = 17;
            l.height = 9;
            // Only kind 3 moves the origin off zero, negative in x and positive in y, so a reader
            // that assumes a zero origin is put to the test.
            l.minX = kind == 3 ? -3 : 0;
            l.minY = kind == 3 ? 5 : 0;
            l.compression = compression;
            l.tiled = kind == 1 || kind == 2;
            l.tileSize = 8;
            l.levels = kind == 1 ? Imf::MIPMAP_LEVELS : kind == 2 ? Imf::RIPMAP_LEVELS : Imf::ONE_LEVEL;
            // The tiled kinds use a size that splits evenly into two 8 x 8 tiles; the 17 x 9 of
            // the others is a multiple of 8 in neither direction.
            if (kind == 1 || kind == 2) {
                l.width = 16;
                l.height = 8;
            }
            // This is 153 samples for scan lines and 128 for tiles. Taken before the size change
            // above, it would not match the tiled images.
            const int count = l.width * l.height;
            const Imf::PixelType colour = kind % 2 == 0 ? Imf::HALF : Imf::FLOAT;
            l.channels = {{"R", colour, ramp(count, 0.0f, 0.25f)},
                          {"G", colour, ramp(count, 1.0f, 0.5f)},
                          {"B", colour, ramp(count, 2.0f, -0.125f)},
                          {"A", colour, ramp(count, 0.0f, 0.01f)},
                          {"Z", Imf::FLOAT, ramp(count, 10.0f, 3.0f)},
                          {"id", Imf::UINT, ramp(count, 1.0f, 1.0f)}};
            // The whole channel list is replaced, so the colour type chosen above has no effect on
            // this kind.
            if (kind == 3)
                l.channels = {{"Y", Imf::FLOAT, ramp(count, 0.5f, 0.1f)},
                              {"RY", Imf::FLOAT, ramp(count, 0.0f, 0.01f)},
                              {"BY", Imf::FLOAT, ramp(count, 0.0f, -0.01f)},
                              {"mask", Imf::HALF, ramp(count, 0.0f, 1.0f)}};
            write(directory + "/seed" + std::to_string(n++) + ".exr", l);
        }
    }
    return 0;
}
