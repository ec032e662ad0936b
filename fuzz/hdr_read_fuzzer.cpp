// libFuzzer target for Radiance HDR reading through the codec: the input goes to a file of
// this process (the codec reads files by name), then recognition, the frame and its rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "codecs/hdr/hdr_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"

namespace {

// The old encoding's repeats let a few bytes describe a huge picture: such inputs are
// recognised and described, but only pictures up to this size are decoded here.
constexpr std::int64_t kMaxPixels = 1 << 22;

const std::string& inputPath()
{
    static const std::string path = [] {
        const std::filesystem::path shm("/dev/shm");
        const auto dir = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return (dir / ("pixmere-hdr-fuzz-" + std::to_string(getpid()) + ".hdr")).string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::FILE* file = std::fopen(inputPath().c_str(), "wb");
        if (file == nullptr)
            return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    HDRFormatCodec codec;
    const Imgo::FileSpecifier specifier(Imgo::makeStringBuffer(inputPath().c_str()), Imgo::FileSpecifier::FilePath);
    codec.isDecodableFile(specifier, nullptr);
    try {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        if (!frame)
            return 0;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        delete frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder);
        if (std::int64_t(rows) * columns > kMaxPixels)
            return 0;
        std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
        Imgo::DataBuffer row(it->bytesPerRow());
        it->start();
        for (int y = 0; y < it->numRows(); ++y) {
            it->getRow(row);
            if (y + 1 < it->numRows())
                it->nextRow();
        }
        it->finish();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    return 0;
}
