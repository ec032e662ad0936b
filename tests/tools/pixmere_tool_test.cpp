// The example host program end to end: its commands' output, messages and exit
// codes, run as a separate process with its own temporary directory and registry.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/version_record.h"
#include "tool_test_support.h"

namespace {

// Starts the tool as a child process for its checks and compares exit code, standard output and
// standard error with expected text. The tests share the base fixture's scratch directory:
// listPlugins writes a registry file there, and the next run lists the plug-in named in it, so
// that call has to come first. Success is exit code 0, wrong use is 2 and a toolkit that cannot
// start is 1. One-line failure messages go to standard error while standard output stays empty.
class PixmereToolTest : public ToolTest::PixmereTest {
protected:
    void listPlugins(const std::vector<std::string>& paths)
    {
        // Opening the stream truncates the file, so a second call replaces the earlier list
        // instead of adding to it. The stream closes when the method returns, which flushes the
        // text before the caller starts the tool. Two paths give the keys codec0 and codec1.
        std::ofstream out(scratch.file("registry.ini"));
        out << "[SOFTWARE\\Norvik\\Plenvo\\V12.4\\Pixmere]\n";
        for (size_t i = 0; i < paths.size(); ++i)
            out << "codec" << i << " = " << paths[i] << "\n";
    }
};

TEST_F(PixmereToolTest, FormatsListsTheRegisteredCodecs)
{
    // One line per codec: its name, padded to the longest name, then its extensions.
    auto lineOf = [](const std::string& out, const std::string& name) {
        // Matches the name only at the start of a line and returns the first such line. A missing
        // codec gives an empty string, so the caller's comparison fails.
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, name.size(), name) == 0)
                return line;
        return std::string();
    };
    auto squeezed = [](std::string line) {
        // Drops each space that follows another space, so the expected text does not depend on how
        // wide the padded name column is.
        line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                   line.end());
        return line;
    };
    ImgoTest::ProgramResult result = run({"formats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.compare(0, 7, "FORMAT "), 0) << result.out;
    EXPECT_EQ(squeezed(lineOf(result.out, "Portable Network Graphics (PNG)")), "Portable Network Graphics (PNG) rw png");
    EXPECT_EQ(result.err, "");

    // A plug-in codec is listed with its name and extensions after the built-in ones;
    // refused plug-ins are not.
    listPlugins({PIXMERE_TEST_PLUGIN_API_MAJOR_6, PIXMERE_TEST_PLUGIN_ACCEPTED});
    result = run({"formats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(squeezed(lineOf(result.out, "Test Plug-in")), "Test Plug-in r tpl tp2");
    // A missing name would give npos, which also compares greater, so this check relies on the
    // line comparison before it to show that the name is there.
    EXPECT_GT(result.out.find("Test Plug-in"), result.out.find("Portable Network Graphics (PNG)"));
    EXPECT_EQ(result.out.find("Test Plug-in"), result.out.rfind("Test Plug-in")) << "listed once";
    EXPECT_EQ(result.err, "");
}

TEST_F(PixmereToolTest, FailuresAreOneLineWithTheirExitCode)
{
    struct Case {
        std::vector<std::string> arguments;
        bool missingTemporaryDirectory;
        int exitCode;
        const char* messageStart;
    };
    const Case cases[] = {
        {{"formats"}, true, 1, "pixmere: cannot start the toolkit"},
        {{"formats", "extra"}, false, 2, "pixmere: formats takes no arguments"},
        {{"frobnicate"}, false, 2, "pixmere: unknown command 'frobnicate'"},
        {{"--formats"}, false, 2, "pixmere: unknown command '--formats'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        // Nothing in this test creates the directory named missing, and that is what makes the
        // toolkit's start fail; the other cases pass an empty string.
        const ImgoTest::ProgramResult result =
            run(c.arguments, c.missingTemporaryDirectory ? scratch.file("missing") : std::string());
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.messageStart, 0), 0u) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    }
}

TEST_F(PixmereToolTest, HelpListsTheCommandsAndTheExitCodes)
{
    const ImgoTest::ProgramResult help = run({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: pixmere [--memory MiB] COMMAND"), std::string::npos);
    // The leading newlines tie each fragment to the start of a line, so a command mentioned in
    // running text does not count. The convert entry also ends in a newline and so fixes its whole
    // synopsis: a new option has to be added here too.
    for (const char* command : {"\n  formats ", "\n  info FILE [--json] ",
                                "\n  convert IN OUT [--frame N] [--format NAME] [--compression NAME|N] [--quality N] "
                                "[--size SIZE [--exact] [--kernel NAME]] [--rotate DEG [--fill R,G,B]] [--strict] [--threads N] [--force] "
                                "[--quiet] [--verbose] [--]\n", "\n  --version ",
                                "\nexit codes:\n  0  success\n  1  ", "\n  2  wrong use"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command << help.out;
    EXPECT_EQ(run({"--help"}).out, help.out);

    // Without a command the same text goes to standard error, as a usage error.
    const ImgoTest::ProgramResult bare = run({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, help.out);
}

TEST_F(PixmereToolTest, EachCommandHasItsOwnHelp)
{
    for (const char* name : {"formats", "info", "convert"}) {
        SCOPED_TRACE(name);
        const ImgoTest::ProgramResult help = run({"help", name});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(std::string("usage: pixmere ") + name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\nexit codes:\n"), std::string::npos) << help.out;
        // COMMAND --help is the same text, wherever the option stands, and runs nothing.
        EXPECT_EQ(run({name, "--help"}).out, help.out);
        EXPECT_EQ(run({name, "missing.png", "-h"}).out, help.out);
    }
    EXPECT_NE(run({"help", "convert"}).out.find("  --force "), std::string::npos);
    EXPECT_NE(run({"help", "info"}).out.find("  --json "), std::string::npos);

    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"help", "frobnicate"}, {"help", "info", "convert"}}) {
        const ImgoTest::ProgramResult result = run(wrong);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    }
}

TEST_F(PixmereToolTest, VersionIsTheLibrarysVersion)
{
    // Entries 0 to 2 form the version and 4 to 6 the build; entry 3 is not printed. The numbers 1
    // to 7 would give version 1.2.3 and build 5.6.7.
    unsigned int numbers[7] = {};
    ASSERT_EQ(Imgo::readVersionNumbers(Imgo::coreVersionRecord(), numbers, 7), 7);
    const std::string version =
        std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
    const ImgoTest::ProgramResult result = run({"--version"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "pixmere " + version + " (Pixmere imaging library " + version + ", build " +
                              std::to_string(numbers[4]) + "." + std::to_string(numbers[5]) + "." +
                              std::to_string(numbers[6]) + ")\n");
    EXPECT_EQ(run({"version"}).out, result.out);
    EXPECT_EQ(run({"--version", "extra"}).exitCode, 2);
}

}  // namespace
