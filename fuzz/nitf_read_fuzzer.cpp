// libFuzzer target for the NITF file layer: the input becomes a file in memory (a memfd,
// opened by its /proc path); the data set's header, segment tables, TRE ranges, text
// segments, image subheaders with their block tables, the codestreams of C8 images and
// every frame's property set; then every frame of the read file: its rows and its tiles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/side_file_correlations.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_property_set.h"
#include "codecs/nitf/nitf_read_file.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// Walks every record of a TRE range through findTRE's own bounds.
void walk(const unsigned char* range, std::int64_t length)
{
    std::int64_t found = 0;
    for (const char* tag : {"RPFHDR", "RPC00B", "ICHIPB", "STDIDC", "USE00A", "PIAIMC"})
        if (const unsigned char* data = findTRE(range, length, tag, found); data != nullptr && found > 0)
            (void)data[found - 1];
}

// Frames larger than this are skipped: a few million pixels keep an input's run short.
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 22;

// Every row in order, then every tile, of each frame the read file opens.
void readFrames(const Imgo::FileSpecifier& file)
{
    NITFReadFile read(nullptr, file, nullptr, std::make_unique<NITFDataSet>(file));
    for (int index = 0; index < read.numFrames() && index < 8; ++index) {
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame;
        try {
            frame.reset(read.openFrame(index));
        } catch (Imgo::IMGOException* e) {
            delete e;  // "This frame can't be opened."
            continue;
        }
        if (!frame)
            continue;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        if (rows <= 0 || columns <= 0 || std::int64_t(rows) * columns > kMaxFramePixels)
            continue;
        std::vector<unsigned char> palette(std::size_t(frame->numPaletteEntries() > 0 ? frame->numPaletteEntries() : 0) * 3 + 3);
        frame->getPalette(frame->numPaletteEntries(), palette.data());
        if (std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator()); iterator) {
            std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()) + 4);
            Imgo::StaticBuffer buffer(row.data(), int(row.size()));
            iterator->start();
            for (int y = 0; y < iterator->numRows(); ++y) {
                // A damaged block is reported by its rows; the rows after them still come.
                try {
                    if (y > 0)
                        iterator->nextRow();
                    iterator->getRow(buffer);
                } catch (Imgo::FormatCodecException* e) {
                    delete e;
                }
            }
            iterator->finish();
        }
        auto* tiles = dynamic_cast<Imgo::DirectTileReadInterface*>(frame.get());
        if (tiles == nullptr || !frame->isAccessModeSupported(Imgo::ReadImageFileFrameInterface::DirectTileReads))
            continue;
        const int edge = tiles->tileSize();
        if (edge <= 0 || edge > 1024)
            continue;
        // Four bytes a pixel hold the widest frame of 32 bits; 64-bit samples take eight.
        std::vector<unsigned char> tile(std::size_t(edge) * std::size_t(edge) * 8);
        std::int64_t pixels = 0;
        for (int r = 0; std::int64_t(r) * edge < rows; ++r)
            for (int c = 0; std::int64_t(c) * edge < columns && pixels <= kMaxFramePixels; ++c) {
                tiles->readTile(r, c, tile.data());
                pixels += std::int64_t(edge) * edge;
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("nitf-fuzz", 0);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
    {
        NITFDataSet set(file);
        if (const NITFFileHeader* header = set.header(); header != nullptr && header->valid) {
            walk(header->userTres, header->userTreLength);
            walk(header->extendedTres, header->extendedTreLength);
            const NITFText* texts[8] = {};
            const int n = set.listTextSegments(texts, 8);
            for (int i = 0; i < n; ++i)
                if (texts[i]->dataLength <= std::int64_t(size)) {
                    std::vector<unsigned char> text(std::size_t(texts[i]->dataLength) + 1);
                    set.readTextData(*texts[i], text.data());
                }
            for (int frame = 0; frame < set.numFrames(); ++frame) {
                const NITFImageHeader* image = set.imageHeaderOfFrame(frame);
                if (image == nullptr)
                    continue;
                walk(image->userTres, image->userTreLength);
                walk(image->extendedTres, image->extendedTreLength);
                std::uint64_t sum = 0;
                for (int r = 0; r < image->blocksPerColumn; ++r)
                    for (int c = 0; c < image->blocksPerRow; ++c)
                        sum += image->blockOffset(set.bandOfFrame(frame) < 0 ? 0 : set.bandOfFrame(frame), r, c);
                for (const NITFBandInfo& band : image->bands)
                    sum += band.lut[767];
                (void)sum;
                if (image->isJ2K())
                    set.openJ2KForFrame(frame);
                // Header fields, extensions, text segments and correlations of the frame.
                delete buildPropertySet(set, frame);
            }
        }
    }
    try {
        readFrames(file);
    } catch (Imgo::IMGOException* e) {
        // Nothing of the reader throws beyond a frame that cannot be opened; a stray
        // exception is a finding.
        delete e;
        __builtin_trap();
    }
    close(fd);
    return 0;
}
