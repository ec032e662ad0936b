// libFuzzer target for ASCII grid reading: the input becomes a file in memory (a memfd,
// opened by its /proc path), then recognition, the header, the properties and the rows,
// first a row in the middle and then all of them in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/aaigrid/aaigrid_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// Each input is read through one chain, codec to file to frame to row iterator, inside a guarded
// lambda, so a toolkit error or a null link ends that run quietly. The owners are freed in reverse
// order before the descriptor is closed. Grids above this many cells have their properties read
// but not their rows.
constexpr std::int64_t kMaxCells = 1 << 20;

// Toolkit errors arrive as pointers and are deleted here; the rest of f is skipped, and exceptions
// of other types pass through.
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
    const int fd = memfd_create("aaigrid-fuzz", 0);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    // Opening this path gives a fresh read position at 0, though the writes left fd at the end; fd
    // must stay open until the lambda is done.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
    AAIGridFormatCodec codec;
    // The bit comes from the file's own first byte: 'n' (110) and 'N' (78) are even and leave the
    // heuristic off.
    codec.enableCorrelationUnitsHeuristic(size > 0 && (data[0] & 1) != 0);
    ignoringCodecErrors([&] {
        if (codec.isDecodableFile(file, nullptr) != AAIGridFormatCodec::Decodable)
            return;
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read)
            return;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (!frame)
            return;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        frame->dataModelType();
        frame->bitsUsedPerPixel();
        delete frame->newPropertySetIterator();
        for (int id = 0; id <= 17; ++id)
            delete frame->getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
        if (std::int64_t(rows) * columns > kMaxCells)
            return;
        std::unique_ptr<Imgo::RowIteratorInterface> iterator(frame->newRowIterator());
        if (!iterator)
            return;
        std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()) + 4);
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        iterator->start();
        for (int y = 0; y < rows / 2; ++y)
            iterator->nextRow();
        // Has its own guard, so that an error in the middle row does not keep the full pass below
        // from running.
        ignoringCodecErrors([&] { iterator->getRow(buffer); });
        iterator->start();
        // Asks for one row more than the grid has, 4 for a grid of 3, which takes the iterator
        // past its end.
        for (int y = 0; y <= rows; ++y) {
            iterator->getRow(buffer);
            iterator->nextRow();
        }
        iterator->finish();
    });
    ::close(fd);
    return 0;
}
