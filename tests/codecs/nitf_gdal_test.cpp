// NITF files written by gdal_translate read through NITFDataSet: the segment counts,
// image sizes, bands, IREP, IC and every NITF_* field that both we and gdalinfo report.
// Skipped without Debian's gdal-bin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "support/session_fixture.h"

namespace {

// The shell returns 0 only if the program was found and ran without error, so a missing
// gdal_translate and a broken one both skip the test.
bool haveGdal() { return std::system("gdal_translate --version > /dev/null 2>&1") == 0; }

// The redirections are appended to the text, so they cover just the last command of a pipeline or
// list. Callers must quote their own paths and options, since the whole string goes through the
// shell.
bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

std::string readAll(const std::string& path)
{
    // Binary mode keeps the byte count exact, which the comparison with the end of the last
    // segment relies on. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The NITF_* metadata lines of gdalinfo's report and its size line.
struct Report {
    // Keyed by the full name with its NITF_ prefix; trailing blanks of the values are already
    // removed.
    std::map<std::string, std::string> fields;
    int width = 0, height = 0, bands = 0;
};

Report gdalinfo(const std::string& path, const std::string& out)
{
    // When gdalinfo fails, this empty report is returned. The caller notices by the absence of
    // NITF_FHDR, so no error is raised here.
    Report report;
    if (std::system(("gdalinfo '" + path + "' > '" + out + "' 2> /dev/null").c_str()) != 0)
        return report;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // gdalinfo indents its metadata lines, so leading blanks must go before the prefix tests
        // below, which look at position 0 only.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line = line.substr(start);
        // rfind with position 0 is a "starts with" test: it cannot match further along the line.
        if (line.rfind("NITF_", 0) == 0) {
            const std::size_t eq = line.find('=');
            std::string value = line.substr(eq + 1);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            report.fields[line.substr(0, eq)] = value;
        } else if (line.rfind("Size is ", 0) == 0) {
            std::sscanf(line.c_str(), "Size is %d, %d", &report.width, &report.height);
        } else if (line.rfind("Band ", 0) == 0) {
            // Counts one heading line per band, so four bands give 4; the detail lines under a
            // heading start with other words.
            ++report.bands;
        }
    }
    return report;
}

// The fields of a name-value list that gdalinfo also reports agree with it.
int compareFields(char** list, const Report& report, const std::string& what)
{
    // Returned so that the caller can demand a minimum. A null list, or one that shares no name
    // with the report, yields 0 and would otherwise pass without checking anything.
    int compared = 0;
    for (std::size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const std::string entry = list[i];
        // Entries may separate name and value by '=' or ':', so the name ends at whichever comes
        // first.
        const std::string name = entry.substr(0, entry.find_first_of("=:"));
        const auto it = report.fields.find(name);
        if (it == report.fields.end())
            continue;
        // gdalinfo drops the leading blanks of a value kept in its side file (FBKGC).
        std::string ours = fetchNameValue(list, name.c_str());
        // Only leading blanks are cut from our value. Theirs has lost its trailing blanks in
        // gdalinfo(), so a field we leave padded at the end shows up as a mismatch.
        ours.erase(0, ours.find_first_not_of(' ') == std::string::npos ? ours.size() : ours.find_first_not_of(' '));
        std::string theirs = it->second;
        theirs.erase(0, theirs.find_first_not_of(' ') == std::string::npos ? theirs.size()
                                                                            : theirs.find_first_not_of(' '));
        // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in
        // a function returning int.
        EXPECT_EQ(ours, theirs) << what << " " << name;
        ++compared;
    }
    return compared;
}

class NitfGdalTest : public ::testing::Test {
protected:
    ImgoTest::ScratchDirectory scratch_;
};

TEST_F(NitfGdalTest, FilesWrittenByGdalAgreeWithGdalinfo)
{
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin is not installed";
    const std::string gray = scratch_.file("g.pgm"), colour = scratch_.file("c.ppm");
    {
        // The text header gives width, height and maximum value; raw samples follow its newline,
        // 960 bytes for P5 and three times that for P6.
        std::string g = "P5 40 24 255\n", c = "P6 40 24 255\n";
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) {
                // The sum passes 255 and wraps: at x 39, y 23 it is 342, stored as 86.
                g += char((x * 7 + y * 3) & 0xFF);
                // The step of 50 makes the three bands differ at the same pixel.
                for (int k = 0; k < 3; ++k)
                    c += char((x * 7 + y * 3 + k * 50) & 0xFF);
            }
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before gdal_translate reads it.
        std::ofstream(gray, std::ios::binary) << g;
        std::ofstream(colour, std::ios::binary) << c;
    }
    const struct {
        const char* name;
        std::string source;
        // Pasted unquoted into the shell command, hence the inner quotes around the TEXT option
        // with its blank.
        const char* options;
        const char* irep;
        const char* ic;
        // The "multi" case picks band 1 twice to get four bands, and each band of a MULTI image
        // counts as a frame. The three bands of an RGB image make up one frame.
        int frames;
        int texts;
    } kCases[] = {
        {"gray", gray, "", "MONO", "NC", 1, 0},
        {"rgb", colour, "", "RGB", "NC", 1, 0},
        {"multi", colour, "-b 1 -b 2 -b 3 -b 1 -co IREP=MULTI", "MULTI", "NC", 4, 0},
        {"jpeg", colour, "-co IC=C3", "YCbCr601", "C3", 1, 0},
        {"j2k", colour, "-co IC=C8", "RGB", "C8", 1, 0},
        {"text", gray, "-co 'TEXT=DATA_0=HELLO TEXT' -co TRE=PIXTRE=abcdef", "MONO", "NC", 1, 1},
    };
    for (const auto& k : kCases) {
        const std::string path = scratch_.file(std::string(k.name) + ".ntf");
        if (!run("gdal_translate -q -of NITF " + std::string(k.options) + " '" + k.source + "' '" + path + "'")) {
            // A GDAL without the JPEG 2000 writer cannot make this one.
            EXPECT_STREQ(k.ic, "C8") << k.name;
            continue;
        }
        const Report report = gdalinfo(path, scratch_.file(std::string(k.name) + ".txt"));
        // Stops here if gdalinfo gave no report, before the at() calls below would throw on a
        // missing field.
        ASSERT_EQ(report.fields.count("NITF_FHDR"), 1u) << k.name;
        NITFDataSet set(ImgoTest::pathSpecifier(path));
        ASSERT_TRUE(set.header() != nullptr && set.header()->valid) << k.name;
        EXPECT_EQ(set.numFrames(), k.frames) << k.name;
        // Holds for "multi" as well: its four frames come from one image segment.
        EXPECT_EQ(set.countSegments(NITFSegmentInfo::Image), 1) << k.name;
        EXPECT_EQ(set.countSegments(NITFSegmentInfo::Text), k.texts) << k.name;
        const NITFImageHeader* image = set.imageHeaderOfFrame(0);
        ASSERT_NE(image, nullptr) << k.name;
        EXPECT_EQ(image->columns, report.width) << k.name;
        EXPECT_EQ(image->rows, report.height) << k.name;
        EXPECT_EQ(image->bandCount, report.bands) << k.name;
        EXPECT_EQ(image->irepText, k.irep) << k.name;
        EXPECT_EQ(image->irepText, report.fields.at("NITF_IREP")) << k.name;
        EXPECT_EQ(image->ic, k.ic) << k.name;
        EXPECT_EQ(image->ic, report.fields.at("NITF_IC")) << k.name;
        EXPECT_EQ(std::string(1, image->imodeChar), report.fields.at("NITF_IMODE")) << k.name;
        EXPECT_NE(image->blockOffset(0, 0, 0), NITFImageHeader::kMissing) << k.name;
        // The file's size is the end of the last segment.
        const NITFSegmentInfo& last = set.header()->segments.back();
        EXPECT_EQ(last.dataStart + std::uint64_t(last.dataLength), readAll(path).size()) << k.name;
        // The floor of 20 keeps the comparison from passing emptily if our field names stopped
        // matching those of gdalinfo.
        EXPECT_GE(compareFields(set.header()->fields, report, k.name), 20) << k.name;
        EXPECT_GE(compareFields(image->fields, report, k.name), 20) << k.name;
        if (k.texts > 0) {
            // There is room for two entries although one is expected, so a surplus text segment
            // could be reported as well.
            const NITFText* text[2] = {};
            ASSERT_EQ(set.listTextSegments(text, 2), 1);
            std::string data(std::size_t(text[0]->dataLength), '\0');
            EXPECT_EQ(set.readTextData(*text[0], reinterpret_cast<unsigned char*>(data.data())), 0);
            EXPECT_EQ(data, "HELLO TEXT");
            std::int64_t length = 0;
            // The extension may sit in the image subheader or in the file header, and either place
            // is accepted. The length belongs to the search that succeeded, and the data has no
            // terminating zero, so the string is built from both.
            const unsigned char* tre = findTRE(image->extendedTres, image->extendedTreLength, "PIXTRE", length);
            if (tre == nullptr)
                tre = findTRE(set.header()->extendedTres, set.header()->extendedTreLength, "PIXTRE", length);
            ASSERT_NE(tre, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(tre), std::size_t(length)), "abcdef");
        }
    }
}

}  // namespace
