// Writes the seed corpus of the CCITT decoder's fuzz target: pages the toolkit's encoder
// codes in every mode and bit order, each after the four bytes that tell the target its
// mode, bit order, width and rows.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/ccitt_encoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

void writeSeed(const std::string& path, const Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// A page of bars, a diagonal and blank rows: runs of every length class.
Bytes page(int width, int rows)
{
    const int bytesPerRow = (width + 7) / 8;
    Bytes bits(static_cast<std::size_t>(bytesPerRow) * rows, 0);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            const bool black = (r % 5 != 4) && ((x / (1 + r % 7)) % 2 == 0 || x == r * 3);
            if (black)
                bits[static_cast<std::size_t>(r) * bytesPerRow + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    return bits;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    for (int mode = 0; mode < 4; ++mode)
        for (int msbFirst = 0; msbFirst < 2; ++msbFirst)
            for (const int width : {13, 64, 200}) {
                const int rows = 9;
                const Bytes bits = page(width, rows);
                std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
                // As the target codes: Modified Huffman rows carry no end-of-line codes.
                encoder->setup(mode, msbFirst ? 1 : 2, mode == 0 ? 0x1000 : 0, width);
                Bytes coded(bits.size() * 4 + 64);
                int written = 0;
                if (!encoder->encodeBlock(bits.data(), static_cast<int>(bits.size()), coded.data(),
                                          static_cast<int>(coded.size()), written))
                    continue;
                coded.resize(static_cast<std::size_t>(written));
                Bytes seed;
                seed.reserve(4 + coded.size());
                seed.push_back(static_cast<unsigned char>(mode | msbFirst << 2));
                seed.push_back(static_cast<unsigned char>(((width - 1) >> 8) & 0x1F));
                seed.push_back(static_cast<unsigned char>((width - 1) & 0xFF));
                seed.push_back(static_cast<unsigned char>(rows - 1));
                seed.insert(seed.end(), coded.begin(), coded.end());
                writeSeed(dir + "/seed" + std::to_string(n++), seed);
            }
    return 0;
}
