// libFuzzer target for the NITF file layer: the input becomes a file in memory (a memfd,
// opened by its /proc path); the data set's header, segment tables, TRE ranges, text
// segments, image subheaders with their block tables, the codestreams of C8 images, and
// every frame's property set.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"
#include "codecs/nitf/nitf_property_set.h"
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
    close(fd);
    return 0;
}
