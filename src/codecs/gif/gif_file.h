// The GIF file layout up to the first image and its LZW decoder: the screen descriptor,
// colour tables, graphic control extension and image descriptor, then rows of palette
// indexes. Knows nothing of the codec interfaces beyond the stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/data_stream.h"

// One pass over one image's description and pixels. The stream is shared with other
// decoders of the same file: every refill seeks to this decoder's own position first.
// Pixels are decoded in stored order into a window that keeps the recent output: a
// table string still in the window is copied from its last place, older ones are
// walked through the prefix table.
class GifDecoder {
public:
    static constexpr int kMaxCodes = 4096;
    // Interlaced images are decoded whole; this is the most such an image may take.
    static constexpr std::int64_t kMaxImageBytes = std::int64_t(1) << 30;

    // Reads the file from its start up to the first image's LZW data. A minimum code
    // size of 12 or more throws Imgo::FileDescriptorException
    // "FileReadDescriptor::FileReadDescriptor" (code 3); a file without a complete image
    // descriptor and code size, an empty image, or an interlaced image larger than its
    // data could fill throws Imgo::FormatCodecException "Corrupt image file" (code 8).
    explicit GifDecoder(Imgo::SeekableDataStreamInterface* stream);
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool interlaced() const { return interlaced_; }
    int paletteEntries() const { return paletteEntries_; }
    // 256 R, G, B triples; entries past the table in force are 255.
    const unsigned char* palette() const { return palette_.data(); }
    // The index the last graphic control extension before the image made transparent, or -1.
    int transparentIndex() const { return transparentIndex_; }
    int minimumCodeSize() const { return minimumCodeSize_; }

    // Back to the first code. An interlaced image is then decoded whole (throws
    // "Allocation failed!" when its buffer cannot be had).
    void restart();
    // Image row `row` into out (width bytes). Rows of a non-interlaced image are decoded
    // as they are asked for, so they must be asked in order, each once. Pixels past the
    // end of the data (or past an end code) are 255; a code that no encoder writes throws
    // Imgo::FormatCodecException "Corrupt image file" (code 8).
    void readRow(int row, unsigned char* out);
    // Frees the whole-image buffer of an interlaced image.
    void releaseImage();

private:
    static constexpr int kChunk = 16384;

    bool fill();
    int nextByte()
    {
        if (cursor_ == end_ && !fill())
            return -1;
        return chunk_[std::size_t(cursor_++)];
    }
    void skip(int count);
    void seekTo(long long position);
    long long position() const { return next_ - (end_ - cursor_); }
    bool readBytes(unsigned char* out, int count);

    void resetTables();
    void refillBits();
    int readCode()
    {
        if (bits_ < codeSize_) {
            refillBits();
            if (bits_ < codeSize_)
                return -1;
        }
        const int code = int(accumulator_ & mask_);
        accumulator_ >>= codeSize_;
        bits_ -= codeSize_;
        return code;
    }
    // Decodes whole strings until at least `target` pixels (counted from the restart) are out.
    void decodeTo(std::int64_t target);
    void nextStoredRow(unsigned char* out);
    void ensureRoom();

    Imgo::SeekableDataStreamInterface* stream_;
    // Bytes of the file around the read position.
    std::vector<unsigned char> chunk_;
    int cursor_ = 0;
    int end_ = 0;
    long long next_ = 0;  // file position of the byte after the chunk

    long long tablePosition_ = -1;
    long long dataPosition_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool interlaced_ = false;
    int paletteEntries_ = 0;
    int transparentIndex_ = -1;
    int minimumCodeSize_ = 0;
    std::array<unsigned char, 768> palette_{};

    // Code reader: codes least significant bit first out of the data sub-blocks.
    std::uint64_t accumulator_ = 0;
    int bits_ = 0;
    int blockLeft_ = 0;
    bool dataEnd_ = false;
    // No more codes will be read: data end, end code; the rest of the image is 255.
    bool exhausted_ = false;

    int clear_ = 0;
    int endCode_ = 0;
    int codeSize_ = 0;
    std::uint64_t mask_ = 0;
    int limit_ = 0;
    int nextFree_ = 0;
    int previous_ = -1;
    std::int64_t previousStart_ = 0;  // where the previous code's string begins
    std::vector<std::uint16_t> prefix_;
    std::vector<std::uint16_t> length_;
    std::vector<unsigned char> suffix_;
    std::vector<std::int64_t> start_;  // where each table string was last written

    std::vector<unsigned char> window_;
    std::int64_t base_ = 0;      // pixel count at the window's first byte
    std::int64_t filled_ = 0;    // pixels decoded
    std::int64_t consumed_ = 0;  // pixels handed out as rows

    std::vector<unsigned char> image_;  // interlaced images, whole
    bool imageReady_ = false;
};
