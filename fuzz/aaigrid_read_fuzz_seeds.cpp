// Writes the seeds of aaigrid_read_fuzzer into the directory given: integer and float
// grids, corner and centre origins, rows over lines and sharing lines, CR LF breaks.
#include <cstdio>
#include <fstream>
#include <string>

// Each call of the seed lambda joins a header and cell text, pads the result and writes it as the
// next numbered file, so the order of the calls fixes the names.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    int n = 0;
    auto seed = [&](std::string header, const std::string& cells) {
        std::string text = header + cells;
        // Line breaks fill the text up to 1100 bytes and add no cell values.
        if (text.size() < 1100)
            text.append(1100 - text.size(), '\n');
        std::ofstream(directory + "/seed" + std::to_string(n++) + ".asc", std::ios::binary) << text;
    };
    std::string wide;
    for (int r = 0; r < 12; ++r) {
        // Breaks after columns 6 and 13 spread each 20-cell row over lines of 7, 7 and 6 values.
        for (int c = 0; c < 20; ++c)
            wide += std::to_string((r * 37 + c * 11) % 400 - 200) + (c % 7 == 6 ? "\n" : " ");
        wide += "\n";
    }
    seed("ncols 20\nnrows 12\nxllcorner 10\nyllcorner 20\ncellsize 5\nNODATA_value -9999\n", wide);
    seed("NCOLS 4\nNROWS 3\nXLLCENTER 100\nYLLCENTER 50\nCELLSIZE 10\n",
         "-9999 -9999.0 1.5 2\r\n3 4 5 6\r\n7 8 9 10\r\n");
    seed("ncols 3\nnrows 3\nxllcorner -180\nyllcorner -90\ncellsize 0.5\nnodata_value -1\n",
         "-1 -1 -1 -1 2 3 4 5 6\n");
    // Seven values for 2 x 4 = 8 cells, so the data ends one cell early.
    seed("ncols 2\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "1\n2\n3\n4\n5\n6\n7\n");
    seed("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\nxllcenter 0\nyllcenter 0\ncellsize 1\n", "1 2 3\n4 5 6\n");
    return 0;
}
