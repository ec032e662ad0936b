// libFuzzer target for DOQ reading: the input becomes a file in memory (a memfd, opened
// by its /proc path), then recognition, the header's properties and their accessors,
// and the rows: a sub-region widened after start, then every row in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/doq/doq_codec.h"
#include "codecs/doq/doq_properties.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// The input is pushed through the codec in stages, and a stage that yields nothing usable ends the
// run early without counting as an error. The toolkit throws exceptions as heap pointers, so
// ignoringCodecErrors catches and deletes them; an exception of another type gets through and
// stops the fuzzer. Properties are read before the rows, and the region iterator is started while
// narrow, then widened and restarted for the full pass. The limit of 1,048,576 pixels applies only
// to that full pass, so larger pictures still have their properties and one narrow row read.
constexpr std::int64_t kMaxPixels = 1 << 20;

template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

void touchProperties(Imgo::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
    if (!set)
        return;
    for (set->start(); !set->endOfList(); set->step()) {
        // Each opened property is matched to its closing call at the end of the loop body, before
        // the step to the next one. The pointer is not deleted here, unlike the objects its
        // accessors return.
        const Imgo::FormatCodecPropertyInterface* p = set->openProperty();
        if (const auto* q = dynamic_cast<const DoqQuadrangle*>(p)) {
            delete q->quadrangleName();
            delete q->northwestLatLon();
            delete q->productionDate();
        } else if (const auto* s = dynamic_cast<const DoqStateList*>(p)) {
            // The loop asks for one index below the range and one above it: with 2 states it
            // requests -1, 0, 1 and 2. Deleting a null result does nothing.
            for (int i = -1; i <= s->numStates(); ++i)
                delete s->state(i);
        } else if (const auto* d = dynamic_cast<const DoqDatum*>(p)) {
            delete d->SWCorner();
            delete d->horizontalDatum();
        } else if (const auto* l = dynamic_cast<const DoqImageIdList*>(p)) {
            for (int i = -1; i <= l->numImages(); ++i) {
                delete l->imageId(i);
                delete l->imageDate(i);
            }
        } else if (const auto* c = dynamic_cast<const DoqCorrelation*>(p)) {
            Imgo::StringBuffer text;
            c->getCoordinateSystemDescription(text);
        }
        set->closeProperty();
    }
    for (int id = 0; id <= 17; ++id)
        delete frame.getProperty(static_cast<Imgo::FormatCodecPropertyInterface::PropertyIdentifier>(id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("doq-fuzz", 0);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        // A write may take only part of the data, so the loop goes on from the bytes already
        // stored. On failure the shorter file is still used as the input.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    // A memfd has no name in the file system, but on Linux its /proc entry can be opened like a
    // file, starting at offset 0 whatever the write position. The descriptor must stay open while
    // the codec uses this path.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
    DoqFormatCodec codec;
    // A return inside this lambda leaves only the lambda, so the descriptor is still closed;
    // otherwise a long run would use up the process's descriptors.
    ignoringCodecErrors([&] {
        if (codec.isDecodableFile(file, nullptr) != DoqFormatCodec::Decodable)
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
        frame->bitsPerPixel();
        touchProperties(*frame);
        std::unique_ptr<Imgo::RowIteratorInterface> plain(frame->newRowIterator());
        // This is a second view of the object that plain owns, so it must not be deleted.
        auto* iterator = dynamic_cast<Imgo::SubRegionRowIteratorInterface*>(plain.get());
        if (iterator == nullptr)
            return;
        // Narrow first, then widen after start: the scratch row must follow.
        iterator->setRegionStart(rows / 2, columns - 2);
        iterator->start();
        std::vector<unsigned char> narrow(std::size_t(iterator->bytesPerRow()) + 1);
        Imgo::StaticBuffer narrowBuffer(narrow.data(), int(narrow.size()));
        // This read has its own wrapper so that an error in the narrow region doesn't skip the
        // widened one.
        ignoringCodecErrors([&] { iterator->getRow(narrowBuffer); });
        iterator->setRegionStart(0, 0);
        iterator->setRegionEnd(rows, columns);
        // Widening to 64 bits before multiplying keeps large dimensions from overflowing int.
        if (std::int64_t(rows) * columns > kMaxPixels)
            return;
        // The row size is asked for again because the first buffer was sized for the narrow
        // region.
        std::vector<unsigned char> row(std::size_t(iterator->bytesPerRow()));
        Imgo::StaticBuffer buffer(row.data(), int(row.size()));
        ignoringCodecErrors([&] { iterator->getRow(buffer); });
        iterator->start();
        // The loop runs one row past the end: with 3 rows, getRow is called up to 4 times.
        for (int y = 0; y <= rows; ++y) {
            iterator->getRow(buffer);
            iterator->nextRow();
        }
        iterator->finish();
    });
    ::close(fd);
    return 0;
}
