// libFuzzer target for QBTiff reading. The codec reads paths only, so each input is
// written to a file of this process first: recognition, the read file, each frame's
// description, property set and private-tag lookup, its rows and a sub-region.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "codec/row_iterator.h"
#include "runtime/exceptions.h"
#include "codecs/qbtiff/qbtiff_codec.h"
#include "codecs/qbtiff_test_support.h"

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

const std::string& inputPath()
{
    static const std::string path = [] {
        static ImgoTest::ScratchDirectory directory;
        return directory.file("input.tif");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QBTiffFormatCodec codec;
    const std::string& path = inputPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
    ignoringCodecErrors([&] {
        (void)codec.isDecodableFile(file, nullptr);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read)
            return;
        for (int i = 0; i < read->numFrames() && i < 8; ++i) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(i));
            if (!frame)
                continue;
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            (void)frame->dataModelType();
            (void)frame->dataOrientation();
            delete frame->newPropertySetIterator();
            Imgo::StringBuffer name;
            codec.getPrivateTagName(42113, name);
            delete frame->getProperty(name);
            if (std::uint64_t(rows) * std::uint64_t(columns) > kMaxPixels)
                continue;
            std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
            auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(it.get());
            if (region == nullptr)
                continue;
            const int bytes = frame->bitsPerPixel() == Imgo::DataModelAttributes::BitsPerPixel(2) ? 2 : 1;
            ignoringCodecErrors([&] { QBTiffTest::regionRows(*region, bytes); });
            region->setRegionStart(rows / 3, columns / 2);
            region->setRegionEnd(rows - 1, columns - 2);
            ignoringCodecErrors([&] { QBTiffTest::regionRows(*region, bytes); });
        }
    });
    return 0;
}
