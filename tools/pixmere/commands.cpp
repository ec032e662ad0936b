// The command table of the example host program and the helpers its commands share.
#include "commands.h"

#include <cstdio>
#include <string>

#include "host/host_services.h"
#include "runtime/unicode.h"

namespace PixmereTool {

// A new command is one row here and one source file beside this one.
const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"formats", "", "list the registered format codecs with their extensions", &runFormats},
    };
    return table;
}

const Command& command(const std::string& name)
{
    for (const Command& row : commands())
        if (name == row.name)
            return row;
    return commands().front();
}

NuHostImageAppServices* startToolkit()
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    if (services == nullptr || zqimgoGetImgoSession() == nullptr) {
        fail("cannot start the toolkit: no session could be made (is the temporary directory writable?)");
        return nullptr;
    }
    return services;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "pixmere: %s\n", message.c_str());
    return Failure;
}

int usageError(const Command& command, const std::string& message)
{
    std::fprintf(stderr, "pixmere: %s (usage: pixmere %s%s%s)\n", message.c_str(), command.name,
                 *command.usage ? " " : "", command.usage);
    return UsageError;
}

std::string toUtf8(const char16_t* text)
{
    return text != nullptr ? Imgo::utf16ToUtf8(text) : std::string();
}

}  // namespace PixmereTool
