// TIFF row iterators beyond whole rows: CCITT strips decoded row by row by the toolkit's
// own decoder (against libtiff's decoding of the same files), rectangles of uncompressed
// strip frames (against the same rectangle cut from whole rows), the alpha and bit-depth
// conversions, and damaged files on these paths.
#include <gtest/gtest.h>

#include <climits>

#include "codec/codec_exceptions.h"
#include "codec/file_read_descriptor.h"
#include "image/row_provider.h"
#include "support/session_fixture.h"
#include "tiff_test_support.h"

using namespace TiffTest;

namespace {

class TiffRowsTest : public ::testing::Test {
protected:
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        read_.reset(codec.openImage(&file));
        if (!read_ || read_->numFrames() < 1)
            return nullptr;
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }

    ImgoTest::ScopedSession session;
    TiffFormatCodec codec{1};
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;
};

// Text-like bitonal page: runs of black of varying lengths on white, a few blank rows.
Bytes page(const Layout& l)
{
    Bytes data(scanlineBytes(l) * l.height, 0);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        if (y % 7 == 3)
            continue;
        for (std::uint32_t x = 0; x < l.width; ++x) {
            const bool black = ((x * 7 + y * 13) / (3 + y % 5)) % 4 == 0 || (y % 11 == 0 && x < l.width / 2);
            if (black)
                data[y * scanlineBytes(l) + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return data;
}

// libtiff's own decoding of every row, as 1 = black rows the codec delivers.
std::vector<Bytes> libtiffRows(const std::string& path)
{
    std::vector<Bytes> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return rows;
    std::uint32_t height = 0;
    std::uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    Bytes line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) != 1)
            break;
        if (photometric != PHOTOMETRIC_MINISWHITE)
            for (unsigned char& b : line)
                b = static_cast<unsigned char>(~b);
        rows.push_back(line);
    }
    TIFFClose(tif);
    return rows;
}

void maskTail(Bytes& row, std::uint32_t width)
{
    if (width % 8 != 0 && !row.empty())
        row[(width - 1) / 8] &= static_cast<unsigned char>(0xFF << (8 - width % 8));
    row.resize((width + 7) / 8);
}

// The rows written, as 1 = black rows.
std::vector<Bytes> writtenRows(const Layout& l, const Bytes& data)
{
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < l.height; ++y) {
        Bytes row(&data[y * scanlineBytes(l)], &data[(y + 1) * scanlineBytes(l)]);
        if (l.photometric != PHOTOMETRIC_MINISWHITE)
            for (unsigned char& b : row)
                b = static_cast<unsigned char>(~b);
        rows.push_back(row);
    }
    return rows;
}

// Sets entry index of a SHORT or LONG array tag of the first directory, in line or not.
bool patchEntry(const std::string& path, std::uint16_t tag, std::uint32_t index, std::uint32_t value)
{
    Bytes b = readFile(path);
    auto u16 = [&](std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t ifd = u32(4);
    for (std::size_t i = 0, n = u16(ifd); i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) != tag)
            continue;
        const std::size_t size = u16(e + 2) == TIFF_SHORT ? 2 : 4;
        const std::size_t at = (size * u32(e + 4) <= 4 ? e + 8 : u32(e + 8)) + size * index;
        for (std::size_t k = 0; k < size; ++k)
            b[at + k] = static_cast<unsigned char>(value >> (8 * k));
        writeFile(path, b);
        return true;
    }
    return false;
}

struct CcittCase {
    const char* name;
    std::uint16_t compression;
    std::uint32_t group3;  // Group3Options
    std::uint16_t photometric;
    std::uint16_t fillOrder;
};

const CcittCase kCcittCases[] = {
    {"g3-1d", COMPRESSION_CCITTFAX3, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    {"g3-1d-fill-bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    {"g3-2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    {"g3-2d-min-is-black", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB},
    {"g4", COMPRESSION_CCITTFAX4, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    {"g4-min-is-black", COMPRESSION_CCITTFAX4, 0, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB},
    {"g4-lsb-first", COMPRESSION_CCITTFAX4, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB},
    {"rle", COMPRESSION_CCITTRLE, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
    {"rle-lsb-first", COMPRESSION_CCITTRLE, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB},
    {"rlew", COMPRESSION_CCITTRLEW, 0, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB},
};

Layout ccittLayout(const CcittCase& c)
{
    Layout l;
    l.bps = 1;
    l.width = 173;
    l.height = 300;
    l.rowsPerStrip = 128;  // strips of 2816 bytes decoded, a short last strip
    l.photometric = c.photometric;
    l.compression = c.compression;
    const std::uint32_t group3 = c.group3;
    const std::uint16_t fillOrder = c.fillOrder;
    l.extraTags = [group3, fillOrder](TIFF* tif, int) {
        if (group3 != 0)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3);
        TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    };
    return l;
}

// Strips that do not fit the decode limit come from the CCITT iterator; when not even
// its decoder's rows fit, no iterator serves the frame.
TEST_F(TiffRowsTest, CcittStripsDecodedByOurDecoderMatchLibtiff)
{
    const unsigned long long previous = session->setDecodeBufferLimit(2000);
    for (const CcittCase& c : kCcittCases) {
        const Layout l = ccittLayout(c);
        const std::string path = session.directory().file(std::string(c.name) + ".tif");
        ASSERT_TRUE(writeTiff(path, l, page(l))) << c.name;
        const std::vector<Bytes> want = writtenRows(l, page(l));
        // libtiff decodes the same pixels, but for word-aligned rows: its 4.5 decoder does
        // not give back the rows its own encoder writes (from the fifth row of this page).
        const std::vector<Bytes> theirs = libtiffRows(path);
        ASSERT_EQ(theirs.size(), l.height) << c.name;
        for (std::uint32_t y = 0; y < l.height && c.compression != COMPRESSION_CCITTRLEW; ++y) {
            Bytes a = theirs[y], b = want[y];
            maskTail(a, l.width);
            maskTail(b, l.width);
            ASSERT_EQ(a, b) << c.name << " libtiff row " << y;
        }
        auto frame = open(path);
        ASSERT_TRUE(frame) << c.name;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        ASSERT_NE(dynamic_cast<TiffRowIterator1BitCCITT*>(it.get()), nullptr) << c.name;
        ASSERT_EQ(it->bytesPerRow(), int((l.width + 7) / 8));
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (std::uint32_t y = 0; y < l.height; ++y) {
            if (y > 0) {
                ASSERT_TRUE(it->nextRow());
            }
            it->getRow(row);
            Bytes got(row.data(), row.data() + row.numBytes());
            Bytes expected = want[y];
            maskTail(got, l.width);
            maskTail(expected, l.width);
            ASSERT_EQ(got, expected) << c.name << " row " << y;
        }
        EXPECT_FALSE(it->nextRow());
        it->finish();
        it.reset();
        session->setDecodeBufferLimit(1000);
        EXPECT_EQ(frame->newRowIterator(), nullptr) << c.name;
        session->setDecodeBufferLimit(2000);
    }
    session->setDecodeBufferLimit(previous);
}

// A one-strip G4 page of more than 10 MiB decoded goes through the CCITT iterator at the
// default limit, and gives libtiff's rows.
TEST_F(TiffRowsTest, BigCcittStripGoesRowByRow)
{
    Layout l;
    l.bps = 1;
    l.width = 8200;
    l.height = 10300;
    l.rowsPerStrip = l.height;
    l.photometric = PHOTOMETRIC_MINISWHITE;
    l.compression = COMPRESSION_CCITTFAX4;
    Bytes data(scanlineBytes(l) * l.height, 0);
    for (std::uint32_t y = 0; y < l.height; y += 97)
        for (std::uint32_t x = y % 300; x < l.width; x += 811)
            data[y * scanlineBytes(l) + x / 8] = 0x3C;
    const std::string path = session.directory().file("big-g4.tif");
    ASSERT_TRUE(writeTiff(path, l, data));
    auto frame = open(path);
    ASSERT_TRUE(frame);
    std::unique_ptr<Imgo::RowIteratorInterface> probe(frame->newRowIterator());
    ASSERT_NE(dynamic_cast<TiffRowIterator1BitCCITT*>(probe.get()), nullptr);
    probe.reset();
    const auto rows = readRows(*frame);
    ASSERT_EQ(rows.size(), l.height);
    for (std::uint32_t y = 0; y < l.height; ++y)
        ASSERT_EQ(rows[y], Bytes(&data[y * scanlineBytes(l)], &data[(y + 1) * scanlineBytes(l)])) << "row " << y;
}

// Damaged CCITT strips end in the toolkit's exceptions: a strip cut short, a strip whose
// byte count claims far more than the file holds, an offset past the end, and codes
// that are not CCITT codes.
TEST_F(TiffRowsTest, DamagedCcittStripsFailCleanly)
{
    const unsigned long long previous = session->setDecodeBufferLimit(2000);
    Layout l = ccittLayout(kCcittCases[4]);
    l.rowsPerStrip = l.height;
    const std::string path = session.directory().file("g4-one-strip.tif");
    ASSERT_TRUE(writeTiff(path, l, page(l)));
    const Bytes whole = readFile(path);

    struct Damage {
        const char* name;
        std::function<bool(const std::string&)> apply;
        bool repaired;  // the strip's bytes are all there: the rows must be the written ones
    };
    const Damage damages[] = {
        {"short byte count", [](const std::string& p) { return patchTag(p, TIFFTAG_STRIPBYTECOUNTS, 20); }, false},
        {"huge byte count", [](const std::string& p) { return patchTag(p, TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFF0); },
         true},
        {"offset past the end", [](const std::string& p) { return patchTag(p, TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0); },
         false},
        // libtiff estimates a missing byte count from the file
        {"no byte count", [](const std::string& p) { return patchTag(p, TIFFTAG_STRIPBYTECOUNTS, 0); }, true},
        {"garbage codes", [&whole](const std::string& p) {
             Bytes b = whole;
             for (std::size_t i = 8; i < 200 && i < b.size(); ++i)
                 b[i] = 0x00;
             writeFile(p, b);
             return true;
         },
         false},
    };
    for (const Damage& d : damages) {
        const std::string damaged = session.directory().file("damaged.tif");
        writeFile(damaged, whole);
        ASSERT_TRUE(d.apply(damaged)) << d.name;
        auto frame = open(damaged);
        if (!frame)
            continue;  // refused when opened: fine
        std::unique_ptr<Imgo::RowIteratorInterface> it;
        const auto made = ImgoTest::catchImgo([&] { it.reset(frame->newRowIterator()); });
        if (made.thrown || !it)
            continue;
        EXPECT_NE(dynamic_cast<TiffRowIterator1BitCCITT*>(it.get()), nullptr) << d.name;
        std::vector<Bytes> rows;
        const auto failure = ImgoTest::catchImgo([&] { rows = readRows(*frame); });
        EXPECT_EQ(failure.thrown, !d.repaired) << d.name << " " << failure.message;
        if (d.repaired) {
            ASSERT_EQ(rows.size(), l.height) << d.name;
            const std::vector<Bytes> want = writtenRows(l, page(l));
            for (std::uint32_t y = 0; y < l.height; ++y) {
                Bytes a = rows[y], b = want[y];
                maskTail(a, l.width);
                maskTail(b, l.width);
                ASSERT_EQ(a, b) << d.name << " row " << y;
            }
        }
    }
    // Every cut of the file ends in an answer or a toolkit exception.
    const std::string cut = session.directory().file("cut.tif");
    for (std::size_t size = 0; size < whole.size(); size += 1 + size / 24) {
        writeFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        ImgoTest::catchImgo([&] {
            auto frame = open(cut);
            if (frame)
                readRows(*frame);
        });
    }
    session->setDecodeBufferLimit(previous);
}

struct RegionCase {
    std::string name;
    Layout layout;
    int band = 0;
};

std::vector<RegionCase> regionLayouts()
{
    std::vector<RegionCase> cases;
    auto add = [&](std::string name, Layout l, int band = 0) { cases.push_back({std::move(name), l, band}); };
    Layout bitonal;
    bitonal.bps = 1;
    bitonal.width = 45;
    add("bitonal-min-is-black", bitonal);
    bitonal.photometric = PHOTOMETRIC_MINISWHITE;
    add("bitonal-min-is-white", bitonal);
    Layout gray;
    add("gray8", gray);
    Layout white = gray;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    add("gray8-min-is-white", white);
    Layout palette = gray;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.palette = true;
    add("palette8", palette);
    Layout bands = gray;
    bands.spp = 3;
    add("gray8-band-2-of-3", bands, 2);
    Layout gray16 = gray;
    gray16.bps = 16;
    add("gray16", gray16);
    Layout float32 = gray;
    float32.bps = 32;
    float32.sampleFormat = SAMPLEFORMAT_IEEEFP;
    add("float32", float32);
    Layout rgb = gray;
    rgb.spp = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    add("rgb", rgb);
    Layout rgba = rgb;
    rgba.spp = 4;
    rgba.extra = {EXTRASAMPLE_UNASSALPHA};
    add("rgba", rgba);
    Layout planar = rgb;
    planar.planar = PLANARCONFIG_SEPARATE;
    add("rgb-planar", planar);
    return cases;
}

// The rectangle's pixels cut out of a whole delivered row (1-bit rows shifted so that
// the first pixel is the high bit).
Bytes cut(const Bytes& row, int bitsPerPixel, int firstColumn, int columns)
{
    if (bitsPerPixel == 0) {
        Bytes out((columns + 7) / 8, 0);
        for (int x = 0; x < columns; ++x)
            if (row[(firstColumn + x) / 8] & (0x80 >> ((firstColumn + x) % 8)))
                out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        return out;
    }
    const std::size_t bytes = std::size_t(1) << (bitsPerPixel - 1);
    return Bytes(row.begin() + static_cast<long>(firstColumn * bytes),
                 row.begin() + static_cast<long>((firstColumn + columns) * bytes));
}

TEST_F(TiffRowsTest, RegionRowsEqualTheRegionCutFromWholeRows)
{
    struct Rect {
        int row0, column0, row1, column1;
    };
    for (const RegionCase& c : regionLayouts()) {
        const Layout& l = c.layout;
        const std::string path = session.directory().file(c.name + "-region.tif");
        ASSERT_TRUE(writeTiff(path, l, samples(l))) << c.name;
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        ASSERT_TRUE(read) << c.name;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(c.band));
        ASSERT_TRUE(frame) << c.name;
        // 32-bit gray takes rectangles, but the frame offers them only for 1, 8 and 16
        // bits and 8-bit RGB.
        const bool offered = l.bps != 32;
        ASSERT_EQ(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows), offered) << c.name;
        const int bpp = static_cast<int>(frame->bitsPerPixel());
        const std::vector<Bytes> whole = readRows(*frame);
        ASSERT_EQ(whole.size(), l.height) << c.name;
        const int W = static_cast<int>(l.width), H = static_cast<int>(l.height);
        const Rect rects[] = {
            {3, 10, 17, 19},          // inside; 1-bit: columns 10-19 start in byte 1, 2 bytes
            {0, 0, H - 1, W - 1},     // the whole frame
            {H - 1, W - 1, H - 1, W - 1},  // the last pixel
            {6, 1, 6, W - 2},         // one row, all but the edge columns (crosses a strip)
            {-5, -3, H + 40, 7},      // clamped to the frame
        };
        for (const Rect& r : rects) {
            std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
            auto* it = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
            ASSERT_NE(it, nullptr) << c.name;
            it->setRegionStart(r.row0, r.column0);
            it->setRegionEnd(r.row1, r.column1);
            int row0 = 0, column0 = 0, row1 = 0, column1 = 0;
            it->getRegionStart(row0, column0);
            it->getRegionEnd(row1, column1);
            EXPECT_EQ(row0, std::clamp(r.row0, 0, H - 1));
            EXPECT_EQ(column1, std::clamp(r.column1, 0, W - 1));
            const int rows = row1 - row0 + 1, columns = column1 - column0 + 1;
            ASSERT_EQ(it->numRows(), rows);
            ASSERT_EQ(it->numColumns(), columns);
            const Bytes marker(static_cast<std::size_t>(it->bytesPerRow()), 0xA5);
            Imgo::DataBuffer row(it->bytesPerRow());
            it->start();
            for (int y = 0; y < rows; ++y) {
                if (y > 0) {
                    ASSERT_TRUE(it->nextRow());
                }
                std::memcpy(row.data(), marker.data(), marker.size());
                it->getRow(row);
                const Bytes want = cut(whole[row0 + y], bpp, column0, columns);
                Bytes got(row.data(), row.data() + want.size());
                if (bpp == 0 && columns % 8 != 0) {
                    Bytes masked = want;
                    maskTail(masked, columns);
                    maskTail(got, columns);
                    ASSERT_EQ(got, masked) << c.name << " row " << row0 + y;
                } else {
                    ASSERT_EQ(got, want) << c.name << " row " << row0 + y;
                }
                // Nothing past the region's bytes is written.
                if (want.size() < marker.size()) {
                    EXPECT_EQ(row.data()[want.size()], 0xA5) << c.name;
                }
            }
            EXPECT_FALSE(it->nextRow()) << c.name;
            it->finish();
        }
    }
}

// The read descriptor's region reads come from the covering strips of the file.
TEST_F(TiffRowsTest, DescriptorRegionReadsGiveTheRegion)
{
    Layout l;
    l.width = 40;
    l.height = 24;
    const Bytes data = samples(l);
    const std::string path = session.directory().file("descriptor-region.tif");
    ASSERT_TRUE(writeTiff(path, l, data));
    Imgo::FileReadDescriptor d(ImgoTest::pathSpecifier(path), &codec);
    auto* imp = dynamic_cast<Imgo::FileReadDescriptorImp*>(d.rep());
    ASSERT_NE(imp, nullptr);
    EXPECT_TRUE(imp->isLoadMethodSupported(Imgo::FileReadDescriptor::SubRegionReads));
    std::unique_ptr<Imgo::RowProviderInterface> region(imp->readRegion(Imgo::Size(10, 7), Imgo::Offset(12, 5)));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->size(), Imgo::Size(10, 7));
    Imgo::DataBuffer row(region->bytesPerRow());
    for (int y = 5; y < 12; ++y) {
        ASSERT_GT(region->rowsRemaining(), 0);
        region->getNextRow(row);
        EXPECT_EQ(Bytes(row.data(), row.data() + 10), Bytes(&data[y * 40 + 12], &data[y * 40 + 22])) << y;
    }
    EXPECT_EQ(region->rowsRemaining(), 0);
}

// Region rows are offered only where the reader can serve them from uncompressed strips
// read whole.
TEST_F(TiffRowsTest, RegionAccessOnlyForSmallUncompressedStrips)
{
    struct Answer {
        const char* name;
        std::function<void(Layout&)> shape;
        std::function<bool(const std::string&)> patch;
        bool offered;
    };
    const Answer answers[] = {
        {"uncompressed gray", [](Layout&) {}, nullptr, true},
        {"deflate strips", [](Layout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; }, nullptr, false},
        {"tiles", [](Layout& l) { l.tileWidth = l.tileLength = 16; }, nullptr, false},
        {"4-bit gray", [](Layout& l) { l.bps = 4; }, nullptr, false},
        {"float RGB", [](Layout& l) {
             l.spp = 3;
             l.photometric = PHOTOMETRIC_RGB;
             l.bps = 32;
             l.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }, nullptr, false},
        {"a strip over 10 MiB", [](Layout& l) {
             l.width = 4096;
             l.height = 2600;
             l.rowsPerStrip = 2599;  // libtiff cuts a single uncompressed strip up itself
         }, nullptr, false},
    };
    for (const Answer& a : answers) {
        Layout l;
        a.shape(l);
        const std::string path = session.directory().file("access.tif");
        ASSERT_TRUE(writeTiff(path, l, samples(l))) << a.name;
        if (a.patch) {
            ASSERT_TRUE(a.patch(path)) << a.name;
        }
        auto frame = open(path);
        ASSERT_TRUE(frame) << a.name;
        EXPECT_EQ(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows), a.offered) << a.name << " rps " << static_cast<TiffReadFileFrame*>(frame.get())->info().rowsPerStrip;
        if (!a.offered) {
            std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
            EXPECT_EQ(dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(it.get()), nullptr) << a.name;
        }
    }
    // Stream frames read rows only.
    Layout l;
    const std::string path = session.directory().file("stream.tif");
    ASSERT_TRUE(writeTiff(path, l, samples(l)));
    SeekableMemoryStream stream(readFile(path));
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    ASSERT_TRUE(read);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::SubRegionRows));
}

// A region over a strip that lies partly or wholly past the end of the file: rows of whole strips are delivered, the first row of a damaged
// strip fails, and no row of stale bytes is delivered.
TEST_F(TiffRowsTest, RegionOfDamagedStripsFailsAtTheDamagedStrip)
{
    Layout l;
    l.width = 64;
    l.height = 40;
    l.rowsPerStrip = 4;
    const Bytes data = samples(l);
    // libtiff reads an uncompressed strip's full size whatever its byte count says (and
    // repairs counts past the end of the file): the damage is where the strip lies.
    for (const bool straddling : {false, true}) {
        const std::string path = session.directory().file("damaged-region.tif");
        ASSERT_TRUE(writeTiff(path, l, data));
        // Strip 5 (rows 20-23) moved to 100 bytes before the end, or far past it.
        const std::uint32_t end = static_cast<std::uint32_t>(readFile(path).size());
        ASSERT_TRUE(patchEntry(path, TIFFTAG_STRIPOFFSETS, 5, straddling ? end - 100 : 0x7FFFFF00u));
        const bool tag = straddling;
        auto frame = open(path);
        ASSERT_TRUE(frame);
        std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
        auto* it = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
        ASSERT_NE(it, nullptr) << tag;
        it->setRegionStart(16, 8);
        it->setRegionEnd(30, 40);
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        int delivered = 0;
        const auto failure = ImgoTest::catchImgo([&] {
            for (int y = 16; y <= 30; ++y) {
                if (y > 16)
                    it->nextRow();
                it->getRow(row);
                EXPECT_EQ(Bytes(row.data(), row.data() + 33), Bytes(&data[y * 64 + 8], &data[y * 64 + 41])) << y;
                ++delivered;
            }
        });
        EXPECT_TRUE(failure.thrown) << tag;
        EXPECT_EQ(failure.message, "Corrupt image file") << tag;
        EXPECT_EQ(delivered, 4) << tag;  // rows 16-19
    }
}

// Uncompressed strips are read in place only where the stored bytes are the rows:
// big-endian 16-bit samples are swapped, bits stored last-first are reversed, and
// strips read whole or not at all, as libtiff delivers them.
TEST_F(TiffRowsTest, UncompressedRowsKeepByteAndBitOrder)
{
    struct Order {
        const char* name;
        Layout layout;
    };
    Layout gray16;
    gray16.bps = 16;
    gray16.bigEndian = true;
    Layout rgb16 = gray16;
    rgb16.spp = 3;
    rgb16.photometric = PHOTOMETRIC_RGB;
    Layout bits;
    bits.bps = 1;
    bits.width = 45;
    bits.photometric = PHOTOMETRIC_MINISWHITE;
    bits.extraTags = [](TIFF* tif, int) { TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB); };
    Layout gray8 = gray16;
    gray8.bps = 8;
    const Order orders[] = {{"gray16-big-endian", gray16}, {"rgb16-big-endian", rgb16},
                            {"bitonal-lsb-first", bits}, {"gray8-big-endian", gray8}};
    for (const Order& o : orders) {
        const Layout& l = o.layout;
        const std::string path = session.directory().file(std::string(o.name) + ".tif");
        const Bytes data = samples(l);
        ASSERT_TRUE(writeTiff(path, l, data)) << o.name;
        auto frame = open(path);
        ASSERT_TRUE(frame) << o.name;
        const auto rows = readRows(*frame);
        ASSERT_EQ(rows.size(), l.height) << o.name;
        const std::size_t line = scanlineBytes(l);
        for (std::uint32_t y = 0; y < l.height; ++y) {
            Bytes want(&data[y * line], &data[(y + 1) * line]);
            if (l.spp == 3) {  // 16-bit RGB rows get an opaque alpha
                Bytes rgba;
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    rgba.insert(rgba.end(), &want[x * 6], &want[x * 6 + 6]);
                    rgba.push_back(255);
                    rgba.push_back(255);
                }
                want = rgba;
            }
            Bytes got = rows[y];
            if (l.bps == 1) {
                maskTail(want, l.width);
                maskTail(got, l.width);
            }
            ASSERT_EQ(got, want) << o.name << " row " << y;
        }
    }
}

// Associated alpha is divided out; 4-bit gray and palette samples become bytes.
TEST_F(TiffRowsTest, AlphaAndPackedSamplesConvert)
{
    Layout rgba;
    rgba.width = 2;
    rgba.height = 1;
    rgba.spp = 4;
    rgba.photometric = PHOTOMETRIC_RGB;
    rgba.extra = {EXTRASAMPLE_ASSOCALPHA};
    for (const bool tiled : {false, true}) {
        Layout l = rgba;
        if (tiled)
            l.tileWidth = l.tileLength = 16;
        const std::string path = session.directory().file(tiled ? "assoc-tiled.tif" : "assoc.tif");
        ASSERT_TRUE(writeTiff(path, l, Bytes{64, 32, 16, 128, 200, 100, 50, 0}));
        auto frame = open(path);
        ASSERT_TRUE(frame);
        const auto rows = readRows(*frame);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (Bytes{127, 63, 31, 128, 0, 0, 0, 0})) << tiled;
    }
    for (const bool palette : {false, true}) {
        Layout l;
        l.bps = 4;
        l.width = 4;
        l.height = 1;
        l.photometric = palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK;
        l.palette = palette;
        const std::string path = session.directory().file(palette ? "p4.tif" : "g4bit.tif");
        ASSERT_TRUE(writeTiff(path, l, Bytes{0xF1, 0x0A}));
        auto frame = open(path);
        ASSERT_TRUE(frame);
        const auto rows = readRows(*frame);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], palette ? (Bytes{15, 1, 0, 10}) : (Bytes{255, 17, 0, 170}));
    }
}

}  // namespace
