// libFuzzer target for BMP reading from memory through the codec: the format layer's
// header reading, the read file over a seekable stream, the frame's description,
// properties and rows (whole and a sub-region), then small frames written back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/property_texts.h"
#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp_test_support.h"
#include "image/data_buffer.h"

namespace {

// Reads one input through codec, file and frame, pulls its rows whole and then by sub-region, and
// writes small images back from the rows pulled first. Only the row passes and the writing run
// under ignoringCodecErrors, so a toolkit error while opening or describing the file escapes and
// stops the fuzzer. Images above this pixel count, 1024 x 1024, end after the properties.
constexpr std::uint64_t kMaxPixels = 1u << 20;
constexpr std::uint64_t kMaxWrittenPixels = 1u << 16;

// Each pass gets its own call, so an error in one does not keep the next from running.
template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

using BmpTest::Bytes;

// Returns a copy of each row in iterator order. nextRow() is called only between rows, twice for 3
// rows and never after the last. An error on the way discards the rows already copied.
std::vector<Bytes> pull(Imgo::RowIteratorInterface& iterator)
{
    std::vector<Bytes> rows;
    const int bytesPerRow = iterator.bytesPerRow();
    Bytes row(static_cast<std::size_t>(bytesPerRow));
    Imgo::StaticBuffer buffer(row.data(), bytesPerRow);
    iterator.start();
    for (int y = 0; y < iterator.numRows(); ++y) {
        iterator.getRow(buffer);
        rows.push_back(row);
        if (y + 1 < iterator.numRows())
            iterator.nextRow();
    }
    iterator.finish();
    return rows;
}

// Writes the pulled rows to memory under the frame's own size, model and palette, so rows and
// bytesPerRow must come from that same frame. output is declared before file so that it outlives
// it.
void writeBack(const BmpFormatCodec& codec, Imgo::ReadImageFileFrameInterface& frame, std::vector<Bytes> rows,
               int bytesPerRow)
{
    BmpTest::MemoryStream output;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(static_cast<Imgo::DataStreamInterface*>(&output)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> description(file->newFrame());
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    description->setDataSize(height, width);
    description->setDataModelType(frame.dataModelType());
    description->setBitsUsedPerPixel(frame.bitsUsedPerPixel());
    Bytes palette(static_cast<std::size_t>(frame.numPaletteEntries()) * 3);
    frame.getPalette(frame.numPaletteEntries(), palette.data());
    description->setNumPaletteEntries(frame.numPaletteEntries());
    description->setPalette(palette.data());
    BmpTest::Rows iterator(std::move(rows), width, bytesPerRow);
    file->writeFrame(description.get(), &iterator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const BmpFormatCodec codec;
    BmpTest::MemoryStream input(Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(static_cast<Imgo::DataStreamInterface*>(&input)));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return 0;
    int height = 0, width = 0;
    frame->getDataSize(height, width);
    frame->dataModelType();
    frame->bitsUsedPerPixel();
    frame->dataOrientation();
    std::vector<unsigned char> palette(256 * 3);
    // Asks for more entries than the 256 there is room for, so the frame has to cap the count
    // itself.
    frame->getPalette(300, palette.data());
    delete frame->newPropertySetIterator();
    for (int id = 0; id <= 17; ++id)
        delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));

    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        return 0;
    std::vector<Bytes> rows;
    int bytesPerRow = 0;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        bytesPerRow = iterator->bytesPerRow();
        rows = pull(*iterator);
    });
    if (frame->isAccessModeSupported(2) && size > 0) {
        ignoringCodecErrors([&] {
            std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
            auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(iterator.get());
            if (region == nullptr)
                return;
            // Start rows run from 0 to 6, start columns from 0 to 32 in steps of 8. A file that
            // begins with 'B' (66) gets start row 3 and end row height - 1, so in an image of 3
            // rows the start lies past end row 2.
            region->setRegionStart(data[0] % 7, (data[size - 1] % 5) * 8);
            region->setRegionEnd(height - 1 - data[0] % 3, width - 1 - data[size / 2] % 9);
            pull(*iterator);
        });
    }
    // Rows stay empty when the first pass failed, and then nothing is written.
    if (!rows.empty() && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxWrittenPixels)
        ignoringCodecErrors([&] { writeBack(codec, *frame, std::move(rows), bytesPerRow); });
    return 0;
}
