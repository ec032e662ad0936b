// libFuzzer target for GIF reading from memory: the read file over a seekable stream,
// the frame's description, palette and properties, then every row through two
// iterators taking turns on the shared stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/gif/gif_codec.h"
#include "codecs/gif_test_support.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

namespace {

// Rows past this are not asked for: a tiny file may claim 65535 x 65535 of 255s.
constexpr std::uint64_t kMaxPixels = 1u << 22;

void readAll(const std::uint8_t* data, std::size_t size)
{
    const GifFormatCodec codec;
    GifTest::MemoryStream input(GifTest::Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(static_cast<Imgo::DataStreamInterface*>(&input)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return;
    int height = 0, width = 0;
    frame->getDataSize(height, width);
    std::vector<unsigned char> palette(256 * 3);
    frame->getPalette(256, palette.data());
    delete frame->newPropertySetIterator();
    for (int id = 0; id <= 17; ++id)
        delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
        return;
    std::unique_ptr<Imgo::RowIteratorInterface> a(frame->newRowIterator());
    std::unique_ptr<Imgo::RowIteratorInterface> b(frame->newRowIterator());
    std::vector<unsigned char> row(std::size_t(a->bytesPerRow()) + 1);
    Imgo::StaticBuffer buffer(row.data(), a->bytesPerRow());
    a->start();
    b->start();
    for (int y = 0; y < a->numRows(); ++y) {
        if (y > 0) {
            a->nextRow();
            b->nextRow();
        }
        a->getRow(buffer);
        b->getRow(buffer);
    }
    a->finish();
    b->finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        readAll(data, size);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    return 0;
}
