// pixmere: a small command-line host of the toolkit. It starts the toolkit as a
// host application does and runs one command of the table in commands.cpp.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"

namespace {

using PixmereTool::Command;

constexpr const char* kUsage = "pixmere [--memory MiB] COMMAND [ARGUMENTS]";
// The session counts its read-ahead budget in kilobytes, as an int.
constexpr long kMaxMemoryMiB = INT_MAX / 1024;

// A whole number of MiB from 1 to kMaxMemoryMiB; 0 when the text is not one.
long parseMebibytes(const std::string& text)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const long value = std::stol(text);
    return value <= kMaxMemoryMiB ? value : 0;
}

void printHelp(std::FILE* out)
{
    std::fprintf(out, "usage: %s\n\ncommands:\n", kUsage);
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
    print("--memory MiB COMMAND ...", "run COMMAND with MiB of read-ahead memory (the session's own budget unless given)");
    std::fprintf(out, "\n%s", PixmereTool::exitCodesText());
}

}  // namespace

int main(int argc, char** argv)
{
    // --memory MiB comes before the command and holds for whichever command runs.
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--memory") {
        const long mebibytes = argc > 2 ? parseMebibytes(argv[2]) : 0;
        if (mebibytes == 0) {
            std::fprintf(stderr, "pixmere: --memory takes a whole number of MiB from 1 to %ld%s (usage: %s)\n",
                         kMaxMemoryMiB, argc > 2 ? (", not '" + std::string(argv[2]) + "'").c_str() : "", kUsage);
            return PixmereTool::UsageError;
        }
        PixmereTool::setMemoryBudget(int(mebibytes));
        first = 3;
    }
    if (argc <= first) {
        printHelp(stderr);
        return PixmereTool::UsageError;
    }
    const std::string name = argv[first];
    const PixmereTool::Arguments arguments(argv + first + 1, argv + argc);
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
    // "--help" among the options asks for help; after "--" it is a file's name.
    const auto optionsEnd = std::find(arguments.begin(), arguments.end(), std::string("--"));
    if (std::find_if(arguments.begin(), optionsEnd,
                     [](const std::string& a) { return a == "--help" || a == "-h"; }) != optionsEnd) {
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
