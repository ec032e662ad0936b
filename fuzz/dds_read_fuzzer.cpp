// libFuzzer target for DDS reading. The codec reads paths, so each input goes to one
// scratch file of this process; then recognition, every frame's description and
// properties, its rows (whole, a region and a chosen level), and a write back of the
// first frame, as rows and as copied stored data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/dds/dds_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kMaxFrames = 4;
// Compared with the size of the rows pulled from the first frame; larger frames are read but not
// written back.
constexpr std::int64_t kMaxWrittenBytes = 1 << 20;

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

// Declared early because scratchFolder registers it for exit while its own body calls
// scratchFolder.
void removeScratchFolder();

const std::string& scratchFolder()
{
    // In memory when the machine has a tmpfs: a file per input costs the most otherwise.
    static const std::string folder = [] {
        // mkdtemp replaces the X characters in place, so this must be a writable array, not a
        // pointer to a literal. It returns null when the folder cannot be made, and the disk is
        // tried next.
        char inMemory[] = "/dev/shm/dds-fuzz-XXXXXX";
        if (const char* made = mkdtemp(inMemory))
            return std::string(made);
        char onDisk[] = "/tmp/dds-fuzz-XXXXXX";
        const char* made = mkdtemp(onDisk);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    // Registered after folder has been constructed, so at exit the handler runs before folder is
    // destroyed and can still use it. Being static, it registers once.
    static const bool cleanup = std::atexit(removeScratchFolder) == 0;
    (void)cleanup;
    return folder;
}

void removeScratchFolder()
{
    const std::string& folder = scratchFolder();
    ::unlink((folder + "/input.dds").c_str());
    ::unlink((folder + "/output.dds").c_str());
    // /tmp itself is the last fallback and is not ours to remove. rmdir takes only empty folders,
    // hence the unlinks first.
    if (folder != "/tmp")
        ::rmdir(folder.c_str());
}

// Swallows only the codec's own exceptions; any other type passes through. Results set through
// captured variables before the throw are kept.
template <class F>
void ignoringCodecErrors(F&& f)
{
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
}

// Owns its data, unlike a view of the caller's rows. A row not wholly inside the data leaves the
// destination untouched, so an empty vector can stand in when the rows are not the source of the
// write.
class MemoryRows final : public Imgo::RowIteratorInterface {
public:
    MemoryRows(Bytes data, int rows, int columns, int bytesPerRow)
        : data_(std::move(data)), rows_(rows), columns_(columns), bytes_(bytesPerRow)
    {
    }
    int bytesPerRow() override { return bytes_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        const std::size_t at = std::size_t(index_) * std::size_t(bytes_);
        if (at + std::size_t(bytes_) <= data_.size())
            std::memcpy(row.data(), data_.data() + at, std::min<std::size_t>(std::size_t(bytes_), std::size_t(row.numBytes())));
    }
    bool nextRow() override { return ++index_ < rows_; }
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { index_ = 0; }
    void finish() override {}

private:
    Bytes data_;
    int rows_, columns_, bytes_, index_ = 0;
};

// Starts the iterator itself, so the same iterator can be pulled again after its region or output
// size changes. A row size of 0 or less gives an empty result without starting.
Bytes pull(Imgo::RowIteratorInterface& it)
{
    Bytes all;
    const int bytes = it.bytesPerRow();
    if (bytes <= 0)
        return all;
    // Started first: a level that cannot be read costs no row buffer.
    it.start();
    Bytes row(static_cast<std::size_t>(bytes));
    // Built on row's storage, which is appended after each getRow.
    Imgo::StaticBuffer buffer(row.data(), bytes);
    for (int y = 0; y < it.numRows(); ++y) {
        if (y > 0)
            it.nextRow();
        it.getRow(buffer);
        all.insert(all.end(), row.begin(), row.end());
    }
    it.finish();
    return all;
}

// Removes the output before and after: the second unlink is skipped when the writer throws, so the
// first clears what an earlier call left behind.
void writeBack(const DDSFormatCodec& codec, Imgo::ReadImageFileFrameInterface& frame, Bytes rows, int bytesPerRow,
               const std::string& path, bool copyStored)
{
    ::unlink(path.c_str());
    int height = 0, width = 0;
    frame.getDataSize(height, width);
    {
        // This scope destroys the writer and its frame before the path is unlinked.
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
        file->setFileSpecifier(pathOf(path));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> out(file->newFrame());
        // Generic asks for the stored data to be copied; otherwise the frame's own model is used
        // and the rows supply the pixels.
        out->setDataModelType(copyStored ? Imgo::DataModelAttributes::Generic : frame.dataModelType());
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step())
            out->setProperty(set->openProperty());
        MemoryRows iterator(std::move(rows), height, width, bytesPerRow);
        file->writeFrame(out.get(), &iterator);
    }
    ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = scratchFolder() + "/input.dds";
    const std::string output = scratchFolder() + "/output.dds";
    // Opening with "wb" truncates, so a short input keeps no tail of a longer one before it. An
    // empty input leaves an empty file.
    if (FILE* f = std::fopen(input.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    DDSFormatCodec codec;
    const Imgo::FileSpecifier file = pathOf(input);
    if (codec.isDecodableFile(file, nullptr) != Imgo::ImageFormatCodec::Decodable)
        return 0;
    // A throw caught here ends the whole input, while the inner calls confine a failure to one
    // frame's rows or one write.
    ignoringCodecErrors([&] {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        if (!read)
            return;
        const int frames = std::min(read->numFrames(), kMaxFrames);
        for (int index = 0; index < frames; ++index) {
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(index));
            if (!frame)
                continue;
            int rows = 0, columns = 0, planes = 0;
            frame->getDataSize(rows, columns, planes);
            frame->dataModelType();
            frame->bitsUsedPerPixel();
            delete frame->newPropertySetIterator();
            delete frame->getProperty(Imgo::FormatCodecPropertyInterface::ChannelOrder);
            // Declared outside the lambda so that the rows already pulled survive a throw from the
            // region steps.
            Bytes all;
            int bytesPerRow = 0;
            bool complete = false;
            ignoringCodecErrors([&] {
                std::unique_ptr<Imgo::RowIteratorInterface> it(frame->newRowIterator());
                bytesPerRow = it->bytesPerRow();
                all = pull(*it);
                // Set before the region is tried: a failure there does not prevent the write back.
                complete = true;
                auto* region = dynamic_cast<Imgo::SubSamplingRowIteratorInterface*>(it.get());
                // An 8 by 8 frame gives the region from (2, 4) to (6, 7). A 1 by 1 frame gives an
                // end row of -1 and an output size of 0 by 0, so degenerate requests are exercised
                // too.
                region->setRegionStart(rows / 3, columns / 2);
                region->setRegionEnd(rows - 2, columns - 1);
                pull(*region);
                region->setOutputSize(Imgo::Size{columns / 2, rows / 3});
                pull(*region);
            });
            if (index == 0 && complete && std::int64_t(all.size()) <= kMaxWrittenBytes) {
                // Each write has its own guard, so a failure with rows still lets the stored copy
                // run.
                ignoringCodecErrors([&] { writeBack(codec, *frame, all, bytesPerRow, output, false); });
                ignoringCodecErrors([&] { writeBack(codec, *frame, {}, bytesPerRow, output, true); });
            }
        }
    });
    return 0;
}
