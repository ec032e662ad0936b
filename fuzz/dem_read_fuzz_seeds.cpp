// Writes seed files for dem_read_fuzzer: small DEMs in each record form, with voids, a
// record C, profiles that start on different rows, and a long profile.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/dem_test_support.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    using namespace DemTest;
    // Blank except for the four fields put below; it is handed to the two CR LF seeds, which also
    // set the field at 811 in record A.
    std::string c(1024, ' ');
    put(c, 1, 6, "1");
    put(c, 7, 6, "2");
    put(c, 31, 6, "1");
    put(c, 55, 6, "9");
    // Row 2 of every profile is void; other values show their place, such as 103 for column 1, row
    // 3.
    auto shifted = gridProfiles(3, 5, [](int col, int r) { return r == 2 ? -32767 : 100 * col + r; });
    shifted[1].y += 60.0;
    shifted[2].elevationsInNextBlock = true;
    // The comparison counts as 0 or 1, so every fiftieth row drops by 9999: in column 0, row 50 is
    // -9649 and row 51 is 357.
    const auto tall = gridProfiles(2, 400, [](int col, int r) { return (r * 7 + col) % 900 - 9999 * (r % 50 == 0); });
    struct Seed {
        const char* name;
        std::string bytes;
    };
    const Seed seeds[] = {
        {"blocks", demFile(recordA(3), shifted, Form::Blocks)},
        {"crlf_lines", demFile(recordA(3, {{811, 6, "1"}}), shifted, Form::CrLfLines, c)},
        {"lf_lines", demFile(recordA(2), tall, Form::LfLines)},
        {"crlf_after_each", demFile(recordA(2, {{811, 6, "1"}}), tall, Form::CrLfAfterEach, c)},
        {"geographic", demFile(recordA(3, {{157, 6, "0"}, {529, 6, "3"}, {891, 2, "3"}}, 3.0),
                               gridProfiles(3, 4, [](int col, int r) { return col + r; }, 3.0), Form::Blocks)},
    };
    // The temporary stream closes at the end of the statement, and binary mode keeps the line ends
    // as built.
    for (const Seed& seed : seeds)
        std::ofstream(std::string(argv[1]) + "/" + seed.name + ".dem", std::ios::binary) << seed.bytes;
    std::printf("%zu seeds\n", sizeof seeds / sizeof seeds[0]);
    return 0;
}
