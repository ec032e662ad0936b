// Writes the seeds of dted_read_fuzzer into the directory given: small cells of each
// level with leading labels, voids, negative posts, a short data area and odd counts.
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Each cell is built as one string of fixed-length records, in which the reader finds fields by
// byte offset. A record starts as blanks and put overwrites as many characters as the text has, so
// its length holds as long as the text fits behind the offset. cell joins the labels and then adds
// one binary record per line, and main varies the sizes, series and accuracy text between seeds.
void put(std::string& record, std::size_t offset, const std::string& text) { record.replace(offset, text.size(), text); }

std::string cell(int lines, int posts, const std::string& series, bool leading, const std::string& acc)
{
    char count[8];
    std::string out;
    if (leading) {
        std::string vol(80, ' '), hdr(80, ' ');
        put(vol, 0, "VOL");
        put(hdr, 0, "HDR");
        out += vol + hdr;
    }
    std::string uhl(80, ' ');
    put(uhl, 0, "UHL1");
    put(uhl, 4, "0070000E0450000N03000300");
    out += uhl;
    std::string dsi(648, ' ');
    put(dsi, 0, "DSIU");
    put(dsi, 59, series);
    put(dsi, 87, "01A0102");
    put(dsi, 141, "MSLWGS84");
    put(dsi, 185, "450000.0N0070000.0E450000N0070000E460000N0070000E460000N0080000E450000N0080000E0000000.0"
                  "03000300");
    // Four digits and the terminator fit the buffer, and zero padding fills the whole field: 7
    // posts become "0007".
    std::snprintf(count, sizeof count, "%04d", posts);
    put(dsi, 281, count);
    std::snprintf(count, sizeof count, "%04d", lines);
    put(dsi, 285, count);
    put(dsi, 289, "00");
    out += dsi;
    std::string accuracy(2700, ' ');
    put(accuracy, 0, "ACC" + acc);
    out += accuracy;
    for (int x = 0; x < lines; ++x) {
        // The eight header bytes are given as a list because a C string would end at the first
        // zero.
        out += std::string{char(0xAA), 0, 0, char(x), 0, char(x), 0, 0};
        for (int y = 0; y < posts; ++y) {
            const int value = (x * 7 + y * 3) % 40 - 20;
            // Negative heights are stored as a sign bit plus magnitude, not two's complement. At x
            // = 0, y = 1 the value is -17, so the word is 0x8011, written high byte first. Where x
            // + y is a multiple of 9, the void marker 0xFFFF replaces the height.
            const unsigned word = (x + y) % 9 == 0 ? 0xFFFF : value < 0 ? 0x8000u | unsigned(-value) : unsigned(value);
            out += char(word >> 8);
            out += char(word & 0xFF);
        }
        out.append(4, '\0');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    int n = 0;
    auto seed = [&](const std::string& bytes) {
        std::ofstream(directory + "/seed" + std::to_string(n++) + ".dt1", std::ios::binary) << bytes;
    };
    seed(cell(5, 7, "DTED0", false, "0025001500100007"));
    seed(cell(3, 11, "DTED1", true, "NA  NA  0010abcd"));
    seed(cell(9, 4, "DTED2", false, "  12-003+4  1.5 "));
    const std::string full = cell(6, 6, "DTED1", false, "0001000200030004");
    // With 6 posts a record takes 8 + 12 + 4 = 24 bytes, so cutting 17 leaves the last one with 7
    // bytes, less than its header.
    seed(full.substr(0, full.size() - 17));
    seed(cell(1, 1, "DTED1", true, "0000000000000000"));
    return 0;
}
