// Seeds of the JPEG reading fuzzer: small files of every colour space and coding the
// codec reads, made with libjpeg's compressor.
#include <cstdio>
#include <string>

#include "codecs/jfif_test_support.h"

// Collects pairs of a name and compressor settings, then encodes each with makeJpeg and writes it
// as name.jpg in the folder given. Variants are copied from the 16 by 8 base or from an earlier
// variant, so they differ only in the fields set after the copy. The first file that can't be
// created ends the run with 1, leaving those already written.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using JfifTest::Make;
    std::vector<std::pair<std::string, Make>> seeds;
    Make m;
    m.width = 16;
    m.height = 8;
    seeds.emplace_back("baseline", m);
    Make p = m;
    p.progressive = true;
    seeds.emplace_back("progressive", p);
    Make g = m;
    g.in = JCS_GRAYSCALE;
    seeds.emplace_back("gray", g);
    Make c = m;
    c.in = JCS_CMYK;
    seeds.emplace_back("cmyk", c);
    // Copied from the CMYK variant, not the base: the input pixels stay CMYK and only the stored
    // colour space changes.
    Make y = c;
    y.jpeg = JCS_YCCK;
    seeds.emplace_back("ycck", y);
    Make r = m;
    r.restartRows = 1;
    r.densityUnit = 1;
    r.xDensity = 72;
    r.yDensity = 72;
    r.comments = {"a comment", "another"};
    seeds.emplace_back("restarts", r);
    for (const auto& [name, make] : seeds) {
        const JfifTest::Bytes bytes = JfifTest::makeJpeg(make);
        const std::string path = std::string(argv[1]) + "/" + name + ".jpg";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
