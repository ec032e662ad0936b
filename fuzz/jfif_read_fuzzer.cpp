// libFuzzer target for JPEG reading from memory through the codec: the read file over a
// stream, the frame's description and properties, every row, a second pass, and a
// 1/8 reduced pass; every failure must be the codec's exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jfif/jfif_codec.h"
#include "codecs/jfif_test_support.h"

namespace {

// Larger images are only described: their rows would cost more than the time limit.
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

void readPass(Imgo::ReadImageFileFrameInterface& frame, bool reduced)
{
    std::unique_ptr<Imgo::RowIteratorInterface> rows;
    ignoringCodecErrors([&] { rows.reset(frame.newRowIterator()); });
    if (!rows)
        return;
    if (reduced) {
        auto* scaled = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(rows.get());
        int height = 0, width = 0;
        frame.getDataSize(height, width);
        scaled->setOutputSize({(width + 7) / 8, (height + 7) / 8});
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(rows->bytesPerRow()));
    Imgo::StaticBuffer buffer(row.data(), rows->bytesPerRow());
    ignoringCodecErrors([&] {
        rows->start();
        for (int y = 0; y < rows->numRows(); ++y) {
            rows->getRow(buffer);
            if (y + 1 < rows->numRows())
                rows->nextRow();
        }
    });
    rows->finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    JfifFormatCodec codec;
    JfifTest::MemoryStream stream(JfifTest::Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
    ignoringCodecErrors([&] { frame.reset(file->openFrame(0)); });
    if (!frame)
        return 0;
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        set->openProperty();
        set->closeProperty();
    }
    int height = 0, width = 0;
    frame->getDataSize(height, width);
    if (static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(width) > kMaxPixels)
        return 0;
    readPass(*frame, false);
    readPass(*frame, true);
    return 0;
}
