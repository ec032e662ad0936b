// pixmere: a small command-line host of the toolkit. It starts the toolkit as a
// host application does and runs one command of the table in commands.cpp.
#include <cstdio>
#include <cstring>
#include <exception>

#include "commands.h"

namespace {

using PixmereTool::Command;

void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: pixmere COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : PixmereTool::commands()) {
        std::string line = std::string(command.name) + (*command.usage ? " " : "") + command.usage;
        std::fprintf(out, "  %-34s %s\n", line.c_str(), command.summary);
    }
    std::fprintf(out, "  %-34s %s\n", "help", "show this text");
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
