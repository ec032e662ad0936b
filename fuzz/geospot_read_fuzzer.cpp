// libFuzzer target for band-interleaved rasters: the input's first two bytes give the
// header's length (little-endian); the header goes to f.hdr and the rest to the data file
// (f.bil, f.bip or f.bsq by the third byte) in a folder of this process. Then recognition,
// every frame, its properties and all its rows, a region first.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/geospot/geospot_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// One input is split into a header and a data file that share a base name, and the codec is given
// only the data file's path. The folder is made once per process and reused, so data files left by
// the previous input are removed before new ones are written. For each frame a partial region is
// read first and then the full picture on the same iterator, both through readRows.
const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/geospot-fuzz-XXXXXX";
        // mkdtemp fills in the pattern in place, so it has to be a writable array and not a string
        // literal.
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    // An empty part still leaves an empty file behind, because opening has already created or
    // truncated it.
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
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

void readRows(Imgo::RowIteratorInterface& rows)
{
    // A negative row size is taken as zero before the conversion, which would otherwise turn it
    // into a huge unsigned number. The four extra bytes keep the buffer from being empty.
    std::vector<unsigned char> row(std::size_t(rows.bytesPerRow() > 0 ? rows.bytesPerRow() : 0) + 4);
    Imgo::StaticBuffer buffer(row.data(), int(row.size()));
    const int n = rows.numRows();
    rows.start();
    // This reads one row beyond the last to exercise the iterator's end handling.
    for (int y = 0; y <= n; ++y) {
        rows.getRow(buffer);
        rows.nextRow();
    }
    rows.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Bytes 0x10 and 0x01 give 0x0110, or 272.
    std::size_t headerSize = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
    const char* const kExtensions[] = {"bil", "bip", "bsq"};
    const char* extension = kExtensions[data[2] % 3];
    data += 3;
    size -= 3;
    // A length beyond the input is cut to what is there; the header then takes all of it and the
    // data file is empty.
    if (headerSize > size)
        headerSize = size;
    const std::string base = folder() + "/f";
    // Only one of the three data files is written per input, so an old one with another extension
    // would otherwise lie beside the new header and make results depend on earlier inputs.
    for (const char* e : kExtensions)
        ::unlink((base + "." + e).c_str());
    writeFile(base + ".hdr", data, headerSize);
    const std::string image = base + "." + extension;
    writeFile(image, data + headerSize, size - headerSize);

    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(image)), Imgo::FileSpecifier::FilePath);
    GeospotFormatCodec codec;
    ignoringCodecErrors([&] {
        if (codec.isDecodableFile(file, nullptr) != GeospotFormatCodec::Decodable)
            return;
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read)
            return;
        for (int i = 0; i < read->numFrames(); ++i) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(i));
            if (!frame)
                continue;
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            frame->dataModelType();
            unsigned char palette[256 * 3];
            frame->getPalette(frame->numPaletteEntries(), palette);
            delete frame->newPropertySetIterator();
            for (int id = 0; id <= 17; ++id)
                delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
            std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
            if (!iterator)
                continue;
            if (auto* region = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(iterator.get())) {
                // The region is inset from the picture: 9 rows and 8 columns give a start of (3,
                // 4) and an end of (8, 5).
                region->setRegionStart(rows / 3, columns / 2);
                region->setRegionEnd(rows - 1, columns - 1 - columns / 4);
                // An error in the region is swallowed here so that the full read below still takes
                // place.
                ignoringCodecErrors([&] { readRows(*region); });
                region->setFullRegion();
            }
            // The iterator is started a second time after its region is reset. An error here
            // reaches the outer wrapper and ends the remaining frames too.
            readRows(*iterator);
        }
    });
    return 0;
}
