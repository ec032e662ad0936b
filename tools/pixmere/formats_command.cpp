// pixmere formats: the registered codecs with their names and extensions, read
// from the toolkit's open-dialog filter string ("name:ext,ext;name:ext").
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host/host_services.h"

namespace PixmereTool {

namespace {

struct Format {
    std::string name;
    std::vector<std::string> extensions;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Entries without a name (codecs whose texts are missing) are left out.
std::vector<Format> parseFilterString(const std::string& filter)
{
    std::vector<Format> formats;
    if (filter.empty())
        return formats;
    for (const std::string& entry : split(filter, ';')) {
        const size_t colon = entry.rfind(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        Format format{entry.substr(0, colon), {}};
        const std::string list = entry.substr(colon + 1);
        if (!list.empty())
            for (const std::string& extension : split(list, ','))
                // A codec may list one extension under several of its texts: show it once.
                if (!extension.empty() &&
                    std::find(format.extensions.begin(), format.extensions.end(), extension) == format.extensions.end())
                    format.extensions.push_back(extension);
        formats.push_back(format);
    }
    return formats;
}

}  // namespace

int runFormats(const Arguments& arguments)
{
    const Command& self = command("formats");
    if (!arguments.empty())
        return usageError(self, "formats takes no arguments");
    NuHostImageAppServices* services = startToolkit();
    if (services == nullptr)
        return Failure;

    const std::vector<Format> formats = parseFilterString(toUtf8(services->imageFilterString(false)));
    if (formats.empty()) {
        std::printf("No format codecs are registered.\n");
        return Success;
    }
    size_t width = 6;  // "FORMAT"
    for (const Format& format : formats)
        width = std::max(width, format.name.size());
    std::printf("%-*s  %s\n", int(width), "FORMAT", "EXTENSIONS");
    for (const Format& format : formats) {
        std::string extensions;
        for (const std::string& extension : format.extensions)
            extensions += (extensions.empty() ? "" : " ") + extension;
        std::printf("%-*s  %s\n", int(width), format.name.c_str(), extensions.c_str());
    }
    return Success;
}

}  // namespace PixmereTool
