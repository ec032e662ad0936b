// libFuzzer target for TIFF reading from memory through the codec: the read file over a
// seekable stream, each frame's description and palette, a private-tag lookup, its
// rows, a rectangle of them where the iterator takes one, its CCITT strips through the
// toolkit's decoder, and a direct tile read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff_test_support.h"

namespace {

// Larger images are only described: their rows would outlast the fuzzer's time limit.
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

void readAll(Imgo::RowIteratorInterface& it)
{
    Imgo::DataBuffer row(it.bytesPerRow());
    it.start();
    for (int r = 0; r < it.numRows(); ++r) {
        if (r > 0 && !it.nextRow())
            break;
        it.getRow(row);
    }
    it.finish();
}

// The middle of the frame and a corner, when the iterator takes rectangles.
void readRegion(Imgo::ReadImageFileFrameInterface& frame, int rows, int columns)
{
    std::unique_ptr<Imgo::RowIteratorInterface> it(frame.newRowIterator());
    auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(it.get());
    if (region == nullptr)
        return;
    region->setRegionStart(rows / 3, columns / 3 + 1);
    region->setRegionEnd(rows - 2, columns - 3);
    readAll(*region);
    region->setRegionStart(rows - 1, columns - 1);
    region->setRegionEnd(rows + 5, columns + 5);
    readAll(*region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TiffFormatCodec codec(1);
    TiffTest::SeekableMemoryStream stream(TiffTest::Bytes(data, data + size));
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&stream));
        if (!file)
            return;
        for (int i = 0; i < file->numFrames() && i < 4; ++i) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
            ignoringCodecErrors([&] { frame.reset(file->openFrame(i)); });
            if (!frame)
                continue;
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            (void)frame->dataModelType();
            (void)frame->dataOrientation();
            std::vector<unsigned char> palette(static_cast<std::size_t>(frame->numPaletteEntries()) * 3 + 3);
            frame->getPalette(frame->numPaletteEntries(), palette.data());
            Imgo::StringBuffer name;
            codec.getPrivateTagName(65000, name);
            delete frame->getProperty(name);
            if (std::uint64_t(rows) * std::uint64_t(columns) > kMaxPixels)
                continue;
            ignoringCodecErrors([&] { TiffTest::readRows(*frame); });
            ignoringCodecErrors([&] { readRegion(*frame, rows, columns); });
            auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
            if (tiff != nullptr && TiffRowIterator1BitCCITT::serves(tiff->info()))
                ignoringCodecErrors([&] {
                    TiffRowIterator1BitCCITT ccitt(tiff->handle(), tiff->info());
                    readAll(ccitt);
                });
            auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
            if (tiles != nullptr && tiles->tileSize() > 0 && tiles->tileSize() <= 1024) {
                std::vector<unsigned char> tile(std::size_t(tiles->tileSize()) * tiles->tileSize() * 16);
                tiles->readTile(0, 0, tile.data());
            }
        }
    });
    return 0;
}
