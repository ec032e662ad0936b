// Decodes a JP2 file or raw JPEG 2000 codestream from memory through the kit's file
// view: the record, a reduced view of the whole image and a full-resolution corner, in
// 8-bit, RGBA and 16-bit lines.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ecwkit/jpeg2000_source.h"
#include "ecwkit/ncs_file_view.h"

namespace {

// Serves the input from an anonymous memory file, opens it by its /proc path and reads two views
// through readView. That function sets a view from pixel 0, 0 to the inclusive corner x1, y1, then
// reads outH lines, changing the line format from one to the next. A failed SetView or line read
// ends that view quietly, and the second view is tried whatever became of the first.
void readView(CNCSFile& file, std::uint32_t bands, std::uint32_t outW, std::uint32_t outH, std::int32_t x1,
              std::int32_t y1)
{
    std::vector<std::uint32_t> list(bands);
    for (std::uint32_t b = 0; b < bands; ++b)
        list[b] = b;
    if (!file.SetView(bands, list.data(), outW, outH, 0, 0, x1, y1).ok())
        return;
    // One block holds a line of each band, one after another: with outW 64, band 2 starts at
    // sample 128. The 16-bit lines are laid out the same way.
    std::vector<std::uint8_t> storage(std::size_t(outW) * bands);
    std::vector<std::uint8_t*> lines(bands);
    for (std::uint32_t b = 0; b < bands; ++b)
        lines[b] = storage.data() + std::size_t(b) * outW;
    std::vector<std::uint32_t> rgba(outW);
    std::vector<std::uint16_t> storage16(std::size_t(outW) * bands);
    std::vector<std::uint16_t*> lines16(bands);
    for (std::uint32_t b = 0; b < bands; ++b)
        lines16[b] = storage16.data() + std::size_t(b) * outW;
    for (std::uint32_t y = 0; y < outH; ++y) {
        const CNCSError status = y % 3 == 1   ? file.ReadLineRGBA(rgba.data())
                                 : y % 3 == 2 ? file.ReadLineBIL16(lines16.data())
                                              : file.ReadLineBIL(lines.data());
        if (!status.ok())
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Below the fuzzer's malloc limit.
    EcwKit::setDecodeMemoryLimit(std::int64_t(128) << 20);
    EcwKit::setDecodeThreads(1);
    const int handle = memfd_create("jpeg2000", MFD_CLOEXEC);
    if (handle < 0)
        return 0;
    if (size > 0 && write(handle, data, size) != static_cast<ssize_t>(size)) {
        close(handle);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(handle);
    const std::u16string name(path.begin(), path.end());
    {
        // The inner scope destroys the file before its descriptor is closed below.
        CNCSFile file;
        if (file.Open(name.c_str(), false, false).ok()) {
            const NCSFileViewFileInfoEx info = *file.GetFileInfo();
            // At most four bands are read, which bounds the line buffers however many the header
            // claims.
            const std::uint32_t bands = std::min<std::uint32_t>(info.bandCount, 4);
            // The corner is the last pixel, hence the - 1. A 1000 by 500 image is viewed from 0, 0
            // to 999, 499 in 64 by 64 output pixels.
            readView(file, bands, std::min<std::uint32_t>(info.width, 64), std::min<std::uint32_t>(info.height, 64),
                     std::int32_t(info.width) - 1, std::int32_t(info.height) - 1);
            // Output size and region match here, so nothing is scaled: the same image gives 256 by
            // 32 pixels with its corner at 255, 31.
            readView(file, bands, std::min<std::uint32_t>(info.width, 256), std::min<std::uint32_t>(info.height, 32),
                     std::int32_t(std::min<std::uint32_t>(info.width, 256)) - 1,
                     std::int32_t(std::min<std::uint32_t>(info.height, 32)) - 1);
        }
    }
    close(handle);
    return 0;
}
