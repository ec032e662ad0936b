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
// Decoded pixels the window keeps behind the read position for strings to be copied from.
constexpr std::int64_t kWindowKeep = 1 << 16;
// Short strings are copied 16 bytes at a time, whatever their length: the window has room
// past its end for that.
constexpr std::size_t kCopySlack = 16;

// size bytes from an earlier place in the window to out; from + size <= out.
inline void copyString(unsigned char* out, const unsigned char* from, int size)
{
    if (size <= 16) {
        // One load before one store: correct even when the 16 bytes reach into out.
        unsigned char block[16];
        std::memcpy(block, from, 16);
        std::memcpy(out, block, 16);
    } else {
        std::memcpy(out, from, std::size_t(size));
    }
}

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
        start_.assign(kMaxCodes, -1);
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
    base_ = filled_ = consumed_ = 0;
    previousStart_ = 0;
    std::fill(prefix_.begin(), prefix_.end(), std::uint16_t(0));
    resetTables();
    imageReady_ = false;
    try {
        // Only decoders that decode have a window (the frame's never does).
        if (window_.empty())
            window_.resize(std::size_t(kWindowKeep) * 4 + std::size_t(width_) * 2 + kMaxCodes * 2 + kCopySlack);
        if (interlaced_)
            image_.assign(std::size_t(width_) * std::size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
    if (!interlaced_)
        return;
    // Stored rows go to 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, 5, ...
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const std::size_t w = std::size_t(width_);
    for (int pass = 0; pass < 4; ++pass)
        for (int row = kStart[pass]; row < height_; row += kStep[pass])
            nextStoredRow(image_.data() + std::size_t(row) * w);
    imageReady_ = true;
}

void GifDecoder::readRow(int row, unsigned char* out)
{
    if (!interlaced_ && !window_.empty()) {
        nextStoredRow(out);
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

void GifDecoder::ensureRoom()
{
    // A row and one string past it must fit behind what is decoded.
    const std::int64_t used = filled_ - base_;
    if (used + width_ + kMaxCodes <= std::int64_t(window_.size() - kCopySlack))
        return;
    const std::int64_t keep = std::min(used, kWindowKeep + (filled_ - consumed_));
    std::memmove(window_.data(), window_.data() + (used - keep), std::size_t(keep));
    base_ += used - keep;
}

void GifDecoder::nextStoredRow(unsigned char* out)
{
    ensureRoom();
    decodeTo(consumed_ + width_);
    std::memcpy(out, window_.data() + (consumed_ - base_), std::size_t(width_));
    consumed_ += width_;
}

void GifDecoder::decodeTo(std::int64_t target)
{
    unsigned char* const window = window_.data();
    const std::uint16_t* const prefix = prefix_.data();
    const unsigned char* const suffix = suffix_.data();
    const std::uint16_t* const length = length_.data();
    std::int64_t* const start = start_.data();
    const std::int64_t base = base_;
    const int clear = clear_;
    std::int64_t filled = filled_;
    while (filled < target) {
        // Codes that end (an end code, or the data itself) before the image's last
        // pixel leave pixels the file does not hold: a damaged file, not fill.
        if (exhausted_)
            throwCorrupt();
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
        unsigned char* const out = window + (filled - base);
        if (previous_ < 0) {
            // The first code after a clear (or of a stream without one) is a single pixel.
            if (code > clear)
                throwCorrupt();
            *out = static_cast<unsigned char>(code);
            previous_ = code;
            previousStart_ = filled++;
            // Below a minimum code size of 2 the first free code is already at the limit:
            // encoders widen the codes after this first one.
            if (nextFree_ >= limit_ && codeSize_ < 12) {
                ++codeSize_;
                limit_ *= 2;
                mask_ = (std::uint64_t(1) << codeSize_) - 1;
            }
            continue;
        }
        int size;
        if (code < clear) {
            *out = static_cast<unsigned char>(code);
            size = 1;
        } else if (code < nextFree_) {
            size = length[code];
            const std::int64_t from = start[code];
            if (from >= base) {
                copyString(out, window + (from - base), size);
            } else {
                unsigned char* p = out + size - 1;
                int c = code;
                while (c > clear) {
                    *p-- = suffix[c];
                    c = prefix[c];
                }
                *p = static_cast<unsigned char>(c);
            }
        } else if (code == nextFree_) {
            // The previous string and its own first pixel; it was just written, so it is in the window.
            const int previousSize = length[previous_];
            copyString(out, window + (previousStart_ - base), previousSize);
            out[previousSize] = out[0];
            size = previousSize + 1;
        } else {
            throwCorrupt();
        }
        if (nextFree_ < kMaxCodes) {
            // The previous string followed by this one's first pixel, which sit side by side.
            const std::size_t entry = std::size_t(nextFree_);
            prefix_[entry] = static_cast<std::uint16_t>(previous_);
            suffix_[entry] = out[0];
            length_[entry] = static_cast<std::uint16_t>(length[previous_] + 1);
            start[entry] = previousStart_;
            ++nextFree_;
            if (nextFree_ >= limit_ && codeSize_ < 12) {
                ++codeSize_;
                limit_ *= 2;
                mask_ = (std::uint64_t(1) << codeSize_) - 1;
            }
        }
        previous_ = code;
        previousStart_ = filled;
        filled += size;
    }
    filled_ = filled;
}
