// The ECW codec over an in-memory ECW source in place of the kit's stand-in: recognition
// by band count, frames and rows, regions and output sizes, the correlation, set-view
// failures; and the stand-in itself on signature files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/ecw/ecw_codec.h"
#include "ecwkit/ecw_source.h"
#include "ecwkit/view_source.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace {

using DMA = Imgo::DataModelAttributes;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;

// What the double answers and what it was asked.
struct DoubleState {
    NCSFileViewFileInfoEx info;
    CNCSError setViewStatus;
    bool failReads = false;
    EcwKit::ViewRegion region;
    std::vector<std::uint32_t> bands;
    std::uint32_t line = 0;
    int opens = 0;
};
// The codec creates the double itself, so a test cannot reach that object. Both sides meet in this
// one static state instead, which outlives a single test and has to be reset.
DoubleState& state()
{
    static DoubleState s;
    return s;
}

// Band, column and row all enter the value, so exchanged bands or a wrong row show up. Band 1 at
// column 2, row 3 gives 14 + 9 + 50 = 73.
int sample(std::uint32_t band, std::uint32_t x, std::uint32_t y) { return int((x * 7 + y * 3 + band * 50) & 0xFF); }

// Stands in for a real ECW view: setView() records what the codec asks for, and readLine() then
// makes up one line after another from sample().
class EcwDouble final : public EcwKit::ViewSource {
public:
    // The record is copied when the file is opened. A test has to set state().info before that,
    // since later changes do not reach this object.
    EcwDouble() : info_(state().info) {}
    EcwKit::FileType fileType() const override { return EcwKit::FileType::Ecw; }
    NCSFileViewFileInfoEx& info() override { return info_; }
    CNCSError setView(const std::uint32_t* bands, std::uint32_t count, const EcwKit::ViewRegion& region) override
    {
        // The band numbers are copied because the array belongs to the caller.
        state().bands.assign(bands, bands + count);
        state().region = region;
        // A new view begins at its first row again.
        state().line = 0;
        // The request has been recorded by now, even if the test makes the view fail.
        return state().setViewStatus;
    }
    CNCSError readLine(std::uint8_t* const* bandLines) override
    {
        // The failure comes before a line is touched, so the zeros expected after a failed read
        // must be written by the row iterator.
        if (state().failReads)
            return CNCSError(EcwKit::Status::DecodeFailed, "read failed");
        const EcwKit::ViewRegion& r = state().region;
        // The output line is chosen by the band's position in the request, the value by its band
        // number. Columns and rows count from 0 within the output; the region's offset does not
        // enter.
        for (std::size_t b = 0; b < state().bands.size(); ++b)
            for (std::uint32_t x = 0; x < r.outputWidth; ++x)
                bandLines[b][x] = std::uint8_t(sample(state().bands[b], x, state().line));
        ++state().line;
        return CNCSError();
    }

private:
    NCSFileViewFileInfoEx info_;
};

std::unique_ptr<EcwKit::ViewSource> openDouble(const std::string& path, CNCSError& status)
{
    // The length is tested first because size() - 4 is unsigned and would wrap for a shorter path.
    // Recognition goes by the name alone, and other names get a status and a null pointer.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".ecw") != 0) {
        status = CNCSError(EcwKit::Status::UnknownFileType, "not ecw");
        return nullptr;
    }
    ++state().opens;
    status = CNCSError();
    return std::make_unique<EcwDouble>();
}

// Puts the double in place of the ECW source and describes a three-band image of 100 by 100. Tests
// adjust state() and then open the file with frame() or test it with recognise().
class EcwCodecTest : public ::testing::Test {
protected:
    EcwCodecTest()
    {
        // This is done in the body, after codec_ has been constructed, so a source installed by
        // the codec's constructor cannot displace the double.
        EcwKit::setEcwSourceFactory(&openDouble);
        // Clears what the test before left in the static state, such as a failing status or
        // recorded bands.
        state() = DoubleState{};
        state().info.width = 100;
        state().info.height = 100;
        state().info.bandCount = 3;
        path_ = dir_.file("image.ecw");
        ImgoTest::writeBytes(path_, "any bytes: the double does not read them");
    }
    ~EcwCodecTest() override { EcwKit::setEcwSourceFactory(&EcwKit::openEcwStandIn); }

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame()
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path_);
        // The file stays in the fixture so that it lives as long as the test uses the frame.
        // Another call replaces it and destroys the file opened before.
        file_.reset(codec_.openImage(&file));
        EXPECT_NE(file_, nullptr);
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file_->openFrame(0));
    }

    Imgo::ImageFormatCodec::FormatDecodability recognise(const std::string& path)
    {
        return codec_.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
    }

    ImgoTest::ScratchDirectory dir_;
    std::string path_;
    EcwFormatCodec codec_;
    std::unique_ptr<Imgo::ReadImageFileInterface> file_;
};

// One, three and four bands can be decoded, anything else is only recognised. Three bands take 32
// bits with 24 in use, four use all 32.
TEST_F(EcwCodecTest, BandCountsDecideRecognitionAndLayout)
{
    const struct {
        std::uint16_t bands;
        Imgo::ImageFormatCodec::FormatDecodability answer;
        DMA::DataModelType model;
        DMA::BitsPerPixel bits;
        int used;
    } cases[] = {
        {1, Imgo::ImageFormatCodec::Decodable, DMA::Gray, DMA::Bits8, 8},
        {2, Imgo::ImageFormatCodec::RecognisedNotDecodable, DMA::Generic, DMA::Bits64, 64},
        {3, Imgo::ImageFormatCodec::Decodable, DMA::Rgb, DMA::Bits32, 24},
        {4, Imgo::ImageFormatCodec::Decodable, DMA::Rgb, DMA::Bits32, 32},
        {5, Imgo::ImageFormatCodec::RecognisedNotDecodable, DMA::Generic, DMA::Bits64, 64},
        {0, Imgo::ImageFormatCodec::RecognisedNotDecodable, DMA::Generic, DMA::Bits64, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bands);
        // Set before recognise() and frame(), because the double copies the record when it is
        // opened.
        state().info.bandCount = c.bands;
        EXPECT_EQ(recognise(path_), c.answer);
        // The frame is built for every recognised file: band counts it cannot deliver
        // give generic 64-bit data without a row iterator.
        auto f = frame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->dataModelType(), c.model);
        EXPECT_EQ(f->bitsPerPixel(), c.bits);
        EXPECT_EQ(f->bitsUsedPerPixel(), c.used);
        int rows = 0, columns = 0;
        f->getDataSize(rows, columns);
        EXPECT_EQ(rows, 100);
        EXPECT_EQ(columns, 100);
        std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
        // In the table 64 used bits stand for the band counts that cannot be delivered, so this
        // expects a row iterator for exactly the others.
        EXPECT_EQ(it != nullptr, c.used != 64);
        // One frame, built whatever the index asked.
        EXPECT_EQ(file_->numFrames(), 1);
        // An index outside the single frame is not refused: the same kind of frame comes back for
        // 1 and for -1.
        for (int index : {1, -1}) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> other(file_->openFrame(index));
            ASSERT_NE(other, nullptr) << index;
            EXPECT_EQ(other->dataModelType(), c.model) << index;
        }
    }
    // The double turns down names that do not end in .ecw, which the codec has to pass on as not
    // being its format.
    EXPECT_EQ(recognise(dir_.file("image.jp2")), Imgo::ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(recognise(""), Imgo::ImageFormatCodec::NotThisFormat);
}

// One band gives one byte a pixel. Three and four bands both give four, with 255 in the last byte
// if there is no fourth band.
TEST_F(EcwCodecTest, RowsOfEachLayout)
{
    for (const std::uint16_t bands : {1, 3, 4}) {
        SCOPED_TRACE(bands);
        state().info.bandCount = bands;
        state().info.width = 11;
        state().info.height = 4;
        auto f = frame();
        std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
        ASSERT_NE(it, nullptr);
        const int bpp = bands == 1 ? 1 : 4;
        EXPECT_EQ(it->bytesPerRow(), 11 * bpp);
        it->start();
        for (std::uint32_t y = 0; y < 4; ++y) {
            // The row is prefilled with 0xEE, which is 238. The samples here reach at most 229 and
            // the filler is 255, so a byte that was never written cannot pass for a right one.
            std::vector<unsigned char> bytes(std::size_t(it->bytesPerRow()), 0xEE);
            Imgo::StaticBuffer row(bytes.data(), int(bytes.size()));
            it->getRow(row);
            for (std::uint32_t x = 0; x < 11; ++x) {
                // At most three bands are compared in this loop; the fourth byte has its own check
                // below, as it is either a band or the filler.
                for (std::uint32_t b = 0; b < std::min<std::uint32_t>(bands, 3); ++b)
                    ASSERT_EQ(bytes[x * std::uint32_t(bpp) + b], sample(b, x, y)) << x << "," << y;
                if (bpp == 4) {
                    ASSERT_EQ(bytes[x * 4 + 3], bands == 4 ? sample(3, x, y) : 255);
                }
            }
            if (y < 3)
                it->nextRow();
        }
        // The view was asked for as many bands as the image has, so the fourth byte of a
        // three-band row is not read from a band.
        EXPECT_EQ(state().bands.size(), std::size_t(bands));
    }
}

// Nine packed bytes grow to twelve within the same array, whose last three bytes are the room for
// this. A pass from the front would write 255 over the 4 of the second pixel before moving it, so
// the expected row also checks the order of the work.
TEST_F(EcwCodecTest, ExpandRgbRowWidensInPlace)
{
    unsigned char row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    EcwRowIteratorUC::expandRgbRow(row, 3);
    const unsigned char expected[12] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    EXPECT_EQ(std::memcmp(row, expected, 12), 0);
}

TEST_F(EcwCodecTest, RegionsAndOutputSizesReachTheView)
{
    auto f = frame();
    std::unique_ptr<Imgo::RowIteratorInterface> plain(f->newRowIterator());
    // The iterator offers this second interface; plain keeps the ownership, so this pointer must
    // not be deleted.
    auto* it = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(plain.get());
    ASSERT_NE(it, nullptr);
    int row = 0, column = 0;
    // Rows come before columns in these calls. Both are clamped to the image, -5 to 0 and 20000 to
    // 99.
    it->setRegionStart(-5, 20000);
    it->getRegionStart(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 99);
    it->setRegionStart(10, 20);
    // The end is inclusive. Row 59 is kept and column 219 is clamped to 99, which leaves 50 rows
    // and 80 columns.
    it->setRegionEnd(59, 219);
    it->getRegionEnd(row, column);
    EXPECT_EQ(row, 59);
    EXPECT_EQ(column, 99);
    // Size has the width first, unlike the region calls. 40 columns of four bytes make the 160
    // bytes expected for a row.
    it->setOutputSize(Imgo::Size(40, 25));
    EXPECT_EQ(it->numColumns(), 40);
    EXPECT_EQ(it->numRows(), 25);
    EXPECT_EQ(it->bytesPerRow(), 160);
    // start() hands the region and the output size to setView(), which is why the recorded state
    // is looked at only after it.
    it->start();
    EXPECT_EQ(state().region.firstColumn, 20u);
    EXPECT_EQ(state().region.firstRow, 10u);
    EXPECT_EQ(state().region.lastColumn, 99u);
    EXPECT_EQ(state().region.lastRow, 59u);
    EXPECT_EQ(state().region.outputWidth, 40u);
    EXPECT_EQ(state().region.outputHeight, 25u);
    // With the output size cleared and the region full again, the counts return to those of the
    // image.
    it->clearOutputSize();
    it->setFullRegion();
    EXPECT_EQ(it->numColumns(), 100);
    EXPECT_EQ(it->numRows(), 100);

    auto* sampling = dynamic_cast<Imgo::SubSamplingInterface*>(f.get());
    Imgo::Size nearest, atLeast;
    // The wanted height of 900 exceeds the 800 there are, so both answers fall back to the full
    // size although the width would fit. The second call wants less in both directions and gets
    // that size exactly.
    EXPECT_TRUE(sampling->getSubSampledSize(Imgo::Size(1000, 800), Imgo::Size(500, 900), nearest, atLeast));
    EXPECT_EQ(nearest, Imgo::Size(1000, 800));
    EXPECT_EQ(atLeast, Imgo::Size(1000, 800));
    EXPECT_TRUE(sampling->getSubSampledSize(Imgo::Size(1000, 800), Imgo::Size(500, 400), nearest, atLeast));
    EXPECT_EQ(nearest, Imgo::Size(500, 400));
}

// A view without rows makes start() return normally and the row count change to -1. A failed read
// throws, but leaves a cleared row behind.
TEST_F(EcwCodecTest, NoRowsAndFailedReads)
{
    state().setViewStatus = CNCSError(EcwKit::Status::NoRows, "no rows");
    auto f = frame();
    std::unique_ptr<Imgo::RowIteratorInterface> it(f->newRowIterator());
    // Before start() the view has not been set, so the count still comes from the image size.
    EXPECT_EQ(it->numRows(), 100);
    it->start();
    EXPECT_EQ(it->numRows(), -1);

    state().setViewStatus = CNCSError();
    state().failReads = true;
    // A fresh iterator is needed to set the view again with the new status.
    std::unique_ptr<Imgo::RowIteratorInterface> second(f->newRowIterator());
    second->start();
    // The filling with 0xAB makes sure that the zeros checked at the end were written by getRow().
    std::vector<unsigned char> bytes(std::size_t(second->bytesPerRow()), 0xAB);
    Imgo::StaticBuffer row(bytes.data(), int(bytes.size()));
    // The exception is thrown as a pointer, so it has to be caught as one and deleted by whoever
    // catches it.
    Imgo::FormatCodecException* raised = nullptr;
    try {
        second->getRow(row);
    } catch (Imgo::FormatCodecException* e) {
        raised = e;
    }
    ASSERT_NE(raised, nullptr);
    delete raised;
    for (const unsigned char b : bytes)
        ASSERT_EQ(b, 0);
}

TEST_F(EcwCodecTest, CorrelationFromTheRecord)
{
    const struct {
        EcwKit::CellUnits units;
        Imgo::FormatCodecCorrelation::Units answer;
    } units[] = {
        {EcwKit::CellUnits::Meters, Imgo::FormatCodecCorrelation::Meters},
        {EcwKit::CellUnits::Degrees, Imgo::FormatCodecCorrelation::Degrees},
        {EcwKit::CellUnits::Feet, Imgo::FormatCodecCorrelation::Feet},
        {EcwKit::CellUnits::Invalid, Imgo::FormatCodecCorrelation::Unitless},
    };
    for (const auto& u : units) {
        // A record of its own is enough here: the units are taken from it directly, without a file
        // or a view.
        NCSFileViewFileInfoEx info;
        info.cellUnits = u.units;
        const EcwCorrelation correlation(info);
        Imgo::FormatCodecCorrelation::Units got{};
        correlation.getResolutionUnits(got);
        EXPECT_EQ(got, u.answer);
    }

    // The record has its origin at the top and a negative step downwards. The insertion point is
    // the lower left corner, so y is 5000 + 100 * -10 = 4000, and the resolution is given as the
    // positive 10.
    state().info.fOriginX = 1000;
    state().info.fOriginY = 5000;
    state().info.fCellIncrementX = 10;
    state().info.fCellIncrementY = -10;
    state().info.szDatum = "WGS84";
    state().info.szProjection = "";
    auto f = frame();
    // The caller owns the property it gets, hence the smart pointer.
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> property(f->getProperty(Id::Correlation));
    auto* correlation = dynamic_cast<EcwCorrelation*>(property.get());
    ASSERT_NE(correlation, nullptr);
    Imgo::Point3d insertion;
    correlation->getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.x, 1000);
    EXPECT_DOUBLE_EQ(insertion.y, 4000);
    Imgo::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.y, 10);
    Imgo::StringBuffer description;
    correlation->getCoordinateSystemDescription(description);
    EXPECT_EQ(Imgo::toUtf8(description), "WGS84 Unknown");
    // Correlation is the one property of a frame: another identifier and an unknown name both give
    // null, and the set counts one.
    EXPECT_EQ(f->getProperty(Id::Compression), nullptr);
    EXPECT_EQ(f->getProperty(Imgo::makeStringBuffer(u"anything")), nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(f->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->numProperties(), 1);
}

TEST(EcwStandIn, RecognisesSignatureFilesAndDecodesNothing)
{
    EcwKit::setEcwSourceFactory(nullptr);
    EcwFormatCodec codec;  // installs the stand-in
    ImgoTest::ScratchDirectory dir;
    const std::string ecw = dir.file("real.ecw");
    // The length is given explicitly because the bytes contain zeros, and a plain literal would
    // end at the first one.
    ImgoTest::writeBytes(ecw, std::string("\x65\x02\x01\x00\x00\x10\x00\x00", 8));
    const std::string other = dir.file("other.ecw");
    // The name ends in .ecw as well, so the different answer must come from the content.
    ImgoTest::writeBytes(other, "plain text");
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(ecw), nullptr),
              Imgo::ImageFormatCodec::RecognisedNotDecodable);
    EXPECT_EQ(codec.isDecodableFile(ImgoTest::pathSpecifier(other), nullptr), Imgo::ImageFormatCodec::NotThisFormat);

    // Recognised, not decodable: the stand-in's record has no bands and no size.
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(ecw);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // Starting from -1 shows that the zeros below were set by the call.
    int rows = -1, columns = -1;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(frame->dataModelType(), Imgo::DataModelAttributes::Generic);
    EXPECT_EQ(frame->bitsPerPixel(), Imgo::DataModelAttributes::Bits64);
    // Wrapping the result frees an iterator that is returned by mistake, while the comparison
    // still fails.
    EXPECT_EQ(std::unique_ptr<Imgo::RowIteratorInterface>(frame->newRowIterator()), nullptr);
}

}  // namespace
