// libFuzzer target for FormatStreamIo: scripts of reads, seeks and rewinds
// over a file of fuzzed bytes, and of writes and seeks into a new file, are
// checked against the plain model of the stream's rules.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "codec/format_stream_io.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "support/stream_model.h"

namespace {

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

[[noreturn]] void disagree(const std::string& what)
{
    std::fprintf(stderr, "stream and model disagree: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first two bytes split the input into the file and the script; the
    // file may be stretched to pass the buffer size.
    const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    const unsigned char* script = data + 2 + split;
    const size_t scriptSize = size - 2 - split;
    std::vector<unsigned char> file(data + 2, data + 2 + split);
    if (!file.empty() && (data[0] & 1)) {
        const size_t copies = 1 + (20000 / file.size() < 8 ? 20000 / file.size() : 8);
        std::vector<unsigned char> longer;
        for (size_t k = 0; k < copies; ++k)
            longer.insert(longer.end(), file.begin(), file.end());
        file.swap(longer);
    }

    const int fd = ::memfd_create("pixmere-fuzz", 0);
    if (fd < 0)
        return 0;
    if (!file.empty() && ::write(fd, file.data(), file.size()) != ssize_t(file.size())) {
        ::close(fd);
        return 0;
    }
    try {
        FormatStreamIo stream(pathOf("/proc/self/fd/" + std::to_string(fd)));
        ImgoTest::StreamModel model(file);
        const std::string problem = ImgoTest::runReadScript(stream, model, {script, scriptSize});
        if (!problem.empty())
            disagree(problem);
    } catch (Imgo::IMGOException* e) {
        disagree(Imgo::toUtf8(*e->getMessage()));
    }
    ::close(fd);

    // Writing: the same script drives a new file.
    char dir[] = "/tmp/pixmere-fuzz-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 0;
    const std::string path = std::string(dir) + "/out";
    ImgoTest::StreamModel model({});
    try {
        FormatStreamIo stream;
        stream.openFile(pathOf(path), true);
        const std::string problem = ImgoTest::runWriteScript(stream, model, {script, scriptSize});
        if (!problem.empty())
            disagree(problem);
        stream.close();
    } catch (Imgo::IMGOException* e) {
        disagree(Imgo::toUtf8(*e->getMessage()));
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> written;
    if (in) {
        int c;
        while ((c = std::fgetc(in)) != EOF)
            written.push_back(static_cast<unsigned char>(c));
        std::fclose(in);
    }
    ::unlink(path.c_str());
    ::rmdir(dir);
    if (written != model.file())
        disagree("written file");
    return 0;
}
