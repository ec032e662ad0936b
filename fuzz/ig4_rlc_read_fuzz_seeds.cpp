// Writes seed files for ig4_rlc_read_fuzzer into the folder named on the command line:
// an IG4 file of three Group 4 strips with its records and raster edits, and RLC files
// with and without a trailer (its reference names the fuzzer's own input file).
#include <fstream>
#include <string>
#include <vector>

#include "codecs/ig4_test_support.h"

using namespace Ig4Test;

namespace {

// Builds each seed in memory as a byte vector and writes it out with save, which opens, fills and
// closes the file in one statement. The same edit records go into the IG4 file and into the RLC
// trailer. Layout::add gives back the offset of what it appended, so strips and records are added
// before the table or entry that points to them, and finish comes last. The folder must already
// exist, because an ofstream creates no directories.
void save(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

Bytes allEdits()
{
    // The records are joined back to back with no separator, so a reader has to find where one
    // ends from the record itself.
    Bytes out;
    const std::vector<Bytes> records = {editRecord(0, 0, {1, 2, 3, 4}), editRecord(1, 4, {0, 0, 1, 1, 2, 0}, 3),
                                        editRecord(2, 0, {5, 5, 2}), editRecord(3, 0, {5, 5, 3, 1}),
                                        editRecord(4, 4, {5, 5, 3, 1, 0, 90})};
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string folder = argv[1];
    const Bytes edits = allEdits();

    {
        const int rows = 20, columns = 32, perStrip = 8;
        Layout file;
        Bytes header;
        putBe16(header, rows);
        putBe16(header, columns);
        file.add(header);
        std::vector<std::uint32_t> offsets;
        for (int first = 0; first < rows; first += perStrip) {
            Bytes pixels;
            // The last strip is shorter: 20 rows at 8 per strip start at 0, 8 and 16, and the
            // third strip holds rows 16 to 19. Four bytes a row make the 32 columns at one bit
            // each.
            for (int r = first; r < std::min(rows, first + perStrip); ++r)
                pixels.insert(pixels.end(), {static_cast<unsigned char>(r * 7), 0xF0, 0x0F, static_cast<unsigned char>(r)});
            offsets.push_back(file.add(g4Strip(pixels, columns)));
        }
        // Taken before the table is added, so the entry starting at 0 covers the header and the
        // strips and nothing after them.
        const auto end = static_cast<std::uint32_t>(file.bytes.size());
        const std::uint32_t table = file.add(stripTable(int(offsets.size()), perStrip, offsets));
        const std::uint32_t info = file.add(infoRecord(0, 0, {1, 2, 1, 200, 0, 0, 1}));
        const std::uint32_t edit = file.add(edits);
        save(folder + "/strips.ig4",
             file.finish(5, {{1, 0, end}, {3, table}, {2, info}, {5, edit, std::uint32_t(edits.size()), 5}}));
    }

    Bytes image;
    putBe16(image, 4);
    putBe16(image, 40);
    // Each row is a 2 followed by four values that shift with r: row 1 is 2, 0, 4, 10, 21.
    for (int r = 0; r < 4; ++r) {
        putBe16(image, 2);
        for (const int v : {0, 3 + r, 10, 20 + r})
            putBe16(image, v);
    }
    save(folder + "/plain.rlc", image);
    {
        Layout file;
        file.add(image);
        const std::uint32_t info = file.add(infoRecord(4, 40, {1, 2, 1, 200, 0, 1, 1}));
        const std::uint32_t reference = file.add(referenceRecord({3, 4, 2, 100, 90, 0, 1}, "input.rlc"));
        const std::uint32_t edit = file.add(edits);
        // The info record is listed twice, so a reader also meets a repeated tag.
        save(folder + "/trailer.rlc",
             file.finish(2, {{2, info}, {4, reference}, {5, edit, std::uint32_t(edits.size()), 5}, {2, info}}));
    }
    return 0;
}
