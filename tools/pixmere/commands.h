// The commands of the example host program: one table row per command, and the
// helpers every command shares (starting the toolkit, messages, exit codes).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class NuHostImageAppServices;

namespace Imgo {
class FileReadDescriptor;
class FileSpecifier;
class IMGOException;
class ImageFormatCodec;
}  // namespace Imgo

namespace PixmereTool {

// The exit codes, as the help text lists them.
enum ExitCode : int {
    Success = 0,
    Failure = 1,  // the work failed: unreadable or damaged input, unknown format, write failure, no toolkit
    UsageError = 2,  // wrong use: unknown command or option, missing or extra arguments
};

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;    // the arguments, after "pixmere <name>"
    const char* summary;  // one line for the help text
    const char* details;  // the rest of 'pixmere help <name>': options and behaviour
    int (*run)(const Arguments& arguments);
};

// Every command, in the order the help text lists them.
const std::vector<Command>& commands();
// The row of a command of the table.
const Command& command(const std::string& name);
// Null when no command has that name.
const Command* findCommand(const std::string& name);
// "pixmere help <name>": usage, summary, details and the exit codes.
void printCommandHelp(const Command& command, std::FILE* out);
// The exit codes' part of the help texts.
const char* exitCodesText();
// "pixmere <library version> (...)": the version line of --version and the demo.
std::string versionLine();

// The commands' bodies (one source file each).
int runFormats(const Arguments& arguments);
int runInfo(const Arguments& arguments);
int runConvert(const Arguments& arguments);
int runView(const Arguments& arguments);

// The read-ahead budget of this run, in MiB, from --memory; 0 keeps the session's own.
// startToolkit applies it before any image is opened.
void setMemoryBudget(int mebibytes);
int memoryBudget();
// "memory: read-ahead budget B MiB, peak resident P KiB": the budget in effect and the
// process's peak resident memory so far.
std::string memoryLine();
// The least budget in MiB that one row of the frame's tiles needs, in the session's
// default tile layout; empty when the budget in effect holds it, else the one-line refusal.
std::string memoryShortfall(const Imgo::FileReadDescriptor& image, const std::string& path);

// Starts the toolkit as a host does; null, with the message printed, when it has
// no session.
NuHostImageAppServices* startToolkit();

// One line on standard error, "pixmere: <message>"; answer the exit code.
int fail(const std::string& message);
int usageError(const Command& command, const std::string& message);

std::string toUtf8(const char16_t* text);

// A path as the toolkit takes it (a UTF-16 file path specifier).
Imgo::FileSpecifier pathSpecifier(const std::string& path);
// 'path', for messages.
std::string inQuotes(const std::string& path);
// The codec's format name, or "(unnamed format)".
std::string formatName(const Imgo::ImageFormatCodec* codec);
// The message of a toolkit exception, with what its kind and code mean when the text alone
// names only the step that failed ("Image::Image (the frame's pixels cannot be read ...)").
std::string explainedMessage(const Imgo::IMGOException* exception);
// The same, and the exception is deleted.
std::string takeMessage(Imgo::IMGOException* exception);
// "a PNG" / "an ECW": the name with its indefinite article.
std::string withArticle(const std::string& name);

// Why a file that its codec calls damaged is: the codec's own message when it gives one,
// else what the host finds in the file's structure; "" when neither says.
std::string damageReason(const std::string& path, const Imgo::ImageFormatCodec* codec, bool scanStructure = true);

// Opens an image file as a host does: the registered codec that recognises it reads
// it. Null when it cannot, with the one-line reason in reason (the file is missing,
// not a regular file, empty, of no registered format, of a variant its codec cannot
// decode, or damaged).
std::unique_ptr<Imgo::FileReadDescriptor> openImageFile(const std::string& path, std::string& reason);

}  // namespace PixmereTool
