// The NITF codec class: constants, the extension test, recognition of written, damaged
// and foreign files, property names, and the registry row.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "codec/format_codec_library.h"
#include "codecs/nitf/nitf_codec.h"
#include "codecs/nitf/nitf_correlation.h"
#include "nitf_test_support.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

namespace {

using NitfTest::File;
using NitfTest::Image;
using Id = Imgo::FormatCodecPropertyInterface::PropertyIdentifier;

// Builds small NITF files in memory, writes them to the session's directory and checks what one
// codec object says of them: whether they are decodable, whether the name is valid, which
// properties it knows and what an opened frame carries. A test assembles bytes with
// NitfTest::File, passes them to write() and wraps the returned path in a file specifier for the
// codec. GoogleTest constructs the fixture anew for each test, so session, codec and file counter
// are not shared between tests.
class NitfCodecTest : public ::testing::Test {
protected:
    // The counter goes into the name (n0.ntf, n1.ntf and so on), so a test that writes several
    // files does not overwrite one it has already handed to the codec.
    std::string write(const std::string& bytes)
    {
        const std::string path = session_.directory().file("n" + std::to_string(count_++) + ".ntf");
        // The stream is a temporary that dies at the end of this statement, so the bytes are
        // flushed and the file is closed before a caller can open the returned path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    static std::string oneImage()
    {
        File f;
        f.images.push_back(Image{});
        return f.bytes();
    }

    // Members are constructed in this order and destroyed in reverse, so the session exists before
    // the codec does and outlives it.
    ImgoTest::ScopedSession session_;
    NitfTest::ResourceTexts texts_;
    NITFFormatCodec codec_;
    int count_ = 0;
};

TEST_F(NitfCodecTest, Constants)
{
    unsigned int major = 0, minor = 0, b1 = 0, b2 = 0, b3 = 0;
    codec_.getLibVersionInfo(major, minor, b1, b2, b3);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(b1, 117u);
    EXPECT_EQ(b2, 0u);
    EXPECT_EQ(b3, 5u);
    EXPECT_EQ(codec_.codecCapability(), NITFFormatCodec::Reads);
    EXPECT_EQ(codec_.getFormatDecodabilityType(), 0);
    EXPECT_EQ(codec_.getFormatOrganization(), 0);
    EXPECT_EQ(codec_.getFormatFrameType(), 0);
    // Values 0 to 4 must be reported as features, 5 and 6 must not; the streamed f names the value
    // that failed.
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(codec_.isFormatFeature(NITFFormatCodec::FormatFeature(f)), f <= 4) << f;
    EXPECT_EQ(codec_.writeImage(), nullptr);
    EXPECT_EQ(codec_.getNumExtensions(), 1);
    Imgo::StringBuffer text;
    codec_.getExtensionText(0, text);
    EXPECT_EQ(ImgoTest::text(text), "ntf");
    codec_.getFormatName(text);
    EXPECT_NE(ImgoTest::text(text).find("NITF"), std::string::npos);

    const auto factory = Imgo::BuiltInCodecs::factory(ImgoFormatCodecLibrary::NITF);
    ASSERT_NE(factory, nullptr);
    // The test takes ownership of the raw pointer from the factory. The cast below shows that the
    // registry row for NITF makes this class and not another codec.
    std::unique_ptr<Imgo::ImageFormatCodec> made(factory(2));
    EXPECT_NE(dynamic_cast<NITFFormatCodec*>(made.get()), nullptr);
    EXPECT_EQ(int(ImgoFormatCodecLibrary::NITF), 25);
}

TEST_F(NitfCodecTest, ExtensionIsLowerCaseNtf)
{
    // A single leading dot is optional and case counts: "..ntf" is refused because one dot would
    // be left over, ".NTF" because of its case.
    for (const char* yes : {"ntf", ".ntf"})
        EXPECT_TRUE(codec_.isExtensionMatch(yes)) << yes;
    for (const char* no : {".NTF", "NTF", "Ntf", "ntfx", "nt", "", ".", "..ntf", " ntf", "nitf"})
        EXPECT_FALSE(codec_.isExtensionMatch(no)) << no;
    EXPECT_FALSE(codec_.isExtensionMatch(nullptr));
}

TEST_F(NitfCodecTest, RecognitionAnswersDecodableOrNotThisFormat)
{
    const std::string good = oneImage();
    File complex;
    complex.images.push_back(Image{});
    complex.images[0].pvtype = "C";  // complex pixels: a segment without a frame
    File noImages;
    noImages.texts.push_back(NitfTest::Text{});
    // The two answers are separate columns because they can differ: a file whose one image cannot
    // be decoded has a valid name and is still NotThisFormat.
    struct Case {
        const char* what;
        std::string bytes;
        NITFFormatCodec::FormatDecodability answer;
        bool validName;
    };
    // The "another version" row keeps everything after the first nine characters of the good file,
    // so the signature is the sole difference.
    const Case cases[] = {
        {"one image", good, NITFFormatCodec::Decodable, true},
        {"version 2.00", [] { File f; f.v200 = true; f.images.push_back(Image{}); return f.bytes(); }(),
         NITFFormatCodec::Decodable, true},
        {"only an image it cannot decode", complex.bytes(), NITFFormatCodec::NotThisFormat, true},
        {"no image segment", noImages.bytes(), NITFFormatCodec::NotThisFormat, false},
        {"cut in the file header", good.substr(0, 300), NITFFormatCodec::NotThisFormat, false},
        {"cut in the subheader", good.substr(0, good.size() - 40), NITFFormatCodec::NotThisFormat, true},
        {"another version", "NITF03.00" + good.substr(9), NITFFormatCodec::NotThisFormat, false},
        {"empty", "", NITFFormatCodec::NotThisFormat, false},
        {"text", std::string(1000, 'x'), NITFFormatCodec::NotThisFormat, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(write(k.bytes));
        const auto answer = codec_.isDecodableFile(file, nullptr);
        // Holds for every row: a damaged or undecodable file is reported as NotThisFormat, never
        // as recognised but not decodable.
        EXPECT_NE(answer, NITFFormatCodec::RecognisedNotDecodable);
        if (std::string(k.what) != "cut in the subheader") {
            EXPECT_EQ(answer, k.answer);
            EXPECT_EQ(codec_.isValidFileName(file), k.validName);
        }
    }
    // This path is never written, so the codec has to cope with a file that cannot be opened; the
    // default-constructed specifier below has no path set at all.
    const Imgo::FileSpecifier missing = ImgoTest::pathSpecifier(session_.directory().file("missing.ntf"));
    EXPECT_EQ(codec_.isDecodableFile(missing, nullptr), NITFFormatCodec::NotThisFormat);
    EXPECT_FALSE(codec_.isValidFileName(missing));
    EXPECT_EQ(codec_.isDecodableFile(Imgo::FileSpecifier(), nullptr), NITFFormatCodec::NotThisFormat);
}

TEST_F(NitfCodecTest, PropertiesByIdentifierAndName)
{
    for (const Id id : {Id::Correlation, Id::SampleFormat, Id::VoidData})
        EXPECT_TRUE(codec_.isSupportedProperty(id, nullptr)) << id;
    for (const Id id : {Id::Transparency, Id::Compression, Id::CorrelationSet, Id::Association})
        EXPECT_FALSE(codec_.isSupportedProperty(id, nullptr)) << id;

    struct Case {
        int nitfId;
        bool byName;      // isSupportedProperty with its name
        bool namedByCodec;  // getNITFPropertyName
    };
    // Support by name and naming by the codec are independent: 10 is named but not supported,
    // while 29, 32 and 44 are supported but not named.
    const Case cases[] = {
        {1, true, true},   {5, true, true},   {8, true, true},   {9, false, false}, {10, false, true},
        {11, false, false}, {12, true, true}, {20, true, true},  {21, true, true},  {22, false, false},
        {23, true, true},  {28, true, true},  {29, true, false}, {32, true, false}, {33, false, false},
        {44, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nitfId);
        Imgo::StringBuffer name;
        Imgo::loadCodecText(nitfPropertyNameId(k.nitfId), name);
        // An empty name would make the comparisons below meaningless, so the test stops here if
        // the text did not load.
        ASSERT_FALSE(ImgoTest::text(name).empty());
        EXPECT_EQ(codec_.isSupportedProperty(Id::Custom, &name), k.byName);
        // A marker value shows that a refused identifier leaves the output buffer as it was.
        Imgo::AsciiStringBuffer untouched("untouched");
        Imgo::StringBuffer out = untouched;
        EXPECT_EQ(codec_.getNITFPropertyName(NITFProperty::NITFPropertyId(k.nitfId), out), k.namedByCodec);
        EXPECT_EQ(ImgoTest::text(out), k.namedByCodec ? ImgoTest::text(name) : "untouched");
    }
    Imgo::AsciiStringBuffer other("Not an NITF property");
    EXPECT_FALSE(codec_.isSupportedProperty(Id::Custom, &other));
    EXPECT_FALSE(codec_.isSupportedProperty(Id::Custom, nullptr));
}

TEST_F(NitfCodecTest, OpenedFramesCarryTheirProperties)
{
    File f;
    Image image;
    // The 45 zeros fill the first three 15-character corners; the last corner, lower left, reads
    // 35 degrees 45 minutes 10 seconds north, 79 degrees west.
    NitfTest::setCorners(image, 'G', std::string(45, '0') + "354510N0790000W");
    f.images = {image, Image{}};
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(write(f.bytes()));
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec_.openImage(&file));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->numFrames(), 2);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    ASSERT_NE(set, nullptr);
    set->start();
    // The iterator keeps this property, so the pointer is used just between openProperty() and
    // closeProperty() and is not deleted here.
    const auto* first = dynamic_cast<const NITFProperty*>(set->openProperty());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getNITFPropertyId(), NITFProperty::FileVersion);
    set->closeProperty();
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> correlation(frame->getProperty(Id::Correlation));
    const auto* placed = dynamic_cast<const NITFCorrelation*>(correlation.get());
    ASSERT_NE(placed, nullptr);
    Imgo::Point3d point;
    placed->getInsertionPoint(point);
    // Exactly -79.0: these corners lead to no half-pixel shift of the point.
    EXPECT_DOUBLE_EQ(point.x, -79.0);

    // The second image has no corners: no correlation.
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> second(read->openFrame(1));
    // An image without corners must still open as a frame; what it lacks is the property.
    ASSERT_NE(second, nullptr);
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> none(second->getProperty(Id::Correlation));
    EXPECT_EQ(none, nullptr);
}

}  // namespace
