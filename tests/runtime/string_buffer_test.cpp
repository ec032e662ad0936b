// Strings, file specifiers and the path splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/string_buffer.h"
#include "support/imgo_test_support.h"

using namespace Imgo;

namespace {

// Strings are passed around as raw bytes, so literals of both widths are only reinterpreted, not
// converted.
const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
const unsigned char* bytes(const char16_t* s) { return reinterpret_cast<const unsigned char*>(s); }

StringBuffer wide(const char16_t* s)
{
    // The length includes the two-byte terminator: u"C:/a.tif" has 8 units, so the buffer holds 18
    // bytes.
    return StringBuffer(StringBuffer::bytesInString(bytes(s), StringBuffer::Utf16), bytes(s), StringBuffer::Utf16);
}

}  // namespace

TEST(StringBufferTest, BytesInStringCountsTheTerminator)
{
    struct Case {
        const unsigned char* text;
        // Kept as an int so that the table can hold values outside the enumeration, such as 7 and
        // -1. They are cast at the call and must give 0.
        int type;
        // A size in bytes, not characters: u"ab" is two units plus a zero unit, so 6. Null text
        // gives 2 even for Ascii, where an empty string gives 1.
        int expected;
    } cases[] = {
        {nullptr, StringBuffer::Utf16, 2},
        {nullptr, StringBuffer::Ascii, 2},
        {bytes(""), StringBuffer::Ascii, 1},
        {bytes("abc"), StringBuffer::Ascii, 4},
        {bytes("abc"), StringBuffer::Utf8, 4},
        {bytes(u""), StringBuffer::Utf16, 2},
        {bytes(u"ab"), StringBuffer::Utf16, 6},
        {bytes(u"\u0100x"), StringBuffer::TwoByte, 6},  // zero low byte in the first unit
        {bytes("abc"), 7, 0},
        {bytes("abc"), -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringBuffer::bytesInString(c.text, StringBuffer::CharacterType(c.type)), c.expected)
            << "type " << c.type;
}

TEST(StringBufferTest, MultiByteCountAndConversionNeedASession)
{
    // Caught by hand because the concrete type and the message are both checked. The handler owns
    // the exception and deletes it.
    try {
        StringBuffer::bytesInString(bytes("abc"), StringBuffer::MultiByte);
        FAIL() << "no exception";
    } catch (IMGOException* e) {
        auto* settings = dynamic_cast<IMGOSettingsException*>(e);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getExceptionType(), IMGOSettingsException::NotInitialized);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->getMessage()->data())),
                  "Session probably not initialized correctly if at all.");
        delete e;
    }
    StringBuffer target;
    const ImgoTest::Caught c =
        ImgoTest::catchImgo([&] { StringBuffer::convertString(AsciiStringBuffer("x"), target, StringBuffer::Utf16); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ(c.code, IMGOSettingsException::NotInitialized);
}

TEST(StringBufferTest, EqualityNeedsBlocksTypesAndBytes)
{
    // A default buffer has no block, and without blocks two buffers never compare equal. Code that
    // tests for emptiness must not rely on comparing with a default buffer.
    EXPECT_FALSE(StringBuffer() == StringBuffer());
    EXPECT_TRUE(StringBuffer() != StringBuffer());

    // The count of 3 leaves out the terminator, so only the counted bytes are compared. Buffer c
    // differs from a in its type alone, and d in its last byte alone.
    const StringBuffer a(3, bytes("abc"), StringBuffer::Ascii);
    const StringBuffer b(3, bytes("abc"), StringBuffer::Ascii);
    const StringBuffer c(3, bytes("abc"), StringBuffer::Utf8);
    const StringBuffer d(3, bytes("abd"), StringBuffer::Ascii);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);

    // Counted-empty buffers hold a block, so they are equal.
    EXPECT_TRUE(StringBuffer(0, StringBuffer::Ascii) == StringBuffer(0, StringBuffer::Ascii));
    // A copy of a buffer without a block has no block either.
    EXPECT_EQ(StringBuffer(StringBuffer()).data(), nullptr);
}

TEST(StringBufferTest, CopiesAreDeepAndSelfAssignmentIsHarmless)
{
    StringBuffer a(4, bytes("xyz"), StringBuffer::Utf8);
    StringBuffer b(a);
    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(a == b);

    // Through the alias, assignment and set() both receive their own object as the source.
    // Releasing the old block before copying would lose the text.
    StringBuffer& self = a;
    a = self;
    a.set(self);
    EXPECT_EQ(a.numDataBytes(), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data()), "xyz");

    // Replaces size, type and bytes of b together. The check on a afterwards shows that the two
    // share no block.
    b.set(2, bytes("qq"), StringBuffer::Ascii);
    EXPECT_EQ(b.numDataBytes(), 2);
    EXPECT_EQ(b.type(), StringBuffer::Ascii);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data()), "xyz");
}

TEST(StringBufferTest, IsZero)
{
    EXPECT_TRUE(StringBuffer().isZero());
    // A buffer made from a size without data is filled with zeros.
    EXPECT_TRUE(StringBuffer(4, StringBuffer::Ascii).isZero());
    // The 1 is the fourth byte, so a count of 4 sees it and a count of 3 does not.
    const unsigned char zeros[] = {0, 0, 0, 1};
    EXPECT_FALSE(StringBuffer(4, zeros, StringBuffer::Ascii).isZero());
    EXPECT_TRUE(StringBuffer(3, zeros, StringBuffer::Ascii).isZero());

    const AsciiStringBuffer empty("");
    // Even an empty string stores its terminator, so the size is 1, not 0. A default
    // AsciiStringBuffer does the same, unlike a default StringBuffer.
    EXPECT_EQ(empty.numDataBytes(), 1);
    EXPECT_EQ(empty.type(), StringBuffer::Ascii);
    EXPECT_TRUE(empty.isZero());
    EXPECT_EQ(AsciiStringBuffer().numDataBytes(), 1);
}

TEST(StringBufferTest, AsciiBufferHoldsItsTerminator)
{
    AsciiStringBuffer s("hello");
    // Five letters and the terminator.
    EXPECT_EQ(s.numDataBytes(), 6);
    EXPECT_EQ(s.data()[5], 0);
    // Setting a shorter text shrinks the reported size to 3, so the old length does not linger.
    s.set("hi");
    EXPECT_EQ(s.numDataBytes(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.data()), "hi");
    EXPECT_EQ(StringBuffer::defaultCharacterType(), StringBuffer::Utf16);
}

TEST(FileSpecifierTest, Equality)
{
    // Unlike two default string buffers, two default specifiers are equal.
    EXPECT_TRUE(FileSpecifier() == FileSpecifier());
    EXPECT_EQ(FileSpecifier().type(), FileSpecifier::Unspecified);

    const StringBuffer text = wide(u"C:/a.tif");
    const FileSpecifier path(text, FileSpecifier::FilePath);
    const FileSpecifier reference(text, FileSpecifier::FileReference);
    // The text is the same, so the type alone makes the difference.
    EXPECT_FALSE(path == reference);
    EXPECT_TRUE(path != reference);
    EXPECT_TRUE(path == FileSpecifier(path));

    FileSpecifier other;
    other = path;
    EXPECT_TRUE(other == path);
    // Were the text shared after the assignment, this would change path too and the two would
    // still be equal.
    other.set(wide(u"C:/b.tif"), FileSpecifier::FilePath);
    EXPECT_FALSE(other == path);
    // Same text in another encoding differs.
    EXPECT_FALSE(FileSpecifier(AsciiStringBuffer("x"), FileSpecifier::FilePath) ==
                 FileSpecifier(StringBuffer(2, bytes("x"), StringBuffer::Utf8), FileSpecifier::FilePath));
}

namespace {

struct SplitResult {
    std::u16string drive, directory, name, extension;
};

SplitResult split(const std::u16string& path)
{
    // Each output array needs room for kSplitPathPartSize units, as the splitter is told no sizes.
    char16_t d[kSplitPathPartSize], dir[kSplitPathPartSize], n[kSplitPathPartSize], e[kSplitPathPartSize];
    splitFilePath(path.c_str(), d, dir, n, e);
    return {d, dir, n, e};
}

}  // namespace

TEST(SplitFilePathTest, Parts)
{
    struct Case {
        // Backslashes come out as slashes, the drive keeps its colon and the extension loses its
        // dot. The last dot divides: a.b.c gives a.b and c. In D:photo.tif no separator follows
        // the colon, so D: stays in the name.
        std::u16string path, drive, directory, name, extension;
    } cases[] = {
        {u"D:\\images\\photo.tif", u"D:", u"/images/", u"photo", u"tif"},
        {u"D:photo.tif", u"", u"", u"D:photo", u"tif"},
        {u".cfg", u"", u"", u"", u"cfg"},
        {u"\\\\server\\share\\a.b.c", u"", u"//server/share/", u"a.b", u"c"},
        {u"file", u"", u"", u"file", u""},
        {u"dir/file.", u"", u"dir/", u"file", u""},
        {u"a\\b\\c", u"", u"a/b/", u"c", u""},
        {u"", u"", u"", u"", u""},
        {u"/x/Photo.TIF", u"", u"/x/", u"Photo", u"TIF"},
    };
    for (const Case& c : cases) {
        const SplitResult r = split(c.path);
        EXPECT_EQ(r.drive, c.drive);
        EXPECT_EQ(r.directory, c.directory);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.extension, c.extension);
    }
}

TEST(SplitFilePathTest, NullOutputsAndLongPartsStayInTheirBuffers)
{
    // The 8 extra units hold a marker behind the real buffer, so a write past its end shows up.
    char16_t name[kSplitPathPartSize + 8];
    std::fill(std::begin(name), std::end(name), u'#');
    const std::u16string longName(1000, u'n');
    const std::u16string path = u"dir/" + longName + u".ext";
    // Null outputs are skipped. The long name is cut to kSplitPathPartSize - 1 units, which leaves
    // room for the terminator.
    splitFilePath(path.c_str(), nullptr, nullptr, name, nullptr);
    EXPECT_EQ(std::u16string(name).size(), size_t(kSplitPathPartSize - 1));
    // The first index checked is the one just past the buffer.
    for (int i = kSplitPathPartSize; i < kSplitPathPartSize + 8; ++i)
        EXPECT_EQ(name[i], u'#') << "written past the buffer at " << i;
}
