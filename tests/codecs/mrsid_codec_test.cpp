// The MrSID codec through the kit's in-memory double: recognition, frame models,
// reductions, strips, interleaving, placement and read failures; and the signature
// stand-in on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/correlation.h"
#include "codec/standard_properties.h"
#include "codecs/mrsid/mrsid_codec.h"
#include "image/data_buffer.h"
#include "mrsidkit/memory_source.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

namespace Kit = MrSidKit;
using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
using ImgoTest::pathSpecifier;

// Builds an image description for the kit double; nothing is readable until a test passes it to
// files.add. Fields not set here keep their defaults, and tests override levels, failingReads or
// the geo data before adding it.
Kit::MemoryImage image(int colorSpace, int dataType, int bands, int withoutAlpha, int width = 16, int height = 12)
{
    Kit::MemoryImage m;
    m.properties = {colorSpace, dataType, bands, withoutAlpha};
    m.width = width;
    m.height = height;
    // Five halvings make 1/32 the smallest stored size. The sub-sampling test relies on this: 8000
    // x 6000 bottoms out at 250 x 187.
    m.levels = 5;
    return m;
}

// Shared by the tests that run on in-memory images. Each test gets a new store and codec, so
// paths, open counts and read logs do not carry over from one test to the next.
class MrSidCodec : public ::testing::Test {
protected:
    // Owns both objects of one opened image. Members are destroyed in reverse order, so the frame
    // goes before the file that produced it.
    struct Opened {
        std::unique_ptr<Imgo::ReadImageFileInterface> file;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
    };
    // Opens a path and its first frame, leaving frame null when either step gives nothing. The
    // specifier ends with this function while callers go on using the file, so the reader must not
    // depend on it afterwards.
    Opened open(const std::string& path)
    {
        Opened o;
        const Imgo::FileSpecifier specifier = pathSpecifier(path);
        o.file.reset(codec.openImage(&specifier));
        if (o.file)
            o.frame.reset(o.file->openFrame(0));
        return o;
    }
    // Needs a non-null frame. The result is null when the frame offers no iterator, which is why
    // callers assert on it before use. The caller owns the iterator.
    std::unique_ptr<Imgo::SubSamplingRowIteratorInterface> rows(Opened& o)
    {
        auto* it = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(o.frame->newRowIterator());
        return std::unique_ptr<Imgo::SubSamplingRowIteratorInterface>(it);
    }
    // Every row of a pass; the second member says whether nextRow answered true throughout.
    std::pair<std::vector<std::vector<unsigned char>>, bool> readAll(Imgo::RowIteratorInterface& it)
    {
        std::vector<std::vector<unsigned char>> out;
        bool ok = true;
        // The row count is taken before start, so any region or output size must be set before
        // readAll is called.
        const int n = it.numRows();
        it.start();
        for (int y = 0; y < n; ++y) {
            // The filler makes a byte that getRow leaves unwritten show up as 0xAB, not as a
            // plausible zero.
            std::vector<unsigned char> row(std::size_t(it.bytesPerRow()), 0xAB);
            Imgo::StaticBuffer buffer(row.data(), int(row.size()));
            it.getRow(buffer);
            out.push_back(std::move(row));
            // nextRow is called only between rows, n - 1 times, so its answer after the last row
            // never affects ok.
            if (y + 1 < n && !it.nextRow())
                ok = false;
        }
        it.finish();
        return {std::move(out), ok};
    }

    Kit::MemoryFiles files;
    MrSidFormatCodec codec;
};

// Expected answers: 0 for an image the codec can decode, 1 for one it recognises but cannot
// decode, 2 for one that is not its own. A wrong suffix must be rejected without opening the file,
// and an absent .sid costs one open and still answers 2.
TEST_F(MrSidCodec, RecognitionBySuffixAndPixelProperties)
{
    struct Case {
        const char* path;
        bool present;
        // The same four values, in the same order, that image() stores as properties. The answer
        // depends on their combination: data type 3 is accepted with colour space 257 but answers
        // 1 with 769.
        int colorSpace, dataType, bands, withoutAlpha;
        int answer;
        int opens;
    };
    const Case cases[] = {
        {"/m/photo.SID", true, 257, 1, 1, 1, 0, 1},
        {"/m/photo.sid2", true, 257, 1, 1, 1, 2, 0},
        {"/m/photo", true, 257, 1, 1, 1, 2, 0},
        {"/m/photo.sid/other", true, 257, 1, 1, 1, 2, 0},
        {"/m/absent.sid", false, 257, 1, 1, 1, 2, 1},
        {"/m/gray16.sid", true, 257, 3, 1, 1, 0, 1},
        {"/m/gray0.sid", true, 257, 0, 1, 1, 1, 1},
        {"/m/rgb.sid", true, 769, 1, 3, 3, 0, 1},
        {"/m/rgb4.sid", true, 769, 1, 4, 4, 1, 1},
        {"/m/rgb16.sid", true, 769, 3, 3, 3, 1, 1},
        {"/m/rgba.sid", true, 66305, 1, 4, 3, 0, 1},
        {"/m/multi.sid", true, 65281, 1, 5, 5, 0, 1},
        {"/m/multi16.sid", true, 65281, 3, 5, 5, 1, 1},
        {"/m/multia.sid", true, 130817, 1, 2, 1, 0, 1},
        {"/m/cmyk.sid", true, 1025, 1, 4, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.present)
            files.add(c.path, image(c.colorSpace, c.dataType, c.bands, c.withoutAlpha));
        // The open counter runs across the whole table, so each case compares the difference, not
        // the total.
        const int before = files.opens();
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(c.path), nullptr), c.answer);
        EXPECT_EQ(files.opens() - before, c.opens);
    }
    // A default-constructed specifier is answered like a foreign file.
    EXPECT_EQ(codec.isDecodableFile(Imgo::FileSpecifier(), nullptr), 2);
}

// Checks what a frame reports before any pixel is read. Bits used follow the colour space and not
// the band count alone: 65281 with two bands still reports 24 bits in a 32-bit pixel.
TEST_F(MrSidCodec, FrameModelFollowsPixelProperties)
{
    struct Case {
        int colorSpace, dataType, bands;
        int bitsUsed;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int rowBytesPerPixel;  // 0: no iterator
    };
    const Case cases[] = {
        {257, 1, 1, 8, DMA::Gray, DMA::Bits8, 1},          {257, 3, 1, 16, DMA::Gray16i, DMA::Bits16, 2},
        {257, 0, 1, 0, DMA::Generic, DMA::Bits1, 0},       {769, 1, 3, 24, DMA::Rgb, DMA::Bits32, 4},
        {65281, 1, 2, 24, DMA::Rgb, DMA::Bits32, 4},       {66305, 1, 4, 32, DMA::Rgb, DMA::Bits32, 4},
        {130817, 1, 4, 32, DMA::Rgb, DMA::Bits32, 4},      {1025, 1, 4, 64, DMA::Generic, DMA::Bits64, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace * 10 + c.dataType);
        const std::string path = "/m/model" + std::to_string(index++) + ".sid";
        files.add(path, image(c.colorSpace, c.dataType, c.bands, c.bands, 16, 12));
        Opened o = open(path);
        ASSERT_NE(o.frame, nullptr);
        EXPECT_EQ(o.frame->bitsUsedPerPixel(), c.bitsUsed);
        EXPECT_EQ(o.frame->dataModelType(), c.model);
        EXPECT_EQ(o.frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(o.frame->dataType(), DMA::UnsignedInteger);
        // Rows come first in getDataSize, the reverse of the width, height order that image()
        // takes.
        int rows = 0, columns = 0;
        o.frame->getDataSize(rows, columns);
        EXPECT_EQ(rows, 12);
        EXPECT_EQ(columns, 16);
        std::unique_ptr<Imgo::RowIteratorInterface> it(o.frame->newRowIterator());
        // The two Generic models have no row iterator, so a null result is the expected answer for
        // them, not a failure.
        if (c.rowBytesPerPixel == 0) {
            EXPECT_EQ(it, nullptr);
        } else {
            ASSERT_NE(it, nullptr);
            // Rows hold whole output pixels: at width 16, a 32-bit model gives 64 bytes even when
            // the source has only three bands.
            EXPECT_EQ(it->bytesPerRow(), 16 * c.rowBytesPerPixel);
        }
    }
}

// The property can be reached by direct lookup and by walking the property set, and both routes
// must agree: present once for 16-bit gray, absent for 8-bit gray.
TEST_F(MrSidCodec, SampleFormatOnlyForSixteenBitGray)
{
    files.add("/m/g16.sid", image(257, 3, 1, 1));
    files.add("/m/g8.sid", image(257, 1, 1, 1));
    for (const bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen);
        Opened o = open(sixteen ? "/m/g16.sid" : "/m/g8.sid");
        ASSERT_NE(o.frame, nullptr);
        // getProperty hands over an object the caller must delete, unlike openProperty below,
        // whose pointer is given back with closeProperty.
        std::unique_ptr<FormatCodecPropertyInterface> p(o.frame->getProperty(FormatCodecPropertyInterface::SampleFormat));
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
        ASSERT_NE(set, nullptr);
        int formats = 0;
        for (set->start(); !set->endOfList(); set->step()) {
            if (dynamic_cast<const MrSidSampleFormat*>(set->openProperty()) != nullptr)
                ++formats;
            // Closes the property opened in this step before moving on, so opens and closes stay
            // paired, whether or not the type matched.
            set->closeProperty();
        }
        EXPECT_EQ(formats, sixteen ? 1 : 0);
        if (sixteen) {
            auto* format = dynamic_cast<MrSidSampleFormat*>(p.get());
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->getValue(), Imgo::FormatCodecSampleFormatProperty::UnsignedInteger);
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
}

// Both results keep the image's proportions. For 1100 x 800 the ratios are about 7.3 and 7.5,
// between 4 and 8: the region is the 1/8 size, 1000 x 750, and the output the 1/4 size, 2000 x
// 1500. For 8000 x 10 the width allows no reduction, so the full size comes back despite the small
// height.
TEST_F(MrSidCodec, SubSampledSizesArePowerOfTwoReductions)
{
    files.add("/m/big.sid", image(769, 1, 3, 3, 8000, 6000));
    Opened o = open("/m/big.sid");
    ASSERT_NE(o.frame, nullptr);
    auto* sub = dynamic_cast<Imgo::SubSamplingInterface*>(o.frame.get());
    ASSERT_NE(sub, nullptr);
    struct Case {
        Imgo::Size wanted, region, output;
    };
    const Case cases[] = {
        {{1000, 750}, {1000, 750}, {1000, 750}},
        {{1100, 800}, {1000, 750}, {2000, 1500}},
        {{8000, 10}, {8000, 6000}, {8000, 6000}},
        {{4000, 3000}, {4000, 3000}, {4000, 3000}},
        {{100, 60}, {250, 187}, {250, 187}},  // below the smallest level: 1/32
    };
    for (const Case& c : cases) {
        // Packs both sizes into one readable number: 8000 x 10 shows as 800000010.
        SCOPED_TRACE(c.wanted.width * 100000 + c.wanted.height);
        Imgo::Size region, output;
        EXPECT_TRUE(sub->getSubSampledSize({8000, 6000}, c.wanted, region, output));
        EXPECT_EQ(region, c.region);
        EXPECT_EQ(output, c.output);
    }
}

// The level follows the height ratio alone. The image is 1200 x 1000 and the width ratio is 4 in
// every case, yet an output height of 500 gives 1000 / 500 = 2 and magnification 0.5, and 166
// gives 6, midway between 4 and 8, so 8 and 0.125.
TEST_F(MrSidCodec, ReductionLevelIsTheNearestPowerOfTwo)
{
    struct Case {
        int levels;
        int outputHeight;
        double magnification;
    };
    const Case cases[] = {
        {5, 300, 0.25},   // R 3, P 4
        {5, 500, 0.5},    // R 2
        {5, 166, 0.125},  // R 6: a tie takes the larger
        {5, 999, 1.0},    // R 1
        {1, 300, 0.5},    // P 4 is not stored: the deepest level
        {0, 300, 1.0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string path = "/m/level" + std::to_string(index++) + ".sid";
        Kit::MemoryImage m = image(257, 1, 1, 1, 1200, 1000);
        m.levels = c.levels;
        files.add(path, m);
        Opened o = open(path);
        auto it = rows(o);
        ASSERT_NE(it, nullptr);
        // Must come before the pass, because the reduction is worked out from the output size.
        it->setOutputSize({300, c.outputHeight});
        EXPECT_EQ(it->numRows(), c.outputHeight);
        EXPECT_EQ(it->numColumns(), 300);
        readAll(*it);
        const auto reads = files.reads(path);
        // Stops here if nothing was read, since reads[0] below would be out of range.
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads[0].magnification, c.magnification);
        EXPECT_EQ(reads[0].y, 0);
    }
}

// A 32 x 32 region shown at 16 x 16 is a reduction by 2, so each output pixel should be every
// second source pixel from the region's corner. Output column 3, row 2 comes from source column 8
// + 6 = 14, row 4 + 4 = 8.
TEST_F(MrSidCodec, ReducedRegionPixelsComeFromTheReducedImage)
{
    files.add("/m/reduced.sid", image(257, 1, 1, 1, 64, 48));
    Opened o = open("/m/reduced.sid");
    auto it = rows(o);
    ASSERT_NE(it, nullptr);
    // Arguments are row, then column, as the expected samples show: y starts at 4 and x at 8.
    it->setRegionStart(4, 8);
    // The end is inclusive: rows 4 to 35 and columns 8 to 39 are 32 each.
    it->setRegionEnd(35, 39);  // 32 x 32
    it->setOutputSize({16, 16});
    const auto [got, ok] = readAll(*it);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 16u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(got[std::size_t(y)][std::size_t(x)], Kit::memorySample(8 + 2 * x, 4 + 2 * y, 0, 1))
                << x << "," << y;
}

// Pins the byte order of each output pixel. 130817 with four bands reverses the first three, while
// 65281 keeps them in order. A single colour band is repeated into three bytes, and bands beyond
// those needed are dropped. Rows are delivered for 16-bit 65281 images too, although recognition
// answers 1 for such a file with five bands.
TEST_F(MrSidCodec, PixelLayoutsOfEachColourSpace)
{
    struct Case {
        int colorSpace, dataType, bands;
        // Source band of each output byte; -1 keeps 0xFF.
        std::vector<int> layout;
    };
    const Case cases[] = {
        {257, 1, 1, {0}},
        {769, 1, 3, {0, 1, 2, -1}},
        {66305, 1, 4, {0, 1, 2, 3}},
        {65281, 1, 1, {0, 0, 0, -1}},
        {65281, 1, 5, {0, 1, 2, -1}},
        {130817, 1, 4, {2, 1, 0, 3}},
        {130817, 1, 2, {0, 0, 0, 1}},
        {65281, 3, 3, {0, 1, 2, -1}},  // 16-bit samples keep their top 8 bits
        {130817, 3, 4, {2, 1, 0, 3}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace * 100 + c.dataType * 10 + c.bands);
        const std::string path = "/m/layout" + std::to_string(index++) + ".sid";
        files.add(path, image(c.colorSpace, c.dataType, c.bands, c.bands, 7, 5));
        Opened o = open(path);
        auto it = rows(o);
        ASSERT_NE(it, nullptr);
        const auto [got, ok] = readAll(*it);
        EXPECT_TRUE(ok);
        ASSERT_EQ(got.size(), 5u);
        // The layout length is also the output pixel size in bytes, so byte k of pixel x sits at x
        // * px + k; with four bytes, x = 2 and k = 1 is byte 9.
        const std::size_t px = c.layout.size();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (std::size_t k = 0; k < px; ++k) {
                    const int band = c.layout[k];
                    const int sampleBytes = c.dataType == 3 ? 2 : 1;
                    const unsigned v = Kit::memorySample(x, y, band, sampleBytes);
                    // Bytes without a source band must be 0xFF. A 16-bit sample is cut to its high
                    // byte, so 0x1234 would become 0x12.
                    const unsigned char want = band < 0 ? 0xFF : (unsigned char)(sampleBytes == 2 ? v >> 8 : v);
                    ASSERT_EQ(got[std::size_t(y)][std::size_t(x) * px + k], want) << x << "," << y << "," << k;
                }
    }
}

// The counterpart to the layout test: gray of data type 3 is not cut to 8 bits, and each pixel
// keeps two bytes.
TEST_F(MrSidCodec, SixteenBitGrayRowsKeepTheirSamples)
{
    files.add("/m/g16.sid", image(257, 3, 1, 1, 9, 4));
    Opened o = open("/m/g16.sid");
    auto it = rows(o);
    ASSERT_NE(it, nullptr);
    const auto [got, ok] = readAll(*it);
    ASSERT_EQ(got.size(), 4u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            std::uint16_t v = 0;
            // Copied with memcpy because the row is a plain byte array with no promise of 16-bit
            // alignment. The samples are in the host's byte order; pixel 4 occupies bytes 8 and 9.
            std::memcpy(&v, got[std::size_t(y)].data() + 2 * x, 2);
            ASSERT_EQ(v, Kit::memorySample(x, y, 0, 2));
        }
}

// Strip height depends on row size but has a lower bound. 13107 rows of 16,000 bytes take
// 209,712,000 bytes, whereas ten rows of 30,000,000 take 300,000,000, so a very wide image still
// gets ten rows. The last strip is whatever remains: 25 rows split into 10, 10 and 5.
TEST_F(MrSidCodec, StripsAreReadOnceTopToBottom)
{
    struct Case {
        int width, height;
        std::vector<int> strips;  // scene heights, in order
    };
    // 4000 pixels of 32 bits: 13107 rows a strip; 7,500,000 pixels (30,000,000 bytes): 10.
    const Case cases[] = {
        {4000, 13117, {13107, 10}},
        {4000, 100, {100}},
        {7500000, 25, {10, 10, 5}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string path = "/m/strips" + std::to_string(index++) + ".sid";
        files.add(path, image(65281, 1, 1, 1, c.width, c.height));
        Opened o = open(path);
        auto it = rows(o);
        ASSERT_NE(it, nullptr);
        const int n = it->numRows();
        // One buffer serves every row. readAll would keep them all, 750,000,000 bytes for the
        // widest case.
        std::vector<unsigned char> row(std::size_t(it->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        it->start();
        for (int y = 0; y < n; ++y) {
            it->getRow(buffer);
            // The last row lies in the last strip, so it shows that rows are counted from the
            // strip's own top: row 13116 is row 9 of the strip that starts at 13107. Byte 12 is
            // the first byte of pixel 3.
            if (y == n - 1) {
                EXPECT_EQ(row[4 * 3], (unsigned char)Kit::memorySample(3, y, 0, 1));
            }
            if (y + 1 < n) {
                ASSERT_TRUE(it->nextRow());
            }
        }
        it->finish();
        const auto reads = files.reads(path);
        // Must be an assertion: the loop below indexes c.strips by the number of reads.
        ASSERT_EQ(reads.size(), c.strips.size());
        int top = 0;
        for (std::size_t s = 0; s < reads.size(); ++s) {
            // Each strip has to begin where the previous one ended, with no gap, overlap or
            // repeated read; the ten-row strips start at 0, 10 and 20.
            EXPECT_EQ(reads[s].y, top);
            EXPECT_EQ(reads[s].height, c.strips[s]);
            EXPECT_EQ(reads[s].width, c.width);
            top += c.strips[s];
        }
    }
}

// The image is two strips tall, 13107 and 10 rows, and only the second read fails, so good rows
// come before bad ones in a single pass.
TEST_F(MrSidCodec, FailedStripReadIsZerosAndStopsTheRows)
{
    Kit::MemoryImage m = image(769, 1, 3, 3, 4000, 13117);
    // Reads are numbered from 1: the first strip succeeds and the second fails.
    m.failingReads = {2};
    files.add("/m/fail.sid", m);
    Opened o = open("/m/fail.sid");
    auto it = rows(o);
    ASSERT_NE(it, nullptr);
    std::vector<unsigned char> row(std::size_t(it->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    it->start();
    for (int y = 0; y < 13107; ++y) {
        it->getRow(buffer);
        // The last turn already steps onto row 13107, in the failing strip, and must still answer
        // true. The failure is reported only by the nextRow that follows the getRow below.
        ASSERT_TRUE(it->nextRow()) << y;
    }
    // The buffer still holds row 13106, because the last call was nextRow, which does not fill it.
    // Byte 21 is the second byte of pixel 5, from band 1.
    EXPECT_EQ(row[4 * 5 + 1], (unsigned char)Kit::memorySample(5, 13106, 1, 1));
    // The second strip: zeros, not the first strip's last pixels, and the iterator reports it.
    it->getRow(buffer);
    // Every byte counts, including the fourth of each pixel, which is 0xFF in a good row.
    EXPECT_EQ(std::count(row.begin(), row.end(), 0), std::ptrdiff_t(row.size()));
    EXPECT_FALSE(it->nextRow());
    it->finish();
    // The failed read is logged as well, and neither nextRow nor finish tries it again.
    EXPECT_EQ(files.reads("/m/fail.sid").size(), 2u);
}

// An empty or negative dimension makes the whole output empty: with -4 x 100 the row count is 0,
// not 100. The usual call sequence must still work and must not touch the caller's buffer.
TEST_F(MrSidCodec, OutputWithoutWidthOrHeightDeliversNothing)
{
    files.add("/m/zero.sid", image(769, 1, 3, 3, 200, 300));
    for (const Imgo::Size size : {Imgo::Size(0, 100), Imgo::Size(100, 0), Imgo::Size(-4, 100)}) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        Opened o = open("/m/zero.sid");
        auto it = rows(o);
        ASSERT_NE(it, nullptr);
        it->setOutputSize(size);
        EXPECT_EQ(it->numRows(), 0);
        EXPECT_EQ(it->bytesPerRow(), 0);
        // Known values in the buffer reveal a write by getRow; the first and last bytes are
        // checked.
        unsigned char guard[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Imgo::StaticBuffer buffer(guard, 8);
        it->start();
        it->getRow(buffer);
        it->finish();
        EXPECT_EQ(guard[0], 1);
        EXPECT_EQ(guard[7], 8);
    }
    // Covers all three sizes at once: an empty output never reaches the kit's pixel read.
    EXPECT_TRUE(files.reads("/m/zero.sid").empty());
}

// Also shows that an iterator can be restarted: readAll completes one pass, and start begins
// another from the first row.
TEST_F(MrSidCodec, RowsAfterTheLastLeaveTheBufferAlone)
{
    files.add("/m/end.sid", image(257, 1, 1, 1, 4, 2));
    Opened o = open("/m/end.sid");
    auto it = rows(o);
    readAll(*it);
    it->start();
    unsigned char row[4];
    Imgo::StaticBuffer buffer(row, 4);
    it->getRow(buffer);
    EXPECT_TRUE(it->nextRow());
    it->getRow(buffer);
    // Steps past the second and last row; its answer is deliberately left unchecked.
    it->nextRow();
    // Filled after the valid rows are read, so a write by the next getRow would show.
    std::memset(row, 0x5A, 4);
    it->getRow(buffer);
    EXPECT_EQ(row[0], 0x5A);
    it->finish();
}

// The stored position is the centre of the upper-left pixel, while the property gives the outer
// corner of the lower-left one. In x that is half a pixel left, 1000 - 1 = 999. In y it is 49.5 of
// the 50 rows down, 2000 - 148.5 = 1851.5. The 0.1 rotation is reported but does not move this
// point.
TEST_F(MrSidCodec, GeoPositionGivesTheLowerLeftOuterCorner)
{
    Kit::MemoryImage m = image(769, 1, 3, 3, 40, 50);
    m.geoImplicit = false;
    m.geo = {1000.0, 2000.0, 2.0, -3.0, 0.1, 0.0};
    files.add("/m/geo.sid", m);
    Opened o = open("/m/geo.sid");
    std::unique_ptr<FormatCodecPropertyInterface> p(o.frame->getProperty(FormatCodecPropertyInterface::Correlation));
    auto* c = dynamic_cast<MrSidCorrelation*>(p.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isValid());
    Imgo::Point3d at;
    c->getInsertionPoint(at);
    EXPECT_DOUBLE_EQ(at.x, 999.0);
    EXPECT_DOUBLE_EQ(at.y, 2000.0 - 49.5 * 3.0);
    EXPECT_DOUBLE_EQ(at.z, 0.0);
    Imgo::Vector2d resolution;
    c->getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 2.0);
    // The stored vertical step is -3, and the resolution gives its size without the sign.
    EXPECT_DOUBLE_EQ(resolution.y, 3.0);
    double rotation = 0;
    c->getRotation(rotation);
    EXPECT_DOUBLE_EQ(rotation, 0.1);
    // clone returns a separate object that the caller owns, and it must carry the same placement.
    std::unique_ptr<MrSidCorrelation> copy(c->clone());
    copy->getInsertionPoint(at);
    EXPECT_DOUBLE_EQ(at.x, 999.0);
    EXPECT_FALSE(copy->hasCoordinateSystemDescription());
}

// With an implicit position the kit's own placement must not be offered. A correlation then exists
// only if a world file lies beside the image. The image itself stays in the kit double, and only
// the world file is on disk.
TEST_F(MrSidCodec, ImplicitGeoPositionFallsBackToTheWorldFile)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("photo.sid");
    files.add(path, image(769, 1, 3, 3, 40, 50));
    {
        // First pass, before the world file exists: no correlation at all. The inner block closes
        // this file and frame before the second open.
        Opened o = open(path);
        std::unique_ptr<FormatCodecPropertyInterface> p(
            o.frame->getProperty(FormatCodecPropertyInterface::Correlation));
        EXPECT_EQ(p, nullptr);
    }
    // The lines are pixel width, two rotation terms, pixel height, and the x and y of the
    // upper-left pixel's centre. The temporary stream is closed at the end of this statement, so
    // the content is on disk before the image is opened again.
    std::ofstream(dir.file("photo.sdw")) << "2\n0\n0\n-3\n500.5\n800.5\n";
    Opened o = open(path);
    std::unique_ptr<FormatCodecPropertyInterface> p(o.frame->getProperty(FormatCodecPropertyInterface::Correlation));
    auto* c = dynamic_cast<Imgo::FormatCodecCorrelation*>(p.get());
    ASSERT_NE(c, nullptr);
    // The fallback is the general correlation type, which is how the test tells it from the kit's
    // own placement.
    EXPECT_EQ(dynamic_cast<MrSidCorrelation*>(p.get()), nullptr);
    EXPECT_TRUE(c->isValid());
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(o.frame->newPropertySetIterator());
    int own = 0, correlations = 0;
    for (set->start(); !set->endOfList(); set->step()) {
        const FormatCodecPropertyInterface* q = set->openProperty();
        // Counts by type while walking the set, so a set that listed both the kit's placement and
        // the world file's would be caught, as would a duplicate.
        own += dynamic_cast<const MrSidCorrelation*>(q) != nullptr;
        correlations += dynamic_cast<const Imgo::FormatCodecCorrelation*>(q) != nullptr;
        set->closeProperty();
    }
    EXPECT_EQ(own, 0);
    EXPECT_EQ(correlations, 1);
}

// The file reports one frame and one closure file, and the index arguments do not select anything:
// openFrame(5) gives the same model and size as frame 0, and closure name 3 is the image's own
// path.
TEST_F(MrSidCodec, ReadFileAnswers)
{
    files.add("/m/file.sid", image(257, 1, 1, 1, 6, 4));
    Opened o = open("/m/file.sid");
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(o.file->numFrames(), 1);
    EXPECT_EQ(o.file->numClosureSetFiles(), 1);
    EXPECT_EQ(Imgo::toUtf8(o.file->getClosureSetFilename(3).string()), "/m/file.sid");
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> fifth(o.file->openFrame(5));
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->dataModelType(), o.frame->dataModelType());
    int rows = 0, columns = 0;
    fifth->getDataSize(rows, columns);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(columns, 6);
    EXPECT_TRUE(fifth->isAccessModeSupported(3));
    EXPECT_FALSE(fifth->isAccessModeSupported(1));
    // A property name the frame does not know gives null, not an empty property.
    EXPECT_EQ(fifth->getProperty(Imgo::makeStringBuffer(u"anything")), nullptr);

    // openImage succeeds even for a path that does not exist; the failure appears only when the
    // frame is opened. Callers must therefore check the frame as well as the file.
    Opened missing = open("/m/not-there.sid");
    ASSERT_NE(missing.file, nullptr);
    EXPECT_EQ(missing.frame, nullptr);
}

TEST_F(MrSidCodec, CodecConstants)
{
    Imgo::StringBuffer name;
    codec.getFormatName(name);
    EXPECT_EQ(Imgo::toUtf8(name), "MrSID");
    unsigned int v[5] = {};
    codec.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(v[0], 2u);
    EXPECT_EQ(v[2], 117u);
    // The extension is matched with its leading dot, unlike the bare form in the next check.
    EXPECT_TRUE(codec.isExtensionMatch(".sid"));
    EXPECT_FALSE(codec.isExtensionMatch("SID"));
    EXPECT_TRUE(codec.isSupportedProperty(FormatCodecPropertyInterface::Correlation, nullptr));
    // The codec as a whole denies SampleFormat, although a 16-bit gray frame does supply it, so
    // this answer does not replace asking the frame.
    EXPECT_FALSE(codec.isSupportedProperty(FormatCodecPropertyInterface::SampleFormat, nullptr));
    EXPECT_EQ(codec.writeImage(), nullptr);
}

// The production stand-in: real files are recognised by their signature and not decoded.
TEST(MrSidStandIn, SignatureFilesAreRecognisedButNotDecodable)
{
    ImgoTest::ScratchDirectory dir;
    struct Case {
        const char* name;
        std::string bytes;
        int answer;
    };
    // The first entry gives its length explicitly because its bytes include zeros, at which a
    // plain literal would be cut short.
    const Case cases[] = {
        {"real.sid", std::string("msid\x02\x00\x00\x00", 8), 1},
        {"other.sid", "II*\0 tiff", 2},
        {"short.sid", "ms", 2},
        {"empty.sid", "", 2},
        {"real.jpg", std::string("msid\x02", 5), 2},
    };
    MrSidFormatCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the codec looks at the file.
        std::ofstream(dir.file(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(codec.isDecodableFile(pathSpecifier(dir.file(c.name)), nullptr), c.answer);
    }
    EXPECT_EQ(codec.isDecodableFile(pathSpecifier(dir.file("missing.sid")), nullptr), 2);
    const Imgo::FileSpecifier real = pathSpecifier(dir.file("real.sid"));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&real));
    ASSERT_NE(file, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // A recognised file still opens and yields a frame; only the row iterator is refused. The
    // unique_ptr would release an iterator if one were returned.
    EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr);
}

}  // namespace
