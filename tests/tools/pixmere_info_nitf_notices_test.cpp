// The NITF codec's two notices (an RPC00B left unpopulated, an ICHIPB chip already
// transformed) never reach the host's standard output: pixmere info --json stays one
// JSON document, and each notice appears once on standard error however many times the
// properties and correlations of the frame are asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "codecs/nitf_test_support.h"
#include "tool_test_support.h"

namespace {

// A strict JSON reader that only says whether the whole text is one JSON value.
class JsonSyntax {
public:
    // Pairs a small recursive JSON checker with the test that needs it. isDocument reads one value
    // from the start of the text, skips the space after it and demands that nothing is left, so a
    // notice printed before or after the JSON makes it fail. The checker is tried on fixed strings
    // first; then a NITF file that sets off both notices goes through info, with standard output
    // checked as JSON and standard error searched for the notices.
    static bool isDocument(const std::string& text)
    {
        JsonSyntax reader(text);
        return reader.value() && (reader.skipSpace(), reader.at_ == text.size());
    }

private:
    explicit JsonSyntax(const std::string& text) : text_(text) {}

    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    // Skips space before looking, so the callers need not do so around punctuation. On a mismatch
    // the space stays skipped, but the character itself is not consumed.
    bool take(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: for "truex" it succeeds, and the x left over fails
    // the caller's next step.
    bool word(const char* w)
    {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0)
            return false;
        at_ += s.size();
        return true;
    }
    // Uses take only for the opening quote; inside the string, spaces are content and must not be
    // skipped.
    bool string()
    {
        if (!take('"'))
            return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control
            // characters, where char is signed.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c == '\\') {
                if (at_ >= text_.size())
                    return false;
                const char e = text_[at_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_++])))
                            return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    // Takes a run of digits, signs, points and exponent letters and requires a digit among them. A
    // lone "-" fails, and so does any other unexpected character, since value sends here whatever
    // it does not recognise.
    bool number()
    {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        std::size_t digits = 0;
        while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) ||
                                      std::string(".eE+-").find(text_[at_]) != std::string::npos)) {
            digits += std::isdigit(static_cast<unsigned char>(text_[at_])) != 0;
            ++at_;
        }
        return at_ > start && digits > 0;
    }
    // The first character decides the kind of value, and objects and arrays call back in here for
    // their members. An empty {} or [] is accepted up front because the loops demand a member; for
    // the same reason a comma before the closing bracket fails.
    bool value()
    {
        skipSpace();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            if (take('}'))
                return true;
            do {
                skipSpace();
                if (!string() || !take(':') || !value())
                    return false;
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++at_;
            if (take(']'))
                return true;
            do {
                if (!value())
                    return false;
            } while (take(','));
            return take(']');
        }
        if (c == '"')
            return string();
        if (c == 't')
            return word("true");
        if (c == 'f')
            return word("false");
        if (c == 'n')
            return word("null");
        return number();
    }

    // A reference, not a copy: the text must outlive the reader, which exists only within
    // isDocument.
    const std::string& text_;
    // Next unread character; it can reach text_.size() but not pass it.
    std::size_t at_ = 0;
};

TEST(JsonSyntax, TellsOneDocumentFromTextAroundIt)
{
    EXPECT_TRUE(JsonSyntax::isDocument("{\"a\": [1, -2.5e3, true, null, \"x\\n\"], \"b\": {}}\n"));
    // The R leads to number, which finds no digit.
    EXPECT_FALSE(JsonSyntax::isDocument("RPC Extension not Populated!\n{\"a\": 1}\n"));
    // Here the object itself reads well; the C left after the newline is what makes it fail.
    EXPECT_FALSE(JsonSyntax::isDocument("{\"a\": 1}\nChip is already de-warpped?\n"));
    EXPECT_FALSE(JsonSyntax::isDocument("{\"a\": [1, 2}"));
}

class PixmereInfoNitfNoticesTest : public ToolTest::PixmereTest {};

TEST_F(PixmereInfoNitfNoticesTest, NoticesGoToStandardErrorOnceAndTheJsonStaysWhole)
{
    NitfTest::Rpc rpc;
    // Marks the RPC as unpopulated, which sets off the first notice.
    rpc.success = 0;
    // ICHIPB with XFRM_FLAG 01: the chip is said to be transformed already.
    std::string chip = "01" + NitfTest::padded("1.0", 10) + "00" + "00";
    for (int k = 0; k < 16; ++k)
        chip += NitfTest::padded("1.0", 12);
    // The lengths add up to 2 + 10 + 2 + 2 = 16, then 16 * 12 = 192, then 2 * 8 = 16, which makes
    // the 224 checked next.
    chip += NitfTest::digits(0, 8) + NitfTest::digits(0, 8);
    ASSERT_EQ(chip.size(), 224u);

    NitfTest::Image image;
    image.udid = NitfTest::tre("RPC00B", rpc.data()) + NitfTest::tre("ICHIPB", chip);
    image.data = std::string(std::size_t(image.rows * image.columns), '\x40');
    NitfTest::File file;
    file.images.push_back(image);
    const std::string path = scratch.file("notices.ntf");
    const std::string bytes = file.bytes();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    const ImgoTest::ProgramResult result = run({"info", path, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(JsonSyntax::isDocument(result.out)) << result.out;
    EXPECT_EQ(result.out.find("Populated"), std::string::npos);
    EXPECT_EQ(result.out.find("de-warpped"), std::string::npos);
    for (const std::string notice : {"RPC Extension not Populated!\n", "Chip is already de-warpped?\n"}) {
        SCOPED_TRACE(notice);
        const std::size_t first = result.err.find(notice);
        EXPECT_NE(first, std::string::npos) << result.err;
        // Starts one past the first hit, so it finds only a second one. With no first hit, npos +
        // 1 wraps to 0 and the search merely repeats, leaving the check above to report the
        // failure.
        EXPECT_EQ(result.err.find(notice, first + 1), std::string::npos) << result.err;
    }
}

}  // namespace
