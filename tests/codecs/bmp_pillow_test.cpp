// Pillow as an independent oracle: every BMP variant, hand-built or saved by Pillow,
// decodes to Pillow's pixels, and the files we write decode in Pillow to the written
// pixels. Skipped when Debian's python3-pil is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "codecs/bmp_test_support.h"
#include "support/session_fixture.h"

using namespace BmpTest;
using DMA = Imgo::DataModelAttributes;

namespace {

// Runs each candidate with an import of PIL and returns the first whose shell status is 0, trying
// the fixed system path before whatever python3 the PATH holds. An empty result means that neither
// can import it, and the tests below take that as their signal to skip.
std::string pythonWithPil()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// "make DIR": Pillow saves its own variants into DIR. Otherwise prints, per path,
// "path width height hex" of the image as 8-bit RGB.
const char* const kScript = R"PY(
import sys
from PIL import Image
if sys.argv[1] == "make":
    d = sys.argv[2]
    w, h = 19, 7
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([((x * 13 + y * 7) % 256, (x * 5 + y * 31) % 256, (x * y * 3) % 256) for y in range(h) for x in range(w)])
    rgb.save(d + "/pil_rgb.bmp")
    rgba = rgb.convert("RGBA")
    rgba.save(d + "/pil_rgba.bmp")
    rgb.convert("L").save(d + "/pil_l.bmp")
    rgb.convert("1").save(d + "/pil_1.bmp")
    rgb.convert("P", palette=Image.ADAPTIVE, colors=200).save(d + "/pil_p.bmp")
    sys.exit(0)
for p in sys.argv[1:]:
    try:
        im = Image.open(p)
        im.load()
    except Exception as e:
        print(p, "failed:", e, file=sys.stderr)
        continue
    im = im.convert("RGB")
    print(p, im.size[0], im.size[1], im.tobytes().hex())
)PY";

using Pixels = std::vector<unsigned char>;  // R, G, B, top row first

// Maps each decoded path to its width and RGB pixels. A file that Pillow rejects is reported on
// stderr and left out, so callers must look paths up with find. Paths enter the command unquoted
// and are read back split at blanks, so they must hold no whitespace or shell characters.
std::map<std::string, std::pair<int, Pixels>> pillowDecode(const std::string& python, const std::string& dir,
                                                           const std::vector<std::string>& paths)
{
    const std::string script = dir + "/decode.py";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << kScript;
    std::string command = python + " " + script;
    for (const std::string& p : paths)
        command += " " + p;
    std::map<std::string, std::pair<int, Pixels>> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::string text;
    char chunk[65536];
    std::size_t n = 0;
    // Reads until the pipe is empty, however many chunks that takes; stopping earlier could lose
    // the tail of the hex text.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, n);
    ::pclose(pipe);
    std::istringstream lines(text);
    std::string path, hex;
    int w = 0, h = 0;
    // Four fields make one record, and the first failed extraction, normally the end of the text,
    // ends the loop. The height is parsed only to step over it.
    while (lines >> path >> w >> h >> hex) {
        Pixels px;
        // Two hex digits make one byte, so "ff" becomes 255; the bound i + 1 keeps substr from
        // starting a pair that has no second digit.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            px.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out[path] = {w, px};
    }
    return out;
}

// Scales a field of the given width to 0..255 with truncating division: the 5-bit value 16 gives
// 16 * 255 / 31 = 131, and 31 gives 255. The results are compared with Pillow's for equality, so
// changing the rounding here would make the 16-bit cases fail. bits must be at least 1, or the
// divisor is 0.
unsigned expand(unsigned v, unsigned bits)
{
    const unsigned max = (1u << bits) - 1;
    return v * 255 / max;
}

// Our decoding of a file, as 8-bit RGB top row first.
bool ourDecode(const Bytes& file, int& width, Pixels& out)
{
    Opened o = open(file);
    // Without a frame there is nothing to compare, and width and out keep the values the caller
    // gave them.
    if (!o.frame)
        return false;
    int rows = 0;
    o.frame->getDataSize(rows, width);
    std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
    std::vector<Bytes> delivered = pullRows(*it, deliveredBits(*o.frame));
    // Pillow's pixels start with the top row, so rows that a bottom-up frame delivers last row
    // first are turned round before they are flattened.
    if (o.frame->dataOrientation() == Imgo::RowsBottomUp)
        std::reverse(delivered.begin(), delivered.end());
    // Three bytes per entry in the order R, G, B: index 2 is found at bytes 6, 7 and 8.
    Bytes palette(static_cast<std::size_t>(o.frame->numPaletteEntries()) * 3);
    o.frame->getPalette(o.frame->numPaletteEntries(), palette.data());
    out.clear();
    for (const Bytes& row : delivered) {
        for (int x = 0; x < width; ++x) {
            unsigned r = 0, g = 0, b = 0;
            switch (o.frame->dataModelType()) {
            // The leftmost pixel sits in the highest bit and a set bit means black. Pixel 10 is
            // bit 5 of byte 1.
            case DMA::Bitonal: r = g = b = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255; break;
            // One byte per pixel, used as it stands: gray rows of 4-bit files arrive already
            // spread over 0..255.
            case DMA::Gray: r = g = b = row[x]; break;
            case DMA::Palette:
                r = palette[3 * row[x]];
                g = palette[3 * row[x] + 1];
                b = palette[3 * row[x] + 2];
                break;
            case DMA::Rgb5b: {
                // The low byte comes first: the bytes E0 07 form 0x07E0, which in 5-6-5 is full
                // green and expands to 255.
                const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
                if (o.frame->bitFields() == DMA::BitFields565) {
                    r = expand((w >> 11) & 31, 5);
                    g = expand((w >> 5) & 63, 6);
                } else {
                    // Green has one bit less than in 5-6-5, so red starts at bit 10. The mask of
                    // 31 also drops bit 15, which delivered 5-5-5 pixels carry set: 0x83E0 gives
                    // red 0 and green 31.
                    r = expand((w >> 10) & 31, 5);
                    g = expand((w >> 5) & 31, 5);
                }
                b = expand(w & 31, 5);
                break;
            }
            default:
                // Four bytes per pixel. The fourth, alpha, is skipped because the Pillow side is
                // converted to plain RGB as well.
                r = row[4 * x];
                g = row[4 * x + 1];
                b = row[4 * x + 2];
                break;
            }
            out.insert(out.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                   static_cast<unsigned char>(b)});
        }
    }
    return true;
}

// A repeatable sample for column x, row y and channel k, wrapped to 8 bits: (10, 4, 0) gives 370 +
// 44 + 40 = 454, stored as 198. The x * y term keeps rows from being mere offsets of one another,
// and k * 101 separates the channels, so swapped rows or channels show up in a comparison.
unsigned char pattern(int x, int y, int k)
{
    return static_cast<unsigned char>(x * 37 + y * 11 + k * 101 + x * y);
}

// Builds the uncompressed pixel block in file order, bottom row first unless topDown is set.
// Samples depend on the picture row y, not on the storage position, so both orders describe the
// same picture.
Bytes storedRows(int width, int height, int bits, bool topDown = false)
{
    // Rounds a row up to whole 32-bit words: 21 pixels of 24 bits are 504 bits, and (504 + 31) /
    // 32 * 4 gives 64 bytes, of which 63 hold pixels.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    Bytes out;
    for (int s = 0; s < height; ++s) {
        const int y = topDown ? s : height - 1 - s;
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const unsigned char v = pattern(x, y, 0);
            switch (bits) {
            case 1: row[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - x % 8)); break;
            // The even pixel of each pair goes into the high nibble, the odd one into the low
            // nibble.
            case 4: row[x / 2] |= static_cast<unsigned char>((v & 15) << ((x % 2) != 0 ? 0 : 4)); break;
            case 8: row[x] = v; break;
            case 16:
                // The two bytes come from different channels of the pattern and fill all 16 bits,
                // so the same rows serve for 5-5-5 and for 5-6-5.
                row[2 * x] = v;
                row[2 * x + 1] = pattern(x, y, 1);
                break;
            default:
                // Covers 24 and 32 bits. At 32 bits the fourth byte gets pattern values too, so a
                // decoder that let it leak into a colour would be noticed.
                for (int k = 0; k < bits / 8; ++k)
                    row[static_cast<std::size_t>(x * bits / 8 + k)] = pattern(x, y, k);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Entries are 0xRRGGBB and the three channels run differently: entry 1 is 0x3561FE. A swapped
// channel order or a palette mistaken for a gray ramp therefore changes the picture.
std::vector<std::uint32_t> colourPalette(int entries)
{
    std::vector<std::uint32_t> p;
    for (int i = 0; i < entries; ++i)
        p.push_back((static_cast<std::uint32_t>(i * 53 % 256) << 16) | (static_cast<std::uint32_t>(i * 97 % 256) << 8) |
                    static_cast<std::uint32_t>(255 - i));
    return p;
}

// RLE8 rows as runs of two pixels (and a literal for an odd width), EOL each, EOB.
Bytes rle8Rows(int width, int height)
{
    Bytes out;
    for (int s = 0; s < height; ++s) {
        const int y = height - 1 - s;
        int x = 0;
        while (x + 2 <= width) {
            // A literal is 0, the count, then the indices, and an odd count needs a pad byte to
            // end on an even length. At width 21 this branch is taken once, at x = 0; after it x
            // is odd, and nine runs of two fill columns 3 to 20.
            if (x % 6 == 0 && x + 3 <= width) {
                out.insert(out.end(), {0, 3, pattern(x, y, 0), pattern(x + 1, y, 0), pattern(x + 2, y, 0), 0});
                x += 3;
            } else {
                // The run repeats the first pixel's sample for its neighbour, so the picture
                // differs from that of storedRows. That does no harm, because both decoders read
                // the same file.
                out.insert(out.end(), {2, pattern(x, y, 0)});
                x += 2;
            }
        }
        if (x < width)
            out.insert(out.end(), {1, pattern(x, y, 0)});
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

// Splits each row into groups of up to four pixels, literals at multiples of 8 and runs between
// them. Width 21 gives literals at 0, 8 and 16, runs of four at 4 and 12, and a run of one at 20.
// Four nibbles fill two bytes, so these literals need no padding.
Bytes rle4Rows(int width, int height)
{
    Bytes out;
    for (int s = 0; s < height; ++s) {
        const int y = height - 1 - s;
        int x = 0;
        while (x < width) {
            const int n = std::min(4, width - x);
            if (x % 8 == 0 && n == 4) {
                out.insert(out.end(), {0, 4,
                                       static_cast<unsigned char>(((pattern(x, y, 0) & 15) << 4) | (pattern(x + 1, y, 0) & 15)),
                                       static_cast<unsigned char>(((pattern(x + 2, y, 0) & 15) << 4) | (pattern(x + 3, y, 0) & 15))});
            } else {
                // An RLE4 run alternates between its two nibbles: with a sample of 0xA, four
                // pixels come out as A, 5, A, 5. A run of one uses the high nibble alone.
                out.insert(out.end(), {static_cast<unsigned char>(n), static_cast<unsigned char>(((pattern(x, y, 0) & 15) << 4) | 0x5)});
            }
            x += n;
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

}  // namespace

TEST(BmpPillowTest, EveryVariantDecodesToPillowsPixels)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    // Row buffers come from the session, so it has to exist before the first decode and outlast
    // the last.
    ImgoTest::ScopedSession session;
    ImgoTest::ScratchDirectory dir;

    std::vector<std::pair<std::string, Bytes>> files;
    // The layout is taken by value and built at once, so a block can go on changing the same l
    // between calls. What one case sets stays in force for the next unless it is overwritten.
    auto add = [&](const std::string& name, Layout l) { files.emplace_back(name, build(l)); };
    // At 21 pixels the rows of every depth used here below 32 bits end in padding, and the 1-bit
    // and 4-bit rows end inside a byte.
    const int w = 21, h = 5;
    Layout base;
    base.width = w;
    base.height = h;
    {
        Layout l = base;
        l.bitCount = 1;
        l.palette = {0x000000, 0xFFFFFF};
        l.pixels = storedRows(w, h, 1);
        add("1bit-black-white", l);
        // The same bits under the reversed palette must give the inverted picture, so the meaning
        // of a set bit has to come from the palette. The red and blue pair below adds two colours
        // that are not black and white.
        l.palette = {0xFFFFFF, 0x000000};
        add("1bit-white-black", l);
        l.palette = {0xFF0000, 0x0000FF};
        add("1bit-red-blue", l);
    }
    {
        Layout l = base;
        l.bitCount = 4;
        l.palette = colourPalette(16);
        l.pixels = storedRows(w, h, 4);
        add("4bit", l);
        l.palette = grayPalette(16, 17);
        add("4bit-gray", l);
        // l still holds the gray palette of the previous case, so the colours are put back before
        // the compressed one.
        l.palette = colourPalette(16);
        l.compression = 2;
        l.pixels = rle4Rows(w, h);
        add("rle4", l);
    }
    {
        Layout l = base;
        l.bitCount = 8;
        l.palette = colourPalette(256);
        l.pixels = storedRows(w, h, 8);
        add("8bit", l);
        l.palette = grayPalette(256, 1);
        add("8bit-gray", l);
        l.palette = colourPalette(256);
        l.compression = 1;
        l.pixels = rle8Rows(w, h);
        add("rle8", l);
        // Starts again from base so that the RLE compression is not carried over. The core format
        // has a 12-byte header and palette entries of three bytes instead of four.
        Layout core = base;
        core.headerSize = 12;
        core.bitCount = 8;
        core.palette = colourPalette(256);
        core.pixels = storedRows(w, h, 8);
        add("8bit-core", core);
    }
    {
        Layout l = base;
        l.bitCount = 16;
        l.pixels = storedRows(w, h, 16);
        add("16bit-555", l);
        l.compression = 3;
        // The pixel bytes are those of the 5-5-5 case; the masks alone change how they are read.
        l.masks = {0xF800, 0x7E0, 0x1F};
        add("16bit-565", l);
        // The longer header has the masks as fields of its own, while after a 40-byte header they
        // follow as separate words.
        l.headerSize = 124;
        add("16bit-565-v5", l);
    }
    {
        Layout l = base;
        l.bitCount = 24;
        l.pixels = storedRows(w, h, 24);
        add("24bit", l);
        l.height = -h;
        // A negative height means that the top row is stored first, so the rows are built anew in
        // that order and the picture stays that of the plain 24-bit case.
        l.pixels = storedRows(w, h, 24, true);
        add("24bit-top-down", l);
        Layout core = base;
        core.headerSize = 12;
        core.pixels = storedRows(w, h, 24);
        add("24bit-core", core);
    }
    {
        Layout l = base;
        l.bitCount = 32;
        l.pixels = storedRows(w, h, 32);
        add("32bit", l);
        l.compression = 3;
        // These masks name the positions that plain 32-bit pixels already use, so the picture
        // matches the previous case.
        l.masks = {0xFF0000, 0xFF00, 0xFF};
        add("32bit-masks", l);
        l.headerSize = 108;
        add("32bit-masks-v4", l);
    }

    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.file(name + ".bmp");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        paths.push_back(path);
    }
    const std::string script = dir.file("make.py");
    std::ofstream(script) << kScript;
    // The names below exist only after this run, so a failure ends the test here.
    ASSERT_EQ(std::system((python + " " + script + " make " + dir.path()).c_str()), 0);
    for (const char* name : {"pil_rgb", "pil_rgba", "pil_l", "pil_1", "pil_p"}) {
        const std::string path = dir.file(std::string(name) + ".bmp");
        std::ifstream in(path, std::ios::binary);
        // istreambuf_iterator reads raw bytes without skipping whitespace. Our decoder gets these
        // bytes, while Pillow reads the same file by its path.
        files.emplace_back(name, Bytes(std::istreambuf_iterator<char>(in), {}));
        paths.push_back(path);
    }

    const auto pillow = pillowDecode(python, dir.path(), paths);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // files and paths are filled in step, so index i names the same image in both.
        const auto found = pillow.find(paths[i]);
        ASSERT_NE(found, pillow.end()) << files[i].first << ": Pillow could not decode it";
        int width = 0;
        Pixels ours;
        ASSERT_TRUE(ourDecode(files[i].second, width, ours)) << files[i].first;
        // Pixel data alone cannot tell 21 x 5 from 5 x 21. Once the widths agree, equal pixel
        // counts also mean equal heights.
        EXPECT_EQ(width, found->second.first) << files[i].first;
        EXPECT_EQ(ours, found->second.second) << files[i].first;
    }
}

// Builds the writer's input rows and the expected RGB pixels side by side, writes one file per
// case and has Pillow decode them all in one run. Our own reader takes no part, so a mistake
// shared by reader and writer cannot cancel out.
TEST(BmpPillowTest, WrittenFilesDecodeInPillowToTheWrittenPixels)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    ImgoTest::ScopedSession session;
    ImgoTest::ScratchDirectory dir;
    BmpFormatCodec codec;
    const int w = 13, h = 4;

    struct Case {
        std::string name;
        DMA::DataModelType type;
        int bits;
        int entries;
    };
    const std::vector<Case> cases = {
        {"rgb24", DMA::Rgb, 24, 0},    {"rgb32", DMA::Rgb, 32, 0},     {"palette8", DMA::Palette, 8, 256},
        {"palette4", DMA::Palette, 4, 16}, {"gray8", DMA::Gray, 8, 0}, {"gray4", DMA::Gray, 4, 0},
        {"bitonal", DMA::Bitonal, 1, 0},
    };  // Pillow reads no 2-bit files; their packing is checked by hand in the writer tests.
    std::vector<std::string> paths;
    std::vector<Pixels> expected;
    for (const Case& c : cases) {
        // The writer takes its palette as R, G, B bytes, so each 0xRRGGBB entry is split, the
        // casts keeping the low 8 bits. All 256 entries are built in each case; the 4-bit one
        // announces and uses the first 16.
        const Bytes rgbPalette = [&] {
            Bytes p;
            for (const std::uint32_t e : colourPalette(256))
                p.insert(p.end(), {static_cast<unsigned char>(e >> 16), static_cast<unsigned char>(e >> 8),
                                   static_cast<unsigned char>(e)});
            return p;
        }();
        std::vector<Bytes> rows;
        Pixels want;
        // For w = 13 this is 52 bytes for Rgb, even when 24 bits are written, 2 for Bitonal and 13
        // otherwise. Four-bit samples are handed over one per byte, and packing them is the
        // writer's work.
        const int bytesPerRow = c.type == DMA::Rgb ? 4 * w : c.type == DMA::Bitonal ? (w + 7) / 8 : w;
        for (int y = 0; y < h; ++y) {
            Bytes row(static_cast<std::size_t>(bytesPerRow), 0);
            for (int x = 0; x < w; ++x) {
                const unsigned char v = pattern(x, y, 0);
                if (c.type == DMA::Rgb) {
                    for (int k = 0; k < 4; ++k)
                        row[static_cast<std::size_t>(4 * x + k)] = pattern(x, y, k);
                    want.insert(want.end(), {pattern(x, y, 0), pattern(x, y, 1), pattern(x, y, 2)});
                } else if (c.type == DMA::Bitonal) {
                    row[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - x % 8));
                    const unsigned char g = (v & 1) != 0 ? 0 : 255;
                    want.insert(want.end(), {g, g, g});
                } else {
                    // Masking keeps the sample within the depth: 198 becomes 6 at 4 bits and stays
                    // 198 at 8.
                    const int index = v & ((1 << c.bits) - 1);
                    row[x] = static_cast<unsigned char>(index);
                    if (c.type == DMA::Gray) {
                        // Spreads the sample over 0..255, as a viewer would show it: 6 of 15
                        // becomes 102. 255 is a multiple of 15, so nothing is lost to rounding.
                        const auto g = static_cast<unsigned char>(index * 255 / ((1 << c.bits) - 1));
                        want.insert(want.end(), {g, g, g});
                    } else {
                        want.insert(want.end(), rgbPalette.begin() + 3 * index, rgbPalette.begin() + 3 * index + 3);
                    }
                }
            }
            rows.push_back(row);
        }
        const std::string path = dir.file(c.name + ".bmp");
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        // Rows come first and columns second, the reverse of the usual width and height.
        frame->setDataSize(h, w);
        frame->setDataModelType(c.type);
        frame->setBitsUsedPerPixel(c.bits);
        if (c.entries > 0) {
            frame->setNumPaletteEntries(c.entries);
            frame->setPalette(rgbPalette.data());
        }
        Rows source(rows, w, bytesPerRow);
        // The frame is lent as a bare pointer and stays owned by the unique_ptr above.
        ASSERT_EQ(file->writeFrame(frame.get(), &source), 1) << c.name;
        paths.push_back(path);
        expected.push_back(want);
    }
    const auto pillow = pillowDecode(python, dir.path(), paths);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto found = pillow.find(paths[i]);
        ASSERT_NE(found, pillow.end()) << cases[i].name << ": Pillow could not decode it";
        EXPECT_EQ(found->second.second, expected[i]) << cases[i].name;
    }
}

// Pillow opens our RGBA files as RGBA with every alpha byte as written.
TEST(BmpPillowTest, WrittenRgbaFilesKeepTheirAlphaInPillow)
{
    const std::string python = pythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    ImgoTest::ScopedSession session;
    ImgoTest::ScratchDirectory dir;
    BmpFormatCodec codec;
    const int w = 5, h = 3;
    std::vector<Bytes> rows;
    std::string want;
    char hex[3];
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                // Alpha varies from pixel to pixel, 0, 63, 126, 189 and 252 along the top row, so
                // a writer that stored a constant would fail.
                const auto v = static_cast<unsigned char>(k == 3 ? (x * 63 + y * 17) % 256 : pattern(x, y, k));
                row.push_back(v);
                std::snprintf(hex, sizeof hex, "%02x", v);
                want += hex;
            }
        rows.push_back(row);
    }
    const std::string path = dir.file("rgba.bmp");
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataSize(h, w);
    frame->setDataModelType(DMA::Rgb);
    frame->setBitsUsedPerPixel(32);
    Rows source(rows, w, 4 * w);
    ASSERT_EQ(file->writeFrame(frame.get(), &source), 1);

    // The shell's single quotes enclose the program, so the Python text must use none itself.
    // Printing the mode makes a file opened without alpha fail at the first word.
    const std::string command = python + " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                         "print(im.mode, im.tobytes().hex())' " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[4096] = {};
    // fread returns once the buffer is full or the stream ends, so one call collects everything: 5
    // * 3 pixels give 120 hex digits, and with the mode, blank and newline 126 characters.
    const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::string(out, n), "RGBA " + want + "\n");
}
