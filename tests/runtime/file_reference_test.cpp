// File references: building them component by component, their written
// form, reading components back, and malformed or foreign texts.
#include <gtest/gtest.h>

#include <string>

#include "runtime/file_reference.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;

namespace {

FileSpecifier path(const std::u16string& p) { return FileSpecifier(makeStringBuffer(p), FileSpecifier::FilePath); }
FileSpecifier reference(const std::string& xml)
{
    return FileSpecifier(makeStringBuffer(xml, StringBuffer::Utf8), FileSpecifier::FileReference);
}

TEST(FileReferenceTest, ComponentsAreAppendedAndWrittenCompactly)
{
    // The empty default text makes the first append start a new document; later appends add a
    // component to the image already there.
    FileSpecifier ref;  // empty text, type 1
    addFileReference(path(u"D:/maps/a.tif"), 0, ref);
    EXPECT_EQ(ref.type(), FileSpecifier::FileReference);
    EXPECT_EQ(ref.string().type(), StringBuffer::Utf8);
    EXPECT_EQ(ImgoTest::text(ref.string()),
              "<storage version=\"1.00\"><image><component><data><file path=\"D:/maps/a.tif\" frame=\"0\"></file>"
              "</data></component></image></storage>");
    // The byte count includes the terminating zero, so the last byte is at index count - 1.
    const int bytes = ref.string().numDataBytes();
    EXPECT_EQ(ref.string().data()[bytes - 1], 0) << "stored with its terminating zero";
    EXPECT_EQ(numComponentsInReference(ref), 1);

    addFileReference(path(u"/data/b.png"), 3, ref);
    EXPECT_EQ(numComponentsInReference(ref), 2);

    FileSpecifier file;
    int frame = -1;
    // Component indexes start at 0 and follow the order of adding. The path comes back as UTF-16
    // although the reference is stored as UTF-8.
    ASSERT_TRUE(extractFileReference(ref, 1, file, frame));
    EXPECT_EQ(file.type(), FileSpecifier::FilePath);
    EXPECT_EQ(file.string().type(), StringBuffer::Utf16);
    EXPECT_EQ(toUtf16(file.string()), u"/data/b.png");
    EXPECT_EQ(frame, 3);
    ASSERT_TRUE(extractFileReference(ref, 0, file, frame));
    EXPECT_EQ(toUtf16(file.string()), u"D:/maps/a.tif");
    EXPECT_EQ(frame, 0);
}

TEST(FileReferenceTest, PathsWithMarkupCharactersAndNonAsciiRoundTrip)
{
    const std::u16string odd = u"/maps/R&D <draft> \"x\" 'y' \u00e9\u4e2d\U0001F600.tif";
    FileSpecifier ref;
    // Frames are carried as plain integers: neither a negative number nor the largest int is
    // rejected or altered.
    addFileReference(path(odd), -2, ref);
    addFileReference(path(u"a&b<c"), 2147483647, ref);
    // The path is stored as an attribute value, so markup characters must be escaped, or the next
    // parse would end the value or the tag early.
    EXPECT_NE(ImgoTest::text(ref.string()).find("R&amp;D &lt;draft&gt; &quot;x&quot;"), std::string::npos);
    FileSpecifier file;
    int frame = 0;
    ASSERT_TRUE(extractFileReference(ref, 0, file, frame));
    EXPECT_EQ(toUtf16(file.string()), odd);
    EXPECT_EQ(frame, -2);
    ASSERT_TRUE(extractFileReference(ref, 1, file, frame));
    EXPECT_EQ(toUtf16(file.string()), u"a&b<c");
    EXPECT_EQ(frame, 2147483647);
}

// A name that is not UTF-8 comes back as the same bytes, from a wide path or a
// byte path, and from a reference converted to UTF-16 on its way.
TEST(FileReferenceTest, PathsThatAreNotUtf8RoundTrip)
{
    ImgoTest::ScopedSession session;
    // The bytes ff and fe never occur in UTF-8, and e9 followed by a space is an incomplete
    // sequence. The ampersand and angle brackets add XML escaping on top.
    const std::string bytes = "/maps/\xff\xfe caf\xe9 & <x>.png";
    FileSpecifier ref;
    addFileReference(path(fileNameToUtf16(bytes)), 1, ref);
    addFileReference(FileSpecifier(makeStringBuffer(bytes, StringBuffer::Utf8), FileSpecifier::FilePath), 2, ref);
    StringBuffer wideText;
    StringBuffer::convertString(ref.string(), wideText, StringBuffer::Utf16);
    const FileSpecifier wideRef(wideText, FileSpecifier::FileReference);
    // The cast gives both list elements the type const FileSpecifier*; with mixed pointer types
    // the braced list would not compile.
    for (const FileSpecifier* r : {static_cast<const FileSpecifier*>(&ref), &wideRef}) {
        for (int component = 0; component < 2; ++component) {
            FileSpecifier file;
            int frame = 0;
            ASSERT_TRUE(extractFileReference(*r, component, file, frame));
            // The comparison is made on file name bytes, because the wide form is only a carrier
            // for bytes that are not valid text. The frames were added as 1 and 2, hence component
            // + 1.
            EXPECT_EQ(toFileName(file.string()), bytes) << component;
            EXPECT_EQ(frame, component + 1);
        }
    }
}

TEST(FileReferenceTest, MissingComponentsAndAttributes)
{
    const FileSpecifier ref = reference(
        "<storage version=\"1.00\"><image>"
        "<component><data><file path=\"p0\"></file></data></component>"
        "<component><data><file path=\"p1\" frame=\"seven\"></file></data></component>"
        "<component><data><file frame=\"4\"></file></data></component>"
        "<component><data></data></component>"
        "<component><data><file path=\"p4\" frame=\"99999999999\"></file></data></component>"
        "</image></storage>");
    // Components are counted whether or not they hold a usable file, so a count of 5 does not mean
    // five successful reads.
    EXPECT_EQ(numComponentsInReference(ref), 5);

    struct Case {
        int component;
        bool found;
        const char16_t* path;
        int frame;
    };
    // Without a file element or a component, as for 3, 5 and -1, both outputs keep their old
    // values. Once a file element is found the frame is written: component 2 fails for lack of a
    // path, yet frame is 0 and not the 4 in its text. The frame 99999999999 does not fit an int
    // and is clamped to 2147483647.
    const Case cases[] = {
        {0, true, u"p0", 0},  // no frame attribute
        {1, true, u"p1", 0},  // a frame that is not a number
        {2, false, u"untouched", 0},  // no path: frame is already set to 0
        {3, false, u"untouched", -1},
        {4, true, u"p4", 2147483647},
        {5, false, u"untouched", -1},
        {-1, false, u"untouched", -1},
    };
    for (const Case& c : cases) {
        // Both outputs are reset for each row, so a value left by an earlier row cannot pass for a
        // result.
        FileSpecifier file = path(u"untouched");
        int frame = -1;
        EXPECT_EQ(extractFileReference(ref, c.component, file, frame), c.found) << c.component;
        EXPECT_EQ(toUtf16(file.string()), c.path) << c.component;
        EXPECT_EQ(frame, c.frame) << c.component;
    }
}

TEST(FileReferenceTest, ForeignAndMalformedTexts)
{
    FileSpecifier file = path(u"keep");
    int frame = 5;
    EXPECT_FALSE(extractFileReference(path(u"/a.tif"), 0, file, frame)) << "a plain path is not a reference";
    EXPECT_EQ(frame, 5);

    // A plain path counts as one component although extraction refuses it, so a count of 1 does
    // not prove that the text is a reference.
    EXPECT_EQ(numComponentsInReference(path(u"/a.tif")), 1);
    EXPECT_EQ(numComponentsInReference(FileSpecifier()), 0);
    EXPECT_EQ(numComponentsInReference(reference("<storage><image>")), 0);
    EXPECT_EQ(numComponentsInReference(reference("<other/>")), 0);
    // The complete component is counted, while the tag cut off at "<comp" adds nothing.
    EXPECT_EQ(numComponentsInReference(reference("<storage><image><component/><comp")), 1)
        << "a truncated text is read as far as it goes";

    // A text of more than 4 bytes without an image element stays as it is.
    FileSpecifier noImage = reference("<storage version=\"1.00\"></storage>");
    // A new component needs an image element to go into; without one the call leaves the text as
    // it was and reports nothing.
    addFileReference(path(u"/x.tif"), 0, noImage);
    EXPECT_EQ(ImgoTest::text(noImage.string()), "<storage version=\"1.00\"></storage>");
    FileSpecifier plain = path(u"/data/a.tif");
    addFileReference(path(u"/x.tif"), 0, plain);
    EXPECT_EQ(plain.type(), FileSpecifier::FilePath);
    EXPECT_EQ(toUtf16(plain.string()), u"/data/a.tif");

    // A short text starts a new document.
    FileSpecifier tiny = reference("<a>");
    // Three characters do not exceed the 4-byte limit, so the old text is dropped and the result
    // holds just the new component.
    addFileReference(path(u"/x.tif"), 1, tiny);
    EXPECT_EQ(numComponentsInReference(tiny), 1);
}

TEST(FileReferenceTest, WorksOnReferencesFromOtherWriters)
{
    // White space, a declaration and a UTF-16 text are all read.
    const std::u16string wide =
        u"<?xml version=\"1.0\"?>\n<storage version=\"1.00\">\n <image>\n  <component>\n   <data>\n"
        u"    <file path=\"C:\\img\\\u00e9.tif\" frame=\"2\"/>\n   </data>\n  </component>\n </image>\n</storage>\n";
    FileSpecifier ref(makeStringBuffer(wide), FileSpecifier::FileReference);
    EXPECT_EQ(numComponentsInReference(ref), 1);
    FileSpecifier file;
    int frame = 0;
    ASSERT_TRUE(extractFileReference(ref, 0, file, frame));
    EXPECT_EQ(toUtf16(file.string()), u"C:\\img\\\u00e9.tif");
    EXPECT_EQ(frame, 2);
    // The append must read the UTF-16 text and find its image among white space and a declaration;
    // the new component then follows the old one at index 1.
    addFileReference(path(u"/second.tif"), 1, ref);
    EXPECT_EQ(numComponentsInReference(ref), 2);
    ASSERT_TRUE(extractFileReference(ref, 1, file, frame));
    EXPECT_EQ(toUtf16(file.string()), u"/second.tif");
}

}  // namespace

TEST(FileReferenceTest, SessionFormsReadTheSameComponents)
{
    ImgoTest::ScopedSession session;
    // The calls below go through the session pointer, so the test has to stop here if no session
    // was created.
    ASSERT_NE(session.get(), nullptr);
    FileSpecifier ref;
    addFileReference(path(u"/maps/a.tif"), 0, ref);
    addFileReference(path(u"/maps/b.tif"), 3, ref);
    // The reference is built by the free function and read by the session's member functions, so
    // both have to agree on the written form.
    EXPECT_EQ(session->numComponentsInReference(ref), 2);
    FileSpecifier file;
    int frame = -1;
    ASSERT_TRUE(session->extractFileReference(ref, 1, file, frame));
    EXPECT_EQ(toUtf16(file.string()), u"/maps/b.tif");
    EXPECT_EQ(frame, 3);
    // A plain path is one component for the exported form, none for the session's.
    EXPECT_EQ(numComponentsInReference(path(u"/maps/a.tif")), 1);
    EXPECT_EQ(session->numComponentsInReference(path(u"/maps/a.tif")), 0);
}
