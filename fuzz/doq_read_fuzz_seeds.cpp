// Writes the seeds of doq_read_fuzzer into the directory given: gray and RGB files with
// placement, lists, a quadrangle and both datums; CR LF line ends and a blank-led line.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Pads or cuts the text to 78 characters, so the asterisk is the 79th and a line takes 80 bytes
// with LF or 81 with CR LF.
std::string line(std::string text, const char* end = "\n")
{
    text.resize(78, ' ');
    return text + "*" + end;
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
    // Writes the header lines and then columns * rows * samples bytes. Files are numbered in call
    // order, so inserting a call renames the later seeds.
    auto seed = [&](const std::vector<std::string>& texts, int columns, int rows, int samples, const char* end) {
        std::string bytes;
        for (const std::string& t : texts)
            bytes += line(t, end);
        // The step of 31 is odd, so the low byte runs through all 256 values before repeating.
        for (int i = 0; i < columns * rows * samples; ++i)
            bytes.push_back(char(i * 31 + 7));
        std::ofstream(directory + "/seed" + std::to_string(n++) + ".doq", std::ios::binary) << bytes;
    };
    // Shared by all three seeds. STATE and SOURCE_IMAGE_ID appear twice to form lists, and the
    // last entry begins with a blank on purpose.
    const std::vector<std::string> common = {
        "QUADRANGLE_NAME \"SEED QUAD\"", "QUADRANT NW", "NORTH_LATITUDE 38 52 30", "SOUTH_LATITUDE 38 45 0",
        "EAST_LONGITUDE -77 7 30", "WEST_LONGITUDE -77 15 0", "PRODUCTION_DATE 1999 2 3", "STATE VA", "STATE MD",
        "NATION US", "HORIZONTAL_DATUM NAD83", "SECONDARY_HORIZONTAL_DATUM NAD27",
        "HORIZONTAL_COORDINATE_SYSTEM UTM", "COORDINATE_ZONE 18", "HORIZONTAL_UNITS METERS",
        "HORIZONTAL_RESOLUTION 1.0", "XY_ORIGIN 300000 4300000", "SECONDARY_XY_ORIGIN 300010 4300200",
        "NW_QUAD_CORNER_XY 1 2", "NE_QUAD_CORNER_XY 3 4", "SE_QUAD_CORNER_XY 5 6", "SW_QUAD_CORNER_XY 7 8",
        "SECONDARY_NW_QUAD_XY 1 2", "SECONDARY_NE_QUAD_XY 3 4", "SECONDARY_SE_QUAD_XY 5 6",
        "SECONDARY_SW_QUAD_XY 7 8", "SOURCE_IMAGE_ID A", "SOURCE_IMAGE_ID B", "SOURCE_IMAGE_DATE 1994 4 12",
        "RMSE_XY 2.5", "STANDARD_VERSION 1996 12", " A COMMENT"};
    // Builds the header for one layout. Its size and rgb flag must agree with the columns, rows
    // and samples given to seed, since nothing links the two.
    auto texts = [&](bool rgb, const char* organization, int columns, int rows) {
        std::vector<std::string> out = {"BEGIN_USGS_DOQ_HEADER", "RASTER_ORDER LEFT_RIGHT/TOP_BOTTOM",
                                        std::string("BAND_ORGANIZATION ") + organization};
        if (rgb) {
            out.push_back("BAND_CONTENT RED");
            out.push_back("BAND_CONTENT GREEN");
            out.push_back("BAND_CONTENT BLUE");
        } else {
            out.push_back("BAND_CONTENT BLACK&WHITE");
        }
        out.push_back("BITS_PER_PIXEL 8");
        // Columns come first, then rows.
        out.push_back("SAMPLES_AND_LINES " + std::to_string(columns) + " " + std::to_string(rows));
        out.insert(out.end(), common.begin(), common.end());
        out.push_back("END_USGS_HEADER");
        return out;
    };
    // The organization carries its own quotes because it contains a space. One sample per pixel
    // gives 240 data bytes.
    seed(texts(false, "\"SINGLE FILE\"", 24, 10), 24, 10, 1, "\n");
    // Three samples give 16 * 9 * 3 = 432 bytes; this is the seed with CR LF ends, which lengthen
    // every header line by one byte.
    seed(texts(true, "BIP", 16, 9), 16, 9, 3, "\r\n");
    seed(texts(true, "BIL", 8, 8), 8, 8, 3, "\n");
    return 0;
}
