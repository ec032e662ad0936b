// The module as a host loads it: libpixmere.so opened by path in a fresh process,
// started, and unloaded (the teardown runs from the library's destructor) or left
// to the process exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/session_fixture.h"

namespace {

TEST(ModuleUnload, UnloadTearsDownAndASecondLoadStartsAgain)
{
    ImgoTest::ScratchDirectory scratch;
    const ImgoTest::EnvironmentChanges environment = {
        {"TMPDIR", scratch.path()},
        {"PIXMERE_REGISTRY", scratch.file("none.ini")},
    };
    struct Case {
        const char* mode;
        const char* output;
    };
    for (const Case c : {Case{"unload", "unloaded\n"}, Case{"exit", "started\n"}}) {
        SCOPED_TRACE(c.mode);
        const ImgoTest::ProgramResult result =
            ImgoTest::runProgram({PIXMERE_MODULE_PROBE, PIXMERE_LIBRARY, c.mode}, environment, scratch.path());
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.out, c.output);
    }
}

// A module without its resource library beside it still starts, and says once on
// standard error which path it searched; with the library there it says nothing.
TEST(ModuleUnload, AMissingResourceLibraryIsToldOnceWithThePathSearched)
{
    ImgoTest::ScratchDirectory scratch;
    const ImgoTest::EnvironmentChanges environment = {
        {"TMPDIR", scratch.path()},
        {"PIXMERE_REGISTRY", scratch.file("none.ini")},
        {"PIXMERE_LOCALE", std::string("en-US")},
    };
    const std::string alone = scratch.file("libpixmere.so");
    std::filesystem::copy_file(PIXMERE_LIBRARY, alone);

    const ImgoTest::ProgramResult missing =
        ImgoTest::runProgram({PIXMERE_MODULE_PROBE, alone, "exit"}, environment, scratch.path());
    EXPECT_EQ(missing.exitCode, 0) << missing.out << missing.err;
    EXPECT_EQ(missing.out, "started\n");
    const std::string notice = "the resource library was not found";
    const std::size_t at = missing.err.find(notice);
    ASSERT_NE(at, std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find(notice, at + 1), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(scratch.file("en-US/PixmereRes.so")), std::string::npos) << missing.err;

    const ImgoTest::ProgramResult found =
        ImgoTest::runProgram({PIXMERE_MODULE_PROBE, PIXMERE_LIBRARY, "exit"}, environment, scratch.path());
    EXPECT_EQ(found.exitCode, 0) << found.out << found.err;
    EXPECT_EQ(found.err, "");
}

}  // namespace
