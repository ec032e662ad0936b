// libFuzzer target for Photoshop document reading: the input is written to a file of
// its own folder and read by path (recognition, the section walk, the frame, and the
// composite's rows whole, as a region and sampled).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/psd/psd_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Saves the input to a file, lets the codec recognise it, then opens it and reads each frame
// twice: once whole and once as a region. The pixel limit stops only the row reading; descriptions
// and properties are fetched for images of any size. Codec exceptions are caught around single
// steps, so one failure does not keep the later steps from running.
constexpr std::uint64_t kMaxPixels = 1u << 20;

template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void readFrame(Imgo::ReadImageFileFrameInterface& frame, bool region)
{
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    frame.dataModelType();
    ignoringCodecErrors([&] { delete frame.newPropertySetIterator(); });
    // Each identifier has its own guard, so one that throws does not end the loop.
    for (int id = 0; id <= 17; ++id)
        ignoringCodecErrors(
            [&] { delete frame.getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id)); });
    // The signs are checked first, since a negative value cast to an unsigned type would make the
    // product meaningless.
    if (height < 0 || width < 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
        return;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
        if (!iterator)
            return;
        if (region) {
            // A region, then a sampled output size of it.
            auto& rows = dynamic_cast<PsdRowIterator&>(*iterator);
            // For an image 9 wide and 6 high the region starts at row 2, column 3 and ends at row
            // 5, column 5, and the output size is 4 by 4.
            rows.setRegionStart(height / 3, width / 3);
            rows.setRegionEnd(height - 1, width / 2 + 1);
            if (width > 2 && height > 2)
                rows.setOutputSize(Imgo::Size(width / 3 + 1, height / 2 + 1));
        }
        // Asked for only after the region and output size are set, so that the buffer fits the
        // rows those settings produce.
        Bytes row(static_cast<std::size_t>(iterator->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        iterator->start();
        for (int y = 0; y < iterator->numRows(); ++y) {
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
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(i));
        if (frame) {
            readFrame(*frame, false);
            readFrame(*frame, true);
        }
    }
}

// The folder is made on the first call and kept for the life of the process, so processes running
// side by side do not overwrite each other's input. If it cannot be made, /tmp itself is used.
const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/pixmere-fuzz-psd-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/input.psd";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);

    PsdFormatCodec codec;
    // The answer is ignored, so openImage also gets inputs that recognition turns down.
    codec.isDecodableFile(file, nullptr);
    ignoringCodecErrors([&] { readFile(codec.openImage(&file)); });
    return 0;
}
