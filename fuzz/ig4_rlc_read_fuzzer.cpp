// libFuzzer target for IG4 and RLC reading: the input is written to a file of its own
// folder and read through both codecs by path (recognition, frames, properties, rows),
// and through the RLC codec from memory as a caller's stream.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ig4/ig4_codec.h"
#include "codecs/rlc/rlc_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes each input through three routes: IG4 by path, RLC by path, and RLC over SeekableMemory.
// What openImage returns goes to readFile, which owns it and passes its frames to readFrame for
// properties and rows. Codec exceptions are dropped by ignoringCodecErrors, so one route's failure
// doesn't keep the next from running. Both path routes read the same file, which is rewritten for
// each input. Frames above this count, 1,048,576 pixels or 1024 by 1024, are described but their
// rows are not read.
constexpr std::uint64_t kMaxPixels = 1u << 20;

// Stream over its own copy of the bytes. Reading works only while the mode is Read, and seeking
// may leave the position beyond the end.
class SeekableMemory final : public Imgo::SeekableDataStreamInterface {
public:
    explicit SeekableMemory(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        bytesRead = 0;
        // The position test also guards the subtraction below, which is unsigned and would wrap to
        // a huge count once a seek has gone past the end.
        if (bytes <= 0 || mode_ != Read || position_ >= bytes_.size())
            return;
        const std::size_t n = std::min(bytes_.size() - position_, std::size_t(bytes));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = int(n);
    }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int mode) override
    {
        if (mode != Read)
            return false;
        // Only a change of mode goes back to the start; opening again while already in Read keeps
        // the position.
        if (mode_ != mode) {
            mode_ = mode;
            position_ = 0;
        }
        return true;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override { mode_ = 0; }
    int seek(int offset, int origin) override { return int(seek64(offset, origin)); }
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0 : origin == FromEnd ? (long long)bytes_.size() : (long long)position_;
        // A target before the start is refused and the position stays as it was. One past the end
        // is accepted, and reads there give 0 bytes. With 10 bytes, -4 from the end lands on 6.
        if (base + offset < 0)
            return -1;
        position_ = std::size_t(base + offset);
        return (long long)position_;
    }

private:
    Bytes bytes_;
    std::size_t position_ = 0;
    int mode_ = 0;
};

// The codecs throw pointers, so the catcher has to delete them or they would leak. Exceptions of
// other types pass through and end the fuzzing run.
template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void readFrame(Imgo::ReadImageFileFrameInterface& frame)
{
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    frame.dataModelType();
    ignoringCodecErrors([&] { delete frame.newPropertySetIterator(); });
    // Every identifier has its own guard, so one that throws doesn't hide those after it.
    for (int id = 0; id <= 17; ++id)
        ignoringCodecErrors(
            [&] { delete frame.getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id)); });
    // The signs are tested before the casts: -1 by -1 would multiply to 1 in unsigned 64-bit
    // arithmetic and slip under the limit.
    if (height < 0 || width < 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
        return;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
        if (!iterator)
            return;
        Bytes row(static_cast<std::size_t>(iterator->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        iterator->start();
        for (int y = 0; y < iterator->numRows(); ++y) {
            // Advancing at the top of the loop means nextRow isn't called after the last row.
            if (y > 0)
                iterator->nextRow();
            iterator->getRow(buffer);
        }
        iterator->finish();
    });
}

void readFile(Imgo::ReadImageFileInterface* opened)
{
    std::unique_ptr<Imgo::ReadImageFileInterface> file(opened);
    if (!file)
        return;
    for (int i = 0; i < file->numFrames(); ++i) {
        file->getClosureSetFilename(i);
        // Declared inside the loop, so each frame is destroyed before the next opens and before
        // the file that made it.
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(i));
        if (frame)
            readFrame(*frame);
    }
}

// The static runs mkdtemp once per process, so parallel fuzzing processes don't overwrite each
// other's input. If that fails, the path falls back to /tmp. The pattern is a char array because
// mkdtemp writes the chosen name into it.
const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/pixmere-fuzz-ig4-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/input.rlc";
    // The temporary stream is flushed and closed at the end of this statement, before a codec
    // opens the path. Truncating removes the tail of a longer earlier input.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);

    Ig4FormatCodec ig4;
    ig4.isDecodableFile(file, nullptr);
    ignoringCodecErrors([&] { readFile(ig4.openImage(&file)); });

    RlcFormatCodec rlc;
    rlc.isDecodableFile(file, nullptr);
    ignoringCodecErrors([&] { readFile(rlc.openImage(&file)); });
    SeekableMemory stream(Bytes(data, data + size));
    // The cast picks the stream overload of openImage. readFile frees the opened file before the
    // stream goes out of scope.
    ignoringCodecErrors([&] { readFile(rlc.openImage(static_cast<Imgo::DataStreamInterface*>(&stream))); });
    return 0;
}
