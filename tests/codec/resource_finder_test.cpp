// Resource texts: the table's text form and load-string rules, and
// ImgoResourceFinder's order (provider, then resource file) and buffer rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/resource_finder.h"
#include "codec/resource_table.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"

using namespace Imgo;
namespace fs = std::filesystem;

namespace {

TEST(ResourceTableTest, TextFormRules)
{
    const std::string text =
        "# comment\n"
        "\n"
        "   # indented comment\n"
        "101\tBitmap\n"
        "102   \t  two  words  \t \r\n"
        "103 back\\\\slash \\n line \\t tab \\s\n"
        "104 caf\xC3\xA9 \xF0\x9F\x98\x80\n"
        "105\n"
        "0 zero id\n"
        "-5 negative\n"
        "4294967296 too large\n"
        "12abc glued\n"
        "text without id\n"
        "106 bad \\q escape\n"
        "101 second 101\n"
        "4294967295 the largest id";
    // parse answers false once a line is rejected, yet the table keeps the good entries, so a
    // caller can use it despite the answer.
    ResourceTable table;
    std::vector<std::string> errors;
    EXPECT_FALSE(table.parse(text, &errors));
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_EQ(errors[0].rfind("line 9:", 0), 0u) << errors[0];
    EXPECT_NE(errors[6].find("101 appears more than once"), std::string::npos) << errors[6];
    EXPECT_EQ(errors[6].rfind("line 15:", 0), 0u) << errors[6];

    const std::vector<std::pair<unsigned, std::u16string>> expected = {
        {101, u"Bitmap"}, {102, u"two  words"}, {103, u"back\\slash \n line \t tab  "},
        {104, u"caf\u00e9 \U0001F600"}, {105, u""}, {4294967295u, u"the largest id"},
    };
    ASSERT_EQ(table.entries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.entries()[i].id, expected[i].first);
        EXPECT_EQ(table.entries()[i].text, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(table.find(106), nullptr);
    EXPECT_TRUE(ResourceTable().parse("1 a\n2 b\n"));
}

// The size counts the terminator while the returned number does not. With six characters stored,
// size 7 is an exact fit and returns 6, and size 6 returns 5. A result of size less one can
// therefore mean an exact fit or a cut, and the number alone does not tell which.
TEST(ResourceTableTest, LoadStringCopiesAtMostTheBufferLessOne)
{
    ResourceTable table;
    ASSERT_TRUE(table.parse("7 abcdef\n"));
    char16_t buffer[8];
    struct Case {
        int size;
        int copied;
        std::u16string text;
    };
    for (const Case& c : {Case{8, 6, u"abcdef"}, Case{7, 6, u"abcdef"}, Case{6, 5, u"abcde"}, Case{2, 1, u"a"},
                          Case{1, 0, u""}}) {
        // Refilled for each case so that characters left by the previous one cannot pass for a
        // result.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(table.loadString(7, buffer, c.size), c.copied) << c.size;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
    }
    buffer[0] = u'#';
    EXPECT_EQ(table.loadString(8, buffer, 8), 0);
    EXPECT_EQ(buffer[0], u'\0') << "an id without a string gives an empty buffer";
    buffer[0] = u'#';
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(table.loadString(7, buffer, 0), 0);
    EXPECT_EQ(buffer[0], u'#');
}

// Records what the finder passes in. getString is const, so the recording fields are mutable.
class ProviderDouble : public PropertyStringProviderInterface {
public:
    bool answer = true;
    mutable std::u16string seenPath;
    mutable unsigned seenId = 0;
    // Starts as Ascii so that a later Utf16 can only have come from a call.
    mutable StringBuffer::CharacterType seenType = StringBuffer::Ascii;

    bool getString(const StringBuffer& resourcePath, unsigned int id, StringBuffer& text) const override
    {
        seenPath = toUtf16(resourcePath);
        seenType = resourcePath.type();
        seenId = id;
        // Set even when the answer is false, which lets a test see whether the finder leaves a
        // refused text alone.
        text = makeStringBuffer(u"from provider");
        return answer;
    }
};

// The finder's provider and path are set through static functions and outlast a test, so they are
// cleared both before and after each one.
class ResourceFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/pixmere-res-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        reset();
    }
    void TearDown() override
    {
        reset();
        fs::remove_all(dir_);
    }
    static void reset()
    {
        ImgoResourceFinder::registerPropertyStringProvider(nullptr);
        ImgoResourceFinder::setResourceFilePath(nullptr);
    }
    // Replaces a file of the same name. The temporary stream is closed at the end of its
    // statement, so the text is written out before the path is returned.
    std::string writeTable(const std::string& name, const std::string& text) const
    {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static void usePath(const std::string& p) { ImgoResourceFinder::setResourceFilePath(utf8ToUtf16(p).c_str()); }

    fs::path dir_;
};

// The text starts with old content to show that a failed lookup overwrites it. One Ascii zero byte
// marks this failure, unlike the two-byte Utf16 terminator of a lookup that succeeds without
// finding the id.
TEST_F(ResourceFinderTest, WithoutProviderOrPathTheAnswerIsFalseAndOneZeroByte)
{
    StringBuffer text = makeStringBuffer(u"old");
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(101, text));
    EXPECT_EQ(text.type(), StringBuffer::Ascii);
    ASSERT_EQ(text.numDataBytes(), 1);
    EXPECT_EQ(text.data()[0], 0);

    usePath((dir_ / "missing.table").string());
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(101, text)) << "an unreadable file is no resource file";
    EXPECT_EQ(text.numDataBytes(), 1);
}

TEST_F(ResourceFinderTest, StringsComeFromTheResourceFile)
{
    // The last line is malformed, and the entries before it must still be served.
    usePath(writeTable("t", "101 Windows Bitmap\n102 bmp\nnot an entry\n"));
    StringBuffer text;
    ASSERT_TRUE(ImgoResourceFinder::formatLoadString(101, text));
    EXPECT_EQ(text.type(), StringBuffer::Utf16);
    EXPECT_EQ(toUtf16(text), u"Windows Bitmap");
    EXPECT_EQ(text.numDataBytes(), 2 * 15) << "the characters and their terminator";
    EXPECT_EQ(Imgo::ResourceFinderDiagnostics::loadsOfLastLookup(), 1);

    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(999, text)) << "an id without a string: empty text, true";
    EXPECT_EQ(text.type(), StringBuffer::Utf16);
    EXPECT_EQ(text.numDataBytes(), 2);
    EXPECT_TRUE(text.isZero());
}

// The load counts follow from a first buffer of 256 characters that doubles. 254 characters come
// back as less than 255, so one load is enough. 255 fill the buffer and could be a cut text, so a
// second load into 512 is needed. 5000 take 256, 512, 1024, 2048, 4096 and 8192, which is six
// loads.
TEST_F(ResourceFinderTest, LongStringsAreLoadedAgainIntoDoubledBuffers)
{
    struct Case {
        size_t length;
        int loads;
    };
    std::string table;
    const Case cases[] = {{254, 1}, {255, 2}, {256, 2}, {510, 2}, {511, 3}, {5000, 6}};
    // The length is part of the id, and the closing y shows that the end of the text arrived.
    for (const Case& c : cases)
        table += std::to_string(1000 + c.length) + " " + std::string(c.length - 1, 'x') + "y\n";
    usePath(writeTable("long", table));
    for (const Case& c : cases) {
        StringBuffer text;
        ASSERT_TRUE(ImgoResourceFinder::formatLoadString(unsigned(1000 + c.length), text));
        const std::u16string got = toUtf16(text);
        EXPECT_EQ(got.size(), c.length);
        EXPECT_EQ(got.back(), u'y') << "nothing was cut";
        EXPECT_EQ(text.numDataBytes(), int(2 * c.length + 2));
        EXPECT_EQ(Imgo::ResourceFinderDiagnostics::loadsOfLastLookup(), c.loads) << c.length;
    }
}

// The file holds a text for the same id, so a fallback after the provider's false answer would
// show up as "from file".
TEST_F(ResourceFinderTest, ARegisteredProviderIsAskedAloneWhateverItAnswers)
{
    const std::string file = writeTable("t", "101 from file\n");
    usePath(file);
    ProviderDouble provider;
    provider.answer = false;
    ImgoResourceFinder::registerPropertyStringProvider(&provider);
    StringBuffer text;
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(101, text));
    EXPECT_EQ(toUtf16(text), u"from provider") << "left as the provider left it";
    EXPECT_EQ(provider.seenId, 101u);
    EXPECT_EQ(provider.seenPath, utf8ToUtf16(file));
    EXPECT_EQ(provider.seenType, StringBuffer::Utf16);

    provider.answer = true;
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(101, text));
    EXPECT_EQ(toUtf16(text), u"from provider");

    // The path set earlier is still in force once the provider is gone. Clearing the pointer also
    // ends the finder's use of a provider that lives on this test's stack.
    ImgoResourceFinder::registerPropertyStringProvider(nullptr);
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(101, text));
    EXPECT_EQ(toUtf16(text), u"from file");
}

TEST_F(ResourceFinderTest, TheFileStaysLoadedUntilThePathIsSetAgain)
{
    const std::string file = writeTable("t", "5 first\n");
    usePath(file);
    StringBuffer text;
    ASSERT_TRUE(ImgoResourceFinder::formatLoadString(5, text));
    // Same path, new content: the finder must go on answering from what it loaded before.
    writeTable("t", "5 second\n");
    ASSERT_TRUE(ImgoResourceFinder::formatLoadString(5, text));
    EXPECT_EQ(toUtf16(text), u"first");
    // Setting even an unchanged path makes the next lookup read the file again.
    usePath(file);
    ASSERT_TRUE(ImgoResourceFinder::formatLoadString(5, text));
    EXPECT_EQ(toUtf16(text), u"second");
}

TEST_F(ResourceFinderTest, PathsOf2048CharactersOrMoreAreRefused)
{
    // A real file behind paths of 2047 and 2048 characters ("./" pads them).
    fs::path deep = dir_;
    // Directories of 200 characters stay below the usual limit of 255 for one name. The loop ends
    // with a path of at most 2000 characters, which leaves room to pad up to 2047.
    while (deep.string().size() < 1800)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    std::ofstream(deep / "t", std::ios::binary) << "9 found\n";
    const std::string base = deep.string() + "/";
    // Neither "./" nor a doubled slash changes which file is named. With a base of 1831
    // characters, 2047 needs 215 more, so 107 pairs and one slash, and 2048 needs 216, so 108
    // pairs.
    auto padded = [&](size_t length) {
        const size_t fill = length - 1 - base.size();
        std::string p = base;
        for (size_t i = 0; i < fill / 2; ++i)
            p += "./";
        if (fill % 2)
            p += "/";
        return p + "t";
    };
    const std::string fits = padded(2047), tooLong = padded(2048);
    ASSERT_EQ(fits.size(), 2047u);
    ASSERT_EQ(tooLong.size(), 2048u);

    StringBuffer text;
    usePath(fits);
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(9, text));
    EXPECT_EQ(toUtf16(text), u"found");
    // The refused path also displaces the good one set before it, so the lookup fails as if no
    // path had been set.
    usePath(tooLong);
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(9, text)) << "the stored path is empty";
    EXPECT_EQ(text.numDataBytes(), 1);
}

}  // namespace
