// Writing TIFF through the codec's write file and frames: every data model in strips,
// scanlines and tiles with each compression the frame offers, read back by libtiff and
// by our reader; the tags each model gets; several frames; properties and side files;
// and the files a failed or abandoned write leaves (none).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "codec/side_file_correlations.h"
#include "codecs/png_codec_test_support.h"
#include "codecs/tiff/tiff_properties.h"
#include "codecs/tiff/tiff_writer.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;
using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;
using PngCodecTest::MemoryRowIterator;

namespace {

// bpp is the space a pixel takes in the rows handed to the writer, used the part of it that
// carries data: rgb24 has 24 of 32 bits, gray4 has 4 of 8. The tests pick models from kModels by
// position (1 is gray8, 5 rgb24, 6 rgb32, 10 gray16), so a new model belongs at the end of the
// table.
struct Model {
    const char* name;
    DMA::DataModelType type;
    int bpp;
    int used;
};

// What the write descriptor hands over for each model the codec accepts.
const Model kModels[] = {
    {"bitonal", DMA::Bitonal, 1, 1},     {"gray8", DMA::Gray, 8, 8},         {"gray4", DMA::Gray, 8, 4},
    {"gray2", DMA::Gray, 8, 2},          {"palette", DMA::Palette, 8, 8},    {"rgb24", DMA::Rgb, 32, 24},
    {"rgb32", DMA::Rgb, 32, 32},         {"generic16", DMA::Generic, 16, 16}, {"generic12", DMA::Generic, 16, 12},
    {"generic32", DMA::Generic, 32, 32}, {"gray16", DMA::Gray16i, 16, 16},   {"gray32", DMA::Gray32i, 32, 32},
    {"gray32f", DMA::Gray32f, 32, 32},
};

// Rounds up to whole bytes: 45 bitonal columns take (45 + 7) / 8 = 6 bytes, 45 columns of rgb24
// take 180. There is no further row padding.
std::size_t inputRowBytes(const Model& m, int columns)
{
    return (std::size_t(m.bpp) * columns + 7) / 8;
}

// Rows of noise in the model's input layout (the unused bits zero).
std::vector<Bytes> makeRows(const Model& m, int rows, int columns, unsigned seed = 7)
{
    std::vector<Bytes> out;
    // The noise depends on the seed and the arguments alone, so a test can call makeRows again
    // with the same values to get the expected pixels instead of keeping them. Unsigned arithmetic
    // wraps by definition, which this generator relies on.
    unsigned state = seed;
    for (int r = 0; r < rows; ++r) {
        Bytes row(inputRowBytes(m, columns));
        for (auto& b : row) {
            state = state * 1103515245u + 12345u;
            // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after
            // very few steps.
            b = static_cast<unsigned char>(state >> 16);
        }
        // Keeps 0 to 15 for gray4 and 0 to 3 for gray2. packedRow shifts these bytes into place
        // without masking them, so a stray high bit would spill into the pixel before.
        if (m.bpp == 8 && m.used < 8)
            for (auto& b : row)
                b &= static_cast<unsigned char>((1u << m.used) - 1);
        if (m.type == DMA::Rgb && m.used == 24)
            for (std::size_t i = 3; i < row.size(); i += 4)
                row[i] = 0;
        // The odd byte is the high one of a little-endian sample; keeping its low nibble limits
        // the sample to 0x0FFF, or 4095.
        if (m.bpp == 16 && m.used == 12)
            for (std::size_t i = 1; i < row.size(); i += 2)
                row[i] &= 0x0F;
        // Random bytes could form NaNs or infinities, so float rows get plain numbers instead. i
        // is a byte offset, not a column: row 2 starts 1.0, -3.0, -7.0.
        if (m.type == DMA::Gray32f)
            for (std::size_t i = 0; i + 4 <= row.size(); i += 4) {
                const float v = float(r) * 0.5f - float(i);
                std::memcpy(&row[i], &v, 4);
            }
        // The leftmost pixel is the highest bit, so the padding is at the low end of the last
        // byte: 45 columns leave 5 pixels there and the mask is 0xF8. Multiples of 8 are left out
        // because a shift by 8 would clear a full byte.
        if (m.bpp == 1 && columns % 8 != 0)
            row.back() &= static_cast<unsigned char>(0xFF << (8 - columns % 8));
        out.push_back(row);
    }
    return out;
}

// The rows as the file stores them: RGB without the fourth byte, 2 and 4 bits packed.
Bytes packedRow(const Model& m, const Bytes& row, int columns)
{
    // Three bytes are copied from each group of four, so 45 columns shrink from 180 bytes to 135.
    // The rgb32 model has used at 32 and falls through to the unchanged return.
    if (m.type == DMA::Rgb && m.used == 24) {
        Bytes out;
        for (int i = 0; i < columns; ++i)
            out.insert(out.end(), row.begin() + 4 * i, row.begin() + 4 * i + 3);
        return out;
    }
    if (m.bpp == 8 && (m.used == 4 || m.used == 2)) {
        // Pixels per byte: 2 for gray4, 4 for gray2. The division rounds up, so five gray4 columns
        // take 3 bytes and 45 gray2 columns take 12.
        const int per = 8 / m.used;
        Bytes out((columns + per - 1) / per, 0);
        // The first pixel goes into the highest bits. For gray2, pixel 1 is shifted by 8 - 2 * 2 =
        // 4 and pixel 3 by 0; the bits left over in the last byte stay zero from the initial fill.
        for (int i = 0; i < columns; ++i)
            out[i / per] |= static_cast<unsigned char>(row[i] << (8 - m.used * (i % per + 1)));
        return out;
    }
    return row;
}

// Every row of a directory through plain libtiff, tiled or not.
std::vector<Bytes> libtiffRows(const std::string& path, int directory = 0)
{
    // An empty result stands for a file that does not open, a directory that is not there or data
    // that does not decode. Tests that index into the rows therefore check their number first.
    std::vector<Bytes> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return rows;
    // Directories count from 0, and libtiff answers 0 when the requested one does not exist.
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(directory))) {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        const auto line = static_cast<std::size_t>(TIFFScanlineSize64(tif));
        if (TIFFIsTiled(tif)) {
            std::uint32_t tw = 0, th = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
            const auto tileRow = static_cast<std::size_t>(TIFFTileRowSize64(tif));
            Bytes tile(static_cast<std::size_t>(TIFFTileSize64(tif)));
            // A tile fills only a piece of several rows, so the rows must exist at full length
            // before the first tile is copied.
            rows.assign(height, Bytes(line, 0));
            bool ok = true;
            for (std::uint32_t y = 0; y < height && ok; y += th)
                for (std::uint32_t x = 0; x < width && ok; x += tw) {
                    // One tile that cannot be read ends both loops through ok, and the rows
                    // gathered so far are dropped below, so a caller does not get a half-filled
                    // picture.
                    ok = TIFFReadTile(tif, tile.data(), x, y, 0, 0) >= 0;
                    // Where this tile column begins in the row, in bytes. TIFF tile widths are
                    // multiples of 16, so a tile row is whole bytes even at one bit a pixel:
                    // bitonal tiles 16 wide start at bytes 0, 2 and 4.
                    const std::size_t from = tileRow * (x / tw);
                    // Tiles are stored at full size even where they overhang the image. With 37
                    // rows the last tile row yields rows 32 to 36, and with 45 gray8 columns the
                    // third tile starts at byte 32 and gives min(16, 13) = 13 bytes; copying more
                    // would run past the row.
                    for (std::uint32_t r = 0; r < th && y + r < height; ++r)
                        std::memcpy(rows[y + r].data() + from, tile.data() + r * tileRow,
                                    std::min(tileRow, line - from));
                }
            if (!ok)
                rows.clear();
        } else {
            Bytes row(line);
            // Rows are asked for in ascending order, since libtiff cannot jump freely inside a
            // compressed strip. The one buffer is reused, and push_back stores a copy of it.
            for (std::uint32_t y = 0; y < height; ++y) {
                if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                    rows.clear();
                    break;
                }
                rows.push_back(row);
            }
        }
    }
    TIFFClose(tif);
    return rows;
}

class TiffWriteTest : public ::testing::Test {
protected:
    // Paths lie in the session's own directory, so file names need to be unique only within one
    // test.
    std::string file(const std::string& name) const { return session.directory().file(name); }

    // Describes and writes one frame; configure runs between the description and the
    // pixels. Answers writeFrame's count.
    int writeOne(TiffWriteFile& out, const Model& m, int rows, int columns, const std::vector<Bytes>& pixels,
                 const std::function<void(TiffWriteFileFrame&)>& configure = {}, int stopAt = -1)
    {
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> base(out.newFrame());
        auto* frame = dynamic_cast<TiffWriteFileFrame*>(base.get());
        // -1 means no frame was there to write to, for example because the file was refused; 0 is
        // left to mean that writeFrame ran and counted no frame.
        if (frame == nullptr)
            return -1;
        // The description comes before configure because the frame judges properties against it:
        // which compressions it offers, or whether alpha is accepted, depends on model, size and
        // bits.
        frame->setDataModelType(m.type);
        frame->setDataSize(rows, columns);
        frame->setBitsPerPixel(m.bpp);
        frame->setBitsUsedPerPixel(m.used);
        // Palette frames start out with 256 entries of varied colours; the bytes wrap, so byte 111
        // is 777 mod 256 = 9. A configure that sets its own palette runs later and replaces this
        // one.
        if (m.type == DMA::Palette) {
            Bytes rgb(3 * 256);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<unsigned char>(i * 7);
            frame->setNumPaletteEntries(256);
            frame->setPalette(rgb.data());
        }
        if (configure)
            configure(*frame);
        MemoryRowIterator iterator(pixels, static_cast<int>(inputRowBytes(m, columns)), columns);
        // At -1 the rows run to the end; a test of an abandoned write passes a row number instead.
        iterator.stopAt = stopAt;
        // The count covers the whole file, not this call: three frames written to one
        // TiffWriteFile answer 1, 2 and 3.
        return out.writeFrame(frame, &iterator);
    }

    int writeFile(const std::string& path, const Model& m, int rows, int columns, const std::vector<Bytes>& pixels,
                  const std::function<void(TiffWriteFileFrame&)>& configure = {}, int stopAt = -1)
    {
        // The write file is local, so it is destroyed before the caller looks at the result on
        // disk. A test that wants several frames in one file keeps its own TiffWriteFile and calls
        // writeOne.
        TiffWriteFile out(&codec);
        if (!out.setFileSpecifier(ImgoTest::pathSpecifier(path)))
            return -1;
        return writeOne(out, m, rows, columns, pixels, configure, stopAt);
    }

    // For tags that libtiff hands out as 32-bit values. TIFFGetField writes through an untyped
    // argument, so the variable's width must match the tag; a 16-bit tag belongs in tag16. A tag
    // the directory lacks leaves the 0, which the tests use to recognise a file without tiles.
    static std::uint32_t tag32(const std::string& path, ttag_t tag, int directory = 0)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        std::uint32_t value = 0;
        if (tif != nullptr && TIFFSetDirectory(tif, static_cast<tdir_t>(directory)))
            TIFFGetField(tif, tag, &value);
        if (tif != nullptr)
            TIFFClose(tif);
        return value;
    }

    // The 16-bit counterpart, which looks at the first directory only. It too answers 0 for a
    // missing tag or a file that does not open, as TIFFGetField does not fill in the standard's
    // defaults.
    static std::uint16_t tag16(const std::string& path, ttag_t tag)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        std::uint16_t value = 0;
        if (tif != nullptr) {
            TIFFGetField(tif, tag, &value);
            TIFFClose(tif);
        }
        return value;
    }

    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{2};
};

// The compressions the frame offers for a model, as TIFF compression values.
std::vector<int> offeredCompressions(TiffWriteFileFrame& frame)
{
    // The property returned belongs to the caller, hence the unique_ptr. If there is none, or it
    // is of another type, choice is null and the list comes out empty, which the caller must treat
    // as a failure.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(frame.getProperty(Id::Compression));
    auto* choice = dynamic_cast<TiffCompression*>(p.get());
    std::vector<int> kinds;
    for (int i = 0; choice != nullptr && i < choice->getNumProperties(); ++i)
        kinds.push_back(choice->getCompressionType(i));
    return kinds;
}

// For each model the frame itself is asked what it can compress with, and each answer is written
// in three layouts. The file is then read by libtiff against the packed rows, and where the
// formats allow it by the codec's reader against the input rows.
TEST_F(TiffWriteTest, EveryModelAndCompressionRoundTripsInStripsScanlinesAndTiles)
{
    // Neither number fits the layouts evenly: strips of 5 rows leave a last one of 2, tiles of 16
    // overhang on the right and at the bottom, and 45 bitonal columns leave three padding bits.
    const int rows = 37, columns = 45;
    enum Layout { Scanlines, Strips, Tiles };
    int written = 0;
    for (const Model& m : kModels) {
        std::vector<int> kinds;
        {
            // This file is only described, not written. All four setters run before the question
            // because the offer depends on the complete description.
            TiffWriteFile probe(&codec);
            ASSERT_TRUE(probe.setFileSpecifier(ImgoTest::pathSpecifier(file(std::string("probe-") + m.name))));
            std::unique_ptr<Imgo::WriteImageFileFrameInterface> base(probe.newFrame());
            auto& frame = dynamic_cast<TiffWriteFileFrame&>(*base);
            frame.setDataModelType(m.type);
            frame.setDataSize(rows, columns);
            frame.setBitsPerPixel(m.bpp);
            frame.setBitsUsedPerPixel(m.used);
            kinds = offeredCompressions(frame);
        }
        ASSERT_FALSE(kinds.empty()) << m.name;
        const std::vector<Bytes> pixels = makeRows(m, rows, columns);
        for (const int kind : kinds)
            for (const Layout layout : {Scanlines, Strips, Tiles}) {
                const std::string label = std::string(m.name) + " compression " + std::to_string(kind) + " layout " +
                                          std::to_string(int(layout));
                const std::string path = file(label + ".tif");
                // An ASSERT inside this lambda leaves the lambda, not the test: the failure is
                // recorded, but the write goes on with whatever was set until then.
                const int count = writeFile(path, m, rows, columns, pixels, [&](TiffWriteFileFrame& frame) {
                    std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(frame.getProperty(Id::Compression));
                    auto* choice = dynamic_cast<TiffCompression*>(p.get());
                    ASSERT_NE(choice, nullptr);
                    ASSERT_TRUE(choice->selectCompression(static_cast<TiffCompressionType::Compression>(kind)));
                    // JPEG holds only 8-bit samples: refused for the packed grays.
                    const bool refused = kind == TiffCompressionType::Jpeg && m.bpp == 8 && m.used < 8;
                    // Both outcomes are checked here. After a refusal the frame is still written,
                    // just without JPEG, so the count below is 1 in that case too.
                    EXPECT_EQ(frame.setProperty(choice), !refused) << label;
                    // No organisation property is set for this layout, which leaves the choice to
                    // the writer's default.
                    if (layout == Scanlines)
                        return;
                    TiffDataOrganization organisation(layout == Tiles ? TiffDataOrganization::Tiles
                                                                      : TiffDataOrganization::Strips,
                                                      16);
                    // JPEG codes blocks of 8 lines, or 16 with subsampled colour, so its strips
                    // must be a multiple of that and get 16 rows. The other compressions get 5,
                    // which does not divide the 37 rows.
                    if (layout == Tiles)
                        organisation.setTileDimensions(16, 16);
                    else
                        organisation.setRowsPerStrip(kind == TiffCompressionType::Jpeg ? 16 : 5);
                    EXPECT_TRUE(frame.setProperty(&organisation));
                });
                ASSERT_EQ(count, 1) << label;
                ++written;
                // The refused JPEG was replaced by the frame's own compression, so these files are
                // counted but their pixels are not compared.
                if (kind == TiffCompressionType::Jpeg && m.bpp == 8 && m.used < 8)
                    continue;
                const std::vector<Bytes> stored = libtiffRows(path);
                ASSERT_EQ(stored.size(), std::size_t(rows)) << label;
                const bool lossy = kind == TiffCompressionType::Jpeg;
                for (int r = 0; r < rows; ++r) {
                    const Bytes expected = packedRow(m, pixels[r], columns);
                    ASSERT_EQ(stored[r].size(), expected.size()) << label;
                    if (!lossy) {
                        ASSERT_EQ(stored[r], expected) << label << " row " << r;
                        continue;
                    }
                    // Mean absolute difference over one row. Two unrelated rows of uniform noise
                    // would differ by about 85 on average, so staying below 60 shows that the
                    // picture is still the same one.
                    long error = 0;
                    for (std::size_t i = 0; i < expected.size(); ++i)
                        error += std::abs(int(stored[r][i]) - int(expected[i]));
                    // Noise is JPEG's worst case; the rows must still resemble the input.
                    EXPECT_LT(error / long(expected.size()), 60) << label;
                }
                // Our reader expands packed gray and reads no 16-bit tiles.
                if (lossy || m.used == 4 || m.used == 2 || (layout == Tiles && m.bpp == 16))
                    continue;
                // Our reader delivers these models in the layout they were written in.
                const Imgo::FileSpecifier written = ImgoTest::pathSpecifier(path);
                // written is the file specifier here and hides the counter of that name for the
                // rest of the loop body.
                std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&written));
                ASSERT_NE(in, nullptr) << label;
                ASSERT_EQ(in->numFrames(), 1) << label;
                std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
                ASSERT_NE(frame, nullptr) << label;
                // One-sample generic data reads back as the gray model of its size, and
                // signed 32-bit gray as generic data.
                if (m.type != DMA::Generic && m.type != DMA::Gray32i) {
                    EXPECT_EQ(int(frame->dataModelType()), int(m.type)) << label;
                }
                const std::vector<Bytes> back = readRows(*frame);
                ASSERT_EQ(back.size(), std::size_t(rows)) << label;
                for (int r = 0; r < rows; ++r) {
                    Bytes expected = pixels[r];
                    // The file keeps three bytes a pixel, so the fourth one comes from the reader
                    // alone. Copying it into the expected row takes it out of the comparison.
                    if (m.type == DMA::Rgb && m.used == 24)
                        for (std::size_t i = 3; i < expected.size(); i += 4)
                            expected[i] = back[r][i];
                    // Only as many bytes as the input row has are compared, so rows delivered with
                    // extra bytes at the end still pass.
                    ASSERT_EQ(Bytes(back[r].begin(), back[r].begin() + std::ptrdiff_t(expected.size())), expected)
                        << label << " row " << r;
                }
            }
    }
    // Thirteen models in three layouts make 39 files for each compression they share, so passing
    // 100 takes at least 34 pairs of model and compression. A frame that suddenly offers less
    // would otherwise go unnoticed, since the loops just run shorter.
    EXPECT_GT(written, 100);
}

TEST_F(TiffWriteTest, StripsFollowTheRowCountOrTheCallersRowsPerStrip)
{
    const Model gray = kModels[1];
    struct Case {
        int rows;
        int rowsPerStrip;  // 0: not set
        std::uint32_t expectedRowsPerStrip;
        std::uint32_t strips;
    };
    // 480 and 481 sit on either side of the switch from one strip to strips of 100 rows. 481 rows
    // then need five strips, the last holding 81 rows; 250 rows at the caller's 100 need three,
    // the last holding 50.
    for (const Case& c : {Case{1000, 0, 100, 10}, Case{480, 0, 480, 1}, Case{481, 0, 100, 5}, Case{250, 100, 100, 3}}) {
        const std::string path = file("strips" + std::to_string(c.rows) + ".tif");
        ASSERT_EQ(writeFile(path, gray, c.rows, 3, makeRows(gray, c.rows, 3),
                            [&](TiffWriteFileFrame& frame) {
                                // Returning without a property leaves the row count per strip to
                                // the writer.
                                if (c.rowsPerStrip == 0)
                                    return;
                                TiffDataOrganization organisation(TiffDataOrganization::Strips, 16);
                                organisation.setRowsPerStrip(c.rowsPerStrip);
                                EXPECT_TRUE(frame.setProperty(&organisation));
                            }),
                  1);
        EXPECT_EQ(tag32(path, TIFFTAG_ROWSPERSTRIP), c.expectedRowsPerStrip) << c.rows;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfStrips(tif), c.strips) << c.rows;
        // At three bytes a row and no compression, 100 rows are 300 bytes and the remaining 50
        // rows 150, so the last strip is stored short rather than padded. counts points into
        // libtiff's memory and must be read before TIFFClose.
        if (c.rows == 250) {
            std::uint64_t* counts = nullptr;
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
            EXPECT_EQ(counts[0], 300u);
            EXPECT_EQ(counts[1], 300u);
            EXPECT_EQ(counts[2], 150u);
        }
        TIFFClose(tif);
        EXPECT_EQ(libtiffRows(path), makeRows(gray, c.rows, 3)) << c.rows;
    }
}

// The first and third cases share the rgb24 model and differ only in the transparency property,
// which raises the samples from 3 to 4. rgb32 gets its alpha sample without being asked.
TEST_F(TiffWriteTest, EachModelGetsItsPixelTags)
{
    struct Case {
        Model model;
        int columns;
        std::uint16_t photometric, bits, samples;
        std::vector<std::uint16_t> extra;
        bool alpha;  // an alpha-channel transparency set
    };
    const Case cases[] = {
        {kModels[5], 4, PHOTOMETRIC_RGB, 8, 3, {}, false},
        {kModels[6], 4, PHOTOMETRIC_RGB, 8, 4, {EXTRASAMPLE_UNASSALPHA}, false},
        {kModels[5], 4, PHOTOMETRIC_RGB, 8, 4, {EXTRASAMPLE_UNASSALPHA}, true},
        {kModels[2], 5, PHOTOMETRIC_MINISBLACK, 4, 1, {}, false},
        {kModels[3], 5, PHOTOMETRIC_MINISBLACK, 2, 1, {}, false},
        {kModels[0], 9, PHOTOMETRIC_MINISWHITE, 1, 1, {}, false},
        {kModels[4], 4, PHOTOMETRIC_PALETTE, 8, 1, {}, false},
        {kModels[10], 4, PHOTOMETRIC_MINISBLACK, 16, 1, {}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The number in the name is the position in cases, and the end of the test opens tags3.tif
        // for the four-bit gray case. Inserting a case before that one would make it look at
        // another file.
        const std::string path = file("tags" + std::to_string(index++) + ".tif");
        const std::vector<Bytes> pixels = makeRows(c.model, 3, c.columns);
        ASSERT_EQ(writeFile(path, c.model, 3, c.columns, pixels,
                            [&](TiffWriteFileFrame& frame) {
                                if (c.alpha) {
                                    TiffTransparency alpha;
                                    EXPECT_TRUE(frame.setProperty(&alpha));
                                }
                            }),
                  1)
            << path;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // count and extra keep these values when the file has no extra-samples tag, and the range
        // from extra to extra + 0 then makes an empty list to compare with.
        std::uint16_t photometric = 0, bits = 0, samples = 0, count = 0;
        std::uint16_t* extra = nullptr;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extra);
        EXPECT_EQ(photometric, c.photometric) << path;
        EXPECT_EQ(bits, c.bits) << path;
        EXPECT_EQ(samples, c.samples) << path;
        EXPECT_EQ(std::vector<std::uint16_t>(extra, extra + count), c.extra) << path;
        TIFFClose(tif);
        // With the alpha channel the rows are written whole, four bytes a pixel.
        const std::vector<Bytes> stored = libtiffRows(path);
        ASSERT_EQ(stored.size(), 3u);
        // rgb24 input normally loses its fourth byte on the way to the file. With alpha set, that
        // byte is the alpha sample, so the stored row equals the input row.
        EXPECT_EQ(stored[0], c.alpha ? pixels[0] : packedRow(c.model, pixels[0], c.columns)) << path;
    }
    // Four-bit gray of five columns: three bytes, the fifth pixel in the high nibble.
    const std::vector<Bytes> stored = libtiffRows(file("tags3.tif"));
    const Bytes in = makeRows(kModels[2], 3, 5)[0];
    ASSERT_EQ(stored[0].size(), 3u);
    // Pixels 0 to 3 fill the first two bytes. Pixel 4 is alone in the third, so the low nibble
    // must be zero: a gray of 9 is stored as 0x90.
    EXPECT_EQ(stored[0][2], in[4] << 4);
}

TEST_F(TiffWriteTest, SampleRangesAndThePaletteMap)
{
    const std::string ranged = file("ranged.tif");
    // generic12 uses 12 of its 16 bits, so the largest sample is 2^12 - 1 = 4095 and not the 65535
    // that the stored size would allow.
    ASSERT_EQ(writeFile(ranged, kModels[8], 2, 2, makeRows(kModels[8], 2, 2)), 1);
    EXPECT_EQ(tag16(ranged, TIFFTAG_MAXSAMPLEVALUE), 4095);
    TIFF* tif = TIFFOpen(ranged.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // libtiff hands this tag out as a double by default, unlike the 16-bit maximum above, so the
    // variable has to be one.
    double smax = 0;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &smax));
    EXPECT_EQ(smax, 4095.0);
    TIFFClose(tif);

    // Sixteen entries: a 256-entry map, the rest black.
    const std::string mapped = file("mapped.tif");
    const Model palette = kModels[4];
    ASSERT_EQ(writeFile(mapped, palette, 2, 2, makeRows(palette, 2, 2),
                        [](TiffWriteFileFrame& frame) {
                            // writeOne has already set 256 colours. This palette replaces them, so
                            // entries 16 and up must come out black and not keep the earlier
                            // values.
                            Bytes rgb(48);
                            for (int i = 0; i < 48; ++i)
                                rgb[i] = static_cast<unsigned char>(i + 1);
                            frame.setNumPaletteEntries(16);
                            frame.setPalette(rgb.data());
                        }),
              1);
    tif = TIFFOpen(mapped.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b));
    // TIFF colour maps hold 16 bits per value, and the byte lands in the upper half. The input
    // counts up from 1, so entry 15 is made of the bytes 46, 47 and 48, and its green is 47 * 256
    // = 12032.
    EXPECT_EQ(r[0], 1 * 256);
    EXPECT_EQ(g[15], 47 * 256);
    EXPECT_EQ(b[15], 48 * 256);
    // The OR is zero only if red, green and blue are all zero, so one check covers the three of
    // them.
    for (int i = 16; i < 256; ++i)
        ASSERT_EQ(r[i] | g[i] | b[i], 0) << i;
    TIFFClose(tif);
}

// A bitonal frame's two colours (a clear bit's first) are kept: white and black, or none,
// min-is-white; black and white min-is-black; any other pair a two-entry palette. The bits
// are stored as given, and our reader gives back the same colour for every pixel.
TEST_F(TiffWriteTest, BitonalFramesKeepTheirTwoColours)
{
    struct Case {
        const char* name;
        Bytes colours;
        std::uint16_t photometric;
    } cases[] = {
        {"none", {}, PHOTOMETRIC_MINISWHITE},
        {"white, black", {255, 255, 255, 0, 0, 0}, PHOTOMETRIC_MINISWHITE},
        {"black, white", {0, 0, 0, 255, 255, 255}, PHOTOMETRIC_MINISBLACK},
        {"black, green", {0, 0, 0, 0, 128, 0}, PHOTOMETRIC_PALETTE},
        {"green, white", {0, 128, 0, 255, 255, 255}, PHOTOMETRIC_PALETTE},
    };
    const Model bitonal = kModels[0];
    // Nine columns put the last pixel alone in the top bit of the second byte. Row 0 has pixels 0
    // to 3 and 8 set; row 1 has 1, 3, 4 and 6 set.
    const std::vector<Bytes> rows = {{0xF0, 0x80}, {0x5A, 0x00}};
    // The colour of pixel x of row r as the bits and colours say (no colours: set is black).
    const auto colourOf = [](const Bytes& colours, const Bytes& row, int x) {
        // The leftmost pixel is the highest bit: pixel 8 is byte 1 shifted by 7, pixel 6 is byte 0
        // shifted by 1.
        const int bit = (row[std::size_t(x) / 8] >> (7 - x % 8)) & 1;
        if (colours.empty())
            return Bytes(3, bit ? 0 : 255);
        // A clear bit takes bytes 0 to 2 of the colour list, a set bit bytes 3 to 5.
        return Bytes(colours.begin() + 3 * bit, colours.begin() + 3 * bit + 3);
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = file("bitonal-colours" + std::to_string(index++) + ".tif");
        ASSERT_EQ(writeFile(path, bitonal, 2, 9, rows,
                            [&c](TiffWriteFileFrame& frame) {
                                if (c.colours.empty())
                                    return;
                                frame.setNumPaletteEntries(2);
                                frame.setPalette(c.colours.data());
                            }),
                  1)
            << c.name;
        EXPECT_EQ(tag16(path, TIFFTAG_PHOTOMETRIC), c.photometric) << c.name;
        // The stored bits match the input whatever the colours are, so the photometric tag and the
        // palette have to carry the meaning of a bit.
        EXPECT_EQ(libtiffRows(path), rows) << c.name;

        const Imgo::FileSpecifier written = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&written));
        ASSERT_NE(in, nullptr) << c.name;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(in->openFrame(0));
        ASSERT_NE(frame, nullptr) << c.name;
        ASSERT_EQ(int(frame->dataModelType()), int(DMA::Bitonal)) << c.name;
        Bytes back;
        // back stays empty when the reader reports no pair of colours, and colourOf then takes a
        // set bit as black.
        if (frame->numPaletteEntries() == 2) {
            back.resize(6);
            frame->getPalette(2, back.data());
        }
        // Black and white come back without colours, a set bit black.
        if (c.photometric != PHOTOMETRIC_PALETTE) {
            EXPECT_TRUE(back.empty()) << c.name;
        }
        // Colours are compared, not bits. The black and white case is stored min-is-black but
        // comes back without colours, where a set bit means black, so its delivered bits must be
        // the inverse of the stored ones.
        const std::vector<Bytes> delivered = readRows(*frame);
        ASSERT_EQ(delivered.size(), rows.size()) << c.name;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(colourOf(back, delivered[r], x), colourOf(c.colours, rows[r], x))
                    << c.name << " row " << r << " pixel " << x;
    }
}

// Properties copied from another file cannot contradict the pixels: a Photometric other
// than the model's, a sample format the model rules out, or a compression that cannot
// hold the samples is refused, and the pixel tags stay the model's.
TEST_F(TiffWriteTest, CopiedPropertiesCannotContradictThePixels)
{
    using C = TiffCompressionType;
    struct Case {
        const char* name;
        Model model;
        std::function<bool(TiffWriteFileFrame&)> set;
        bool accepted;
    };
    // These three helpers return a callable that runs after the helper has ended, so the arguments
    // are captured by value; references would dangle. Each callable builds its property when the
    // frame is there and passes on the frame's answer.
    const auto compression = [](int bits, std::uint16_t photometric, C::Compression kind) {
        return [=](TiffWriteFileFrame& frame) {
            // The property describes the samples it was made for, which need not be the frame's:
            // group 4 is built for one bit and then offered to an 8-bit gray frame, as a property
            // copied from a bitonal file would be.
            TiffCompression property(bits, photometric, 1, kind, false, true);
            return frame.setProperty(&property);
        };
    };
    const auto photometric = [](TiffPhotometricInterpretation::Interpretation value) {
        return [=](TiffWriteFileFrame& frame) {
            TiffPhotometricInterpretation property(value);
            property.setSelectedIndex(int(value));
            return frame.setProperty(&property);
        };
    };
    const auto format = [](TiffSampleFormatProperty::SampleFormat value) {
        return [=](TiffWriteFileFrame& frame) {
            TiffSampleFormatProperty property(value);
            return frame.setProperty(&property);
        };
    };
    // Signed integers are accepted where the model leaves the number format open, as for 16-bit
    // gray and generic data. Floating point is refused on 16-bit gray, and signed integers on the
    // float model, because there the model decides.
    const Case cases[] = {
        {"bitonal, min-is-black", kModels[0], photometric(TiffPhotometricInterpretation::MinIsBlack), false},
        {"bitonal, min-is-white", kModels[0], photometric(TiffPhotometricInterpretation::MinIsWhite), true},
        {"gray, min-is-white", kModels[1], photometric(TiffPhotometricInterpretation::MinIsWhite), false},
        {"palette, JPEG", kModels[4], compression(8, PHOTOMETRIC_MINISBLACK, C::Jpeg), false},
        {"gray, group 4", kModels[1], compression(1, PHOTOMETRIC_MINISWHITE, C::CcittGroup4), false},
        {"bitonal, group 4", kModels[0], compression(1, PHOTOMETRIC_MINISWHITE, C::CcittGroup4), true},
        {"gray 16, signed", kModels[10], format(TiffSampleFormatProperty::SignedInteger), true},
        {"gray 16, float", kModels[10], format(TiffSampleFormatProperty::FloatingPoint), false},
        {"gray 32 float, signed", kModels[12], format(TiffSampleFormatProperty::SignedInteger), false},
        {"rgb, float", kModels[5], format(TiffSampleFormatProperty::FloatingPoint), false},
        {"generic 32, signed", kModels[9], format(TiffSampleFormatProperty::SignedInteger), true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = file("contradict" + std::to_string(index) + ".tif");
        // Both names use the same number, and the increment sits in the second one, so the two
        // lines must keep their order.
        const std::string plain = file("plain" + std::to_string(index++) + ".tif");
        const std::vector<Bytes> pixels = makeRows(c.model, 3, 8);
        ASSERT_EQ(writeFile(path, c.model, 3, 8, pixels,
                            [&](TiffWriteFileFrame& frame) { EXPECT_EQ(c.set(frame), c.accepted) << c.name; }),
                  1)
            << c.name;
        // The same pixels written without the property, as the measure for the file above.
        ASSERT_EQ(writeFile(plain, c.model, 3, 8, pixels), 1) << c.name;
        // Refused, the file is what the model alone gives; either way the stored rows are
        // the frame's.
        if (!c.accepted) {
            // A tag that neither file carries reads as 0 from both and so compares equal.
            EXPECT_EQ(tag16(path, TIFFTAG_PHOTOMETRIC), tag16(plain, TIFFTAG_PHOTOMETRIC)) << c.name;
            EXPECT_EQ(tag16(path, TIFFTAG_SAMPLEFORMAT), tag16(plain, TIFFTAG_SAMPLEFORMAT)) << c.name;
            EXPECT_EQ(tag16(path, TIFFTAG_COMPRESSION), tag16(plain, TIFFTAG_COMPRESSION)) << c.name;
        }
        // The compressions accepted in this table are lossless, so an accepted property may change
        // tags or encoding but not one stored bit.
        EXPECT_EQ(libtiffRows(path), libtiffRows(plain)) << c.name;
    }
}

// The three frames differ in size and seed, and the middle one in model too, so a directory that
// is swapped or written twice cannot pass.
TEST_F(TiffWriteTest, FramesBecomeDirectoriesInOrder)
{
    const std::string path = file("two.tif");
    const Model gray = kModels[1], rgb = kModels[6];
    {
        // The block ends the write file's life before the same path is opened for reading.
        TiffWriteFile out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(ImgoTest::pathSpecifier(path)));
        EXPECT_EQ(writeOne(out, gray, 6, 7, makeRows(gray, 6, 7, 1)), 1);
        EXPECT_EQ(writeOne(out, rgb, 5, 4, makeRows(rgb, 5, 4, 2)), 2);
        EXPECT_EQ(writeOne(out, gray, 3, 2, makeRows(gray, 3, 2, 3)), 3);
    }
    const Imgo::FileSpecifier written = ImgoTest::pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> in(codec.openImage(&written));
    ASSERT_EQ(in->numFrames(), 3);
    EXPECT_EQ(libtiffRows(path, 0), makeRows(gray, 6, 7, 1));
    EXPECT_EQ(libtiffRows(path, 1), makeRows(rgb, 5, 4, 2));
    EXPECT_EQ(libtiffRows(path, 2), makeRows(gray, 3, 2, 3));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> second(in->openFrame(1));
    // rgb32 is used for this frame because its four bytes are all stored, so the reader's rows can
    // be compared directly, with no fourth byte to leave out.
    EXPECT_EQ(readRows(*second), makeRows(rgb, 5, 4, 2));
}

TEST_F(TiffWriteTest, PropertiesRoundTripThroughOurReader)
{
    const std::string path = file("props.tif");
    const Model gray = kModels[1];
    ASSERT_EQ(writeFile(path, gray, 4, 4, makeRows(gray, 4, 4),
                        [](TiffWriteFileFrame& frame) {
                            const Imgo::AsciiStringBuffer words("a written description");
                            TiffText description(TiffFormatCodec::ImageDescription, &words);
                            EXPECT_TRUE(frame.setProperty(&description));
                            const Imgo::AsciiStringBuffer name("an artist");
                            TiffText artist(TiffFormatCodec::Artist, &name);
                            EXPECT_TRUE(frame.setProperty(&artist));
                            // The two densities differ, so swapped axes would show in the
                            // resolution tags.
                            TiffDensity density(300, 150, Imgo::FormatCodecDensity::PerInch);
                            EXPECT_TRUE(frame.setProperty(&density));
                            TiffCompression compression(8, 1, 1, TiffCompressionType::Deflate, false, false);
                            EXPECT_TRUE(frame.setProperty(&compression));
                            // Not a TIFF property, and alpha on gray: refused.
                            Imgo::FormatCodecTransparency* none = nullptr;
                            // A null property must be answered with false, and the refusals here
                            // must not disturb the properties accepted before them; the tags below
                            // are read after both.
                            EXPECT_FALSE(frame.setProperty(none));
                            TiffTransparency alpha;
                            EXPECT_FALSE(frame.setProperty(&alpha));
                        }),
              1);
    // The reader's frames offer no TIFF properties yet: the tags through libtiff.
    EXPECT_EQ(tag16(path, TIFFTAG_COMPRESSION), COMPRESSION_ADOBE_DEFLATE);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The string stays libtiff's and is gone after TIFFClose, so both texts are compared while the
    // file is open.
    const char* text = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text));
    EXPECT_STREQ(text, "a written description");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ARTIST, &text));
    EXPECT_STREQ(text, "an artist");
    // libtiff returns resolutions as floats although the file stores them as fractions; 300 and
    // 150 are exact in both, so plain equality holds.
    float x = 0, y = 0;
    std::uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 150.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
    TIFFClose(tif);
    EXPECT_EQ(libtiffRows(path), makeRows(gray, 4, 4));
}

TEST_F(TiffWriteTest, AWorldFileIsWrittenBesideTheImageAfterThePixels)
{
    const std::string path = file("map.tif");
    const Model gray = kModels[1];
    ASSERT_EQ(writeFile(path, gray, 4, 4, makeRows(gray, 4, 4),
                        [&](TiffWriteFileFrame& frame) {
                            // The embedded GeoTIFF correlation comes first; the world file after it.
                            std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
                            std::unique_ptr<Imgo::FormatCodecPropertyInterface> p;
                            // The search ends at the first world correlation. p is tested only
                            // after the loop body and the step, so closeProperty still runs for
                            // the member that matched and each openProperty has its partner.
                            for (set->start(); !p && !set->endOfList(); set->step()) {
                                const Imgo::FormatCodecPropertyInterface* member = set->openProperty();
                                // The set lends its members as const and only until closeProperty,
                                // so a clone is taken that can be filled in and outlives the
                                // iterator.
                                if (dynamic_cast<const FormatCodecWorldCorrelation*>(member) != nullptr)
                                    p.reset(member->clone());
                                set->closeProperty();
                            }
                            auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(p.get());
                            ASSERT_NE(world, nullptr);
                            // Without an insertion point and a resolution the correlation is
                            // refused; the same object is accepted once both are set.
                            EXPECT_FALSE(frame.setProperty(world));  // not yet valid
                            world->setInsertionPoint(Imgo::Point3d(500.0, 600.0, 0.0));
                            world->setResolution(Imgo::Vector2d{2.0, 2.0});
                            EXPECT_TRUE(frame.setProperty(world));
                            // Accepting the property only notes it. The side file appears during
                            // writeFrame, so a write that fails earlier has none to clean up.
                            EXPECT_FALSE(std::filesystem::exists(session.directory().file("map.tfw")));
                        }),
              1);
    EXPECT_TRUE(std::filesystem::exists(file("map.tfw")));
}

TEST_F(TiffWriteTest, AbandonedAndFailedWritesLeaveNoFile)
{
    const Model gray = kModels[1];
    const std::vector<Bytes> pixels = makeRows(gray, 8, 8);
    // Destroyed without a frame.
    {
        // A frame is requested but not written. It is declared after out and therefore destroyed
        // first.
        TiffWriteFile out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(ImgoTest::pathSpecifier(file("none.tif"))));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out.newFrame());
        EXPECT_NE(frame, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(file("none.tif")));

    // An existing file is neither opened nor removed.
    const std::string existing = file("existing.tif");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // writer looks at the path.
    std::ofstream(existing) << "keep";
    {
        TiffWriteFile out(&codec);
        // The refusal comes when the path is set, and the object then hands out no frames, so a
        // caller who ignores the false cannot overwrite the file.
        EXPECT_FALSE(out.setFileSpecifier(ImgoTest::pathSpecifier(existing)));
        EXPECT_EQ(out.newFrame(), nullptr);
    }
    EXPECT_EQ(readFile(existing), Bytes({'k', 'e', 'e', 'p'}));

    // Rows of another size: nothing written, the count unchanged.
    {
        TiffWriteFile out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(ImgoTest::pathSpecifier(file("mismatch.tif"))));
        // Eight rows are offered to a frame described with nine. The answer is 0, the number of
        // frames in the file so far, and not the -1 that writeOne uses for a missing frame.
        EXPECT_EQ(writeOne(out, gray, 9, 8, pixels), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(file("mismatch.tif")));

    // Rows that ask to stop, in each layout.
    for (const int layout : {0, 1, 2}) {
        // 0 sets no organisation, 1 asks for tiles and 2 for strips. The rows stop at 4 of 8,
        // after some data has been handed over in each layout.
        const std::string path = file("stopped" + std::to_string(layout) + ".tif");
        EXPECT_EQ(writeFile(path, gray, 8, 8, pixels,
                            [&](TiffWriteFileFrame& frame) {
                                if (layout == 0)
                                    return;
                                TiffDataOrganization organisation(layout == 1 ? TiffDataOrganization::Tiles
                                                                              : TiffDataOrganization::Strips,
                                                                  16);
                                organisation.setRowsPerStrip(2);
                                EXPECT_TRUE(frame.setProperty(&organisation));
                            },
                            4),
                  0)
            << layout;
        EXPECT_FALSE(std::filesystem::exists(path)) << layout;
    }

    // A stop in the second frame takes the whole file with it.
    {
        TiffWriteFile out(&codec);
        ASSERT_TRUE(out.setFileSpecifier(ImgoTest::pathSpecifier(file("second.tif"))));
        EXPECT_EQ(writeOne(out, gray, 8, 8, pixels), 1);
        // The answer stays at 1 because the second frame was not completed. A caller recognises
        // the failure by a count that does not rise, and newFrame gives nothing more for this
        // file.
        EXPECT_EQ(writeOne(out, gray, 8, 8, pixels, {}, 3), 1);
        EXPECT_EQ(out.newFrame(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(file("second.tif")));
}

TEST_F(TiffWriteTest, AFullDiskIsAFailureAndLeavesNoFile)
{
    const Model rgb = kModels[6];
    // 600 rows of 200 four-byte pixels are 480000 bytes, far more than the 65536 the limit below
    // allows, so the write must fail partway.
    const std::vector<Bytes> pixels = makeRows(rgb, 600, 200);
    for (const bool tiled : {false, true}) {
        const std::string path = file(tiled ? "full-tiled.tif" : "full.tif");
        int count = -1;
        ImgoTest::Caught failure;
        {
            // A file-size limit stands in for a full disk.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            // Only the soft limit is lowered. The hard limit stays, so the old value can be
            // restored afterwards without special rights.
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            {
                // The inner block destroys the write file while the limit is still in force, so
                // removing the partial file has to work under the same conditions as the failure.
                TiffWriteFile out(&codec);
                if (out.setFileSpecifier(ImgoTest::pathSpecifier(path)))
                    failure = ImgoTest::catchImgo([&] {
                        // When writeOne throws, the assignment does not happen and count keeps its
                        // -1, which the check below takes as proof that no frame count was
                        // returned.
                        count = writeOne(out, rgb, 600, 200, pixels, [&](TiffWriteFileFrame& frame) {
                            if (!tiled)
                                return;
                            TiffDataOrganization organisation(TiffDataOrganization::Tiles, 16);
                            organisation.setTileDimensions(64, 64);
                            EXPECT_TRUE(frame.setProperty(&organisation));
                        });
                    });
            }
            // The limit holds for the whole process, so it is lifted before the checks and before
            // the next round writes anything.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        }
        // The system's reason, not a frame count of 0 that says nothing.
        EXPECT_EQ(count, -1) << tiled;
        EXPECT_TRUE(failure.thrown) << tiled;
        EXPECT_EQ(failure.message, std::strerror(EFBIG)) << tiled;
        EXPECT_EQ(failure.code, 0) << tiled;
        EXPECT_FALSE(std::filesystem::exists(path)) << tiled;
    }
}

TEST_F(TiffWriteTest, BigImagesDefaultToTiledDeflate)
{
    const Model gray = kModels[1];
    struct Case {
        int rows, columns;
        bool tiled;
    };
    // One side above 2048 is enough for tiles, whichever side it is and however small the other;
    // 2048 by 2048 is still within the limit and stays in strips without compression.
    for (const Case& c : {Case{2049, 3, true}, Case{3, 2049, true}, Case{2048, 2048, false}}) {
        const std::string path = file("big" + std::to_string(c.rows) + "x" + std::to_string(c.columns) + ".tif");
        const std::vector<Bytes> pixels = makeRows(gray, c.rows, c.columns);
        ASSERT_EQ(writeFile(path, gray, c.rows, c.columns, pixels), 1);
        EXPECT_EQ(tag16(path, TIFFTAG_COMPRESSION), c.tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE) << path;
        // tag32 answers 0 for a tag that is not there, so 0 means the file has no tiles.
        EXPECT_EQ(tag32(path, TIFFTAG_TILEWIDTH), c.tiled ? 256u : 0u) << path;
        EXPECT_EQ(libtiffRows(path), pixels) << path;
    }
    // A caller's choice of organisation keeps strips.
    const std::string chosen = file("big-chosen.tif");
    // The same 2049 rows that gave tiles above: an organisation set by the caller takes precedence
    // over the size rule.
    ASSERT_EQ(writeFile(chosen, gray, 2049, 3, makeRows(gray, 2049, 3),
                        [](TiffWriteFileFrame& frame) {
                            TiffDataOrganization organisation(TiffDataOrganization::OneStrip, 16);
                            EXPECT_TRUE(frame.setProperty(&organisation));
                        }),
              1);
    EXPECT_EQ(tag32(chosen, TIFFTAG_TILEWIDTH), 0u);
}

// GDAL as an independent reader, when it is installed: its raw pixel-interleaved copy
// of our files holds the same bytes.
TEST_F(TiffWriteTest, GdalReadsTheSamePixels)
{
    // The shell's exit status decides. A machine without the tool skips the test, so a pass
    // elsewhere does not depend on GDAL.
    if (std::system("command -v gdal_translate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdal_translate is not installed";
    struct Case {
        Model model;
        TiffCompressionType::Compression compression;
        bool tiled;
    };
    const Case cases[] = {{kModels[5], TiffCompressionType::Deflate, true},
                          {kModels[6], TiffCompressionType::Lzw, false},
                          {kModels[1], TiffCompressionType::PackBits, true},
                          {kModels[10], TiffCompressionType::Deflate, false},
                          {kModels[12], TiffCompressionType::None, true}};
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = file("gdal" + std::to_string(index) + ".tif");
        // The increment is in the second name, so both files of a case share one number.
        const std::string raw = file("gdal" + std::to_string(index++) + ".raw");
        const std::vector<Bytes> pixels = makeRows(c.model, 40, 35);
        ASSERT_EQ(writeFile(path, c.model, 40, 35, pixels,
                            [&](TiffWriteFileFrame& frame) {
                                std::unique_ptr<Imgo::FormatCodecPropertyInterface> p(frame.getProperty(Id::Compression));
                                auto* choice = dynamic_cast<TiffCompression*>(p.get());
                                // The null check comes first in the condition, so
                                // selectCompression is not called on a missing property.
                                ASSERT_TRUE(choice != nullptr && choice->selectCompression(c.compression));
                                EXPECT_TRUE(frame.setProperty(choice));
                                if (!c.tiled)
                                    return;
                                TiffDataOrganization tiles(TiffDataOrganization::Tiles, 16);
                                tiles.setTileDimensions(16, 16);
                                EXPECT_TRUE(frame.setProperty(&tiles));
                            }),
                  1);
        // ENVI output keeps its header in a separate file, which leaves the raw file as bare
        // samples. BIP interleaves the bands pixel by pixel, the order the rows have here, and the
        // quotes hold paths with spaces together.
        const std::string command =
            "gdal_translate -q -of ENVI -co INTERLEAVE=BIP '" + path + "' '" + raw + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << path;
        Bytes expected;
        for (const Bytes& row : pixels) {
            // The rows follow each other without padding, in the stored form: 40 rows of 35 rgb24
            // pixels make 40 * 105 = 4200 bytes.
            const Bytes stored = packedRow(c.model, row, 35);
            expected.insert(expected.end(), stored.begin(), stored.end());
        }
        EXPECT_EQ(readFile(raw), expected) << path;
    }
}

TEST_F(TiffWriteTest, TheCodecWritesFilesButNotStreams)
{
    EXPECT_EQ(codec.codecCapability(), Imgo::ImageFormatCodec::ReadsAndWrites);
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec.writeImage());
    ASSERT_NE(dynamic_cast<TiffWriteFile*>(out.get()), nullptr);
    // A frame needs a file behind it, so newFrame answers null until setFileSpecifier has
    // succeeded.
    EXPECT_EQ(out->newFrame(), nullptr);  // no file yet
    // The cast gives the null pointer the stream type and so names the stream form of writeImage,
    // which is expected to return no writer.
    EXPECT_EQ(codec.writeImage(static_cast<Imgo::DataStreamInterface*>(nullptr)), nullptr);
}

}  // namespace
