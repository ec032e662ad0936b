// The command table of the example host program and the helpers its commands share.
#include "commands.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/file_read_descriptor.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "host/host_services.h"
#include "grid_facts.h"
#include "png_facts.h"
#include "image/data_model.h"
#include "image/image_exceptions.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/file_specifier.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"
#include "runtime/version_record.h"

namespace PixmereTool {

// A new command is one row here and one source file beside this one.
const std::vector<Command>& commands()
{
    // Built on the first call and kept for the whole run, so the references and pointers that
    // command and findCommand hand out stay valid. A row holds the name, usage, summary, details
    // and function in that order. The details must end with a newline and the summary without a
    // full stop, because printCommandHelp adds the stop and puts the exit codes straight after the
    // details.
    static const std::vector<Command> table = {
        {"formats", "[--json]", "list the registered format codecs, what they do and their extensions",
         "One line per codec: its format name, r (read only) or rw (read and written), and the\n"
         "file extensions it claims. Plug-in codecs named in the registry follow the built-in ones.\n"
         "\n"
         "  --json   the same list as a JSON array of {name, shortName, extensions, read, write}\n",
         &runFormats},
        {"info", "FILE [--json]", "describe an image file: format, frames, data models, properties",
         "For each frame: its size, its data model in plain words (sample type and bits,\n"
         "channels, palette size) and every property the codec lists, as name = value.\n"
         "Texts longer than 200 characters are cut, with \"...\".\n"
         "\n"
         "  --json   the same description as one JSON object on standard output, for scripts\n",
         &runInfo},
        {"convert", "IN OUT [--frame N] [--format NAME] [--compression NAME|N] [--quality N] [--size SIZE [--exact] [--kernel NAME]] [--rotate DEG [--fill R,G,B]] [--strict] [--threads N] [--force] [--quiet] [--verbose] [--]",
         "write a frame of IN to OUT, in the format of OUT's extension or NAME",
         "The frame is written to a temporary file beside OUT, which takes OUT's name only once\n"
         "the whole frame is written: a failed or interrupted conversion leaves no partial file\n"
         "and leaves an existing OUT as it was. The frame's properties are copied where the\n"
         "output format holds them. When the reader narrows the input's data (16-bit PNG\n"
         "samples read as 8-bit, unknown text keywords read as Title, iTXt and iCCP not read),\n"
         "one warning line on standard error says so.\n"
         "A frame whose data model the output format cannot hold is converted to the nearest\n"
         "model it does hold, and one warning line on standard error names what changed:\n"
         "palette and bitonal frames become RGB or gray, 16-bit samples 8-bit ones (their high\n"
         "byte), half and float frames are tone-mapped for display, signed samples are offset\n"
         "to unsigned ones, alpha is dropped. The frame's placement and no-data value go with\n"
         "it where the output holds them (GeoTIFF tags, or world files beside OUT).\n"
         "\n"
         "  --frame N      the frame to write (0, the first, unless given)\n"
         "  --format NAME  the output format, by its name, short name or an extension (png, jpeg,\n"
         "                 tiff, ...; see 'pixmere formats'); without it OUT's extension decides\n"
         "                 (.jpeg, .jpe, .tiff, .dib and other common spellings included)\n"
         "  --compression NAME|N  the output's compression, one of the choices its format offers\n"
         "                 for the image: TIFF none, lzw, deflate (zip), packbits, jpeg, ccitt (or\n"
         "                 group4, group3, rle for bitonal images); JPEG 2000 lossless, 4:1, 10:1,\n"
         "                 25:1 (or 4, 10, 25); PNG the zlib level 0, 1, 3, 6 (the default) or 9,\n"
         "                 where levels 1 to 3 write 2 to 3 times faster than 6 for files about 15%\n"
         "                 larger. The summary names the compression written when it is not the\n"
         "                 writer's default.\n"
         "  --quality N    the quality of a lossy format that takes one (JPEG): 0 to 100, 100 unless given\n"
         "  --size SIZE    resize the frame (the image as displayed, after its orientation): W or Wx\n"
         "                 (that width, the height keeping the aspect), xH, WxH (the largest size of\n"
         "                 the frame's aspect inside W x H), WxH! or --exact (exactly W x H), N%\n"
         "                 (both sides scaled); bitonal drawings come out as gray, palettes as RGB\n"
         "  --exact        --size WxH is the size itself, not a box to fit in\n"
         "  --kernel NAME  the resampling kernel of --size: lanczos3 (the default), mitchell,\n"
         "                 bspline, bell, cubic, triangle, or nearest (no filtering)\n"
         "  --strict       refuse a frame whose data model the output format cannot hold, instead\n"
         "                 of narrowing it (for scripts that must not lose data)\n"
         "  --force        replace OUT when it exists and is a regular file (without it an existing\n"
         "                 file is never replaced; devices, pipes and folders never are)\n"
         "  --quiet        no progress bar and no closing summary\n"
         "  --verbose      after the summary, the read-ahead memory budget in effect and the most\n"
         "                 of it the conversion held at once (see 'pixmere --memory')\n"
         "  --rotate DEG   rotate the frame by DEG degrees, clockwise; the output grows to hold it\n"
         "  --fill R,G,B   the colour of the pixels the rotation uncovers (black unless given)\n"
         "  --threads N    render a resize or rotation in bands on N threads (else PIXMERE_THREADS,\n"
         "                 else every processor); the output is the same for every N\n"
         "  --             what follows is a file, even when it starts with '-'\n"
         "\n"
         "The progress bar is drawn on standard error only when it is a terminal.\n",
         &runConvert},
        {"view", "IN OUT --size WxH [--origin X,Y] [--scale S] [--rotate DEG] [--mirror] [--region X,Y,W,H] [--kernel K] [--format NAME] [--threads N] [--force] [--quiet] [--]",
         "place IN in a W x H raster, scaled, turned and mirrored, and write that raster to OUT",
         "The image is placed as a host that displays it places it: its first corner at the\n"
         "origin, scaled by S, turned DEG degrees clockwise about that corner and, with --mirror,\n"
         "flipped left to right within its own extent. Only the visible part of IN is read.\n"
         "Pixels the image does not cover take its clear colour.\n"
         "\n"
         "  --size WxH        the output raster (required)\n"
         "  --origin X,Y      where the image's first corner lies in the output (0,0 unless given)\n"
         "  --scale S         output pixels per image pixel (1 unless given)\n"
         "  --rotate DEG      degrees, clockwise\n"
         "  --mirror          flip the image left to right\n"
         "  --region X,Y,W,H  the part of IN that may be shown; without --origin and --scale the\n"
         "                    region is scaled to fit inside the raster, its corner at the raster's\n"
         "  --kernel K        lanczos3 (the default), mitchell, bspline, bell, cubic, triangle, nearest\n"
         "  --format NAME     the output format (as for convert); else OUT's extension decides\n"
         "  --force           replace OUT when it exists (a regular file only)\n"
         "  --quiet           no closing line\n"
         "  --threads N       render in bands on N threads (else PIXMERE_THREADS, else every\n"
         "                    processor); the output is the same for every N\n"
         "  --                what follows is a file, even when it starts with '-'\n",
         &runView},
    };
    return table;
}

const Command& command(const std::string& name)
{
    const Command* row = findCommand(name);
    // An unknown name gives the first row instead of an error, so the table must not be empty. A
    // caller who needs to know whether the name exists uses findCommand.
    return row != nullptr ? *row : commands().front();
}

const Command* findCommand(const std::string& name)
{
    // name is a std::string, so == compares characters and not pointers; the match is exact, case
    // included, and abbreviations are not found.
    for (const Command& row : commands())
        if (name == row.name)
            return &row;
    return nullptr;
}

const char* exitCodesText()
{
    // The literals join into one constant string, which the caller must not free. The numbers are
    // those that fail and usageError hand back as Failure and UsageError, so the text and the
    // values have to change together.
    return "exit codes:\n"
           "  0  success\n"
           "  1  the work failed: unreadable or damaged input, unknown format, write failure\n"
           "  2  wrong use: unknown command or option, missing or extra arguments\n"
           "  interrupted by SIGINT or SIGTERM: the shell's 130 or 143; no output file is left behind\n";
}

void printCommandHelp(const Command& command, std::FILE* out)
{
    // The space after the name is printed only when there is a usage text, so a command without
    // arguments does not end its usage line in a blank.
    std::fprintf(out, "usage: pixmere %s%s%s\n\n%s.\n\n%s\n%s", command.name, *command.usage ? " " : "",
                 command.usage, command.summary, command.details, exitCodesText());
}

std::string versionLine()
{
    // The record's numbers: major, minor, patch, then the build numbers.
    unsigned int numbers[7] = {};
    // Returns how many numbers were read, which may be fewer than the seven asked for; the entries
    // past that count stay 0 and are not printed.
    const int count = Imgo::readVersionNumbers(Imgo::coreVersionRecord(), numbers, 7);
    std::string version;
    // At most three numbers make the version: 2, 5, 1 gives "2.5.1", and a record with only two
    // gives "2.5".
    for (int i = 0; i < count && i < 3; ++i)
        version += (i ? "." : "") + std::to_string(numbers[i]);
    // Still empty when the count was zero or less, so a record that cannot be read gives this text
    // instead of a line with a gap in it.
    if (version.empty())
        return "pixmere (library version unknown)";
    std::string line = "pixmere " + version + " (Pixmere imaging library " + version;
    // The build is shown only when all seven numbers were read, as it uses the last three, indexes
    // 4 to 6; index 3 is not shown.
    if (count == 7)
        line += ", build " + std::to_string(numbers[4]) + "." + std::to_string(numbers[5]) + "." +
                std::to_string(numbers[6]);
    return line + ")";
}

namespace {

int& budgetMiB()
{
    // The one place the budget is kept, shared by the functions below. 0 means no budget was set,
    // and startToolkit and memoryShortfall then leave the matter alone.
    static int mebibytes = 0;
    return mebibytes;
}

}  // namespace

void setMemoryBudget(int mebibytes)
{
    // Has to be called before startToolkit, which hands the value to the session once; a later
    // change would reach memoryShortfall but not the session.
    budgetMiB() = mebibytes;
}

int memoryBudget()
{
    return budgetMiB();
}

NuHostImageAppServices* startToolkit()
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    // The session is asked for only when there are services, so the one null test below covers a
    // failure of either step.
    Imgo::IMGOSettingsInterface* session = services != nullptr ? zqimgoGetImgoSession() : nullptr;
    if (session == nullptr) {
        // The message is already printed here, so a caller that gets null only has to return its
        // exit code.
        fail("cannot start the toolkit: no session could be made (is the temporary directory writable?)");
        return nullptr;
    }
    // setReadAheadMemory counts in KiB and the budget in MiB: 64 becomes 65536. Without a budget
    // the session keeps the amount it has.
    if (budgetMiB() > 0)
        session->setReadAheadMemory(budgetMiB() * 1024);
    return services;
}

std::string memoryLine()
{
    Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny();
    // The report can be asked for in a run where no session exists; that is answered with a line
    // of its own, since the budget is read from the session.
    if (session == nullptr)
        return "memory: no session\n";
    // The process's peak resident memory: the read-ahead, the working rows and the fixed cost
    // of the program together (what a user measures), so the budget can be checked against it.
    struct rusage usage {};
    // On Linux ru_maxrss is in KiB already, so it is printed without conversion; a failed
    // getrusage shows as 0 and does not stop the report.
    const long peakKiB = ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
    // Read back from the session and not from budgetMiB, so the line is right when no budget was
    // given too. The division rounds down: 1536 KiB shows as 1 MiB.
    const int budgetKiB = session->readAheadMemory();
    return "memory: read-ahead budget " + std::to_string(budgetKiB / 1024) + " MiB, peak resident " +
           std::to_string(peakKiB) + " KiB\n";
}

std::string memoryShortfall(const Imgo::FileReadDescriptor& image, const std::string& path)
{
    // Without a budget of the user's there is nothing to compare with, and the empty text means no
    // objection.
    if (budgetMiB() <= 0)
        return {};
    Imgo::Size size;
    image.getDataSize(size);
    const Imgo::DataModel& model = image.dataModel();
    int tileWidth = 0, tileHeight = 0;
    Imgo::DataModel::tileSize(model.defaultTileSize(), tileWidth, tileHeight);
    // Rules out a division by zero below. Sizes that make no sense are not this function's to
    // report, so they count as no objection.
    if (tileWidth <= 0 || tileHeight <= 0 || size.width <= 0)
        return {};
    // Rounded up, because a tile cut by the right edge is held whole: a width of 20000 with tiles
    // of 256 gives 79 across. The cast makes the sum and the products after it 64-bit, so large
    // images do not overflow an int.
    const long long across = (size.width + (long long)tileWidth - 1) / tileWidth;
    const long long row = across * tileHeight * Imgo::DataModel::bytesPerRow(tileWidth, model.bitsPerPixel());
    // Rounded up to whole MiB, so that the figure in the message is enough when the user gives it
    // back. 79 tiles of 256 rows at 768 bytes a tile row are 15532032 bytes, about 14.8 MiB, and
    // give 15: a budget of 15 passes, one of 14 is refused.
    const long long least = (row + (1ll << 20) - 1) >> 20;
    if (least <= budgetMiB())
        return {};
    return "--memory " + std::to_string(budgetMiB()) + " is below what one tile row of " + inQuotes(path) +
           " needs: at least " + std::to_string(least) + " MiB";
}

int fail(const std::string& message)
{
    // The message goes through %s and not as the format itself, because it often holds a path, and
    // a % in a file name would be read as a conversion.
    std::fprintf(stderr, "pixmere: %s\n", message.c_str());
    // Returned so that a command can report and end in one statement, return fail(...).
    return Failure;
}

int usageError(const Command& command, const std::string& message)
{
    // Adds the command's usage to the reason on the same line, so the error stays one line for
    // scripts that read standard error.
    std::fprintf(stderr, "pixmere: %s (usage: pixmere %s%s%s)\n", message.c_str(), command.name,
                 *command.usage ? " " : "", command.usage);
    return UsageError;
}

std::string toUtf8(const char16_t* text)
{
    // Null gives an empty text, so callers can pass on an optional string without a test of their
    // own.
    return text != nullptr ? Imgo::utf16ToUtf8(text) : std::string();
}

Imgo::FileSpecifier pathSpecifier(const std::string& path)
{
    // The path's bytes are taken as UTF-8, whatever the locale, and the text as a file path.
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(path, Imgo::StringBuffer::Utf8), Imgo::FileSpecifier::FilePath);
}

std::string inQuotes(const std::string& path)
{
    // For messages only: a quote inside the path is not escaped, so the result is not fit for a
    // shell command.
    return "'" + path + "'";
}

std::string formatName(const Imgo::ImageFormatCodec* codec)
{
    // Both fallbacks are there so that the name is never empty, as it is set into the middle of
    // sentences.
    if (codec == nullptr)
        return "(no format)";
    Imgo::StringBuffer text;
    codec->getFormatName(text);
    const std::string name = Imgo::toUtf8(text);
    return name.empty() ? "(unnamed format)" : name;
}

namespace {

// What an exception's kind and code mean for the user, "" when they say nothing more than
// its text does.
std::string meaningOf(const Imgo::IMGOException* exception)
{
    // The exception classes are tried one after another. Within a class, a code that has no text
    // returns at once instead of falling through to the classes below, and a new code needs a case
    // here only if its meaning helps the user.
    if (const auto* codec = dynamic_cast<const Imgo::FormatCodecException*>(exception)) {
        switch (codec->getExceptionType()) {
        case Imgo::FormatCodecException::CorruptFile: return "the file is damaged or cut short";
        // Codes that come to the same thing for a user share one text, here the three ways in
        // which size and data disagree.
        case Imgo::FormatCodecException::InvalidRowIteratorDimensions:
        case Imgo::FormatCodecException::RowIteratorParametersMismatch:
        case Imgo::FormatCodecException::ParametersSetMismatch: return "the frame's size does not match its data";
        case Imgo::FormatCodecException::UnsupportedDataModel:
        case Imgo::FormatCodecException::InvalidBitsPerPixel:
        case Imgo::FormatCodecException::UnsupportedModelType: return "the format cannot hold this data model";
        case Imgo::FormatCodecException::InvalidParameter: return "a value in the file or the request is out of range";
        case Imgo::FormatCodecException::RequiredPropertiesNotSet: return "the writer lacks properties it needs";
        default: return {};
        }
    }
    if (const auto* descriptor = dynamic_cast<const Imgo::FileDescriptorException*>(exception)) {
        switch (descriptor->getExceptionType()) {
        case Imgo::FileDescriptorException::NoReadFile: return "the file's codec could not open it (damaged or cut short?)";
        case Imgo::FileDescriptorException::UnsupportedRequest: return "the file's codec cannot serve this request";
        case Imgo::FileDescriptorException::NotCopyable: return "the frame cannot be described as a data model";
        case Imgo::FileDescriptorException::NotRecognised: return "no codec recognises the file";
        case Imgo::FileDescriptorException::UnsupportedRead: return "the frame cannot be read at a reduced size";
        default: return {};
        }
    }
    // The codes are numbered per class, so a code can be read only after the cast has told which
    // class it belongs to.
    if (const auto* construction = dynamic_cast<const Imgo::ImageConstructionException*>(exception)) {
        switch (construction->getExceptionType()) {
        case Imgo::ImageConstructionException::BadSize: return "the frame's size is not one an image can have";
        case Imgo::ImageConstructionException::UnsupportedSource:
        case Imgo::ImageConstructionException::NothingToRead: return "the frame's pixels cannot be read (the file is damaged or of a layout this reader does not read)";
        case Imgo::ImageConstructionException::StorageUnavailable: return "no memory or paging space for the image";
        default: return {};
        }
    }
    if (const auto* image = dynamic_cast<const Imgo::ImageException*>(exception)) {
        if (image->getExceptionType() == Imgo::ImageException::CorruptData)
            return "the file is damaged or cut short";
        return {};
    }
    // This kind is explained by its class alone; its code is not looked at.
    if (dynamic_cast<const Imgo::SystemException*>(exception) != nullptr)
        return "the paging file could not be used (is the temporary directory full?)";
    return {};
}

// A text that names a step ("Image::Image", "PcxRowIteratorUC::Invalid Frame") or is a bare
// fixed text ("NULL data") rather than a sentence a user can act on.
bool terse(const std::string& message)
{
    // Three tests, any of which is enough: a scope mark, a text without a space, or the prefix
    // "NULL ". The last is needed because "NULL data" has a space and would pass as a sentence
    // under the first two.
    return message.find("::") != std::string::npos || message.find(' ') == std::string::npos ||
           message.compare(0, 5, "NULL ") == 0;
}

}  // namespace

std::string explainedMessage(const Imgo::IMGOException* exception)
{
    std::string message;
    // Both the exception and its message may be null; either case ends in the text below.
    if (exception != nullptr && exception->getMessage() != nullptr)
        message = Imgo::toUtf8(*exception->getMessage());
    // This text counts as a sentence for terse, so it is returned as it stands. That also means a
    // null exception never reaches meaningOf.
    if (message.empty())
        message = "unknown toolkit error";
    if (!terse(message))
        return message;
    const std::string meaning = meaningOf(exception);
    // The toolkit's text stays in front of the meaning, so a report can still be matched to its
    // source: "PcxRowIteratorUC::Invalid Frame (the file is damaged or cut short)" for a
    // CorruptFile.
    return meaning.empty() ? message : message + " (" + meaning + ")";
}

std::string takeMessage(Imgo::IMGOException* exception)
{
    // The text is copied out before the delete, as it belongs to the exception. This takes
    // ownership: the caller must not use or delete the exception afterwards.
    const std::string message = explainedMessage(exception);
    delete exception;
    return message;
}

std::string withArticle(const std::string& name)
{
    // "an ECW file", "an Arc/Info grid", "an RLC raster", but "a USGS model", "a SPOT file".
    const std::string word = name.substr(0, name.find_first_of(" /"));
    // An empty name, or one that starts with a space or a slash, has no first letter to judge by.
    if (word.empty())
        return "a " + name;
    const char first = word[0];
    // An acronym has at least two characters and no lower-case letter; digits do not count against
    // it. It is spelled out letter by letter, so the sound of its first letter's name decides, not
    // the letter.
    bool acronym = word.size() >= 2;
    for (const char c : word)
        if (c >= 'a' && c <= 'z')
            acronym = false;
    // Upper-case names that are spoken as words. Taking the mark away sends them to the rule for
    // words, where the S of SPOT gives "a". A new format name of this sort needs an entry here.
    static const char* const spokenAsWords[] = {"SPOT", "FLIC", "NASA", "SAR"};
    for (const char* spoken : spokenAsWords)
        if (word == spoken)
            acronym = false;
    bool vowelSound = false;
    if (acronym)
        vowelSound = std::string("AEFHILMNORSX").find(first) != std::string::npos;
    else
        vowelSound = std::string("AEIOaeio").find(first) != std::string::npos ||
                     ((first == 'U' || first == 'u') && word.size() > 1 && !(word[1] >= 'A' && word[1] <= 'Z') &&
                      word.compare(0, 3, "Uni") != 0 && word.compare(0, 3, "Use") != 0);
    return (vowelSound ? "an " : "a ") + name;
}

std::string damageReason(const std::string& path, const Imgo::ImageFormatCodec* codec, bool scanStructure)
{
    // The codec's own words first: opening the file, and its first frame, through the
    // codec may throw its exception with the reason.
    if (codec != nullptr) {
        // The file is opened a second time only to hear why it fails; an empty result means no
        // reason was found, and callers must word that case themselves.
        const Imgo::FileSpecifier file = pathSpecifier(path);
        try {
            std::unique_ptr<Imgo::ReadImageFileInterface> image(codec->openImage(&file));
            // The frame is dropped as soon as it is open, since only the exception it may throw is
            // of interest. The count is tested first so that frame 0 is not asked of a file that
            // has none.
            if (image != nullptr && image->numFrames() > 0)
                std::unique_ptr<Imgo::ReadImageFileFrameInterface>(image->openFrame(0));
        } catch (Imgo::IMGOException* e) {
            // The first exception of the toolkit is the answer, and takeMessage frees it.
            // Exceptions of any other kind are swallowed by the handler below, and the search goes
            // on with the file's structure.
            return takeMessage(e);
        } catch (...) {
        }
    }
    // Else what the host sees of the file's structure, for the formats it knows.
    return scanStructure ? scanPng(path).damage : std::string();
}

namespace {

// Variants of known formats that no registered codec recognises, told by their first bytes, so
// that a user hears what the file is rather than "no format": "a BigTIFF file (BigTIFF is not
// supported)". "" for anything else.
std::string unreadVariant(const std::string& path)
{
    unsigned char head[4] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // No reason is given for a file that cannot be opened here, as this is only a guess at its
    // kind; the caller then uses its general text.
    if (file == nullptr)
        return {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The first two bytes give the byte order, II little-endian and MM big-endian, and the number
    // after them is 43 in that order where classic TIFF has 42. All four bytes must have been
    // read, so a shorter file never matches.
    if (got == 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 43 && head[3] == 0) ||
                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 43)))
        return "a BigTIFF file (BigTIFF is not supported: only classic TIFF files are read)";
    return {};
}

}  // namespace

std::unique_ptr<Imgo::FileReadDescriptor> openImageFile(const std::string& path, std::string& reason)
{
    // Only regular files and folders (a grid coverage is a folder of files) are handed to the
    // codecs: a pipe or a device would give a codec nothing sensible to recognise (or never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failure gives null with reason set, here and at every later step. O_NONBLOCK is in the
    // flags because opening a pipe that nobody writes to would otherwise wait, and the test for
    // regular files below would never be reached.
    if (fd < 0) {
        reason = "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    // fstat asks about the file just opened and not about the name again. The descriptor serves
    // this question alone and is closed before the codecs open the path themselves.
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    const bool folder = known && S_ISDIR(status.st_mode);
    if (!known || (!S_ISREG(status.st_mode) && !folder)) {
        reason = "cannot read " + inQuotes(path) + ": not a regular file";
        return nullptr;
    }
    // Folders are left out because their size says nothing about what they hold.
    if (!folder && status.st_size == 0) {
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
        // takeMessage frees the exception, so nothing else is needed before the return.
        reason = "cannot read " + inQuotes(path) + ": " + takeMessage(e);
        return nullptr;
    }
    // Past this test codec is not null, which formatName and damageReason below build on. A codec
    // that was set together with NotThisFormat counts as no match.
    if (codec == nullptr || answer == Imgo::ImageFormatCodec::NotThisFormat) {
        std::string variant = unreadVariant(path);
        // The grid test is asked only when the first bytes told nothing. Both texts follow " is "
        // in the message, so they have to begin with their article.
        if (variant.empty())
            variant = gridLookAlike(path);
        reason = inQuotes(path) + (variant.empty() ? " is not a file of any registered format (see 'pixmere formats')"
                                                   : " is " + variant);
        return nullptr;
    }
    const std::string name = formatName(codec);
    if (answer == Imgo::ImageFormatCodec::RecognisedNotDecodable) {
        // The codec's own words say which variant it is, when opening it through the codec tells.
        const std::string why = damageReason(path, codec, false);
        reason = inQuotes(path) + " is " + withArticle(name) + " file of a kind its codec cannot decode" +
                 (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    if (answer == Imgo::ImageFormatCodec::DamagedFile) {
        const std::string why = damageReason(path, codec);
        // withArticle is not used here, since the article stands before "damaged" and not before
        // the name.
        reason = inQuotes(path) + " is a damaged " + name + " file" + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    try {
        return std::make_unique<Imgo::FileReadDescriptor>(file, codec);
    } catch (Imgo::IMGOException* e) {
        // Its text is dropped in favour of damageReason, which opens the file through the codec
        // directly and can get the codec's own words. When that finds nothing, the general
        // "damaged or cut short" stands in the message.
        delete e;
        const std::string why = damageReason(path, codec);
        reason = inQuotes(path) + " cannot be opened as " + withArticle(name) + " file: " +
                 (why.empty() ? "damaged or cut short" : why);
        return nullptr;
    }
}

}  // namespace PixmereTool
