// Drives the JPEG 2000 and ECW codecs over one file in memory: recognition by both,
// then the JPEG 2000 frame, its properties and a full and a reduced read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/ecw/ecw_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "ecwkit/jpeg2000_source.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

namespace {

// Puts the input into an anonymous memory file and hands its /proc path to both codecs, so they
// open it by name. ECW stops at recognition, while JPEG 2000 goes on to open the file only when it
// answers Decodable. readRows then serves both reads on one iterator, and calls finish even after
// a codec exception so that the iterator can be started again. The codecs are static, so state
// they keep lasts from one input to the next.
void readRows(Imgo::RowIteratorInterface& rows)
{
    const int height = rows.numRows(), bytes = rows.bytesPerRow();
    if (height < 1 || bytes < 1 || height > 4096)
        return;
    std::vector<unsigned char> row(static_cast<std::size_t>(bytes));
    Imgo::StaticBuffer buffer(row.data(), bytes);
    try {
        rows.start();
        for (int y = 0; y < height; ++y) {
            rows.getRow(buffer);
            if (y + 1 < height)
                rows.nextRow();
        }
    } catch (Imgo::FormatCodecException* e) {
        delete e;
    }
    rows.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // 128 shifted by 20 is 134,217,728 bytes, or 128 MiB.
    EcwKit::setDecodeMemoryLimit(std::int64_t(128) << 20);
    EcwKit::setDecodeThreads(1);
    static Jpeg2000FormatCodec jpeg2000;
    static EcwFormatCodec ecw;
    const int handle = memfd_create("jp2", MFD_CLOEXEC);
    if (handle < 0)
        return 0;
    // An empty input skips the write and leaves an empty file to be read. A short write drops the
    // input, so a cut-off version of it isn't tested in its place.
    if (size > 0 && write(handle, data, size) != static_cast<ssize_t>(size)) {
        close(handle);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(handle);
    // The path is plain ASCII, so widening it character by character gives correct UTF-16.
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(std::u16string(path.begin(), path.end())),
                                   Imgo::FileSpecifier::FilePath);
    (void)ecw.isDecodableFile(file, nullptr);
    if (jpeg2000.isDecodableFile(file, nullptr) == Imgo::ImageFormatCodec::Decodable) {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(jpeg2000.openImage(&file));
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
        if (frame) {
            std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
            delete frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation);
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
            if (auto* sampled = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(it.get())) {
                // Larger frames get only the reduced read below.
                if (rows <= 256 && columns <= 256)
                    readRows(*sampled);
                // The start is given as row, column but the output size as width, height. For 300
                // rows by 200 columns the region starts at row 100, column 66, and the output is
                // 37 wide and 23 high; smaller images cap the output at their own size.
                sampled->setRegionStart(rows / 3, columns / 3);
                sampled->setOutputSize(Imgo::Size(std::min(columns, 37), std::min(rows, 23)));
                readRows(*sampled);
            }
        }
    }
    // Closed after the block above has destroyed the iterator, frame and file, since the /proc
    // path is valid only while the descriptor is open.
    close(handle);
    return 0;
}
