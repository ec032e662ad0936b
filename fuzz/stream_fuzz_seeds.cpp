// Writes the seed corpus of the stream fuzz target: files of a few sizes (short, around
// the stream's buffer, stretched past it) each followed by scripts of three-byte steps
// that read, seek and rewind, or write and seek, in lengths of every class.
#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Steps: op (its remainder picks read / seek / rewind, or write / seek), a (the length
    // class: small, around the buffer, up to two buffers, zero or negative), b.
    const std::vector<Bytes> scripts = {
        {0, 0, 10, 0, 1, 5, 1, 0, 3, 0, 2, 100, 2, 0, 0, 0, 0, 63},
        {0, 1, 7, 0, 1, 9, 1, 1, 0, 0, 3, 4, 1, 2, 200, 0, 2, 255},
        {1, 0, 0, 0, 0, 1, 1, 2, 8, 2, 0, 0, 0, 3, 0, 1, 1, 15, 0, 0, 5},
        {0, 2, 50, 3, 1, 3, 1, 0, 20, 0, 0, 40, 2, 3, 0, 3, 2, 9},
    };
    const std::vector<std::size_t> fileSizes = {0, 17, 300, 9000};
    int n = 0;
    for (const std::size_t fileSize : fileSizes)
        for (const Bytes& script : scripts)
            for (const unsigned char stretch : {0, 1}) {
                // The first two bytes give the file's length modulo the input's length less
                // one; an odd first byte repeats the file past the buffer size.
                const std::size_t modulus = 1 + fileSize + script.size();
                std::size_t split = fileSize;
                if ((split & 1) != stretch)
                    split += modulus;
                if ((split & 1) != stretch || split > 0xFFFF)
                    continue;
                Bytes seed = {static_cast<unsigned char>(split & 0xFF), static_cast<unsigned char>(split >> 8)};
                for (std::size_t i = 0; i < fileSize; ++i)
                    seed.push_back(static_cast<unsigned char>(i * 31 + 7));
                seed.insert(seed.end(), script.begin(), script.end());
                writeSeed(dir + "/seed" + std::to_string(n++), seed);
            }
    return 0;
}
