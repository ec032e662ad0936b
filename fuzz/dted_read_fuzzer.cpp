// libFuzzer target for DTED cells: the input becomes a file in memory (a memfd, opened
// by its /proc path); the data set's labels, extents and records, then the codec's
// frame, properties and every row in order (a cell with no readable record may end the
// rows with "Corrupt image file").
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codecs/dted/dted_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("dted-fuzz", 0);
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
    try {
        DTEDDataSet cell(file);
        int posts = 0, lines = 0;
        cell.getGridSize(posts, lines);
        double x0, y0, x1, y1;
        cell.getExtents(x0, y0, x1, y1);
        cell.companionFiles(file);
        // A record in the middle first, then all of them.
        if (const DTEDDataRecord* r = cell.getDataRecord(lines / 2))
            r->elevation(posts - 1);
        for (int i = 0; i <= lines; ++i)
            if (const DTEDDataRecord* r = cell.getDataRecord(i))
                r->elevation(0);
        delete newDtedPropertySet(&cell);
        delete DtedCorrelation::createCorrelation(&cell);

        DtedFormatCodec codec;
        if (codec.isDecodableFile(file, nullptr) == DtedFormatCodec::Decodable) {
            std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
            if (frame) {
                for (int i = 0; i < read->numClosureSetFiles() + 1; ++i)
                    read->getClosureSetFilename(i);
                delete frame->newPropertySetIterator();
                for (int id = 0; id <= 17; ++id)
                    delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
                std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
                const int rows = iterator->numRows();
                std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()) + 4);
                Imgo::StaticBuffer buffer(row.data(), int(row.size()));
                iterator->start();
                try {
                    for (int y = 0; y <= rows; ++y) {
                        iterator->getRow(buffer);
                        iterator->nextRow();
                    }
                } catch (Imgo::FormatCodecException* e) {
                    // A cell without one readable record: the reader's one exception.
                    const bool documented = e->getExceptionType() == Imgo::FormatCodecException::CorruptFile;
                    delete e;
                    if (!documented)
                        __builtin_trap();
                }
                iterator->finish();
            }
        }
    } catch (Imgo::IMGOException* e) {
        // Nothing else of the reader throws; a stray exception is a finding.
        delete e;
        __builtin_trap();
    }
    ::close(fd);
    return 0;
}
