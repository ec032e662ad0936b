// libFuzzer target for binary grid coverages: the input is split into the files of a
// coverage folder (each a 2-byte big-endian length and its bytes, in the order below;
// a length of 0xFFFF leaves the file out), then recognition, the properties and the
// rows, first a row in the middle and then all of them in order.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/baigrid/baigrid_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

constexpr std::int64_t kMaxCells = 1 << 20;
const char* const kFiles[] = {"hdr.adf", "dblbnd.adf", "sta.adf",  "w001001.adf", "w001001x.adf",
                              "prj.adf", "grid.clr",   "Metadata.xml", "vat.adf"};

template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/baigrid-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        // The coverage sits one level down, so that its parent folder is ours too.
        const std::string cov = std::string(made != nullptr ? made : "/tmp") + "/cov";
        mkdir(cov.c_str(), 0700);
        return cov;
    }();
    return path;
}

void split(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    for (const char* name : kFiles) {
        const std::string path = folder() + "/" + name;
        std::remove(path.c_str());
        if (at + 2 > size)
            continue;
        const std::size_t length = (std::size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (length == 0xFFFF)
            continue;
        const std::size_t n = std::min(length, size - at);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data + at, 1, n, f);
            std::fclose(f);
        }
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    split(data, size);
    const std::string path = folder() + ((size > 0 && (data[size - 1] & 1) != 0) ? "/hdr.adf" : "");
    const Imgo::FileSpecifier file(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
    BAIGridFormatCodec codec;
    ignoringCodecErrors([&] {
        codec.isDecodableFile(file, nullptr);
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read)
            return;
        for (int i = 0; i < read->numClosureSetFiles(); ++i)
            read->getClosureSetFilename(i);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (!frame)
            return;
        int rows = 0, columns = 0;
        frame->getDataSize(rows, columns);
        frame->dataModelType();
        unsigned char palette[256 * 3];
        frame->getPalette(frame->numPaletteEntries(), palette);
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
        iterator->getRow(buffer);
        iterator->start();
        for (int y = 0; y <= rows; ++y) {
            iterator->getRow(buffer);
            iterator->nextRow();
        }
        iterator->finish();
    });
    return 0;
}
