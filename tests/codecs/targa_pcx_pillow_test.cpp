// Targa and PCX against an independent reader and writer: every variant PIL writes
// decodes to PIL's pixels, and what our writers produce decodes in PIL to the pixels
// written. Skips without a Python that has PIL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "codecs/targa/targa_codec.h"
#include "image/data_buffer.h"
#include "png_roundtrip_support.h"
#include "support/session_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The script goes to the shell inside single quotes, so it must not contain one; the scripts below
// use double quotes throughout. The arguments are not quoted, which lets one string carry several
// paths separated by spaces. The exit status is dropped, so a failed script shows only as missing
// output.
std::string runPython(const std::string& python, const std::string& script, const std::string& arguments)
{
    const std::string command = python + " -c '" + script + "' " + arguments;
    // If popen fails the pointer is null: the loop does not run, pclose is not called, and the
    // result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char chunk[4096];
    size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
        out.append(chunk, n);
    return out;
}

// Turns each pair of digits into a byte, so "0aff" gives 10, 255. An odd last digit is ignored and
// an empty line gives no bytes.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// PIL's pixels of each file as RGBA, top row first, one hex line per file.
const char* const kDecode = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    print(im.convert("RGBA").tobytes().hex())
)PY";

// Writes every variant PIL writes into the folder given, one name per line.
const char* const kWriteVariants = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
w, h = 7, 5
rgba = Image.new("RGBA", (w, h))
rgba.putdata([((x * 37) % 256, (y * 51) % 256, (x * y * 13) % 256, (x * 29 + y * 7) % 256) for y in range(h) for x in range(w)])
rgb = rgba.convert("RGB")
gray = rgb.convert("L")
pal = rgb.quantize(16)
bit = gray.point(lambda v: 255 if v > 100 else 0).convert("1")
for name, im, kw in [
    ("rgb.tga", rgb, {}), ("rgba.tga", rgba, {}), ("gray.tga", gray, {}), ("pal.tga", pal, {}),
    ("rgb_rle.tga", rgb, {"compression": "tga_rle"}), ("rgba_rle.tga", rgba, {"compression": "tga_rle"}),
    ("gray_rle.tga", gray, {"compression": "tga_rle"}), ("pal_rle.tga", pal, {"compression": "tga_rle"}),
    ("rgb_top.tga", rgb, {"orientation": 1}),
    ("rgb.pcx", rgb, {}), ("gray.pcx", gray, {}), ("pal.pcx", pal, {}), ("bit.pcx", bit, {}),
]:
    im.save(d + "/" + name, **kw)
    print(name)
)PY";

// Our decoded frame as RGBA, top row first.
template <class Codec>
Bytes decodeRgba(const Codec& codec, const std::string& path)
{
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    if (!frame)
        return {};
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    // Room for 256 entries of three bytes, zeroed, so an index the file gives no colour for reads
    // as black.
    Bytes palette(256 * 3);
    frame->getPalette(frame->numPaletteEntries(), palette.data());
    const auto model = frame->dataModelType();
    const int used = frame->bitsUsedPerPixel();
    const int orientation = int(frame->dataOrientation());
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    Bytes row(static_cast<std::size_t>(it->bytesPerRow()));
    // The buffer stands over the row vector, so each getRow() below leaves its bytes in row, where
    // the pixel code reads them.
    Imgo::StaticBuffer buffer(row.data(), it->bytesPerRow());
    std::vector<Bytes> out;
    it->start();
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            it->nextRow();
        it->getRow(buffer);
        Bytes rgba;
        for (int c = 0; c < columns; ++c) {
            // Orientations 1 and 3 store columns right to left. With 7 columns, output column 0 is
            // then taken from x = 6.
            const int x = (orientation == 1 || orientation == 3) ? columns - 1 - c : c;
            switch (model) {
            case Imgo::DataModelAttributes::Rgb:
                // The fourth byte counts as alpha only at 32 used bits. Otherwise alpha is 255,
                // which is also what PIL fills in when it converts an opaque image to RGBA.
                rgba.insert(rgba.end(), {row[x * 4], row[x * 4 + 1], row[x * 4 + 2],
                                         static_cast<unsigned char>(used == 32 ? row[x * 4 + 3] : 255)});
                break;
            case Imgo::DataModelAttributes::Palette: {
                const unsigned char* p = palette.data() + row[std::size_t(x)] * 3;
                rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
                break;
            }
            case Imgo::DataModelAttributes::Bitonal: {
                // Pixels are packed from the high bit down: x = 9 is bit 6 of byte 1. A set bit
                // means black here.
                const bool bit = (row[std::size_t(x) / 8] >> (7 - x % 8)) & 1;
                const unsigned char v = bit ? 0 : 255;
                rgba.insert(rgba.end(), {v, v, v, 255});
                break;
            }
            default: rgba.insert(rgba.end(), {row[std::size_t(x)], row[std::size_t(x)], row[std::size_t(x)], 255});
            }
        }
        out.push_back(rgba);
    }
    it->finish();
    Bytes all;
    // Orientations 2 and 3 store the bottom row first, so those rows are joined in reverse to
    // match PIL's top-down order.
    const bool bottomUp = orientation == 2 || orientation == 3;
    for (int r = 0; r < rows; ++r) {
        const Bytes& line = out[std::size_t(bottomUp ? rows - 1 - r : r)];
        all.insert(all.end(), line.begin(), line.end());
    }
    return all;
}

// Feeds a writer from a fixed buffer of rows times bytesPerRow bytes. start() goes back to row 0,
// so the same object can serve more than one pass.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(int rows, int columns, int bytesPerRow, Bytes data)
        : rows_(rows), columns_(columns), bytes_(bytesPerRow), data_(std::move(data))
    {
    }
    int bytesPerRow() override { return bytes_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // Copies the smaller of the two sizes, so a short destination buffer is not overrun.
        std::copy_n(data_.begin() + long(current_) * bytes_, std::min(bytes_, row.numBytes()), row.data());
    }
    bool nextRow() override { return ++current_ < rows_; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

private:
    int rows_, columns_, bytes_, current_ = 0;
    Bytes data_;
};

class PillowOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty command means no usable Python. Skipping inside SetUp keeps the test body from
        // running at all.
        python_ = PngTest::pythonWithPil();
        if (python_.empty())
            GTEST_SKIP() << "python3 with PIL is not installed";
    }
    std::string python_;
    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
};

}  // namespace

TEST_F(PillowOracle, EveryVariantPilWritesDecodesToPilsPixels)
{
    // The script prints a name only after saving that file, so the list holds what was really
    // written, in order.
    std::istringstream names(runPython(python_, kWriteVariants, scratch_.file("")));
    std::vector<std::string> files;
    for (std::string name; std::getline(names, name);)
        files.push_back(scratch_.file(name));
    // Nine Targa and four PCX variants. A missing Python feature or a script that stops halfway
    // gives fewer names and ends the test here.
    ASSERT_EQ(files.size(), 13u);
    std::string arguments;
    for (const auto& f : files)
        arguments += " " + f;
    // One Python process decodes all the files and prints a line for each in argument order, so
    // lines and files are matched by position alone.
    std::istringstream expected(runPython(python_, kDecode, arguments));
    TargaFormatCodec targa;
    PcxFormatCodec pcx;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        // If the output ran short, line stays empty and the comparison with our pixels fails.
        std::string line;
        std::getline(expected, line);
        // The extension chooses the codec. The length test comes first so that the subtraction
        // cannot wrap below zero.
        const bool isTarga = f.size() > 4 && f.compare(f.size() - 4, 4, ".tga") == 0;
        EXPECT_EQ(int(isTarga ? targa.isDecodableFile(ImgoTest::pathSpecifier(f), nullptr)
                              : pcx.isDecodableFile(ImgoTest::pathSpecifier(f), nullptr)),
                  0);
        EXPECT_EQ(isTarga ? decodeRgba(targa, f) : decodeRgba(pcx, f), fromHex(line));
    }
}

TEST_F(PillowOracle, OurFilesDecodeInPilToTheWrittenPixels)
{
    using DMA = Imgo::DataModelAttributes;
    // Ten columns leave a bitonal row ending inside its second byte, so padding bits are exercised
    // too.
    const int rows = 4, columns = 10;
    struct Case {
        const char* name;
        bool targa;
        DMA::DataModelType type;
        int used;
    } cases[] = {
        {"rgb24.tga", true, DMA::Rgb, 24}, {"rgb32.tga", true, DMA::Rgb, 32},  {"gray.tga", true, DMA::Gray, 8},
        {"pal.tga", true, DMA::Palette, 8}, {"gray.pcx", false, DMA::Gray, 8}, {"pal.pcx", false, DMA::Palette, 8},
        {"bit.pcx", false, DMA::Bitonal, 1},
    };
    Bytes palette(768);
    // The channels follow different formulas and wrap at 256; entry 40 is 24, 215, 120. The middle
    // one runs down from 255, so all entries differ, and a swapped channel or shifted index
    // changes the colours.
    for (int i = 0; i < 256; ++i) {
        palette[std::size_t(i) * 3] = static_cast<unsigned char>(i * 7);
        palette[std::size_t(i) * 3 + 1] = static_cast<unsigned char>(255 - i);
        palette[std::size_t(i) * 3 + 2] = static_cast<unsigned char>(i * 3);
    }
    const TargaFormatCodec targa;
    const PcxFormatCodec pcx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_.file(c.name);
        // Rgb rows take four bytes a pixel even at 24 used bits. Bitonal rows need 10 bits, hence
        // 2 bytes, and the others one byte a pixel.
        const int bytesPerRow = c.type == DMA::Rgb ? columns * 4 : c.type == DMA::Bitonal ? 2 : columns;
        Bytes data(std::size_t(rows * bytesPerRow));
        // The pattern wraps at 256 and also fills the unused fourth byte and the padding bits, so
        // a writer that lets those leak into the picture is noticed.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 29 + 3);
        std::unique_ptr<Imgo::WriteImageFileInterface> out(c.targa ? targa.writeImage() : pcx.writeImage());
        ASSERT_TRUE(out->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
        frame->setDataModelType(c.type);
        frame->setDataSize(rows, columns);
        frame->setBitsUsedPerPixel(c.used);
        if (c.type == DMA::Palette) {
            frame->setNumPaletteEntries(256);
            frame->setPalette(palette.data());
        }
        // The 32-bit case also gives the frame a transparency property, so that its fourth byte is
        // kept as alpha.
        if (c.used == 32) {
            const TargaTransparency alpha;
            ASSERT_TRUE(frame->setProperty(&alpha));
        }
        MemoryRows iterator(rows, columns, bytesPerRow, data);
        ASSERT_EQ(out->writeFrame(frame.get(), &iterator), 1);
        // The writer goes away before another decoder and a separate process open the file.
        out.reset();
        // What we decode is what we wrote; PIL must agree with it.
        const Bytes ours = c.targa ? decodeRgba(targa, path) : decodeRgba(pcx, path);
        // 4 rows of 10 pixels at 4 bytes is 160. Without this check an empty decode and an empty
        // Python answer would compare equal.
        ASSERT_EQ(ours.size(), std::size_t(rows * columns * 4));
        EXPECT_EQ(fromHex(runPython(python_, kDecode, path)), ours);
    }
}
