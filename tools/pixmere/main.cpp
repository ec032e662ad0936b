// pixmere: a small command-line host of the toolkit. It starts the toolkit as a
// host application does and runs one command of the table in commands.cpp.
#include <cstdio>
#include <cstring>
#include <string>
#include <exception>

#include "commands.h"

namespace {

using PixmereTool::Command;

void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: pixmere COMMAND [ARGUMENTS]\n\ncommands:\n");
    // Summaries line up after the usual command lines; a longer one gets its summary below.
    constexpr int kWidth = 24;
    auto print = [out](const std::string& line, const char* summary) {
        if (int(line.size()) <= kWidth)
            std::fprintf(out, "  %-*s  %s\n", kWidth, line.c_str(), summary);
        else
            std::fprintf(out, "  %s\n  %-*s  %s\n", line.c_str(), kWidth, "", summary);
    };
    for (const Command& command : PixmereTool::commands())
        print(std::string(command.name) + (*command.usage ? " " : "") + command.usage, command.summary);
    print("help", "show this text");
    std::fprintf(out, "\nconvert shows a progress bar on standard error for large images; --quiet leaves out\n"
                      "the bar and the closing summary.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return PixmereTool::UsageError;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printHelp(stdout);
        return PixmereTool::Success;
    }
    for (const Command& command : PixmereTool::commands()) {
        if (name != command.name)
            continue;
        const PixmereTool::Arguments arguments(argv + 2, argv + argc);
        try {
            return command.run(arguments);
        } catch (const std::exception& e) {
            return PixmereTool::fail(std::string(command.name) + ": " + e.what());
        } catch (...) {
            return PixmereTool::fail(std::string(command.name) + ": unexpected error");
        }
    }
    PixmereTool::fail("unknown command '" + name + "' (see 'pixmere help')");
    return PixmereTool::UsageError;
}
