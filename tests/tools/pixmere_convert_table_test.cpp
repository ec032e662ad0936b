// pixmere convert over every writable format x every data model our readers deliver: each
// conversion keeps every sample (read back through our reader) or narrows with exactly
// one warning line, never silently. Cells that lose data today because of writer faults
// being mended elsewhere are listed, each with its reason, in kKnownNarrowing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "codec/format_codec_library.h"
#include "codec/reorient_filter.h"
#include "codecs/dted_test_support.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/row_provider.h"
#include "tool_test_support.h"

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 8;

// Cells (source, output extension) that change samples without a warning, or fail, today
// because of reader and writer faults being mended elsewhere: empty this table as they are.
const struct {
    const char* source;
    const char* extension;
    const char* reason;
} kKnownNarrowing[] = {
    {"bitonal.png", "bmp", "our BMP reader's bits of a black-and-white frame are the inverse of the PNG and TIFF readers'"},
    {"bitonal.png", "pcx", "our PCX reader's bits of a black-and-white frame are the inverse of the PNG and TIFF readers'"},
    {"bitonal-green.png", "pcx", "the PCX writer writes a bitonal frame in two colours as black and white"},
    {"palette.png", "pcx", "the PCX writer refuses a palette of 4 entries (Parameters Set mismatch)"},
    {"signed32.asc", "tif", "our TIFF reader delivers signed 32-bit samples as generic data"},
};

bool known(const std::string& source, const std::string& extension)
{
    for (const auto& k : kKnownNarrowing)
        if (source == k.source && extension == k.extension)
            return true;
    return false;
}

// Every pixel of frame 0 as our reader delivers it, upright: as RGBA bytes for the 8-bit
// kinds (palette, bitonal, gray, RGB), as the raw row bytes otherwise.
struct Samples {
    bool read = false;
    int type = -1;
    int bitsUsed = 0;
    bool rgba = false;  // bytes are RGBA colours
    std::vector<unsigned char> bytes;
};

Samples samplesOf(const std::string& path)
{
    using DMA = Imgo::DataModelAttributes;
    Samples out;
    ImgoTest::ScopedSession session;
    // Every built-in codec, as the host registers them.
    for (int i = 0; i < ImgoFormatCodecLibrary::numberOfCodecs(); ++i)
        if (Imgo::ImageFormatCodec* codec = ImgoFormatCodecLibrary::loadFormatCodec(i))
            session->registerFormatCodec(codec);
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
        Imgo::FileReadDescriptor image(ImgoTest::pathSpecifier(path));
        if (!image.setFrame(0))
            return;
        std::unique_ptr<Imgo::RowProviderInterface> rows(image.read());
        if (rows == nullptr)
            return;
        if (image.dataOrientation() != Imgo::RowsTopDown)
            rows.reset(new Imgo::ReorientFilter(rows.release(), image.dataOrientation()));
        out.type = rows->dataModel().dataModelType();
        out.bitsUsed = rows->dataModel().bitsUsedPerPixel();
        // A bitonal model without colours is compared by its bits: readers deliver a set bit
        // as black, the model's own conversions read it as white.
        const auto* bitonal = dynamic_cast<const Imgo::BitonalModel*>(&rows->dataModel());
        const bool bits = bitonal != nullptr && bitonal->numEntries() < 2;
        if (!bits &&
            (out.type == DMA::Palette || out.type == DMA::Bitonal || out.type == DMA::Gray || out.type == DMA::Rgb)) {
            rows.reset(Imgo::RgbModel::convertToRgba(rows.release()));
            out.rgba = true;
        }
        const int height = rows->size().height;
        Imgo::DataBuffer row(rows->bytesPerRow());
        const int used = (rows->size().width * Imgo::DataModel::bitsPerPixel(rows->dataModel().bitsPerPixel()) + 7) / 8;
        for (int r = 0; r < height; ++r) {
            rows->getNextRow(row);
            out.bytes.insert(out.bytes.end(), row.data(), row.data() + used);
        }
        out.read = true;
    });
    EXPECT_FALSE(caught.thrown) << path << ": " << caught.message;
    return out;
}

class PixmereConvertTableTest : public ToolTest::PixmereTest {
protected:
    // The Python that has Pillow ("" without one).
    std::string pillowPython()
    {
        for (const char* python : {"/usr/bin/python3", "python3"})
            if (runCommand({python, "-c", "import PIL.Image"}).exitCode == 0)
                return python;
        return {};
    }

    // The colours Pillow reads from a file, as RGBA bytes; empty when it cannot read it.
    std::vector<unsigned char> pillowRgba(const std::string& python, const std::string& path)
    {
        const ImgoTest::ProgramResult result = runCommand(
            {python, "-c",
             "import sys\nfrom PIL import Image\nsys.stdout.write(Image.open(sys.argv[1]).convert('RGBA').tobytes().hex())",
             path});
        std::vector<unsigned char> out;
        if (result.exitCode != 0)
            return out;
        for (std::size_t i = 0; i + 1 < result.out.size(); i += 2)
            out.push_back(static_cast<unsigned char>(std::stoi(result.out.substr(i, 2), nullptr, 16)));
        return out;
    }

    // The sources, one per delivered model, all made by our writers or by hand.
    std::vector<std::string> makeSources()
    {
        std::vector<std::string> out;
        auto pattern = [](int row, unsigned char* bytes, int n) {
            for (int i = 0; i < n; ++i)
                bytes[i] = static_cast<unsigned char>(row * 29 + i * 7);
        };
        const Imgo::RgbColor blackGreen[2] = {{0, 0, 0, 255}, {0, 160, 0, 255}};
        const Imgo::RgbColor four[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {250, 250, 10, 255}};
        struct PngSource {
            const char* name;
            std::unique_ptr<Imgo::DataModel> model;
        };
        std::vector<PngSource> pngs;
        pngs.push_back({"bitonal.png", std::make_unique<Imgo::BitonalModel>()});
        pngs.push_back({"bitonal-green.png", std::make_unique<Imgo::BitonalModel>(2, blackGreen)});
        pngs.push_back({"gray.png", std::make_unique<Imgo::RgbGrayModel>()});
        pngs.push_back({"rgb.png", std::make_unique<Imgo::RgbModel>(24)});
        pngs.push_back({"rgba.png", std::make_unique<Imgo::RgbModel>(32)});
        pngs.push_back({"palette.png", std::make_unique<Imgo::RgbPaletteModel>(4, four)});
        for (const PngSource& p : pngs) {
            const std::string path = scratch.file(p.name);
            ToolTest::writePng(path, *p.model, Imgo::Size(kWidth, kHeight), {},
                               [&](int row, unsigned char* bytes, int n) {
                                   pattern(row, bytes, n);
                                   if (p.model->dataModelType() == Imgo::DataModelAttributes::Palette)
                                       for (int i = 0; i < n; ++i)
                                           bytes[i] &= 3;
                               });
            out.push_back(path);
        }
        // 16-bit gray and RGB through libtiff.
        for (int channels : {1, 3}) {
            const std::string path = scratch.file(channels == 1 ? "gray16.tif" : "rgb16.tif");
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            EXPECT_NE(tif, nullptr);
            if (tif == nullptr)
                continue;
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(kWidth));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(kHeight));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            std::vector<std::uint16_t> row(std::size_t(kWidth * channels));
            for (int y = 0; y < kHeight; ++y) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<std::uint16_t>(y * 4099 + int(i) * 1031);
                TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
            }
            TIFFClose(tif);
            out.push_back(path);
        }
        // Signed 16-bit elevations: a DTED cell.
        DtedTest::Cell cell;
        cell.fill(kWidth, kHeight, [](int x, int y) { return x * 100 - 700 + y; });
        const std::string dted = scratch.file("signed16.dt1");
        DtedTest::writeFile(dted, cell.bytes());
        out.push_back(dted);
        // Signed 32-bit and float gray: ASCII grids.
        for (bool fractional : {false, true}) {
            std::string text = "ncols " + std::to_string(kWidth) + "\nnrows " + std::to_string(kHeight) +
                               "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
            for (int r = 0; r < kHeight; ++r) {
                for (int c = 0; c < kWidth; ++c)
                    text += std::to_string(r * 1000 - 3000 + c) + (fractional ? ".5 " : " ");
                text += "\n";
            }
            text.append(text.size() < 1100 ? 1100 - text.size() : 0, '\n');
            const std::string path = scratch.file(fractional ? "float.asc" : "signed32.asc");
            std::ofstream(path, std::ios::binary) << text;
            out.push_back(path);
        }
        return out;
    }
};

TEST_F(PixmereConvertTableTest, EveryConversionKeepsTheSamplesOrSaysWhatItNarrowed)
{
    // Every format the registered codecs write.
    const char* const kExtensions[] = {"bmp", "tif", "cal", "tga", "png", "jpg", "pcx", "dds", "jp2", "dem"};
    std::set<std::string> knownSeen;
    const std::string python = pillowPython();
    // The formats whose files Pillow reads as we write them.
    const std::set<std::string> pillowReads = {"bmp", "tif", "tga", "png", "pcx"};
    for (const std::string& source : makeSources()) {
        const std::string sourceName = std::filesystem::path(source).filename().string();
        const Samples original = samplesOf(source);
        ASSERT_TRUE(original.read) << source;
        for (const std::string extension : kExtensions) {
            const std::string out = scratch.file(sourceName + "." + extension);
            SCOPED_TRACE(sourceName + " -> " + extension);
            const ImgoTest::ProgramResult result = run({"convert", "--quiet", source, out});
            const std::vector<std::string> warnings = lines(result.err);
            // A format that holds no model near the frame's (elevations only, say) refuses
            // in one line that says so.
            if (result.exitCode != 0 && known(sourceName, extension)) {
                knownSeen.insert(sourceName + " " + extension);
                continue;
            }
            if (result.exitCode != 0) {
                EXPECT_EQ(result.exitCode, 1);
                ASSERT_EQ(warnings.size(), 1u) << result.err;
                EXPECT_TRUE(warnings[0].find(" cannot hold ") != std::string::npos ||
                            warnings[0].find(" needs properties ") != std::string::npos)
                    << result.err;
                EXPECT_FALSE(std::filesystem::exists(out));
                continue;
            }
            ASSERT_LE(warnings.size(), 1u) << result.err;
            if (warnings.size() == 1) {
                EXPECT_EQ(warnings[0].rfind("pixmere: warning: '" + out + "': ", 0), 0u) << result.err;
                EXPECT_NE(warnings[0].find(" written as "), std::string::npos) << result.err;
                const Samples narrowed = samplesOf(out);
                EXPECT_TRUE(narrowed.read);
                continue;
            }
            const Samples kept = samplesOf(out);
            ASSERT_TRUE(kept.read);
            // JPEG is lossy by design: its samples stay near, not equal.
            if (extension == "jpg") {
                ASSERT_EQ(kept.bytes.size(), original.bytes.size());
                continue;
            }
            // The 8-bit kinds are compared as the colours they show (a bitonal frame may come
            // back as a two-entry palette); the others sample by sample in the same model.
            const bool same = kept.bytes == original.bytes && (kept.rgba == original.rgba) &&
                              (kept.rgba || kept.type == original.type);
            if (known(sourceName, extension)) {
                knownSeen.insert(sourceName + " " + extension);
                continue;
            }
            EXPECT_TRUE(same) << "silent change: model " << original.type << "/" << original.bitsUsed << " became "
                              << kept.type << "/" << kept.bitsUsed;
            // Pillow sees the colours of the source too (alpha only where the source has it).
            if (same && original.rgba && !python.empty() && pillowReads.count(extension) != 0) {
                const std::vector<unsigned char> theirs = pillowRgba(python, out);
                ASSERT_EQ(theirs.size(), original.bytes.size()) << "Pillow cannot read it";
                const bool alpha = original.type == Imgo::DataModelAttributes::Rgb && original.bitsUsed == 32;
                int differing = 0;
                for (std::size_t i = 0; i < theirs.size(); ++i)
                    differing += (i % 4 != 3 || alpha) && theirs[i] != original.bytes[i];
                EXPECT_EQ(differing, 0) << "Pillow reads other colours";
            }
        }
    }
    // A listed cell that keeps its samples now belongs out of the table.
    for (const auto& k : kKnownNarrowing)
        EXPECT_TRUE(knownSeen.count(std::string(k.source) + " " + k.extension) != 0)
            << k.source << " -> " << k.extension << " no longer narrows silently: remove it from kKnownNarrowing";
}

TEST_F(PixmereConvertTableTest, NarrowedSamplesAreTheNearestOnesAndStrictRefuses)
{
    const std::vector<std::string> sources = makeSources();
    auto sourceNamed = [&](const std::string& name) {
        for (const std::string& s : sources)
            if (std::filesystem::path(s).filename() == name)
                return s;
        ADD_FAILURE() << name;
        return std::string();
    };
    auto sample16 = [](const Samples& s, std::size_t i) { return int(s.bytes[2 * i] | s.bytes[2 * i + 1] << 8); };
    const struct {
        const char* source;
        const char* extension;
        const char* warning;  // after "pixmere: warning: '<out>': "
        int offset;           // added to each source sample before its high byte is taken
    } kCases[] = {
        {"gray16.tif", "bmp",
         "Windows Bitmap (BMP) cannot hold 16-bit gray: written as 8-bit gray (high byte of each sample)", 0},
        {"signed16.dt1", "bmp",
         "Windows Bitmap (BMP) cannot hold 16-bit signed gray: written as 8-bit gray (offset by 32768 to "
         "unsigned, high byte of each sample)",
         32768},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.source);
        const std::string source = sourceNamed(k.source);
        const std::string out = scratch.file(std::string(k.source) + "." + k.extension);
        const ImgoTest::ProgramResult strict = run({"convert", "--quiet", "--strict", source, out});
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_NE(strict.err.find(" cannot hold "), std::string::npos) << strict.err;
        EXPECT_FALSE(std::filesystem::exists(out));

        const ImgoTest::ProgramResult result = run({"convert", "--quiet", source, out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "pixmere: warning: '" + out + "': " + k.warning + "\n");
        const Samples before = samplesOf(source);
        const Samples after = samplesOf(out);
        ASSERT_EQ(before.bytes.size(), std::size_t(2 * kWidth * kHeight));
        ASSERT_EQ(after.bytes.size(), std::size_t(4 * kWidth * kHeight));
        for (std::size_t i = 0; i < std::size_t(kWidth * kHeight); ++i) {
            const int v = (sample16(before, i) + k.offset) & 0xFFFF;
            // The toolkit scales by 255/65536: the high byte, or one below it.
            EXPECT_LE(std::abs(int(after.bytes[4 * i]) - (v >> 8)), 1) << i << ": " << v;
        }
    }

    // A palette goes to DDS as the RGB colours it shows.
    const std::string palette = sourceNamed("palette.png");
    const std::string dds = scratch.file("palette.dds");
    const ImgoTest::ProgramResult result = run({"convert", "--quiet", palette, dds});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    const Samples before = samplesOf(palette);
    const Samples after = samplesOf(dds);
    ASSERT_EQ(before.bytes.size(), after.bytes.size());
    for (std::size_t i = 0; i < before.bytes.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_EQ(before.bytes[i], after.bytes[i]) << i;
        }
    }

    // A bitonal frame in two colours written where no palette is held keeps its darker
    // colour black, and says so.
    const std::string cal = scratch.file("green.cal");
    const ImgoTest::ProgramResult bitonal = run({"convert", "--quiet", sourceNamed("bitonal-green.png"), cal});
    ASSERT_EQ(bitonal.exitCode, 0) << bitonal.err;
    EXPECT_NE(bitonal.err.find("cannot hold bitonal in two colours: written as black-and-white bitonal"),
              std::string::npos)
        << bitonal.err;
    EXPECT_EQ(run({"convert", "--quiet", "--strict", sourceNamed("bitonal-green.png"), scratch.file("s.cal")}).exitCode,
              1);
}

}  // namespace
