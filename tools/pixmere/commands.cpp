// The command table of the example host program and the helpers its commands share.
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/file_read_descriptor.h"
#include "codec/image_format_codec.h"
#include "host/host_services.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace PixmereTool {

// A new command is one row here and one source file beside this one.
const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"formats", "", "list the registered format codecs with their extensions", &runFormats},
        {"info", "FILE", "describe an image file: format, frames, data models, properties", &runInfo},
        {"convert", "IN OUT [--frame N] [--format NAME] [--quiet]",
         "write a frame of IN to OUT, in the format of OUT's extension or NAME", &runConvert},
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

Imgo::FileSpecifier pathSpecifier(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(path, Imgo::StringBuffer::Utf8), Imgo::FileSpecifier::FilePath);
}

std::string inQuotes(const std::string& path)
{
    return "'" + path + "'";
}

std::string formatName(const Imgo::ImageFormatCodec* codec)
{
    if (codec == nullptr)
        return "(no format)";
    Imgo::StringBuffer text;
    codec->getFormatName(text);
    const std::string name = Imgo::toUtf8(text);
    return name.empty() ? "(unnamed format)" : name;
}

std::string takeMessage(Imgo::IMGOException* exception)
{
    std::string message;
    if (exception != nullptr && exception->getMessage() != nullptr)
        message = Imgo::toUtf8(*exception->getMessage());
    delete exception;
    return message.empty() ? "unknown toolkit error" : message;
}

std::unique_ptr<Imgo::FileReadDescriptor> openImageFile(const std::string& path, std::string& reason)
{
    // Only regular files are handed to the codecs: a directory, a pipe or a device
    // would give a codec nothing sensible to recognise (or never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!known || !S_ISREG(status.st_mode)) {
        reason = "cannot read " + inQuotes(path) + ": " +
                 (known && S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return nullptr;
    }
    if (status.st_size == 0) {
        reason = "cannot read " + inQuotes(path) + ": the file is empty";
        return nullptr;
    }

    const Imgo::FileSpecifier file = pathSpecifier(path);
    const Imgo::ImageFormatCodec* codec = nullptr;
    using Decodability = Imgo::ImageFormatCodec::FormatDecodability;
    Decodability answer = Imgo::ImageFormatCodec::NotThisFormat;
    try {
        answer = Imgo::FileReadDescriptor::findImageFileCodec(file, codec);
    } catch (Imgo::IMGOException* e) {
        reason = "cannot read " + inQuotes(path) + ": " + takeMessage(e);
        return nullptr;
    }
    if (codec == nullptr || answer == Imgo::ImageFormatCodec::NotThisFormat) {
        reason = inQuotes(path) + " is not a file of any registered format (see 'pixmere formats')";
        return nullptr;
    }
    const std::string name = formatName(codec);
    if (answer == Imgo::ImageFormatCodec::RecognisedNotDecodable) {
        reason = inQuotes(path) + " is a " + name + " file of a kind its codec cannot decode";
        return nullptr;
    }
    if (answer == Imgo::ImageFormatCodec::DamagedFile) {
        reason = inQuotes(path) + " is a damaged " + name + " file";
        return nullptr;
    }
    try {
        return std::make_unique<Imgo::FileReadDescriptor>(file, codec);
    } catch (Imgo::IMGOException* e) {
        delete e;
        reason = inQuotes(path) + " cannot be opened as a " + name + " file (damaged or cut short)";
        return nullptr;
    }
}

}  // namespace PixmereTool
