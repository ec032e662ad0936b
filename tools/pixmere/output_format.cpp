// The choice of the codec that writes an output (see output_format.h).
#include "output_format.h"

#include <filesystem>
#include <memory>

#include "codec/data_stream.h"
#include "codec/image_format_codec.h"
#include "codec/write_image_file.h"
#include "commands.h"
#include "host/host_services.h"
#include "runtime/session.h"

namespace PixmereTool {

namespace {

// Spellings users type for an extension a codec claims under another spelling. The codecs'
// own lists stay as they are; this is only how the host reads a user's names.
struct Alias {
    const char* typed;
    const char* claimed;
};
constexpr Alias kAliases[] = {
    {"jpeg", "jpg"}, {"jpe", "jpg"}, {"jfif", "jpg"}, {"jfi", "jpg"}, {"jif", "jpg"},
    {"tiff", "tif"}, {"dib", "bmp"}, {"targa", "tga"}, {"jpf", "jp2"},
    {"jpeg2000", "jp2"}, {"jpeg 2000", "jp2"}, {"jpeg-2000", "jp2"}, {"j2000", "jp2"},
};

// Extensions of bare JPEG 2000 codestreams: the JPEG 2000 writer makes .jp2 files (a codestream
// inside its boxes), so a name that promises a bare codestream is refused rather than mislabelled.
constexpr const char* kCodestreamExtensions[] = {"j2k", "j2c", "jpc"};

std::string claimedSpelling(const std::string& typed)
{
    for (const Alias& alias : kAliases)
        if (typed == alias.typed)
            return alias.claimed;
    return typed;
}

bool claimsExtension(const Imgo::ImageFormatCodec* codec, const std::string& extension)
{
    const std::string dotted = "." + extension;
    return codec->isExtensionMatch(dotted.c_str());
}

bool isCodestreamExtension(const std::string& extension)
{
    for (const char* name : kCodestreamExtensions)
        if (extension == name)
            return true;
    return false;
}

std::string codestreamRefusal(const std::string& what)
{
    return what + " names a bare JPEG 2000 codestream, which no registered format writes "
                  "(the JPEG 2000 writer writes .jp2 files)";
}

// A stream that is never used: it only asks a codec whether it writes streams at all.
class UnusedStream final : public Imgo::DataStreamInterface {
public:
    void read(int, unsigned char*, int& got) override { got = -1; }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int) override { return false; }
    bool rewind() override { return false; }
    void close() override {}
};

}  // namespace

bool streams(const Imgo::ImageFormatCodec* codec)
{
    const auto* streaming = dynamic_cast<const Imgo::ImageFormatCodecStreamingInterface*>(codec);
    if (!codec->isFormatFeature(Imgo::ImageFormatCodec::DataStreams) || streaming == nullptr)
        return false;
    UnusedStream probe;
    std::unique_ptr<Imgo::WriteImageFileInterface> writer(streaming->writeImage(&probe));
    return writer != nullptr;
}

int normalisedStatus(const std::string& format, int status, std::string& message)
{
    // The TIFF writer answers the number of frames written: none is a failed write.
    if (!nameMatches(format, "TIFF"))
        return status;
    if (status < 1)
        message = "no frame was written (a write failed or the rows stopped early)";
    return status >= 1 ? 0 : -2;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool writes(const Imgo::ImageFormatCodec* codec)
{
    return (const_cast<Imgo::ImageFormatCodec*>(codec)->codecCapability() & Imgo::ImageFormatCodec::Writes) != 0;
}

bool nameMatches(const std::string& formatName, const std::string& wanted)
{
    const std::string name = lowerAscii(formatName);
    const std::string want = lowerAscii(wanted);
    if (want.empty())
        return false;
    return name == want || lowerAscii(shortName(formatName)) == want;
}

std::string shortName(const std::string& formatName)
{
    const std::size_t open = formatName.rfind('(');
    if (open == std::string::npos || formatName.empty() || formatName.back() != ')')
        return formatName;
    const std::string inside = formatName.substr(open + 1, formatName.size() - open - 2);
    // "CALS Raster (type 1)": the parentheses hold a variant, not a short name.
    if (inside.find(' ') != std::string::npos)
        return formatName.substr(0, formatName.find(' '));
    return inside;
}

const Imgo::ImageFormatCodec* chooseWriter(const std::string& output, const std::string& format,
                                           std::string& reason)
{
    Imgo::IMGOSettingsInterface* session = zqimgoGetImgoSession();
    const int count = session != nullptr ? session->numFormatCodecs() : 0;
    const Imgo::ImageFormatCodec* readOnly = nullptr;
    if (!format.empty()) {
        const std::string wanted = lowerAscii(format);
        if (isCodestreamExtension(wanted)) {
            reason = codestreamRefusal("--format " + format);
            return nullptr;
        }
        // The codec's own names first, then its extensions under any common spelling.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < count; ++i) {
                const Imgo::ImageFormatCodec* codec = session->formatCodec(i);
                if (codec == nullptr)
                    continue;
                const bool match = pass == 0 ? nameMatches(formatName(codec), wanted)
                                             : wanted.find('.') == std::string::npos &&
                                                   claimsExtension(codec, claimedSpelling(wanted));
                if (!match)
                    continue;
                if (writes(codec))
                    return codec;
                readOnly = codec;
            }
            if (readOnly != nullptr)
                break;
        }
        reason = readOnly != nullptr ? formatName(readOnly) + " files can be read but not written"
                                     : "unknown format '" + format + "' (see 'pixmere formats')";
        return nullptr;
    }
    const std::string dotted = lowerAscii(std::filesystem::path(output).extension().string());
    if (dotted.size() < 2) {
        reason = "cannot tell the format of " + inQuotes(output) +
                 " from its name: give it an extension or use --format NAME";
        return nullptr;
    }
    const std::string extension = dotted.substr(1);
    if (isCodestreamExtension(extension)) {
        reason = codestreamRefusal(inQuotes(output));
        return nullptr;
    }
    // The extension as typed first (a codec may claim a spelling itself), then as codecs spell it.
    for (const std::string& candidate : {extension, claimedSpelling(extension)}) {
        for (int i = 0; i < count; ++i) {
            const Imgo::ImageFormatCodec* codec = session->formatCodec(i);
            if (codec == nullptr || !claimsExtension(codec, candidate))
                continue;
            if (writes(codec))
                return codec;
            readOnly = codec;
        }
    }
    reason = readOnly != nullptr ? formatName(readOnly) + " files can be read but not written"
                                 : "no registered format writes '" + dotted + "' files (see 'pixmere formats')";
    return nullptr;
}

}  // namespace PixmereTool
