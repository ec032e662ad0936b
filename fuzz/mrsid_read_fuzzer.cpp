// libFuzzer target for MrSID recognition through the signature stand-in: the input is
// written to f.sid in a folder of this process, then recognition, opening, the frame,
// its properties and, when there is one, every row.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/mrsid/mrsid_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

namespace {

// Writes each input to one file in a folder made once per process, or in /tmp if mkdtemp fails,
// and takes MrSidFormatCodec through it step by step. The answer of isDecodableFile is ignored, so
// opening is tried on unrecognised input too. A null file or frame ends the run early, and a null
// iterator just skips the rows. A single try block spans the sequence, so the first codec
// exception ends the input, and the unique_ptrs free what was opened.
const std::string& folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/mrsid-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/f.sid";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        // Closing flushes the buffered bytes, so it has to come before the codec opens the path.
        std::fclose(f);
    }
    MrSidFormatCodec codec;
    const Imgo::FileSpecifier specifier(Imgo::makeStringBuffer(path), Imgo::FileSpecifier::FilePath);
    try {
        codec.isDecodableFile(specifier, nullptr);
        std::unique_ptr<Imgo::ReadImageFileInterface> file(codec.openImage(&specifier));
        if (!file)
            return 0;
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        if (!frame)
            return 0;
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> properties(frame->newPropertySetIterator());
        std::unique_ptr<Imgo::FormatCodecPropertyInterface> correlation(
            frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation));
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        if (rows) {
            // A negative row size counts as 0, and the 4 extra bytes keep the buffer from being
            // empty: 30 bytes a row give 34.
            std::vector<unsigned char> row(std::size_t(rows->bytesPerRow() > 0 ? rows->bytesPerRow() : 0) + 4);
            Imgo::StaticBuffer buffer(row.data(), int(row.size()));
            const int n = rows->numRows();
            rows->start();
            for (int y = 0; y < n; ++y) {
                rows->getRow(buffer);
                // Advances only between rows: with n at 3, nextRow is called twice.
                if (y + 1 < n)
                    rows->nextRow();
            }
            rows->finish();
        }
    } catch (Imgo::IMGOException* e) {
        // The exception is thrown as a pointer, so it is freed here.
        delete e;
    }
    return 0;
}
