// UTF-8 / UTF-16 conversion, including malformed input, and the lossless
// conversion of file names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
    // A cut sequence costs its own bytes only, not the text after it.
    EXPECT_EQ(utf8ToUtf16("\xe2" "A"), u"\ufffd" "A");
    EXPECT_EQ(utf8ToUtf16("\xf0\x9f\x98" "A"), u"\ufffd\ufffd\ufffd" "A");
}

namespace {

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

}  // namespace

// Every byte string names one UTF-16 text and comes back from it byte for byte;
// the bytes UTF-8 cannot read are U+DC00 + byte, each on its own.
TEST(FileNameTest, BytesTable)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string name;
    } cases[] = {
        {"empty", "", u""},
        {"ASCII", "dir/a b.png", u"dir/a b.png"},
        {"two-byte", "h\xc3\xa9", u"h\u00e9"},
        {"three-byte", "\xe4\xb8\xad\xef\xbf\xbd", u"\u4e2d\ufffd"},
        {"four-byte", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", u"\U0001F600\U0010FFFF"},
        {"lone continuation", "a\x80z", units({u'a', 0xDC80, u'z'})},
        {"continuations", "\xbf\x80", units({0xDCBF, 0xDC80})},
        {"overlong two", "\xc0\xaf", units({0xDCC0, 0xDCAF})},
        {"overlong three", "\xe0\x80\xaf", units({0xDCE0, 0xDC80, 0xDCAF})},
        {"overlong four", "\xf0\x8f\xbf\xbf", units({0xDCF0, 0xDC8F, 0xDCBF, 0xDCBF})},
        {"encoded high surrogate", "\xed\xa0\x80", units({0xDCED, 0xDCA0, 0xDC80})},
        {"encoded low surrogate", "\xed\xbf\xbf", units({0xDCED, 0xDCBF, 0xDCBF})},
        {"past U+10FFFF", "\xf4\x90\x80\x80", units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"five-byte lead", "\xf8\x88", units({0xDCF8, 0xDC88})},
        {"cut at the end", "a\xc3", units({u'a', 0xDCC3})},
        {"cut four-byte", "\xf0\x9f\x98", units({0xDCF0, 0xDC9F, 0xDC98})},
        {"cut before ASCII", "\xe2\x82" "A", units({0xDCE2, 0xDC82, u'A'})},
        {"bad continuation", "\xc3(", units({0xDCC3, u'('})},
        {"byte-order bytes", "\xff\xfe", units({0xDCFF, 0xDCFE})},
        {"Latin-1", "caf\xe9.png", units({u'c', u'a', u'f', 0xDCE9, u'.', u'p', u'n', u'g'})},
        {"valid then escaped", "\xc3\xa9\xe9", units({0x00E9, 0xDCE9})},
        {"escaped after a pair", "\xf0\x9f\x98\x80\x80", units({0xD83D, 0xDE00, 0xDC80})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameToUtf16(c.bytes), c.name) << c.what;
        EXPECT_EQ(utf16ToFileName(c.name), c.bytes) << c.what;
    }
}

TEST(FileNameTest, EveryByteAndBytePairRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(utf16ToFileName(fileNameToUtf16(one)), one) << b;
        EXPECT_EQ(fileNameToUtf16(one).size(), 1u) << b;
    }
    int failures = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string two{char(a), char(b)};
            if (utf16ToFileName(fileNameToUtf16(two)) != two && ++failures <= 5)
                ADD_FAILURE() << "bytes " << a << " " << b;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Longer strings from bytes that make many sequences, valid and not (a fixed
// pseudo-random walk: lead bytes, continuations, ASCII and the ED/F4 edges).
TEST(FileNameTest, MixedByteStringsRoundTrip)
{
    const unsigned char alphabet[] = {0x41, 0x2F, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    std::uint32_t state = 12345;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const int length = 1 + round % 9;
        for (int i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes.push_back(char(alphabet[(state >> 16) % sizeof alphabet]));
        }
        const std::u16string name = fileNameToUtf16(bytes);
        ASSERT_EQ(utf16ToFileName(name), bytes) << round;
        // Where nothing was escaped the bytes were UTF-8, and the name is their plain text.
        bool escaped = false;
        for (char16_t u : name)
            escaped = escaped || (u >= 0xDC80 && u <= 0xDCFF);
        if (!escaped) {
            ASSERT_EQ(name, utf8ToUtf16(bytes)) << round;
        }
    }
}

TEST(FileNameTest, ValidUtf16RoundTripsAsPlainUtf8)
{
    const std::u16string names[] = {
        u"",
        u"/maps/\u00e9t\u00e9 \u4e2d\u6587.tif",
        u"\U0001F600\U00010000\U0010FFFF",
        units({0x0001, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF}),
        units({0xDBFF, 0xDFFF, 0xD800, 0xDC00}),  // two pairs at the surrogate edges
        units({0xD83D, 0xDC80}),                  // a pair whose low half is in the escape range
    };
    for (const std::u16string& name : names) {
        const std::string bytes = utf16ToFileName(name);
        EXPECT_EQ(bytes, utf16ToUtf8(name));
        EXPECT_EQ(fileNameToUtf16(bytes), name);
    }
}

// Unpaired surrogates outside the escapes never come from the system; they keep a
// name of their own (their three-byte form) instead of all becoming U+FFFD.
TEST(FileNameTest, OtherUnpairedSurrogatesKeepTheirOwnBytes)
{
    EXPECT_EQ(utf16ToFileName(units({u'a', 0xD800})), "a\xed\xa0\x80");
    EXPECT_EQ(utf16ToFileName(units({0xDC7F})), "\xed\xb1\xbf");
    EXPECT_EQ(utf16ToFileName(units({0xDD00, u'b'})), "\xed\xb4\x80" "b");
    EXPECT_NE(utf16ToFileName(units({0xD800})), utf16ToFileName(units({0xD801})));
}

TEST(FileNameTest, BuffersOfEveryTypeGiveTheirBytes)
{
    const std::string bytes = "/tmp/\xff\xfe-caf\xe9.png";
    for (StringBuffer::CharacterType type : {StringBuffer::Ascii, StringBuffer::Utf8, StringBuffer::MultiByte})
        EXPECT_EQ(toFileName(makeStringBuffer(std::string_view(bytes), type)), bytes) << type;
    EXPECT_EQ(toFileName(makeStringBuffer(fileNameToUtf16(bytes))), bytes);
    StringBuffer twoByte = makeStringBuffer(fileNameToUtf16(bytes));
    twoByte.set(twoByte.numDataBytes(), twoByte.data(), StringBuffer::TwoByte);
    EXPECT_EQ(toFileName(twoByte), bytes);
    EXPECT_EQ(toFileName(StringBuffer()), "");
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
