// What every codec shares: the version record reader and the records of the built-in
// codecs, the API version, extension tests and texts, the default bodies of
// isValidFileName, cloneOpenImage and the three-argument data size, and Point3d.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "codec/codec_api_versions.h"
#include "codec/format_codec_library.h"
#include "codec/image_format_codec.h"
#include "codec/point3d.h"
#include "codec/property_texts.h"
#include "codec/read_image_file_frame.h"
#include "codec/resource_finder.h"
#include "runtime/text_encoding.h"
#include "runtime/version_record.h"
#include "support/codec_doubles.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;

namespace {

// Every number starts at 9, a value none of the expected lists contains, so an output the reader
// leaves unwritten shows up as a mismatch instead of passing for a 0.
struct Versions {
    unsigned int values[5] = {9, 9, 9, 9, 9};
};

Versions libVersion(const char* record)
{
    Versions v;
    readCodecLibVersion(record, v.values[0], v.values[1], v.values[2], v.values[3], v.values[4]);
    return v;
}

::testing::AssertionResult versionIs(const char* record, std::initializer_list<unsigned> expected)
{
    // Compares from the front and reports the first number that differs. The expected list may
    // hold at most five entries, because the index into values isn't checked.
    const Versions v = libVersion(record);
    unsigned i = 0;
    for (const unsigned e : expected) {
        // A null record is printed as the word null, since streaming a null character pointer is
        // undefined behaviour.
        if (v.values[i] != e)
            return ::testing::AssertionFailure() << "\"" << (record ? record : "null") << "\" number " << i << " is "
                                                 << v.values[i] << ", not " << e;
        ++i;
    }
    return ::testing::AssertionSuccess();
}

// codecClass is more than a label for failure messages: the test also builds the expected end of
// the record from it, so it must match the name inside the record letter for letter.
struct RecordCase {
    const char* codecClass;
    const char* record;
    unsigned codecMajor;
    unsigned codecMinor;
};

// The codec versions of the built-in modules, as the product documents them.
const RecordCase kRecords[] = {
    {"JfifFormatCodec", kJfifFormatCodecVersionRecord, 1, 1},
    {"PngFormatCodec", kPngFormatCodecVersionRecord, 1, 1},
    {"TiffFormatCodec", kTiffFormatCodecVersionRecord, 1, 5},
    {"BmpFormatCodec", kBmpFormatCodecVersionRecord, 1, 0},
    {"CalsFormatCodec", kCalsFormatCodecVersionRecord, 1, 1},
    {"GeospotFormatCodec", kGeospotFormatCodecVersionRecord, 1, 0},
    {"Ig4FormatCodec", kIg4FormatCodecVersionRecord, 1, 0},
    {"PictFormatCodec", kPictFormatCodecVersionRecord, 1, 0},
    {"RlcFormatCodec", kRlcFormatCodecVersionRecord, 1, 0},
    {"TargaFormatCodec", kTargaFormatCodecVersionRecord, 1, 0},
    {"PcxFormatCodec", kPcxFormatCodecVersionRecord, 1, 0},
    {"FlicFormatCodec", kFlicFormatCodecVersionRecord, 1, 0},
    {"GifFormatCodec", kGifFormatCodecVersionRecord, 1, 1},
    {"QBTiffFormatCodec", kQBTiffFormatCodecVersionRecord, 1, 5},
    {"AAIGridFormatCodec", kAAIGridFormatCodecVersionRecord, 1, 0},
    {"BAIGridFormatCodec", kBAIGridFormatCodecVersionRecord, 1, 0},
    {"DDSFormatCodec", kDDSFormatCodecVersionRecord, 1, 1},
    {"DemFormatCodec", kDemFormatCodecVersionRecord, 1, 0},
    {"DoqFormatCodec", kDoqFormatCodecVersionRecord, 1, 1},
    {"DtedFormatCodec", kDtedFormatCodecVersionRecord, 1, 0},
    {"EcwFormatCodec", kEcwFormatCodecVersionRecord, 1, 0},
    {"EXRFormatCodec", kEXRFormatCodecVersionRecord, 1, 1},
    {"FASTFormatCodec", kFASTFormatCodecVersionRecord, 1, 0},
    {"HDRFormatCodec", kHDRFormatCodecVersionRecord, 1, 1},
    {"Jpeg2000FormatCodec", kJpeg2000FormatCodecVersionRecord, 1, 0},
    {"NITFFormatCodec", kNITFFormatCodecVersionRecord, 1, 0},
    {"PsdFormatCodec", kPsdFormatCodecVersionRecord, 1, 1},
    {"MrSidFormatCodec", kMrSidFormatCodecVersionRecord, 2, 0},
};

}  // namespace

TEST(CodecVersionTest, RecordsOfTheBuiltInCodecs)
{
    // Ties the table to the library's format count at compile time: adding a format without adding
    // its row here stops the build.
    static_assert(std::size(kRecords) == ImgoFormatCodecLibrary::kNumFormats);
    for (const RecordCase& c : kRecords) {
        // Only the first two numbers differ from codec to codec; 117, 0 and 5 are expected in
        // every record.
        EXPECT_TRUE(versionIs(c.record, {c.codecMajor, c.codecMinor, 117, 0, 5})) << c.codecClass;
        unsigned int numbers[7] = {};
        // This reader starts at the front of the record, so it returns seven numbers: the two API
        // numbers that libVersion skips, then the five checked above.
        EXPECT_EQ(readVersionNumbers(c.record, numbers, 7), 7) << c.codecClass;
        EXPECT_EQ(numbers[0], 7u) << c.codecClass << ": API major";
        EXPECT_EQ(numbers[1], 0u) << c.codecClass << ": API minor";
        const std::string marker = std::string(c.codecClass) == "NITFFormatCodec" ? "IMGOXTHEBUILD" : "IMGOTHEBUILD";
        const std::string tail = std::string(",") + c.codecClass + "," + marker;
        const std::string record = c.record;
        // Compares only the end of the record. If the record were shorter than the tail, the
        // unsigned subtraction would wrap around and substr would throw std::out_of_range, which
        // also fails the test.
        EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
    }
}

// Records begin with a comma, so in ",7,0,1,5,117,0,5,..." the first comma stands before 7, the
// second before 0 and the third before 1. Reading from there gives 1, 5, 117, 0, 5.
TEST(CodecVersionTest, LibVersionReadsTheFiveNumbersAfterTheThirdComma)
{
    EXPECT_TRUE(versionIs(",7,0,1,5,117,0,5,TiffFormatCodec,IMGOTHEBUILD", {1, 5, 117, 0, 5}));
    EXPECT_TRUE(versionIs(",7,0,1,1,117,0,5,CalsFormatCodec,IMGOTHEBUILD", {1, 1, 117, 0, 5}));
    // What is not there reads 0, and the reader never runs past the text.
    EXPECT_TRUE(versionIs(nullptr, {0, 0, 0, 0, 0}));
    EXPECT_TRUE(versionIs("", {0, 0, 0, 0, 0}));
    EXPECT_TRUE(versionIs(",7,0", {0, 0, 0, 0, 0}));
    EXPECT_TRUE(versionIs(",7,0,3", {3, 0, 0, 0, 0}));
    EXPECT_TRUE(versionIs(",7,0,1,2,", {1, 2, 0, 0, 0}));
    // A field without digits reads 0 but keeps its place, so the numbers after it don't move up.
    EXPECT_TRUE(versionIs(",7,0,x,2,3,4,5", {0, 2, 3, 4, 5}));
    // Reading a field stops at the first character that isn't a digit, so "12abc" gives 12. A
    // number too large for the result is held at 4294967295 instead of wrapping, and the fields
    // after it are still read.
    EXPECT_TRUE(versionIs(",7,0,12abc,99999999999999999999,1,1,1", {12, 4294967295u, 1, 1, 1}));

    ImgoTest::CodecDouble tiff;
    tiff.versionRecord = kTiffFormatCodecVersionRecord;
    unsigned int v[5] = {};
    // The same five numbers must come out when a codec object is asked, which shows that
    // getLibVersionInfo reads the codec's own record.
    tiff.getLibVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(std::vector<unsigned>(v, v + 5), (std::vector<unsigned>{1, 5, 117, 0, 5}));
}

TEST(CodecVersionTest, EveryCodecReportsApiSevenZero)
{
    const ImgoTest::CodecDouble codec;
    unsigned int major = 0;
    // Starts at 9 because the expected answer is 0; a call that left minor alone would otherwise
    // pass.
    unsigned int minor = 9;
    codec.getApiVersionInfo(major, minor);
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(minor, 0u);
}

// At most one dot is dropped before the comparison. ".png" becomes "png" and matches, while
// "..png" becomes ".png" and doesn't. A text shorter than the letters, an empty one and null all
// answer false.
TEST(CodecExtensionTest, OneLeadingDotIsSkippedAndTheLettersComparedExactly)
{
    struct Case {
        const char* extension;
        bool matches;
    } cases[] = {
        {"png", true},   {".png", true},  {"pngx", true},  // what follows the letters is not looked at
        {"..png", false}, {"PNG", false},  {".PNG", false}, {".pn", false}, {"pn", false},
        {"", false},      {".", false},    {"jpg", false},  {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extensionBeginsWith(c.extension, "png"), c.matches) << (c.extension ? c.extension : "null");
    EXPECT_FALSE(extensionBeginsWith("png", nullptr));

    // A codec with two extension letter sets, as most codecs build isExtensionMatch.
    struct BmpLike : ImgoTest::CodecDouble {
        bool isExtensionMatch(const char* e) const override
        {
            return extensionBeginsWith(e, "bmp") || extensionBeginsWith(e, "dib");
        }
    } codec;
    EXPECT_TRUE(codec.isExtensionMatch(".dib"));
    EXPECT_TRUE(codec.isExtensionMatch("bmp"));
    EXPECT_FALSE(codec.isExtensionMatch(".gif"));
}

// With three ids the valid indices are 0 to 2, so both 3 and -1 fall back to 101. An empty list
// has no first entry to fall back to and gives 0.
TEST(CodecExtensionTest, AnIndexOutsideTheListGivesTheFirstText)
{
    const unsigned int ids[] = {101, 102, 103};
    EXPECT_EQ(extensionTextId(0, ids, 3), 101u);
    EXPECT_EQ(extensionTextId(2, ids, 3), 103u);
    EXPECT_EQ(extensionTextId(3, ids, 3), 101u);
    EXPECT_EQ(extensionTextId(-1, ids, 3), 101u);
    EXPECT_EQ(extensionTextId(0, nullptr, 0), 0u);
}

TEST(CodecTextTest, CodecTextsComeFromTheResourceFinder)
{
    ImgoResourceFinder::setResourceFilePath(utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    StringBuffer name;
    EXPECT_TRUE(loadCodecText(14100, name));
    EXPECT_EQ(ImgoTest::text(name), "Tagged Image File Format (TIFF)");
    EXPECT_EQ(name.type(), StringBuffer::Utf16);
    // Clearing the path makes the next lookup fail, and it also keeps the table from staying set
    // for tests that run later in the same process.
    ImgoResourceFinder::setResourceFilePath(nullptr);
    EXPECT_FALSE(loadCodecText(14100, name));
    // A failed load also replaces the text: the buffer is down to one byte, so the TIFF name from
    // the earlier call isn't left behind for a caller that ignores the result.
    EXPECT_EQ(name.numDataBytes(), 1);
}

namespace {

// A property named by resource ids, as the codecs' property classes are.
class GammaProperty : public FormatCodecIntProperty {
public:
    // The texts are requested while the object is being constructed, so the source in force at
    // that moment decides what getName returns.
    GammaProperty() : FormatCodecIntProperty(0, 100, 45) { loadTexts(11105, 11106); }
};

bool fixedText(unsigned int, StringBuffer& text)
{
    text = AsciiStringBuffer("fixed");
    return true;
}

}  // namespace

TEST(CodecTextTest, PropertyNamesComeFromTheResourceLibraryByDefault)
{
    ImgoResourceFinder::setResourceFilePath(utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    {
        const GammaProperty gamma;
        EXPECT_EQ(ImgoTest::text(gamma.getName()), "Gamma");
        EXPECT_EQ(ImgoTest::text(gamma.getDescription()), "Gamma of the image (gAMA chunk).");
    }
    // Another source replaces the finder; null goes back to it.
    EXPECT_EQ(setPropertyTextSource(&fixedText), nullptr);
    // Each check builds a new GammaProperty, because the source is consulted during construction
    // and an object made earlier would not show the change.
    EXPECT_EQ(ImgoTest::text(GammaProperty().getName()), "fixed");
    // The setter returns the source it replaces. The earlier null therefore means that no other
    // source was installed, and here the function just removed comes back.
    EXPECT_EQ(setPropertyTextSource(nullptr), &fixedText);
    EXPECT_EQ(ImgoTest::text(GammaProperty().getName()), "Gamma");
    ImgoResourceFinder::setResourceFilePath(nullptr);
    EXPECT_EQ(ImgoTest::text(GammaProperty().getName()), "");
}

TEST(CodecDefaultsTest, IsValidFileNameCreatesNothingAndSparesExistingFiles)
{
    ImgoTest::ScratchDirectory directory;
    const ImgoTest::CodecDouble codec;
    const std::string existing = directory.file("kept.png");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the codec looks at the file.
    std::ofstream(existing) << "contents";

    EXPECT_FALSE(codec.isValidFileName(ImgoTest::pathSpecifier(existing)));
    std::ifstream in(existing);
    std::string contents;
    in >> contents;
    EXPECT_EQ(contents, "contents");

    const std::string fresh = directory.file("new.png");
    EXPECT_TRUE(codec.isValidFileName(ImgoTest::pathSpecifier(fresh)));
    EXPECT_FALSE(std::ifstream(fresh).good()) << "the trial file is removed again";
    // The parent directory doesn't exist, so the trial file can't be created and the name is
    // refused.
    EXPECT_FALSE(codec.isValidFileName(ImgoTest::pathSpecifier(directory.file("missing/new.png"))));
    EXPECT_FALSE(codec.isValidFileName(FileSpecifier()));
}

namespace {

// Keeps its own copy of the file specifier but only a plain pointer to the codec, so the codec
// must outlive it. The copy lets a clone answer fileSpecifier() after the first read file is gone.
class ReadFileDouble : public ReadImageFileInterface {
public:
    ReadFileDouble(const ImageFormatCodec* codec, const FileSpecifier& file) : codec_(codec), file_(file) {}
    const ImageFormatCodec* formatCodec() const override { return codec_; }
    const FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return 1; }
    FileSpecifier getClosureSetFilename(int) override { return file_; }
    int numFrames() override { return 1; }
    ReadImageFileFrameInterface* openFrame(int) override { return nullptr; }

private:
    const ImageFormatCodec* codec_;
    FileSpecifier file_;
};

// Only the overload that takes a finder records anything. This lets the test tell an open made by
// cloneOpenImage from the direct open, which uses the other overload. Both dereference the file
// pointer unchecked, so it must not be null.
class OpeningCodec : public ImgoTest::CodecDouble {
public:
    ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface& finder) const override
    {
        lastFinder = &finder;
        ++opened;
        return new ReadFileDouble(this, *file);
    }
    ReadImageFileInterface* openImage(const FileSpecifier* file) const override
    {
        return new ReadFileDouble(this, *file);
    }

    // Mutable because openImage is const, yet has to note the call.
    mutable FindFileInterface* lastFinder = nullptr;
    mutable int opened = 0;
};

// Finds nothing; the test cares only about its address, which must reach the codec unchanged.
class NoFinder : public FindFileInterface {
public:
    bool findFile(const ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool findImageFile(const ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&, FileSpecifier&) override
    {
        return false;
    }
};

}  // namespace

TEST(CodecDefaultsTest, CloneOpenImageReopensTheSameFileWithTheFinder)
{
    const OpeningCodec codec;
    NoFinder finder;
    const FileSpecifier file = ImgoTest::pathSpecifier("/maps/sheet 12.png");
    std::unique_ptr<ReadImageFileInterface> open(codec.openImage(&file));
    std::unique_ptr<ReadImageFileInterface> clone(codec.cloneOpenImage(open.get(), finder));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), open.get());
    EXPECT_EQ(clone->fileSpecifier(), file);
    EXPECT_EQ(clone->formatCodec(), &codec);
    EXPECT_EQ(codec.lastFinder, &finder);
    open.reset();  // the clone does not depend on the first read file
    EXPECT_EQ(clone->fileSpecifier(), file);

    EXPECT_EQ(codec.cloneOpenImage(nullptr, finder), nullptr);
    // The count is 1 because the direct open isn't counted and the null read file was answered
    // with null before any open was tried.
    EXPECT_EQ(codec.opened, 1);
}

TEST(CodecDefaultsTest, AFrameOfOnePlaneAnswersTheTwoArgumentSize)
{
    ImgoTest::FrameDouble frame(7, 9);
    // Calling through the interface reaches the three-argument form even where a derived class
    // declares just the two-argument one, which would hide it by name.
    ReadImageFileFrameInterface& asFrame = frame;
    int rows = 0;
    int columns = 0;
    int planes = 0;
    asFrame.getDataSize(rows, columns, planes);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(columns, 9);
    EXPECT_EQ(planes, 1);

    struct ThreePlanes : ImgoTest::FrameDouble {
        ThreePlanes() : FrameDouble(4, 5) {}
        using FrameDouble::getDataSize;
        // Declaring this overload hides the inherited two-argument form, so the using-declaration
        // above is needed for the call in the body to compile.
        void getDataSize(int& r, int& c, int& p) override
        {
            getDataSize(r, c);
            p = 3;
        }
    } bands;
    ReadImageFileFrameInterface& asBands = bands;
    asBands.getDataSize(rows, columns, planes);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(planes, 3);
}

// The cases place the tolerance between 0.9e-10, still equal, and 1.5e-10, already different. Each
// coordinate is varied alone, so a comparison that left one out would fail here.
TEST(Point3dTest, CoordinatesAreEqualWithinTheTolerance)
{
    EXPECT_EQ(Point3d(), Point3d(0.0, 0.0, 0.0));
    EXPECT_EQ(Point3d(1, 2, 3), Point3d(1.0, 2.0, 3.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Point3d other;
        bool equal;
    } cases[] = {
        {Point3d(1.0 + 0.5e-10, 2.0, 3.0), true},
        {Point3d(1.0, 2.0 - 0.9e-10, 3.0), true},
        {Point3d(1.0, 2.0, 3.0 + 2e-10), false},
        {Point3d(1.0 + 1.5e-10, 2.0, 3.0), false},
        {Point3d(1.0, 2.0, nan), false},
    };
    const Point3d base(1.0, 2.0, 3.0);
    for (const Case& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.other.x << " " << c.other.y << " " << c.other.z;
        // Inequality must be the exact opposite of equality, also for NaN: a point with a NaN
        // coordinate is not equal and therefore compares as different.
        EXPECT_EQ(base != c.other, !c.equal);
    }
}
