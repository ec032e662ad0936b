// Writes seed files for jpeg2000_read_fuzzer into the directory given: small JP2 files
// and raw codestreams, gray, RGB, RGBA, 16-bit, signed, sub-sampled, sYCC and tiled.
#include <cstdio>
#include <string>

#include "support/j2k_fixtures.h"

// Encodes a series of fixtures and writes the results into the directory given. The seed lambda
// takes its fixture by value, skips one whose encoding comes back empty and counts the others; the
// exit code is 1 only if none was written or no directory was given. Fixtures are reused between
// calls, so earlier settings carry over unless they are set again.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using ImgoTest::J2kComponent;
    using ImgoTest::J2kFixture;
    const std::string directory = argv[1];
    int written = 0;
    auto seed = [&](const char* name, J2kFixture fixture) {
        const std::string bytes = ImgoTest::encodeJ2k(fixture);
        if (!bytes.empty()) {
            ImgoTest::writeBytes(directory + "/" + name, bytes);
            ++written;
        }
    };
    J2kFixture gray;
    gray.width = 24;
    gray.height = 17;
    seed("gray.jp2", gray);
    gray.jp2 = false;
    seed("gray.j2k", gray);
    J2kFixture rgb;
    rgb.width = 40;
    rgb.height = 33;
    rgb.components.assign(3, J2kComponent{});
    rgb.colorSpace = OPJ_CLRSPC_SRGB;
    // 40 by 33 pixels in tiles of 16 make 3 by 3 tiles, the last column 8 pixels wide and the last
    // row a single pixel high.
    rgb.tileWidth = 16;
    rgb.tileHeight = 16;
    rgb.resolutions = 3;
    seed("rgb-tiled.jp2", rgb);
    // Only the component count changes; the tiles, resolutions and colour space stay as set for
    // RGB.
    rgb.components.assign(4, J2kComponent{});
    seed("rgba.jp2", rgb);
    J2kFixture deep;
    deep.components = {J2kComponent{16, false, 1, 1}};
    seed("gray16.jp2", deep);
    deep.components = {J2kComponent{12, true, 1, 1}};
    deep.jp2 = false;
    seed("signed12.j2k", deep);
    J2kFixture sub;
    sub.components = {J2kComponent{}, J2kComponent{8, false, 2, 2}, J2kComponent{8, false, 2, 2}};
    sub.colorSpace = OPJ_CLRSPC_SYCC;
    seed("sycc-sub.jp2", sub);
    std::printf("%d seeds\n", written);
    return written > 0 ? 0 : 1;
}
