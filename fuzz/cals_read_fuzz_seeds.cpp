// Writes seed files for cals_read_fuzzer: pages of several widths and kinds written by
// our writer, and one header of another raster type.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/cals_test_support.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using namespace CalsTest;
    const CalsFormatCodec codec;
    struct Seed {
        const char* name;
        int width, height;
        Bytes page;
    };
    std::vector<Seed> seeds = {
        {"text", 96, 40, textPage(96, 40, 1)},
        {"noise", 13, 9, randomPage(13, 9, 2, 300)},
        {"dense", 200, 6, randomPage(200, 6, 3, 900)},
        {"white", 1, 3, Bytes(3, 0)},
    };
    int written = 0;
    for (const Seed& s : seeds) {
        MemoryStream out;
        if (writePage(codec, s.page, s.width, s.height, &out) != 1)
            return 1;
        writeAll(std::string(argv[1]) + "/" + s.name + ".cal", out.bytes());
        ++written;
    }
    writeAll(std::string(argv[1]) + "/type2.cal", typicalHeader("rpelcnt: 000016, 000004", "rtype: 2"));
    std::printf("%d seeds\n", written + 1);
    return 0;
}
