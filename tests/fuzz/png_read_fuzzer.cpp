// libFuzzer target for PNG reading from memory: recognition, the header, the frame's
// properties and rows, then the frame written back with its own properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/property_texts.h"
#include "codecs/png/png_file.h"
#include "codecs/png/png_frame_properties.h"
#include "codecs/png/png_frame_writer.h"

namespace {

// Work stays well below the fuzzer's memory and time limits: larger images are only
// recognised and described, and only small ones are written back.
constexpr std::uint64_t kMaxPixels = 1u << 20;
// An image of 256 x 256 pixels is exactly at this limit and is written back; one of 512 x 512 is
// under kMaxPixels, so it is read but not written.
constexpr std::uint64_t kMaxWrittenPixels = 1u << 16;
constexpr std::uint64_t kImageBufferCap = 64u << 20;

// The text is the id's low three bytes, lowest first, then a terminator: 11100 is 0x2B5C and gives
// 0x5C, 0x2B, 0, 0. The ids 11100 to 11186 differ in a low byte that is never zero, so their texts
// differ.
bool numberedText(unsigned int id, Imgo::StringBuffer& text)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), 0};
    text.set(4, bytes, Imgo::StringBuffer::Ascii);
    return true;
}

// Owns the decoded pixels while the writer reads them; a pointer from getRow() is good only as
// long as this object lives.
class DecodedRows : public PngRowSource {
public:
    DecodedRows(std::vector<unsigned char> pixels, int bytesPerRow, int rows)
        : pixels_(std::move(pixels)), bytesPerRow_(bytesPerRow), rows_(rows)
    {
    }
    int numRows() override { return rows_; }
    int bytesPerRow() override { return bytesPerRow_; }
    void start() override { index_ = 0; }
    const unsigned char* getRow() override { return pixels_.data() + static_cast<std::size_t>(index_) * bytesPerRow_; }
    // Steps first and then tests, so three rows answer true, true, false.
    bool nextRow() override { return ++index_ < rows_; }
    void finish() override {}

private:
    std::vector<unsigned char> pixels_;
    int bytesPerRow_;
    int rows_;
    int index_ = 0;
};

void writeBack(PngDecoder& decoder, PngPropertySetIterator& properties, std::vector<unsigned char> pixels)
{
    const PngFrameInfo& f = decoder.frame();
    PngFrameWriter writer;
    writer.setImageBufferCap(kImageBufferCap);
    writer.setBitsUsedPerPixel(f.bitsUsedPerPixel);
    writer.setDataModelType(f.modelType);
    writer.setBitsPerPixel(Imgo::DataModel::bitsPerPixel(f.bitsPerPixel));
    writer.setDataSize(static_cast<int>(f.height), static_cast<int>(f.width));
    writer.setNumPaletteEntries(f.numPaletteEntries());
    writer.setPalette(f.palette.data());
    for (properties.start(); !properties.endOfList(); properties.step())
        writer.setProperty(properties.openProperty());
    const PngCompression fast(PngCompressionType::Level1);
    // Comes after the loop, so it is the last property the writer is given, whatever the frame's
    // own set holds.
    writer.setProperty(&fast);
    DecodedRows rows(std::move(pixels), f.bytesPerRow, static_cast<int>(f.height));
    PngMemorySink sink;
    // A PngError is an accepted outcome here; another kind of exception escapes and libFuzzer
    // reports it.
    try {
        writer.writeFrame(sink, rows);
    } catch (const PngError&) {
    }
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
    {
        // Recognition gets a source of its own, so the decoder's source below starts unread.
        PngMemorySource source(data, size);
        pngRecognize(source);
    }
    PngMemorySource source(data, size);
    PngDecoder decoder(source);
    decoder.setImageBufferCap(kImageBufferCap);
    if (!decoder.readHeader())
        return 0;
    const PngFrameInfo& f = decoder.frame();

    auto properties = newPngReadPropertySet(decoder);
    for (unsigned id = 11100; id <= 11186; ++id) {
        Imgo::StringBuffer name;
        numberedText(id, name);
        newPngReadProperty(decoder, name);
    }
    for (int id = 0; id <= 17; ++id)
        newPngReadProperty(decoder, static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));

    // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits and pass the limit.
    if (static_cast<std::uint64_t>(f.width) * f.height > kMaxPixels)
        return 0;
    std::vector<unsigned char> pixels;
    try {
        auto reader = newPngRowReader(decoder);
        pixels.resize(static_cast<std::size_t>(f.bytesPerRow) * f.height);
        reader->start();
        for (int y = 0; y < reader->numRows(); ++y) {
            reader->copyRow(pixels.data() + static_cast<std::size_t>(y) * f.bytesPerRow);
            // next() runs only between rows, so three rows take two calls, and finish() follows
            // the last copy.
            if (y + 1 < reader->numRows())
                reader->next();
        }
        reader->finish();
    } catch (const PngError&) {
        // A failed read ends the input here, so a partly filled buffer does not reach writeBack().
        return 0;
    }
    if (static_cast<std::uint64_t>(f.width) * f.height <= kMaxWrittenPixels)
        writeBack(decoder, *properties, std::move(pixels));
    return 0;
}
