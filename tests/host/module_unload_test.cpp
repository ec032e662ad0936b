// The module as a host loads it: libpixmere.so opened by path in a fresh process,
// started, and unloaded (the teardown runs from the library's destructor) or left
// to the process exit.
#include <gtest/gtest.h>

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

}  // namespace
