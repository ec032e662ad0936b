// GifDecoder: the walk from the signature to the first image's LZW data, and the LZW
// decoder with its interlaced whole-image pass.
#include "codecs/gif/gif_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

}  // namespace

GifDecoder::GifDecoder(Imgo::SeekableDataStreamInterface* stream) : stream_(stream)
{
    try {
        chunk_.resize(kChunk);
        prefix_.assign(kMaxCodes, 0);
        length_.assign(kMaxCodes, 1);
        suffix_.assign(kMaxCodes, 0);
        stack_.assign(kStackSize, 0);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
    if (stream_ == nullptr || !stream_->open(Imgo::DataStreamInterface::Read))
        throwCorrupt();
    stream_->rewind();
    seekTo(0);

    unsigned char screen[13];
    if (!readBytes(screen, 13))
        throwCorrupt();
    int bits = (screen[10] & 7) + 1;
    if ((screen[10] & 0x80) != 0) {
        tablePosition_ = position();
        skip(3 << bits);
    }

    // Up to the first image descriptor; the end of the file or the trailer mean there is none.
    for (;;) {
        const int byte = nextByte();
        if (byte < 0 || byte == kTrailer)
            throwCorrupt();
        if (byte == kImageSeparator)
            break;
        if (byte != kExtensionIntroducer)
            continue;
        const int label = nextByte();
        if (label < 0)
            throwCorrupt();
        if (label == kGraphicControlLabel) {
            const int size = nextByte();
            if (size < 0)
                throwCorrupt();
            if (size == 4) {
                const int packed = nextByte();
                if (packed < 0)
                    throwCorrupt();
                if ((packed & 1) != 0) {
                    skip(2);
                    const int index = nextByte();
                    if (index < 0)
                        throwCorrupt();
                    transparentIndex_ = index;
                } else {
                    skip(3);
                }
            } else {
                skip(size);
            }
        }
        for (;;) {
            const int count = nextByte();
            if (count < 0)
                throwCorrupt();
            if (count == 0)
                break;
            skip(count);
        }
    }

    unsigned char descriptor[9];
    if (!readBytes(descriptor, 9))
        throwCorrupt();
    width_ = descriptor[4] | (descriptor[5] << 8);
    height_ = descriptor[6] | (descriptor[7] << 8);
    if (width_ == 0 || height_ == 0)
        throwCorrupt();
    const int packed = descriptor[8];
    interlaced_ = (packed & 0x40) != 0;
    if ((packed & 0x80) != 0) {
        bits = (packed & 7) + 1;
        tablePosition_ = position();
        skip(3 << bits);
    }
    paletteEntries_ = 1 << bits;
    const int minimum = nextByte();
    if (minimum < 0)
        throwCorrupt();
    if (minimum >= 12)
        throw new Imgo::FileDescriptorException(Imgo::AsciiStringBuffer("FileReadDescriptor::FileReadDescriptor"),
                                                Imgo::FileDescriptorException::NotCopyable);
    minimumCodeSize_ = minimum;
    dataPosition_ = position();

    // A file with neither table keeps the white preset.
    palette_.fill(255);
    if (tablePosition_ >= 0) {
        seekTo(tablePosition_);
        if (!readBytes(palette_.data(), paletteEntries_ * 3))
            throwCorrupt();
    }

    if (interlaced_) {
        // Each code takes at least minimum + 1 bits and gives at most 4096 pixels: an
        // image larger than that bound over the data present cannot be real.
        const long long size = stream_->seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
        const std::int64_t dataBytes = std::max<std::int64_t>(size - dataPosition_, 0);
        const std::int64_t reachable = dataBytes * 8 / (minimumCodeSize_ + 1) * kMaxCodes;
        const std::int64_t pixels = std::int64_t(width_) * height_;
        if (pixels > kMaxImageBytes || pixels > reachable)
            throwCorrupt();
    }
    clear_ = 1 << minimumCodeSize_;
    endCode_ = clear_ + 1;
    for (int i = 0; i < clear_; ++i)
        suffix_[std::size_t(i)] = static_cast<unsigned char>(i);
}

bool GifDecoder::fill()
{
    cursor_ = 0;
    end_ = 0;
    if (stream_->seek64(next_, Imgo::SeekableDataStreamInterface::FromStart) != next_)
        return false;
    while (end_ < kChunk) {
        int got = 0;
        stream_->read(kChunk - end_, chunk_.data() + end_, got);
        if (got <= 0)
            break;
        end_ += got;
    }
    next_ += end_;
    return end_ > 0;
}

void GifDecoder::skip(int count)
{
    if (count <= end_ - cursor_) {
        cursor_ += count;
        return;
    }
    seekTo(position() + count);
}

void GifDecoder::seekTo(long long position)
{
    next_ = position;
    cursor_ = 0;
    end_ = 0;
}

bool GifDecoder::readBytes(unsigned char* out, int count)
{
    while (count > 0) {
        if (cursor_ == end_ && !fill())
            return false;
        const int n = std::min(count, end_ - cursor_);
        std::memcpy(out, chunk_.data() + cursor_, std::size_t(n));
        cursor_ += n;
        out += n;
        count -= n;
    }
    return true;
}

void GifDecoder::resetTables()
{
    codeSize_ = minimumCodeSize_ + 1;
    limit_ = clear_ * 2;
    mask_ = (std::uint64_t(1) << codeSize_) - 1;
    nextFree_ = clear_ + 2;
    previous_ = -1;
}

void GifDecoder::restart()
{
    seekTo(dataPosition_);
    accumulator_ = 0;
    bits_ = 0;
    blockLeft_ = 0;
    dataEnd_ = false;
    exhausted_ = false;
    stackTop_ = 0;
    first_ = 0;
    std::fill(prefix_.begin(), prefix_.end(), std::uint16_t(0));
    resetTables();
    imageReady_ = false;
    if (!interlaced_)
        return;
    try {
        image_.assign(std::size_t(width_) * std::size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
    // Stored rows go to 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, 5, ...
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const std::size_t w = std::size_t(width_);
    for (int pass = 0; pass < 4; ++pass)
        for (int row = kStart[pass]; row < height_; row += kStep[pass])
            decodePixels(image_.data() + std::size_t(row) * w, width_);
    imageReady_ = true;
}

void GifDecoder::readRow(int row, unsigned char* out)
{
    if (!interlaced_) {
        decodePixels(out, width_);
        return;
    }
    if (imageReady_ && row >= 0 && row < height_)
        std::memcpy(out, image_.data() + std::size_t(row) * std::size_t(width_), std::size_t(width_));
    else
        std::memset(out, 255, std::size_t(width_));
}

void GifDecoder::releaseImage()
{
    std::vector<unsigned char>().swap(image_);
    imageReady_ = false;
}

void GifDecoder::refillBits()
{
    while (bits_ <= 56) {
        if (blockLeft_ == 0) {
            if (dataEnd_)
                return;
            const int count = nextByte();
            if (count <= 0) {
                dataEnd_ = true;
                return;
            }
            blockLeft_ = count;
        }
        if (cursor_ == end_ && !fill()) {
            dataEnd_ = true;
            blockLeft_ = 0;
            return;
        }
        int take = std::min({blockLeft_, end_ - cursor_, (64 - bits_) / 8});
        blockLeft_ -= take;
        const unsigned char* p = chunk_.data() + cursor_;
        cursor_ += take;
        while (take-- > 0) {
            accumulator_ |= std::uint64_t(*p++) << bits_;
            bits_ += 8;
        }
    }
}

void GifDecoder::decodePixels(unsigned char* out, int count)
{
    unsigned char* const stack = stack_.data();
    const std::uint16_t* const prefix = prefix_.data();
    const unsigned char* const suffix = suffix_.data();
    const std::uint16_t* const length = length_.data();
    const int clear = clear_;
    int top = stackTop_;
    int i = 0;
    while (top > 0 && i < count)
        out[i++] = stack[--top];
    while (i < count) {
        if (exhausted_) {
            std::memset(out + i, 255, std::size_t(count - i));
            break;
        }
        int code = readCode();
        if (code < 0 || code == endCode_) {
            exhausted_ = true;
            continue;
        }
        if (code == clear) {
            resetTables();
            do
                code = readCode();
            while (code == clear);
            if (code < 0 || code == endCode_) {
                exhausted_ = true;
                continue;
            }
        }
        if (previous_ < 0) {
            // The first code after a clear (or of a stream without one) is a single pixel.
            if (code > clear)
                throwCorrupt();
            first_ = static_cast<unsigned char>(code);
            out[i++] = first_;
            previous_ = code;
            // Below a minimum code size of 2 the first free code is already at the limit:
            // encoders widen the codes after this first one.
            if (nextFree_ >= limit_ && codeSize_ < 12) {
                ++codeSize_;
                limit_ *= 2;
                mask_ = (std::uint64_t(1) << codeSize_) - 1;
            }
            continue;
        }
        int c = code;
        int size;
        if (code < nextFree_)
            size = length[code];
        else if (code == nextFree_)
            size = length[previous_] + 1;
        else
            throwCorrupt();
        if (size <= count - i) {
            // The whole string fits the row: written back to front in place.
            unsigned char* p = out + i + size - 1;
            if (code == nextFree_) {
                *p-- = first_;
                c = previous_;
            }
            while (c > clear) {
                *p-- = suffix[c];
                c = prefix[c];
            }
            *p = static_cast<unsigned char>(c);
            i += size;
        } else {
            if (code == nextFree_) {
                stack[top++] = first_;
                c = previous_;
            }
            while (c > clear) {
                stack[top++] = suffix[c];
                c = prefix[c];
            }
            stack[top++] = static_cast<unsigned char>(c);
            while (top > 0 && i < count)
                out[i++] = stack[--top];
        }
        first_ = static_cast<unsigned char>(c);
        if (nextFree_ < kMaxCodes) {
            prefix_[std::size_t(nextFree_)] = static_cast<std::uint16_t>(previous_);
            suffix_[std::size_t(nextFree_)] = first_;
            length_[std::size_t(nextFree_)] = static_cast<std::uint16_t>(length[previous_] + 1);
            ++nextFree_;
            if (nextFree_ >= limit_ && codeSize_ < 12) {
                ++codeSize_;
                limit_ *= 2;
                mask_ = (std::uint64_t(1) << codeSize_) - 1;
            }
        }
        previous_ = code;
    }
    stackTop_ = top;
}
