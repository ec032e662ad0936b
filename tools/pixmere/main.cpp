// pixmere: a small command-line host of the toolkit. It starts the toolkit as a
// host application does and runs one command of the table in commands.cpp.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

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
    print("help [COMMAND]", "show this text, or a command's options (also COMMAND --help)");
    print("--version", "show the version of the toolkit");
    std::fprintf(out, "\n%s", PixmereTool::exitCodesText());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return PixmereTool::UsageError;
    }
    const std::string name = argv[1];
    const PixmereTool::Arguments arguments(argv + 2, argv + argc);
    if (name == "--version" || name == "version") {
        if (!arguments.empty()) {
            PixmereTool::fail(name + " takes no arguments");
            return PixmereTool::UsageError;
        }
        std::printf("%s\n", PixmereTool::versionLine().c_str());
        return PixmereTool::Success;
    }
    if (name == "help" || name == "--help" || name == "-h") {
        if (arguments.empty()) {
            printHelp(stdout);
            return PixmereTool::Success;
        }
        const Command* command = arguments.size() == 1 ? PixmereTool::findCommand(arguments.front()) : nullptr;
        if (command == nullptr) {
            PixmereTool::fail(arguments.size() == 1 ? "no command '" + arguments.front() + "' (see 'pixmere help')"
                                                    : "help takes one command");
            return PixmereTool::UsageError;
        }
        PixmereTool::printCommandHelp(*command, stdout);
        return PixmereTool::Success;
    }
    const Command* command = PixmereTool::findCommand(name);
    if (command == nullptr) {
        PixmereTool::fail("unknown command '" + name + "' (see 'pixmere help')");
        return PixmereTool::UsageError;
    }
    if (std::find_if(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; }) != arguments.end()) {
        PixmereTool::printCommandHelp(*command, stdout);
        return PixmereTool::Success;
    }
    try {
        return command->run(arguments);
    } catch (const std::exception& e) {
        return PixmereTool::fail(std::string(command->name) + ": " + e.what());
    } catch (...) {
        return PixmereTool::fail(std::string(command->name) + ": unexpected error");
    }
}
