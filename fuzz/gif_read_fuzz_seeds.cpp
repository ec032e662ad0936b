// Writes seed files for gif_read_fuzzer into the directory given: small images of each
// code size, interlaced or not, with global and local tables and transparency.
#include <cstdio>
#include <string>

#include "codecs/gif_test_support.h"

namespace {

void save(const std::string& dir, const std::string& name, const GifTest::Bytes& bytes)
{
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    int n = 0;
    for (const int minimum : {2, 4, 8})
        for (const bool interlaced : {false, true})
            for (const bool local : {false, true}) {
                GifTest::File f;
                f.width = 13;
                f.height = 11;
                f.minimumCodeSize = minimum;
                f.globalBits = local ? 1 : minimum;
                f.localBits = local ? minimum : 0;
                f.interlaced = interlaced;
                if (n % 2 == 0)
                    f.controls = {{1, 3}};
                f.pixels.resize(13 * 11);
                for (std::size_t i = 0; i < f.pixels.size(); ++i)
                    f.pixels[i] = static_cast<unsigned char>((i * 7 + i / 13) % (1u << minimum));
                save(dir, "seed" + std::to_string(n++) + ".gif", f.build());
            }
    return 0;
}
