// libFuzzer target for FAST headers: the input is the header text, parsed from memory
// (records, band list, codes, corners) with its band files looked up beside a folder
// that holds none, then the same bytes as a header file with one band file of its own
// through the codec: frames, properties and every row.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/fast/fast_codec.h"
#include "codecs/fast/fast_properties.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "runtime/unicode.h"

namespace {

Imgo::FileSpecifier pathOf(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

const std::string& folder()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fast-fuzz-XXXXXX").string();
        return mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FASTFormatCodec codec;
    const char* text = reinterpret_cast<const char*>(data);
    {
        const FASTDataSet set(codec, pathOf("/nonexistent/L71x_HRF.FST"), 1, text, static_cast<long long>(size));
        double bias, gain;
        set.getBiasAndGain(0, bias, gain);
        set.datumCode(0);
        set.projectionKind(0);
    }
    // On disk: the header and a band file of 0 to 255 bytes named by the first band entry.
    const std::string header = folder() + "/L71x_HRF.FST";
    std::ofstream(header, std::ios::binary | std::ios::trunc).write(text, std::streamsize(size));
    if (size > 1160) {
        std::string name(text + 1130, 29);
        name = name.substr(0, name.find_first_of(std::string(" \0/", 3)));
        if (!name.empty() && name != "." && name != ".." && name.find("..") == std::string::npos)
            std::ofstream(folder() + "/" + name, std::ios::binary | std::ios::trunc)
                .write(text, std::streamsize(std::min<std::size_t>(size, data[0])));
    }
    const Imgo::FileSpecifier file = pathOf(header);
    if (codec.isDecodableFile(file, nullptr) == 0) {
        std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&file));
        for (int f = 0; read != nullptr && f < read->numFrames(); ++f) {
            read->getClosureSetFilename(f + 1);
            std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(f));
            if (frame == nullptr)
                continue;
            delete frame->newPropertySetIterator();
            delete frame->getProperty(Imgo::FormatCodecPropertyInterface::Correlation);
            std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
            std::vector<unsigned char> bytes(std::size_t(rows->bytesPerRow()));
            Imgo::StaticBuffer row(bytes.data(), int(bytes.size()));
            rows->start();
            for (int r = 0; r < rows->numRows() && r < 64; ++r, rows->nextRow())
                rows->getRow(row);
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        std::filesystem::remove(entry.path());
    return 0;
}
