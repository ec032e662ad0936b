// UTF-8 / UTF-16 conversion, including malformed input.
#include <gtest/gtest.h>

#include "runtime/text_encoding.h"

using namespace Imgo;

TEST(TextEncodingTest, RoundTrips)
{
    const std::u16string samples[] = {u"", u"abc", u"D:/maps/\u00e9t\u00e9.tif", u"\u4e2d\u6587", u"\U0001F600x"};
    for (const auto& s : samples)
        EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(s)), s);
    EXPECT_EQ(utf16ToUtf8(u"\u00e9"), "\xc3\xa9");
    EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
}

TEST(TextEncodingTest, MalformedInputIsReplaced)
{
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
    EXPECT_EQ(utf8ToUtf16("\xff"), u"\ufffd");
    EXPECT_EQ(utf8ToUtf16("a\xc3"), u"a\ufffd");          // cut sequence
    EXPECT_EQ(utf8ToUtf16("\xc0\xaf"), u"\ufffd\ufffd");  // overlong form
    EXPECT_EQ(utf8ToUtf16("\xed\xa0\x80").front(), u'\ufffd');  // encoded surrogate
}

TEST(TextEncodingTest, Buffers)
{
    const StringBuffer wide = makeStringBuffer(u"ab");
    EXPECT_EQ(wide.numDataBytes(), 6);
    EXPECT_EQ(wide.type(), StringBuffer::Utf16);
    EXPECT_EQ(toUtf8(wide), "ab");
    const StringBuffer narrow = makeStringBuffer(std::string_view("h\xc3\xa9"));
    EXPECT_EQ(narrow.numDataBytes(), 4);
    EXPECT_EQ(toUtf16(narrow), u"h\u00e9");
    EXPECT_EQ(toUtf8(StringBuffer()), "");
}
