// StringBuffer conversions through the session's runtime layer: labelling rules,
// buffer sizes and the multibyte byte count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/runtime_interface.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using namespace Imgo;

namespace {

StringBuffer wide(const char16_t* s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s);
    return StringBuffer(StringBuffer::bytesInString(b, StringBuffer::Utf16), b, StringBuffer::Utf16);
}

// The extra byte is the terminator, so "abc" makes a buffer of 4 bytes.
StringBuffer narrow(const char* s, StringBuffer::CharacterType type)
{
    return StringBuffer(int(std::strlen(s)) + 1, reinterpret_cast<const unsigned char*>(s), type);
}

// Copies exactly the counted bytes, terminator included, so that a comparison covers both length
// and content.
std::vector<unsigned char> bytesOf(const StringBuffer& s)
{
    return std::vector<unsigned char>(s.data(), s.data() + s.numDataBytes());
}

class StringConversionTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so every test body here runs with its own
    // session, which conversions need.
    ImgoTest::ScopedSession session;
};

}  // namespace

TEST_F(StringConversionTest, Utf16ToNarrowTypesIsLabelledByTheRules)
{
    // The two letters outside ASCII take two bytes each in UTF-8, so a wrong encoding would change
    // the size as well as the bytes.
    const StringBuffer source = wide(u"Gr\u00fc\u00dfe");
    struct Case {
        StringBuffer::CharacterType wanted;
        StringBuffer::CharacterType expected;
    } cases[] = {
        {StringBuffer::Ascii, StringBuffer::MultiByte},  // type 0 asked: type 4 given
        {StringBuffer::MultiByte, StringBuffer::MultiByte},
        {StringBuffer::Utf8, StringBuffer::Utf8},
    };
    for (const Case& c : cases) {
        StringBuffer target;
        StringBuffer::convertString(source, target, c.wanted);
        EXPECT_EQ(target.type(), c.expected) << c.wanted;
        // The literal is split before the e because a hex escape would otherwise take it as
        // another digit. The text is 7 bytes, so the target holds 8 with its terminator, and the
        // bytes are the same for all three requests.
        const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e";
        ASSERT_EQ(target.numDataBytes(), int(utf8.size()) + 1);
        EXPECT_EQ(std::memcmp(target.data(), utf8.c_str(), utf8.size() + 1), 0);
    }
}

TEST_F(StringConversionTest, CopiesUnchangedWhereNoConversionApplies)
{
    // Three units of two bytes, the last one being the terminator.
    const unsigned char twoByte[] = {'a', 0, 'b', 0, 0, 0};
    struct Case {
        StringBuffer source;
        StringBuffer::CharacterType wanted;
    } cases[] = {
        {StringBuffer(6, twoByte, StringBuffer::TwoByte), StringBuffer::Ascii},
        {StringBuffer(6, twoByte, StringBuffer::TwoByte), StringBuffer::Utf8},
        {StringBuffer(6, twoByte, StringBuffer::TwoByte), StringBuffer::MultiByte},
        {StringBuffer(6, twoByte, StringBuffer::TwoByte), StringBuffer::Utf16},
        {wide(u"xy"), StringBuffer::Utf16},
        {narrow("abc", StringBuffer::Ascii), StringBuffer::Ascii},
        {narrow("abc", StringBuffer::Utf8), StringBuffer::MultiByte},
        {narrow("abc", StringBuffer::MultiByte), StringBuffer::Utf8},
        {StringBuffer(4, StringBuffer::Utf8), StringBuffer::Utf16},  // all zero: an empty copy
        {StringBuffer(0, nullptr, StringBuffer::Ascii), StringBuffer::Utf16},
    };
    for (const Case& c : cases) {
        StringBuffer target;
        StringBuffer::convertString(c.source, target, c.wanted);
        // The target takes the type of the source, not the one asked for: Utf8 text requested as
        // MultiByte stays labelled Utf8. Callers have to read type() after a conversion.
        EXPECT_EQ(target.type(), c.source.type());
        EXPECT_EQ(bytesOf(target), bytesOf(c.source));
    }
}

TEST_F(StringConversionTest, AskingForTypeThreeLeavesTheTarget)
{
    // The target starts with text of its own, so a call that cleared or relabelled it would be
    // noticed.
    StringBuffer target = narrow("keep", StringBuffer::Utf8);
    StringBuffer::convertString(wide(u"new"), target, StringBuffer::TwoByte);
    EXPECT_EQ(ImgoTest::text(target), "keep");
    EXPECT_EQ(target.type(), StringBuffer::Utf8);
}

TEST_F(StringConversionTest, NarrowToUtf16IsSizedByCharactersAndEndsInZeros)
{
    struct Case {
        const char* text;
        StringBuffer::CharacterType type;
        std::u16string expected;
        // Counts UTF-16 units plus a terminator, two bytes each: "abc" gives (3 + 1) * 2 = 8, and
        // the five UTF-8 bytes of the third row are two characters, so (2 + 1) * 2 = 6.
        int bytes;
    } cases[] = {
        {"abc", StringBuffer::Ascii, u"abc", 8},
        {"abc", StringBuffer::MultiByte, u"abc", 8},
        {"\xc3\xa9\xe2\x82\xac", StringBuffer::Utf8, u"\u00e9\u20ac", 6},
        // A character outside the BMP needs two units: the buffer grows to fit it.
        {"a\xf0\x9d\x84\x9e", StringBuffer::Utf8, u"a\U0001D11E", 8},
    };
    for (const Case& c : cases) {
        StringBuffer target;
        StringBuffer::convertString(narrow(c.text, c.type), target, StringBuffer::Utf16);
        EXPECT_EQ(target.type(), StringBuffer::Utf16);
        ASSERT_EQ(target.numDataBytes(), c.bytes) << c.text;
        // The length comes from the expected text, so this read does not depend on the terminator,
        // which the last two checks cover.
        std::u16string got(reinterpret_cast<const char16_t*>(target.data()), c.expected.size());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(target.data()[c.bytes - 1], 0);
        EXPECT_EQ(target.data()[c.bytes - 2], 0);
    }
}

// Codecs convert paths through here before a byte open: bytes that are not UTF-8
// survive the way to UTF-16 and back (as U+DC80-U+DCFF), whatever the narrow type.
TEST_F(StringConversionTest, BytesThatAreNotUtf8SurviveTheWayThroughUtf16)
{
    // In order: stray bytes inside a path, lone continuation bytes, an encoded surrogate followed
    // by a cut-off lead byte, and one valid UTF-8 name as a control.
    const char* const names[] = {"/tmp/\xff\xfe-caf\xe9.png", "\x80\x80", "a\xed\xa0\x80\xc3", "caf\xc3\xa9"};
    for (const char* name : names) {
        for (StringBuffer::CharacterType type : {StringBuffer::Utf8, StringBuffer::MultiByte, StringBuffer::Ascii}) {
            StringBuffer wideName;
            StringBuffer::convertString(narrow(name, type), wideName, StringBuffer::Utf16);
            ASSERT_EQ(wideName.type(), StringBuffer::Utf16);
            // The buffer conversion must agree with fileNameToUtf16, or one file name would have
            // two different wide forms depending on the route taken.
            EXPECT_EQ(toUtf16(wideName), fileNameToUtf16(name)) << name;
            for (StringBuffer::CharacterType back : {StringBuffer::Utf8, StringBuffer::MultiByte}) {
                StringBuffer bytes;
                StringBuffer::convertString(wideName, bytes, back);
                // Nothing may be dropped or replaced: "\x80\x80" becomes two units and returns as
                // 2 bytes plus the terminator. A replacement character would take three bytes in
                // UTF-8 and change the size.
                ASSERT_EQ(bytes.numDataBytes(), int(std::strlen(name)) + 1) << name;
                EXPECT_EQ(std::memcmp(bytes.data(), name, std::strlen(name) + 1), 0) << name << " " << type;
            }
        }
    }
}

TEST_F(StringConversionTest, ConvertingABufferIntoItself)
{
    StringBuffer s = wide(u"self");
    // Source and target are one object, so the source has to be read in full before the target's
    // block is replaced.
    StringBuffer::convertString(s, s, StringBuffer::Utf8);
    EXPECT_EQ(s.type(), StringBuffer::Utf8);
    EXPECT_EQ(ImgoTest::text(s), "self");
}

TEST_F(StringConversionTest, MultiByteCountAndWideCopy)
{
    const unsigned char text[] = "\xc3\xa9t\xc3\xa9";
    // Bytes are counted, not characters: 2 + 1 + 2 for the three letters and 1 for the terminator.
    EXPECT_EQ(StringBuffer::bytesInString(text, StringBuffer::MultiByte), 6);
    EXPECT_EQ(StringBuffer::bytesInString(reinterpret_cast<const unsigned char*>(""), StringBuffer::MultiByte), 1);

    RunTimeInterface* rt = session->runTime();
    StringBuffer out;
    const StringBuffer w = wide(u"\u00e9");
    // Text that is already UTF-16 is copied byte for byte, while the narrow text in the next call
    // is converted and replaces what out held.
    rt->toWideString(w, out);
    EXPECT_EQ(bytesOf(out), bytesOf(w));
    rt->toWideString(narrow("\xc3\xa9", StringBuffer::Utf8), out);
    EXPECT_EQ(out.type(), StringBuffer::Utf16);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(out.data())[0], u'\u00e9');
}

TEST_F(StringConversionTest, LoggingOnlyForExactlyOne)
{
    RunTimeInterface* rt = session->runTime();
    const char* saved = std::getenv("IMGOLOGGING");
    // Copied at once, because the pointer from getenv may no longer be valid after the environment
    // changes.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* value;  // null: unset
        bool enabled;
    } cases[] = {{nullptr, false}, {"11", false}, {" 1", false}, {"0", false}, {"", false}, {"1", true}};
    // The same runtime object is asked after every change, so the answer has to follow the
    // environment and not a value remembered from the first call.
    for (const Case& c : cases) {
        // Unset and empty are separate cases, so null has to go through unsetenv.
        if (c.value)
            setenv("IMGOLOGGING", c.value, 1);
        else
            unsetenv("IMGOLOGGING");
        EXPECT_EQ(rt->isLoggingEnabled(), c.enabled) << (c.value ? c.value : "(unset)");
    }
    // The environment is shared by the whole process, so the earlier state is put back, including
    // the case where the variable was not set.
    if (saved)
        setenv("IMGOLOGGING", keep.c_str(), 1);
    else
        unsetenv("IMGOLOGGING");
}
