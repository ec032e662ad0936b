// libFuzzer target for PICT and FLIC reading: the input is written to a file of its own
// folder and read by path through both codecs (recognition, the frame's description,
// properties and rows).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/flic/flic_codec.h"
#include "codecs/pict/pict_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Feeds one input to two codecs in turn through a file on disk, because both are opened by path.
// For each codec the entry point runs recognition, then opens the image and hands it to readFile,
// which passes frame 0 to readFrame. Codec errors arrive as heap-allocated exception pointers, so
// the wrapper here deletes what it catches. Anything of another type passes through and ends the
// run as a finding.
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
    frame.bitsPerPixel();
    frame.bitsUsedPerPixel();
    // Room for 256 RGB entries, so the entry count passed next must not exceed 256.
    Bytes palette(256 * 3);
    frame.getPalette(frame.numPaletteEntries(), palette.data());
    delete frame.newPropertySetIterator();
    delete frame.getProperty(Imgo::FormatCodecPropertyInterface::Correlation);
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame.newRowIterator());
        if (!iterator)
            return;
        Bytes row(static_cast<std::size_t>(iterator->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        iterator->start();
        // start() stands on the first row, so nextRow() runs only between rows: three times for
        // four rows.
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
    // Takes ownership at once, so the file is freed on each way out. The frame is declared later
    // and therefore destroyed before it.
    std::unique_ptr<Imgo::ReadImageFileInterface> file(opened);
    if (!file)
        return;
    file->numFrames();
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (frame)
        readFrame(*frame);
}

const std::string& folder()
{
    static const std::string path = [] {
        // mkdtemp rewrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/pixmere-fuzz-pict-flic-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/input.pct";
    // The temporary stream is flushed and closed at the end of this statement, before a codec
    // opens the path; truncation drops the tail of a longer earlier input.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::utf8ToUtf16(path)), Imgo::FileSpecifier::FilePath);

    PictFormatCodec pict;
    pict.isDecodableFile(file, nullptr);
    ignoringCodecErrors([&] { readFile(pict.openImage(&file)); });

    FlicFormatCodec flic;
    flic.isDecodableFile(file, nullptr);
    ignoringCodecErrors([&] { readFile(flic.openImage(&file)); });
    return 0;
}
