// libFuzzer target for PNG reading from memory through the codec: recognition, the read
// file over a stream, the frame's description, properties and rows, a refused second
// pass, then the frame written back through the codec with its own properties.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/property_texts.h"
#include "codecs/png/png_codec.h"
#include "codecs/png_codec_test_support.h"

namespace {

// Work stays well below the fuzzer's memory and time limits: larger images are only
// recognised and described, and only small ones are written back.
constexpr std::uint64_t kMaxPixels = 1u << 20;
// Equals 65536 pixels, such as 256 by 256.
constexpr std::uint64_t kMaxWrittenPixels = 1u << 16;
constexpr std::uint64_t kImageBufferCap = 64u << 20;

// Makes a distinct text from an id by storing its low three bytes, lowest first, and a zero: 11100
// is 0x2B5C and becomes 5C 2B 00 00. It serves both as the registered text source and to build the
// names looked up later, so the two sides match.
bool numberedText(unsigned int id, Imgo::StringBuffer& text)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), 0};
    text.set(4, bytes, Imgo::StringBuffer::Ascii);
    return true;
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

// Copies the frame's description, palette and properties to a new write frame, then writes the
// given rows to a memory stream. Only writeFrame is guarded, so an exception from the set-up steps
// leaves this function.
void writeBack(const PngFormatCodec& codec, Imgo::ReadImageFileFrameInterface& frame, std::vector<PngCodecTest::Bytes> rows,
               int bytesPerRow)
{
    using PngCodecTest::Bytes;
    PngCodecTest::MemoryStream output;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&output));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> description(file->newFrame());
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    description->setDataModelType(frame.dataModelType());
    description->setDataSize(height, width);
    description->setBitsPerPixel(Imgo::DataModel::bitsPerPixel(frame.bitsPerPixel()));
    description->setBitsUsedPerPixel(frame.bitsUsedPerPixel());
    Bytes palette(static_cast<std::size_t>(frame.numPaletteEntries()) * 3);
    frame.getPalette(frame.numPaletteEntries(), palette.data());
    description->setNumPaletteEntries(frame.numPaletteEntries());
    description->setPalette(palette.data());
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
    // Each property is handed over while it is open and closed before the iterator steps on.
    for (set->start(); !set->endOfList(); set->step()) {
        description->setProperty(set->openProperty());
        set->closeProperty();
    }
    // Set after the copied properties, so that it is the last compression given; the low level
    // keeps each run short.
    const PngCompression fast(PngCompressionType::Level1);
    description->setProperty(&fast);
    PngCodecTest::MemoryRowIterator iterator(std::move(rows), bytesPerRow, width);
    ignoringCodecErrors([&] { file->writeFrame(description.get(), &iterator); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Distinct property names, so lookups by name take every branch.
    Imgo::setPropertyTextSource(&numberedText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using PngCodecTest::Bytes;
    {
        // Recognition runs on the raw bytes by itself, and its result does not decide whether the
        // codec opens the input.
        PngMemorySource source(data, size);
        pngRecognize(source);
    }
    const PngFormatCodec codec;
    PngCodecTest::MemoryStream input(Bytes(data, data + size));
    std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&input));
    // The cap has to be in place before openFrame and the row reads below.
    if (auto* png = dynamic_cast<PngReadFile*>(file.get()))
        png->decoder().setImageBufferCap(kImageBufferCap);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
    if (!frame)
        return 0;

    int height = 0, width = 0, planes = 0;
    frame->getDataSize(height, width, planes);
    frame->dataModelType();
    frame->bitsUsedPerPixel();
    std::vector<unsigned char> palette(256 * 3);
    // Asks for 300 entries with room for 256, so this relies on the reader writing no more than
    // 256 entries, or 768 bytes.
    frame->getPalette(300, palette.data());
    delete frame->newPropertySetIterator();
    for (unsigned id = 11100; id <= 11186; ++id) {
        Imgo::StringBuffer name;
        numberedText(id, name);
        delete frame->getProperty(name);
    }
    for (int id = 0; id <= 17; ++id)
        delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));

    // Both factors are widened first, because the product of two large int dimensions would
    // overflow int.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        return 0;
    std::vector<Bytes> rows;
    int bytesPerRow = 0;
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        bytesPerRow = iterator->bytesPerRow();
        Bytes row(static_cast<std::size_t>(bytesPerRow));
        Imgo::StaticBuffer buffer(row.data(), bytesPerRow);
        iterator->start();
        for (int y = 0; y < iterator->numRows(); ++y) {
            iterator->getRow(buffer);
            // The same buffer is refilled for each row, so a copy is kept. If a later row throws,
            // the rows already stored remain.
            rows.push_back(row);
            if (y + 1 < iterator->numRows())
                iterator->nextRow();
        }
        iterator->finish();
    });
    // A second pass is refused with the codec's exception, never a crash.
    ignoringCodecErrors([&] { delete frame->newRowIterator(); });
    // After a read that failed partway, rows can hold fewer entries than the image's height, and
    // the writer is still run with them. An empty list means there is nothing to write.
    if (!rows.empty() && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxWrittenPixels)
        writeBack(codec, *frame, std::move(rows), bytesPerRow);
    return 0;
}
