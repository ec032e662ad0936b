// Helpers of the CCITT coder tests: a bit writer for hand-built streams,
// generated 1-bit pages and encode/decode shortcuts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/ccitt_decoder.h"
#include "codec/ccitt_encoder.h"

namespace ccitt_test {

using Bytes = std::vector<unsigned char>;

inline int bytesPerRow(int width) { return (width + 7) / 8; }

// Appends codes given as strings of '0' and '1', most significant bit first.
class BitWriter {
public:
    BitWriter& operator<<(const std::string& bits)
    {
        for (char c : bits) {
            if (c != '0' && c != '1')
                continue;
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            if (c == '1')
                bytes_.back() |= static_cast<unsigned char>(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// A page whose rows repeat their neighbours with small shifts, so that all
// two-dimensional modes (pass, vertical, horizontal) occur. density: chance of a
// new change per pixel, in 1/1000.
inline Bytes generatePage(int width, int height, uint32_t seed, int density = 30)
{
    const int stride = bytesPerRow(width);
    Bytes page(static_cast<size_t>(stride) * height, 0);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<int> previous(width, 0), row(width, 0);
    for (int y = 0; y < height; ++y) {
        const int kind = static_cast<int>(next() % 4);
        int colour = 0;
        for (int x = 0; x < width; ++x) {
            if (kind == 0 && y > 0) {
                // shifted copy of the row above
                const int shift = static_cast<int>(next() % 7) - 3;
                const int from = std::min(std::max(x + (x % 5 == 0 ? shift : 0), 0), width - 1);
                row[x] = previous[from];
            } else {
                if (static_cast<int>(next() % 1000) < density)
                    colour ^= 1;
                row[x] = colour;
            }
        }
        for (int x = 0; x < width; ++x)
            if (row[x])
                page[static_cast<size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        previous = row;
    }
    return page;
}

inline Bytes encode(int mode, int options, int width, const Bytes& page, int fillOrder = 1)
{
    std::unique_ptr<CCITTEncoder> encoder(CCITTEncoder::construct());
    encoder->setup(mode, fillOrder, options, width);
    Bytes out(page.size() * 4 + 1024);
    int written = 0;
    if (!encoder->encodeBlock(page.data(), static_cast<int>(page.size()), out.data(), static_cast<int>(out.size()), written))
        return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

struct Decoded {
    bool complete = false;
    Bytes rows;
};

inline Decoded decode(int mode, int msbFirst, int options, int width, int height, const Bytes& data,
                      unsigned char initial = 0)
{
    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    decoder->setup(mode, msbFirst, options, width);
    Decoded result;
    result.rows.assign(static_cast<size_t>(bytesPerRow(width)) * height, initial);
    result.complete = decoder->decodeBlock(data.data(), static_cast<int>(data.size()), result.rows.data(),
                                           static_cast<int>(result.rows.size()));
    return result;
}

}  // namespace ccitt_test
