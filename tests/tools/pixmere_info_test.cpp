// pixmere info end to end: the description of files written by the PNG codec (format,
// frames, data models, properties as name = value), and one-line refusals of bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/png/png_properties.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "runtime/string_buffer.h"
#include "tool_test_support.h"

namespace {

using ToolTest::writePng;

class PixmereInfoTest : public ToolTest::PixmereTest {};

Imgo::StringBuffer asciiText(const char* text)
{
    return Imgo::AsciiStringBuffer(text);
}

TEST_F(PixmereInfoTest, TheBundledSampleIsDescribedWhole)
{
    const ImgoTest::ProgramResult result = run({"info", PIXMERE_SAMPLE});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::string("file: ") + PIXMERE_SAMPLE +
                              "\n"
                              "format: Portable Network Graphics (PNG)\n"
                              "frames: 1\n"
                              "frame 0: 256 x 256, RGBA, 32 bits per pixel\n"
                              "  data: 8-bit unsigned integer samples, 4 channels (red, green, blue, alpha)\n"
                              "  properties:\n"
                              "    Transparency = alpha channel\n"
                              "    Density = 28.34 x 28.34 per cm\n"
                              "    Title = \"Pixmere sample: RGBA gradient\"\n"
                              "    Software = \"pixmere-make-sample\"\n"
                              "geo-referencing: none\n");
}

TEST_F(PixmereInfoTest, DataModelsAndPropertiesOfEachKindOfFile)
{
    // A palette image with every kind of property value: a transparency table, a colour,
    // a number, an enumeration, a flag and a text that needs escapes; a gray one with a set
    // of members.
    const Imgo::RgbColor colors[4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    writePng(scratch.file("palette.png"), Imgo::RgbPaletteModel(8, 4, colors), Imgo::Size(20, 10),
             [](Imgo::FileWriteDescriptor& writer) {
                 PngTransparency alphas(PNG_COLOR_TYPE_PALETTE);
                 const unsigned char table[256] = {0, 128};
                 alphas.setPaletteAlphas(table);
                 PngBackground background;
                 Imgo::ImagePixel index(Imgo::DataModelAttributes::PixelPalette);
                 index.setToZero();
                 index.value[0] = 2;
                 background.setColor(index, Imgo::FormatCodecColorProperty::Background);
                 // libpng takes only a gamma that agrees with the sRGB chunk.
                 PngGamma gamma;
                 gamma.setValue(0.45455);
                 PngText comment(asciiText(""), 100, PngText::Comment);
                 comment.setValue(asciiText("two\nlines, \"quoted\"\tand \x01"));
                 const PngSRGB intent;
                 const PngInterlacing interlaced(true);
                 for (const Imgo::FormatCodecPropertyInterface* p :
                      std::vector<const Imgo::FormatCodecPropertyInterface*>{&alphas, &background, &gamma, &comment,
                                                                              &intent, &interlaced})
                     ASSERT_TRUE(writer.setProperty(p));
             },
             // Indices within the palette.
             [](int row, unsigned char* bytes, int count) {
                 for (int i = 0; i < count; ++i)
                     bytes[i] = static_cast<unsigned char>((row + i) % 4);
             });
    writePng(scratch.file("gray.png"), Imgo::RgbGrayModel(), Imgo::Size(3, 2), [](Imgo::FileWriteDescriptor& writer) {
                 const PngPageOffset offset;
                 ASSERT_TRUE(writer.setProperty(&offset));
             });
    writePng(scratch.file("rgb.png"), Imgo::RgbModel(24), Imgo::Size(7, 5));
    writePng(scratch.file("bitonal.png"), Imgo::BitonalModel(), Imgo::Size(9, 4));

    struct Case {
        const char* file;
        std::vector<std::string> frameLines;  // from "frame 0:" to the last property
    };
    const Case cases[] = {
        {"palette.png",
         {"frame 0: 20 x 10, palette of 4 colours, 8 bits per pixel",
          "  data: 8-bit palette indices, 1 channel; palette of 4 colours",
          "  properties:",
          "    Transparency = alpha per palette entry",
          "    Gamma = 0.45455",
          "    Background colour = background #00ff00ff",  // palette entry 2's colour
          "    sRGB rendering intent = Perceptual",
          "    Interlacing = yes",
          "    Comment = \"two\\nlines, \\\"quoted\\\"\\tand \\x01\""}},
        {"gray.png",
         {"frame 0: 3 x 2, gray, 8 bits per pixel", "  data: 8-bit unsigned integer samples, 1 channel (gray)",
          "  properties:",
          "    Page offset = {Horizontal offset = 0, Vertical offset = 0, Offset unit = Pixels}"}},
        {"rgb.png",
         {"frame 0: 7 x 5, RGB, 32 bits per pixel (24 used)",
          "  data: 8-bit unsigned integer samples, 3 channels (red, green, blue); the fourth sample of each pixel is "
          "unused",
          "  properties: none"}},
        {"bitonal.png",
         {"frame 0: 9 x 4, bitonal, 1 bit per pixel", "  data: 1-bit samples, 1 channel (bitonal); a set bit is black",
          "  properties:", "    Significant gray bits = 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ImgoTest::ProgramResult result = run({"info", scratch.file(c.file)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> expected = {"file: " + scratch.file(c.file), "format: Portable Network Graphics (PNG)",
                                             "frames: 1"};
        expected.insert(expected.end(), c.frameLines.begin(), c.frameLines.end());
        expected.push_back("geo-referencing: none");
        EXPECT_EQ(lines(result.out), expected) << result.out;
    }
}

TEST_F(PixmereInfoTest, BadFilesGiveOneLineAndExitCodeOne)
{
    ASSERT_NO_FATAL_FAILURE(writePng(scratch.file("whole.png"), Imgo::RgbModel(24), Imgo::Size(40, 30)));
    std::string whole;
    {
        std::ifstream in(scratch.file("whole.png"), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.file(name), std::ios::binary) << bytes;
        return scratch.file(name);
    };
    const std::string cutHeader = write("cut-header.png", whole.substr(0, 20));
    const std::string text = write("notes.png", "not an image at all\n");
    const std::string empty = write("empty.png", "");
    std::filesystem::create_directory(scratch.file("folder.png"));

    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {scratch.file("missing.png"), "pixmere: cannot read '" + scratch.file("missing.png") + "': No such file or directory"},
        // Folders go to the codecs (a grid coverage is one): an empty one is nobody's.
        {scratch.file("folder.png"), "pixmere: '" + scratch.file("folder.png") +
                                         "' is not a file of any registered format (see 'pixmere formats')"},
        {empty, "pixmere: cannot read '" + empty + "': the file is empty"},
        {text, "pixmere: '" + text + "' is not a file of any registered format (see 'pixmere formats')"},
        // The reason follows: the codec's message, or what the host sees of the structure.
        {cutHeader, "pixmere: '" + cutHeader + "' is a damaged Portable Network Graphics (PNG) file: "},
        {"/dev/null", "pixmere: cannot read '/dev/null': not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ImgoTest::ProgramResult result = run({"info", c.file});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        // A message ending in ": " promises a reason after it.
        if (c.message.back() == ' ')
            EXPECT_GT(result.err.size(), c.message.size() + 1) << result.err;
        else
            EXPECT_EQ(result.err, c.message + "\n");
    }

    // Wrong use is exit code 2.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"info"}, {"info", text, text}, {"info", "--jsn", text}}) {
        const ImgoTest::ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_EQ(result.err.rfind("pixmere: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(" (usage: pixmere info FILE [--json])\n"), std::string::npos) << result.err;
    }
}

}  // namespace

namespace {

class PixmereInfoJsonTest : public ToolTest::PixmereTest {
protected:
    // The JSON of 'info --json path', read back by Python's json module when it is there:
    // one line per field that the test looks at. Empty when python3 is missing.
    std::vector<std::string> readBack(const std::string& path, std::string& json)
    {
        const ImgoTest::ProgramResult result = run({"info", "--json", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        json = result.out;
        std::ofstream(scratch.file("out.json"), std::ios::binary) << json;
        if (runCommand({"/usr/bin/env", "python3", "-c", "import json"}).exitCode != 0)
            return {};
        const char* script =
            "import json, sys\n"
            "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "f = d['frameList'][0]\n"
            "m = f['dataModel']\n"
            "print(d['file']); print(d['format']); print(d['frames'], f['width'], f['height'], d['georeferencing'])\n"
            "print(m['sampleType'], m['bitsPerSample'], m['channels'], ','.join(m['channelNames']), m['paletteColours'])\n"
            "for p in f['properties']: print(p['name'], '=', ascii(p['value']), p.get('cut', False))\n";
        const ImgoTest::ProgramResult python = runCommand({"/usr/bin/env", "python3", "-c", script, scratch.file("out.json")});
        EXPECT_EQ(python.exitCode, 0) << python.err << json;
        return lines(python.out);
    }
};

TEST_F(PixmereInfoJsonTest, TheDescriptionIsValidJsonWithEveryValue)
{
    // A name and texts that need escapes: quotes, a backslash, control characters and a
    // Latin-1 letter; a text too long to show whole; an integer property and a flag.
    const std::string path = scratch.file("a \"quoted\" \\ name \xc3\xa9.png");
    const std::string longText(5000, 'x');
    const Imgo::RgbColor colors[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    writePng(path, Imgo::RgbPaletteModel(8, 2, colors), Imgo::Size(6, 4), [&](Imgo::FileWriteDescriptor& writer) {
        PngText comment(asciiText(""), 100, PngText::Comment);
        comment.setValue(asciiText("two\nlines, \"quoted\"\tand \x01 caf\xe9"));
        PngText author(asciiText(""), 6000, PngText::Author);
        author.setValue(asciiText(longText.c_str()));
        const PngInterlacing interlaced(true);
        const PngPageOffset offset;
        for (const Imgo::FormatCodecPropertyInterface* p :
             std::vector<const Imgo::FormatCodecPropertyInterface*>{&comment, &author, &interlaced, &offset})
            ASSERT_TRUE(writer.setProperty(p));
    }, [](int row, unsigned char* bytes, int count) {
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>((row + i) % 2);
    });

    std::string json;
    const std::vector<std::string> fields = readBack(path, json);
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    EXPECT_EQ(lineCount(json), 1u);
    // Without Python, the minimal check: no raw control character inside the text.
    for (char c : json.substr(0, json.size() - 1))
        EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    if (fields.empty())
        GTEST_SKIP() << "python3 is not installed: the JSON was checked only roughly";

    const std::vector<std::string> expected = {
        path,
        "Portable Network Graphics (PNG)",
        "1 6 4 None",
        "palette index 8 1 index 2",
        "Page offset = '{Horizontal offset = 0, Vertical offset = 0, Offset unit = Pixels}' False",
        "Interlacing = True False",
        "Comment = 'two\\nlines, \"quoted\"\\tand \\x01 caf\\xe9' False",
        "Author = '" + std::string(200, 'x') + "' True",
    };
    EXPECT_EQ(fields, expected) << json;

    // A name that is not UTF-8 is carried byte for byte: its stray bytes as the lone
    // surrogates U+DC80 + byte, which Python reads back as the same file name.
    const std::string stray = scratch.file("stray \xff\xfe caf\xe9.png");
    writePng(stray, Imgo::RgbModel(24), Imgo::Size(2, 2));
    const ImgoTest::ProgramResult result = run({"info", "--json", stray});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("stray \\udcff\\udcfe caf\\udce9.png"), std::string::npos) << result.out;
    std::ofstream(scratch.file("stray.json"), std::ios::binary) << result.out;
    const ImgoTest::ProgramResult python = runCommand(
        {"/usr/bin/env", "python3", "-c",
         "import json, sys; print(json.load(open(sys.argv[1], encoding='utf-8'))['file'] == sys.argv[2])",
         scratch.file("stray.json"), stray});
    EXPECT_EQ(python.out, "True\n") << python.err;
}

TEST_F(PixmereInfoJsonTest, ALongTextIsCutInBothDescriptions)
{
    const std::string path = scratch.file("long.png");
    const std::string value = std::string(300000, 'a') + "tail";
    writePng(path, Imgo::RgbGrayModel(), Imgo::Size(2, 2), [&](Imgo::FileWriteDescriptor& writer) {
        PngText title(asciiText(""), int(value.size()) + 1, PngText::Title);
        title.setValue(asciiText(value.c_str()));
        ASSERT_TRUE(writer.setProperty(&title));
    });
    const ImgoTest::ProgramResult plain = run({"info", path});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    const std::vector<std::string> out = lines(plain.out);
    EXPECT_NE(std::find(out.begin(), out.end(), "    Title = \"" + std::string(200, 'a') + "\"..."), out.end())
        << plain.out.substr(0, 1000);
    EXPECT_LT(plain.out.size(), 1000u);

    std::string json;
    const std::vector<std::string> fields = readBack(path, json);
    EXPECT_LT(json.size(), 1500u);
    if (!fields.empty()) {
        EXPECT_EQ(fields.back(), "Title = '" + std::string(200, 'a') + "' True");
    }
}

}  // namespace

namespace {

TEST_F(PixmereInfoTest, SideFileGeoReferencingIsShown)
{
    const std::string path = scratch.file("map.png");
    ASSERT_NO_FATAL_FAILURE(writePng(path, Imgo::RgbGrayModel(), Imgo::Size(20, 10)));
    // A world file turned 30 degrees: a = 2 cos 30, d = 2 sin 30, b = 2 sin 30, e = -2 cos 30.
    std::ofstream(scratch.file("map.pgw"), std::ios::binary)
        << "1.7320508075688772\r\n1\r\n1\r\n-1.7320508075688772\r\n101\r\n199\r\n";
    const ImgoTest::ProgramResult result = run({"info", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> all = lines(result.out);
    const auto geo = std::find(all.begin(), all.end(), "geo-referencing: World file correlation (" +
                                                         scratch.file("map.pgw") + ")");
    ASSERT_NE(geo, all.end()) << result.out;
    const std::vector<std::string> shown(geo + 1, all.end());
    // Today's four lines, then the GIS view: geotransform, four corners, centre, area or point.
    ASSERT_EQ(shown.size(), 11u) << result.out;
    EXPECT_EQ(shown[0].rfind("  insertion point (lower left): (", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1], "  resolution: 2 x 2 per pixel");
    EXPECT_EQ(shown[2].rfind("  rotation: 30", 0), 0u) << shown[2];
    EXPECT_EQ(shown[3], "  units: none");
    EXPECT_EQ(shown[4].rfind("  geotransform: ", 0), 0u) << shown[4];
    EXPECT_EQ(shown[10], "  pixel is: not stated");
    const std::string json = run({"info", "--json", path}).out;
    EXPECT_NE(json.find("\"georeferencing\": {\"source\": \"World file correlation\", \"sideFile\": \"" +
                        scratch.file("map.pgw") + "\", \"insertionPoint\": ["),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"resolution\": [2, 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"units\": \"none\", \"epsg\": null}"), std::string::npos) << json;

    // A world file that does not parse is no geo-referencing.
    std::ofstream(scratch.file("map.pgw"), std::ios::binary | std::ios::trunc) << "1\n2\n3\n";
    EXPECT_EQ(lines(run({"info", path}).out).back(), "geo-referencing: none");
}

}  // namespace
