// libFuzzer target for OpenEXR reading through the codec: the library reads files by
// name, so each input goes to a file of this process first; then recognition, every
// frame's description and properties, the rows of every iterator kind, and the stored
// levels. Only the toolkit's own exceptions may come out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/exr/exr_codec.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"

namespace {

// One file per process is rewritten for each input, then recognised, opened and walked frame by
// frame. Both the full-size rows and a reduced level go through pull, which keeps the call order
// of start, getRow, nextRow and finish. Errors are swallowed at two depths: the inner wrappers let
// the next step or frame go on after a failed read, while the outer one ends the input. The pixel
// limit is checked per frame, after its description and properties have been read.
constexpr std::int64_t kMaxPixels = 1 << 20;

const std::string& inputPath()
{
    // The path is worked out once and kept for the whole run. The process id in the name keeps
    // parallel fuzzer processes from overwriting each other's input.
    static const std::string path = [] {
        const std::filesystem::path shm("/dev/shm");
        // On Linux this directory is held in memory, which spares the disk a write for every
        // input.
        const auto dir = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return (dir / ("pixmere-exr-fuzz-" + std::to_string(getpid()) + ".exr")).string();
    }();
    return path;
}

template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void pull(Imgo::RowIteratorInterface& it)
{
    // The buffer takes its size from the iterator as it stands, so any output size must be set
    // before pull is called.
    Imgo::DataBuffer row(it.bytesPerRow());
    it.start();
    for (int y = 0; y < it.numRows(); ++y) {
        it.getRow(row);
        // The iterator is not moved past the last row: 3 rows mean 3 reads and 2 advances.
        if (y + 1 < it.numRows())
            it.nextRow();
    }
    it.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // Opening for writing empties the file, so no tail of a longer earlier input remains. It
        // is closed before the codec opens it, which flushes the buffered bytes.
        std::FILE* file = std::fopen(inputPath().c_str(), "wb");
        if (file == nullptr)
            return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    EXRFormatCodec codec;
    const Imgo::FileSpecifier specifier(Imgo::makeStringBuffer(inputPath().c_str()), Imgo::FileSpecifier::FilePath);
    // Recognition runs outside the wrapper, so even a toolkit exception from it would stop the
    // fuzzer.
    if (codec.isDecodableFile(specifier, nullptr) != Imgo::ImageFormatCodec::Decodable)
        return 0;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        // Reading stops after eight frames, which bounds the time spent on one input.
        for (int index = 0; index < file->numFrames() && index < 8; ++index) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(index));
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            frame->dataModelType();
            frame->dataOrientation();
            const int edges[] = {16, 32, 64};
            frame->isTiled(3, edges);
            delete frame->newPropertySetIterator();
            delete frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder);
            if (std::int64_t(rows) * columns > kMaxPixels)
                continue;
            ignoringCodecErrors([&] {
                std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
                pull(*it);
            });
            // The same frame object is seen through another interface; the frame pointer still
            // owns it.
            auto* levels = dynamic_cast<Imgo::SubSamplingInterface*>(frame.get());
            if (levels == nullptr || !frame->isAccessModeSupported(3))
                continue;
            ignoringCodecErrors([&] {
                Imgo::Size nearest, atLeast;
                const Imgo::Size full(columns, rows);
                // The request is about a third of the width and half of the height, so 90 columns
                // by 40 rows asks for 31 by 21. Adding one keeps either side from being zero.
                if (!levels->getSubSampledSize(full, Imgo::Size(columns / 3 + 1, rows / 2 + 1), nearest, atLeast))
                    return;
                std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
                auto* reduced = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(it.get());
                if (reduced == nullptr)
                    return;
                reduced->setOutputSize(nearest);
                pull(*reduced);
            });
        }
    });
    return 0;
}
