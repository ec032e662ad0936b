// pixmere formats: the registered codecs with their names and extensions, read
// from the toolkit's open-dialog filter string ("name:ext,ext;name:ext").
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "codec/image_format_codec.h"
#include "host/host_services.h"
#include "output_format.h"
#include "runtime/session.h"

namespace PixmereTool {

namespace {

// Lists the registered codecs either as a padded text table or, with --json, as a JSON array.
// runFormats checks its arguments, starts the toolkit and turns the filter string into Format
// records, keeping the order of the entries. The filter carries no access information, so accessOf
// looks each name up again in the session's codec list while the output is built. Both output
// forms draw on the same parsed records, and an empty list still counts as success.
struct Format {
    std::string name;
    std::vector<std::string> extensions;
};

// Keeps empty parts, so the result has one more part than there are separators: "png,jpg" gives
// "png" and "jpg", "png," gives "png" and "", and empty text gives a single empty part. Callers
// have to filter out the empties themselves.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        // After a trailing separator this equals text.size(), which substr accepts as a start and
        // answers with an empty string.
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
        // Searching from the right lets a name contain colons: "a:b:png" splits into "a:b" and
        // "png". An entry with no colon, such as the empty one after a final ';', is skipped here
        // too.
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
        // A named entry with nothing after its colon is still kept, with no extensions.
        formats.push_back(format);
    }
    return formats;
}

// "r" or "rw" for the registered codec of that name; "r" when none has it.
std::string accessOf(const std::string& name)
{
    Imgo::IMGOSettingsInterface* session = zqimgoGetImgoSession();
    const int count = session != nullptr ? session->numFormatCodecs() : 0;
    for (int i = 0; i < count; ++i) {
        const Imgo::ImageFormatCodec* codec = session->formatCodec(i);
        if (codec != nullptr && formatName(codec) == name)
            return writes(codec) ? "rw" : "r";
    }
    return "r";
}

std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
        // character test below; as unsigned they are copied through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int runFormats(const Arguments& arguments)
{
    const Command& self = command("formats");
    bool json = false;
    for (const std::string& argument : arguments) {
        // Arguments are all checked before the toolkit starts, so a usage error costs no startup.
        // A lone "-" is reported as an argument, not as an unknown option.
        if (argument == "--json")
            json = true;
        else
            return usageError(self, argument.size() > 1 && argument[0] == '-' ? "unknown option '" + argument + "'"
                                                                              : "formats takes no arguments");
    }
    NuHostImageAppServices* services = startToolkit();
    if (services == nullptr)
        return Failure;

    const std::vector<Format> formats = parseFilterString(toUtf8(services->imageFilterString(false)));
    if (json) {
        std::string text = "[";
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const Format& format = formats[i];
            const std::string access = accessOf(format.name);
            // The separator goes before each entry but the first, so no comma trails and an empty
            // list prints as [].
            text += std::string(i ? ",\n " : "") + "{\"name\": " + jsonText(format.name) +
                    ", \"shortName\": " + jsonText(shortName(format.name)) + ", \"extensions\": [";
            for (std::size_t e = 0; e < format.extensions.size(); ++e)
                text += (e ? ", " : "") + jsonText(format.extensions[e]);
            text += "], \"read\": true, \"write\": " + std::string(access == "rw" ? "true" : "false") + "}";
        }
        std::printf("%s]\n", text.c_str());
        return Success;
    }
    if (formats.empty()) {
        std::printf("No format codecs are registered.\n");
        return Success;
    }
    // Starting at the heading's length keeps the columns aligned when every name is shorter.
    size_t width = 6;  // "FORMAT"
    for (const Format& format : formats)
        width = std::max(width, format.name.size());
    // The * takes its width from an int argument, hence the cast from size_t.
    std::printf("%-*s  %-6s  %s\n", int(width), "FORMAT", "ACCESS", "EXTENSIONS");
    for (const Format& format : formats) {
        std::string extensions;
        for (const std::string& extension : format.extensions)
            extensions += (extensions.empty() ? "" : " ") + extension;
        std::printf("%-*s  %-6s  %s\n", int(width), format.name.c_str(), accessOf(format.name).c_str(),
                    extensions.c_str());
    }
    std::printf("\nr: read only; rw: read and written\n");
    return Success;
}

}  // namespace PixmereTool
