// Writes the seeds of qbtiff_read_fuzzer into the directory given: small QBTiff files
// of both depths and byte orders, several directories, extra samples and tags.
#include <cstdio>
#include <string>

#include "codecs/qbtiff_test_support.h"

// Writes three files for each pair of byte order and sample depth, 12 in all: a plain image, one
// with an extra sample and tags, and one with two directories. The variants are copies of the
// plain directory with a few fields changed, and the test helper turns each list of directories
// into a file.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    using namespace QBTiffTest;
    const std::string directory = argv[1];
    int n = 0;
    auto seed = [&](const std::vector<Directory>& directories, const char* mode) {
        writeFile(directory + "/seed" + std::to_string(n++) + ".tif", directories, mode);
    };
    // libtiff's mode letters: l forces little-endian output and b big-endian.
    for (const char* mode : {"wl", "wb"}) {
        for (const std::uint16_t bps : {8, 16}) {
            Directory d;
            d.bps = bps;
            seed({d}, mode);
            Directory extra = d;
            extra.extra = {EXTRASAMPLE_UNSPECIFIED};
            // One row per strip gives the file as many strips as rows.
            extra.rowsPerStrip = 1;
            extra.tags = [](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
                TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
                TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, std::uint16_t(RESUNIT_CENTIMETER));
                TIFFSetField(tif, TIFFTAG_ARTIST, "seed");
            };
            seed({extra}, mode);
            // Copied from the plain directory, so it carries neither the extra sample nor the
            // tags.
            Directory reduced = d;
            reduced.width = 5;
            reduced.height = 3;
            reduced.subfile = FILETYPE_REDUCEDIMAGE;
            seed({d, reduced}, mode);
        }
    }
    return 0;
}
