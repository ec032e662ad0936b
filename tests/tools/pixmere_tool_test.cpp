// The example host program end to end: its commands' output, messages and exit
// codes, run as a separate process with its own temporary directory and registry.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

class PixmereToolTest : public ToolTest::PixmereTest {
protected:
    void listPlugins(const std::vector<std::string>& paths)
    {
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
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, name.size(), name) == 0)
                return line;
        return std::string();
    };
    auto squeezed = [](std::string line) {
        line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                   line.end());
        return line;
    };
    ImgoTest::ProgramResult result = run({"formats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.compare(0, 7, "FORMAT "), 0) << result.out;
    EXPECT_EQ(squeezed(lineOf(result.out, "Portable Network Graphics (PNG)")), "Portable Network Graphics (PNG) png");
    EXPECT_EQ(result.err, "");

    // A plug-in codec is listed with its name and extensions after the built-in ones;
    // refused plug-ins are not.
    listPlugins({PIXMERE_TEST_PLUGIN_API_MAJOR_6, PIXMERE_TEST_PLUGIN_ACCEPTED});
    result = run({"formats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(squeezed(lineOf(result.out, "Test Plug-in")), "Test Plug-in tpl tp2");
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
        const ImgoTest::ProgramResult result =
            run(c.arguments, c.missingTemporaryDirectory ? scratch.file("missing") : std::string());
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.messageStart, 0), 0u) << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    }
}

TEST_F(PixmereToolTest, HelpListsTheCommands)
{
    const ImgoTest::ProgramResult help = run({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: pixmere COMMAND"), std::string::npos);
    for (const char* command : {"\n  formats ", "\n  info FILE ", "\n  convert IN OUT [--frame N] [--format NAME] [--quiet]\n"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command << help.out;

    // Without a command the same text goes to standard error, as a usage error.
    const ImgoTest::ProgramResult bare = run({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, help.out);
}

}  // namespace
