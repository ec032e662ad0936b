// The GIF reader against an independent writer and reader: every GIF that PIL writes
// (interlaced or not, global or local table, transparency, a table that fills up)
// decodes to PIL's own first-frame pixels. Skips without a Python that has PIL.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/gif/gif_codec.h"
#include "image/data_buffer.h"
#include "png_roundtrip_support.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the script through the shell and returns what it prints. The script sits between single
// quotes, so it must contain none itself; kDecode and kWriteVariants use only double quotes. The
// arguments are not quoted, so the shell splits them at spaces.
std::string runPython(const std::string& python, const std::string& script, const std::string& arguments)
{
    const std::string command = python + " -c '" + script + "' " + arguments;
    // pclose is the deleter, so the child is waited for on return. A failed popen leaves the
    // pointer null: the deleter is not called, the loop is not entered and the result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char chunk[4096];
    std::size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        out.append(chunk, n);
    return out;
}

// Two digits make one byte: "ff00" gives 255, 0. A last odd digit is ignored, and an empty line
// gives an empty result, which cannot equal a frame that has pixels.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// PIL's first frame of each file as RGBA, one hex line per file.
const char* const kDecode = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.seek(0)
    im.load()
    print(im.convert("RGBA").tobytes().hex())
)PY";

// Writes the variants into the folder given, one name per line.
const char* const kWriteVariants = R"PY(
import random, sys
from PIL import Image
d = sys.argv[1]
random.seed(7)
def noise(w, h, colours):
    im = Image.new("P", (w, h))
    im.putdata([random.randrange(colours) for _ in range(w * h)])
    im.putpalette([(i * 37 + c * 91) % 256 for i in range(256) for c in range(3)])
    return im
def smooth(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 5) % 256, (y * 3) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
    return im
small = noise(9, 7, 200)
square = noise(40, 33, 256)
big = noise(301, 203, 256)
four = noise(37, 21, 4)
for name, im, kw in [
    ("small.gif", small, {}),
    ("plain.gif", square, {"interlace": False}),
    ("interlaced.gif", square, {"interlace": True}),
    ("local.gif", square, {"include_color_table": True, "interlace": False}),
    ("local_interlaced.gif", square, {"include_color_table": True}),
    ("transparent.gif", square, {"transparency": 5, "interlace": False}),
    ("transparent_interlaced.gif", square, {"transparency": 200}),
    ("four_colours.gif", four, {"optimize": True, "interlace": False}),
    ("big.gif", big, {"interlace": False}),
    ("big_interlaced.gif", big, {}),
    ("from_rgb.gif", smooth(64, 48), {}),
]:
    im.save(d + "/" + name, **kw)
    print(name)
anim = [noise(20, 18, 256), noise(20, 18, 16)]
anim[0].save(d + "/animated.gif", save_all=True, append_images=anim[1:], duration=50)
print("animated.gif")
)PY";

// Our pixels as RGBA: palette colours, alpha 0 at the transparent index.
Bytes decodeRgba(const GifFormatCodec& codec, const std::string& path, int& entries)
{
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    entries = frame->numPaletteEntries();
    // Room for 256 entries of three bytes, so whatever index a row byte holds, the lookup below
    // stays inside the buffer.
    Bytes palette(768, 0);
    frame->getPalette(256, palette.data());
    // Opaque is the default: a frame without a transparency property fails the cast below, null
    // included, and keeps 255 for each index.
    Bytes alphas(256, 255);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(
        frame->getProperty(Imgo::FormatCodecPropertyInterface::Transparency));
    if (auto* transparency = dynamic_cast<Imgo::FormatCodecTransparency*>(property.get()))
        transparency->getPaletteAlphas(alphas.data());
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    Bytes row(std::size_t(it->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), it->bytesPerRow());
    Bytes all;
    it->start();
    for (int r = 0; r < rows; ++r) {
        // start() already stands on row 0, so nextRow() is called only from the second row on.
        if (r > 0)
            it->nextRow();
        it->getRow(buffer);
        for (int c = 0; c < columns; ++c) {
            // The row byte is a palette index: index 5 takes its colour from bytes 15 to 17 and
            // its alpha from alphas[5].
            const unsigned char* p = palette.data() + std::size_t(row[std::size_t(c)]) * 3;
            all.insert(all.end(), {p[0], p[1], p[2], alphas[row[std::size_t(c)]]});
        }
    }
    it->finish();
    return all;
}

class GifPillowOracle : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the body can rely on python_ being
    // set.
    void SetUp() override
    {
        python_ = PngTest::pythonWithPil();
        if (python_.empty())
            GTEST_SKIP() << "python3 with PIL is not installed";
    }
    std::string python_;
    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
};

}  // namespace

TEST_F(GifPillowOracle, EveryVariantPilWritesDecodesToPilsFirstFrame)
{
    // The script prints a name only after saving that file, so a script that stops halfway gives a
    // shorter list.
    std::istringstream names(runPython(python_, kWriteVariants, scratch_.file("")));
    std::vector<std::string> files;
    for (std::string name; std::getline(names, name);)
        files.push_back(scratch_.file(name));
    // Eleven variants from the script's list plus animated.gif. Without this check an empty list
    // would pass, as the loop below would have nothing to compare. A new variant needs a new
    // count.
    ASSERT_EQ(files.size(), 12u);
    std::string arguments;
    for (const auto& f : files)
        arguments += " " + f;
    // One Python run decodes all the files. Its lines come in argument order, so the loop must
    // take exactly one line per file, in the same order.
    std::istringstream expected(runPython(python_, kDecode, arguments));
    GifFormatCodec codec;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        std::string line;
        std::getline(expected, line);
        EXPECT_EQ(int(codec.isDecodableFile(ImgoTest::pathSpecifier(f), nullptr)), 0);
        int entries = 0;
        const Bytes ours = decodeRgba(codec, f, entries);
        EXPECT_EQ(ours, fromHex(line));
        // Written from pixels with indices 0 to 3 and optimize on, so the table shrinks to four
        // entries; the frame must report that size and not 256.
        if (f.find("four_colours") != std::string::npos) {
            EXPECT_EQ(entries, 4);
        }
    }
}
