// The DDS reader and writer against independent programs: PIL decodes our written files,
// hand-built block textures and files that ImageMagick compresses to the pixels we do.
// Each test skips without its program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dds_test_support.h"
#include "png_roundtrip_support.h"

namespace {

using namespace DdsTest;
using DMA = Imgo::DataModelAttributes;

// Collects what the command prints on stdout. Its exit status is dropped with the pipe, so a
// failing command shows only as short or empty text. If popen fails, the pipe is null, the loop is
// skipped and the result is empty.
std::string run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char chunk[4096];
    std::size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        out.append(chunk, n);
    return out;
}

// Two digits make one byte, so "0aff" gives {10, 255}. A last single digit is ignored and an empty
// line gives no bytes, which expectSameAsPil relies on to notice a failed decode.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// PIL's RGBA pixels of each file, one hex line per file.
const char* const kDecode = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    print(im.convert("RGBA").tobytes().hex())
)PY";

// The standard fixes the output of mt19937 for a given seed, so the same seed gives the same bytes
// in every run and a mismatch can be reproduced.
Bytes randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<unsigned char>(generator());
    return b;
}

class DdsOracle : public DdsFiles {
protected:
    // Level 0 of our reading as RGBA.
    Bytes ourRgba(const std::string& path)
    {
        auto read = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (!frame)
            return {};
        const Bytes all = pixels(*frame);
        // Frames that are not Gray already come as four bytes per pixel. A gray one has a single
        // byte, so it is widened below to what PIL's conversion to RGBA makes of a gray image: 200
        // becomes 200, 200, 200, 255.
        if (frame->dataModelType() != DMA::Gray)
            return all;
        Bytes rgba;
        for (unsigned char v : all)
            rgba.insert(rgba.end(), {v, v, v, 255});
        return rgba;
    }
    // Ours and PIL's decoding of every file agree.
    void expectSameAsPil(const std::string& python, const std::vector<std::string>& files)
    {
        // The paths go to the shell unquoted, separated by spaces, so test file names must stay
        // free of spaces and shell characters.
        std::string arguments;
        for (const auto& f : files)
            arguments += " " + f;
        // One Python process decodes the whole list and prints in argument order, so line and file
        // are matched by position alone. The script stands between single quotes, so kDecode must
        // not contain one.
        std::istringstream lines(run(python + " -c '" + kDecode + "'" + arguments));
        for (const auto& f : files) {
            SCOPED_TRACE(f);
            std::string line;
            std::getline(lines, line);
            const Bytes theirs = fromHex(line);
            // An error in PIL ends the script, so the failing file and those after it get empty
            // lines. Stopping at the first empty one names the file that caused it.
            ASSERT_FALSE(theirs.empty()) << "PIL did not decode the file";
            EXPECT_EQ(ourRgba(f), theirs);
        }
    }
};

TEST_F(DdsOracle, PilDecodesOurFilesAndHandBuiltBlocksToOurPixels)
{
    const std::string python = PngTest::pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";
    std::vector<std::string> files;
    // Written by us.
    {
        const std::string path = scratch_.file("ours_rgba.dds");
        // Five rows of seven pixels at four bytes each: 28 bytes a row, 140 in total. Height and
        // width differ, so swapping them would change the picture.
        MemoryRows rows(5, 7, 28, randomBytes(7 * 5 * 4, 1));
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataModelType(DMA::Rgb);
        file->writeFrame(frame.get(), &rows);
        files.push_back(path);
    }
    {
        const std::string path = scratch_.file("ours_gray.dds");
        MemoryRows rows(3, 9, 9, randomBytes(27, 2));
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataModelType(DMA::Gray);
        file->writeFrame(frame.get(), &rows);
        files.push_back(path);
    }
    // Hand-built: random blocks reach every colour and alpha mode; odd sizes cut blocks.
    struct Blocks {
        const char* fourCC;
        int width, height, blockBytes;
    } const kinds[] = {{"DXT1", 12, 8, 8}, {"DXT1", 10, 6, 8}, {"DXT3", 12, 8, 16}, {"DXT5", 12, 8, 16}, {"DXT5", 5, 7, 16}};
    // The seed sets the block data and also the file name. It is raised before the name is built,
    // so the first file has data from seed 10 and is called DXT1_11.dds; the two DXT1 files
    // therefore don't overwrite each other.
    unsigned seed = 10;
    for (const Blocks& k : kinds) {
        Layout l = fourCCLayout(std::uint32_t(k.width), std::uint32_t(k.height), k.fourCC);
        // Sizes round up to whole blocks: 10 x 6 takes 3 x 2 blocks of 8 bytes, 48 in all, and 5 x
        // 7 takes 2 x 2 blocks of 16, 64 in all.
        l.data = randomBytes(std::size_t((k.width + 3) / 4 * ((k.height + 3) / 4) * k.blockBytes), seed++);
        files.push_back(write(build(l), std::string(k.fourCC) + "_" + std::to_string(seed) + ".dds"));
    }
    // Packed layouts PIL reads: blue-first 32 and 24 bits.
    Layout bgra = rgbLayout(4, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    bgra.data = randomBytes(4 * 3 * 4, 30);
    files.push_back(write(build(bgra), "bgra.dds"));
    // A zero alpha mask also leaves the alpha flag clear in rgbLayout, so both decoders have to
    // fill in opaque alpha themselves.
    Layout bgr = rgbLayout(4, 3, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    bgr.data = randomBytes(4 * 3 * 3, 31);
    files.push_back(write(build(bgr), "bgr.dds"));
    expectSameAsPil(python, files);
}

TEST_F(DdsOracle, ImageMagickBlockFilesDecodeAsInPil)
{
    const std::string python = PngTest::pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";
    std::string convert;
    // The first program that is executable and lists DDS as readable and writable wins. The status
    // of the pipeline is that of grep, so 0 means the format line was found.
    for (const char* candidate : {"/usr/local/bin/convert", "/usr/bin/convert"}) {
        const std::string probe = std::string("test -x ") + candidate + " && " + candidate +
                                  " -list format 2>/dev/null | grep -q 'DDS.* rw'";
        if (std::system(probe.c_str()) == 0) {
            convert = candidate;
            break;
        }
    }
    if (convert.empty())
        GTEST_SKIP() << "ImageMagick that writes DDS is not installed";
    // The source picture: a PAM with alpha, made here.
    const int width = 21, height = 13;
    Bytes pam;
    const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    pam.assign(head.begin(), head.end());
    // Columns 0 to 9 are opaque and the others vary in alpha. Red and green stay within a byte
    // without a mask: at most 20 * 12 = 240 and 12 * 19 = 228.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pam.insert(pam.end(), {static_cast<unsigned char>(x * 12), static_cast<unsigned char>(y * 19),
                                   static_cast<unsigned char>((x * y * 7) & 0xFF),
                                   static_cast<unsigned char>(x < 10 ? 255 : (x * 23 + y * 5) & 0xFF)});
    const std::string source = write(pam, "source.pam");
    std::vector<std::string> files;
    for (const char* compression : {"dxt1", "dxt5"}) {
        const std::string out = scratch_.file(std::string("magick_") + compression + ".dds");
        const std::string command = convert + " " + source + " -define dds:compression=" + compression + " " + out +
                                    " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes file = readAll(out);
        ASSERT_GT(file.size(), 128u);
        // The size check above keeps this read inside the file. Offset 84 holds the FourCC, and
        // character 3 of "dxt1" or "dxt5" is the digit that tells them apart.
        EXPECT_EQ(get32(file, 84), fourCC(compression[3] == '1' ? "DXT1" : "DXT5"));
        EXPECT_EQ(decodability(file), 0);
        files.push_back(out);
    }
    expectSameAsPil(python, files);
}

}  // namespace
