// Numbered-insert messages, file paths put back together, and the text comparisons the
// side-file readers use.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/format_string.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"

using Imgo::StringBuffer;

namespace {

// Feeds tables of inputs to three groups of text routines: messages whose numbered inserts are
// filled one at a time, path parts joined into a caller's fixed buffer, and comparisons of C
// strings and string buffers. A FormatString is changed in place, so setText comes first, then the
// inserts, then getText. The helpers build string buffers of a chosen kind and turn a finished
// message into plain text for comparison. Refused calls are checked for their side effects as well
// as for their answer.
StringBuffer utf16(std::u16string_view text)
{
    return Imgo::makeStringBuffer(text);
}

// The length comes from the view, so nulls inside the text are kept and no terminator is added. A
// std::string of "abc\0zz" with length 6 passes all six bytes.
StringBuffer bytes(std::string_view text, StringBuffer::CharacterType type)
{
    return StringBuffer(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), type);
}

std::string textOf(const FormatString& f)
{
    StringBuffer out;
    return f.getText(out) ? ImgoTest::text(out) : "<none>";
}

}  // namespace

TEST(FormatStringTest, JoinsTwoTextsWithOneSpace)
{
    FormatString f;
    ASSERT_TRUE(f.setText(utf16(u"%1!s! %2!s!")));
    // An ASCII value goes into a UTF-16 template. The finished message stays UTF-16, which the
    // type check below confirms.
    EXPECT_TRUE(f.insertString(1, Imgo::makeStringBuffer("NAD83", StringBuffer::Ascii)));
    EXPECT_TRUE(f.insertString(2, utf16(u"Geographic")));
    StringBuffer out;
    ASSERT_TRUE(f.getText(out));
    EXPECT_EQ(out.type(), StringBuffer::Utf16);
    // 16 characters and a terminator make 17 units of two bytes, 34 in all, so the terminator is
    // at bytes 32 and 33.
    ASSERT_EQ(out.numDataBytes(), 2 * 17);  // "NAD83 Geographic" and the terminator
    EXPECT_EQ(out.data()[32], 0);
    EXPECT_EQ(out.data()[33], 0);
    EXPECT_EQ(ImgoTest::text(out), "NAD83 Geographic");
}

TEST(FormatStringTest, MissingInsertsAndMissingTextAnswerFalse)
{
    FormatString none;
    // Filled beforehand to show that a refused getText leaves the caller's buffer as it was.
    StringBuffer out = utf16(u"kept");
    EXPECT_FALSE(none.getText(out));
    EXPECT_EQ(ImgoTest::text(out), "kept");
    EXPECT_FALSE(none.insertNumber(1, 5));
    EXPECT_FALSE(none.setText(utf16(u"")));
    EXPECT_FALSE(none.setText(StringBuffer()));

    FormatString f;
    f.setText(utf16(u"%1!s! %2!s!"));
    // Inserts are found by their own number, counted from 1. The template has no 3, and 0 and -1
    // match nothing, so all three calls must leave the text unchanged.
    EXPECT_FALSE(f.insertString(3, utf16(u"x")));
    EXPECT_FALSE(f.insertNumber(0, 1));
    EXPECT_FALSE(f.insertNumber(-1, 1));
    EXPECT_EQ(textOf(f), "%1!s! %2!s!");
    // Each insert is replaced once: the second call finds nothing.
    EXPECT_TRUE(f.insertString(1, utf16(u"a")));
    EXPECT_FALSE(f.insertString(1, utf16(u"b")));
    EXPECT_EQ(textOf(f), "a %2!s!");
}

TEST(FormatStringTest, InsertFormats)
{
    struct Case {
        std::u16string templateText;
        int insert;
        std::optional<unsigned> number;  // else the text "abc"
        std::optional<std::string> expected;  // nullopt: refused, template unchanged
    };
    // The number is passed as unsigned and the conversion letter decides its sign: -42 arrives as
    // 4294967254 and prints as "-0042" under 05d, while 4294967295 prints as -1 under d and in
    // full under lu. A bare "%1" takes either kind of value. One call fills a single place, so
    // "%1!+d! %1" keeps its second insert.
    const std::vector<Case> cases = {
        {u"zone %1!u! N", 1, 33u, "zone 33 N"},
        {u"%1!5u!|", 1, 42u, "   42|"},
        {u"%1!-5u!|", 1, 42u, "42   |"},
        {u"%1!05d!", 1, static_cast<unsigned>(-42), "-0042"},
        {u"%1!+d! %1", 1, 7u, "+7 %1"},
        {u"%1!.3u!", 1, 7u, "007"},
        {u"%1!x!", 1, 48879u, "beef"},
        {u"%1!#X!", 1, 255u, "0XFF"},
        {u"%1!o!", 1, 8u, "10"},
        {u"%1!lu!", 1, 4294967295u, "4294967295"},
        {u"%1!d!", 1, 4294967295u, "-1"},
        {u"%1", 1, 12u, "12"},
        {u"%10 %1", 1, 3u, "%10 3"},  // "%1" is not the start of "%10"
        {u"%12", 12, 3u, "3"},
        {u"%1!s!", 1, 5u, std::nullopt},       // a number into a text insert
        {u"%1!u!", 1, std::nullopt, std::nullopt},  // a text into a number insert
        {u"%1!999u!", 1, 5u, std::nullopt},    // width past the field limit
        {u"%1!s", 1, std::nullopt, std::nullopt},   // no closing '!'
        {u"%1!uu!", 1, 5u, std::nullopt},
        {u"[%1]", 1, std::nullopt, "[abc]"},
        {u"[%1!s!]", 1, std::nullopt, "[abc]"},
        {u"[%1!5s!]", 1, std::nullopt, "[  abc]"},
        {u"[%1!-5S!]", 1, std::nullopt, "[abc  ]"},
        {u"[%1!.2s!]", 1, std::nullopt, "[ab]"},
        {u"[%1!ls!]", 1, std::nullopt, "[abc]"},
    };
    for (const Case& c : cases) {
        FormatString f;
        ASSERT_TRUE(f.setText(utf16(c.templateText)));
        const bool answer = c.number ? f.insertNumber(c.insert, *c.number) : f.insertString(c.insert, utf16(u"abc"));
        // The expected text of a refused row, since a refusal must leave the template as it was
        // set.
        const std::string original = ImgoTest::text(utf16(c.templateText));
        EXPECT_EQ(answer, c.expected.has_value()) << original;
        EXPECT_EQ(textOf(f), c.expected.value_or(original)) << original;
    }

    // An insert of more than 128 characters is refused.
    FormatString f;
    // 130 dashes and the s make 131 characters between the marks, so the length limit is passed.
    f.setText(utf16(u"%1!" + std::u16string(130, u'-') + u"s!"));
    EXPECT_FALSE(f.insertString(1, utf16(u"x")));
}

TEST(FormatStringTest, ValuesOfOtherEncodingsAreInsertedAsUnicode)
{
    FormatString f;
    // C2 B0 is the UTF-8 form of U+00B0. Template and value are both converted, so each two-byte
    // sequence ends up as one UTF-16 unit in the result.
    ASSERT_TRUE(f.setText(Imgo::makeStringBuffer("%1!s!\xC2\xB0", StringBuffer::Utf8)));
    EXPECT_TRUE(f.insertString(1, Imgo::makeStringBuffer("\xC3\xA9t\xC3\xA9", StringBuffer::Utf8)));
    StringBuffer out;
    ASSERT_TRUE(f.getText(out));
    EXPECT_EQ(Imgo::toUtf16(out), u"\u00e9t\u00e9\u00b0");
}

TEST(MakeFilePathTest, JoinsTheParts)
{
    struct Case {
        const char16_t* drive;
        const char16_t* directory;
        const char16_t* name;
        const char16_t* extension;
        std::u16string expected;
    };
    // A relative directory without a drive gets "./" in front, unless it already starts with "./"
    // or "../". Exactly one slash separates directory and name, and one dot separates name and
    // extension, whichever side brought it. A null part and an empty part count as the same.
    const std::vector<Case> cases = {
        {u"D:", u"/data/", u"a", u"tfw", u"D:/data/a.tfw"},
        {nullptr, u"data/", u"a", u"tfw", u"./data/a.tfw"},
        {u"", u"data/", u"a", u"tfw", u"./data/a.tfw"},
        {u"D:", u"data/", u"a", u"tfw", u"D:/data/a.tfw"},
        {nullptr, u"/data", u"a", u".tfw", u"/data/a.tfw"},
        {nullptr, u"./x", u"a", u"b", u"./x/a.b"},
        {nullptr, u"../x/", u"a", nullptr, u"../x/a"},
        {nullptr, nullptr, u"a", u"tfw", u"a.tfw"},
        {nullptr, nullptr, u"a.", u"tfw", u"a.tfw"},
        {u"D:", nullptr, u"a", u"", u"D:/a"},
        {nullptr, u"dir", u"/a", nullptr, u"./dir/a"},
        {nullptr, nullptr, nullptr, u"wld", u".wld"},
        {nullptr, nullptr, nullptr, nullptr, u""},
    };
    for (const Case& c : cases) {
        // Starts with other text, so the row with four null parts passes only if an empty result
        // is really written.
        char16_t out[64] = u"junk";
        EXPECT_EQ(makeFilePath(64, out, c.drive, c.directory, c.name, c.extension), 0);
        EXPECT_EQ(std::u16string(out), c.expected) << Imgo::toUtf8(utf16(c.expected));
    }
}

TEST(MakeFilePathTest, ResultMustFitWithItsTerminator)
{
    std::vector<char16_t> out(260, u'x');
    // 196 characters, a dot and three letters give 200.
    const std::u16string name196(196, u'n');
    EXPECT_EQ(makeFilePath(260, out.data(), nullptr, nullptr, name196.c_str(), u"tfw"), 0);
    EXPECT_EQ(std::u16string(out.data()).size(), 200u);

    const std::u16string name255(255, u'n');  // 259 characters: the largest that fits
    EXPECT_EQ(makeFilePath(260, out.data(), nullptr, nullptr, name255.c_str(), u"tfw"), 0);
    EXPECT_EQ(std::u16string(out.data()).size(), 259u);

    // 256 + 4 = 260 characters fill the whole buffer and leave no room for the terminator, so the
    // call fails.
    const std::u16string name256(256, u'n');
    // Refilled because the buffer still holds the last result, and the check of out[1] needs a
    // known value there.
    std::fill(out.begin(), out.end(), u'x');
    EXPECT_EQ(makeFilePath(260, out.data(), nullptr, nullptr, name256.c_str(), u"tfw"), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], u'x');  // nothing written past the empty result

    // Room for the terminator alone: "a" cannot fit, but the empty result can still be stored.
    char16_t one[1] = {u'x'};
    EXPECT_EQ(makeFilePath(1, one, nullptr, nullptr, u"a", nullptr), -1);
    EXPECT_EQ(one[0], 0);
    // With a capacity of 0 nothing may be written, not even a terminator, so a null buffer is
    // accepted.
    EXPECT_EQ(makeFilePath(0, nullptr, nullptr, nullptr, u"a", nullptr), -1);
}

TEST(TextRoutinesTest, CompareNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expected;
    };
    // The answers are only 0 for equal and -1 for different: "abc" against "ab" gives -1 in either
    // order, so the result cannot be used for sorting. At most n characters count, which lets
    // "Res" match the start of "RES FILE". A count of 0 or less compares nothing and answers 0.
    const std::vector<Case> cases = {
        {"TFW", "tfw", 3, 0},  {"ABC", "abd", 2, 0},    {"ABC", "abd", 3, -1}, {"ab", "abc", 3, -1},
        {"abc", "ab", 3, -1},  {"x", "y", 0, 0},        {"x", "y", -4, 0},     {"Res", "RES FILE", 3, 0},
        {"\xC9", "\xE9", 1, -1},  // only ASCII letters fold
        {nullptr, "a", 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareNoCase(c.a, c.b, c.n), c.expected) << (c.a ? c.a : "null") << " / " << c.b << " " << c.n;
}

TEST(TextRoutinesTest, StringBuffersMatchWithinOneKind)
{
    using T = StringBuffer;
    // The length is given because the literal contains nulls. These are the little-endian UTF-16
    // bytes of "abc", without a terminator.
    const std::string abc16("a\0b\0c\0", 6);
    struct Case {
        StringBuffer a;
        StringBuffer b;
        bool expected;
    };
    // The one-byte kinds match each other byte for byte up to the first null, with case respected.
    // UTF-16 and TwoByte match only their own kind, even for identical bytes. The last two rows
    // show that a default buffer equals an empty UTF-16 text but not an empty ASCII one.
    const std::vector<Case> cases = {
        {bytes("abc", T::Ascii), bytes("abc", T::Utf8), true},
        {bytes("abc", T::MultiByte), bytes(std::string("abc\0", 4), T::Ascii), true},
        {bytes(std::string("abc\0zz", 6), T::Ascii), bytes("abc", T::Ascii), true},
        {bytes("abc", T::Ascii), bytes("abd", T::MultiByte), false},
        {bytes("abc", T::Ascii), bytes("ABC", T::Ascii), false},
        {bytes("ab", T::Ascii), bytes("abc", T::Ascii), false},
        {utf16(u"abc"), bytes(abc16, T::Utf16), true},  // with and without terminator
        {utf16(u"abc"), utf16(u"abd"), false},
        {bytes(abc16, T::TwoByte), bytes(abc16, T::TwoByte), true},
        {bytes(abc16, T::TwoByte), bytes(abc16, T::Utf16), false},
        {utf16(u"abc"), bytes("abc", T::Ascii), false},
        {StringBuffer(), utf16(u""), true},
        {bytes("", T::Ascii), StringBuffer(), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(stringBuffersMatch(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
        // Both orders are tried, since the answer must not depend on which side comes first.
        EXPECT_EQ(stringBuffersMatch(cases[i].b, cases[i].a), cases[i].expected) << "case " << i;
    }
}

TEST(TextRoutinesTest, SameTextWhateverTheKinds)
{
    using T = StringBuffer;
    const std::string abc16("a\0b\0c\0", 6);
    struct Case {
        StringBuffer a;
        StringBuffer b;
        bool expected;
    };
    // Here the characters count and not the kind: ASCII "abc" equals UTF-16 "abc", a pair that
    // stringBuffersMatch refuses. Case still matters, and text still ends at the first null.
    const std::vector<Case> cases = {
        {bytes("abc", T::Ascii), utf16(u"abc"), true},
        {bytes("abc", T::MultiByte), bytes(abc16, T::TwoByte), true},
        {bytes(abc16, T::TwoByte), bytes(abc16, T::Utf16), true},
        {bytes("\xC3\xA9t\xC3\xA9", T::Utf8), utf16(u"\u00E9t\u00E9"), true},
        {bytes(std::string("abc\0zz", 6), T::Ascii), utf16(u"abc"), true},
        {bytes("abc", T::Ascii), bytes("abc", T::Utf8), true},
        {bytes("abc", T::Ascii), utf16(u"abd"), false},
        {bytes("ab", T::Utf8), utf16(u"abc"), false},
        {bytes("abc", T::Ascii), utf16(u"ABC"), false},
        {bytes("\xE9", T::MultiByte), utf16(u"\u00E9"), false},  // not UTF-8: no text to match
        {bytes("", T::Ascii), utf16(u""), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sameText(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
        EXPECT_EQ(sameText(cases[i].b, cases[i].a), cases[i].expected) << "case " << i;
    }
}
