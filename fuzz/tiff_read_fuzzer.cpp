// libFuzzer target for TIFF reading from memory through the codec: the read file over a
// seekable stream, each frame's description and palette, a private-tag lookup, its
// rows and a direct tile read.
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
            auto* tiles = dynamic_cast<TiffReadFileFrame*>(frame.get());
            if (tiles != nullptr && tiles->tileSize() > 0 && tiles->tileSize() <= 1024) {
                std::vector<unsigned char> tile(std::size_t(tiles->tileSize()) * tiles->tileSize() * 16);
                tiles->readTile(0, 0, tile.data());
            }
        }
    });
    return 0;
}
