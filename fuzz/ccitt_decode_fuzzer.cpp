// libFuzzer target for the CCITT fax decoder: the first bytes choose mode, bit
// order, options and width, the rest is the coded data; every row count, bad
// code and early end must give an answer or the documented exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/ccitt_decoder.h"
#include "codec/ccitt_encoder.h"
#include "runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int mode = data[0] & 3;
    const int msbFirst = (data[0] >> 2) & 1;
    const int options = (data[0] & 0x08 ? 0x10 : 0) | (data[0] & 0x10 ? 0x100 : 0);
    // Widths up to 8191 and at most 64 rows keep each run small.
    const int width = 1 + ((data[1] << 8 | data[2]) & 0x1FFF);
    const int rows = 1 + (data[3] & 63);
    const int bytesPerRow = (width + 7) / 8;
    std::vector<unsigned char> output(static_cast<size_t>(bytesPerRow) * rows + 1, 0);
    const unsigned char guard = 0x5C;
    output.back() = guard;
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setup(mode, msbFirst, options, width);
    try {
        // A partial last row exercises the cut copy.
        const int outputBytes = static_cast<int>(output.size() - 1) - (data[3] & 64 ? bytesPerRow / 2 : 0);
        decoder->decodeBlock(data + 4, static_cast<int>(size - 4), output.data(), outputBytes);
    } catch (Imgo::IMGOException* e) {
        delete e;
    }
    if (output.back() != guard)
        std::abort();

    // The encoder must code whatever the decoder produced without overrunning its buffer.
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    // Modified Huffman streams carry no end-of-line codes for the decoder.
    encoder->setup(mode, msbFirst ? 1 : 2, mode == 0 ? 0x1000 : 0, width);
    std::vector<unsigned char> coded(static_cast<size_t>(data[3] & 128 ? 16 : bytesPerRow * rows * 4 + 64));
    int written = 0;
    const bool fitted = encoder->encodeBlock(output.data(), static_cast<int>(output.size() - 1), coded.data(),
                                             static_cast<int>(coded.size()), written);
    if (fitted) {
        std::vector<unsigned char> back(output.size() - 1, 0);
        std::unique_ptr<CCITTDecoder> check(CCITTDecoder::construct());
        check->setup(mode, msbFirst, 0, width);
        try {
            if (!check->decodeBlock(coded.data(), written, back.data(), static_cast<int>(back.size())))
                std::abort();
        } catch (Imgo::IMGOException* e) {
            std::abort();  // the encoder's own output must decode
        }
        // Bits past the width are not pixels.
        for (int r = 0; r < rows; ++r) {
            for (int b = 0; b < bytesPerRow; ++b) {
                unsigned char mask = 0xFF;
                if (b == bytesPerRow - 1 && width % 8)
                    mask = static_cast<unsigned char>(0xFF00 >> (width % 8));
                const size_t i = static_cast<size_t>(r) * bytesPerRow + b;
                if ((back[i] & mask) != (output[i] & mask))
                    std::abort();
            }
        }
    }
    return 0;
}
