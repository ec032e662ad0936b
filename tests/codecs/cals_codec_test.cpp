// The CALS codec on hand-built headers: recognition, size and orientation, the header's
// properties, the writer's header and refusals, and values the header cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "codec/codec_exceptions.h"
#include "codecs/cals_test_support.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using namespace CalsTest;
using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
using ImgoTest::pathSpecifier;

class Attributes final : public DMA {
public:
    explicit Attributes(BitsPerPixel bits) : bits_(bits) {}
    BitsPerPixel bitsPerPixel() const override { return bits_; }
    int bitsUsedPerPixel() const override { return bits_ == Bits1 ? 1 : 8; }
    DataModelType dataModelType() const override { return bits_ == Bits1 ? Bitonal : Gray; }
    PixelType pixelType() const override { return PixelGeneric8; }
    DataType dataType() const override { return UnsignedInteger; }
    BitFields bitFields() const override { return BitFieldsNotApplicable; }
    ChannelOrder channelOrder() const override { return OrderNotApplicable; }

private:
    BitsPerPixel bits_;
};

// The text goes through c_str(), so it ends at the first NUL byte of the string.
Imgo::StringBuffer ascii(const std::string& text) { return Imgo::AsciiStringBuffer(text.c_str()); }

// Gives a marker text instead of failing when the property is null or of another type, since
// dynamic_cast answers null for both. The comparison in the calling test then fails and prints the
// marker.
std::string stringValue(const FormatCodecPropertyInterface* property)
{
    const auto* text = dynamic_cast<const Imgo::FormatCodecStringProperty*>(property);
    if (text == nullptr)
        return "<not a string property>";
    Imgo::StringBuffer value;
    text->getValue(value);
    return ImgoTest::text(value);
}

class CalsCodec : public ::testing::Test {
protected:
    // Each call gets a new name from count_, so a file that an earlier frame still reads is not
    // overwritten.
    std::string file(const Bytes& bytes)
    {
        const std::string path = scratch_.file("f" + std::to_string(count_++) + ".cal");
        writeAll(path, bytes);
        return path;
    }
    // The file object stays in read_ because the caller receives just the frame. The next call
    // replaces it, so a test that needs the file as well, as for openFrame(1), must ask before it
    // calls this again. A null answer means that either the file or its frame was not opened.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frameOf(const Bytes& bytes)
    {
        const Imgo::FileSpecifier specifier = pathSpecifier(file(bytes));
        read_.reset(codec_.openImage(&specifier));
        if (!read_)
            return nullptr;
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(read_->openFrame(0));
    }
    // A written file's header after fill has prepared the frame.
    Bytes writtenHeader(const std::function<void(Imgo::WriteImageFileFrameInterface&)>& fill, int rows = 3,
                        int columns = 5)
    {
        // The path must be one that does not exist yet, because the writer does not replace a
        // file. The shared counter sees to that when a test writes more than once.
        const std::string path = scratch_.file("w" + std::to_string(count_++) + ".cal");
        std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
        out->setFileSpecifier(pathSpecifier(path));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(out->newFrame());
        frame->setDataSize(rows, columns);
        fill(*frame);
        // Zero bits are white pixels. The page has the size given to this method, so a fill that
        // manages to change the frame's size makes the write fail on the mismatch.
        PageRows page(Bytes(static_cast<size_t>(stride(columns)) * rows, 0), columns, rows);
        // EXPECT is needed here, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns Bytes.
        EXPECT_EQ(out->writeFrame(frame.get(), &page), 1);
        Bytes bytes = readAll(path);
        // Keeps the 16 records of 128 bytes and drops the image data after them. A file shorter
        // than that is filled up with zero bytes, which differ from the spaces of a blank record
        // and so still fail the comparisons.
        bytes.resize(2048);
        return bytes;
    }

    // Members are destroyed in reverse order: the open file goes first, then the codec, then the
    // directory with the files, and the session last. Keep this order when adding members.
    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory scratch_;
    CalsFormatCodec codec_;
    std::unique_ptr<Imgo::ReadImageFileInterface> read_;

private:
    int count_ = 0;
};

// The answers are 0 for a file the codec can decode, 1 for a CALS header whose raster type is not
// 1, and 2 for whatever is not taken as a CALS file at all.
TEST_F(CalsCodec, RecognisesTheHeaderByItsFirstRecordsAndRasterType)
{
    const Bytes typeOne = typicalHeader();
    Bytes dstOnly = typeOne;
    // Blanks the whole first record before another keyword goes in, so that no part of srcdocid is
    // left and the document id in record 2 has to be enough.
    std::fill(dstOnly.begin(), dstOnly.begin() + 128, ' ');
    std::copy_n("figid: x", 8, dstOnly.begin());
    Bytes neither = dstOnly;
    // Nine characters at offset 128, the start of record 2, cover "dstdocid:" exactly. With record
    // 1 already changed, no document id remains.
    std::copy_n("notes:   ", 9, neither.begin() + 128);
    Bytes noType = typeOne;
    // Record 7 starts at 6 * 128 = 768, and the six characters of "notes:" cover "rtype:" there. A
    // wrong keyword gives 2, while the right keyword with an empty value gives 1.
    std::copy_n("notes:", 6, noType.begin() + 768);
    const struct {
        const char* what;
        Bytes bytes;
        int answer;
    } cases[] = {
        {"type 1", typeOne, 0},
        {"dstdocid in record 2 only", dstOnly, 0},
        {"type 2", typicalHeader("rpelcnt: 000016, 000004", "rtype: 2"), 1},
        {"type with spaces and sign", typicalHeader("rpelcnt: 000016, 000004", "rtype:   +1"), 0},
        {"type missing", typicalHeader("rpelcnt: 000016, 000004", "rtype:"), 1},
        {"record 7 is no rtype", noType, 2},
        {"neither document id", neither, 2},
        {"under 128 bytes", Bytes(typeOne.begin(), typeOne.begin() + 127), 2},
        {"cut before record 7 ends", Bytes(typeOne.begin(), typeOne.begin() + 800), 2},
        {"empty", Bytes{}, 2},
    };
    // The two short cases sit on record borders: 127 bytes is one less than the first record, and
    // 800 falls inside record 7, which covers bytes 768 to 895.
    for (const auto& c : cases) {
        const Imgo::FileSpecifier specifier = pathSpecifier(file(c.bytes));
        EXPECT_EQ(codec_.isDecodableFile(specifier, nullptr), c.answer) << c.what;
    }
    // The file has the same bytes as the "type 1" case, which is answered with 0, so the type of
    // the specifier alone makes the difference here.
    const Imgo::FileSpecifier reference(pathSpecifier(file(typeOne)).string(), Imgo::FileSpecifier::FileReference);
    EXPECT_EQ(codec_.isDecodableFile(reference, nullptr), 2) << "a file reference";
    EXPECT_EQ(codec_.isDecodableFile(pathSpecifier(scratch_.path()), nullptr), 2) << "a directory";
    EXPECT_EQ(codec_.isDecodableFile(pathSpecifier(scratch_.file("missing.cal")), nullptr), 2) << "no file";
}

TEST_F(CalsCodec, ExtensionsAndCodecAnswers)
{
    // One leading dot may be there or not, and a longer extension that begins with a known one is
    // taken too: "gp4x" matches through "gp4".
    for (const char* yes : {"cal", ".cal", "cals", ".gp4", "gp4x"})
        EXPECT_TRUE(codec_.isExtensionMatch(yes)) << yes;
    // Matching is case-sensitive, a shortened "ca" is not enough, and just one dot is skipped, so
    // "..cal" fails.
    for (const char* no : {"CAL", "ca", ".tif", "", "..cal"})
        EXPECT_FALSE(codec_.isExtensionMatch(no)) << no;
    EXPECT_EQ(codec_.codecCapability(), 3);
    EXPECT_TRUE(codec_.isFormatFeature(Imgo::ImageFormatCodec::DataStreams));
    EXPECT_FALSE(codec_.isFormatFeature(Imgo::ImageFormatCodec::FormatFeature(1)));
    unsigned int v[5] = {};
    codec_.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    // Comparing the five numbers as one vector prints them together when one of them differs.
    EXPECT_EQ(std::vector<unsigned>(v, v + 5), (std::vector<unsigned>{1, 1, 117, 0, 5}));
}

TEST_F(CalsCodec, SizeAndOrientationComeFromTheHeader)
{
    // The record gives columns first and rows second, the reverse of getDataSize's arguments. The
    // two numbers differ so that a swap shows up.
    auto frame = frameOf(typicalHeader("rpelcnt: 001728, 002200"));
    ASSERT_NE(frame, nullptr);
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 2200);
    EXPECT_EQ(columns, 1728);
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
    // 1728 pixels at one bit each are 1728 / 8 = 216 bytes.
    EXPECT_EQ(it->bytesPerRow(), 216);
    EXPECT_EQ(it->numRows(), 2200);
    EXPECT_EQ(frame->dataModelType(), DMA::Bitonal);
    EXPECT_EQ(frame->bitsPerPixel(), DMA::Bits1);
    EXPECT_EQ(frame->numPaletteEntries(), 0);

    // The two angles are read as a pair, and each answer from 0 to 7 occurs. An angle that is no
    // quarter turn (045) and an empty value both fall back to 0, the answer for "000, 270", so an
    // odd orientation does not stop the image from opening.
    const struct {
        const char* orientation;
        int answer;
    } cases[] = {
        {"000, 270", 0}, {"090, 090", 4}, {"045, 270", 0}, {"000, 090", 2}, {"090, 270", 6},
        {"180, 090", 1}, {"180, 000", 3}, {"270, 090", 7}, {"270, 270", 5}, {"", 0},
    };
    for (const auto& c : cases) {
        auto f = frameOf(typicalHeader("rpelcnt: 000016, 000004", "rtype: 1", std::string("rorient: ") + c.orientation));
        ASSERT_NE(f, nullptr) << c.orientation;
        EXPECT_EQ(f->dataOrientation(), c.answer) << c.orientation;
    }
}

TEST_F(CalsCodec, AHeaderWithoutAUsableSizeOpensNoFrame)
{
    // The cases are a zero for either number, 1000000 as one more than six digits hold, a negative
    // count, a missing second number, a number too large for an int, and a keyword without its
    // colon.
    for (const char* size : {"rpelcnt: 000000, 000004", "rpelcnt: 000016, 000000", "rpelcnt: 1000000, 000004",
                             "rpelcnt: -00016, 000004", "rpelcnt: 000016", "rpelcnt: 99999999999999999999, 1",
                             "rpelcnt 000016, 000004"}) {
        EXPECT_EQ(frameOf(typicalHeader(size)), nullptr) << size;
    }
    // A header cut short keeps the defaults for what is missing: one pixel.
    const Bytes whole = typicalHeader();
    // The size is in record 9, which starts at 8 * 128 = 1024, so 1000 bytes end before it while
    // the raster type in record 7 is still whole. A size record that is absent gives 1 by 1, but
    // one that is present and wrong gives no frame.
    auto frame = frameOf(Bytes(whole.begin(), whole.begin() + 1000));
    ASSERT_NE(frame, nullptr);
    int rows = 0, columns = 0;
    frame->getDataSize(rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 1);
    // Frames count from 0 and a file holds one, so index 1 is already past the end.
    EXPECT_EQ(read_->openFrame(1), nullptr);
}

TEST_F(CalsCodec, HeaderTextsAndDensityAreProperties)
{
    Bytes bytes = typicalHeader("rpelcnt: 000016, 000004");
    std::string figid = "figid:    Figure 12, left  ";
    // Record 4 starts at 3 * 128 = 384. The extra spaces before and after the value are there to
    // be stripped: the property must read "Figure 12, left" with its inner spaces kept.
    std::copy(figid.begin(), figid.end(), bytes.begin() + 384);
    // Record 10 starts at 9 * 128 = 1152. The 13 characters replace keyword, space and four
    // digits, and the rest of the record stays as it was.
    std::copy_n("rdensty: 0400", 13, bytes.begin() + 1152);
    auto frame = frameOf(bytes);
    ASSERT_NE(frame, nullptr);

    // getProperty hands over an object that the caller must delete, unlike openProperty on a set,
    // whose result stays with the set.
    std::unique_ptr<FormatCodecPropertyInterface> fig(frame->getProperty(ascii("figid:")));
    ASSERT_NE(fig, nullptr);
    EXPECT_EQ(ImgoTest::text(fig->getName()), "figid:");
    // The name was asked for in ASCII but comes back as UTF-16, so names should be compared as
    // text and not by their bytes.
    EXPECT_EQ(fig->getName().type(), Imgo::StringBuffer::Utf16);
    EXPECT_EQ(stringValue(fig.get()), "Figure 12, left");
    // Asked by a UTF-16 name too.
    std::unique_ptr<FormatCodecPropertyInterface> src(frame->getProperty(Imgo::makeStringBuffer(u"srcdocid:")));
    EXPECT_EQ(stringValue(src.get()), "NONE");

    // The codec counts rtype among its supported names, yet the frame gives no property for it.
    // Support therefore does not promise that getProperty returns something.
    Imgo::StringBuffer rtype = ascii("rtype:");
    EXPECT_TRUE(codec_.isSupportedProperty(FormatCodecPropertyInterface::Custom, &rtype));
    EXPECT_EQ(frame->getProperty(rtype), nullptr);
    // Names must match exactly: without the colon, shortened, or with a trailing space they are
    // unknown to the frame and to the codec.
    for (const char* name : {"figid", "fi", "rtype: ", "unknown:"}) {
        Imgo::StringBuffer other = ascii(name);
        EXPECT_EQ(frame->getProperty(other), nullptr) << name;
        EXPECT_FALSE(codec_.isSupportedProperty(FormatCodecPropertyInterface::Custom, &other)) << name;
    }
    // A custom property is identified by its name, so a null name cannot match. Density is
    // identified by its id and needs none.
    EXPECT_FALSE(codec_.isSupportedProperty(FormatCodecPropertyInterface::Custom, nullptr));
    EXPECT_TRUE(codec_.isSupportedProperty(FormatCodecPropertyInterface::Density, nullptr));
    EXPECT_FALSE(codec_.isSupportedProperty(FormatCodecPropertyInterface::Transparency, nullptr));

    std::unique_ptr<FormatCodecPropertyInterface> byId(frame->getProperty(FormatCodecPropertyInterface::Density));
    auto* density = dynamic_cast<CalsDensityProperty*>(byId.get());
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    density->getValues(x, y);
    // The header has a single density number, which serves both directions: 0400 reads as 400 by
    // 400.
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 400);
    EXPECT_FALSE(density->isRequired());
    EXPECT_EQ(density->nameResourceId(), 1119u);

    // The set: seven texts, then the density (required, named after its record).
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The order is part of what is checked. It is not the order of the records: notes is record 11
    // but comes before the density of record 10.
    std::vector<std::string> names;
    for (set->start(); !set->endOfList(); set->step()) {
        names.push_back(ImgoTest::text(set->openProperty()->getName()));
        set->closeProperty();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"srcdocid:", "dstdocid:", "txtfilid:", "figid:", "srcgph:", "doccls:",
                                               "notes:", "rdensty:"}));
    // Opening by identifier works although the loop has run to the end of the list. The density is
    // required in the set, while the one from getProperty above is not.
    const auto* inSet = set->openProperty(FormatCodecPropertyInterface::Density);
    ASSERT_NE(inSet, nullptr);
    EXPECT_TRUE(inSet->isRequired());
}

TEST_F(CalsCodec, AFreshWriteFrameWritesTheDefaultHeader)
{
    // 100 rows and 50 columns must appear as "000050, 000100", because the record puts the columns
    // first.
    const Bytes written = writtenHeader([](Imgo::WriteImageFileFrameInterface&) {}, 100, 50);
    const std::vector<std::string> expected = {
        "srcdocid: NONE", "dstdocid: NONE",    "txtfilid: NONE",           "figid: NONE",
        "srcgph: NONE",   "doccls: NONE",      "rtype: 1",                 "rorient: 000, 270",
        "rpelcnt: 000050, 000100", "rdensty: 0300", "notes: NONE"};
    // record() counts from 1 as the format does, hence r + 1. The whole 128 bytes are compared, so
    // the padding is checked along with the text.
    for (size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(record(written, int(r) + 1), padded(expected[r])) << r + 1;
    for (int r = 12; r <= 16; ++r)
        EXPECT_EQ(record(written, r), std::string(128, ' ')) << r;

    // A reset is not the same as a fresh frame: the density goes from 0300 to 0200. The size is no
    // property and survives, here as the helper's default of 3 rows and 5 columns.
    const Bytes reset = writtenHeader([](Imgo::WriteImageFileFrameInterface& frame) { frame.resetProperties(); });
    EXPECT_EQ(record(reset, 10), padded("rdensty: 0200"));
    EXPECT_EQ(record(reset, 9), padded("rpelcnt: 000005, 000003")) << "the size stays";
}

TEST_F(CalsCodec, PropertiesSetOnTheWriteFrameReachTheHeader)
{
    // An ASSERT inside this lambda leaves only the lambda. The frame is still written afterwards
    // and the record checks below still run.
    const Bytes written = writtenHeader([](Imgo::WriteImageFileFrameInterface& frame) {
        CalsStringProperty notes(CalsHeader::Notes, "x");
        ASSERT_TRUE(notes.setValue(ascii("scanned 1998")));
        EXPECT_TRUE(frame.setProperty(&notes));
        CalsDensityProperty density;
        ASSERT_TRUE(density.setValues(1200, 1200));
        EXPECT_TRUE(frame.setProperty(&density));
        // A text taken out of a set is a plain string property: taken by its name.
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        // The first entry of the set is srcdocid, so the changed clone must end up in record 1.
        // The clone belongs to the test and can be edited without touching the set.
        set->start();
        std::unique_ptr<FormatCodecPropertyInterface> copy(set->openProperty()->clone());
        auto* plain = dynamic_cast<Imgo::FormatCodecStringProperty*>(copy.get());
        ASSERT_NE(plain, nullptr);
        plain->setValue(ascii("DOC-7"));
        EXPECT_TRUE(frame.setProperty(plain));
        // A UTF-16 value is refused.
        CalsStringProperty wide(CalsHeader::FigId, "x");
        EXPECT_FALSE(wide.setValue(Imgo::makeStringBuffer(u"wide")));
        // The compatibility flag is kept and reported, and changes nothing written.
        CalsCompatabilityProperty compatibility;
        compatibility.setValue(true);
        EXPECT_TRUE(frame.setProperty(&compatibility));
        std::unique_ptr<FormatCodecPropertyInterface> back(frame.getProperty(compatibility.getName()));
        auto* flag = dynamic_cast<CalsCompatabilityProperty*>(back.get());
        ASSERT_NE(flag, nullptr);
        // Starts as false, so the true that is expected must have come from the property the frame
        // gave back.
        bool value = false;
        flag->getValue(value);
        EXPECT_TRUE(value);
        EXPECT_FALSE(frame.setProperty(nullptr));
    });
    EXPECT_EQ(record(written, 11), padded("notes: scanned 1998"));
    EXPECT_EQ(record(written, 10), padded("rdensty: 1200"));
    EXPECT_EQ(record(written, 1), padded("srcdocid: DOC-7"));
}

TEST_F(CalsCodec, ValuesTheHeaderCannotHoldAreRefusedNotCut)
{
    // keyword, space and value take at most 127 bytes: "figid: " leaves 120.
    const std::string longest(120, 'v');
    CalsStringProperty fig(CalsHeader::FigId, "x");
    EXPECT_TRUE(fig.setValue(ascii(longest)));
    // 7 bytes of "figid: " and 121 of value make 128, one over the limit. The refusal must leave
    // the earlier value in place, which the next line checks.
    EXPECT_FALSE(fig.setValue(ascii(longest + "w")));
    EXPECT_EQ(stringValue(&fig), longest) << "the old value stays";
    // Trailing spaces are taken off before the length is measured: 120 characters and 6 spaces
    // count as 120.
    EXPECT_TRUE(fig.setValue(ascii(longest + "      "))) << "trailing spaces are padding";

    CalsDensityProperty density;
    // The record has four digits and one number, so a density must be whole, from 0 to 9999, and
    // equal in both directions.
    const struct {
        double x, y;
        bool accepted;
    } densities[] = {{9999, 9999, true}, {0, 0, true},     {10000, 10000, false}, {12345, 12345, false},
                     {300, 200, false},  {12.5, 12.5, false}, {-1, -1, false}};
    for (const auto& d : densities)
        EXPECT_EQ(density.setValues(d.x, d.y), d.accepted) << d.x << " " << d.y;
    // The last accepted pair is 0, 0. The five refused pairs after it must not have changed the
    // stored value.
    EXPECT_EQ(density.density(), 0);
    EXPECT_TRUE(density.setUnits(Imgo::FormatCodecDensity::PerInch));
    EXPECT_FALSE(density.setUnits(Imgo::FormatCodecDensity::PerCentimeter));

    const Attributes bitonal(DMA::Bits1), gray(DMA::Bits8);
    // Each side of the size has six digits in the header, so 999999 is the largest and 1000000 is
    // refused for either one. The gray model is refused whatever its size.
    EXPECT_TRUE(codec_.isEncodableImage(bitonal, {999999, 999999}));
    EXPECT_FALSE(codec_.isEncodableImage(bitonal, {1000000, 5}));
    EXPECT_FALSE(codec_.isEncodableImage(bitonal, {5, 1000000}));
    EXPECT_FALSE(codec_.isEncodableImage(bitonal, {0, 5}));
    EXPECT_FALSE(codec_.isEncodableImage(gray, {5, 5}));

    const Bytes written = writtenHeader([&](Imgo::WriteImageFileFrameInterface& frame) {
        // The exception is caught inside the fill, so the write goes on with the size set before.
        // Record 9 below must therefore still show 5 columns and 3 rows.
        const ImgoTest::Caught big = ImgoTest::catchImgo([&] { frame.setDataSize(5, 1000000); });
        EXPECT_TRUE(big.thrown);
        EXPECT_EQ(big.code, 6);
        CalsStringProperty plain(CalsHeader::FigId, "x");
        // The qualified call runs the base class's setValue and so passes by the length check of
        // CalsStringProperty. The frame then receives a value of 121 characters and has to refuse
        // it itself.
        plain.FormatCodecStringProperty::setValue(ascii(longest + "w"));
        EXPECT_FALSE(frame.setProperty(&plain));
    });
    EXPECT_EQ(record(written, 9), padded("rpelcnt: 000005, 000003"));
    EXPECT_EQ(record(written, 4), padded("figid: NONE"));
}

TEST_F(CalsCodec, TheWriterRefusesWhatItCannotWrite)
{
    using Frame = Imgo::WriteImageFileFrameInterface;
    // Each entry names the message and the code expected from one setter. They all run on the same
    // frame, so a refusal must leave it usable for the next.
    const struct {
        const char* what;
        std::function<void(Frame&)> call;
        const char* message;
        int code;
    } setters[] = {
        {"palette model", [](Frame& f) { f.setDataModelType(DMA::Palette); }, "Invalid Color Model", 6},
        {"8 bits", [](Frame& f) { f.setBitsPerPixel(8); }, "Invalid Bits Per Pixel", 7},
        {"2 bits used", [](Frame& f) { f.setBitsUsedPerPixel(2); }, "Invalid Bits Per Pixel", 7},
        // Rows and columns run from 1 to 999999.
        {"0 rows", [](Frame& f) { f.setDataSize(0, 5); }, "Invalid parameter", 6},
        {"0 columns", [](Frame& f) { f.setDataSize(5, 0); }, "Invalid parameter", 6},
        {"negative rows", [](Frame& f) { f.setDataSize(-1, 5); }, "Invalid parameter", 6},
        {"1000000 rows", [](Frame& f) { f.setDataSize(1000000, 5); }, "Invalid parameter", 6},
    };
    std::unique_ptr<Imgo::WriteImageFileInterface> out(codec_.writeImage());
    std::unique_ptr<Frame> frame(out->newFrame());
    for (const auto& s : setters) {
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { s.call(*frame); });
        EXPECT_EQ(caught.message, s.message) << s.what;
        EXPECT_EQ(caught.code, s.code) << s.what;
    }
    // The accepted values for the same three setters must pass without an exception, which would
    // otherwise end the test.
    frame->setDataModelType(DMA::Bitonal);
    frame->setBitsPerPixel(1);
    frame->setBitsUsedPerPixel(1);

    const std::string path = scratch_.file("once.cal");
    ASSERT_TRUE(out->setFileSpecifier(pathSpecifier(path)));
    frame.reset(out->newFrame());
    frame->setDataSize(4, 16);
    // Rows of 15 and of 16 pixels both take 2 bytes, so this page has as many bytes as the right
    // one and differs from the frame in its width alone.
    PageRows wrongSize(Bytes(8, 0), 15, 4);
    PageRows empty(Bytes{}, 16, 0);
    PageRows right(Bytes(8, 0), 16, 4);
    // The order matters: the refused writes come first and must not use up the single frame, then
    // one write succeeds, and the same call again is refused. An empty message with code -1 stands
    // for no exception.
    const struct {
        const char* what;
        std::function<int()> call;
        const char* message;
        int code;
    } writes[] = {
        {"no frame", [&] { return out->writeFrame(nullptr, &right); }, "NULL parameter", 0},
        {"no rows", [&] { return out->writeFrame(frame.get(), nullptr); }, "NULL parameter", 0},
        {"no rows to write", [&] { return out->writeFrame(frame.get(), &empty); }, "Invalid RowIterator dimensions", 2},
        {"size mismatch", [&] { return out->writeFrame(frame.get(), &wrongSize); }, "RowIterator-Set Parameters mismatch",
         3},
        {"first frame", [&] { return out->writeFrame(frame.get(), &right); }, "", -1},
        {"second frame", [&] { return out->writeFrame(frame.get(), &right); }, "Cals does not support multiple frames",
         5},
    };
    for (const auto& w : writes) {
        const ImgoTest::Caught caught = ImgoTest::catchImgo(w.call);
        EXPECT_EQ(caught.message, w.message) << w.what;
        EXPECT_EQ(caught.code, w.code) << w.what;
    }
    // An all-white row takes one bit in Group 4 and the end sequence 24, so 4 + 24 = 28 bits fill
    // 4 bytes.
    EXPECT_EQ(readAll(path).size(), 2048u + 4) << "4 all-white rows and the end sequence";

    std::unique_ptr<Imgo::WriteImageFileInterface> onStream;
    MemoryStream stream;
    onStream.reset(codec_.writeImage(&stream));
    // A writer that was made for a stream takes no file name, and a writer for files takes no
    // empty one. Both answer false and do not throw.
    EXPECT_FALSE(onStream->setFileSpecifier(pathSpecifier(path)));
    EXPECT_FALSE(out->setFileSpecifier(Imgo::FileSpecifier()));
}

TEST_F(CalsCodec, AnEncoderOverflowIsReported)
{
    // The writer's own buffer holds any row; a smaller one shows what an overflow does.
    const int width = 64, height = 8;
    MemoryStream stream;
    // The encoder is called directly here, so the test must open the stream itself.
    stream.open(Imgo::DataStreamInterface::Write);
    PageRows rows(randomPage(width, height, 5, 400), width, height);
    const ImgoTest::Caught caught =
        ImgoTest::catchImgo([&] { cals::writeImageData(stream, rows, width, height, 3); });
    EXPECT_EQ(caught.message, "buffer overflow in writing cals");
    EXPECT_EQ(caught.code, 5);
    // finish() has to be called on the error path as well, or the source of the rows would be left
    // in the middle of a pass.
    EXPECT_EQ(rows.finishes, 1) << "the rows are finished all the same";
}

}  // namespace
