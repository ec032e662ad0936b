// Helpers of the example host program's tests: running pixmere as a separate process with
// its own temporary directory and registry, and PNG fixtures written by the PNG codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "image/data_model.h"
#include "support/imgo_test_support.h"
#include "support/run_program.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

namespace ToolTest {

class PixmereTest : public ::testing::Test {
protected:
    // pixmere with the arguments given.
    ImgoTest::ProgramResult run(std::vector<std::string> arguments, const std::string& temporaryDirectory = {})
    {
        arguments.insert(arguments.begin(), PIXMERE_TOOL);
        return runCommand(arguments, temporaryDirectory);
    }
    // Any program, in the same environment.
    ImgoTest::ProgramResult runCommand(const std::vector<std::string>& arguments,
                                       const std::string& temporaryDirectory = {})
    {
        const ImgoTest::EnvironmentChanges environment = {
            {"TMPDIR", temporaryDirectory.empty() ? scratch.path() : temporaryDirectory},
            {"PIXMERE_REGISTRY", scratch.file("registry.ini")},
            {"PIXMERE_LOCALE", std::string("en-US")},
            {"PIXMERE_TEST_PLUGIN_LOG", std::nullopt},
        };
        return ImgoTest::runProgram(arguments, environment, scratch.path());
    }

    static size_t lineCount(const std::string& text)
    {
        size_t lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines;
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    ImgoTest::ScratchDirectory scratch;
};

// Writes a PNG file through the PNG codec's own writer, driven as a host drives it (the
// write descriptor); describe may set the frame's properties.
inline void writePngOrThrow(const std::string& path, const Imgo::DataModel& model, Imgo::Size size,
                            const std::function<void(Imgo::FileWriteDescriptor&)>& describe,
                            ImgoTest::GeneratedRows::Fill fill)
{
    PngFormatCodec codec;
    Imgo::FileWriteDescriptor writer(&codec);
    ASSERT_TRUE(writer.setFileSpecifier(ImgoTest::pathSpecifier(path)));
    writer.createImageFrame(model, size);
    ASSERT_TRUE(writer.requiredPropertiesSet()) << path;
    if (describe)
        describe(writer);
    ASSERT_EQ(writer.writeImageFrame(new ImgoTest::GeneratedRows(model, size, std::move(fill))), 0) << path;
    writer.closeFile();
}

inline void writePng(const std::string& path, const Imgo::DataModel& model, Imgo::Size size,
                     const std::function<void(Imgo::FileWriteDescriptor&)>& describe = {},
                     ImgoTest::GeneratedRows::Fill fill = {})
{
    ImgoTest::ScopedSession session;
    const ImgoTest::Caught caught =
        ImgoTest::catchImgo([&] { writePngOrThrow(path, model, size, describe, std::move(fill)); });
    EXPECT_FALSE(caught.thrown) << path << ": " << caught.message;
}

// The numbers of the JSON array that follows key in a `--json` report (empty when the key
// is missing).
inline std::vector<double> jsonNumbers(const std::string& json, const std::string& key)
{
    std::vector<double> out;
    const std::size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos)
        return out;
    const char* p = json.c_str() + json.find('[', at) + 1;
    while (*p != ']' && *p != '\0') {
        char* end = nullptr;
        out.push_back(std::strtod(p, &end));
        if (end == p)
            break;
        p = end;
        while (*p == ',' || *p == ' ' || *p == '\n')
            ++p;
    }
    return out;
}

}  // namespace ToolTest
