// The one world-file number rule of the side-file reader and the imaging kit.
#include <gtest/gtest.h>

#include <string>

#include "runtime/world_file_terms.h"

namespace {

TEST(WorldFileTermsTest, TheFirstNumberOfEachOfSixLinesThatAreNotBlank)
{
    // The values expected whenever a text is accepted. Each is a sum of powers of two and so exact
    // in a double, which is why the loop at the end can compare with plain equality.
    const double plain[6] = {2.5, 0, 0, -1.25, 1000.5, 2000.25};
    // In the case with two numbers on a line the extra 0 is dropped and not carried on to the next
    // term. Five lines then give five terms, one short of six, and the text is refused.
    const struct {
        const char* name;
        std::string text;
        bool read;
    } kCases[] = {
        {"one a line", "2.5\n0\n0\n-1.25\n1000.5\n2000.25\n", true},
        {"trailing commas", "2.5,\n0,\n0,\n-1.25,\n1000.5,\n2000.25,\n", true},
        {"CR LF, blanks, plus signs and blank lines", "  +2.5\r\n0\r\n\r\n0\r\n\t-1.25 \r\n1000.5\r\n+2000.25", true},
        {"comments after the numbers", "2.5 x size\n0 ;\n0 ;\n-1.25 y size\n1000.5 x\n2000.25 y\n", true},
        {"five lines", "2.5\n0\n0\n-1.25\n1000.5\n", false},
        {"a word", "2.5\n0\n0\nnot a number\n1000.5\n2000.25\n", false},
        {"not finite", "2.5\n0\n0\ninf\n1000.5\n2000.25\n", false},
        {"two numbers on a line take only the first", "2.5 0\n0\n-1.25\n1000.5\n2000.25\n", false},
        {"empty", "", false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // The terms are compared only for accepted texts; what a refused text leaves in them is
        // not checked.
        double terms[6] = {};
        ASSERT_EQ(Imgo::readWorldFileTerms(k.text, terms), k.read);
        if (!k.read)
            continue;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(terms[i], plain[i]) << i;
    }
}

}  // namespace
