// Hand-built GIF files for the GIF tests, the fuzz seeds and the bench: an LZW encoder,
// a bit packer for code lists no encoder would write, and a builder of the blocks before
// the image data.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec/data_stream.h"

namespace GifTest {

using Bytes = std::vector<unsigned char>;

// Packs codes least significant bit first; each code carries its own width.
class CodePacker {
public:
    void put(int code, int bits)
    {
        accumulator_ |= std::uint64_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(static_cast<unsigned char>(accumulator_));
            accumulator_ >>= 8;
            count_ -= 8;
        }
    }
    Bytes finish()
    {
        if (count_ > 0)
            out_.push_back(static_cast<unsigned char>(accumulator_));
        count_ = 0;
        accumulator_ = 0;
        return std::move(out_);
    }

private:
    Bytes out_;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;
};

// The code stream of a plain LZW encoder: a clear code first, a clear code whenever the
// table is full (unless deferClear, which keeps using the full table), an end code last.
inline Bytes lzwEncode(const Bytes& pixels, int minimumCodeSize, bool deferClear = false, bool endCode = true)
{
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    CodePacker packer;
    int size = minimumCodeSize + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    packer.put(clear, size);
    int prefix = -1;
    for (unsigned char pixel : pixels) {
        if (prefix < 0) {
            prefix = pixel;
            continue;
        }
        const auto found = table.find({prefix, pixel});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        packer.put(prefix, size);
        if (next < 4096) {
            table[{prefix, pixel}] = next++;
            // The decoder learns each entry one code late, hence the width grows at 2^size + 1.
            if (next > (1 << size) && size < 12)
                ++size;
        } else if (!deferClear) {
            packer.put(clear, size);
            table.clear();
            size = minimumCodeSize + 1;
            next = clear + 2;
        }
        prefix = pixel;
    }
    if (prefix >= 0)
        packer.put(prefix, size);
    if (endCode) {
        if (next < 4096 && next + 1 > (1 << size) && size < 12)
            ++size;
        packer.put(end, size);
    }
    return packer.finish();
}

// Data bytes cut into sub-blocks of at most `block` bytes, then the size-0 block.
inline Bytes subBlocks(const Bytes& data, int block = 255, bool terminator = true)
{
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += std::size_t(block)) {
        const std::size_t n = std::min<std::size_t>(std::size_t(block), data.size() - i);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    if (terminator)
        out.push_back(0);
    return out;
}

inline void putU16(Bytes& out, int value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// A palette of `entries` distinct colours.
inline Bytes colourTable(int entries, int seed = 0)
{
    Bytes table;
    for (int i = 0; i < entries; ++i)
        table.insert(table.end(), {static_cast<unsigned char>(i * 7 + seed), static_cast<unsigned char>(255 - i),
                                   static_cast<unsigned char>(i * 3 + 1 + seed)});
    return table;
}

struct File {
    std::string signature = "GIF89a";
    int width = 4;
    int height = 3;
    int globalBits = 8;  // table of 2^bits entries; 0 for none
    int globalSeed = 0;
    int localBits = 0;   // 0 for none
    int localSeed = 100;
    bool interlaced = false;
    int minimumCodeSize = 8;
    // Graphic control extensions before the image: {packed, transparent index}.
    std::vector<std::pair<int, int>> controls;
    Bytes beforeImage;  // further bytes between the tables and the image descriptor
    Bytes pixels;       // stored order; encoded by lzwEncode unless data is given
    Bytes data;         // the LZW code bytes, when set
    bool trailer = true;

    Bytes build() const
    {
        Bytes out(signature.begin(), signature.end());
        putU16(out, width);
        putU16(out, height);
        out.push_back(static_cast<unsigned char>(globalBits > 0 ? 0x80 | (globalBits - 1) : 0));
        out.insert(out.end(), {0, 0});
        if (globalBits > 0) {
            const Bytes table = colourTable(1 << globalBits, globalSeed);
            out.insert(out.end(), table.begin(), table.end());
        }
        for (const auto& [packed, index] : controls)
            out.insert(out.end(), {0x21, 0xF9, 4, static_cast<unsigned char>(packed), 0, 0,
                                   static_cast<unsigned char>(index), 0});
        out.insert(out.end(), beforeImage.begin(), beforeImage.end());
        out.push_back(0x2C);
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, width);
        putU16(out, height);
        out.push_back(static_cast<unsigned char>((localBits > 0 ? 0x80 | (localBits - 1) : 0) | (interlaced ? 0x40 : 0)));
        if (localBits > 0) {
            const Bytes table = colourTable(1 << localBits, localSeed);
            out.insert(out.end(), table.begin(), table.end());
        }
        out.push_back(static_cast<unsigned char>(minimumCodeSize));
        const Bytes codes = data.empty() ? lzwEncode(pixels, minimumCodeSize) : data;
        const Bytes blocks = subBlocks(codes);
        out.insert(out.end(), blocks.begin(), blocks.end());
        if (trailer)
            out.push_back(0x3B);
        return out;
    }
};

// A caller's stream over bytes in memory; seekable or not.
class MemoryStream : public Imgo::SeekableDataStreamInterface {
public:
    explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override
    {
        if (bytes <= 0)
            return;
        if (!open_ || position_ >= bytes_.size()) {
            bytesRead = -1;
            return;
        }
        const std::size_t n = std::min(bytes_.size() - position_, std::size_t(bytes));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        bytesRead = int(n);
    }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int mode) override
    {
        open_ = mode == Read;
        return open_;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override { open_ = false; }
    int seek(int offset, int origin) override { return int(seek64(offset, origin)); }
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0
                               : origin == FromEnd ? (long long)bytes_.size()
                                                   : (long long)position_;
        if (base + offset < 0)
            return -1;
        position_ = std::size_t(base + offset);
        return (long long)position_;
    }

private:
    Bytes bytes_;
    std::size_t position_ = 0;
    bool open_ = false;
};

class SequentialStream final : public Imgo::DataStreamInterface {
public:
    void read(int, unsigned char*, int& bytesRead) override { bytesRead = -1; }
    bool write(int, const unsigned char*) override { return false; }
    bool open(int) override { return true; }
    bool rewind() override { return false; }
    void close() override {}
};

}  // namespace GifTest
