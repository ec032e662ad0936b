// Seeds for geospot_read_fuzzer: small rasters of each layout in its input form (two
// bytes of header length, a byte choosing the data file's extension, header, data).
#include <cstdio>
#include <string>

namespace {

// The seed is packed in the form the fuzzer unpacks: header length with the low byte first,
// extension selector, header text, then generated data. "NCOLS 8\nNROWS 4\n" has 16 characters, so
// that seed starts with the bytes 16 and 0. Each data size passed by main has to agree with its
// header.
void seed(const std::string& folder, const std::string& name, const std::string& header, int extension,
          std::size_t dataBytes)
{
    std::string input;
    input += char(header.size() & 0xff);
    input += char(header.size() >> 8);
    input += char(extension);
    input += header;
    for (std::size_t i = 0; i < dataBytes; ++i)
        input += char(i * 7 + 3);
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string folder = argv[1];
    seed(folder, "bil-gray", "NCOLS 8\nNROWS 4\n", 0, 32);
    // 6 columns x 3 rows x 3 bands is 54 bytes, plus the 4 skipped at the start.
    seed(folder, "bil-rgb", "BYTEORDER I\nNCOLS 6\nNROWS 3\nNBANDS 3\nBAND_RGB 321\nSKIPBYTES 4\n", 0, 58);
    seed(folder, "bip-rgb", "NCOLS 5\nNROWS 4\nNBANDS 3\nLAYOUT BIP\n", 1, 60);
    // Three bands of 4 x 3 two-byte samples take 72 bytes, and the two gaps between them add 4.
    seed(folder, "bsq-int16", "NCOLS 4\nNROWS 3\nNBANDS 3\nNBITS 16\nLAYOUT BSQ\nPIXELTYPE SIGNEDINT\nBANDGAPBYTES 2\n",
         2, 76);
    // Each row has 12 bytes of samples and 2 skipped, so two rows need 28.
    seed(folder, "bil-float", "NCOLS 3\nNROWS 2\nNBITS 32\nPIXELTYPE FLOAT\nRECORDSKIPBYTES 2\nULXMAP 5\nULYMAP 9\n",
         0, 28);
    seed(folder, "bil-padded", "NCOLS 4\nNROWS 2\nNBANDS 3\nBANDROWBYTES 6\nTOTALROWBYTES 20\n", 0, 40);
    return 0;
}
