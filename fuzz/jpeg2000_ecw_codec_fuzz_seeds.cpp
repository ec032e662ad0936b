// Seeds of the JPEG 2000 and ECW codec target: the kit target's JPEG 2000 seeds, and
// files that start with the ECW signature.
#include <fstream>

#define main jpeg2000KitSeeds
#include "jpeg2000_read_fuzz_seeds.cpp"
#undef main

int main(int argc, char** argv)
{
    const int answer = jpeg2000KitSeeds(argc, argv);
    if (argc < 2)
        return answer;
    std::ofstream(std::string(argv[1]) + "/ecw-signature", std::ios::binary) << std::string("\x65\x02\x01\x00", 4);
    std::ofstream(std::string(argv[1]) + "/ecw-short", std::ios::binary) << std::string("\x65", 1);
    return answer;
}
